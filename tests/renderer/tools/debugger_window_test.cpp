// The debugger window in headless ImGui frames: pause, the sliders' clamps,
// the recolouring rules and totals, warnings, and the free camera switch.
#include <gtest/gtest.h>

#include <cmath>

#include "debugger_fixture.h"
#include "frame/framebuffer_manager.h"
#include "frame/transform_math.h"
#include "frame/vi.h"

namespace {

uint32_t packHalfAway(float r, float g, float b, float a) {
    const auto channel = [](float v) { return uint32_t(std::lround(v * 255.0f)); };
    return channel(r) << 24 | channel(g) << 16 | channel(b) << 8 | channel(a);
}

using Prism::Debugger;
using Type = Prism::ProjectionType;
using zbc::test::addPair;
using zbc::test::callAt;

class DebuggerWindow : public zbc::test::HeadlessImGui {
protected:
    void draw() {
        frame([&] {
            ImGui::Begin("Game editor");
            Prism::DrawCallKey key;
            bool createDrawCallMod = true;
            debugger.inspect(vi, workload, framebufferManager, nullptr, key, createDrawCallMod);
            EXPECT_FALSE(createDrawCallMod);
            ImGui::End();
        });
    }

    Prism::VI vi;
    Prism::Workload workload;
    Prism::FramebufferManager framebufferManager;
    Debugger debugger;
};

TEST_F(DebuggerWindow, F4PausesAndResumes) {
    ImGuiCompat::setKeyDown(ImGuiCompat::Key::F4, true);
    draw();
    EXPECT_TRUE(debugger.paused);
    ImGuiCompat::setKeyDown(ImGuiCompat::Key::F4, false);
    draw();
    EXPECT_TRUE(debugger.paused);
    ImGuiCompat::setKeyDown(ImGuiCompat::Key::F4, true);
    draw();
    EXPECT_FALSE(debugger.paused);
}

TEST_F(DebuggerWindow, WithoutPairsTheViewedFramebufferIsForcedToNoneAndTheJumpIsCleared) {
    debugger.viewFramebufferIndex = 3;
    debugger.viewDrawCall = 5;
    debugger.jumpRequested = true;
    draw();
    EXPECT_EQ(debugger.viewFramebufferIndex, -1);
    EXPECT_EQ(debugger.viewDrawCall, 0);
    EXPECT_FALSE(debugger.jumpRequested);
    const Debugger::FrameTotals totals = debugger.recolor(workload);
    EXPECT_EQ(totals.drawCalls, 0u);
    EXPECT_EQ(totals.triangles, 0u);
    EXPECT_EQ(totals.rdramSynchronizations, 0u);
}

TEST_F(DebuggerWindow, TotalsCountSynchronizedPairsAndTheLastOne) {
    addPair(workload, {Type::Rectangle}, 2).syncRequired = 1;
    addPair(workload, {Type::Perspective, Type::Triangle}, 1);
    addPair(workload, {Type::Rectangle}, 1);
    callAt(workload, 0, 0, 1).triangleCount = 2;
    callAt(workload, 1, 1, 0).triangleCount = 5;
    workload.framebufferPairs[1].colorAddress = 0x100000;
    workload.framebufferPairs[1].depthAddress = 0x200000;
    debugger.viewFramebufferIndex = 1;
    const Debugger::FrameTotals totals = debugger.recolor(workload);
    EXPECT_EQ(totals.drawCalls, 5u);
    EXPECT_EQ(totals.triangles, 7u);
    EXPECT_EQ(totals.rdramSynchronizations, 2u);
    EXPECT_EQ(debugger.viewFramebufferAddress, 0x100000u);
    debugger.viewDepthBuffer = true;
    debugger.recolor(workload);
    EXPECT_EQ(debugger.viewFramebufferAddress, 0x200000u);
    // A slider value past the last pair is pulled back.
    debugger.viewFramebufferIndex = 9;
    draw();
    EXPECT_EQ(debugger.viewFramebufferIndex, 2);
}

struct NativeRow {
    const char* name;
    std::vector<uint32_t> native;
    uint32_t expected;
};

TEST_F(DebuggerWindow, NativeSamplerViewColoursByHowManyTilesAreNative) {
    const NativeRow rows[] = {
        {"NoTiles", {}, Prism::DebuggerColors::NoTiles},
        {"AllNative", {1, 2}, Prism::DebuggerColors::AllNative},
        {"SomeNative", {0, 1, 0}, Prism::DebuggerColors::SomeNative},
        {"NoneNative", {0, 0}, Prism::DebuggerColors::NoneNative},
    };
    addPair(workload, {Type::Perspective}, uint32_t(std::size(rows)));
    for (uint32_t k = 0; k < std::size(rows); k++) {
        Prism::DrawCall& call = callAt(workload, 0, 0, k);
        call.tileStart = uint32_t(workload.drawData.rdpTiles.size());
        call.tileCount = uint32_t(rows[k].native.size());
        for (uint32_t native : rows[k].native) {
            workload.drawData.rdpTiles.push_back({});
            workload.drawData.rdpTiles.back().nativeSampler = native;
        }
    }
    debugger.hoveredCall = {9, 9, 9};
    debugger.viewNativeSamplers = true;
    // Both views on: the native-sampler colours win.
    debugger.viewTransformGroups = true;
    debugger.recolor(workload);
    for (uint32_t k = 0; k < std::size(rows); k++) {
        EXPECT_EQ(callAt(workload, 0, 0, k).highlightColor, rows[k].expected) << rows[k].name;
    }
    EXPECT_NE(Prism::DebuggerColors::NoTiles, Prism::DebuggerColors::NoneNative);
}

TEST_F(DebuggerWindow, TransformGroupViewSeedsAColourPerGroupForTransformedProjectionsOnly) {
    addPair(workload, {Type::Perspective, Type::Orthographic, Type::Rectangle}, 3);
    Prism::DrawData& data = workload.drawData;
    data.transformGroups.resize(3);
    data.transformGroups[0].groupId = 0;
    data.transformGroups[1].groupId = 77;
    data.transformGroups[2].groupId = 0xFFFFFFFF;
    data.worldTransformGroups = {0, 1, 2, 2};
    callAt(workload, 0, 0, 0).minWorldTransformIndex = 0;
    callAt(workload, 0, 0, 1).minWorldTransformIndex = 1;
    callAt(workload, 0, 0, 2).minWorldTransformIndex = 3;
    callAt(workload, 0, 1, 0).minWorldTransformIndex = 1;
    callAt(workload, 0, 2, 0).minWorldTransformIndex = 1;
    callAt(workload, 0, 2, 0).highlightColor = 0x12345678;
    debugger.hoveredCall = {9, 9, 9};
    debugger.viewTransformGroups = true;
    debugger.recolor(workload);
    EXPECT_EQ(callAt(workload, 0, 0, 0).highlightColor, packHalfAway(0.25f, 0.25f, 0.25f, 0.5f));
    uint32_t seed = 77;
    const float r1 = Prism::nextRandomFloat(seed);
    const float r2 = Prism::nextRandomFloat(seed);
    const uint32_t group77 = packHalfAway(0.25f + 0.75f * r2, 0.25f * r1, 0.0f, 0.5f);
    EXPECT_EQ(callAt(workload, 0, 0, 1).highlightColor, group77);
    EXPECT_EQ(callAt(workload, 0, 1, 0).highlightColor, group77) << "the same group, the same colour";
    // No group: seeded by the draw call's first transform.
    seed = 3;
    const float s1 = Prism::nextRandomFloat(seed);
    const float s2 = Prism::nextRandomFloat(seed);
    EXPECT_EQ(callAt(workload, 0, 0, 2).highlightColor, packHalfAway(0.0f, 0.25f * s2, 0.25f + 0.75f * s1, 0.5f));
    // Rectangles have no transforms: no colour.
    EXPECT_EQ(callAt(workload, 0, 2, 0).highlightColor, 0u);
}

TEST_F(DebuggerWindow, TheHoveredCallKeepsItsColourWhenNoViewIsOn) {
    addPair(workload, {Type::Perspective}, 2);
    callAt(workload, 0, 0, 0).highlightColor = 0xAABBCCDD;
    callAt(workload, 0, 0, 1).highlightColor = 0x11223344;
    debugger.hoveredCall = {0, 0, 0};
    draw();
    EXPECT_EQ(callAt(workload, 0, 0, 0).highlightColor, 0xAABBCCDDu);
    EXPECT_EQ(callAt(workload, 0, 0, 1).highlightColor, 0u);
}

TEST(DebuggerColours, TheHoverColourIsMagentaAtHalfAlpha) { EXPECT_EQ(Prism::DebuggerColors::Hover, 0xFF00FF80u); }

class DebuggerWarnings : public DebuggerWindow {
protected:
    void SetUp() override {
        DebuggerWindow::SetUp();
        addPair(workload, {Type::Perspective}, 2);
        addPair(workload, {Type::Rectangle, Type::Triangle}, 1);
        callAt(workload, 0, 0, 0).loadOperationStart = 0;
        callAt(workload, 0, 0, 0).loadOperationCount = 3;
        callAt(workload, 0, 0, 1).loadOperationStart = 2;
        callAt(workload, 0, 0, 1).loadOperationCount = 2;
        callAt(workload, 1, 1, 0).tileStart = 5;
        callAt(workload, 1, 1, 0).tileCount = 2;
    }

