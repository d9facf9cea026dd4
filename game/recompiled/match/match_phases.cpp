// The match screen's opening and play phases, the turnover to the next match
// and the common step that leaves a scene through a closing wipe.
#include "match/match_state.h"

using namespace zbc::game;
using namespace zbc::game::match;

namespace {

constexpr uint8_t play_phase = 3, demo_play_phase = 4;
constexpr uint8_t special_stage = 6;

constexpr uint32_t wipe_active = 0x801D7B8D;
constexpr uint32_t match_counter = 0x801D7B84;
constexpr uint32_t short_wait_option = 0x801D2081;
constexpr uint32_t play_steps = 0x8007F194;

constexpr int16_t next_match_wait = 60;
constexpr uint8_t game_setup_screen = 10, scene_left_screen = 5, screen_15 = 15;
constexpr uint8_t pause_wipe = 3;
constexpr uint8_t round_speed_step = 2;
constexpr uint32_t round_sound = 54;
constexpr uint32_t first_speed_row = 0x8007C66A;

namespace field {
constexpr uint32_t end_flag = 0x48, end_shown = 0x53;
} // namespace field

void close_with_fades_cleared_first(uint8_t* rdram, recomp_context* ctx) {
    call_routine(fade_white_step, rdram, ctx, 3);
    call_routine(fade_black_step, rdram, ctx, 3);
}

bool opened(uint8_t* rdram, recomp_context* ctx) {
    return call_for_result(wipe_step_fast, rdram, ctx, 1) != 0;
}

} // namespace

RECOMP_FUNC void match_opening_phase(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    if (MEM_B(player_1, player::active) != 0 && MEM_B(player_2, player::active) != 0) {
        if (!opened(rdram, ctx)) {
            return;
        }
    } else if (MEM_BU(match_stage, 0) == special_stage) {
        bool done = MEM_BU(menu_special_flag, 0) == 1 ? opened(rdram, ctx)
                                                       : call_for_result(fade_white_step, rdram, ctx, 1) != 0;
        if (!done) {
            return;
        }
    } else {
        if (!opened(rdram, ctx)) {
            return;
        }
        if (MEM_BU(demo_match_flag, 0) != 0) {
            MEM_BU(wipe_active, 0) = pause_wipe;
        }
    }
    if (MEM_BU(match_stage, 0) == demo_stage) {
        MEM_BU(screen_phase, 0) = demo_play_phase;
    } else {
        MEM_BU(screen_phase, 0) = play_phase;
        MEM_BU(screen_step, 0) = 0;
    }
}

RECOMP_FUNC void match_play_phase(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    if (call_for_result(scene_exit_check, rdram, ctx) == 0) {
        call_table_entry(rdram, ctx, play_steps + 4 * MEM_BU(screen_step, 0));
    }
}

RECOMP_FUNC void next_match_screen(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    switch (MEM_BU(screen_phase, 0)) {
    case 0:
        close_with_fades_cleared_first(rdram, ctx);
        if (call_for_result(wipe_step_fast, rdram, ctx, 0) != 0) {
            MEM_BU(screen_phase, 0) = 1;
            music_fade_out_fast(rdram, ctx);
            bool short_wait = MEM_BU(short_wait_option, 0) != 0 || MEM_BU(match_mode_flag, 0) != 0;
            MEM_H(screen_countdown, 0) = short_wait ? 1 : next_match_wait;
            match_round_setup(rdram, ctx);
        }
        break;
    case 1: {
        int16_t countdown = MEM_H(screen_countdown, 0);
        MEM_H(screen_countdown, 0) = (int16_t)(countdown - 1);
        if (countdown == 1) {
            MEM_BU(screen_id, 0) = game_setup_screen;
            MEM_BU(screen_phase, 0) = 0;
            MEM_BU(scene_exit_flag, 0) = 0;
            uint32_t reference = MATCH_PLAYER_AT(reference_player, "next_match_screen");
            MEM_BU(reference, field::end_shown) = 0;
            MEM_BU(reference, field::end_flag) = 0;
        }
        break;
    }
    default:
        break;
    }
}

RECOMP_FUNC void match_round_setup(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    MEM_BU(match_outcome, 0) = 0;
    MEM_BU(match_counter, 0) = (uint8_t)(MEM_BU(match_counter, 0) + 1);
    handler_index_select(rdram, ctx);
    call_routine(players_set_level, rdram, ctx, 1);
    for (uint32_t record : players) {
        if (is_computer(rdram, record)) {
            MEM_BU(record, player::speed_step) = round_speed_step;
            MEM_BU(record, player::target_speed_step) = round_speed_step;
        } else {
            MEM_BU(record, player::target_speed_step) = MEM_BU(record, player::speed_step);
            MEM_BU(record, player::speed_step) = round_speed_step;
            MEM_W(record, player::match_start_score) = MEM_W(record, player::score);
        }
        MEM_BU(record, player::speed_value) = MEM_BU(first_speed_row + speed_row_size * MEM_BU(record, player::level), 0);
        ctx->r4 = reg32(round_sound);
        ctx->r5 = reg32(MEM_BU(record, player::side) & 1);
        sound_play_side(rdram, ctx);
        MEM_BU(record, player::active) = 1;
        MEM_BU(record, player::side) = (uint8_t)(MEM_BU(record, player::side) & ~player::computer_bit);
    }
}

RECOMP_FUNC void select_screen_15(uint8_t* rdram, recomp_context* ctx) {
    MEM_BU(screen_id, 0) = screen_15;
    MEM_BU(screen_phase, 0) = 0;
    set_result(ctx, screen_15);
}

RECOMP_FUNC void scene_leave_step(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    if (MEM_BU(scene_exit_flag, 0) == 0) {
        set_result(ctx, 0);
        return;
    }
    close_with_fades_cleared_first(rdram, ctx);
    if (call_for_result(wipe_step_fast, rdram, ctx, 0) != 0) {
        MEM_BU(screen_id, 0) = scene_left_screen;
        MEM_BU(screen_phase, 0) = 0;
    }
    set_result(ctx, 1);
}
