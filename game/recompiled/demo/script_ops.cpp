// The demo script's handlers for input, timing, flow and presentation: taps
// on the scripted player's pad words, freezes and waits, jumps and loops, the
// curtain between lessons, and the popups, effects and sounds of the demo.
#include "demo/demo_state.h"
#include "graphics/game_objects.h"

using namespace zbc::game;
using namespace zbc::game::demo;

namespace {

uint8_t arg(const uint8_t* rdram, uint32_t p, int32_t n) {
    return MEM_BU(p, demo_p(n));
}

int8_t signed_arg(const uint8_t* rdram, uint32_t p, int32_t n) {
    return MEM_B(p, demo_p(n));
}

// Counts an operand byte down; true once it reaches 0.
bool count_down(uint8_t* rdram, uint32_t p, int32_t n) {
    uint8_t left = (uint8_t)(arg(rdram, p, n) - 1);
    MEM_BU(p, demo_p(n)) = left;
    return left == 0;
}

void set_pads(uint8_t* rdram, uint32_t p, uint16_t buttons) {
    MEM_HU(MEM_WU(p, PLAYER(pad_held)), 0) = buttons;
    MEM_HU(MEM_WU(p, PLAYER(pad_pressed)), 0) = buttons;
}

void show_piece(uint8_t* rdram, uint32_t p, uint8_t shown) {
    MEM_BU(p, PLAYER(show_next)) = shown;
    MEM_BU(p, PLAYER(piece_visible)) = shown;
}

void jump_if(uint8_t* rdram, uint32_t p, bool taken, int32_t offset_arg) {
    if (taken) {
        jump_by(rdram, p, signed_arg(rdram, p, offset_arg));
    }
    finish(rdram, p);
}

uint32_t match_object(uint32_t n) {
    return match_objects + n * match_object_size;
}

void fill_row(uint8_t* rdram, uint32_t field, int32_t r, uint8_t value) {
    for (int32_t c = 0; c < 10; c++) {
        MEM_BU(cell_at(field, r, c), 0) = value;
    }
}

// The effect object of the demo's guide arrows; the shifted kind sits over
// the other side's field when mirrored.
void place_effect(uint8_t* rdram, recomp_context* ctx, uint32_t p, bool shifted) {
    using graphics::FxObject;
    call_routine(fx_obj_alloc, rdram, ctx);
    uint32_t e = (uint32_t)ctx->r2;
    if (e != 0) {
        MEM_BU(e, FXOBJ(active)) = 1;
        MEM_B(e, FXOBJ(kind)) = 0;
        MEM_BU(e, 0x05) = 1;
        float x = (float)(2 * (int32_t)arg(rdram, p, 0));
        MEM_W(e, FXOBJ(owner)) = 1;
        float y = (float)(2 * (int32_t)arg(rdram, p, 1));
        int32_t angle = (int32_t)arg(rdram, p, 3) * 131070 / 360;
        if (MEM_BU(demo_mirror, 0) != 0) {
            x = shifted ? (float)((double)x - 170.0) : (float)(320.0 - (double)x);
            MEM_W(e, FXOBJ(owner)) = 0;
            if (shifted) {
                angle += 0x7FFF;
            }
        }
        recomp::guest_write_f32(rdram, e + FXOBJ(x), x);
        recomp::guest_write_f32(rdram, e + FXOBJ(y), y);
        MEM_W(e, 0x1C) = angle;
        MEM_W(e, 0x34) = 2 * (int32_t)arg(rdram, p, 2);
    }
    finish(rdram, p);
}

} // namespace

// Input.

RECOMP_FUNC void demo_op_tap(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    if (MEM_BU(play_freeze, 0) != 0) {
        return;
    }
    if (!count_down(rdram, p, 3)) {
        return;
    }
    MEM_BU(p, demo_p(3)) = arg(rdram, p, 2);
    uint32_t table = gameplay::side_of(rdram, p) != 0 ? taps_right : taps_left;
    set_pads(rdram, p, MEM_HU(table + (uint32_t)(2 * signed_arg(rdram, p, 0)), 0));
    if (count_down(rdram, p, 1)) {
        finish(rdram, p);
    }
}

