// The game's one code section as the runtime loads it.
#pragma once

#include <cstdint>
#include <span>

#include "recomp/sections.h"

namespace zbc::game {

constexpr uint32_t code_section_rom = 0x1000;
constexpr uint32_t code_section_ram = 0x80000400;
constexpr uint32_t code_section_size = 0x6D290;

// Every translated game function and SDK replacement of the section, sorted by
// offset.
std::span<const recomp::FunctionEntry> code_section_functions();

// Hands the section table (one code section) and the overlay table (one entry,
// -1) to the runtime; the front end calls this once at start-up.
void register_section_table();

} // namespace zbc::game
