#include "recompiler/context.h"

namespace Recompiler {

void Context::add_event_symbol(const std::string& name) {
    provided_events.push_back({name, section_event, 0, true});
    symbols_by_name[name] = SymbolReference{section_event, provided_events.size() - 1};
}

namespace {

// Functions without code words stand for manually patched symbols only when
// they lie in the 16 MiB the runtime reserves for those, from 0x8F000000.
bool is_manual_patch_vram(uint32_t vram) { return vram + 0x71000000u <= 0xFFFFFFu; }

} // namespace

FindFunctionResult Context::find_function_by_vram(uint64_t section_index, uint32_t vram,
                                                  size_t& function_index) const {
    if (always_call_through_lookup) {
        return FindFunctionResult::ambiguous;
    }
    // A section index that names no section of this Context (a reference
    // section's, say) has no inside.
    bool inside = false;
    if (section_index < sections.size()) {
        const Section& section = sections[section_index];
        const uint32_t end = section.vram + section.size; // 32-bit, as the addresses wrap
        inside = section.vram <= vram && vram < end;
    }

    // Only whether there is exactly one candidate matters, and which.
    size_t candidate_count = 0;
    size_t first_candidate = 0;

    const auto at_vram = function_indices_by_vram.find(vram);
    if (at_vram == function_indices_by_vram.end()) {
        return inside ? FindFunctionResult::in_section_no_function : FindFunctionResult::not_found;
    }
    for (size_t index : at_vram->second) {
        const Function& function = functions[index];
        if (function.code_words.empty() && !is_manual_patch_vram(function.vram)) {
            continue;
        }
        if (function.section_index == section_index) {
            function_index = index;
            return FindFunctionResult::found;
        }
        if (sections[function.section_index].relocatable) {
            continue;
        }
        if (candidate_count++ == 0) {
            first_candidate = index;
        }
    }
    if (inside) {
        return FindFunctionResult::in_section_no_function;
    }
    switch (candidate_count) {
    case 0: return FindFunctionResult::not_found;
    case 1: function_index = first_candidate; return FindFunctionResult::found;
    default: return FindFunctionResult::ambiguous;
    }
}

} // namespace Recompiler
