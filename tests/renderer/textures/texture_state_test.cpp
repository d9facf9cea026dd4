// The frame state's side of the texture cache: loads replayed into TMEM at
// the full sync, each draw-call tile given its hash through the texture
// manager, palettes queued as raw ranges, and eviction forgetting hashes.
#include <gtest/gtest.h>

#include <memory>

#include "recording_device.h"
#include "state_fixture.h"
#include "textures/texture_manager.h"

namespace {

using Prism::DrawCallTile;

class TextureStateTest : public frame_test::StateTest {
protected:
    static constexpr uint32_t ImageAddress = 0x1000;

    void SetUp() override {
        device = std::make_unique<zbc::test::RecordingDevice>(&recording);
        directWorker =
            std::make_unique<Prism::RenderWorker>(device.get(), "Texture Direct", Prism::RenderCommandListType::DIRECT);
        copyWorker = std::make_unique<Prism::RenderWorker>(device.get(), "Texture Copy", Prism::RenderCommandListType::COPY);
        cache = std::make_unique<Prism::TextureCache>(directWorker.get(), copyWorker.get(), 1, &library);
        state->externals.textureCache = cache.get();
        for (size_t i = 0; i < Prism::TMEMBytes; i++) {
            state->rdp->tmem[i] = uint8_t((i * 29) ^ (i >> 7));
        }
    }

    void TearDown() override { cache.reset(); }

    // A 16-bit RGBA tile of 4 x 2 texels at TMEM word 0.
    static DrawCallTile sampledTile() {
        DrawCallTile tile;
        tile.valid = 1;
        tile.fmt = 0;
        tile.siz = 2;
        tile.line = 1;
        tile.tmem = 0;
        tile.textureWidth = 4;
        tile.textureHeight = 2;
        return tile;
    }

    // One draw call in a new pair, reading the given tiles after the given loads.
    Prism::FramebufferPair& drawWith(const std::vector<DrawCallTile>& tiles,
                                     const std::vector<Prism::LoadOperation>& loads, uint64_t frame) {
        Prism::Workload& w = workload();
        w.submissionFrame = frame;
        Prism::FramebufferPair& pair = startPair();
        Prism::DrawCall call;
        call.loadOperationStart = uint32_t(w.drawData.loadOperations.size());
        call.loadOperationCount = uint32_t(loads.size());
        call.tileStart = uint32_t(w.drawData.callTiles.size());
        call.tileCount = uint32_t(tiles.size());
        w.drawData.loadOperations.insert(w.drawData.loadOperations.end(), loads.begin(), loads.end());
        w.drawData.callTiles.insert(w.drawData.callTiles.end(), tiles.begin(), tiles.end());
        pair.addDrawCall(call);
        return pair;
    }

    size_t queuedUploads() {
        cache->waitForGPUUploads();
        std::lock_guard<std::mutex> lock(recording.mutex);
        size_t count = 0;
        for (const auto& texture : recording.textures) {
            count += texture.desc.dimension == Prism::RenderTextureDimension::TEXTURE_1D ? 1 : 0;
        }
        return count;
    }

    Prism::Texture* cached(uint64_t hash) {
        cache->waitForGPUUploads();
        uint32_t index = 0;
        return cache->useTextureIndex(hash, 0, index) ? cache->getTexture(index) : nullptr;
    }

    zbc::test::RecordingLog recording;
    std::unique_ptr<zbc::test::RecordingDevice> device;
    std::unique_ptr<Prism::RenderWorker> directWorker;
    std::unique_ptr<Prism::RenderWorker> copyWorker;
    Prism::ShaderLibrary library{false, false};
    std::unique_ptr<Prism::TextureCache> cache;
};

TEST_F(TextureStateTest, LoadsAreReplayedIntoTMEMBeforeTheTileIsHashed) {
    for (uint32_t i = 0; i < 8; i++) {
        rdram[ImageAddress + i] = uint8_t(0xA0 + i);
    }
    // A block load of one 64-bit word of 16-bit texels through tile 5.
    Prism::LoadOperation load;
    load.kind = Prism::LoadOperationKind::Block;
    load.tile.fmt = 0;
    load.tile.siz = 2;
    load.tile.tmem = 0;
    load.tile.line = 0;
    load.tile.uls = 0;
    load.tile.lrs = 3;
    load.tile.ult = 0;
    load.tile.lrt = 0;
    load.texture = {ImageAddress, 0, 2, 4};
    load.load.tile = 5;
    Prism::FramebufferPair& pair = drawWith({sampledTile()}, {load}, 7);

    uint32_t loadCursor = 0;
    uint32_t tileCursor = 0;
    state->loadTextures(workload(), pair, loadCursor, tileCursor);
    EXPECT_EQ(loadCursor, 1u);
    EXPECT_EQ(tileCursor, 1u);
    // RDRAM is stored as 32-bit words in host order.
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(state->rdp->tmem[i], uint8_t(0xA0 + (i ^ 3))) << i;
    }
    EXPECT_EQ(state->rdp->tiles[5].lrs, 3);

