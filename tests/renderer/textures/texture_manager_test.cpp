#include <gtest/gtest.h>

#include <xxhash.h>

#include <filesystem>

#include "recording_device.h"
#include "temp_dir.h"
#include "textures/texture_manager.h"

namespace {

using Prism::TMEMByteRange;

class TextureManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = std::make_unique<zbc::test::RecordingDevice>(&recording);
        directWorker =
            std::make_unique<Prism::RenderWorker>(device.get(), "Texture Direct", Prism::RenderCommandListType::DIRECT);
        copyWorker =
            std::make_unique<Prism::RenderWorker>(device.get(), "Texture Copy", Prism::RenderCommandListType::COPY);
        cache = std::make_unique<Prism::TextureCache>(directWorker.get(), copyWorker.get(), 1, &library);
        for (size_t i = 0; i < tmem.size(); i++) {
            tmem[i] = uint8_t((i * 13) ^ (i >> 8));
        }
        tile.fmt = 0;
        tile.siz = 2;
        tile.line = 4;
        tile.tmem = 0;
        tile.lrs = 7 << 2;
        tile.lrt = 7 << 2;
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
        uint32_t index = 0;
        return cache->useTextureIndex(hash, 0, index) ? cache->getTexture(index) : nullptr;
    }

    zbc::test::RecordingLog recording;
    std::unique_ptr<zbc::test::RecordingDevice> device;
    std::unique_ptr<Prism::RenderWorker> directWorker;
    std::unique_ptr<Prism::RenderWorker> copyWorker;
    Prism::ShaderLibrary library{false, false};
    std::unique_ptr<Prism::TextureCache> cache;
    std::array<uint8_t, 4096> tmem{};
    Prism::TileDescriptor tile;
    Prism::TextureManager manager;
};

TEST_F(TextureManagerTest, SameTileTwiceQueuesOneUploadAndTheSameHash) {
    const uint64_t first = manager.uploadTMEMTile(tmem.data(), tile, cache.get(), 4, 8, 8, 0);
    const uint64_t second = manager.uploadTMEMTile(tmem.data(), tile, cache.get(), 4, 8, 8, 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, Prism::hashTMEM(tmem.data(), tile, 8, 8, 0, 5));
    EXPECT_EQ(queuedUploads(), 1u);
    Prism::Texture* texture = cached(first);
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->decodeTMEM);
    EXPECT_EQ(texture->bytesTMEM.size(), 4096u);
    EXPECT_EQ(texture->loadTile.line, 4);
}

TEST_F(TextureManagerTest, EvictedHashIsQueuedAgainWithTheNewFrame) {
    const uint64_t hash = manager.uploadTMEMTile(tmem.data(), tile, cache.get(), 4, 8, 8, 0);
    cache->waitForGPUUploads();
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(cache->evict(900, evicted));
    for (uint64_t gone : evicted) {
        manager.hashSet.erase(gone);
    }
    EXPECT_EQ(manager.uploadTMEMTile(tmem.data(), tile, cache.get(), 900, 8, 8, 0), hash);
    EXPECT_EQ(queuedUploads(), 2u);
    ASSERT_NE(cached(hash), nullptr);
    EXPECT_EQ(cached(hash)->creationFrame, 900u);
}

TEST_F(TextureManagerTest, RangeHashCoversItsBytesStartAndSize) {
    std::vector<uint8_t> expected(tmem.begin() + 64, tmem.begin() + 64 + 300);
    expected.insert(expected.end(), {64, 0, 0x2C, 0x01});
    EXPECT_EQ(Prism::hashTMEMRange(tmem.data(), 64, 300), XXH3_64bits(expected.data(), expected.size()));

    // Equal bytes at another start or with another size still differ.
    std::array<uint8_t, 4096> flat{};
    EXPECT_NE(Prism::hashTMEMRange(flat.data(), 0, 256), Prism::hashTMEMRange(flat.data(), 256, 256));
    EXPECT_NE(Prism::hashTMEMRange(flat.data(), 0, 256), Prism::hashTMEMRange(flat.data(), 0, 512));
}

