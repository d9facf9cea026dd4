// A CPU model of the raster pixel program's per-pixel arithmetic, written
// from the description of the console's RDP that the program emulates, for
// golden tests of the GPU programs: combiner input maps and evaluation with
// the wrap of the combined value, texel addressing (clamp, mirror, mask),
// the point, bilinear, average and three-point filters, TMEM texel decoding,
// the blender and coverage. Channels are floats in 0..1 (before clamping).
// Header and source depend on nothing but the standard library.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace zbc::test::raster {

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    bool operator==(const Color&) const = default;
};

// Combiner input codes: 0 combined colour, 1 texel 0, 2 texel 1, 3 primitive,
// 4 shade, 5 environment, 6 key centre, 7 key scale, 8 combined alpha,
// 9 texel 0 alpha, 10 texel 1 alpha, 11 primitive alpha, 12 shade alpha,
// 13 environment alpha, 14 LOD fraction, 15 primitive LOD fraction, 16 noise,
// 17 K4, 18 K5, 19 one, 20 zero.
int colorCodeA(uint32_t field);
int colorCodeB(uint32_t field);
int colorCodeC(uint32_t field);
int colorCodeD(uint32_t field);
// Alpha codes: 0 combined, 1 texel 0, 2 texel 1, 3 primitive, 4 shade,
// 5 environment, 6 LOD fraction, 7 primitive LOD fraction, 8 one, 9 zero.
int alphaCodeABD(uint32_t field);
int alphaCodeC(uint32_t field);

// The eight selector fields of one combiner cycle.
struct CycleFields {
    uint32_t colorA = 0, colorB = 0, colorC = 0, colorD = 0;
    uint32_t alphaA = 0, alphaB = 0, alphaC = 0, alphaD = 0;
};
CycleFields cycleFields(uint32_t ccL, uint32_t ccH, int cycle);

struct CombinerInputs {
    Color texel0{0, 0, 0, 1};
    Color texel1{0, 0, 0, 1};
    Color primitive;
    Color shade;
    Color environment;
    std::array<float, 3> keyCenter{};
    std::array<float, 3> keyScale{};
    float lodFraction = 0.0f;
    float primitiveLodFraction = 0.0f;
    float noise = 0.0f;
    float k4 = 0.0f;
    float k5 = 0.0f;
};

// The wrap of a combined value entering the next evaluation; wide is the
// form used for colour channels when colour C is the combined colour.
float wrapCombined(float value, bool wide = false);

struct CombinerResult {
    // Through the wrap and clamped to 0..1.
    Color combined;
    // The first evaluation's alpha, wrapped and clamped, for the alpha compare.
    float firstAlpha = 0.0f;
    // The last evaluation's values before the final wrap.
    Color raw;
};

// One evaluation in one-cycle mode (the cycle-2 fields), two in two-cycle
// mode; copy mode gives texel 0.
CombinerResult combine(uint32_t ccL, uint32_t ccH, uint32_t cycleType, const CombinerInputs& inputs);

// One texel coordinate addressed as the RDP does: clamp, then mirror or wrap
// by the mask (maskSize 0: no mask), at a texture scale.
int32_t addressTexel(float s, bool clampBit, bool mirrorBit, float uls, float lrs, int32_t maskSize, float scale = 1.0f);

// Taps t00, t01 (+1 in T), t10 (+1 in S), t11.
struct Taps {
    Color t00, t01, t10, t11;
};
Color filterPoint(const Taps& taps);
Color filterBilinear(const Taps& taps, float fx, float fy);
// The average filter where the position is at the centre (within 1/128 on
// both axes), the three-point filter otherwise.
Color filterAverageOrThreePoint(const Taps& taps, float fx, float fy);
Color filterThreePoint(const Taps& taps, float fx, float fy);

// A texel decoded from a 4096-byte TMEM image without a palette.
struct TileFormat {
    uint32_t fmt = 0;
    uint32_t siz = 0;
    uint32_t address = 0;
    uint32_t stride = 0;
    uint32_t palette = 0;
};
Color decodeTexel(const std::array<uint8_t, 4096>& tmem, const TileFormat& tile, uint32_t s, uint32_t t, uint32_t tlutType);

// Blender inputs: P and M 0 pixel, 1 memory, 2 blend colour, 3 fog colour;
// A 0 pixel alpha, 1 fog alpha, 2 shade alpha, 3 zero; B 0 one minus A,
// 1 memory alpha, 2 one, 3 zero.
struct BlenderInputs {
    Color combined;
    float finalAlpha = 0.0f;
    float shadeAlpha = 0.0f;
    Color blendColor;
    Color fogColor;
};

struct BlendResult {
    Color color;
    // 1 overwrites the target, 0 keeps it.
    float factor = 1.0f;

    bool operator==(const BlendResult&) const = default;
};

BlendResult blend(uint32_t omL, uint32_t cycleType, uint32_t blenderApproximation, const BlenderInputs& inputs);

// The coverage value and the colour's output alpha, or nothing when the
// pixel is discarded. n: 255, or 65535 for high-precision targets.
struct Coverage {
    float cvg = 0.0f;
    float outputAlpha = 0.0f;
};
std::optional<Coverage> coverage(uint32_t omL, float finalAlpha, float n);

} // namespace zbc::test::raster
