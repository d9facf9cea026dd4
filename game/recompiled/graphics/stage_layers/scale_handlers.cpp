// Stage layers that animate by their scales, offsets and alpha only, never
// changing their rect: pictures that drop in, grow, fall and land with a
// shake, squash and stretch, bounce, or wait on the show's signals before
// they leave. Each places its picture at the end of every call.
#include <cstdio>

#include "graphics/stage_layers/stage_layer.h"
#include "recomp/guest_memory.h"

using namespace zbc::game;
using namespace zbc::game::graphics;
using namespace zbc::game::graphics::stage_layers;

namespace {

constexpr uint32_t on_y = ACTOR(param2), on_countdown = ACTOR(anim_gate);

// The pop layers' hidden drop and fall on the countdown word, with the
// picture held at its place while it grows.
void pop_states(StageLayer& layer, uint32_t g1, uint32_t g2, uint32_t f, bool spawns) {
    switch (layer.state()) {
    case 0:
        layer.sheet_setup();
        layer.set_scales(float_of_bits(0x3F333333)); // 0.7
        layer.set_y(0);
        layer.set_x(0);
        layer.set_countdown(-160);
        layer.set_state(1);
        break;
    case 1:
        if (layer.drop_on(on_countdown)) {
            layer.next();
        }
        break;
    case 2:
        if (layer.grow(g1, g2)) {
            layer.next();
            layer.set_fall(0.0f);
        }
        break;
    case 3:
        if (layer.fall_on(f, on_countdown)) {
            layer.set_state(4);
            if (spawns) {
                layer.spawn(3, 7, true);
            }
        }
        break;
    default:
        break;
    }
}

// Drop start, drop, growth, fall and landing, then the squash cycle in
// states 4 to 7; true on the call that ends the cycle.
bool drop_and_squash(StageLayer& layer, uint32_t g1, uint32_t g2, uint32_t f, const uint32_t (&q)[4]) {
    switch (layer.state()) {
    case 1:
        if (layer.drop_on(on_y)) {
            layer.next();
        }
        return false;
    case 2:
        if (layer.grow(g1, g2)) {
            layer.next();
            layer.set_fall(0.0f);
        }
        return false;
    case 3:
        if (layer.fall_on(f, on_y)) {
            layer.visible_landing();
        }
        return false;
    case 4:
    case 5:
    case 6:
    case 7:
        layer.squash_cycle(4, q);
        return layer.state() == 8;
    default:
        return false;
    }
}

} // namespace

// Copies the scales of the show's leader once there is one.
RECOMP_FUNC void layer_follow_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    switch (layer.state()) {
    case 0:
        layer.sheet_setup();
        MEM_W(stage_leader, 0) = 0;
        layer.set_state(1);
        break;
    case 1:
        if (MEM_WU(stage_leader, 0) != 0) {
            layer.set_state(2);
        }
        break;
    case 2: {
        // The leader must be a live layer record; the game reads it untested,
        // and only a word outside guest memory is refused.
        uint32_t leader = MEM_WU(stage_leader, 0);
        if (!recomp::guest_range_usable(leader + ACTOR(scale_x), 8)) {
            char text[80];
            std::snprintf(text, sizeof(text), "stage leader 0x%08X lies outside guest memory", leader);
            oslayer::fatal_guest_data_error(text, leader, __FILE__, __LINE__, "layer_follow_run");
        }
        MEM_W(layer.actor, ACTOR(scale_x)) = MEM_W(leader, ACTOR(scale_x));
        MEM_W(layer.actor, ACTOR(scale_y)) = MEM_W(leader, ACTOR(scale_y));
        break;
    }
    default:
        break;
    }
    layer.place();
}

// Grows with stage_signal, which it starts at -230 and which another layer
// runs up to 0.
RECOMP_FUNC void layer_grow_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    switch (layer.state()) {
    case 0:
        layer.sheet_setup();
        layer.set_scales(0.5f);
        layer.set_signal(-230);
        layer.set_state(1);
        break;
    case 1: {
        float s = (float)((double)(layer.signal() + 230) * layer.constant(0x800ACF28) + layer.constant(0x800ACF30));
        layer.set_scales(s);
        if (layer.signal() == 0) {
            layer.set_scales(1.0f);
            layer.set_state(2);
        }
        break;
    }
    default:
        break;
    }
    layer.place();
}

RECOMP_FUNC void layer_sheet_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    if (layer.state() == 0) {
        layer.sheet_setup();
        layer.set_state(1);
    }
    layer.place();
}

RECOMP_FUNC void layer_drop_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    static constexpr uint32_t squash[4] = {0x800ACF78, 0x800ACF80, 0x800ACF88, 0x800ACF90};
    switch (layer.state()) {
    case 0:
        layer.drop_start();
        layer.set_state(1);
        break;
    case 8:
        if (layer.intro() == 1) {
            layer.free_actor();
        }
        break;
    default:
        drop_and_squash(layer, 0x800ACF60, 0x800ACF68, 0x800ACF70, squash);
        break;
    }
    layer.place();
}

RECOMP_FUNC void layer_pop_spawn_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    pop_states(layer, 0x800ACFB0, 0x800ACFB8, 0x800ACFC0, true);
    layer.place();
}

