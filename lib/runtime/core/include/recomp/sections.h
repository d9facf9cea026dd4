// The tables that tie guest code addresses to translated host functions: the
// registered code sections, the loaded-function map behind every indirect
// call, and the registries the mod system reads (patch sections, manual patch
// symbols, base exports and base events).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "recomp.h"

namespace recomp {

struct FunctionEntry {
    recomp_func_t* function;
    uint32_t offset;
    // 0 marks an entry whose function is a host replacement of a console SDK
    // routine.
    uint32_t rom_size;
};

struct RelocationEntry {
    uint32_t offset;
    uint32_t target_section_offset;
    uint16_t target_section;
    uint32_t type;
};

struct SectionEntry {
    uint32_t rom_addr;
    uint32_t ram_addr;
    uint32_t size;
    FunctionEntry* funcs;
    size_t num_funcs;
    RelocationEntry* relocs;
    size_t num_relocs;
    size_t index;
};

struct SectionTableData {
    SectionEntry* code_sections;
    size_t num_code_sections;
    size_t total_num_sections;
};

struct OverlayTableData {
    int32_t* table;
    size_t len;
};

struct LoadedSectionRecord {
    int32_t loaded_ram_addr;
    size_t section_table_index;
};

struct PatchedFunctionRef {
    size_t patch_section;
    size_t function_index;
};

struct ManualPatchSymbol {
    uint32_t vram;
    recomp_func_t* func;
};

struct PatchExport {
    const char* name;
    uint32_t vram;
};

// A host function exported to mods that also learns which mod called it.
using mod_aware_func_t = void(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index);

// A section index that means "an absolute guest address".
constexpr uint16_t section_absolute = 0xFFFE;

// Registration (start-up).
void register_sections(const SectionTableData& sections, const OverlayTableData& overlays);
void register_patches(const uint8_t* patch_data, size_t patch_size, SectionEntry* sections, size_t num_sections);
void register_base_export(const std::string& name, recomp_func_t* func);
void register_mod_aware_base_export(const std::string& name, mod_aware_func_t* func);
void register_patch_exports(const PatchExport* exports);
void register_base_events(const char* const* event_names);
void register_manual_patch_symbols(const ManualPatchSymbol* symbols);

// Boot and loading.
void init_overlays();
void map_rom_sections(uint32_t rom_addr, uint32_t ram_addr, uint32_t size);
void load_section(size_t section_table_index, uint32_t ram_addr);
void add_loaded_function(int32_t vram, recomp_func_t* func);
void copy_patch_data_to_rdram(uint8_t* rdram, uint32_t vram);

// Where a game function starts: its section's ROM address and its guest
// address.
struct GameFunctionStart {
    uint32_t section_rom;
    uint32_t vram;
};

// Lookups.
// The game function of a registered code section whose code covers vram (a
// host replacement of an SDK routine covers its first word).
std::optional<GameFunctionStart> find_game_function_covering(uint32_t vram);
recomp_func_t* get_function_in_section(uint16_t section_index, uint32_t offset);
recomp_func_t* get_function_by_section_rom(uint32_t section_rom, int32_t vram);
bool get_section_function_entry(uint16_t section_index, uint32_t offset, FunctionEntry& out);
const std::unordered_map<uint32_t, uint16_t>& get_section_rom_map();
uint32_t get_section_vram(uint16_t section_index);
std::span<const RelocationEntry> get_section_relocs(uint16_t section_index);
const std::unordered_map<uint32_t, uint16_t>& get_patch_section_map();
uint32_t get_patch_section_ram(size_t patch_section_index);
uint32_t get_patch_section_rom(size_t patch_section_index);
const FunctionEntry* get_patch_function_entry(size_t patch_section_index, size_t function_index);
bool find_patch_function(size_t patch_section_index, uint32_t offset, FunctionEntry& out);
std::span<const RelocationEntry> get_patch_section_relocs(size_t patch_section_index);
std::span<const uint8_t> get_patch_data();
std::unordered_map<recomp_func_t*, PatchedFunctionRef> get_base_patched_functions();
recomp_func_t* find_base_export(const std::string& name);
mod_aware_func_t* find_mod_aware_base_export(const std::string& name);
size_t find_base_event(const std::string& name);
size_t num_base_events();
bool is_manual_patch_address(uint32_t vram);
const std::vector<LoadedSectionRecord>& get_loaded_sections();

// Forgets every registration and loaded function (tests only).
void reset_section_tables();

} // namespace recomp
