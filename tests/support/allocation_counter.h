// Allocations made through operator new between start and stop, by every
// thread or by the calling one: the largest single one and the total.
// Linking zbc_allocation_counter replaces every global form of operator new
// and delete in the executable (single and array, aligned, nothrow, sized).
// An allocation can also be made to fail, to show what the code under test
// does when memory runs out.
#pragma once

#include <cstddef>
#include <optional>

namespace zbc::test {

void start_counting_allocations();
size_t stop_counting_allocations();       // the largest single allocation
size_t total_allocated_since_start();     // every byte asked for since start

// While counting, allocation number n (from 0) fails: it throws
// std::bad_alloc, or gives null from a nothrow form. None fails once stopped
// or with no number.
void fail_allocation(std::optional<size_t> n);
size_t allocations_since_start();
// Those of the thread that started the count, while other threads go on with
// work of their own.
size_t allocations_on_this_thread_since_start();

} // namespace zbc::test
