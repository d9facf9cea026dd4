// The computer opponent's work fields: row copies, the undo of a drop, full
// rows, the straight drop, a whole simulated placement and the three overlap
// tests of the piece against a work field.
#include <algorithm>
#include <iterator>

#include "opponent/opponent_state.h"

using namespace zbc::game;
using namespace zbc::game::gameplay;
using namespace zbc::game::opponent;

namespace {

struct RowRange {
    int32_t first;
    int32_t last;
};

RowRange clamp_rows(int32_t first, int32_t last) {
    return {first < top_row ? top_row : first, last > bottom_row ? bottom_row : last};
}

void copy_row(uint8_t* rdram, uint32_t to, int32_t to_row, uint32_t from, int32_t from_row) {
    for (int32_t c = 0; c < playable_columns; c++) {
        MEM_BU(to, visible_offset(to_row, c)) = MEM_BU(from, visible_offset(from_row, c));
    }
}

void clear_row(uint8_t* rdram, uint32_t field, int32_t r) {
    for (int32_t c = 0; c < playable_columns; c++) {
        MEM_BU(field, visible_offset(r, c)) = 0;
    }
}

bool row_is_full(const uint8_t* rdram, uint32_t field, int32_t r) {
    for (int32_t c = 0; c < playable_columns; c++) {
        if (MEM_BU(field, visible_offset(r, c)) == 0) {
            return false;
        }
    }
    return true;
}

bool grid_cell_overlaps(const uint8_t* rdram, uint32_t field, uint32_t grid, int32_t x, int32_t y, int32_t i,
                        int32_t j) {
    return MEM_BU(grid, i * grid_size + j) != 0 && cell_filled(rdram, field, y + i - 2, x + j - 2);
}

// The orders in which the sideways scans test the grid: the columns on the
// side the piece moves to first, inside a column the centre row first.
constexpr int32_t columns_moving_right[grid_size] = {1, 0, 2, 3, 4};
constexpr int32_t columns_moving_left[grid_size] = {3, 4, 2, 1, 0};
constexpr int32_t rows_centre_first[grid_size] = {2, 1, 3, 0, 4};

struct Piece {
    uint32_t grid;
    int32_t x;
    int32_t y;
};

Piece piece_at(const uint8_t* rdram, uint32_t p) {
    return {piece_grid(rdram, p), MEM_W(p, PLAYER(column)), MEM_W(p, PLAYER(row))};
}

} // namespace

RECOMP_FUNC void cpu_copy_rows(uint8_t* rdram, recomp_context* ctx) {
    uint32_t to = work_field(rdram, arg0(ctx));
    uint32_t from = work_field(rdram, arg1(ctx));
    RowRange rows = clamp_rows((int32_t)arg2(ctx), (int32_t)arg3(ctx));
    for (int32_t r = rows.first; r <= rows.last; r++) {
        copy_row(rdram, to, r, from, r);
    }
}

RECOMP_FUNC void cpu_copy_piece_area(uint8_t* rdram, recomp_context* ctx) {
    Piece piece = piece_at(rdram, arg0(ctx));
    uint32_t to = work_field(rdram, arg1(ctx));
    uint32_t from = work_field(rdram, arg2(ctx));
    for (int32_t i = 0; i < grid_size; i++) {
        for (int32_t j = 0; j < grid_size; j++) {
            int32_t at = visible_offset(piece.y + i - 2, piece.x + j - 2);
            if (inside_field(at)) {
                MEM_BU(to, at) = MEM_BU(from, at);
            }
        }
    }
}

RECOMP_FUNC void cpu_mark_full_rows(uint8_t* rdram, recomp_context* ctx) {
    uint32_t field = work_field(rdram, arg0(ctx));
    RowRange rows = clamp_rows((int32_t)arg1(ctx), (int32_t)arg2(ctx));
    // Only the latest marking counts: every other row reads as not full.
    for (int32_t r = top_row; r <= bottom_row; r++) {
        MEM_H(row_full_flag(r), 0) = 0;
    }
    int32_t full = 0;
    for (int32_t r = rows.first; r <= rows.last; r++) {
        if (row_is_full(rdram, field, r)) {
            MEM_H(row_full_flag(r), 0) = 1;
            full++;
        }
    }
    set_result(ctx, (uint32_t)full);
}

RECOMP_FUNC void cpu_remove_full_rows(uint8_t* rdram, recomp_context* ctx) {
    uint32_t to = work_field(rdram, arg0(ctx));
    uint32_t from = work_field(rdram, arg1(ctx));
    int32_t write = bottom_row;
    for (int32_t r = bottom_row; r >= top_row; r--) {
        if (MEM_H(row_full_flag(r), 0) == 0) {
            copy_row(rdram, to, write, from, r);
            write--;
        }
    }
    for (int32_t r = write; r >= top_row; r--) {
        clear_row(rdram, to, r);
    }
}

