#include "allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {

bool counting = false;
size_t largest_allocation = 0;
size_t total_allocated = 0;
size_t allocation_count = 0;
std::optional<size_t> failing_allocation;

} // namespace

// Kept apart from the tests so that no allocation of theirs is inlined against
// these definitions.
void* operator new(size_t size) {
    if (counting) {
        if (failing_allocation == allocation_count++) {
            throw std::bad_alloc();
        }
        if (size > largest_allocation) {
            largest_allocation = size;
        }
        total_allocated += size;
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }

namespace zbc::test {

void start_counting_allocations() {
    largest_allocation = 0;
    total_allocated = 0;
    allocation_count = 0;
    counting = true;
}

size_t stop_counting_allocations() {
    counting = false;
    return largest_allocation;
}

size_t total_allocated_since_start() { return total_allocated; }

void fail_allocation(std::optional<size_t> n) { failing_allocation = n; }

size_t allocations_since_start() { return allocation_count; }

} // namespace zbc::test
