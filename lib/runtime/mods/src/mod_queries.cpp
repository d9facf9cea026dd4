// What the rest of the program may ask the mod context about the opened mods,
// the host's own mods and the texts of the mod error codes.
#include <array>
#include <mutex>
#include <string>
#include <tuple>

#include "recomp/mod_context.h"
#include "recomp/mod_open_error.h"
#include "recompiler/context.h"

namespace recomp::mods {

namespace {

constexpr uint32_t dependency_met = 0;
constexpr uint32_t dependency_not_declared = 1;
constexpr uint32_t dependency_not_loaded = 2;
constexpr uint32_t dependency_too_old = 3;

constexpr std::array<const char*, 8> mod_load_error_texts{
    "Good",
    "Invalid game",
    "Mod requires a newer version of this project",
    "Missing dependency",
    "Wrong dependency version",
    "Failed to load mod code",
    "ROM patch mod conflict",
    "Invalid ROM patch",
};

} // namespace

const ModHandle* ModContext::find_opened_mod(const std::string& mod_id) const {
    auto found = opened_mods_by_id.find(mod_id);
    return found == opened_mods_by_id.end() ? nullptr : &opened_mods[found->second];
}

ModDetails ModContext::details_of(const ModHandle& mod) const {
    const ModManifest& manifest = mod.manifest;
    return {manifest.mod_id,      manifest.display_name,    manifest.description,
            manifest.short_description, manifest.version,   manifest.authors,
            manifest.dependencies, mod.runtime_toggleable, manifest.enabled_by_default,
            manifest.custom_gamemode};
}

std::string ModContext::mod_open_error_to_string(uint32_t error) const {
    return mods::mod_open_error_to_string(error);
}

std::string ModContext::mod_load_error_to_string(uint32_t error) const {
    if (error < mod_load_error_texts.size()) {
        return mod_load_error_texts[error];
    }
    return "Unknown mod loading error " + std::to_string(static_cast<int32_t>(error));
}

std::string ModContext::get_mod_display_name(size_t mod_index) {
    return opened_mods[mod_index].manifest.display_name;
}

std::filesystem::path ModContext::get_mod_path(size_t mod_index) {
    return opened_mods[mod_index].manifest.mod_root_path;
}

std::string ModContext::get_mod_id(size_t mod_index) {
    return opened_mods[mod_index].manifest.mod_id;
}

Version ModContext::get_mod_version(size_t mod_index) {
    return opened_mods[mod_index].manifest.version;
}

size_t ModContext::get_mod_order_index(size_t mod_index) {
    return mod_order_lookup[mod_index];
}

std::pair<std::string, std::string> ModContext::get_unmet_import_info(size_t mod_index, size_t import_index) {
    const Recompiler::Context& code = *opened_mods[mod_index].recompiler_context;
    const Recompiler::ImportSymbol& import = code.imports[import_index];
    return {code.dependencies[import.dependency_index], import.base.name};
}

uint32_t ModContext::is_dependency_met(size_t mod_index, const std::string& dependency_id) {
    const ModManifest& manifest = opened_mods[mod_index].manifest;
    auto declared = manifest.dependencies_by_id.find(dependency_id);
    if (declared == manifest.dependencies_by_id.end()) {
        return dependency_not_declared;
    }
    auto loaded = loaded_mods_by_id.find(dependency_id);
    if (loaded == loaded_mods_by_id.end()) {
        return dependency_not_loaded;
    }
    const Version& required = manifest.dependencies[declared->second].version;
    if (version_lower(opened_mods[loaded->second].manifest.version, required)) {
        return dependency_too_old;
    }
    return dependency_met;
}

std::filesystem::path ModContext::get_mod_path_by_id(const std::string& mod_id) {
    const ModHandle* mod = find_opened_mod(mod_id);
    return mod != nullptr ? mod->manifest.mod_root_path : std::filesystem::path{};
}

std::string ModContext::get_mod_id_from_filename(const std::filesystem::path& filename) {
    auto found = opened_mods_by_filename.find(filename.string());
    return found == opened_mods_by_filename.end() ? std::string{} : opened_mods[found->second].manifest.mod_id;
}

size_t ModContext::get_mod_order_index_by_id(const std::string& mod_id) {
    // The lookup is rebuilt after a scan; a mod added since has no position yet.
    auto found = opened_mods_by_id.find(mod_id);
    if (found == opened_mods_by_id.end() || found->second >= mod_order_lookup.size()) {
        return mod_index_none;
    }
    return mod_order_lookup[found->second];
}

const config::ConfigSchema& ModContext::get_mod_config_schema(const std::string& mod_id) {
    const ModHandle* mod = find_opened_mod(mod_id);
    return mod != nullptr ? mod->config.get_options() : empty_schema;
}

const std::vector<char>& ModContext::get_mod_thumbnail(const std::string& mod_id) {
    const ModHandle* mod = find_opened_mod(mod_id);
    return mod != nullptr ? mod->thumbnail : empty_bytes;
}

const config::Config* ModContext::get_mod_config(const std::string& mod_id) {
    const ModHandle* mod = find_opened_mod(mod_id);
    return mod != nullptr ? &mod->config : nullptr;
}

std::optional<ModDetails> ModContext::get_mod_details(const std::string& mod_id) {
    const ModHandle* mod = find_opened_mod(mod_id);
    if (mod == nullptr) {
        return std::nullopt;
    }
    return details_of(*mod);
}

std::vector<ModDetails> ModContext::get_all_mod_details(const std::string& mod_game_id) {
    auto game = mod_game_ids.find(mod_game_id);
    const size_t game_index = game == mod_game_ids.end() ? mod_index_none : game->second;
    std::vector<ModDetails> details;
    for (size_t mod_index : opened_mods_order) {
        const ModHandle& mod = opened_mods[mod_index];
        if (!mod_game_id.empty() && !mod.supports_game(game_index)) {
            continue;
        }
        details.push_back(details_of(mod));
    }
    return details;
}

size_t ModContext::count_game_mode_mods(const std::string& mod_game_id, bool only_enabled) {
    auto game = mod_game_ids.find(mod_game_id);
    const size_t game_index = game == mod_game_ids.end() ? mod_index_none : game->second;
    size_t count = 0;
    for (const ModHandle& mod : opened_mods) {
        if (!mod_game_id.empty() && !mod.supports_game(game_index)) {
            continue;
        }
        if (!mod.manifest.custom_gamemode) {
            continue;
        }
        const std::string& id = mod.manifest.mod_id;
        if (!only_enabled || enabled_mods.contains(id) || auto_enabled_mods.contains(id)) {
            ++count;
        }
    }
    return count;
}

bool ModContext::is_mod_enabled(const std::string& mod_id) {
    return enabled_mods.contains(mod_id);
}

bool ModContext::is_mod_auto_enabled(const std::string& mod_id) {
    return auto_enabled_mods.contains(mod_id);
}

bool ModContext::is_host_mod_satisfying(const std::string& mod_id, const Version& version) {
    auto found = host_mods.find(mod_id);
    if (found == host_mods.end() || found->second.flag == 0) {
        return false;
    }
    const Version& covered = found->second.version;
    if (covered == Version{}) {
        return true;
    }
    return !version_lower(covered, version);
}

uint32_t ModContext::get_host_mod_flag(const std::string& mod_id) {
    auto found = host_mods.find(mod_id);
    return found == host_mods.end() ? 0 : static_cast<uint32_t>(found->second.flag);
}

Version ModContext::get_host_mod_version(const std::string& mod_id) {
    auto found = host_mods.find(mod_id);
    return found == host_mods.end() ? Version{} : found->second.version;
}

void ModContext::set_mod_config_value(size_t mod_index, const std::string& option_id,
                                      const config::ConfigValue& value) {
    if (mod_index >= opened_mods.size()) {
        return;
    }
    std::lock_guard lock{config_storage_mutex};
    ModHandle& mod = opened_mods[mod_index];
    mod.config.set_option_value(option_id, value);
    config_save_queue.enqueue(ModConfigQueueSaveMod{mod.manifest.mod_id});
}

void ModContext::set_mod_config_value_by_id(const std::string& mod_id, const std::string& option_id,
                                            const config::ConfigValue& value) {
    auto found = opened_mods_by_id.find(mod_id);
    if (found != opened_mods_by_id.end()) {
        set_mod_config_value(found->second, option_id, value);
    }
}

config::ConfigValue ModContext::get_mod_config_value(size_t mod_index, const std::string& option_id) {
    if (mod_index >= opened_mods.size()) {
        return {};
    }
    std::lock_guard lock{config_storage_mutex};
    return opened_mods[mod_index].config.get_option_value(option_id);
}

config::ConfigValue ModContext::get_mod_config_value_by_id(const std::string& mod_id, const std::string& option_id) {
    auto found = opened_mods_by_id.find(mod_id);
    if (found == opened_mods_by_id.end()) {
        return {};
    }
    return get_mod_config_value(found->second, option_id);
}

} // namespace recomp::mods
