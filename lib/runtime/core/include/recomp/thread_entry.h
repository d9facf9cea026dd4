#pragma once

#include <cstdint>

namespace recomp {

// Enters a guest thread's first function on the calling host thread with a
// fresh context: a0 = argument, sp = stack pointer. Throws
// std::bad_optional_access when no game is selected.
void run_thread_entry(uint8_t* rdram, int32_t entry_vram, int32_t stack_pointer, int32_t argument);

} // namespace recomp
