// One frame of play with a falling piece (moves, drops, rotation with one
// kick, gravity and the lock timer), the lock with its scoring and attacks,
// and the sequence after a lock that flashes and removes the rows.
#include <algorithm>
#include <cstdlib>

#include "gameplay/player_state.h"

using namespace zbc::game;
using namespace zbc::game::gameplay;

namespace {

constexpr int32_t max_score = 999999999;
constexpr int32_t max_multiplier = 0x100000;
constexpr int32_t max_perf = 10000;
// A piece whose only cells are in its top grid row rests on the floor
// (visible row 18) at this row.
constexpr int32_t lowest_landing_row = visible_rows + 2;

int16_t perf(const uint8_t* rdram, uint32_t p, int32_t counter) {
    return MEM_H(p, counter);
}

void set_perf(uint8_t* rdram, uint32_t p, int32_t counter, int32_t value) {
    MEM_H(p, counter) = (int16_t)value;
}

// piece_collides with its two sums at guest slots the caller zeroes.
bool collides(uint8_t* rdram, recomp_context* ctx, uint32_t p, uint32_t sum_x, uint32_t sum_y) {
    MEM_W(sum_x, 0) = 0;
    MEM_W(sum_y, 0) = 0;
    call_routine(piece_collides, rdram, ctx, p, sum_x, sum_y);
    return (uint32_t)ctx->r2 != 0;
}

void restore_position(uint8_t* rdram, uint32_t p) {
    MEM_W(p, PLAYER(column)) = MEM_W(p, PLAYER(prev_column));
    MEM_W(p, PLAYER(row)) = MEM_W(p, PLAYER(prev_row));
}

void save_position(uint8_t* rdram, uint32_t p) {
    MEM_W(p, PLAYER(prev_column)) = MEM_W(p, PLAYER(column));
    MEM_W(p, PLAYER(prev_row)) = MEM_W(p, PLAYER(row));
}

// The one kick of a rotation that overlaps, chosen by where the overlapping
// cells lie in the grid: x and y are the sums of their column and row offsets.
void kick(uint8_t* rdram, uint32_t p, int32_t x, int32_t y, uint16_t pressed) {
    uint16_t cw = MEM_HU(p, PLAYER(rotate_cw_mask));
    uint16_t ccw = MEM_HU(p, PLAYER(rotate_ccw_mask));
    if (x == -3 && y == 0) {
        MEM_W(p, PLAYER(column)) += 2;
    } else if (x == 3 && y == 0) {
        MEM_W(p, PLAYER(column)) -= 2;
    } else if (x == 0 && y == 3) {
        MEM_W(p, PLAYER(row)) -= 2;
    } else if (std::abs(x) > std::abs(y)) {
        MEM_W(p, PLAYER(column)) += x > 0 ? -1 : 1;
    } else if (std::abs(y) > std::abs(x)) {
        MEM_W(p, PLAYER(row)) += y < 0 ? 1 : -1;
    } else {
        int32_t toward = y < 0 ? -1 : 1;
        if ((pressed & cw) != 0) {
            MEM_W(p, PLAYER(column)) += toward;
        }
        if ((pressed & ccw) != 0) {
            MEM_W(p, PLAYER(column)) -= toward;
        }
    }
}

void lock_piece(uint8_t* rdram, recomp_context* ctx, uint32_t p) {
    play_sound(rdram, ctx, sound_lock, side_of(rdram, p));
    call_routine(piece_write_field, rdram, ctx, p);
    int32_t per = MEM_B(pieces_per_level + MEM_BU(p, PLAYER(speed_set)), 0);
    int32_t pieces = MEM_HU(p, PLAYER(piece_count));
    if (pieces < per * (MEM_B(p, PLAYER(level_base)) + 10)) {
        MEM_HU(p, PLAYER(piece_count)) = (uint16_t)(pieces + 1);
    }
    set_perf(rdram, p, perf_pieces, perf(rdram, p, perf_pieces) + 2);
    MEM_BU(p, PLAYER(piece_visible)) = 0;
    if (MEM_BU(p, PLAYER(hard_dropped)) == 0) {
        int32_t soft = perf(rdram, p, perf_soft_drops) - 3;
        set_perf(rdram, p, perf_soft_drops, soft < -10000 ? -10000 : soft);
    }
    MEM_BU(p, PLAYER(hard_dropped)) = 0;
    call_routine(player_lock, rdram, ctx, p);
    if ((uint32_t)ctx->r2 != 0) {
        return;
    }
    bool pressure = MEM_B(p, PLAYER(player_type)) != 2 && MEM_BU(p, PLAYER(meter)) >= meter_threshold(rdram, p);
    MEM_B(p, PLAYER(state)) = pressure ? 6 : 4;
    MEM_BU(p, PLAYER(sub_state)) = 0;
}

void add_capped(uint8_t* rdram, uint32_t address, int32_t amount, int32_t cap) {
    int32_t value = add32(MEM_W(address, 0), amount);
    MEM_W(address, 0) = value > cap ? cap : value;
}

struct ClearRule {
    int32_t score;
    int32_t perf;
};
constexpr ClearRule clear_rules[5] = {{100, 5}, {250, 10}, {750, 15}, {3000, 100}, {5000, 150}};

void big_clear_effects(uint8_t* rdram, recomp_context* ctx, uint32_t p, int32_t rows, int32_t top_row) {
    uint32_t opponent = MEM_WU(p, PLAYER(opponent));
    bool four = rows == 4;
    if (MEM_B(p, PLAYER(player_type)) != 2) {
        MEM_B(opponent, PLAYER(flicker)) = (int8_t)(four ? 30 : 60);
    }
    MEM_W(character_shake_countdown, 0) = four ? 60 : 120;
    ctx->r4 = reg32(opponent);
    ctx->r5 = reg32(four ? 60 : 120);
    player_rumble(rdram, ctx);
    uint32_t side = side_of(rdram, p);
    if (four) {
        uint8_t step = MEM_BU(p, PLAYER(big_sound_step));
        play_sound(rdram, ctx, (uint32_t)(int32_t)MEM_B(big_clear_sounds + step, 0), side);
        MEM_BU(p, PLAYER(big_sound_step)) = (uint8_t)(step + 1 > 2 ? 0 : step + 1);
    } else {
        play_sound(rdram, ctx, sound_five_rows, side);
    }
    ctx->r4 = reg32(p);
    ctx->r5 = reg32((uint32_t)(top_row * 8 + 72) & 0xF8);
    match_fx_start(rdram, ctx);
}

void send_attack(uint8_t* rdram, recomp_context* ctx, uint32_t p, int32_t rows, int32_t top_row) {
    match_obj_alloc(rdram, ctx);
    uint32_t object = (uint32_t)ctx->r2;
    if (object == 0) {
        return;
    }
    uint32_t opponent = MEM_WU(p, PLAYER(opponent));
    int8_t type = MEM_B(p, PLAYER(player_type));
    uint32_t time_level = MEM_BU(p, PLAYER(time_level));
    uint32_t table = type == 0 ? strength_from_type0
                               : (is_computer(rdram, opponent) ? strength_against_computer : strength_against_human);
    uint32_t speed_set = MEM_BU(p, PLAYER(speed_set));
    uint8_t strength = MEM_BU(table + speed_set * 20 + time_level * 5 + (uint32_t)(rows - 1), 0);
    uint8_t amount;
    uint8_t special;
    if (rows >= 2) {
        amount = strength;
        special = 0;
    } else {
        static constexpr uint8_t single_amounts[4] = {0, 1, 1, 2};
        amount = type == 0 ? single_amounts[time_level & 3] : 0;
        special = (uint8_t)(strength + 1);
    }
    if (MEM_BU(p, PLAYER(combo)) >= 2) {
        amount++;
    }
    MEM_BU(object, 0) = 1;
    MEM_BU(object, 1) = 0;
    MEM_BU(object, 2) = 0;
    MEM_BU(object, 3) = 0;
    recomp::guest_write_f32(rdram, object + 0x10, side_of(rdram, p) != 0 ? 246.0f : 74.0f);
    recomp::guest_write_f32(rdram, object + 0x14, (float)(top_row * 8 + 72));
    MEM_B(object, 4) = type;
    MEM_BU(object, 5) = 0;
    MEM_BU(object, 7) = (uint8_t)time_level;
    MEM_BU(object, 8) = (uint8_t)rows;
    MEM_BU(object, 12) = amount;
    MEM_BU(object, 13) = special;
    MEM_WU(object, 0x34) = opponent;
}

} // namespace