    const DrawCallTile& tile = workload().drawData.callTiles[0];
    EXPECT_EQ(tile.textureHash, Prism::hashTMEM(state->rdp->tmem, tile, 4, 2, 0, 5));
    Prism::Texture* texture = cached(tile.textureHash);
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->decodeTMEM);
    EXPECT_EQ(texture->creationFrame, 7u);
    EXPECT_EQ(texture->bytesTMEM[2], uint8_t(0xA1));
}

struct TileCase {
    const char* name;
    uint8_t valid;
    uint8_t fromFramebuffer;
    uint8_t reinterpret;
    uint8_t tmemOverflow;
    uint64_t presetHash;
    uint32_t tlut;
    uint8_t siz;
    uint8_t palette;
    // What reaches the cache: 0 nothing, 1 a decoded tile, 2 all of TMEM raw,
    // 3 a registration without bytes, 4 the palette range raw.
    int queued;
};

TEST_F(TextureStateTest, EachKindOfTileReachesTheCacheItsOwnWay) {
    const TileCase cases[] = {
        {"DecodedWithPalette", 1, 0, 0, 0, 0, 0x8000, 0, 6, 1},
        {"PastTheEndOfTMEM", 1, 0, 0, 1, 0, 0xC000, 2, 0, 2},
        {"HashedFromRDRAM", 1, 0, 0, 0, 0xABCDEF, 0, 2, 0, 3},
        {"Invalid", 0, 0, 0, 0, 0, 0, 2, 0, 0},
        {"FramebufferCopy", 1, 1, 0, 0, 0x77, 0x8000, 0, 0, 0},
        {"ReinterpretedFourBit", 1, 1, 1, 0, 0x78, 0x8000, 0, 15, 4},
        {"ReinterpretedEightBit", 1, 1, 1, 0, 0x79, 0xC000, 1, 3, 4},
        {"ReinterpretedWithoutPalette", 1, 1, 1, 0, 0x7A, 0, 0, 2, 0},
    };
    uint64_t frame = 10;
    size_t uploads = 0;
    for (const TileCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrawCallTile tile = sampledTile();
        tile.valid = c.valid;
        tile.fromFramebuffer = c.fromFramebuffer;
        tile.reinterpret = c.reinterpret;
        tile.tmemOverflow = c.tmemOverflow;
        tile.textureHash = c.presetHash;
        tile.tlut = c.tlut;
        tile.siz = c.siz;
        tile.palette = c.palette;
        // A TMEM of its own for every case, so that no hash repeats.
        state->rdp->tmem[100] = uint8_t(frame);
        Prism::FramebufferPair& pair = drawWith({tile}, {}, ++frame);
        uint32_t loadCursor = 0;
        uint32_t tileCursor = uint32_t(workload().drawData.callTiles.size() - 1);
        state->loadTextures(workload(), pair, loadCursor, tileCursor);
        const DrawCallTile& result = workload().drawData.callTiles.back();

        uint64_t expectedHash = c.presetHash;
        uint64_t queuedHash = 0;
        if (c.queued == 1) {
            expectedHash = Prism::hashTMEM(state->rdp->tmem, tile, 4, 2, int32_t(c.tlut), 5);
            queuedHash = expectedHash;
        } else if (c.queued == 2) {
            expectedHash = Prism::hashTMEMRange(state->rdp->tmem, 0, 4096);
            queuedHash = expectedHash;
        } else if (c.queued == 3) {
            queuedHash = c.presetHash;
        } else if (c.queued == 4) {
            const Prism::TMEMByteRange range = Prism::paletteRange(c.siz, c.palette);
            queuedHash = Prism::hashTMEMRange(state->rdp->tmem, range.start, range.size);
        }
        if (c.reinterpret != 0) {
            // The tile now samples the reinterpreted copy queued on the pair.
            ASSERT_EQ(pair.operations.size(), 1u);
            EXPECT_EQ(pair.operations[0].reinterpretTile.srcId, c.presetHash);
            expectedHash = pair.operations[0].reinterpretTile.dstId;
        }
        EXPECT_EQ(result.textureHash, expectedHash);
        uploads += c.queued != 0 ? 1 : 0;
        EXPECT_EQ(queuedUploads(), uploads);
        if (c.queued == 0) {
            continue;
        }
        Prism::Texture* texture = cached(queuedHash);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->creationFrame, frame);
        EXPECT_EQ(texture->decodeTMEM, c.queued == 1);
        EXPECT_EQ(texture->bytesTMEM.size(), c.queued == 3 ? 0u : 4096u);
        EXPECT_EQ(texture->tlut, c.queued == 1 ? c.tlut : 0u);
        EXPECT_EQ(texture->width, c.queued == 4 ? 0u : 4u);
        EXPECT_EQ(texture->height, c.queued == 4 ? 0u : 2u);
    }
}

