// Vertex processing and triangle set-up: the draw data a vertex load writes,
// the records it points to, and what a triangle adds to the pending draw and
// the framebuffer pair's bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "hle_fixture.h"
#include "matrix_expect.h"

namespace vertex_processing {

using hle_test::GuestRows;
using hle_test::HLETest;

constexpr uint32_t ProjectionAt = 0x1000;
constexpr uint32_t ModelViewAt = 0x1040;
constexpr uint32_t ForcedAt = 0x1080;
constexpr uint32_t ViewportAt = 0x1100;
constexpr uint32_t LightsAt = 0x1200;
constexpr uint32_t VerticesAt = 0x2000;
constexpr uint32_t GeometryLighting = 0x20000;
constexpr uint32_t GeometryFog = 0x10000;
constexpr uint32_t GeometryTextureGen = 0x40000;
constexpr uint32_t GeometryTextureGenLinear = 0x80000;

class VertexTest : public HLETest {
protected:
    VertexTest() {
        // w = z: a point at depth 2 is halved. Screen: scale 10, 10, 1;
        // translate 100, 50, 0.
        const float projection[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 0}};
        putMatrix(ProjectionAt, projection);
        putIdentity(ModelViewAt);
        putViewport(ViewportAt, 40, 40, 1024, 400, 200, 0);
        Prism::RSP& rsp = *state->rsp;
        rsp.setViewport(ViewportAt);
        rsp.matrix(ProjectionAt, MatrixProjection | MatrixLoad);
        rsp.matrix(ModelViewAt, MatrixLoad);
        rsp.geometryMode = 0;
    }

    // Three vertices at depth 2 whose screen positions are (x, y) pixels.
    void putScreenTriangle(uint32_t address, const float (&xy)[3][2]) {
        for (uint32_t i = 0; i < 3; i++) {
            // screen x = x / 2 * 10 + 100; screen y = -y / 2 * 10 + 50.
            const int16_t x = int16_t(std::lround((xy[i][0] - 100.0f) / 5.0f));
            const int16_t y = int16_t(std::lround((50.0f - xy[i][1]) / 5.0f));
            putVertex(address + i * 16, x, y, 2, 0, 0, 0x11223344);
        }
    }

    Prism::FramebufferPair& pair() { return workload().framebufferPairs[workload().currentFramebufferPairIndex()]; }
};

TEST_F(VertexTest, HandComputedTriangleGetsItsClipAndScreenPositions) {
    putVertex(VerticesAt, 8, -4, 2, 64, -32, 0x0A0B0C0D);
    state->rsp->textureScaleS = 0x8000;
    state->rsp->textureScaleT = 0xFFFF;
    state->rsp->setVertex(VerticesAt, 1, 3);
    ASSERT_EQ(data().posTransformed.size(), 1u);
    EXPECT_EQ(data().posTransformed[0], (Prism::Vec4{8, -4, 2, 2}));
    // (8 / 2 x 10 + 100, 4 / 2 x 10 + 50, 2 / 2 x 1 + 0).
    EXPECT_EQ(data().posScreen[0], (Prism::Vec4{140, 70, 1, 0}));
    EXPECT_EQ(data().posShorts, (std::vector<int16_t>{8, -4, 2}));
    EXPECT_EQ(data().normColBytes, (std::vector<uint8_t>{0x0A, 0x0B, 0x0C, 0x0D}));
    EXPECT_EQ(data().velShorts, (std::vector<int16_t>{0, 0, 0}));
    // s 64 (2.0 in 10.5) x scale 0.5 = 1.0 texel; t -32 x (65535 / 65536).
    EXPECT_FLOAT_EQ(data().tcFloats[0], 64.0f * 32768.0f / float(1 << 21));
    EXPECT_FLOAT_EQ(data().tcFloats[1], -32.0f * 65535.0f / float(1 << 21));
    EXPECT_EQ(state->rsp->vertexIndices[3], 0u);
    // Record lists start with one default entry.
    EXPECT_EQ(data().viewTransforms.size(), 2u);
    EXPECT_EQ(data().rspViewports.size(), 2u);
    EXPECT_FLOAT_EQ(data().rspViewports[1].translate.x, 100.0f);
    EXPECT_EQ(data().viewProjIndices, (std::vector<uint16_t>{1}));
    EXPECT_EQ(pair().projectionCount, 1u);
    EXPECT_EQ(pair().projections[0].type, Prism::ProjectionType::Perspective);
}

