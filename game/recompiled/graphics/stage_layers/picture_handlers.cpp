// Stage layers that show large pictures cut from the stage background image:
// the climax of the opening shows. Cut-ins flash or fade in, play a short
// sequence of rects with their sounds, end the show's main part and fade
// out; pictures stretch into shape, rise or fall; and the fallers count
// their exits until one show is over.
#include "graphics/stage_layers/stage_layer.h"

using namespace zbc::game;
using namespace zbc::game::graphics;
using namespace zbc::game::graphics::stage_layers;

namespace {

// Rect lists and per-slot tables of the game data.
constexpr uint32_t cutin_rects = 0x80081720;       // 6 per slot
constexpr uint32_t flash_first_rects = 0x80081734; // one per slot
constexpr uint32_t flash_rects = 0x8008173D;       // 3 per step, by slot
constexpr uint32_t cutin_short_rects = 0x8008174C; // 5 per slot
constexpr uint32_t timed_steps = 0x80081758;       // (duration, rect) pairs
constexpr uint32_t fade_rects = 0x80081774;        // 4 per slot
constexpr uint32_t faller_sequences = 0x80081784;  // 3 rects each
constexpr uint32_t faller_slots = 0x800817A4;      // (sequence, start y) pairs

constexpr uint32_t cutin_sound = 64, cutin_second_sound = 30;
constexpr int32_t picture_frames = 4;

// Sizes of the stage background image each handler shows, in u10.2.
constexpr uint16_t cutin_w = 1856, cutin_h = 960;
constexpr uint16_t tall_w = 1312, tall_h = 1828;
constexpr uint16_t wide_w = 1632, wide_h = 896;
constexpr uint16_t timed_w = 1536, timed_h = 820;
constexpr uint16_t faller_w = 2400, faller_h = 908;

int32_t data_byte(uint8_t* rdram, uint32_t address) {
    return MEM_B(address, 0);
}

// The end of a cut-in's list: its sounds, the end of the show's main part.
void cutin_list_end(StageLayer& layer, int32_t linger) {
    layer.set_state(3);
    layer.set_countdown(linger);
    layer.sound(cutin_sound);
    layer.sound(cutin_second_sound);
    layer.set_intro(1);
    layer.set_cue();
}

// The cut-ins' common states 2 and 3; false where the call returns without
// a placement.
bool cutin_play(StageLayer& layer, uint32_t list, int32_t linger) {
    switch (layer.state()) {
    case 2:
        if (layer.count_down() && !layer.rect_list(list, picture_frames)) {
            cutin_list_end(layer, linger);
        }
        return true;
    case 3:
        layer.fade_by_5();
        if (layer.count_down()) {
            layer.set_intro(0);
            layer.free_actor();
        }
        return true;
    default:
        return false;
    }
}

int32_t rand_below(StageLayer& layer, int32_t n) {
    game_rand(layer.rdram, layer.ctx);
    return (int32_t)layer.ctx->r2 % n;
}

} // namespace

// After 50 frames a 464 x 240 picture plays its slot's rect list.
RECOMP_FUNC void layer_cutin_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    uint32_t list = cutin_rects + 6 * (uint32_t)layer.slot();
    switch (layer.state()) {
    case 0:
        layer.set_state(1);
        layer.set_step(0);
        layer.set_countdown(50);
        return;
    case 1:
        if (!layer.count_down()) {
            return;
        }
        layer.set_state(2);
        layer.set_draw_kind(layer.slot() == 1 ? draw_opaque : draw_translucent);
        layer.reset();
        if (layer.slot() == 2) {
            layer.set_layer(2);
        }
        layer.set_image_size(cutin_w, cutin_h);
        // The list's first entry is shown untested: a 0 there shows rect 0.
        layer.set_rect(data_byte(rdram, list + (uint32_t)layer.step()));
        layer.set_countdown(picture_frames);
        layer.set_step(layer.step() + 1);
        return;
    default:
        if (!cutin_play(layer, list, 120)) {
            return;
        }
        break;
    }
    layer.place();
}

// The same with a 328 x 457 picture, a short start and a shorter linger.
RECOMP_FUNC void layer_cutin_short_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    uint32_t list = cutin_short_rects + 5 * (uint32_t)layer.slot();
    switch (layer.state()) {
    case 0:
        layer.set_state(1);
        layer.set_draw_kind(draw_translucent);
        layer.set_step(1);
        layer.set_countdown(picture_frames);
        layer.set_layer(2);
        return;
    case 1:
        if (!layer.count_down()) {
            return;
        }
        layer.set_state(2);
        layer.reset();
        layer.set_image_size(tall_w, tall_h);
        layer.set_layer(2);
        layer.set_rect(data_byte(rdram, list));
        layer.set_countdown(picture_frames);
        return;
    default:
        if (!cutin_play(layer, list, 60)) {
            return;
        }
        break;
    }
    layer.place();
}

