// The RSP's geometry state: addresses, matrix and viewport stacks, lights,
// modes, depth branches, and guest addresses that leave guest memory.
#include <gtest/gtest.h>

#include <climits>

#include "frame/transform_math.h"
#include "hle_fixture.h"
#include "matrix_expect.h"

namespace rsp_state {

using hle_test::GuestRows;
using hle_test::HLETest;

constexpr uint32_t MatrixA = 0x1000;
constexpr uint32_t MatrixB = 0x1040;
constexpr uint32_t ViewportAt = 0x1100;
constexpr uint32_t LightAt = 0x1200;
constexpr uint32_t VertexAt = 0x2000;

class RSPTest : public HLETest {};

TEST_F(RSPTest, SegmentedAddressesResolveThroughTheTable) {
    struct Case {
        const char* name;
        bool extended;
        uint32_t segmentBase;
        uint32_t address;
        uint32_t plain;
        uint32_t masked;
        uint32_t padded;
    };
    const Case cases[] = {
        {"Segment6", false, 0x123450, 0x06000014, 0x123464, 0x123460, 0x123464},
        {"MaskedTo24Bits", false, 0xFF0000, 0x06020001, 0x1010001, 0x010000, 0x010000},
        {"ExtendedBit31IsPhysical", true, 0x100, 0x80001234, 0x80001234, 0x1234, 0x1234},
        {"ExtendedSumWithBit31", true, 0x80000000, 0x0600000C, 0x8000000C, 0xC, 0xC},
        {"ExtendedPlainSumMasked", true, 0x100, 0x0600000C, 0x10C, 0x108, 0x10C},
        {"NoExtendedBit31IsSegmented", false, 0x200, 0x86000010, 0x210, 0x210, 0x210},
        // A base near the top of 32 bits must not wrap onto low memory.
        {"SumPast32Bits", false, 0xFFFFFF00, 0x06000200, 0xFFFFFFFF, 0x000100, 0x000100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->extendedRAMAddressing = c.extended;
        state->rsp->setSegment(6, c.segmentBase);
        EXPECT_EQ(state->rsp->fromSegmented(c.address), c.plain);
        EXPECT_EQ(state->rsp->fromSegmentedMasked(c.address), c.masked);
        EXPECT_EQ(state->rsp->fromSegmentedMaskedPadded(c.address), c.padded);
    }
}

TEST_F(RSPTest, ModelViewPushOnAFullStackActsOnTheTop) {
    const float scale2[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}};
    putMatrix(MatrixA, scale2);
    Prism::RSP& rsp = *state->rsp;
    for (int i = 0; i < 31; i++) {
        rsp.matrix(MatrixA, MatrixLoad | MatrixPush);
    }
    EXPECT_EQ(rsp.modelViewStackSize, 32);
    rsp.modelViewProjChanged = false;
    // Multiply with push on the full stack: no growth, the top is multiplied.
    rsp.matrix(MatrixA, MatrixPush);
    EXPECT_EQ(rsp.modelViewStackSize, 32);
    const float scale4[4][4] = {{4, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}};
    EXPECT_TRUE(frame_test::MatricesNear(rsp.modelViewStack[31], GuestRows(scale4), 0.0f));
    EXPECT_TRUE(frame_test::MatricesNear(rsp.modelViewStack[30], GuestRows(scale2), 0.0f));
    EXPECT_TRUE(rsp.modelViewProjChanged);
    EXPECT_EQ(rsp.modelViewPhysicalAddresses[31], MatrixA);
}

TEST_F(RSPTest, MultiplyingComposesInGuestOrder) {
    // Scale, then translate: a point is scaled before it is moved.
    const float translate[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}};
    const float scale[4][4] = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}};
    putMatrix(MatrixA, translate);
    putMatrix(MatrixB, scale);
    Prism::RSP& rsp = *state->rsp;
    rsp.matrix(MatrixA, MatrixLoad);
    rsp.matrix(MatrixB, 0);
    // M x top: row 3 keeps the translation, the axes are scaled.
    const float expected[4][4] = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {5, 6, 7, 1}};
    EXPECT_TRUE(frame_test::MatricesNear(rsp.modelViewStack[0], GuestRows(expected), 0.0f));
}