RECOMP_FUNC void demo_op_drop_to_spawn(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    MEM_HU(MEM_WU(p, PLAYER(pad_held)), 0) = gameplay::button_down;
    if (MEM_W(p, PLAYER(ai_buttons)) == 0) {
        finish(rdram, p);
    }
}

RECOMP_FUNC void demo_op_drop_to_clear(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    MEM_HU(MEM_WU(p, PLAYER(pad_held)), 0) = gameplay::button_down;
    if (MEM_BU(p, clear_stage) > 8) {
        finish(rdram, p);
    }
}

RECOMP_FUNC void demo_op_keep_pad(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    MEM_BU(p, DEMO(demo_keep_pad)) = 1;
    finish(rdram, p);
}

RECOMP_FUNC void demo_op_clear_pad(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    MEM_BU(p, DEMO(demo_keep_pad)) = 0;
    finish(rdram, p);
}

// Freezes.

RECOMP_FUNC void demo_op_freeze_for(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    MEM_BU(play_freeze, 0) = 1;
    if (count_down(rdram, p, 0)) {
        finish(rdram, p);
        MEM_BU(play_freeze, 0) = 0;
    }
}

RECOMP_FUNC void demo_op_freeze_msg(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    MEM_BU(play_freeze, 0) = 1;
    if (MEM_BU(demo_msg_status, 0) == 2) {
        finish(rdram, p);
        MEM_BU(play_freeze, 0) = 0;
    }
}

RECOMP_FUNC void demo_op_freeze(uint8_t* rdram, recomp_context* ctx) {
    MEM_BU(play_freeze, 0) = 1;
    finish(rdram, arg0(ctx));
}

RECOMP_FUNC void demo_op_unfreeze(uint8_t* rdram, recomp_context* ctx) {
    MEM_BU(play_freeze, 0) = 0;
    finish(rdram, arg0(ctx));
}

// Waits.

RECOMP_FUNC void demo_op_hang_for(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    hold_piece(rdram, p);
    if (count_down(rdram, p, 0)) {
        finish(rdram, p);
    }
}

RECOMP_FUNC void demo_op_wait_attack(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    hold_piece(rdram, p);
    if (MEM_B(p, PLAYER(attack_head)) != MEM_B(p, PLAYER(attack_tail))) {
        show_piece(rdram, p, 1);
        finish(rdram, p);
    }
}

RECOMP_FUNC void demo_op_wait_partner(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    hold_piece(rdram, p);
    if (MEM_BU(partner_of(rdram, p), DEMO(demo_op)) == op_partner_ready) {
        show_piece(rdram, p, 1);
        finish(rdram, p);
    }
}

RECOMP_FUNC void demo_op_wait_msg_idle(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    hold_piece(rdram, p);
    if (MEM_BU(demo_msg_status, 0) == 0) {
        finish(rdram, p);
    }
}

RECOMP_FUNC void demo_op_wait_msg_done(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    hold_piece(rdram, p);
    if (MEM_BU(demo_msg_status, 0) == 2) {
        finish(rdram, p);
    }
}

RECOMP_FUNC void demo_op_wait_objects_gone(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    for (uint32_t n = 0; n < match_object_count; n++) {
        if (MEM_BU(match_object(n), 0) != 0) {
            return;
        }
    }
    finish(rdram, p);
}

RECOMP_FUNC void demo_op_wait_object_high(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    hold_piece(rdram, p);
    for (uint32_t n = 0; n < match_object_count; n++) {
        uint32_t o = match_object(n);
        if (MEM_BU(o, 0x00) != 0 && MEM_WU(o, 0x34) == p && (double)recomp::guest_read_f32(rdram, o + 0x14) < 120.0 &&
            MEM_B(o, 0x05) != 1) {
            finish(rdram, p);
            return;
        }
    }
}

RECOMP_FUNC void demo_op_wait_locked(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    if (MEM_W(p, PLAYER(lock_timer)) <= 0) {
        finish(rdram, p);
    }
}

