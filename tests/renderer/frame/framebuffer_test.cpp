// The framebuffer records without a GPU: row sizes, dither patterns, the RAM
// store and the clipping of regions to RDRAM.
#include <gtest/gtest.h>

#include <vector>

#include "frame/framebuffer.h"

namespace framebuffer_test {

using namespace Prism;

TEST(FramebufferRecord, RowBytesOfThreeHundredTwentyPixelsByPixelSize) {
    const uint32_t expected[] = {160, 320, 640, 1280};
    for (uint8_t siz = 0; siz < 4; siz++) {
        Framebuffer framebuffer;
        framebuffer.siz = siz;
        EXPECT_EQ(framebuffer.imageRowBytes(320), expected[siz]) << int(siz);
        EXPECT_EQ(FramebufferRAMConverter::imageBytes(320, 3, siz), expected[siz] * 3) << int(siz);
    }
}

TEST(FramebufferRecord, TheDominantDitherPatternIsTheLowestOfTheLargestCounts) {
    struct Case {
        uint32_t counts[4];
        uint32_t dominant;
    };
    const Case cases[] = {{{5, 7, 7, 1}, 1}, {{0, 0, 0, 0}, 0}, {{1, 2, 3, 4}, 3}, {{9, 2, 9, 9}, 0}};
    for (const Case& c : cases) {
        Framebuffer framebuffer;
        framebuffer.addDitherCounts(c.counts);
        EXPECT_EQ(framebuffer.dominantDitherPattern(), c.dominant);
    }
}

TEST(FramebufferRecord, ContainsAndOverlapsAreHalfOpen) {
    Framebuffer framebuffer;
    framebuffer.addressStart = 0x100;
    framebuffer.addressEnd = 0x200;
    EXPECT_TRUE(framebuffer.contains(0x100, 0x200));
    EXPECT_FALSE(framebuffer.contains(0xFF, 0x180));
    EXPECT_TRUE(framebuffer.overlaps(0x1FF, 0x300));
    EXPECT_FALSE(framebuffer.overlaps(0x200, 0x300));
    EXPECT_FALSE(framebuffer.overlaps(0x80, 0x100));
}

TEST(FramebufferRecord, TheLastWriterDiffersOnlyWhenThereIsOne) {
    Framebuffer framebuffer;
    EXPECT_FALSE(framebuffer.lastWriterDiffers(1));
    framebuffer.lastWriterUsage = 2;
    framebuffer.modifiedRect = FixedRect(0, 0, 16, 16);
    EXPECT_TRUE(framebuffer.lastWriterDiffers(1));
    EXPECT_FALSE(framebuffer.lastWriterDiffers(2));
    framebuffer.clearModified();
    EXPECT_EQ(framebuffer.lastWriterUsage, 0u);
    EXPECT_TRUE(framebuffer.modifiedRect.isNull());
}

TEST(FramebufferRAMStoreTest, FindsTheLatestCopyTakenAtOrBeforeThePair) {
    FramebufferRAMStore store;
    const std::vector<uint8_t> first = {1, 2, 3, 4};
    const std::vector<uint8_t> second = {5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<uint8_t> other = {13, 14, 15, 16};
    store.add(1, 0x1000, first.data(), 4);
    store.add(1, 0x2000, other.data(), 4);
    store.add(3, 0x1000, second.data(), 8);

    const FramebufferRAMStore::Entry* atTwo = store.find(2, 0x1000);
    ASSERT_NE(atTwo, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(store.dataOf(*atTwo), store.dataOf(*atTwo) + 4), first);
    const FramebufferRAMStore::Entry* atFive = store.find(5, 0x1000);
    ASSERT_NE(atFive, nullptr);
    EXPECT_EQ(atFive->byteCount, 8u);
    EXPECT_EQ(std::vector<uint8_t>(store.dataOf(*atFive), store.dataOf(*atFive) + 8), second);
    EXPECT_EQ(store.find(0, 0x1000), nullptr);
    EXPECT_EQ(store.find(5, 0x3000), nullptr);
}

// Bytes from 0x1006 on: the copy holds the words at 0x1004 and 0x1008 whole,
// so each emulated byte is read at its place within its word.
TEST(FramebufferRAMStoreTest, ACopyFromWithinAWordKeepsTheWholeWordsThatHoldIt) {
    std::vector<uint8_t> memory(12);
    for (size_t i = 0; i < memory.size(); i++) {
        memory[i] = uint8_t(0xA0 + i);
    }
    FramebufferRAMStore store;
    store.add(0, 0x1006, memory.data() + 2, 5);
    EXPECT_EQ(store.usedBytes, 8u);
    const FramebufferRAMStore::Entry* entry = store.find(0, 0x1006);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->byteCount, 5u);
    const uint8_t* words = store.dataOf(*entry) - 2;
    for (uint32_t k = 0; k < 5; k++) {
        EXPECT_EQ(words[(2 + k) ^ 3], memory[(2 + k) ^ 3]) << k;
    }
}

TEST(FramebufferRAMStoreTest, GrowsByHalfAgainAndKeepsItsBytesOnReset) {
    FramebufferRAMStore store;
    std::vector<uint8_t> bytes(100, 7);
    store.add(0, 0x10, bytes.data(), 100);
    EXPECT_EQ(store.usedBytes, 100u);
    EXPECT_EQ(store.data.size(), 150u);
    store.add(0, 0x20, bytes.data(), 40);
    EXPECT_EQ(store.data.size(), 150u);
    store.add(0, 0x30, bytes.data(), 20);
    EXPECT_EQ(store.data.size(), 240u);
    EXPECT_EQ(store.entries[2].offset, 140u);
    store.reset();
    EXPECT_EQ(store.usedBytes, 0u);
    EXPECT_TRUE(store.entries.empty());
    EXPECT_EQ(store.data.size(), 240u);
}

TEST(FramebufferRAMConverterTest, RotatingMakesTheLatestImageTheFirstAndRestartsTheRing) {
    FramebufferRAMConverter converter;
    converter.uploadEntries.resize(3);
    for (uint32_t i = 0; i < 3; i++) {
        converter.uploadEntries[i].size = 100 * (i + 1);
        converter.uploadEntries[i].bufferViewSiz = uint8_t(i + 1);
    }
    converter.uploadCount = 3;
    converter.readbackIndex = 2;
    converter.copyIndex = 2;
    converter.rotateReadbacks();
    EXPECT_EQ(converter.uploadCount, 1u);
    EXPECT_EQ(converter.uploadEntries[0].size, 300u);
    EXPECT_EQ(converter.uploadEntries[0].bufferViewSiz, 3u);
    EXPECT_EQ(converter.uploadEntries[2].size, 100u);
    EXPECT_EQ(converter.readbackIndex, 0u);
    EXPECT_EQ(converter.copyIndex, 0u);

    // With one image or none only the ring restarts.
    for (uint32_t count : {1u, 0u}) {
        converter.uploadCount = count;
        converter.readbackIndex = 1;
        converter.rotateReadbacks();
        EXPECT_EQ(converter.uploadCount, count);
        EXPECT_EQ(converter.uploadEntries[0].size, 300u);
        EXPECT_EQ(converter.readbackIndex, 0u);
    }
}

TEST(FramebufferRAMConverterTest, BufferFormatsByPixelSize) {
    EXPECT_EQ(FramebufferRAMConverter::bufferFormat(0), RenderFormat::R8_UINT);
    EXPECT_EQ(FramebufferRAMConverter::bufferFormat(1), RenderFormat::R8_UINT);
    EXPECT_EQ(FramebufferRAMConverter::bufferFormat(2), RenderFormat::R16_UINT);
    EXPECT_EQ(FramebufferRAMConverter::bufferFormat(3), RenderFormat::R32_UINT);
    EXPECT_EQ(FramebufferRAMConverter::bufferFormat(4), RenderFormat::UNKNOWN);
}

TEST(RDRAMRangeTest, RegionsAreClippedToRDRAMAndWrappingOnesRefused) {
    struct Case {
        uint64_t start;
        uint64_t bytes;
        uint64_t clippedStart;
        uint64_t clippedSize;
    };
    const Case cases[] = {
        {0x100, 0x40, 0x100, 0x40},
        {0x7F0, 0x40, 0x7F0, 0x10},
        {0x800, 0x40, 0x800, 0},
        {0xFFFFFFF0, 0x20, 0xFFFFFFF0, 0},
        {0, 0x100000000, 0, 0x800},
        {0, 0x100000001, 0, 0},
    };
    for (const Case& c : cases) {
        const RDRAMRange range = RDRAMRange::clip(c.start, c.bytes, 0x800);
        EXPECT_EQ(range.start, c.clippedStart) << c.start;
        EXPECT_EQ(range.size(), c.clippedSize) << c.start;
    }
}

} // namespace framebuffer_test
