#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game_fixture.h"

namespace {

using namespace zbc::test;

constexpr uint32_t strlen_vram = 0x80066C48;
constexpr uint32_t strchr_vram = 0x80066C10;
constexpr uint32_t strcmp_vram = 0x8006CEF0;
constexpr uint32_t strcpy_vram = 0x8006D000;
constexpr uint32_t memcpy_vram = 0x80066C6C;
constexpr uint32_t bzero_vram = 0x80066B70;
constexpr uint32_t bcopy_vram = 0x80066850;
constexpr uint32_t bcmp_vram = 0x8006CBE0;

constexpr uint32_t area = 0x80200000;

class Strings : public GameTest {
protected:
    void SetUp() override { mem.fill(area, 0x200, 0xEE); }

    std::vector<uint8_t> numbered(size_t count, uint8_t first = 1) {
        std::vector<uint8_t> bytes(count);
        for (size_t i = 0; i < count; i++) {
            bytes[i] = (uint8_t)(first + i);
        }
        return bytes;
    }
};

TEST_F(Strings, StrlenAndStrchrAtEveryAlignment) {
    for (uint32_t offset = 0; offset < 4; offset++) {
        mem.write_cstring(area + offset, "crucible");
        EXPECT_EQ(v0(call(strlen_vram, {area + offset})), 8u);
        EXPECT_EQ(v0(call(strchr_vram, {area + offset, 'u'})), area + offset + 2);
        EXPECT_EQ(v0(call(strchr_vram, {area + offset, 0x100 + 'i'})), area + offset + 4) << "low 8 bits only";
        EXPECT_EQ(v0(call(strchr_vram, {area + offset, 'z'})), 0u);
        EXPECT_EQ(v0(call(strchr_vram, {area + offset, 0})), area + offset + 8);
    }
    mem.write_cstring(area, "");
    EXPECT_EQ(v0(call(strlen_vram, {area})), 0u);
}

TEST_F(Strings, StrcmpAlignedAlikeAndNot) {
    const struct {
        uint32_t a_offset, b_offset;
        const char *a, *b;
        int32_t result;
    } cases[] = {
        {0, 0, "blokko", "blokko", 0},
        {1, 1, "blokko", "blokko", 0},
        {0, 1, "blokko", "blokko", 0},
        {3, 2, "crucibles", "crucibles", 0},
        // Bytes compared one by one give the byte difference.
        {0, 1, "abcd", "abce", 'd' - 'e'},
        {1, 1, "ab", "ax", 'b' - 'x'},
        {2, 3, "ab", "abc", -'c'},
        {0, 1, "", "", 0},
        // Aligned words give the word difference, the bytes behind the first
        // string's terminator cleared in both.
        {0, 0, "abcd", "abce", (int32_t)(0x61626364u - 0x61626365u)},
        {0, 0, "ab", "ac", (int32_t)(0x61620000u - 0x61630000u)},
        {0, 0, "abcdefg", "abcdefgh", (int32_t)(0x65666700u - 0x65666768u)},
    };
    for (const auto& c : cases) {
        mem.fill(area, 0x100, 0xEE);
        mem.write_cstring(area + c.a_offset, c.a);
        mem.write_cstring(area + 0x80 + c.b_offset, c.b);
        int32_t result = (int32_t)v0(call(strcmp_vram, {area + c.a_offset, area + 0x80 + c.b_offset}));
        EXPECT_EQ(result, c.result) << c.a << " / " << c.b << " at " << c.a_offset << "," << c.b_offset;
    }
}

TEST_F(Strings, StrcpyWritesNothingBehindTheTerminator) {
    for (uint32_t from : {0u, 1u, 2u, 3u}) {
        for (uint32_t to : {0u, 1u, 3u}) {
            mem.fill(area, 0x100, 0xEE);
            mem.write_cstring(area + from, "zorvane");
            uint32_t destination = area + 0x80 + to;
            EXPECT_EQ(v0(call(strcpy_vram, {destination, area + from})), destination);
            EXPECT_EQ(mem.read_cstring(destination), "zorvane");
            EXPECT_EQ(mem.u8(destination + 8), 0xEE) << from << "," << to;
            EXPECT_EQ(mem.u8(destination - 1), 0xEE);
        }
    }
}

TEST_F(Strings, MemcpyCopiesForwardByteByByte) {
    mem.write_be_bytes(area + 1, numbered(10));
    EXPECT_EQ(v0(call(memcpy_vram, {area + 0x41, area + 1, 10})), area + 0x41);
    EXPECT_EQ(mem.read_be_bytes(area + 0x41, 10), numbered(10));
    // No overlap handling: copying one byte ahead repeats the first byte.
    call(memcpy_vram, {area + 2, area + 1, 5});
    EXPECT_EQ(mem.read_be_bytes(area + 1, 6), std::vector<uint8_t>(6, 1));
}

TEST_F(Strings, BzeroClearsExactlyItsLength) {
    for (uint32_t offset : {0u, 1u, 3u}) {
        for (int32_t length : {0, -5, 1, 11, 12, 13, 45, 70}) {
            mem.fill(area, 0x100, 0xEE);
            call(bzero_vram, {area + 0x10 + offset, (uint32_t)length});
            std::vector<uint8_t> expected(0x100, 0xEE);
            for (int32_t i = 0; i < length; i++) {
                expected[0x10 + offset + (uint32_t)i] = 0;
            }
            EXPECT_EQ(mem.read_be_bytes(area, 0x100), expected) << offset << "+" << length;
        }
    }
}

TEST_F(Strings, BcopyHandlesOverlapBothWays) {
    const struct {
        uint32_t source, destination, length;
    } cases[] = {
        {0x10, 0x14, 40}, {0x14, 0x10, 40}, // overlapping, aligned alike
        {0x10, 0x13, 40}, {0x13, 0x10, 40}, // overlapping, aligned differently
        {0x11, 0x15, 9},  {0x15, 0x11, 9},  // short
        {0x10, 0x80, 64}, {0x81, 0x11, 33}, // apart
        {0x10, 0x10, 20}, {0x10, 0x20, 0},  // nothing to do
    };
    for (const auto& c : cases) {
        mem.fill(area, 0x100, 0xEE);
        std::vector<uint8_t> source = numbered(c.length, 0x40);
        mem.write_be_bytes(area + c.source, source);
        std::vector<uint8_t> expected = mem.read_be_bytes(area, 0x100);
        std::copy(source.begin(), source.end(), expected.begin() + c.destination);
        EXPECT_EQ(v0(call(bcopy_vram, {area + c.source, area + c.destination, c.length})), area + c.destination);
        EXPECT_EQ(mem.read_be_bytes(area, 0x100), expected) << c.source << "->" << c.destination;
    }
}

TEST_F(Strings, BcmpIsZeroOrOne) {
    for (uint32_t length : {5u, 16u, 40u}) {
        for (uint32_t offset : {0u, 1u}) {
            mem.write_be_bytes(area + offset, numbered(length));
            mem.write_be_bytes(area + 0x80 + offset, numbered(length));
            EXPECT_EQ(v0(call(bcmp_vram, {area + offset, area + 0x80 + offset, length})), 0u);
            mem.set_u8(area + 0x80 + offset + length - 1, 0);
            EXPECT_EQ(v0(call(bcmp_vram, {area + offset, area + 0x80 + offset, length})), 1u);
            EXPECT_EQ(v0(call(bcmp_vram, {area + offset, area + 0x80 + offset, length - 1})), 0u);
        }
    }
}

} // namespace
