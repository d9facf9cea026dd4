// The picture screen: the five-picture spiral or the resting layers, shown
// for a fixed time before the next other screen; and the five translucent
// copies of the shared picture that spiral in onto the full-screen layers.
#include "screens/screens_state.h"

using namespace zbc::game;
using namespace zbc::game::screens;

namespace {

constexpr uint32_t segment_6_base = 0x800DC7DC;
constexpr uint32_t set_segment_6 = 0xBC001806;
constexpr uint32_t kseg0 = 0x80000000;

constexpr uint32_t hold_option = 0x801D2080, status_off = 0x801D2070;
constexpr int16_t picture_frames = 3000;
constexpr uint8_t next_screen = 10, closed_screen = 9;

constexpr uint32_t layer_base = 0x801D6AA0;
constexpr uint32_t bg_frame_x = 4, bg_frame_y = 12;
constexpr uint32_t first_spiral_layer = 2, spiral_items = 5;
constexpr uint32_t spiral_radius = 0x800CA210, spiral_angle = 0x800CA228, spiral_delay = 0x800CA240;
constexpr uint32_t radius_step = 0x800AECF0, angle_step = 0x800AECF8, angle_scale = 0x800AED00;
constexpr uint32_t vertical_factor = 0x800AED08;
constexpr float start_radius = 256.0f;
constexpr int32_t delay_between_items = 5;

constexpr uint32_t layer(uint32_t n) {
    return layer_base + 112 * n;
}

void segment_6_set(uint8_t* rdram) {
    append_command(rdram, set_segment_6, MEM_WU(segment_6_base, 0) - kseg0);
}

float call_float(uint8_t* rdram, recomp_context* ctx, recomp_func_t* routine, float x) {
    ctx->f12.fl = x;
    routine(rdram, ctx);
    return ctx->f0.fl;
}

} // namespace

RECOMP_FUNC void picture_screen_step(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    segment_6_set(rdram);
    switch (MEM_B(sub_screen_id, 0)) {
    case 0:
        func_8005702C(rdram, ctx);
        func_80057098(rdram, ctx);
        break;
    case 1:
        func_80057098(rdram, ctx);
        break;
    case 2:
        screen_bg3_queue(rdram, ctx);
        break;
    default:
        break;
    }
    int16_t left = MEM_H(other_screen_timer, 0);
    MEM_H(other_screen_timer, 0) = (int16_t)(left - 1);
    if (left == 1) {
        if (MEM_BU(hold_option, 0) == 0 || MEM_BU(status_off, 0) != 0) {
            MEM_BU(other_screen_id, 0) = next_screen;
            call_routine(wipe_step_fast, rdram, ctx, 3);
            MEM_BU(left_for_records, 0) = 1;
        }
        MEM_H(other_screen_timer, 0) = picture_frames;
    }
}

RECOMP_FUNC void picture_screen_close(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    segment_6_set(rdram);
    screen_bg3_queue(rdram, ctx);
    wipe_draw(rdram, ctx);
    if (wipe_done(rdram, ctx, 0)) {
        MEM_BU(other_screen_id, 0) = closed_screen;
        MEM_BU(screen_phase, 0) = 0;
    }
}

RECOMP_FUNC void func_8005702C(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    MEM_BU(sub_screen_id, 0) = (uint8_t)(MEM_BU(sub_screen_id, 0) + 1);
    for (uint32_t i = 0; i < spiral_items; i++) {
        set_guest_f32(rdram, spiral_radius + 4 * i, start_radius);
        set_guest_f32(rdram, spiral_angle + 4 * i, 0.0f);
        MEM_W(spiral_delay + 4 * i, 0) = delay_between_items * (int32_t)i;
    }
}

RECOMP_FUNC void func_80057098(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    call_routine(bg_object_queue, rdram, ctx, layer(0));
    call_routine(bg_object_queue, rdram, ctx, layer(1));
    for (uint32_t i = 0; i < spiral_items; i++) {
        call_routine(spiral_step, rdram, ctx, i);
    }
    // A waiting item is not drawn yet.
    for (uint32_t i = spiral_items; i-- > 0;) {
        if (MEM_W(spiral_delay + 4 * i, 0) == 0) {
            call_routine(bg_object_queue, rdram, ctx, layer(first_spiral_layer + i));
        }
    }
}

// The item's position comes from the radius and angle it has just stepped
// to: the resting test looks at the new radius, and placing the picture from
// the previous values would leave a last step that still lies off its rest.
RECOMP_FUNC void spiral_step(uint8_t* rdram, recomp_context* ctx) {
    uint32_t i = arg0(ctx);
    GuestFrame frame(ctx, 0x20);
    uint32_t delay_at = spiral_delay + 4 * i;
    int32_t delay = sub32(MEM_W(delay_at, 0), 1);
    MEM_W(delay_at, 0) = delay;
    if (delay > 0) {
        return;
    }
    MEM_W(delay_at, 0) = 0;
    uint32_t radius_at = spiral_radius + 4 * i, angle_at = spiral_angle + 4 * i;
    float radius = (float)((double)guest_f32(rdram, radius_at) - guest_f64(rdram, radius_step));
    float angle = (float)((double)guest_f32(rdram, angle_at) + guest_f64(rdram, angle_step));
    set_guest_f32(rdram, radius_at, radius);
    set_guest_f32(rdram, angle_at, angle);
    float turn = (float)((double)angle * guest_f64(rdram, angle_scale));
    float c = call_float(rdram, ctx, game_cosf, turn);
    float s = call_float(rdram, ctx, game_sinf, turn);
    s = (float)((double)s * guest_f64(rdram, vertical_factor));
    uint32_t record = layer(first_spiral_layer + i);
    if (radius > 0.0f) {
        MEM_H(record, bg_frame_x) = (int16_t)mul32(TRUNC_W_S(radius * c), 4);
        MEM_H(record, bg_frame_y) = (int16_t)mul32(TRUNC_W_S(s * radius), 4);
    } else {
        set_guest_f32(rdram, radius_at, 0.0f);
        MEM_H(record, bg_frame_x) = 0;
        MEM_H(record, bg_frame_y) = 0;
        if (i == spiral_items - 1) {
            MEM_BU(sub_screen_id, 0) = (uint8_t)(MEM_BU(sub_screen_id, 0) + 1);
        }
    }
}
