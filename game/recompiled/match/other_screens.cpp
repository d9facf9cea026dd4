// The other screens' dispatcher and the screens of the computer-only demo
// match: it is drawn as the match-family screen with a blinking text over it,
// ends on a timer or a loss, and is re-armed for the next demo.
#include "match/match_state.h"

using namespace zbc::game;
using namespace zbc::game::match;

namespace {

constexpr uint32_t other_screen_table = 0x80086108;
// Calls of three static display lists of the game data that open the frame.
constexpr uint32_t opening_lists[] = {0x800797B0, 0x800797A8, 0x800854E0};
constexpr uint32_t display_list_call = 0x06000000;

constexpr uint32_t demo_text = 0x800AD728;
constexpr uint32_t demo_text_x = 124, demo_text_y = 152;
constexpr uint32_t demo_frames = 512;
constexpr uint32_t demo_cleared_timers[] = {0x801D558A, 0x801D558C};
constexpr uint8_t demo_count = 3;
constexpr uint8_t demo_computer_row = 8;
constexpr int8_t demo_message_done = 7;
constexpr uint8_t demo_message_level = 2;

constexpr uint8_t screen_after_demo = 8;
constexpr uint8_t screen_demo_message_end = 6;
constexpr uint8_t screen_demo_match = 5;
constexpr uint8_t match_screen_of_setup = 2;

// Shown for 48 of every 64 frames.
void draw_blinking_demo_text(uint8_t* rdram, recomp_context* ctx) {
    if ((MEM_HU(draw_frame_count, 0) & 0x30) != 0) {
        call_routine(text_draw_string, rdram, ctx, demo_text, demo_text_x, demo_text_y, 0);
    }
}

} // namespace

RECOMP_FUNC void other_screen_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    for (uint32_t list : opening_lists) {
        append_command(rdram, display_list_call, list);
    }
    int32_t id = MEM_B(other_screen_id, 0);
    call_table_entry(rdram, ctx, other_screen_table + (uint32_t)(4 * id));
}

RECOMP_FUNC void other_screen_forward(uint8_t* rdram, recomp_context* ctx) {
    func_8004A950(rdram, ctx);
}

RECOMP_FUNC void demo_match_screen(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    screen_draw(rdram, ctx);
    draw_blinking_demo_text(rdram, ctx);
    int16_t timer = MEM_H(other_screen_timer, 0);
    MEM_H(other_screen_timer, 0) = (int16_t)(timer - 1);
    if (timer == 1 || MEM_BU(match_outcome, 0) != 0) {
        MEM_BU(other_screen_id, 0) = screen_after_demo;
        for (uint32_t record : players) {
            MEM_BU(record, player::landing_shadow) = 0;
        }
    }
}

RECOMP_FUNC void demo_match_close(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    screen_draw(rdram, ctx);
    draw_blinking_demo_text(rdram, ctx);
    call_routine(fade_white_step, rdram, ctx, 3);
    call_routine(fade_black_step, rdram, ctx, 3);
    if (call_for_result(wipe_step_fast, rdram, ctx, 0) != 0) {
        demo_match_setup(rdram, ctx);
    }
}

RECOMP_FUNC void demo_screen_start(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    MEM_BU(sub_screen_id, 0) = 0;
    MEM_H(other_screen_timer, 0) = (int16_t)demo_frames;
    MEM_BU(game_active, 0) = 0;
    MEM_BU(other_screen_id, 0) = (uint8_t)(MEM_BU(other_screen_id, 0) + 1);
    sound_stop_effects(rdram, ctx);
}

RECOMP_FUNC void other_screen_sub_step(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    screen_sub_dispatch(rdram, ctx);
}

RECOMP_FUNC void demo_match_setup(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    if (MEM_BU(game_active, 0) != 0) {
        MEM_BU(screen_id, 0) = match_screen_of_setup;
        MEM_BU(screen_phase, 0) = 0;
        MEM_BU(saved_player_choices, 0) = MEM_BU(player_choices, 0);
        MEM_BU(player_choices, 0) = 0;
    } else {
        MEM_BU(other_screen_id, 0) = screen_demo_match;
        for (uint32_t timer : demo_cleared_timers) {
            MEM_H(timer, 0) = 0;
        }
        MEM_BU(screen_id, 0) = 0;
        MEM_BU(screen_phase, 0) = 0;
        for (uint32_t record : players) {
            MEM_BU(record, player::active) = 0;
        }
        MEM_BU(player_choices, 0) = 0;
    }

    uint8_t n = MEM_BU(demo_index, 0);
    MEM_BU(menu_special_flag, 0) = 0;
    for (uint32_t record : players) {
        MEM_BU(record, player::game_variant) = 0;
    }
    for (uint32_t record : players) {
        MEM_BU(record, player::demo_number) = n;
    }
    MEM_BU(demo_index, 0) = (uint8_t)(n + 1) >= demo_count ? 0 : (uint8_t)(n + 1);

    MEM_BU(match_stage, 0) = demo_stage;
    for (uint32_t record : players) {
        MEM_BU(record, player::stage) = demo_stage;
        MEM_BU(record, player::computer_row) = demo_computer_row;
        MEM_BU(record, player::demo_kind) = 0;
        MEM_BU(record, player::side) = (uint8_t)(MEM_BU(record, player::side) | player::computer_bit);
    }
    msg_windows_reset(rdram, ctx);
    sound_stop_effects(rdram, ctx);
}

RECOMP_FUNC void demo_message_screen(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    MEM_BU(kept_level_setting, 0) = MEM_BU(level_setting, 0);
    MEM_BU(level_setting, 0) = demo_message_level;
    screen_draw(rdram, ctx);
    msg_windows_run(rdram, ctx);
    MEM_BU(level_setting, 0) = MEM_BU(kept_level_setting, 0);
    if (MEM_B(player_1, player::demo_signal) == demo_message_done ||
        MEM_B(player_2, player::demo_signal) == demo_message_done) {
        MEM_BU(other_screen_id, 0) = screen_demo_message_end;
        MEM_BU(sub_screen_id, 0) = 0;
        MEM_BU(game_active, 0) = 0;
    }
}
