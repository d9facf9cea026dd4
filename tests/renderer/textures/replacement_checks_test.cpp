#include <gtest/gtest.h>

#include "hle/tmem_hash.h"
#include "pack_cache_fixture.h"
#include "textures/replacement_map.h"

namespace {

using Prism::ReplacementMap;
using Prism::Texture;
using zbc::test::PackCacheTest;
using zbc::test::PackEntry;
using zbc::test::PackFolder;
using zbc::test::packDatabase;
using zbc::test::solidPNG;

Texture* pooledTexture(uint64_t bytes) {
    Texture* texture = new Texture();
    texture->memorySize = bytes;
    return texture;
}

TEST(ReplacementPool, CountersFollowReferencesAndEvictionTakesTheLongestUnreferenced) {
    ReplacementMap map;
    map.requestedPaths.resize(2);
    map.requestedPaths[1] = {"a.png", "b.png"};
    Texture* a = pooledTexture(100);
    Texture* b = pooledTexture(200);
    Texture* preloaded = pooledTexture(1000);
    map.addLoadedTexture(a, 1, "a.png", true);
    map.addLoadedTexture(b, 1, "b.png", true);
    map.addLoadedTexture(preloaded, 0, "p.png", false);
    EXPECT_EQ(map.cachedPoolBytes, 300u);
    EXPECT_EQ(map.usedPoolBytes, 0u);
    EXPECT_EQ(map.getFromRelativePath(1, "a.png"), a);
    EXPECT_EQ(map.getFromRelativePath(0, "a.png"), nullptr);

    // A preloaded texture is not pooled: no reference is counted on it.
    EXPECT_EQ(map.addReference(preloaded), 0u);
    EXPECT_EQ(map.addReference(a), 1u);
    EXPECT_EQ(map.addReference(a), 2u);
    EXPECT_EQ(map.usedPoolBytes, 100u);

    // b is the only unreferenced texture; a limit of 299 evicts it and stops.
    std::vector<Texture*> evicted;
    map.poolLimit = 299;
    map.evict(evicted);
    EXPECT_EQ(evicted, std::vector<Texture*>{b});
    EXPECT_EQ(map.cachedPoolBytes, 100u);
    EXPECT_EQ(map.getFromRelativePath(1, "b.png"), nullptr);
    EXPECT_FALSE(map.requestedPaths[1].contains("b.png"));
    EXPECT_TRUE(map.requestedPaths[1].contains("a.png"));

    // Referenced textures stay even above the limit.
    map.poolLimit = 0;
    map.evict(evicted);
    EXPECT_EQ(evicted.size(), 1u);
    map.removeReference(a);
    EXPECT_EQ(map.usedPoolBytes, 100u);
    map.removeReference(a);
    EXPECT_EQ(map.usedPoolBytes, 0u);
    map.evict(evicted);
    EXPECT_EQ(evicted, (std::vector<Texture*>{b, a}));
    EXPECT_EQ(map.cachedPoolBytes, 0u);
    for (Texture* texture : evicted) {
        delete texture;
    }
}

TEST(ReplacementPool, EvictionStopsOnceWithinTheLimitOldestFirst) {
    ReplacementMap map;
    Texture* first = pooledTexture(10);
    Texture* second = pooledTexture(20);
    Texture* third = pooledTexture(40);
    map.addLoadedTexture(first, 0, "1", true);
    map.addLoadedTexture(second, 0, "2", true);
    map.addLoadedTexture(third, 0, "3", true);
    map.poolLimit = 45;
    std::vector<Texture*> evicted;
    map.evict(evicted);
    EXPECT_EQ(evicted, (std::vector<Texture*>{first, second}));
    EXPECT_EQ(map.cachedPoolBytes, 40u);
    // Exactly at the limit nothing goes.
    map.poolLimit = 40;
    map.evict(evicted);
    EXPECT_EQ(evicted.size(), 2u);
    for (Texture* texture : evicted) {
        delete texture;
    }
}

TEST(ReplacementPool, ASecondTextureForALoadedPathIsNotRecorded) {
    ReplacementMap map;
    Texture* first = pooledTexture(10);
    Texture second;
    EXPECT_EQ(map.addLoadedTexture(first, 0, "a", true), first);
    EXPECT_EQ(map.addLoadedTexture(&second, 0, "a", true), first);
    EXPECT_EQ(map.cachedPoolBytes, 10u);
    EXPECT_FALSE(map.isPooled(&second));
}

TEST(ReplacementPool, PathKeysDifferByIndexAndPath) {
    EXPECT_NE(ReplacementMap::pathKey(0, "a.png"), ReplacementMap::pathKey(1, "a.png"));
    EXPECT_NE(ReplacementMap::pathKey(0, "a.png"), ReplacementMap::pathKey(0, "b.png"));
    EXPECT_EQ(ReplacementMap::pathKey(3, "a.png"), ReplacementMap::pathKey(3, "a.png"));
}

class ReplacementCheckTest : public PackCacheTest {};

TEST_F(ReplacementCheckTest, ALaterPackWins) {
    PackFolder earlier("earlier");
    earlier.write("prism.json", packDatabase({{"a", 0xAA01, "stall"}}));
    earlier.write("a.png", solidPNG(16, 16, 0xFF0000FF));
    PackFolder later("later");
    later.write("prism.json", packDatabase({{"b", 0xAA01, "stall", "half"}}));
    later.write("b.png", solidPNG(32, 24, 0xFF00FF00));
    ASSERT_TRUE(cache->loadReplacementDirectories({{earlier.root(), ""}, {later.root(), ""}}));
    EXPECT_TRUE(cache->hasReplacement(0xAA01));
    EXPECT_FALSE(cache->hasReplacement(0xAA02));

    queue(0xAA01);
    cache->waitForGPUUploads();
    Texture* replacement = replacementOf(0xAA01);
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(replacement->width, 32u);
    EXPECT_EQ(replacement->height, 24u);
    std::lock_guard<std::mutex> lock(cache->textureMapMutex);
    EXPECT_TRUE(cache->textureMap.replacementHalfShift[0]);
    EXPECT_EQ(cache->textureMap.replacementMap.referenceCount(replacement), 1u);
    EXPECT_EQ(cache->textureMap.replacementMap.usedPoolBytes, 24u * 256u);
}

TEST_F(ReplacementCheckTest, AnOlderHashVersionMatchesThroughTheTMEMRehash) {
    const uint64_t rehashed = Prism::hashTMEM(tmem.data(), tile, 8, 8, 0, 3);
    PackFolder pack("v3");
    pack.write("prism.json",
               packDatabase({{"decoded", rehashed, "stall"}, {"raw", 0xBB02, "stall"}}, "\"hashVersion\":3"));
    pack.write("decoded.png", solidPNG(16, 16, 0xFF0000FF));
    pack.write("raw.png", solidPNG(24, 8, 0xFF0000FF));
    ASSERT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));

    {
        std::lock_guard<std::mutex> lock(cache->textureMapMutex);
        EXPECT_EQ(cache->textureMap.replacementMap.hashVersions, std::vector<uint32_t>{3});
    }
    // Known to the cache by its own hash; the pack knows it by the version-3 one.
    queue(0xBB01, 8, 8, true);
    // Without its TMEM decoded a texture is matched by its own hash.
    queue(0xBB02, 8, 8, false);
    cache->waitForGPUUploads();
    ASSERT_NE(replacementOf(0xBB01), nullptr);
    EXPECT_EQ(replacementOf(0xBB01)->width, 16u);
    ASSERT_NE(replacementOf(0xBB02), nullptr);
    EXPECT_EQ(replacementOf(0xBB02)->width, 24u);
}

