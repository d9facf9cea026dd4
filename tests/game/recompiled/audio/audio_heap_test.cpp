// The audio heap, the intrusive lists and the byte copy.
#include <gtest/gtest.h>

#include "death.h"
#include "game_fixture.h"

namespace {

using namespace zbc::test;

constexpr uint32_t heap_init = 0x80065570, heap_alloc = 0x800655B0;
constexpr uint32_t list_insert = 0x8006551C, list_remove = 0x8006553C;
constexpr uint32_t copy_bytes = 0x80065600, check_report = 0x800621E0;

constexpr uint32_t heap = 0x80100000;
constexpr uint32_t region = 0x80200000;

class AudioHeap : public GameTest {
protected:
    uint32_t alloc(uint32_t count, uint32_t size) {
        return v0(call(heap_alloc, {0, 0, heap, count, size}));
    }
    uint32_t base() const { return mem.u32(heap + 0); }
    uint32_t cur() const { return mem.u32(heap + 4); }
};

TEST_F(AudioHeap, InitOnABoundaryStartsThere) {
    mem.set_u32(heap + 12, 0x5555);
    call(heap_init, {heap, region, 0x1000});
    EXPECT_EQ(base(), region);
    EXPECT_EQ(cur(), region);
    EXPECT_EQ(mem.u32(heap + 8), 0x1000u);
    EXPECT_EQ(mem.u32(heap + 12), 0u);
}

TEST_F(AudioHeap, InitOffABoundaryMovesUpAndKeepsTheLength) {
    call(heap_init, {heap, region + 8, 0x1000});
    EXPECT_EQ(base(), region + 8 + 8);
    EXPECT_EQ(cur(), region + 16);
    EXPECT_EQ(mem.u32(heap + 8), 0x1000u);
    EXPECT_EQ(mem.u32(heap + 12), 0u);
    // The end lies past the region given: a request up to base + len fits.
    EXPECT_EQ(alloc(1, 0x1000), region + 16);
}

struct AllocCase {
    const char* name;
    uint32_t count, size;
    uint32_t advance;
};

class AllocSizes : public AudioHeap, public testing::WithParamInterface<AllocCase> {};

TEST_P(AllocSizes, RoundUpToSixteen) {
    call(heap_init, {heap, region, 0x1000});
    mem.set_u32(heap + 4, region + 0x40);
    EXPECT_EQ(alloc(GetParam().count, GetParam().size), region + 0x40);
    EXPECT_EQ(cur(), region + 0x40 + GetParam().advance);
}

INSTANTIATE_TEST_SUITE_P(Requests, AllocSizes,
                         testing::Values(AllocCase{"ZeroCount", 0, 100, 0}, AllocCase{"ZeroSize", 5, 0, 0},
                                         AllocCase{"OneByte", 1, 1, 16}, AllocCase{"SixteenBytes", 1, 16, 16},
                                         AllocCase{"SeventeenBytes", 1, 17, 32},
                                         AllocCase{"CountTimesSize", 3, 20, 64}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioHeap, ARequestEndingAtTheEndFitsAndOneMoreFails) {
    call(heap_init, {heap, region, 0x100});
    EXPECT_EQ(alloc(1, 0xF0), region);
    EXPECT_EQ(alloc(1, 0x11), 0u);
    EXPECT_EQ(cur(), region + 0xF0);
    EXPECT_EQ(alloc(1, 0x10), region + 0xF0);
    EXPECT_EQ(cur(), region + 0x100);
    EXPECT_EQ(alloc(1, 1), 0u);
    EXPECT_EQ(mem.u32(heap + 12), 0u);
}

TEST_F(AudioHeap, TheByteCountWrapsAtThirtyTwoBits) {
    call(heap_init, {heap, region, 0x100});
    // 0x10000001 x 16 wraps to 16: the console's product.
    EXPECT_EQ(alloc(0x10000001, 16), region);
    EXPECT_EQ(cur(), region + 16);
}

class AudioList : public GameTest {
protected:
    static constexpr uint32_t head = 0x80110000, a = 0x80110010, b = 0x80110020, c = 0x80110030;
    uint32_t next(uint32_t node) const { return mem.u32(node); }
    uint32_t prev(uint32_t node) const { return mem.u32(node + 4); }
};

TEST_F(AudioList, InsertAfterTheLastNodeEndsTheList) {
    call(list_insert, {a, head});
    mem.set_u32(c, 0xDEAD);
    mem.set_u32(c + 4, 0xBEEF);
    call(list_insert, {b, a});
    EXPECT_EQ(next(head), a);
    EXPECT_EQ(next(a), b);
    EXPECT_EQ(prev(b), a);
    EXPECT_EQ(next(b), 0u);
    EXPECT_EQ(next(c), 0xDEADu);
    EXPECT_EQ(prev(c), 0xBEEFu);
}

TEST_F(AudioList, InsertInTheMiddleLinksBothNeighbours) {
    call(list_insert, {a, head});
    call(list_insert, {b, head});
    EXPECT_EQ(next(head), b);
    EXPECT_EQ(prev(b), head);
    EXPECT_EQ(next(b), a);
    EXPECT_EQ(prev(a), b);
}

TEST_F(AudioList, RemovingTheFirstElementRelinksHeadAndSecond) {
    call(list_insert, {b, head});
    call(list_insert, {a, head});
    call(list_remove, {a});
    EXPECT_EQ(next(head), b);
    EXPECT_EQ(prev(b), head);
    // The removed node keeps its links.
    EXPECT_EQ(next(a), b);
    EXPECT_EQ(prev(a), head);
}

TEST_F(AudioList, RemovingAnUnlinkedNodeChangesNothing) {
    mem.fill(0x80110000, 0x40, 0x77);
    mem.set_u32(a, 0);
    mem.set_u32(a + 4, 0);
    auto before = mem.read_be_bytes(0x80110000, 0x40);
    call(list_remove, {a});
    EXPECT_EQ(mem.read_be_bytes(0x80110000, 0x40), before);
}

class AudioCopy : public GameTest {};

TEST_F(AudioCopy, CopiesBytesInOrder) {
    mem.write_be_bytes(0x80120001, {1, 2, 3, 4, 5});
    call(copy_bytes, {0x80120001, 0x80120103, 5});
    EXPECT_EQ(mem.read_be_bytes(0x80120103, 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST_F(AudioCopy, OverlapUpwardRepeatsTheLeadingBytes) {
    mem.write_be_bytes(0x80120000, {1, 2, 3, 4, 5, 6});
    call(copy_bytes, {0x80120000, 0x80120002, 4});
    EXPECT_EQ(mem.read_be_bytes(0x80120000, 6), (std::vector<uint8_t>{1, 2, 1, 2, 1, 2}));
}

TEST_F(AudioCopy, ZeroOrNegativeCountsCopyNothing) {
    mem.write_be_bytes(0x80120000, {9, 9});
    for (uint32_t n : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        call(copy_bytes, {0x80120000, 0x80120010, n});
    }
    EXPECT_EQ(mem.read_be_bytes(0x80120010, 2), (std::vector<uint8_t>{0, 0}));
}

using AudioCopyDeathTest = AudioCopy;

TEST_F(AudioCopyDeathTest, ACopyLeavingGuestMemoryIsRefusedBeforeAnyByteMoves) {
    EXPECT_EXIT(call(copy_bytes, {0x9FFFFFF0, 0x80120000, 0x20}), testing::ExitedWithCode(1),
                fatal_error_pattern("[audio] guest address 0x9FFFFFF0 lies outside guest memory", "checked",
                                    "audio_records.h"));
}

TEST_F(AudioCopyDeathTest, AListNodeOutsideGuestMemoryEndsWithAMessage) {
    EXPECT_EXIT(call(list_insert, {0x80110000, 0x00000010}), testing::ExitedWithCode(1),
                fatal_error_pattern("[audio] guest address 0x00000010 lies outside guest memory", "checked",
                                    "audio_records.h"));
}

TEST_F(AudioCopy, TheCheckReportChangesNothing) {
    recomp_context before = patterned_context();
    recomp_context after = before;
    find_function_for_vram((int32_t)check_report)(rdram(), &after);
    EXPECT_EQ(std::memcmp(&before, &after, offsetof(recomp_context, f_odd)), 0);
}

} // namespace