TEST_F(TextureStateTest, AReinterpretedFourBitTileWithPaletteThreeQueuesItsConversion) {
    DrawCallTile tile = sampledTile();
    tile.fromFramebuffer = 1;
    tile.reinterpret = 1;
    tile.fmt = 2;
    tile.siz = 0;
    tile.palette = 3;
    tile.tlut = 0x8000;
    tile.uls = 0x14;
    tile.textureHash = 7;
    tile.copySiz = 2;
    tile.copyFmt = 0;
    tile.copyWidth = 32;
    tile.copyHeight = 16;
    Prism::FramebufferPair& pair = drawWith({tile}, {}, 4);
    pair.projections[0].drawCalls[0].dsdx = 0x0800;
    uint32_t loadCursor = 0;
    uint32_t tileCursor = 0;
    state->loadTextures(workload(), pair, loadCursor, tileCursor);

    ASSERT_EQ(pair.operations.size(), 1u);
    const Prism::FramebufferOperation& operation = pair.operations[0];
    EXPECT_EQ(operation.type, Prism::FramebufferOperationType::ReinterpretTile);
    const auto& data = operation.reinterpretTile;
    EXPECT_EQ(data.srcId, 7u);
    EXPECT_EQ(data.srcSiz, 2u);
    EXPECT_EQ(data.srcFmt, 0u);
    EXPECT_EQ(data.dstSiz, 0u);
    EXPECT_EQ(data.dstFmt, 2u);
    // The palette is read from TMEM 0x980 to 0xA80.
    EXPECT_EQ(data.tlutHash, Prism::hashTMEMRange(state->rdp->tmem, 0x980, 0x100));
    EXPECT_EQ(data.tlutFormat, 0x8000u);
    EXPECT_EQ(data.texelShift[0], 1u);
    EXPECT_EQ(data.texelMask[0], 0xFFFFFFFEu);
    EXPECT_EQ(data.texelMask[1], 0xFFFFFFFFu);
    EXPECT_EQ(data.ulScaleS, 1u);
    EXPECT_EQ(data.ulScaleT, 1u);
    const Prism::DrawCallTile& result = workload().drawData.callTiles[0];
    EXPECT_EQ(result.textureHash, data.dstId);
    const Prism::TileCopy& copy = state->framebufferManager.tileCopies.at(data.dstId);
    EXPECT_EQ(copy.width, 32u);
    EXPECT_EQ(copy.height, 16u);
}

