// The emulated RSP's geometry state. Holds only what the frame state reads so
// far; the command handlers grow it.
#pragma once

#include <cstdint>
#include <vector>

#include "hle/gbi.h"

namespace Prism {

class State;

// One RSP light slot as the frame state reads it.
struct RSPLightSlot {
    uint8_t colorRed = 0;
    uint8_t colorGreen = 0;
    uint8_t colorBlue = 0;
    // Non-zero marks a point light in microcodes with point lighting.
    uint8_t kc = 0;
    int8_t directionX = 0;
    int8_t directionY = 0;
    int8_t directionZ = 0;
    uint8_t reserved[9] = {};
};
static_assert(sizeof(RSPLightSlot) == 16);

// The matrix group that extended commands push; each world and projection
// transform of a workload keeps the index of its group. Mode bytes hold
// InterpolationMode values.
struct TransformGroup {
    // 0xFFFFFFFF: no id; 0: never interpolate.
    uint32_t groupId = 0xFFFFFFFF;
    uint8_t decompose = 1;
    uint8_t positionMode = 2;
    uint8_t rotationMode = 2;
    uint8_t scaleMode = 2;
    uint8_t skewMode = 2;
    uint8_t perspectiveMode = 2;
    uint8_t vertexMode = 0;
    uint8_t tileMode = 2;
    uint8_t orderingMode = 1;

    bool operator==(const TransformGroup&) const = default;
};

struct RSPTextureState {
    uint8_t on = 0;
    uint8_t tile = 0;
    uint8_t levels = 0;

    bool operator==(const RSPTextureState&) const = default;
};

class RSP {
public:
    static constexpr uint32_t LightSlotCount = 256;
    static constexpr uint32_t TransformGroupStackSize = 256;
    static constexpr uint16_t NoViewportOrigin = 0x800;

    explicit RSP(State* state);

    // Per display list.
    void reset();
    // Viewport origin and both transform-group stacks back to their defaults.
    void clearExtendedState();
    // Takes the no-near-clipping flag and the matrix and geometry-mode
    // encodings of a newly installed microcode table.
    void setGBI(const GBI& gbi);

    State* state;
    // Top of the geometry-mode stack.
    uint32_t geometryMode = 0;
    uint32_t lightCount = 0;
    // The ambient colour of the current set lies in the slot after the last light.
    RSPLightSlot lights[LightSlotCount];
    // The microcode's cull and smooth-shading geometry-mode bits and its
    // matrix-parameter bits.
    uint32_t cullBothMask = 0;
    uint32_t cullFrontMask = 0;
    uint32_t mtxProjection = 0;
    uint32_t mtxLoad = 0;
    uint32_t mtxPush = 0;
    uint32_t shadeSmoothMask = 0;
    bool noNearClipping = false;
    uint32_t objRenderMode = 0;
    // Extended vertex test: 1 start, 2 end, 0 none.
    uint8_t vertexTestMode = 0;
    uint32_t vertexTestIndex = 0;
    RSPTextureState texture;
    uint16_t viewportOrigin = NoViewportOrigin;
    int16_t viewportOffsetX = 0;
    int16_t viewportOffsetY = 0;
    // World and projection groups; a cleared stack holds one default entry.
    std::vector<TransformGroup> modelViewGroupStack;
    std::vector<TransformGroup> projectionGroupStack;
};

} // namespace Prism
