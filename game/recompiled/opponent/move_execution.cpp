// How the computer opponent plays its plan: it steers the piece sideways and
// turns it in the target column through an emulated pad, then decides each
// frame whether to soft-drop, hard-drop or wait, from the attacks on their way
// and the pieces to come.
#include <cstdlib>

#include "opponent/opponent_state.h"

using namespace zbc::game;
using namespace zbc::game::gameplay;
using namespace zbc::game::opponent;

namespace {


// The match objects, as far as the opponent reads them.
constexpr uint32_t match_objects = 0x801D7BD0;
constexpr uint32_t match_object_count = 24;
constexpr uint32_t match_object_size = 104;
constexpr int32_t object_active = 0x00;
constexpr int32_t object_state = 0x01;
constexpr int32_t object_x = 0x10;
constexpr int32_t object_player = 0x34;
// An attack counts as flying at the player until it passes this x on its
// way across the screen.
constexpr double flying_limit_left_side = 206.0;
constexpr double flying_limit_right_side = 114.0;

constexpr uint32_t soft_drop = button_down;

// Only these match rules turn a hard drop into a soft drop.
constexpr uint8_t last_soft_only_rule = 2;

// Special pieces that never hurry the drop when they were the last attack.
bool calm_attack_item(uint8_t kind) {
    return kind == 32 || kind == 33 || kind == 34;
}

constexpr uint8_t planning_done = 4;

bool attack_ring_empty(const uint8_t* rdram, uint32_t p) {
    return MEM_B(p, PLAYER(attack_head)) == MEM_B(p, PLAYER(attack_tail));
}

// The ring indices' distance as plain numbers, without wrapping.
int32_t attack_ring_spread(const uint8_t* rdram, uint32_t p) {
    return std::abs(MEM_B(p, PLAYER(attack_head)) - MEM_B(p, PLAYER(attack_tail)));
}

// The button that turns the piece toward a target rotation: rotation 3 is
// one step down from 0, 1 and 2 are reached stepping up.
uint32_t rotate_button(const uint8_t* rdram, uint32_t p, int32_t target) {
    switch (target) {
    case 1:
    case 2:
        return MEM_HU(p, PLAYER(rotate_cw_mask));
    case 3:
        return MEM_HU(p, PLAYER(rotate_ccw_mask));
    default:
        return 0;
    }
}

bool call_answers(const recomp_context* ctx) {
    return (uint32_t)ctx->r2 == 1;
}

// The piece is at its target: how it comes down in this frame.
uint32_t drop_decision(uint8_t* rdram, recomp_context* ctx, uint32_t p) {
    MEM_BU(p, OPPONENT(cpu_in_place)) = 1;
    if (MEM_BU(p, OPPONENT(cpu_stage)) > planning_done) {
        call_routine(cpu_check_surface, rdram, ctx, p);
    }

    // Alone on the screen: wait for the look-ahead, then just drop.
    uint32_t opponent = MEM_WU(p, PLAYER(opponent));
    if (MEM_B(opponent, PLAYER(state)) == 0) {
        return MEM_W(cpu_look_pending, 0) != 0 ? 0 : soft_drop;
    }

    uint32_t hard_drop = MEM_HU(p, PLAYER(hard_drop_mask));
    bool clears_rows = MEM_B(p, OPPONENT(cpu_target_lines)) != 0;

    call_routine(cpu_attack_flying, rdram, ctx, p);
    if (call_answers(ctx) && clears_rows) {
        return hard_drop;
    }
    // The slot before the tail, even when the ring is empty.
    int32_t last = (MEM_B(p, PLAYER(attack_tail)) + 15) & 15;
    if (calm_attack_item(MEM_BU(p + PLAYER(attack_items) + (uint32_t)last, 0) & kind_mask)) {
        return soft_drop;
    }
    ctx->r4 = reg32(p);
    attack_incoming(rdram, ctx);
    if (call_answers(ctx) && clears_rows && attack_ring_spread(rdram, p) <= 4) {
        MEM_BU(p, PLAYER(forced_next)) = 0;
        return 0;
    }
    if (attack_ring_spread(rdram, p) > 4) {
        return soft_drop;
    }
    if ((MEM_BU(shared_next_kind, 0) & kind_mask) == 0 && attack_ring_empty(rdram, p)) {
        game_rand(rdram, ctx);
        return (int32_t)ctx->r2 % 32 > 19 ? 0 : hard_drop;
    }
    if (!attack_ring_empty(rdram, opponent) && MEM_B(p, OPPONENT(cpu_target_lines)) == 1) {
        MEM_BU(p, PLAYER(forced_next)) = 0;
        return 0;
    }
    return soft_drop;
}

// The column heights of work field 0: 18 less the row of the first filled
// cell, 0 for an empty column.
void column_heights(const uint8_t* rdram, int32_t (&heights)[playable_columns]) {
    uint32_t field = work_field(rdram, 0);
    for (int32_t c = 0; c < playable_columns; c++) {
        int32_t r = top_row;
        while (r <= bottom_row && MEM_BU(field, visible_offset(r, c)) == 0) {
            r++;
        }
        heights[c] = 18 - r;
    }
}

constexpr int32_t inner_step = 6;
constexpr int32_t edge_step = 8;

bool surface_uneven(const int32_t (&h)[playable_columns]) {
    for (int32_t c = 1; c < playable_columns - 1; c++) {
        if (std::abs(h[c] - h[c - 1]) >= inner_step && std::abs(h[c] - h[c + 1]) >= inner_step) {
            return true;
        }
    }
    return std::abs(h[0] - h[1]) >= edge_step || std::abs(h[8] - h[9]) >= edge_step;
}

} // namespace

