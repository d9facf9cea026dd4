// The falling piece: its shape, spawn place, overlap with and writing into
// the playfield, the choice of the next piece, the fall speed and the
// next-piece preview.
#include "gameplay/player_state.h"

using namespace zbc::game;
using namespace zbc::game::gameplay;

namespace {

constexpr uint32_t player_speed_level_vram = 0x80016068;
constexpr uint32_t fall_interval_vram = 0x80016138;

constexpr int32_t grid_size = 5;
// Grid rows above this visible row (field row 0 and the space above the
// field) never collide and are never written.
constexpr int32_t highest_tested_row = -5;

// The 25-byte grid of the current piece: shape table, then kind, then rotation.
uint32_t current_grid(const uint8_t* rdram, uint32_t p) {
    uint32_t table = MEM_WU(p, PLAYER(shape_table));
    uint32_t rotations = MEM_WU(table + 4 * (uint32_t)(int32_t)MEM_B(p, PLAYER(kind)), 0);
    return MEM_WU(rotations + 4u * MEM_BU(p, PLAYER(rotation)), 0);
}

struct Overlap {
    bool any = false;
    int32_t x = 0;
    int32_t y = 0;
};

Overlap piece_overlap(const uint8_t* rdram, uint32_t p, int32_t row_shift) {
    Overlap overlap;
    uint32_t field = field_of(rdram, p);
    uint32_t grid = current_grid(rdram, p);
    int32_t row = MEM_W(p, PLAYER(row)) + row_shift;
    int32_t column = MEM_W(p, PLAYER(column));
    for (int32_t i = 0; i < grid_size; i++) {
        if (row + i - 2 < highest_tested_row) {
            continue;
        }
        for (int32_t j = 0; j < grid_size; j++) {
            if (MEM_BU(grid, i * grid_size + j) != 0 &&
                MEM_BU(field, visible_offset(row + i - 2, column + j - 2)) != 0) {
                overlap.any = true;
                overlap.x += j - 2;
                overlap.y += i - 2;
            }
        }
    }
    return overlap;
}

uint32_t spawn_table(const uint8_t* rdram, uint32_t p) {
    uint32_t table = MEM_WU(p, PLAYER(shape_table)) == normal_shapes ? normal_spawn_table : special_spawn_table;
    return table + 2 * (uint32_t)(int32_t)MEM_B(p, PLAYER(kind));
}

// The distribution row of the play mode, at a random column of its first 31.
void reroll_shared_next_kind(uint8_t* rdram, recomp_context* ctx) {
    uint32_t row = (uint32_t)(MEM_BU(play_mode, 0) - 1) & 3;
    game_rand(rdram, ctx);
    int32_t column = (int32_t)ctx->r2 % 31;
    MEM_BU(shared_next_kind, 0) = MEM_BU(kind_distribution + row * 32 + (uint32_t)column, 0);
}

// The speed level from the piece count; a zero count per level reaches the
// game's division check, which has no break of its own here, so the routine's
// own address is reported.
int32_t speed_level(const uint8_t* rdram, uint32_t p, uint32_t routine) {
    uint32_t speed_set = MEM_BU(p, PLAYER(speed_set));
    int32_t per = MEM_B(pieces_per_level + speed_set, 0);
    int32_t dividend = (int32_t)MEM_HU(p, PLAYER(piece_count)) - MEM_B(p, PLAYER(level_base)) * per;
    if (per == 0 || (per == -1 && dividend == INT32_MIN)) {
        do_break(routine);
    }
    int32_t level = dividend / per;
    int32_t seconds = MEM_BU(clock_minutes, 0) * 60 + MEM_BU(clock_seconds, 0);
    int32_t highest = seconds / 60 <= 2 ? 9 : 17;
    return level < 0 ? 0 : (level > highest ? highest : level);
}

} // namespace

