// Small mod symbol files for tests: a raw builder for files of any shape, and
// one Context that uses every kind of record, with its code image.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "recompiler/context.h"

namespace zbc::test {

struct SymbolFileCounts {
    uint32_t sections = 0;
    uint32_t dependencies = 0;
    uint32_t imports = 0;
    uint32_t dependency_events = 0;
    uint32_t replacements = 0;
    uint32_t exports = 0;
    uint32_t callbacks = 0;
    uint32_t provided_events = 0;
    uint32_t hooks = 0;
};

struct SymbolFileShape {
    SymbolFileCounts counts{};
    std::string_view strings{};            // padded with zeros to a multiple of 4
    std::vector<uint32_t> body{};          // every word after the string data
    std::optional<uint32_t> string_size{}; // stored instead of the padded size
    uint32_t version = 1;
};

// The file bytes: magic, version, counts, string data, body words.
std::vector<uint8_t> symbol_file(const SymbolFileShape& shape);

// A section header record: flags, ROM address, vram, size, zero-fill size and
// the function and relocation counts.
std::vector<uint32_t> section_header(uint32_t flags, uint32_t rom, uint32_t vram, uint32_t size,
                                     uint32_t function_count, uint32_t reloc_count);

std::vector<uint32_t> operator+(std::vector<uint32_t> a, const std::vector<uint32_t>& b);

// Two sections, three functions, relocations of every target kind, two
// dependencies with an import and an event each, a replacement, two exports,
// a callback, two provided events and a hook.
Recompiler::Context sample_context();
std::vector<uint8_t> sample_code_image();
// The base game's sections as the sample's reference relocations name them.
std::unordered_map<uint32_t, uint16_t> sample_base_sections();

} // namespace zbc::test
