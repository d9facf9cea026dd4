// Placing a stage layer's picture: the rectangle of the stage image it shows,
// sized by its scales and moved by its offsets from its side's anchor; the
// full-screen reset of the layers that show the large stage picture; and the
// freeing of an actor.
#include <cstdio>

#include "graphics/stage_layers/stage_layer.h"
#include "recomp/guest_memory.h"

using namespace zbc::game;
using namespace zbc::game::graphics;
using namespace zbc::game::graphics::stage_layers;

namespace {

constexpr uint32_t stage_rect_tables = 0x8007B86C;
constexpr uint32_t stage_rect_size = 10;
constexpr uint32_t rect_sheet_x = 0, rect_sheet_y = 2, rect_w = 4, rect_h = 5, rect_dx = 6, rect_dy = 8;

constexpr float side0_anchor = 74.0f, side1_anchor = 246.0f;
constexpr int32_t side0_anchor_x = 74, side1_anchor_x = 246;
constexpr int32_t base_line = 216;

constexpr uint32_t full_screen_image = 0x80103040;

struct StageRect {
    int32_t sheet_x, sheet_y, w, h, dx, dy;
};

// Rect numbers and the table's address are game data used without a bounds
// test; a rect that would lie outside guest memory ends the program with its
// address instead of faulting.
StageRect stage_rect(uint8_t* rdram, uint32_t n, const char* routine) {
    uint32_t address = stage_word(rdram, stage_rect_tables) + stage_rect_size * n;
    if (!recomp::guest_range_usable(address, stage_rect_size)) {
        char text[96];
        std::snprintf(text, sizeof(text), "stage rect %u at 0x%08X lies outside guest memory", n, address);
        oslayer::fatal_guest_data_error(text, address, __FILE__, __LINE__, routine);
    }
    return {MEM_HU(address, rect_sheet_x), MEM_HU(address, rect_sheet_y), MEM_BU(address, rect_w),
            MEM_BU(address, rect_h),       MEM_H(address, rect_dx),       MEM_H(address, rect_dy)};
}

bool special_kind(uint8_t kind) {
    return kind == 12 || kind == 13 || kind == 26 || kind == 27;
}

uint16_t quarter_pixels(int32_t pixels) {
    return (uint16_t)((uint32_t)pixels << 2);
}

} // namespace

// a0 actor. Special kinds keep their picture's height: a vertical scale moves
// their bottom edge instead.
RECOMP_FUNC void layer_rect_place(uint8_t* rdram, recomp_context* ctx) {
    uint32_t actor = arg0(ctx);
    StageRect r = stage_rect(rdram, MEM_HU(actor, ACTOR(frame)), "layer_rect_place");
    float sx = float_of_bits(MEM_WU(actor, ACTOR(scale_x)));
    float sy = float_of_bits(MEM_WU(actor, ACTOR(scale_y)));
    int32_t x = MEM_W(actor, ACTOR(param3));
    int32_t y = MEM_W(actor, ACTOR(param2));
    float base = MEM_W(actor, ACTOR(param0)) != 0 ? side1_anchor : side0_anchor;
    bool special = special_kind(MEM_BU(actor, ACTOR(kind)));

    MEM_HU(actor, BG(frameW)) = quarter_pixels(TRUNC_W_S((float)r.w * sx));
    MEM_HU(actor, BG(frameH)) = special ? quarter_pixels(r.h) : quarter_pixels(TRUNC_W_S((float)r.h * sy));
    if (MEM_HU(actor, BG(imageFlip)) == 0) {
        MEM_H(actor, BG(frameX)) = (int16_t)quarter_pixels(TRUNC_W_S(base + (float)(r.dx + x) * sx));
    } else {
        MEM_H(actor, BG(frameX)) = (int16_t)quarter_pixels(TRUNC_W_S(base - (float)(x + r.w + r.dx) * sx));
    }
    if (special) {
        MEM_H(actor, BG(frameY)) =
            (int16_t)quarter_pixels(TRUNC_W_S((float)(y + r.dy + r.h) * sy - (float)r.h + (float)base_line));
    } else {
        MEM_H(actor, BG(frameY)) = (int16_t)quarter_pixels(TRUNC_W_S((float)(y + r.dy) * sy + (float)base_line));
    }

    int32_t frame_x = MEM_H(actor, BG(frameX)), frame_y = MEM_H(actor, BG(frameY));
    int32_t frame_w = MEM_HU(actor, BG(frameW)), frame_h = MEM_HU(actor, BG(frameH));
    bool shown = (frame_x >> 2) <= 316 && (frame_x >> 2) + (frame_w >> 2) > 3 && frame_y <= 947 &&
                 (frame_y >> 2) + (frame_h >> 2) > 3;
    MEM_BU(actor, BG(visible)) = shown ? 1 : 0;

    MEM_HU(actor, BG(scaleW)) = (uint16_t)TRUNC_W_S(1024.0f / sx);
    if (!special) {
        MEM_HU(actor, BG(scaleH)) = (uint16_t)TRUNC_W_S(1024.0f / sy);
    }
}

