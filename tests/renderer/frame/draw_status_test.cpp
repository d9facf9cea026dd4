// Draw status and draw-call assembly: what a change copies, how many texture
// tiles a draw reads and how they are recorded, and what submission does.
#include <gtest/gtest.h>

#include <climits>

#include "combiner_words.h"
#include "state_fixture.h"

namespace {

using frame_test::CombinerInput;
using frame_test::combinerReading;
using frame_test::combinerWithoutTexels;
using frame_test::StateTest;
using Prism::DrawAttribute;

using frame_test::CopyMode;
using frame_test::FillMode;
using frame_test::OneCycle;
using frame_test::TwoCycle;
constexpr uint32_t TextureLOD = 1u << 16;

TEST_F(StateTest, CombinerChangeAloneCopiesWithoutSubmitting) {
    startPair();
    state->changeMask.clearChanges();
    state->rdp->combine = 0x1122334455667788ull;
    state->markAttributeChanged(DrawAttribute::Combine);
    ASSERT_TRUE(state->flushIfChanged());
    state->updateDrawStatus();
    EXPECT_EQ(state->drawCall.combine[0], 0x55667788u);
    EXPECT_EQ(state->drawCall.combine[1], 0x11223344u);
    EXPECT_EQ(workload().drawCallCount, 0u);
    EXPECT_EQ(workload().framebufferPairs[0].drawCallCount, 0u);
    EXPECT_FALSE(state->changeMask.anyChanged());
    EXPECT_FALSE(state->flushIfChanged());
}

TEST_F(StateTest, StatusUpdateCopiesOnlyChangedAttributes) {
    state->changeMask.clearChanges();
    state->rdp->envColor = {0.25f, 0.5f, 0.75f, 1.0f};
    state->rdp->fogColor = {1.0f, 1.0f, 1.0f, 1.0f};
    state->rdp->scissor = Prism::FixedRect(0, 0, 1280, 960);
    state->rdp->scissorMode = 2;
    state->rdp->scissorOrigins[0] = 0x400;
    state->rdp->keyCenter = {0.1f, 0.2f, 0.3f};
    state->rdp->convertK[5] = -12;
    state->rsp->vertexTestMode = 1;
    state->rsp->vertexTestIndex = 17;
    state->rdp->extendedFlags = 0x5;
    state->markAttributeChanged(DrawAttribute::EnvColor);
    state->markAttributeChanged(DrawAttribute::Scissor);
    state->markAttributeChanged(DrawAttribute::Key);
    state->markAttributeChanged(DrawAttribute::Convert);
    state->markAttributeChanged(DrawAttribute::Extended);
    state->markAttributeChanged(DrawAttribute::ExtendedFlags);
    state->updateDrawStatus();
    const Prism::DrawCall& d = state->drawCall;
    EXPECT_EQ(d.rdpParams.envColor.y, 0.5f);
    EXPECT_EQ(d.rdpParams.fogColor.x, 0.0f);
    EXPECT_EQ(d.scissor, Prism::FixedRect(0, 0, 1280, 960));
    EXPECT_EQ(d.scissorMode, 2);
    EXPECT_EQ(d.scissorLeftOrigin, 0x400);
    EXPECT_EQ(d.rdpParams.keyCenter.z, 0.3f);
    EXPECT_EQ(d.rdpParams.convertK[5], -12);
    EXPECT_EQ(d.vertexTestMode, 1);
    EXPECT_EQ(d.vertexTestIndex, 17u);
    EXPECT_EQ(d.extendedFlags, 0x5u);
}

TEST(DrawTileCount, FollowsCycleTypeCombinerAndLevelOfDetail) {
    struct Case {
        const char* name;
        frame_test::CombinerWords combiner;
        uint32_t omH;
        uint8_t levels;
        uint32_t tiles;
    };
    const Case cases[] = {
        {"one cycle reads nothing", combinerWithoutTexels(), OneCycle, 0, 0},
        {"one cycle with texel 0", combinerReading(1, CombinerInput::ColorA, 1), OneCycle, 0, 1},
        {"one cycle with texel 1 uses one tile", combinerReading(1, CombinerInput::ColorB, 2), OneCycle, 0, 1},
        {"one cycle looks only at the second cycle's fields", combinerReading(0, CombinerInput::ColorA, 2), OneCycle, 0, 0},
        {"one cycle texel 0 alpha in colour C", combinerReading(1, CombinerInput::ColorC, 8), OneCycle, 0, 1},
        {"two cycles texel 1 in cycle 1", combinerReading(0, CombinerInput::ColorD, 2), TwoCycle, 0, 2},
        {"two cycles texel 0 in cycle 2", combinerReading(1, CombinerInput::AlphaC, 1), TwoCycle, 0, 2},
        {"two cycles texel 1 only in cycle 2 uses one tile", combinerReading(1, CombinerInput::AlphaA, 2), TwoCycle, 0, 1},
        {"two cycles texel 0 in cycle 1", combinerReading(0, CombinerInput::AlphaD, 1), TwoCycle, 0, 1},
        {"two cycles texel 1 alpha in cycle 1", combinerReading(0, CombinerInput::ColorC, 9), TwoCycle, 0, 2},
        {"two cycles reads nothing", combinerWithoutTexels(), TwoCycle, 0, 0},
        {"copy", combinerWithoutTexels(), CopyMode, 0, 1},
        {"fill", combinerReading(1, CombinerInput::ColorA, 1), FillMode, 0, 0},
        {"level of detail takes the level count", combinerWithoutTexels(), OneCycle | TextureLOD, 5, 5},
        {"level of detail with no levels yields no tiles", combinerReading(0, CombinerInput::ColorA, 2),
         TwoCycle | TextureLOD, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Prism::drawTileCount(c.combiner.ccL, c.combiner.ccH, c.omH, c.levels), c.tiles) << c.name;
    }
}

class TileRecordTest : public StateTest {
protected:
    // One-cycle combiner that reads texel 0: one tile, from textureTile.
    void recordTiles(uint8_t baseTile = 0, uint32_t omH = OneCycle, frame_test::CombinerWords combiner =
                                                                    combinerReading(1, CombinerInput::ColorA, 1)) {
        startPair();
        state->changeMask.clearChanges();
        state->rdp->combine = uint64_t(combiner.ccL) | (uint64_t(combiner.ccH) << 32);
        state->rdp->otherModeHigh = omH;
        state->drawCall.textureOn = 1;
        state->drawCall.textureTile = baseTile;
        state->markAttributeChanged(DrawAttribute::Combine);
        state->markAttributeChanged(DrawAttribute::OtherMode);
        state->updateDrawStatus();
    }

