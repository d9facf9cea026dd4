#include <random>
#include <set>

#include <gtest/gtest.h>

#include "guest_call.h"
#include "guest_memory_fixture.h"
#include "recomp/heap.h"
#include "recomp/sections.h"

namespace {

using recomp::HeapInstance;
using zbc::test::GuestTest;

// Walks the address chain and the bins and checks every invariant of the heap.
void check_invariants(const HeapInstance* heap) {
    const recomp::HeapDiagnostics& d = heap->diagnostics;
    ASSERT_GE(d.capacity, 32u);
    ASSERT_EQ(d.capacity % 32, 0u);
    ASSERT_LE(d.allocated, d.peak_allocated);
    ASSERT_LE(d.peak_allocated, d.capacity);

    std::set<uint32_t> free_in_chain;
    uint32_t offset = recomp::heap_first_fragment;
    uint32_t prev = 0;
    uint64_t covered = 0;
    uint64_t used_total = 0;
    bool prev_free = false;
    while (offset != 0) {
        recomp::HeapFragment f = recomp::read_heap_fragment(heap, offset);
        ASSERT_EQ(f.prev, prev) << "at " << offset;
        ASSERT_EQ(f.size % 32, 0u);
        ASSERT_GE(f.size, 32u);
        ASSERT_EQ(offset % 16, 0u);
        if (f.next != 0) {
            ASSERT_EQ(f.next, offset + f.size);
        }
        ASSERT_FALSE(prev_free && !f.used) << "two free neighbours at " << offset;
        prev_free = !f.used;
        if (f.used) {
            used_total += f.size;
        } else {
            free_in_chain.insert(offset);
        }
        covered += f.size;
        prev = offset;
        offset = f.next;
    }
    ASSERT_EQ(covered, d.capacity) << "fragments tile the arena";
    ASSERT_EQ(used_total, d.allocated);

    std::set<uint32_t> free_in_bins;
    for (uint32_t bin = 0; bin < recomp::heap_bin_count; bin++) {
        ASSERT_EQ((heap->non_empty_bins >> bin) & 1, heap->bins[bin] != 0 ? 1u : 0u) << "mask bit " << bin;
        uint32_t prev_free_offset = 0;
        for (uint32_t o = heap->bins[bin]; o != 0;) {
            recomp::HeapFragment f = recomp::read_heap_fragment(heap, o);
            ASSERT_FALSE(f.used);
            ASSERT_EQ(recomp::heap_bin_for_size(f.size), bin);
            ASSERT_EQ(f.prev_free, prev_free_offset);
            ASSERT_TRUE(free_in_bins.insert(o).second);
            prev_free_offset = o;
            o = f.next_free;
        }
    }
    ASSERT_EQ(free_in_bins, free_in_chain);
}

class ModHeap : public GuestTest {
protected:
    static constexpr uint32_t arena_vram = 0x80100000;
    HeapInstance* make(uint32_t size) { return recomp::mod_heap_init(recomp::guest_host_address(rdram(), arena_vram), size); }
    uint32_t fragment_size_of(HeapInstance* heap, void* block) {
        uint32_t offset = (uint32_t)(static_cast<uint8_t*>(block) - reinterpret_cast<uint8_t*>(heap)) - 16;
        return recomp::read_heap_fragment(heap, offset).size;
    }
};

TEST_F(ModHeap, RecompHeapAtTheBootAddress) {
    ASSERT_TRUE(recomp::init_recomp_heap(rdram(), 0x81000000));
    HeapInstance* heap = recomp::recomp_heap_instance(rdram());
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->diagnostics.capacity, 0x1EFFFF60u);
    EXPECT_EQ(heap->non_empty_bins, 1u << 23);
    EXPECT_EQ(heap->bins[23], 160u);

    recomp_context ctx = zbc::test::call_function(rdram(), recomp_alloc, {100});
    EXPECT_EQ(ctx.r2, (gpr)(int64_t)(int32_t)0x810000B0);
    EXPECT_EQ(heap->diagnostics.allocated, 128u);
    check_invariants(heap);
}

TEST_F(ModHeap, UnalignedStartIsRoundedUp) {
    ASSERT_TRUE(recomp::init_recomp_heap(rdram(), 0x81000001));
    recomp_context ctx = zbc::test::call_function(rdram(), recomp_alloc, {16});
    EXPECT_EQ(ctx.r2, (gpr)(int64_t)(int32_t)(0x81000010 + 176));
}

