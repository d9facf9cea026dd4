// The TMEM hash against a reference that hashes the bytes it should cover,
// concatenated, with the trailer of the draw's parameters.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "hle/tmem_hash.h"

namespace {

using TMEM = std::array<uint8_t, Prism::TMEMBytes>;
using Range = std::pair<uint32_t, uint32_t>;

TMEM patternedTMEM() {
    TMEM tmem;
    for (uint32_t i = 0; i < tmem.size(); i++) {
        tmem[i] = uint8_t(i * 7 + (i >> 8) * 13 + 1);
    }
    return tmem;
}

Prism::TileDescriptor tile(uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmemWord, uint8_t palette = 0) {
    Prism::TileDescriptor t;
    t.fmt = fmt;
    t.siz = siz;
    t.line = line;
    t.tmem = tmemWord;
    t.palette = palette;
    return t;
}

uint64_t referenceHash(const TMEM& tmem, const std::vector<Range>& ranges, const Prism::TileDescriptor& t,
                       uint16_t width, uint16_t height, int32_t tlut) {
    std::vector<uint8_t> bytes;
    for (const auto& [from, to] : ranges) {
        bytes.insert(bytes.end(), tmem.begin() + from, tmem.begin() + to);
    }
    const auto little = [&bytes](uint64_t value, int size) {
        for (int i = 0; i < size; i++) {
            bytes.push_back(uint8_t(value >> (8 * i)));
        }
    };
    little(width, 2);
    little(height, 2);
    little(uint32_t(tlut), 4);
    little(t.line, 2);
    little(t.siz, 1);
    little(t.fmt, 1);
    return XXH3_64bits(bytes.data(), bytes.size());
}

std::vector<Range> rows(uint32_t first, uint32_t stride, uint32_t count, uint32_t length) {
    std::vector<Range> ranges;
    for (uint32_t i = 0; i < count; i++) {
        ranges.push_back({first + i * stride, first + i * stride + length});
    }
    return ranges;
}

std::vector<Range> concat(std::vector<Range> a, const std::vector<Range>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Texel bytes that use exactly these palette entries (8-bit texels).
std::function<void(TMEM&)> texelBytes(std::vector<uint8_t> values) {
    return [values](TMEM& tmem) {
        for (uint32_t i = 0; i < values.size(); i++) {
            tmem[i] = values[i];
        }
    };
}

struct HashCase {
    const char* name;
    Prism::TileDescriptor tile;
    uint16_t width;
    uint16_t height;
    int32_t tlut;
    uint32_t version;
    std::vector<Range> expected;
    std::function<void(TMEM&)> plant;
};

std::vector<uint8_t> repeated(std::vector<uint8_t> pattern, size_t count) {
    std::vector<uint8_t> out;
    while (out.size() < count) {
        out.insert(out.end(), pattern.begin(), pattern.end());
    }
    out.resize(count);
    return out;
}

// Rows that each wrap to the start of TMEM where they pass its end.
std::vector<Range> wrappingRows(uint32_t stride, uint32_t count, uint32_t length) {
    std::vector<Range> ranges;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t start = (i * stride) & 4095;
        if (start + length > 4096) {
            ranges.push_back({start, 4096});
            ranges.push_back({0, start + length - 4096});
        } else {
            ranges.push_back({start, start + length});
        }
    }
    return ranges;
}
std::vector<uint8_t> sequence(uint32_t count) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < count; i++) {
        out.push_back(uint8_t(i));
    }
    return out;
}