RECOMP_FUNC void hard_drop_pressed(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint16_t mask = MEM_HU(p, PLAYER(hard_drop_mask));
    uint16_t pressed = MEM_HU(MEM_WU(p, PLAYER(pad_pressed)), 0);
    if (mask != button_up) {
        set_result(ctx, (uint32_t)(mask & pressed));
        return;
    }
    // Up drops only on its own: a diagonal on the D-pad does not.
    uint16_t held = MEM_HU(MEM_WU(p, PLAYER(pad_held)), 0);
    set_result(ctx, (pressed & dpad_buttons) == button_up && (held & dpad_buttons) == button_up ? 1 : 0);
}

RECOMP_FUNC void player_control(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t p = arg0(ctx);
    uint32_t sum_x = frame.sp() + 0x18;
    uint32_t sum_y = frame.sp() + 0x1C;
    uint32_t side = side_of(rdram, p);

    save_position(rdram, p);
    uint16_t moves = MEM_HU(MEM_WU(move_pad, 0), 0);
    uint16_t sideways = moves & (button_left | button_right);
    if (sideways == button_left || sideways == button_right) {
        MEM_W(p, PLAYER(column)) += sideways == button_left ? -1 : 1;
        if (collides(rdram, ctx, p, sum_x, sum_y)) {
            restore_position(rdram, p);
            MEM_W(p, PLAYER(blocked_dir)) = sideways;
        }
    }

    uint16_t held_all = MEM_HU(MEM_WU(p, PLAYER(pad_held)), 0);
    if ((held_all & button_down) != 0) {
        MEM_W(p, PLAYER(row)) += 1;
        // The restore also takes back this frame's sideways move.
        if (collides(rdram, ctx, p, sum_x, sum_y)) {
            restore_position(rdram, p);
        } else {
            MEM_W(p, PLAYER(fall_countdown)) = MEM_W(p, PLAYER(fall_interval));
            MEM_BU(p, PLAYER(fresh)) = 0;
        }
    }

    call_routine(hard_drop_pressed, rdram, ctx, p);
    if ((uint32_t)ctx->r2 != 0) {
        // Every piece meets the floor by row 20; a field whose floor was
        // overwritten must not send the piece on through guest memory.
        while (MEM_W(p, PLAYER(row)) <= lowest_landing_row && !collides(rdram, ctx, p, sum_x, sum_y)) {
            MEM_W(p, PLAYER(row)) += 1;
        }
        MEM_W(p, PLAYER(row)) -= 1;
        MEM_W(p, PLAYER(lock_timer)) = 1;
        MEM_BU(p, PLAYER(fresh)) = 0;
        MEM_BU(p, PLAYER(hard_dropped)) = 1;
    }

    save_position(rdram, p);
    call_routine(gravity_step, rdram, ctx, p);
    if ((uint32_t)ctx->r2 != 0 && collides(rdram, ctx, p, sum_x, sum_y)) {
        restore_position(rdram, p);
    }

    MEM_BU(p, PLAYER(prev_rotation)) = MEM_BU(p, PLAYER(rotation));
    uint16_t pressed = MEM_HU(MEM_WU(p, PLAYER(pad_pressed)), 0);
    uint16_t cw = MEM_HU(p, PLAYER(rotate_cw_mask));
    uint16_t ccw = MEM_HU(p, PLAYER(rotate_ccw_mask));
    uint16_t both = cw | ccw;
    uint16_t held = held_all & both;
    if ((pressed & cw) != 0 && held != both) {
        MEM_BU(p, PLAYER(rotation)) = (uint8_t)((MEM_BU(p, PLAYER(rotation)) + 1) & 3);
    }
    if ((pressed & ccw) != 0 && held != both) {
        MEM_BU(p, PLAYER(rotation)) = (uint8_t)((MEM_BU(p, PLAYER(rotation)) - 1) & 3);
    }
    save_position(rdram, p);
    if ((pressed & both) != 0 && held != both) {
        play_sound(rdram, ctx, sound_rotate, side);
        if (collides(rdram, ctx, p, sum_x, sum_y)) {
            kick(rdram, p, MEM_W(sum_x, 0), MEM_W(sum_y, 0), pressed);
            if (collides(rdram, ctx, p, sum_x, sum_y)) {
                MEM_BU(p, PLAYER(rotation)) = MEM_BU(p, PLAYER(prev_rotation));
                restore_position(rdram, p);
            }
        }
    }

    if (MEM_BU(p, PLAYER(fresh)) != 0) {
        MEM_W(p, PLAYER(grounded)) = 0;
        return;
    }
    call_routine(piece_resting, rdram, ctx, p);
    if ((uint32_t)ctx->r2 == 0) {
        MEM_W(p, PLAYER(grounded)) = 0;
        return;
    }
    if (MEM_W(p, PLAYER(grounded)) == 0) {
        bool normal = MEM_WU(p, PLAYER(shape_table)) == normal_shapes;
        play_sound(rdram, ctx, normal ? sound_landing : sound_special_landing, side);
    }
    MEM_W(p, PLAYER(grounded)) = 1;
    // The timer is never reset in the air: a piece locks on its 30th resting
    // frame counted over its whole life.
    int32_t timer = MEM_W(p, PLAYER(lock_timer)) - 2;
    MEM_W(p, PLAYER(lock_timer)) = timer;
    if (timer > 0) {
        return;
    }
    lock_piece(rdram, ctx, p);
}

