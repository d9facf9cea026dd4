// The placements the computer opponent considers for a piece: every distinct
// rotation, fitted with one kick where it overlaps, at every column sideways
// moves reach from there.
#include "match/match_state.h"
#include "opponent/opponent_state.h"

using namespace zbc::game;
using namespace zbc::game::gameplay;
using namespace zbc::game::opponent;

namespace {

struct Move {
    int32_t dx;
    int32_t dy;
};

// The one move tried for a rotated piece that overlaps, from the sums of the
// column and row offsets of its overlapping cells: away from where the
// overlap lies. An overlap only above the centre gets no move.
Move kick(int32_t dx, int32_t dy) {
    if (dy == 0 && (dx == -3 || dx == 3)) {
        return {dx < 0 ? 2 : -2, 0};
    }
    if (dx == 0 && dy == 3) {
        return {0, -2};
    }
    int32_t across = dx < 0 ? -dx : dx;
    int32_t down = dy < 0 ? -dy : dy;
    if (down < across) {
        return {dx > 0 ? -1 : 1, 0};
    }
    if (down > across) {
        return {0, dy > 0 ? -1 : 0};
    }
    return {1, 0};
}

constexpr int32_t column4_penalty_column = 4;
// A sideways scan ends at the first overlap, which the walls or, without
// walls, the cells of the next rows give within the field's cells; a shape
// with no cells never overlaps and stops there instead of sliding forever.
constexpr int32_t max_slide = field_rows * field_columns;
constexpr int16_t column4_penalty = -1000;
constexpr int8_t two_column_kind_columns[] = {2, 7};

void write_candidate(uint8_t* rdram, uint32_t entry, int16_t score, int32_t column, uint32_t rotation) {
    MEM_H(entry, CANDIDATE(score)) = score;
    MEM_B(entry, CANDIDATE(col)) = (int8_t)column;
    MEM_BU(entry, CANDIDATE(rot)) = (uint8_t)rotation;
}

// The four shape pointers of the piece's kind, through the player's kind
// table; the game follows both without a test, so here one outside guest
// memory ends the program in this routine's name. A kind byte with bit 7 set indexes
// before the table, as the game does.
uint32_t kind_shapes(uint8_t* rdram, uint32_t p) {
    const uint32_t table_word = p + PLAYER(shape_table);
    const uint32_t table = MEM_WU(table_word, 0);
    const uint32_t entry = table + 4 * (uint32_t)(int32_t)MEM_B(p, PLAYER(kind));
    if (!recomp::guest_range_usable(entry, 4)) [[unlikely]] {
        match::stray_pointer(table, table_word, "cpu_list_placements", __FILE__, __LINE__);
    }
    return match::checked_pointer(rdram, entry, 4 * 4, "cpu_list_placements", __FILE__, __LINE__);
}

bool collides(uint8_t* rdram, recomp_context* ctx, uint32_t p, uint32_t index) {
    call_routine(cpu_collides, rdram, ctx, p, index);
    return (uint32_t)ctx->r2 != 0;
}

bool collides_moving(uint8_t* rdram, recomp_context* ctx, uint32_t p, uint32_t index, bool rightward) {
    call_routine(cpu_collides_cols, rdram, ctx, p, index, rightward ? 1 : 0);
    return (uint32_t)ctx->r2 != 0;
}

} // namespace

RECOMP_FUNC void cpu_list_placements(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t p = arg0(ctx);
    uint32_t list = arg1(ctx);
    uint32_t index = arg2(ctx);
    uint32_t column_sum = frame.sp() + 0x18;
    uint32_t row_sum = frame.sp() + 0x1C;

    MEM_WU(p, PLAYER(field)) = work_field(rdram, index);
    if (piece_kind(rdram, p) == two_column_kind) {
        for (uint32_t k = 0; k < 2; k++) {
            write_candidate(rdram, list + 8 * k, 0, two_column_kind_columns[k], 0);
        }
        MEM_W(cpu_cand_count, 0) = 2;
        return;
    }

    int32_t x0 = MEM_W(p, PLAYER(column));
    int32_t y0 = MEM_W(p, PLAYER(row));
    uint8_t rotation0 = MEM_BU(p, PLAYER(rotation));
    uint32_t shapes = kind_shapes(rdram, p);
    int32_t count = 0;
    for (uint32_t r = 0; r < 4; r++) {
        bool seen = false;
        for (uint32_t lower = 0; lower < r; lower++) {
            seen = seen || MEM_WU(shapes, 4 * lower) == MEM_WU(shapes, 4 * r);
        }
        if (seen) {
            continue;
        }
        MEM_W(p, PLAYER(column)) = x0;
        MEM_W(p, PLAYER(row)) = y0;
        MEM_BU(p, PLAYER(rotation)) = (uint8_t)r;

        MEM_W(column_sum, 0) = 0;
        MEM_W(row_sum, 0) = 0;
        call_routine(cpu_overlap_sums, rdram, ctx, p, column_sum, row_sum, index);
        if ((uint32_t)ctx->r2 != 0) {
            Move move = kick(MEM_W(column_sum, 0), MEM_W(row_sum, 0));
            MEM_W(p, PLAYER(column)) += move.dx;
            MEM_W(p, PLAYER(row)) += move.dy;
            if (collides(rdram, ctx, p, index)) {
                continue;
            }
        }

        int32_t start = MEM_W(p, PLAYER(column));
        for (int32_t steps = 0; steps < max_slide && !collides_moving(rdram, ctx, p, index, false); steps++) {
            MEM_W(p, PLAYER(column)) -= 1;
        }
        int32_t leftmost = MEM_W(p, PLAYER(column)) + 1;
        MEM_W(p, PLAYER(column)) = start;
        for (int32_t steps = 0; steps < max_slide && !collides_moving(rdram, ctx, p, index, true); steps++) {
            MEM_W(p, PLAYER(column)) += 1;
        }
        int32_t rightmost = MEM_W(p, PLAYER(column)) - 1;

        // Walls keep a piece to at most 10 columns in each of 4 rotations;
        // only a field without walls could reach further, and the entries
        // past the list would overwrite the next list and the work-field
        // table.
        for (int32_t x = leftmost; x <= rightmost && count < list_capacity; x++) {
            write_candidate(rdram, list + 8 * (uint32_t)count, MEM_B(cpu_column_bonus, x), x, r);
            count++;
        }
    }

    if (piece_kind(rdram, p) == column4_penalty_kind) {
        for (int32_t k = 0; k < count; k++) {
            uint32_t entry = list + 8 * (uint32_t)k;
            if (MEM_B(entry, CANDIDATE(col)) == column4_penalty_column) {
                MEM_H(entry, CANDIDATE(score)) = column4_penalty;
                break;
            }
        }
    }

    MEM_W(p, PLAYER(column)) = x0;
    MEM_W(p, PLAYER(row)) = y0;
    MEM_BU(p, PLAYER(rotation)) = rotation0;
    MEM_W(cpu_cand_count, 0) = count;
    MEM_WU(p, PLAYER(field)) = work_field(rdram, 0);
}
