// Reads a listing made by the GNU disassembler (objdump -d) into one record per
// instruction word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zbc::test {

struct GoldenLine {
    uint32_t address;
    uint32_t word;
    std::string mnemonic;
    std::string operands;
};

std::vector<GoldenLine> read_golden_listing(const std::string& path);

// The text of a branch or jump target as the disassembler wrote it (the last
// operand, "1c <start+0x1c>"), and the address it names.
std::string golden_target_text(const GoldenLine& line);
uint32_t golden_target_address(const GoldenLine& line);

// "c0", "c1" and ".word" are the disassembler's names for words it cannot
// decode.
bool golden_is_unknown(const GoldenLine& line);

} // namespace zbc::test