RECOMP_FUNC void demo_op_wait_spawned(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    if (MEM_W(p, PLAYER(lock_timer)) > 0) {
        finish(rdram, p);
    }
}

RECOMP_FUNC void demo_op_hang(uint8_t* rdram, recomp_context* ctx) {
    hold_piece(rdram, arg0(ctx));
}

ZBC_EMPTY_ROUTINE(demo_op_idle)
ZBC_EMPTY_ROUTINE(demo_op_idle2)

// Flow.

RECOMP_FUNC void demo_op_nop(uint8_t* rdram, recomp_context* ctx) {
    finish(rdram, arg0(ctx));
}

RECOMP_FUNC void demo_op_jump(uint8_t* rdram, recomp_context* ctx) {
    jump_if(rdram, arg0(ctx), true, 0);
}

RECOMP_FUNC void demo_op_jump_if_at(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    bool at = signed_arg(rdram, p, 0) == MEM_W(p, PLAYER(column)) && signed_arg(rdram, p, 1) == MEM_W(p, PLAYER(row));
    jump_if(rdram, p, at, 2);
}

RECOMP_FUNC void demo_op_jump_if_bonus(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    jump_if(rdram, p, MEM_BU(p, bonus_flag) != 0, 0);
}

RECOMP_FUNC void demo_op_jump_if_streak(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    jump_if(rdram, p, MEM_BU(p, clear_streak) != 0, 0);
}

RECOMP_FUNC void demo_op_loop_set(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    MEM_BU(p, DEMO(demo_loop)) = arg(rdram, p, 0);
    finish(rdram, p);
}

RECOMP_FUNC void demo_op_loop_dec(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    MEM_BU(p, DEMO(demo_loop)) = (uint8_t)(MEM_BU(p, DEMO(demo_loop)) - 1);
    finish(rdram, p);
}

RECOMP_FUNC void demo_op_jump_if_loop(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    jump_if(rdram, p, MEM_B(p, DEMO(demo_loop)) == signed_arg(rdram, p, 0), 1);
}

RECOMP_FUNC void demo_op_set_partner(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t partner = partner_of(rdram, p);
    MEM_W(partner, DEMO(demo_pc)) = signed_arg(rdram, p, 0);
    MEM_BU(partner, DEMO(demo_op)) = 0;
    finish(rdram, p);
}

// Pieces.

RECOMP_FUNC void demo_op_force_next(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    MEM_BU(p, PLAYER(forced_next)) = arg(rdram, p, 0);
    finish(rdram, p);
}

RECOMP_FUNC void demo_op_clear_bonus(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    MEM_BU(p, bonus_flag) = 0;
    finish(rdram, p);
}

RECOMP_FUNC void demo_op_hide_piece(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    show_piece(rdram, p, 0);
    finish(rdram, p);
}

RECOMP_FUNC void demo_op_show_piece(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    show_piece(rdram, p, 1);
    finish(rdram, p);
}

RECOMP_FUNC void demo_op_clear_objects(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    for (uint32_t n = 0; n < match_object_count; n++) {
        MEM_W(match_object(n), 0) = 0;
    }
    MEM_W(p, PLAYER(score)) = 0;
    finish(rdram, p);
}

// The field between lessons.

RECOMP_FUNC void demo_op_curtain(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    MEM_BU(p, demo_p(3)) = 17;
    MEM_BU(p, DEMO(demo_op)) = op_curtain_step;
    MEM_BU(p, PLAYER(piece_visible)) = 0;
    MEM_BU(play_freeze, 0) = 1;
}

RECOMP_FUNC void demo_op_curtain_step(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    hold_piece(rdram, p);
    fill_row(rdram, gameplay::field_of(rdram, p), signed_arg(rdram, p, 3), curtain_cell);
    int8_t left = (int8_t)(signed_arg(rdram, p, 3) - 1);
    MEM_B(p, demo_p(3)) = left;
    if (left < 0) {
        finish(rdram, p);
    }
}

RECOMP_FUNC void demo_op_reveal(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    MEM_BU(p, demo_p(3)) = 17;
    MEM_BU(p, DEMO(demo_op)) = op_reveal_step;
}

