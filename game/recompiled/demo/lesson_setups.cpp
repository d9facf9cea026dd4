// The demo's lesson set-ups: each puts the scripted player into one prepared
// situation (a restarted record, chosen pieces, a prepared field) in a single
// frame. Most prepare the second field, which the reveal later copies into
// the visible one; the field work of each lesson is a small table.
#include <initializer_list>

#include "demo/demo_state.h"

using namespace zbc::game;
using namespace zbc::game::demo;

namespace {

constexpr int8_t keep = -1; // a flag or kind the lesson does not write

struct Cell {
    int8_t r;
    int8_t c;
};

enum class Field { none, second_cleared, second, working_emptied };

struct Lesson {
    bool restart;
    int8_t show_next;
    int8_t piece_active;
    int8_t kind;
    int8_t next;
    int8_t shared;
    int8_t forced;
    Field field;
    int8_t fill_from; // rows fill_from..17 filled; keep: none
    int8_t except_column;
    bool danger_check;
    std::initializer_list<Cell> cells;
    std::initializer_list<Cell> holes;
};

uint32_t call_for(recomp_func_t* routine, uint8_t* rdram, recomp_context* ctx, uint32_t p) {
    call_routine(routine, rdram, ctx, p);
    return (uint32_t)ctx->r2;
}

void restart(uint8_t* rdram, recomp_context* ctx, uint32_t p, bool reset_field) {
    call_routine(player_init, rdram, ctx, p);
    if (reset_field) {
        call_routine(field_reset, rdram, ctx, p);
    }
    MEM_B(p, PLAYER(state)) = 1;
    MEM_BU(p, PLAYER(sub_state)) = 0;
    MEM_BU(p, PLAYER(sub_state_aux)) = 0;
    MEM_BU(p, PLAYER(in_play)) = 1;
}

void set_flags(uint8_t* rdram, uint32_t p, int8_t show_next, int8_t piece_active) {
    if (show_next != keep) {
        MEM_BU(p, PLAYER(show_next)) = (uint8_t)show_next;
    }
    if (piece_active != keep) {
        MEM_BU(p, PLAYER(piece_visible)) = (uint8_t)piece_active;
    }
}

void set_pieces(uint8_t* rdram, recomp_context* ctx, uint32_t p, int8_t kind, int8_t next, int8_t shared,
                int8_t forced) {
    MEM_B(p, PLAYER(kind)) = kind;
    MEM_W(p, PLAYER(column)) = add32((int32_t)call_for(spawn_column, rdram, ctx, p), 4);
    MEM_W(p, PLAYER(row)) = (int32_t)call_for(spawn_row, rdram, ctx, p);
    MEM_BU(p, PLAYER(next_kind)) = (uint8_t)next;
    if (shared != keep) {
        MEM_BU(gameplay::shared_next_kind, 0) = (uint8_t)shared;
    }
    if (forced != keep) {
        MEM_BU(p, PLAYER(forced_next)) = (uint8_t)forced;
    }
}

void clear_match_objects(uint8_t* rdram) {
    for (uint32_t n = 0; n < match_object_count; n++) {
        MEM_W(match_objects + n * match_object_size, 0) = 0;
    }
}

void empty_partner_queue(uint8_t* rdram, uint32_t p) {
    uint32_t partner = partner_of(rdram, p);
    MEM_B(partner, PLAYER(attack_head)) = 0;
    MEM_B(partner, PLAYER(attack_tail)) = 0;
}

void push_attack(uint8_t* rdram, recomp_context* ctx, uint32_t p, int32_t item) {
    call_routine(attack_queue_push, rdram, ctx, p, (uint32_t)item);
}

// The level where the field overlay starts to blink.
uint8_t warn_threshold(const uint8_t* rdram, uint32_t p) {
    uint32_t at = warn_thresholds + 11 * (uint32_t)MEM_BU(p, level) + MEM_BU(p, warn_step);
    return (uint8_t)(MEM_BU(at, 0) - 6);
}

void prepare_field(uint8_t* rdram, recomp_context* ctx, uint32_t p, const Lesson& l) {
    if (l.field == Field::none) {
        return;
    }
    uint32_t field = MEM_WU(p, PLAYER(field_copy));
    if (l.field == Field::second_cleared) {
        call_routine(ai_field_clear, rdram, ctx, p);
    } else if (l.field == Field::working_emptied) {
        field = gameplay::field_of(rdram, p);
        for (int32_t r = -6; r <= 17; r++) {
            for (int32_t c = 0; c < 10; c++) {
                MEM_BU(cell_at(field, r, c), 0) = 0;
            }
        }
    }
    if (l.fill_from != keep) {
        for (int32_t r = l.fill_from; r <= 17; r++) {
            for (int32_t c = 0; c < 10; c++) {
                if (c != l.except_column) {
                    MEM_BU(cell_at(field, r, c), 0) = lesson_cell;
                }
            }
        }
    }
    if (l.danger_check) {
        call_routine(player_danger_check, rdram, ctx, p);
    }
    for (Cell cell : l.cells) {
        MEM_BU(cell_at(field, cell.r, cell.c), 0) = lesson_cell;
    }
    for (Cell hole : l.holes) {
        MEM_BU(cell_at(field, hole.r, hole.c), 0) = 0;
    }
}

// The common procedure; what a lesson does besides it goes in `extras`,
// which runs after the field work and before the finish.
template <typename Extras>
void run_lesson(uint8_t* rdram, recomp_context* ctx, const Lesson& l, Extras extras) {
    uint32_t p = arg0(ctx);
    if (l.restart) {
        restart(rdram, ctx, p, false);
    }
    set_flags(rdram, p, l.show_next, l.piece_active);
    MEM_W(p, PLAYER(score)) = 0;
    set_pieces(rdram, ctx, p, l.kind, l.next, l.shared, l.forced);
    prepare_field(rdram, ctx, p, l);
    extras(p);
    finish(rdram, p);
}

void run_lesson(uint8_t* rdram, recomp_context* ctx, const Lesson& l) {
    run_lesson(rdram, ctx, l, [](uint32_t) {});
}

void column_holes(uint8_t* rdram, uint32_t field, int32_t column, int32_t from, int32_t to) {
    for (int32_t r = from; r <= to; r++) {
        MEM_BU(cell_at(field, r, column), 0) = 0;
    }
}

} // namespace

