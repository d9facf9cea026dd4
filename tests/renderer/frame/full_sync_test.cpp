// Closing a frame at the full sync without a GPU: the blender and texture
// tile checks, the draw-call pass, the hand-over of the workload and the
// reset of the per-frame settings; and the per-workload configuration and the
// ring of a workload queue that has no threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "case_names.h"
#include "frame/full_sync.h"
#include "headless_game_editor.h"
#include "state_fixture.h"

namespace full_sync {

using frame_test::PrintTo;
using frame_test::StateTest;
using Prism::BlenderCheck;
using Prism::checkBlender;

// Blender fields of the other-mode low word: P, A, M, B of one cycle.
constexpr uint32_t firstCycle(uint32_t p, uint32_t a, uint32_t m, uint32_t b) {
    return (p << 30) | (a << 26) | (m << 22) | (b << 18);
}
constexpr uint32_t secondCycle(uint32_t p, uint32_t a, uint32_t m, uint32_t b) {
    return (p << 28) | (a << 24) | (m << 20) | (b << 16);
}
constexpr uint32_t ForceBlend = 1u << 14;
constexpr uint32_t OneCycle = 0;
constexpr uint32_t TwoCycle = 1u << 20;
constexpr uint32_t CopyCycle = 2u << 20;
constexpr uint32_t FillCycle = 3u << 20;

struct BlenderCase {
    const char* name;
    uint32_t omL;
    uint32_t omH;
    uint32_t approximation;
    bool unsupported;
};

class BlenderCases : public ::testing::TestWithParam<BlenderCase> {};

TEST_P(BlenderCases, GiveTheirApproximationAndMessage) {
    const BlenderCase& c = GetParam();
    const BlenderCheck check = checkBlender(c.omL, c.omH);
    EXPECT_EQ(check.approximation, c.approximation);
    EXPECT_EQ(check.unsupported, c.unsupported);
}

// Memory colour times memory alpha added to the pixel: the numerator can
// overflow and it reads the framebuffer.
constexpr uint32_t OverflowingFirst = firstCycle(0, 0, 1, 1);
constexpr uint32_t PlainSecond = secondCycle(0, 0, 0, 0);

INSTANTIATE_TEST_SUITE_P(
    Cycles, BlenderCases,
    ::testing::Values(
        BlenderCase{"CopyIsNeverChecked", OverflowingFirst | ForceBlend, CopyCycle, 0, false},
        BlenderCase{"FillIsNeverChecked", OverflowingFirst | ForceBlend, FillCycle, 0, false},
        BlenderCase{"OneCycleWithoutForceBlend", OverflowingFirst, OneCycle, 0, false},
        BlenderCase{"OneCycleOverflowOverMemory", OverflowingFirst | ForceBlend, OneCycle, 0, true},
        // Blend colour with memory alpha: overflows, but reads no framebuffer colour.
        BlenderCase{"OneCycleOverflowWithoutMemoryColor", firstCycle(0, 0, 2, 1) | ForceBlend, OneCycle, 0, false},
        BlenderCase{"OneCyclePassthroughOverMemory", firstCycle(1, 3, 1, 1) | ForceBlend, OneCycle, 0, false},
        BlenderCase{"TwoCycleWithoutForceBlendChecksTheFirstOnly", OverflowingFirst | secondCycle(1, 0, 1, 1), TwoCycle,
                    0, true},
        BlenderCase{"TwoCycleWithoutForceBlendFineFirst", firstCycle(0, 0, 0, 0) | secondCycle(1, 0, 1, 1), TwoCycle, 0,
                    false},
        BlenderCase{"TwoCycleBothFine", firstCycle(0, 0, 0, 0) | PlainSecond | ForceBlend, TwoCycle, 0, false},
        // The memory pair of the first pattern, but memory alpha in the second cycle.
        BlenderCase{"MemoryPairWithSecondMemoryAlpha", firstCycle(0, 0, 1, 0) | secondCycle(0, 0, 1, 1) | ForceBlend,
                    TwoCycle, 0, true},
        BlenderCase{"NoPattern", firstCycle(1, 0, 0, 1) | secondCycle(0, 0, 1, 1) | ForceBlend, TwoCycle, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlenderPatterns, TheTwoCyclePatternsGiveTheirApproximation) {
    // Each first cycle mixes the pixel or blend colour with memory by one
    // minus alpha: it reads the framebuffer without passing through, so the
    // two cycles are not both fine and the patterns decide.
    struct Case {
        const char* name;
        uint32_t omL;
        uint32_t approximation;
    };
    const Case cases[] = {
        // P1 pixel, M1 memory, M2 memory; A1, B1, B2, P2, A2 all 0.
        {"ApproximationOne", firstCycle(0, 0, 1, 0) | secondCycle(0, 0, 1, 0), 1},
        // The same with A2 = 1: only B1, B2 and P2 must be 0.
        {"ApproximationTwoFromTheFirstPattern", firstCycle(0, 0, 1, 0) | secondCycle(0, 1, 1, 0), 2},
        // P2 not 0: the first pattern fails and the second is not tried.
        {"FirstPatternWithPixelTwoNotZero", firstCycle(0, 0, 1, 0) | secondCycle(2, 1, 1, 0), 0},
        // P1 blend colour, M1 memory: the second pattern.
        {"ApproximationTwoFromTheSecondPattern", firstCycle(2, 0, 1, 0) | secondCycle(0, 1, 1, 0), 2},
        {"SecondPatternNeedsMemoryM2", firstCycle(2, 0, 1, 0) | secondCycle(0, 1, 2, 0), 0},
        {"SecondPatternNeedsZeroB1", firstCycle(2, 0, 1, 2) | secondCycle(0, 1, 1, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlenderCheck check = checkBlender(c.omL | ForceBlend, TwoCycle);
        EXPECT_EQ(check.approximation, c.approximation);
        EXPECT_EQ(check.unsupported, c.approximation == 0);
    }
}

TEST(BlenderPatterns, ClassificationOfOneCycle) {
    struct Case {
        const char* name;
        uint32_t omL;
        int cycle;
        bool passthrough;
        bool overflow;
        bool memory;
    };
    const Case cases[] = {
        {"ZeroAIsPassthrough", firstCycle(1, 3, 1, 1), 0, true, false, true},
        {"BThreeIsPassthrough", firstCycle(0, 0, 2, 3), 0, true, false, false},
        {"OneMinusAWithEqualInputs", firstCycle(2, 0, 2, 0), 0, true, false, false},
        {"MemoryAlphaOverflows", firstCycle(0, 0, 1, 1), 0, false, true, true},
        {"OneMinusAMixIsBounded", firstCycle(0, 0, 1, 0), 0, false, false, true},
        {"SecondCycleMemoryAlpha", secondCycle(0, 0, 1, 1), 1, false, true, true},
        {"SecondCycleBTwoOverflows", secondCycle(0, 0, 2, 2), 1, false, true, false},
        {"SecondCycleZeroAIsBounded", secondCycle(0, 3, 1, 1), 1, true, false, true},
        {"SecondCycleEqualMixIsBounded", secondCycle(1, 0, 1, 0), 1, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Prism::BlenderCycle cycle = Prism::classifyBlenderCycle(c.omL, c.cycle);
        if (c.cycle == 0) {
            EXPECT_EQ(cycle.passthrough, c.passthrough);
        }
        EXPECT_EQ(cycle.numeratorCanOverflow, c.overflow);
        EXPECT_EQ(cycle.usesFramebufferColor, c.memory);
    }
}

// Texture tiles.

Prism::DrawCallTile sampledTile() {
    Prism::DrawCallTile tile;
    tile.valid = 1;
    tile.fmt = 0;
    tile.siz = 2;
    tile.line = 8;
    tile.uls = 0;
    tile.ult = 0;
    tile.lrs = 31 << 2;
    tile.lrt = 31 << 2;
    tile.cms = 2;
    tile.cmt = 2;
    tile.minS = 0;
    tile.minT = 0;
    tile.maxS = 31;
    tile.maxT = 31;
    tile.textureWidth = 32;
    tile.textureHeight = 32;
    return tile;
}

std::string formatted(const char* format, uint32_t index) {
    char text[256];
    snprintf(text, sizeof(text), format, index);
    return text;
}

TEST(TextureTileChecks, ClampedTilesWithReversedCoordinatesAreReported) {
    std::vector<Prism::WorkloadMessage> messages;
    Prism::DrawCallTile clamped = sampledTile();
    clamped.uls = 40;
    clamped.lrs = 8;
    Prism::checkTextureTile(clamped, 7, true, messages);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, 1);
    EXPECT_EQ(messages[0].location, 7u);
    EXPECT_EQ(messages[0].text, formatted(Prism::HorizontalClampMessage, 7));

    // Wrapped (mask, no clamp bit): the order does not matter.
    messages.clear();
    Prism::DrawCallTile wrapped = clamped;
    wrapped.cms = 0;
    wrapped.masks = 5;
    Prism::checkTextureTile(wrapped, 7, true, messages);
    EXPECT_TRUE(messages.empty());

    // Vertical, and unmasked counts as clamped.
    Prism::DrawCallTile vertical = sampledTile();
    vertical.cmt = 0;
    vertical.maskt = 0;
    vertical.ult = 12;
    vertical.lrt = 4;
    Prism::checkTextureTile(vertical, 3, true, messages);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, formatted(Prism::VerticalClampMessage, 3));

    // Without developer mode nothing is said.
    messages.clear();
    Prism::checkTextureTile(clamped, 7, false, messages);
    EXPECT_TRUE(messages.empty());
}

TEST(TextureTileChecks, OverflowIsKeptOnlyWhenTheSampledBytesRunPastTMEM) {
    struct Case {
        const char* name;
        uint8_t fmt;
        uint8_t siz;
        uint16_t line;
        int32_t maxS;
        int32_t maxT;
        bool overflows;
    };
    // A huge clamp rectangle leaves the sampled extent to decide: maxS texels
    // per row over maxT rows, line x 8 x (rows - 1) + the last row's bytes.
    const Case cases[] = {
        {"RGBA32Fits2048", 0, 3, 1, 1020, 2, false},
        {"RGBA32Overflows2050", 0, 3, 1, 1021, 2, true},
        {"ThirtyTwoBitIAFits4096", 3, 3, 1, 2044, 2, false},
        {"SixteenBitFits4096", 0, 2, 1, 2044, 2, false},
        {"SixteenBitOverflows4098", 0, 2, 1, 2045, 2, true},
        {"EightBitFits4096", 4, 1, 1, 4088, 2, false},
        {"EightBitOverflows4097", 4, 1, 1, 4089, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prism::DrawCallTile tile = sampledTile();
        tile.fmt = c.fmt;
        tile.siz = c.siz;
        tile.line = c.line;
        tile.lrs = 5000 << 2;
        tile.lrt = 5000 << 2;
        tile.textureWidth = 5001;
        tile.textureHeight = 5001;
        tile.maxS = c.maxS;
        tile.maxT = c.maxT;
        tile.tmemOverflow = 1;
        std::vector<Prism::WorkloadMessage> messages;
        Prism::checkTextureTile(tile, 0, true, messages);
        EXPECT_EQ(tile.tmemOverflow != 0, c.overflows);
        EXPECT_EQ(messages.size(), c.overflows ? 1u : 0u);
        if (c.overflows) {
            EXPECT_EQ(messages[0].text, formatted(Prism::TMEMOverflowMessage, 0));
        }
        // The sampled extent becomes the texture's size.
        EXPECT_EQ(tile.textureWidth, uint16_t(c.maxS));
        EXPECT_EQ(tile.textureHeight, uint16_t(c.maxT));
    }

    // Within 4096 texels a marked overflow stays, and is reported.
    Prism::DrawCallTile small = sampledTile();
    small.tmemOverflow = 1;
    std::vector<Prism::WorkloadMessage> messages;
    Prism::checkTextureTile(small, 2, true, messages);
    EXPECT_EQ(small.tmemOverflow, 1);
    EXPECT_EQ(small.textureWidth, 32);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, formatted(Prism::TMEMOverflowMessage, 2));
}

// A tile that wraps past 4096 texels takes the extent its draws sample as its
// size, and that extent is never less than one texel: a rectangle without a
// step samples only the first texel, and a clamped axis sampled only before
// its first texel (or one with no texels between its corners) reads that
// first texel, not none or a negative count.
TEST(TextureTileChecks, TheSampledExtentOfAWrappedTileIsAtLeastOneTexel) {
    struct Case {
        const char* name;
        // T: masked and mirrored like S, else clamped from ult to lrt.
        bool wrappedT;
        uint16_t ult, lrt;
        int32_t maxS, minT, maxT;
        uint16_t width, height;
    };
    const Case cases[] = {
        {"ARectangleWithoutStepSamplesOneTexel", true, 0, 0, 0, 0, 0, 1, 1},
        {"AClampedAxisSampledBeforeItsFirstTexel", false, 40 << 2, 60 << 2, 20, 2, 5, 20, 1},
        {"AClampedAxisWithNoTexelsBetweenItsCorners", false, 8 << 2, 8 << 2, 20, 8, 8, 20, 1},
        {"AWrappedAxisKeepsItsSampledExtent", true, 0, 0, 20, 0, 12, 20, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prism::DrawCallTile tile = sampledTile();
        tile.fmt = 2;
        tile.siz = 1;
        tile.line = 2;
        tile.uls = 0;
        tile.lrs = 0;
        tile.cms = 1;
        tile.masks = 15;
        tile.ult = c.ult;
        tile.lrt = c.lrt;
        tile.cmt = c.wrappedT ? 1 : 2;
        tile.maskt = c.wrappedT ? 15 : 0;
        tile.minS = 0;
        tile.maxS = c.maxS;
        tile.minT = c.minT;
        tile.maxT = c.maxT;
        tile.textureWidth = 32768;
        tile.textureHeight = c.wrappedT ? 32768 : uint16_t(((c.lrt - c.ult + 4) >> 2));
        tile.tmemOverflow = 1;
        std::vector<Prism::WorkloadMessage> messages;
        Prism::checkTextureTile(tile, 0, false, messages);
        EXPECT_EQ(tile.textureWidth, c.width);
        EXPECT_EQ(tile.textureHeight, c.height);
        EXPECT_EQ(tile.tmemOverflow, 0);
    }
}

TEST(TextureTileChecks, ATileCopyIsKeptOnlyWhenItCoversWhatTheTileSamples) {
    std::vector<Prism::WorkloadMessage> messages;
    Prism::DrawCallTile tile = sampledTile();
    tile.fromFramebuffer = 1;
    tile.tmemOverflow = 1;
    tile.copyWidth = 32;
    tile.copyHeight = 32;
    Prism::checkTextureTile(tile, 0, true, messages);
    EXPECT_EQ(tile.fromFramebuffer, 1);
    EXPECT_EQ(tile.tmemOverflow, 0);

    Prism::DrawCallTile narrow = sampledTile();
    narrow.fromFramebuffer = 1;
    narrow.copyWidth = 30;
    narrow.copyHeight = 32;
    Prism::checkTextureTile(narrow, 0, true, messages);
    EXPECT_EQ(narrow.fromFramebuffer, 0);
    EXPECT_TRUE(messages.empty());
}

// The full sync on a frame state without a GPU.

class FullSyncTest : public StateTest {
protected:
    Prism::DrawCall& addDraw(Prism::FramebufferPair& pair, uint32_t omH, uint32_t omL, uint32_t triangles) {
        Prism::DrawCall call;
        call.otherMode[0] = omL;
        call.otherMode[1] = omH;
        call.triangleCount = triangles;
        call.geometryMode = 0x3000;
        call.cullMask = 0x3000;
        call.shadeSmoothMask = 0x200;
        call.callIndex = workload().drawCallCount++;
        pair.addDrawCall(call);
        Prism::Projection& projection = pair.projections[pair.projectionCount - 1];
        return projection.drawCalls[projection.drawCallCount - 1];
    }
};

TEST_F(FullSyncTest, HandsTheWorkloadOverWithItsIdsAndBeginsTheNext) {
    Prism::FramebufferPair& pair = startPair(Prism::ProjectionType::Rectangle);
    addDraw(pair, OneCycle, 0, 2);
    addDraw(pair, FillCycle, 0, 2);
    state->presentIdCounter = 7;
    state->setRefreshRate(30);
    state->fullSync();

    EXPECT_EQ(workloadQueue->writeCursor, 1);
    EXPECT_EQ(state->lastClosedWorkloadIndex, 0u);
    const Prism::Workload& closed = workloadQueue->workloads[0];
    EXPECT_EQ(closed.workloadId, 1u);
    EXPECT_EQ(closed.presentId, 7u);
    EXPECT_EQ(closed.viRate, 30);
    EXPECT_EQ(closed.repeat, 0);
    EXPECT_EQ(closed.framebufferPairs[0].flushReason, uint32_t(Prism::FlushReason::DisplayListsProcessed));
    // Both calls, the fill one as well, have their GPU records.
    ASSERT_EQ(closed.drawData.renderParams.size(), 2u);
    EXPECT_EQ(closed.drawData.rdpParams.size(), 2u);
    EXPECT_EQ(closed.drawData.drawMaterials.size(), 2u);
    // Rectangles: no depth clip, smooth shading, never culled.
    const uint32_t flags = closed.drawData.renderParams[0].flags;
    EXPECT_NE(flags & Prism::RenderFlags::NoDepthClip, 0u);
    EXPECT_NE(flags & Prism::RenderFlags::SmoothShading, 0u);
    EXPECT_EQ(flags & Prism::RenderFlags::Culling, 0u);
    EXPECT_EQ(closed.framebufferPairs[0].projections[0].drawCalls[1].rawVertexStart, 6u);

    // The next workload begins at the next frame, with the settings reset.
    EXPECT_EQ(state->frameCounter, 1u);
    EXPECT_EQ(workload().framebufferPairCount, 0u);
    EXPECT_EQ(state->extendedRefreshRate, Prism::State::RefreshRateFromVI);
    state->fullSync();
    EXPECT_EQ(workloadQueue->workloads[1].workloadId, 2u);
    EXPECT_EQ(workloadQueue->workloads[1].viRate, 0);
    EXPECT_EQ(workloadQueue->workloads[1].submissionFrame, 0u);
    EXPECT_EQ(workload().submissionFrame, 1u);

    // Without the extended rate, the rate the VI history estimates.
    for (int i = 0; i < 3; i++) {
        state->viHistory.pushCount(3);
    }
    state->fullSync();
    EXPECT_EQ(workloadQueue->workloads[2].viRate, 20);
}

TEST_F(FullSyncTest, AFullSyncWithNothingPendingClosesAnEmptyWorkload) {
    state->fullSync();
    const Prism::Workload& closed = workloadQueue->workloads[0];
    EXPECT_EQ(closed.framebufferPairCount, 0u);
    EXPECT_EQ(closed.drawCallCount, 0u);
    EXPECT_TRUE(closed.drawData.renderParams.empty());
}

TEST_F(FullSyncTest, PendingOperationsWithoutDrawsGetAPairOfTheCurrentImage) {
    state->rdp->setColorImage(0, 2, 320, 0x8000);
    state->rdp->setDepthImage(0x9000);
    state->pendingOperations.push_back(Prism::makeTileCopyOperation(5, Prism::TileRegion()));
    state->pendingDiscards.push_back(0x7000);
    state->fullSync();
    const Prism::Workload& closed = workloadQueue->workloads[0];
    ASSERT_EQ(closed.framebufferPairCount, 1u);
    const Prism::FramebufferPair& pair = closed.framebufferPairs[0];
    EXPECT_EQ(pair.colorAddress, 0x8000u);
    EXPECT_EQ(pair.colorWidth, 320u);
    EXPECT_EQ(pair.depthAddress, 0x9000u);
    ASSERT_EQ(pair.operations.size(), 1u);
    EXPECT_EQ(pair.operations[0].createTileCopy.id, 5u);
    EXPECT_EQ(pair.discards, std::vector<uint32_t>{0x7000});
    EXPECT_TRUE(state->pendingOperations.empty());
    EXPECT_TRUE(state->pendingDiscards.empty());
}

TEST_F(FullSyncTest, DeveloperModeAddsMessagesButChangesNoResult) {
    auto closeFrame = [&](bool developerMode) -> const Prism::Workload& {
        userConfig.developerMode = developerMode;
        Prism::FramebufferPair& pair = startPair(Prism::ProjectionType::Rectangle);
        addDraw(pair, TwoCycle, OverflowingFirst | ForceBlend, 2);
        state->fullSync();
        return workloadQueue->workloads[workloadQueue->previousWriteCursor()];
    };
    const Prism::Workload& quiet = closeFrame(false);
    EXPECT_TRUE(quiet.messages.empty());
    const uint32_t quietFlags = quiet.drawData.renderParams[0].flags;
    const Prism::Workload& told = closeFrame(true);
    ASSERT_EQ(told.messages.size(), 1u);
    EXPECT_EQ(told.messages[0].kind, 2);
    EXPECT_EQ(told.messages[0].text, Prism::BlenderMessage);
    EXPECT_EQ(told.messages[0].location, 0u);
    EXPECT_EQ(told.drawData.renderParams[0].flags, quietFlags);
}

// The inspector runs first in the full sync: what the debugger changes in
// the frame being closed is what that frame's workload carries.
TEST_F(FullSyncTest, TheDebuggersChangesInTheClosingFrameReachItsWorkload) {
    Prism::PresentQueue presents;
    state->externals.presentQueue = &presents;
    userConfig.developerMode = true;
    frame_test::openHeadlessInspector(presents);
    ASSERT_TRUE(frame_test::bringDebuggerTabForward(*state));
    // Both selections lie past the empty frame: the debugger pulls them back into it.
    state->debugger.viewFramebufferIndex = 3;
    state->debugger.viewDrawCall = 5;
    state->fullSync();
    state->externals.presentQueue = nullptr;
    const Prism::Workload& closed = workloadQueue->workloads[0];
    EXPECT_EQ(closed.debuggerSelection[1], -1);
    EXPECT_EQ(closed.debuggerSelection[3], 0);
}

TEST_F(FullSyncTest, AnOverlappedTileSampledFromTMEMRequiresASync) {
    Prism::FramebufferPair& pair = startPair(Prism::ProjectionType::Rectangle);
    Prism::DrawCall& call = addDraw(pair, OneCycle, 0, 2);
    workload().drawData.rdpTiles.resize(1);
    workload().drawData.callTiles.resize(1);
    workload().drawData.callTiles[0] = sampledTile();
    workload().drawData.callTiles[0].overlapped = 1;
    call.tileStart = 0;
    call.tileCount = 1;
    state->fullSync();
    const Prism::Workload& closed = workloadQueue->workloads[0];
    EXPECT_EQ(closed.framebufferPairs[0].syncRequired, 1);
    EXPECT_EQ(closed.drawData.gpuTiles.size(), 1u);
}

TEST_F(FullSyncTest, DecalAndDepthlessDrawsGetTheirMaterialVariants) {
    Prism::FramebufferPair& pair = startPair(Prism::ProjectionType::Rectangle);
    addDraw(pair, OneCycle, (3u << 10) | (1u << 4), 2);
    addDraw(pair, OneCycle, 0, 2);
    state->fullSync();
    const std::vector<Prism::DrawCallMaterial>& materials = workloadQueue->workloads[0].drawData.drawMaterials;
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_FLOAT_EQ(materials[0].depthOrderBias, 0.02f);
    EXPECT_FLOAT_EQ(materials[0].depthDecalBias, 0.02f);
    EXPECT_EQ(materials[0].lightGroupMaskBits, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(materials[1].depthOrderBias, 0.0f);
    EXPECT_EQ(materials[1].lightGroupMaskBits, 0u);
    EXPECT_FLOAT_EQ(materials[1].selfLight.x, 1.0f);
}

// Presets at the full sync: a synthetic frame of draws with distinct
// combiners, one draw-call preset that picks some of them.
class FullSyncPresetTest : public FullSyncTest {
protected:
    Prism::DrawCall& addCombinedDraw(Prism::FramebufferPair& pair, uint32_t combineL, uint32_t combineH) {
        Prism::DrawCall& call = addDraw(pair, OneCycle, 1u << 4, 2);
        call.combine[0] = combineL;
        call.combine[1] = combineH;
        return call;
    }
    Prism::PresetMaterial& roughMaterial(const std::string& name, float roughness) {
        Prism::PresetMaterial& material = state->materialPresets[name];
        material.description.roughnessFactor = roughness;
        material.description.enabledAttributes = Prism::materialAttributeBit(Prism::MaterialAttribute::RoughnessFactor);
        return material;
    }
    Prism::PresetDrawCall& combinePreset(const std::string& name, uint32_t combineL, const std::string& material) {
        Prism::PresetDrawCall& preset = state->drawCallPresets.presets[name];
        preset.key.combineL = combineL;
        preset.key.combineH = 0xDEAD0000;
        preset.mask.attribute = uint64_t(1) << uint32_t(Prism::DrawAttribute::Combine);
        preset.materialPresetName = material;
        return preset;
    }
};

TEST_F(FullSyncPresetTest, ADrawCallPresetChangesExactlyTheMatchedDraws) {
    Prism::FramebufferPair& pair = startPair(Prism::ProjectionType::Rectangle);
    const uint32_t lows[] = {0x11, 0x22, 0x33, 0x22, 0x44};
    for (uint32_t i = 0; i < 5; i++) {
        Prism::DrawCall& call = addCombinedDraw(pair, lows[i], 0x100 + lows[i]);
        call.interpolationEnabled = 1;
    }
    roughMaterial("rough", 0.625f).interpolationEnabled = false;
    combinePreset("by combiner", 0x22, "rough");

    state->fullSync();
    const Prism::Workload& closed = workloadQueue->workloads[0];
    const std::vector<Prism::DrawCallMaterial>& materials = closed.drawData.drawMaterials;
    ASSERT_EQ(materials.size(), 5u);
    const Prism::DrawCallMaterial untouched = Prism::defaultMaterial(1u << 4, 0.0f);
    for (uint32_t i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        const bool matched = lows[i] == 0x22;
        const Prism::DrawCall& call = closed.framebufferPairs[0].projections[0].drawCalls[i];
        EXPECT_EQ(materials[i].roughnessFactor, matched ? 0.625f : untouched.roughnessFactor);
        EXPECT_EQ(call.material.roughnessFactor, materials[i].roughnessFactor);
        EXPECT_EQ(call.interpolationEnabled, matched ? 0 : 1);
        // Only the bits the material enables change.
        EXPECT_EQ(materials[i].specularExponent, untouched.specularExponent);
        EXPECT_EQ(materials[i].uvDetailScale, untouched.uvDetailScale);
    }
    // Each distinct draw is matched once, and only those with a preset's
    // combiner copied the material.
    EXPECT_EQ(state->drawCallPresets.seenCalls.size(), 4u);
    EXPECT_EQ(state->drawCallPresets.matchedMaterials.size(), 1u);
}

TEST_F(FullSyncPresetTest, TheFirstNameHasTheLastWordAndEveryBitHasItsField) {
    Prism::FramebufferPair& pair = startPair(Prism::ProjectionType::Rectangle);
    addCombinedDraw(pair, 0x22, 0x100);
    Prism::PresetMaterial& all = roughMaterial("all", 0.25f);
    Prism::MaterialDescription& d = all.description;
    d = {0.5f, 0.75f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, {7, 8, 9}, 10.5f, 11.5f, 12.5f, 13.5f, 14.5f, 15.5f,
         {16, 17, 18}, 0x19, {20, 21, 22, 23}, 0};
    for (uint32_t b = 0; b < 32; b++) {
        d.enabledAttributes |= 1u << b;
    }
    roughMaterial("second", 0.875f);
    combinePreset("a", 0x22, "second");
    combinePreset("b", 0x22, "all");
    state->fullSync();
    const Prism::DrawCallMaterial& m = workloadQueue->workloads[0].drawData.drawMaterials.at(0);
    EXPECT_EQ(m.roughnessFactor, 0.875f);
    EXPECT_EQ(m.rspLightDiffuseMix, 0.5f);
    EXPECT_EQ(m.ignoreNormalFactor, 0.75f);
    EXPECT_EQ(m.uvDetailScale, 1.5f);
    EXPECT_EQ(m.reflectionFactor, 2.5f);
    EXPECT_EQ(m.reflectionFresnelFactor, 3.5f);
    EXPECT_EQ(m.refractionFactor, 5.5f);
    EXPECT_EQ(m.shadowCatcherFactor, 6.5f);
    EXPECT_EQ(m.specularColor, (Prism::Vec3{7, 8, 9}));
    EXPECT_EQ(m.specularExponent, 10.5f);
    EXPECT_EQ(m.solidAlphaMultiplier, 11.5f);
    EXPECT_EQ(m.shadowAlphaMultiplier, 12.5f);
    EXPECT_EQ(m.depthOrderBias, 13.5f);
    EXPECT_EQ(m.depthDecalBias, 14.5f);
    EXPECT_EQ(m.shadowRayBias, 15.5f);
    EXPECT_EQ(m.selfLight, (Prism::Vec3{16, 17, 18}));
    EXPECT_EQ(m.lightGroupMaskBits, 0x19u);
    EXPECT_EQ(m.diffuseColorMix, (Prism::Vec4{20, 21, 22, 23}));
}

TEST(MaterialAttributes, EachBitAppliesOnlyItsOwnField) {
    Prism::MaterialDescription d;
    d.depthDecalBias = 3.0f;
    d.depthOrderBias = 4.0f;
    d.shadowRayBias = 5.0f;
    const Prism::DrawCallMaterial base;
    struct Case {
        const char* name;
        uint32_t bits;
        float decal;
        float order;
        float ray;
    };
    const Case cases[] = {
        {"Bit12StandsForNoField", 1u << 12, base.depthDecalBias, base.depthOrderBias, base.shadowRayBias},
        {"DecalBiasIsBit18", 1u << 18, 3.0f, base.depthOrderBias, base.shadowRayBias},
        {"OrderBiasIsBit11", 1u << 11, base.depthDecalBias, 4.0f, base.shadowRayBias},
        {"RayBiasIsBit13", 1u << 13, base.depthDecalBias, base.depthOrderBias, 5.0f},
        {"HighBitsStandForNothing", 0xFFF80000u, base.depthDecalBias, base.depthOrderBias, base.shadowRayBias},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prism::DrawCallMaterial m;
        d.enabledAttributes = c.bits;
        Prism::applyMaterialDescription(m, d);
        EXPECT_EQ(m.depthDecalBias, c.decal);
        EXPECT_EQ(m.depthOrderBias, c.order);
        EXPECT_EQ(m.shadowRayBias, c.ray);
    }
}

TEST_F(FullSyncPresetTest, LightsOfEnabledPresetsAndOfMaterialsJoinTheFrame) {
    Prism::PresetLights& global = state->lightPresets["b global"];
    global.lights["x"].enabled = true;
    global.lights["x"].description.pointRadius = 1.0f;
    global.lights["w off"].description.pointRadius = 2.0f;
    state->lightPresets["a off"].enabled = false;
    state->lightPresets["a off"].lights["on"].enabled = true;
    state->lightPresets["c global"].lights["y"].enabled = true;
    state->lightPresets["c global"].lights["y"].description.pointRadius = 3.0f;
    // Its own flag is not looked at when a material names it.
    Prism::PresetLights& carried = state->lightPresets["d carried"];
    carried.enabled = false;
    Prism::PresetLight& lamp = carried.lights["lamp"];
    lamp.enabled = true;
    lamp.description.pointRadius = 4.0f;
    lamp.description.position = {1, 2, 3};
    lamp.description.attenuationRadius = 10.0f;
    lamp.description.diffuseColor = {1, 1, 1};
    lamp.description.specularColor = {0.5f, 0.5f, 0.5f};

    Prism::PresetMaterial& material = roughMaterial("lit", 0.5f);
    material.lightPresetName = "d carried";
    material.lightScale = 2.0f;
    material.lightPrimColorTint = 0.5f;
    material.lightPrimAlphaAttenuation = 1.0f;
    combinePreset("p", 0x22, "lit");

    Prism::FramebufferPair& pair = startPair(Prism::ProjectionType::Perspective);
    Prism::DrawCall& call = addCombinedDraw(pair, 0x22, 0x100);
    Prism::Mat4 world = Prism::IdentityMatrix4;
    world[3] = Prism::Vec4{100, 200, 300, 1};
    workload().drawData.worldTransforms = {Prism::IdentityMatrix4, world};
    call.maxWorldTransformIndex = 1;
    call.rdpParams.primColor = Prism::float4{0.5f, 1.0f, 0.0f, 0.5f};
    state->fullSync();

    const std::vector<Prism::PointLight>& lights = workloadQueue->workloads[0].pointLights;
    ASSERT_EQ(lights.size(), 3u);
    EXPECT_EQ(lights[0].pointRadius, 1.0f);
    EXPECT_EQ(lights[1].pointRadius, 3.0f);
    const Prism::PointLight& placed = lights[2];
    EXPECT_EQ(placed.pointRadius, 4.0f);
    EXPECT_EQ(placed.position, (Prism::Vec3{102, 204, 306}));
    // Radius x scale 2, x alpha attenuation (0.5 - 1) x 1 + 1.
    EXPECT_FLOAT_EQ(placed.attenuationRadius, 10.0f);
    // Each channel x (c - 1) x 0.5 + 1.
    EXPECT_EQ(placed.diffuseColor, (Prism::Vec3{0.75f, 1.0f, 0.5f}));
    EXPECT_EQ(placed.specularColor, (Prism::Vec3{0.375f, 0.5f, 0.25f}));
}

TEST(MaterialLights, EnvironmentTintAndAttenuationFollowThePrimitiveOnes) {
    Prism::PointLight light;
    light.position = {1, 1, 1};
    light.attenuationRadius = 8.0f;
    light.diffuseColor = {1, 1, 1};
    Prism::PresetMaterial material;
    material.lightEnvColorTint = 1.0f;
    material.lightEnvAlphaAttenuation = 0.5f;
    const Prism::PointLight placed = Prism::placeMaterialLight(light, material, Prism::Vec3{}, Prism::float4{1, 1, 1, 1},
                                                               Prism::float4{0.25f, 0.5f, 1.0f, 0.0f});
    EXPECT_EQ(placed.position, (Prism::Vec3{1, 1, 1}));
    EXPECT_EQ(placed.diffuseColor, (Prism::Vec3{0.25f, 0.5f, 1.0f}));
    EXPECT_FLOAT_EQ(placed.attenuationRadius, 4.0f);
    // Tints of zero leave the colours alone whatever the colours are.
    Prism::PresetMaterial plain;
    const Prism::PointLight same = Prism::placeMaterialLight(light, plain, Prism::Vec3{}, Prism::float4{},
                                                             Prism::float4{});
    EXPECT_EQ(same.diffuseColor, light.diffuseColor);
    EXPECT_EQ(same.attenuationRadius, light.attenuationRadius);
}

TEST(DrawCallKeyBuilder, TakesTheTileHashesExceptTileCopies) {
    std::vector<Prism::DrawCallTile> tiles(12);
    for (uint32_t i = 0; i < tiles.size(); i++) {
        tiles[i].textureHash = 0x1000 + i;
    }
    tiles[3].fromFramebuffer = 1;
    tiles[4].textureHash = 0;
    Prism::DrawCall call;
    call.tileStart = 2;
    call.tileCount = 10;
    call.combine[0] = 1;
    call.combine[1] = 2;
    call.otherMode[0] = 3;
    call.otherMode[1] = 4;
    call.geometryMode = 5;
    const Prism::DrawCallKey key = Prism::buildDrawCallKey(call, tiles);
    const uint64_t expected[8] = {0x1002, 0, 0, 0x1005, 0x1006, 0x1007, 0x1008, 0x1009};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(key.tmemHashes[i], expected[i]) << i;
    }
    EXPECT_EQ(key.combineL, 1u);
    EXPECT_EQ(key.combineH, 2u);
    EXPECT_EQ(key.otherModeL, 3u);
    EXPECT_EQ(key.otherModeH, 4u);
    EXPECT_EQ(key.geometryMode, 5u);
    EXPECT_EQ(key.zero, 0u);
    // A range past the recorded tiles stops at their end.
    call.tileStart = 11;
    EXPECT_EQ(Prism::buildDrawCallKey(call, tiles).tmemHashes[0], 0x100Bu);
    EXPECT_EQ(Prism::buildDrawCallKey(call, tiles).tmemHashes[1], 0u);
}

// The ring and the configuration.

TEST(WorkloadQueueWithoutThreads, NeverWaits) {
    Prism::WorkloadQueue queue;
    for (int i = 0; i < 9; i++) {
        queue.advanceWriteCursor();
    }
    EXPECT_EQ(queue.writeCursor, 1);
    EXPECT_EQ(queue.previousWriteCursor(), 0u);
    queue.waitForWorkloadId(100);
    queue.waitForIdle();
    queue.skipToLatest();
    EXPECT_EQ(queue.processCursor, 0);
}

TEST(WorkloadQueueWithoutThreads, PreviousWriteCursorWrapsToTheLastSlot) {
    Prism::WorkloadQueue queue;
    EXPECT_EQ(queue.previousWriteCursor(), 3u);
    queue.writeCursor = 2;
    EXPECT_EQ(queue.previousWriteCursor(), 1u);
}

struct ConfigurationCase {
    const char* name;
    Prism::Resolution resolution;
    double resolutionMultiplier;
    Prism::AspectRatio aspectRatio;
    Prism::AspectRatio extAspectRatio;
    double extAspectTarget;
    uint32_t swapChainWidth;
    uint32_t swapChainHeight;
    float scale;
    float aspectRatioScale;
    float extendedAspectFactor;
};

class ConfigurationCases : public ::testing::TestWithParam<ConfigurationCase> {};

TEST_P(ConfigurationCases, GiveTheirScales) {
    const ConfigurationCase& c = GetParam();
    Prism::UserConfiguration user;
    user.resolution = c.resolution;
    user.resolutionMultiplier = c.resolutionMultiplier;
    user.aspectRatio = c.aspectRatio;
    user.extAspectRatio = c.extAspectRatio;
    user.extAspectTarget = c.extAspectTarget;
    user.downsampleMultiplier = 3;
    Prism::EnhancementConfiguration enhancement;
    enhancement.rect.fixRectLR = false;
    Prism::EmulatorConfiguration emulator;
    emulator.dither.postBlendNoiseNegative = true;
    Prism::WorkloadSettingsInput input;
    input.userConfig = &user;
    input.enhancementConfig = &enhancement;
    input.emulatorConfig = &emulator;
    input.swapChainWidth = c.swapChainWidth;
    input.swapChainHeight = c.swapChainHeight;
    Prism::WorkloadConfiguration configuration;
    Prism::computeWorkloadConfiguration(input, configuration);
    EXPECT_FLOAT_EQ(configuration.baseAspectRatio, 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(configuration.aspectRatioScale, c.aspectRatioScale);
    EXPECT_FLOAT_EQ(configuration.resolutionScale[0], c.aspectRatioScale * c.scale);
    EXPECT_FLOAT_EQ(configuration.resolutionScale[1], c.scale);
    EXPECT_EQ(configuration.resolutionScale[2], 0.0f);
    EXPECT_FLOAT_EQ(configuration.extendedAspectFactor, c.extendedAspectFactor);
    EXPECT_EQ(configuration.downsampleMultiplier, 3);
    EXPECT_FALSE(configuration.fixRectLR);
    EXPECT_TRUE(configuration.postBlendNoise);
    EXPECT_TRUE(configuration.postBlendNoiseNegative);
}

using Prism::AspectRatio;
using Prism::Resolution;
constexpr double SixteenByNine = Prism::DefaultAspectTarget;
constexpr float SixteenByNineScale = float(16.0f / 9.0f) / (4.0f / 3.0f);

INSTANTIATE_TEST_SUITE_P(
    Settings, ConfigurationCases,
    ::testing::Values(
        ConfigurationCase{"SevenHundredTwentyLinesGiveThree", Resolution::WindowIntegerScale, 2.0, AspectRatio::Original,
                          AspectRatio::Original, SixteenByNine, 1280, 720, 3.0f, 1.0f, 0.0f},
        ConfigurationCase{"ALinePastAMultipleRoundsUp", Resolution::WindowIntegerScale, 2.0, AspectRatio::Original,
                          AspectRatio::Original, SixteenByNine, 400, 241, 2.0f, 1.0f, 0.0f},
        ConfigurationCase{"NoLinesGiveOne", Resolution::WindowIntegerScale, 2.0, AspectRatio::Original,
                          AspectRatio::Original, SixteenByNine, 0, 0, 1.0f, 1.0f, 0.0f},
        ConfigurationCase{"ManualMultiplier", Resolution::Manual, 2.5, AspectRatio::Original, AspectRatio::Original,
                          SixteenByNine, 1280, 720, 2.5f, 1.0f, 0.0f},
        ConfigurationCase{"OriginalResolution", Resolution::Original, 2.5, AspectRatio::Original,
                          AspectRatio::Original, SixteenByNine, 1280, 720, 1.0f, 1.0f, 0.0f},
        ConfigurationCase{"ManualSixteenByNine", Resolution::Original, 1.0, AspectRatio::Manual, AspectRatio::Original,
                          SixteenByNine, 1280, 720, 1.0f, SixteenByNineScale, 0.0f},
        ConfigurationCase{"ExpandToTheWindow", Resolution::Original, 1.0, AspectRatio::Expand, AspectRatio::Expand,
                          SixteenByNine, 1280, 720, 1.0f, SixteenByNineScale, 1.0f},
        ConfigurationCase{"ExpandNeverNarrowerThanTheConsole", Resolution::Original, 1.0, AspectRatio::Expand,
                          AspectRatio::Original, SixteenByNine, 600, 720, 1.0f, 1.0f, 0.0f},
        ConfigurationCase{"ExpandWithoutASwapChain", Resolution::Original, 1.0, AspectRatio::Expand,
                          AspectRatio::Original, SixteenByNine, 0, 0, 1.0f, 1.0f, 0.0f},
        // Half of the way from 4:3 to 16:9.
        ConfigurationCase{"ManualExtendedHalfWay", Resolution::Original, 1.0, AspectRatio::Manual, AspectRatio::Manual,
                          double((4.0f / 3.0f + float(16.0f / 9.0f)) / 2.0f), 1280, 720, 1.0f, SixteenByNineScale, 0.5f},
        ConfigurationCase{"ManualExtendedBeyondTheTarget", Resolution::Original, 1.0, AspectRatio::Manual,
                          AspectRatio::Manual, 3.0, 1280, 720, 1.0f, SixteenByNineScale, 1.0f},
        ConfigurationCase{"ManualExtendedAtTheConsoleAspect", Resolution::Original, 1.0, AspectRatio::Manual,
                          AspectRatio::Manual, double(4.0f / 3.0f), 1280, 720, 1.0f, SixteenByNineScale, 0.0f},
        ConfigurationCase{"ManualExtendedWithoutASwapChain", Resolution::Original, 1.0, AspectRatio::Manual,
                          AspectRatio::Manual, 3.0, 0, 720, 1.0f, SixteenByNineScale, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WorkloadConfigurationRates, TheTargetRateFollowsTheRefreshSetting) {
    struct Case {
        const char* name;
        Prism::RefreshRate refreshRate;
        int32_t target;
        uint32_t display;
        uint32_t expected;
    };
    const Case cases[] = {
        {"OriginalIsTheGamesRate", Prism::RefreshRate::Original, 120, 144, 0},
        {"DisplayRate", Prism::RefreshRate::Display, 120, 144, 144},
        {"ManualBelowTheDisplay", Prism::RefreshRate::Manual, 120, 144, 120},
        {"ManualCappedByTheDisplay", Prism::RefreshRate::Manual, 240, 144, 144},
        {"ManualWithoutAKnownDisplay", Prism::RefreshRate::Manual, 240, 0, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prism::UserConfiguration user;
        user.refreshRate = c.refreshRate;
        user.refreshRateTarget = c.target;
        Prism::EnhancementConfiguration enhancement;
        Prism::EmulatorConfiguration emulator;
        Prism::WorkloadSettingsInput input{&user, &enhancement, &emulator, 640, 480, c.display};
        Prism::WorkloadConfiguration configuration;
        Prism::computeWorkloadConfiguration(input, configuration);
        EXPECT_EQ(configuration.targetRefreshRate, c.expected);
    }
}

} // namespace full_sync
