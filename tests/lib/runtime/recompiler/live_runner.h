// Translating hand-built MIPS functions live: the functions are laid out one
// after another in one relocatable section at 0x80000000, walked into one
// LiveGenerator and finished into one block of code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mips_encoding.h"
#include "recompiler/live_generator.h"

namespace zbc::test {

// A 32-bit result as the guest's 64-bit register holds it.
inline uint64_t sext32(uint64_t value) {
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
}

constexpr uint32_t live_functions_vram = 0x80000000;

// The vram of each function of the layout.
std::vector<uint32_t> function_addresses(const std::vector<std::vector<MipsInstr>>& functions);

// The functions encoded into one relocatable section at
// live_functions_vram, named live_test_0, live_test_1 and so on.
Recompiler::Context live_test_context(const std::vector<std::vector<MipsInstr>>& functions);

// Encodes, walks and finishes every function; the walk's messages are
// kept in `messages` when asked for. `output.good` tells whether the batch
// translated.
Recompiler::LiveGeneratorOutput translate_live(const std::vector<std::vector<MipsInstr>>& functions,
                                               const Recompiler::LiveGeneratorInputs& inputs = {},
                                               std::string* messages = nullptr);

// A register context with f_odd set for the FR mode.
void set_fr_mode(recomp_context& context, bool fr);

} // namespace zbc::test
