// A reference MIPS interpreter for tests, written from the operation tables
// (what each instruction reads, computes and writes) and kept apart from the
// live generator: it models guest memory as plain big-endian bytes and the
// FPU's odd-register word view by the FR bit, so a fault in the generator's
// byte order or register views shows as a mismatch.
#pragma once

#include <cstdint>
#include <vector>

#include "mips_encoding.h"

namespace zbc::test {

struct MipsState {
    uint64_t gpr[32] = {};
    uint64_t fpr[32] = {}; // whole cells; the single view is the low word
    uint64_t hi = 0, lo = 0;
    bool condition = false; // the FPU condition signal
    bool fr = false;        // odd word views: low word of their own cell when set, else high word of the even one
    uint32_t memory_vram = 0;
    std::vector<uint8_t> memory; // guest bytes in guest (big-endian) order from memory_vram on
};

// Runs functions[0] from its first instruction until its `jr ra` (and delay
// slot). A taken linking branch calls functions[1], which must end in
// `jr ra` too. The link register is not written: translated calls do not
// keep return addresses. ctc1 and cfc1 set and read the host thread's
// rounding mode. An access outside the memory window throws.
void interpret(MipsState& state, const std::vector<std::vector<MipsInstr>>& functions);

// Runs a whole program held in the memory window as a call to `entry`: the
// words are decoded from the window, jumps and calls go by address and write
// their link registers as the hardware does, and the run ends when the code
// returns to the address the call started with in ra. Returns the count of
// instructions run, delay slots included. A word that is no known
// instruction, or code or data outside the window, throws. Code is decoded
// once, so the program must not write its own instructions.
uint64_t interpret_program(MipsState& state, uint32_t entry);

// The return address interpret_program starts with: outside any window.
constexpr uint32_t program_return_address = 0xFFFFFFF0;

} // namespace zbc::test
