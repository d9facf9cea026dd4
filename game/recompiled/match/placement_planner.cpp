// A computer player that plays a piece in three moves: once per piece it
// searches the rows of a copy of its field bottom up for the placement with
// the most contacts and the least gap, then presses right, left, rotate and
// down one frame at a time until the piece is there.
#include "match/match_state.h"

using namespace zbc::game;
using namespace zbc::game::match;

namespace {

// One rotation of the examined piece: 5 x 5 signed halfwords.
constexpr uint32_t shape_grid = 0x800D2FF0;
constexpr int32_t grid_size = 5;

// Rows are counted from the first visible row, columns from the first
// playable one.
constexpr uint32_t visible_origin = 6 * 18 + 4;
constexpr int32_t field_row = 18;
constexpr uint32_t field_bytes = 28 * 18;
constexpr int32_t last_visible_row = 17;
constexpr int32_t playable_columns = 10;
constexpr int32_t top_rows_end = 7;

namespace planner {
constexpr uint32_t column = 0x18, rotation = 0x4C, piece_kind = 0x54, piece_attribute = 0x55, rotate_button = 0x82;
constexpr uint32_t shape_tables = 0xDC, step = 0x11F, best_score = 0x120, target_turns = 0x121,
                   target_column = 0x122;
} // namespace planner

constexpr uint16_t pad_right = 0x0100, pad_left = 0x0200, pad_down = 0x0400;
constexpr int32_t start_row = 18;
constexpr uint8_t start_gap = 120;
constexpr int32_t grid_centre = 2;
constexpr uint8_t special_kind_low = 0x20, special_kind_high = 0x21;

int16_t grid_cell(uint8_t* rdram, int32_t row, int32_t column) {
    return MEM_H(shape_grid, (uint32_t)(2 * (grid_size * row + column)));
}

// The piece's box in the grid and where it is tried on the planning field.
struct Placement {
    uint32_t field;
    int32_t x, y;
    int32_t left, right, top, bottom;
};

bool filled(uint8_t* rdram, uint32_t field, int32_t row, int32_t column) {
    return MEM_BU(field + visible_origin, (uint32_t)(field_row * row + column)) != 0;
}

int32_t first_column(uint8_t* rdram, bool from_right) {
    for (int32_t k = 0; k < grid_size; k++) {
        int32_t column = from_right ? grid_size - 1 - k : k;
        for (int32_t row = 0; row < grid_size; row++) {
            if (grid_cell(rdram, row, column) != 0) {
                return column;
            }
        }
    }
    return 0;
}

int32_t first_row(uint8_t* rdram, bool from_bottom) {
    for (int32_t k = 0; k < grid_size; k++) {
        int32_t row = from_bottom ? grid_size - 1 - k : k;
        for (int32_t column = 0; column < grid_size; column++) {
            if (grid_cell(rdram, row, column) != 0) {
                return row;
            }
        }
    }
    return 0;
}

// Grid cells of the box with the field cell each lands on, offset by `below`
// rows: the cells counted by `count` stop the walk when it returns true.
template <typename Visit>
void for_each_box_cell(uint8_t* rdram, const Placement& at, int32_t below, Visit visit) {
    for (int32_t r = at.bottom; r >= at.top; r--) {
        for (int32_t c = at.left; c <= at.right; c++) {
            if (grid_cell(rdram, r, c) != 0 &&
                visit(filled(rdram, at.field, at.y - (at.bottom - r) + below, at.x + (c - at.left)))) {
                return;
            }
        }
    }
}

bool collides(uint8_t* rdram, const Placement& at) {
    bool hit = false;
    for_each_box_cell(rdram, at, 0, [&](bool cell) { return hit = cell; });
    return hit;
}

uint32_t contacts(uint8_t* rdram, const Placement& at) {
    uint32_t count = 0;
    for_each_box_cell(rdram, at, 1, [&](bool cell) {
        count += cell;
        return false;
    });
    return count;
}

int32_t lowest_cell_row(uint8_t* rdram, int32_t column) {
    for (int32_t row = grid_size - 1; row >= 0; row--) {
        if (grid_cell(rdram, row, column) != 0) {
            return row;
        }
    }
    return 0;
}

bool overhang(uint8_t* rdram, const Placement& at) {
    for (int32_t i = at.left; i <= at.right; i++) {
        int32_t column = at.x + (i - at.left);
        for (int32_t row = at.y + lowest_cell_row(rdram, i) - at.bottom; row >= 0; row--) {
            if (filled(rdram, at.field, row, column)) {
                return true;
            }
        }
    }
    return false;
}

// The empty cells under each of the box's columns, down to the first filled
// cell or the last visible row.
template <typename Gather>
void column_gaps(uint8_t* rdram, const Placement& at, Gather gather) {
    for (int32_t i = at.left; i <= at.right; i++) {
        int32_t column = at.x + (i - at.left);
        int32_t gap = 0;
        for (int32_t row = at.y + lowest_cell_row(rdram, i) - at.bottom + 1;
             row <= last_visible_row && !filled(rdram, at.field, row, column); row++) {
            gap++;
        }
        gather(gap);
    }
}

int32_t max_gap(uint8_t* rdram, const Placement& at) {
    int32_t largest = 0;
    column_gaps(rdram, at, [&](int32_t gap) { largest = gap > largest ? gap : largest; });
    return largest;
}

int32_t total_gap(uint8_t* rdram, const Placement& at) {
    int32_t sum = 0;
    column_gaps(rdram, at, [&](int32_t gap) { sum += gap; });
    return sum;
}

bool top_occupied(uint8_t* rdram, uint32_t field) {
    for (int32_t row = top_rows_end; row >= 0; row--) {
        for (int32_t column = 0; column < playable_columns; column++) {
            if (filled(rdram, field, row, column)) {
                return true;
            }
        }
    }
    return false;
}

uint32_t planning_field(uint8_t* rdram, uint32_t p, const char* routine) {
    return checked_pointer(rdram, p + player::planning_field, field_bytes, routine, __FILE__, __LINE__);
}

// A field probe's arguments: a0 player, a1 x, a2 y, a3 first column, then the
// guest stack from sp + 16.
Placement probe_placement(uint8_t* rdram, recomp_context* ctx, bool with_rows, const char* routine) {
    uint32_t sp = (uint32_t)ctx->r29;
    Placement at;
    at.field = planning_field(rdram, arg0(ctx), routine);
    at.x = (int16_t)arg1(ctx);
    at.y = (int16_t)arg2(ctx);
    at.left = (int16_t)arg3(ctx);
    at.right = (int16_t)MEM_W(sp, 16);
    if (with_rows) {
        at.top = (int16_t)MEM_W(sp, 20);
        at.bottom = (int16_t)MEM_W(sp, 24);
    } else {
        at.top = 0;
        at.bottom = (int16_t)MEM_W(sp, 20);
    }
    return at;
}

// The grid of the piece kind in one rotation, from the record's shape tables.
void load_shape(uint8_t* rdram, uint32_t p, uint32_t kind, uint32_t rotation, const char* routine) {
    uint32_t kinds = checked_pointer(rdram, p + planner::shape_tables, 4 * (kind + 1), routine, __FILE__, __LINE__);
    uint32_t rotations = checked_pointer(rdram, kinds + 4 * kind, 4 * (rotation + 1), routine, __FILE__, __LINE__);
    uint32_t grid = checked_pointer(rdram, rotations + 4 * rotation, grid_size * grid_size, routine, __FILE__,
                                    __LINE__);
    for (int32_t i = 0; i < grid_size * grid_size; i++) {
        MEM_H(shape_grid, (uint32_t)(2 * i)) = MEM_B(grid, (uint32_t)i);
    }
}

bool special_value(uint8_t value) {
    return value == special_kind_low || value == special_kind_high;
}

void write_pads(uint8_t* rdram, uint32_t p, uint16_t value) {
    MEM_HU(checked_pointer(rdram, p + player::pad_pressed, 2, "ai_pad_driver", __FILE__, __LINE__), 0) = value;
    MEM_HU(checked_pointer(rdram, p + player::pad_held, 2, "ai_pad_driver", __FILE__, __LINE__), 0) = value;
}

} // namespace