RECOMP_FUNC void piece_collides(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    Overlap overlap = piece_overlap(rdram, p, 0);
    if (overlap.any) {
        MEM_W(arg1(ctx), 0) += overlap.x;
        MEM_W(arg2(ctx), 0) += overlap.y;
    }
    set_result(ctx, overlap.any ? 1 : 0);
}

RECOMP_FUNC void piece_resting(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, piece_overlap(rdram, arg0(ctx), 1).any ? 1 : 0);
}

RECOMP_FUNC void piece_bottom_row(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t grid = current_grid(rdram, p);
    int32_t row = MEM_W(p, PLAYER(row));
    int32_t bottom = 0;
    for (int32_t i = 0; i < grid_size; i++) {
        for (int32_t j = 0; j < grid_size; j++) {
            if (MEM_BU(grid, i * grid_size + j) != 0 && row + i - 2 > bottom) {
                bottom = row + i - 2;
            }
        }
    }
    set_result(ctx, (uint32_t)bottom);
}

RECOMP_FUNC void piece_write_field(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t field = field_of(rdram, p);
    uint32_t grid = current_grid(rdram, p);
    int32_t row = MEM_W(p, PLAYER(row));
    int32_t column = MEM_W(p, PLAYER(column));
    for (int32_t i = 0; i < grid_size; i++) {
        if (row + i - 2 < highest_tested_row) {
            continue;
        }
        for (int32_t j = 0; j < grid_size; j++) {
            uint8_t cell = MEM_BU(grid, i * grid_size + j);
            if (cell != 0) {
                MEM_BU(field, visible_offset(row + i - 2, column + j - 2)) = cell;
            }
        }
    }
}

RECOMP_FUNC void spawn_column(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, (uint32_t)(int32_t)MEM_B(spawn_table(rdram, arg0(ctx)), 0));
}

RECOMP_FUNC void spawn_row(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, (uint32_t)(int32_t)MEM_B(spawn_table(rdram, arg0(ctx)) + 1, 0));
}

RECOMP_FUNC void gravity_step(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    int32_t countdown = MEM_W(p, PLAYER(fall_countdown)) - 1;
    MEM_W(p, PLAYER(fall_countdown)) = countdown;
    if (countdown >= 0) {
        set_result(ctx, 0);
        return;
    }
    MEM_W(p, PLAYER(fall_countdown)) = MEM_W(p, PLAYER(fall_interval));
    MEM_BU(p, PLAYER(fresh)) = 0;
    MEM_W(p, PLAYER(row)) += 1;
    set_result(ctx, 1);
}

RECOMP_FUNC void piece_spawn(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t p = arg0(ctx);
    call_routine(fall_interval, rdram, ctx, p);
    int32_t interval = (int32_t)ctx->r2;
    MEM_W(p, PLAYER(fall_countdown)) = interval;
    MEM_W(p, PLAYER(fall_interval)) = interval;
    // The first step of a new piece takes at least 11 frames.
    if (interval <= 9) {
        MEM_W(p, PLAYER(fall_countdown)) = 10;
    }
    MEM_W(p, PLAYER(repeat_count)) = 0;
    MEM_W(p, PLAYER(grounded)) = 0;
    MEM_B(p, PLAYER(kind)) = (int8_t)(MEM_BU(p, PLAYER(next_kind)) & 0x7F);
    MEM_WU(p, PLAYER(shape_table)) = MEM_WU(p, PLAYER(next_shape_table));
    call_routine(spawn_column, rdram, ctx, p);
    MEM_W(p, PLAYER(column)) = (int32_t)ctx->r2 + first_playable_column;
    call_routine(spawn_row, rdram, ctx, p);
    MEM_W(p, PLAYER(row)) = (int32_t)ctx->r2;
    MEM_W(p, PLAYER(lock_timer)) = 60;
    MEM_BU(p, PLAYER(rotation)) = 0;
    MEM_BU(p, PLAYER(fresh)) = 1;
    MEM_BU(p, PLAYER(piece_visible)) = 1;
    MEM_WU(p, PLAYER(ai_buttons)) = 0;
    MEM_W(p, PLAYER(blocked_dir)) = 0;
    call_routine(piece_generate_next, rdram, ctx, p);
    MEM_BU(p, PLAYER(ai_target_x)) = 0;
    MEM_BU(p, PLAYER(ai_pick_rows)) = 0;
    MEM_BU(p, PLAYER(ai_pick_well)) = 0;
    MEM_BU(p, PLAYER(ai_state)) = 0;
    call_routine(piece_spawn_check, rdram, ctx, p);
}

