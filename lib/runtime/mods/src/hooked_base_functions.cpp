#include "recomp/hooked_base_functions.h"

#include <cstdio>
#include <optional>
#include <cstring>

#include "recomp/code_mod_load_error.h"
#include "recomp/function_replacement.h"
#include "recomp/mod_activation.h"
#include "recomp/mod_code_handle.h"
#include "recomp/mod_events.h"
#include "recompiler/context.h"
#include "recompiler/live_generator.h"

namespace recomp::mods {

namespace {

ModLoadErrorRecord hook_error(CodeModLoadError code, uint32_t section_rom, uint32_t vram) {
    char detail[64];
    std::snprintf(detail, sizeof(detail), "section: 0x%x func: 0x%08x", section_rom, vram);
    return {"", static_cast<uint32_t>(ModLoadError::FailedToLoadCode),
            code_mod_load_error_to_string(code) + ":" + detail};
}

} // namespace

std::vector<ModLoadErrorRecord> resolve_mod_hooks(const std::vector<UnservedHook>& hooks,
                                                  const std::unordered_map<uint32_t, uint16_t>& section_rom_map,
                                                  const std::unordered_map<recomp_func_t*, PatchedFunctionRef>& base_patched,
                                                  HookPlan& plan) {
    bool have_section = false;
    bool have_function = false;
    uint32_t section_rom = 0;
    uint32_t function_vram = 0;
    std::span<const RelocationEntry> section_relocs;
    size_t reloc_cursor = 0;
    // The plan function of the current guest address; none when it went to
    // the patch hooks.
    std::optional<size_t> current_function;
    for (const UnservedHook& hook : hooks) {
        if (!have_section || hook.section_rom != section_rom) {
            auto section = section_rom_map.find(hook.section_rom);
            if (section == section_rom_map.end()) {
                return {hook_error(CodeModLoadError::InvalidHook, hook.section_rom, hook.function_vram)};
            }
            section_relocs = get_section_relocs(section->second);
            plan.sections.push_back({hook.section_rom, get_section_vram(section->second), section->second,
                                     plan.functions.size(), plan.relocs.size(), !section_relocs.empty()});
            reloc_cursor = 0;
            have_section = true;
            have_function = false;
            section_rom = hook.section_rom;
        }
        const HookPlanSection& plan_section = plan.sections.back();
        if (!have_function || hook.function_vram != function_vram) {
            FunctionEntry entry{};
            const uint32_t offset = hook.function_vram - plan_section.ram_address;
            if (!get_section_function_entry(plan_section.section_index, offset, entry)) {
                return {hook_error(CodeModLoadError::InvalidHook, hook.section_rom, hook.function_vram)};
            }
            if (entry.rom_size == 0) {
                return {hook_error(CodeModLoadError::CannotBeHooked, hook.section_rom, hook.function_vram)};
            }
            have_function = true;
            function_vram = hook.function_vram;
            if (auto patched = base_patched.find(entry.function); patched != base_patched.end()) {
                plan.patch_hooks.emplace_back(patched->second.patch_section, patched->second.function_index);
                current_function.reset();
            } else {
                current_function = plan.functions.size();
                plan.functions.push_back({offset, entry.rom_size});
                plan.translated_functions.push_back(entry.function);
                while (reloc_cursor < section_relocs.size() && section_relocs[reloc_cursor].offset < offset) {
                    ++reloc_cursor;
                }
                while (reloc_cursor < section_relocs.size() &&
                       section_relocs[reloc_cursor].offset < (uint64_t)offset + entry.rom_size) {
                    const RelocationEntry& reloc = section_relocs[reloc_cursor++];
                    plan.relocs.push_back({reloc.offset, reloc.target_section, reloc.target_section_offset, reloc.type});
                }
            }
        }
        if (current_function) {
            (hook.at_return ? plan.return_hooks : plan.entry_hooks)[*current_function] = hook.slot;
        }
    }
    return {};
}

Recompiler::Context build_hooked_base_context(const HookPlan& plan, std::span<const uint8_t> code_image) {
    Recompiler::Context code;
    code.rom.assign(code_image.begin(), code_image.end());
    for (size_t i = 0; i < plan.sections.size(); ++i) {
        const HookPlanSection& plan_section = plan.sections[i];
        Recompiler::Section& section = code.sections.emplace_back();
        section.rom_address = plan_section.rom_address;
        section.vram = plan_section.ram_address;
        section.name = "patch_section_" + std::to_string(i);
        section.relocatable = plan_section.has_relocs;
        code.functions_by_section.emplace_back();

        const size_t function_end =
            i + 1 < plan.sections.size() ? plan.sections[i + 1].first_function : plan.functions.size();
        for (size_t k = plan_section.first_function; k < function_end; ++k) {
            const HookPlanFunction& plan_function = plan.functions[k];
            Recompiler::Function& function = code.functions.emplace_back();
            function.vram = plan_section.ram_address + plan_function.offset;
            function.rom = plan_section.rom_address + plan_function.offset;
            function.section_index = (uint16_t)i;
            function.name = "patch_function_" + std::to_string(k);
            // The image's bytes, four to a word in image order; words past the
            // image stay zero.
            function.code_words.assign(plan_function.size / 4, 0);
            for (size_t w = 0; w < function.code_words.size(); ++w) {
                const uint64_t at = (uint64_t)function.rom + 4 * w;
                if (at + 4 <= code_image.size()) {
                    std::memcpy(&function.code_words[w], code_image.data() + at, 4);
                }
            }
            code.functions_by_section[i].push_back(k);
            code.names_to_indices.emplace(function.name, k);
        }

        const size_t reloc_end = i + 1 < plan.sections.size() ? plan.sections[i + 1].first_reloc : plan.relocs.size();
        for (size_t r = plan_section.first_reloc; r < reloc_end; ++r) {
            const HookPlanReloc& plan_reloc = plan.relocs[r];
            section.relocs.push_back({plan_section.ram_address + plan_reloc.offset, plan_reloc.target_offset,
                                      plan_reloc.target_section == Recompiler::section_event ? plan_reloc.target_offset : 0,
                                      (uint16_t)plan_reloc.target_section, (uint8_t)plan_reloc.type, true});
        }
    }
    return code;
}

HookedGameCode::HookedGameCode(std::unique_ptr<LiveRecompilerCodeHandle> code) : code_(std::move(code)) {}

HookedGameCode::~HookedGameCode() {
    bool all_restored = true;
    // Latest first, so that a function redirected twice ends with its own bytes.
    for (auto redirect = redirects_.rbegin(); redirect != redirects_.rend(); ++redirect) {
        if (!restore_function_entry((void*)redirect->game_function, redirect->own_entry)) {
            all_restored = false;
        }
    }
    if (!all_restored) {
        // A game function still jumps into the code: it must stay.
        std::fprintf(stderr, "[WARN] Could not restore the entry of a hooked game function; its code is kept\n");
        (void)code_.release();
    }
}

bool HookedGameCode::redirect(recomp_func_t* game_function, size_t function_index) {
    Redirect& redirect = redirects_.emplace_back();
    redirect.game_function = game_function;
    std::memcpy(redirect.own_entry.data(), (const void*)game_function, saved_entry_size);
    // Recorded before the jump is written: a write that fails half way (the
    // jump in place, the page's protection not set back) is taken back too.
    return write_patched_jump((void*)game_function, (const void*)code_->get_function_stub(function_index));
}

std::unique_ptr<HookedGameCode> regenerate_hooked_base_functions(const HookPlan& plan,
                                                                 std::span<const uint8_t> code_image) {
    Recompiler::Context code = build_hooked_base_context(plan, code_image);
    // A callee is whatever answers for its address when the call is made.
    code.always_call_through_lookup = true;
    code.skip_reference_addend_check = true;

    ModCodeHandleInputs inputs;
    inputs.trigger_event = recomp_trigger_event;
    inputs.get_function = find_function_for_vram;
    inputs.cop0_status_write = cop0_status_write;
    inputs.cop0_status_read = cop0_status_read;
    inputs.switch_error = switch_error;
    inputs.do_break = do_break;
    inputs.reference_section_addresses = section_addresses;
    std::vector<uint64_t> section_indices;
    for (const HookPlanSection& section : plan.sections) {
        section_indices.push_back(section.section_index);
    }
    std::unordered_map<size_t, size_t> entry_hooks = plan.entry_hooks;
    std::unordered_map<size_t, size_t> return_hooks = plan.return_hooks;
    auto handle = std::make_unique<LiveRecompilerCodeHandle>(code, inputs, std::move(entry_hooks),
                                                             std::move(return_hooks), std::move(section_indices), true);
    if (!handle->good()) {
        return nullptr;
    }
    std::string ignored;
    if (handle->populate_reference_symbols(code, ignored) != CodeModLoadError::Good) {
        return nullptr;
    }
    // On a failure the jumps written so far go with the code.
    auto hooked = std::make_unique<HookedGameCode>(std::move(handle));
    for (size_t k = 0; k < plan.translated_functions.size(); ++k) {
        if (!hooked->redirect(plan.translated_functions[k], k)) {
            return nullptr;
        }
    }
    return hooked;
}

std::vector<ModLoadErrorRecord> hook_base_functions(ModContext& context, const std::vector<UnservedHook>& hooks,
                                                    const std::unordered_map<uint32_t, uint16_t>& section_rom_map,
                                                    const std::unordered_map<recomp_func_t*, PatchedFunctionRef>& base_patched,
                                                    std::span<const uint8_t> code_image) {
    HookPlan plan;
    std::vector<ModLoadErrorRecord> errors = resolve_mod_hooks(hooks, section_rom_map, base_patched, plan);
    if (!errors.empty()) {
        return errors;
    }
    const ModLoadErrorRecord internal_error{"", static_cast<uint32_t>(ModLoadError::FailedToLoadCode),
                                            code_mod_load_error_to_string(CodeModLoadError::InternalError)};
    if (!plan.functions.empty()) {
        // Code of an earlier activation takes its jumps back first: the new
        // code would otherwise keep them as the functions' own entries.
        context.regenerated_game_code.reset();
        context.regenerated_game_code = regenerate_hooked_base_functions(plan, code_image);
        if (!context.regenerated_game_code) {
            return {internal_error};
        }
    }
    // The runtime registers no built-in patches, so no hook can land on one;
    // the code dropped here takes its jumps back with it.
    if (!plan.patch_hooks.empty()) {
        context.regenerated_game_code.reset();
        context.regenerated_patch_code.reset();
        return {internal_error};
    }
    return {};
}

} // namespace recomp::mods