RECOMP_FUNC void shape_left_column(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, (uint32_t)first_column(rdram, false));
}

RECOMP_FUNC void shape_right_column(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, (uint32_t)first_column(rdram, true));
}

RECOMP_FUNC void shape_top_row(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, (uint32_t)first_row(rdram, false));
}

RECOMP_FUNC void shape_bottom_row(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, (uint32_t)first_row(rdram, true));
}

RECOMP_FUNC void ai_piece_collides(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, collides(rdram, probe_placement(rdram, ctx, true, "ai_piece_collides")) ? 1 : 0);
}

RECOMP_FUNC void ai_piece_overhang(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, overhang(rdram, probe_placement(rdram, ctx, false, "ai_piece_overhang")) ? 1 : 0);
}

RECOMP_FUNC void ai_piece_contacts(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, contacts(rdram, probe_placement(rdram, ctx, true, "ai_piece_contacts")));
}

RECOMP_FUNC void ai_piece_max_gap(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, (uint32_t)max_gap(rdram, probe_placement(rdram, ctx, false, "ai_piece_max_gap")));
}

RECOMP_FUNC void ai_piece_total_gap(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, (uint32_t)total_gap(rdram, probe_placement(rdram, ctx, false, "ai_piece_total_gap")));
}

RECOMP_FUNC void ai_field_top_occupied(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, top_occupied(rdram, planning_field(rdram, arg0(ctx), "ai_field_top_occupied")) ? 1 : 0);
}

