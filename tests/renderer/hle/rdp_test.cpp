// The RDP: texture-memory loads as they land in TMEM, load records and
// warnings, images and framebuffer pairs, modes, colours, scissor, stacks and
// rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "hle_fixture.h"

namespace rdp_state {

using hle_test::HLETest;

constexpr uint32_t ImageAt = 0x4000;
constexpr uint8_t FormatRGBA = 0;
constexpr uint8_t FormatCI = 2;
constexpr uint8_t Size8 = 1;
constexpr uint8_t Size16 = 2;
constexpr uint8_t Size32 = 3;
constexpr uint32_t CycleFill = 3u << 20;
constexpr uint32_t CycleCopy = 2u << 20;

class RDPTest : public HLETest {
protected:
    RDPTest() {
        for (uint32_t o = 0; o < 0x2000; o++) {
            putU8(ImageAt, o, source(o));
        }
    }

    // The guest byte at offset o of the texture image.
    static uint8_t source(uint32_t o) { return uint8_t(o * 7 + 1); }

    Prism::RDP& rdp() { return *state->rdp; }

    void setTile(uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmemWord) {
        rdp().setTile(0, fmt, siz, line, tmemWord, 0, 0, 0, 0, 0, 0, 0);
    }

    // Applies the last recorded load as the full sync would.
    void applyLast() {
        const Prism::LoadOperation& op = data().loadOperations.back();
        switch (op.kind) {
        case Prism::LoadOperationKind::Tile:
            rdp().applyLoadTile(op.tile, op.texture, false);
            break;
        case Prism::LoadOperationKind::Block:
            rdp().applyLoadBlock(op.tile, op.texture, false);
            break;
        case Prism::LoadOperationKind::TLUT:
            rdp().applyLoadTLUT(op.tile, op.texture, false);
            break;
        }
    }

    Prism::FramebufferPair& pair() { return workload().framebufferPairs[workload().currentFramebufferPairIndex()]; }
};

// The loads run through both ways of storing words into TMEM: a word at a
// time, the only way on a processor without wide shuffles, and with the
// shuffles where this processor has them.
class TMEMLoads : public RDPTest, public testing::WithParamInterface<Prism::TMEMStores> {
protected:
    void SetUp() override {
        if (!Prism::setTMEMStores(GetParam())) {
            GTEST_SKIP() << "this processor has no wide shuffles";
        }
    }
    ~TMEMLoads() override { Prism::setTMEMStores(storesAtStart); }

