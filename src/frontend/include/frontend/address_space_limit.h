// The address-space limit (ulimit -v) and what the program maps in play.
#pragma once

#include <cstdint>

namespace zbc {

// The address space the program takes in play, at most, with this many
// processors to run on: the game's memory (a reservation of 4 GiB), the
// renderer's device memory, which the CPU Vulkan driver maps as well, the
// program's and its libraries' code and heaps, and for each processor the
// driver's thread and its stack and a heap arena of the C library.
uint64_t program_address_space_need(unsigned processors);

// The processors this process may run on, as the driver counts them.
unsigned processors_to_run_on();

// Called before any thread starts. Raises a soft limit below the program's
// need to the hard limit, as programs do for their open-files limit. False,
// with one line on standard error naming the limit and the need, when the
// hard limit is below the need too: the program must end then, for in play a
// thread would find no room for its stack, or the Vulkan driver none for its
// mappings, which it does not survive.
bool make_room_for_the_programs_address_space(unsigned processors = processors_to_run_on());

} // namespace zbc
