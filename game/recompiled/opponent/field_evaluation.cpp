// The computer opponent's judgement: the score of a field, the adjustments of
// a placement's score, the kept well, and the saturating sum of a placement's
// score and its look-ahead.
#include "opponent/opponent_state.h"

using namespace zbc::game;
using namespace zbc::game::gameplay;
using namespace zbc::game::opponent;

namespace {

constexpr int32_t score_limit = 30000;
constexpr int32_t hole_cost = 45;
constexpr int32_t empty_column_top = 18;

int32_t clamp_score(int32_t score) {
    return score > score_limit ? score_limit : (score < -score_limit ? -score_limit : score);
}

bool filled(const uint8_t* rdram, uint32_t field, int32_t r, int32_t c) {
    return MEM_BU(field, visible_offset(r, c)) != 0;
}

// The row of the first filled cell of a column from the top, 18 when the
// column is empty.
int32_t column_top(const uint8_t* rdram, uint32_t field, int32_t c) {
    int32_t r = top_row;
    while (r <= bottom_row && !filled(rdram, field, r, c)) {
        r++;
    }
    return r;
}

// What a filled cell of the spawn area costs: rows 0 and 1, columns 3 to 6.
constexpr int32_t spawn_first_column = 3;
constexpr int32_t spawn_cost[2][4] = {{-1000, -2500, -2000, -1000}, {-100, -250, -200, -100}};

// Kinds 30 to 33 are the special pieces.
bool is_special(int32_t kind) {
    return kind >= 30 && kind <= 33;
}
constexpr int32_t last_well_kind = 30;

constexpr int32_t well_level = 4;
constexpr int32_t well_height = 6;
constexpr int32_t covered_well_cost = 10000;

} // namespace

RECOMP_FUNC void cpu_field_eval(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t field = work_field(rdram, arg1(ctx));
    int32_t heights[playable_columns];
    int32_t holes = 0;
    int32_t max_height = 0;
    for (int32_t c = 0; c < playable_columns; c++) {
        int32_t top = column_top(rdram, field, c);
        heights[c] = empty_column_top - top;
        for (int32_t r = top + 1; r <= bottom_row; r++) {
            holes += filled(rdram, field, r, c) ? 0 : 1;
        }
        if (heights[c] > max_height) {
            max_height = heights[c];
        }
    }
    MEM_B(p, OPPONENT(cpu_max_height)) = (int8_t)max_height;
    MEM_W(p, OPPONENT(cpu_holes)) = holes;

    int32_t score = -hole_cost * holes;
    for (int32_t c = 1; c < playable_columns; c++) {
        int32_t step = heights[c] > heights[c - 1] ? heights[c] - heights[c - 1] : heights[c - 1] - heights[c];
        score += MEM_H(cpu_step_penalty, 2 * step);
    }

    int32_t spawn = 0;
    for (int32_t r = 0; r < 2; r++) {
        for (int32_t k = 0; k < 4; k++) {
            if (filled(rdram, field, r, spawn_first_column + k)) {
                spawn += spawn_cost[r][k];
            }
        }
    }
    MEM_BU(p, OPPONENT(cpu_spawn_blocked)) = spawn != 0 ? 1 : 0;
    set_result(ctx, (uint32_t)clamp_score(score + spawn));
}

RECOMP_FUNC void cpu_find_well(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    // The first plan after the controller's set-up takes the left column
    // without looking.
    if (MEM_B(p, OPPONENT(cpu_well_col)) == -1) {
        MEM_B(p, OPPONENT(cpu_well_col)) = 0;
        MEM_B(p, OPPONENT(cpu_well_top)) = (int8_t)empty_column_top;
        return;
    }
    uint32_t field = work_field(rdram, 0);
    int32_t well = 0;
    int32_t well_top = column_top(rdram, field, 0);
    for (int32_t c = 1; c < playable_columns; c++) {
        int32_t top = column_top(rdram, field, c);
        if (top > well_top) {
            well = c;
            well_top = top;
        }
    }
    MEM_B(p, OPPONENT(cpu_well_col)) = (int8_t)well;
    MEM_B(p, OPPONENT(cpu_well_top)) = (int8_t)well_top;
}

RECOMP_FUNC void cpu_well_covered(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t field = work_field(rdram, arg1(ctx));
    int32_t well = MEM_B(p, OPPONENT(cpu_well_col));
    int32_t well_top = MEM_B(p, OPPONENT(cpu_well_top));
    bool covered = false;
    for (int32_t r = top_row; well >= 0 && r < well_top && !covered; r++) {
        covered = filled(rdram, field, r, well);
    }
    set_result(ctx, covered ? 1 : 0);
}

RECOMP_FUNC void cpu_adjust_score(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t candidate = arg1(ctx);
    bool completed = arg2(ctx) != 0;
    uint32_t result_field = arg3(ctx);
    int32_t current = piece_kind(rdram, p);
    int32_t next = MEM_BU(p, PLAYER(next_kind)) & kind_mask;
    int32_t lines = MEM_BU(candidate, CANDIDATE(lines));
    int32_t max_height = MEM_B(p, OPPONENT(cpu_max_height));
    bool both_special = is_special(current) && is_special(next);

    int32_t score = MEM_H(candidate, CANDIDATE(score));
    if (completed) {
        if (both_special) {
            score += 50 * lines + 3000;
        } else if (max_height >= 18) {
            score += 1000 * lines + 3000 - 10 * max_height;
        }
    } else if (both_special) {
        score -= 1000 + 100 * max_height;
    }

    if (MEM_BU(p, OPPONENT(cpu_spawn_blocked)) == 0 && current <= last_well_kind && next <= last_well_kind) {
        bool keeps_well = MEM_W(p, PLAYER(average_height)) <= well_height && MEM_BU(cpu_level, 0) == well_level;
        if (!keeps_well) {
            call_routine(cpu_attack_span, rdram, ctx, p);
            keeps_well = (uint32_t)ctx->r2 != 0;
        }
        if (keeps_well && lines < 3) {
            call_routine(cpu_well_covered, rdram, ctx, p, result_field);
            if ((uint32_t)ctx->r2 != 0) {
                score -= covered_well_cost;
            }
        }
    }
    MEM_H(candidate, CANDIDATE(score)) = (int16_t)score;
}

// The game walks the attack ring here and keeps nothing of the walk; the
// answer is always 0. The walk is left out: on a ring index outside 0..15 it
// would never meet the tail.
RECOMP_FUNC void cpu_attack_span(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    set_result(ctx, 0);
}

RECOMP_FUNC void cpu_add_clamped(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    int32_t a = (int32_t)arg0(ctx);
    int32_t b = (int32_t)arg1(ctx);
    auto sum = [&] { return (int32_t)((uint32_t)a + (uint32_t)b); };
    if (sum() > score_limit) {
        if (a > score_limit) {
            a = 20000;
        }
        do {
            b >>= 1;
        } while (sum() > score_limit);
    } else if (sum() < -score_limit) {
        if (a < -score_limit) {
            a = -20000;
        }
        do {
            b >>= 1;
            // A first value of exactly -30000 stays below the limit however
            // far the second is halved: it stops at -1.
            if (b == -1 && sum() < -score_limit) {
                set_result(ctx, (uint32_t)-score_limit);
                return;
            }
        } while (sum() < -score_limit);
    }
    set_result(ctx, (uint32_t)(int32_t)(int16_t)sum());
}
