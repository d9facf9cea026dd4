// The measurements the computer player takes of a field and of the active
// piece: profiles, heights, wells, holes, full rows, contact, and three looks
// at what is coming its way.
#include "gameplay/computer_player.h"

using namespace zbc::game;
using namespace zbc::game::gameplay;

namespace {

constexpr uint32_t match_objects = 0x801D7BD0;
constexpr uint32_t match_object_count = 24;
constexpr uint32_t match_object_size = 104;
constexpr uint32_t attack_ring_mask = 15;

bool filled(const uint8_t* rdram, uint32_t field, int32_t visible_row, int32_t column) {
    return MEM_BU(field, visible_offset(visible_row, column)) != 0;
}

// Empty cells from visible row 0 down to the first filled one (the floor stops it).
int32_t clearance(const uint8_t* rdram, uint32_t field, int32_t column) {
    int32_t v = 0;
    while (v < visible_rows && !filled(rdram, field, v, column)) {
        v++;
    }
    return v;
}

// Depth of the well whose top is the first empty cell of the column that has
// both neighbours filled, 0 when the column is covered first.
int32_t well_depth(const uint8_t* rdram, uint32_t field, int32_t column) {
    for (int32_t v = 0; v < visible_rows; v++) {
        if (filled(rdram, field, v, column)) {
            return 0;
        }
        if (filled(rdram, field, v, column - 1) && filled(rdram, field, v, column + 1)) {
            int32_t depth = 0;
            while (filled(rdram, field, v + depth, column - 1) && !filled(rdram, field, v + depth, column) &&
                   filled(rdram, field, v + depth, column + 1)) {
                depth++;
            }
            return depth;
        }
    }
    return 0;
}

// The differences of neighbouring entries, the first made 0: a profile by
// its steps, so two profiles match wherever they have the same shape.
void to_steps(uint8_t* rdram, uint32_t out, int32_t count) {
    for (int32_t i = count - 1; i >= 1; i--) {
        MEM_W(out, 4 * i) = MEM_W(out, 4 * i) - MEM_W(out, 4 * (i - 1));
    }
    MEM_W(out, 0) = 0;
}

bool row_complete(const uint8_t* rdram, uint32_t field, int32_t row) {
    for (int32_t k = 0; k < playable_columns; k++) {
        if (MEM_BU(field, field_offset(row, first_playable_column + k)) == 0) {
            return false;
        }
    }
    return true;
}

bool row_marked(const uint8_t* rdram, uint32_t field, int32_t row) {
    return (MEM_BU(field, field_offset(row, first_playable_column)) & complete_row_bit) != 0;
}

void copy_playable_rows(uint8_t* rdram, uint32_t from, uint32_t to) {
    for (int32_t r = 0; r < playable_rows; r++) {
        for (int32_t k = 0; k < playable_columns; k++) {
            int32_t offset = field_offset(r, first_playable_column + k);
            MEM_BU(to, offset) = MEM_BU(from, offset);
        }
    }
}

} // namespace

RECOMP_FUNC void profile_compare(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t a = arg0(ctx);
    uint32_t b = arg1(ctx);
    int32_t count = (int32_t)arg2(ctx);
    uint32_t comparator = arg3(ctx);
    for (int32_t i = 0; i < count; i++) {
        ctx->r4 = reg32(MEM_WU(a, 4 * i));
        ctx->r5 = reg32(MEM_WU(b, 4 * i));
        LOOKUP_FUNC(comparator)(rdram, ctx);
        if ((uint32_t)ctx->r2 != 0) {
            set_result(ctx, 0);
            return;
        }
    }
    set_result(ctx, 1);
}

RECOMP_FUNC void cmp_not_equal(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    set_result(ctx, ctx->r4 != ctx->r5 ? 1 : 0);
}

RECOMP_FUNC void cmp_less(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    set_result(ctx, (int64_t)ctx->r4 < (int64_t)ctx->r5 ? 1 : 0);
}

RECOMP_FUNC void piece_bottom_profile(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t out = arg2(ctx);
    uint32_t grid = piece_grid(rdram, p);
    int32_t count = 0;
    for (int32_t c = 0; c < shape_grid_size; c++) {
        for (int32_t r = shape_grid_size - 1; r >= 0; r--) {
            if (grid_cell(rdram, grid, r, c) != 0) {
                MEM_W(out, 4 * count) = r;
                count++;
                break;
            }
        }
    }
    to_steps(rdram, out, count);
}

RECOMP_FUNC void field_surface_profile(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    int32_t first = (int32_t)arg1(ctx);
    int32_t width = (int32_t)arg2(ctx);
    uint32_t out = arg3(ctx);
    uint32_t field = field_of(rdram, p);
    int32_t deepest = 0;
    for (int32_t i = 0; i < width; i++) {
        // Marked cells (bit 7) and walls read as negative and count as empty.
        int32_t v = 0;
        while (v < visible_rows && MEM_B(field, visible_offset(v, first + i)) <= 0) {
            v++;
        }
        MEM_W(out, 4 * i) = v;
        deepest = v > deepest ? v : deepest;
    }
    to_steps(rdram, out, width);
    set_result(ctx, (uint32_t)deepest);
}

