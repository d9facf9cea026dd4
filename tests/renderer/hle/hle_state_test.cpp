// What the emulated RSP and RDP hold when they start and after the full sync
// clears their extended state.
#include <gtest/gtest.h>

#include <climits>

#include "hle/rdp.h"
#include "hle/rsp.h"

namespace {

TEST(RSP, ClearedTransformGroupStacksHoldOneDefaultGroup) {
    Prism::RSP rsp(nullptr);
    rsp.modelViewGroupStack.resize(3);
    rsp.projectionGroupStack.clear();
    rsp.viewportOrigin = 0x100;
    rsp.viewportOffsetY = 4;
    rsp.clearExtendedState();
    for (const auto* stack : {&rsp.modelViewGroupStack, &rsp.projectionGroupStack}) {
        ASSERT_EQ(stack->size(), 1u);
        const Prism::TransformGroup& group = (*stack)[0];
        EXPECT_EQ(group.groupId, 0xFFFFFFFFu);
        EXPECT_EQ(group.decompose, 1);
        EXPECT_EQ(group.positionMode, 2);
        EXPECT_EQ(group.rotationMode, 2);
        EXPECT_EQ(group.scaleMode, 2);
        EXPECT_EQ(group.skewMode, 2);
        EXPECT_EQ(group.perspectiveMode, 2);
        EXPECT_EQ(group.vertexMode, 0);
        EXPECT_EQ(group.tileMode, 2);
        EXPECT_EQ(group.orderingMode, 1);
    }
    EXPECT_EQ(rsp.viewportOrigin, 0x800);
    EXPECT_EQ(rsp.viewportOffsetY, 0);
}

TEST(RDP, ClearedAlignmentHasNoOrigin) {
    Prism::RDP rdp(nullptr);
    rdp.rectangleAlignment = {0, 0, 3, 4, 5, 6, 7, 8, 9, 10};
    rdp.scissorAlignment = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    rdp.scissorOrigins[0] = 4;
    rdp.extendedFlags = 9;
    rdp.clearExtendedAlignment();
    for (const Prism::ExtendedAlignment* alignment : {&rdp.rectangleAlignment, &rdp.scissorAlignment}) {
        EXPECT_EQ(alignment->leftOrigin, 0x800);
        EXPECT_EQ(alignment->rightOrigin, 0x800);
        EXPECT_EQ(alignment->leftOffset, 0);
        EXPECT_EQ(alignment->rightOffset, 0);
        EXPECT_EQ(alignment->topOffset, 0);
        EXPECT_EQ(alignment->bottomOffset, 0);
        EXPECT_EQ(alignment->leftBound, INT32_MIN);
        EXPECT_EQ(alignment->topBound, INT32_MIN);
        EXPECT_EQ(alignment->rightBound, INT32_MAX);
        EXPECT_EQ(alignment->bottomBound, INT32_MAX);
    }
    EXPECT_EQ(rdp.scissorOrigins[0], 0x800);
    EXPECT_EQ(rdp.extendedFlags, 0u);
}

TEST(RDP, ResetScissorCoversTwoThousandFortyEightPixels) {
    Prism::RDP rdp(nullptr);
    rdp.scissor = Prism::FixedRect(0, 0, 4, 4);
    rdp.scissorMode = 3;
    rdp.reset();
    EXPECT_EQ(rdp.scissor, Prism::FixedRect(0, 0, 8192, 8192));
    EXPECT_EQ(rdp.scissorMode, 0);
}

} // namespace
