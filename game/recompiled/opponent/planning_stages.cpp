// The planning stages the computer opponent spreads over the frames of a
// piece: rating the piece in play, the look-ahead over the next piece, the plan
// for the next piece, and its own look-ahead over the piece after that.
#include "opponent/opponent_state.h"

using namespace zbc::game;
using namespace zbc::game::gameplay;
using namespace zbc::game::opponent;

namespace {

constexpr int32_t score_limit = 30000;

enum Stage : uint8_t { stage_rate = 1, stage_look = 2, stage_next = 3, stage_next_look = 4, stage_done = 5 };

// What a cleared row is worth: a placement of the piece in play or of the
// next piece chooses at once on four rows and counts the attack it answers; a
// follow-up placement of the look-ahead only counts big clears.
enum class Bonus { placement, follow_up };

// How a rating takes its drop back out of the base field: the area under the
// piece, or first the rows around it as well.
enum class Undo { area, rows_and_area };

struct Rating {
    uint32_t base;
    uint32_t undo_source;
    uint32_t removal;
    Undo undo;
    Bonus bonus;
    // The word a four-row clear clears.
    uint32_t pending;
};

constexpr Rating rate_in_play{1, 0, 2, Undo::area, Bonus::placement, cpu_look_pending};
constexpr Rating rate_follow_up{1, 4, 2, Undo::area, Bonus::follow_up, 0};
constexpr Rating rate_next{1, 4, 2, Undo::area, Bonus::placement, cpu_next_look_pending};
constexpr Rating rate_third{2, 4, 3, Undo::rows_and_area, Bonus::follow_up, 0};

int32_t result(const recomp_context* ctx) {
    return (int32_t)ctx->r2;
}

bool attack_ring_empty(const uint8_t* rdram, uint32_t p) {
    return MEM_B(p, PLAYER(attack_head)) == MEM_B(p, PLAYER(attack_tail));
}

// The kind of the special piece at the head of the attack ring.
int32_t attack_ring_kind(const uint8_t* rdram, uint32_t p) {
    int32_t head = MEM_B(p, PLAYER(attack_head));
    return (MEM_BU(p + PLAYER(attack_items) + head, 0) & kind_mask) - 1;
}

// Plays one listed placement into the base field, scores the field it leaves
// and takes the drop back out.
void rate(uint8_t* rdram, recomp_context* ctx, uint32_t p, uint32_t candidate, int32_t start_row,
          const Rating& how) {
    MEM_W(p, PLAYER(column)) = MEM_B(candidate, CANDIDATE(col));
    MEM_BU(p, PLAYER(rotation)) = MEM_BU(candidate, CANDIDATE(rot));
    MEM_W(p, PLAYER(row)) = start_row;
    MEM_WU(p, PLAYER(field)) = work_field(rdram, how.base);

    call_routine(cpu_drop_write, rdram, ctx, p, how.base);
    int32_t rest = MEM_W(p, PLAYER(row));
    call_routine(cpu_mark_full_rows, rdram, ctx, how.base, (uint32_t)(rest - 2), (uint32_t)(rest + 2));
    int32_t lines = result(ctx);
    MEM_BU(candidate, CANDIDATE(lines)) = (uint8_t)lines;

    int32_t score;
    if (lines > 0) {
        call_routine(cpu_remove_full_rows, rdram, ctx, how.removal, how.base);
        call_routine(cpu_field_eval, rdram, ctx, p, how.removal);
        score = result(ctx);
        call_routine(cpu_adjust_score, rdram, ctx, p, candidate, 1, how.removal);
        if (how.bonus == Bonus::placement) {
            if (lines >= 4) {
                score += 3000 + 50 * lines;
                MEM_W(how.pending, 0) = 0;
            }
            bool answers_attack = !attack_ring_empty(rdram, p);
            if (answers_attack) {
                score += 50 * lines + 100;
            }
            MEM_BU(candidate, CANDIDATE(attack)) = answers_attack ? 1 : 0;
        } else if (lines > 3) {
            score += 50 * lines + 10000;
        }
    } else {
        call_routine(cpu_field_eval, rdram, ctx, p, how.base);
        score = result(ctx);
        call_routine(cpu_adjust_score, rdram, ctx, p, candidate, 0, how.base);
    }

    int32_t total = MEM_H(candidate, CANDIDATE(score)) + score;
    total = total > score_limit ? score_limit : (total < -score_limit ? -score_limit : total);
    MEM_H(candidate, CANDIDATE(score)) = (int16_t)total;

    if (how.undo == Undo::rows_and_area) {
        call_routine(cpu_copy_rows, rdram, ctx, how.base, how.undo_source, (uint32_t)(rest - 2),
                     (uint32_t)(rest + 2));
    }
    call_routine(cpu_copy_piece_area, rdram, ctx, p, how.base, how.undo_source);
}

void rate_all(uint8_t* rdram, recomp_context* ctx, uint32_t p, uint32_t list, int32_t count, int32_t start_row,
              const Rating& how) {
    for (int32_t k = 0; k < count; k++) {
        rate(rdram, ctx, p, list + 8 * (uint32_t)k, start_row, how);
    }
}

// The entry with the highest score (or combined score), the earliest of
// equal ones; a list of fewer than two entries gives entry 0.
uint32_t best_entry(const uint8_t* rdram, uint32_t list, int32_t count, int32_t field) {
    uint32_t best = list;
    for (int32_t k = 1; k < count; k++) {
        uint32_t entry = list + 8 * (uint32_t)k;
        if (MEM_H(entry, field) > MEM_H(best, field)) {
            best = entry;
        }
    }
    return best;
}

// cpu_choice and cpu_next_choice are only halfword aligned: byte copies.
void copy_candidate(uint8_t* rdram, uint32_t to, uint32_t from) {
    for (int32_t i = 0; i < (int32_t)sizeof(CpuCandidate); i++) {
        MEM_BU(to, i) = MEM_BU(from, i);
    }
}

void choose_for_piece_in_play(uint8_t* rdram, uint32_t p, uint32_t entry) {
    MEM_B(p, OPPONENT(cpu_target_rot)) = (int8_t)MEM_BU(entry, CANDIDATE(rot));
    MEM_B(p, OPPONENT(cpu_target_col)) = MEM_B(entry, CANDIDATE(col));
    MEM_B(p, OPPONENT(cpu_target_lines)) = (int8_t)MEM_BU(entry, CANDIDATE(lines));
    copy_candidate(rdram, cpu_choice, entry);
}

// Every placement's own score and its look-ahead, summed into the look field.
void combine_scores(uint8_t* rdram, recomp_context* ctx, uint32_t list, int32_t count) {
    for (int32_t k = 0; k < count; k++) {
        uint32_t entry = list + 8 * (uint32_t)k;
        call_routine(cpu_add_clamped, rdram, ctx, (uint32_t)(int32_t)MEM_H(entry, CANDIDATE(score)),
                     (uint32_t)(int32_t)MEM_H(entry, CANDIDATE(look)));
        MEM_H(entry, CANDIDATE(look)) = (int16_t)result(ctx);
    }
}

// A placement after which the following piece has no placement at all is
// worth what one after which every follow-up scores the minimum is worth.
constexpr int16_t look_without_follow_up = -score_limit / 2;

int16_t half_best_follow_up(const uint8_t* rdram) {
    int32_t count = MEM_W(cpu_cand_count, 0);
    if (count <= 0) {
        return look_without_follow_up;
    }
    return (int16_t)(MEM_H(best_entry(rdram, cpu_cands2, count, CANDIDATE(score)), CANDIDATE(score)) / 2);
}

// The piece as the player has it, while the stages try other pieces.
struct SavedPiece {
    uint8_t kind;
    uint32_t shapes;
    int32_t x;
    int32_t y;
    uint8_t rotation;
};

SavedPiece save_piece(const uint8_t* rdram, uint32_t p) {
    return {MEM_BU(p, PLAYER(kind)), MEM_WU(p, PLAYER(shape_table)), MEM_W(p, PLAYER(column)),
            MEM_W(p, PLAYER(row)), MEM_BU(p, PLAYER(rotation))};
}

void restore_piece(uint8_t* rdram, uint32_t p, const SavedPiece& saved) {
    MEM_BU(p, PLAYER(kind)) = saved.kind;
    MEM_WU(p, PLAYER(shape_table)) = saved.shapes;
    MEM_W(p, PLAYER(column)) = saved.x;
    MEM_W(p, PLAYER(row)) = saved.y;
    MEM_BU(p, PLAYER(rotation)) = saved.rotation;
    MEM_WU(p, PLAYER(field)) = work_field(rdram, 0);
    MEM_WU(p, PLAYER(field_copy)) = work_field(rdram, 1);
}

// Puts a piece of the given kind at its spawn place; returns the spawn row.
int32_t spawn_piece(uint8_t* rdram, recomp_context* ctx, uint32_t p, uint8_t kind, uint32_t shapes) {
    MEM_BU(p, PLAYER(kind)) = kind;
    MEM_WU(p, PLAYER(shape_table)) = shapes;
    ctx->r4 = reg32(p);
    spawn_column(rdram, ctx);
    MEM_W(p, PLAYER(column)) = result(ctx) + 4;
    ctx->r4 = reg32(p);
    spawn_row(rdram, ctx);
    int32_t row = result(ctx);
    MEM_W(p, PLAYER(row)) = row;
    MEM_BU(p, PLAYER(rotation)) = 0;
    return row;
}

uint8_t next_kind_of(const uint8_t* rdram, uint32_t p) {
    return MEM_BU(p, PLAYER(next_kind)) & kind_mask;
}

void set_stage(uint8_t* rdram, uint32_t p, Stage stage) {
    MEM_BU(p, OPPONENT(cpu_stage)) = stage;
}

} // namespace

