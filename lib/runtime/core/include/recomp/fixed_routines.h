// Trivial routines with the translated-function signature that the runtime
// keeps beside the translated code: no section entry or call refers to them.
// The memory-size one answers the console's 8 MiB, as the boot words do.
#pragma once

#include <cstdint>

#include "recomp.h"

namespace recomp {

inline constexpr uint32_t fixed_memory_size = 0x800000;

recomp_func_t fixed_do_nothing_0;
recomp_func_t fixed_do_nothing_1;
recomp_func_t fixed_return_0_0;
recomp_func_t fixed_return_0_1;
recomp_func_t fixed_return_0_2;
recomp_func_t fixed_return_0_3;
recomp_func_t fixed_return_0_4;
recomp_func_t fixed_return_1_0;
recomp_func_t fixed_return_1_1;
recomp_func_t fixed_return_memory_size;

} // namespace recomp
