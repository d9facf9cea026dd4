#include "hle_replay.h"
#include "match_fixture.h"

namespace zbc::test {
namespace {

using namespace match;

constexpr uint32_t demo_text = 0x800AD728;
constexpr uint32_t small_glyph_count = 0x800C8B00;

// The demo screens draw the match-family screen: a stand-in screen 0 and the
// banner, with the wipe open.
class DemoScreens : public MatchTest {
protected:
    FakeFunction* screen_routine;

    DemoScreens() {
        mem.set_u32(screen_table, routine(0));
        screen_routine = &install_fake(routine(0));
        mem.set_f32(wipe_top, -192.0f);
        mem.set_u8(match_stage, 7);
        GuestTable(rdram(), demo_text).u8('D').u8('E').u8('M').u8('O').u8(0);
    }

    // Whether the demo text was drawn by the call: its four glyphs taken from
    // the frame's small-text budget.
    bool text_drawn_by(uint32_t routine_vram) {
        mem.set_u32(small_glyph_count, 0);
        call(routine_vram);
        return mem.u32(small_glyph_count) == 4;
    }
};

TEST_F(DemoScreens, OtherScreenDrawWritesTheSixWordsAndAdvancesTheHeadBy24) {
    mem.set_u32(dl_head, display_list + 0x40);
    mem.set_u8(other_screen_id, 3);
    mem.set_u32(other_screen_table + 12, routine(5));
    FakeFunction& other = install_fake(routine(5));
    call(other_screen_draw);
    const uint32_t expected[] = {0x06000000, 0x800797B0, 0x06000000, 0x800797A8, 0x06000000, 0x800854E0};
    for (uint32_t i = 0; i < 6; i++) {
        EXPECT_EQ(mem.u32(display_list + 0x40 + 4 * i), expected[i]) << i;
    }
    EXPECT_EQ(mem.u32(dl_head), display_list + 0x40 + 24);
    EXPECT_EQ(other.call_count(), 1u);
}

TEST_F(DemoScreens, TheDemoTextBlinks48OfEvery64Frames) {
    mem.set_u16(other_screen_timer, 1000);
    uint32_t shown = 0;
    for (uint32_t count = 0; count < 64; count++) {
        mem.set_u16(frame_count, (uint16_t)(0x4000 + count));
        bool drawn = text_drawn_by(demo_match_screen);
        EXPECT_EQ(drawn, (count & 0x30) != 0) << count;
        shown += drawn;
    }
    EXPECT_EQ(shown, 48u);
    EXPECT_EQ(screen_routine->call_count(), 64u);
    // The text's first glyph rectangle starts at (124, 152).
    bool placed = false;
    for (uint32_t at = display_list; at < mem.u32(dl_head); at += 8) {
        placed = placed || ((mem.u32(at) >> 24) == 0xE4 && mem.u32(at + 4) == ((124u * 4) << 12 | 152u * 4));
    }
    EXPECT_TRUE(placed);
    // The renderer's 2D table reads every command of the demo screen's frames.
    EXPECT_TRUE(replay_display_list(rdram(), display_list, mem.u32(dl_head)).unknown.empty());
}

TEST_F(DemoScreens, TheDemoMatchEndsAfter512FramesOrAtOnceOnALoss) {
    install_entry_fake(sound_stop_effects);
    call(demo_screen_start);
    EXPECT_EQ(mem.s16(other_screen_timer), 512);
    mem.set_u8(other_screen_id, 4);
    mem.set_u8(player_1 + 0x69, 1);
    mem.set_u8(player_2 + 0x69, 1);
    for (int frame = 1; frame < 512; frame++) {
        call(demo_match_screen);
    }
    EXPECT_EQ(mem.u8(other_screen_id), 4) << "511 frames still show the demo";
    EXPECT_EQ(mem.u8(player_1 + 0x69), 1);
    call(demo_match_screen);
    EXPECT_EQ(mem.u8(other_screen_id), 8);
    EXPECT_EQ(mem.u8(player_1 + 0x69), 0);
    EXPECT_EQ(mem.u8(player_2 + 0x69), 0);

    // A side lost: the screen moves on in the same frame.
    mem.set_u8(other_screen_id, 4);
    mem.set_u8(player_2 + 0x69, 1);
    mem.set_u16(other_screen_timer, 300);
    mem.set_u8(match_outcome, 0x81);
    call(demo_match_screen);
    EXPECT_EQ(mem.u8(other_screen_id), 8);
    EXPECT_EQ(mem.u8(player_2 + 0x69), 0);
    EXPECT_EQ(mem.s16(other_screen_timer), 299);
}

TEST_F(DemoScreens, DemoScreenStartArmsTheTimerAndMovesToTheNextScreen) {
    FakeFunction& stop = install_entry_fake(sound_stop_effects);
    mem.set_u8(other_screen_id, 0xFF);
    mem.set_u8(sub_screen_id, 9);
    mem.set_u8(game_active, 1);
    call(demo_screen_start);
    EXPECT_EQ(mem.u8(other_screen_id), 0);
    EXPECT_EQ(mem.u8(sub_screen_id), 0);
    EXPECT_EQ(mem.u8(game_active), 0);
    EXPECT_EQ(mem.s16(other_screen_timer), 512);
    EXPECT_EQ(stop.call_count(), 1u);
}

TEST_F(DemoScreens, DemoMatchSetupCyclesTheDemoNumberAndMakesBothSidesComputers) {
    FakeFunction& stop = install_entry_fake(sound_stop_effects);
    mem.set_u8(player_1 + 5, 0x00);
    mem.set_u8(player_2 + 5, 0x01);
    const uint8_t expected_numbers[] = {0, 1, 2, 0, 1};
    for (uint8_t n : expected_numbers) {
        SCOPED_TRACE(n);
        mem.set_u8(player_1 + 0, 1);
        mem.set_u8(player_1 + 0x5A, 2);
        mem.set_u8(player_2 + 0x11D, 4);
        mem.set_u8(menu_special_flag, 1);
        mem.set_u8(player_choices, 0x35);
        mem.set_u16(0x801D558A, 0x1111);
        mem.set_u16(0x801D558C, 0x2222);
        mem.set_u8(screen_id, 9);
        // A message window left over from the screen before.
        mem.set_u8(msg_window_record(2), 1);
        mem.set_u32(msg_window_record(2) + msg_window_glyph_buf, 0);
        call(demo_match_setup);
        EXPECT_EQ(mem.u8(msg_window_record(2)), 0) << "the message windows are reset";
        EXPECT_EQ(mem.u32(msg_window_record(2) + msg_window_glyph_buf), 0x80173A40u + 2 * 0x1980);
        EXPECT_EQ(mem.u8(other_screen_id), 5);
        EXPECT_EQ(mem.u16(0x801D558A), 0);
        EXPECT_EQ(mem.u16(0x801D558C), 0);
        EXPECT_EQ(mem.u16(screen_id), 0);
        EXPECT_EQ(mem.u8(player_choices), 0);
        EXPECT_EQ(mem.u8(menu_special_flag), 0);
        EXPECT_EQ(mem.u8(match_stage), 7);
        for (uint32_t p : {player_1, player_2}) {
            EXPECT_EQ(mem.u8(p + 0x00), 0);
            EXPECT_EQ(mem.u8(p + 0x123), n);
            EXPECT_EQ(mem.u8(p + 0x5A), 0);
            EXPECT_EQ(mem.u8(p + 0x4E), 7);
            EXPECT_EQ(mem.u8(p + 0x5C), 8);
            EXPECT_EQ(mem.u8(p + 0x11D), 0);
        }
        EXPECT_EQ(mem.u8(player_1 + 5), 0x80);
        EXPECT_EQ(mem.u8(player_2 + 5), 0x81);
    }
    EXPECT_EQ(stop.call_count(), 5u);
}

TEST_F(DemoScreens, DemoMatchSetupDuringAGameSelectsMatchScreenTwo) {
    install_entry_fake(sound_stop_effects);
    mem.set_u8(game_active, 1);
    mem.set_u8(other_screen_id, 3);
    mem.set_u8(player_1 + 0, 1);
    mem.set_u8(player_choices, 0x4A);
    mem.set_u8(demo_index, 2);
    call(demo_match_setup);
    EXPECT_EQ(mem.u8(screen_id), 2);
    EXPECT_EQ(mem.u8(screen_phase), 0);
    EXPECT_EQ(mem.u8(saved_choices), 0x4A);
    EXPECT_EQ(mem.u8(player_choices), 0);
    EXPECT_EQ(mem.u8(other_screen_id), 3);
    EXPECT_EQ(mem.u8(player_1 + 0), 1);
    EXPECT_EQ(mem.u8(demo_index), 0);
    EXPECT_EQ(mem.u8(player_2 + 0x123), 2);
}

TEST_F(DemoScreens, DemoMatchCloseRearmsTheDemoOnceTheWipeIsClosed) {
    install_entry_fake(sound_stop_effects);
    mem.set_u8(other_screen_id, 8);
    mem.set_u8(white_level, 40);
    mem.set_u8(black_level, 40);
    // The wipe one step from closed: it closes on this frame.
    mem.set_f32(0x80086D58, 160.0f);
    mem.set_f32(0x80086D5C, 160.0f);
    mem.set_f32(wipe_top, 120.0f);
    mem.set_f32(0x80086D64, 120.0f);
    call(demo_match_close);
    EXPECT_EQ(mem.u8(white_level), 0);
    EXPECT_EQ(mem.u8(black_level), 0);
    EXPECT_EQ(mem.u8(other_screen_id), 5);
    EXPECT_EQ(mem.u8(match_stage), 7);

    // Still open: the next demo is not armed yet.
    mem.set_u8(other_screen_id, 8);
    mem.set_f32(0x80086D58, -256.0f);
    mem.set_f32(0x80086D5C, 576.0f);
    mem.set_f32(wipe_top, -192.0f);
    mem.set_f32(0x80086D64, 432.0f);
    call(demo_match_close);
    EXPECT_EQ(mem.u8(other_screen_id), 8);
}

TEST_F(DemoScreens, DemoMessageScreenDrawsAtLevelTwoAndEndsOnSeven) {
    // A window just claimed: the windows' step opens it.
    mem.set_u8(msg_window_record(5), 1);
    mem.set_u8(msg_window_record(5) + msg_window_state, 0);
    uint8_t level_while_drawn = 0;
    screen_routine->behaves(
        [&](uint8_t* rdram, recomp_context*) { level_while_drawn = recomp::guest_read_u8(rdram, level_setting); });
    mem.set_u8(level_setting, 4);
    mem.set_u8(other_screen_id, 7);
    mem.set_u8(sub_screen_id, 3);
    mem.set_u8(game_active, 1);
    mem.set_u8(player_1 + 0x11E, 6);
    call(demo_message_screen);
    EXPECT_EQ(level_while_drawn, 2);
    EXPECT_EQ(mem.u8(level_setting), 4);
    EXPECT_EQ(mem.u8(kept_level), 4);
    EXPECT_EQ(mem.u8(msg_window_record(5) + msg_window_state), 1);
    mem.set_u8(msg_window_record(5), 0);
    EXPECT_EQ(mem.u8(other_screen_id), 7);
    EXPECT_EQ(mem.u8(game_active), 1);

    for (uint32_t p : {player_1, player_2}) {
        mem.set_u8(player_1 + 0x11E, 0);
        mem.set_u8(player_2 + 0x11E, 0x87);
        mem.set_u8(p + 0x11E, 7);
        mem.set_u8(other_screen_id, 7);
        mem.set_u8(sub_screen_id, 3);
        mem.set_u8(game_active, 1);
        call(demo_message_screen);
        EXPECT_EQ(mem.u8(other_screen_id), 6);
        EXPECT_EQ(mem.u8(sub_screen_id), 0);
        EXPECT_EQ(mem.u8(game_active), 0);
    }
}

TEST_F(DemoScreens, TheForwardingScreensRunTheirOneRoutine) {
    FakeFunction& forwarded = install_entry_fake(forwarded_screen);
    call(other_screen_forward);
    EXPECT_EQ(forwarded.call_count(), 1u);
    // The sub-screen step runs the sub-screen table's routine.
    mem.set_u8(sub_screen_id, 2);
    mem.set_u32(0x800A5A60 + 8, routine(9));
    FakeFunction& sub = install_fake(routine(9));
    call(other_screen_sub_step);
    ASSERT_EQ(sub.call_count(), 1u);
    EXPECT_EQ(sub.calls()[0].a0, draw_path);
}

} // namespace
} // namespace zbc::test
