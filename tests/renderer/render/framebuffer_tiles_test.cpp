// How the framebuffer renderer fills the GPU tile records of a workload: from
// the texture cache for textures loaded from memory, from the framebuffer
// manager's tile copies for framebuffer regions, and how it snapshots the cache.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/framebuffer_manager.h"
#include "framebuffer_renderer_fixture.h"
#include "textures/texture_cache.h"

namespace {

using namespace Prism;
using zbc::test::FakeTexture;
using zbc::test::FramebufferRendererFixture;
using zbc::test::RecordingCommandList;

// The cache's workers need a queue to make their lists on; nothing is
// uploaded through it here.
class TileTestQueue : public RenderCommandQueue {
public:
    std::unique_ptr<RenderCommandList> createCommandList(RenderCommandListType) override {
        return std::make_unique<RecordingCommandList>();
    }
    std::unique_ptr<RenderSwapChain> createSwapChain(RenderWindow, uint32_t, RenderFormat) override { return nullptr; }
    void executeCommandLists(const RenderCommandList* const*, uint32_t, RenderCommandSemaphore* const*, uint32_t,
                             RenderCommandSemaphore* const*, uint32_t, RenderCommandFence*) override {}
    void waitForCommandFence(RenderCommandFence*) override {}
};

constexpr uint64_t NativeHash = 0x1111;
constexpr uint64_t ReplacedHash = 0x2222;
constexpr uint64_t MissingHash = 0x3333;
constexpr uint64_t HalfShiftHash = 0x4444;
constexpr uint64_t SubmissionFrame = 41;
constexpr uint64_t CopyId = 9;

class GPUTileTest : public ::testing::Test, public FramebufferRendererFixture {
protected:
    GPUTileTest() {
        cacheWorker.commandQueue = std::make_unique<TileTestQueue>();
        cache = std::make_unique<TextureCache>(&cacheWorker, &cacheWorker, 1, &library);
        // Index 0 is taken so that a miss (index 0) and a hit differ.
        addTexture(0x9999, 4, 4);
        addTexture(NativeHash, 40, 20);
        addTexture(ReplacedHash, 16, 8);
        replacement.width = 48;
        replacement.height = 40;
        replacement.mipmaps = 3;
        cache->textureMap.setReplacement(ReplacedHash, &replacement, true, false);
        addTexture(HalfShiftHash, 16, 8);
        flatReplacement.width = 32;
        flatReplacement.height = 16;
        cache->textureMap.setReplacement(HalfShiftHash, &flatReplacement, true, false);

        TileCopy copy;
        copy.id = CopyId;
        RenderTextureDesc desc;
        copy.texture = std::make_unique<FakeTexture>(desc);
        copy.textureWidth = 320;
        copy.textureHeight = 128;
        copy.width = 300;
        copy.height = 120;
        copy.texelShift[0] = 3;
        copy.texelShift[1] = 5;
        copy.texelMask[0] = 0x7F;
        copy.texelMask[1] = 0x3F;
        manager.tileCopies.emplace(CopyId, std::move(copy));
    }

    ~GPUTileTest() override { cache.reset(); }

    void addTexture(uint64_t hash, uint32_t width, uint32_t height) {
        auto* texture = new Texture();
        texture->width = width;
        texture->height = height;
        cache->textureMap.add(hash, 1, texture);
    }

    GPUTile update(const DrawCallTile& tile, const GPUTile& before) {
        GPUTile gpuTile = before;
        renderer.updateGPUTiles(&tile, 1, &gpuTile, manager, *cache, SubmissionFrame);
        return gpuTile;
    }

    // A record the update must overwrite field by field.
    static GPUTile staleTile(uint32_t flags) {
        GPUTile gpuTile;
        gpuTile.ulScale = {7.0f, 7.0f};
        gpuTile.tcScale = {6.0f, 6.0f};
        gpuTile.texelShift = {9, 9};
        gpuTile.texelMask = {1, 1};
        gpuTile.textureIndex = 77;
        gpuTile.textureDimensions = {11.0f, 12.0f, 13.0f};
        gpuTile.flags = flags;
        return gpuTile;
    }

