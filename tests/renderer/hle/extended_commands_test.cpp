// The extended command set through the interpreter: each command's decoding,
// how many commands it takes, and what it leaves to the following ones.
#include <gtest/gtest.h>

#include <functional>

#include "hle/commands.h"
#include "hle_fixture.h"
#include "s2dex_builder.h"

namespace extended_commands {

using hle_test::HLETest;
using zbc::test::S2DEXListBuilder;

constexpr uint32_t ListAt = 0x100;
constexpr uint8_t Extended = 0xDD;

class ExtendedTest : public HLETest {
protected:
    ExtendedTest() {
        Prism::GBI& table = interpreter.gbiManager.gbis[uint32_t(Prism::GBIFamily::S2DEX)];
        table.family = Prism::GBIFamily::S2DEX;
        Prism::installRDPHandlers(table, Prism::RDPLayout::Microcode);
        Prism::setupS2DEX(table);
        interpreter.setState(state.get());
        interpreter.currentGBI = &table;
        state->rsp->setGBI(table);
    }

    // The extended command, its followers, then render mode 77 and the end:
    // the render mode shows that the walk went on after the followers.
    void run(uint32_t number, uint32_t w1, std::vector<std::pair<uint32_t, uint32_t>> followers = {}) {
        interpreter.extendedOpcode = Extended;
        S2DEXListBuilder list(rdram, ListAt);
        list.command((uint32_t(Extended) << 24) | number, w1);
        for (const auto& [w0, w1Follower] : followers) {
            list.command(w0, w1Follower);
        }
        list.objectRenderMode(77);
        list.end();
        state->rsp->objRenderMode = 0;
        interpreter.processDisplayLists(ListAt, at(ListAt));
    }
};

TEST_F(ExtendedTest, CommandsDecodeAndTakeTheirFollowers) {
    struct Case {
        const char* name;
        uint32_t number;
        uint32_t w1;
        std::vector<std::pair<uint32_t, uint32_t>> followers;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"TextureRectangleWithoutOrigins", 2, (0x800u << 3) | (0x800u << 15) | 3,
         {{0x00000000, (128u << 16) | 64}, {(32u << 16) | 16, (1024u << 16) | 1024}},
         [this]() {
             EXPECT_EQ(state->drawCall.rect, Prism::FixedRect(0, 0, 128, 64));
             EXPECT_EQ(state->drawCall.textureTile, 3);
             EXPECT_EQ(data().triTcFloats[0], 1.0f);
             EXPECT_EQ(data().triTcFloats[1], 0.5f);
         }},
        {"FillRectangleFromTheRightEdge", 3, 0x800u | (0x400u << 12),
         {{(8u << 16) | 8, (40u << 16) | 40}},
         [this]() { EXPECT_EQ(state->drawCall.rect, Prism::FixedRect(8, 8, 40 + 1280, 40)); }},
        {"RectangleAlignment", 6, 0x100u | (0x200u << 12),
         {{(4u << 16) | 8, (12u << 16) | 16}},
         [this]() {
             const Prism::ExtendedAlignment& a = state->rdp->rectangleAlignment;
             EXPECT_EQ(a.leftOrigin, 0x100);
             EXPECT_EQ(a.rightOrigin, 0x200);
             EXPECT_EQ(a.leftOffset, 4);
             EXPECT_EQ(a.topOffset, 8);
             EXPECT_EQ(a.rightOffset, 12);
             EXPECT_EQ(a.bottomOffset, 16);
         }},
        {"ViewportOrigin", 7, 0x400, {{(uint32_t(uint16_t(-8)) << 16) | 4, 0}},
         [this]() {
             EXPECT_EQ(state->rsp->viewportOrigin, 0x400);
             EXPECT_EQ(state->rsp->viewportOffsetX, -8);
             EXPECT_EQ(state->rsp->viewportOffsetY, 4);
         }},
        {"ScissorAlignment", 8, 0x800u | (0x800u << 12),
         {{0, 0}, {(10u << 16) | 20, (30u << 16) | 40}},
         [this]() {
             const Prism::ExtendedAlignment& a = state->rdp->scissorAlignment;
             EXPECT_EQ(a.leftBound, 10);
             EXPECT_EQ(a.topBound, 20);
             EXPECT_EQ(a.rightBound, 30);
             EXPECT_EQ(a.bottomBound, 40);
         }},
        {"RefreshRate", 9, 0x1003C, {}, [this]() { EXPECT_EQ(state->extendedRefreshRate, 60); }},
        {"ExtendedFlags", 15, 0x7, {}, [this]() { EXPECT_EQ(state->rdp->extendedFlags, 0x6u); }},
        {"RenderToRAM", 18, 0x3, {}, [this]() { EXPECT_EQ(state->renderToRAMOverride, 1); }},
        {"Factor", 43, 0x10800, {}, [this]() { EXPECT_EQ(state->extendedFactor, 2.0f); }},
        {"RAMAddressing", 44, 1, {}, [this]() { EXPECT_TRUE(state->extendedRAMAddressing); }},
        {"NearClippingOn", 45, 1, {}, [this]() { EXPECT_FALSE(state->rsp->noNearClipping); }},
        {"NearClippingOff", 45, 0, {}, [this]() { EXPECT_TRUE(state->rsp->noNearClipping); }},
        {"TransformGroup", 12, 0x1234,
         {{1u | (1u << 2) | (3u << 3) | (1u << 17) | (1u << 19), 0}},
         [this]() {
             const Prism::TransformGroup& g = state->rsp->modelViewGroupStack.back();
             EXPECT_EQ(state->rsp->modelViewGroupStack.size(), 2u);
             EXPECT_EQ(g.groupId, 0x1234u);
             EXPECT_EQ(g.decompose, 1);
             EXPECT_EQ(g.positionMode, 3);
             EXPECT_EQ(g.rotationMode, 0);
             EXPECT_EQ(g.orderingMode, 1);
             EXPECT_EQ(g.editable, 1);
         }},
        // Only the render mode after it changed anything.
        {"NumberPastTheTable", 46, 0xFFFFFFFF, {},
         [this]() { EXPECT_EQ(state->changeMask.changedMask, 1u << uint32_t(Prism::DrawAttribute::ObjRenderMode)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->rdp->colorImage.width = 320;
        state->rdp->setRectAlign(Prism::ExtendedAlignment());
        state->changeMask.clearChanges();
        run(c.number, c.w1, c.followers);
        c.check();
        EXPECT_EQ(state->rsp->objRenderMode, 77u);
        state->flushPending();
    }
}

TEST_F(ExtendedTest, StackCommandsPushAndPop) {
    state->rdp->setFogColor(0xFF0000FF);
    run(35, 0);
    state->rdp->setFogColor(0);
    run(36, 0);
    EXPECT_EQ(state->rdp->fogColor.x, 1.0f);
    state->rsp->setGeometryMode(0x4);
    run(41, 0);
    state->rsp->clearGeometryMode(0x4);
    run(42, 0);
    EXPECT_EQ(state->rsp->geometryMode & 0x4, 0x4u);
}

TEST_F(ExtendedTest, TheExtendedByteIsOrdinaryAgainAfterAFullSync) {
    interpreter.extendedOpcode = 0xB1;
    S2DEXListBuilder list(rdram, ListAt);
    list.objectRenderMode(5);
    list.fullSync();
    list.objectRenderMode(6);
    list.end();
    state->rsp->objRenderMode = 0;
    interpreter.processDisplayLists(ListAt, at(ListAt));
    // 0xB1 went to the extended dispatcher (number 0, a no-op) until the sync.
    EXPECT_EQ(state->rsp->objRenderMode, 6u);
    EXPECT_EQ(interpreter.extendedOpcode, 0);
}

} // namespace extended_commands