RECOMP_FUNC void player_lock(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t p = arg0(ctx);
    uint32_t field = field_of(rdram, p);
    int32_t count = 0;
    int32_t lowest_row = 0;
    int32_t top_row = 0;
    // Field row 0 is never a clear.
    for (int32_t r = playable_rows - 1; r >= 1; r--) {
        bool complete = true;
        for (int32_t c = 0; c < playable_columns; c++) {
            complete = complete && MEM_BU(field, field_offset(r, first_playable_column + c)) != 0;
        }
        if (!complete) {
            continue;
        }
        if (count == 0) {
            lowest_row = r - hidden_rows;
        }
        top_row = r - hidden_rows;
        count++;
        for (int32_t c = 0; c < playable_columns; c++) {
            MEM_BU(field, field_offset(r, first_playable_column + c)) |= complete_row_bit;
        }
        MEM_B(p, PLAYER(state)) = 2;
        MEM_BU(p, PLAYER(sub_state)) = 0;
        MEM_BU(p, PLAYER(sub_state_aux)) = 0;
        MEM_BU(p, PLAYER(clear_flash)) = 0;
    }
    call_routine(field_average_height, rdram, ctx, p);
    call_routine(player_danger_check, rdram, ctx, p);

    if (count == 0) {
        MEM_W(p, PLAYER(score_multiplier)) = 1;
        MEM_BU(p, PLAYER(combo)) = 0;
        MEM_BU(p, PLAYER(big_sound_step)) = 0;
        MEM_BU(p, PLAYER(clear_sound_step)) = 0;
        set_result(ctx, 0);
        return;
    }
    MEM_W(p, PLAYER(last_clear)) = count;
    int32_t minutes = (MEM_BU(lock_clock_minutes, 0) * 60 + MEM_BU(lock_clock_seconds, 0)) / 60;
    MEM_BU(p, PLAYER(time_level)) = (uint8_t)(minutes >= 4 ? 3 : minutes);

    uint32_t side = side_of(rdram, p);
    if (count <= 5) {
        const ClearRule& rule = clear_rules[count - 1];
        // A long streak takes the multiplier to 2^20, where the 32-bit
        // product and sum turn negative and slip under the cap below: the
        // sum is taken in 64 bits and capped here.
        int64_t score = (int64_t)MEM_W(p, PLAYER(score)) + (int64_t)rule.score * MEM_W(p, PLAYER(score_multiplier));
        MEM_W(p, PLAYER(score)) = (int32_t)std::clamp<int64_t>(score, INT32_MIN, max_score);
        int32_t clears = perf(rdram, p, perf_clears) + rule.perf;
        set_perf(rdram, p, perf_clears, count >= 4 && clears > max_perf ? max_perf : clears);
        uint32_t counter = p + PLAYER(clear_counts) + 2 * (uint32_t)(count - 1);
        if (MEM_HU(counter, 0) <= 9998) {
            MEM_HU(counter, 0) += 1;
        }
        MEM_W(p, PLAYER(total_rows)) += count;
        MEM_HU(p, PLAYER(rows_cleared)) += (uint16_t)count;
        if (count <= 3) {
            uint8_t step = MEM_BU(p, PLAYER(clear_sound_step));
            play_sound(rdram, ctx, (uint32_t)(int32_t)MEM_B(clear_sounds + step, 0), side);
        } else {
            big_clear_effects(rdram, ctx, p, count, top_row);
        }
    }

    add_capped(rdram, p + PLAYER(score), 0, max_score);
    add_capped(rdram, p + PLAYER(score_multiplier), MEM_W(p, PLAYER(score_multiplier)), max_multiplier);
    uint8_t combo = MEM_BU(p, PLAYER(combo));
    combo = (uint8_t)(combo + 1 > 99 ? 99 : combo + 1);
    MEM_BU(p, PLAYER(combo)) = combo;
    if (combo > MEM_BU(p, PLAYER(best_combo))) {
        MEM_BU(p, PLAYER(best_combo)) = combo;
    }
    if (combo >= 4) {
        int32_t bonus = combo == 4 ? 200 : combo == 5 ? 300 : combo == 6 ? 400 : 600;
        int32_t value = perf(rdram, p, perf_combo) + bonus;
        set_perf(rdram, p, perf_combo, value > max_perf ? max_perf : value);
    }
    if (combo > 4) {
        set_character_reaction(rdram, p, 11);
    }
    uint8_t sound_step = MEM_BU(p, PLAYER(clear_sound_step));
    MEM_BU(p, PLAYER(clear_sound_step)) = (uint8_t)(sound_step + 1 > 2 ? 0 : sound_step + 1);
    if (MEM_HU(p, PLAYER(rows_cleared)) > 9999) {
        MEM_HU(p, PLAYER(rows_cleared)) = 9999;
    }
    add_capped(rdram, p + PLAYER(total_rows), 0, 99999);

    if (count > 3) {
        uint32_t record = big_clear_records + big_clear_record_size * side;
        MEM_BU(record, 3) = 1;
        MEM_W(record, 0x1C) = (int32_t)side;
        MEM_W(record, 0x20) = count;
        MEM_W(record, 0x24) = lowest_row;
    }

    bool queue_empty = MEM_B(p, PLAYER(attack_head)) == MEM_B(p, PLAYER(attack_tail));
    int8_t type = MEM_B(p, PLAYER(player_type));
    if (!(count == 1 && queue_empty)) {
        uint32_t category = count <= 3 ? 0 : (count == 4 ? 3 : 6);
        set_character_reaction(rdram, p, MEM_BU(clear_reactions + category, 0));
        post_event(rdram, ctx, p, (uint32_t)(int32_t)MEM_B(clear_reactions + category + 2, 0));
        if (type != 2) {
            uint32_t opponent = MEM_WU(p, PLAYER(opponent));
            set_character_reaction(rdram, opponent, MEM_BU(clear_reactions + category + 1, 0));
            post_event(rdram, ctx, opponent, event_opponent_clear);
        }
    }
    if (type != 2) {
        send_attack(rdram, ctx, p, count, top_row);
    }
    set_result(ctx, (uint32_t)count);
}

