#include "recomp/mod_activation.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "recomp/bps_patch.h"
#include "recomp/hooked_base_functions.h"
#include "recomp/log_text.h"
#include "recomp/mod_file_handle.h"
#include "recomp/guest_memory.h"
#include "recomp/mod_events.h"
#include "recomp/mod_hooks.h"
#include "recomp/rom_image.h"
#include "recomp/sections.h"
#include "recompiler/context.h"
#include "recompiler/mod_symbols.h"

namespace recomp::mods {

namespace {

constexpr uint8_t reloc_absolute_word = 2;
constexpr uint32_t section_gap = 1024;

std::string plain_version(const Version& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

std::string code_error_text(CodeModLoadError error, const std::string& detail) {
    std::string text = code_mod_load_error_to_string(error);
    if (!detail.empty()) {
        text += ":" + detail;
    }
    return text;
}

struct Placement {
    uint32_t load_address;
    uint64_t end; // the cursor after the section
};

} // namespace

CodeModLoadError read_mod_code_files(ModContext& context, uint8_t* rdram,
                                     const std::unordered_map<uint32_t, uint16_t>& section_rom_map, ModHandle& mod,
                                     uint32_t load_address, bool hooks_available, uint32_t& bytes_used,
                                     std::string& error_param) {
    bool syms_exist = false;
    bool binary_exists = false;
    std::string syms_failure;
    std::string binary_failure;
    std::vector<char> syms = mod.manifest.file_handle->read_file("mod_syms.bin", syms_exist, syms_failure);
    std::vector<char> binary = mod.manifest.file_handle->read_file("mod_binary.bin", binary_exists, binary_failure);
    // A file the package holds but cannot hand out (too large, damaged) is
    // not a missing one: the symbols cannot be parsed without it, and the
    // detail says which file and why.
    if (!syms_failure.empty() || !binary_failure.empty()) {
        error_param = !syms_failure.empty() ? "mod_syms.bin " + syms_failure : "";
        if (!binary_failure.empty()) {
            error_param += (error_param.empty() ? "" : "; ") + std::string("mod_binary.bin ") + binary_failure;
        }
        return CodeModLoadError::FailedToParseSyms;
    }
    if (syms_exist && !binary_exists) {
        return CodeModLoadError::HasSymsButNoBinary;
    }
    if (!syms_exist && binary_exists) {
        return CodeModLoadError::HasBinaryButNoSyms;
    }
    Recompiler::Context& code = *mod.recompiler_context;
    const std::span<const uint8_t> syms_bytes{reinterpret_cast<const uint8_t*>(syms.data()), syms.size()};
    const std::span<const uint8_t> binary_bytes{reinterpret_cast<const uint8_t*>(binary.data()), binary.size()};
    if (Recompiler::parse_mod_symbols(syms_bytes, binary_bytes, section_rom_map, code) !=
        Recompiler::ModSymbolsResult::ok) {
        return CodeModLoadError::FailedToParseSyms;
    }
    if (!hooks_available && !code.hooks.empty()) {
        return CodeModLoadError::HooksUnavailable;
    }
    code.skip_reference_addend_check = true;

    mod.code_exports.clear();
    mod.events.clear();
    mod.populate_exports();
    mod.populate_events();

    for (const std::string& dependency : code.dependencies) {
        if (dependency != "*" && dependency != "." && !mod.manifest.dependencies_by_id.contains(dependency)) {
            return CodeModLoadError::MissingDependencyInManifest;
        }
    }

    // Every section and relocation is checked before a byte is copied: the
    // mod's sizes and addresses are outside bytes.
    std::vector<Placement> placements;
    uint64_t cursor = load_address;
    for (const Recompiler::Section& section : code.sections) {
        if (section.fixed_address) {
            placements.push_back({section.vram, cursor});
            continue;
        }
        if ((uint64_t)section.rom_address + section.size > binary.size() ||
            !guest_range_usable((uint32_t)cursor, (uint64_t)section.size + section.zero_fill_size) ||
            cursor > UINT32_MAX) {
            return CodeModLoadError::FailedToParseSyms;
        }
        const uint64_t end = ((cursor + section.size + section.zero_fill_size + 15) & ~uint64_t{15}) + section_gap;
        placements.push_back({(uint32_t)cursor, end});
        cursor = end;
    }
    if (cursor - load_address > UINT32_MAX) {
        return CodeModLoadError::FailedToParseSyms;
    }
    for (size_t j = 0; j < code.sections.size(); ++j) {
        const Recompiler::Section& section = code.sections[j];
        for (const Recompiler::Reloc& reloc : section.relocs) {
            if (reloc.type != reloc_absolute_word || reloc.is_reference) {
                continue;
            }
            // A fixed-address section is not placed by us, so its words are
            // not ours to relocate.
            if (reloc.target_section >= code.sections.size() || section.fixed_address ||
                reloc.address < section.vram || (uint64_t)reloc.address - section.vram + 4 > section.size) {
                return CodeModLoadError::FailedToParseSyms;
            }
        }
    }

    mod.section_load_addresses.assign(code.sections.size(), 0);
    for (size_t j = 0; j < code.sections.size(); ++j) {
        const Recompiler::Section& section = code.sections[j];
        mod.section_load_addresses[j] = placements[j].load_address;
        if (section.fixed_address) {
            continue;
        }
        const gpr base = (gpr)(int64_t)(int32_t)placements[j].load_address;
        for (uint32_t i = 0; i < section.size; ++i) {
            MEM_B(i, base) = (int8_t)binary[section.rom_address + i];
        }
        for (uint32_t i = 0; i < section.zero_fill_size; ++i) {
            MEM_B(section.size + i, base) = 0;
        }
    }
    for (size_t j = 0; j < code.sections.size(); ++j) {
        const Recompiler::Section& section = code.sections[j];
        for (const Recompiler::Reloc& reloc : section.relocs) {
            if (reloc.type != reloc_absolute_word || reloc.is_reference) {
                continue;
            }
            const Recompiler::Section& target = code.sections[reloc.target_section];
            const uint32_t shift = mod.section_load_addresses[reloc.target_section] - target.vram;
            const uint32_t word_vram = mod.section_load_addresses[j] + (reloc.address - section.vram);
            MEM_W(0, (gpr)(int64_t)(int32_t)word_vram) += (int32_t)shift;
        }
    }

    bytes_used = code.sections.empty() ? 0 : (uint32_t)(cursor - load_address);
    context.num_events += code.provided_events.size();
    for (const Recompiler::FunctionHook& hook : code.hooks) {
        context.hook_slots.emplace(HookDefinition{hook.base_section_vrom, hook.base_vram, (hook.flags & 1) != 0},
                                   context.hook_slots.size());
    }
    code.rom.assign(binary_bytes.begin(), binary_bytes.end());
    return CodeModLoadError::Good;
}

ModLoadError ModContext::check_mod_requirements(ModHandle& mod, std::string& error_param) {
    mod.section_load_addresses.clear();
    if (version_lower(get_project_version(), mod.manifest.minimum_recomp_version)) {
        error_param = version_to_string(mod.manifest.minimum_recomp_version);
        return ModLoadError::MinimumRecompVersionNotMet;
    }
    for (ModContentTypeId id : mod.content_types) {
        if (content_types[id].on_enabled) {
            content_types[id].on_enabled(*this, mod);
        }
    }
    return ModLoadError::Good;
}

void ModContext::check_dependencies(ModHandle& mod, std::vector<std::pair<ModLoadError, std::string>>& errors) {
    errors.clear();
    if (!mod.manifest.dependencies.empty()) {
        mod.runtime_toggleable = false;
    }
    for (const Dependency& dependency : mod.manifest.dependencies) {
        if (dependency.optional) {
            continue;
        }
        auto present = loaded_mods_by_id.find(dependency.mod_id);
        if (present == loaded_mods_by_id.end()) {
            errors.emplace_back(ModLoadError::MissingDependency, dependency.mod_id);
            continue;
        }
        ModHandle& present_mod = opened_mods[present->second];
        if (version_lower(present_mod.manifest.version, dependency.version)) {
            errors.emplace_back(ModLoadError::WrongDependencyVersion,
                                "requires mod \"" + dependency.mod_id + "\" " + plain_version(dependency.version) +
                                    ", got " + plain_version(present_mod.manifest.version));
        }
        present_mod.runtime_toggleable = false;
    }
}

ModActivationResult ModContext::activate_enabled_mods(const GameRecord& game, const std::string& game_mode,
                                                      uint8_t* rdram, uint32_t load_address) {
    ModActivationResult result;
    std::vector<ModLoadErrorRecord>& errors = result.errors;
    num_events = num_base_events();
    loaded_code_mods.clear();

    // The bytes hooked game functions would be translated from; a ROM patch
    // must not release them while activation still reads them.
    std::vector<uint8_t> code_view_storage;
    std::span<const uint8_t> code_view = get_rom();
    if (game.code_is_compressed) {
        if (game.code_image_routine != nullptr) {
            code_view_storage = game.code_image_routine(code_view.data(), code_view.size());
        }
        code_view = code_view_storage;
    }

    auto game_entry = mod_game_ids.find(game.mod_game_id);
    if (game_entry == mod_game_ids.end()) {
        errors.push_back({game.mod_game_id, static_cast<uint32_t>(ModLoadError::InvalidGame), ""});
        return result;
    }
    const size_t game_index = game_entry->second;
    if (!patched_functions.empty()) {
        std::printf("Mods already loaded!\n");
        return result;
    }
    const std::unordered_map<uint32_t, uint16_t>& section_rom_map = get_section_rom_map();
    auto fail = [&]() -> ModActivationResult {
        unload_mods();
        result.ram_used = 0;
        return result;
    };
    auto add_error = [&](const std::string& mod_id, ModLoadError error, std::string detail) {
        errors.push_back({mod_id, static_cast<uint32_t>(error), std::move(detail)});
    };

    std::vector<size_t> selected;
    for (size_t mod_index = 0; mod_index < opened_mods.size(); ++mod_index) {
        ModHandle& mod = opened_mods[mod_index];
        const std::string& id = mod.manifest.mod_id;
        if (!mod.supports_game(game_index) || !(enabled_mods.contains(id) || auto_enabled_mods.contains(id)) ||
            (mod.manifest.custom_gamemode && id != game_mode)) {
            continue;
        }
        selected.push_back(mod_index);
        loaded_mods_by_id.emplace(id, mod_index);
        std::printf("Loading mod %s\n", log_text(id).c_str());
        std::string detail;
        ModLoadError requirement = check_mod_requirements(mod, detail);
        if (requirement != ModLoadError::Good) {
            add_error(id, requirement, detail);
        }
    }
    if (!errors.empty()) {
        return fail();
    }

    const ModHandle* patch_mod = nullptr;
    for (size_t mod_index : selected) {
        const ModHandle& mod = opened_mods[mod_index];
        if (std::find(mod.content_types.begin(), mod.content_types.end(), rom_patch_content_type_id) ==
            mod.content_types.end()) {
            continue;
        }
        if (patch_mod == nullptr) {
            patch_mod = &mod;
        } else {
            add_error(mod.manifest.mod_id, ModLoadError::RomPatchConflict,
                      "conflicts with " + patch_mod->manifest.display_name);
        }
    }
    if (!errors.empty()) {
        return fail();
    }
    if (patch_mod != nullptr) {
        bool exists = false;
        ModFileHandle& package = *patch_mod->manifest.file_handle;
        std::vector<char> patch = package.read_file("patch.bps", exists);
        if (!exists) {
            // The package lists the file but could not hand it out whole.
            add_error(patch_mod->manifest.mod_id, ModLoadError::FailedToLoadPatch,
                      package.file_exists("patch.bps")
                          ? "patch.bps could not be read from the package: it is damaged or larger than " +
                                std::to_string(max_mod_file_size("patch.bps") >> 20) + " MiB"
                          : "Internal error");
            return fail();
        }
        std::vector<uint8_t> patched;
        BpsRejection rejection = BpsRejection::none;
        if (patch_rom_bps(get_rom(), {reinterpret_cast<const uint8_t*>(patch.data()), patch.size()}, patched,
                          rejection) != 0) {
            add_error(patch_mod->manifest.mod_id, ModLoadError::FailedToLoadPatch, bps_rejection_reason(rejection));
            return fail();
        }
        if (!game.code_is_compressed) {
            code_view_storage.assign(code_view.begin(), code_view.end());
            code_view = code_view_storage;
        }
        set_rom_contents(std::move(patched));
    }

    for (size_t mod_index : selected) {
        std::vector<std::pair<ModLoadError, std::string>> dependency_errors;
        check_dependencies(opened_mods[mod_index], dependency_errors);
        for (auto& [error, detail] : dependency_errors) {
            add_error(opened_mods[mod_index].manifest.mod_id, error, std::move(detail));
        }
    }
    if (!errors.empty()) {
        return fail();
    }

    std::vector<uint32_t> base_event_indices(opened_mods.size(), 0);
    uint32_t cursor = load_address;
    for (size_t mod_index : loaded_code_mods) {
        ModHandle& mod = opened_mods[mod_index];
        const size_t events_before = num_events;
        uint32_t bytes_used = 0;
        std::string detail;
        CodeModLoadError error = read_mod_code_files(*this, rdram, section_rom_map, mod, cursor, !code_view.empty(),
                                                     bytes_used, detail);
        if (error != CodeModLoadError::Good) {
            add_error(mod.manifest.mod_id, ModLoadError::FailedToLoadCode, code_error_text(error, detail));
            continue;
        }
        cursor += bytes_used;
        result.ram_used += bytes_used;
        base_event_indices[mod_index] = (uint32_t)events_before;
    }
    if (!errors.empty()) {
        return fail();
    }

    resize_event_table(num_events);
    resize_hook_table(hook_slots.size());
    processed_hook_slots.assign(hook_slots.size(), false);

    for (size_t mod_index : loaded_code_mods) {
        ModHandle& mod = opened_mods[mod_index];
        std::string detail;
        CodeModLoadError error = load_mod_code(rdram, mod, base_event_indices[mod_index], detail);
        if (error != CodeModLoadError::Good) {
            add_error(mod.manifest.mod_id, ModLoadError::FailedToLoadCode, code_error_text(error, detail));
        }
    }
    if (!errors.empty()) {
        return fail();
    }

    const std::unordered_map<recomp_func_t*, PatchedFunctionRef> base_patched = get_base_patched_functions();
    for (size_t mod_index : loaded_code_mods) {
        ModHandle& mod = opened_mods[mod_index];
        std::string detail;
        CodeModLoadError error = resolve_mod_code_dependencies(mod, mod_index, base_patched, detail);
        if (error != CodeModLoadError::Good) {
            add_error(mod.manifest.mod_id, ModLoadError::FailedToLoadCode, code_error_text(error, detail));
        }
    }
    if (!errors.empty()) {
        return fail();
    }

    std::vector<UnservedHook> unserved;
    for (const auto& [definition, slot] : hook_slots) {
        set_hook_slot_at_return(slot, definition.at_return);
        if (!processed_hook_slots[slot]) {
            unserved.push_back({definition.section_rom, definition.function_vram, definition.at_return, slot});
        }
    }
    if (!unserved.empty()) {
        // The order between the entry and return slot of one function does
        // not matter; the plan gives both to one translated function.
        std::sort(unserved.begin(), unserved.end(), [](const UnservedHook& a, const UnservedHook& b) {
            return std::tie(a.section_rom, a.function_vram) < std::tie(b.section_rom, b.function_vram);
        });
        errors = hook_base_functions(*this, unserved, section_rom_map, base_patched, code_view);
        if (!errors.empty()) {
            return fail();
        }
    }

    auto order_of = [this](size_t mod_index) { return get_mod_order_index(mod_index); };
    sort_event_callbacks(order_of);
    sort_hook_callbacks(order_of);
    active_game = game_index;
    return result;
}

} // namespace recomp::mods