// A 328 x 457 picture that flashes in; slots 2 to 4 then play a rect list.
RECOMP_FUNC void layer_flash_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    uint32_t slot = (uint32_t)layer.slot();
    switch (layer.state()) {
    case 0:
        layer.set_draw_kind(draw_translucent);
        layer.set_state(1);
        layer.reset();
        MEM_HU(layer.actor, BG(imageW)) = tall_w;
        layer.set_alpha(0);
        MEM_HU(layer.actor, BG(imageH)) = tall_h;
        layer.set_rect(data_byte(rdram, flash_first_rects + slot));
        layer.set_step(0);
        layer.set_countdown(picture_frames);
        break;
    case 1:
        layer.alpha_up_to(151);
        break;
    case 2:
        layer.alpha_down_below(50);
        break;
    case 3:
    case 5:
        layer.alpha_up_to(201);
        break;
    case 4:
    case 6:
        layer.alpha_down_below(150);
        break;
    case 7:
        if (layer.alpha() < 240) {
            layer.set_alpha(layer.alpha() + 10u);
        } else {
            layer.set_alpha(255);
            layer.set_state(layer.state() + (layer.slot() < 2 ? 2u : 1u));
        }
        break;
    case 8:
        if (layer.count_down()) {
            int32_t n = data_byte(rdram, flash_rects + 3 * (uint32_t)layer.step() + slot);
            layer.set_step(layer.step() + 1);
            if (n != 0) {
                layer.set_rect(n);
                layer.set_countdown(picture_frames);
            } else {
                layer.set_state(9);
                if (layer.slot() == 4) {
                    layer.spawn(2, 41, true);
                }
            }
        }
        break;
    case 9:
        if (layer.intro() == 1) {
            layer.set_state(10);
        }
        break;
    case 10:
        layer.free_actor();
        break;
    default:
        break;
    }
    layer.place();
}

// Rect 2 stretched from 1.19 x 0.81 into shape, which ends the main part.
RECOMP_FUNC void layer_stretch_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    switch (layer.state()) {
    case 0:
        layer.set_state(1);
        layer.set_draw_kind(draw_opaque);
        layer.reset();
        layer.set_image_size(wide_w, wide_h);
        layer.set_sx(float_of_bits(0x3F9851EC)); // 1.19
        layer.set_sy(float_of_bits(0x3F4F5C29)); // 0.81
        layer.set_rect(2);
        break;
    case 1: {
        double d = layer.constant(0x800AD148);
        layer.set_sx((float)((double)layer.sx() - d));
        layer.set_sy((float)((double)layer.sy() + d));
        if ((double)layer.sx() <= layer.constant(0x800AD150)) {
            layer.set_state(2);
            layer.set_scales(1.0f);
            layer.set_intro(1);
            layer.set_countdown(60);
        }
        break;
    }
    case 2:
        layer.set_y(-100);
        if (layer.count_down()) {
            layer.set_state(3);
            layer.spawn(1, 15, false);
        }
        break;
    case 3:
        layer.free_actor();
        break;
    default:
        break;
    }
    layer.place();
}

// Rect 3 rising 4 pixels a frame from y 90.
RECOMP_FUNC void layer_rise_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    switch (layer.state()) {
    case 0:
        layer.set_state(1);
        layer.set_draw_kind(draw_opaque);
        layer.reset();
        layer.set_image_size(wide_w, wide_h);
        layer.set_y(90);
        layer.set_rect(3);
        break;
    case 1: {
        int32_t y = layer.y() - 4;
        layer.set_y(y);
        if (y < 20) {
            layer.free_actor();
        }
        break;
    }
    default:
        break;
    }
    layer.place();
}

RECOMP_FUNC void layer_two_rects_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    switch (layer.state()) {
    case 0:
        layer.set_state(1);
        layer.set_draw_kind(draw_opaque);
        layer.reset();
        layer.set_image_size(wide_w, wide_h);
        layer.set_rect(5);
        layer.set_countdown(picture_frames);
        break;
    case 1:
        if (layer.count_down()) {
            layer.set_state(2);
            layer.set_rect(4);
            layer.set_countdown(picture_frames);
        }
        break;
    case 2:
        if (layer.count_down()) {
            layer.set_state(3);
            layer.set_intro(0);
        }
        break;
    case 3:
        layer.free_actor();
        break;
    default:
        break;
    }
    layer.place();
}

