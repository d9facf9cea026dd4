// Menu pages and the scenes' pause on the synthetic cartridge, through the
// game's own routines: the line-up's icons grow while their character is
// pointed at and shrink back otherwise; the versus handicap page brings its
// pictures to their places and moves a marker up its scale; the pause
// overlay writes its text, shuffles its letters apart and waves them. Nothing
// may warn.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "cartridge_screens.h"
#include "display_list.h"

namespace zbc::test {
namespace {

constexpr uint32_t display_list_head = 0x800D2FE4, overlay_list = 0x80400000;
constexpr uint32_t screen_phase = 0x801D7B71, screen_step = 0x801D7B72, frame_count = 0x801D7BC0;
constexpr uint32_t drawlist_init = 0x80051C30, text_frame_reset = 0x8004DA90;
constexpr uint32_t aux_object(uint32_t n) { return 0x801D8590 + 52 * n; }
constexpr uint32_t main_object(uint32_t n) { return 0x801D4478 + 52 * n; }

class CartridgeMenuOverlays : public CartridgeScreens {
protected:
    float f32(uint32_t address) { return recomp::guest_read_f32(rdram(), address); }
    int32_t s32(uint32_t address) { return (int32_t)u32(address); }
    // The glyph rectangles drawn since the list was started, as pixel
    // corners (x, y).
    std::vector<std::pair<int64_t, int64_t>> glyphs_drawn() {
        std::vector<std::pair<int64_t, int64_t>> corners;
        for (const TextureRectangle& r : texture_rectangles(read_display_list(rdram(), overlay_list, u32(display_list_head)))) {
            corners.emplace_back(r.x / 4, r.y / 4);
        }
        return corners;
    }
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

TEST_F(CartridgeMenuOverlays, TheHandicapPageBringsItsPicturesToTheirPlacesAndMovesAMarkerUp) {
    set_u8(0x801D7B8B, 0x02); // player 1 chose character 0, player 2 character 2
    set_u8(0x800DB050, 1);    // no blink, no automatic confirmation
    // Slide in, then up on player 1's pad: one step up the scale, 16 pixels
    // higher, and the scale and the offset "+1" are written beside the
    // marker.
    std::vector<int32_t> slid_in;
    in_game([&] {
        call(drawlist_init);
        call(0x800437FC);
        set_u8(screen_phase, 10);
        for (int frame = 0; frame < 80; frame++) {
            set_u16(frame_count, (uint16_t)frame);
            call(drawlist_init);
            call(0x80043CF4);
        }
        for (uint32_t object : {main_object(0), main_object(1), aux_object(7), aux_object(8)}) {
            slid_in.push_back(s32(object + 0x14));
            slid_in.push_back(s32(object + 0x18));
        }
        set_u8(screen_phase, 11);
        set_u16(0x800CCC38, 0x0800);
        set_u32(display_list_head, overlay_list);
        call(drawlist_init);
        call(0x80043CF4);
        set_u16(0x800CCC38, 0);
        for (int frame = 0; frame < 20; frame++) {
            set_u32(display_list_head, overlay_list);
            call(text_frame_reset);
            call(drawlist_init);
            call(0x80043CF4);
        }
    });
    // The characters at their sides, the markers on step 3 beside them.
    EXPECT_EQ(slid_in, (std::vector<int32_t>{60, 150, 260, 150, 100, 152, 220, 152}));
    for (uint32_t n = 0; n < 7; n++) {
        EXPECT_EQ(s32(aux_object(n) + 0x14), 40 + 40 * (int32_t)n) << "item " << n;
        EXPECT_EQ(s32(aux_object(n) + 0x18), 40) << "item " << n;
    }
    EXPECT_EQ(u8(aux_object(7) + 1), 4);
    EXPECT_EQ(s32(aux_object(7) + 0x18), 136);
    const std::vector<std::pair<int64_t, int64_t>> glyphs = glyphs_drawn();
    for (int64_t x : {24, 37, 50, 63, 76, 224, 237, 250, 263, 276}) {
        EXPECT_NE(std::find(glyphs.begin(), glyphs.end(), std::make_pair(x, (int64_t)80)), glyphs.end())
            << "no scale mark at " << x;
    }
    EXPECT_NE(std::find(glyphs.begin(), glyphs.end(), std::make_pair((int64_t)62, (int64_t)96)), glyphs.end())
        << "no offset written for player 1" << testing::PrintToString(glyphs);
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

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

struct PauseState {
    uint8_t step;
    // The letters' corners.
    std::vector<std::pair<int64_t, int64_t>> glyphs;
};

void PrintTo(const PauseState& state, std::ostream* out) {
    *out << "overlay step " << (int)state.step;
}

class CartridgePause : public CartridgeMenuOverlays, public testing::WithParamInterface<PauseState> {};

TEST_P(CartridgePause, TheOverlayWritesAndMovesItsLetters) {
    const PauseState& row = GetParam();
    set_u8(0x801D7B8F, 1); // paused
    set_u8(screen_phase, 1);
    set_u8(screen_step, row.step);
    set_u8(0x801D7B73, 0);   // the shuffle's first row, letters out
    set_u16(0x800C4A14, 12); // at its last offset
    set_u16(frame_count, 4);  // the wave's fifth frame
    in_game([&] {
        set_u32(display_list_head, overlay_list);
        call(0x80044D6C);
    });
    EXPECT_EQ(glyphs_drawn(), row.glyphs);
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CartridgePause,
    testing::Values(PauseState{1, {{120, 112}, {136, 112}, {152, 112}, {168, 112}, {184, 112}}},
                    // Row 0 spreads the letters by -2..2 times the offset 30.
                    PauseState{2, {{60, 112}, {106, 112}, {152, 112}, {198, 112}, {244, 112}}},
                    // The wave: up and down by the blink phase (2 in the fifth frame) about
                    // y 112.
                    PauseState{3, {{120, 114}, {136, 110}, {152, 114}, {168, 110}, {184, 114}}}),
    [](const testing::TestParamInfo<PauseState>& info) { return "Step" + std::to_string(info.param.step); });

} // namespace
} // namespace zbc::test