const std::vector<HashCase>& hashCases() {
    static const std::vector<HashCase> cases = {
        {"ContiguousRowsAreOneBlock", tile(0, 2, 8, 0), 32, 32, 0, 5, {{0, 2048}}, nullptr},
        {"PaddedRowsAreHashedRowByRow", tile(0, 2, 9, 0), 32, 32, 0, 5, rows(0, 72, 32, 64), nullptr},
        {"BeforeVersionTwoPaddedRowsAreOneBlock", tile(0, 2, 9, 0), 32, 32, 0, 1, {{0, 64 + 31 * 72}}, nullptr},
        {"VersionZeroIsOneBlockToo", tile(0, 2, 9, 0), 32, 32, 0, 0, {{0, 64 + 31 * 72}}, nullptr},
        {"OddRowPartialWordFollowsSwappedOrder", tile(0, 0, 1, 0), 12, 4, 0, 5,
         {{0, 6}, {8, 10}, {12, 16}, {16, 22}, {24, 26}, {28, 32}}, nullptr},
        {"BeforeVersionFourOddRowsAreInAddressOrder", tile(0, 0, 1, 0), 12, 4, 0, 3, rows(0, 8, 4, 6), nullptr},
        {"OddRowOfFourBytesTakesTheOtherHalfWord", tile(0, 0, 1, 0), 8, 2, 0, 5, {{0, 4}, {12, 16}}, nullptr},
        {"RowWrapsToTheStartOfTMEM", tile(0, 2, 4, 510), 16, 1, 0, 5, {{4080, 4096}, {0, 16}}, nullptr},
        {"BlockLongerThanTMEMWrapsOnlyUpToItsStart", tile(0, 2, 8, 16), 32, 100, 0, 5, {{128, 4096}, {0, 128}}, nullptr},
        {"EightBitPaletteHashesUsedEntries", tile(2, 1, 1, 0), 8, 2, 2, 5, {{0, 16}, {2072, 2080}, {2608, 2616}},
         texelBytes(repeated({3, 70}, 16))},
        {"EightBitPaletteWholeBeforeVersionFive", tile(2, 1, 1, 0), 8, 2, 2, 4, {{0, 16}, {2048, 4096}},
         texelBytes(repeated({3, 70}, 16))},
        {"FullPaletteGroupIsOneBlock", tile(2, 1, 8, 0), 64, 1, 2, 5, {{0, 64}, {2048, 2560}},
         texelBytes(sequence(64))},
        {"FourBitPaletteFullyUsedIsOneBlock", tile(2, 0, 1, 0, 2), 16, 2, 2, 5, {{0, 16}, {2304, 2432}},
         texelBytes({0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE})},
        {"FourBitPalettePartlyUsedHashesUsedEntries", tile(2, 0, 1, 0, 2), 16, 2, 2, 5,
         {{0, 16}, {2304 + 8, 2304 + 24}}, texelBytes(repeated({0x21, 0x12}, 16))},
        {"FourBitPaletteNumberIsAFourBitField", tile(2, 0, 1, 0, 0x12), 16, 2, 2, 4, {{0, 16}, {2304, 2432}},
         nullptr},
        {"RowsBeyondTwiceTMEMAreAllHashed", tile(0, 2, 9, 0), 32, 300, 0, 5, wrappingRows(72, 300, 64), nullptr},
        {"EveryEntryUsedHashesTheWholePalette", tile(2, 1, 8, 0), 64, 32, 2, 5, {{0, 2048}, {2048, 4096}},
         texelBytes(sequence(2048))},
        {"AnEntryUsedOnlyByTheLastTexelIsHashed", tile(2, 1, 8, 0), 64, 32, 2, 5,
         {{0, 2048}, {2048 + 3 * 8, 2048 + 4 * 8}, {2048 + 200 * 8, 2048 + 201 * 8}},
         texelBytes([] {
             std::vector<uint8_t> texels(2048, 3);
             texels.back() = 200;
             return texels;
         }())},
        {"AnEntryFoundAfterAllOthersIsStillMarked", tile(2, 1, 8, 0), 64, 32, 2, 5, {{0, 2048}, {2048, 4096}},
         texelBytes([] {
             std::vector<uint8_t> texels(2048, 0);
             for (uint32_t i = 0; i < 255; i++) {
                 texels[i] = uint8_t(i);
             }
             texels.back() = 255;
             return texels;
         }())},
        // Padded rows are copied together; every row length takes its own copy.
        {"PaddedRowsOfTwoWords", tile(0, 2, 3, 0), 8, 5, 0, 5, rows(0, 24, 5, 16), nullptr},
        {"PaddedRowsOfThreeWords", tile(0, 2, 4, 0), 12, 5, 0, 5, rows(0, 32, 5, 24), nullptr},
        {"PaddedRowsOfFourWords", tile(0, 2, 5, 0), 16, 5, 0, 5, rows(0, 40, 5, 32), nullptr},
        {"PaddedRowsOfFiveWords", tile(0, 2, 6, 0), 20, 5, 0, 5, rows(0, 48, 5, 40), nullptr},
        {"PaddedRowsOfSixWords", tile(0, 2, 7, 0), 24, 5, 0, 5, rows(0, 56, 5, 48), nullptr},
        {"PaddedRowsOfSevenWords", tile(0, 2, 8, 0), 28, 5, 0, 5, rows(0, 64, 5, 56), nullptr},
        {"PaddedRowsOfFifteenWords", tile(0, 2, 17, 0), 60, 5, 0, 5, rows(0, 136, 5, 120), nullptr},
        {"PaddedRowsOfAKilobyteAreHashedWhereTheyLie", tile(0, 2, 130, 0), 512, 3, 0, 5, rows(0, 1040, 3, 1024),
         nullptr},
        // Texels in the padding between rows select no entry.
        {"PaddedPaletteRowsMarkOnlyTheirTexels", tile(2, 1, 3, 0), 16, 3, 2, 5,
         concat(rows(0, 24, 3, 16), {{2048 + 9 * 8, 2048 + 10 * 8}, {2048 + 77 * 8, 2048 + 78 * 8}}),
         texelBytes([] {
             std::vector<uint8_t> texels(24 * 3, 200);
             for (uint32_t row = 0; row < 3; row++) {
                 std::fill_n(texels.begin() + row * 24, 16, uint8_t(9));
             }
             texels[2 * 24 + 15] = 77;
             return texels;
         }())},
        // Thirteen texels: the last ones are looked at one by one.
        {"AnEntryUsedOnlyByATrailingTexelIsHashed", tile(2, 1, 1, 0), 13, 1, 2, 5,
         {{0, 13}, {2048 + 5 * 8, 2048 + 6 * 8}, {2048 + 250 * 8, 2048 + 251 * 8}},
         texelBytes({5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 250})},
        {"NoPaletteWithoutTLUT", tile(2, 1, 1, 0), 8, 2, 0, 5, {{0, 16}}, texelBytes(repeated({3, 70}, 16))},
        {"PaletteKeepsTexelsInTheLowerHalfFromVersionThree", tile(2, 1, 2, 255), 16, 1, 2, 3,
         {{2040, 2048}, {0, 8}, {2048, 4096}}, nullptr},
        {"VersionTwoTexelsSpanTheWholeTMEM", tile(2, 1, 2, 255), 16, 1, 2, 2, {{2040, 2056}, {2048, 4096}}, nullptr},
        {"RGBA32RowsThenTheSameRowsInTheUpperHalf", tile(0, 3, 8, 0), 16, 3, 0, 5,
         concat(rows(0, 64, 3, 32), rows(2048, 64, 3, 32)), nullptr},
        {"RGBA32PaddedRowsOfBothHalvesAreKeptApart", tile(0, 3, 5, 0), 16, 10, 0, 5,
         concat(rows(0, 40, 10, 32), rows(2048, 40, 10, 32)), nullptr},
        {"RGBA32OneBlockPerHalf", tile(0, 3, 4, 0), 16, 3, 0, 5, {{0, 96}, {2048, 2144}}, nullptr},
    };
    return cases;
}

