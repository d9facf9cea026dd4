// The player record at the start of a round, and the playfield: its reset,
// fill, and the small scans (heights, clearance, row removal) the other
// gameplay routines call.
#include "gameplay/player_state.h"

using namespace zbc::game;
using namespace zbc::game::gameplay;

namespace {

// Empty cells from visible row 0 down to the first non-zero cell; the floor
// ends an empty column at 18.
int32_t column_clearance(const uint8_t* rdram, uint32_t field, int32_t column) {
    int32_t v = 0;
    while (v < visible_rows && MEM_BU(field, visible_offset(v, column)) == 0) {
        v++;
    }
    return v;
}

int32_t min_clearance(const uint8_t* rdram, uint32_t field) {
    int32_t smallest = visible_rows;
    for (int32_t k = 0; k < playable_columns; k++) {
        int32_t clearance = column_clearance(rdram, field, k);
        if (clearance < smallest) {
            smallest = clearance;
        }
    }
    return smallest;
}

void fill_playable(uint8_t* rdram, uint32_t field, uint8_t value) {
    for (int32_t r = 0; r < playable_rows; r++) {
        for (int32_t c = 0; c < playable_columns; c++) {
            MEM_BU(field, field_offset(r, first_playable_column + c)) = value;
        }
    }
}

} // namespace

RECOMP_FUNC void player_init(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t p = arg0(ctx);
    MEM_BU(p, PLAYER(sub_state)) = 1;
    MEM_BU(p, PLAYER(in_play)) = 0;
    MEM_W(computer_history, 0) = 0;
    MEM_BU(computer_history_index, 0) = 0;
    MEM_BU(p, PLAYER(meter)) = 0;
    MEM_HU(p, PLAYER(rows_cleared)) = 0;
    MEM_HU(p, PLAYER(piece_count)) = 0;

    call_routine(fall_interval, rdram, ctx, p);
    int32_t interval = (int32_t)ctx->r2;
    MEM_W(p, PLAYER(fall_countdown)) = interval;
    MEM_W(p, PLAYER(fall_interval)) = interval;
    MEM_W(p, PLAYER(repeat_count)) = 0;

    game_rand(rdram, ctx);
    MEM_B(p, PLAYER(kind)) = (int8_t)((int32_t)ctx->r2 % 7);
    game_rand(rdram, ctx);
    int32_t second_roll = (int32_t)ctx->r2;

    MEM_WU(p, PLAYER(shape_table)) = normal_shapes;
    MEM_WU(p, PLAYER(next_shape_table)) = normal_shapes;
    MEM_W(p, PLAYER(score_multiplier)) = 1;
    MEM_W(p, PLAYER(lock_timer)) = 60;
    MEM_BU(p, PLAYER(danger_pulse)) = 0x80;
    MEM_BU(p, PLAYER(level_base_next)) = 5;
    for (int32_t i = 0; i < 8; i++) {
        MEM_H(p, PLAYER(perf) + 2 * i) = 0;
    }
    MEM_BU(p, PLAYER(danger_level)) = 0;
    MEM_BU(p, PLAYER(level_step)) = 0;
    MEM_BU(p, PLAYER(level_bonus)) = 0;
    MEM_BU(p, PLAYER(boost_used)) = 0;
    MEM_BU(p, PLAYER(rotation)) = 0;
    MEM_BU(p, PLAYER(ab_toggle)) = 0;
    MEM_BU(p, PLAYER(time_level)) = 0;
    MEM_W(p, PLAYER(cleared_08)) = 0;
    MEM_W(p, PLAYER(average_height)) = 0;
    MEM_W(p, PLAYER(last_clear)) = 0;
    MEM_BU(p, PLAYER(fresh)) = 1;
    MEM_BU(p, PLAYER(big_sound_step)) = 0;
    MEM_BU(p, PLAYER(clear_sound_step)) = 0;
    MEM_B(p, PLAYER(level_base)) = 0;
    MEM_BU(p, PLAYER(effect_step)) = 0;
    MEM_B(p, PLAYER(shake)) = 0;
    recomp::guest_write_f32(rdram, p + PLAYER(second_scale), 1.0f);
    recomp::guest_write_f32(rdram, p + PLAYER(meter_scale), 1.0f);

    MEM_BU(p, PLAYER(next_kind)) = (uint8_t)(second_roll % 7);
    MEM_BU(p, PLAYER(empty_bonus_count)) = 0;
    MEM_BU(p, PLAYER(cleared_70)) = 0;
    MEM_BU(p, PLAYER(combo)) = 0;
    MEM_BU(p, PLAYER(best_combo)) = 0;
    MEM_BU(p, PLAYER(clear_flash)) = 0;
    MEM_BU(p, PLAYER(hard_dropped)) = 0;

    // Play mode 7 prepares its fields and the piece displays itself.
    if (MEM_BU(play_mode, 0) != special_play_mode) {
        MEM_BU(p, PLAYER(show_next)) = 0;
        MEM_BU(p, PLAYER(piece_visible)) = 0;
        call_routine(field_reset, rdram, ctx, p);
    }

    for (int32_t offset = PLAYER(work); offset <= PLAYER(cleared_E8) + 6 * 4; offset += 4) {
        MEM_W(p, offset) = 0;
    }
    MEM_B(p, PLAYER(attack_head)) = 0;
    MEM_B(p, PLAYER(attack_tail)) = 0;
    MEM_BU(p, PLAYER(flash)) = 0;
    MEM_B(p, PLAYER(flicker)) = 0;

    call_routine(spawn_column, rdram, ctx, p);
    MEM_W(p, PLAYER(column)) = (int32_t)ctx->r2 + first_playable_column;
    call_routine(spawn_row, rdram, ctx, p);
    MEM_W(p, PLAYER(row)) = (int32_t)ctx->r2;

    MEM_BU(p, PLAYER(ai_target_x)) = 0;
    MEM_BU(p, PLAYER(ai_pick_rows)) = 0;
    MEM_BU(p, PLAYER(ai_pick_well)) = 0;
    MEM_BU(p, PLAYER(ai_state)) = 0;
    MEM_BU(p, PLAYER(forced_next)) = 0;
    MEM_WU(p, PLAYER(ai_buttons)) = 0;
    MEM_W(p, PLAYER(blocked_dir)) = 0;
    set_character_reaction(rdram, p, 1);

    if (MEM_B(p, PLAYER(player_type)) != 2 && is_computer(rdram, p)) {
        MEM_BU(p, PLAYER(meter_step)) = 2;
        if (MEM_BU(play_mode, 0) == special_play_mode) {
            uint32_t speed_set = MEM_BU(p, PLAYER(speed_set));
            MEM_BU(p, PLAYER(meter_limit)) = MEM_BU(meter_thresholds + speed_set * 11 + 2, 0);
        }
    }

    play_sound(rdram, ctx, sound_round_start, side_of(rdram, p));
    post_event(rdram, ctx, p, event_round_start);
}

