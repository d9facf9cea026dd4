// The CPU model of the raster pixel program, as table tests of the rules it
// is written from.
#include <gtest/gtest.h>

#include <vector>

#include "raster_model.h"

namespace {

using namespace zbc::test::raster;

TEST(RasterModelCombiner, SelectorFieldsMapToInputCodes) {
    const std::vector<int> a = {0, 1, 2, 3, 4, 5, 19, 16, 20, 20, 20, 20, 20, 20, 20, 20};
    const std::vector<int> b = {0, 1, 2, 3, 4, 5, 6, 17, 20, 20, 20, 20, 20, 20, 20, 20};
    const std::vector<int> c = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18, 20, 20, 20, 20, 20, 20, 20, 20,
                                20, 20, 20, 20, 20, 20, 20, 20};
    const std::vector<int> d = {0, 1, 2, 3, 4, 5, 19, 20};
    const std::vector<int> alphaABD = {0, 1, 2, 3, 4, 5, 8, 9};
    const std::vector<int> alphaC = {6, 1, 2, 3, 4, 5, 7, 9};
    for (uint32_t f = 0; f < a.size(); ++f) {
        EXPECT_EQ(colorCodeA(f), a[f]) << f;
        EXPECT_EQ(colorCodeB(f), b[f]) << f;
    }
    for (uint32_t f = 0; f < c.size(); ++f) {
        EXPECT_EQ(colorCodeC(f), c[f]) << f;
    }
    for (uint32_t f = 0; f < d.size(); ++f) {
        EXPECT_EQ(colorCodeD(f), d[f]) << f;
        EXPECT_EQ(alphaCodeABD(f), alphaABD[f]) << f;
        EXPECT_EQ(alphaCodeC(f), alphaC[f]) << f;
    }
}

// Combine words from the fields of both cycles.
uint32_t wordL(const CycleFields& c1, const CycleFields& c2) {
    return (c1.colorA << 20) | (c1.colorC << 15) | (c1.alphaA << 12) | (c1.alphaC << 9) | (c2.colorA << 5) | c2.colorC;
}

uint32_t wordH(const CycleFields& c1, const CycleFields& c2) {
    return (c1.colorB << 28) | (c1.colorD << 15) | (c1.alphaB << 12) | (c1.alphaD << 9) | (c2.colorB << 24) | (c2.alphaA << 21) |
           (c2.alphaC << 18) | (c2.colorD << 6) | (c2.alphaB << 3) | c2.alphaD;
}

// (A - 0) x C + 0 in colour, with alpha (Aa - 0) x Ca + 0.
CycleFields product(uint32_t colorA, uint32_t colorC, uint32_t alphaA, uint32_t alphaC) {
    return {colorA, 8, colorC, 7, alphaA, 7, alphaC, 7};
}

TEST(RasterModelCombiner, FieldsRoundTripThroughTheWords) {
    CycleFields c1{9, 10, 21, 5, 6, 4, 3, 2};
    CycleFields c2{11, 12, 30, 6, 1, 2, 3, 4};
    CycleFields back1 = cycleFields(wordL(c1, c2), wordH(c1, c2), 1);
    CycleFields back2 = cycleFields(wordL(c1, c2), wordH(c1, c2), 2);
    EXPECT_EQ(back1.colorA, 9u);
    EXPECT_EQ(back1.colorC, 21u);
    EXPECT_EQ(back1.alphaD, 2u);
    EXPECT_EQ(back2.colorB, 12u);
    EXPECT_EQ(back2.colorC, 30u);
    EXPECT_EQ(back2.alphaD, 4u);
}

CombinerInputs distinctInputs() {
    CombinerInputs in;
    in.texel0 = {0.1f, 0.2f, 0.3f, 0.4f};
    in.texel1 = {0.5f, 0.6f, 0.7f, 0.8f};
    in.primitive = {0.9f, 0.8f, 0.7f, 0.6f};
    in.shade = {1.0f, 1.0f, 1.0f, 1.0f};
    in.environment = {0.25f, 0.5f, 0.75f, 0.125f};
    return in;
}

