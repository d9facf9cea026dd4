// Stage layers whose figures change their picture as they move: they drop in
// and walk off, descend on a signal and bounce, wait out a countdown and
// release a shower of fallers, or lead the show with a shaking figure that
// the followers copy. Each places its picture at the end of a call unless a
// state returns before.
#include "graphics/stage_layers/stage_layer.h"

using namespace zbc::game;
using namespace zbc::game::graphics;
using namespace zbc::game::graphics::stage_layers;

namespace {

constexpr uint32_t countdown_rects_kind21 = 0x8008177C, countdown_rects = 0x8008177D;
constexpr uint32_t leader_rects = 0x800817C4;

// The walkers: slot 5 walks left, every other slot right.
void walk_states(StageLayer& layer, uint32_t g1, uint32_t g2, int32_t turn_rect_left, int32_t turn_rect_right,
                 bool step_picture) {
    bool left = layer.slot() == 5;
    switch (layer.state()) {
    case 0:
        layer.drop_start();
        layer.set_state(1);
        break;
    case 1:
        if (layer.drop_on(ACTOR(param2))) {
            layer.next();
        }
        break;
    case 2:
        if (layer.grow(g1, g2)) {
            layer.next();
            layer.set_rect(left ? turn_rect_left : turn_rect_right);
        }
        break;
    case 3: {
        int32_t x = layer.x() + (left ? -1 : 1);
        layer.set_x(x);
        int32_t distance = x < 0 ? -x : x;
        if (step_picture && distance == 6) {
            layer.set_rect(left ? 5 : 6);
        }
        if (distance > 16) {
            layer.set_state(4);
        }
        break;
    }
    case 4: {
        int32_t y = layer.y() - 1;
        layer.set_y(y);
        if (y < -50) {
            layer.set_state(5);
        }
        break;
    }
    case 5:
        layer.free_actor();
        break;
    default:
        break;
    }
}

} // namespace

// A sheet picture that fades in once stage_cue is set. State 4 is the entry
// of a layer created directly in it: it rebuilds the layer showing rect 23.
RECOMP_FUNC void layer_fade_in_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    switch (layer.state()) {
    case 0:
        layer.sheet_setup();
        layer.set_alpha(0);
        layer.set_state(1);
        break;
    case 1:
        if (MEM_BU(stage_cue, 0) != 0) {
            layer.set_state(2);
        }
        break;
    case 2:
        if (layer.alpha() < 180) {
            layer.set_alpha(layer.alpha() + 10u);
        } else {
            layer.set_alpha(185);
            layer.set_state(3);
        }
        break;
    case 4:
        layer.set_state(3);
        layer.reset();
        layer.sheet_setup();
        layer.set_rect(23);
        break;
    default:
        break;
    }
    layer.place();
}

RECOMP_FUNC void layer_walk_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    walk_states(layer, 0x800ACFE0, 0x800ACFE8, 14, 15, true);
    layer.place();
}

// As the walk, with one picture all the way.
RECOMP_FUNC void layer_walk_out_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    walk_states(layer, 0x800AD0B0, 0x800AD0B8, 9, 10, false);
    layer.place();
}

// Descends from y 232 once stage_signal is 1, publishes 2 on arrival, then
// squashes and springs; kind 17 plays sounds, kind 18 changes its picture and
// releases a kind 19 layer.
RECOMP_FUNC void layer_descend_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    constexpr uint8_t sounding_kind = 17, releasing_kind = 18;
    static constexpr uint32_t squash[5] = {0x800AD1E8, 0x800AD1F0, 0x800AD1F8, 0x800AD200, 0x800AD208};
    static constexpr uint32_t spring[4] = {0x800AD210, 0x800AD218, 0x800AD220, 0x800AD228};
    switch (layer.state()) {
    case 0:
        layer.set_y(232);
        layer.set_h(232.0f);
        if (layer.signal() == 1) {
            layer.set_state(1);
            if (layer.kind() == sounding_kind) {
                layer.sound(21);
            }
        }
        break;
    case 1:
    case 2: {
        bool fast = layer.state() == 1;
        float h = (float)((double)layer.h() - layer.constant(fast ? 0x800AD1D8 : 0x800AD1E0));
        layer.set_h(h);
        int32_t y = TRUNC_W_S(h);
        layer.set_y(y);
        if (fast) {
            if (y <= 30) {
                layer.set_state(2);
            }
        } else if (y <= 8) {
            layer.set_state(3);
            layer.set_y(8);
            layer.set_signal(2);
            if (layer.kind() == sounding_kind) {
                layer.sound(28);
            }
        }
        break;
    }
    case 3:
        if (layer.squash(squash)) {
            layer.next();
        }
        break;
    case 4:
        if (layer.spring(spring)) {
            if (layer.kind() == releasing_kind) {
                layer.set_state(6);
                layer.set_countdown(4);
                layer.set_rect(10);
            } else {
                layer.set_state(5);
            }
            layer.set_h(0.0f);
        }
        break;
    case 5:
        if (layer.intro() == 1) {
            layer.free_actor();
        }
        break;
    case 6:
        if (layer.count_down()) {
            layer.set_state(5);
            layer.set_rect(11);
            layer.spawn(1, 19, false);
        }
        break;
    default:
        break;
    }
    layer.place();
}

