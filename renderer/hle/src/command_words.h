// What several command tables of the display-list interpreter share.
#pragma once

#include <cstdint>

#include "hle/commands.h"
#include "hle/gbi.h"

namespace Prism {

// count bits of a command word from bit low up.
inline uint32_t bits(uint32_t word, uint32_t low, uint32_t count) { return (word >> low) & ((1u << count) - 1); }

// A command that does nothing.
inline void noOp(State*, uint8_t*&) {}

// The image commands (0xFD-0xFF) as every RSP microcode passes them on.
inline void useImageCommandsOfTheRSP(GBI& gbi) {
    gbi.handlers[0xFD] = setTextureImage;
    gbi.handlers[0xFE] = setDepthImage;
    gbi.handlers[0xFF] = setColorImage;
}

} // namespace Prism
