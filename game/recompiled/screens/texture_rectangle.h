// The clipped texture rectangle that the screens' picture routines append.
#pragma once

#include <cstdint>

#include "match/match_state.h"

namespace zbc::game::screens {

constexpr int32_t screen_width = 320, screen_height = 240;

// The texture rectangle of a picture at (x, y): a picture that starts left of
// or above the screen starts there with its texture moved in; one that starts
// on screen is cut at the right and bottom edges.
inline void append_texture_rectangle(uint8_t* rdram, int32_t x, int32_t y, int32_t width, int32_t height) {
    using match::append_command;
    int32_t left = x, s = 0, right = add32(x, width);
    if (x < 0) {
        left = 0;
        s = mul32(neg32(x), 32);
    } else if (right > screen_width) {
        right = screen_width;
    }
    int32_t top = y, t = 0, bottom = add32(y, height);
    if (y < 0) {
        top = 0;
        t = mul32(neg32(y), 32);
    } else if (bottom > screen_height) {
        bottom = screen_height;
    }
    auto edge = [](int32_t pixels) { return (uint32_t)mul32(pixels, 4) & 0xFFC; };
    append_command(rdram, 0xE4000000 | edge(right) << 12 | edge(bottom), edge(left) << 12 | edge(top));
    append_command(rdram, 0xB4000000, (uint32_t)s << 16 | ((uint32_t)t & 0xFFFF));
    append_command(rdram, 0xB3000000, 0x04000400);
}

} // namespace zbc::game::screens
