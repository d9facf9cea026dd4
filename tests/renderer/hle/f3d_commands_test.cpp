// The 3D microcodes' command tables: each family's commands decoded into RSP
// operations, and the commands that take followers or nest.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "hle/commands.h"
#include "hle_fixture.h"
#include "s2dex_builder.h"

namespace f3d_commands {

using hle_test::HLETest;
using zbc::test::S2DEXListBuilder;

constexpr uint32_t ListAt = 0x100;
constexpr uint32_t MatrixAt = 0x1000;
constexpr uint32_t LightAt = 0x1200;
constexpr uint32_t VerticesAt = 0x2000;

class F3DTest : public HLETest {
protected:
    F3DTest() { interpreter.setState(state.get()); }

    void useFamily(Prism::GBIFamily family, void (*setup)(Prism::GBI&), uint32_t flags = 0) {
        table = Prism::GBI();
        table.family = family;
        Prism::installRDPHandlers(table, Prism::RDPLayout::Microcode);
        setup(table);
        table.flags = flags;
        interpreter.currentGBI = &table;
        state->rsp->setGBI(table);
    }

    void run(const std::vector<std::pair<uint32_t, uint32_t>>& commands, uint32_t end) {
        S2DEXListBuilder list(rdram, ListAt);
        for (const auto& [w0, w1] : commands) {
            list.command(w0, w1);
        }
        list.command(end, 0);
        interpreter.processDisplayLists(ListAt, at(ListAt));
    }

    // Eight vertices on the screen at depth 2, with identity matrices.
    void loadEightVertices() {
        putIdentity(MatrixAt);
        Prism::RSP& rsp = *state->rsp;
        rsp.matrix(MatrixAt, uint8_t(rsp.mtxProjection | rsp.mtxLoad));
        rsp.matrix(MatrixAt, uint8_t(rsp.mtxLoad));
        for (int16_t i = 0; i < 8; i++) {
            putVertex(VerticesAt + uint32_t(i) * 16, int16_t(i * 3), int16_t(i * i), 2, 0, 0, 0);
        }
        rsp.setVertex(VerticesAt, 8, 0);
        rsp.geometryMode = 0;
    }