// a0 actor, a1 rect number: the rect's place in the image and its unscaled
// frame; the next placement applies the offsets and scales.
RECOMP_FUNC void layer_rect_set(uint8_t* rdram, recomp_context* ctx) {
    uint32_t actor = arg0(ctx);
    uint32_t n = arg1(ctx);
    MEM_HU(actor, ACTOR(frame)) = (uint16_t)n;
    StageRect r = stage_rect(rdram, n, "layer_rect_set");
    MEM_HU(actor, BG(imageX)) = (uint16_t)((uint32_t)r.sheet_x << 5);
    MEM_HU(actor, BG(imageY)) = (uint16_t)((uint32_t)r.sheet_y << 5);
    int32_t base = MEM_W(actor, ACTOR(param0)) != 0 ? side1_anchor_x : side0_anchor_x;
    if (MEM_HU(actor, BG(imageFlip)) != 0) {
        MEM_H(actor, BG(frameX)) = (int16_t)quarter_pixels(base - r.dx - r.w);
    } else {
        MEM_H(actor, BG(frameX)) = (int16_t)quarter_pixels(base + r.dx);
    }
    MEM_H(actor, BG(frameY)) = (int16_t)(quarter_pixels(r.dy) + 4 * base_line);
    MEM_HU(actor, BG(frameW)) = quarter_pixels(r.w);
    MEM_HU(actor, BG(frameH)) = quarter_pixels(r.h);
}

// a0 actor: the record ends its use; the other bytes keep their values.
RECOMP_FUNC void actor_free(uint8_t* rdram, recomp_context* ctx) {
    uint32_t actor = arg0(ctx);
    MEM_BU(actor, ACTOR(substate)) = 0;
    MEM_BU(actor, ACTOR(state)) = 0;
    MEM_BU(actor, BG(visible)) = 0;
    MEM_BU(actor, ACTOR(active)) = 0;
}

// a0 actor: a full-screen object again, showing the stage background image.
// A copy-mode layer gets texture-memory fields computed for the 16-bit
// full-screen image, not for the 8-bit picture it names afterwards.
RECOMP_FUNC void layer_reset(uint8_t* rdram, recomp_context* ctx) {
    uint32_t actor = arg0(ctx);
    MEM_BU(actor, BG(alpha)) = 255;
    MEM_BU(actor, ACTOR(layer)) = 1;
    MEM_BU(actor, BG(visible)) = 1;
    MEM_W(actor, BG(tlut)) = (int32_t)stage_bg_tlut;

    MEM_HU(actor, BG(imageX)) = 0;
    MEM_HU(actor, BG(imageY)) = 0;
    MEM_H(actor, BG(frameX)) = 0;
    MEM_H(actor, BG(frameY)) = 0;
    MEM_HU(actor, BG(imageW)) = 0x500;
    MEM_HU(actor, BG(frameW)) = 0x500;
    MEM_HU(actor, BG(imageH)) = 0x3C0;
    MEM_HU(actor, BG(frameH)) = 0x3C0;
    MEM_W(actor, BG(imagePtr)) = (int32_t)full_screen_image;
    MEM_HU(actor, BG(imageLoad)) = 0xFFF4;
    MEM_BU(actor, BG(imageFmt)) = 0;
    MEM_BU(actor, BG(imageSiz)) = 2;
    MEM_HU(actor, BG(imagePal)) = 0;
    MEM_HU(actor, BG(imageFlip)) = 0;
    MEM_W(actor, ACTOR(param2)) = 0;
    MEM_W(actor, ACTOR(param3)) = 0;
    MEM_W(actor, ACTOR(scale_y)) = (int32_t)bits_of_float(1.0f);
    MEM_W(actor, ACTOR(scale_x)) = (int32_t)bits_of_float(1.0f);

    if (MEM_BU(actor, BG(draw_kind)) != draw_copy) {
        MEM_HU(actor, BG(scaleW)) = 0x400;
        MEM_HU(actor, BG(scaleH)) = 0x400;
        MEM_W(actor, BG(imageYorig)) = 0;
    } else {
        call_routine(s2d_bg_init, rdram, ctx, actor);
    }

    MEM_W(actor, BG(imagePtr)) = (int32_t)stage_bg_image;
    MEM_BU(actor, BG(imageFmt)) = format_colour_indexed;
    MEM_BU(actor, BG(imageSiz)) = size_8_bit;
    MEM_HU(actor, BG(imagePal)) = 0;
    MEM_HU(actor, BG(imageFlip)) = MEM_W(actor, ACTOR(param0)) == 0 ? 1 : 0;
}