TEST_F(VertexTest, TwoLoadsWithoutAMatrixChangeShareOneWorldTransform) {
    for (uint32_t i = 0; i < 4; i++) {
        putVertex(VerticesAt + i * 16, int16_t(i), 0, 2, 0, 0, 0);
    }
    Prism::RSP& rsp = *state->rsp;
    rsp.setVertex(VerticesAt, 2, 0);
    rsp.setVertex(VerticesAt + 32, 2, 0);
    // Record lists start with one default entry.
    EXPECT_EQ(data().worldTransforms.size(), 2u);
    EXPECT_EQ(data().worldIndices, (std::vector<uint16_t>{1, 1, 1, 1}));
    EXPECT_EQ(data().worldTransformVertexStarts, (std::vector<uint32_t>{0, 0}));
    // The slots name the vertices of the latest load.
    EXPECT_EQ(rsp.vertexIndices[0], 2u);
    EXPECT_EQ(rsp.vertexIndices[1], 3u);
    // A new matrix records a second transform for the vertices after it.
    rsp.matrix(ModelViewAt, MatrixLoad);
    rsp.setVertex(VerticesAt, 1, 7);
    EXPECT_EQ(data().worldTransforms.size(), 3u);
    EXPECT_EQ(data().worldIndices.back(), 2);
    EXPECT_EQ(data().worldTransformVertexStarts, (std::vector<uint32_t>{0, 0, 4}));
    EXPECT_EQ(data().worldTransformPhysicalAddresses, (std::vector<uint32_t>{0, ModelViewAt, ModelViewAt}));
    EXPECT_EQ(workload().matrixAddressTransforms.count(ModelViewAt), 2u);
}

