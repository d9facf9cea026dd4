#include "allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {

bool counting = false;
size_t largest_allocation = 0;

} // namespace

// Kept apart from the tests so that no allocation of theirs is inlined against
// these definitions.
void* operator new(size_t size) {
    if (counting && size > largest_allocation) {
        largest_allocation = size;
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
    counting = true;
}

size_t stop_counting_allocations() {
    counting = false;
    return largest_allocation;
}

} // namespace zbc::test