    const Prism::TMEMStores storesAtStart = Prism::tmemStores();
};

INSTANTIATE_TEST_SUITE_P(Stores, TMEMLoads, testing::Values(Prism::TMEMStores::Words, Prism::TMEMStores::WideShuffles),
                         [](const auto& info) {
                             return std::string(info.param == Prism::TMEMStores::Words ? "Words" : "WideShuffles");
                         });

TEST_P(TMEMLoads, TileLoadRowsWrapAt4096AndOddRowsAreSwapped) {
    // 16 texels of 16 bits per row: 32 bytes, four TMEM words.
    rdp().setTextureImage(FormatRGBA, Size16, 16, ImageAt);
    setTile(FormatRGBA, Size16, 4, 0x1FE);
    rdp().loadTile(0, 0, 0, 15 << 2, 1 << 2);
    applyLast();
    for (uint32_t i = 0; i < 16; i++) {
        EXPECT_EQ(rdp().tmem[0xFF0 + i], source(i)) << i;
        // The row runs on past 4095 from the start of TMEM.
        EXPECT_EQ(rdp().tmem[i], source(16 + i)) << i;
    }
    for (uint32_t i = 0; i < 32; i++) {
        // Row 1 starts 32 bytes on, with the halves of each word swapped.
        EXPECT_EQ(rdp().tmem[(0x010 + i) ^ 4], source(32 + i)) << i;
    }
}

TEST_P(TMEMLoads, RGBA32SplitsHalvesAndWrapsAt2048) {
    rdp().setTextureImage(FormatRGBA, Size32, 8, ImageAt);
    setTile(FormatRGBA, Size32, 2, 0xFF);
    // Six texels: three words of 8 bytes.
    rdp().loadTile(0, 0, 0, 5 << 2, 0);
    applyLast();
    const uint32_t low[4] = {0, 1, 4, 5};
    const uint32_t high[4] = {2, 3, 6, 7};
    const uint32_t destinations[3] = {0x7F8, 0x7FC, 0x000};
    for (uint32_t w = 0; w < 3; w++) {
        for (uint32_t i = 0; i < 4; i++) {
            EXPECT_EQ(rdp().tmem[destinations[w] + i], source(w * 8 + low[i])) << w << " " << i;
            EXPECT_EQ(rdp().tmem[(destinations[w] + i) | 0x800], source(w * 8 + high[i])) << w << " " << i;
        }
    }
}

TEST_P(TMEMLoads, RGBA32OddRowsExchangeTheirTexelPairs) {
    rdp().setTextureImage(FormatRGBA, Size32, 4, ImageAt);
    setTile(FormatRGBA, Size32, 2, 0);
    // Two rows of four texels: two words each, 16 bytes per row.
    rdp().loadTile(0, 0, 0, 3 << 2, 1 << 2);
    applyLast();
    const uint32_t low[4] = {0, 1, 4, 5};
    const uint32_t high[4] = {2, 3, 6, 7};
    // Row 1 starts a line (16 bytes) on; its two words trade places.
    const uint32_t destinations[4] = {0x00, 0x04, 0x14, 0x10};
    for (uint32_t w = 0; w < 4; w++) {
        for (uint32_t i = 0; i < 4; i++) {
            EXPECT_EQ(rdp().tmem[destinations[w] + i], source(w * 8 + low[i])) << w << " " << i;
            EXPECT_EQ(rdp().tmem[destinations[w] + i + 0x800], source(w * 8 + high[i])) << w << " " << i;
        }
    }
}

// A block row can end after an odd number of RGBA32 words, so the next row's
// first word lands in the upper four bytes of a TMEM word.
TEST_P(TMEMLoads, RGBA32BlockRowsCanStartMidWord) {
    rdp().setTextureImage(FormatRGBA, Size32, 16, ImageAt);
    setTile(FormatRGBA, Size32, 0, 0);
    // Twelve texels: six words, three to a row.
    const uint16_t dxt = 683;
    rdp().loadBlock(0, 0, 0, 11, dxt);
    applyLast();
    const uint32_t low[4] = {0, 1, 4, 5};
    const uint32_t high[4] = {2, 3, 6, 7};
    // Swapped, the second row's first word lands on the first row's last
    // word: the later word wins.
    uint8_t expected[2][32] = {};
    for (uint32_t w = 0; w < 6; w++) {
        const uint32_t swap = (w * dxt / 2048) % 2 * 4;
        for (uint32_t i = 0; i < 4; i++) {
            expected[0][((w * 4) ^ swap) + i] = source(w * 8 + low[i]);
            expected[1][((w * 4) ^ swap) + i] = source(w * 8 + high[i]);
        }
    }
    for (uint32_t at = 0; at < 32; at++) {
        EXPECT_EQ(rdp().tmem[at], expected[0][at]) << at;
        EXPECT_EQ(rdp().tmem[at | 0x800], expected[1][at]) << at;
    }
}

// An image may start anywhere; its bytes land in TMEM as from a word boundary.
TEST_P(TMEMLoads, LoadsFromAnImageOffTheWordBoundaryKeepTheirBytes) {
    struct Case {
        const char* name;
        uint8_t siz;
        uint32_t offset;
    };
    const Case cases[] = {{"Tile16", Size16, 2}, {"Tile8", Size8, 1}, {"Tile16Aligned", Size16, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(std::begin(rdp().tmem), std::end(rdp().tmem), 0);
        // Rows of 32 bytes, two words loaded from each.
        rdp().setTextureImage(FormatRGBA, c.siz, uint16_t(64 >> c.siz), ImageAt + c.offset);
        setTile(FormatRGBA, c.siz, 2, 0);
        rdp().loadTile(0, 0, 0, uint16_t(((16 >> (c.siz - 1)) - 1) << 2), 1 << 2);
        applyLast();
        for (uint32_t row = 0; row < 2; row++) {
            for (uint32_t i = 0; i < 16; i++) {
                const uint32_t at = (row * 16 + i) ^ (row * 4);
                EXPECT_EQ(rdp().tmem[at], source(c.offset + row * 32 + i)) << row << " " << i;
            }
        }
    }
}

TEST_P(TMEMLoads, BlockLoadSwapsWhenTheDxtAccumulatorPasses2047) {
    struct Case {
        const char* name;
        uint16_t dxt;
        uint16_t line;
        bool swapped[6];
    };
    const Case cases[] = {
        {"HalfRowPerWord", 1024, 0, {false, false, true, true, false, false}},
        {"JustUnderHalf", 1023, 0, {false, false, false, true, true, false}},
        {"NoDxt", 0, 0, {false, false, false, false, false, false}},
        // Each new row also moves on by the tile's line.
        {"RowsMoveByTheLine", 1024, 3, {false, false, true, true, false, false}},
        {"AlmostTwoRowsAWord", 4095, 1, {false, true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(std::begin(rdp().tmem), std::end(rdp().tmem), 0);
        rdp().setTextureImage(FormatRGBA, Size16, 64, ImageAt);
        setTile(FormatRGBA, Size16, c.line, 0);
        // 24 texels: six words.
        rdp().loadBlock(0, 0, 0, 23, c.dxt);
        applyLast();
        for (uint32_t w = 0; w < 6; w++) {
            const uint32_t rowsBefore = w * c.dxt / 2048;
            for (uint32_t i = 0; i < 8; i++) {
                const uint32_t at = (w * 8 + c.line * 8 * rowsBefore + i) ^ (c.swapped[w] ? 4 : 0);
                EXPECT_EQ(rdp().tmem[at], source(w * 8 + i)) << w << " " << i;
            }
        }
    }
}

// Where byte i of an image word lands in TMEM when the word goes to d:
// straight words keep their eight bytes in order, RGBA32 words put bytes 0,
// 1, 4, 5 in the lower half and 2, 3, 6, 7 in the upper.
uint32_t landingOf(bool rgba32, uint32_t d, uint32_t swap, uint32_t i) {
    if (!rgba32) {
        return swap ^ ((d + i) & 0xFFF);
    }
    const uint32_t k = (i & 1) | ((i >> 1) & 2);
    return (swap ^ ((d + k) & 0x7FF)) | ((i & 2) != 0 ? 0x800 : 0);
}

// Rows and block runs of every length from one word on, at the start of
// TMEM and where they wrap, land word by word as the single-word rule puts
// them.
TEST_P(TMEMLoads, EveryWordOfALongLoadLandsWhereItsOwnAddressSays) {
    struct Layout {
        const char* name;
        uint8_t fmt;
        uint8_t siz;
    };
    const Layout layouts[] = {{"Straight4", FormatCI, 0},     {"Straight8", FormatCI, Size8},
                              {"Straight16", FormatRGBA, Size16}, {"Straight32", FormatCI, Size32},
                              {"RGBA32", FormatRGBA, Size32}};
    constexpr uint32_t RowBytes = 96;
    constexpr uint16_t Line = 10;
    const uint16_t starts[] = {0, 0x1FD};
    const uint16_t dxts[] = {228, 410, 2148};
    for (const Layout& layout : layouts) {
        const bool rgba32 = layout.fmt == FormatRGBA && layout.siz == Size32;
        const uint32_t step = rgba32 ? 4 : 8;
        const uint32_t mask = rgba32 ? 0x7FF : 0xFFF;
        const uint32_t texelsPerWord = 16u >> layout.siz;
        for (const uint16_t start : starts) {
            // Tiles of three rows, the middle one swapped.
            for (uint32_t words = 1; words <= 9; words++) {
                SCOPED_TRACE(std::string(layout.name) + " tile of " + std::to_string(words) + " words at " +
                             std::to_string(start));
                std::fill(std::begin(rdp().tmem), std::end(rdp().tmem), 0);
                rdp().setTextureImage(layout.fmt, layout.siz, uint16_t((RowBytes * 2) >> layout.siz), ImageAt);
                setTile(layout.fmt, layout.siz, Line, start);
                rdp().loadTile(0, 0, 0, uint16_t((words * texelsPerWord - 1) << 2), 2 << 2);
                applyLast();
                uint8_t expected[4096] = {};
                for (uint32_t row = 0; row < 3; row++) {
                    for (uint32_t w = 0; w < words; w++) {
                        const uint32_t d = (start * 8 + row * Line * 8 + w * step) & mask;
                        for (uint32_t i = 0; i < 8; i++) {
                            expected[landingOf(rgba32, d, (row & 1) * 4, i)] = source(row * RowBytes + w * 8 + i);
                        }
                    }
                }
                EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), std::begin(rdp().tmem)));
            }
            // Blocks of 27 words with rows of about 9 and 5 words, and a dxt
            // past a whole row that moves on after every word.
            for (const uint16_t dxt : dxts) {
                SCOPED_TRACE(std::string(layout.name) + " block with dxt " + std::to_string(dxt) + " at " +
                             std::to_string(start));
                constexpr uint32_t Words = 27;
                std::fill(std::begin(rdp().tmem), std::end(rdp().tmem), 0);
                rdp().setTextureImage(layout.fmt, layout.siz, uint16_t((RowBytes * 2) >> layout.siz), ImageAt);
                setTile(layout.fmt, layout.siz, Line, start);
                rdp().loadBlock(0, 0, 0, uint16_t(Words * texelsPerWord - 1), dxt);
                applyLast();
                uint8_t expected[4096] = {};
                for (uint32_t w = 0; w < Words; w++) {
                    const uint32_t rowsBefore = w * dxt / 2048;
                    const uint32_t d = (start * 8 + w * step + rowsBefore * Line * 8) & mask;
                    for (uint32_t i = 0; i < 8; i++) {
                        expected[landingOf(rgba32, d, (rowsBefore & 1) * 4, i)] = source(w * 8 + i);
                    }
                }
                EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), std::begin(rdp().tmem)));
            }
        }
    }
}

