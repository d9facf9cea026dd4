// The new game's banner and the continue countdown on the synthetic
// cartridge, through the game's own screen routines: the banner shows the
// band picture and palette that a new game loads, the countdown its label
// and the cell of the digit it counts, both cut from the picture it loads.
// Nothing may warn.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>

#include "cartridge_screens.h"

namespace zbc::test {
namespace {

constexpr uint8_t new_game_screen = 0, countdown_screen = 7;
constexpr uint32_t countdown_digit = 0x801D7B8C;
constexpr uint32_t banner_object = 0x801D8A10, label_object = 0x801D6AA0, digit_object = 0x801D6B10;
constexpr uint32_t bands_ram = 0x801CE4E0, bands_palette = 0x8019D040;
constexpr uint32_t countdown_picture = 0x8012AEC0, countdown_palette = 0x8012B8C0;

class CartridgeCountdown : public CartridgeScreens {
protected:
    // The 4-bit texel (x, y) of the countdown's picture as loaded.
    uint8_t countdown_texel(uint32_t x, uint32_t y) {
        const uint8_t pair = u8(countdown_picture + (160 * y + x) / 2);
        return x % 2 == 0 ? pair >> 4 : pair & 15;
    }
    // The colour indexes of the texels a background shows, from its image
    // x and y (10.5) over its frame.
    std::set<uint8_t> shown_colours(uint32_t object) {
        const uint32_t x0 = u16(object + 0x00) >> 5, y0 = u16(object + 0x08) >> 5;
        const uint32_t w = u16(object + 0x06) >> 2, h = u16(object + 0x0E) >> 2;
        std::set<uint8_t> colours;
        for (uint32_t y = y0; y < y0 + h; y++) {
            for (uint32_t x = x0; x < x0 + w; x++) {
                colours.insert(countdown_texel(x, y));
            }
        }
        return colours;
    }
};

TEST_F(CartridgeCountdown, TheNewGameBannerShowsTheBandsANewGameLoads) {
    play_screens(1, [&] { select_screen(new_game_screen); }, {});
    EXPECT_EQ(u32(banner_object + 0x10), bands_ram);
    EXPECT_EQ(u8(banner_object + 0x16), 2) << "colour-indexed";
    EXPECT_EQ(u8(banner_object + 0x17), 0) << "4 bits a texel";
    EXPECT_EQ(u16(banner_object + 0x02), 176 << 2);
    EXPECT_EQ(u16(banner_object + 0x0A), 112 << 2);
    EXPECT_EQ(u32(banner_object + 0x30), bands_palette);
    // The picture's bytes are bands of colours 1..15 and its palette holds
    // them.
    std::set<uint8_t> bands;
    for (uint32_t i = 0; i < 176 * 112 / 2; i++) {
        bands.insert(u8(bands_ram + i) & 15);
    }
    EXPECT_EQ(bands.size(), 15u);
    EXPECT_EQ(bands.count(0), 0u);
    for (uint8_t c : bands) {
        EXPECT_NE(u16(bands_palette + 2 * c), 0) << "colour " << (int)c;
    }
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

struct ShownDigit {
    uint8_t counted;
    uint8_t digit;
};

void PrintTo(const ShownDigit& shown, std::ostream* out) {
    *out << "counted " << (int)shown.counted;
}

class CartridgeCountdownDigits : public CartridgeCountdown, public testing::WithParamInterface<ShownDigit> {};

TEST_P(CartridgeCountdownDigits, TheDigitCellIsCutFromTheStripAndTheLabelAboveIt) {
    const ShownDigit& row = GetParam();
    set_u8(countdown_digit, row.counted);
    play_screens(3, [&] { select_screen(countdown_screen); }, {});
    for (uint32_t object : {label_object, digit_object}) {
        EXPECT_EQ(u32(object + 0x10), countdown_picture);
        EXPECT_EQ(u8(object + 0x16), 2) << "colour-indexed";
        EXPECT_EQ(u8(object + 0x17), 0) << "4 bits a texel";
        EXPECT_EQ(u32(object + 0x30), countdown_palette);
    }
    EXPECT_EQ(u16(digit_object + 0x00), row.digit << 9);
    // The digit's cell: its own ink (colour 1 + digit) on the cell face in
    // a frame, and no other digit's ink.
    const std::set<uint8_t> digit_colours = shown_colours(digit_object);
    EXPECT_EQ(digit_colours, (std::set<uint8_t>{(uint8_t)(1 + row.digit), 11, 14}));
    // The label: white letters and their shadow on the clear colour.
    EXPECT_EQ(shown_colours(label_object), (std::set<uint8_t>{0, 12, 13}));
    for (uint8_t c : {(uint8_t)(1 + row.digit), (uint8_t)11, (uint8_t)12, (uint8_t)14}) {
        EXPECT_NE(u16(countdown_palette + 2 * c), 0) << "colour " << (int)c;
    }
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

INSTANTIATE_TEST_SUITE_P(Digits, CartridgeCountdownDigits,
                         testing::Values(ShownDigit{9, 9}, ShownDigit{4, 4}, ShownDigit{0, 0}, ShownDigit{13, 3}),
                         [](const testing::TestParamInfo<ShownDigit>& info) {
                             return "Counted" + std::to_string(info.param.counted);
                         });

TEST_F(CartridgeCountdown, TheDroppingPicturesFallBounceAndComeToRest) {
    constexpr uint8_t dropping_result_screen = 14;
    constexpr uint32_t swing_records = 0x801D2120, came_to_rest = 0x801D558C;
    set_u32(0x801D7BB4, 0x801D25A0); // the result player
    float slowest = 0.0f;
    int32_t least_angle = 0, greatest_angle = 0;
    play_screens(
        600, [&] { select_screen(dropping_result_screen); }, [&](int) { return u16(came_to_rest) == 0; },
        [&](int) {
            for (uint32_t i = 0; i < 8; i++) {
                const uint32_t record = swing_records + 144 * i;
                slowest = std::min(slowest, recomp::guest_read_f32(rdram(), record + 0x68));
                least_angle = std::min(least_angle, (int32_t)u32(record + 0x70));
                greatest_angle = std::max(greatest_angle, (int32_t)u32(record + 0x70));
            }
        });
    EXPECT_EQ(u16(came_to_rest), 1) << "no picture came to rest";
    EXPECT_LT(slowest, 0.0f) << "no picture bounced";
    EXPECT_LT(least_angle, 0) << "the pictures swing both ways";
    EXPECT_GT(greatest_angle, 0) << "the pictures swing both ways";
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

} // namespace
} // namespace zbc::test
