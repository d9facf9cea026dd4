// The buttons a computer player presses: the per-frame entries of the two
// planner families, the steering that carries a chosen placement out, and
// the profile fit, which chooses and steers in one routine.
#include "gameplay/computer_player.h"

using namespace zbc::game;
using namespace zbc::game::gameplay;

namespace {

constexpr uint32_t balanced_routines = 0x800822F0;
constexpr uint32_t well_builder_routines = 0x80082310;
constexpr int8_t state_control = 1;
constexpr int32_t deep_well = 3;
constexpr uint32_t cmp_not_equal_vram = 0x8001F7FC;

enum class Family { balanced, well_builder };

void dispatch(uint8_t* rdram, recomp_context* ctx, uint32_t routines) {
    GuestFrame frame(ctx, 0x18);
    uint32_t p = arg0(ctx);
    if (MEM_B(p, PLAYER(state)) != state_control) {
        return;
    }
    uint32_t routine = MEM_WU(routines + 4u * MEM_BU(p, PLAYER(ai_state)), 0);
    ctx->r4 = reg32(p);
    LOOKUP_FUNC(routine)(rdram, ctx);
    write_pads(rdram, p, (uint16_t)MEM_WU(p, PLAYER(ai_buttons)));
}

// The level-3 planner of the alternative table holds its piece back more.
bool level_three_special(const uint8_t* rdram) {
    return MEM_BU(computer_table_option, 0) != 0 && MEM_BU(computer_table_index, 0) == 3;
}

void steer(uint8_t* rdram, recomp_context* ctx, Family family) {
    GuestFrame frame(ctx, 0x20);
    uint32_t p = arg0(ctx);
    int8_t target_rotation = MEM_B(p, PLAYER(ai_target_rot));
    if (target_rotation == -1) {
        return;
    }
    uint32_t buttons = 0;
    MEM_WU(p, PLAYER(ai_buttons)) = 0;
    int32_t column = MEM_W(p, PLAYER(column));
    int32_t target = MEM_B(p, PLAYER(ai_target_x));
    bool rotation_wrong = target_rotation != (int8_t)MEM_BU(p, PLAYER(rotation));
    uint32_t rotate = MEM_HU(p, PLAYER(rotate_cw_mask));
    uint32_t opponent = MEM_WU(p, PLAYER(opponent));
    if (target == column) {
        uint32_t b = rotation_wrong ? rotate : 0;
        MEM_WU(p, PLAYER(ai_buttons)) = b;
        if (MEM_B(opponent, PLAYER(state)) == 0) {
            MEM_WU(p, PLAYER(ai_buttons)) = b | button_down;
            return;
        }
        bool waits_for_attacks = family == Family::balanced || level_three_special(rdram);
        if (waits_for_attacks) {
            call_routine(attack_incoming, rdram, ctx, p);
            // Rows this placement would clear are kept for the attack on its way.
            if ((uint32_t)ctx->r2 == 1 && MEM_B(p, PLAYER(ai_pick_rows)) != 0) {
                return;
            }
        }
        bool queue_empty = MEM_B(p, PLAYER(attack_head)) == MEM_B(p, PLAYER(attack_tail));
        if (MEM_B(p, PLAYER(ai_pick_well)) > deep_well && (MEM_BU(p, PLAYER(next_kind)) & 0x7F) != 0 &&
            MEM_B(p, PLAYER(kind)) != 0 && queue_empty) {
            if (MEM_BU(shared_next_kind, 0) == 0 && !rotation_wrong) {
                MEM_WU(p, PLAYER(ai_buttons)) = b | MEM_HU(p, PLAYER(hard_drop_mask));
                return;
            }
            // The opponent's next piece becomes the bar that fills the well;
            // the piece waits over the well for it.
            MEM_BU(opponent, PLAYER(forced_next)) = 1;
            if (family == Family::balanced || level_three_special(rdram)) {
                return;
            }
        }
        MEM_WU(p, PLAYER(ai_buttons)) = b | button_down;
        return;
    }
    uint32_t direction = target < column ? button_left : button_right;
    if (MEM_W(p, PLAYER(blocked_dir)) != 0 && rotation_wrong) {
        // Blocked sideways: turn first, which may free the way.
        buttons = rotate;
        MEM_W(p, PLAYER(blocked_dir)) = 0;
    } else {
        buttons = direction;
    }
    MEM_WU(p, PLAYER(ai_buttons)) = buttons;
}

} // namespace

