#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "frame/vi.h"
#include "frame/vi_renderer.h"

namespace {

using Prism::VI;
using Prism::VIHistory;

// The common 320 × 240 16-bit picture: active video 0x6C..0x2EC across,
// 0x025..0x1FF down, scale 1.0 both ways.
VI picture320x240() {
    VI vi;
    vi.status = 0x3002;
    vi.origin = 0x200280;
    vi.width = 320;
    vi.horizontalVideo = (0x06C << 16) | 0x2EC;
    vi.verticalVideo = (0x025 << 16) | 0x1FF;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}

TEST(VIOutputSize, ThreeHundredTwentyByTwoHundredFortyGivesTwoHundredFortyLines) {
    const Prism::VISize size = picture320x240().outputSize();
    EXPECT_EQ(size.width, 320u);
    EXPECT_EQ(size.height, 240u);
}

struct OutputSizeCase {
    const char* name;
    uint32_t status;
    uint32_t width;
    uint32_t horizontalVideo;
    uint32_t verticalVideo;
    uint32_t xScale;
    uint32_t yScale;
    uint32_t expectedWidth;
    uint32_t expectedHeight;
};

class VIOutputSizeTable : public ::testing::TestWithParam<OutputSizeCase> {};

TEST_P(VIOutputSizeTable, MatchesTheFormula) {
    const OutputSizeCase& c = GetParam();
    VI vi;
    vi.status = c.status;
    vi.width = c.width;
    vi.horizontalVideo = c.horizontalVideo;
    vi.verticalVideo = c.verticalVideo;
    vi.xScale = c.xScale;
    vi.yScale = c.yScale;
    const Prism::VISize size = vi.outputSize();
    EXPECT_EQ(size.width, c.expectedWidth);
    EXPECT_EQ(size.height, c.expectedHeight);
}

// Serrate pictures: 640 / 1.875 = 341.3 against the display width
// (end − start) / (1024 / x scale); the halved width doubles the lines.
// Height: lines = round(span / ((1024 / y scale) × 2 × (width / W))), then
// 4 × round((lines + 2) / 4).
INSTANTIATE_TEST_SUITE_P(
    Cases, VIOutputSizeTable,
    ::testing::Values(
        OutputSizeCase{"InterlacedDisplayWidth320HalvesTheWidth", 0x3042, 640, (0x06C << 16) | 0x2EC,
                       (0x025 << 16) | 0x1FF, 0x200, 0x400, 320, 476},
        OutputSizeCase{"InterlacedDisplayWidth640KeepsTheWidth", 0x3042, 640, (0x06C << 16) | 0x2EC,
                       (0x025 << 16) | 0x1FF, 0x400, 0x400, 640, 240},
        OutputSizeCase{"ProgressiveIgnoresTheDisplayWidth", 0x3002, 640, (0x06C << 16) | 0x2EC,
                       (0x025 << 16) | 0x1FF, 0x200, 0x400, 640, 240},
        OutputSizeCase{"HalfVerticalScaleHalvesTheLines", 0x3002, 320, (0x06C << 16) | 0x2EC,
                       (0x025 << 16) | 0x1FF, 0x200, 0x200, 320, 120},
        OutputSizeCase{"LinesRoundToAMultipleOfFour", 0x3002, 320, (0x06C << 16) | 0x2EC,
                       (0x020 << 16) | 0x1FF, 0x200, 0x400, 320, 244},
        OutputSizeCase{"ZeroWidthIsNoPicture", 0x3002, 0, (0x06C << 16) | 0x2EC, (0x025 << 16) | 0x1FF, 0x200,
                       0x400, 0, 0},
        OutputSizeCase{"ZeroVerticalScaleIsNoPicture", 0x3002, 320, (0x06C << 16) | 0x2EC, (0x025 << 16) | 0x1FF,
                       0x200, 0, 0, 0},
        OutputSizeCase{"InterlacedZeroHorizontalScaleIsNoPicture", 0x3042, 640, (0x06C << 16) | 0x2EC,
                       (0x025 << 16) | 0x1FF, 0, 0x400, 0, 0},
        OutputSizeCase{"ProgressiveZeroHorizontalScaleStillHasASize", 0x3002, 320, (0x06C << 16) | 0x2EC,
                       (0x025 << 16) | 0x1FF, 0, 0x400, 320, 240},
        OutputSizeCase{"VerticalEndAboveStartIsNoLines", 0x3002, 320, (0x06C << 16) | 0x2EC,
                       (0x1FF << 16) | 0x025, 0x200, 0x400, 320, 0}),
    [](const ::testing::TestParamInfo<OutputSizeCase>& info) { return std::string(info.param.name); });

struct AddressCase {
    const char* name;
    uint32_t status;
    uint32_t origin;
    uint32_t currentLine;
    uint32_t expected;
};

class VIFramebufferAddressTable : public ::testing::TestWithParam<AddressCase> {};

TEST_P(VIFramebufferAddressTable, StepsBackOverTheFirstLine) {
    const AddressCase& c = GetParam();
    VI vi = picture320x240();
    vi.status = c.status;
    vi.origin = c.origin;
    vi.currentLine = c.currentLine;
    EXPECT_EQ(vi.framebufferAddress(), c.expected);
}

// Width 320: one 16-bit line is 640 bytes, one 32-bit line 1280.
INSTANTIATE_TEST_SUITE_P(
    Cases, VIFramebufferAddressTable,
    ::testing::Values(AddressCase{"SixteenBitOneLine", 0x3002, 0x200280, 0, 0x200000},
                      AddressCase{"ThirtyTwoBitOneLine", 0x3003, 0x200500, 0, 0x200000},
                      AddressCase{"SerrateOddFieldTwoLines", 0x3042, 0x200500, 1, 0x200000},
                      AddressCase{"SerrateEvenFieldOneLine", 0x3042, 0x200500, 2, 0x200280},
                      AddressCase{"OddFieldWithoutSerrateOneLine", 0x3002, 0x200500, 1, 0x200280},
                      AddressCase{"OriginBelowOneLineIsKept", 0x3002, 0x100, 0, 0x100},
                      AddressCase{"OriginOfExactlyOneLineGivesZero", 0x3002, 640, 0, 0},
                      AddressCase{"BlankKeepsTheOrigin", 0x3000, 0x200280, 0, 0x200280},
                      AddressCase{"ColourTypeOneKeepsTheOrigin", 0x3001, 0x200280, 0, 0x200280}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

TEST(VIGamma, IsTheConsolesFloatOneStepBelowTheNearestToOneOverTwoPointTwo) {
    VI vi = picture320x240();
    vi.status |= 0x8;
    EXPECT_EQ(std::bit_cast<uint32_t>(vi.gamma()), std::bit_cast<uint32_t>(0.45454544f));
    EXPECT_NE(std::bit_cast<uint32_t>(vi.gamma()), std::bit_cast<uint32_t>(0.45454547f));
    vi.status &= ~0x8u;
    EXPECT_EQ(vi.gamma(), 1.0f);
}

TEST(VIColour, SizeVisibilityAndScales) {
    VI vi = picture320x240();
    EXPECT_EQ(vi.colorSiz(), 2u);
    EXPECT_TRUE(vi.visible());
    vi.status = 0x3003;
    EXPECT_EQ(vi.colorSiz(), 3u);
    vi.status = 0x3001;
    EXPECT_EQ(vi.colorSiz(), 0u);
    EXPECT_TRUE(vi.visible());
    vi.status = 0x3000;
    EXPECT_FALSE(vi.visible());

    vi = picture320x240();
    vi.horizontalVideo = 0x2EC;
    EXPECT_FALSE(vi.visible()) << "a horizontal start of 0 shows nothing";
    vi = picture320x240();
    vi.width = 0;
    EXPECT_FALSE(vi.visible());
    vi = picture320x240();
    vi.xScale = 0x30000;
    EXPECT_FALSE(vi.visible()) << "a zero scale with an offset is still a zero scale";
    vi = picture320x240();
    vi.yScale = 0;
    EXPECT_FALSE(vi.visible());

    vi = picture320x240();
    vi.xScale = (0x400 << 16) | 0x200;
    vi.yScale = (0x200 << 16) | 0x800;
    EXPECT_EQ(vi.horizontalScale(), 2.0f);
    EXPECT_EQ(vi.verticalScale(), 0.5f);
    EXPECT_EQ(vi.horizontalOffset(), 1.0f);
    EXPECT_EQ(vi.verticalOffset(), 0.5f);
}

TEST(VIComparison, DisplayAreaIgnoresWhatDoesNotPlaceThePicture) {
    const VI base = picture320x240();
    VI other = base;
    other.origin = 0x300000;
    other.status ^= 0x8;
    other.currentLine = 7;
    other.xScale |= 0xF0000000;
    other.horizontalVideo |= 0xFC00FC00;
    EXPECT_TRUE(base.sameDisplayArea(other));
    EXPECT_TRUE(base.differsFrom(other));
    EXPECT_FALSE(base.differsFrom(base));

    const auto changedBy = [&](auto change) {
        VI v = base;
        change(v);
        return !base.sameDisplayArea(v);
    };
    EXPECT_TRUE(changedBy([](VI& v) { v.width = 0x10140; }));
    EXPECT_TRUE(changedBy([](VI& v) { v.horizontalVideo += 1 << 16; }));
    EXPECT_TRUE(changedBy([](VI& v) { v.horizontalVideo += 1; }));
    EXPECT_TRUE(changedBy([](VI& v) { v.verticalVideo += 1 << 16; }));
    EXPECT_TRUE(changedBy([](VI& v) { v.verticalVideo += 1; }));
    EXPECT_TRUE(changedBy([](VI& v) { v.xScale += 1; }));
    EXPECT_TRUE(changedBy([](VI& v) { v.yScale += 1; }));
    EXPECT_TRUE(changedBy([](VI& v) { v.xScale += 1 << 16; }));
    EXPECT_TRUE(changedBy([](VI& v) { v.yScale += 1 << 16; }));

    for (uint32_t i = 0; i < VI::RegisterCount; i++) {
        std::array<uint32_t, VI::RegisterCount> registers{};
        registers[i] = 1;
        EXPECT_TRUE(VI::fromRegisters(registers).differsFrom(VI())) << "register " << i;
    }
}

TEST(VIHistoryEstimate, ThreeChangesOfTwoUpdatesEachEstimateThirty) {
    struct Case {
        uint32_t counts[3];
        uint32_t expected;
    };
    const Case cases[] = {
        {{2, 2, 2}, 30}, {{2, 2, 3}, 0}, {{3, 2, 2}, 0}, {{2, 3, 2}, 0}, {{1, 1, 1}, 60},
        {{0, 0, 0}, 0},  {{7, 7, 7}, 8},
    };
    for (const Case& c : cases) {
        VIHistory history;
        for (uint32_t count : c.counts) {
            history.pushCount(count);
        }
        EXPECT_EQ(history.estimateRefreshRate(), c.expected) << c.counts[0] << " " << c.counts[1] << " " << c.counts[2];
    }
    EXPECT_EQ(VIHistory().estimateRefreshRate(), 0u);
}

TEST(VIHistoryRing, PushesGoRoundThreeSlots) {
    VIHistory history;
    VI vi;
    for (uint32_t i = 1; i <= 4; i++) {
        vi.origin = i;
        history.push(vi, 100 + i);
        EXPECT_EQ(history.current().vi.origin, i);
        EXPECT_EQ(history.current().value, 100 + i);
    }
    // The fourth push replaced the first.
    EXPECT_EQ(history.entries[1].vi.origin, 4u);
    EXPECT_EQ(history.entries[2].vi.origin, 2u);
    EXPECT_EQ(history.entries[0].vi.origin, 3u);

    history.pushCount(5);
    history.pushCount(6);
    history.pushCount(7);
    history.pushCount(8);
    EXPECT_EQ(history.counts[1], 8u);
    EXPECT_EQ(history.counts[2], 6u);
}

struct FittingCase {
    const char* name;
    uint32_t windowWidth;
    uint32_t windowHeight;
    float scale;
    uint32_t divisor;
    Prism::RenderViewport viewport;
    Prism::RenderRect scissor;
    float textureSize[2];
};

class VIFittingTable : public ::testing::TestWithParam<FittingCase> {};

TEST_P(VIFittingTable, CentresTheFourByThreePictureScaledToTheWindow) {
    const FittingCase& c = GetParam();
    const std::array<float, 4> scale = {c.scale, c.scale, 0.0f, 0.0f};
    const Prism::VIViewport fitted =
        Prism::VIRenderer::computeViewportAndScissor(c.windowWidth, c.windowHeight, picture320x240(), scale, c.divisor);
    EXPECT_NEAR(fitted.viewport.x, c.viewport.x, 1e-3);
    EXPECT_NEAR(fitted.viewport.y, c.viewport.y, 1e-3);
    EXPECT_NEAR(fitted.viewport.width, c.viewport.width, 1e-3);
    EXPECT_NEAR(fitted.viewport.height, c.viewport.height, 1e-3);
    EXPECT_EQ(fitted.viewport.minDepth, 0.0f);
    EXPECT_EQ(fitted.viewport.maxDepth, 1.0f);
    EXPECT_EQ(fitted.scissor.left, c.scissor.left);
    EXPECT_EQ(fitted.scissor.top, c.scissor.top);
    EXPECT_EQ(fitted.scissor.right, c.scissor.right);
    EXPECT_EQ(fitted.scissor.bottom, c.scissor.bottom);
    EXPECT_FLOAT_EQ(fitted.textureSize[0], c.textureSize[0]);
    EXPECT_FLOAT_EQ(fitted.textureSize[1], c.textureSize[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VIFittingTable,
    ::testing::Values(
        // Twice as wide as tall: bars left and right, the full window height.
        FittingCase{"WideWindowIsPillarBoxed", 1280, 640, 1.0f, 1, {213.3333f, 0.0f, 853.3333f, 640.0f},
                    {213, 0, 1067, 640}, {320.0f, 240.0f}},
        FittingCase{"TallWindowIsLetterBoxed", 640, 960, 1.0f, 1, {0.0f, 240.0f, 640.0f, 480.0f},
                    {0, 240, 640, 720}, {320.0f, 240.0f}},
        FittingCase{"FourByThreeWindowIsFilled", 1280, 960, 1.0f, 1, {0.0f, 0.0f, 1280.0f, 960.0f},
                    {0, 0, 1280, 960}, {320.0f, 240.0f}},
        FittingCase{"ScaledPictureFitsTheSameArea", 1920, 1080, 3.0f, 1, {240.0f, 0.0f, 1440.0f, 1080.0f},
                    {240, 0, 1680, 1080}, {960.0f, 720.0f}},
        FittingCase{"DivisorUndoesTheScale", 1920, 1080, 4.0f, 2, {240.0f, 0.0f, 1440.0f, 1080.0f},
                    {240, 0, 1680, 1080}, {640.0f, 480.0f}},
        FittingCase{"ScissorEdgesRoundToNearest", 1000, 700, 1.0f, 1, {33.3333f, 0.0f, 933.3333f, 700.0f},
                    {33, 0, 967, 700}, {320.0f, 240.0f}}),
    [](const ::testing::TestParamInfo<FittingCase>& info) { return std::string(info.param.name); });

} // namespace
