// The translated audio microcode's entry, whose type is the runtime's
// recomp::RspUcodeFunc, and its exit reasons.
#pragma once

#include <cstdint>

#include "recomp/rsp_dmem.h"

namespace rsp {
// The whole command list ran.
constexpr int exit_task_done = 1;
// A dispatch or return reached an address that is not an entry point.
constexpr int exit_unhandled_jump = 3;
} // namespace rsp

// The game's audio microcode. Runs the command list named by the OSTask copy
// at DMEM 0xFC0; only the SP Task Thread calls it, one task at a time.
int aspMain(uint8_t* rdram, uint32_t ucode_addr);