RECOMP_FUNC void cpu_drop_write(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t field = work_field(rdram, arg1(ctx));
    Piece piece = piece_at(rdram, p);
    // The lowest cell of each grid column, -1 for an empty column.
    int32_t lowest[grid_size];
    for (int32_t j = 0; j < grid_size; j++) {
        lowest[j] = -1;
        for (int32_t i = 0; i < grid_size; i++) {
            if (MEM_BU(piece.grid, i * grid_size + j) != 0) {
                lowest[j] = i;
            }
        }
    }
    // A shape without cells would never meet anything.
    if (std::all_of(std::begin(lowest), std::end(lowest), [](int32_t i) { return i < 0; })) {
        return;
    }
    // The first test is at the start row itself; the bytes past the floor
    // count as filled, so a field without a floor still ends the drop.
    int32_t y = piece.y;
    for (;;) {
        bool meets = false;
        for (int32_t j = 0; j < grid_size && !meets; j++) {
            meets = lowest[j] >= 0 && cell_filled(rdram, field, y + lowest[j] - 2, piece.x + j - 2);
        }
        if (meets) {
            break;
        }
        y++;
    }
    y--;
    MEM_W(p, PLAYER(row)) = y;
    for (int32_t i = 0; i < grid_size; i++) {
        for (int32_t j = 0; j < grid_size; j++) {
            uint8_t cell = MEM_BU(piece.grid, i * grid_size + j);
            int32_t at = visible_offset(y + i - 2, piece.x + j - 2);
            if (cell != 0 && inside_field(at)) {
                MEM_BU(field, at) = cell;
            }
        }
    }
}

RECOMP_FUNC void cpu_simulate(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t candidate = arg1(ctx);
    uint32_t to = arg2(ctx);
    uint32_t from = arg3(ctx);
    constexpr uint32_t result_field = 4;

    call_routine(cpu_copy_rows, rdram, ctx, to, from, (uint32_t)top_row, (uint32_t)bottom_row);

    int32_t x = MEM_W(p, PLAYER(column));
    int32_t y = MEM_W(p, PLAYER(row));
    uint8_t rotation = MEM_BU(p, PLAYER(rotation));
    uint32_t field = MEM_WU(p, PLAYER(field));
    MEM_W(p, PLAYER(column)) = MEM_B(candidate, CANDIDATE(col));
    MEM_BU(p, PLAYER(rotation)) = MEM_BU(candidate, CANDIDATE(rot));
    MEM_WU(p, PLAYER(field)) = work_field(rdram, to);

    call_routine(cpu_drop_write, rdram, ctx, p, to);
    int32_t rest = MEM_W(p, PLAYER(row));
    call_routine(cpu_mark_full_rows, rdram, ctx, to, (uint32_t)(rest - 2), (uint32_t)(rest + 2));
    if ((int32_t)ctx->r2 > 0) {
        call_routine(cpu_remove_full_rows, rdram, ctx, result_field, to);
        call_routine(cpu_copy_rows, rdram, ctx, to, result_field, (uint32_t)top_row, (uint32_t)bottom_row);
    } else {
        call_routine(cpu_copy_rows, rdram, ctx, result_field, to, (uint32_t)top_row, (uint32_t)bottom_row);
    }

    MEM_W(p, PLAYER(column)) = x;
    MEM_W(p, PLAYER(row)) = y;
    MEM_BU(p, PLAYER(rotation)) = rotation;
    MEM_WU(p, PLAYER(field)) = field;
}

RECOMP_FUNC void cpu_collides_cols(uint8_t* rdram, recomp_context* ctx) {
    Piece piece = piece_at(rdram, arg0(ctx));
    uint32_t field = work_field(rdram, arg1(ctx));
    const int32_t* columns = arg2(ctx) != 0 ? columns_moving_right : columns_moving_left;
    for (int32_t jj = 0; jj < grid_size; jj++) {
        for (int32_t ii = 0; ii < grid_size; ii++) {
            if (grid_cell_overlaps(rdram, field, piece.grid, piece.x, piece.y, rows_centre_first[ii], columns[jj])) {
                set_result(ctx, 1);
                return;
            }
        }
    }
    set_result(ctx, 0);
}

RECOMP_FUNC void cpu_collides(uint8_t* rdram, recomp_context* ctx) {
    Piece piece = piece_at(rdram, arg0(ctx));
    uint32_t field = work_field(rdram, arg1(ctx));
    for (int32_t i = 0; i < grid_size; i++) {
        for (int32_t j = 0; j < grid_size; j++) {
            if (grid_cell_overlaps(rdram, field, piece.grid, piece.x, piece.y, i, j)) {
                set_result(ctx, 1);
                return;
            }
        }
    }
    set_result(ctx, 0);
}

RECOMP_FUNC void cpu_overlap_sums(uint8_t* rdram, recomp_context* ctx) {
    Piece piece = piece_at(rdram, arg0(ctx));
    uint32_t column_sum = arg1(ctx);
    uint32_t row_sum = arg2(ctx);
    uint32_t field = work_field(rdram, arg3(ctx));
    bool any = false;
    for (int32_t i = 0; i < grid_size; i++) {
        for (int32_t j = 0; j < grid_size; j++) {
            if (grid_cell_overlaps(rdram, field, piece.grid, piece.x, piece.y, i, j)) {
                MEM_W(column_sum, 0) += j - 2;
                MEM_W(row_sum, 0) += i - 2;
                any = true;
            }
        }
    }
    set_result(ctx, any ? 1 : 0);
}
