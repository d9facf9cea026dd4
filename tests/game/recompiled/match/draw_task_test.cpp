#include "death.h"
#include "match_fixture.h"

namespace zbc::test {
namespace {

using namespace match;

// Markers that the stand-ins append to the display list, so the list shows
// the order of everything drawn in a frame.
constexpr uint32_t marker = 0xEE000000;
constexpr uint32_t banner_record = 0x801D8A10;
constexpr uint32_t overlay_mark = 2;
uint32_t screen_mark(uint32_t screen) { return 0x100 + screen; }
uint32_t other_mark(uint32_t screen) { return 0x200 + screen; }

void append_marker(uint8_t* rdram, uint32_t what) {
    uint32_t head = recomp::guest_read_u32(rdram, dl_head);
    recomp::guest_write_u32(rdram, head, marker);
    recomp::guest_write_u32(rdram, head + 4, what);
    recomp::guest_write_u32(rdram, dl_head, head + 8);
}

class DrawTask : public DrawTaskTest {
protected:
    DrawTask() {
        set_u32(dl_head, display_list);
        install_entry_fake(match_text_overlay).behaves([](uint8_t* rdram, recomp_context*) {
            append_marker(rdram, overlay_mark);
        });
        // The wipe fully open draws only its render state; both fades at
        // levels the list tells apart.
        recomp::guest_write_f32(rdram(), wipe_top, 0.0f);
        set_u8(white_level, 0x11);
        set_u8(black_level, 0x22);
        // The banner shows while a screen is left, and opens with the
        // background objects' display list.
        set_u8(scene_exit_flag, 1);
        set_u8(banner_record + 46, 1);
        recomp::guest_write_f32(rdram(), banner_record + 0x34, 1.0f);
    }

    void screen(uint32_t id, std::function<void(uint8_t*)> also = {}) {
        set_u32(screen_table + 4 * id, routine(id));
        install_fake(routine(id)).behaves([id, also](uint8_t* rdram, recomp_context*) {
            append_marker(rdram, screen_mark(id));
            if (also) {
                also(rdram);
            }
        });
    }

    void other_screen(int32_t id) {
        uint32_t at = other_screen_table + (uint32_t)(4 * id);
        set_u32(at, routine(40 + (uint32_t)(id & 0xFF)));
        install_fake(routine(40 + (uint32_t)(id & 0xFF))).behaves([id](uint8_t* rdram, recomp_context*) {
            append_marker(rdram, other_mark((uint32_t)id & 0xFF));
        });
    }

    // What the frame's list shows, in order: the markers, the wipe, the two
    // fades and the static lists that open an other screen.
    std::vector<std::string> drawn() {
        std::vector<std::string> seen;
        uint32_t end = recomp::guest_read_u32(rdram(), dl_head);
        for (uint32_t at = display_list; at < end; at += 8) {
            uint32_t w0 = recomp::guest_read_u32(rdram(), at), w1 = recomp::guest_read_u32(rdram(), at + 4);
            if (w0 == marker) {
                seen.push_back(w1 == overlay_mark ? "overlay"
                               : w1 >= 0x200      ? "other " + std::to_string(w1 - 0x200)
                                                  : "screen " + std::to_string(w1 - 0x100));
            } else if (w0 == 0x06000000 && w1 == 0x80079870) {
                seen.push_back("banner");
            } else if (w0 == 0x06000000 && w1 == 0x80086DB0) {
                seen.push_back("wipe");
            } else if (w0 == 0xFA000000 && w1 == 0x11111111) {
                seen.push_back("white");
            } else if (w0 == 0xFA000000 && w1 == 0x00000022) {
                seen.push_back("black");
            } else if (w0 == 0x06000000 && w1 != 0x80086D70) {
                char text[24];
                std::snprintf(text, sizeof(text), "list %08X", w1);
                seen.push_back(text);
            }
        }
        return seen;
    }

    void both_sides_playing() {
        set_u8(player_1 + 1, 1);
        set_u8(player_2 + 1, 1);
    }
};

TEST_F(DrawTask, PathOneDrawsTheScreenThenWipeFadesBannerOverlayAndTicksTheClocks) {
    set_u8(draw_path, 1);
    set_u8(screen_id, 3);
    screen(3);
    set_u8(white_flags + 3, 1);
    set_u8(black_flags + 3, 0xFF);
    both_sides_playing();
    run(2);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"screen 3", "wipe", "white", "black", "banner", "overlay",
                                                 "screen 3", "wipe", "white", "black", "banner", "overlay"}));
    EXPECT_EQ(u16(frame_count), 2);
    EXPECT_EQ(u8(match_clock[0]), 2) << "the clocks tick once a frame";
}

