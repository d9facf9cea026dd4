#include "recomp/sections.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "recomp/function_map.h"
#include "oslayer/errors.h"

extern "C" {
int32_t* section_addresses = nullptr;
int32_t* reference_section_addresses = nullptr;
}

namespace recomp {

namespace {

struct SectionTables {
    SectionTableData sections{};
    OverlayTableData overlays{};
    std::vector<int32_t> section_address_table;
    std::unordered_map<uint32_t, uint16_t> rom_to_section;
    std::vector<LoadedSectionRecord> loaded_sections;

    SectionEntry* patch_sections = nullptr;
    size_t num_patch_sections = 0;
    std::vector<uint8_t> patch_data;
    std::unordered_map<uint32_t, uint16_t> patch_section_map;

    std::unordered_map<uint32_t, recomp_func_t*> manual_patch_symbols;
    std::unordered_map<std::string, recomp_func_t*> base_exports;
    std::unordered_map<std::string, mod_aware_func_t*> mod_aware_base_exports;
    std::unordered_map<std::string, size_t> base_events;
    size_t next_base_event = 0;
};

SectionTables& tables() {
    static SectionTables instance;
    return instance;
}

// Outside the tables: every indirect call of translated code reads it, and a
// map at namespace scope costs the lookup no initialisation guard.
constinit FunctionMap loaded_functions;

std::span<const FunctionEntry> functions_of(const SectionEntry& section) {
    return {section.funcs, section.num_funcs};
}

const FunctionEntry* find_entry_at(const SectionEntry& section, uint32_t offset) {
    for (const FunctionEntry& entry : functions_of(section)) {
        if (entry.offset == offset) {
            return &entry;
        }
    }
    return nullptr;
}

// Copies the entry at offset when the offset lies inside the section and an
// entry starts there.
bool copy_entry_at(const SectionEntry& section, uint32_t offset, FunctionEntry& out) {
    if (offset >= section.size) {
        return false;
    }
    const FunctionEntry* entry = find_entry_at(section, offset);
    if (entry == nullptr) {
        return false;
    }
    out = *entry;
    return true;
}

} // namespace

void register_sections(const SectionTableData& sections, const OverlayTableData& overlays) {
    tables().sections = sections;
    tables().overlays = overlays;
}

void register_patches(const uint8_t* patch_data, size_t patch_size, SectionEntry* sections, size_t num_sections) {
    SectionTables& t = tables();
    t.patch_sections = sections;
    t.num_patch_sections = num_sections;
    t.patch_data.assign(patch_data, patch_data + patch_size);
    for (size_t i = 0; i < num_sections; i++) {
        t.patch_section_map.emplace(sections[i].rom_addr, (uint16_t)i);
    }
}

void register_base_export(const std::string& name, recomp_func_t* func) {
    tables().base_exports.emplace(name, func);
}

void register_mod_aware_base_export(const std::string& name, mod_aware_func_t* func) {
    tables().mod_aware_base_exports.emplace(name, func);
}

void register_patch_exports(const PatchExport* exports) {
    SectionTables& t = tables();
    std::unordered_map<uint32_t, recomp_func_t*> by_address;
    for (size_t s = 0; s < t.num_patch_sections; s++) {
        const SectionEntry& section = t.patch_sections[s];
        for (const FunctionEntry& entry : functions_of(section)) {
            by_address.emplace(section.ram_addr + entry.offset, entry.function);
        }
    }
    for (const PatchExport* e = exports; e->name != nullptr; e++) {
        auto found = by_address.find(e->vram);
        if (found == by_address.end()) {
            // An export naming no patch function is skipped rather than
            // registered with a null target that a mod could call.
            std::fprintf(stderr, "[WARN] Patch export %s at 0x%08X names no patch function\n", e->name, e->vram);
            continue;
        }
        register_base_export(e->name, found->second);
    }
}

void register_base_events(const char* const* event_names) {
    SectionTables& t = tables();
    for (const char* const* name = event_names; *name != nullptr; name++) {
        // A repeated name keeps its first index and takes no new one, so every
        // index stays below num_base_events().
        if (t.base_events.emplace(*name, t.next_base_event).second) {
            t.next_base_event++;
        }
    }
}

void register_manual_patch_symbols(const ManualPatchSymbol* symbols) {
    SectionTables& t = tables();
    for (const ManualPatchSymbol* s = symbols; s->func != nullptr; s++) {
        if (!t.manual_patch_symbols.emplace(s->vram, s->func).second) {
            std::printf("Duplicate manual patch symbol address: %08X\n", s->vram);
            oslayer::report_error("Duplicate manual patch symbol address (syms.ld)!");
            oslayer::exit_with_status(1, __FILE__, __LINE__, "register_manual_patch_symbols");
        }
    }
}

void init_overlays() {
    SectionTables& t = tables();
    loaded_functions.clear();
    t.section_address_table.assign(t.sections.total_num_sections, 0);
    section_addresses = t.section_address_table.data();

    SectionEntry* first = t.sections.code_sections;
    std::sort(first, first + t.sections.num_code_sections,
              [](const SectionEntry& a, const SectionEntry& b) { return a.rom_addr < b.rom_addr; });

    for (size_t i = 0; i < t.sections.num_code_sections; i++) {
        const SectionEntry& section = first[i];
        t.section_address_table[section.index] = (int32_t)section.ram_addr;
        t.rom_to_section[section.rom_addr] = (uint16_t)i;
    }

    for (size_t s = 0; s < t.num_patch_sections; s++) {
        const SectionEntry& section = t.patch_sections[s];
        for (const FunctionEntry& entry : functions_of(section)) {
            loaded_functions.set((int32_t)(section.ram_addr + entry.offset), entry.function);
        }
    }
}

void map_rom_sections(uint32_t rom_addr, uint32_t ram_addr, uint32_t size) {
    SectionTables& t = tables();
    SectionEntry* first = t.sections.code_sections;
    SectionEntry* last = first + t.sections.num_code_sections;
    uint32_t rom_end = rom_addr + size;

    SectionEntry* lower = std::lower_bound(first, last, rom_addr,
        [](const SectionEntry& s, uint32_t rom) { return s.rom_addr < rom; });
    SectionEntry* upper = std::upper_bound(first, last, rom_end,
        [](uint32_t end, const SectionEntry& s) { return end < s.rom_addr + s.size; });

    for (SectionEntry* section = lower; section < upper; section++) {
        load_section((size_t)(section - first), ram_addr + (section->rom_addr - rom_addr));
    }
}

void load_section(size_t section_table_index, uint32_t ram_addr) {
    SectionTables& t = tables();
    const SectionEntry& section = t.sections.code_sections[section_table_index];
    for (const FunctionEntry& entry : functions_of(section)) {
        loaded_functions.set((int32_t)(ram_addr + entry.offset), entry.function);
    }
    t.loaded_sections.push_back({(int32_t)ram_addr, section_table_index});
    t.section_address_table[section.index] = (int32_t)ram_addr;
}

void add_loaded_function(int32_t vram, recomp_func_t* func) {
    loaded_functions.set(vram, func);
}

void copy_patch_data_to_rdram(uint8_t* rdram, uint32_t vram) {
    const std::vector<uint8_t>& data = tables().patch_data;
    guest_write_bytes(rdram, vram, data.data(), data.size());
}

recomp_func_t* get_function_in_section(uint16_t section_index, uint32_t offset) {
    SectionTables& t = tables();
    if (section_index < t.sections.num_code_sections) {
        const SectionEntry& section = t.sections.code_sections[section_index];
        if (offset < section.size) {
            if (const FunctionEntry* entry = find_entry_at(section, offset)) {
                return entry->function;
            }
        }
    }
    if (section_index == section_absolute && is_manual_patch_address(offset)) {
        auto found = t.manual_patch_symbols.find(offset);
        return found == t.manual_patch_symbols.end() ? nullptr : found->second;
    }
    return nullptr;
}

std::optional<GameFunctionStart> find_game_function_covering(uint32_t vram) {
    const SectionTables& t = tables();
    for (const SectionEntry& section : std::span{t.sections.code_sections, t.sections.num_code_sections}) {
        const uint32_t offset = vram - section.ram_addr;
        if (offset >= section.size) {
            continue;
        }
        for (const FunctionEntry& entry : functions_of(section)) {
            if (offset - entry.offset < std::max<uint32_t>(entry.rom_size, 4)) {
                return GameFunctionStart{section.rom_addr, section.ram_addr + entry.offset};
            }
        }
    }
    return std::nullopt;
}

recomp_func_t* get_function_by_section_rom(uint32_t section_rom, int32_t vram) {
    SectionTables& t = tables();
    auto found = t.rom_to_section.find(section_rom);
    if (found == t.rom_to_section.end()) {
        return nullptr;
    }
    uint16_t index = found->second;
    return get_function_in_section(index, (uint32_t)vram - t.sections.code_sections[index].ram_addr);
}

bool get_section_function_entry(uint16_t section_index, uint32_t offset, FunctionEntry& out) {
    SectionTables& t = tables();
    if (section_index >= t.sections.num_code_sections) {
        return false;
    }
    return copy_entry_at(t.sections.code_sections[section_index], offset, out);
}

const std::unordered_map<uint32_t, uint16_t>& get_section_rom_map() {
    return tables().rom_to_section;
}

uint32_t get_section_vram(uint16_t section_index) {
    return tables().sections.code_sections[section_index].ram_addr;
}

std::span<const RelocationEntry> get_section_relocs(uint16_t section_index) {
    SectionTables& t = tables();
    if (section_index >= t.sections.num_code_sections) {
        return {};
    }
    const SectionEntry& section = t.sections.code_sections[section_index];
    return {section.relocs, section.num_relocs};
}

const std::unordered_map<uint32_t, uint16_t>& get_patch_section_map() {
    return tables().patch_section_map;
}

uint32_t get_patch_section_ram(size_t patch_section_index) {
    SectionTables& t = tables();
    return patch_section_index < t.num_patch_sections ? t.patch_sections[patch_section_index].ram_addr : 0xFFFFFFFF;
}

uint32_t get_patch_section_rom(size_t patch_section_index) {
    SectionTables& t = tables();
    return patch_section_index < t.num_patch_sections ? t.patch_sections[patch_section_index].rom_addr : 0xFFFFFFFF;
}

const FunctionEntry* get_patch_function_entry(size_t patch_section_index, size_t function_index) {
    SectionTables& t = tables();
    if (patch_section_index >= t.num_patch_sections) {
        return nullptr;
    }
    const SectionEntry& section = t.patch_sections[patch_section_index];
    return function_index < section.num_funcs ? &section.funcs[function_index] : nullptr;
}

bool find_patch_function(size_t patch_section_index, uint32_t offset, FunctionEntry& out) {
    SectionTables& t = tables();
    if (patch_section_index >= t.num_patch_sections) {
        return false;
    }
    return copy_entry_at(t.patch_sections[patch_section_index], offset, out);
}

std::span<const RelocationEntry> get_patch_section_relocs(size_t patch_section_index) {
    SectionTables& t = tables();
    if (patch_section_index >= t.num_patch_sections) {
        return {};
    }
    const SectionEntry& section = t.patch_sections[patch_section_index];
    return {section.relocs, section.num_relocs};
}

std::span<const uint8_t> get_patch_data() {
    return tables().patch_data;
}

std::unordered_map<recomp_func_t*, PatchedFunctionRef> get_base_patched_functions() {
    SectionTables& t = tables();
    std::unordered_map<recomp_func_t*, PatchedFunctionRef> patch_functions;
    for (size_t s = 0; s < t.num_patch_sections; s++) {
        const SectionEntry& section = t.patch_sections[s];
        for (size_t f = 0; f < section.num_funcs; f++) {
            patch_functions.emplace(section.funcs[f].function, PatchedFunctionRef{s, f});
        }
    }
    std::unordered_map<recomp_func_t*, PatchedFunctionRef> result;
    for (size_t s = 0; s < t.sections.num_code_sections; s++) {
        for (const FunctionEntry& entry : functions_of(t.sections.code_sections[s])) {
            auto found = patch_functions.find(entry.function);
            if (found != patch_functions.end()) {
                result.emplace(entry.function, found->second);
            }
        }
    }
    return result;
}

recomp_func_t* find_base_export(const std::string& name) {
    auto& exports = tables().base_exports;
    auto found = exports.find(name);
    return found == exports.end() ? nullptr : found->second;
}

mod_aware_func_t* find_mod_aware_base_export(const std::string& name) {
    auto& exports = tables().mod_aware_base_exports;
    auto found = exports.find(name);
    return found == exports.end() ? nullptr : found->second;
}

size_t find_base_event(const std::string& name) {
    auto& events = tables().base_events;
    auto found = events.find(name);
    return found == events.end() ? (size_t)-1 : found->second;
}

size_t num_base_events() {
    return tables().next_base_event;
}

bool is_manual_patch_address(uint32_t vram) {
    return vram >= 0x8F000000u && vram <= 0x8FFFFFFFu;
}

const std::vector<LoadedSectionRecord>& get_loaded_sections() {
    return tables().loaded_sections;
}

void reset_section_tables() {
    tables() = SectionTables{};
    loaded_functions.clear();
    section_addresses = nullptr;
}

} // namespace recomp

extern "C" recomp_func_t* find_function_for_vram(int32_t vram) {
    recomp_func_t* func = recomp::loaded_functions.find(vram);
    if (func == nullptr) [[unlikely]] {
        std::fprintf(stderr, "Failed to find function at 0x%08X\n", (uint32_t)vram);
        std::fflush(stderr);
        std::exit(1);
    }
    return func;
}