// Waits 95 frames and plays the rects its kind chooses, ending the show's main
// part; kind 23 only shows its first picture. Kind 22 then releases the
// fifteen fallers that count their exits in stage_signal.
RECOMP_FUNC void layer_countdown_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    constexpr uint8_t first_list_kind = 21, releasing_kind = 22, vanishing_kind = 23;
    switch (layer.state()) {
    case 0:
        layer.set_state(1);
        layer.set_step(0);
        layer.set_countdown(95);
        break;
    case 1: {
        if (!layer.count_down()) {
            break;
        }
        if (layer.kind() == vanishing_kind) {
            layer.free_actor();
            return;
        }
        layer.set_countdown(8);
        uint32_t list = layer.kind() == first_list_kind ? countdown_rects_kind21 : countdown_rects;
        int32_t n = MEM_B(list + 2 * (uint32_t)layer.step(), 0);
        if (n == 0) {
            layer.set_state(2);
            layer.set_intro(1);
            return;
        }
        layer.set_rect(n);
        layer.set_step(layer.step() + 1);
        break;
    }
    case 2:
        layer.free_actor();
        layer.set_cue();
        if (layer.kind() == releasing_kind) {
            layer.sound(31);
            layer.set_signal(0);
            layer.spawn(15, 24, true);
        }
        break;
    default:
        break;
    }
    layer.place();
}

// The show's leader: the followers copy its scales. It shakes, bounces its
// scales to 1.0, and then by kind leaves (27), plays its rect list and ends
// the main part (28), or waits for stage_intro 1 (others; 26 leaves then).
RECOMP_FUNC void layer_leader_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    constexpr uint8_t waiting_kind = 26, leaving_kind = 27, playing_kind = 28;
    switch (layer.state()) {
    case 0:
        layer.set_countdown(40);
        layer.set_state(1);
        layer.set_sx(float_of_bits(0x3F333333)); // 0.7
        layer.set_sy(float_of_bits(0x3EB33333)); // 0.35
        MEM_W(stage_leader, 0) = (int32_t)layer.actor;
        break;
    case 1:
        if (layer.count_down()) {
            layer.set_countdown(30);
            layer.set_state(2);
        }
        break;
    case 2:
        layer.set_x((layer.countdown() & 4) != 0 ? 2 : 0);
        if (layer.count_down()) {
            layer.set_state(3);
        }
        break;
    case 3:
        layer.set_sy((float)((double)layer.sy() + layer.constant(0x800AD278)));
        layer.set_sx((float)((double)layer.sx() + layer.constant(0x800AD280)));
        if ((double)layer.sy() >= layer.constant(0x800AD288)) {
            layer.set_state(4);
        }
        break;
    case 4: {
        double d = layer.constant(0x800AD290);
        layer.set_sy((float)((double)layer.sy() - d));
        layer.set_sx((float)((double)layer.sx() - d));
        if ((double)layer.sy() <= layer.constant(0x800AD298)) {
            layer.set_state(5);
        }
        break;
    }
    case 5: {
        double d = layer.constant(0x800AD2A0);
        layer.set_sy((float)((double)layer.sy() + d));
        layer.set_sx((float)((double)layer.sx() + d));
        if ((double)layer.sy() >= layer.constant(0x800AD2A8)) {
            layer.set_scales(1.0f);
            if (layer.kind() == leaving_kind) {
                layer.free_actor();
            } else {
                layer.set_state(layer.kind() == playing_kind ? 7 : 6);
            }
        }
        break;
    }
    case 6:
        if (layer.intro() == 1) {
            if (layer.kind() == waiting_kind) {
                layer.free_actor();
            } else {
                layer.set_state(9);
                layer.set_draw_kind(draw_translucent);
                layer.set_alpha(255);
            }
        }
        break;
    case 7:
        layer.set_draw_kind(draw_translucent);
        layer.set_alpha(255);
        layer.set_countdown(5);
        layer.set_step(0);
        layer.set_state(8);
        break;
    case 8:
        if (layer.count_down()) {
            layer.set_countdown(5);
            int32_t n = MEM_B(leader_rects + (uint32_t)layer.step(), 0);
            if (n != 0) {
                layer.set_rect(n);
            } else {
                layer.set_state(9);
                layer.sound(64);
                layer.sound(30);
                layer.set_intro(1);
                layer.set_cue();
            }
            layer.set_step(layer.step() + 1);
        }
        break;
    case 9:
        if (layer.alpha() > 5) {
            layer.set_alpha(layer.alpha() - 5u);
        } else {
            layer.set_intro(0);
            layer.free_actor();
        }
        break;
    default:
        break;
    }
    layer.place();
}