    Prism::GBI table;
};

struct Row {
    const char* name;
    Prism::GBIFamily family;
    void (*setup)(Prism::GBI&);
    uint32_t w0;
    uint32_t w1;
    std::function<void(Prism::RSP&)> check;
};

TEST_F(F3DTest, FamiliesDecodeTheirCommands) {
    using F = Prism::GBIFamily;
    const Row rows[] = {
        {"F3DVertex", F::F3D, Prism::setupF3D, 0x04320010, VerticesAt,
         [](Prism::RSP& rsp) {
             // Four vertices from slot 2.
             EXPECT_EQ(rsp.vertexIndices[5], 3u);
         }},
        {"F3DTexture", F::F3D, Prism::setupF3D, 0xBB001A01, 0x80004000,
         [](Prism::RSP& rsp) {
             EXPECT_EQ(rsp.texture.tile, 2);
             EXPECT_EQ(rsp.texture.levels, 4);
             EXPECT_EQ(rsp.texture.on, 1);
             EXPECT_EQ(rsp.textureScaleS, 0x8000);
             EXPECT_EQ(rsp.textureScaleT, 0x4000);
         }},
        {"F3DGeometrySet", F::F3D, Prism::setupF3D, 0xB7000000, 0x00020000,
         [](Prism::RSP& rsp) { EXPECT_EQ(rsp.geometryMode, 0x00820000u); }},
        {"F3DGeometryClear", F::F3D, Prism::setupF3D, 0xB6000000, 0x00800000,
         [](Prism::RSP& rsp) { EXPECT_EQ(rsp.geometryMode, 0u); }},
        {"F3DMoveWordSegment", F::F3D, Prism::setupF3D, 0xBC001406, 0x00300000,
         [](Prism::RSP& rsp) { EXPECT_EQ(rsp.segments[5], 0x300000u); }},
        {"F3DMoveWordLightCount", F::F3D, Prism::setupF3D, 0xBC000002, 0x80000000 + 32 * 3,
         [](Prism::RSP& rsp) { EXPECT_EQ(rsp.lightCount, 2); }},
        {"F3DMoveWordLightColor", F::F3D, Prism::setupF3D, 0xBC00600A, 0x11223344,
         [](Prism::RSP& rsp) { EXPECT_EQ(rsp.lights[3].colorGreen, 0x22); }},
        {"F3DMoveWordLightColorOddOffset", F::F3D, Prism::setupF3D, 0xBC00610A, 0x11223344,
         [](Prism::RSP& rsp) { EXPECT_FALSE(rsp.lightsChanged); }},
        {"F3DMoveMemoryLight", F::F3D, Prism::setupF3D, 0x038A0010, LightAt,
         [](Prism::RSP& rsp) { EXPECT_EQ(rsp.lights[2].colorRed, 0xFF); }},
        {"F3DEXVertex", F::F3DEX, Prism::setupF3DEX, 0x04040C00 | (6u << 17), VerticesAt,
         [](Prism::RSP& rsp) { EXPECT_EQ(rsp.vertexIndices[8], 2u); }},
        {"TitlePColourBase", F::F3DTitleP, Prism::setupF3DTitleP, 0x07000000, 0x00002800,
         [](Prism::RSP& rsp) { EXPECT_EQ(rsp.colorTableAddress, 0x2800u); }},
        {"F3DEX2Vertex", F::F3DEX2, Prism::setupF3DEX2, 0x01004008, VerticesAt,
         [](Prism::RSP& rsp) {
             // Four vertices ending before slot 4: slots 0 to 3.
             EXPECT_EQ(rsp.vertexIndices[3], 3u);
         }},
        {"F3DEX2Texture", F::F3DEX2, Prism::setupF3DEX2, 0xD7001202, 0xFFFF0800,
         [](Prism::RSP& rsp) {
             EXPECT_EQ(rsp.texture.tile, 2);
             EXPECT_EQ(rsp.texture.levels, 3);
             EXPECT_EQ(rsp.texture.on, 1);
         }},
        {"F3DEX2GeometryMode", F::F3DEX2, Prism::setupF3DEX2, 0xD9FFFFFB, 0x00000400,
         [](Prism::RSP& rsp) { EXPECT_EQ(rsp.geometryMode, 0x00800400u); }},
        {"F3DEX2OtherModeHighFullWord", F::F3DEX2, Prism::setupF3DEX2, 0xE300001F, 0x12345678,
         [](Prism::RSP& rsp) { EXPECT_EQ(rsp.otherMode().H, 0x12345678u); }},
        {"F3DEX2OtherModeLowNegativeShift", F::F3DEX2, Prism::setupF3DEX2, 0xE2002801, 0x3,
         [](Prism::RSP& rsp) { EXPECT_EQ(rsp.otherMode().L, 0x3u); }},
        {"F3DEX2MoveMemoryLight0", F::F3DEX2, Prism::setupF3DEX2, 0xDC00060A, LightAt,
         [](Prism::RSP& rsp) { EXPECT_EQ(rsp.lights[0].colorRed, 0xFF); }},
        {"F3DEX2MoveMemoryLookAtY", F::F3DEX2, Prism::setupF3DEX2, 0xDC00030A, LightAt,
         [](Prism::RSP& rsp) { EXPECT_EQ(rsp.lookAtY, (Prism::Vec3{0, 1, 0})); }},
        {"F3DEX2LightCount", F::F3DEX2, Prism::setupF3DEX2, 0xDB020000, 48,
         [](Prism::RSP& rsp) { EXPECT_EQ(rsp.lightCount, 2); }},
        {"F3DEX2ModifyMatrix", F::F3DEX2, Prism::setupF3DEX2, 0xDB000000, 0x00020000,
         [](Prism::RSP& rsp) {
             EXPECT_TRUE(rsp.modelViewProjForced);
             EXPECT_EQ(rsp.modelViewProj[0][0], 2.0f);
         }},
        {"F3DEX2Segment", F::F3DEX2, Prism::setupF3DEX2, 0xDB060014, 0x00400000,
         [](Prism::RSP& rsp) { EXPECT_EQ(rsp.segments[5], 0x400000u); }},
    };
    putLight(LightAt, 0xFF000000, 0, 0, 127, 0);
    for (int16_t i = 0; i < 8; i++) {
        putVertex(VerticesAt + uint32_t(i) * 16, i, 0, 2, 0, 0, 0);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        workload().reset();
        state->resetDrawCall();
        state->rsp->reset();
        useFamily(row.family, row.setup);
        state->rsp->lightsChanged = false;
        run({{row.w0, row.w1}}, row.family >= F::F3DEX2 ? 0xDF000000 : 0xB8000000);
        row.check(*state->rsp);
    }
}

TEST_F(F3DTest, MoveMemoryForcedMatrixTakesFourCommands) {
    useFamily(Prism::GBIFamily::F3D, Prism::setupF3D);
    putIdentity(MatrixAt);
    run({{0x039E0040, MatrixAt}, {0xB7000000, 0x1}, {0xB7000000, 0x2}, {0xB7000000, 0x4}, {0xB7000000, 0x8}},
        0xB8000000);
    EXPECT_TRUE(state->rsp->modelViewProjForced);
    // Only the command after the three followers ran.
    EXPECT_EQ(state->rsp->geometryMode & 0xF, 0x8u);
}

TEST_F(F3DTest, PopMatrixOnlyForTheModelView) {
    useFamily(Prism::GBIFamily::F3D, Prism::setupF3D);
    putIdentity(MatrixAt);
    state->rsp->matrix(MatrixAt, uint8_t(state->rsp->mtxLoad | state->rsp->mtxPush));
    ASSERT_EQ(state->rsp->modelViewStackSize, 2);
    run({{0xBD000000, 1}}, 0xB8000000);
    EXPECT_EQ(state->rsp->modelViewStackSize, 2);
    run({{0xBD000000, 0}}, 0xB8000000);
    EXPECT_EQ(state->rsp->modelViewStackSize, 1);
    // F3DEX2's push bit travels inverted, and it pops w1 / 64 matrices.
    useFamily(Prism::GBIFamily::F3DEX2, Prism::setupF3DEX2);
    run({{0xDA380003, MatrixAt}, {0xDA380003, MatrixAt}}, 0xDF000000);
    EXPECT_EQ(state->rsp->modelViewStackSize, 1);
    run({{0xDA380002, MatrixAt}, {0xDA380002, MatrixAt}}, 0xDF000000);
    EXPECT_EQ(state->rsp->modelViewStackSize, 3);
    run({{0xD8380002, 64}}, 0xDF000000);
    EXPECT_EQ(state->rsp->modelViewStackSize, 2);
    run({{0xD8380002, 640}}, 0xDF000000);
    EXPECT_EQ(state->rsp->modelViewStackSize, 1);
}

TEST_F(F3DTest, TrianglesOfEachEncoding) {
    struct Case {
        const char* name;
        Prism::GBIFamily family;
        void (*setup)(Prism::GBI&);
        uint32_t w0;
        uint32_t w1;
        std::vector<uint32_t> indices;
    };
    const Case cases[] = {
        {"F3DTriangle", Prism::GBIFamily::F3D, Prism::setupF3D, 0xBF000000, 0x000A141E, {1, 2, 3}},
        {"F3DQuadrangle", Prism::GBIFamily::F3D, Prism::setupF3D, 0xB5000000, 0x000A141E, {0, 1, 2, 0, 2, 3}},
        {"F3DEXTwoTriangles", Prism::GBIFamily::F3DEX, Prism::setupF3DEX, 0xB1020406, 0x00080A0C, {1, 2, 3, 4, 5, 6}},
        {"F3DEX2Triangle", Prism::GBIFamily::F3DEX2, Prism::setupF3DEX2, 0x050E0C0A, 0, {7, 6, 5}},
        {"FourTrianglesOne", Prism::GBIFamily::F3DTitleG, Prism::setupF3DTitleG, 0xB1000003, 0x21, {1, 2, 3}},
        {"TitleWTriangle", Prism::GBIFamily::F3DTitleW, Prism::setupF3DTitleW, 0xBF000000, 0x0005000F, {1, 0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workload().reset();
        state->resetDrawCall();
        state->rsp->reset();
        useFamily(c.family, c.setup);
        loadEightVertices();
        run({{c.w0, c.w1}}, c.family >= Prism::GBIFamily::F3DEX2 ? 0xDF000000 : 0xB8000000);
        EXPECT_EQ(data().faceIndices, c.indices);
    }
}

TEST_F(F3DTest, MatrixRecomputeNeedsTheVariantFlag) {
    putIdentity(MatrixAt);
    const float scale[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}};
    putMatrix(MatrixAt + 64, scale);
    for (const uint32_t flags : {0u, Prism::MicrocodeFlag::Variant208H}) {
        SCOPED_TRACE(flags);
        state->rsp->reset();
        useFamily(Prism::GBIFamily::F3DEX2, Prism::setupF3DEX2, flags);
        state->rsp->matrix(MatrixAt, uint8_t(state->rsp->mtxProjection | state->rsp->mtxLoad));
        state->rsp->matrix(MatrixAt + 64, uint8_t(state->rsp->mtxLoad));
        run({{0xD5000001, 0}}, 0xDF000000);
        EXPECT_EQ(state->rsp->modelViewProjChanged, flags == 0);
    }
}

TEST_F(F3DTest, DisplayListCallsReturnAndBranchesDoNot) {
    useFamily(Prism::GBIFamily::F3DEX2, Prism::setupF3DEX2);
    S2DEXListBuilder called(rdram, 0x600);
    called.command(0xD9FFFFFF, 0x1);
    called.command(0xDF000000, 0);
    run({{0xDE000000, 0x600}, {0xD9FFFFFF, 0x2}}, 0xDF000000);
    EXPECT_EQ(state->rsp->geometryMode & 0x3, 0x3u);
    state->rsp->geometryMode = 0;
    run({{0xDE010000, 0x600}, {0xD9FFFFFF, 0x2}}, 0xDF000000);
    EXPECT_EQ(state->rsp->geometryMode & 0x3, 0x1u);
}

TEST_F(F3DTest, TheResetHookSetsLookAtAndFog) {
    useFamily(Prism::GBIFamily::F3DEX, Prism::setupF3DEX);
    state->rsp->fogChanged = false;
    table.ucodeLoadHook(state.get());
    EXPECT_EQ(state->rsp->lookAtX, (Prism::Vec3{0, 1, 0}));
    EXPECT_EQ(state->rsp->lookAtY, (Prism::Vec3{1, 0, 0}));
    EXPECT_EQ(state->rsp->fog[0], 256.0f);
    EXPECT_TRUE(state->rsp->fogChanged);
}

} // namespace f3d_commands
