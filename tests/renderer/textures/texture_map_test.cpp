#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <vector>

#include "textures/texture_map.h"

namespace {

using Prism::Texture;
using Prism::TextureMap;

Texture* nativeTexture(uint32_t width, uint32_t height) {
    Texture* texture = new Texture();
    texture->width = width;
    texture->height = height;
    return texture;
}

struct MapLookup {
    bool found = false;
    uint32_t index = 99;
    std::array<float, 2> scale = {-1.0f, -1.0f};
    std::array<float, 3> dimensions = {-1.0f, -1.0f, -1.0f};
    bool replaced = true;
    bool mipmaps = true;
    bool halfShift = true;
};

MapLookup lookUp(TextureMap& map, uint64_t hash, uint64_t frame) {
    MapLookup result;
    result.found = map.useTexture(hash, frame, result.index, result.scale, result.dimensions, result.replaced,
                                  result.mipmaps, result.halfShift);
    return result;
}

TEST(TextureMapTest, MissingHashGivesIndexZeroAndLeavesDimensionsAndReplacedAlone) {
    TextureMap map;
    map.add(0x11, 1, nativeTexture(32, 16));
    const MapLookup missing = lookUp(map, 0x22, 2);
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(missing.index, 0u);
    EXPECT_EQ(missing.scale, (std::array<float, 2>{1.0f, 1.0f}));
    EXPECT_FALSE(missing.mipmaps);
    EXPECT_FALSE(missing.halfShift);
    EXPECT_EQ(missing.dimensions, (std::array<float, 3>{-1.0f, -1.0f, -1.0f}));
    EXPECT_TRUE(missing.replaced);
}

TEST(TextureMapTest, LookupReportsNativeSizeAndIndex) {
    TextureMap map;
    map.add(0x11, 1, nativeTexture(32, 16));
    map.add(0x22, 1, nativeTexture(8, 4));
    const MapLookup second = lookUp(map, 0x22, 3);
    EXPECT_TRUE(second.found);
    EXPECT_EQ(second.index, 1u);
    EXPECT_EQ(second.dimensions, (std::array<float, 3>{8.0f, 4.0f, 1.0f}));
    EXPECT_FALSE(second.replaced);
    EXPECT_EQ(map.getMaxIndex(), 2u);
    EXPECT_EQ(map.getTexture(1)->width, 8u);
    EXPECT_EQ(map.globalVersion, 2u);
}

struct EvictionCase {
    const char* name;
    uint64_t created;
    uint64_t lastUse;
    uint64_t keptAt;
    uint64_t evictedAt;
};

void PrintTo(const EvictionCase& c, std::ostream* os) { *os << c.name; }

class TextureMapEvictionTest : public ::testing::TestWithParam<EvictionCase> {};

TEST_P(TextureMapEvictionTest, EvictsOnceUnsampledForTheThreshold) {
    const EvictionCase& c = GetParam();
    TextureMap map;
    map.add(0xABC, c.created, nativeTexture(4, 4));
    uint32_t index = 0;
    ASSERT_TRUE(map.useTextureIndex(0xABC, c.lastUse, index));

    std::vector<uint64_t> evicted = {0x999};
    EXPECT_FALSE(map.evict(c.keptAt, evicted));
    EXPECT_TRUE(evicted.empty());

    EXPECT_TRUE(map.evict(c.evictedAt, evicted));
    EXPECT_EQ(evicted, std::vector<uint64_t>{0xABC});
    EXPECT_FALSE(map.useTextureIndex(0xABC, c.evictedAt, index));
    EXPECT_EQ(map.evictedTextures.size(), 1u);
    EXPECT_EQ(map.getTexture(0), nullptr);
}

// Threshold: the texture's lifetime up to its last use, clamped to 8..128.
INSTANTIATE_TEST_SUITE_P(Thresholds, TextureMapEvictionTest,
                         ::testing::Values(EvictionCase{"ShortLivedWaitsEight", 100, 103, 110, 111},
                                           EvictionCase{"LongLivedWaitsAtMost128", 0, 500, 627, 628},
                                           EvictionCase{"MidLifeWaitsItsLifetime", 200, 250, 299, 300},
                                           EvictionCase{"ExactlyEightLived", 40, 48, 55, 56},
                                           EvictionCase{"Exactly128Lived", 1000, 1128, 1255, 1256},
                                           // A use recorded before its creation frame wraps: the longest wait.
                                           EvictionCase{"UseBeforeCreationWaits128", 300, 290, 417, 418}),
                         [](const ::testing::TestParamInfo<EvictionCase>& info) { return info.param.name; });

TEST(TextureMapTest, WalkStopsAtANodeOfTheCurrentFrame) {
    TextureMap map;
    // Used in frame 500 first; then the upload thread adds one with an old
    // creation frame, which goes to the front.
    map.add(0x1, 0, nativeTexture(4, 4));
    uint32_t index = 0;
    map.useTextureIndex(0x1, 500, index);
    map.add(0x2, 10, nativeTexture(4, 4));

    std::vector<uint64_t> evicted;
    EXPECT_FALSE(map.evict(500, evicted));
    EXPECT_TRUE(map.useTextureIndex(0x2, 499, index));

    // Without the node of the current frame in the way, the old one goes.
    TextureMap open;
    open.add(0x2, 10, nativeTexture(4, 4));
    open.add(0x1, 0, nativeTexture(4, 4));
    open.useTextureIndex(0x1, 499, index);
    EXPECT_TRUE(open.evict(500, evicted));
    EXPECT_EQ(evicted, std::vector<uint64_t>{0x2});
}

TEST(TextureMapTest, FreedIndexIsReusedWithTheNextVersion) {
    TextureMap map;
    map.add(0x1, 0, nativeTexture(4, 4));
    map.add(0x2, 0, nativeTexture(4, 4));
    map.add(0x3, 0, nativeTexture(4, 4));
    uint32_t index = 0;
    map.useTextureIndex(0x1, 200, index);
    map.useTextureIndex(0x3, 200, index);
    const uint32_t versionBefore = map.versions[1];

    std::vector<uint64_t> evicted;
    ASSERT_TRUE(map.evict(200, evicted));
    EXPECT_EQ(evicted, std::vector<uint64_t>{0x2});
    EXPECT_EQ(map.freeIndices, std::vector<uint32_t>{1});
    EXPECT_EQ(map.hashes[1], 0u);

    map.add(0x4, 201, nativeTexture(16, 2));
    EXPECT_TRUE(map.useTextureIndex(0x4, 201, index));
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(map.versions[1], versionBefore + 1);
    EXPECT_TRUE(map.freeIndices.empty());
    EXPECT_EQ(map.getMaxIndex(), 3u);
    EXPECT_EQ(map.textureDimensions[1], (std::array<float, 3>{16.0f, 2.0f, 1.0f}));
}

// A map that may hand out two indices: a third texture is refused with one
// warning, its hash comes back from the next eviction so that it is queued
// again, and once eviction frees an index it is taken.
TEST(TextureMapTest, AtItsIndexLimitATextureIsRefusedUntilEvictionMakesRoom) {
    TextureMap map;
    map.indexLimit = 2;
    map.add(0x11, 0, nativeTexture(8, 8));
    map.add(0x22, 0, nativeTexture(8, 8));
    testing::internal::CaptureStderr();
    map.add(0x33, 0, nativeTexture(8, 8));
    map.add(0x44, 0, nativeTexture(8, 8));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[WARN] The texture cache holds 2 textures, as many as can be bound; newer textures wait until older ones "
              "are evicted.\n");
    EXPECT_EQ(map.getMaxIndex(), 2u);
    EXPECT_FALSE(lookUp(map, 0x33, 1).found);
    EXPECT_EQ(map.evictedTextures.size(), 2u);

