// Bits and values of the RDP's modes that the frame state, the renderer and
// the display-list interpreter read from the other-mode words and the tiles.
#pragma once

#include <cstdint>

namespace Prism {

// The other-mode low word.
constexpr uint32_t OtherModeDepthCompare = 1u << 4;
constexpr uint32_t OtherModeDepthUpdate = 1u << 5;
constexpr uint32_t OtherModeCoverageAccumulate = 1u << 8;
constexpr uint32_t OtherModeForceBlend = 1u << 14;
// The depth mode that draws decals.
constexpr uint32_t ZModeDecal = 3;

// The other-mode high word.
constexpr uint32_t OtherModeTextureLOD = 1u << 16;

// A tile's clamp flag, in its cms and cmt.
constexpr uint8_t TileClamp = 2;

// The pixel size of depth images (16 bits).
constexpr uint8_t DepthSiz = 2;

} // namespace Prism
