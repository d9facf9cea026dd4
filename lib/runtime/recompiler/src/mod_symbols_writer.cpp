// Writing "mod_syms.bin", the mirror of the reader. Nothing in the program
// writes symbol files; tests build them with this.
#include <cstdio>
#include <string>

#include "mod_symbols_format.h"
#include "recompiler/mod_symbols.h"

namespace Recompiler {

void append_bytes(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

namespace {

using namespace mod_symbols;

// Counts and indices are held as sizes in memory and stored as 32-bit words.
void append_u32(std::vector<uint8_t>& out, uint64_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    append_bytes(out, bytes);
}

struct NameRecord {
    uint32_t start;
    uint32_t size;
};

class StringData {
public:
    NameRecord add(const std::string& name) {
        const NameRecord record{static_cast<uint32_t>(bytes_.size()), static_cast<uint32_t>(name.size())};
        append_bytes(bytes_, std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
        return record;
    }

    const std::vector<uint8_t>& padded() {
        bytes_.resize((bytes_.size() + 3) / 4 * 4, 0);
        return bytes_;
    }

private:
    std::vector<uint8_t> bytes_;
};

bool append_reloc(std::vector<uint8_t>& out, const Context& context, size_t s, size_t r) {
    const Section& section = context.sections[s];
    const Reloc& reloc = section.relocs[r];
    append_u32(out, reloc.address - section.vram);
    append_u32(out, reloc.type);
    if (reloc.target_section == section_absolute) {
        std::printf("Internal error: reloc %zu in section %zu references an absolute symbol and should have been "
                    "relocated already. Please report this issue.\n",
                    r, s);
        return false;
    }
    if (reloc.target_section == section_import || reloc.target_section == section_event) {
        append_u32(out, reloc.target_symbol);
        append_u32(out, reloc.target_section == section_import ? target_import : target_event);
        return true;
    }
    if (!reloc.is_reference) {
        if (reloc.target_section >= context.sections.size()) {
            std::printf("Internal error: reloc %zu in section %zu references section %u, but only %zu exist. Please "
                        "report this issue.\n",
                        r, s, unsigned{reloc.target_section}, context.sections.size());
            return false;
        }
        append_u32(out, reloc.target_offset);
        append_u32(out, target_local_bit + reloc.target_section);
        return true;
    }
    if (reloc.target_section >= context.reference_sections.size()) {
        std::printf("Internal error: reloc %zu in section %zu references reference section %u, but only %zu exist. "
                    "Please report this issue.\n",
                    r, s, unsigned{reloc.target_section}, context.reference_sections.size());
        return false;
    }
    append_u32(out, reloc.target_offset);
    append_u32(out, context.reference_sections[reloc.target_section].rom_address);
    return true;
}

} // namespace

std::vector<uint8_t> write_mod_symbols(const Context& context) {
    // Names first: their starts go into the records written after them.
    StringData strings;
    std::vector<const std::string*> dependencies_by_index(context.dependency_indices.size());
    for (const auto& [mod_id, index] : context.dependency_indices) {
        if (index >= dependencies_by_index.size()) {
            std::printf("Internal error: dependency %s has index %zu, but only %zu exist. Please report this "
                        "issue.\n",
                        mod_id.c_str(), index, dependencies_by_index.size());
            return {};
        }
        dependencies_by_index[index] = &mod_id;
    }
    std::vector<NameRecord> dependency_names;
    for (const std::string* mod_id : dependencies_by_index) {
        dependency_names.push_back(strings.add(mod_id ? *mod_id : std::string{}));
    }
    std::vector<NameRecord> import_names;
    for (const ImportSymbol& import : context.imports) {
        import_names.push_back(strings.add(import.base.name));
    }
    std::vector<NameRecord> dependency_event_names;
    for (const DependencyEvent& event : context.dependency_events) {
        dependency_event_names.push_back(strings.add(event.event_name));
    }
    std::vector<NameRecord> export_names;
    for (size_t function_index : context.exports) {
        export_names.push_back(strings.add(context.functions[function_index].name));
    }
    std::vector<NameRecord> provided_event_names;
    for (const ReferenceSymbol& event : context.provided_events) {
        provided_event_names.push_back(strings.add(event.name));
    }
    const std::vector<uint8_t>& string_data = strings.padded();

    std::vector<uint8_t> out;
    append_bytes(out, std::span(reinterpret_cast<const uint8_t*>(magic.data()), magic.size()));
    for (uint64_t field : {uint64_t{version}, uint64_t{context.sections.size()},
                           uint64_t{context.dependency_indices.size()}, uint64_t{context.imports.size()},
                           uint64_t{context.dependency_events.size()}, uint64_t{context.replacements.size()},
                           uint64_t{context.exports.size()}, uint64_t{context.callbacks.size()},
                           uint64_t{context.provided_events.size()}, uint64_t{context.hooks.size()},
                           uint64_t{string_data.size()}}) {
        append_u32(out, field);
    }
    append_bytes(out, string_data);

    for (size_t s = 0; s < context.sections.size(); s++) {
        const Section& section = context.sections[s];
        // A Context read from a file has no per-section function lists: its
        // sections are written without functions.
        static const std::vector<size_t> no_functions;
        const std::vector<size_t>& function_indices =
            s < context.functions_by_section.size() ? context.functions_by_section[s] : no_functions;
        append_u32(out, (section.fixed_address ? flag_fixed_address : 0) +
                            (section.globally_loaded ? flag_globally_loaded : 0));
        for (uint32_t field : {section.rom_address, section.vram, section.size, section.zero_fill_size}) {
            append_u32(out, field);
        }
        append_u32(out, function_indices.size());
        append_u32(out, section.relocs.size());
        for (size_t function_index : function_indices) {
            const Function& function = context.functions[function_index];
            append_u32(out, function.vram - section.vram);
            append_u32(out, 4 * function.code_words.size());
        }
        for (size_t r = 0; r < section.relocs.size(); r++) {
            if (!append_reloc(out, context, s, r)) {
                return {};
            }
        }
    }

    for (const NameRecord& name : dependency_names) {
        for (uint32_t field : {uint32_t{0}, name.start, name.size}) {
            append_u32(out, field);
        }
    }
    for (size_t i = 0; i < context.imports.size(); i++) {
        for (uint64_t field : {uint64_t{import_names[i].start}, uint64_t{import_names[i].size},
                               uint64_t{context.imports[i].dependency_index}}) {
            append_u32(out, field);
        }
    }
    for (size_t e = 0; e < context.dependency_events.size(); e++) {
        for (uint64_t field : {uint64_t{dependency_event_names[e].start}, uint64_t{dependency_event_names[e].size},
                               uint64_t{context.dependency_events[e].dependency_index}}) {
            append_u32(out, field);
        }
    }
    for (const FunctionReplacement& replacement : context.replacements) {
        for (uint32_t field : {replacement.func_index, replacement.base_section_vrom, replacement.base_vram,
                               uint32_t{replacement.flags & 1u}}) {
            append_u32(out, field);
        }
    }
    for (size_t x = 0; x < context.exports.size(); x++) {
        for (uint64_t field :
             {uint64_t{context.exports[x]}, uint64_t{export_names[x].start}, uint64_t{export_names[x].size}}) {
            append_u32(out, field);
        }
    }
    for (const Callback& callback : context.callbacks) {
        append_u32(out, callback.dependency_event_index);
        append_u32(out, callback.function_index);
    }
    for (const NameRecord& name : provided_event_names) {
        append_u32(out, name.start);
        append_u32(out, name.size);
    }
    for (const FunctionHook& hook : context.hooks) {
        for (uint32_t field : {hook.func_index, hook.base_section_vrom, hook.base_vram, uint32_t{hook.flags & 1u}}) {
            append_u32(out, field);
        }
    }
    return out;
}

} // namespace Recompiler
