// What the RSP task runner needs of the translated audio microcode: the data
// memory it fills before each task and the microcode's entry, whose type is
// the runtime's recomp::RspUcodeFunc.
#pragma once

#include <cstdint>

// The RSP's 4 KiB data memory, one per process. Stored like guest memory:
// 32-bit words in host order, so DMEM byte a lives at index (a XOR 3).
alignas(16) extern uint8_t rsp_dmem[0x1000];

namespace rsp {
// The whole command list ran.
constexpr int exit_task_done = 1;
// A dispatch or return reached an address that is not an entry point.
constexpr int exit_unhandled_jump = 3;
} // namespace rsp

// The game's audio microcode. Runs the command list named by the OSTask copy
// at DMEM 0xFC0; only the SP Task Thread calls it, one task at a time.
int aspMain(uint8_t* rdram, uint32_t ucode_addr);