TEST_F(ReplacementCheckTest, TenChecksOfOneStreamFileMakeOneRequest) {
    std::vector<PackEntry> entries;
    for (uint64_t i = 0; i < 10; i++) {
        entries.push_back({"shared", 0xCC00 + i, "stream"});
    }
    PackFolder pack("stream");
    pack.write("prism.json", packDatabase(entries));
    pack.write("shared.png", solidPNG(16, 16, 0xFF0000FF));
    ASSERT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));

    for (uint64_t i = 0; i < 10; i++) {
        queue(0xCC00 + i);
    }
    cache->waitForGPUUploads();
    waitUntil([&] {
        for (uint64_t i = 0; i < 10; i++) {
            if (replacementOf(0xCC00 + i) == nullptr) {
                return false;
            }
        }
        return true;
    });
    cache->waitForStreamThreads(false);
    EXPECT_EQ(cache->streamLoadCount, 1u);
    Texture* shared = replacementOf(0xCC00);
    for (uint64_t i = 1; i < 10; i++) {
        EXPECT_EQ(replacementOf(0xCC00 + i), shared);
    }
    std::lock_guard<std::mutex> lock(cache->textureMapMutex);
    EXPECT_EQ(cache->textureMap.replacementMap.referenceCount(shared), 10u);
    EXPECT_TRUE(cache->textureMap.replacementMap.pendingStreamChecks[0].empty());
}