TEST(TileReinterpretationTest, WholeStepsOfPowersOfTwoShiftAndMaskTheTexels) {
    struct Case {
        const char* name;
        uint8_t siz;
        uint8_t copySiz;
        uint16_t uls;
        int32_t dsdx;
        bool fixULS;
        uint32_t shift;
        uint32_t mask;
        bool ulScaleS;
    };
    const Case cases[] = {
        {"StepOfTwo", 1, 2, 0x14, 0x0800, true, 1, 0xFFFFFFFE, true},
        {"StepOfFour", 0, 2, 0x1C, 0x1000, true, 3, 0xFFFFFFFC, true},
        {"AStepWithAFraction", 1, 2, 0x14, 0x0600, true, 0, 0xFFFFFFFF, true},
        {"AStepOfTwoAndAHalf", 1, 2, 0x14, 0x0A00, true, 0, 0xFFFFFFFF, true},
        {"AStepOfThree", 1, 2, 0x14, 0x0C00, true, 0, 0xFFFFFFFF, true},
        {"AStepOfOne", 1, 2, 0x14, 0x0400, true, 0, 0xFFFFFFFF, true},
        {"ABackwardStep", 1, 2, 0x14, -0x0800, true, 0, 0xFFFFFFFF, true},
        {"AFractionalStart", 1, 2, 0x15, 0x0800, true, 0, 0xFFFFFFFF, true},
        {"NoWiderCopy", 2, 2, 0x14, 0x0800, true, 0, 0xFFFFFFFF, true},
        {"AStartWithinTheRatioIsNotScaled", 1, 2, 0x08, 0x0800, true, 0, 0xFFFFFFFE, false},
        {"WithoutTheFixTheStartIsScaled", 1, 2, 0x08, 0x0800, false, 0, 0xFFFFFFFE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawCallTile tile;
        tile.siz = c.siz;
        tile.copySiz = c.copySiz;
        tile.uls = c.uls;
        const Prism::TileReinterpretation result = Prism::tileReinterpretation(tile, c.dsdx, c.fixULS);
        EXPECT_EQ(result.texelShift[0], c.shift);
        EXPECT_EQ(result.texelShift[1], 0u);
        EXPECT_EQ(result.texelMask[0], c.mask);
        EXPECT_EQ(result.texelMask[1], 0xFFFFFFFFu);
        EXPECT_EQ(result.ulScaleS, c.ulScaleS);
    }
}

TEST_F(TextureStateTest, PaletteHashCoversThePaletteAreaCutAtTheEndOfTMEM) {
    struct PaletteHashCase {
        uint8_t siz;
        uint8_t palette;
        uint32_t tlut;
        uint16_t start;
        uint16_t size;
    };
    const PaletteHashCase cases[] = {
        {0, 15, 0x8000, 3968, 128},
        {0, 4, 0xC000, 2560, 256},
        {1, 4, 0x8000, 2048, 2048},
    };
    for (const PaletteHashCase& c : cases) {
        DrawCallTile tile = sampledTile();
        tile.siz = c.siz;
        tile.palette = c.palette;
        tile.tlut = c.tlut;
        EXPECT_EQ(state->uploadPalette(tile, 3), Prism::hashTMEMRange(state->rdp->tmem, c.start, c.size))
            << int(c.siz) << " " << int(c.palette);
    }
    DrawCallTile withoutPalette = sampledTile();
    EXPECT_EQ(state->uploadPalette(withoutPalette, 3), 0u);
    EXPECT_EQ(queuedUploads(), std::size(cases));
}

TEST_F(TextureStateTest, EvictedTexturesAreQueuedAgainOnTheirNextLoad) {
    Prism::FramebufferPair& first = drawWith({sampledTile()}, {}, 4);
    uint32_t loadCursor = 0;
    uint32_t tileCursor = 0;
    state->loadTextures(workload(), first, loadCursor, tileCursor);
    const uint64_t hash = workload().drawData.callTiles[0].textureHash;
    ASSERT_EQ(queuedUploads(), 1u);

    // Too soon: nothing goes, and the hash is still known.
    state->frameCounter = 5;
    EXPECT_FALSE(state->evictTextures());
    EXPECT_EQ(state->textureManager.hashSet.count(hash), 1u);

    state->frameCounter = 900;
    EXPECT_TRUE(state->evictTextures());
    EXPECT_EQ(state->evictedTextures, std::vector<uint64_t>{hash});
    EXPECT_EQ(state->textureManager.hashSet.count(hash), 0u);

    Prism::FramebufferPair& second = drawWith({sampledTile()}, {}, 900);
    state->loadTextures(workload(), second, loadCursor, tileCursor);
    EXPECT_EQ(workload().drawData.callTiles[1].textureHash, hash);
    EXPECT_EQ(queuedUploads(), 2u);
    Prism::Texture* texture = cached(hash);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->creationFrame, 900u);
}

} // namespace
