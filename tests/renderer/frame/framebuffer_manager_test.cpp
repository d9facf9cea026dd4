// The framebuffer manager's bookkeeping without a GPU: framebuffers by
// address, stamps, texture-memory ranges loaded from framebuffers, tile
// regions, tile-copy lookups and the tile-copy table.
#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <tuple>
#include <vector>

#include "frame/framebuffer_manager.h"

namespace framebuffer_manager_test {

using namespace Prism;

struct Span {
    uint32_t start;
    uint32_t end;
    bool operator==(const Span&) const = default;
};

std::vector<Span> spansOf(const FramebufferManager& manager) {
    std::vector<Span> spans;
    for (const TMEMRange& range : manager.tmemRanges) {
        spans.push_back({range.start, range.end});
    }
    return spans;
}

void PrintTo(const Span& span, std::ostream* os) {
    *os << "[" << std::hex << span.start << ", " << span.end << ")";
}

TEST(FramebufferManagerRanges, AWrappingLoadRecordsBothEndsOfTMEM) {
    FramebufferManager manager;
    std::vector<TMEMRange*> out;
    manager.addTMEMRanges(0x1000, 0x1F8, 16, 0x1FF, false, true, &out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ((Span{out[0]->start, out[0]->end}), (Span{0, 8}));
    EXPECT_EQ((Span{out[1]->start, out[1]->end}), (Span{0x1F8, 0x200}));
    // Newest first.
    EXPECT_EQ(spansOf(manager), (std::vector<Span>{{0x1F8, 0x200}, {0, 8}}));
    EXPECT_EQ(out[0]->framebufferAddress, 0x1000u);
    EXPECT_TRUE(out[0]->overlapped);
    EXPECT_TRUE(out[0]->region.isEmpty());
}

TEST(FramebufferManagerRanges, TheUpperHalfTwinsOfAWrappingRGBA32Load) {
    FramebufferManager manager;
    std::vector<TMEMRange*> out;
    manager.addTMEMRanges(0x1000, 0xF8, 16, 0xFF, true, false, &out);
    std::vector<Span> recorded;
    for (const TMEMRange* range : out) {
        recorded.push_back({range->start, range->end});
    }
    EXPECT_EQ(recorded, (std::vector<Span>{{0, 8}, {0xF8, 0x100}, {0x100, 0x108}, {0x1F8, 0x200}}));
    // Without an out list the ranges are recorded all the same.
    manager.addTMEMRanges(0x1000, 0x20, 4, 0x1FF, false, false, nullptr);
    EXPECT_EQ(manager.tmemRanges.size(), 5u);
    EXPECT_EQ(spansOf(manager).front(), (Span{0x20, 0x24}));
}

struct ClearCase {
    const char* name;
    uint32_t start;
    uint32_t size;
    uint32_t mask;
    std::vector<Span> left;
};

class FramebufferManagerClear : public ::testing::TestWithParam<ClearCase> {};

TEST_P(FramebufferManagerClear, TrimsSplitsAndRemovesRanges) {
    const ClearCase& c = GetParam();
    FramebufferManager manager;
    std::vector<TMEMRange*> out;
    manager.addTMEMRanges(0x1000, 0, 0x100, 0x1FF, false, true, &out);
    out[0]->region.x1 = 8;
    out[0]->region.y1 = 8;
    out[0]->tileCopyId = 7;
    manager.clearTMEMRange(c.start, c.size, c.mask);
    EXPECT_EQ(spansOf(manager), c.left);
    for (const TMEMRange& range : manager.tmemRanges) {
        EXPECT_EQ(range.tileCopyId, 7u);
        EXPECT_TRUE(range.overlapped);
        // A range the clear touched no longer describes the load.
        EXPECT_EQ(range.region.isEmpty(), !(range.start == 0 && range.end == 0x100));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, FramebufferManagerClear,
    ::testing::Values(ClearCase{"SplitInTheMiddle", 0x10, 0x10, 0x1FF, {{0, 0x10}, {0x20, 0x100}}},
                      ClearCase{"TrimmedAtTheFront", 0, 0x10, 0x1FF, {{0x10, 0x100}}},
                      ClearCase{"TrimmedAtTheBack", 0xF0, 0x20, 0x1FF, {{0, 0xF0}}},
                      ClearCase{"CoveredAndRemoved", 0, 0x100, 0x1FF, {}},
                      ClearCase{"UntouchedOutside", 0x100, 0x10, 0x1FF, {{0, 0x100}}},
                      ClearCase{"AWrappingClearTrimsTheFront", 0x1F8, 0x18, 0x1FF, {{0x10, 0x100}}},
                      ClearCase{"TheMaskFoldsTheStart", 0x110, 0x10, 0xFF, {{0, 0x10}, {0x20, 0x100}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A 16-bit framebuffer of 40 x 30 pixels at 0x10000: 80 bytes per row.
class FramebufferManagerRegions : public ::testing::Test {
protected:
    FramebufferManagerRegions() : framebuffer(*manager.getOrCreate(0x10000, 2, 40, 30)) {
        framebuffer.fmt = 0;
        framebuffer.ditherCounts[2] = 4;
    }

    std::optional<TileRegion> region(uint32_t start, uint32_t end, uint32_t lineWidth, uint32_t tileHeight) {
        return manager.computeTileRegion(framebuffer, start, end, lineWidth, tileHeight);
    }

    FramebufferManager manager;
    Framebuffer& framebuffer;
};

TEST_F(FramebufferManagerRegions, ATileLoadGivesItsRectangle) {
    // Rows 2 to 5, pixels 4 to 20.
    std::optional<TileRegion> r = region(0x10000 + 2 * 80 + 8, 0x10000 + 5 * 80 + 40, 16, 4);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (TileRegion{0x10000, 2, 0, 4, 2, 20, 6, 16, 2}));
}

TEST_F(FramebufferManagerRegions, RegionRules) {
    struct Case {
        const char* name;
        int64_t start;
        int64_t end;
        uint32_t lineWidth;
        uint32_t tileHeight;
        std::optional<TileRegion> expected;
    };
    const uint32_t base = 0x10000;
    const Case cases[] = {
        {"OneByteIntoAPixel", base + 1, base + 81, 0, 0, std::nullopt},
        {"ABlockOfWholeRows", base + 80, base + 240, 0, 0, TileRegion{base, 2, 0, 0, 1, 40, 3, 40, 2}},
        {"ABlockInsideOneRow", base + 10, base + 30, 0, 0, TileRegion{base, 2, 0, 5, 0, 40, 1, 35, 2}},
        {"ABlockStartingInsideARowAndCoveringTwo", base + 10, base + 200, 0, 0, std::nullopt},
        {"AStartInsideARowCoveringOneRow", base + 10, base + 100, 0, 0, TileRegion{base, 2, 0, 5, 0, 40, 1, 35, 2}},
        {"AStartBeforeTheFramebufferMovesByWholeRows", base - 160 + 8, base + 3 * 80, 8, 2,
         TileRegion{base, 2, 0, 4, 0, 12, 2, 8, 2}},
        {"AnEndBeyondTheFramebufferIsCutAtItsLastRow", base + 28 * 80, base + 40 * 80, 0, 0,
         TileRegion{base, 2, 0, 0, 28, 40, 30, 40, 2}},
        {"ATileHeightBeyondTheImageIsCut", base + 25 * 80, base + 40 * 80, 40, 10, TileRegion{base, 2, 0, 0, 25, 40, 30, 40, 2}},
        {"ALineWidthBeyondTheRowIsCut", base + 80 + 60, base + 3 * 80, 30, 1, TileRegion{base, 2, 0, 30, 1, 40, 2, 30, 2}},
        {"AStartAtTheEnd", base + 30 * 80, base + 31 * 80, 0, 0, std::nullopt},
        {"AnEmptyLoad", base + 80, base + 80, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<TileRegion> r = region(uint32_t(c.start), uint32_t(c.end), c.lineWidth, c.tileHeight);
        ASSERT_EQ(r.has_value(), c.expected.has_value());
        if (r) {
            EXPECT_EQ(*r, *c.expected);
        }
    }
}

TEST_F(FramebufferManagerRegions, FourBitFramebuffersGiveNoRegion) {
    Framebuffer& nibbles = *manager.getOrCreate(0x20000, 0, 64, 8);
    EXPECT_FALSE(manager.computeTileRegion(nibbles, 0x20000, 0x20000 + 64, 0, 0));
}

TEST_F(FramebufferManagerRegions, AFramebufferNearTheTopOfTheAddressSpaceDoesNotWrap) {
    Framebuffer& high = *manager.getOrCreate(0xFFFFFF00, 2, 320, 240);
    // A start far below it moves forward by whole rows in 64 bits, past the
    // image, instead of wrapping into it.
    EXPECT_FALSE(manager.computeTileRegion(high, 0x100, 0x200, 0, 0));
    std::optional<TileRegion> r = manager.computeTileRegion(high, 0xFFFFFF00, 0xFFFFFFF0, 0, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->x1 - r->x0, 320u);
}

struct MatchCase {
    const char* name;
    // The range's region.
    uint8_t regionSiz;
    uint8_t regionFmt;
    uint32_t regionLineWidth;
    // The tile.
    uint32_t lineWidth;
    uint8_t siz;
    uint8_t fmt;
    bool matches;
    uint32_t width;
    bool reinterpret;
};

class FramebufferManagerMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FramebufferManagerMatch, LineWidthsAndPixelSizes) {
    const MatchCase& c = GetParam();
    FramebufferManager manager;
    std::vector<TMEMRange*> out;
    manager.addTMEMRanges(0x1000, 0x40, 0x20, 0x1FF, false, false, &out);
    out[0]->tileCopyId = 9;
    out[0]->region = TileRegion{0x1000, c.regionSiz, c.regionFmt, 4, 2, 20, 12, c.regionLineWidth, 0};
    const TileCopyMatch match = manager.findTMEMTileCopy(0x48, c.lineWidth, c.siz, c.fmt);
    if (!c.matches) {
        EXPECT_EQ(match.tileCopyId, 0u);
        EXPECT_EQ(match.width, 0u);
        return;
    }
    EXPECT_EQ(match.tileCopyId, 9u);
    EXPECT_EQ(match.width, c.width);
    EXPECT_EQ(match.height, 10u);
    EXPECT_EQ(match.lineWidth, c.lineWidth);
    EXPECT_EQ(match.siz, c.regionSiz);
    EXPECT_EQ(match.fmt, c.regionFmt);
    EXPECT_EQ(match.reinterpret, c.reinterpret);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, FramebufferManagerMatch,
    ::testing::Values(MatchCase{"SameLayout", 2, 0, 16, 16, 2, 0, true, 16, false},
                      MatchCase{"SameLineWidthOtherFormat", 2, 0, 16, 16, 2, 3, true, 16, true},
                      MatchCase{"SameLineWidthOtherPixelSize", 2, 0, 16, 16, 1, 0, false, 0, false},
                      MatchCase{"EightBitFramebuffersAreAlwaysReinterpreted", 1, 0, 16, 16, 1, 0, true, 16, true},
                      MatchCase{"DepthReadAsColour", 2, 5, 16, 16, 2, 0, true, 16, false},
                      MatchCase{"ColourReadAsDepth", 2, 0, 16, 16, 2, 5, true, 16, false},
                      MatchCase{"DepthReadAsColourWithAnotherLineWidth", 2, 5, 16, 32, 2, 0, false, 0, false},
                      MatchCase{"EightBitTileOverSixteenBitRows", 2, 0, 16, 32, 1, 2, true, 32, true},
                      MatchCase{"EightBitTileWithAnotherLineWidth", 2, 0, 16, 24, 1, 2, false, 0, false},
                      MatchCase{"FourBitTileOverSixteenBitRows", 2, 0, 16, 64, 0, 2, true, 64, true},
                      MatchCase{"ThirtyTwoBitTileOverSixteenBitRows", 2, 0, 16, 8, 3, 2, true, 8, true},
                      MatchCase{"ThirtyTwoBitTileWithAnotherLineWidth", 2, 0, 16, 4, 3, 2, false, 0, false},
                      MatchCase{"ANarrowerLineOfLargerPixels", 2, 0, 16, 8, 1, 2, false, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FramebufferManagerLookups, AnRGBA32TileLooksUpTheLowerHalfAndNeedsTheUpperTwin) {
    FramebufferManager manager;
    std::vector<TMEMRange*> out;
    manager.addTMEMRanges(0x1000, 0, 0x10, 0xFF, true, false, &out);
    ASSERT_EQ(out.size(), 2u);
    for (TMEMRange* range : out) {
        range->tileCopyId = 4;
        range->region = TileRegion{0x1000, 3, 0, 0, 0, 8, 4, 8, 0};
    }
    EXPECT_EQ(manager.findTMEMTileCopy(0x105, 8, 3, 0).tileCopyId, 4u);
    // Without the twin there is no match.
    out[1]->tileCopyId = 5;
    EXPECT_EQ(manager.findTMEMTileCopy(0x105, 8, 3, 0).tileCopyId, 0u);
}

TEST(FramebufferManagerLookups, TheNewestContainingRangeDecidesAndOverlapsAreReported) {
    FramebufferManager manager;
    std::vector<TMEMRange*> out;
    manager.addTMEMRanges(0x1000, 0, 0x40, 0x1FF, false, true, &out);
    out[0]->tileCopyId = 1;
    out[0]->region = TileRegion{0x1000, 2, 0, 0, 0, 16, 4, 16, 0};
    // A newer range without a region is passed over.
    manager.addTMEMRanges(0x2000, 0x10, 0x8, 0x1FF, false, false, nullptr);
    TileCopyMatch match = manager.findTMEMTileCopy(0x12, 16, 2, 0);
    EXPECT_EQ(match.tileCopyId, 1u);
    EXPECT_TRUE(match.overlapped);
    // A newer deciding range that does not match leaves no match, but the
    // overlap of a containing range is still reported.
    manager.addTMEMRanges(0x3000, 0x10, 0x8, 0x1FF, false, false, &out);
    out[0]->tileCopyId = 2;
    out[0]->region = TileRegion{0x3000, 2, 0, 0, 0, 16, 4, 24, 0};
    match = manager.findTMEMTileCopy(0x12, 16, 2, 0);
    EXPECT_EQ(match.tileCopyId, 0u);
    EXPECT_TRUE(match.overlapped);
    EXPECT_FALSE(manager.findTMEMTileCopy(0x100, 16, 2, 0).overlapped);
}

TEST(FramebufferManagerFramebuffers, GetOrCreateKeepsTheLargestRowCountUntilTheLayoutChanges) {
    FramebufferManager manager;
    Framebuffer& framebuffer = *manager.getOrCreate(0x8000, 2, 320, 100);
    EXPECT_TRUE(framebuffer.widthChanged);
    framebuffer.appliedRows = 100;
    manager.getOrCreate(0x8000, 2, 320, 60);
    EXPECT_FALSE(framebuffer.widthChanged);
    EXPECT_FALSE(framebuffer.sizChanged);
    EXPECT_EQ(framebuffer.height, 100u);
    EXPECT_EQ(framebuffer.appliedRows, 100u);
    EXPECT_EQ(framebuffer.addressEnd, 0x8000u + 640 * 100);
    manager.getOrCreate(0x8000, 2, 160, 60);
    EXPECT_TRUE(framebuffer.widthChanged);
    EXPECT_EQ(framebuffer.height, 60u);
    EXPECT_EQ(framebuffer.appliedRows, 0u);
    manager.getOrCreate(0x8000, 3, 160, 20);
    EXPECT_TRUE(framebuffer.sizChanged);
    EXPECT_EQ(framebuffer.height, 20u);
    EXPECT_EQ(manager.find(0x8000), &framebuffer);
    EXPECT_EQ(manager.find(0x8004), nullptr);
}

TEST(FramebufferManagerFramebuffers, TheMostRecentOverlappingFramebufferWins) {
    FramebufferManager manager;
    Framebuffer& low = *manager.getOrCreate(0x1000, 2, 16, 4);
    Framebuffer& high = *manager.getOrCreate(0x1080, 2, 16, 4);
    low.modifiedStamp = manager.nextModifiedStamp();
    high.modifiedStamp = manager.nextModifiedStamp();
    EXPECT_EQ(low.modifiedStamp, 1u);
    EXPECT_EQ(high.modifiedStamp, 2u);
    EXPECT_EQ(manager.nextModifiedStamp(), 3u);
    // Touching the end of the range is no overlap.
    EXPECT_EQ(manager.findMostRecentContaining(0x1000, 0x1080), &low);
    EXPECT_EQ(manager.findMostRecentContaining(0x1000, 0x1081), &high);
    EXPECT_EQ(manager.findMostRecentContaining(0x1100, 0x1200), nullptr);
    // Equal stamps: the one met last in the map.
    high.modifiedStamp = low.modifiedStamp;
    Framebuffer* last = nullptr;
    for (auto& [address, framebuffer] : manager.framebuffers) {
        last = &framebuffer;
    }
    EXPECT_EQ(manager.findMostRecentContaining(0x1000, 0x1100), last);
}

TEST(FramebufferManagerFramebuffers, MarkingOverlapsSparesTheWriter) {
    FramebufferManager manager;
    Framebuffer& writer = *manager.getOrCreate(0x1000, 2, 16, 4);
    Framebuffer& covered = *manager.getOrCreate(0x1040, 2, 16, 4);
    Framebuffer& apart = *manager.getOrCreate(0x1080, 2, 16, 4);
    manager.markOverlapping(writer, 0x1000, 0x1080);
    EXPECT_FALSE(writer.overlapped);
    EXPECT_TRUE(covered.overlapped);
    EXPECT_FALSE(apart.overlapped);
    covered.clearChangeFlags();
    EXPECT_FALSE(covered.overlapped);
}

TEST(FramebufferManagerFramebuffers, DiscardingForgetsOnlyKnownAddresses) {
    FramebufferManager manager;
    manager.getOrCreate(0x1000, 2, 16, 4);
    manager.getOrCreate(0x2000, 2, 16, 4);
    manager.discardFramebuffers({0x3000});
    EXPECT_EQ(manager.framebuffers.size(), 2u);
    manager.discardFramebuffers({0x1000, 0x3000});
    EXPECT_EQ(manager.framebuffers.size(), 1u);
    EXPECT_EQ(manager.find(0x1000), nullptr);
}

// Every field a frame changes, as a record that compares whole.
auto stateOf(const Framebuffer& f) {
    const FramebufferRAMConverter& c = f.ramConverter;
    return std::make_tuple(f.addressStart, f.addressEnd, f.siz, f.width, f.height, f.frameRows, f.appliedRows,
                           f.swapScratch.size(), f.modifiedRect.isNull(), f.fmt, f.lastWriterUsage, f.modifiedStamp,
                           f.ramChangedBytes, f.hashedSize, f.ramHash,
                           std::vector<uint32_t>(std::begin(f.ditherCounts), std::end(f.ditherCounts)), f.widthChanged,
                           f.sizChanged, f.overlapped, f.displayed, f.usedAsDepth, c.uploadCount, c.readbackIndex,
                           c.copyIndex);
}

TEST(FramebufferManagerFramebuffers, ADiscardedRecordComesBackAsANewFramebufferWithItsBuffers) {
    FramebufferManager manager;
    Framebuffer& used = *manager.getOrCreate(0x1000, 3, 32, 8);
    used.appliedRows = 8;
    used.swapScratch.assign(4096, 0xAB);
    used.modifiedRect.merge(FixedRect(0, 0, 16 << 2, 4 << 2));
    used.fmt = 5;
    used.lastWriterUsage = 2;
    used.modifiedStamp = manager.nextModifiedStamp();
    used.ramChangedBytes = 12;
    used.hashedSize = 1024;
    used.ramHash = 0x1234;
    const uint32_t counts[4] = {1, 2, 3, 4};
    used.addDitherCounts(counts);
    used.overlapped = true;
    used.displayed = true;
    used.usedAsDepth = true;
    used.ramConverter.uploadEntries.resize(2);
    used.ramConverter.uploadCount = 2;
    used.ramConverter.readbackIndex = 1;
    used.ramConverter.copyIndex = 1;
    manager.discardFramebuffers({0x1000});
    EXPECT_EQ(manager.find(0x1000), nullptr);

    Framebuffer& reused = *manager.getOrCreate(0x2000, 2, 16, 4);
    FramebufferManager fresh;
    EXPECT_EQ(stateOf(reused), stateOf(*fresh.getOrCreate(0x2000, 2, 16, 4)));
    EXPECT_EQ(manager.find(0x2000), &reused);
    EXPECT_EQ(&reused, &used);
    EXPECT_EQ(reused.ramConverter.uploadEntries.size(), 2u);
    EXPECT_GE(reused.swapScratch.capacity(), 4096u);
}

TEST(FramebufferManagerFramebuffers, ResettingFrameRowsClearsRowsAndDitherCounts) {
    FramebufferManager manager;
    Framebuffer& framebuffer = *manager.getOrCreate(0x1000, 2, 16, 4);
    const uint32_t counts[4] = {1, 2, 3, 4};
    framebuffer.addDitherCounts(counts);
    manager.resetFrameRows();
    EXPECT_EQ(framebuffer.frameRows, 0u);
    EXPECT_EQ(framebuffer.dominantDitherPattern(), 0u);
    EXPECT_EQ(framebuffer.ditherCounts[3], 0u);
}

class FramebufferManagerHashes : public ::testing::Test {
protected:
    FramebufferManagerHashes() : rdram(0x1000, 0) {}

    RDRAMMemory memory() { return RDRAMMemory{rdram.data(), rdram.size()}; }

    FramebufferManager manager;
    std::vector<uint8_t> rdram;
};

TEST_F(FramebufferManagerHashes, AnUnhashedFramebufferIsReportedUntilItsHashIsStored) {
    Framebuffer& framebuffer = *manager.getOrCreate(0x100, 2, 16, 4);
    framebuffer.ramHash = 1;
    manager.hashFramebuffers(memory());
    EXPECT_EQ(framebuffer.ramHash, 1u);
    std::vector<Framebuffer*> changed;
    manager.findChangedFramebuffers(memory(), changed, false);
    EXPECT_EQ(changed, std::vector<Framebuffer*>{&framebuffer});
    manager.findChangedFramebuffers(memory(), changed, true);
    manager.findChangedFramebuffers(memory(), changed, true);
    EXPECT_TRUE(changed.empty());
}

TEST_F(FramebufferManagerHashes, TheCPUWritesOfAHashedFramebufferAreFound) {
    Framebuffer& framebuffer = *manager.getOrCreate(0x100, 2, 16, 4);
    Framebuffer& other = *manager.getOrCreate(0x400, 2, 16, 4);
    framebuffer.hashedSize = 128;
    other.hashedSize = 128;
    manager.hashFramebuffers(memory());
    std::vector<Framebuffer*> changed;
    manager.findChangedFramebuffers(memory(), changed, true);
    EXPECT_TRUE(changed.empty());
    rdram[0x100 + 127] = 9;
    rdram[0x100 + 128] = 9;
    manager.findChangedFramebuffers(memory(), changed, true);
    EXPECT_EQ(changed, std::vector<Framebuffer*>{&framebuffer});
}

TEST_F(FramebufferManagerHashes, RegionsPastTheEndOfRDRAMAreClipped) {
    Framebuffer& framebuffer = *manager.getOrCreate(0xF00, 2, 320, 240);
    framebuffer.hashedSize = 640 * 240;
    Framebuffer& outside = *manager.getOrCreate(0x80000000, 2, 320, 240);
    outside.hashedSize = 640 * 240;
    manager.hashFramebuffers(memory());
    std::vector<Framebuffer*> changed;
    manager.findChangedFramebuffers(memory(), changed, true);
    EXPECT_TRUE(changed.empty());
    rdram[0xFFF] = 1;
    manager.findChangedFramebuffers(memory(), changed, true);
    EXPECT_EQ(changed, std::vector<Framebuffer*>{&framebuffer});

    FramebufferRAMStore store;
    manager.copyRAMToStore(store, memory(), 2);
    const FramebufferRAMStore::Entry* kept = store.find(2, 0xF00);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->byteCount, 0x100u);
    const FramebufferRAMStore::Entry* none = store.find(2, 0x80000000);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->byteCount, 0u);
}

TEST(FramebufferManagerTileCopies, TwoRequestsOfOneFrameGetTwoCopiesAndLaterFramesReuseThem) {
    FramebufferManager manager;
    const uint64_t first = manager.findOrCreateTileCopy(100, 40);
    const uint64_t second = manager.findOrCreateTileCopy(100, 40);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    manager.advanceFrame();
    // A size that rounds to the same multiples of 32 reuses a copy.
    const uint64_t reused = manager.findOrCreateTileCopy(120, 60);
    EXPECT_TRUE(reused == first || reused == second);
    EXPECT_EQ(manager.tileCopies.at(reused).width, 120u);
    EXPECT_EQ(manager.tileCopies.at(reused).frame, 1u);
    EXPECT_EQ(manager.findOrCreateTileCopy(130, 40), 3u);
}

TEST(FramebufferManagerTileCopies, TheTableStaysBoundedAtAResolutionScaleAboveOne) {
    FramebufferManager manager;
    for (int frame = 0; frame < 50; frame++) {
        const uint64_t id = manager.findOrCreateTileCopy(64, 64);
        // What preparing the copy at scale 4 leaves in the table.
        TileCopy& copy = manager.tileCopies.at(id);
        copy.textureWidth = 256;
        copy.textureHeight = 256;
        copy.width = 256;
        copy.height = 256;
        manager.advanceFrame();
    }
    EXPECT_EQ(manager.tileCopies.size(), 1u);
}

TEST(FramebufferManagerTileCopies, OperationsCarryTheirFields) {
    const TileRegion region{0x1000, 2, 0, 1, 2, 3, 4, 5, 1};
    const FramebufferOperation copy = makeTileCopyOperation(6, region);
    EXPECT_EQ(copy.type, FramebufferOperationType::CreateTileCopy);
    EXPECT_EQ(copy.createTileCopy.address, 0x1000u);
    EXPECT_EQ(copy.createTileCopy.id, 6u);
    EXPECT_EQ(copy.createTileCopy.region, region);
    const uint32_t shift[2] = {1, 0};
    const uint32_t mask[2] = {0xFFFFFFFE, 0xFFFFFFFF};
    const FramebufferOperation reinterpret =
        FramebufferManager::makeReinterpretOperation(6, 2, 0, 7, 1, 2, false, true, shift, mask, 0xABCD, 3);
    EXPECT_EQ(reinterpret.type, FramebufferOperationType::ReinterpretTile);
    EXPECT_EQ(reinterpret.reinterpretTile.srcId, 6u);
    EXPECT_EQ(reinterpret.reinterpretTile.dstId, 7u);
    EXPECT_EQ(reinterpret.reinterpretTile.dstSiz, 1u);
    EXPECT_EQ(reinterpret.reinterpretTile.dstFmt, 2u);
    EXPECT_EQ(reinterpret.reinterpretTile.ulScaleS, 0u);
    EXPECT_EQ(reinterpret.reinterpretTile.ulScaleT, 1u);
    EXPECT_EQ(reinterpret.reinterpretTile.texelShift[0], 1u);
    EXPECT_EQ(reinterpret.reinterpretTile.texelMask[0], 0xFFFFFFFEu);
    EXPECT_EQ(reinterpret.reinterpretTile.tlutHash, 0xABCDu);
    EXPECT_EQ(reinterpret.reinterpretTile.tlutFormat, 3u);
}

} // namespace framebuffer_manager_test
