// Scaled sprites: a frame whose entry has a scale other than the unit scale is
// laid out with scaled tile steps, and each tile becomes a texture rectangle
// whose size, texture steps and clipping are computed in floating point with
// the game's constants. Every conversion to an integer goes through the
// defined truncation, so a zero scale (which the game never tests for) gives
// defined commands.
#include "graphics/sprite_list.h"

using namespace zbc::game;
using namespace zbc::game::graphics;

namespace {

// The game's double constants; the names say how the tile draw uses them.
struct ScaledConstants {
    static constexpr uint32_t tile_step = 0x800AEB20;
    static constexpr uint32_t x_threshold = 0x800AEB28;
    static constexpr uint32_t x_fit_tile = 0x800AEB30, x_fit_edge = 0x800AEB38;
    static constexpr uint32_t x_clipped_tile = 0x800AEB40;
    static constexpr uint32_t x_small_fit_tile = 0x800AEB48, x_small_fit_edge = 0x800AEB50;
    static constexpr uint32_t y_threshold = 0x800AEB58;
    static constexpr uint32_t y_fit_tile = 0x800AEB60, y_fit_edge = 0x800AEB68;
    static constexpr uint32_t y_clipped_tile = 0x800AEB70;
    static constexpr uint32_t y_small_fit_tile = 0x800AEB78, y_small_fit_edge = 0x800AEB80;
    static constexpr uint32_t cull_right = 0x800AEB88, cull_bottom = 0x800AEB90;
    static constexpr uint32_t size_units = 0x800AEB98;
    static constexpr uint32_t dsdx_numerator = 0x800AEBA0, dsdx_fixed = 0x800AEBA8;
    static constexpr uint32_t dsdx_mirrored_numerator = 0x800AEBB0, dsdx_mirrored_fixed = 0x800AEBB8;
    static constexpr uint32_t last_column = 0x800AEBC0;
    static constexpr uint32_t dtdy_numerator = 0x800AEBC8, dtdy_fixed = 0x800AEBD0;
    static constexpr uint32_t dtdy_mirrored_numerator = 0x800AEBD8, dtdy_mirrored_fixed = 0x800AEBE0;
    static constexpr uint32_t last_row = 0x800AEBE8;
    static constexpr uint32_t position_units = 0x800AEBF0;
    static constexpr uint32_t texel_units = 0x800AEBF8;
};
using C = ScaledConstants;

constexpr float whole_tile = 64.0f;

// The part of a tile inside the screen along one axis: where it starts on the
// screen, its first texel and how many texels are shown.
struct Extent {
    float start;
    float texel;
    float texels;
};

Extent whole(float position) {
    return {(float)TRUNC_W_S(position), 0.0f, whole_tile};
}

Extent horizontal_extent(const uint8_t* rdram, float x, float sx) {
    if (x < 0.0f) {
        // Not truncated, where the top clip is.
        float s = -(x / sx);
        return {0.0f, s, (float)(guest_double(rdram, C::x_clipped_tile) - (double)s)};
    }
    if ((double)sx < guest_double(rdram, C::x_threshold)) {
        double edge = guest_double(rdram, C::x_small_fit_edge);
        if ((double)x + guest_double(rdram, C::x_small_fit_tile) * (double)sx < edge) {
            return whole(x);
        }
        return {(float)TRUNC_W_S(x), 0.0f, (float)TRUNC_W_D(edge - (double)(sx * x))};
    }
    double edge = guest_double(rdram, C::x_fit_edge);
    if ((double)x + guest_double(rdram, C::x_fit_tile) < edge) {
        return whole(x);
    }
    return {(float)TRUNC_W_S(x), 0.0f, (float)(edge - (double)x)};
}

Extent vertical_extent(const uint8_t* rdram, float y, float sy) {
    if (y < 0.0f) {
        float t = -(y / sy);
        return {0.0f, t, (float)(guest_double(rdram, C::y_clipped_tile) - (double)TRUNC_W_S(t))};
    }
    if ((double)sy < guest_double(rdram, C::y_threshold)) {
        double edge = guest_double(rdram, C::y_small_fit_edge);
        if ((double)y + guest_double(rdram, C::y_small_fit_tile) * (double)sy < edge) {
            return whole(y);
        }
        return {(float)TRUNC_W_S(y), 0.0f, (float)TRUNC_W_D(edge - (double)(sy * y))};
    }
    double edge = guest_double(rdram, C::y_fit_edge);
    if ((double)y + guest_double(rdram, C::y_fit_tile) < edge) {
        return whole(y);
    }
    // Truncated, where the right clip at these scales is not.
    return {(float)TRUNC_W_S(y), 0.0f, (float)TRUNC_W_D(edge - (double)y)};
}

// The texture step of one axis in 5.10 fixed point.
int32_t texture_step(const uint8_t* rdram, float scale, uint32_t numerator, uint32_t fixed) {
    return TRUNC_W_D(guest_double(rdram, numerator) / (double)scale * guest_double(rdram, fixed));
}

} // namespace