TEST_F(VertexTest, VertexLoadBoundsAndNegativeSlots) {
    struct Case {
        const char* name;
        int32_t count;
        int32_t destSlot;
        size_t processed;
    };
    const Case cases[] = {
        {"PastTheLastSlot", 10, 250, 0},
        {"ExactlyToTheEnd", 32, 224, 32},
        {"SlotAbove255", 1, 256, 0},
        {"OnePastTheEnd", 32, 225, 0},
        {"NegativeSlot", 4, -2, 0},
        {"NegativeCount", -1, 10, 0},
    };
    for (int16_t i = 0; i < 32; i++) {
        putVertex(VerticesAt + uint32_t(i) * 16, i, 0, 2, 0, 0, 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = data().posScreen.size();
        state->rsp->setVertex(VerticesAt, c.count, c.destSlot);
        EXPECT_EQ(data().posScreen.size() - before, c.processed);
    }
    EXPECT_EQ(state->rsp->vertexIndices[255], 31u);
    EXPECT_EQ(data().posShorts[31 * 3], 31);
}

TEST_F(VertexTest, LightingAppendsEachLightAndTheAmbient) {
    Prism::RSP& rsp = *state->rsp;
    putLight(LightsAt, 0xFF000000, 0x80000000, 0, 127, 0);
    putLight(LightsAt + 16, 0x00FF0000, 0x00800000, 127, 0, 0);
    putLight(LightsAt + 32, 0x33333300, 0x33333300, 0, 0, 0);
    for (uint32_t i = 0; i < 3; i++) {
        rsp.setLight(i, LightsAt + i * 16);
    }
    rsp.setLightCount(2);
    rsp.geometryMode = GeometryLighting;
    putVertex(VerticesAt, 0, 0, 2, 0, 0, 0);
    rsp.setVertex(VerticesAt, 1, 0);
    ASSERT_EQ(data().rspLights.size(), 3u);
    EXPECT_FLOAT_EQ(data().rspLights[0].col.x, 1.0f);
    EXPECT_FLOAT_EQ(data().rspLights[0].colc.x, 128.0f / 255.0f);
    EXPECT_EQ(data().rspLights[0].posDir, (Prism::Vec3{0, 127, 0}));
    EXPECT_EQ(data().rspLights[1].posDir, (Prism::Vec3{127, 0, 0}));
    // The ambient light is the slot after the last light.
    EXPECT_FLOAT_EQ(data().rspLights[2].col.x, 0.2f);
    EXPECT_EQ(data().lightIndices, (std::vector<uint16_t>{0}));
    EXPECT_EQ(data().lightCounts, (std::vector<uint8_t>{3}));
    EXPECT_TRUE(state->changeMask.isChanged(Prism::DrawAttribute::Lights));
    // Unchanged lights are not written again; a count past the table stops
    // at the eighth slot.
    rsp.setVertex(VerticesAt, 1, 0);
    EXPECT_EQ(data().rspLights.size(), 3u);
    rsp.setLightCount(40);
    rsp.setVertex(VerticesAt, 1, 0);
    EXPECT_EQ(data().rspLights.size(), 3u + 8u);
    EXPECT_EQ(data().lightCounts.back(), 8);
    // Without lighting the vertex points at no light.
    rsp.geometryMode = 0;
    rsp.setVertex(VerticesAt, 1, 0);
    EXPECT_EQ(data().lightCounts.back(), 0);
}

TEST_F(VertexTest, FogAndTextureGenerationRecords) {
    Prism::RSP& rsp = *state->rsp;
    rsp.setFog(256, -128);
    rsp.setLookAtVectors(1, 0, 0, 0, 1, 0);
    rsp.setTexture(0, 0, 1, 0x1000, 0x2000);
    rsp.geometryMode = GeometryFog | GeometryTextureGen | GeometryLighting | GeometryTextureGenLinear;
    putVertex(VerticesAt, 0, 0, 2, 100, 100, 0);
    rsp.setVertex(VerticesAt, 1, 0);
    ASSERT_EQ(data().rspFog.size(), 1u);
    EXPECT_EQ(data().rspFog[0].mul, 256.0f);
    EXPECT_EQ(data().rspFog[0].offset, -128.0f);
    EXPECT_EQ(data().fogIndices.back(), 1);
    ASSERT_EQ(data().rspLookAt.size(), 1u);
    // Bit 0 on, bit 1 linear, record index 0.
    EXPECT_EQ(data().lookAtIndices.back(), 3);
    EXPECT_EQ(data().tcFloats[0], float(0x1000));
    EXPECT_EQ(data().tcFloats[1], float(0x2000));
    rsp.setLookAtVectors(0, 0, 1, 0, 1, 0);
    rsp.geometryMode = GeometryTextureGen | GeometryLighting;
    rsp.setVertex(VerticesAt, 1, 0);
    EXPECT_EQ(data().lookAtIndices.back(), (1 << 2) | 1);
    EXPECT_EQ(data().fogIndices.back(), 0);
}

TEST_F(VertexTest, ForcedMatrixRecordsTheWorldPartAndReusesTheInverse) {
    // An invertible projection.
    const float projection[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, -1, 0}};
    putMatrix(ProjectionAt, projection);
    state->rsp->matrix(ProjectionAt, MatrixProjection | MatrixLoad);
    const float forced[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 2}, {1, 1, 0, 0}};
    putMatrix(ForcedAt, forced);
    Prism::RSP& rsp = *state->rsp;
    putVertex(VerticesAt, 1, 1, 2, 0, 0, 0);
    rsp.setVertex(VerticesAt, 1, 0);
    rsp.forceMatrix(ForcedAt);
    rsp.setVertex(VerticesAt, 1, 1);
    ASSERT_EQ(data().worldTransforms.size(), 3u);
    EXPECT_TRUE(rsp.invViewProjComputed);
    // World x viewProj = forced, so world = forced x inverse(viewProj).
    const Prism::Mat4 world = data().worldTransforms[2];
    EXPECT_TRUE(frame_test::MatricesNear(rsp.viewProjMatrices[0] * world, GuestRows(forced), 1e-5f));
    // Clip positions come from the forced matrix itself.
    EXPECT_EQ(data().posTransformed.back(), (Prism::Vec4{3, 3, 4, 4}));
    // A second forced matrix under the same projection keeps the inverse.
    rsp.invViewProjMatrices[0] = Prism::Mat4();
    rsp.forceMatrix(ForcedAt);
    rsp.setVertex(VerticesAt, 1, 2);
    EXPECT_EQ(data().worldTransforms.back(), Prism::Mat4());
}

