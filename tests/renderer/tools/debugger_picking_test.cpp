// Draw-call picking on synthetic workloads and the call popup in headless
// ImGui frames.
#include <gtest/gtest.h>

#include "debugger_fixture.h"

namespace {

using Prism::Debugger;
using Type = Prism::ProjectionType;
using zbc::test::addPair;
using zbc::test::callAt;

// A triangle in picking space around (100, 100) at one depth, as screen
// positions reached through the index list.
void addScreenTriangle(Prism::Workload& workload, Prism::DrawCall& call, float z0, float z1, float z2) {
    Prism::DrawData& data = workload.drawData;
    call.faceIndexStart = uint32_t(data.faceIndices.size());
    call.triangleCount++;
    const uint32_t base = uint32_t(data.posScreen.size());
    data.posScreen.push_back({90, 90, z0, 1});
    data.posScreen.push_back({130, 90, z1, 1});
    data.posScreen.push_back({90, 130, z2, 1});
    // Listed backwards, so a wrong index read would miss.
    data.faceIndices.push_back(base);
    data.faceIndices.push_back(base + 1);
    data.faceIndices.push_back(base + 2);
}

void setRect(Prism::DrawCall& call, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    call.rect = Prism::FixedRect(left * 4, top * 4, right * 4, bottom * 4);
}

class Picking : public zbc::test::HeadlessImGui {
protected:
    std::vector<Debugger::CallIndices> pick(float x, float y) {
        frame([&] { debugger.pickDrawCalls(workload, x, y); });
        return debugger.pickedCalls;
    }

