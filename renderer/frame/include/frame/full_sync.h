// The checks the full sync makes of a closed frame's texture tiles and
// blender modes, as plain functions of their records.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/workload.h"
#include "presets/preset_draw_call.h"
#include "presets/preset_material.h"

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

// The description draw-call presets match a draw call by: the texture hashes
// of its first eight tiles (zero for a tile copy or a tile without one), its
// combiner, other modes and geometry mode.
DrawCallKey buildDrawCallKey(const DrawCall& call, const std::vector<DrawCallTile>& tiles);

// Every field of the description whose bit is set replaces the material's.
void applyMaterialDescription(DrawCallMaterial& material, const MaterialDescription& description);

// A light of a material preset's light preset as the draw call that the
// material applies to places it: scaled and moved to the draw call's world
// translation, its colours tinted and its reach attenuated by the draw call's
// primitive and environment colours as far as the material asks.
PointLight placeMaterialLight(const PointLight& light, const PresetMaterial& material, const Vec3& translation,
                              const float4& primColor, const float4& envColor);

} // namespace Prism
