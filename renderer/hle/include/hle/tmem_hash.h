// The identity of a texture as it lies in texture memory: the key of the
// texture cache and the name of replacement and dumped textures. Every byte
// that enters it, and its order, is a stored format: packs made for one
// version must keep matching.
#pragma once

#include <cstdint>

#include "hle/rdp.h"

namespace Prism {

inline constexpr uint32_t TMEMBytes = 4096;
inline constexpr uint32_t LatestTMEMHashVersion = 5;

// tmem holds TMEMBytes bytes. tlut 0: no palette. version 0 to 5.
uint64_t hashTMEM(const uint8_t* tmem, const TileDescriptor& tile, uint16_t width, uint16_t height, int32_t tlut,
                  uint32_t version);

} // namespace Prism