TEST_F(VertexTest, TriangleCullingAndBounds) {
    struct Case {
        const char* name;
        uint32_t geometry;
        uint32_t a, b, c;
        std::vector<uint32_t> indices;
        bool bounded;
    };
    // Screen y grows downward: 0, 2, 1 has a positive area, 0, 1, 2 a
    // negative one.
    const Case cases[] = {
        {"NoCulling", 0, 0, 2, 1, {0, 2, 1}, true},
        {"CullBothAddsNothing", CullBoth, 0, 2, 1, {}, false},
        {"BackFaceCountedWithoutBounds", CullBack, 0, 1, 2, {0, 1, 2}, false},
        {"FrontFaceBounded", CullBack, 0, 2, 1, {0, 2, 1}, true},
        {"FrontCullingSwapsFirstAndLast", CullFront, 0, 2, 1, {1, 2, 0}, false},
        {"FrontCullingKeepsBackFacesBounded", CullFront, 0, 1, 2, {2, 1, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workload().reset();
        state->resetDrawCall();
        Prism::RSP& rsp = *state->rsp;
        rsp.reset();
        rsp.setViewport(ViewportAt);
        rsp.matrix(ProjectionAt, MatrixProjection | MatrixLoad);
        rsp.matrix(ModelViewAt, MatrixLoad);
        const float xy[3][2] = {{100, 50}, {110, 50}, {100, 60}};
        putScreenTriangle(VerticesAt, xy);
        rsp.setVertex(VerticesAt, 3, 0);
        rsp.geometryMode = c.geometry;
        rsp.drawTriangle(c.a, c.b, c.c);
        EXPECT_EQ(data().faceIndices, c.indices);
        EXPECT_EQ(state->drawCall.triangleCount, c.indices.empty() ? 0u : 1u);
        if (c.bounded) {
            EXPECT_EQ(pair().colorDrawArea, Prism::FixedRect(400, 200, 440, 240));
            EXPECT_EQ(pair().scissorBounds, Prism::FixedRect(0, 0, 8192, 8192));
        } else {
            EXPECT_TRUE(pair().colorDrawArea.isNull());
        }
        EXPECT_TRUE(pair().depthDrawArea.isNull());
    }
}

TEST_F(VertexTest, DepthUpdateAndScissorShapeTheBounds) {
    Prism::RSP& rsp = *state->rsp;
    const float xy[3][2] = {{100, 50}, {110, 50}, {100, 60}};
    putScreenTriangle(VerticesAt, xy);
    rsp.setVertex(VerticesAt, 3, 0);
    rsp.setOtherMode(0, 0x20);
    state->rdp->scissor = Prism::FixedRect(0, 0, 420, 8192);
    rsp.drawTriangle(0, 2, 1);
    EXPECT_EQ(pair().colorDrawArea, Prism::FixedRect(400, 200, 420, 240));
    EXPECT_EQ(pair().depthDrawArea, Prism::FixedRect(400, 200, 420, 240));
    // A triangle outside the scissor adds the scissor but no drawn area.
    const float outside[3][2] = {{300, 50}, {310, 50}, {300, 60}};
    putScreenTriangle(VerticesAt + 48, outside);
    rsp.setVertex(VerticesAt + 48, 3, 3);
    rsp.drawTriangle(3, 5, 4);
    EXPECT_EQ(pair().colorDrawArea, Prism::FixedRect(400, 200, 420, 240));
    EXPECT_EQ(state->drawCall.triangleCount, 2u);
}

TEST_F(VertexTest, ZeroClipWAddsNoBoundsAndNoBranch) {
    Prism::RSP& rsp = *state->rsp;
    // Depth 0: w = 0, the screen position is not finite.
    putVertex(VerticesAt, 1, 1, 0, 0, 0, 0);
    putVertex(VerticesAt + 16, 4, 1, 2, 0, 0, 0);
    putVertex(VerticesAt + 32, 1, 4, 2, 0, 0, 0);
    rsp.setVertex(VerticesAt, 3, 0);
    ASSERT_FALSE(std::isfinite(data().posScreen[0].x));
    rsp.drawTriangle(0, 1, 2);
    EXPECT_EQ(state->drawCall.triangleCount, 1u);
    EXPECT_TRUE(pair().colorDrawArea.isNull());
    uint8_t* cursor = at(0x100);
    rsp.branchZ(0x3000, 0, 0xFFFFFFFF, cursor);
    EXPECT_EQ(cursor, at(0x100));
}

TEST_F(VertexTest, ColorEditOfAUsedVertexCopiesItFirst) {
    Prism::RSP& rsp = *state->rsp;
    const float xy[3][2] = {{100, 50}, {110, 50}, {100, 60}};
    putScreenTriangle(VerticesAt, xy);
    rsp.setVertex(VerticesAt, 3, 0);
    rsp.drawTriangle(0, 2, 1);
    rsp.modifyVertex(1, 0x10, 0xA1B2C3D4);
    // The drawn triangle still points at vertex 1 with its old colour.
    EXPECT_EQ(rsp.vertexIndices[1], 3u);
    EXPECT_EQ(data().posScreen.size(), 4u);
    EXPECT_EQ(data().normColBytes[1 * 4], 0x11);
    EXPECT_EQ(data().normColBytes[3 * 4], 0xA1);
    EXPECT_EQ(data().normColBytes[3 * 4 + 3], 0xD4);
    EXPECT_EQ(data().velShorts.size(), 12u);
    EXPECT_EQ(data().tcFloats.size(), 8u);
    rsp.drawTriangle(0, 1, 2);
    EXPECT_EQ(data().faceIndices, (std::vector<uint32_t>{0, 2, 1, 0, 3, 2}));
    rsp.modifyVertex(2, 0x14, 0x0040FFE0);
    EXPECT_EQ(rsp.vertexIndices[2], 4u);
    EXPECT_FLOAT_EQ(data().tcFloats[4 * 2], 2.0f);
    EXPECT_FLOAT_EQ(data().tcFloats[4 * 2 + 1], -1.0f);
    // An edit of a vertex no triangle uses yet changes it in place.
    rsp.modifyVertex(2, 0x10, 0xFFFFFFFF);
    EXPECT_EQ(rsp.vertexIndices[2], 4u);
    EXPECT_EQ(data().normColBytes[4 * 4], 0xFF);
}

TEST_F(VertexTest, ScreenEditsAreRecorded) {
    Prism::RSP& rsp = *state->rsp;
    putVertex(VerticesAt, 1, 1, 2, 0, 0, 0);
    rsp.setVertex(VerticesAt, 1, 9);
    rsp.modifyVertex(9, 0x18, 0x0028FFFC);
    rsp.modifyVertex(9, 0x1C, 0x00018000);
    rsp.modifyVertex(9, 0x20, 0x12345678);
    rsp.modifyVertex(300, 0x18, 0);
    EXPECT_EQ(data().modifyPosUints, (std::vector<uint32_t>{0, 0x0028FFFC, 1, 0x00018000}));
    EXPECT_EQ(data().posScreen[0], (Prism::Vec4{10.0f, -1.0f, 1.5f, 0.0f}));
}

TEST_F(VertexTest, VertexTestDrawsThroughTheMarkedStatus) {
    Prism::RSP& rsp = *state->rsp;
    putVertex(VerticesAt, 1, 1, 2, 0, 0, 0);
    rsp.setVertex(VerticesAt, 1, 4);
    rsp.vertexTestZ(4);
    EXPECT_EQ(rsp.vertexTestIndex, 0u);
    EXPECT_EQ(rsp.vertexTestMode, 0);
    EXPECT_EQ(state->drawCall.vertexTestMode, 1);
    rsp.endVertexTestZ();
    EXPECT_EQ(data().faceIndices, (std::vector<uint32_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(state->changeMask.isChanged(Prism::DrawAttribute::Extended));
}

TEST_F(VertexTest, PreviousPositionVerticesCarryTheirVelocity) {
    putVertex(VerticesAt, 10, 20, 30, 0, 0, 0);
    putU16(VerticesAt, 16, 7);
    putU16(VerticesAt, 18, 25);
    putU16(VerticesAt, 20, 30);
    state->rsp->setVertexPD(VerticesAt, 1, 0);
    EXPECT_EQ(data().velShorts, (std::vector<int16_t>{3, -5, 0}));
    EXPECT_EQ(data().posShorts, (std::vector<int16_t>{10, 20, 30}));
}

TEST_F(VertexTest, IndexedColorVerticesReadTheirColourFromTheTable) {
    const uint32_t tableAt = 0x2800;
    putWord(tableAt, 0x01020304);
    putWord(tableAt + 4, 0x05060708);
    putU16(VerticesAt, 0, 5);
    putU16(VerticesAt, 2, 6);
    putU16(VerticesAt, 4, 2);
    putU8(VerticesAt, 7, 2);
    putU16(VerticesAt, 8, 32);
    putU16(VerticesAt, 10, 64);
    Prism::RSP& rsp = *state->rsp;
    rsp.setVertexColorBase(tableAt);
    rsp.setVertexColorIndexed(VerticesAt, 1, 0);
    EXPECT_EQ(data().posShorts, (std::vector<int16_t>{5, 6, 2}));
    // Offset 2 is a byte offset: the colour straddles the two table words.
    EXPECT_EQ(data().normColBytes, (std::vector<uint8_t>{0x03, 0x04, 0x05, 0x06}));
}

} // namespace vertex_processing
