// The framebuffer pair tree: the blender analysis, the name tables, the
// viewport rectangle, and the headers a pending jump opens.
#include <gtest/gtest.h>

#include "debugger_fixture.h"
#include "frame/framebuffer_manager.h"

namespace {

using Prism::Debugger;
using Type = Prism::ProjectionType;
using zbc::test::addPair;

// Other-mode low word with blender selectors (P, A, M, B) for each cycle.
uint32_t blender(uint32_t p0, uint32_t a0, uint32_t m0, uint32_t b0, uint32_t p1, uint32_t a1, uint32_t m1, uint32_t b1,
                 bool forceBlend) {
    return (p0 << 30) | (a0 << 26) | (m0 << 22) | (b0 << 18) | (p1 << 28) | (a1 << 24) | (m1 << 20) | (b1 << 16) |
           (forceBlend ? 1u << 14 : 0u);
}

constexpr uint32_t OneCycle = 0u << 20;
constexpr uint32_t TwoCycle = 1u << 20;
constexpr uint32_t CopyCycle = 2u << 20;

struct BlenderRow {
    const char* name;
    uint32_t otherModeL;
    uint32_t otherModeH;
    int used;
    int computed;
    bool simple;
    int approximation;
};

TEST(BlenderAnalysis, CyclesSimplicityAndApproximation) {
    const BlenderRow rows[] = {
        {"OneCycleNoForce", blender(1, 2, 1, 2, 0, 0, 0, 0, false), OneCycle, 1, 0, true, 0},
        // Cycle 0 reads the framebuffer and B is not 0: it can overflow.
        {"OneCycleOverflowing", blender(1, 0, 0, 2, 0, 0, 0, 0, true), OneCycle, 1, 1, false, 0},
        {"OneCyclePassthrough", blender(1, 3, 1, 2, 0, 0, 0, 0, true), OneCycle, 1, 1, true, 0},
        {"CopyIsNoBlend", blender(1, 0, 0, 2, 1, 0, 0, 2, true), CopyCycle, 0, 0, true, 0},
        {"TwoCycleNoForceOverflowing", blender(1, 0, 0, 2, 1, 0, 0, 2, false), TwoCycle, 2, 1, false, 0},
        {"TwoCycleNoForce", blender(0, 0, 2, 0, 1, 0, 0, 2, false), TwoCycle, 2, 1, true, 0},
        {"TwoCycleApproximationOne", blender(0, 0, 1, 0, 0, 0, 1, 0, true), TwoCycle, 2, 2, false, 1},
        // C holds with P0 = 2 and A0 = 1: the second approximation.
        {"TwoCycleApproximationTwo", blender(2, 1, 1, 0, 0, 0, 1, 0, true), TwoCycle, 2, 2, false, 2},
        // C fails (B1 = 2): not simple, no approximation.
        {"TwoCycleNoApproximation", blender(0, 0, 1, 0, 0, 0, 1, 2, true), TwoCycle, 2, 2, false, 0},
        {"TwoCycleSimple", blender(0, 0, 2, 0, 2, 0, 0, 0, true), TwoCycle, 2, 2, true, 0},
    };
    for (const BlenderRow& row : rows) {
        SCOPED_TRACE(row.name);
        const Prism::BlenderAnalysis analysis = Prism::analyzeBlender(row.otherModeL, row.otherModeH);
        EXPECT_EQ(analysis.cyclesUsed, row.used);
        EXPECT_EQ(analysis.cyclesComputed, row.computed);
        EXPECT_EQ(analysis.simpleEmulation, row.simple);
        EXPECT_EQ(analysis.approximation, row.approximation);
    }
}

TEST(BlenderAnalysis, TheFlagsOfTheTwoCycleExample) {
    const Prism::BlenderAnalysis analysis = Prism::analyzeBlender(blender(0, 0, 1, 0, 0, 0, 1, 0, true), TwoCycle);
    EXPECT_FALSE(analysis.cycles[0].passthrough);
    EXPECT_FALSE(analysis.cycles[0].numeratorCanOverflow);
    EXPECT_TRUE(analysis.cycles[0].usesFramebufferColor);
    EXPECT_EQ(analysis.selectors[0][2], 1u);
    EXPECT_EQ(analysis.selectors[1][2], 1u);
    // Cycles not computed keep no flags.
    const Prism::BlenderAnalysis none = Prism::analyzeBlender(blender(1, 0, 1, 2, 1, 0, 1, 2, false), OneCycle);
    EXPECT_FALSE(none.cycles[0].usesFramebufferColor);
    EXPECT_FALSE(none.cycles[1].usesFramebufferColor);
}

TEST(TreeNames, FormatsSizesAndAddressingWithUnknownValues) {
    EXPECT_EQ(Prism::imageFormatName(0), "G_IM_FMT_RGBA");
    EXPECT_EQ(Prism::imageFormatName(1), "Unknown (1)");
    EXPECT_EQ(Prism::imageFormatName(2), "G_IM_FMT_CI");
    EXPECT_EQ(Prism::imageFormatName(3), "G_IM_FMT_IA");
    EXPECT_EQ(Prism::imageFormatName(4), "G_IM_FMT_I");
    EXPECT_EQ(Prism::imageFormatName(5), "Unknown (5)");
    EXPECT_EQ(Prism::imageSizeName(0), "G_IM_SIZ_4b");
    EXPECT_EQ(Prism::imageSizeName(3), "G_IM_SIZ_32b");
    EXPECT_EQ(Prism::imageSizeName(4), "Unknown (4)");
    EXPECT_EQ(Prism::imageSizeName(-1), "Unknown (-1)");
    EXPECT_EQ(Prism::addressingName(1), "G_TX_MIRROR");
    EXPECT_EQ(Prism::addressingName(3), "G_TX_MIRROR | G_TX_CLAMP");
    EXPECT_EQ(Prism::addressingName(4), "Unknown (4)");
}

TEST(TreeViewport, TheRectangleRoundsHalvesAwayFromZero) {
    const Prism::FixedRect rect = Prism::viewportRect({-160.125f, 120.0f, 1.0f}, {160.0f, 120.375f, 0.0f});
    EXPECT_EQ(rect.ulx, -1);
    EXPECT_EQ(rect.uly, 2);
    EXPECT_EQ(rect.lrx, 1281);
    EXPECT_EQ(rect.lry, 962);
}

class PairTree : public zbc::test::HeadlessImGui {
protected:
    void draw() {
        frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(800, 700));
            ImGui::Begin("Tree");
            Prism::DrawCallKey key;
            bool create = false;
            debugger.framebufferPairTree(workload, framebufferManager, nullptr, key, create);
            ImGui::End();
        });
    }

    // Whether the header with this label under this id path is open.
    bool open(std::initializer_list<int> path, const char* label) {
        bool result = false;
        frame([&] {
            ImGui::Begin("Tree");
            for (int id : path) {
                ImGui::PushID(id);
            }
            result = ImGui::GetStateStorage()->GetInt(ImGui::GetID(label), 0) != 0;
            for (size_t i = 0; i < path.size(); i++) {
                ImGui::PopID();
            }
            ImGui::End();
        });
        return result;
    }

    Prism::Workload workload;
    Prism::FramebufferManager framebufferManager;
    Debugger debugger;
};