namespace zbc::game::opponent {

void steer_and_press(uint8_t* rdram, recomp_context* ctx, uint32_t p) {
    int32_t target_rot = MEM_B(p, OPPONENT(cpu_target_rot));
    if (target_rot != -1) {
        int32_t target_col = MEM_B(p, OPPONENT(cpu_target_col));
        int32_t column = MEM_W(p, PLAYER(column));
        bool turned = MEM_BU(p, PLAYER(rotation)) == target_rot;
        uint32_t word = 0;
        if (target_col != column) {
            // Moving sideways turns only when the way was found blocked.
            if (MEM_W(p, PLAYER(blocked_dir)) != 0 && !turned) {
                MEM_W(p, PLAYER(blocked_dir)) = 0;
                word = MEM_HU(p, PLAYER(rotate_cw_mask));
            }
            word |= target_col < column ? button_left : button_right;
        } else if (!turned) {
            word = rotate_button(rdram, p, target_rot);
        } else {
            word = drop_decision(rdram, ctx, p);
        }
        MEM_WU(p, PLAYER(ai_buttons)) = word;
    }

    uint16_t pad = (uint16_t)MEM_WU(p, PLAYER(ai_buttons));
    uint32_t pressed = MEM_WU(p, PLAYER(pad_pressed));
    uint32_t held = MEM_WU(p, PLAYER(pad_held));
    MEM_HU(held, 0) = pad;
    MEM_HU(pressed, 0) = pad;
    if (MEM_BU(play_mode, 0) <= last_soft_only_rule && pad == MEM_HU(p, PLAYER(hard_drop_mask))) {
        MEM_HU(pressed, 0) = soft_drop;
        MEM_HU(held, 0) = soft_drop;
    }
}

} // namespace zbc::game::opponent

RECOMP_FUNC void cpu_check_surface(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    if (MEM_BU(p, PLAYER(forced_next)) != 0) {
        return;
    }
    int32_t heights[playable_columns];
    column_heights(rdram, heights);
    // Ask for kind 0 as the next shared piece.
    if (surface_uneven(heights) && attack_ring_empty(rdram, p)) {
        MEM_BU(p, PLAYER(forced_next)) = 1;
    }
}

RECOMP_FUNC void cpu_attack_flying(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    bool right_side = (MEM_BU(p, PLAYER(flags)) & flag_right_side) != 0;
    for (uint32_t i = 0; i < match_object_count; i++) {
        uint32_t object = match_objects + match_object_size * i;
        uint8_t state = MEM_BU(object, object_state);
        if (MEM_BU(object, object_active) == 0 || (state != 1 && state != 2) ||
            MEM_WU(object, object_player) != p) {
            continue;
        }
        double x = recomp::guest_read_f32(rdram, object + object_x);
        if (right_side ? x > flying_limit_right_side : x < flying_limit_left_side) {
            set_result(ctx, 1);
            return;
        }
    }
    set_result(ctx, 0);
}