TEST_F(RSPTest, ProjectionLoadIsSplitOnlyWhenWIsProjective) {
    struct Case {
        const char* name;
        float m33;
        bool decomposed;
    };
    const Case cases[] = {{"Orthographic", 1.0f, false}, {"PurePerspective", 0.0f, false}, {"Mixed", 0.5f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->rsp->reset();
        const float rows[4][4] = {{1.5f, 0, 0, -0.625f}, {0, 2, 0, 0}, {0.75f, 0, -1, -0.75f}, {0, 0, -1.5f, c.m33}};
        putMatrix(MatrixA, rows);
        Prism::RSP& rsp = *state->rsp;
        rsp.matrix(MatrixA, MatrixProjection | MatrixLoad);
        const Prism::Mat4 m = GuestRows(rows);
        EXPECT_TRUE(frame_test::MatricesNear(rsp.viewProjMatrices[0], m, 0.0f));
        EXPECT_EQ(rsp.viewMatrices[0] == Prism::IdentityMatrix4, !c.decomposed);
        EXPECT_EQ(rsp.projMatrices[0] == m, !c.decomposed);
        if (c.decomposed) {
            Prism::Mat4 view;
            Prism::Mat4 projection;
            Prism::decomposeViewProjection(m, view, projection);
            EXPECT_EQ(rsp.viewMatrices[0], view);
            EXPECT_EQ(rsp.projMatrices[0], projection);
        }
        EXPECT_TRUE(rsp.projectionChanged);
        EXPECT_FALSE(rsp.invViewProjComputed);
        EXPECT_EQ(rsp.projectionPhysicalAddresses[0], MatrixA);
    }
}

TEST_F(RSPTest, ProjectionMultiplyPicksViewOrPerspectivePart) {
    struct Case {
        const char* name;
        float rows[4][4];
        bool viewPart;
    };
    const Case cases[] = {
        {"AffineGoesToView", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {4, 0, 0, 1}}, true},
        {"IdentityGoesToPerspective", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, false},
        {"ProjectiveGoesToPerspective", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 0}}, false},
    };
    const float start[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prism::RSP& rsp = *state->rsp;
        rsp.reset();
        putMatrix(MatrixA, start);
        rsp.matrix(MatrixA, MatrixProjection | MatrixLoad);
        putMatrix(MatrixB, c.rows);
        rsp.viewMatrices[0] = GuestRows(start);
        rsp.projMatrices[0] = GuestRows(start);
        rsp.matrix(MatrixB, MatrixProjection);
        const Prism::Mat4 product = GuestRows(start) * GuestRows(c.rows);
        EXPECT_EQ(rsp.viewProjMatrices[0], product);
        EXPECT_EQ(rsp.viewMatrices[0], c.viewPart ? product : GuestRows(start));
        EXPECT_EQ(rsp.projMatrices[0], c.viewPart ? GuestRows(start) : product);
    }
}