TEST_F(ReplacementCheckTest, AStreamEntryShowsItsLowMipUntilTheFullImageArrives) {
    PackFolder pack("lowmip");
    pack.write("prism.json", packDatabase({{"tex/a", 0xDD01, "stream"}}));
    pack.write("tex/a.png", solidPNG(64, 64, 0xFF0000FF));
    // One 4 x 4 BC1 level for the same relative path.
    zbc::test::LowMipSpec spec;
    spec.path = "tex/a.png";
    std::string lowMip;
    zbc::test::appendRecord(lowMip, spec);
    pack.write("prism-low-mip-cache.bin", lowMip);
    ASSERT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));
    Texture* lowMipTexture = nullptr;
    {
        std::lock_guard<std::mutex> lock(cache->textureMapMutex);
        const auto& replacementMap = cache->textureMap.replacementMap;
        ASSERT_EQ(replacementMap.lowMipCacheTextures.size(), 1u);
        lowMipTexture = replacementMap.lowMipCacheTextures.at("tex/a.png").texture;
        EXPECT_EQ(replacementMap.usedPoolBytes, 8u);
        EXPECT_EQ(replacementMap.cachedPoolBytes, 8u);
    }

    queue(0xDD01);
    cache->waitForGPUUploads();
    waitUntil([&] {
        Texture* replacement = replacementOf(0xDD01);
        return replacement != nullptr && replacement != lowMipTexture;
    });
    Texture* full = replacementOf(0xDD01);
    EXPECT_EQ(full->width, 64u);
    std::lock_guard<std::mutex> lock(cache->textureMapMutex);
    const auto& replacementMap = cache->textureMap.replacementMap;
    EXPECT_TRUE(replacementMap.lowMipCacheTextures.at("tex/a.png").transitioned);
    // Added, then the low-mip texture, then the full one: three changes.
    EXPECT_EQ(cache->textureMap.versions[0], 3u);
    EXPECT_EQ(replacementMap.referenceCount(full), 1u);
    // The low-mip texture stays resident and counted.
    EXPECT_EQ(replacementMap.cachedPoolBytes, 8u + 64u * 256u);
    EXPECT_EQ(replacementMap.usedPoolBytes, 8u + 64u * 256u);
}

TEST_F(ReplacementCheckTest, ReleasedTexturesAreEvictedAndStreamedAgain) {
    PackFolder pack("evict");
    pack.write("prism.json", packDatabase({{"a", 0xEE01, "stream"}}));
    pack.write("a.png", solidPNG(8, 8, 0xFF0000FF));
    ASSERT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));
    cache->setPoolLimit(0);

    queue(0xEE01);
    cache->waitForGPUUploads();
    waitUntil([&] { return replacementOf(0xEE01) != nullptr; });
    uint64_t used = 0, cached = 0, limit = 0;
    cache->getPoolStatistics(used, cached, limit);
    EXPECT_EQ(cached, 8u * 256u);
    EXPECT_EQ(limit, 0u);

    // Evicting the cached texture releases its reference; the next pass trims the pool.
    std::vector<uint64_t> evicted;
    cache->evict(100000, evicted);
    ASSERT_EQ(evicted, std::vector<uint64_t>{0xEE01});
    queue(0xEE02);
    cache->waitForGPUUploads();
    cache->getPoolStatistics(used, cached, limit);
    EXPECT_EQ(cached, 0u);
    EXPECT_EQ(used, 0u);

    // The file is requested again by the next check.
    queue(0xEE01);
    cache->waitForGPUUploads();
    waitUntil([&] { return replacementOf(0xEE01) != nullptr; });
    cache->waitForStreamThreads(false);
    EXPECT_EQ(cache->streamLoadCount, 2u);
}

TEST_F(ReplacementCheckTest, APreloadedTextureAppliedForAStreamEntryTakesNoReference) {
    PackFolder pack("preload");
    pack.write("prism.json", packDatabase({{"a", 0xF001, "preload"}}));
    pack.write("a.png", solidPNG(8, 8, 0xFF0000FF));
    ASSERT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));
    queue(0xF001);
    cache->waitForGPUUploads();
    waitUntil([&] { return replacementOf(0xF001) != nullptr; });
    Texture* preloaded = replacementOf(0xF001);

    // The entry becomes a stream entry; the texture comes back to the cache
    // and the preloaded image is applied to it again.
    cache->setReplacementOperation(0xF001, Prism::ReplacementOperation::Stream);
    cache->setPoolLimit(0);
    std::vector<uint64_t> evicted;
    cache->evict(100000, evicted);
    ASSERT_EQ(evicted, std::vector<uint64_t>{0xF001});
    queue(0xF001);
    cache->waitForGPUUploads();
    ASSERT_EQ(replacementOf(0xF001), preloaded);
    std::lock_guard<std::mutex> lock(cache->textureMapMutex);
    const auto& replacementMap = cache->textureMap.replacementMap;
    EXPECT_FALSE(replacementMap.isPooled(preloaded));
    EXPECT_EQ(replacementMap.referenceCount(preloaded), 0u);
    EXPECT_FALSE(cache->textureMap.replacementReferenced[cache->textureMap.hashMap.at(0xF001)]);
    EXPECT_EQ(replacementMap.usedPoolBytes, 8u * 256u);
    EXPECT_EQ(replacementMap.getFromRelativePath(0, "a.png"), preloaded);
}

} // namespace
