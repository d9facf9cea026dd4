// Hand-assembled MIPS functions for the walker and jump-table tests. Each
// fixture is a .s file that the build assembles with the GNU assembler and
// links at 0x80000000; the test reads the raw code image and the symbol
// listing back into a Context of one relocatable section.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "recompiler/context.h"

namespace zbc::test {

constexpr uint32_t fixture_vram = 0x80000000;

struct MipsFixture {
    Recompiler::Context context;
    // Every symbol of the listing: functions (those with a size) and labels.
    std::map<std::string, uint32_t> symbols;

    // The index of a function, by name; fails the test when there is none.
    size_t function(const std::string& name) const;
    // The address of a symbol, by name; fails the test when there is none.
    uint32_t address(const std::string& name) const;
};

// Loads fixture <name> (built from fixtures/<name>.s). The decoder is set up
// the way the recompiler reads code.
MipsFixture load_mips_fixture(const std::string& name);

} // namespace zbc::test
