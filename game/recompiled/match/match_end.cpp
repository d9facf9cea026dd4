// A game as a run of stages: the stage and scene set of the next match, the
// end of a match that chooses the next screen, and the play time of each
// stage.
#include "match/match_state.h"

using namespace zbc::game;
using namespace zbc::game::match;

namespace {

constexpr uint32_t history_length = 4;
constexpr uint32_t history_compared = 3;
constexpr uint32_t stage_count = 6;
constexpr uint32_t opponent_lists = 0x80087E64;

constexpr uint32_t demo_number_byte = 0x801D5584;

namespace next_screen {
constexpr uint8_t next_match = 3, continue_screen = 7, all_cleared = 9, game_over = 15, special_end = 17;
}

constexpr uint8_t special_wins_limit = 5;
constexpr uint8_t special_rounds_limit = 8;
constexpr uint32_t score_cap = 999999999;
constexpr uint32_t win_counter_limit = 998;

// Six records of hours, minutes, seconds and frames, one per stage.
constexpr uint32_t play_time_records = 0x801D7B50;
namespace play_time {
constexpr uint32_t hours = 0, minutes = 1, seconds = 2, frames = 3;
}

void go_to_screen(uint8_t* rdram, uint8_t screen) {
    MEM_BU(screen_id, 0) = screen;
    MEM_BU(screen_phase, 0) = 0;
}

void clear_actors(uint8_t* rdram) {
    for (uint32_t list : actor_lists) {
        for (uint32_t i = 0; i < actor_count; i++) {
            MEM_BU(list + actor_size * i, actor_active) = 0;
        }
    }
}

// The count shown by the results list kept as the best, compared unsigned.
void keep_best_count(uint8_t* rdram, uint32_t record) {
    if ((uint32_t)MEM_BU(record, player::shown_count) > MEM_WU(record, player::best_count)) {
        MEM_W(record, player::best_count) = MEM_BU(record, player::shown_count);
    }
}

void demo_match_ended(uint8_t* rdram, recomp_context* ctx) {
    if (MEM_BU(match_stage, 0) == 1) {
        go_to_screen(rdram, next_screen::game_over);
        MEM_BU(demo_match_flag, 0) = 0;
        MEM_BU(demo_number_byte, 0) = 0;
        return;
    }
    go_to_screen(rdram, next_screen::next_match);
    clear_actors(rdram);
    uint32_t result = MATCH_PLAYER_AT(result_player, "match_end_step");
    MEM_W(result, player::score) = 0;
    MEM_BU(result, player::side) = (uint8_t)(MEM_BU(result, player::side) & ~player::computer_bit);
    call_routine(player_speed_reset, rdram, ctx, result);
    MEM_BU(match_stage, 0) = 1;
    MEM_BU(player_choices, 0) = MEM_BU(saved_player_choices, 0);
}

void human_lost(uint8_t* rdram, recomp_context* ctx) {
    uint32_t result = MATCH_PLAYER_AT(result_player, "match_end_step");
    if (!is_computer(rdram, result)) {
        if (MEM_BU(continue_allowed, 0) != 0 && MEM_BU(match_mode_flag, 0) != 0) {
            go_to_screen(rdram, next_screen::continue_screen);
            return;
        }
        // A retry of the same match.
        call_routine(players_set_level, rdram, ctx, 0);
        go_to_screen(rdram, next_screen::next_match);
        if (result == MEM_WU(reference_player, 0)) {
            MEM_BU(match_stage, 0) = 1;
            MEM_BU(result, player::start_screen_choice) = 0;
        }
        uint32_t opponent = MATCH_PLAYER_AT(result + player::opponent, "match_end_step");
        MEM_BU(opponent, player::active) = 0;
        MEM_W(opponent, player::score) = 0;
        MEM_W(opponent, player::match_start_score) = 0;
        for (uint32_t record : players) {
            if (is_computer(rdram, record)) {
                continue;
            }
            uint8_t step = MEM_BU(record, player::target_speed_step);
            MEM_BU(record, player::speed_step) = step;
            MEM_BU(record, player::speed_value) = speed_table_value(rdram, MEM_BU(record, player::level), step);
            MEM_W(record, player::score) = MEM_W(record, player::match_start_score);
        }
        return;
    }
    if (MEM_BU(continue_allowed, 0) == 0) {
        go_to_screen(rdram, next_screen::game_over);
    } else if (MEM_BU(menu_special_flag, 0) == 1) {
        go_to_screen(rdram, next_screen::special_end);
        keep_best_count(rdram, MATCH_PLAYER_AT(result + player::opponent, "match_end_step"));
    } else {
        go_to_screen(rdram, next_screen::continue_screen);
        MEM_W(result, player::score) = 0;
    }
}

void match_won(uint8_t* rdram, recomp_context* ctx) {
    uint32_t result = MATCH_PLAYER_AT(result_player, "match_end_step");
    go_to_screen(rdram, next_screen::next_match);
    MEM_W(MATCH_PLAYER_AT(result + player::opponent, "match_end_step"), player::score) = 0;
    clear_actors(rdram);
    if (MEM_BU(match_stage, 0) != demo_stage) {
        play_time_add(rdram, ctx);
    }
    if (MEM_BU(menu_special_flag, 0) == 1) {
        MEM_BU(special_wins, 0) = (uint8_t)(MEM_BU(special_wins, 0) + 1);
        if (MEM_BU(special_wins, 0) > special_wins_limit) {
            MEM_BU(special_rounds, 0) = (uint8_t)(MEM_BU(special_rounds, 0) + 1);
            if (MEM_BU(special_rounds, 0) > special_rounds_limit) {
                MEM_BU(special_wins, 0) = special_wins_limit;
                MEM_BU(special_rounds, 0) = special_rounds_limit;
            } else {
                MEM_BU(special_wins, 0) = 0;
            }
        }
        if (MEM_B(result, player::game_variant) != 2) {
            MEM_W(result, player::score) = (int32_t)(MEM_WU(result, player::score) + 1);
        }
        // Compared unsigned, so a score that overflowed is capped too.
        if (MEM_WU(result, player::score) > score_cap) {
            MEM_W(result, player::score) = (int32_t)score_cap;
        }
        if (MEM_WU(result, player::win_counter) <= win_counter_limit) {
            MEM_W(result, player::win_counter) = (int32_t)(MEM_WU(result, player::win_counter) + 1);
        }
        keep_best_count(rdram, result);
    } else {
        MEM_BU(match_stage, 0) = (uint8_t)(MEM_BU(match_stage, 0) + 1);
        if (MEM_BU(match_stage, 0) > stage_count) {
            MEM_BU(all_stages_cleared, 0) = 1;
            go_to_screen(rdram, next_screen::all_cleared);
        } else if (MEM_BU(match_stage, 0) == stage_count) {
            MEM_BU(stage_column, 0) = 0;
        }
    }
    int8_t column = (int8_t)(MEM_B(stage_column, 0) - 1);
    MEM_B(stage_column, 0) = column < 0 ? 0 : column;
    MEM_BU(result, player::stage) = MEM_BU(match_stage, 0);
}

} // namespace