TEST_F(RDPTest, BlockLoadPastTheLimitStoresTheSizeButRecordsNothing) {
    rdp().setTextureImage(FormatRGBA, Size16, 64, ImageAt);
    setTile(FormatRGBA, Size16, 0, 0);
    struct Case {
        uint16_t uls;
        uint16_t lrs;
        size_t recorded;
    };
    for (const Case c : {Case{0, 2048, 0}, Case{0, 2047, 1}, Case{10, 9, 0}}) {
        SCOPED_TRACE(c.lrs);
        data().loadOperations.clear();
        rdp().loadBlock(0, c.uls, 3, c.lrs, 77);
        EXPECT_EQ(rdp().tiles[0].lrs, c.lrs);
        EXPECT_EQ(rdp().tiles[0].lrt, 77);
        EXPECT_EQ(data().loadOperations.size(), c.recorded);
    }
}

TEST_F(RDPTest, TLUTEntriesAreWrittenFourTimes) {
    rdp().setTextureImage(FormatRGBA, Size16, 16, ImageAt);
    setTile(FormatRGBA, 0, 0, 0x100);
    rdp().loadTLUT(0, 0, 0, 15 << 2, 0);
    ASSERT_EQ(data().loadOperations.size(), 1u);
    applyLast();
    for (uint32_t e = 0; e < 16; e++) {
        for (uint32_t i = 0; i < 8; i++) {
            EXPECT_EQ(rdp().tmem[0x800 + e * 8 + i], source(e * 2 + (i & 1))) << e << " " << i;
        }
    }
}