    // Used at frame 1, neither texture is old enough at frame 2.
    lookUp(map, 0x11, 1);
    lookUp(map, 0x22, 1);
    std::vector<uint64_t> evicted;
    EXPECT_TRUE(map.evict(2, evicted));
    EXPECT_EQ(evicted, (std::vector<uint64_t>{0x33, 0x44}));
    EXPECT_FALSE(map.evict(2, evicted));

    // 0x22 goes unsampled long enough; its index is the one 0x33 gets.
    lookUp(map, 0x11, 20);
    EXPECT_TRUE(map.evict(20, evicted));
    EXPECT_EQ(evicted, std::vector<uint64_t>{0x22});
    map.add(0x33, 20, nativeTexture(8, 8));
    const MapLookup taken = lookUp(map, 0x33, 20);
    EXPECT_TRUE(taken.found);
    EXPECT_EQ(taken.index, 1u);
    EXPECT_EQ(map.getMaxIndex(), 2u);
}

TEST(TextureMapTest, LastFreedIndexIsReusedFirst) {
    TextureMap map;
    for (uint64_t hash = 1; hash <= 3; hash++) {
        map.add(hash, 0, nativeTexture(4, 4));
    }
    uint32_t index = 0;
    // Oldest use first: index 2, then 0 are evicted in that order.
    map.useTextureIndex(0x3, 1, index);
    map.useTextureIndex(0x1, 2, index);
    map.useTextureIndex(0x2, 300, index);
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(map.evict(300, evicted));
    EXPECT_EQ(evicted, (std::vector<uint64_t>{0x3, 0x1}));
    map.add(0x7, 300, nativeTexture(4, 4));
    map.useTextureIndex(0x7, 300, index);
    EXPECT_EQ(index, 0u);
}

class TextureMapReplacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        map.add(0x55, 0, nativeTexture(32, 16));
        replacement->width = 128;
        replacement->height = 32;
        replacement->mipmaps = 3;
        // A pooled replacement, the kind slots hold references on; the
        // replacement map owns it.
        map.replacementMap.addLoadedTexture(replacement, 0, "r.png", true);
    }

    TextureMap map;
    Texture* replacement = new Texture();
};

TEST_F(TextureMapReplacementTest, ReplacedLookupReportsScaleDimensionsMipmapsAndShift) {
    map.setReplacement(0x55, replacement, true, true);
    const MapLookup replaced = lookUp(map, 0x55, 1);
    EXPECT_TRUE(replaced.replaced);
    EXPECT_EQ(replaced.scale, (std::array<float, 2>{4.0f, 2.0f}));
    EXPECT_EQ(replaced.dimensions, (std::array<float, 3>{128.0f, 32.0f, 3.0f}));
    EXPECT_TRUE(replaced.mipmaps);
    EXPECT_TRUE(replaced.halfShift);
    EXPECT_EQ(map.replacementMap.referenceCount(replacement), 1u);
}

TEST_F(TextureMapReplacementTest, SameReplacementTwiceChangesOnlyTheShift) {
    map.setReplacement(0x55, replacement, false, true);
    const uint32_t version = map.versions[0];
    const uint32_t global = map.globalVersion;
    map.setReplacement(0x55, replacement, true, true);
    EXPECT_EQ(map.versions[0], version);
    EXPECT_EQ(map.globalVersion, global);
    EXPECT_TRUE(map.replacementHalfShift[0]);
    EXPECT_EQ(map.replacementMap.referenceCount(replacement), 1u);
}

TEST_F(TextureMapReplacementTest, AnotherReplacementReleasesTheFirstReference) {
    map.setReplacement(0x55, replacement, false, true);
    Texture other;
    other.width = 64;
    other.height = 16;
    map.setReplacement(0x55, &other, false, false);
    EXPECT_EQ(map.replacementMap.referenceCount(replacement), 0u);
    EXPECT_EQ(map.replacementMap.referenceCount(&other), 0u);
    EXPECT_FALSE(map.replacementReferenced[0]);
    EXPECT_EQ(lookUp(map, 0x55, 1).scale, (std::array<float, 2>{2.0f, 1.0f}));
}

TEST_F(TextureMapReplacementTest, DisabledReplacementsReportNativeData) {
    map.setReplacement(0x55, replacement, true, true);
    map.replacementsEnabled = false;
    const MapLookup native = lookUp(map, 0x55, 1);
    EXPECT_TRUE(native.found);
    EXPECT_FALSE(native.replaced);
    EXPECT_EQ(native.scale, (std::array<float, 2>{1.0f, 1.0f}));
    EXPECT_EQ(native.dimensions, (std::array<float, 3>{32.0f, 16.0f, 1.0f}));
    EXPECT_FALSE(native.mipmaps);
    EXPECT_FALSE(native.halfShift);
}

TEST_F(TextureMapReplacementTest, ReplacementForAnEvictedHashIsIgnored) {
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(map.evict(1000, evicted));
    const uint32_t global = map.globalVersion;
    map.setReplacement(0x55, replacement, false, true);
    EXPECT_EQ(map.globalVersion, global);
    EXPECT_EQ(map.replacementMap.referenceCount(replacement), 0u);
}

TEST_F(TextureMapReplacementTest, EvictionReleasesTheReference) {
    map.setReplacement(0x55, replacement, false, true);
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(map.evict(1000, evicted));
    EXPECT_EQ(map.replacementMap.referenceCount(replacement), 0u);
    EXPECT_EQ(map.replacements[0], nullptr);
    EXPECT_FALSE(map.replacementReferenced[0]);
}

TEST_F(TextureMapReplacementTest, ClearReplacementsKeepsReferenceCounts) {
    map.setReplacement(0x55, replacement, true, true);
    const uint32_t version = map.versions[0];
    const uint32_t global = map.globalVersion;
    map.clearReplacements();
    EXPECT_EQ(map.replacements[0], nullptr);
    EXPECT_FALSE(map.replacementHalfShift[0]);
    EXPECT_EQ(map.versions[0], version + 1);
    EXPECT_EQ(map.globalVersion, global + 1);
    EXPECT_EQ(map.replacementMap.referenceCount(replacement), 1u);
    EXPECT_FALSE(lookUp(map, 0x55, 1).replaced);
}

} // namespace