RECOMP_FUNC void demo_setup_01(uint8_t* rdram, recomp_context* ctx) {
    run_lesson(rdram, ctx, {true, keep, keep, 0, 0, 0, keep, Field::second_cleared, 16, 4, false, {}, {}});
}

RECOMP_FUNC void demo_setup_02(uint8_t* rdram, recomp_context* ctx) {
    run_lesson(rdram, ctx, {true, keep, keep, 0, 0, 0, keep, Field::second_cleared, 15, 4, false, {}, {}},
               [&](uint32_t p) {
                   for (int32_t item : {16, 15, 14}) {
                       push_attack(rdram, ctx, p, item);
                   }
               });
}

RECOMP_FUNC void demo_setup_03(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    restart(rdram, ctx, p, true);
    Lesson l{false, 0, 0, 6, 6, 6, keep, Field::working_emptied, 17, keep, false, {}, {{17, 4}, {17, 5}}};
    run_lesson(rdram, ctx, l);
}

RECOMP_FUNC void demo_setup_04(uint8_t* rdram, recomp_context* ctx) {
    run_lesson(rdram, ctx,
               {true, keep, keep, 2, 3, 3, keep, Field::second_cleared, 14, keep, false, {},
                {{14, 4}, {15, 4}, {16, 2}, {16, 3}, {17, 6}}});
}

RECOMP_FUNC void demo_setup_05(uint8_t* rdram, recomp_context* ctx) {
    run_lesson(rdram, ctx,
               {true, keep, keep, 0, 5, 5, keep, Field::working_emptied, 15, 4, false, {}, {{16, 2}, {17, 5}}});
}

RECOMP_FUNC void demo_setup_06(uint8_t* rdram, recomp_context* ctx) {
    run_lesson(rdram, ctx, {true, 1, 0, 0, 0, 0, keep, Field::second, 6, 4, true, {}, {}});
}

RECOMP_FUNC void demo_setup_07(uint8_t* rdram, recomp_context* ctx) {
    run_lesson(rdram, ctx, {true, 1, 0, 0, 0, keep, keep, Field::none, keep, keep, false, {}, {}},
               [&](uint32_t p) {
                   for (uint32_t i = 0; i < 14; i++) {
                       push_attack(rdram, ctx, p, MEM_B(attack_list + i, 0) + 1);
                   }
               });
}

RECOMP_FUNC void demo_setup_08(uint8_t* rdram, recomp_context* ctx) {
    run_lesson(rdram, ctx, {false, 1, 1, 6, 6, 2, keep, Field::none, keep, keep, false, {}, {}});
}

// Replaces only the pieces: the score stays.
RECOMP_FUNC void demo_setup_09(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    set_pieces(rdram, ctx, p, 5, 0, 2, keep);
    finish(rdram, p);
}

RECOMP_FUNC void demo_setup_10(uint8_t* rdram, recomp_context* ctx) {
    run_lesson(rdram, ctx,
               {true, keep, keep, 0, 5, 1, keep, Field::second_cleared, 7, keep, true, {},
                {{7, 2}, {8, 7}, {9, 4}, {10, 4}, {11, 0}, {11, 1}, {12, 0}, {13, 0}, {14, 9}, {15, 9}, {16, 9},
                 {17, 9}}});
}

RECOMP_FUNC void demo_setup_11(uint8_t* rdram, recomp_context* ctx) {
    run_lesson(rdram, ctx, {true, keep, 0, 0, 0, 0, keep, Field::second_cleared, keep, keep, false, {}, {}});
}