RECOMP_FUNC void player_after_lock(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t p = arg0(ctx);
    uint32_t side = side_of(rdram, p);
    switch (MEM_BU(p, PLAYER(sub_state))) {
    case 0:
        MEM_BU(p, PLAYER(sub_state)) = 1;
        break;
    case 1: {
        uint8_t flashes = (uint8_t)(MEM_BU(p, PLAYER(clear_flash)) + 1);
        MEM_BU(p, PLAYER(clear_flash)) = flashes;
        if (flashes > 12) {
            MEM_BU(p, PLAYER(sub_state)) = 2;
            call_routine(field_mark_clear_rows, rdram, ctx, p);
            call_routine(field_remove_row, rdram, ctx, p);
        }
        break;
    }
    case 2:
        call_routine(field_remove_row, rdram, ctx, p);
        if ((uint32_t)ctx->r2 == 0) {
            MEM_BU(p, PLAYER(sub_state)) = 3;
            call_routine(field_average_height, rdram, ctx, p);
            call_routine(player_danger_check, rdram, ctx, p);
            if (!is_computer(rdram, p)) {
                call_routine(field_hole_score, rdram, ctx, p);
            }
        }
        break;
    case 3:
        call_routine(field_min_clearance, rdram, ctx, p);
        if ((uint32_t)ctx->r2 != (uint32_t)visible_rows) {
            MEM_BU(p, PLAYER(sub_state)) = 5;
            play_sound(rdram, ctx, sound_after_lock, side);
            break;
        }
        set_character_reaction(rdram, p, 11);
        MEM_BU(p, PLAYER(sub_state)) = 4;
        if (MEM_BU(p, PLAYER(empty_bonus_count)) != 255) {
            MEM_BU(p, PLAYER(empty_bonus_count)) += 1;
        }
        if (MEM_W(p, PLAYER(empty_bonus_total)) != 999) {
            MEM_W(p, PLAYER(empty_bonus_total)) += 1;
        }
        if (MEM_BU(p, PLAYER(meter_step)) >= 2) {
            MEM_BU(p, PLAYER(meter_step)) -= 1;
        }
        if (MEM_BU(p, PLAYER(meter_limit)) > meter_threshold(rdram, p)) {
            play_sound(rdram, ctx, sound_empty_field, side);
        }
        ctx->r4 = reg32(p);
        ctx->r5 = reg32(30);
        player_rumble(rdram, ctx);
        ctx->r4 = reg32(side);
        actor_alloc(rdram, ctx);
        if ((uint32_t)ctx->r2 != 0) {
            uint32_t actor = (uint32_t)ctx->r2;
            MEM_BU(actor, 0x28) = 1;
            MEM_BU(actor, 0x29) = 42;
            MEM_BU(actor, 0x2B) = 0;
            MEM_W(actor, 0x44) = (int32_t)side;
        }
        break;
    case 4:
        if (MEM_BU(p, PLAYER(meter_limit)) == meter_threshold(rdram, p)) {
            MEM_BU(p, PLAYER(sub_state)) = 5;
        } else {
            MEM_BU(p, PLAYER(meter_limit)) -= 1;
            if (MEM_BU(p, PLAYER(meter)) != 0) {
                MEM_BU(p, PLAYER(meter)) -= 1;
            }
        }
        break;
    case 5:
        MEM_BU(p, PLAYER(sub_state)) = 0;
        if (MEM_B(p, PLAYER(player_type)) != 2 && MEM_BU(p, PLAYER(meter)) >= meter_threshold(rdram, p)) {
            MEM_B(p, PLAYER(state)) = 6;
        } else {
            // No entry delay after a clear.
            MEM_B(p, PLAYER(state)) = 1;
            call_routine(piece_spawn, rdram, ctx, p);
        }
        break;
    default:
        break;
    }
}

// The hole count is weighed by a flag that the routine clears and never
// sets, so every call raises the counter by 10.
RECOMP_FUNC void field_hole_score(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t field = field_of(rdram, p);
    int32_t weight = 0;
    int32_t holes = 0;
    for (int32_t k = 0; k < playable_columns; k++) {
        int32_t v = 0;
        while (v < visible_rows && MEM_BU(field, visible_offset(v, k)) == 0) {
            v++;
        }
        for (; v < visible_rows; v++) {
            if (MEM_BU(field, visible_offset(v, k)) == 0) {
                holes += weight;
            }
        }
    }
    int32_t counter = perf(rdram, p, perf_holes);
    set_perf(rdram, p, perf_holes, holes != 0 ? counter - 2 * holes : counter + 10);
}
