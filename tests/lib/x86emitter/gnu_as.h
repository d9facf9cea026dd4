// Runs the GNU assembler over snippets of Intel-syntax assembly and returns
// the machine code of each: the reference encodings of the emitter's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zbc::test {

struct AssembledSnippets {
    std::string error; // empty on success: the assembler's complaint otherwise
    std::vector<std::vector<uint8_t>> code;
};

// Each snippet may hold several instructions separated by ';' or newlines, and
// numeric local labels ("1:", "jmp 1f") of its own.
AssembledSnippets assemble_with_gnu_as(const std::vector<std::string>& snippets);

} // namespace zbc::test
