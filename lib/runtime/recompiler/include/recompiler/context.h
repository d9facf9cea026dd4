// The whole input of one recompilation: the code sections of one image of MIPS
// code, their functions and relocations, and the tables that tie that code to
// the image it patches, to other mods and to the runtime. Filled once by a
// builder (the mod symbol file reader, or the mod loader for hooked game
// functions), then only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Recompiler {

// Section indices that name no section of a table.
constexpr uint16_t section_absolute = 0xFFFE;
constexpr uint16_t section_import = 0xFFFD;
constexpr uint16_t section_event = 0xFFFC;

// A section of the patched image that relocations may name.
struct ReferenceSection {
    uint32_t rom_address; // also its identity (vrom) in symbol files
    uint32_t carried_word_a;
    uint32_t carried_word_b;
    bool relocatable;
};

struct ReferenceSymbol {
    std::string name;
    uint16_t section_index;
    uint32_t section_offset;
    bool is_function;
};

struct SymbolReference {
    uint16_t section_index;
    // Into provided_events for section_event, reference_symbols otherwise.
    size_t symbol_index;
};

struct ImportSymbol {
    ReferenceSymbol base; // section_import, offset 0, a function
    size_t dependency_index;
};

struct DependencyEvent {
    size_t dependency_index;
    std::string event_name;
};

// Symbol files store these records as they are in memory (the 32-bit flags
// word of the file lands in flags and the padding after it), so a table of
// them is copied as one block.
struct FunctionReplacement {
    uint32_t func_index;
    uint32_t base_section_vrom;
    uint32_t base_vram;
    uint8_t flags; // bit 0 only; its meaning belongs to the mod loader
};

struct FunctionHook {
    uint32_t func_index;
    uint32_t base_section_vrom;
    uint32_t base_vram;
    uint8_t flags; // bit 0: entry or return hook, as the mod loader defines it
};

struct Callback {
    size_t function_index;
    size_t dependency_event_index;
};

// The MIPS ELF relocation numbers (Reloc::type) the recompiler acts on.
constexpr uint8_t reloc_mips_26 = 4;
constexpr uint8_t reloc_mips_hi16 = 5;
constexpr uint8_t reloc_mips_lo16 = 6;

// The return-address register, which calls write and returns read.
constexpr int reg_ra = 31;

struct Reloc {
    uint32_t address;
    uint32_t target_offset;
    uint32_t target_symbol;
    uint16_t target_section;
    uint8_t type; // MIPS ELF relocation number
    bool is_reference;
};

struct Section {
    uint32_t rom_address = 0;
    uint32_t vram = 0;
    uint32_t size = 0;
    uint32_t zero_fill_size = 0;
    std::vector<uint32_t> function_slots;
    std::vector<Reloc> relocs; // ascending address: the walker reads them with a forward cursor
    std::string name;
    // Carried for the builder of hooked game functions (0, true, false);
    // nothing in the recompiler reads them.
    uint16_t carried_index = 0;
    bool carried_flag_a = false;
    bool carried_flag_b = false;
    bool relocatable = false;
    bool fixed_address = false;
    bool globally_loaded = false;
    std::optional<uint32_t> gp_value;
};

struct Function {
    uint32_t vram = 0;
    uint32_t rom = 0;
    // Each element holds the four image bytes of one instruction in image
    // order, so the instruction word is their big-endian reading.
    std::vector<uint32_t> code_words;
    std::string name;
    uint16_t section_index = 0;
    bool carried_flag_a = false;
    bool carried_flag_b = false;
    bool body_omitted = false;
    // Lines written into the output: key -1 after the function head, key n
    // before instruction n.
    std::unordered_map<int32_t, std::string> inserted_text;
};

enum class FindFunctionResult {
    not_found = 0,
    found = 1,
    in_section_no_function = 2,
    ambiguous = 3,
};

class Context {
public:
    std::vector<ReferenceSection> reference_sections;
    std::vector<ReferenceSymbol> reference_symbols;
    std::unordered_map<std::string, SymbolReference> symbols_by_name;
    bool all_reference_sections_relocatable = false;
    std::vector<Section> sections;
    std::vector<Function> functions;
    std::vector<std::vector<size_t>> functions_by_section;
    std::unordered_map<uint32_t, std::vector<size_t>> function_indices_by_vram;
    std::unordered_map<uint16_t, uint16_t> section_redirects;
    std::vector<uint8_t> rom;
    bool skip_reference_addend_check = true;
    bool always_call_through_lookup = false;
    std::unordered_map<std::string, size_t> names_to_indices;
    std::vector<std::string> dependencies;
    std::unordered_map<std::string, size_t> dependency_indices;
    std::vector<ImportSymbol> imports;
    std::vector<DependencyEvent> dependency_events;
    std::vector<std::unordered_map<std::string, size_t>> dependency_event_indices;
    std::vector<std::unordered_map<std::string, size_t>> dependency_import_indices;
    std::vector<FunctionReplacement> replacements;
    std::vector<size_t> exports;
    std::vector<Callback> callbacks;
    std::vector<ReferenceSymbol> provided_events;
    std::vector<FunctionHook> hooks;
    bool emit_trace = false;

    // Moving member by member leaves the source's containers empty and its
    // flags as they were; the symbol file reader resets a Context by moving a
    // default one into it.

    // Appends a provided event; the name now points at it (a repeated name
    // adds a second entry).
    void add_event_symbol(const std::string& name);

    // Whether a jump or call to vram, made from code of section_index, lands on
    // a known function of this Context.
    FindFunctionResult find_function_by_vram(uint64_t section_index, uint32_t vram, size_t& function_index) const;
};

} // namespace Recompiler
