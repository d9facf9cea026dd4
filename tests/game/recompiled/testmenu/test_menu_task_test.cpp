#include <functional>

#include "display_list.h"
#include "testmenu_fixture.h"

namespace zbc::test {
namespace {

using namespace testmenu;

constexpr uint32_t task_exit = 0x80004688;
// One list buffer a frame, so each frame's commands stay apart.
constexpr uint32_t frame_lists = 0x80380000, frame_list_size = 0x1000;

// The page routines the task calls, by state.
struct PageRoutine {
    int8_t state;
    uint32_t vram;
};
constexpr PageRoutine page_routines[] = {
    {2, test_pad_page},  {3, test_hold_flags_page}, {4, test_sound_page},     {5, test_colour_bars_page},
    {6, test_grid_page}, {8, test_options_page},    {9, test_rom_check_page},
};

// The test menu in the game's real task system on the OS layer, one frame
// at a time as the main loop runs it; its pages stand in as fakes that note
// each call.
class TestMenuTask : public GameOsTest {
protected:
    GuestBytes g{rdram()};
    DrawLog draw;
    SoundFakes sound{SoundFakeReach::entry};
    std::vector<std::string> calls;
    int frame = 0;

    TestMenuTask() {
        g.plant_menu_data();
        for (const PageRoutine& page : page_routines) {
            install_entry_fake(page.vram).behaves(
                [this, page](uint8_t*, recomp_context*) { calls.push_back("page " + std::to_string(page.state)); });
        }
    }

    // Runs the frames in one guest program; `before` and `after` run around
    // each frame.
    void run(int frames, std::function<void(int)> before = {}, std::function<void(int)> after = {}) {
        os.run_guest_program(
            [&] {
                call(task_system_init);
                call(task_create, {0, test_menu_task});
                for (; frame < frames; frame++) {
                    g.set_u32(gfx_dl_head, list_of(frame));
                    if (before) {
                        before(frame);
                    }
                    call(task_run_all);
                    if (after) {
                        after(frame);
                    }
                }
            },
            {.priority = 5});
    }

    static uint32_t list_of(int f) { return frame_lists + frame_list_size * (uint32_t)f; }