RECOMP_FUNC void piece_spawn_check(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    if (!piece_overlap(rdram, p, 0).any) {
        return;
    }
    bool keeps_in_play = MEM_BU(play_mode, 0) == special_play_mode;
    if (MEM_B(p, PLAYER(player_type)) != 2) {
        uint32_t opponent = MEM_WU(p, PLAYER(opponent));
        // The opponent topped out first: it lost the round, not this player.
        if (MEM_B(opponent, PLAYER(state)) == 3) {
            return;
        }
        if (!keeps_in_play) {
            MEM_BU(opponent, PLAYER(in_play)) = 0;
        }
    }
    MEM_B(p, PLAYER(state)) = 3;
    MEM_BU(p, PLAYER(sub_state)) = 0;
    MEM_BU(p, PLAYER(piece_visible)) = 1;
    MEM_BU(top_out_flag, 0) = 3;
    if (!keeps_in_play) {
        MEM_BU(p, PLAYER(in_play)) = 0;
    }
}

RECOMP_FUNC void piece_generate_next(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t p = arg0(ctx);
    int8_t type = MEM_B(p, PLAYER(player_type));
    if (type == 1) {
        call_routine(attack_queue_pop, rdram, ctx, p);
        uint32_t item = (uint32_t)ctx->r2;
        if (item != 0) {
            MEM_BU(p, PLAYER(rows_to_rise)) = (uint8_t)item;
            MEM_B(p, PLAYER(state)) = 7;
            MEM_BU(p, PLAYER(sub_state)) = 0;
            MEM_BU(p, PLAYER(piece_visible)) = 0;
            MEM_BU(p, PLAYER(next_kind)) = MEM_BU(shared_next_kind, 0);
            reroll_shared_next_kind(rdram, ctx);
            MEM_BU(p, PLAYER(forced_next)) = 0;
            set_result(ctx, 0);
            return;
        }
    } else if (type == 0) {
        call_routine(attack_queue_pop, rdram, ctx, p);
        uint32_t item = (uint32_t)ctx->r2;
        if (item != 0) {
            uint32_t special = item & 0x7F;
            uint8_t next = (uint8_t)(special - 1);
            MEM_WU(p, PLAYER(next_shape_table)) = special_shapes;
            // A computer player is not given the same strong piece four times
            // in a row.
            if (is_computer(rdram, p) && (special == 35 || special == 36)) {
                uint32_t c = MEM_BU(computer_history_index, 0);
                if (MEM_BU(computer_history + ((c - 1) & 3), 0) == next &&
                    MEM_BU(computer_history + ((c - 2) & 3), 0) == next &&
                    MEM_BU(computer_history + ((c - 3) & 3), 0) == next) {
                    next = (uint8_t)(special > 36 ? 34 : special);
                }
                MEM_BU(computer_history + c, 0) = next;
                MEM_BU(computer_history_index, 0) = (uint8_t)((c + 1) & 3);
            }
            MEM_BU(p, PLAYER(next_kind)) = next;
            post_event(rdram, ctx, p, next == 33 || next == 0 ? event_special_next : event_next);
            if ((item & 0x80) != 0) {
                MEM_BU(p, PLAYER(next_kind)) = (uint8_t)(next | 0x80);
            }
            set_result(ctx, 1);
            return;
        }
    }
    MEM_WU(p, PLAYER(next_shape_table)) = normal_shapes;
    MEM_BU(p, PLAYER(next_kind)) = MEM_BU(shared_next_kind, 0);
    uint8_t forced_count = MEM_BU(forced_kind_zero_count, 0);
    if (type == 0 && forced_count != 0) {
        MEM_BU(forced_kind_zero_count, 0) = (uint8_t)(forced_count - 1);
        MEM_BU(shared_next_kind, 0) = 0;
    } else {
        reroll_shared_next_kind(rdram, ctx);
    }
    uint8_t forced_next = MEM_BU(p, PLAYER(forced_next));
    if (forced_next != 0) {
        if (type == 0) {
            MEM_BU(shared_next_kind, 0) = (uint8_t)(forced_next - 1);
        }
        MEM_BU(p, PLAYER(forced_next)) = 0;
    }
    post_event(rdram, ctx, p, event_next);
    set_result(ctx, 0);
}