RECOMP_FUNC void ai_a_dispatch(uint8_t* rdram, recomp_context* ctx) {
    dispatch(rdram, ctx, balanced_routines);
}

RECOMP_FUNC void ai_b_dispatch(uint8_t* rdram, recomp_context* ctx) {
    dispatch(rdram, ctx, well_builder_routines);
}

RECOMP_FUNC void ai_a_steer(uint8_t* rdram, recomp_context* ctx) {
    steer(rdram, ctx, Family::balanced);
}

RECOMP_FUNC void ai_b_steer(uint8_t* rdram, recomp_context* ctx) {
    steer(rdram, ctx, Family::well_builder);
}

namespace {

constexpr int32_t fit_evaluated = PLAYER(ai_target_x);
constexpr int32_t fit_best_rotation = PLAYER(ai_state);
constexpr int32_t fit_best_column = PLAYER(ai_pick_well);

// Every rotation at every column: the deepest place where the piece's
// underside matches the surface step for step (later candidates win ties).
void find_fit(uint8_t* rdram, recomp_context* ctx, uint32_t p, uint32_t bottom, uint32_t surface) {
    MEM_B(p, fit_best_rotation) = -1;
    int32_t best_depth = 0;
    for (int32_t turn = 0; turn < 4; turn++) {
        int32_t width = measure(piece_width, rdram, ctx, p);
        measure(piece_left_offset, rdram, ctx, p);
        call_routine(piece_bottom_profile, rdram, ctx, p, 0, bottom);
        for (int32_t c = 0; c <= playable_columns - width; c++) {
            int32_t depth = measure(field_surface_profile, rdram, ctx, p, (uint32_t)c, (uint32_t)width, surface);
            call_routine(profile_compare, rdram, ctx, surface, bottom, (uint32_t)width, cmp_not_equal_vram);
            if ((uint32_t)ctx->r2 == 1 && depth >= best_depth) {
                best_depth = depth;
                MEM_B(p, fit_best_column) = (int8_t)c;
                MEM_B(p, fit_best_rotation) = (int8_t)MEM_BU(p, PLAYER(rotation));
            }
        }
        MEM_BU(p, PLAYER(rotation)) = (uint8_t)((MEM_BU(p, PLAYER(rotation)) + 1) & 3);
    }
}

} // namespace

RECOMP_FUNC void ai_profile_fit(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x58);
    uint32_t p = arg0(ctx);
    uint32_t bottom = frame.sp() + 0x18;
    uint32_t surface = frame.sp() + 0x30;
    uint8_t saved = 0;
    if (MEM_BU(p, fit_evaluated) == 0) {
        saved = MEM_BU(p, PLAYER(rotation));
        MEM_BU(p, fit_evaluated) = 1;
        find_fit(rdram, ctx, p, bottom, surface);
        MEM_BU(p, PLAYER(rotation)) = saved;
    }
    int8_t best_rotation = MEM_B(p, fit_best_rotation);
    uint32_t buttons;
    if (best_rotation == -1 || best_rotation == (int8_t)MEM_BU(p, PLAYER(rotation))) {
        // Without a fit, later frames write rotation 0: saved is only kept on the first.
        MEM_BU(p, PLAYER(rotation)) = best_rotation == -1 ? saved : (uint8_t)best_rotation;
        int32_t width = measure(piece_width, rdram, ctx, p);
        int32_t left = measure(piece_left_offset, rdram, ctx, p);
        int32_t best_column = MEM_B(p, fit_best_column);
        int32_t target = best_column + left + (best_column == playable_columns + 1 - width ? 1 : 2);
        int32_t column = MEM_W(p, PLAYER(column));
        buttons = target == column ? button_down : (target < column ? button_left : button_right);
        if ((MEM_W(p, PLAYER(blocked_dir)) & (button_left | button_right)) != 0) {
            buttons |= button_down;
        }
    } else {
        buttons = MEM_HU(p, PLAYER(rotate_cw_mask));
    }
    MEM_WU(p, PLAYER(ai_buttons)) = buttons;
    write_pads(rdram, p, (uint16_t)buttons);
}
