// The emulated RDP's state. Holds only what the frame state reads so far; the
// command handlers grow it.
#pragma once

#include <climits>
#include <cstdint>

#include "app/fixed_rect.h"
#include "hle/gbi.h"
#include "render/render_params.h"

namespace Prism {

class State;

// A tile descriptor as the set-tile and set-tile-size commands leave it.
struct TileDescriptor {
    uint8_t fmt = 0;
    uint8_t siz = 0;
    // In 64-bit words.
    uint16_t line = 0;
    uint16_t tmem = 0;
    uint8_t palette = 0;
    // Bit 0 mirror, bit 1 clamp.
    uint8_t cms = 0;
    uint8_t cmt = 0;
    // log2 of the wrap size; 0 for none.
    uint8_t masks = 0;
    uint8_t maskt = 0;
    uint8_t shifts = 0;
    uint8_t shiftt = 0;
    // 10.2 fixed point.
    uint16_t uls = 0;
    uint16_t ult = 0;
    uint16_t lrs = 0;
    uint16_t lrt = 0;
};

// The operands of a load command.
struct LoadTile {
    uint8_t tile = 0;
    uint16_t uls = 0;
    uint16_t ult = 0;
    uint16_t lrs = 0;
    uint16_t lrt = 0;
};

struct TextureImage {
    uint32_t address = 0;
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t width = 0;
};

struct ColorImage {
    uint32_t address = 0;
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t width = 0;
};

// Extended alignment of rectangles and scissors: an origin of 0x800 is none.
struct ExtendedAlignment {
    uint16_t leftOrigin = 0x800;
    uint16_t rightOrigin = 0x800;
    int16_t leftOffset = 0;
    int16_t rightOffset = 0;
    int32_t leftBound = INT32_MIN;
    int32_t rightBound = INT32_MAX;
};

class RDP {
public:
    static constexpr uint32_t TileCount = 8;
    // The longest RDP command: a shaded, textured triangle with depth.
    static constexpr uint32_t MaxCommandWords = 22;

    explicit RDP(State* state);

    // Per display list.
    void reset();
    // Extended rectangle and scissor alignment back to none.
    void clearExtendedAlignment();
    // Takes the RDP-only command table from the State's interpreter.
    void setGBI();

    State* state;
    // The table of raw command buffers.
    GBI* rdpGBI = nullptr;
    // Length in 8-byte words of each command number.
    uint8_t commandWordCounts[256];
    // A command that the end of a command buffer cut off: the part that
    // arrived, and how many bytes the next buffer must still bring. Kept
    // across buffers, and across display lists.
    uint64_t pendingCommand[MaxCommandWords] = {};
    uint32_t pendingStoredBytes = 0;
    uint32_t pendingMissingBytes = 0;
    bool colorImageChanged = false;
    bool depthImageChanged = false;
    ColorImage colorImage;
    uint32_t depthImageAddress = 0;
    // Tops of the combine, scissor and fill stacks. The combine mode's low
    // word is the command's first word.
    uint64_t combine = 0;
    FixedRect scissor;
    uint8_t scissorMode = 0;
    uint32_t fillColor = 0;
    uint32_t otherModeLow = 0;
    uint32_t otherModeHigh = 0;
    float4 primColor;
    float primLODFraction = 0.0f;
    float primLODMinimum = 0.0f;
    float primDepthZ = 0.0f;
    float primDepthDeltaZ = 0.0f;
    float4 envColor;
    float4 fogColor;
    float4 blendColor;
    int32_t convertK[6] = {};
    float3 keyCenter;
    float3 keyScale;
    float3 keyWidth;
    ExtendedAlignment rectangleAlignment;
    ExtendedAlignment scissorAlignment;
    TileDescriptor tiles[TileCount];
    // The hash of the texture each tile samples now.
    uint64_t tileHashes[TileCount] = {};
    // Bit 0 force upscale, bits 1-2 filtering override, bit 3 upscale LOD.
    uint32_t extendedFlags = 0;
};

} // namespace Prism
