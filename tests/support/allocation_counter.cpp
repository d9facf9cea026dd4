#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Threads other than the one that counts allocate too.
std::atomic<bool> counting{false};
std::atomic<size_t> largest_allocation{0};
std::atomic<size_t> total_allocated{0};
std::atomic<size_t> allocation_count{0};
thread_local size_t thread_allocation_count = 0;
std::optional<size_t> failing_allocation;

// Every form of operator new comes here and every form of delete goes to
// free: a form left to the library (or to a sanitizer's runtime) would hand
// out blocks that one of ours releases, or the reverse.
void* allocate(size_t size, std::align_val_t alignment) {
    if (counting.load(std::memory_order_relaxed)) {
        thread_allocation_count++;
        if (failing_allocation == allocation_count.fetch_add(1, std::memory_order_relaxed)) {
            return nullptr;
        }
        size_t largest = largest_allocation.load(std::memory_order_relaxed);
        while (size > largest && !largest_allocation.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
        }
        total_allocated.fetch_add(size, std::memory_order_relaxed);
    }
    const size_t align = static_cast<size_t>(alignment);
    if (size == 0) {
        size = 1;
    }
    if (align <= alignof(std::max_align_t)) {
        return std::malloc(size);
    }
    void* block = nullptr;
    return posix_memalign(&block, align, size) == 0 ? block : nullptr;
}

void* allocate_or_throw(size_t size, std::align_val_t alignment) {
    if (void* block = allocate(size, alignment)) {
        return block;
    }
    throw std::bad_alloc();
}

constexpr std::align_val_t default_alignment{alignof(std::max_align_t)};

} // namespace

// Kept apart from the tests so that no allocation of theirs is inlined against
// these definitions.
void* operator new(size_t size) { return allocate_or_throw(size, default_alignment); }
void* operator new[](size_t size) { return allocate_or_throw(size, default_alignment); }
void* operator new(size_t size, std::align_val_t alignment) { return allocate_or_throw(size, alignment); }
void* operator new[](size_t size, std::align_val_t alignment) { return allocate_or_throw(size, alignment); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate(size, default_alignment); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate(size, default_alignment); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, alignment);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }

namespace zbc::test {

void start_counting_allocations() {
    largest_allocation = 0;
    total_allocated = 0;
    allocation_count = 0;
    thread_allocation_count = 0;
    counting = true;
}

size_t stop_counting_allocations() {
    counting = false;
    return largest_allocation;
}

size_t total_allocated_since_start() { return total_allocated; }

void fail_allocation(std::optional<size_t> n) { failing_allocation = n; }

size_t allocations_since_start() { return allocation_count; }

size_t allocations_on_this_thread_since_start() { return thread_allocation_count; }

} // namespace zbc::test