TEST_F(PairTree, AJumpOpensExactlyThePathToItsTarget) {
    addPair(workload, {Type::Rectangle, Type::Rectangle}, 2);
    addPair(workload, {Type::Rectangle, Type::Rectangle}, 2);
    debugger.jumpRequested = true;
    debugger.jumpTarget = {1, 1, 0};
    draw();
    EXPECT_FALSE(open({0}, "Framebuffers #0"));
    EXPECT_TRUE(open({1}, "Framebuffers #1"));
    EXPECT_FALSE(open({1, 0}, "Rectangle #0"));
    EXPECT_TRUE(open({1, 1}, "Rectangle #1"));
    EXPECT_TRUE(open({1, 1, 0}, "Call #0"));
    EXPECT_FALSE(open({1, 1, 1}, "Call #1"));

    // A jump elsewhere closes these again.
    debugger.jumpTarget = {0, 0, 1};
    draw();
    EXPECT_TRUE(open({0}, "Framebuffers #0"));
    EXPECT_FALSE(open({1}, "Framebuffers #1"));
    EXPECT_TRUE(open({0, 0, 1}, "Call #1"));
    EXPECT_FALSE(open({0, 0, 0}, "Call #0"));

    // Without a jump the headers stay as they are.
    debugger.jumpRequested = false;
    draw();
    EXPECT_TRUE(open({0}, "Framebuffers #0"));
    EXPECT_TRUE(open({0, 0, 1}, "Call #1"));
}

TEST(DrawCallKeys, TheKeyIsClearedThenFilledFromTheCall) {
    Prism::Workload workload;
    addPair(workload, {Type::Perspective}, 1);
    Prism::DrawCall& call = zbc::test::callAt(workload, 0, 0, 0);
    call.combine[0] = 0x11;
    call.combine[1] = 0x22;
    call.otherMode[0] = 0x33;
    call.otherMode[1] = 0x44;
    call.geometryMode = 0x55;
    call.tileStart = 1;
    call.tileCount = 10;
    workload.drawData.callTiles.resize(11);
    workload.drawData.callTiles[1].textureHash = 0xAA;
    workload.drawData.callTiles[3].textureHash = 0xCC;
    workload.drawData.callTiles[9].textureHash = 0xEE;
    const Prism::DrawCallKey key = Prism::drawCallKeyOf(workload, call);
    EXPECT_EQ(key.tmemHashes[0], 0xAAu);
    EXPECT_EQ(key.tmemHashes[1], 0u);
    EXPECT_EQ(key.tmemHashes[2], 0xCCu);
    // At most eight tiles.
    for (int n = 3; n < 8; n++) {
        EXPECT_EQ(key.tmemHashes[n], 0u) << n;
    }
    EXPECT_EQ(key.combineL, 0x11u);
    EXPECT_EQ(key.combineH, 0x22u);
    EXPECT_EQ(key.otherModeL, 0x33u);
    EXPECT_EQ(key.otherModeH, 0x44u);
    EXPECT_EQ(key.geometryMode, 0x55u);
}

} // namespace
