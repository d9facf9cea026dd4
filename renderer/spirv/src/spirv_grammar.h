// What the module graph and the specialiser need to know about opcodes:
// result flags and names from the SPIR-V headers, the supported set, where
// the id operands and the branch labels are, and how short an instruction
// may be before reading its fixed words would leave it.
#pragma once

#include <cstdint>
#include <cstring>

#include <spirv/unified1/spirv.hpp>

#include "spirv/spirv_shader.h"

namespace Prism {

// Words of a module's header: magic, version, generator, id bound, schema.
constexpr uint32_t spirvHeaderWords = 5;

struct SpirvResultFlags {
    bool hasResult;
    bool hasResultType;
};

SpirvResultFlags spirvResultFlags(uint32_t opcode);
// The opcode's name in the SPIR-V headers, or "Unknown".
const char* spirvOpcodeName(uint32_t opcode);
bool spirvOpcodeSupported(uint32_t opcode);
const SpirvShader::OperandLayout* spirvOperandLayout(uint32_t opcode);
// The fewest words an instruction of this opcode may have: its result type
// and id, and every fixed word that parsing or specialisation reads.
uint32_t spirvMinimumWordCount(uint32_t opcode);

inline bool spirvIsBranchOrMerge(uint32_t opcode) {
    return opcode == spv::OpLoopMerge || opcode == spv::OpSelectionMerge || opcode == spv::OpBranch ||
           opcode == spv::OpBranchConditional || opcode == spv::OpSwitch;
}

inline bool spirvIsTerminator(uint32_t opcode) {
    return opcode == spv::OpBranch || opcode == spv::OpBranchConditional || opcode == spv::OpSwitch ||
           opcode == spv::OpKill || opcode == spv::OpReturn || opcode == spv::OpReturnValue ||
           opcode == spv::OpUnreachable;
}

// Calls visit(word offset) for each id operand of the instruction at `words`
// of `wordCount` words, as its opcode's layout places them.
template <typename Visit>
void spirvForEachIdOperand(const uint32_t* words, uint32_t wordCount, Visit&& visit) {
    const SpirvShader::OperandLayout* layout = spirvOperandLayout(words[0] & 0xFFFFu);
    if (layout == nullptr) {
        return;
    }
    uint32_t word = layout->first;
    for (uint32_t visitIndex = 0; visitIndex < layout->count && word < wordCount; visitIndex++) {
        if (visitIndex == layout->skip) {
            if (layout->skipString) {
                // The string's nul is within the instruction or the string
                // runs to its end.
                const char* text = reinterpret_cast<const char*>(words + word);
                size_t length = strnlen(text, size_t(wordCount - word) * 4);
                word += uint32_t(length + 4) / 4;
            } else {
                word++;
            }
            continue;
        }
        visit(word);
        word += layout->step;
    }
}

// Calls visit(word offset) for each label a branch or merge instruction names.
template <typename Visit>
void spirvForEachLabel(const uint32_t* words, uint32_t wordCount, Visit&& visit) {
    switch (words[0] & 0xFFFFu) {
    case spv::OpLoopMerge:
        for (uint32_t word = 1; word <= 2 && word < wordCount; word++) {
            visit(word);
        }
        break;
    case spv::OpSelectionMerge:
    case spv::OpBranch:
        if (wordCount > 1) {
            visit(1);
        }
        break;
    case spv::OpBranchConditional:
        for (uint32_t word = 2; word <= 3 && word < wordCount; word++) {
            visit(word);
        }
        break;
    case spv::OpSwitch:
        // The default, then the label of each (literal, label) pair.
        for (uint32_t word = 2; word < wordCount; word += 2) {
            visit(word);
        }
        break;
    default:
        break;
    }
}

} // namespace Prism