// a0 entry, a1 frame info: the frame's tiles with scaled steps.
RECOMP_FUNC void sprite_frame_draw_scaled(uint8_t* rdram, recomp_context* ctx) {
    uint32_t entry = arg0(ctx);
    uint32_t frame_info = arg1(ctx);
    float sx = recomp::guest_read_f32(rdram, entry + SPRITE(scale_x));
    float sy = recomp::guest_read_f32(rdram, entry + SPRITE(scale_y));
    double step = guest_double(rdram, C::tile_step);
    float w = (float)((double)sx * step);
    float h = (float)(step * (double)sy);

    float x0, column_step, y, row_step;
    float entry_x = (float)MEM_W(entry, SPRITE(x));
    float entry_y = (float)MEM_W(entry, SPRITE(y));
    float origin_x = (float)MEM_H(frame_info, FRAME(origin_x));
    float origin_y = (float)MEM_H(frame_info, FRAME(origin_y));
    if (MEM_H(entry, SPRITE(flip_x)) == 0) {
        x0 = entry_x - origin_x * sx;
        column_step = w;
    } else {
        x0 = (entry_x + origin_x * sx) - w;
        column_step = -w;
    }
    if (MEM_H(entry, SPRITE(flip_y)) == 0) {
        y = entry_y - origin_y * sy;
        row_step = h;
    } else {
        y = (entry_y + origin_y * sy) - h;
        row_step = -h;
    }

    uint32_t columns = MEM_BU(frame_info, FRAME(columns));
    uint32_t rows = MEM_BU(frame_info, FRAME(rows));
    uint32_t texture = (uint32_t)MEM_W(sprite_stream_ptr, 0);
    for (uint32_t row = 0; row < rows; row++) {
        float x = x0;
        for (uint32_t column = 0; column < columns; column++) {
            ctx->f12.fl = x;
            ctx->f14.fl = y;
            ctx->r6 = reg32(texture);
            ctx->r7 = reg32(entry);
            sprite_tile_draw_scaled(rdram, ctx);
            x += column_step;
            texture += tile_bytes;
        }
        y += row_step;
    }
}

// f12 x, f14 y, a2 tile texture, a3 entry: one scaled tile.
RECOMP_FUNC void sprite_tile_draw_scaled(uint8_t* rdram, recomp_context* ctx) {
    float x = ctx->f12.fl;
    float y = ctx->f14.fl;
    uint32_t texture = arg2(ctx);
    uint32_t entry = arg3(ctx);
    float sx = recomp::guest_read_f32(rdram, entry + SPRITE(scale_x));
    float sy = recomp::guest_read_f32(rdram, entry + SPRITE(scale_y));

    Extent across = horizontal_extent(rdram, x, sx);
    Extent down = vertical_extent(rdram, y, sy);
    if ((double)x >= guest_double(rdram, C::cull_right) || (double)y >= guest_double(rdram, C::cull_bottom)) {
        return;
    }
    if (across.texels <= 0.0f || down.texels <= 0.0f) {
        return;
    }

    double size_units = guest_double(rdram, C::size_units);
    float width = (float)TRUNC_W_D((double)across.texels * (double)sx * size_units);
    float height = (float)TRUNC_W_D((double)down.texels * size_units * (double)sy);

    int32_t dsdx, dtdy;
    if (MEM_H(entry, SPRITE(flip_x)) == 0) {
        dsdx = texture_step(rdram, sx, C::dsdx_numerator, C::dsdx_fixed);
    } else {
        dsdx = texture_step(rdram, sx, C::dsdx_mirrored_numerator, C::dsdx_mirrored_fixed);
        across.texel = (float)(guest_double(rdram, C::last_column) - (double)across.texel);
    }
    if (MEM_H(entry, SPRITE(flip_y)) == 0) {
        dtdy = texture_step(rdram, sy, C::dtdy_numerator, C::dtdy_fixed);
    } else {
        dtdy = texture_step(rdram, sy, C::dtdy_mirrored_numerator, C::dtdy_mirrored_fixed);
        down.texel = (float)(guest_double(rdram, C::last_row) - (double)down.texel);
    }

    load_frame_palette(rdram);
    load_tile_texture(rdram, texture);

    double position_units = guest_double(rdram, C::position_units);
    double texel_units = guest_double(rdram, C::texel_units);
    float x0 = (float)(across.start * position_units);
    float y0 = (float)(down.start * position_units);
    float s = (float)(across.texel * texel_units);
    float t = (float)(down.texel * texel_units);

    call_routine(sprite_blend_set, rdram, ctx, entry);

    auto coordinate = [](float value) { return (uint32_t)TRUNC_W_S(value) & 0xFFF; };
    emit(rdram, 0xE4000000 | coordinate(x0 + width) << 12 | coordinate(y0 + height),
         coordinate(x0) << 12 | coordinate(y0));
    // The s start is not masked: a negative one fills the upper half.
    emit(rdram, 0xB4000000, (uint32_t)TRUNC_W_S(s) << 16 | ((uint32_t)TRUNC_W_S(t) & 0xFFFF));
    emit(rdram, 0xB3000000, ((uint32_t)dsdx & 0xFFFF) << 16 | ((uint32_t)dtdy & 0xFFFF));
}