    // The words of the commands the frame appended.
    std::vector<uint32_t> frame_words(int f) {
        std::vector<uint32_t> words;
        for (uint32_t at = list_of(f); at < g.u32(gfx_dl_head) && at < list_of(f + 1); at += 4) {
            words.push_back(g.u32(at));
        }
        return words;
    }
};

const std::vector<uint32_t> preamble = {0x06000000, 0x800797B0, 0x06000000, 0x800797A8, 0x06000000, 0x800854E0};

TEST_F(TestMenuTask, TheFirstFrameStartsFromTheDefaultOptionsAndOpensTheMenu) {
    constexpr uint8_t edited[10] = {4, 0, 1, 3, 17, 2, 0, 0, 1, 0};
    for (uint32_t i = 0; i < 10; i++) {
        g.set_u8(options[i], edited[i]);
    }
    for (uint32_t i = 0; i < 4; i++) {
        g.set_u8(snapshot_first + i, 0xEE);
    }
    for (uint32_t i = 0; i < 6; i++) {
        g.set_u8(snapshot_second + i, 0xEE);
    }
    for (uint32_t counter : {0x801D7B38u, 0x801D7B3Au, 0x801D7B3Cu, 0x801D7B3Eu, 0x801D7B42u, 0x801D7B43u}) {
        g.set_u8(counter, 5);
    }
    g.set_u8(test_menu_cursor, 6);
    g.set_u8(test_page_step, 7);
    run(1, {}, [&](int) { EXPECT_EQ(frame_words(0), preamble); });
    EXPECT_EQ(g.u8(sub_screen_id), 1);
    EXPECT_EQ(g.u8(test_menu_flag), 1);
    EXPECT_EQ(g.u8(coin_hold), 1);
    for (uint32_t counter : {0x801D7B38u, 0x801D7B3Au, 0x801D7B3Cu, 0x801D7B3Eu, 0x801D7B42u}) {
        EXPECT_EQ(g.u8(counter), 0) << std::hex << counter;
    }
    EXPECT_EQ(g.u8(0x801D7B43), 5) << "the second flag byte stays";
    EXPECT_EQ(g.u8(test_menu_cursor), 0);
    EXPECT_EQ(g.u8(test_page_step), 0);
    for (uint32_t i = 0; i < 10; i++) {
        EXPECT_EQ(g.u8(options[i]), option_defaults[i]) << i;
    }
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(g.u8(snapshot_first + i), option_defaults[i]) << i;
    }
    for (uint32_t i = 0; i < 6; i++) {
        EXPECT_EQ(g.u8(snapshot_second + i), option_defaults[4 + i]) << i;
    }
    EXPECT_EQ(sound.requests(),
              (std::vector<SoundRequest>{{SoundRoutine::music_stop}, {SoundRoutine::sound_stop_effects}}));
    EXPECT_TRUE(draw.drawn.empty());
}

TEST_F(TestMenuTask, TheCursorWrapsAndAOpensTheChosenRowsPage) {
    g.set_u8(sub_screen_id, 1);
    g.set_u8(test_page_step, 9);
    const uint16_t presses[] = {button_up, button_down, button_down, button_up | button_a, button_down | button_a,
                                button_down, button_a};
    const int8_t cursor_after[] = {8, 0, 1, 0, 1, 2, 2};
    run(
        7, [&](int f) { g.set_pads(presses[f], 0, button_a, 0); },
        [&](int f) {
            EXPECT_EQ(g.s8(test_menu_cursor), cursor_after[f]) << f;
            EXPECT_EQ(g.u8(sub_screen_id), f < 6 ? 1 : 4) << "only the first matching button acts, frame " << f;
        });
    EXPECT_EQ(g.u8(test_page_step), 0);
    EXPECT_TRUE(calls.empty());
    // The menu drew each frame, with the cursor where it stood then.
    EXPECT_TRUE(draw.contains({cursor_mark, 90, 50, 0, {}}));
    EXPECT_TRUE(draw.contains({cursor_mark, 90, 50 + 15 * 8, 0, {}}));
}

TEST_F(TestMenuTask, EachRowOpensItsPageOnTheNextFrame) {
    g.set_u8(sub_screen_id, 1);
    g.set_u8(test_menu_cursor, 6);
    run(3, [&](int f) { g.set_pads(f == 0 ? button_a : 0, 0); });
    EXPECT_EQ(calls, (std::vector<std::string>{"page 8", "page 8"}));
}

class LeavingByHold : public TestMenuTask, public testing::WithParamInterface<int8_t> {};

TEST_P(LeavingByHold, AAndStartHeldOnController1LeaveThePage) {
    int8_t state = GetParam();
    g.set_u8(sub_screen_id, (uint8_t)state);
    g.set_u8(test_page_step, 3);
    g.set_u8(test_flags, 4);
    g.set_u8(test_flags + 1, 1);
    struct Held {
        uint16_t controller_1, controller_2;
    };
    const Held held[] = {{0, button_a | button_start},
                         {button_a, button_start},
                         {button_start | button_b, button_a},
                         {button_a | button_start | button_z, 0}};
    run(
        4, [&](int f) { g.set_pads(0, held[f].controller_1, 0, held[f].controller_2); },
        [&](int f) {
            EXPECT_EQ(g.u8(sub_screen_id), f < 3 ? state : 1) << f;
            EXPECT_EQ(g.u8(test_page_step), f < 3 ? 3 : 0) << f;
        });
    if (state == 7) {
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(draw.drawn.size(), 4u * 5);
        EXPECT_EQ(draw.drawn[0], placed(0x800910F0, 0x800912E8));
        EXPECT_EQ(draw.drawn[4], placed(0x80091100, 0x800912F8));
    } else {
        EXPECT_EQ(calls, std::vector<std::string>(4, "page " + std::to_string(state))) << "the page ran first";
    }
    EXPECT_EQ(g.u8(test_flags), state == 3 ? 0 : 4);
    EXPECT_EQ(g.u8(test_flags + 1), state == 3 ? 0 : 1);
    if (state == 4) {
        EXPECT_EQ(sound.requests(),
                  (std::vector<SoundRequest>{{SoundRoutine::music_stop}, {SoundRoutine::sound_stop_effects}}));
    } else {
        EXPECT_TRUE(sound.requests().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(States, LeavingByHold, testing::Values(2, 3, 4, 5, 6, 7));

TEST_F(TestMenuTask, TheOptionEditorAndTheRomCheckAreNotLeftByTheHold) {
    g.set_u8(sub_screen_id, 8);
    run(4, [&](int f) {
        g.set_pads(0, button_a | button_start);
        if (f == 2) {
            g.set_u8(sub_screen_id, 9);
        }
    });
    EXPECT_EQ(calls, (std::vector<std::string>{"page 8", "page 8", "page 9", "page 9"}));
    EXPECT_EQ(g.u8(sub_screen_id), 9);
}

TEST_F(TestMenuTask, LeavingKeepsTheControllersMaskAppliesTheOptionsAndHandsTheSlotToTheRootTask) {
    g.set_u8(sub_screen_id, 10);
    g.set_u8(0x801D5580, 1);
    g.set_u8(0x801D5581, 2);
    g.set_u8(test_page_step, 3);
    g.set_u8(pads_present, 0x0B);
    g.set_u8(test_menu_flag, 1);
    g.set_u8(coin_hold, 1);
    g.set_u8(handicap, 3);
    g.set_u8(wins_needed, 2);
    g.set_u8(coin_rule, 1);
    g.set_u16(coin_rule_table + 2, 0x0302);
    // A reset that clears the settings block, the controllers' mask with it,
    // and leaves the screen bytes and the draw-control bytes alone.
    int resets = 0;
    install_entry_fake(game_state_init).behaves([&](uint8_t*, recomp_context*) {
        resets++;
        for (uint32_t i = 0; i < match_config_size; i++) {
            g.set_u8(match_config + i, 0);
        }
        g.set_u8(screen_id, 7);
        g.set_u8(screen_phase, 7);
    });
    int root_runs = 0;
    install_entry_fake(root_task).behaves([&](uint8_t* rdram, recomp_context* ctx) {
        root_runs++;
        LOOKUP_FUNC(task_exit)(rdram, ctx);
    });
    run(
        3, {},
        [&](int f) {
            EXPECT_EQ(root_runs, f == 0 ? 0 : 1) << f;
            if (f > 0) {
                EXPECT_TRUE(frame_words(f).empty()) << "the test menu is gone, frame " << f;
            }
        });
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(g.u8(pads_present), 0x0B);
    EXPECT_EQ(g.u32(draw_control_word), 0u);
    EXPECT_EQ(g.u8(screen_id), 0);
    EXPECT_EQ(g.u8(screen_phase), 0);
    EXPECT_EQ(g.u8(test_menu_flag), 0);
    EXPECT_EQ(g.u8(coin_hold), 0);
    EXPECT_EQ(g.u8(config_handicap), 3) << "the edited options reach the match settings";
    EXPECT_EQ(g.u8(config_wins_needed), 2);
    EXPECT_EQ(g.u8(0x801D7B40), 3) << "coins per batch of the edited rule";
    EXPECT_EQ(g.u8(handicap), 3);
    EXPECT_TRUE(sound.requests().empty());
}

class UnknownState : public TestMenuTask, public testing::WithParamInterface<uint8_t> {};

TEST_P(UnknownState, DrawsOnlyTheFramesPreamble) {
    g.set_u8(sub_screen_id, GetParam());
    g.set_u8(test_page_step, 4);
    g.set_pads(button_a, button_a | button_start);
    run(3, {}, [&](int f) { EXPECT_EQ(frame_words(f), preamble) << f; });
    EXPECT_EQ(g.u8(sub_screen_id), GetParam());
    EXPECT_EQ(g.u8(test_page_step), 4);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(draw.drawn.empty());
    EXPECT_TRUE(sound.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(States, UnknownState, testing::Values(11, 0x7F, 0x80, 0xFF));

} // namespace
} // namespace zbc::test
