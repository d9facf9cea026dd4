// The size and place of a scripted actor's picture from its scales: the
// dispatchers of the sized actor families recompute them every frame around
// the actor's centre.
#pragma once

#include <cstdint>
#include <cstring>

#include "graphics/game_objects.h"

namespace zbc::game::graphics {

inline float actor_float(uint8_t* rdram, uint32_t actor, uint32_t offset) {
    return recomp::guest_read_f32(rdram, actor + offset);
}

inline void set_actor_float(uint8_t* rdram, uint32_t actor, uint32_t offset, float value) {
    recomp::guest_write_f32(rdram, actor + offset, value);
}

// A picture of param2 x param3 pixels scaled by (scale_x, scale_y) around
// (cx, cy); 10.2 fixed point, truncated toward zero.
inline void actor_scaled_frame(uint8_t* rdram, uint32_t a, float cx, float cy) {
    float sx = actor_float(rdram, a, ACTOR(scale_x)), sy = actor_float(rdram, a, ACTOR(scale_y));
    float w = (float)MEM_W(a, ACTOR(param2)), h = (float)MEM_W(a, ACTOR(param3));
    auto quarter_pixels = [](float pixels) { return (uint32_t)TRUNC_W_S(pixels) << 2; };
    MEM_HU(a, BG(scaleW)) = (uint16_t)TRUNC_W_S(1024.0f / sx);
    MEM_HU(a, BG(scaleH)) = (uint16_t)TRUNC_W_S(1024.0f / sy);
    MEM_HU(a, BG(frameW)) = (uint16_t)quarter_pixels(w * sx);
    MEM_HU(a, BG(frameH)) = (uint16_t)quarter_pixels(h * sy);
    MEM_H(a, BG(frameX)) = (int16_t)quarter_pixels(cx - w * sx * 0.5f);
    MEM_H(a, BG(frameY)) = (int16_t)quarter_pixels(cy - h * sy * 0.5f);
}

// The pause test of the families that stop with their side: bit
// (param0 AND 1) of the pause byte.
inline bool actor_side_paused(uint8_t* rdram, uint32_t a) {
    uint32_t bit = (uint32_t)MEM_W(a, ACTOR(param0)) & 1;
    return ((MEM_BU(pause_flag, 0) >> bit) & 1) != 0;
}

inline void actor_next_state(uint8_t* rdram, uint32_t a) {
    MEM_BU(a, ACTOR(state)) = (uint8_t)(MEM_BU(a, ACTOR(state)) + 1);
}

// A 64-bit float of the game data: the rates and limits of the actors.
inline double game_double(uint8_t* rdram, uint32_t address) {
    uint64_t bits = ((uint64_t)MEM_WU(address, 0) << 32) | MEM_WU(address, 4);
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

} // namespace zbc::game::graphics