RECOMP_FUNC void demo_setup_12(uint8_t* rdram, recomp_context* ctx) {
    run_lesson(rdram, ctx,
               {true, 1, 0, 5, 0, 1, keep, Field::second_cleared, 10, keep, true,
                {{8, 0}, {8, 4}, {8, 9}, {9, 0}, {9, 4}, {9, 9}},
                {{10, 3}, {10, 5}, {10, 6}, {10, 7}, {10, 8}, {11, 3}, {11, 5}, {11, 6}, {11, 7}, {11, 8}, {12, 7},
                 {13, 3}, {14, 7}, {15, 9}, {16, 5}, {17, 7}}},
               [&](uint32_t p) { MEM_BU(p, warn_count) = warn_threshold(rdram, p); });
}

// The finish comes first: the match objects and the partner's queue are
// emptied after it, in the same call.
RECOMP_FUNC void demo_setup_13(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    run_lesson(rdram, ctx, {true, keep, 0, 0, 0, 0, keep, Field::second_cleared, keep, keep, false, {}, {}});
    clear_match_objects(rdram);
    empty_partner_queue(rdram, p);
}

RECOMP_FUNC void demo_setup_14(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    run_lesson(rdram, ctx, {true, keep, 0, 0, 0, 0, keep, Field::second_cleared, keep, keep, false, {}, {}});
    set_pieces(rdram, ctx, p, 1, 1, 1, keep);
}

RECOMP_FUNC void demo_setup_15(uint8_t* rdram, recomp_context* ctx) {
    run_lesson(rdram, ctx,
               {true, 1, 1, 6, 6, 6, 6, Field::second, 16, keep, false, {}, {{16, 7}, {16, 8}, {17, 3}, {17, 4}}});
}

RECOMP_FUNC void demo_setup_16(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    Lesson l{true, 1, 1, 2, 2, 2, 2, Field::second, 15, keep, false, {},
             {{15, 6}, {15, 7}, {15, 8}, {15, 9}, {16, 6}, {17, 6}}};
    restart(rdram, ctx, p, false);
    set_flags(rdram, p, l.show_next, l.piece_active);
    MEM_W(p, PLAYER(score)) = 0;
    set_pieces(rdram, ctx, p, l.kind, l.next, l.shared, l.forced);
    empty_partner_queue(rdram, p);
    prepare_field(rdram, ctx, p, l);
    finish(rdram, p);
}

RECOMP_FUNC void demo_setup_17(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    Lesson l{true, 1, 1, 2, 2, 2, 2, Field::second, 16, keep, false, {}, {{16, 6}, {17, 6}}};
    restart(rdram, ctx, p, false);
    set_flags(rdram, p, l.show_next, l.piece_active);
    clear_match_objects(rdram);
    MEM_W(p, PLAYER(score)) = 0;
    set_pieces(rdram, ctx, p, l.kind, l.next, l.shared, l.forced);
    prepare_field(rdram, ctx, p, l);
    finish(rdram, p);
}

RECOMP_FUNC void demo_setup_18(uint8_t* rdram, recomp_context* ctx) {
    run_lesson(rdram, ctx, {true, 1, 1, 2, 2, 2, 2, Field::second, 16, keep, false, {}, {{16, 6}, {17, 6}}});
}

RECOMP_FUNC void demo_setup_19(uint8_t* rdram, recomp_context* ctx) {
    run_lesson(rdram, ctx,
               {true, 1, 1, 2, 2, 2, 2, Field::second, 14, keep, false, {},
                {{14, 6}, {14, 7}, {14, 8}, {14, 9}, {15, 8}, {16, 8}, {17, 6}}});
}

RECOMP_FUNC void demo_setup_20(uint8_t* rdram, recomp_context* ctx) {
    run_lesson(rdram, ctx, {true, 1, 1, 2, 6, 2, 2, Field::second, 16, keep, false, {}, {{16, 2}, {17, 6}}});
}

RECOMP_FUNC void demo_setup_21(uint8_t* rdram, recomp_context* ctx) {
    run_lesson(rdram, ctx,
               {true, 1, 1, 0, 5, 1, 5, Field::second, 5, keep, true, {}, {{5, 7}, {6, 3}, {7, 5}, {8, 1}}},
               [&](uint32_t p) {
                   column_holes(rdram, MEM_WU(p, PLAYER(field_copy)), 9, 9, 17);
                   MEM_BU(p, warn_count) = (uint8_t)(warn_threshold(rdram, p) - 2);
                   empty_partner_queue(rdram, p);
               });
}

RECOMP_FUNC void demo_setup_22(uint8_t* rdram, recomp_context* ctx) {
    run_lesson(rdram, ctx,
               {true, 1, 1, 3, 5, 2, keep, Field::none, keep, keep, false, {}, {}}, [&](uint32_t p) {
                   clear_match_objects(rdram);
                   prepare_field(rdram, ctx, p,
                                 {false, keep, keep, 0, 0, 0, keep, Field::second_cleared, 4, keep, true,
                                  {{1, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}}, {}});
                   column_holes(rdram, MEM_WU(p, PLAYER(field_copy)), 9, 4, 17);
               });
}
