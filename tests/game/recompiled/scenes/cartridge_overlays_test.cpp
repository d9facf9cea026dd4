// The scenes' pause overlay and the versus handicap page on the synthetic
// cartridge, through the game's own routines: a pause shows its still text,
// then shuffles its letters out along the planted offsets and back, row by
// row in both directions; the handicap page slides its items and markers in
// to their places and a marker climbs the scale with the player's d-pad.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "cartridge_screens.h"

namespace zbc::test {
namespace {

constexpr uint32_t scene_pause_run = 0x80044D6C;
constexpr uint32_t overlay_pause_flag = 0x801D7B8F, overlay_screen_phase = 0x801D7B71, overlay_step = 0x801D7B72;
constexpr uint32_t overlay_offset = 0x800C4A12, overlay_shift = 0x800C4A16, overlay_player1 = 0x801D25A0;
constexpr uint32_t overlay_pad0_pressed = 0x800CCC38;
constexpr uint32_t handicap_setup = 0x800437FC, handicap_frame = 0x80043CF4, handicap_choice = 0x801D7B8B;
constexpr uint32_t handicap_objects = 0x801D8590, handicap_object_size = 52;

class CartridgeOverlays : public CartridgeScreens {
protected:
    int32_t object_x(uint32_t n) { return (int32_t)u32(handicap_objects + handicap_object_size * n + 0x0C + 0x08); }
    int32_t object_y(uint32_t n) { return (int32_t)u32(handicap_objects + handicap_object_size * n + 0x0C + 0x0C); }
};

TEST_F(CartridgeOverlays, APauseShufflesItsLettersAlongThePlantedOffsetsBothWays) {
    frame_routine = scene_pause_run;
    std::set<int16_t> offsets, shifts;
    int still_frames = 0, shuffle_frames = 0;
    play_screens(
        1200,
        [&] {
            set_u8(overlay_screen_phase, 1);
            set_u8(overlay_player1, 1);
            set_u16(overlay_pad0_pressed, 0x1000);
        },
        [&](int) { return u8(overlay_step) != 3; },
        [&](int) {
            set_u16(overlay_pad0_pressed, 0);
            if (u8(overlay_step) == 1) {
                still_frames++;
            }
            if (u8(overlay_step) == 2) {
                shuffle_frames++;
                offsets.insert((int16_t)u16(overlay_offset));
                shifts.insert((int16_t)u16(overlay_shift));
            }
        });
    EXPECT_EQ(u8(overlay_pause_flag), 1);
    EXPECT_EQ(u8(overlay_step), 3) << "the shuffle never ended";
    // The still text from the set-up frame on, for 300 frames more.
    EXPECT_EQ(still_frames, 301);
    EXPECT_GT(shuffle_frames, 100);
    // Offsets 0, 3, ..., 36, out to the right and to the left in turn.
    std::set<int16_t> planted;
    for (int16_t k = 0; k < 13; k++) {
        planted.insert((int16_t)(3 * k));
    }
    EXPECT_EQ(offsets, planted);
    EXPECT_EQ(*shifts.begin(), -36);
    EXPECT_EQ(*shifts.rbegin(), 36);
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

TEST_F(CartridgeOverlays, TheHandicapPageSlidesInAndAMarkerClimbsWithTheDpad) {
    frame_routine = handicap_frame;
    play_screens(
        120,
        [&] {
            set_u8(handicap_choice, 0x21);
            set_u8(overlay_screen_phase, 10);
            call(handicap_setup);
        },
        {},
        [&](int frame) {
            // After the slide-in, player 1 presses up once.
            if (frame == 70) {
                set_u8(overlay_screen_phase, 11);
                set_u16(overlay_pad0_pressed, 0x0800);
            } else {
                set_u16(overlay_pad0_pressed, 0);
            }
        });
    for (uint32_t n = 0; n < 7; n++) {
        EXPECT_EQ(object_x(n), (int32_t)(40 + 40 * n)) << "item " << n;
        EXPECT_EQ(object_y(n), 216) << "item " << n;
    }
    // The markers: player 1's one step up the scale (step 4, y 120),
    // player 2's still at the middle (step 3, y 136).
    EXPECT_EQ(object_x(7), 124);
    EXPECT_EQ(u8(handicap_objects + handicap_object_size * 7 + 1), 4);
    EXPECT_EQ(object_y(7), 120);
    EXPECT_EQ(object_x(8), 284);
    EXPECT_EQ(object_y(8), 136);
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

} // namespace
} // namespace zbc::test
