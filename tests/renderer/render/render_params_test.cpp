// The raster shader description: GPU record layouts, the shader key and the
// derived RenderFlags.
#include <gtest/gtest.h>

#include <vector>

#include "render/raster_input.h"
#include "render/render_params.h"

namespace {

using namespace Prism;

static_assert(sizeof(RenderParams) == 20);
static_assert(sizeof(RDPParams) == 128);
static_assert(sizeof(RDPTile) == 64);
static_assert(sizeof(GPUTile) == 52);
static_assert(sizeof(RenderIndices) == 20);
static_assert(sizeof(FrameParams) == 12);
static_assert(sizeof(FramebufferParams) == 20);
static_assert(sizeof(RasterParams) == 12);

constexpr uint32_t OneCycle = 0u << 20;
constexpr uint32_t TwoCycle = 1u << 20;
constexpr uint32_t CopyMode = 2u << 20;
constexpr uint32_t FillMode = 3u << 20;
constexpr uint32_t TextureLOD = 1u << 16;
constexpr uint32_t ForceBlend = 1u << 14;

// Field positions of the combine words, written out independently of the code.
constexpr uint32_t FirstCycleColorA(uint32_t v) { return v << 20; }         // ccL
constexpr uint32_t SecondCycleColorA(uint32_t v) { return v << 5; }         // ccL
constexpr uint32_t SecondCycleColorC(uint32_t v) { return v << 0; }         // ccL
constexpr uint32_t SecondCycleAlphaD(uint32_t v) { return v << 0; }         // ccH
constexpr uint32_t FirstCycleColorB(uint32_t v) { return v << 28; }         // ccH
// Every input of both cycles at a value that reads no texel.
constexpr uint32_t NoTexelL = (15u << 20) | (31u << 15) | (7u << 12) | (7u << 9) | (15u << 5) | 31u;
constexpr uint32_t NoTexelH = (15u << 28) | (15u << 24) | (7u << 21) | (7u << 18) | (7u << 15) | (7u << 12) |
                              (7u << 9) | (7u << 6) | (7u << 3) | 7u;

RDPTile tileWith(int32_t cms, int32_t cmt, int32_t fmt, int32_t siz, uint32_t nativeSampler) {
    RDPTile tile;
    tile.cms = cms;
    tile.cmt = cmt;
    tile.fmt = fmt;
    tile.siz = siz;
    tile.nativeSampler = nativeSampler;
    return tile;
}

uint32_t tileFields(uint32_t flags) {
    return flags & (RenderFlags::TileModesMask | RenderFlags::NativeSamplersMask);
}

TEST(RenderParams, HashIsTheIdentityOfAllTwentyBytes) {
    const RenderParams base{1, 2, 3, 4, 5};
    EXPECT_EQ(hashRenderParams(base), hashRenderParams(RenderParams{1, 2, 3, 4, 5}));
    const RenderParams changed[] = {{9, 2, 3, 4, 5}, {1, 9, 3, 4, 5}, {1, 2, 9, 4, 5}, {1, 2, 3, 9, 5}, {1, 2, 3, 4, 9}};
    for (const RenderParams& params : changed) {
        EXPECT_NE(hashRenderParams(params), hashRenderParams(base));
    }
}

TEST(RenderFlags, CopyModeReadsTexelZeroOnly) {
    RenderFlagsInput input;
    input.ccL = FirstCycleColorA(2) | SecondCycleColorA(2);
    input.ccH = FirstCycleColorB(2);
    input.omL = ForceBlend;
    input.omH = CopyMode;
    input.blenderApproximation = 2;
    input.projectionType = 3;
    const uint32_t flags = computeRenderFlags(input);
    EXPECT_TRUE(flags & RenderFlags::UsesTexture0);
    EXPECT_FALSE(flags & RenderFlags::UsesTexture1);
    EXPECT_EQ(flags & RenderFlags::BlenderApproximationMask, 0u);
    EXPECT_TRUE(flags & RenderFlags::Rectangle);
}

TEST(RenderFlags, BlenderApproximationOnlyWhereTheBlenderIsRecognised) {
    struct Case {
        const char* name;
        uint32_t omL, omH;
        uint32_t expected;
    };
    const Case cases[] = {
        {"two cycles", 0, TwoCycle, 1},
        {"one cycle with force blend", ForceBlend, OneCycle, 1},
        {"one cycle without force blend", 0, OneCycle, 0},
        {"fill", ForceBlend, FillMode, 0},
    };
    for (const Case& c : cases) {
        RenderFlagsInput input;
        input.omL = c.omL;
        input.omH = c.omH;
        input.blenderApproximation = 1;
        EXPECT_EQ((computeRenderFlags(input) & RenderFlags::BlenderApproximationMask) >> RenderFlags::BlenderApproximationShift,
                  c.expected)
            << c.name;
    }
}

TEST(RenderFlags, TexelUseFollowsTheCycleType) {
    struct Case {
        const char* name;
        uint32_t ccL, ccH, omH;
        bool texture0, texture1;
    };
    const uint32_t firstTexel0L = (NoTexelL & ~FirstCycleColorA(15)) | FirstCycleColorA(1);
    const uint32_t secondTexel0L = (NoTexelL & ~SecondCycleColorA(15)) | SecondCycleColorA(1);
    const uint32_t secondTexel1AlphaL = (NoTexelL & ~SecondCycleColorC(31)) | SecondCycleColorC(9);
    const uint32_t secondTexel1H = (NoTexelH & ~SecondCycleAlphaD(7)) | SecondCycleAlphaD(2);
    const Case cases[] = {
        {"one cycle, texel 0 only in the first cycle", firstTexel0L, NoTexelH, OneCycle, false, false},
        {"one cycle, texel 0 in the second cycle", secondTexel0L, NoTexelH, OneCycle, true, false},
        {"one cycle, texel 1 alpha in the second cycle", secondTexel1AlphaL, NoTexelH, OneCycle, false, true},
        {"two cycles, texel 0 in the first cycle", firstTexel0L, NoTexelH, TwoCycle, true, false},
        {"two cycles, texel 0 in the second cycle", secondTexel0L, NoTexelH, TwoCycle, false, true},
        {"two cycles, texel 1 in the second cycle", NoTexelL, secondTexel1H, TwoCycle, true, false},
        {"fill reads nothing", secondTexel0L, secondTexel1H, FillMode, false, false},
        {"copy reads texel 0", NoTexelL, NoTexelH, CopyMode, true, false},
    };
    for (const Case& c : cases) {
        RenderFlagsInput input;
        input.ccL = c.ccL;
        input.ccH = c.ccH;
        input.omH = c.omH;
        const uint32_t flags = computeRenderFlags(input);
        EXPECT_EQ((flags & RenderFlags::UsesTexture0) != 0, c.texture0) << c.name;
        EXPECT_EQ((flags & RenderFlags::UsesTexture1) != 0, c.texture1) << c.name;
    }
}

TEST(RenderFlags, TileModesAndSamplers) {
    using namespace RenderFlags;
    const RDPTile first = tileWith(2, 1, 0, 2, 8);
    const RDPTile sameModes = tileWith(2, 1, 0, 2, 3);
    const RDPTile otherSize = tileWith(2, 1, 0, 1, 5);
    const uint32_t firstInBoth = (2u << CMS0Shift) | (1u << CMT0Shift) | (8u << NativeSampler0Shift) | (2u << CMS1Shift) |
                                 (1u << CMT1Shift) | (8u << NativeSampler1Shift);
    const uint32_t firstThenOther = (2u << CMS0Shift) | (1u << CMT0Shift) | (8u << NativeSampler0Shift) |
                                    (2u << CMS1Shift) | (1u << CMT1Shift) | (5u << NativeSampler1Shift);
    struct Case {
        const char* name;
        std::vector<RDPTile> tiles;
        uint32_t omH;
        uint32_t fields;
        bool dynamic;
    };
    const Case cases[] = {
        {"no tiles", {}, OneCycle, 0, false},
        {"one tile repeats itself in the tile-1 fields", {first}, OneCycle, firstInBoth, false},
        {"one tile with level of detail", {first}, OneCycle | TextureLOD, firstInBoth, false},
        {"two tiles without level of detail", {first, otherSize}, TwoCycle, firstThenOther, false},
        {"level of detail with tiles of different sizes", {first, otherSize}, OneCycle | TextureLOD, 0, true},
        {"level of detail with matching tiles", {first, sameModes, sameModes}, OneCycle | TextureLOD, firstInBoth, false},
        {"level of detail with a different format", {first, tileWith(2, 1, 3, 2, 8)}, OneCycle | TextureLOD, 0, true},
        {"level of detail with a different T mode", {first, sameModes, tileWith(2, 0, 0, 2, 8)}, OneCycle | TextureLOD,
         0, true},
    };
    for (const Case& c : cases) {
        RenderFlagsInput input;
        input.omH = c.omH;
        input.tiles = c.tiles;
        const uint32_t flags = computeRenderFlags(input);
        EXPECT_EQ(tileFields(flags), c.fields) << c.name;
        EXPECT_EQ((flags & DynamicTiles) != 0, c.dynamic) << c.name;
    }
}

TEST(RenderFlags, LinearFiltering) {
    struct Case {
        const char* name;
        uint32_t extendedFlags;
        bool threePoint;
        uint32_t textureFilter;
        bool linear;
    };
    const Case cases[] = {
        {"override 2 always filters linearly", 2u << 1, true, 0, true},
        {"override 1 with a bilinear filter", 1u << 1, true, 2, true},
        {"override 1 with three-point filtering and a point filter", 1u << 1, true, 0, false},
        {"override 1 without three-point filtering", 1u << 1, false, 0, true},
        {"no override with three-point filtering", 0, true, 2, false},
        {"no override without three-point filtering", 0, false, 0, true},
        {"override 3 acts as none", 3u << 1, true, 2, false},
    };
    for (const Case& c : cases) {
        RenderFlagsInput input;
        input.extendedFlags = c.extendedFlags;
        input.threePointFiltering = c.threePoint;
        input.omH = c.textureFilter << 12;
        EXPECT_EQ((computeRenderFlags(input) & RenderFlags::LinearFiltering) != 0, c.linear) << c.name;
    }
}

TEST(RenderFlags, Upscaling) {
    struct Case {
        const char* name;
        uint32_t projectionType;
        uint32_t upscale2D;
        uint32_t extendedFlags;
        int16_t dsdx, dtdy;
        bool upscale;
    };
    const Case cases[] = {
        {"triangles always", 1, 0, 0, 0, 0, true},
        {"rectangle, never", 3, 0, 0, 2048, 1024, false},
        {"rectangle, all", 3, 2, 0, 1024, 1024, true},
        {"rectangle, forced by the extended flag", 3, 0, 1, 1024, 1024, true},
        {"rectangle, scaled only, drawn unscaled", 3, 1, 0, 1024, -1024, false},
        {"rectangle, scaled only, drawn scaled", 3, 1, 0, 2048, 1024, true},
    };
    for (const Case& c : cases) {
        RenderFlagsInput input;
        input.projectionType = c.projectionType;
        input.upscale2D = c.upscale2D;
        input.extendedFlags = c.extendedFlags;
        input.dsdx = c.dsdx;
        input.dtdy = c.dtdy;
        EXPECT_EQ((computeRenderFlags(input) & RenderFlags::Upscale) != 0, c.upscale) << c.name;
    }
}

TEST(RenderFlags, UpscaledLevelOfDetailNeedsLevelOfDetail) {
    struct Case {
        uint32_t omH;
        bool scaleLOD;
        uint32_t extendedFlags;
        bool expected;
    };
    const Case cases[] = {{TextureLOD, true, 0, true}, {TextureLOD, false, 8, true}, {TextureLOD, false, 0, false},
                          {0, true, 8, false}};
    for (const Case& c : cases) {
        RenderFlagsInput input;
        input.omH = c.omH;
        input.scaleLOD = c.scaleLOD;
        input.extendedFlags = c.extendedFlags;
        EXPECT_EQ((computeRenderFlags(input) & RenderFlags::UpscaleLOD) != 0, c.expected);
    }
}

TEST(RenderFlags, ProjectionKindDecidesClippingCullingAndShading) {
    struct Case {
        const char* name;
        uint32_t projectionType;
        uint32_t geometryMode;
        bool noNearClipping;
        uint32_t expected;
    };
    using namespace RenderFlags;
    const Case cases[] = {
        {"perspective, back culling, smooth", 1, 0x2000 | 0x200, false, Culling | SmoothShading},
        {"orthographic, flat, no near clipping", 2, 0, true, NoDepthClip},
        {"perspective, front culling", 1, 0x1000, false, Culling},
        {"rectangle", 3, 0x3000, false, Rectangle | NoDepthClip | SmoothShading},
        {"triangle", 4, 0x3000, false, NoDepthClip | SmoothShading},
    };
    for (const Case& c : cases) {
        RenderFlagsInput input;
        input.projectionType = c.projectionType;
        input.geometryMode = c.geometryMode;
        input.cullMask = 0x3000;
        input.shadeSmoothMask = 0x200;
        input.noNearClipping = c.noNearClipping;
        const uint32_t mask = Rectangle | NoDepthClip | Culling | SmoothShading;
        EXPECT_EQ(computeRenderFlags(input) & mask, c.expected) << c.name;
    }
}

TEST(RenderFlags, OverflowHDRAndSampleCount) {
    RenderFlagsInput input;
    input.tmemOverflow = true;
    input.usesHDR = true;
    input.sampleCountIndex = 3;
    const uint32_t flags = computeRenderFlags(input);
    EXPECT_TRUE(flags & RenderFlags::TMEMOverflow);
    EXPECT_TRUE(flags & RenderFlags::UsesHDR);
    EXPECT_EQ(flags >> RenderFlags::SampleCountIndexShift, 3u);
    input.tmemOverflow = false;
    input.usesHDR = false;
    input.sampleCountIndex = 0;
    EXPECT_EQ(computeRenderFlags(input) & (RenderFlags::TMEMOverflow | RenderFlags::UsesHDR | (3u << 30)), 0u);
}

TEST(RasterInput, EachElementFillsItsOwnSlot) {
    const uint32_t componentBytes[] = {16, 8, 16};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(RasterInputSlots[i].index, i);
        EXPECT_EQ(RasterInputSlots[i].stride, componentBytes[i]);
        EXPECT_EQ(RasterInputSlots[i].classification, RenderInputSlotClassification::PER_VERTEX);
        EXPECT_EQ(RasterInputElements[i].slotIndex, i);
        EXPECT_EQ(RasterInputElements[i].location, i);
        EXPECT_EQ(RasterInputElements[i].alignedByteOffset, 0u);
        EXPECT_EQ(RasterInputElements[i].semanticIndex, 0u);
    }
    EXPECT_EQ(RasterInputElements[0].format, RenderFormat::R32G32B32A32_FLOAT);
    EXPECT_EQ(RasterInputElements[1].format, RenderFormat::R32G32_FLOAT);
    EXPECT_EQ(RasterInputElements[2].format, RenderFormat::R32G32B32A32_FLOAT);
}

} // namespace
