// The raster shader description and the GPU records the raster programs read.
// Every record here is a GPU format: its layout is fixed byte by byte, and the
// static asserts keep it so. RenderParams is at once the key of a specialised
// raster shader, its five specialisation constants and the per-draw record the
// uber programs branch on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Prism {

struct RenderParams {
    uint32_t ccL = 0;
    uint32_t ccH = 0;
    uint32_t omL = 0;
    uint32_t omH = 0;
    uint32_t flags = 0;

    bool operator==(const RenderParams&) const = default;
};
static_assert(sizeof(RenderParams) == 20);
static_assert(offsetof(RenderParams, flags) == 16);

// XXH3-64, seed 0, over the 20 bytes: the identity of a raster shader.
uint64_t hashRenderParams(const RenderParams& params);

// Bits and fields of RenderParams::flags.
namespace RenderFlags {
inline constexpr uint32_t Rectangle = 1u << 0;
inline constexpr uint32_t NoDepthClip = 1u << 1;
inline constexpr uint32_t Culling = 1u << 2;
inline constexpr uint32_t SmoothShading = 1u << 3;
inline constexpr uint32_t LinearFiltering = 1u << 4;
inline constexpr uint32_t BlenderApproximationShift = 5;
inline constexpr uint32_t BlenderApproximationMask = 3u << BlenderApproximationShift;
inline constexpr uint32_t DynamicTiles = 1u << 7;
inline constexpr uint32_t TMEMOverflow = 1u << 8;
inline constexpr uint32_t CMS0Shift = 9;
inline constexpr uint32_t CMT0Shift = 11;
inline constexpr uint32_t CMS1Shift = 13;
inline constexpr uint32_t CMT1Shift = 15;
inline constexpr uint32_t TileModesMask = 0xFFu << CMS0Shift;
inline constexpr uint32_t UsesTexture0 = 1u << 17;
inline constexpr uint32_t UsesTexture1 = 1u << 18;
inline constexpr uint32_t NativeSampler0Shift = 19;
inline constexpr uint32_t NativeSampler1Shift = 23;
inline constexpr uint32_t NativeSamplersMask = 0xFFu << NativeSampler0Shift;
inline constexpr uint32_t Upscale = 1u << 27;
inline constexpr uint32_t UpscaleLOD = 1u << 28;
inline constexpr uint32_t UsesHDR = 1u << 29;
inline constexpr uint32_t SampleCountIndexShift = 30;
} // namespace RenderFlags

// Specialisation constant ids of the raster programs, by RenderParams field.
enum class RasterSpecConstant : uint32_t {
    OtherModeL = 0,
    OtherModeH = 1,
    ColorCombinerL = 2,
    ColorCombinerH = 3,
    FlagsValue = 4,
};

struct float2 {
    float x = 0.0f;
    float y = 0.0f;
};
struct float3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
struct float4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};
struct uint2 {
    uint32_t x = 0;
    uint32_t y = 0;
};

struct RDPParams {
    float4 primColor;
    float2 primLOD;
    float2 primDepth;
    float4 envColor;
    float4 fogColor;
    float4 blendColor;
    float3 keyCenter;
    float3 keyScale;
    int32_t convertK[6] = {};
};
static_assert(sizeof(RDPParams) == 128);
static_assert(offsetof(RDPParams, primLOD) == 16);
static_assert(offsetof(RDPParams, primDepth) == 24);
static_assert(offsetof(RDPParams, envColor) == 32);
static_assert(offsetof(RDPParams, fogColor) == 48);
static_assert(offsetof(RDPParams, blendColor) == 64);
static_assert(offsetof(RDPParams, keyCenter) == 80);
static_assert(offsetof(RDPParams, keyScale) == 92);
static_assert(offsetof(RDPParams, convertK) == 104);

struct RDPTile {
    int32_t fmt = 0;
    int32_t siz = 0;
    int32_t stride = 0;
    int32_t address = 0;
    int32_t palette = 0;
    int32_t masks = 0;
    int32_t maskt = 0;
    float shifts = 0.0f;
    float shiftt = 0.0f;
    float uls = 0.0f;
    float ult = 0.0f;
    float lrs = 0.0f;
    float lrt = 0.0f;
    int32_t cms = 0;
    int32_t cmt = 0;
    uint32_t nativeSampler = 0;
};
static_assert(sizeof(RDPTile) == 64);
static_assert(offsetof(RDPTile, shifts) == 28);
static_assert(offsetof(RDPTile, uls) == 36);
static_assert(offsetof(RDPTile, cms) == 52);
static_assert(offsetof(RDPTile, nativeSampler) == 60);