TEST(RasterModelCombiner, OneCycleReadsOnlyTheSecondCycleFields) {
    // Cycle 1 names texel 0, cycle 2 the primitive colour times shade.
    CycleFields c1 = product(1, 1, 1, 1);
    CycleFields c2 = product(3, 4, 3, 4);
    CombinerResult one = combine(wordL(c1, c2), wordH(c1, c2), 0, distinctInputs());
    EXPECT_EQ(one.combined, (Color{0.9f, 0.8f, 0.7f, 0.6f}));
    // Two cycles: texel 0 x texel 0, then combined x texel 0, which reads texel 1.
    CycleFields second = product(0, 1, 0, 1);
    CombinerResult two = combine(wordL(c1, second), wordH(c1, second), 1, distinctInputs());
    EXPECT_FLOAT_EQ(two.combined.r, 0.1f * 0.1f * 0.5f);
    EXPECT_FLOAT_EQ(two.combined.a, 0.4f * 0.4f * 0.8f);
    EXPECT_FLOAT_EQ(two.firstAlpha, 0.4f * 0.4f);
}

TEST(RasterModelCombiner, CopyModeTakesTexelZero) {
    CycleFields c = product(3, 4, 3, 4);
    EXPECT_EQ(combine(wordL(c, c), wordH(c, c), 2, distinctInputs()).combined, distinctInputs().texel0);
}

struct WrapCase {
    const char* name;
    float value;
    bool combinedIsC;
    float expected;
};

class CombinedWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(CombinedWrap, TheFirstResultEntersTheSecondCycleWrapped) {
    const WrapCase& row = GetParam();
    // Cycle 1: (primitive - 0) x shade + environment, so the colour is value.
    CombinerInputs in;
    in.primitive = {row.value - 0.5f, 0.0f, 0.0f, 1.0f};
    in.shade = {1.0f, 1.0f, 1.0f, 1.0f};
    in.environment = {0.5f, 0.0f, 0.0f, 0.0f};
    CycleFields c1{3, 8, 4, 5, 3, 7, 4, 7};
    // Cycle 2 shows what entered: combined x shade, or shade x combined.
    CycleFields c2 = row.combinedIsC ? product(4, 0, 0, 4) : product(0, 4, 0, 4);
    CombinerResult result = combine(wordL(c1, c2), wordH(c1, c2), 1, in);
    EXPECT_NEAR(result.raw.r, row.expected, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    RasterModel, CombinedWrap,
    ::testing::Values(WrapCase{"HighWraps", 1.6f, false, 1.6f - 512.0f / 255.0f},
                      WrapCase{"HighWrapsWithCombinedC", 1.6f, true, 1.6f - 512.0f / 255.0f},
                      WrapCase{"JustOverOneStays", 1.1f, false, 1.1f},
                      WrapCase{"JustOverOneWrapsWithCombinedC", 1.1f, true, 1.1f - 512.0f / 255.0f},
                      WrapCase{"LowWrapsUp", -0.6f, false, -0.6f + 512.0f / 255.0f},
                      WrapCase{"LowStaysWithCombinedC", -0.6f, true, -0.6f}),
    [](const auto& info) { return info.param.name; });

TEST(RasterModelTexels, MirroredAndWrappedMasks) {
    std::vector<int32_t> mirrored;
    std::vector<int32_t> wrapped;
    for (int s = 0; s < 8; ++s) {
        mirrored.push_back(addressTexel(float(s), false, true, 0, 0, 4));
        wrapped.push_back(addressTexel(float(s), false, false, 0, 0, 4));
    }
    EXPECT_EQ(mirrored, (std::vector<int32_t>{0, 1, 2, 3, 3, 2, 1, 0}));
    EXPECT_EQ(wrapped, (std::vector<int32_t>{0, 1, 2, 3, 0, 1, 2, 3}));
    EXPECT_EQ(addressTexel(-1.0f, false, false, 0, 0, 4), 3);
    EXPECT_EQ(addressTexel(5.0f, false, false, 0, 0, 0), 5);
}

TEST(RasterModelTexels, ClampKeepsTheTileRectangle) {
    EXPECT_EQ(addressTexel(9.0f, true, false, 0, 28, 0), 7);
    EXPECT_EQ(addressTexel(7.0f, true, false, 0, 28, 0), 7);
    EXPECT_EQ(addressTexel(-2.0f, true, false, 0, 28, 0), 0);
    // Clamping happens before the mask.
    EXPECT_EQ(addressTexel(9.0f, true, false, 0, 28, 4), 3);
    // At scale 2 the rectangle doubles and the mask too.
    EXPECT_EQ(addressTexel(20.0f, true, false, 0, 28, 0, 2.0f), 15);
}

const Taps FilterTaps{{0.0f, 0.0f, 0.0f, 0.0f}, {0.4f, 0.4f, 0.4f, 0.4f}, {0.8f, 0.8f, 0.8f, 0.8f}, {1.0f, 1.0f, 1.0f, 1.0f}};

TEST(RasterModelTexels, TheFilters) {
    EXPECT_EQ(filterPoint(FilterTaps), FilterTaps.t00);
    Color bilinear = filterBilinear(FilterTaps, 0.25f, 0.5f);
    EXPECT_FLOAT_EQ(bilinear.r, (0.0f * 0.75f + 0.8f * 0.25f) * 0.5f + (0.4f * 0.75f + 1.0f * 0.25f) * 0.5f);
    // Lower triangle: t00 + fx (t10 - t00) + fy (t01 - t00).
    EXPECT_FLOAT_EQ(filterThreePoint(FilterTaps, 0.25f, 0.5f).r, 0.25f * 0.8f + 0.5f * 0.4f);
    // Upper triangle: t11 + (1 - fx)(t01 - t11) + (1 - fy)(t10 - t11).
    EXPECT_FLOAT_EQ(filterThreePoint(FilterTaps, 0.75f, 0.5f).r, 1.0f + 0.25f * -0.6f + 0.5f * -0.2f);
    EXPECT_FLOAT_EQ(filterAverageOrThreePoint(FilterTaps, 0.5f, 0.5f).r, (0.0f + 0.4f + 0.8f + 1.0f) / 4.0f);
    EXPECT_FLOAT_EQ(filterAverageOrThreePoint(FilterTaps, 0.5f + 1.0f / 128.0f, 0.5f).r, (0.0f + 0.4f + 0.8f + 1.0f) / 4.0f);
    EXPECT_FLOAT_EQ(filterAverageOrThreePoint(FilterTaps, 0.25f, 0.5f).r, filterThreePoint(FilterTaps, 0.25f, 0.5f).r);
}

struct DecodeCase {
    const char* name;
    TileFormat tile;
    uint32_t s;
    uint32_t t;
    uint32_t tlut;
    Color expected;
};

class TexelDecoding : public ::testing::TestWithParam<DecodeCase> {};

std::array<uint8_t, 4096> decodingTMEM() {
    std::array<uint8_t, 4096> tmem{};
    for (uint32_t i = 0; i < 4096; ++i) {
        tmem[i] = uint8_t(i * 7 + 3);
    }
    // An RGBA 5551 texel at 0: red 31, green 0, blue 16, alpha 1.
    tmem[0] = 0xF8;
    tmem[1] = 0x21;
    // Index 0x12 at 0x700, and its palette entry at 2048 + 0x12 x 8 = 2192:
    // IA 0x80, 0x40.
    tmem[0x700] = 0x12;
    tmem[2192] = 0x80;
    tmem[2193] = 0x40;
    return tmem;
}

Color bytes(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return {float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f};
}

TEST_P(TexelDecoding, DecodesTheConsoleFormats) {
    const DecodeCase& row = GetParam();
    Color c = decodeTexel(decodingTMEM(), row.tile, row.s, row.t, row.tlut);
    EXPECT_FLOAT_EQ(c.r, row.expected.r);
    EXPECT_FLOAT_EQ(c.g, row.expected.g);
    EXPECT_FLOAT_EQ(c.b, row.expected.b);
    EXPECT_FLOAT_EQ(c.a, row.expected.a);
}

uint8_t patternByte(uint32_t i) {
    return uint8_t(i * 7 + 3);
}

INSTANTIATE_TEST_SUITE_P(
    RasterModel, TexelDecoding,
    ::testing::Values(
        DecodeCase{"Rgba16", {0, 2, 0, 8, 0}, 0, 0, 0, {1.0f, 0.0f, float((16 << 3) | (16 >> 2)) / 255.0f, 1.0f}},
        DecodeCase{"I8", {4, 1, 0, 8, 0}, 5, 0, 0, bytes(patternByte(5), patternByte(5), patternByte(5), patternByte(5))},
        DecodeCase{"Ia8", {3, 1, 0, 8, 0}, 4, 0, 0,
                   bytes((patternByte(4) >> 4) * 17, (patternByte(4) >> 4) * 17, (patternByte(4) >> 4) * 17,
                         (patternByte(4) & 15) * 17)},
        DecodeCase{"I4Odd", {4, 0, 0, 8, 0}, 5, 0, 0,
                   bytes((patternByte(2) & 15) * 17, (patternByte(2) & 15) * 17, (patternByte(2) & 15) * 17,
                         (patternByte(2) & 15) * 17)},
        // Odd rows exchange the 32-bit words of each 64-bit pair.
        DecodeCase{"I8OddRow", {4, 1, 0, 8, 0}, 1, 1, 0, bytes(patternByte(13), patternByte(13), patternByte(13), patternByte(13))},
        DecodeCase{"Rgba32", {0, 3, 0, 8, 0}, 1, 0, 0,
                   bytes(patternByte(2), patternByte(3), patternByte(2050), patternByte(2051))},
        DecodeCase{"Ci8PaletteIa", {2, 1, 0x800 - 0x100, 8, 0}, 0, 0, 3,
                   bytes(0x80, 0x80, 0x80, 0x40)},
        DecodeCase{"Yuv", {1, 2, 0, 8, 0}, 0, 0, 0, {0.0f, 0.0f, 0.0f, 1.0f}}),
    [](const auto& info) { return info.param.name; });

// Blender words: cycle 1 (P, A, M, B) and cycle 2 (P, A, M, B).
uint32_t blenderWord(uint32_t p1, uint32_t a1, uint32_t m1, uint32_t b1, uint32_t p2, uint32_t a2, uint32_t m2, uint32_t b2) {
    return (p1 << 30) | (a1 << 26) | (m1 << 22) | (b1 << 18) | (p2 << 28) | (a2 << 24) | (m2 << 20) | (b2 << 16);
}

constexpr uint32_t ModelForceBlend = 1u << 14;

struct BlendCase {
    const char* name;
    uint32_t omL;
    uint32_t cycleType;
    uint32_t approximation;
    BlendResult expected;
};

class Blending : public ::testing::TestWithParam<BlendCase> {};

BlenderInputs blendInputs() {
    BlenderInputs in;
    in.combined = {0.2f, 0.4f, 0.6f, 0.5f};
    in.finalAlpha = 0.5f;
    in.shadeAlpha = 0.75f;
    in.blendColor = {0.1f, 0.1f, 0.1f, 0.9f};
    in.fogColor = {0.3f, 0.3f, 0.3f, 0.25f};
    return in;
}

TEST_P(Blending, ProducesTheColourAndTheBlendFactor) {
    const BlendCase& row = GetParam();
    BlendResult result = blend(row.omL, row.cycleType, row.approximation, blendInputs());
    EXPECT_FLOAT_EQ(result.factor, row.expected.factor);
    EXPECT_FLOAT_EQ(result.color.r, row.expected.color.r);
    EXPECT_FLOAT_EQ(result.color.g, row.expected.color.g);
    EXPECT_FLOAT_EQ(result.color.b, row.expected.color.b);
}

const Color Combined{0.2f, 0.4f, 0.6f, 0.5f};
const Color Fog{0.3f, 0.3f, 0.3f, 0.25f};
const Color BlendC{0.1f, 0.1f, 0.1f, 0.9f};

INSTANTIATE_TEST_SUITE_P(
    RasterModel, Blending,
    ::testing::Values(
        BlendCase{"Copy", blenderWord(1, 0, 0, 0, 1, 0, 0, 0), 2, 0, {Combined, 1.0f}},
        BlendCase{"Fill", blenderWord(1, 0, 0, 0, 1, 0, 0, 0), 3, 0, {Combined, 1.0f}},
        BlendCase{"ApproximationOneSquaresAlpha", ModelForceBlend, 0, 1, {Combined, 0.25f}},
        BlendCase{"ApproximationTwo", blenderWord(3, 2, 0, 0, 0, 1, 0, 0) | ModelForceBlend, 1, 2, {Fog, 0.75f * 0.25f}},
        BlendCase{"OneCycleWithoutForceBlend", blenderWord(3, 0, 1, 0, 0, 0, 0, 0), 0, 0, {Fog, 1.0f}},
        BlendCase{"OneCycleWithoutForceBlendKeepsMemory", blenderWord(1, 0, 0, 0, 0, 0, 0, 0), 0, 0, {Color{}, 0.0f}},
        BlendCase{"MemoryFirst", blenderWord(1, 0, 0, 0, 0, 0, 0, 0) | ModelForceBlend, 0, 0, {Combined, 0.5f}},
        BlendCase{"PixelOverMemory", blenderWord(0, 0, 1, 0, 0, 0, 0, 0) | ModelForceBlend, 0, 0, {Combined, 0.5f}},
        BlendCase{"SimpleSurvivingMemoryKeepsTheTarget", blenderWord(0, 3, 1, 0, 0, 0, 0, 0) | ModelForceBlend, 0, 0, {Color{}, 0.0f}},
        // A zero with P memory: the blend colour survives and overwrites.
        BlendCase{"SimpleSurvivingBesideMemory", blenderWord(1, 3, 2, 0, 0, 0, 0, 0) | ModelForceBlend, 0, 0, {BlendC, 1.0f}},
        BlendCase{"SimpleWithoutMemory", blenderWord(3, 2, 0, 3, 0, 0, 0, 0) | ModelForceBlend, 0, 0, {Fog, 1.0f}},
        BlendCase{"Computed", blenderWord(3, 2, 2, 2, 0, 0, 0, 0) | ModelForceBlend, 0, 0,
                  {{(0.3f * 0.75f + 0.1f) / 1.75f, (0.3f * 0.75f + 0.1f) / 1.75f, (0.3f * 0.75f + 0.1f) / 1.75f, 0.5f}, 1.0f}},
        BlendCase{"TwoCycleDeferredPixelThenMemory", blenderWord(0, 3, 0, 0, 0, 0, 1, 0) | ModelForceBlend, 1, 0, {Combined, 0.5f}},
        BlendCase{"TwoCycleDeferredFogIntoPixel", blenderWord(3, 3, 3, 3, 0, 2, 1, 0) | ModelForceBlend, 1, 0, {Fog, 0.75f}},
        BlendCase{"TwoCycleWithoutForceBlend", blenderWord(3, 0, 1, 0, 2, 0, 0, 0), 1, 0, {BlendC, 1.0f}},
        BlendCase{"TwoCycleWithoutForceBlendMemory", blenderWord(3, 2, 0, 0, 1, 0, 0, 0), 1, 0,
                  {{(0.3f * 0.75f + 0.2f * 0.25f), (0.3f * 0.75f + 0.4f * 0.25f), (0.3f * 0.75f + 0.6f * 0.25f), 0.5f}, 0.0f}}),
    [](const auto& info) { return info.param.name; });

struct CoverageCase {
    const char* name;
    uint32_t omL;
    float alpha;
    bool kept;
    float outputAlpha;
};

class CoverageModes : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(CoverageModes, DiscardOrAlphaOut) {
    const CoverageCase& row = GetParam();
    std::optional<Coverage> c = coverage(row.omL, row.alpha, 255.0f);
    ASSERT_EQ(c.has_value(), row.kept);
    if (row.kept) {
        EXPECT_FLOAT_EQ(c->outputAlpha, row.outputAlpha);
    }
}

constexpr uint32_t CvgTimesAlpha = 1u << 12;

INSTANTIATE_TEST_SUITE_P(RasterModel, CoverageModes,
                         ::testing::Values(CoverageCase{"Clamp", 0, 0.3f, true, 7.0f / 255.0f},
                                           CoverageCase{"Wrap", 1u << 8, 0.3f, true, 8.0f / 255.0f},
                                           CoverageCase{"Zap", 2u << 8, 0.3f, true, 7.0f / 255.0f},
                                           CoverageCase{"Save", 3u << 8, 0.3f, true, 0.0f},
                                           CoverageCase{"TimesAlpha", CvgTimesAlpha | (1u << 8), 0.5f, true, 4.0f / 255.0f},
                                           CoverageCase{"TimesAlphaAtAnEighth", CvgTimesAlpha, 0.125f, true, 1.0f / 255.0f},
                                           CoverageCase{"TimesAlphaBelowAnEighth", CvgTimesAlpha, 0.12f, false, 0.0f}),
                         [](const auto& info) { return info.param.name; });

} // namespace