RECOMP_FUNC void stage_choose(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    if (MEM_BU(menu_special_flag, 0) == 1 || MEM_BU(match_mode_flag, 0) != 0) {
        uint8_t n = (uint8_t)(call_for_result(game_rand, rdram, ctx) % stage_count + 1);
        MEM_BU(match_stage, 0) = n;
        auto in_history = [&](uint8_t stage) {
            for (uint32_t i = 0; i < history_compared; i++) {
                if (MEM_BU(stage_history, i) == stage) {
                    return true;
                }
            }
            return false;
        };
        while (in_history(n)) {
            n = n >= stage_count ? 1 : (uint8_t)(n + 1);
            MEM_BU(match_stage, 0) = n;
        }
        for (uint32_t i = history_length - 1; i > 0; i--) {
            MEM_BU(stage_history, i) = MEM_BU(stage_history, i - 1);
        }
        MEM_BU(stage_history, 0) = MEM_BU(match_stage, 0);
    }

    bool both_active = MEM_BU(player_1, player::active) != 0 && MEM_BU(player_2, player::active) != 0;
    uint8_t side;
    if (both_active) {
        side = MEM_BU(match_mode_flag, 0) != 0 ? MEM_BU(player_1, player::side)
                                                : MEM_BU(MATCH_PLAYER_AT(reference_player, "stage_choose"), player::side);
    } else {
        side = MEM_BU(MEM_BU(player_1, player::active) != 0 ? player_1 : player_2, player::side);
    }
    uint8_t choices = MEM_BU(player_choices, 0);
    uint8_t c = (side & 1) != 0 ? (uint8_t)(choices & 0x0F) : (uint8_t)(choices >> 4);

    if (both_active && MEM_BU(match_mode_flag, 0) == 0) {
        MEM_BU(stage_set, 0) = c;
        set_result(ctx, c);
        return;
    }
    // The list is game data: its address is followed only while the pair
    // lies in guest memory.
    uint32_t list = MEM_WU(opponent_lists, 4 * c);
    uint32_t pair = list + 2 * (uint32_t)MEM_BU(match_stage, 0) - 2;
    if (!recomp::guest_range_usable(pair, 2)) [[unlikely]] {
        stray_pointer(list, opponent_lists + 4 * c, "stage_choose", __FILE__, __LINE__);
    }
    MEM_BU(stage_set, 0) = MEM_BU(pair, 1);
    set_result(ctx, (uint32_t)(int32_t)MEM_B(pair, 0));
}

