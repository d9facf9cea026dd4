// Two other screens on the synthetic cartridge, through the game's own
// routines: the five pictures of the spiral screen close in on their resting
// place one after another on a turning ellipse, and the scrolling banner
// runs its script of sixteen pictures, each read from the cartridge, to its
// end. Nothing may warn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cartridge_screens.h"
#include "display_list.h"

namespace zbc::test {
namespace {

constexpr uint32_t spiral_start = 0x8005702C, spiral_run = 0x80057098;
constexpr uint32_t sub_screen_id = 0x801D5582, dl_head = 0x800D2FE4, list_buffer = 0x80400000;
constexpr uint32_t spiral_layer(uint32_t i) { return 0x801D6AA0 + 112 * (i + 2); }

constexpr uint32_t screen_fx_init = 0x80057720, screen_fx_run = 0x800577B4, banner_done = 0x800CCC30;
constexpr uint32_t banner_record(uint32_t k) { return 0x800CA260 + 68 * k; }

class CartridgeOtherScreens : public CartridgeScreens {
protected:
    int16_t s16(uint32_t address) { return (int16_t)u16(address); }
};

TEST_F(CartridgeOtherScreens, TheSpiralsPicturesCloseInOneAfterAnotherOnATurningEllipse) {
    set_u8(sub_screen_id, 0);
    set_u32(dl_head, list_buffer);
    call(spiral_start);
    int frames = 0;
    int16_t min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    while (u8(sub_screen_id) == 1 && frames < 300) {
        set_u32(dl_head, list_buffer);
        call(spiral_run);
        frames++;
        const int16_t x = s16(spiral_layer(0) + 0x04) / 4, y = s16(spiral_layer(0) + 0x0C) / 4;
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
    }
    // The last picture starts 20 frames after the first and closes in from
    // 256 pixels at 4 a frame.
    EXPECT_EQ(frames, 20 + 64 - 1);
    EXPECT_EQ(u8(sub_screen_id), 2);
    for (uint32_t i = 0; i < 5; i++) {
        EXPECT_EQ(s16(spiral_layer(i) + 0x04), 0) << "picture " << i;
        EXPECT_EQ(s16(spiral_layer(i) + 0x0C), 0) << "picture " << i;
    }
    // The first picture went round its resting place, further across than
    // up and down.
    EXPECT_LT(min_x, -100);
    EXPECT_GT(max_x, 100);
    EXPECT_LT(min_y, -50);
    EXPECT_GT(max_y, 50);
    EXPECT_GT(max_x - min_x, max_y - min_y);
}

TEST_F(CartridgeOtherScreens, TheBannerScrollsItsSixteenPicturesInGroupsToTheEnd) {
    std::vector<int32_t> shown;
    std::vector<int> spawned_at;
    int frames = 0;
    in_game([&] {
        call(screen_fx_init);
        std::vector<bool> loaded(13, false);
        while (u32(banner_done) == 0 && frames < 1000) {
            set_u32(dl_head, list_buffer);
            call(screen_fx_run);
            frames++;
            for (uint32_t k = 0; k < 13; k++) {
                const bool active = u8(banner_record(k)) != 0;
                if (active && !loaded[k]) {
                    const int32_t n = (int32_t)u32(banner_record(k) + 12);
                    shown.push_back(n);
                    spawned_at.push_back(frames);
                    // The record's buffer holds picture n: its face in wheel
                    // colour n inside the frame.
                    const uint32_t buffer = u32(banner_record(k) + 24);
                    EXPECT_EQ(u8(buffer), 0xDD) << "picture " << n;
                    EXPECT_EQ(u8(buffer + 16 * 4 + 1), 0x11 * (1 + n % 12)) << "picture " << n;
                }
                loaded[k] = active;
            }
        }
    });
    ASSERT_EQ(u32(banner_done), 1u) << "the banner never ended";
    std::vector<int32_t> all(16);
    for (int32_t n = 0; n < 16; n++) {
        all[n] = n;
    }
    EXPECT_EQ(shown, all);
    // Pictures follow 13 frames apart, with a gap after the sixth and the
    // twelfth; the last one leaves the screen 174 frames after it came.
    ASSERT_EQ(spawned_at.size(), 16u);
    for (size_t i = 1; i < 16; i++) {
        EXPECT_EQ(spawned_at[i] - spawned_at[i - 1], i == 6 || i == 12 ? 26 : 13) << "picture " << i;
    }
    EXPECT_EQ(frames - spawned_at[15], 174);
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

TEST_F(CartridgeOtherScreens, AStoryPageWritesEachOfItsCaptionLines) {
    // Page 9 has four lines: "PAGE 9", "LINE 1", "LINE 2", "LINE 3".
    set_u32(dl_head, list_buffer);
    in_game([&] {
        call(0x8004DA90); // text_frame_reset
        call(0x800494E0, {0, 9});
    });
    const size_t glyphs = texture_rectangles(read_display_list(rdram(), list_buffer, u32(dl_head))).size();
    EXPECT_EQ(glyphs, 6u + 3 * 6u);
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

} // namespace
} // namespace zbc::test