TEST_F(TextureManagerTest, RangeUploadsAllOfTMEMUndecoded) {
    tile.palette = 9;
    const uint64_t hash = manager.uploadTMEMRange(tmem.data(), tile, cache.get(), 6, 0, 4096, 32, 16, 0x8000);
    EXPECT_EQ(manager.uploadTMEMRange(tmem.data(), tile, cache.get(), 6, 0, 4096, 32, 16, 0x8000), hash);
    EXPECT_EQ(queuedUploads(), 1u);
    Prism::Texture* texture = cached(hash);
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->decodeTMEM);
    EXPECT_EQ(texture->bytesTMEM.size(), 4096u);
    EXPECT_EQ(texture->tlut, 0u);
    EXPECT_EQ(texture->loadTile.palette, 0);
    EXPECT_EQ(texture->width, 32u);
}

TEST_F(TextureManagerTest, EmptyUploadIsQueuedOnceWithoutBytes) {
    manager.uploadEmpty(cache.get(), 8, 64, 32, 0xFEEDu);
    manager.uploadEmpty(cache.get(), 9, 64, 32, 0xFEEDu);
    EXPECT_EQ(queuedUploads(), 1u);
    Prism::Texture* texture = cached(0xFEED);
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->bytesTMEM.empty());
    EXPECT_FALSE(texture->decodeTMEM);
    EXPECT_EQ(texture->creationFrame, 8u);
    EXPECT_EQ(texture->height, 32u);
}

struct PaletteCase {
    uint8_t siz;
    uint8_t palette;
    uint16_t start;
    uint16_t size;
};

TEST(TexturePaletteRangeTest, FourBitPalettesStopAtTheEndOfTMEM) {
    const PaletteCase cases[] = {
        {0, 0, 2048, 256},  {0, 3, 2432, 256},  {0, 14, 3840, 256},
        {0, 15, 3968, 128}, {1, 0, 2048, 2048}, {1, 7, 2048, 2048},
    };
    for (const PaletteCase& c : cases) {
        const TMEMByteRange range = Prism::paletteRange(c.siz, c.palette);
        EXPECT_EQ(range.start, c.start) << int(c.siz) << " " << int(c.palette);
        EXPECT_EQ(range.size, c.size) << int(c.siz) << " " << int(c.palette);
    }
}

TEST_F(TextureManagerTest, RangePastTheEndIsCutAtTheEnd) {
    // Palette 15 of a 4-bit texture as the frame state would ask for it.
    EXPECT_EQ(Prism::hashTMEMRange(tmem.data(), 3968, 256), Prism::hashTMEMRange(tmem.data(), 3968, 128));
    EXPECT_EQ(Prism::hashTMEMRange(tmem.data(), 5000, 16), Prism::hashTMEMRange(tmem.data(), 4096, 0));
}

} // namespace

namespace {

TEST_F(TextureManagerTest, DumpsTilesAndSizedRangesOnlyWhileAFolderIsSet) {
    std::filesystem::path folder;
    std::vector<Prism::LoadOperation> loads(512);
    std::vector<uint8_t> rdram(4096);
    manager.dumpSource = {&folder, rdram.data(), rdram.size(), &loads};
    const auto dumped = [&](uint64_t hash) { return manager.dumpedHashSet.contains(hash); };

    const uint64_t undumped = manager.uploadTMEMTile(tmem.data(), tile, cache.get(), 1, 8, 8, 0);
    EXPECT_FALSE(dumped(undumped));

    const zbc::test::TempDir scratch;
    folder = scratch.path();
    EXPECT_TRUE(dumped(manager.uploadTMEMTile(tmem.data(), tile, cache.get(), 1, 8, 8, 0)));
    // The palette range has no size and is never dumped; a sized range is.
    EXPECT_FALSE(dumped(manager.uploadTMEMRange(tmem.data(), tile, cache.get(), 1, 2048, 256, 0, 0, 0)));
    EXPECT_TRUE(dumped(manager.uploadTMEMRange(tmem.data(), tile, cache.get(), 1, 0, 4096, 8, 8, 0)));
    EXPECT_FALSE(dumped(manager.uploadTMEMRange(tmem.data(), tile, cache.get(), 1, 0, 2048, 4097, 8, 0)));
    folder.clear();
}

} // namespace