void PrintTo(const HashCase& c, std::ostream* os) {
    *os << c.name;
}

class TMEMHashCases : public ::testing::TestWithParam<HashCase> {};

TEST_P(TMEMHashCases, MatchesTheConcatenatedBytes) {
    const HashCase& c = GetParam();
    TMEM tmem = patternedTMEM();
    if (c.plant) {
        c.plant(tmem);
    }
    EXPECT_EQ(Prism::hashTMEM(tmem.data(), c.tile, c.width, c.height, c.tlut, c.version),
              referenceHash(tmem, c.expected, c.tile, c.width, c.height, c.tlut));
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, TMEMHashCases, ::testing::ValuesIn(hashCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TMEMHash, FormatAndTLUTEnterTheHash) {
    TMEM tmem = patternedTMEM();
    const uint64_t base = Prism::hashTMEM(tmem.data(), tile(0, 2, 8, 0), 32, 32, 0, 5);
    EXPECT_NE(Prism::hashTMEM(tmem.data(), tile(1, 2, 8, 0), 32, 32, 0, 5), base);
    // Same bytes read (16-bit texels use no palette marks and the palette is
    // past the texels), only the trailer differs.
    EXPECT_NE(Prism::hashTMEM(tmem.data(), tile(0, 2, 8, 0), 32, 32, 1, 1), Prism::hashTMEM(tmem.data(), tile(0, 2, 8, 0), 32, 32, 2, 1));
}

// Lengths on both sides of the short and long forms of XXH3 (240 bytes), of
// its 64-byte stripes and of its 1024-byte blocks, as one block and as
// padded rows, fed in pieces of every kind.
TEST(TMEMHash, EveryLengthMatchesTheConcatenatedBytes) {
    const TMEM tmem = patternedTMEM();
    const uint16_t widths[] = {1, 3, 8, 13, 52, 64, 100, 128, 192, 228, 229, 244, 300, 1011, 1012, 1013};
    const uint16_t heights[] = {1, 2, 3, 5, 17, 40};
    for (const uint16_t width : widths) {
        for (const uint16_t height : heights) {
            for (const uint16_t padding : {0, 1}) {
                // 8-bit texels: a row is width bytes. Version 3 keeps odd rows
                // in address order.
                const uint16_t line = uint16_t((width + 7) / 8 + padding);
                const uint32_t stride = line * 8u;
                if (uint32_t(height - 1) * stride + width > 4096) {
                    continue;
                }
                const Prism::TileDescriptor t = tile(0, 1, line, 0);
                const std::vector<Range> expected = width >= stride
                                                        ? std::vector<Range>{{0, width + (height - 1) * stride}}
                                                        : rows(0, stride, height, width);
                SCOPED_TRACE(testing::Message() << width << "x" << height << " line " << line);
                EXPECT_EQ(Prism::hashTMEM(tmem.data(), t, width, height, 0, 3),
                          referenceHash(tmem, expected, t, width, height, 0));
            }
        }
    }
}

TEST(TMEMHash, BytesOutsideTheCoveredAreaDoNotMatter) {
    TMEM tmem = patternedTMEM();
    const Prism::TileDescriptor t = tile(0, 2, 9, 0);
    const uint64_t before = Prism::hashTMEM(tmem.data(), t, 32, 32, 0, 5);
    // The padding between rows and everything past the last row.
    tmem[64] ^= 0xFF;
    tmem[31 * 72 + 64] ^= 0xFF;
    EXPECT_EQ(Prism::hashTMEM(tmem.data(), t, 32, 32, 0, 5), before);
    tmem[72] ^= 0xFF;
    EXPECT_NE(Prism::hashTMEM(tmem.data(), t, 32, 32, 0, 5), before);
}

} // namespace