// A palette of two rows, each a line (32 bytes) further on, the second
// swapped, running past the end of TMEM: an RGBA32 tile takes each entry
// twice into both halves, any other tile four times.
TEST_F(RDPTest, TLUTRowsWrapAndSwapEntryByEntry) {
    struct Case {
        const char* name;
        uint8_t siz;
        uint16_t tmemWord;
    };
    const Case cases[] = {{"Straight", 0, 0x1FC}, {"RGBA32", Size32, 0xFE}};
    constexpr uint32_t Entries = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool rgba32 = c.siz == Size32;
        const uint32_t mask = rgba32 ? 0x7FF : 0xFFF;
        const uint32_t pieces = rgba32 ? 4 : 8;
        std::fill(std::begin(rdp().tmem), std::end(rdp().tmem), 0);
        rdp().setTextureImage(FormatRGBA, Size16, 16, ImageAt);
        rdp().setTile(0, FormatRGBA, c.siz, 1, c.tmemWord, 0, 0, 0, 0, 0, 0, 0);
        rdp().loadTLUT(0, 0, 0, (Entries - 1) << 2, 1 << 2);
        applyLast();
        uint8_t expected[4096] = {};
        for (uint32_t row = 0; row < 2; row++) {
            for (uint32_t e = 0; e < Entries; e++) {
                const uint32_t d = (c.tmemWord * 8 + row * 32 + e * pieces) & mask;
                for (uint32_t i = 0; i < pieces; i++) {
                    const uint32_t at = (row * 4) ^ ((d + i) & mask);
                    const uint8_t value = source(row * 32 + e * 2 + (i & 1));
                    expected[at] = value;
                    if (rgba32) {
                        expected[at | 0x800] = value;
                    }
                }
            }
        }
        EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), std::begin(rdp().tmem)));
    }
}

TEST_F(RDPTest, InvertedTLUTLoadsAreDropped) {
    rdp().setTextureImage(FormatRGBA, Size16, 16, ImageAt);
    setTile(FormatRGBA, 0, 0, 0x100);
    rdp().loadTLUT(0, 8 << 2, 0, 4 << 2, 0);
    rdp().loadTLUT(0, 0, 4 << 2, 15 << 2, 0);
    EXPECT_TRUE(data().loadOperations.empty());
    EXPECT_EQ(rdp().tiles[0].ult, 4 << 2);
    // Applying such a descriptor directly writes nothing.
    Prism::TileDescriptor inverted = rdp().tiles[0];
    rdp().applyLoadTLUT(inverted, rdp().textureImage, false);
    EXPECT_EQ(rdp().tmem[0x800], 0);
}

TEST_F(RDPTest, LoadsFromOutsideGuestMemoryLeaveTMEMAlone) {
    struct Case {
        const char* name;
        uint32_t address;
    };
    // The fixture's RDRAM is 64 KiB: the first ends 8 bytes past it; the
    // second is a 24-bit address far beyond it.
    const Case cases[] = {{"RunsPastTheEnd", 0x10000 - 24}, {"FarBeyond", 0x345678}};
    // What lies inside would land in TMEM if the load were applied in part.
    for (uint32_t o = 0; o < 24; o++) {
        putU8(0x10000 - 24, o, 0xAB);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rdp().setTextureImage(FormatRGBA, Size16, 16, c.address);
        setTile(FormatRGBA, Size16, 4, 0);
        rdp().loadTile(0, 0, 0, 15 << 2, 0);
        applyLast();
        rdp().loadBlock(0, 0, 0, 15, 0);
        applyLast();
        setTile(FormatRGBA, 0, 0, 0x100);
        rdp().loadTLUT(0, 0, 0, 15 << 2, 0);
        applyLast();
        EXPECT_EQ(std::count(std::begin(rdp().tmem), std::end(rdp().tmem), 0), 4096);
    }
}

TEST_F(RDPTest, LoadRecordsCarryTheDescriptorAndTheImage) {
    rdp().setTextureImage(FormatCI, Size8, 32, ImageAt);
    rdp().setTile(3, FormatCI, Size8, 4, 0x40, 1, 0, 0, 0, 0, 0, 0);
    state->changeMask.clearChanges();
    rdp().loadTile(3, 4, 8, 124, 60);
    ASSERT_EQ(data().loadOperations.size(), 1u);
    const Prism::LoadOperation& op = data().loadOperations[0];
    EXPECT_EQ(op.kind, Prism::LoadOperationKind::Tile);
    EXPECT_EQ(op.tile.tmem, 0x40);
    EXPECT_EQ(op.tile.lrs, 124);
    EXPECT_EQ(op.texture.address, ImageAt);
    EXPECT_EQ(op.load.tile, 3);
    EXPECT_EQ(op.load.lrt, 60);
    EXPECT_TRUE(state->changeMask.isChanged(Prism::DrawAttribute::Texture));
    // Recording leaves TMEM as it is.
    EXPECT_EQ(std::count(std::begin(rdp().tmem), std::end(rdp().tmem), 0), 4096);
}

