// Finding the jump tables of a function: the compiled form of a switch, where
// the code loads a target from a table of words indexed by a scaled register
// and jumps to it with jr. One forward pass over the instructions in address
// order; branches are not followed and states are never merged.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "mipsdecoder/instruction.h"
#include "recompiler/context.h"

namespace Recompiler {

// What is known of the value in one general register or one stack slot. All
// zero means nothing is known.
struct RegisterTrackState {
    uint32_t lui_value;
    uint32_t addiu_immediate; // sign-extended, of one addiu after the lui
    uint32_t addu_vram;       // the addu that added the index register
    uint8_t addend_register;  // the register holding the scaled index
    uint32_t got_offset;      // zero-extended immediate of a load through $gp
    bool lui_valid;
    bool addiu_valid;
    bool addend_valid;
    bool got_offset_valid;
    uint32_t loaded_lw_vram;   // the lw that loaded a table entry
    uint32_t loaded_addu_vram; // carried over from the lw's base register
    uint32_t loaded_address;   // the table address; for a GOT access the lw's immediate
    uint8_t loaded_addend_register;
    bool loaded_valid;     // holds an entry of an absolute table
    bool got_loaded_valid; // holds an entry of a table reached through the GOT
};

struct JumpTable {
    uint32_t vram;
    uint32_t addend_register;
    uint32_t rom;
    uint32_t lw_vram;
    uint32_t addu_vram;
    uint32_t jr_vram;
    uint16_t section_index;
    std::optional<uint32_t> got_offset; // only for tables reached through the GOT
    std::vector<uint32_t> entries;      // target addresses in table order
};

struct FunctionAnalysis {
    std::vector<JumpTable> jump_tables; // by vram once the analysis succeeds
};

// Finds the tables of a function whose decoded instructions are given, one per
// code word. On failure prints why and returns false, leaving the records
// made so far in the analysis.
bool find_jump_tables(const Context& context, const Function& function,
                      const std::vector<mipsdecoder::Instruction>& instructions, FunctionAnalysis& analysis);

// Applies one instruction to the working state, possibly adding a table.
// False only for a misaligned or negative stack offset.
bool track_instruction(const mipsdecoder::Instruction& instruction, const Function& function,
                       FunctionAnalysis& analysis, std::array<RegisterTrackState, 32>& registers,
                       std::vector<RegisterTrackState>& stack, bool gp_defined);

} // namespace Recompiler