TEST_F(RSPTest, MatrixModifyOffsetsSelectTheMatrix) {
    struct Case {
        const char* name;
        int16_t offset;
        uint32_t value;
        int target; // 0 modelview top, 1 view-projection top, 2 forced product, -1 none
        int row;
        int column;
        float first;
        float second;
        bool forced;
        bool projectionChanged;
    };
    const Case cases[] = {
        {"ForcedIntegerHalves", 0, 0x00030004, 2, 0, 0, 3.0f, 4.0f, true, false},
        {"ForcedFractionHalves", 32, 0x80004000, 2, 0, 0, 0.5f, 0.25f, true, false},
        {"ForcedLastPair", 28, 0xFFFF0002, 2, 3, 2, -1.0f, 2.0f, true, false},
        {"ModelViewTop", -128, 0x00050006, 0, 0, 0, 5.0f, 6.0f, false, false},
        {"ModelViewRowOne", -120, 0x00070008, 0, 1, 0, 7.0f, 8.0f, false, false},
        {"ViewProjection", -64, 0x00090001, 1, 0, 0, 9.0f, 1.0f, false, true},
        {"PastTheEnd", 64, 0x00010001, -1, 0, 0, 0, 0, false, false},
        {"BelowTheStart", -129, 0x00010001, -1, 0, 0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prism::RSP& rsp = *state->rsp;
        rsp.reset();
        rsp.invViewProjComputed = true;
        const Prism::Mat4 mvpBefore = rsp.modelViewProj;
        const Prism::Mat4 viewProjBefore = rsp.viewProjMatrices[0];
        const Prism::Mat4 modelViewBefore = rsp.modelViewStack[0];
        rsp.modifyMatrix(c.offset, c.value);
        EXPECT_EQ(rsp.modelViewProjForced, c.forced);
        EXPECT_EQ(rsp.projectionChanged, c.projectionChanged);
        EXPECT_EQ(rsp.invViewProjComputed, !c.projectionChanged);
        if (c.target < 0) {
            EXPECT_EQ(rsp.modelViewProj, mvpBefore);
            EXPECT_EQ(rsp.viewProjMatrices[0], viewProjBefore);
            EXPECT_EQ(rsp.modelViewStack[0], modelViewBefore);
            continue;
        }
        const Prism::Mat4& m =
            c.target == 0 ? rsp.modelViewStack[0] : (c.target == 1 ? rsp.viewProjMatrices[0] : rsp.modelViewProj);
        EXPECT_FLOAT_EQ(m[c.row][c.column], c.first);
        EXPECT_FLOAT_EQ(m[c.row][c.column + 1], c.second);
    }
}

TEST_F(RSPTest, PoppingMoreMatricesThanPushedKeepsTheLast) {
    putIdentity(MatrixA);
    Prism::RSP& rsp = *state->rsp;
    rsp.matrix(MatrixA, MatrixLoad | MatrixPush);
    rsp.matrix(MatrixA, MatrixLoad | MatrixPush);
    ASSERT_EQ(rsp.modelViewStackSize, 3);
    rsp.modelViewProjChanged = false;
    rsp.popMatrix(4);
    EXPECT_EQ(rsp.modelViewStackSize, 1);
    EXPECT_TRUE(rsp.modelViewProjChanged);
    rsp.modelViewProjChanged = false;
    rsp.popMatrix(1);
    EXPECT_FALSE(rsp.modelViewProjChanged);
}

TEST_F(RSPTest, StacksIgnorePushWhenFullAndPopAtOne) {
    Prism::RSP& rsp = *state->rsp;
    for (int i = 0; i < 20; i++) {
        rsp.pushProjectionMatrix();
        rsp.pushViewport();
        rsp.pushGeometryMode();
        rsp.pushOtherMode();
    }
    EXPECT_EQ(rsp.projectionStackSize, 16);
    EXPECT_EQ(rsp.viewportStackSize, 16);
    EXPECT_EQ(rsp.geometryModeStackSize, 16);
    EXPECT_EQ(rsp.otherModeStackSize, 16);
    for (int i = 0; i < 20; i++) {
        rsp.popProjectionMatrix();
        rsp.popViewport();
        rsp.popGeometryMode();
        rsp.popOtherMode();
    }
    EXPECT_EQ(rsp.projectionStackSize, 1);
    EXPECT_EQ(rsp.viewportStackSize, 1);
    EXPECT_EQ(rsp.geometryModeStackSize, 1);
    EXPECT_EQ(rsp.otherModeStackSize, 1);
}

TEST_F(RSPTest, GeometryAndOtherModeStacksRestoreAndForward) {
    Prism::RSP& rsp = *state->rsp;
    EXPECT_EQ(rsp.geometryMode, 0x00800000u);
    EXPECT_EQ(rsp.otherMode().H, 0x00080CFFu);
    rsp.pushGeometryMode();
    rsp.setGeometryMode(0x20004);
    rsp.clearGeometryMode(0x4);
    EXPECT_EQ(rsp.geometryMode, 0x00820000u);
    rsp.modifyGeometryMode(0x00020000, 0x1);
    EXPECT_EQ(rsp.geometryMode, 0x00020001u);
    state->changeMask.clearChanges();
    rsp.popGeometryMode();
    EXPECT_EQ(rsp.geometryMode, 0x00800000u);
    EXPECT_TRUE(state->changeMask.isChanged(Prism::DrawAttribute::GeometryMode));

    rsp.setOtherMode(0x11110000, 0x22220000);
    rsp.pushOtherMode();
    // Cycle type, two bits at 20 of H; alpha compare, two bits at 0 of L.
    rsp.setOtherModeH(2, 20, 0x00300000);
    rsp.setOtherModeL(2, 0, 0x3);
    EXPECT_EQ(state->rdp->otherModeHigh, 0x11310000u);
    EXPECT_EQ(state->rdp->otherModeLow, 0x22220003u);
    rsp.popOtherMode();
    EXPECT_EQ(state->rdp->otherModeHigh, 0x11110000u);
    EXPECT_EQ(state->rdp->otherModeLow, 0x22220000u);
    // Lengths and shifts are taken modulo 64: a 32-bit field replaces the word.
    rsp.setOtherModeL(32, 0, 0x5);
    EXPECT_EQ(state->rdp->otherModeLow, 0x5u);
}

TEST_F(RSPTest, ViewportOriginMovesTranslateByAShareOfTheColorImage) {
    putViewport(ViewportAt, 640, 480, 511, 640, 480, 511);
    state->rdp->colorImage.width = 320;
    struct Case {
        const char* name;
        uint16_t origin;
        int16_t offsetX;
        float translateX;
    };
    // Origin 0x400 moves by 0x400 x 320 / 256 = 1280 quarter pixels.
    const Case cases[] = {{"NoOrigin", 0x800, 0, 160.0f}, {"Half", 0x400, 0, 480.0f}, {"HalfWithOffset", 0x400, -8, 478.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prism::RSP& rsp = *state->rsp;
        rsp.setViewportOrigin(c.origin, c.offsetX, 4);
        rsp.viewportChanged = false;
        rsp.setViewport(ViewportAt);
        const Prism::RSPViewportEntry& v = rsp.viewportStack[0];
        EXPECT_FLOAT_EQ(v.scale.x, 160.0f);
        EXPECT_FLOAT_EQ(v.scale.y, 120.0f);
        EXPECT_FLOAT_EQ(v.scale.z, 511.0f / 1024.0f);
        EXPECT_FLOAT_EQ(v.translate.x, c.translateX);
        EXPECT_FLOAT_EQ(v.translate.y, 121.0f);
        EXPECT_EQ(rsp.viewportDrawOrigin, c.origin);
        EXPECT_TRUE(rsp.viewportChanged);
    }
}

TEST_F(RSPTest, LightTableIndicesAndCountStayInsideEightSlots) {
    putLight(LightAt, 0x10203040, 0x50607080, 1, -2, 3);
    Prism::RSP& rsp = *state->rsp;
    rsp.setLight(7, LightAt);
    EXPECT_EQ(rsp.lights[7].colorGreen, 0x20);
    EXPECT_EQ(rsp.lights[7].kc, 0x40);
    EXPECT_EQ(rsp.lights[7].copyBlue, 0x70);
    EXPECT_EQ(rsp.lights[7].directionY, -2);
    rsp.lightsChanged = false;
    // Slots past the table are not written, and mark nothing.
    rsp.setLight(8, LightAt);
    rsp.setLightColor(200, 0xFFFFFFFF);
    EXPECT_FALSE(rsp.lightsChanged);
    struct Case {
        uint32_t count;
        int32_t stored;
    };
    for (const Case c : {Case{2, 2}, Case{7, 7}, Case{8, 7}, Case{0x1FF, 7}, Case{0x102, 2}}) {
        SCOPED_TRACE(c.count);
        rsp.setLightCount(c.count);
        EXPECT_EQ(rsp.lightCount, c.stored);
    }
    rsp.setLightColor(3, 0xAABBCCDD);
    EXPECT_EQ(rsp.lights[3].colorRed, 0xAA);
    EXPECT_EQ(rsp.lights[3].copyRed, 0xAA);
    EXPECT_EQ(rsp.lights[3].kl, 0xDD);
}

TEST_F(RSPTest, LookAtIsNormalised) {
    putLight(LightAt, 0, 0, 3, 0, 4);
    putLight(LightAt + 16, 0, 0, 0, 0, 0);
    Prism::RSP& rsp = *state->rsp;
    rsp.setLookAt(0, LightAt);
    rsp.setLookAt(1, LightAt + 16);
    EXPECT_FLOAT_EQ(rsp.lookAtX.x, 0.6f);
    EXPECT_FLOAT_EQ(rsp.lookAtX.z, 0.8f);
    EXPECT_EQ(rsp.lookAtY, Prism::Vec3());
}

TEST_F(RSPTest, RecordsOutsideGuestMemoryAreIgnored) {
    Prism::RSP& rsp = *state->rsp;
    state->extendedRAMAddressing = true;
    const Prism::Mat4 before = rsp.modelViewStack[0];
    // Bit 31 addresses resolve up to 2 GiB; none of that lies in this RDRAM.
    rsp.matrix(0xC0000000, MatrixLoad);
    rsp.forceMatrix(0x80FFFFC0);
    rsp.setViewport(0xFFFFFFF0);
    rsp.setLight(0, 0x8FFFFFF0);
    rsp.setVertex(0x80F00000, 4, 0);
    EXPECT_EQ(rsp.modelViewStack[0], before);
    EXPECT_FALSE(rsp.modelViewProjChanged);
    EXPECT_FALSE(rsp.modelViewProjForced);
    EXPECT_FALSE(rsp.viewportChanged);
    EXPECT_FALSE(rsp.lightsChanged);
    EXPECT_TRUE(data().posShorts.empty());
    // A record that starts inside and ends outside is refused as well.
    state->extendedRAMAddressing = false;
    rsp.matrix(0x10000 - 32, MatrixLoad);
    EXPECT_FALSE(rsp.modelViewProjChanged);
}

TEST_F(RSPTest, ImagesAddTheSegmentUnlessPhysical) {
    Prism::RSP& rsp = *state->rsp;
    rsp.setSegment(1, 0x100);
    rsp.setColorImage(0, 2, 320, 0x01000040);
    EXPECT_EQ(state->rdp->colorImage.address, 0x140u);
    EXPECT_EQ(state->rdp->colorImage.width, 320);
    state->extendedRAMAddressing = true;
    rsp.setTextureImage(2, 1, 64, 0x80400000);
    EXPECT_EQ(state->rdp->textureImage.address, 0x400000u);
    rsp.setDepthImage(0x01000080);
    EXPECT_EQ(state->rdp->depthImageAddress, 0x180u);
}

TEST_F(RSPTest, TransformGroupsPushOverwriteAndPop) {
    Prism::RSP& rsp = *state->rsp;
    const uint8_t modes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    rsp.matrixGroup(0x11, 1, 0, 9, modes, 1, 0, 0);
    ASSERT_EQ(rsp.modelViewGroupStack.size(), 2u);
    EXPECT_EQ(rsp.modelViewGroupStack[1].groupId, 0x11u);
    EXPECT_EQ(rsp.modelViewGroupStack[1].decompose, 9);
    EXPECT_EQ(rsp.modelViewGroupStack[1].orderingMode, 8);
    EXPECT_EQ(rsp.modelViewGroupStack[1].editable, 1);
    EXPECT_TRUE(rsp.modelViewGroupChanged);
    rsp.matrixGroup(0x22, 0, 1, 0, modes, 0, 0, 0);
    EXPECT_EQ(rsp.projectionGroupStack.size(), 1u);
    EXPECT_EQ(rsp.projectionGroupStack[0].groupId, 0x22u);
    for (uint32_t i = 0; i < 300; i++) {
        rsp.matrixGroup(i, 1, 0, 0, modes, 0, 0, 0);
    }
    EXPECT_EQ(rsp.modelViewGroupStack.size(), 256u);
    EXPECT_EQ(rsp.modelViewGroupStack[255].groupId, 299u);
    rsp.popMatrixGroup(1000, 0);
    EXPECT_EQ(rsp.modelViewGroupStack.size(), 1u);
}

TEST_F(RSPTest, DepthBranchTestsTheVertexAndStaysInTheTable) {
    // A viewport with depth scale and translate 1: screen z = clip z / w + 1.
    putViewport(ViewportAt, 4, 4, 1024, 0, 0, 1024);
    putIdentity(MatrixA);
    putVertex(VertexAt, 0, 0, 0, 0, 0, 0);
    // The branch target: a list at 0x3000.
    putWord(0x3000, 0xDF000000);
    Prism::RSP& rsp = *state->rsp;
    rsp.setViewport(ViewportAt);
    rsp.matrix(MatrixA, MatrixProjection | MatrixLoad);
    rsp.matrix(MatrixA, MatrixLoad);
    rsp.setVertex(VertexAt, 1, 5);
    ASSERT_FLOAT_EQ(data().posScreen[0].z, 1.0f);
    struct Case {
        const char* name;
        uint32_t slot;
        uint32_t z;
        bool taken;
    };
    // Taken when z / 65536 > 1024 x screen z: 1024 x 65536 is the edge.
    const Case cases[] = {
        {"Nearer", 5, 1024u * 65536u + 65536u, true},
        {"AtTheEdge", 5, 1024u * 65536u, false},
        {"SlotPastTheTable", 2047, 0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t* start = at(0x100);
        uint8_t* cursor = start;
        rsp.branchZ(0x3000, c.slot, c.z, cursor);
        EXPECT_EQ(cursor, c.taken ? at(0x3000) - 8 : start);
    }
    uint8_t* cursor = at(0x100);
    rsp.setForceBranch(true);
    rsp.branchZ(0x3000, 2047, 0, cursor);
    EXPECT_EQ(cursor, at(0x3000) - 8);
}

} // namespace rsp_state