TEST_F(RDPTest, LoadWarningsOnlyInDeveloperMode) {
    struct Case {
        const char* name;
        bool developer;
        uint8_t imageSiz;
        uint8_t tileSiz;
        int kind; // 0 tile, 1 block, 2 TLUT
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"TileMismatch", true, Size16, Size8, 0,
         {"Load Operation #0: RDP::loadTile called with texture image siz 2 and tile descriptor #0 with siz 1. Pixel "
          "size mismatch might not work correctly."}},
        {"BlockMismatch", true, Size32, Size16, 1,
         {"Load Operation #0: RDP::loadBlock called with texture image siz 3 and tile descriptor #0 with siz 2. "
          "Pixel size mismatch might not work correctly."}},
        {"TileMatch", true, Size16, Size16, 0, {}},
        {"TLUTBoth", true, Size8, Size16, 2,
         {"Load Operation #0: RDP::loadTLUT called with incorrect texture image siz 1. Loading TLUTs that don't use "
          "16-bit formats might not work correctly.",
          "Load Operation #0: RDP::loadTLUT called with incorrect tile descriptor #0 with siz 2. Loading TLUTs that "
          "don't use 4-bit formats as their tile size might not work correctly."}},
        {"TLUTCorrect", true, Size16, 0, 2, {}},
        {"DeveloperModeOff", false, Size8, Size16, 0, {}},
        {"DeveloperModeOffTLUT", false, Size8, Size16, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workload().reset();
        userConfig.developerMode = c.developer;
        rdp().setTextureImage(FormatRGBA, c.imageSiz, 16, ImageAt);
        setTile(FormatRGBA, c.tileSiz, 4, 0);
        if (c.kind == 0) {
            rdp().loadTile(0, 0, 0, 4, 4);
        } else if (c.kind == 1) {
            rdp().loadBlock(0, 0, 0, 4, 0);
        } else {
            rdp().loadTLUT(0, 0, 0, 4, 0);
        }
        std::vector<std::string> texts;
        for (const Prism::WorkloadMessage& message : workload().messages) {
            EXPECT_EQ(message.kind, 0);
            EXPECT_EQ(message.location, 0u);
            texts.push_back(message.text);
        }
        EXPECT_EQ(texts, c.texts);
    }
}

TEST_F(RDPTest, ColorImageChangesStartANewPair) {
    rdp().setColorImage(0, 2, 320, 0x01100000);
    EXPECT_EQ(rdp().colorImage.address, 0x100000u);
    rdp().checkFramebufferPair();
    const uint32_t first = workload().framebufferPairCount;
    EXPECT_FALSE(rdp().colorImageChanged);
    // Something drawn makes the pair worth keeping.
    rdp().fillRect(0, 0, 40, 40);
    rdp().setColorImage(0, 2, 320, 0x100000);
    EXPECT_FALSE(rdp().colorImageChanged);
    rdp().setColorImage(0, 2, 640, 0x100000);
    EXPECT_TRUE(rdp().colorImageChanged);
    rdp().fillRect(0, 0, 40, 40);
    EXPECT_EQ(workload().framebufferPairCount, first + 1);
    EXPECT_EQ(workload().framebufferPairs[first - 1].flushReason, uint32_t(Prism::FlushReason::ColorImageChanged));
    EXPECT_EQ(pair().colorWidth, 640);
    rdp().setDepthImage(0x200000);
    rdp().fillRect(0, 0, 40, 40);
    EXPECT_EQ(workload().framebufferPairs[first].flushReason, uint32_t(Prism::FlushReason::DepthImageChanged));
    EXPECT_EQ(pair().depthAddress, 0x200000u);
}

TEST_F(RDPTest, LoadFromTheDrawnColourImageClosesThePair) {
    rdp().setColorImage(0, Size16, 64, 0x8000);
    rdp().fillRect(0, 8, 64 << 2, 16 << 2);
    // Rows 2 to 16 of a 128-byte-row image: bytes 0x8100 to 0x8800.
    rdp().setTextureImage(FormatRGBA, Size16, 64, 0x8700);
    setTile(FormatRGBA, Size16, 16, 0);
    rdp().loadTile(0, 0, 0, 63 << 2, 0);
    EXPECT_TRUE(rdp().colorImageChanged);
    EXPECT_EQ(pair().flushReason, uint32_t(Prism::FlushReason::SamplesColorImage));
}