TEST_F(ModHeap, AllocZeroReturnsZeroAndChangesNothing) {
    ASSERT_TRUE(recomp::init_recomp_heap(rdram(), 0x81000000));
    HeapInstance* heap = recomp::recomp_heap_instance(rdram());
    recomp::HeapDiagnostics before = heap->diagnostics;
    EXPECT_EQ(zbc::test::call_function(rdram(), recomp_alloc, {0}).r2, 0u);
    EXPECT_EQ(std::memcmp(&before, &heap->diagnostics, sizeof(before)), 0);
}

TEST_F(ModHeap, FreeOfZeroDoesNothing) {
    ASSERT_TRUE(recomp::init_recomp_heap(rdram(), 0x81000000));
    HeapInstance* heap = recomp::recomp_heap_instance(rdram());
    zbc::test::call_function(rdram(), recomp_alloc, {64});
    recomp::HeapDiagnostics before = heap->diagnostics;
    zbc::test::call_function(rdram(), recomp_free, {0});
    EXPECT_EQ(std::memcmp(&before, &heap->diagnostics, sizeof(before)), 0);
    check_invariants(heap);
}

TEST_F(ModHeap, RequestsRoundToPowerOfTwoFragments) {
    HeapInstance* heap = make(0x10000);
    ASSERT_NE(heap, nullptr);
    struct Case {
        uint32_t amount, fragment;
    };
    for (Case c : {Case{1, 32}, Case{16, 32}, Case{17, 64}, Case{48, 64}, Case{49, 128}, Case{1000, 1024}}) {
        void* block = recomp::mod_heap_alloc(heap, c.amount);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        EXPECT_EQ(fragment_size_of(heap, block), c.fragment) << c.amount;
    }
    check_invariants(heap);
}

TEST_F(ModHeap, FreeingOutsideInThenTheMiddleLeavesOneFragment) {
    HeapInstance* heap = make(0x10000);
    void* a = recomp::mod_heap_alloc(heap, 100);
    void* b = recomp::mod_heap_alloc(heap, 200);
    void* c = recomp::mod_heap_alloc(heap, 300);
    EXPECT_TRUE(recomp::mod_heap_free(heap, a));
    EXPECT_TRUE(recomp::mod_heap_free(heap, c));
    check_invariants(heap);
    EXPECT_TRUE(recomp::mod_heap_free(heap, b));
    check_invariants(heap);
    recomp::HeapFragment whole = recomp::read_heap_fragment(heap, 160);
    EXPECT_EQ(whole.size, heap->diagnostics.capacity);
    EXPECT_EQ(whole.next, 0u);
    EXPECT_EQ(heap->diagnostics.allocated, 0u);
    EXPECT_EQ(heap->diagnostics.peak_allocated, 128u + 256u + 512u);
}

TEST_F(ModHeap, EachNeighbourCaseCoalesces) {
    struct Case {
        const char* name;
        std::vector<int> free_order;
    };
    for (const Case& c : {Case{"prev joins", {0, 1}}, Case{"next joins", {1, 0}}, Case{"both join", {0, 2, 1}},
                          Case{"neither", {1}}}) {
        HeapInstance* heap = make(0x10000);
        void* blocks[4];
        for (void*& block : blocks) {
            block = recomp::mod_heap_alloc(heap, 40);
        }
        for (int i : c.free_order) {
            EXPECT_TRUE(recomp::mod_heap_free(heap, blocks[i])) << c.name;
            check_invariants(heap);
        }
    }
}

TEST_F(ModHeap, ExhaustionAndOverlargeRequestsFail) {
    HeapInstance* heap = make(160 + 256);
    EXPECT_EQ(heap->diagnostics.capacity, 256u);
    EXPECT_EQ(recomp::mod_heap_alloc(heap, 241), nullptr);
    EXPECT_EQ(heap->diagnostics.out_of_memory_count, 1u);
    EXPECT_EQ(heap->diagnostics.peak_request_size, 241u);
    void* whole = recomp::mod_heap_alloc(heap, 240);
    EXPECT_NE(whole, nullptr);
    EXPECT_EQ(recomp::mod_heap_alloc(heap, 1), nullptr);
    EXPECT_EQ(heap->diagnostics.out_of_memory_count, 2u);
    EXPECT_EQ(recomp::mod_heap_alloc(heap, 0xFFFFFFFF), nullptr);
    check_invariants(heap);
}

