// The checks the full sync makes of a closed frame's texture tiles and
// blender modes, as plain functions of their records.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/workload.h"

namespace Prism {

// One cycle of the blender (0 first, 1 second) read from the other-mode low
// word: P x A + M x B, with A = 3 zero, B = 0 one minus A, B = 1 memory alpha,
// P/M = 1 memory colour, M = 2 blend colour.
struct BlenderCycle {
    uint32_t p = 0;
    uint32_t a = 0;
    uint32_t m = 0;
    uint32_t b = 0;
    bool passthrough = false;
    bool numeratorCanOverflow = false;
    bool usesFramebufferColor = false;
};
BlenderCycle classifyBlenderCycle(uint32_t omL, int cycle);

struct BlenderCheck {
    // The arrangement the raster programs approximate: 0 none, 1 or 2.
    uint32_t approximation = 0;
    // No fast path renders this blender faithfully.
    bool unsupported = false;
};
BlenderCheck checkBlender(uint32_t omL, uint32_t omH);

// The texts of the frame's warnings, formatted with a tile index where they
// name one.
extern const char* const HorizontalClampMessage;
extern const char* const VerticalClampMessage;
extern const char* const TMEMOverflowMessage;
extern const char* const BlenderMessage;

// Works out how much of a tile's texture its draws sample, keeping a tile
// copy only when it covers all of it and a TMEM overflow only when the
// sampled bytes do run past TMEM. With developerMode, warnings go into the
// messages under the tile's index.
void checkTextureTile(DrawCallTile& tile, uint32_t tileIndex, bool developerMode,
                      std::vector<WorkloadMessage>& messages);

// The default material of a draw call, by its other-mode low word.
DrawCallMaterial defaultMaterial(uint32_t omL, float rspLightDiffuseMix);

} // namespace Prism