    RenderWorker cacheWorker{&device, "Tile Test Cache", RenderCommandListType::COPY};
    std::unique_ptr<TextureCache> cache;
    Texture replacement;
    Texture flatReplacement;
    FramebufferManager manager;
};

struct CacheTileCase {
    const char* name;
    uint64_t hash;
    bool replacementsEnabled;
    uint8_t tmemOverflow;
    uint32_t flagsBefore;
    uint32_t textureIndex;
    float tcScale[2];
    float dimensions[3];
    uint32_t flags;
};

class GPUTileCacheTest : public GPUTileTest, public ::testing::WithParamInterface<CacheTileCase> {};

TEST_P(GPUTileCacheTest, FillsTheRecordFromTheTextureCache) {
    const CacheTileCase& row = GetParam();
    cache->textureMap.replacementsEnabled = row.replacementsEnabled;
    DrawCallTile tile;
    tile.valid = 1;
    tile.textureHash = row.hash;
    tile.tmemOverflow = row.tmemOverflow;
    const GPUTile gpuTile = update(tile, staleTile(row.flagsBefore));
    EXPECT_EQ(gpuTile.textureIndex, row.textureIndex);
    EXPECT_EQ(gpuTile.tcScale.x, row.tcScale[0]);
    EXPECT_EQ(gpuTile.tcScale.y, row.tcScale[1]);
    EXPECT_EQ(gpuTile.ulScale.x, row.tcScale[0]);
    EXPECT_EQ(gpuTile.ulScale.y, row.tcScale[1]);
    EXPECT_EQ(gpuTile.textureDimensions.x, row.dimensions[0]);
    EXPECT_EQ(gpuTile.textureDimensions.y, row.dimensions[1]);
    EXPECT_EQ(gpuTile.textureDimensions.z, row.dimensions[2]);
    EXPECT_EQ(gpuTile.texelShift.x, 0u);
    EXPECT_EQ(gpuTile.texelShift.y, 0u);
    EXPECT_EQ(gpuTile.texelMask.x, UINT32_MAX);
    EXPECT_EQ(gpuTile.texelMask.y, UINT32_MAX);
    EXPECT_EQ(gpuTile.flags, row.flags);
    EXPECT_TRUE(renderer.framebufferTextures.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Tiles, GPUTileCacheTest,
    ::testing::Values(
        CacheTileCase{"Native", NativeHash, true, 0, 0xFFFFFFFFu, 1, {1.0f, 1.0f}, {40.0f, 20.0f, 1.0f}, 0xFFFFFFC0u},
        CacheTileCase{"NativeOverflowSamplesRawTMEM", NativeHash, true, 1, 0x80000000u, 1, {1.0f, 1.0f}, {40.0f, 20.0f, 1.0f},
                      0x80000008u},
        // A replacement 48 x 40 over a 16 x 8 texture, three mip levels, half shift.
        CacheTileCase{"ReplacedIgnoresOverflow", ReplacedHash, true, 1, 0x80000000u, 2, {3.0f, 5.0f}, {48.0f, 40.0f, 3.0f},
                      0x80000032u},
        // One mip level: half shift without mipmaps.
        CacheTileCase{"ReplacedHalfShift", HalfShiftHash, true, 0, 0x80000000u, 3, {2.0f, 2.0f}, {32.0f, 16.0f, 1.0f},
                      0x80000022u},
        CacheTileCase{"ReplacementsSwitchedOff", ReplacedHash, false, 0, 0xFFFFFFFFu, 2, {1.0f, 1.0f}, {16.0f, 8.0f, 1.0f},
                      0xFFFFFFC0u},
        // A hash the cache lacks samples index 0 and keeps the old dimensions.
        CacheTileCase{"Missing", MissingHash, true, 1, 0x80000000u, 0, {1.0f, 1.0f}, {11.0f, 12.0f, 13.0f}, 0x80000008u}),
    [](const ::testing::TestParamInfo<CacheTileCase>& info) { return std::string(info.param.name); });

TEST_F(GPUTileTest, CacheTilesAreMarkedUsedInTheSubmissionFrame) {
    DrawCallTile tile;
    tile.valid = 1;
    tile.textureHash = NativeHash;
    update(tile, GPUTile());
    ASSERT_FALSE(cache->textureMap.useList.empty());
    EXPECT_EQ(cache->textureMap.useList.front().index, 1u);
    EXPECT_EQ(cache->textureMap.useList.front().frame, SubmissionFrame);
}

struct CopyTileCase {
    const char* name;
    bool ulScaleS;
    bool ulScaleT;
    uint8_t reinterpret;
    uint32_t flagsBefore;
    float ulScale[2];
    uint32_t flags;
};

class GPUTileCopyTest : public GPUTileTest, public ::testing::WithParamInterface<CopyTileCase> {};

TEST_P(GPUTileCopyTest, FillsTheRecordFromTheTileCopy) {
    const CopyTileCase& row = GetParam();
    TileCopy& copy = manager.tileCopies.at(CopyId);
    copy.ulScaleS = row.ulScaleS;
    copy.ulScaleT = row.ulScaleT;
    renderer.textureCache.textureCount = 5;
    renderer.textureCache.freeIndices.clear();
    DrawCallTile tile;
    tile.valid = 1;
    tile.fromFramebuffer = 1;
    tile.textureHash = CopyId;
    tile.copyWidth = 150;
    tile.copyHeight = 40;
    tile.reinterpret = row.reinterpret;
    // Replaced and mipmapped in the cache: the copy must not ask it.
    tile.tmemOverflow = 1;
    const GPUTile gpuTile = update(tile, staleTile(row.flagsBefore));
    EXPECT_EQ(gpuTile.tcScale.x, 2.0f);
    EXPECT_EQ(gpuTile.tcScale.y, 3.0f);
    EXPECT_EQ(gpuTile.ulScale.x, row.ulScale[0]);
    EXPECT_EQ(gpuTile.ulScale.y, row.ulScale[1]);
    EXPECT_EQ(gpuTile.texelShift.x, 3u);
    EXPECT_EQ(gpuTile.texelShift.y, 5u);
    EXPECT_EQ(gpuTile.texelMask.x, 0x7Fu);
    EXPECT_EQ(gpuTile.texelMask.y, 0x3Fu);
    EXPECT_EQ(gpuTile.textureIndex, 5u);
    EXPECT_EQ(gpuTile.textureDimensions.x, 320.0f);
    EXPECT_EQ(gpuTile.textureDimensions.y, 128.0f);
    EXPECT_EQ(gpuTile.textureDimensions.z, 1.0f);
    EXPECT_EQ(gpuTile.flags, row.flags);
    ASSERT_EQ(renderer.framebufferTextures.size(), 1u);
    EXPECT_EQ(renderer.framebufferTextures[0].texture, copy.texture.get());
    EXPECT_EQ(renderer.framebufferTextures[0].textureIndex, 5u);
    EXPECT_EQ(renderer.framebufferTextures[0].textureView, nullptr);
    ASSERT_EQ(renderer.textureBarriers.size(), 1u);
    EXPECT_EQ(renderer.textureBarriers[0].texture, copy.texture.get());
    EXPECT_EQ(renderer.textureBarriers[0].layout, RenderTextureLayout::SHADER_READ);
    EXPECT_EQ(renderer.textureCache.textureCount, 6u);
}

INSTANTIATE_TEST_SUITE_P(
    Tiles, GPUTileCopyTest,
    ::testing::Values(CopyTileCase{"RawCopyScalesBothCorners", true, true, 0, 0x80000000u, {2.0f, 3.0f}, 0x80000007u},
                      CopyTileCase{"ReinterpretedKeepsOtherBits", false, true, 1, 0xFFFFFFFFu, {1.0f, 3.0f}, 0xFFFFFFE6u},
                      CopyTileCase{"UnscaledT", true, false, 0, 0xFFFFFFF9u, {2.0f, 1.0f}, 0xFFFFFFE7u}),
    [](const ::testing::TestParamInfo<CopyTileCase>& info) { return std::string(info.param.name); });

TEST_F(GPUTileTest, MissingCopyAndInvalidTilesKeepTheirRecords) {
    DrawCallTile tiles[3];
    tiles[0].valid = 1;
    tiles[0].fromFramebuffer = 1;
    tiles[0].textureHash = CopyId + 1;
    tiles[0].copyWidth = 150;
    tiles[0].copyHeight = 40;
    tiles[1] = tiles[0];
    tiles[1].valid = 0;
    tiles[1].textureHash = CopyId;
    tiles[2].valid = 0;
    tiles[2].textureHash = NativeHash;
    GPUTile before[3] = {staleTile(0x12), staleTile(0x34), staleTile(0x56)};
    GPUTile after[3];
    std::memcpy(after, before, sizeof(before));
    renderer.updateGPUTiles(tiles, 3, after, manager, *cache, SubmissionFrame);
    EXPECT_EQ(std::memcmp(after, before, sizeof(before)), 0);
    EXPECT_TRUE(renderer.framebufferTextures.empty());
    EXPECT_TRUE(renderer.textureBarriers.empty());
}

TEST_F(GPUTileTest, CopiesTakeFreedIndicesLastFirstThenNewOnes) {
    renderer.updateTextureCache(*cache);
    renderer.textureCache.freeIndices = {1, 2};
    DrawCallTile tiles[4];
    for (DrawCallTile& tile : tiles) {
        tile.valid = 1;
        tile.fromFramebuffer = 1;
        tile.textureHash = CopyId;
        tile.copyWidth = 150;
        tile.copyHeight = 40;
    }
    // A cache tile in between takes no framebuffer index.
    tiles[1].fromFramebuffer = 0;
    tiles[1].textureHash = NativeHash;
    GPUTile gpuTiles[4];
    renderer.updateGPUTiles(tiles, 4, gpuTiles, manager, *cache, SubmissionFrame);
    EXPECT_EQ(gpuTiles[0].textureIndex, 2u);
    EXPECT_EQ(gpuTiles[1].textureIndex, 1u);
    EXPECT_EQ(gpuTiles[2].textureIndex, 1u);
    EXPECT_EQ(gpuTiles[3].textureIndex, 4u);
    EXPECT_EQ(renderer.framebufferTextures.size(), 3u);
    EXPECT_EQ(renderer.textureCache.textureCount, 5u);
}

TEST_F(GPUTileTest, SnapshotCopiesTheCacheAndForgetsTheLastFramesBindings) {
    cache->textureMap.freeIndices = {6, 4};
    cache->textureMap.replacementsEnabled = false;
    renderer.framebufferTextures.push_back({});
    renderer.textureBarriers.push_back({});
    renderer.updateTextureCache(*cache);
    const FramebufferRenderer::TextureCacheSnapshot& snapshot = renderer.textureCache;
    EXPECT_EQ(snapshot.versions, cache->textureMap.versions);
    EXPECT_EQ(snapshot.textures, cache->textureMap.textures);
    EXPECT_EQ(snapshot.replacements, cache->textureMap.replacements);
    EXPECT_EQ(snapshot.replacements[2], &replacement);
    EXPECT_EQ(snapshot.freeIndices, (std::vector<uint32_t>{6, 4}));
    EXPECT_EQ(snapshot.textureCount, 4u);
    EXPECT_EQ(snapshot.globalVersion, cache->textureMap.globalVersion);
    EXPECT_NE(snapshot.globalVersion, 0u);
    EXPECT_FALSE(snapshot.replacementsEnabled);
    EXPECT_TRUE(renderer.framebufferTextures.empty());
    EXPECT_TRUE(renderer.textureBarriers.empty());
}

} // namespace