    void warn(int32_t kind, uint64_t location, uint32_t callIndex = 0) {
        Prism::WorkloadMessage& message = workload.messages.emplace_back();
        message.kind = kind;
        message.text = "warning";
        message.location = location;
        message.callIndex = callIndex;
    }
};

TEST_F(DebuggerWarnings, ALoadOperationWarningJumpsToTheLastCallHoldingIt) {
    warn(0, 2);
    debugger.selectWarning(workload, 0);
    EXPECT_TRUE(debugger.jumpRequested);
    EXPECT_EQ(debugger.jumpTarget, (Debugger::CallIndices{0, 0, 1}));
    EXPECT_EQ(debugger.highlightedLoadOperation, 2);
    EXPECT_EQ(debugger.highlightedTile, -1);
}

TEST_F(DebuggerWarnings, ATileWarningJumpsToItsCallAndOneInNoRangeChangesNothing) {
    warn(1, 6);
    warn(1, 7);
    debugger.selectWarning(workload, 0);
    EXPECT_EQ(debugger.jumpTarget, (Debugger::CallIndices{1, 1, 0}));
    EXPECT_EQ(debugger.highlightedTile, 6);
    debugger.jumpRequested = false;
    debugger.jumpTarget = {};
    debugger.highlightedTile = -1;
    debugger.selectWarning(workload, 1);
    EXPECT_FALSE(debugger.jumpRequested);
    EXPECT_EQ(debugger.jumpTarget, (Debugger::CallIndices{}));
    EXPECT_EQ(debugger.highlightedTile, -1);
}

TEST_F(DebuggerWarnings, ADrawCallWarningJumpsToItsCallAndClearsTheHighlights) {
    warn(2, uint64_t(1) | (uint64_t(1) << 32), 0);
    debugger.highlightedLoadOperation = 4;
    debugger.highlightedTile = 5;
    debugger.selectWarning(workload, 0);
    EXPECT_TRUE(debugger.jumpRequested);
    EXPECT_EQ(debugger.jumpTarget, (Debugger::CallIndices{1, 1, 0}));
    EXPECT_EQ(debugger.highlightedLoadOperation, -1);
    EXPECT_EQ(debugger.highlightedTile, -1);
}

TEST_F(DebuggerWindow, SwitchingTheCameraOnSeedsFromTheLastPairsFirstPerspectiveProjection) {
    addPair(workload, {Type::Rectangle, Type::Perspective}, 1);
    addPair(workload, {Type::Orthographic, Type::Perspective, Type::Perspective}, 1);
    addPair(workload, {Type::Rectangle}, 1);
    workload.drawData.viewTransforms.resize(3);
    workload.drawData.projTransforms.resize(3);
    for (int t = 0; t < 3; t++) {
        workload.drawData.viewTransforms[t] = Prism::IdentityMatrix4;
        workload.drawData.viewTransforms[t][3] = {float(t + 1), 0, 0, 1};
    }
    debugger.switchFreeCameraOn(workload);
    EXPECT_TRUE(debugger.camera.enabled);
    // Pair 1's first perspective projection is its projection 1, transform 1.
    EXPECT_EQ(debugger.camera.viewMatrix[3][0], 2.0f);
    EXPECT_EQ(debugger.camera.invViewMatrix[3][0], -2.0f);
}

TEST_F(DebuggerWindow, SwitchingTheCameraOnWithoutPerspectiveKeepsItsMatrices) {
    addPair(workload, {Type::Rectangle, Type::Orthographic}, 1);
    workload.drawData.viewTransforms.resize(2);
    workload.drawData.projTransforms.resize(2);
    debugger.camera.viewMatrix[3] = {4, 5, 6, 1};
    const Prism::DebuggerCamera before = debugger.camera;
    debugger.switchFreeCameraOn(workload);
    EXPECT_TRUE(debugger.camera.enabled);
    EXPECT_EQ(debugger.camera.viewMatrix, before.viewMatrix);
    EXPECT_EQ(debugger.camera.invViewMatrix, before.invViewMatrix);
    EXPECT_EQ(debugger.camera.projMatrix, before.projMatrix);
}

} // namespace