RECOMP_FUNC void piece_width(uint8_t* rdram, recomp_context* ctx) {
    uint32_t grid = piece_grid(rdram, arg0(ctx));
    int32_t width = 0;
    for (int32_t c = 0; c < shape_grid_size; c++) {
        for (int32_t r = 0; r < shape_grid_size; r++) {
            if (grid_cell(rdram, grid, r, c) != 0) {
                width++;
                break;
            }
        }
    }
    set_result(ctx, (uint32_t)width);
}

RECOMP_FUNC void piece_left_offset(uint8_t* rdram, recomp_context* ctx) {
    uint32_t grid = piece_grid(rdram, arg0(ctx));
    for (int32_t c = 0; c < shape_grid_size; c++) {
        for (int32_t r = 0; r < shape_grid_size; r++) {
            if (grid_cell(rdram, grid, r, c) != 0) {
                set_result(ctx, (uint32_t)-c);
                return;
            }
        }
    }
    set_result(ctx, 0);
}

RECOMP_FUNC void ai_field_clear(uint8_t* rdram, recomp_context* ctx) {
    uint32_t work = work_field_of(rdram, arg0(ctx));
    for (int32_t r = 0; r < playable_rows; r++) {
        for (int32_t k = 0; k < playable_columns; k++) {
            MEM_BU(work, field_offset(r, first_playable_column + k)) = 0;
        }
    }
}

RECOMP_FUNC void ai_field_copy(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    copy_playable_rows(rdram, field_of(rdram, p), work_field_of(rdram, p));
}

RECOMP_FUNC void kind0_coming(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    if ((MEM_BU(p, PLAYER(next_kind)) & 0x7F) == 0) {
        set_result(ctx, 1);
        return;
    }
    int32_t tail = MEM_B(p, PLAYER(attack_tail));
    int32_t i = MEM_B(p, PLAYER(attack_head));
    // A tail outside the ring is never met: the walk stops after one round.
    for (uint32_t steps = 0; i != tail && steps <= attack_ring_mask; steps++) {
        // The item that turns into kind 0.
        if ((MEM_BU(p, PLAYER(attack_items) + i) & 0x7F) == 1) {
            set_result(ctx, 1);
            return;
        }
        i = (i + 1) & (int32_t)attack_ring_mask;
    }
    set_result(ctx, 0);
}

RECOMP_FUNC void piece_contact_count(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t field = field_of(rdram, p);
    uint32_t grid = piece_grid(rdram, p);
    int32_t row = MEM_W(p, PLAYER(row));
    int32_t column = MEM_W(p, PLAYER(column));
    int32_t contacts = 0;
    for (int32_t r = 0; r < shape_grid_size; r++) {
        for (int32_t c = 0; c < shape_grid_size; c++) {
            if (grid_cell(rdram, grid, r, c) == 0) {
                continue;
            }
            int32_t v = row + r - 2;
            int32_t k = column + c - 2;
            contacts += filled(rdram, field, v + 1, k) ? 1 : 0;
            if (v >= 1) {
                contacts += filled(rdram, field, v, k - 1) ? 1 : 0;
                contacts += filled(rdram, field, v, k + 1) ? 1 : 0;
            }
        }
    }
    set_result(ctx, (uint32_t)contacts);
}

RECOMP_FUNC void field_deepest_well(uint8_t* rdram, recomp_context* ctx) {
    uint32_t work = work_field_of(rdram, arg0(ctx));
    int32_t deepest = 0;
    for (int32_t k = 0; k < playable_columns; k++) {
        int32_t depth = well_depth(rdram, work, k);
        deepest = depth > deepest ? depth : deepest;
    }
    set_result(ctx, (uint32_t)deepest);
}

RECOMP_FUNC void field_left_well(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, (uint32_t)well_depth(rdram, work_field_of(rdram, arg0(ctx)), 0));
}

RECOMP_FUNC void field_top_clearance(uint8_t* rdram, recomp_context* ctx) {
    uint32_t work = work_field_of(rdram, arg0(ctx));
    int32_t smallest = visible_rows;
    for (int32_t k = 0; k < playable_columns; k++) {
        // Field rows 0 and 1 are never looked at.
        int32_t r = 2;
        while (r < field_rows && MEM_BU(work, field_offset(r, first_playable_column + k)) == 0) {
            r++;
        }
        int32_t value = r - hidden_rows;
        smallest = value < smallest ? value : smallest;
    }
    set_result(ctx, (uint32_t)smallest);
}

RECOMP_FUNC void field_bumpiness(uint8_t* rdram, recomp_context* ctx) {
    uint32_t work = work_field_of(rdram, arg0(ctx));
    int32_t bumpiness = 0;
    int32_t previous = clearance(rdram, work, 0);
    for (int32_t k = 1; k < playable_columns; k++) {
        int32_t current = clearance(rdram, work, k);
        bumpiness += current > previous ? current - previous : previous - current;
        previous = current;
    }
    set_result(ctx, (uint32_t)bumpiness);
}