TEST_F(DrawTask, FadeFlagsOfTheScreenChooseTheFades) {
    const struct {
        uint8_t white, black;
        std::vector<std::string> expected;
    } cases[] = {
        {0, 0, {"screen 5", "wipe", "banner", "overlay"}},
        {1, 0, {"screen 5", "wipe", "white", "banner", "overlay"}},
        {0, 0x80, {"screen 5", "wipe", "black", "banner", "overlay"}},
    };
    set_u8(draw_path, 1);
    set_u8(screen_id, 5);
    screen(5);
    run(
        3,
        [&](int f) {
            set_u32(dl_head, display_list);
            set_u8(white_flags + 5, cases[f].white);
            set_u8(black_flags + 5, cases[f].black);
        },
        [&](int f) { EXPECT_EQ(drawn(), cases[f].expected) << f; });
}

TEST_F(DrawTask, AScreenThatChangesTheScreenGetsTheNewScreensFadesInTheSameFrame) {
    set_u8(draw_path, 1);
    set_u8(screen_id, 4);
    screen(4, [](uint8_t* rdram) { recomp::guest_write_u8(rdram, screen_id, 6); });
    set_u8(white_flags + 6, 1);
    run(1);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"screen 4", "wipe", "white", "banner", "overlay"}));
}

// The flag tables are 16 bytes long and not bounded: screens 16 and 17 read
// the next table's first bytes.
TEST_F(DrawTask, ScreensSixteenAndSeventeenReadTheNeighbouringTables) {
    screen(0); // the screen table's first word: bytes 80 39 00 00
    set_u8(black_flags + 0, 1);
    set_u8(black_flags + 1, 0);
    for (uint32_t i = 0; i < 16; i++) {
        set_u8(white_flags + i, 0);
    }
    set_u8(draw_path, 1);
    const struct {
        uint8_t id;
        std::vector<std::string> expected;
    } cases[] = {
        {16, {"screen 16", "wipe", "white", "black", "banner", "overlay"}},
        {17, {"screen 17", "wipe", "black", "banner", "overlay"}},
    };
    for (const auto& c : cases) {
        screen(c.id);
    }
    run(
        2,
        [&](int f) {
            set_u32(dl_head, display_list);
            set_u8(screen_id, cases[f].id);
        },
        [&](int f) { EXPECT_EQ(drawn(), cases[f].expected) << f; });
}

TEST_F(DrawTask, PathZeroOpensTheListWithThreeStaticListsAndDrawsTheOtherScreen) {
    set_u8(draw_path, 0);
    set_u8(other_screen_id, 2);
    other_screen(2);
    run(1);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"list 800797B0", "list 800797A8", "list 800854E0", "other 2",
                                                 "overlay"}));
    EXPECT_EQ(recomp::guest_read_u32(rdram(), display_list + 0), 0x06000000u);
    EXPECT_EQ(recomp::guest_read_u32(rdram(), display_list + 16), 0x06000000u);
}

TEST_F(DrawTask, OtherPathsDrawNothingButTheCounterAdvancesEveryFrame) {
    screen(0);
    other_screen(0);
    const int8_t paths[] = {2, 9, 10, 127, -1, -128};
    set_u16(frame_count, 100);
    run(
        6, [&](int f) { set_u8(draw_path, (uint8_t)paths[f]); },
        [&](int f) {
            EXPECT_EQ(drawn(), std::vector<std::string>{}) << f;
            EXPECT_EQ(u16(frame_count), 101 + f) << "one pass and one yield a frame";
        });
}

TEST_F(DrawTask, TheFrameCounterWrapsAt65536) {
    set_u8(draw_path, 2);
    set_u16(frame_count, 65534);
    run(3);
    EXPECT_EQ(u16(frame_count), 1);
}

class ScreenDispatch : public MatchTest {};
using ScreenDispatchDeathTest = ScreenDispatch;

// Nothing bounds the screen or the other screen: a table word without a
// routine stops the program by its address.
TEST_F(ScreenDispatchDeathTest, AScreenWithoutARoutineStopsAtItsTableWord) {
    mem.set_u8(screen_id, 200);
    mem.set_u32(screen_table + 4 * 200, 0x80390F00);
    EXPECT_EXIT(call(screen_draw), ::testing::ExitedWithCode(1),
                exact_message("Failed to find function at 0x80390F00\n"));
}

TEST_F(ScreenDispatchDeathTest, TheOtherScreenIdIsSigned) {
    mem.set_u8(other_screen_id, 0xFD);
    mem.set_u32(other_screen_table - 12, 0x80390F10);
    mem.set_u32(other_screen_table + 4 * 0xFD, 0x80390F20);
    EXPECT_EXIT(call(other_screen_draw), ::testing::ExitedWithCode(1),
                exact_message("Failed to find function at 0x80390F10\n"));
}

TEST_F(ScreenDispatch, EmptyRoutineChangesNothing) {
    recomp_context before = patterned_context();
    recomp_context after = before;
    find_function_for_vram((int32_t)empty_routine)(rdram(), &after);
    EXPECT_EQ(std::memcmp(&before, &after, offsetof(recomp_context, f_odd)), 0);
}

} // namespace
} // namespace zbc::test
