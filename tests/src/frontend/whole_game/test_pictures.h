// Small pictures the judging's unit tests draw their shots with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game_session.h"

namespace zbc::test::whole_game {

// Sets a pixel of a shot to an 0xRRGGBB colour.
inline void paint(Screenshot& shot, int x, int y, uint32_t colour) {
    uint8_t* p = &shot.rgb[(size_t(y) * shot.width + x) * 3];
    p[0] = uint8_t(colour >> 16);
    p[1] = uint8_t(colour >> 8);
    p[2] = uint8_t(colour);
}

} // namespace zbc::test::whole_game