// A tile loaded from a framebuffer the GPU drew is tracked in TMEM and
// answered by a tile copy of the loaded rectangle.
TEST_F(RDPTest, ALoadFromADrawnFramebufferQueuesATileCopyThatTheTileFinds) {
    Prism::FramebufferManager& manager = state->framebufferManager;
    Prism::Framebuffer& framebuffer = *manager.getOrCreate(0x8000, Size16, 64, 16);
    framebuffer.fmt = FormatRGBA;
    framebuffer.modifiedStamp = manager.nextModifiedStamp();
    // Rows 2 to 5, texels 8 to 23, four words per TMEM line.
    rdp().setTextureImage(FormatRGBA, Size16, 64, 0x8000);
    setTile(FormatRGBA, Size16, 4, 0x20);
    rdp().loadTile(0, 8 << 2, 2 << 2, 23 << 2, 5 << 2);

    ASSERT_EQ(state->pendingOperations.size(), 1u);
    const Prism::FramebufferOperation& operation = state->pendingOperations[0];
    EXPECT_EQ(operation.type, Prism::FramebufferOperationType::CreateTileCopy);
    EXPECT_EQ(operation.createTileCopy.region, (Prism::TileRegion{0x8000, Size16, FormatRGBA, 8, 2, 24, 6, 16, 0}));
    const Prism::TileCopyMatch match = manager.findTMEMTileCopy(0x21, 16, Size16, FormatRGBA);
    EXPECT_EQ(match.tileCopyId, operation.createTileCopy.id);
    EXPECT_EQ(match.width, 16u);
    EXPECT_EQ(match.height, 4u);
    EXPECT_FALSE(match.reinterpret);

    // A later load over those words takes them back.
    rdp().setTextureImage(FormatRGBA, Size16, 64, ImageAt);
    rdp().loadTile(0, 0, 0, 15 << 2, 0);
    EXPECT_EQ(manager.findTMEMTileCopy(0x21, 16, Size16, FormatRGBA).tileCopyId, 0u);

    emulatorConfig.framebuffer.copyWithGPU = false;
    rdp().setTextureImage(FormatRGBA, Size16, 64, 0x8000);
    rdp().loadTile(0, 8 << 2, 2 << 2, 23 << 2, 5 << 2);
    EXPECT_EQ(state->pendingOperations.size(), 1u);
}