RECOMP_FUNC void field_holes(uint8_t* rdram, recomp_context* ctx) {
    uint32_t work = work_field_of(rdram, arg0(ctx));
    bool every_empty_cell = arg1(ctx) != 0;
    int32_t holes = 0;
    for (int32_t k = 0; k < playable_columns; k++) {
        int32_t top = clearance(rdram, work, k);
        for (int32_t v = top + 1; v < visible_rows; v++) {
            if (filled(rdram, work, v, k)) {
                continue;
            }
            // Mode 0 counts each run of empty cells once, at its top.
            if (every_empty_cell || filled(rdram, work, v - 1, k)) {
                holes++;
            }
        }
    }
    set_result(ctx, (uint32_t)holes);
}

RECOMP_FUNC void field_clear_full_rows(uint8_t* rdram, recomp_context* ctx) {
    uint32_t field = field_of(rdram, arg0(ctx));
    int32_t count = 0;
    for (int32_t r = playable_rows - 1; r >= hidden_rows; r--) {
        if (row_complete(rdram, field, r)) {
            for (int32_t k = 0; k < playable_columns; k++) {
                MEM_BU(field, field_offset(r, first_playable_column + k)) |= complete_row_bit;
            }
            count++;
        }
    }
    if (count == 0) {
        set_result(ctx, 0);
        return;
    }
    // Only the lowest run of marked rows goes; marked rows above an unmarked
    // one move down with the rest, still marked.
    int32_t lowest = playable_rows - 1;
    while (lowest > 0 && !row_marked(rdram, field, lowest)) {
        lowest--;
    }
    int32_t source = lowest;
    while (source >= 0 && row_marked(rdram, field, source)) {
        source--;
    }
    int32_t destination = lowest;
    for (; source >= 0; source--, destination--) {
        for (int32_t k = 0; k < playable_columns; k++) {
            int32_t column = first_playable_column + k;
            MEM_BU(field, field_offset(destination, column)) = MEM_BU(field, field_offset(source, column));
            MEM_BU(field, field_offset(source, column)) = 0;
        }
    }
    for (; destination >= 0; destination--) {
        for (int32_t k = 0; k < playable_columns; k++) {
            MEM_BU(field, field_offset(destination, first_playable_column + k)) = 0;
        }
    }
    set_result(ctx, (uint32_t)count);
}

RECOMP_FUNC void piece_slide_left(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t p = arg0(ctx);
    uint32_t sums = frame.sp() + 0x18;
    // A piece always meets the wall within a field's width; a shape with no
    // cell in the tested rows never would, and is stopped there instead of
    // sliding forever.
    for (int32_t steps = 0; steps < field_columns; steps++) {
        MEM_W(p, PLAYER(column)) -= 1;
        call_routine(piece_collides, rdram, ctx, p, sums, sums + 4);
        if ((uint32_t)ctx->r2 != 0) {
            break;
        }
    }
    set_result(ctx, (uint32_t)(MEM_W(p, PLAYER(column)) + 1));
}

RECOMP_FUNC void attack_incoming(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    int32_t queued = MEM_B(p, PLAYER(attack_tail)) - MEM_B(p, PLAYER(attack_head));
    for (uint32_t i = 0; i < match_object_count; i++) {
        uint32_t object = match_objects + match_object_size * i;
        uint8_t kind = MEM_BU(object, 1);
        if (MEM_BU(object, 0) != 0 && MEM_WU(object, 0x34) == p && (kind == 1 || kind == 2) && (queued & 0xC) == 0) {
            set_result(ctx, 1);
            return;
        }
    }
    set_result(ctx, 0);
}

RECOMP_FUNC void kind_landing_threshold(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    int32_t kind = MEM_B(p, PLAYER(kind));
    int32_t threshold = kind == 0 ? 1 : 0;
    if (MEM_WU(p, PLAYER(shape_table)) != normal_shapes) {
        switch (kind) {
        case 30: threshold = 3; break;
        case 31: threshold = 4; break;
        case 32: threshold = 5; break;
        case 33: threshold = 18; break;
        default: break;
        }
    }
    set_result(ctx, (uint32_t)threshold);
}

RECOMP_FUNC void piece_in_spawn_zone(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t grid = piece_grid(rdram, p);
    uint8_t value = 0;
    for (int32_t i = 0; i < shape_grid_size * shape_grid_size && value == 0; i++) {
        value = MEM_BU(grid, i);
    }
    uint32_t work = work_field_of(rdram, p);
    bool wide = MEM_B(p, PLAYER(kind)) != 33;
    for (int32_t r = hidden_rows; r >= 1; r--) {
        if (MEM_BU(work, field_offset(r, first_playable_column + 4)) == value ||
            (wide && MEM_BU(work, field_offset(r, first_playable_column + 5)) == value)) {
            set_result(ctx, 1);
            return;
        }
    }
    set_result(ctx, 0);
}