RECOMP_FUNC void match_end_step(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    if (call_for_result(scene_exit_check, rdram, ctx) == 1) {
        return;
    }
    call_routine(fade_white_step, rdram, ctx, 3);
    call_routine(fade_black_step, rdram, ctx, 3);
    if (call_for_result(wipe_step_fast, rdram, ctx, 0) == 0) {
        return;
    }
    if (MEM_BU(demo_match_flag, 0) != 0) {
        demo_match_ended(rdram, ctx);
    } else if ((MEM_BU(match_outcome, 0) & 0x80) != 0) {
        human_lost(rdram, ctx);
    } else {
        match_won(rdram, ctx);
    }
    if (MEM_BU(game_active, 0) != 0) {
        music_fade_out_fast(rdram, ctx);
    }
    MEM_BU(player_2, player::play_state) = 0;
    MEM_BU(player_1, player::play_state) = 0;
}

RECOMP_FUNC void play_time_add(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    uint32_t stage = MEM_BU(match_stage, 0);
    // The game indexes the six records by the stage unchecked; a stage outside
    // 1..6 would add into the total and the screen state that follow them.
    if (stage < 1 || stage > stage_count) {
        return;
    }
    uint32_t record = play_time_records + 4 * (stage - 1);
    uint32_t f = MEM_BU(record, play_time::frames) + MEM_BU(match_clock_frames, 0);
    MEM_BU(record, play_time::frames) = (uint8_t)(f % 60);
    uint32_t s = MEM_BU(record, play_time::seconds) + MEM_BU(match_clock_seconds, 0) + f / 60;
    MEM_BU(record, play_time::seconds) = (uint8_t)(s % 60);
    uint32_t m = MEM_BU(record, play_time::minutes) + MEM_BU(match_clock_minutes, 0) + s / 60;
    MEM_BU(record, play_time::minutes) = (uint8_t)(m % 60);
    uint32_t h = MEM_BU(record, play_time::hours) + MEM_BU(match_clock_hours, 0) + m / 60;
    MEM_BU(record, play_time::hours) = (uint8_t)(h > 99 ? 99 : h);
}