    const Prism::DrawCallTile& callTile(uint32_t i) { return workload().drawData.callTiles.at(state->drawCall.tileStart + i); }
    const Prism::RDPTile& rdpTile(uint32_t i) { return workload().drawData.rdpTiles.at(state->drawCall.tileStart + i); }
};

TEST_F(TileRecordTest, TileWithoutLineIsInvalid) {
    state->rdp->tiles[0] = Prism::TileDescriptor();
    state->rdp->tiles[0].lrs = 60;
    recordTiles();
    ASSERT_EQ(state->drawCall.tileCount, 1u);
    EXPECT_EQ(callTile(0).valid, 0);
    EXPECT_EQ(callTile(0).textureHash, 0u);
}

TEST_F(TileRecordTest, SampledSizeAndTMEMOverflow) {
    struct Case {
        const char* name;
        uint8_t fmt, siz;
        uint16_t line, uls, lrs, lrt;
        uint8_t masks, cms;
        uint16_t width, height;
        bool overflow;
    };
    const Case cases[] = {
        {"32-bit RGBA 32x32 fills TMEM exactly", 0, 3, 8, 0, 31 << 2, 31 << 2, 0, 0, 32, 32, false},
        {"32-bit RGBA 32x33 needs 2112 bytes", 0, 3, 8, 0, 31 << 2, 32 << 2, 0, 0, 32, 33, true},
        {"16-bit 64x32 needs 4096 bytes", 0, 2, 16, 0, 63 << 2, 31 << 2, 0, 0, 64, 32, false},
        {"16-bit 64x33 needs 4224 bytes", 0, 2, 16, 0, 63 << 2, 32 << 2, 0, 0, 64, 33, true},
        {"32-bit IA is held to 4096", 3, 3, 8, 0, 31 << 2, 32 << 2, 0, 0, 32, 33, false},
        {"a wrapping mask samples its whole wrap", 0, 2, 16, 0, 7 << 2, 0, 5, 0, 32, 1, false},
        {"a wrapping mask bounds a wider rectangle", 0, 2, 16, 0, 255 << 2, 0, 5, 0, 32, 1, false},
        {"a clamped mask takes the smaller size", 0, 2, 16, 0, 7 << 2, 0, 5, 2, 8, 1, false},
        {"an inverted rectangle samples one texel", 0, 2, 16, 8, 0, 0, 0, 0, 1, 1, false},
    };
    for (const Case& c : cases) {
        Prism::TileDescriptor& tile = state->rdp->tiles[0];
        tile = Prism::TileDescriptor();
        tile.fmt = c.fmt;
        tile.siz = c.siz;
        tile.line = c.line;
        tile.lrs = c.lrs;
        tile.lrt = c.lrt;
        tile.masks = c.masks;
        tile.cms = c.cms;
        tile.uls = c.uls;
        recordTiles();
        EXPECT_EQ(callTile(0).textureWidth, c.width) << c.name;
        EXPECT_EQ(callTile(0).textureHeight, c.height) << c.name;
        EXPECT_EQ(callTile(0).tmemOverflow, c.overflow ? 1 : 0) << c.name;
    }
}

TEST_F(TileRecordTest, TileRecordsCarryTheDescriptor) {
    Prism::TileDescriptor& tile = state->rdp->tiles[0];
    tile.fmt = 2;
    tile.siz = 1;
    tile.line = 4;
    tile.tmem = 0x100;
    tile.palette = 3;
    tile.cms = 1;
    tile.masks = 4;
    tile.shifts = 1;
    tile.shiftt = 12;
    tile.uls = 8;
    tile.ult = 4;
    tile.lrs = 68;
    tile.lrt = 60;
    state->rdp->tileHashes[0] = 0xABCDEF;
    state->rdp->otherModeHigh = 0x8000;
    recordTiles(0, OneCycle | 0x8000);

    const Prism::DrawCallTile& t = callTile(0);
    EXPECT_EQ(t.valid, 1);
    EXPECT_EQ(t.fmt, 2);
    EXPECT_EQ(t.tmem, 0x100);
    EXPECT_EQ(t.lineWidth, 4 << 3);
    EXPECT_EQ(t.tlut, 0x8000u);
    EXPECT_EQ(t.textureHash, 0xABCDEFu);
    EXPECT_EQ(t.fromFramebuffer, 0);
    EXPECT_EQ(t.minS, INT32_MAX);
    EXPECT_EQ(t.minT, INT32_MAX);
    EXPECT_EQ(t.maxS, INT32_MIN);
    EXPECT_EQ(t.maxT, INT32_MIN);

    const Prism::RDPTile& r = rdpTile(0);
    EXPECT_EQ(r.fmt, 2);
    EXPECT_EQ(r.siz, 1);
    EXPECT_EQ(r.stride, 32);
    EXPECT_EQ(r.address, 0x800);
    EXPECT_EQ(r.palette, 3);
    EXPECT_EQ(r.masks, 16);
    EXPECT_EQ(r.maskt, 0);
    EXPECT_EQ(r.shifts, 0.5f);
    EXPECT_EQ(r.shiftt, 16.0f);
    EXPECT_EQ(r.uls, 8.0f);
    EXPECT_EQ(r.lrt, 60.0f);
    // The masked S axis keeps its mirror; the T axis without a mask clamps.
    EXPECT_EQ(r.cms, 1);
    EXPECT_EQ(r.cmt, 2);
    // Mirror on S, clamp on T.
    EXPECT_EQ(r.nativeSampler, 1u + 3 * 1 + 2);
}

TEST_F(TileRecordTest, TextureOffClampsBothAxesAtTheUpperLeft) {
    Prism::TileDescriptor& tile = state->rdp->tiles[0];
    tile = Prism::TileDescriptor();
    tile.line = 4;
    tile.masks = 3;
    tile.maskt = 3;
    tile.uls = 4;
    tile.ult = 8;
    tile.lrs = 64;
    tile.lrt = 64;
    startPair();
    state->changeMask.clearChanges();
    const frame_test::CombinerWords combiner = combinerReading(1, CombinerInput::ColorA, 1);
    state->rdp->combine = uint64_t(combiner.ccL) | (uint64_t(combiner.ccH) << 32);
    state->drawCall.textureOn = 0;
    state->markAttributeChanged(DrawAttribute::Combine);
    state->updateDrawStatus();
    const Prism::RDPTile& r = rdpTile(0);
    EXPECT_EQ(r.cms, 2);
    EXPECT_EQ(r.cmt, 2);
    EXPECT_EQ(r.lrs, 4.0f);
    EXPECT_EQ(r.lrt, 8.0f);
}

TEST_F(TileRecordTest, NativeSamplerNeedsAClampThatMatchesTheMask) {
    struct Case {
        const char* name;
        uint8_t cms, masks;
        uint16_t lrs;
        uint8_t cmt, maskt;
        uint32_t sampler;
    };
    const Case cases[] = {
        {"wrap on both axes", 0, 4, 200, 0, 4, 1},
        {"mirror S, wrap T", 1, 4, 200, 0, 4, 4},
        {"clamp S exactly one wrap wide", 2, 4, 15 << 2, 0, 4, 7},
        {"clamp and mirror S exactly one wrap wide", 3, 4, 15 << 2, 1, 4, 8},
        {"clamp S narrower than its wrap", 2, 4, 14 << 2, 0, 4, 0},
        {"no masks clamp both", 0, 0, 200, 0, 0, 9},
    };
    for (const Case& c : cases) {
        Prism::TileDescriptor& tile = state->rdp->tiles[0];
        tile = Prism::TileDescriptor();
        tile.line = 4;
        tile.cms = c.cms;
        tile.masks = c.masks;
        tile.lrs = c.lrs;
        tile.cmt = c.cmt;
        tile.maskt = c.maskt;
        tile.lrt = 200;
        recordTiles();
        EXPECT_EQ(rdpTile(0).nativeSampler, c.sampler) << c.name;
    }
}

TEST_F(TileRecordTest, TilesWrapAroundTheEightDescriptors) {
    for (uint32_t t = 0; t < 8; t++) {
        state->rdp->tiles[t].line = 1;
        state->rdp->tileHashes[t] = 100 + t;
    }
    recordTiles(7, TwoCycle, combinerReading(0, CombinerInput::ColorA, 2));
    ASSERT_EQ(state->drawCall.tileCount, 2u);
    EXPECT_EQ(callTile(0).textureHash, 107u);
    EXPECT_EQ(callTile(1).textureHash, 100u);
    EXPECT_EQ(workload().drawData.callTiles.size(), workload().drawData.rdpTiles.size());
}

TEST_F(TileRecordTest, ADrawWithoutTexelsRecordsNoTiles) {
    state->rdp->tiles[0].line = 4;
    recordTiles();
    ASSERT_EQ(state->drawCall.tileCount, 1u);
    const size_t recorded = workload().drawData.rdpTiles.size();
    state->rdp->otherModeHigh = FillMode;
    state->markAttributeChanged(DrawAttribute::OtherMode);
    state->updateDrawStatus();
    EXPECT_EQ(state->drawCall.tileCount, 0u);
    EXPECT_EQ(workload().drawData.rdpTiles.size(), recorded);
}

TEST_F(StateTest, LoadsRecordedSinceTheLastUpdateBelongToTheDrawCall) {
    startPair();
    auto update = [&]() {
        state->markAttributeChanged(DrawAttribute::PrimColor);
        state->updateDrawStatus();
    };
    workload().drawData.loadOperations.resize(2);
    update();
    EXPECT_EQ(state->drawCall.loadOperationStart, 0u);
    EXPECT_EQ(state->drawCall.loadOperationCount, 2u);
    workload().drawData.loadOperations.resize(3);
    update();
    EXPECT_EQ(state->drawCall.loadOperationStart, 0u);
    EXPECT_EQ(state->drawCall.loadOperationCount, 3u);

    state->drawCall.triangleCount = 1;
    state->submitDrawCall();
    EXPECT_EQ(workload().framebufferPairs[0].projections[0].drawCalls[0].loadOperationCount, 3u);
    workload().drawData.loadOperations.resize(5);
    update();
    EXPECT_EQ(state->drawCall.loadOperationStart, 3u);
    EXPECT_EQ(state->drawCall.loadOperationCount, 2u);
    EXPECT_EQ(workload().range(Prism::DrawDataRangeIndex::LoadOperations).end, 5u);
}

TEST_F(StateTest, SubmissionAppendsToTheLastProjectionAndClearsTheTriangles) {
    Prism::FramebufferPair& pair = startPair();
    state->rsp->cullBothMask = 0x3000;
    state->rsp->shadeSmoothMask = 0x200;
    state->rsp->noNearClipping = true;
    state->changeMask.clearChanges();
    state->markAttributeChanged(DrawAttribute::Texture);
    state->drawCall.triangleCount = 2;
    state->drawCall.minWorldTransformIndex = 1;
    state->drawCall.maxWorldTransformIndex = 4;
    state->drawCall.dsdx = 1024;
    ASSERT_TRUE(state->flushIfChanged());

    ASSERT_EQ(pair.drawCallCount, 1u);
    const Prism::DrawCall& call = pair.projections[0].drawCalls[0];
    EXPECT_EQ(call.callIndex, 0u);
    EXPECT_EQ(call.triangleCount, 2u);
    EXPECT_EQ(call.maxWorldTransformIndex, 4);
    EXPECT_EQ(call.cullMask, 0x3000u);
    EXPECT_EQ(call.shadeSmoothMask, 0x200u);
    EXPECT_EQ(call.noNearClipping, 1);
    EXPECT_EQ(call.changeMask, 1u << 8);
    EXPECT_EQ(state->drawCall.triangleCount, 0u);
    EXPECT_EQ(state->drawCall.minWorldTransformIndex, 0xFFFF);
    EXPECT_EQ(state->drawCall.maxWorldTransformIndex, 0);
    EXPECT_EQ(state->drawCall.dsdx, 0);

    state->flushPending();
    EXPECT_EQ(pair.drawCallCount, 1u);
    state->drawCall.triangleCount = 1;
    state->flushPending();
    EXPECT_EQ(pair.projections[0].drawCalls[1].callIndex, 1u);
    EXPECT_EQ(workload().drawCallCount, 2u);
}

TEST_F(StateTest, RAMTextureTagCountsTheDrawCallsBetweenBeginAndEnd) {
    startPair();
    state->beginRAMTextureDraws(0x1234);
    state->drawCall.triangleCount = 2;
    state->flushPending();
    // The same hash again keeps counting into the same tag.
    state->beginRAMTextureDraws(0x1234);
    state->drawCall.triangleCount = 2;
    state->endRAMTextureDraws();
    ASSERT_EQ(workload().ramTextureDraws.size(), 1u);
    const Prism::RAMTextureDraws& tag = workload().ramTextureDraws[0];
    EXPECT_EQ(tag.framebufferPairIndex, 0u);
    EXPECT_EQ(tag.projectionIndex, 0u);
    EXPECT_EQ(tag.drawCallStart, 0u);
    EXPECT_EQ(tag.drawCallCount, 2u);
    EXPECT_EQ(tag.hash, 0x1234u);
    EXPECT_EQ(state->ramTextureTag.hash, 0u);
}

TEST_F(StateTest, RAMTextureTagWithoutDrawCallsStoresNothing) {
    startPair();
    state->endRAMTextureDraws();
    state->beginRAMTextureDraws(0x55);
    state->endRAMTextureDraws();
    EXPECT_TRUE(workload().ramTextureDraws.empty());
}

TEST_F(StateTest, ANewRAMTextureTagFlushesTrianglesDrawnBeforeIt) {
    Prism::FramebufferPair& pair = startPair();
    state->drawCall.triangleCount = 3;
    state->beginRAMTextureDraws(0x77);
    EXPECT_EQ(pair.drawCallCount, 1u);
    state->drawCall.triangleCount = 2;
    state->endRAMTextureDraws();
    ASSERT_EQ(workload().ramTextureDraws.size(), 1u);
    EXPECT_EQ(workload().ramTextureDraws[0].drawCallStart, 1u);
    EXPECT_EQ(workload().ramTextureDraws[0].drawCallCount, 1u);
}

TEST_F(StateTest, VertexTestCountsThreeIndicesPerTriangleOfLaterDrawCalls) {
    startPair();
    auto submit = [&](uint8_t mode, uint32_t triangles) {
        state->drawCall.vertexTestMode = mode;
        state->drawCall.triangleCount = triangles;
        state->submitDrawCall();
    };
    submit(0, 4);
    EXPECT_EQ(workload().testZIndexCount, 0u);
    submit(1, 5);
    EXPECT_EQ(workload().testZIndexCount, 0u);
    submit(0, 2);
    submit(0, 3);
    EXPECT_EQ(workload().testZIndexCount, 15u);
    submit(2, 7);
    submit(0, 1);
    EXPECT_EQ(workload().testZIndexCount, 15u);
}

TEST_F(StateTest, PerCallLightsSkipPointLightsUnderPointLighting) {
    Prism::GBI gbi;
    gbi.pointLighting = true;
    interpreter.currentGBI = &gbi;
    startPair();
    state->rsp->lightCount = 2;
    state->rsp->lights[0] = {255, 0, 0, 1, 10, 0, 0};
    state->rsp->lights[1] = {0, 255, 0, 0, 0, 10, 0};
    state->rsp->lights[2] = {51, 51, 51, 0, 0, 0, 0};
    state->markAttributeChanged(DrawAttribute::Lights);
    state->updateDrawStatus();
    ASSERT_TRUE(state->perCallLights);

    struct Case {
        uint32_t geometryMode;
        size_t directionals;
    };
    const Case cases[] = {{1u << 22, 1}, {0, 2}};
    for (const Case& c : cases) {
        state->rsp->geometryMode = c.geometryMode;
        Prism::FramebufferPair& pair = startPair();
        state->drawCall.triangleCount = 1;
        state->submitDrawCall();
        const Prism::ProjectionLights& lights = pair.projections[pair.projectionCount - 1].lights;
        EXPECT_EQ(lights.directionalLights.size(), c.directionals) << std::hex << c.geometryMode;
        EXPECT_EQ(lights.ambientCount, 1u);
        EXPECT_FLOAT_EQ(lights.ambientSum.x, 0.2f);
    }
}

TEST_F(StateTest, NoLightsAreGatheredWithoutRSPLights) {
    Prism::FramebufferPair& pair = startPair();
    state->rsp->lightCount = 0;
    state->markAttributeChanged(DrawAttribute::Lights);
    state->updateDrawStatus();
    state->drawCall.triangleCount = 1;
    state->submitDrawCall();
    EXPECT_EQ(pair.projections[0].lights.ambientCount, 0u);
}

TEST_F(StateTest, TextureCheckStoresANewStateAtOnce) {
    state->changeMask.clearChanges();
    state->checkTextureState({1, 3, 2});
    EXPECT_EQ(state->drawCall.textureOn, 1);
    EXPECT_EQ(state->drawCall.textureTile, 3);
    EXPECT_EQ(state->drawCall.textureLevels, 2);
    EXPECT_TRUE(state->changeMask.isChanged(DrawAttribute::Texture));
    state->changeMask.clearChanges();
    state->checkTextureState({1, 3, 2});
    EXPECT_FALSE(state->changeMask.anyChanged());
}

TEST_F(StateTest, ProjectionCheckStartsAProjectionOnlyForANewTransformOrType) {
    workload().addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
    Prism::FramebufferPair& pair = workload().framebufferPairs[0];
    state->checkProjection(2, Prism::ProjectionType::Perspective);
    ASSERT_EQ(pair.projectionCount, 1u);
    state->drawCall.triangleCount = 3;
    state->checkProjection(2, Prism::ProjectionType::Perspective);
    EXPECT_EQ(pair.projectionCount, 1u);
    EXPECT_EQ(pair.drawCallCount, 0u);
    // The pending triangles belong to the projection they were drawn in.
    state->checkProjection(2, Prism::ProjectionType::Orthographic);
    ASSERT_EQ(pair.projectionCount, 2u);
    EXPECT_EQ(pair.projections[0].drawCallCount, 1u);
    EXPECT_EQ(pair.projections[1].type, Prism::ProjectionType::Orthographic);
    state->checkProjection(0, Prism::ProjectionType::Rectangle);
    EXPECT_EQ(pair.projectionCount, 3u);
    EXPECT_EQ(pair.projections[1].drawCallCount, 0u);
}

} // namespace
