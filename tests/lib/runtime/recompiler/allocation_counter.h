// The largest single allocation made through operator new between start and
// stop. Linking this file replaces the global operator new of the test binary.
#pragma once

#include <cstddef>

namespace zbc::test {

void start_counting_allocations();
size_t stop_counting_allocations();

} // namespace zbc::test