RECOMP_FUNC void cpu_stage_rate(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t p = arg0(ctx);
    SavedPiece saved = save_piece(rdram, p);
    int32_t count = MEM_W(cpu_cand_count, 0);
    MEM_W(cpu_look_index, 0) = 0;
    MEM_W(cpu_look_pending, 0) = 1;
    MEM_W(cpu_look_count, 0) = count;

    rate_all(rdram, ctx, p, cpu_cands, count, saved.y, rate_in_play);
    restore_piece(rdram, p, saved);

    // A piece with no placement gets no target and simply falls; nothing is
    // planned for the next one either.
    if (count <= 0) {
        MEM_W(cpu_look_pending, 0) = 0;
        set_stage(rdram, p, stage_done);
        return;
    }
    if (MEM_W(cpu_look_pending, 0) == 0 || MEM_BU(p, OPPONENT(cpu_danger)) != 0) {
        choose_for_piece_in_play(rdram, p, best_entry(rdram, cpu_cands, count, CANDIDATE(score)));
        set_stage(rdram, p, stage_next);
    } else {
        set_stage(rdram, p, stage_look);
    }
}

RECOMP_FUNC void cpu_stage_look(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t p = arg0(ctx);
    int32_t count = MEM_W(cpu_look_count, 0);
    int32_t index = MEM_W(cpu_look_index, 0);

    if (MEM_W(cpu_look_pending, 0) != 0 && index != count) {
        uint32_t entry = cpu_cands + 8 * (uint32_t)index;
        call_routine(cpu_simulate, rdram, ctx, p, entry, 1, 0);
        SavedPiece saved = save_piece(rdram, p);
        int32_t spawn_row = spawn_piece(rdram, ctx, p, next_kind_of(rdram, p), MEM_WU(p, PLAYER(next_shape_table)));
        call_routine(cpu_list_placements, rdram, ctx, p, cpu_cands2, 1);
        rate_all(rdram, ctx, p, cpu_cands2, MEM_W(cpu_cand_count, 0), spawn_row, rate_follow_up);
        restore_piece(rdram, p, saved);
        MEM_H(entry, CANDIDATE(look)) = half_best_follow_up(rdram);

        MEM_W(cpu_look_index, 0) = index + 1;
        if (index + 1 == count) {
            MEM_W(cpu_look_pending, 0) = 0;
            set_stage(rdram, p, stage_next);
        }
    }

    if (MEM_W(cpu_look_pending, 0) == 0) {
        combine_scores(rdram, ctx, cpu_cands, count);
        choose_for_piece_in_play(rdram, p, best_entry(rdram, cpu_cands, count, CANDIDATE(look)));
    }
}

