// Linking one mod's loaded code: calls of game functions by reference,
// imports from the host, the mod itself and other mods, event and hook
// callbacks, section addresses and function replacements.
#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "oslayer/errors.h"
#include "recomp/function_replacement.h"
#include "recomp/log_text.h"
#include "recomp/mod_activation.h"
#include "recomp/mod_code_handle.h"
#include "recomp/mod_events.h"
#include "recomp/mod_hooks.h"
#include "recomp/mods.h"
#include "recomp/native_library.h"
#include "recomp/sections.h"
#include "recompiler/context.h"
#include "recompiler/live_generator.h"

namespace recomp::mods {

namespace {

// The end of a mod that calls a function of an optional dependency that is
// not loaded: the value holds the mod index low and the import index high.
void unmet_dependency_handler(uint8_t*, recomp_context*, uint64_t value) {
    const size_t mod_index = (uint32_t)value;
    const size_t import_index = (uint32_t)(value >> 32);
    const std::string display_name = get_mod_display_name(mod_index);
    const auto [dependency_id, function_name] = get_unmet_import_info(mod_index, import_index);
    oslayer::fatal_error("Fatal error in mod \"" + log_text(display_name) + "\": Called function \"" +
                             log_text(function_name) + "\" in unmet optional dependency \"" +
                             log_text(dependency_id) + "\".\n",
                         __FILE__, __LINE__, "unmet_dependency_handler");
}

// A function at a fixed address takes over every indirect call to that
// address, so one inside a game function is a replacement of it in all but
// name: the mod must declare that replacement, which the conflict rules then
// judge.
std::optional<std::string> fixed_address_problem(const Recompiler::Context& code, uint32_t vram) {
    const std::optional<GameFunctionStart> game = find_game_function_covering(vram);
    if (!game) {
        return std::nullopt;
    }
    for (const Recompiler::FunctionReplacement& replacement : code.replacements) {
        if (replacement.base_section_vrom == game->section_rom && replacement.base_vram == game->vram) {
            return std::nullopt;
        }
    }
    char text[112];
    std::snprintf(text, sizeof(text),
                  "fixed-address function 0x%08x lies inside game function 0x%08x, which the mod does not replace",
                  vram, game->vram);
    return text;
}

bool is_offline_package(const std::filesystem::path& root) {
    const std::string name = root.filename().string();
    const std::string suffix = ".offline.rmod";
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

bool ModHandle::get_export_function(const std::string& name, recomp_func_t*& function) const {
    if (auto found = code_exports.find(name); found != code_exports.end()) {
        function = code_handle->get_function_stub(found->second);
        return true;
    }
    if (auto found = native_library_exports.find(name); found != native_library_exports.end()) {
        function = found->second;
        return true;
    }
    return false;
}

CodeModLoadError ModContext::load_mod_code(uint8_t*, ModHandle& mod, uint32_t base_event_index,
                                           std::string& error_param) {
    const Recompiler::Context& code = *mod.recompiler_context;
    std::unordered_map<size_t, size_t> entry_hooks;
    std::unordered_map<size_t, size_t> return_hooks;
    for (const Recompiler::FunctionReplacement& replacement : code.replacements) {
        for (bool at_return : {false, true}) {
            auto slot = hook_slots.find({replacement.base_section_vrom, replacement.base_vram, at_return});
            if (slot != hook_slots.end()) {
                (at_return ? return_hooks : entry_hooks)[replacement.func_index] = slot->second;
                processed_hook_slots[slot->second] = true;
            }
        }
    }

    ModCodeHandleInputs inputs;
    inputs.base_event_index = base_event_index;
    inputs.trigger_event = recomp_trigger_event;
    inputs.get_function = find_function_for_vram;
    inputs.cop0_status_write = cop0_status_write;
    inputs.cop0_status_read = cop0_status_read;
    inputs.switch_error = switch_error;
    inputs.do_break = do_break;
    inputs.reference_section_addresses = section_addresses;

    if (is_offline_package(mod.manifest.mod_root_path)) {
        if (!entry_hooks.empty() || !return_hooks.empty()) {
            return CodeModLoadError::OfflineModHooked;
        }
        std::filesystem::path library_path = mod.manifest.mod_root_path;
        library_path.replace_extension(".so");
        mod.code_handle = std::make_unique<DynamicLibraryCodeHandle>(library_path, code, inputs);
        if (!mod.code_handle->good()) {
            mod.code_handle.reset();
            error_param = library_path.string();
            return CodeModLoadError::FailedToLoadNativeCode;
        }
        const int32_t api_version = mod.code_handle->get_api_version();
        if (api_version == -1) {
            error_param = library_path.string();
            return CodeModLoadError::NoSpecifiedApiVersion;
        }
        if (api_version != 1) {
            error_param = library_path.string() + ":" + std::to_string((uint32_t)api_version);
            return CodeModLoadError::UnsupportedApiVersion;
        }
    } else {
        auto live = std::make_unique<LiveRecompilerCodeHandle>(code, inputs, std::move(entry_hooks),
                                                               std::move(return_hooks), std::vector<uint64_t>{},
                                                               false);
        if (!live->good()) {
            // The load error only says that the mod could not be translated;
            // a call into the middle of a function is the mod's own doing,
            // and its author needs to know where.
            for (const Recompiler::CallIntoFunction& call : live->output->calls_into_functions) {
                if (call.function_index >= code.functions.size()) {
                    continue;
                }
                std::fprintf(stderr, "Mod %s: the jal in its function at 0x%08X calls 0x%08X, inside a function "
                                     "rather than at its start\n",
                             log_text(mod.manifest.mod_id).c_str(), code.functions[call.function_index].vram,
                             call.target);
            }
            mod.code_handle.reset();
            error_param.clear();
            return CodeModLoadError::FailedToRecompile;
        }
        mod.code_handle = std::move(live);
    }

    mod.native_library_exports.clear();
    for (const NativeLibraryManifest& library : mod.manifest.native_libraries) {
        CodeModLoadError error = load_native_library(mod, library, error_param);
        if (error != CodeModLoadError::Good) {
            return error;
        }
    }

    for (const Recompiler::Function& function : code.functions) {
        if (function.section_index >= code.sections.size()) {
            return CodeModLoadError::FailedToParseSyms;
        }
        if (code.sections[function.section_index].fixed_address) {
            if (const std::optional<std::string> problem = fixed_address_problem(code, function.vram)) {
                error_param = *problem;
                return CodeModLoadError::InternalError;
            }
        }
    }
    for (size_t i = 0; i < code.functions.size(); ++i) {
        const Recompiler::Function& function = code.functions[i];
        const Recompiler::Section& section = code.sections[function.section_index];
        const uint32_t vram = function.vram + mod.section_load_addresses[function.section_index] - section.vram;
        add_loaded_function((int32_t)vram, mod.code_handle->get_function_stub(i));
    }
    return CodeModLoadError::Good;
}

CodeModLoadError ModContext::resolve_mod_code_dependencies(
    ModHandle& mod, size_t mod_index, const std::unordered_map<recomp_func_t*, PatchedFunctionRef>& base_patched,
    std::string& error_param) {
    const Recompiler::Context& code = *mod.recompiler_context;
    CodeModLoadError error = mod.code_handle->populate_reference_symbols(code, error_param);
    if (error != CodeModLoadError::Good) {
        return error;
    }

    auto make_trampoline = [&](Recompiler::BoundValueFunction* target, uint64_t value) -> recomp_func_t* {
        Recompiler::TrampolineCode trampoline = Recompiler::compile_trampoline(target, value);
        recomp_func_t* entry = trampoline.entry;
        if (entry != nullptr) {
            trampolines.push_back(std::move(trampoline));
        }
        return entry;
    };

    for (size_t i = 0; i < code.imports.size(); ++i) {
        const Recompiler::ImportSymbol& import = code.imports[i];
        const std::string& dependency = code.dependencies[import.dependency_index];
        const std::string& name = import.base.name;
        recomp_func_t* function = nullptr;
        if (dependency == "*") {
            function = find_base_export(name);
            if (function == nullptr) {
                if (mod_aware_func_t* aware = find_mod_aware_base_export(name)) {
                    function = make_trampoline(aware, mod_index);
                    if (function == nullptr) {
                        error_param = "Failed to make a trampoline for " + name;
                        return CodeModLoadError::InternalError;
                    }
                }
            }
        } else if (dependency == ".") {
            mod.get_export_function(name, function);
        } else if (auto loaded = loaded_mods_by_id.find(dependency); loaded != loaded_mods_by_id.end()) {
            opened_mods[loaded->second].get_export_function(name, function);
        } else if (mod.manifest.dependencies_by_id.contains(dependency)) {
            function = make_trampoline(unmet_dependency_handler, (uint64_t)(uint32_t)mod_index | ((uint64_t)i << 32));
            if (function == nullptr) {
                error_param = "Failed to make a trampoline for " + name;
                return CodeModLoadError::InternalError;
            }
        } else {
            error_param = "Failed to find import dependency while loading code: " + dependency;
            return CodeModLoadError::InternalError;
        }
        if (function == nullptr) {
            error_param = dependency + ":" + name;
            return CodeModLoadError::InvalidImport;
        }
        mod.code_handle->set_imported_function(i, function);
    }

    for (const Recompiler::Callback& callback : code.callbacks) {
        recomp_func_t* function = mod.code_handle->get_function_stub(callback.function_index);
        const Recompiler::DependencyEvent& event = code.dependency_events[callback.dependency_event_index];
        const std::string& dependency = code.dependencies[event.dependency_index];
        const std::string& name = event.event_name;
        size_t event_index = 0;
        if (dependency == "*") {
            event_index = find_base_event(name);
            if (event_index == (size_t)-1) {
                error_param = dependency + ":" + name;
                return CodeModLoadError::InvalidCallbackEvent;
            }
        } else {
            const ModHandle* provider = nullptr;
            if (dependency == ".") {
                provider = &mod;
            } else if (auto loaded = loaded_mods_by_id.find(dependency); loaded != loaded_mods_by_id.end()) {
                provider = &opened_mods[loaded->second];
            } else {
                auto declared = mod.manifest.dependencies_by_id.find(dependency);
                if (declared != mod.manifest.dependencies_by_id.end() &&
                    mod.manifest.dependencies[declared->second].optional) {
                    continue;
                }
                error_param = "Failed to find callback dependency while loading code: " + dependency;
                return CodeModLoadError::InternalError;
            }
            auto local = provider->events.find(name);
            if (local == provider->events.end()) {
                error_param = dependency + ":" + name;
                return CodeModLoadError::InvalidCallbackEvent;
            }
            event_index = provider->code_handle->get_base_event_index() + local->second;
        }
        add_event_callback(event_index, mod_index, function);
    }

    for (const Recompiler::FunctionHook& hook : code.hooks) {
        auto slot = hook_slots.find({hook.base_section_vrom, hook.base_vram, (hook.flags & 1) != 0});
        if (slot == hook_slots.end()) {
            error_param = "Failed to register hook";
            return CodeModLoadError::InternalError;
        }
        add_hook_callback(slot->second, mod_index, mod.code_handle->get_function_stub(hook.func_index));
    }

    for (size_t i = 0; i < code.sections.size(); ++i) {
        mod.code_handle->set_local_section_address(i, (int32_t)mod.section_load_addresses[i]);
    }

    return apply_function_replacements(
        *this, mod_index, code, [&](size_t function_index) { return mod.code_handle->get_function_stub(function_index); },
        base_patched, error_param);
}

} // namespace recomp::mods