// (duration, rect) pairs; the cue at once, the end of the main part at step
// 10 and two kind 20 layers at step 11.
RECOMP_FUNC void layer_timed_rects_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    switch (layer.state()) {
    case 0:
        layer.set_state(1);
        layer.set_draw_kind(draw_opaque);
        layer.reset();
        layer.set_layer(2);
        layer.set_image_size(timed_w, timed_h);
        layer.set_rect(12);
        layer.set_step(0);
        layer.set_countdown(picture_frames);
        layer.set_cue();
        break;
    case 1: {
        if (!layer.count_down()) {
            break;
        }
        uint32_t pair = timed_steps + 2 * (uint32_t)layer.step();
        int32_t d = data_byte(rdram, pair);
        if (d != 0) {
            layer.set_countdown(d);
        } else {
            layer.set_countdown(0);
            layer.set_state(2);
        }
        layer.set_rect(data_byte(rdram, pair + 1));
        if (layer.step() == 10) {
            layer.set_intro(1);
        }
        if (layer.step() == 11) {
            layer.spawn(2, 20, true);
        }
        layer.set_step(layer.step() + 1);
        break;
    }
    case 2:
        layer.free_actor();
        break;
    default:
        break;
    }
    layer.place();
}

// The slot's 4-entry list with a sound at both ends, then a fade out that
// ends the show.
RECOMP_FUNC void layer_rect_fade_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    uint32_t list = fade_rects + 4 * (uint32_t)layer.slot();
    switch (layer.state()) {
    case 0:
        layer.set_state(1);
        layer.set_draw_kind(draw_translucent);
        layer.reset();
        layer.set_image_size(timed_w, timed_h);
        layer.set_layer(2);
        layer.set_countdown(picture_frames);
        layer.set_step(0);
        layer.set_rect(data_byte(rdram, list));
        layer.sound(cutin_sound);
        break;
    case 1:
        if (layer.count_down()) {
            layer.set_countdown(picture_frames);
            layer.set_step(layer.step() + 1);
            int32_t n = data_byte(rdram, list + (uint32_t)layer.step());
            if (n != 0) {
                layer.set_rect(n);
            } else {
                layer.set_state(2);
                layer.sound(cutin_sound);
            }
        }
        break;
    case 2:
        if (layer.alpha() <= 10) {
            layer.set_intro(0);
            layer.free_actor();
        } else {
            layer.set_alpha(layer.alpha() - 10u);
        }
        break;
    default:
        break;
    }
    layer.place();
}

// A picture that waits a random while, changes its picture and falls faster
// and faster; the thirtieth to leave the screen ends the show.
RECOMP_FUNC void layer_faller_run(uint8_t* rdram, recomp_context* ctx) {
    StageLayer layer(rdram, ctx);
    uint32_t slot_entry = faller_slots + 2 * (uint32_t)layer.slot();
    uint32_t sequence = faller_sequences + 3 * (uint32_t)data_byte(rdram, slot_entry);
    int32_t y0 = data_byte(rdram, slot_entry + 1);
    constexpr int32_t bottom = 883;
    constexpr int16_t fallers_per_show = 30;
    switch (layer.state()) {
    case 0:
        layer.set_state(1);
        layer.set_draw_kind(draw_opaque);
        layer.reset();
        layer.set_image_size(faller_w, faller_h);
        layer.set_y(y0);
        layer.set_rect(data_byte(rdram, sequence));
        layer.set_h(0.0f);
        layer.set_fall(0.0f);
        layer.set_countdown(rand_below(layer, 60) + 1);
        break;
    case 1:
        if (layer.count_down()) {
            layer.set_state(2);
            layer.set_countdown(rand_below(layer, 8) + 4);
            layer.set_layer(2);
            layer.set_rect(data_byte(rdram, sequence + 1));
        }
        break;
    case 2: {
        if (MEM_H(layer.actor, BG(frameY)) > bottom) {
            layer.set_state(3);
        }
        if (layer.countdown() != 0 && layer.count_down()) {
            layer.set_rect(data_byte(rdram, sequence + 2));
        }
        float speed = (float)((double)layer.h() + layer.constant(0x800AD248));
        layer.set_h(speed);
        float distance = layer.fall() + speed;
        layer.set_fall(distance);
        layer.set_y(TRUNC_W_S(distance) + y0);
        break;
    }
    case 3: {
        int16_t exits = (int16_t)(layer.signal() + 1);
        layer.set_signal(exits);
        if (exits >= fallers_per_show) {
            layer.set_intro(0);
        }
        layer.free_actor();
        break;
    }
    default:
        break;
    }
    layer.place();
}
