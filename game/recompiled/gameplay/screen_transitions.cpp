// The full-screen transitions between scenes: a black frame that closes on
// the screen centre around a stretched image (the wipe), and black or white
// rectangles that grow or lose opacity (the fades). Scenes step them each
// frame until a step reports the end, and draw them into the frame's list.
#include <cstring>

#include "gameplay/player_state.h"

using namespace zbc::game;
using namespace zbc::game::gameplay;

namespace {

// The open area's edges, screen pixels of the 320 x 240 frame.
constexpr uint32_t wipe_left = 0x80086D58;
constexpr uint32_t wipe_right = 0x80086D5C;
constexpr uint32_t wipe_top = 0x80086D60;
constexpr uint32_t wipe_bottom = 0x80086D64;
constexpr uint32_t black_level = 0x80086D68;
constexpr uint32_t white_level = 0x80086D69;
constexpr uint32_t transition_state = 0x801D7B8D;

constexpr uint32_t fade_render_state = 0x80086D70;
constexpr uint32_t wipe_render_state = 0x80086DB0;
constexpr uint32_t wipe_image = 0x80086148;
constexpr uint32_t wipe_palette = 0x80086B58;
constexpr uint32_t close_left_step = 0x800AD740;
constexpr uint32_t close_right_step = 0x800AD748;
constexpr uint32_t open_left_step = 0x800AD750;
constexpr uint32_t open_right_step = 0x800AD758;

constexpr float centre_x = 160.0f, centre_y = 120.0f;
constexpr float open_left = -256.0f, open_right = 576.0f, open_top = -192.0f, open_bottom = 432.0f;
constexpr float vertical_step = 8.0f;
constexpr uint8_t moving = 3;

constexpr int8_t mode_close = 0, mode_open = 1, mode_set_closed = 2, mode_set_open = 3;

float edge(const uint8_t* rdram, uint32_t address) {
    return recomp::guest_read_f32(rdram, address);
}

void set_edge(uint8_t* rdram, uint32_t address, float value) {
    recomp::guest_write_f32(rdram, address, value);
}

double guest_double(const uint8_t* rdram, uint32_t address) {
    uint64_t bits = recomp::guest_read_u64(rdram, address);
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The horizontal edges move by game constants in double precision.
void move_edge(uint8_t* rdram, uint32_t address, uint32_t step, double sign) {
    set_edge(rdram, address, (float)((double)edge(rdram, address) + sign * guest_double(rdram, step)));
}

void set_wipe(uint8_t* rdram, float left, float right, float top, float bottom) {
    set_edge(rdram, wipe_left, left);
    set_edge(rdram, wipe_right, right);
    set_edge(rdram, wipe_top, top);
    set_edge(rdram, wipe_bottom, bottom);
}

// The end of a close or an open is judged by the top edge alone.
uint32_t wipe_step_once(uint8_t* rdram, int8_t mode) {
    switch (mode) {
    case mode_close:
        if (edge(rdram, wipe_top) == centre_y) {
            return 1;
        }
        MEM_BU(transition_state, 0) = moving;
        if (edge(rdram, wipe_left) < centre_x) {
            move_edge(rdram, wipe_left, close_left_step, 1.0);
        }
        if (edge(rdram, wipe_top) < centre_y) {
            set_edge(rdram, wipe_top, edge(rdram, wipe_top) + vertical_step);
        }
        if (edge(rdram, wipe_right) > centre_x) {
            move_edge(rdram, wipe_right, close_right_step, -1.0);
        }
        if (edge(rdram, wipe_bottom) > centre_y) {
            set_edge(rdram, wipe_bottom, edge(rdram, wipe_bottom) - vertical_step);
        }
        return 0;
    case mode_open:
        if (edge(rdram, wipe_top) == open_top) {
            MEM_BU(transition_state, 0) = 0;
            return 1;
        }
        MEM_BU(transition_state, 0) = moving;
        if (edge(rdram, wipe_left) > open_left) {
            move_edge(rdram, wipe_left, open_left_step, -1.0);
        }
        if (edge(rdram, wipe_top) > open_top) {
            set_edge(rdram, wipe_top, edge(rdram, wipe_top) - vertical_step);
        }
        if (edge(rdram, wipe_right) < open_right) {
            move_edge(rdram, wipe_right, open_right_step, 1.0);
        }
        if (edge(rdram, wipe_bottom) < open_bottom) {
            set_edge(rdram, wipe_bottom, edge(rdram, wipe_bottom) + vertical_step);
        }
        return 0;
    case mode_set_closed:
        MEM_BU(transition_state, 0) = moving;
        set_wipe(rdram, centre_x, centre_x, centre_y, centre_y);
        return 1;
    case mode_set_open:
        MEM_BU(transition_state, 0) = 0;
        set_wipe(rdram, open_left, open_right, open_top, open_bottom);
        return 1;
    default:
        return 0;
    }
}

// Levels move only in steps of 5 and are set only to 0 or 255, so a level
// that starts at a multiple of 5 meets both ends exactly.
uint32_t fade_step_once(uint8_t* rdram, uint32_t level_address, int8_t mode) {
    uint8_t level = MEM_BU(level_address, 0);
    switch (mode) {
    case mode_close:
        if (level == 255) {
            return 1;
        }
        MEM_BU(transition_state, 0) = moving;
        MEM_BU(level_address, 0) = (uint8_t)(level + 5);
        return 0;
    case mode_open:
        if (level == 0) {
            MEM_BU(transition_state, 0) = 0;
            return 1;
        }
        MEM_BU(transition_state, 0) = moving;
        MEM_BU(level_address, 0) = (uint8_t)(level - 5);
        return 0;
    case mode_set_closed:
        MEM_BU(transition_state, 0) = moving;
        MEM_BU(level_address, 0) = 255;
        return 1;
    case mode_set_open:
        MEM_BU(level_address, 0) = 0;
        return 1;
    default:
        return 0;
    }
}

int8_t mode_of(const recomp_context* ctx) {
    return (int8_t)arg0(ctx);
}

uint32_t fade_step_twice(uint8_t* rdram, uint32_t level_address, int8_t mode) {
    uint32_t done = fade_step_once(rdram, level_address, mode);
    return done != 0 ? done : fade_step_once(rdram, level_address, mode);
}

void fade_draw(uint8_t* rdram, uint32_t colour) {
    append_command(rdram, 0x06000000, fade_render_state);
    append_command(rdram, 0xFA000000, colour);
    append_command(rdram, 0xF65003C0, 0);
}

// A fill-rectangle coordinate: whole pixels in the 10.2 fixed-point field.
uint32_t fill_coordinate(float value) {
    return ((uint32_t)TRUNC_W_S(value) & 0x3FF) << 2;
}

void fill_rectangle(uint8_t* rdram, float left, float top, float right, float bottom) {
    append_command(rdram, 0xF6000000u | (fill_coordinate(right) << 12) | fill_coordinate(bottom),
                   (fill_coordinate(left) << 12) | fill_coordinate(top));
}

// A texture-rectangle coordinate; one left or above the screen starts at 0.
uint32_t rectangle_coordinate(float value) {
    int32_t quarters = mul32(TRUNC_W_S(value), 4);
    return (int16_t)quarters < 0 ? 0 : (uint32_t)quarters & 0xFFF;
}

// s5.10 texels per pixel for 64 texels spread over the given length.
int32_t texture_step(float length) {
    float pixels_per_texel = length / 64.0f;
    if (pixels_per_texel == 0.0f) {
        pixels_per_texel = 0.000001f;
    }
    return TRUNC_W_S(1024.0f / pixels_per_texel);
}

// The texels cut off by the screen edge when the open area starts beyond it.
int32_t texture_start(float edge_value, int32_t step) {
    if (edge_value >= 0.0f) {
        return 0;
    }
    return neg32(mul32(step, mul32(TRUNC_W_S(edge_value), 4)) >> 7);
}

} // namespace

RECOMP_FUNC void wipe_step(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, wipe_step_once(rdram, mode_of(ctx)));
}