RECOMP_FUNC void demo_op_reveal_step(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    hold_piece(rdram, p);
    int32_t r = signed_arg(rdram, p, 3);
    uint32_t field = gameplay::field_of(rdram, p);
    uint32_t second = MEM_WU(p, PLAYER(field_copy));
    for (int32_t c = 0; c < 10; c++) {
        MEM_BU(cell_at(field, r, c), 0) = MEM_BU(cell_at(second, r, c), 0);
    }
    int8_t left = (int8_t)(r - 1);
    MEM_B(p, demo_p(3)) = left;
    if (left < -6) {
        finish(rdram, p);
        MEM_BU(play_freeze, 0) = 0;
    }
}

// Presentation.

RECOMP_FUNC void demo_op_message(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    call_routine(actor_alloc, rdram, ctx, 0);
    uint32_t a = (uint32_t)ctx->r2;
    if (a != 0) {
        MEM_BU(a, ACTOR(active)) = 1;
        MEM_BU(a, ACTOR(kind)) = 38;
        MEM_W(a, ACTOR(param4)) = signed_arg(rdram, p, 0);
    }
    switch (signed_arg(rdram, p, 1)) {
    case 0:
        MEM_BU(p, DEMO(demo_op)) = op_message_wait_idle;
        break;
    case 1:
        MEM_BU(p, DEMO(demo_op)) = op_message_wait_done;
        break;
    case 2:
        finish(rdram, p);
        break;
    default:
        break;
    }
}

RECOMP_FUNC void demo_op_controller(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    call_routine(gfx_set_load, rdram, ctx, 3);
    MEM_HU(demo_attack_seq, 0) = 0;
    uint8_t side = arg(rdram, p, 0);
    if (MEM_BU(demo_mirror, 0) != 0) {
        side ^= 1;
    }
    for (int32_t part = 0; part < 5; part++) {
        call_routine(actor_alloc, rdram, ctx, 0);
        uint32_t a = (uint32_t)ctx->r2;
        if (a != 0) {
            MEM_BU(a, ACTOR(active)) = 1;
            MEM_BU(a, ACTOR(kind)) = 39;
            MEM_W(a, ACTOR(param0)) = part;
            MEM_W(a, ACTOR(param3)) = (int8_t)side;
        }
    }
    finish(rdram, p);
}

RECOMP_FUNC void demo_op_effect(uint8_t* rdram, recomp_context* ctx) {
    place_effect(rdram, ctx, arg0(ctx), false);
}

RECOMP_FUNC void demo_op_effect_shifted(uint8_t* rdram, recomp_context* ctx) {
    place_effect(rdram, ctx, arg0(ctx), true);
}

RECOMP_FUNC void demo_op_sound(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    gameplay::play_sound(rdram, ctx, (uint32_t)(int32_t)signed_arg(rdram, p, 0), gameplay::side_of(rdram, p));
    finish(rdram, p);
}

RECOMP_FUNC void demo_op_attack_seq_one(uint8_t* rdram, recomp_context* ctx) {
    MEM_HU(demo_attack_seq, 0) = 1;
    finish(rdram, arg0(ctx));
}

RECOMP_FUNC void demo_op_clock_to_minute(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint8_t frames = (uint8_t)(MEM_BU(clock_frames, 0) + 60);
    MEM_BU(clock_frames, 0) = frames;
    if (frames < 60) {
        return;
    }
    MEM_BU(clock_frames, 0) = 0;
    uint8_t seconds = (uint8_t)(MEM_BU(clock_seconds, 0) + 1);
    MEM_BU(clock_seconds, 0) = seconds;
    if (seconds == 60) {
        MEM_BU(clock_seconds, 0) = 0;
        MEM_BU(clock_minutes, 0) = (uint8_t)(MEM_BU(clock_minutes, 0) + 1);
        finish(rdram, p);
    }
}

RECOMP_FUNC void demo_op_win(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    MEM_BU(screen_phase, 0) = 6;
    MEM_BU(screen_step, 0) = 0;
    MEM_WU(match_winner, 0) = p;
    finish(rdram, p);
}
