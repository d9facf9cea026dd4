// A stage layer as its handler sees it: the actor's fields under the names
// the layer handlers give them, the shared signal words of the opening show,
// and the motion steps that recur from handler to handler.
#pragma once

#include <cstdint>
#include <cstring>

#include "graphics/sprite_list.h"
#include "graphics/stage_data.h"

namespace zbc::game::graphics::stage_layers {

// The signals of the opening show, shared by cooperating layers and the
// match flow.
constexpr uint32_t stage_intro = 0x801D7B87;
constexpr uint32_t stage_cue = 0x801D5585;
constexpr uint32_t stage_signal = 0x801D558E;
constexpr uint32_t stage_leader = 0x801D5590;
constexpr uint32_t bg_shake_timer = 0x801D89E4;

constexpr uint32_t stage_sheet = 0x80150260, stage_sheet_tlut = 0x80150A60;
constexpr uint32_t stage_sheet_sizes = 0x80081714;
constexpr uint32_t stage_bg_image = 0x80173A40, stage_bg_tlut = 0x801D1018;

constexpr uint8_t draw_copy = 0, draw_opaque = 1, draw_translucent = 2;
constexpr uint32_t landing_sound = 37;
constexpr int32_t landing_shake_frames = 30;

inline float float_of_bits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

inline uint32_t bits_of_float(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The layer in a0 of a handler's call.
class StageLayer {
public:
    StageLayer(uint8_t* rdram, recomp_context* ctx) : rdram(rdram), ctx(ctx), actor(arg0(ctx)) {}

    uint8_t* const rdram;
    recomp_context* const ctx;
    const uint32_t actor;

    uint8_t state() const { return MEM_BU(actor, ACTOR(state)); }
    void set_state(uint32_t value) { MEM_BU(actor, ACTOR(state)) = (uint8_t)value; }
    void next() { set_state(state() + 1u); }
    uint8_t kind() const { return MEM_BU(actor, ACTOR(kind)); }
    int32_t side() const { return MEM_W(actor, ACTOR(param0)); }
    int32_t slot() const { return MEM_W(actor, ACTOR(param1)); }

    int32_t x() const { return MEM_W(actor, ACTOR(param3)); }
    void set_x(int32_t value) { MEM_W(actor, ACTOR(param3)) = value; }
    int32_t y() const { return MEM_W(actor, ACTOR(param2)); }
    void set_y(int32_t value) { MEM_W(actor, ACTOR(param2)) = value; }
    int32_t countdown() const { return MEM_W(actor, ACTOR(anim_gate)); }
    void set_countdown(int32_t value) { MEM_W(actor, ACTOR(anim_gate)) = value; }
    int32_t step() const { return MEM_W(actor, ACTOR(period)); }
    void set_step(int32_t value) { MEM_W(actor, ACTOR(period)) = value; }

    float sx() const { return get_float(ACTOR(scale_x)); }
    void set_sx(float value) { set_float(ACTOR(scale_x), value); }
    float sy() const { return get_float(ACTOR(scale_y)); }
    void set_sy(float value) { set_float(ACTOR(scale_y), value); }
    void set_scales(float value) {
        set_sx(value);
        set_sy(value);
    }
    // Actor.pos_y: the height of the squash and spring, the faller's speed.
    float h() const { return get_float(ACTOR(pos_y)); }
    void set_h(float value) { set_float(ACTOR(pos_y), value); }
    // Actor.pos_x: the fall speed of the falls, the faller's distance.
    float fall() const { return get_float(ACTOR(pos_x)); }
    void set_fall(float value) { set_float(ACTOR(pos_x), value); }

    uint8_t alpha() const { return MEM_BU(actor, BG(alpha)); }
    void set_alpha(uint32_t value) { MEM_BU(actor, BG(alpha)) = (uint8_t)value; }
    void set_draw_kind(uint8_t value) { MEM_BU(actor, BG(draw_kind)) = value; }
    void set_layer(uint8_t value) { MEM_BU(actor, ACTOR(layer)) = value; }
    void set_image_size(uint16_t w, uint16_t h) {
        MEM_HU(actor, BG(imageW)) = w;
        MEM_HU(actor, BG(imageH)) = h;
    }

    // D(a): a double constant of the game data.
    double constant(uint32_t address) const { return guest_double(rdram, address); }

    // The routines every layer calls.
    void place() { call_routine(layer_rect_place, rdram, ctx, actor); }
    void set_rect(int32_t n) { call_routine(layer_rect_set, rdram, ctx, actor, (uint32_t)n); }
    void reset() { call_routine(layer_reset, rdram, ctx, actor); }
    void free_actor() { call_routine(actor_free, rdram, ctx, actor); }
    void sound(uint32_t number) {
        ctx->r4 = reg32(number);
        ctx->r5 = reg32((uint32_t)side());
        sound_play_side(rdram, ctx);
    }

    // The shared signals.
    uint8_t intro() const { return MEM_BU(stage_intro, 0); }
    void set_intro(uint8_t value) { MEM_BU(stage_intro, 0) = value; }
    void set_cue() { MEM_BU(stage_cue, 0) = 1; }
    int16_t signal() const { return MEM_H(stage_signal, 0); }
    void set_signal(int32_t value) { MEM_H(stage_signal, 0) = (int16_t)value; }

    // Motion steps.

    // The stage's small sheet in place of the picture the layer was created
    // with; its format and its place in the image stay.
    void sheet_setup() {
        set_draw_kind(draw_translucent);
        set_alpha(185);
        MEM_W(actor, BG(tlut)) = (int32_t)stage_sheet_tlut;
        MEM_W(actor, BG(imagePtr)) = (int32_t)stage_sheet;
        uint32_t size = stage_sheet_sizes + 2 * current_stage(rdram);
        set_image_size((uint16_t)(MEM_BU(size, 0) << 2), (uint16_t)(MEM_BU(size, 1) << 2));
        MEM_BU(actor, BG(imageSiz)) = 0;
    }

    void drop_start() {
        set_scales(float_of_bits(0x3F333333)); // 0.7
        set_y(-160);
        set_x(0);
    }

    // Three pixels a frame down to -9 or below, on y or on the countdown
    // word; true at its end.
    bool drop_on(uint32_t field) {
        int32_t p = (int32_t)((uint32_t)MEM_W(actor, field) + 3u);
        MEM_W(actor, field) = p;
        return p >= -9;
    }

    // Grows both scales by D(g1) until D(g2); true at its end, with the scales
    // at 1.0.
    bool grow(uint32_t g1, uint32_t g2) {
        float s = (float)((double)sy() + constant(g1));
        set_sy(s);
        set_sx(s);
        if ((double)s >= constant(g2)) {
            set_scales(1.0f);
            return true;
        }
        return false;
    }

    // Accelerates by D(f) and moves y or the countdown word; true once it is
    // past the rest line.
    bool fall_on(uint32_t f, uint32_t field) {
        float v = (float)((double)fall() + constant(f));
        set_fall(v);
        int32_t p = (int32_t)((uint32_t)MEM_W(actor, field) + (uint32_t)TRUNC_W_S(v));
        MEM_W(actor, field) = p;
        return p > 0;
    }

    void visible_landing() {
        next();
        set_x(6);
        set_y(0);
        MEM_W(bg_shake_timer, 0) = landing_shake_frames;
        sound(landing_sound);
    }

    // Four phases, one state each, counted down in x so that the picture
    // stands off its place during the cycle; first_state is phase 1.
    void squash_cycle(uint8_t first_state, const uint32_t (&q)[4]) {
        uint32_t phase = state() - first_state;
        double d = constant(q[phase]);
        if (phase % 2 == 0) {
            set_sx((float)((double)sx() + d));
            set_sy((float)((double)sy() - d));
        } else {
            set_sx((float)((double)sx() - d));
            set_sy((float)((double)sy() + d));
        }
        int32_t c = x() - 1;
        set_x(c);
        if (c != 0) {
            return;
        }
        static constexpr int32_t next_count[3] = {10, 8, 4};
        if (phase < 3) {
            set_x(next_count[phase]);
        } else {
            set_scales(1.0f);
        }
        next();
    }

    // The squash of a landed figure; true at its end (h = 4.0).
    bool squash(const uint32_t (&s)[5]) {
        float new_sy = (float)((double)sy() - constant(s[0]));
        set_sy(new_sy);
        double k = (constant(s[1]) - (double)new_sy) * constant(s[3]);
        float height = (float)((double)h() - constant(s[2]));
        set_h(height);
        set_sx((float)((double)sx() + constant(s[0])));
        set_y(TRUNC_W_D((double)TRUNC_W_S(height) - k));
        if (constant(s[4]) >= (double)height) {
            set_h(4.0f);
            return true;
        }
        return false;
    }

    // The spring back after the squash; true at its end (h = 0.0).
    bool spring(const uint32_t (&r)[4]) {
        float new_sy = (float)((double)sy() + constant(r[0]));
        set_sy(new_sy);
        double k = (constant(r[1]) - (double)new_sy) * constant(r[3]);
        float height = (float)((double)h() - constant(r[2]));
        set_h(height);
        set_sx((float)((double)sx() - constant(r[0])));
        set_y(TRUNC_W_D((double)TRUNC_W_S(height) - k));
        if (height <= 0.0f) {
            set_h(0.0f);
            return true;
        }
        return false;
    }

    void alpha_up_to(uint32_t target) {
        uint8_t a = (uint8_t)(alpha() + 10);
        set_alpha(a);
        if (a >= target) {
            next();
        }
    }

    void alpha_down_below(uint32_t target) {
        uint8_t a = (uint8_t)(alpha() - 10);
        set_alpha(a);
        if (a < target) {
            next();
        }
    }

    void fade_out_by_10() {
        if (alpha() <= 10) {
            free_actor();
        } else {
            set_alpha(alpha() - 10u);
        }
    }

    void fade_by_5() {
        if (alpha() > 5) {
            set_alpha(alpha() - 5u);
        }
    }

    // True on the frame the countdown reaches 0.
    bool count_down() {
        int32_t c = (int32_t)((uint32_t)countdown() - 1u);
        set_countdown(c);
        return c == 0;
    }

    // Plays the next entry of a rect list; false at its 0 end.
    bool rect_list(uint32_t list, int32_t duration) {
        int32_t n = MEM_B(list + (uint32_t)step(), 0);
        if (n == 0) {
            return false;
        }
        set_rect(n);
        set_countdown(duration);
        set_step(step() + 1);
        return true;
    }

    // Children in free records of this side's list; a full list gets fewer.
    void spawn(uint32_t count, uint8_t child_kind, bool numbered, bool kinds_count_up = false) {
        for (uint32_t i = 0; i < count; i++) {
            call_routine(actor_alloc, rdram, ctx, (uint32_t)side());
            uint32_t child = (uint32_t)ctx->r2;
            if (child == 0) {
                continue;
            }
            MEM_BU(child, ACTOR(active)) = 1;
            MEM_BU(child, ACTOR(kind)) = (uint8_t)(child_kind + (kinds_count_up ? i : 0));
            MEM_W(child, ACTOR(param0)) = side();
            if (numbered) {
                MEM_W(child, ACTOR(param1)) = (int32_t)i;
            }
        }
    }

private:
    float get_float(uint32_t field) const { return float_of_bits(MEM_WU(actor, field)); }
    void set_float(uint32_t field, float value) { MEM_W(actor, field) = (int32_t)bits_of_float(value); }
};

} // namespace zbc::game::graphics::stage_layers