RECOMP_FUNC void cpu_stage_next(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t p = arg0(ctx);
    call_routine(cpu_simulate, rdram, ctx, p, cpu_choice, 1, 0);

    SavedPiece saved = save_piece(rdram, p);
    uint32_t next_shapes = MEM_WU(p, PLAYER(next_shape_table));
    int32_t spawn_row = spawn_piece(rdram, ctx, p, next_kind_of(rdram, p), next_shapes);
    call_routine(cpu_list_placements, rdram, ctx, p, cpu_cands, 1);
    int32_t count = MEM_W(cpu_cand_count, 0);
    MEM_W(cpu_look_index, 0) = 0;
    MEM_W(cpu_next_look_pending, 0) = 1;
    MEM_W(cpu_look_count, 0) = count;

    MEM_WU(cpu_next_shapes, 0) = next_shapes;
    MEM_BU(cpu_next_kind, 0) = MEM_BU(p, PLAYER(kind));
    // The piece after next is the shared one, unless the attack ring hands
    // out a special piece first.
    if (attack_ring_empty(rdram, p)) {
        MEM_WU(cpu_third_shapes, 0) = normal_shapes;
        MEM_BU(cpu_third_kind, 0) = MEM_BU(shared_next_kind, 0) & kind_mask;
    } else {
        MEM_WU(cpu_third_shapes, 0) = special_shapes;
        MEM_BU(cpu_third_kind, 0) = (uint8_t)attack_ring_kind(rdram, p);
    }

    rate_all(rdram, ctx, p, cpu_cands, count, spawn_row, rate_next);
    restore_piece(rdram, p, saved);

    // A next piece with no placement leaves its plan unfinished, so the next
    // stage 0 plans afresh.
    if (count <= 0) {
        set_stage(rdram, p, stage_done);
        return;
    }
    if (MEM_W(cpu_next_look_pending, 0) == 0) {
        copy_candidate(rdram, cpu_next_choice, best_entry(rdram, cpu_cands, count, CANDIDATE(score)));
        set_stage(rdram, p, stage_done);
    } else {
        set_stage(rdram, p, stage_next_look);
    }
}