RECOMP_FUNC void fall_interval(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t speed_set = MEM_BU(p, PLAYER(speed_set));
    if (MEM_B(p, PLAYER(player_type)) == 2) {
        int32_t i = MEM_HU(p, PLAYER(rows_cleared)) / 10 + (10 - (int32_t)speed_set) * 5;
        set_result(ctx, i > 55 ? 0 : (uint32_t)(int32_t)MEM_B(type2_fall_intervals + (uint32_t)i, 0));
        return;
    }
    int32_t level = speed_level(rdram, p, fall_interval_vram);
    set_result(ctx, (uint32_t)(int32_t)MEM_B(fall_intervals + speed_set * 18 + (uint32_t)level, 0));
}

RECOMP_FUNC void player_speed_level(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, (uint32_t)speed_level(rdram, arg0(ctx), player_speed_level_vram));
}

RECOMP_FUNC void player_draw_next(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    if (MEM_BU(p, PLAYER(show_next)) == 0 || (MEM_B(p, PLAYER(player_type)) == 2 && is_computer(rdram, p))) {
        return;
    }
    uint32_t table = MEM_WU(p, PLAYER(next_shape_table));
    uint32_t rotations = MEM_WU(table + 4u * (MEM_BU(p, PLAYER(next_kind)) & 0x7Fu), 0);
    uint32_t grid = MEM_WU(rotations, 0);

    append_command(rdram, 0x06000000, draw_setup_list);
    append_command(rdram, 0xBA000E02, 0x00008000);
    append_command(rdram, 0xFD500000, preview_texture);
    append_command(rdram, 0xF5500000, 0x07000000);
    append_command(rdram, 0xE6000000, 0);
    append_command(rdram, 0xF3000000, 0x071FF200);
    append_command(rdram, 0xE7000000, 0);
    append_command(rdram, 0xF5480800, 0);
    append_command(rdram, 0xF2000000, 0x0007C07C);
    append_command(rdram, 0xFD100000, preview_palette);
    append_command(rdram, 0xE8000000, 0);
    append_command(rdram, 0xF5000100, 0x07000000);
    append_command(rdram, 0xE6000000, 0);
    append_command(rdram, 0xF0000000, 0x073FC000);
    append_command(rdram, 0xE7000000, 0);

    int32_t left = side_of(rdram, p) == 0 ? 89 : 206;
    int32_t shake = MEM_B(p, PLAYER(shake));
    for (int32_t i = 0; i < grid_size; i++) {
        for (int32_t j = 0; j < grid_size; j++) {
            uint32_t v = MEM_BU(grid, i * grid_size + j);
            if (v == 0) {
                continue;
            }
            // An 8 x 8 tile scaled into 5 x 5 pixels.
            int32_t xl = left + 5 * j;
            int32_t yl = 51 + 5 * i + shake;
            uint32_t origin = preview_tile_origins + 2 * v;
            append_texture_rectangle(rdram, xl, yl, xl + 5, yl + 5, MEM_BU(origin, 0), MEM_BU(origin + 1, 0),
                                     0x06660666);
        }
    }
    append_command(rdram, 0xBA000E02, 0);
}