namespace GPUTileFlags {
inline constexpr uint32_t RawFramebufferCopy = 1u << 0;
inline constexpr uint32_t NotDecodedFromTMEM = 1u << 1;
inline constexpr uint32_t FramebufferCopy = 1u << 2;
inline constexpr uint32_t SampleRawTMEM = 1u << 3;
inline constexpr uint32_t HasMipmaps = 1u << 4;
inline constexpr uint32_t HalfShift = 1u << 5;
} // namespace GPUTileFlags

struct GPUTile {
    float2 ulScale;
    float2 tcScale;
    uint2 texelShift;
    uint2 texelMask;
    uint32_t textureIndex = 0;
    float3 textureDimensions;
    uint32_t flags = 0;
};
static_assert(sizeof(GPUTile) == 52);
static_assert(offsetof(GPUTile, texelShift) == 16);
static_assert(offsetof(GPUTile, texelMask) == 24);
static_assert(offsetof(GPUTile, textureIndex) == 32);
static_assert(offsetof(GPUTile, textureDimensions) == 36);
static_assert(offsetof(GPUTile, flags) == 48);

struct RenderIndices {
    uint32_t instanceIndex = 0;
    uint32_t faceIndicesStart = 0;
    uint32_t rdpTileIndex = 0;
    uint32_t rdpTileCount = 0;
    uint32_t highlightColor = 0;
};
static_assert(sizeof(RenderIndices) == 20);

struct FrameParams {
    uint32_t frameCount = 0;
    uint32_t viewUbershaders = 0;
    float ditherNoiseStrength = 1.0f;
};
static_assert(sizeof(FrameParams) == 12);

struct FramebufferParams {
    float2 resolution;
    float2 resolutionScale;
    float horizontalMisalignment = 0.0f;
};
static_assert(sizeof(FramebufferParams) == 20);
static_assert(offsetof(FramebufferParams, horizontalMisalignment) == 16);

// Push constants; float2 has 4-byte alignment here, as the programs lay it out.
struct RasterParams {
    uint32_t renderIndex = 0;
    float2 halfPixelOffset;
};
static_assert(sizeof(RasterParams) == 12);
static_assert(offsetof(RasterParams, halfPixelOffset) == 4);

// Combiner selector values shared by every field.
constexpr uint32_t CombinerTexel0 = 1;
constexpr uint32_t CombinerTexel1 = 2;

// Whether the combiner fields of one cycle (0 = first, 1 = second) select
// texel (CombinerTexel0 or CombinerTexel1) in any input, including the texel's
// alpha in colour C.
bool combinerCycleReadsTexel(uint32_t ccL, uint32_t ccH, int cycle, uint32_t texel);

// Other-mode high word cycle types.
enum class CycleType : uint32_t { OneCycle = 0, TwoCycle = 1, Copy = 2, Fill = 3 };
inline CycleType cycleTypeOf(uint32_t omH) { return CycleType((omH >> 20) & 3); }

// Everything a draw's RenderFlags depend on.
struct RenderFlagsInput {
    uint32_t ccL = 0;
    uint32_t ccH = 0;
    uint32_t omL = 0;
    uint32_t omH = 0;
    // 1 Perspective, 2 Orthographic, 3 Rectangle, 4 Triangle.
    uint32_t projectionType = 0;
    uint32_t geometryMode = 0;
    uint32_t cullMask = 0;
    uint32_t shadeSmoothMask = 0;
    bool noNearClipping = false;
    std::span<const RDPTile> tiles;
    // Set when any tile of the draw has its tmemOverflow mark.
    bool tmemOverflow = false;
    // The RDP's extended flags: bit 0 force upscale, bits 1-2 filtering override, bit 3 upscale LOD.
    uint32_t extendedFlags = 0;
    // Texture rectangle steps in s5.10.
    int16_t dsdx = 0;
    int16_t dtdy = 0;
    // Which recognised blender arrangement the draw uses (0, 1 or 2).
    uint32_t blenderApproximation = 0;
    bool threePointFiltering = true;
    // 0 never, 1 scaled only, 2 all.
    uint32_t upscale2D = 0;
    bool scaleLOD = false;
    bool usesHDR = false;
    // log2 of the sample count.
    uint32_t sampleCountIndex = 0;
};

// A rectangle whose steps are both plus or minus one texel per pixel draws
// its texture unscaled.
bool isTextureRectangleUnscaled(int16_t dsdx, int16_t dtdy);

uint32_t computeRenderFlags(const RenderFlagsInput& input);

} // namespace Prism