RECOMP_FUNC void cpu_stage_next_look(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t p = arg0(ctx);

    // The piece after next may have changed since stage 3: the other player
    // took the shared piece, or the attack ring filled or emptied.
    bool ring_empty = attack_ring_empty(rdram, p);
    uint8_t shared = MEM_BU(shared_next_kind, 0);
    uint8_t ring_kind = (uint8_t)attack_ring_kind(rdram, p);
    uint32_t third_shapes = MEM_WU(cpu_third_shapes, 0);
    uint8_t third_kind = MEM_BU(cpu_third_kind, 0);
    bool restart = false;
    if (third_shapes == normal_shapes) {
        if (!ring_empty) {
            MEM_WU(cpu_third_shapes, 0) = special_shapes;
            third_kind = ring_kind;
            restart = true;
        } else if (third_kind != (shared & kind_mask)) {
            third_kind = shared;
            restart = true;
        }
    } else if (third_shapes == special_shapes) {
        if (ring_empty) {
            MEM_WU(cpu_third_shapes, 0) = normal_shapes;
            third_kind = shared;
            restart = true;
        } else if (third_kind != (ring_kind & kind_mask)) {
            // Compared as it is kept: an item 0 would otherwise differ from
            // its own masked kind in every frame and restart for ever.
            third_kind = ring_kind;
            restart = true;
        }
    }
    if (restart) {
        MEM_W(cpu_look_index, 0) = 0;
    }
    MEM_BU(cpu_third_kind, 0) = third_kind & kind_mask;

    int32_t count = MEM_W(cpu_look_count, 0);
    int32_t index = MEM_W(cpu_look_index, 0);
    if (MEM_W(cpu_next_look_pending, 0) != 0 && index != count) {
        uint32_t entry = cpu_cands + 8 * (uint32_t)index;
        SavedPiece saved = save_piece(rdram, p);
        spawn_piece(rdram, ctx, p, MEM_BU(cpu_next_kind, 0), MEM_WU(cpu_next_shapes, 0));
        call_routine(cpu_simulate, rdram, ctx, p, entry, 2, 1);
        int32_t spawn_row =
            spawn_piece(rdram, ctx, p, MEM_BU(cpu_third_kind, 0), MEM_WU(cpu_third_shapes, 0));
        call_routine(cpu_list_placements, rdram, ctx, p, cpu_cands2, 2);
        rate_all(rdram, ctx, p, cpu_cands2, MEM_W(cpu_cand_count, 0), spawn_row, rate_third);
        restore_piece(rdram, p, saved);
        MEM_H(entry, CANDIDATE(look)) = half_best_follow_up(rdram);

        MEM_W(cpu_look_index, 0) = index + 1;
        if (index + 1 == count) {
            MEM_W(cpu_next_look_pending, 0) = 0;
            set_stage(rdram, p, stage_done);
        }
    }

    if (MEM_W(cpu_next_look_pending, 0) == 0) {
        combine_scores(rdram, ctx, cpu_cands, count);
        copy_candidate(rdram, cpu_next_choice, best_entry(rdram, cpu_cands, count, CANDIDATE(look)));
    }
}