TEST_F(RDPTest, FillRectangleCornerIsInclusiveInFillAndCopy) {
    struct Case {
        const char* name;
        uint32_t otherModeH;
        Prism::FixedRect rect;
    };
    const Case cases[] = {
        {"OneCycle", 0, Prism::FixedRect(5, 6, 316, 316)},
        {"Fill", CycleFill, Prism::FixedRect(4, 4, 319, 319)},
        {"Copy", CycleCopy, Prism::FixedRect(4, 4, 319, 319)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rdp().setOtherMode(c.otherModeH, 0);
        rdp().fillRect(5, 6, 316, 316);
        EXPECT_EQ(state->drawCall.rect, c.rect);
        state->flushPending();
    }
    const size_t before = data().triPosFloats.size();
    rdp().fillRect(10, 10, 9, 40);
    EXPECT_EQ(data().triPosFloats.size(), before);
}

TEST_F(RDPTest, CopyModeStepsFourTexelsPerStepAsOne) {
    struct Case {
        uint32_t otherModeH;
        int16_t dsdx;
    };
    for (const Case c : {Case{CycleCopy, 1024}, Case{0, 4096}, Case{CycleFill, 4096}}) {
        SCOPED_TRACE(c.otherModeH);
        rdp().setOtherMode(c.otherModeH, 0);
        rdp().texRect(0, 0, 32 << 2, 8 << 2, 2, 0, 0, 4096, 1024, false);
        EXPECT_EQ(state->drawCall.dsdx, c.dsdx);
        EXPECT_EQ(state->drawCall.textureTile, 2);
        EXPECT_EQ(state->drawCall.textureOn, 1);
        state->flushPending();
    }
}

TEST_F(RDPTest, FlippedTextureRectangleSwapsTheScaledAxes) {
    struct Case {
        bool flip;
        float vertex1[2];
        float vertex3[2];
    };
    // 8 by 4 pixels, one texel per pixel: s runs 8 and t 4, or, flipped, s
    // runs 4 and t 8.
    for (const Case c : {Case{false, {8, 0}, {8, 4}}, Case{true, {0, 8}, {4, 8}}}) {
        SCOPED_TRACE(c.flip);
        data().triTcFloats.clear();
        rdp().texRect(0, 0, 8 << 2, 4 << 2, 0, 0, 0, 1024, 1024, c.flip);
        ASSERT_EQ(data().triTcFloats.size(), 12u);
        EXPECT_FLOAT_EQ(data().triTcFloats[2], c.vertex1[0]);
        EXPECT_FLOAT_EQ(data().triTcFloats[3], c.vertex1[1]);
        EXPECT_FLOAT_EQ(data().triTcFloats[6], c.vertex3[0]);
        EXPECT_FLOAT_EQ(data().triTcFloats[7], c.vertex3[1]);
        state->flushPending();
    }
    EXPECT_EQ(pair().projections[pair().projectionCount - 1].type, Prism::ProjectionType::Rectangle);
}

TEST_F(RDPTest, ScissorAlignmentMovesAndClamps) {
    rdp().colorImage.width = 320;
    struct Case {
        const char* name;
        Prism::ExtendedAlignment align;
        Prism::FixedRect expected;
    };
    Prism::ExtendedAlignment left;
    left.leftOrigin = 0x400;
    Prism::ExtendedAlignment bounded;
    bounded.leftBound = 100;
    bounded.topOffset = 8;
    bounded.bottomBound = 30;
    const Case cases[] = {
        {"NoAlignment", Prism::ExtendedAlignment(), Prism::FixedRect(0, 0, 40, 40)},
        // 0x400 x 320 / 256 = 1280 quarter pixels: 320 pixels.
        {"LeftOriginHalf", left, Prism::FixedRect(1280, 0, 40, 40)},
        {"LeftBoundAndBottom", bounded, Prism::FixedRect(100, 8, 100, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rdp().setScissorAlign(c.align);
        rdp().setScissor(2, 0, 0, 40, 40);
        EXPECT_EQ(rdp().scissor, c.expected);
        EXPECT_EQ(rdp().scissorMode, 2);
        EXPECT_EQ(rdp().scissorOrigins[0], c.align.leftOrigin);
    }
}

TEST_F(RDPTest, StacksPushPopAndMarkOnlyOnPop) {
    rdp().setEnvColor(0xFF000080);
    state->changeMask.clearChanges();
    rdp().popEnvColor();
    EXPECT_FALSE(state->changeMask.anyChanged());
    rdp().pushEnvColor();
    EXPECT_FALSE(state->changeMask.anyChanged());
    rdp().setEnvColor(0x00FF0000);
    state->changeMask.clearChanges();
    rdp().popEnvColor();
    EXPECT_TRUE(state->changeMask.isChanged(Prism::DrawAttribute::EnvColor));
    EXPECT_FLOAT_EQ(rdp().envColor.x, 1.0f);
    EXPECT_FLOAT_EQ(rdp().envColor.w, 128.0f / 255.0f);

    rdp().setPrimColor(0x80, 0x40, 0x01020304);
    rdp().pushPrimColor();
    rdp().setPrimColor(0, 0, 0);
    rdp().popPrimColor();
    EXPECT_FLOAT_EQ(rdp().primLOD.fraction, 0.5f);
    EXPECT_FLOAT_EQ(rdp().primLOD.minimum, 2.0f);
    EXPECT_FLOAT_EQ(rdp().primColor.w, 4.0f / 255.0f);

    rdp().setScissor(1, 0, 0, 40, 40);
    rdp().pushScissor();
    rdp().setScissor(0, 4, 4, 8, 8);
    rdp().popScissor();
    EXPECT_EQ(rdp().scissor, Prism::FixedRect(0, 0, 40, 40));
    EXPECT_EQ(rdp().scissorMode, 1);

    for (int i = 0; i < 20; i++) {
        rdp().setFillColor(uint32_t(i));
        rdp().pushFillColor();
        rdp().pushCombine();
    }
    EXPECT_EQ(rdp().fillColorStackSize, 16);
    EXPECT_EQ(rdp().combineStackSize, 16);
    for (int i = 0; i < 20; i++) {
        rdp().popFillColor();
    }
    EXPECT_EQ(rdp().fillColorStackSize, 1);
    EXPECT_EQ(rdp().fillColor, 0u);
}

TEST_F(RDPTest, ColourSettersConvertAndMark) {
    state->changeMask.clearChanges();
    rdp().setPrimDepth(0xFFFF, 0x8000);
    EXPECT_FLOAT_EQ(rdp().primDepthZ, 1.0f);
    EXPECT_FLOAT_EQ(rdp().primDepthDeltaZ, 32768.0f / 65535.0f);
    rdp().setKeyR(255, 51, 9);
    rdp().setKeyGB(0, 255, 9, 102, 0, 9);
    EXPECT_FLOAT_EQ(rdp().keyCenter.x, 1.0f);
    EXPECT_FLOAT_EQ(rdp().keyScale.x, 0.2f);
    EXPECT_FLOAT_EQ(rdp().keyScale.y, 1.0f);
    EXPECT_FLOAT_EQ(rdp().keyCenter.z, 0.4f);
    rdp().setExtendedFlagBit0(3);
    rdp().setExtendedFlagBits1(7);
    rdp().setExtendedFlagBit3(1);
    EXPECT_EQ(rdp().extendedFlags, 0xFu);
    rdp().setExtendedFlagBits1(0);
    EXPECT_EQ(rdp().extendedFlags, 0x9u);
    for (auto attribute : {Prism::DrawAttribute::PrimDepth, Prism::DrawAttribute::Key,
                           Prism::DrawAttribute::ExtendedFlags}) {
        EXPECT_TRUE(state->changeMask.isChanged(attribute));
    }
}

TEST_F(RDPTest, RectangleBoundsFollowTheScissorAndDepthUpdate) {
    rdp().setScissor(0, 0, 0, 80, 80);
    rdp().setOtherMode(0, 0x20);
    rdp().fillRect(40, 40, 120, 120);
    EXPECT_EQ(pair().colorDrawArea, Prism::FixedRect(40, 40, 80, 80));
    EXPECT_EQ(pair().depthDrawArea, Prism::FixedRect(40, 40, 80, 80));
    EXPECT_EQ(pair().scissorBounds, Prism::FixedRect(0, 0, 80, 80));
    EXPECT_EQ(state->drawCall.triangleCount, 2u);
}

TEST_F(RDPTest, ScreenTrianglesAddTheirBounds) {
    const float positions[12] = {10, 10, 0, 1, 20.5f, 10, 0, 1, 10, 30, 0, 1};
    const float coordinates[6] = {};
    const float colors[12] = {};
    rdp().drawScreenTriangles(1, positions, coordinates, colors, 3, 1);
    EXPECT_EQ(state->drawCall.textureTile, 3);
    EXPECT_EQ(state->drawCall.textureLevels, 2);
    EXPECT_EQ(pair().colorDrawArea, Prism::FixedRect(40, 40, 84, 120));
    EXPECT_EQ(pair().projections[pair().projectionCount - 1].type, Prism::ProjectionType::Triangle);
    EXPECT_EQ(data().triPosFloats.size(), 12u);
}

// A raw shaded triangle: top (100, 10), middle (150, 20), bottom (100, 30);
// red 255 at the top, falling by 2 per row along the major edge.
class RawTriangleTest : public RDPTest {
protected:
    static constexpr uint32_t BufferAt = 0x6000;

    RawTriangleTest() { interpreter.setState(state.get()); }

    void putRDPWord(uint32_t index, uint32_t high, uint32_t low) {
        putWord(BufferAt + index * 8, high);
        putWord(BufferAt + index * 8 + 4, low);
    }

    // Words of a command 0x0C (shade) or 0x0F (shade, texture, depth).
    uint32_t writeTriangle(uint32_t command) {
        putRDPWord(0, (command << 24) | (1u << 19) | (2u << 16) | 120, (80u << 16) | 40);
        putRDPWord(1, 150u << 16, 0);
        putRDPWord(2, 100u << 16, 0);
        putRDPWord(3, 100u << 16, 0);
        uint32_t words = 4;
        putRDPWord(words + 0, (255u << 16), 255);
        for (uint32_t i = 1; i < 8; i++) {
            putRDPWord(words + i, 0, 0);
        }
        putRDPWord(words + 4, 0xFFFEu << 16, 0);
        words += 8;
        if (command & 2) {
            // s 32, t 64, w 1 everywhere.
            putRDPWord(words + 0, (32u << 16) | 64, 1u << 16);
            for (uint32_t i = 1; i < 8; i++) {
                putRDPWord(words + i, 0, 0);
            }
            words += 8;
        }
        if (command & 1) {
            putRDPWord(words + 0, 0x4000u << 16, 0);
            putRDPWord(words + 1, 0, 0);
            words += 2;
        }
        return words;
    }

    void runBuffer(uint32_t fromWord, uint32_t toWord) {
        interpreter.processRDPLists(BufferAt, at(BufferAt + fromWord * 8), at(BufferAt + toWord * 8));
    }
};

TEST_F(RawTriangleTest, ShadedTriangleIsRebuiltFromItsEdges) {
    const uint32_t words = writeTriangle(0x0C);
    ASSERT_EQ(words, 12u);
    runBuffer(0, words);
    const std::vector<float> positions = {100, 10, 0, 1, 150, 20, 0, 1, 100, 30, 0, 1};
    EXPECT_EQ(data().triPosFloats, positions);
    ASSERT_EQ(data().triColorFloats.size(), 12u);
    EXPECT_FLOAT_EQ(data().triColorFloats[0], 1.0f);
    EXPECT_FLOAT_EQ(data().triColorFloats[4], 235.0f / 255.0f);
    EXPECT_FLOAT_EQ(data().triColorFloats[8], 215.0f / 255.0f);
    EXPECT_FLOAT_EQ(data().triColorFloats[3], 1.0f);
    EXPECT_EQ(state->drawCall.textureTile, 2);
    EXPECT_EQ(state->drawCall.textureLevels, 2);
    EXPECT_EQ(pair().colorDrawArea, Prism::FixedRect(400, 40, 600, 120));
}

TEST_F(RawTriangleTest, ALongTriangleCutByTheBufferEndIsCompletedByTheNext) {
    const uint32_t words = writeTriangle(0x0F);
    ASSERT_EQ(words, 22u);
    runBuffer(0, 10);
    EXPECT_TRUE(data().triPosFloats.empty());
    runBuffer(10, words);
    ASSERT_EQ(data().triPosFloats.size(), 12u);
    EXPECT_EQ(data().triPosFloats[4], 150.0f);
    // Without perspective s and t are scaled by 1024 / 16384; depth 0x4000
    // (s15.16) is 2^30 / 2^31.
    EXPECT_FLOAT_EQ(data().triTcFloats[0], 2.0f);
    EXPECT_FLOAT_EQ(data().triTcFloats[1], 4.0f);
    EXPECT_FLOAT_EQ(data().triPosFloats[2], 0.5f);
}

} // namespace rdp_state
