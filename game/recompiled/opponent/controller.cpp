// The planning computer opponent's per-frame routine: sets the player up
// once, makes or takes the plan of a new piece, runs one planning stage, and
// steers through the emulated pad.
#include "opponent/opponent_state.h"

using namespace zbc::game;
using namespace zbc::game::gameplay;
using namespace zbc::game::opponent;

namespace {

// A field this tall makes a new plan chosen without look-ahead.
constexpr int32_t danger_height = 14;

uint32_t side(const uint8_t* rdram, uint32_t p) {
    return MEM_BU(p, PLAYER(flags)) & flag_right_side;
}

bool attack_ring_empty(const uint8_t* rdram, uint32_t p) {
    return MEM_B(p, PLAYER(attack_head)) == MEM_B(p, PLAYER(attack_tail));
}

// The plan stored for the next piece holds when that piece is the one in
// play, the piece after it is the one the plan looked at, nothing has grown
// more urgent, and the plan was finished.
bool stored_plan_holds(const uint8_t* rdram, uint32_t p) {
    if (MEM_BU(p, OPPONENT(cpu_in_place)) != 1) {
        return false;
    }
    if ((MEM_BU(p, PLAYER(kind)) & kind_mask) != MEM_BU(cpu_next_kind, 0) ||
        MEM_WU(p, PLAYER(shape_table)) != MEM_WU(cpu_next_shapes, 0) ||
        (MEM_BU(p, PLAYER(next_kind)) & kind_mask) != MEM_BU(cpu_third_kind, 0) ||
        MEM_WU(p, PLAYER(next_shape_table)) != MEM_WU(cpu_third_shapes, 0)) {
        return false;
    }
    if ((int32_t)MEM_BU(p, PLAYER(meter)) < (int32_t)MEM_B(p, OPPONENT(cpu_warn_seen))) {
        return false;
    }
    if (MEM_BU(cpu_next_choice, CANDIDATE(attack)) == 1 && attack_ring_empty(rdram, p)) {
        return false;
    }
    return MEM_W(cpu_next_look_pending, 0) == 0;
}

void copy_whole_field(uint8_t* rdram, uint32_t to, uint32_t from) {
    for (int32_t i = 0; i < (int32_t)sizeof(Playfield); i++) {
        MEM_BU(to, i) = MEM_BU(from, i);
    }
}

// The first call after a piece is put in play.
void stage_start(uint8_t* rdram, recomp_context* ctx, uint32_t p) {
    if (MEM_BU(cpu_fields_reload, 0) != 0) {
        MEM_BU(cpu_fields_reload, 0) = 0;
        uint32_t field = MEM_WU(p, PLAYER(field));
        for (uint32_t k = 0; k < 3; k++) {
            copy_whole_field(rdram, cpu_scratch_fields + k * scratch_field_size, field);
        }
    }
    uint32_t s = side(rdram, p);
    MEM_WU(cpu_fields, 0) = own_fields[s];
    MEM_WU(cpu_fields, 4) = second_fields[s];
    for (uint32_t k = 0; k < 3; k++) {
        MEM_WU(cpu_fields, 8 + 4 * (int32_t)k) = cpu_scratch_fields + k * scratch_field_size;
    }

    MEM_B(p, OPPONENT(cpu_target_lines)) = 0;
    call_routine(cpu_find_well, rdram, ctx, p);
    call_routine(cpu_field_eval, rdram, ctx, p, 0);

    bool new_plan = true;
    if (MEM_B(p, OPPONENT(cpu_max_height)) > danger_height) {
        MEM_BU(p, OPPONENT(cpu_danger)) = 1;
    } else {
        MEM_BU(p, OPPONENT(cpu_danger)) = 0;
        new_plan = !stored_plan_holds(rdram, p);
    }

    if (new_plan) {
        call_routine(cpu_copy_rows, rdram, ctx, 1, 0, (uint32_t)top_row, (uint32_t)bottom_row);
        call_routine(cpu_list_placements, rdram, ctx, p, cpu_cands, 1);
        MEM_B(p, OPPONENT(cpu_target_rot)) = -1;
        MEM_BU(p, OPPONENT(cpu_stage)) = 1;
    } else {
        for (int32_t i = 0; i < (int32_t)sizeof(CpuCandidate); i++) {
            MEM_BU(cpu_choice, i) = MEM_BU(cpu_next_choice, i);
        }
        MEM_B(p, OPPONENT(cpu_target_col)) = MEM_B(cpu_choice, CANDIDATE(col));
        MEM_B(p, OPPONENT(cpu_target_rot)) = (int8_t)MEM_BU(cpu_choice, CANDIDATE(rot));
        MEM_B(p, OPPONENT(cpu_target_lines)) = (int8_t)MEM_BU(cpu_choice, CANDIDATE(lines));
        MEM_BU(p, OPPONENT(cpu_stage)) = 3;
        MEM_W(cpu_next_look_pending, 0) = 1;
    }
    MEM_BU(p, OPPONENT(cpu_in_place)) = 0;
    MEM_B(p, OPPONENT(cpu_warn_seen)) = (int8_t)MEM_BU(p, PLAYER(meter));
}

} // namespace

RECOMP_FUNC void cpu_control(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t p = arg0(ctx);
    uint32_t s = side(rdram, p);

    if (MEM_BU(p, OPPONENT(ctrl_state)) == 0) {
        MEM_WU(p, PLAYER(field)) = own_fields[s];
        ctx->r4 = reg32(p);
        field_reset(rdram, ctx);
        MEM_B(p, OPPONENT(cpu_well_col)) = -1;
        MEM_B(p, OPPONENT(cpu_well_top)) = 0;
        MEM_BU(p, OPPONENT(ctrl_state)) = 1;
    }

    switch (MEM_BU(p, OPPONENT(cpu_stage))) {
    case 0:
        stage_start(rdram, ctx, p);
        break;
    case 1:
        call_routine(cpu_stage_rate, rdram, ctx, p);
        break;
    case 2:
        call_routine(cpu_stage_look, rdram, ctx, p);
        break;
    case 3:
        call_routine(cpu_stage_next, rdram, ctx, p);
        break;
    case 4:
        call_routine(cpu_stage_next_look, rdram, ctx, p);
        break;
    default:
        break;
    }

    steer_and_press(rdram, ctx, p);

    // The game puts back the first two entries of the work-field table; they
    // are this side's buffers once its stage 0 has run. The side's buffers
    // are written directly, so that a player is never left on the other
    // side's fields, or on none before its first plan.
    MEM_WU(p, PLAYER(field)) = own_fields[s];
    MEM_WU(p, PLAYER(field_copy)) = second_fields[s];
}
