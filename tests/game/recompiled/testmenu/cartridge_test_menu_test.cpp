// The test menu on the synthetic cartridge, in the game's real task system
// with every routine the game's own: a tester opens every page in turn
// (playing a piece of music and a sound on the sound page, changing a coin
// rule and the handicap in the option editor), the ROM check passes on the
// cartridge's own bytes, and leaving hands the task slot back to the root
// task, which starts the game again with the edited options applied.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cartridge_boot.h"
#include "oslayer/message_queues.h"
#include "testmenu_fixture.h"

namespace zbc::test {
namespace {

using namespace testmenu;

constexpr uint32_t text_frame_reset = 0x8004DA90, text_glyph_count = 0x800C8B00;
constexpr uint32_t rom_check_results = 0x800C4AE8, rom_check_buffer = 0x800C4AF0;
constexpr uint32_t coins_per_batch = 0x801D7B40, mode_record = 0x800CCC70;
constexpr uint32_t option_page = 0x8009188C;
constexpr uint32_t menu_lists = 0x80380000;

// The option editor's input, by the frame of its page: into the coin page,
// the coin rule one up, down to its exit row and out; into the game page,
// the handicap one up, up to its exit row and out; down to the exit row of
// the main page and out.
const std::map<int, uint16_t> editor_presses = {
    {1, button_a},     {3, button_right}, {5, button_down},  {6, button_down},  {7, button_down},
    {8, button_down},  {9, button_down},  {10, button_down}, {12, button_a},    {14, button_down},
    {16, button_a},    {18, button_right}, {20, button_up},  {22, button_a},    {24, button_down},
    {26, button_down}, {28, button_a},
};
// The sound page's input: play music 0, go to the effect row, play effect
// 0, stop both.
const std::map<int, uint16_t> sound_presses = {{3, button_a}, {5, button_down}, {6, button_a}, {9, button_b}};

class CartridgeTestMenu : public GameOsTest {
protected:
    GuestBytes g{rdram()};
    std::vector<int> states;
    // By state: the frames it ran, and those in which it drew no text.
    std::map<int, int> drawn_frames, blank_frames;
    std::string warnings;
    int frame = 0;

    CartridgeTestMenu() {
        load_cartridge(rdram(), cartridge::build_cartridge());
        call(game_state_init);
        g.set_u8(pads_present, 1);
    }

    // A tester at controller 1: in the menu, down to the next row and A;
    // on a page, its own input, and A with Start held to leave the pages
    // that need it.
    void press(int in_state, int& next_row, int& page_frames) {
        uint16_t pressed = 0, held = 0;
        if (in_state == 1) {
            page_frames = 0;
            pressed = g.s8(test_menu_cursor) < next_row ? button_down : button_a;
            next_row += pressed == button_a;
        } else if (in_state >= 2) {
            page_frames++;
            if (in_state == 8 && editor_presses.count(page_frames)) {
                pressed = editor_presses.at(page_frames);
            }
            if (in_state == 4 && sound_presses.count(page_frames)) {
                pressed = sound_presses.at(page_frames);
            }
            if (in_state <= 7 && page_frames >= 12) {
                held = button_a | button_start;
            }
        }
        g.set_u16(pad_pressed(0), pressed);
        g.set_u16(pad_held(0), held | pressed);
    }

    // Frames as the main loop runs them, until the root task has started
    // the notice again.
    void run(int limit) {
        testing::internal::CaptureStderr();
        os.run_guest_program(
            [&] {
                // The cartridge reads' message queue, as the boot makes it.
                oslayer::osCreateMesgQueue(rdram(), 0x800E4800, 0x800E7758, 1);
                call(task_system_init);
                call(task_create, {0, test_menu_task});
                int next_row = 0, page_frames = 0;
                bool left = false;
                for (; frame < limit && !(left && g.u8(mode_record + 1) != 0); frame++) {
                    const int state = g.s8(sub_screen_id);
                    if (!left && (states.empty() || states.back() != state)) {
                        states.push_back(state);
                    }
                    left = left || state == 10;
                    g.set_u32(gfx_dl_head, menu_lists + 0x1000 * (frame % 2));
                    call(text_frame_reset);
                    press(state, next_row, page_frames);
                    call(task_run_all);
                    if (!left && state >= 1) {
                        drawn_frames[state]++;
                        if (g.u32(text_glyph_count) == 0) {
                            blank_frames[state]++;
                        }
                    }
                }
            },
            {.priority = 5});
        warnings = testing::internal::GetCapturedStderr();
    }
};

TEST_F(CartridgeTestMenu, EveryPageRunsTheRomCheckPassesAndLeavingRestartsTheGame) {
    run(3000);
    // Every page in turn, each back to the menu, then the way out.
    EXPECT_EQ(states, (std::vector<int>{0, 1, 2, 1, 3, 1, 4, 1, 5, 1, 6, 1, 7, 1, 8, 1, 9, 1, 10}));
    // Every frame of the menu and of each page drew text in the font, but
    // the one in which the option editor turned to its leave page (which
    // draws its message from the next frame on).
    for (int state = 1; state <= 9; state++) {
        EXPECT_GT(drawn_frames[state], 0) << "state " << state;
    }
    EXPECT_EQ(blank_frames, (std::map<int, int>{{8, 1}}));
    // The ROM check read the cartridge's check bytes and found them good.
    std::string read;
    for (uint32_t i = 0; i < 16; i++) {
        read += (char)g.u8(rom_check_buffer + i);
    }
    EXPECT_EQ(read, "ZBC ROM CHECK OK");
    EXPECT_EQ(g.u32(rom_check_results), 0u);
    // The edited options took effect when the menu was left: coin rule 1
    // (two coins a credit) and handicap 3.
    EXPECT_EQ(g.u8(coin_rule), 1);
    EXPECT_EQ(g.u8(handicap), 3);
    EXPECT_EQ(g.u8(coins_per_batch), 2);
    EXPECT_EQ(g.u8(config_handicap), 3);
    EXPECT_EQ(g.u8(test_menu_flag), 0);
    EXPECT_EQ(g.u8(option_page), 4);
    // The root task has the slot again and shows the notice.
    EXPECT_EQ(g.u8(mode_record), 0);
    EXPECT_EQ(g.u8(mode_record + 1), 1);
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

} // namespace
} // namespace zbc::test