RECOMP_FUNC void field_reset(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t field = field_of(rdram, p);
    for (int32_t i = 0; i < (int32_t)sizeof(Playfield); i++) {
        MEM_BU(field, i) = wall_cell;
    }
    fill_playable(rdram, field, 0);
    uint32_t copy = MEM_WU(p, PLAYER(field_copy));
    for (int32_t i = 0; i < (int32_t)sizeof(Playfield); i++) {
        MEM_BU(copy, i) = MEM_BU(field, i);
    }
}

RECOMP_FUNC void field_fill(uint8_t* rdram, recomp_context* ctx) {
    fill_playable(rdram, field_of(rdram, arg0(ctx)), arg1(ctx) != 0 ? 8 : 0);
}

RECOMP_FUNC void field_average_height(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t field = field_of(rdram, p);
    int32_t sum = 0;
    for (int32_t k = 0; k < playable_columns; k++) {
        int32_t clearance = column_clearance(rdram, field, k);
        sum += visible_rows - clearance;
    }
    MEM_W(p, PLAYER(average_height)) = sum / playable_columns;
}

RECOMP_FUNC void field_min_clearance(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, (uint32_t)min_clearance(rdram, field_of(rdram, arg0(ctx))));
}

// Row 0 is never examined: a complete row there stays as it is.
RECOMP_FUNC void field_mark_clear_rows(uint8_t* rdram, recomp_context* ctx) {
    uint32_t field = field_of(rdram, arg0(ctx));
    for (int32_t r = playable_rows - 1; r >= 1; r--) {
        if ((MEM_BU(field, field_offset(r, first_playable_column)) & complete_row_bit) != 0) {
            for (int32_t c = 0; c < playable_columns; c++) {
                MEM_BU(field, field_offset(r, first_playable_column + c)) = removing_cell;
            }
        }
    }
}

RECOMP_FUNC void field_remove_row(uint8_t* rdram, recomp_context* ctx) {
    uint32_t field = field_of(rdram, arg0(ctx));
    int32_t found = 0;
    for (int32_t r = 1; r < playable_rows; r++) {
        if ((MEM_BU(field, field_offset(r, first_playable_column)) & removing_cell) != 0) {
            found = r;
            break;
        }
    }
    if (found == 0) {
        set_result(ctx, 0);
        return;
    }
    for (int32_t r = found - 1; r >= 0; r--) {
        for (int32_t c = first_playable_column; c < first_playable_column + playable_columns; c++) {
            MEM_BU(field, field_offset(r + 1, c)) = MEM_BU(field, field_offset(r, c));
            MEM_BU(field, field_offset(r, c)) = 0;
        }
    }
    set_result(ctx, 1);
}

RECOMP_FUNC void player_danger_check(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t p = arg0(ctx);
    int32_t clearance = min_clearance(rdram, field_of(rdram, p));
    post_event(rdram, ctx, p, clearance > 5 ? event_calm : event_danger);
}
