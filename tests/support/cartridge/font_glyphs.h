// The cartridge's own text face: 5x7 glyphs of the characters the game's
// texts use, from which the 8x8 and the 16x16 fonts are drawn.
#pragma once

#include <array>
#include <cstdint>

namespace zbc::cartridge {

// Row r of the glyph of c, bit 4 the leftmost of five columns; an unknown
// character gets a hollow box so that it still shows.
std::array<uint8_t, 7> glyph_rows(char c);

} // namespace zbc::cartridge
