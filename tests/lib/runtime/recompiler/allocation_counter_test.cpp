// The counting allocator must stand in for every form of operator new: a form
// it leaves out goes uncounted, and its blocks come from an allocator whose
// delete is not the one that releases them.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <ostream>
#include <thread>

#include "allocation_counter.h"

namespace {

struct AllocationForm {
    const char* name;
    std::function<void*(size_t)> allocate;
    std::function<void(void*, size_t)> release;
    bool nothrow;
    size_t alignment = 1;
};

constexpr std::align_val_t page_alignment{4096};

const AllocationForm allocation_forms[] = {
    {"Single", [](size_t n) { return ::operator new(n); }, [](void* p, size_t) { ::operator delete(p); }, false},
    {"Array", [](size_t n) { return ::operator new[](n); }, [](void* p, size_t) { ::operator delete[](p); }, false},
    {"SizedDelete", [](size_t n) { return ::operator new(n); }, [](void* p, size_t n) { ::operator delete(p, n); },
     false},
    {"SizedArrayDelete", [](size_t n) { return ::operator new[](n); },
     [](void* p, size_t n) { ::operator delete[](p, n); }, false},
    {"Nothrow", [](size_t n) { return ::operator new(n, std::nothrow); },
     [](void* p, size_t) { ::operator delete(p, std::nothrow); }, true},
    {"NothrowArray", [](size_t n) { return ::operator new[](n, std::nothrow); },
     [](void* p, size_t) { ::operator delete[](p, std::nothrow); }, true},
    {"Aligned", [](size_t n) { return ::operator new(n, page_alignment); },
     [](void* p, size_t n) { ::operator delete(p, n, page_alignment); }, false, 4096},
    {"AlignedArray", [](size_t n) { return ::operator new[](n, page_alignment); },
     [](void* p, size_t) { ::operator delete[](p, page_alignment); }, false, 4096},
    {"AlignedNothrow", [](size_t n) { return ::operator new(n, page_alignment, std::nothrow); },
     [](void* p, size_t) { ::operator delete(p, page_alignment, std::nothrow); }, true, 4096},
    {"AlignedNothrowArray", [](size_t n) { return ::operator new[](n, page_alignment, std::nothrow); },
     [](void* p, size_t n) { ::operator delete[](p, n, page_alignment); }, true, 4096},
};

void PrintTo(const AllocationForm& form, std::ostream* out) { *out << form.name; }

class EveryAllocationForm : public testing::TestWithParam<AllocationForm> {};

TEST_P(EveryAllocationForm, IsCountedAndFailsWhenTold) {
    const AllocationForm& form = GetParam();
    constexpr size_t size = 12345;
    zbc::test::start_counting_allocations();
    void* block = form.allocate(size);
    const size_t total = zbc::test::total_allocated_since_start();
    const size_t largest = zbc::test::stop_counting_allocations();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % form.alignment, 0u);
    form.release(block, size);
    EXPECT_EQ(total, size);
    EXPECT_EQ(largest, size);

    zbc::test::fail_allocation(0);
    zbc::test::start_counting_allocations();
    void* failed = nullptr;
    bool threw = false;
    try {
        failed = form.allocate(size);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    zbc::test::stop_counting_allocations();
    zbc::test::fail_allocation(std::nullopt);
    if (failed != nullptr) {
        form.release(failed, size);
    }
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(threw, !form.nothrow);
}

INSTANTIATE_TEST_SUITE_P(Forms, EveryAllocationForm, testing::ValuesIn(allocation_forms),
                         [](const testing::TestParamInfo<AllocationForm>& info) { return info.param.name; });

// Another thread's allocations count in the total but not in the counting
// thread's own, and the largest of them is kept whichever thread made it.
TEST(AllocationCounter, TellsTheCountingThreadsAllocationsFromOtherThreads) {
    std::atomic<int> step{0};
    std::thread other([&step] {
        while (step.load() != 1) {
            std::this_thread::yield();
        }
        for (int i = 0; i < 3; i++) {
            ::operator delete(::operator new(4000));
        }
        step = 2;
    });
    zbc::test::start_counting_allocations();
    // A new-expression paired with its delete may be left out by an optimising
    // compiler; a call of the allocation function itself may not.
    ::operator delete(::operator new(sizeof(int)));
    step = 1;
    while (step.load() != 2) {
        std::this_thread::yield();
    }
    const size_t mine = zbc::test::allocations_on_this_thread_since_start();
    const size_t all = zbc::test::allocations_since_start();
    const size_t largest = zbc::test::stop_counting_allocations();
    other.join();
    EXPECT_EQ(mine, 1u);
    EXPECT_EQ(all, 4u);
    EXPECT_EQ(largest, 4000u);
}

} // namespace
