// The SDK routines on the synthetic cartridge's data: formatted printing
// writes numbers as the C library does, and the float and 16-bit sines and
// cosines follow the circle, so that every number, clock and spiral the game
// draws shows what it should.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "cartridge_boot.h"
#include "game_fixture.h"
#include "game_print.h"
#include "oslayer/video_interface.h"

namespace zbc::test {
namespace {

constexpr uint32_t printed = 0x80200000, format_at = 0x80210000, text_argument = 0x80220000;
constexpr uint32_t game_sinf = 0x80061290, game_cosf = 0x80060400, game_sins = 0x80061430, game_coss = 0x80060550;

class CartridgeSdkData : public GameTest {
protected:
    CartridgeSdkData() { load_cartridge(rdram(), cartridge::build_cartridge()); }

    // sprintf of a format with up to two word arguments, or one double.
    std::string print(const std::string& format, uint32_t a = 0, uint32_t b = 0) {
        mem.write_cstring(format_at, format);
        call(game_sprintf_vram, {printed, format_at, a, b});
        return mem.read_cstring(printed);
    }
    float call_float(uint32_t vram, float x) {
        recomp_context ctx = make_call_context(rdram());
        ctx.f12.fl = x;
        find_function_for_vram((int32_t)vram)(rdram(), &ctx);
        return ctx.f0.fl;
    }
    int16_t call_angle(uint32_t vram, uint32_t angle) { return (int16_t)(uint32_t)call(vram, {angle}).r2; }
};

TEST_F(CartridgeSdkData, NumbersPrintAsTheCLibraryPrintsThem) {
    mem.write_cstring(text_argument, "ZBC");
    const struct {
        const char* format;
        uint32_t a, b;
        const char* expected;
    } cases[] = {
        {"%d", 42, 0, "42"},           {"%d", (uint32_t)-7, 0, "-7"},   {"%d-%d", 3, 1, "3-1"},
        {"%02d", 5, 0, "05"},          {"%5d|", 123, 0, "  123|"},      {"%-4d|", 9, 0, "9   |"},
        {"%+d", 8, 0, "+8"},           {"%x", 0xBEEF, 0, "beef"},       {"%X", 0xBEEF, 0, "BEEF"},
        {"%#o", 8, 0, "010"},          {"%s!", text_argument, 0, "ZBC!"}, {"%d%%", 99, 0, "99%"},
        {"%u", 4000000000u, 0, "4000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(print(c.format, c.a, c.b), c.expected) << c.format;
    }
}

TEST_F(CartridgeSdkData, FloatsPrintWithTheirDigits) {
    // A double argument takes the aligned pair a2, a3.
    const uint64_t bits = double_bits(3.14159);
    EXPECT_EQ(print("%.2f", (uint32_t)(bits >> 32), (uint32_t)bits), "3.14");
    const uint64_t big = double_bits(1234.5);
    EXPECT_EQ(print("%e", (uint32_t)(big >> 32), (uint32_t)big), "1.234500e+03");
}

TEST_F(CartridgeSdkData, TheFloatSineAndCosineFollowTheCircle) {
    for (double degrees = -720.0; degrees <= 720.0; degrees += 7.5) {
        const float x = (float)(degrees * std::numbers::pi / 180.0);
        EXPECT_NEAR(call_float(game_sinf, x), std::sin((double)x), 2e-5) << degrees;
        EXPECT_NEAR(call_float(game_cosf, x), std::cos((double)x), 2e-5) << degrees;
    }
}

TEST_F(CartridgeSdkData, TheSixteenBitSineAndCosineFollowTheCircle) {
    for (uint32_t angle = 0; angle < 0x10000; angle += 0x100) {
        const double turn = 2.0 * std::numbers::pi * angle / 65536.0;
        EXPECT_NEAR(call_angle(game_sins, angle), 32767.0 * std::sin(turn), 60.0) << std::hex << angle;
        EXPECT_NEAR(call_angle(game_coss, angle), 32767.0 * std::cos(turn), 60.0) << std::hex << angle;
    }
}

// The mode the runtime sets before the game's boot is the game's own
// low-resolution mode: its control word, width and scales are those of the
// mode the boot sets next.
TEST_F(CartridgeSdkData, TheInitialVideoModeIsTheGamesLowResolutionMode) {
    constexpr uint32_t initial_mode = 0x800A8110, boot_mode = 0x800A6EC0 + 80 * 2;
    oslayer::osViSetMode(rdram(), initial_mode);
    const oslayer::ViState initial = oslayer::next_vi_state();
    EXPECT_EQ(initial.control, 0x311Eu);
    EXPECT_EQ(initial.mode->width, 320u);
    EXPECT_EQ(initial.mode->x_scale, 0x200u);
    oslayer::osViSetMode(rdram(), boot_mode);
    const oslayer::ViState booted = oslayer::next_vi_state();
    EXPECT_EQ(booted.control, initial.control);
    EXPECT_EQ(std::memcmp(booted.mode, initial.mode, sizeof(oslayer::OSViMode)), 0);
}

} // namespace
} // namespace zbc::test