    Prism::Workload workload;
    Debugger debugger;
};

TEST_F(Picking, LaterRectanglesComeFirstAndATriangleAtDepthPointThreeBeforeARectangleAtPointFive) {
    addPair(workload, {Type::Perspective, Type::Rectangle}, 1);
    addScreenTriangle(workload, callAt(workload, 0, 0, 0), 0.3f, 0.3f, 0.3f);
    setRect(callAt(workload, 0, 1, 0), 50, 50, 150, 150);
    addPair(workload, {Type::Rectangle}, 3);
    setRect(callAt(workload, 1, 0, 0), 100, 100, 120, 120);
    setRect(callAt(workload, 1, 0, 1), 0, 0, 99, 99);
    setRect(callAt(workload, 1, 0, 2), 0, 0, 100, 100);
    // Five draw calls: the rectangles at counters 1, 2 and 4 have depths
    // 0.8, 0.6 and 0.2; the triangle 0.3.
    const std::vector<Debugger::CallIndices> expected = {{1, 0, 2}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    EXPECT_EQ(pick(100.0f, 100.0f), expected);
}

TEST_F(Picking, EdgesOfRectanglesCountAndThePointIsRoundedToQuarterPixels) {
    addPair(workload, {Type::Rectangle}, 1);
    setRect(callAt(workload, 0, 0, 0), 10, 10, 20, 20);
    EXPECT_EQ(pick(20.1f, 20.1f), (std::vector<Debugger::CallIndices>{{0, 0, 0}}));
    debugger.pickedCalls.clear();
    EXPECT_TRUE(pick(20.2f, 15.0f).empty());
}

TEST_F(Picking, ACallHitByTwoTrianglesIsListedOnce) {
    addPair(workload, {Type::Orthographic}, 1);
    addScreenTriangle(workload, callAt(workload, 0, 0, 0), 0.5f, 0.5f, 0.5f);
    // A second triangle of the same call over the same point.
    workload.drawData.faceIndices.push_back(0);
    workload.drawData.faceIndices.push_back(1);
    workload.drawData.faceIndices.push_back(2);
    callAt(workload, 0, 0, 0).triangleCount = 2;
    EXPECT_EQ(pick(95.0f, 95.0f), (std::vector<Debugger::CallIndices>{{0, 0, 0}}));
}

TEST_F(Picking, DepthOutsideZeroToOneIsNoHitAndTheDepthIsInterpolated) {
    addPair(workload, {Type::Perspective}, 3);
    addScreenTriangle(workload, callAt(workload, 0, 0, 0), -0.5f, -0.5f, -0.5f);
    addScreenTriangle(workload, callAt(workload, 0, 0, 1), 1.5f, 1.5f, 1.5f);
    // 0 at the first corner, 1 at the others: 0.5 halfway along an edge.
    addScreenTriangle(workload, callAt(workload, 0, 0, 2), 0.0f, 2.0f, 0.0f);
    EXPECT_EQ(pick(100.0f, 90.0f), (std::vector<Debugger::CallIndices>{{0, 0, 2}}));
    debugger.pickedCalls.clear();
    // At x = 120 the depth is 1.5: nothing.
    EXPECT_TRUE(pick(120.0f, 90.0f).empty());
}

TEST_F(Picking, UntransformedTrianglesUseTheirRawVertices) {
    addPair(workload, {Type::Triangle}, 1);
    Prism::DrawCall& call = callAt(workload, 0, 0, 0);
    call.triangleCount = 1;
    call.rawVertexStart = 1;
    workload.drawData.triPosFloats = {0, 0, 0, 1, 10, 10, 0.25f, 1, 60, 10, 0.25f, 1, 10, 60, 0.25f, 1};
    EXPECT_EQ(pick(20.0f, 20.0f), (std::vector<Debugger::CallIndices>{{0, 0, 0}}));
}

TEST_F(Picking, AMissKeepsTheListAndOpensNothing) {
    addPair(workload, {Type::Rectangle}, 1);
    setRect(callAt(workload, 0, 0, 0), 10, 10, 20, 20);
    debugger.pickedCalls = {{7, 8, 9}};
    frame([&] {
        debugger.pickDrawCalls(workload, 200.0f, 200.0f);
        EXPECT_FALSE(ImGui::IsPopupOpen("##popupCallindices"));
    });
    EXPECT_EQ(debugger.pickedCalls, (std::vector<Debugger::CallIndices>{{7, 8, 9}}));
}

// The game editor picks and then draws the popup in the same UI frame.
class CallPopup : public Picking {
protected:
    void pickAndShow(float x, float y) {
        frame([&] {
            debugger.pickDrawCalls(workload, x, y);
            debugger.callIndicesPopup(workload);
        });
    }

    bool popupFrame() {
        bool chosen = false;
        frame([&] { chosen = debugger.callIndicesPopup(workload); });
        return chosen;
    }
};

TEST_F(CallPopup, HoveringTintsTheCallAndChoosingOneRequestsTheJump) {
    addPair(workload, {Type::Rectangle}, 2);
    setRect(callAt(workload, 0, 0, 0), 0, 0, 300, 300);
    setRect(callAt(workload, 0, 0, 1), 0, 0, 300, 300);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(100, 100);
    pickAndShow(100.0f, 100.0f);
    ASSERT_EQ(debugger.pickedCalls.size(), 2u);
    debugger.highlightedLoadOperation = 3;
    debugger.highlightedTile = 4;
    EXPECT_FALSE(popupFrame());
    EXPECT_FALSE(popupFrame());
    // The first entry lies just inside the popup's top left.
    io.MousePos = ImVec2(112, 100 + ImGui::GetStyle().WindowPadding.y + 4);
    EXPECT_FALSE(popupFrame());
    EXPECT_EQ(debugger.hoveredCall, (Debugger::CallIndices{0, 0, 1}));
    EXPECT_EQ(callAt(workload, 0, 0, 1).highlightColor, Prism::DebuggerColors::Hover);
    EXPECT_EQ(callAt(workload, 0, 0, 0).highlightColor, 0u);
    io.MouseDown[0] = true;
    bool chosen = popupFrame();
    io.MouseDown[0] = false;
    chosen = chosen || popupFrame();
    EXPECT_TRUE(chosen);
    EXPECT_TRUE(debugger.jumpRequested);
    EXPECT_EQ(debugger.jumpTarget, (Debugger::CallIndices{0, 0, 1}));
    EXPECT_EQ(debugger.highlightedLoadOperation, -1);
    EXPECT_EQ(debugger.highlightedTile, -1);
    // Closed: the list empties and nothing is hovered.
    debugger.jumpRequested = false;
    EXPECT_FALSE(popupFrame());
    EXPECT_TRUE(debugger.pickedCalls.empty());
    EXPECT_EQ(debugger.hoveredCall, (Debugger::CallIndices{}));
}

TEST_F(CallPopup, AnEntryWhosePairIsGoneIsSkipped) {
    addPair(workload, {Type::Rectangle}, 1);
    setRect(callAt(workload, 0, 0, 0), 0, 0, 300, 300);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(100, 100);
    pickAndShow(100.0f, 100.0f);
    // The list now starts with a pair the workload no longer has.
    debugger.pickedCalls.insert(debugger.pickedCalls.begin(), Debugger::CallIndices{5, 0, 0});
    debugger.pickedCalls.push_back({0, 3, 0});
    debugger.pickedCalls.push_back({0, 0, 9});
    popupFrame();
    popupFrame();
    io.MousePos = ImVec2(112, 100 + ImGui::GetStyle().WindowPadding.y + 4);
    popupFrame();
    popupFrame();
    // The first entry shown is the valid one.
    EXPECT_EQ(debugger.hoveredCall, (Debugger::CallIndices{0, 0, 0}));
    EXPECT_EQ(callAt(workload, 0, 0, 0).highlightColor, Prism::DebuggerColors::Hover);
}

} // namespace
