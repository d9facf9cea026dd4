// Menu pages on the synthetic cartridge, through the game's own routines: the
// line-up's icons grow while their character is pointed at and shrink back
// otherwise; Start on the button page gives player one the default buttons;
// the band scene's windows open at their places. Nothing may warn.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cartridge_screens.h"

namespace zbc::test {
namespace {

constexpr uint32_t display_list_head = 0x800D2FE4, overlay_list = 0x80400000;
constexpr uint32_t screen_phase = 0x801D7B71, frame_count = 0x801D7BC0;
constexpr uint32_t drawlist_init = 0x80051C30;
constexpr uint32_t aux_object(uint32_t n) { return 0x801D8590 + 52 * n; }

class CartridgeMenuOverlays : public CartridgeScreens {
protected:
    float f32(uint32_t address) { return recomp::guest_read_f32(rdram(), address); }
    int32_t s32(uint32_t address) { return (int32_t)u32(address); }
};

struct IconScale {
    uint8_t kind;
    float start;
    // The scale it settles at, within the last step.
    float low, high;
};

void PrintTo(const IconScale& icon, std::ostream* out) {
    *out << "kind " << (int)icon.kind << " from " << icon.start;
}

class CartridgeLineupIcons : public CartridgeMenuOverlays, public testing::WithParamInterface<IconScale> {};

TEST_P(CartridgeLineupIcons, GrowWhileTheirCharacterIsPointedAtAndShrinkBackOtherwise) {
    const IconScale& row = GetParam();
    // Player 1 points at character 0, player 2 at character 2.
    set_u8(0x800E515C, 0);
    set_u8(0x800E515D, 2);
    set_u8(screen_phase, 3);
    const uint32_t icon = aux_object(4);
    set_u8(icon + 0, 1);
    set_u8(icon + 3, 4);
    set_u8(icon + 6, row.kind);
    recomp::guest_write_f32(rdram(), icon + 0x1C, row.start);
    recomp::guest_write_f32(rdram(), icon + 0x20, row.start);
    call(drawlist_init);
    for (int frame = 0; frame < 30; frame++) {
        set_u16(frame_count, (uint16_t)frame);
        call(0x8003474C, {icon});
    }
    EXPECT_GE(f32(icon + 0x1C), row.low);
    EXPECT_LT(f32(icon + 0x1C), row.high);
    EXPECT_EQ(f32(icon + 0x20), f32(icon + 0x1C));
}

INSTANTIATE_TEST_SUITE_P(BothRows, CartridgeLineupIcons,
                         testing::Values(IconScale{5, 1.0f, 1.3f, 1.35f},   // upper row, player 1's pick
                                         IconScale{11, 1.0f, 1.5f, 1.6f},   // lower row, player 2's pick
                                         IconScale{6, 1.3f, 0.95f, 1.0001f},   // upper row, not pointed at
                                         IconScale{10, 1.5f, 0.95f, 1.0001f},  // lower row, not pointed at
                                         IconScale{4, 1.0f, 1.0f, 1.0001f}), // outside the rows
                         [](const testing::TestParamInfo<IconScale>& info) {
                             return "Kind" + std::to_string(info.param.kind);
                         });

TEST_F(CartridgeMenuOverlays, StartOnTheButtonPageGivesPlayerOneTheDefaultButtons) {
    // The main menu's button page, player 1's rows still open; Start on
    // controller 0 picks "A", "Z" and "C DOWN" for drop, turn left and turn
    // right.
    set_u8(0x801D2087, 1);
    play_screens(
        1,
        [&] {
            select_screen(11);
            set_u8(screen_phase, 11);
            set_u16(0x800CCC38, 0x1000);
        },
        {});
    EXPECT_EQ(u16(0x801CCDA0), 0x8000);
    EXPECT_EQ(u16(0x801CCDA4), 0x2000);
    EXPECT_EQ(u16(0x801CCDA2), 0x0004);
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

TEST_F(CartridgeMenuOverlays, TheBandScenesWindowsOpenAtTheirPlacesWithTheirTexts) {
    in_game([&] {
        set_u8(screen_phase, 0);
        set_u32(display_list_head, overlay_list);
        call(0x8002F8AC);
    });
    const std::string texts[4] = {"ZORVANE BLOKKO", "CRUCIBLES", "A SYNTHETIC", "CARTRIDGE"};
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t window = u32(0x800D5030 + 4 * i);
        ASSERT_NE(window, 0u) << "window " << i;
        EXPECT_EQ(s32(window + 0x08), 24 + 16 * (int32_t)i) << "window " << i;
        EXPECT_EQ(s32(window + 0x0C), 56 + 34 * (int32_t)i) << "window " << i;
        ASSERT_NE(u32(window + 0x14), 0u) << "window " << i << " has no text";
        std::string text;
        for (uint32_t at = u32(window + 0x14); u8(at) != 0 && text.size() < 32; at++) {
            text += (char)u8(at);
        }
        EXPECT_EQ(text, texts[i]) << "window " << i;
    }
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

} // namespace
} // namespace zbc::test