RECOMP_FUNC void layer_pop_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    pop_states(layer, 0x800AD080, 0x800AD088, 0x800AD090, false);
    layer.place();
}

// As the drop, drawn translucent; after the squash it blinks out.
RECOMP_FUNC void layer_drop_blink_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    static constexpr uint32_t squash[4] = {0x800AD048, 0x800AD050, 0x800AD058, 0x800AD060};
    switch (layer.state()) {
    case 0:
        layer.drop_start();
        layer.set_draw_kind(draw_translucent);
        layer.set_alpha(255);
        layer.set_state(1);
        break;
    case 8:
        layer.alpha_down_below(100);
        break;
    case 9:
        layer.alpha_up_to(201);
        break;
    case 10:
    case 12:
        layer.alpha_down_below(50);
        break;
    case 11:
    case 13:
        layer.alpha_up_to(101);
        break;
    case 14:
        layer.fade_out_by_10();
        break;
    default:
        if (drop_and_squash(layer, 0x800AD030, 0x800AD038, 0x800AD040, squash) && layer.slot() == 2) {
            layer.spawn(5, 40, true);
        }
        break;
    }
    layer.place();
}

// Waits, drops 4 pixels a frame with stage_signal following its y, lands,
// widens and narrows back; kind 12 splits into kinds 13 and 14 instead.
RECOMP_FUNC void layer_lander_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    constexpr uint8_t splitting_kind = 12;
    switch (layer.state()) {
    case 0:
        layer.set_countdown(40);
        layer.set_y(-230);
        layer.set_state(1);
        break;
    case 1:
        if (layer.count_down()) {
            layer.set_state(2);
        }
        break;
    case 2: {
        int32_t y = layer.y() + 4;
        layer.set_y(y);
        if (y >= 0) {
            layer.set_y(0);
            layer.set_state(3);
            layer.sound(landing_sound);
        }
        layer.set_signal(layer.y());
        break;
    }
    case 3:
    case 4: {
        bool first = layer.state() == 3;
        double d = layer.constant(first ? 0x800AD110 : 0x800AD120);
        layer.set_sx((float)((double)layer.sx() + d));
        layer.set_sy((float)((double)layer.sy() - d));
        if ((double)layer.sx() >= layer.constant(first ? 0x800AD118 : 0x800AD128)) {
            layer.next();
        }
        break;
    }
    case 5: {
        double d = layer.constant(0x800AD130);
        layer.set_sx((float)((double)layer.sx() - d));
        layer.set_sy((float)((double)layer.sy() + d));
        if (layer.kind() == splitting_kind && (double)layer.sx() <= layer.constant(0x800AD138)) {
            layer.spawn(2, 13, false, true);
            layer.free_actor();
            return;
        }
        if ((double)layer.sx() <= layer.constant(0x800AD140)) {
            layer.set_scales(1.0f);
            layer.set_state(6);
            layer.set_cue();
        }
        break;
    }
    case 6:
        if (layer.intro() == 0) {
            layer.free_actor();
        }
        break;
    default:
        break;
    }
    layer.place();
}

// Stands squashed-ready at y 8 until stage_signal is 2, then squashes and
// springs back.
RECOMP_FUNC void layer_bounce_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    static constexpr uint32_t squash[5] = {0x800AD170, 0x800AD178, 0x800AD180, 0x800AD188, 0x800AD190};
    static constexpr uint32_t spring[4] = {0x800AD198, 0x800AD1A0, 0x800AD1A8, 0x800AD1B0};
    switch (layer.state()) {
    case 0:
        layer.set_y(8);
        layer.set_h(8.0f);
        layer.set_signal(0);
        layer.set_state(1);
        break;
    case 1:
        if (layer.signal() == 2) {
            layer.set_state(2);
        }
        break;
    case 2:
        if (layer.squash(squash)) {
            layer.next();
        }
        break;
    case 3:
        if (layer.spring(spring)) {
            layer.next();
        }
        break;
    case 4:
        if (layer.intro() == 1) {
            layer.free_actor();
        }
        break;
    default:
        break;
    }
    layer.place();
}

// Two waits, then stage_signal 1 for the layers that descend on it; kind 29
// slides down meanwhile and kind 31 jumps out of the way at signal 2.
RECOMP_FUNC void layer_timer_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    constexpr uint8_t sliding_kind = 29, moving_kind = 31;
    switch (layer.state()) {
    case 0:
        layer.set_draw_kind(draw_translucent);
        layer.set_alpha(255);
        layer.set_countdown(30);
        layer.set_state(1);
        layer.set_layer(layer.kind() == moving_kind ? 1 : 3);
        break;
    case 1:
        if (layer.count_down()) {
            layer.set_countdown(8);
            layer.set_state(2);
        }
        break;
    case 2:
        if (layer.kind() == sliding_kind) {
            layer.set_y(layer.y() + 1);
        }
        if (layer.count_down()) {
            layer.set_state(3);
            layer.set_signal(1);
        }
        break;
    case 3:
        if (layer.signal() == 2 && layer.kind() == moving_kind) {
            layer.set_y(100);
        }
        if (layer.intro() == 1) {
            layer.set_state(4);
        }
        break;
    case 4:
        layer.fade_out_by_10();
        break;
    default:
        break;
    }
    layer.place();
}
