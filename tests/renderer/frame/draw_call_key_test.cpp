// The key of a draw call for matching it against draw-call presets.
#include <gtest/gtest.h>

#include "frame/draw_call_key.h"

namespace draw_call_key {

using Prism::DrawCall;
using Prism::DrawCallKey;
using Prism::DrawCallTile;

class DrawCallKeyTest : public ::testing::Test {
protected:
    DrawCallKeyTest() {
        workload.drawData.callTiles.resize(4);
        for (uint32_t i = 0; i < 4; i++) {
            workload.drawData.callTiles[i].valid = 1;
            workload.drawData.callTiles[i].textureHash = 0x1000 + i;
        }
    }

    DrawCall call(uint32_t tileStart, uint32_t tileCount) {
        DrawCall d;
        d.combine[0] = 0x11111111;
        d.combine[1] = 0x22222222;
        d.otherMode[0] = 0x33333333;
        d.otherMode[1] = 0x44444444;
        d.geometryMode = 0x55555555;
        d.tileStart = tileStart;
        d.tileCount = tileCount;
        return d;
    }

    Prism::Workload workload;
};

TEST_F(DrawCallKeyTest, HoldsTheCallsWordsLowFirstAndItsTileHashesByPosition) {
    const DrawCallKey key(call(2, 2), workload);
    EXPECT_EQ(key.textureHashes[0], 0x1002u);
    EXPECT_EQ(key.textureHashes[1], 0x1003u);
    for (uint32_t i = 2; i < DrawCallKey::TilePositions; i++) {
        EXPECT_EQ(key.textureHashes[i], 0u);
    }
    EXPECT_EQ(key.combine[0], 0x11111111u);
    EXPECT_EQ(key.combine[1], 0x22222222u);
    EXPECT_EQ(key.otherMode[0], 0x33333333u);
    EXPECT_EQ(key.otherMode[1], 0x44444444u);
    EXPECT_EQ(key.geometryMode, 0x55555555u);
    EXPECT_EQ(key.zero, 0u);
}

TEST_F(DrawCallKeyTest, EqualCallsHaveByteEqualKeysAndAFramebufferTileCountsAsNone) {
    DrawCallTile copy = workload.drawData.callTiles[1];
    workload.drawData.callTiles.push_back(copy);
    // The same call over another run of tiles with the same hashes.
    workload.drawData.callTiles.push_back(workload.drawData.callTiles[0]);
    const DrawCallKey first(call(1, 1), workload);
    const DrawCallKey second(call(4, 1), workload);
    EXPECT_FALSE(first.differs(second));
    EXPECT_EQ(first.hash(), second.hash());

    workload.drawData.callTiles[1].fromFramebuffer = 1;
    const DrawCallKey sampled(call(1, 1), workload);
    EXPECT_EQ(sampled.textureHashes[0], 0u);
    EXPECT_TRUE(sampled.differs(first));

    DrawCall other = call(4, 1);
    other.geometryMode ^= 1;
    EXPECT_TRUE(DrawCallKey(other, workload).differs(second));
    EXPECT_NE(DrawCallKey(other, workload).hash(), second.hash());
}

TEST(DrawCallMaskTest, ComparesEveryBitByDefault) {
    const Prism::DrawCallMask mask;
    EXPECT_EQ(mask.combine, ~uint64_t(0));
    EXPECT_EQ(mask.geometryMode, ~uint32_t(0));
    EXPECT_EQ(mask.otherMode, ~uint64_t(0));
}

} // namespace draw_call_key