TEST_F(ModHeap, UnusableArenasAreRefusedUntouched) {
    uint8_t* arena = recomp::guest_host_address(rdram(), arena_vram);
    std::memset(arena, 0xAB, 256);
    EXPECT_EQ(recomp::mod_heap_init(nullptr, 4096), nullptr);
    EXPECT_EQ(recomp::mod_heap_init(arena + 8, 4096), nullptr);
    EXPECT_EQ(recomp::mod_heap_init(arena, 191), nullptr);
    for (int i = 0; i < 256; i++) {
        ASSERT_EQ(arena[i], 0xAB);
    }
    EXPECT_NE(recomp::mod_heap_init(arena, 192), nullptr);
}

TEST_F(ModHeap, CapacityIsCappedAtTwoGigabytesAndRoundedDown) {
    // The cap needs no real memory: only the first fragment's header is written.
    HeapInstance* heap = make(0xFFFFFFF0);
    EXPECT_EQ(heap->diagnostics.capacity, 0x80000000u);
    heap = make(160 + 100);
    EXPECT_EQ(heap->diagnostics.capacity, 96u);
}

TEST_F(ModHeap, ModCodeFillingGuestMemoryLeavesNoHeap) {
    for (uint32_t start : {0xA0000000u, 0x9FFFFFF0u, 0xA0001000u, 0x70000000u}) {
        EXPECT_FALSE(recomp::init_recomp_heap(rdram(), start)) << std::hex << start;
        EXPECT_EQ(recomp::recomp_heap_instance(rdram()), nullptr);
        EXPECT_EQ(zbc::test::call_function(rdram(), recomp_alloc, {16}).r2, 0u);
    }
    // Right at the smallest usable arena.
    EXPECT_TRUE(recomp::init_recomp_heap(rdram(), 0xA0000000u - 192));
}

TEST_F(ModHeap, FreeingWhatIsNotALiveBlockIsIgnored) {
    ASSERT_TRUE(recomp::init_recomp_heap(rdram(), 0x81000000));
    HeapInstance* heap = recomp::recomp_heap_instance(rdram());
    uint32_t a = (uint32_t)zbc::test::call_function(rdram(), recomp_alloc, {100}).r2;
    uint32_t b = (uint32_t)zbc::test::call_function(rdram(), recomp_alloc, {100}).r2;
    zbc::test::call_function(rdram(), recomp_free, {a});
    recomp::HeapDiagnostics before = heap->diagnostics;

    ::testing::internal::CaptureStderr();
    for (uint32_t bad : {a, b + 16, b + 4, 0x80000400u, 0x81000000u, 0x9FFFFFF0u, 0x12345678u}) {
        zbc::test::call_function(rdram(), recomp_free, {bad});
        check_invariants(heap);
    }
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::memcmp(&before, &heap->diagnostics, sizeof(before)), 0);
    EXPECT_NE(log.find("[WARN] recomp_free: 0x810000B0 is not a live block"), std::string::npos) << log;
    // The heap still works.
    zbc::test::call_function(rdram(), recomp_free, {b});
    check_invariants(heap);
    EXPECT_EQ(heap->diagnostics.allocated, 0u);
}

TEST_F(ModHeap, RandomisedRunKeepsTheInvariants) {
    HeapInstance* heap = make(1 << 20);
    std::mt19937 rng(1234);
    std::vector<void*> live;
    for (int step = 0; step < 3000; step++) {
        if (live.empty() || rng() % 3 != 0) {
            uint32_t amount = rng() % 4 == 0 ? rng() % 40000 : rng() % 300;
            void* block = recomp::mod_heap_alloc(heap, amount);
            if (block != nullptr) {
                std::memset(block, 0x5A, amount);
                live.push_back(block);
            }
        } else {
            size_t index = rng() % live.size();
            ASSERT_TRUE(recomp::mod_heap_free(heap, live[index]));
            live.erase(live.begin() + (long)index);
        }
        check_invariants(heap);
        if (HasFatalFailure()) {
            FAIL() << "at step " << step;
        }
    }
}

TEST_F(ModHeap, ExportsAreRegisteredByName) {
    recomp::register_heap_exports();
    EXPECT_EQ(recomp::find_base_export("recomp_alloc"), recomp_alloc);
    EXPECT_EQ(recomp::find_base_export("recomp_free"), recomp_free);
}

} // namespace
