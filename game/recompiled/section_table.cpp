#include "zbc/game/section_table.h"

#include <algorithm>
#include <vector>

#include "zbc/game/functions.h"

namespace zbc::game {

namespace {

std::vector<recomp::FunctionEntry> collect_functions() {
    std::vector<recomp::FunctionEntry> entries = {
#define ZBC_GAME_FUNCTION(vram, name, rom_size) {name, (vram) - code_section_ram, (rom_size)},
#include "zbc/game/all_functions.inc"
#undef ZBC_GAME_FUNCTION
#define ZBC_SDK_REPLACEMENT(vram, name) {name, (vram) - code_section_ram, 0},
#include "sdk_replacements.inc"
#undef ZBC_SDK_REPLACEMENT
    };
    // The lists are kept by area; the runtime and the mod system expect the
    // section's entries in address order.
    std::sort(entries.begin(), entries.end(),
              [](const recomp::FunctionEntry& a, const recomp::FunctionEntry& b) { return a.offset < b.offset; });
    return entries;
}

std::vector<recomp::FunctionEntry>& functions() {
    static std::vector<recomp::FunctionEntry> entries = collect_functions();
    return entries;
}

} // namespace

std::span<const recomp::FunctionEntry> code_section_functions() {
    return functions();
}

void register_section_table() {
    // The runtime keeps pointers into these, and sorts the section array in
    // place at boot.
    static recomp::SectionEntry section{
        code_section_rom, code_section_ram, code_section_size, nullptr, 0, nullptr, 0, 0};
    static int32_t overlays[] = {-1};
    section.funcs = functions().data();
    section.num_funcs = functions().size();
    recomp::register_sections({&section, 1, 1}, {overlays, 1});
}

} // namespace zbc::game
