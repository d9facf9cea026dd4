#include "render/render_params.h"
#include "render/rdp_mode_bits.h"

#include <xxhash.h>

namespace Prism {

uint64_t hashRenderParams(const RenderParams& params) {
    return XXH3_64bits(&params, sizeof(params));
}

namespace {

uint32_t field(uint32_t word, int shift, uint32_t mask) {
    return (word >> shift) & mask;
}

// Where each input of a cycle sits in the two combine words.
struct CombinerCycleLayout {
    int colorA;  // ccL, 4 bits
    int colorC;  // ccL, 5 bits
    int alphaA;
    bool alphaAInHigh;
    int alphaC;
    bool alphaCInHigh;
    int colorB;  // ccH, 4 bits
    int colorD;  // ccH, 3 bits
    int alphaB;  // ccH, 3 bits
    int alphaD;  // ccH, 3 bits
};

constexpr CombinerCycleLayout combinerCycles[2] = {
    {20, 15, 12, false, 9, false, 28, 15, 12, 9},
    {5, 0, 21, true, 18, true, 24, 6, 3, 0},
};

// Colour C names a texel's alpha with these codes.
constexpr uint32_t CombinerTexel0Alpha = 8;
constexpr uint32_t CombinerTexel1Alpha = 9;

} // namespace

bool combinerCycleReadsTexel(uint32_t ccL, uint32_t ccH, int cycle, uint32_t texel) {
    const CombinerCycleLayout& layout = combinerCycles[cycle];
    const uint32_t texelAlpha = (texel == CombinerTexel0) ? CombinerTexel0Alpha : CombinerTexel1Alpha;
    const uint32_t colorC = field(ccL, layout.colorC, 0x1F);
    return field(ccL, layout.colorA, 0xF) == texel || field(ccH, layout.colorB, 0xF) == texel ||
           colorC == texel || colorC == texelAlpha || field(ccH, layout.colorD, 0x7) == texel ||
           field(layout.alphaAInHigh ? ccH : ccL, layout.alphaA, 0x7) == texel ||
           field(ccH, layout.alphaB, 0x7) == texel ||
           field(layout.alphaCInHigh ? ccH : ccL, layout.alphaC, 0x7) == texel ||
           field(ccH, layout.alphaD, 0x7) == texel;
}

bool isTextureRectangleUnscaled(int16_t dsdx, int16_t dtdy) {
    // One texel per pixel in s5.10.
    auto isOne = [](int16_t step) { return step == 1024 || step == -1024; };
    return isOne(dsdx) && isOne(dtdy);
}

namespace {

constexpr uint32_t ProjectionPerspective = 1;
constexpr uint32_t ProjectionOrthographic = 2;
constexpr uint32_t ProjectionRectangle = 3;

constexpr uint32_t TextureFilterBilinear = 2;

uint32_t tileModeBits(const RDPTile& tile, int cmsShift, int cmtShift, int samplerShift) {
    return (uint32_t(tile.cms & 3) << cmsShift) | (uint32_t(tile.cmt & 3) << cmtShift) |
           ((tile.nativeSampler & 0xF) << samplerShift);
}

bool sameTileModes(const RDPTile& a, const RDPTile& b) {
    return a.cms == b.cms && a.cmt == b.cmt && a.fmt == b.fmt && a.siz == b.siz;
}

uint32_t tileFlags(std::span<const RDPTile> tiles, bool textureLOD) {
    using namespace RenderFlags;
    if (tiles.empty()) {
        return 0;
    }
    const RDPTile& first = tiles[0];
    const RDPTile* second = &first;
    if (tiles.size() >= 2) {
        if (textureLOD) {
            for (const RDPTile& tile : tiles.subspan(1)) {
                if (!sameTileModes(first, tile)) {
                    return DynamicTiles;
                }
            }
        } else {
            second = &tiles[1];
        }
    }
    return tileModeBits(first, CMS0Shift, CMT0Shift, NativeSampler0Shift) |
           tileModeBits(*second, CMS1Shift, CMT1Shift, NativeSampler1Shift);
}

} // namespace

uint32_t computeRenderFlags(const RenderFlagsInput& input) {
    using namespace RenderFlags;
    uint32_t flags = 0;
    const CycleType cycleType = cycleTypeOf(input.omH);
    const bool textureLOD = (input.omH & OtherModeTextureLOD) != 0;
    const bool rectangle = input.projectionType == ProjectionRectangle;
    const bool transformed =
        input.projectionType == ProjectionPerspective || input.projectionType == ProjectionOrthographic;

    if (rectangle) {
        flags |= Rectangle;
    }
    if (transformed) {
        flags |= input.noNearClipping ? NoDepthClip : 0;
        flags |= (input.geometryMode & input.cullMask) != 0 ? Culling : 0;
        flags |= (input.geometryMode & input.shadeSmoothMask) != 0 ? SmoothShading : 0;
    } else {
        flags |= NoDepthClip | SmoothShading;
    }

    bool linearFiltering = !input.threePointFiltering;
    switch ((input.extendedFlags >> 1) & 3) {
    case 1:
        linearFiltering = linearFiltering || ((input.omH >> 12) & 3) == TextureFilterBilinear;
        break;
    case 2:
        linearFiltering = true;
        break;
    default:
        break;
    }
    flags |= linearFiltering ? LinearFiltering : 0;

    const bool blenderRecognised =
        cycleType == CycleType::TwoCycle || (cycleType == CycleType::OneCycle && (input.omL & OtherModeForceBlend) != 0);
    if (blenderRecognised) {
        flags |= (input.blenderApproximation << BlenderApproximationShift) & BlenderApproximationMask;
    }

    flags |= tileFlags(input.tiles, textureLOD);
    flags |= input.tmemOverflow ? TMEMOverflow : 0;

    bool texel0 = false;
    bool texel1 = false;
    switch (cycleType) {
    case CycleType::OneCycle:
        // One cycle runs the second cycle's inputs.
        texel0 = combinerCycleReadsTexel(input.ccL, input.ccH, 1, CombinerTexel0);
        texel1 = combinerCycleReadsTexel(input.ccL, input.ccH, 1, CombinerTexel1);
        break;
    case CycleType::TwoCycle:
        // The second cycle sees the texels swapped.
        texel0 = combinerCycleReadsTexel(input.ccL, input.ccH, 0, CombinerTexel0) ||
                 combinerCycleReadsTexel(input.ccL, input.ccH, 1, CombinerTexel1);
        texel1 = combinerCycleReadsTexel(input.ccL, input.ccH, 0, CombinerTexel1) ||
                 combinerCycleReadsTexel(input.ccL, input.ccH, 1, CombinerTexel0);
        break;
    case CycleType::Copy:
        texel0 = true;
        break;
    case CycleType::Fill:
        break;
    }
    flags |= texel0 ? UsesTexture0 : 0;
    flags |= texel1 ? UsesTexture1 : 0;

    bool upscale = true;
    if (rectangle) {
        upscale = input.upscale2D == 2 || (input.extendedFlags & 1) != 0 ||
                  (input.upscale2D == 1 && !isTextureRectangleUnscaled(input.dsdx, input.dtdy));
    }
    flags |= upscale ? Upscale : 0;
    flags |= (textureLOD && (input.scaleLOD || (input.extendedFlags & 8) != 0)) ? UpscaleLOD : 0;
    flags |= input.usesHDR ? UsesHDR : 0;
    flags |= (input.sampleCountIndex & 3) << SampleCountIndexShift;
    return flags;
}

} // namespace Prism