RECOMP_FUNC void ai_placement_search(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t field = planning_field(rdram, p, "ai_placement_search");
    uint8_t kind = MEM_BU(p, planner::piece_kind);
    uint8_t attribute = MEM_BU(p, planner::piece_attribute) & 0x7F;
    uint8_t best_gap = start_gap;
    uint32_t rows_with_result = 0;
    bool found = false, perfect = false;

    for (int32_t y = start_row; y >= 0; y--) {
        for (int32_t k = 0; k < 4; k++) {
            uint8_t turns = (uint8_t)(MEM_BU(p, planner::rotation) + k);
            load_shape(rdram, p, kind, turns, "ai_placement_search");
            Placement at{field, 0, y, first_column(rdram, false), first_column(rdram, true), first_row(rdram, false),
                         first_row(rdram, true)};
            for (at.x = 0; at.x < playable_columns; at.x++) {
                if (collides(rdram, at) || overhang(rdram, at)) {
                    continue;
                }
                uint32_t c = contacts(rdram, at);
                uint8_t g = (uint8_t)total_gap(rdram, at);
                uint8_t best = MEM_BU(p, planner::best_score);
                bool better = c > best || (c == best && g < best_gap);
                enum { reject, accept, accept_perfect } decision = reject;
                bool unconditional = false;
                bool score_as_zero = false;
                if (kind == 0) {
                    decision = accept;
                } else {
                    int32_t m = max_gap(rdram, at);
                    bool special_kind = special_value(kind);
                    if (attribute == 0) {
                        decision = m < 2 ? accept : top_occupied(rdram, field) ? accept_perfect : reject;
                    } else if (m < 3) {
                        decision = special_kind ? accept_perfect : accept;
                        unconditional = special_kind && special_value(attribute);
                    } else if (m < 7) {
                        if (top_occupied(rdram, field)) {
                            decision = accept_perfect;
                            unconditional = special_kind;
                        } else if (special_kind && special_value(attribute)) {
                            decision = accept_perfect;
                            unconditional = true;
                            score_as_zero = true;
                        }
                    } else {
                        decision = special_kind ? accept_perfect : accept;
                        unconditional = special_kind;
                    }
                }
                if (decision == reject || !(unconditional || better)) {
                    continue;
                }
                MEM_BU(p, planner::best_score) = score_as_zero ? 0 : (uint8_t)c;
                best_gap = g;
                MEM_B(p, planner::target_column) = (int8_t)(at.x + grid_centre - at.left);
                MEM_BU(p, planner::target_turns) = turns;
                found = true;
                perfect = perfect || decision == accept_perfect;
            }
        }
        if (found) {
            rows_with_result++;
            if (rows_with_result > 1 || perfect) {
                return;
            }
        }
    }
}

RECOMP_FUNC void ai_pad_driver(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t p = arg0(ctx);
    uint16_t value = 0;
    int32_t x = MEM_W(p, planner::column);
    int32_t target = MEM_B(p, planner::target_column);
    switch (MEM_BU(p, planner::step)) {
    case 0: {
        uint32_t field = checked_pointer(rdram, p + player::field, field_bytes, "ai_pad_driver", __FILE__, __LINE__);
        uint32_t plan = planning_field(rdram, p, "ai_pad_driver");
        for (uint32_t i = 0; i < field_bytes; i++) {
            MEM_BU(plan, i) = MEM_BU(field, i);
        }
        load_shape(rdram, p, MEM_BU(p, planner::piece_kind), MEM_BU(p, planner::rotation), "ai_pad_driver");
        MEM_BU(p, planner::best_score) = 0;
        MEM_BU(p, planner::target_turns) = 0;
        MEM_B(p, planner::target_column) = (int8_t)(grid_centre - first_column(rdram, false));
        call_routine(ai_placement_search, rdram, ctx, p);
        MEM_BU(p, planner::step) = 1;
        break;
    }
    case 1:
        if (x < target && target < 7) {
            value = pad_right;
        } else if (target < x && target > 1) {
            value = pad_left;
        } else {
            MEM_BU(p, planner::step) = 2;
        }
        break;
    case 2:
        if (MEM_B(p, planner::rotation) < MEM_B(p, planner::target_turns)) {
            value = MEM_HU(p, planner::rotate_button);
        } else {
            MEM_BU(p, planner::step) = 3;
        }
        break;
    case 3:
        if (x < target) {
            value = pad_right;
        } else if (target < x) {
            value = pad_left;
        } else {
            MEM_BU(p, planner::step) = 4;
        }
        break;
    case 4:
        value = pad_down;
        MEM_B(p, planner::target_column) = 0;
        MEM_BU(p, planner::target_turns) = 0;
        break;
    default:
        break;
    }
    write_pads(rdram, p, value);
}