RECOMP_FUNC void wipe_step_fast(uint8_t* rdram, recomp_context* ctx) {
    int8_t mode = mode_of(ctx);
    uint32_t done = wipe_step_once(rdram, mode);
    set_result(ctx, done != 0 ? done : wipe_step_once(rdram, mode));
}

RECOMP_FUNC void fade_black_step_once(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, fade_step_once(rdram, black_level, mode_of(ctx)));
}

RECOMP_FUNC void fade_black_step(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, fade_step_twice(rdram, black_level, mode_of(ctx)));
}

RECOMP_FUNC void fade_white_step_once(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, fade_step_once(rdram, white_level, mode_of(ctx)));
}

RECOMP_FUNC void fade_white_step(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, fade_step_twice(rdram, white_level, mode_of(ctx)));
}

RECOMP_FUNC void fade_black_draw(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    uint8_t level = MEM_BU(black_level, 0);
    if (level != 0) {
        fade_draw(rdram, level);
    }
}

RECOMP_FUNC void fade_white_draw(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    uint32_t level = MEM_BU(white_level, 0);
    if (level != 0) {
        fade_draw(rdram, level * 0x01010101u);
    }
}

RECOMP_FUNC void wipe_draw(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    float left = edge(rdram, wipe_left);
    float right = edge(rdram, wipe_right);
    float top = edge(rdram, wipe_top);
    float bottom = edge(rdram, wipe_bottom);
    if (top == open_top) {
        return;
    }
    append_command(rdram, 0x06000000, wipe_render_state);
    append_command(rdram, 0xFA000000, 0x000000FF);
    if (top > 0.0f) {
        fill_rectangle(rdram, 0.0f, 0.0f, 320.0f, top);
        fill_rectangle(rdram, 0.0f, top, left, bottom);
        fill_rectangle(rdram, right, top, 320.0f, bottom);
        fill_rectangle(rdram, 0.0f, bottom, 320.0f, 240.0f);
    }
    append_command(rdram, 0xE7000000, 0);
    append_command(rdram, 0xBA000E02, 0x00008000);
    append_command(rdram, 0xFCFFFFFF, 0xFFFCF279);
    append_command(rdram, 0xB900031D, 0x00553048);
    append_command(rdram, 0xFD100000, wipe_palette);
    append_command(rdram, 0xE8000000, 0);
    append_command(rdram, 0xF5000100, 0x07000000);
    append_command(rdram, 0xE6000000, 0);
    append_command(rdram, 0xF0000000, 0x073FC000);
    append_command(rdram, 0xE7000000, 0);
    append_command(rdram, 0xFD500000, wipe_image);
    append_command(rdram, 0xF5500000, 0x07000000);
    append_command(rdram, 0xE6000000, 0);
    append_command(rdram, 0xF3000000, 0x073FF200);
    append_command(rdram, 0xE7000000, 0);
    append_command(rdram, 0xF5400800, 0x00000000);
    append_command(rdram, 0xF2000000, 0x000FC0FC);
    append_command(rdram, 0xE4000000u | (rectangle_coordinate(right) << 12) | rectangle_coordinate(bottom),
                   (rectangle_coordinate(left) << 12) | rectangle_coordinate(top));
    int32_t dsdx = texture_step(right - left);
    int32_t dtdy = texture_step(bottom - top);
    int32_t s = texture_start(left, dsdx);
    int32_t t = texture_start(top, dtdy);
    append_command(rdram, 0xB4000000, ((uint32_t)s << 16) + ((uint32_t)t & 0xFFFF));
    append_command(rdram, 0xB3000000, ((uint32_t)dsdx << 16) + ((uint32_t)dtdy & 0xFFFF));
}
