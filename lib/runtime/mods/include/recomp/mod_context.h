// The mod manager: the registrations made by the host (content types,
// package types, games, mods built in or accounted for by the host), the mods
// the last scan opened with their manifests and configurations, the user's
// enabled set and order, and the state of the mods loaded for the running
// game.
//
// The runtime holds one, reached under its mod context mutex; the opened-mod
// tables have their own lock for the configuration save thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "recomp.h"
#include "recomp/config.h"
#include "recomp/mod_manifest.h"
#include "recomp/mods.h"
#include "recomp/version.h"

namespace Recompiler {
class Context;
}

namespace recomp::mods {

// A position in ModContext::content_types.
using ModContentTypeId = size_t;

// What a package file type (by extension) is opened for.
struct ModContainerType {
    // Empty: every registered content type.
    std::vector<ModContentTypeId> supported_content_types;
    bool requires_manifest = true;
};

// A mod the host accounts for itself.
struct HostMod {
    // 0 counts as no entry.
    int32_t flag = 0;
    // All parts -1 with an empty suffix: every version.
    Version version;
};

// A host function entry overwritten by a mod's replacement.
struct PatchedFunction {
    std::array<uint8_t, 16> original_bytes{};
    std::string mod_id;
};

// One opened mod; it owns everything in it.
class ModHandle {
public:
    ModHandle(const ModContext& context, ModManifest&& manifest, config::Config&& config,
              std::vector<size_t>&& game_indices, std::vector<ModContentTypeId>&& content_types,
              std::vector<char>&& thumbnail);
    ~ModHandle();
    ModHandle(ModHandle&&) noexcept;
    ModHandle& operator=(ModHandle&&) noexcept;
    ModHandle(const ModHandle&) = delete;
    ModHandle& operator=(const ModHandle&) = delete;

    // Fill code_exports and events from recompiler_context once the mod's
    // code files are read; a repeated name keeps its first entry.
    void populate_exports();
    void populate_events();

    ModManifest manifest;
    config::Config config;
    std::unique_ptr<Recompiler::Context> recompiler_context;
    std::vector<uint32_t> section_load_addresses;
    std::vector<ModContentTypeId> content_types;
    // "thumb.dds", else "thumb.png", else empty.
    std::vector<char> thumbnail;
    // Export name to function index in recompiler_context.
    std::unordered_map<std::string, size_t> code_exports;
    std::unordered_map<std::string, recomp_func_t*> native_library_exports;
    // Event name to the mod's own event index.
    std::unordered_map<std::string, size_t> events;
    std::vector<size_t> game_indices;
    // True when every content type allows toggling while a game runs.
    bool runtime_toggleable = true;
};

class ModContext {
public:
    // Registers "mod_syms.bin" (content type 0), "patch.bps" (1) and the
    // package extension "rmod".
    ModContext();
    ~ModContext();
    ModContext(const ModContext&) = delete;
    ModContext& operator=(const ModContext&) = delete;

    // An id registered again keeps its index.
    void register_game(const std::string& mod_game_id);
    ModContentTypeId register_content_type(const ModContentType& type);
    // False, changing nothing, for an extension with a dot, one registered
    // already, or a content type id that is not registered.
    bool register_container_type(const std::string& extension, const std::vector<ModContentTypeId>& types,
                                 bool requires_manifest);
    // The bytes stay the host's. An id registered again keeps its first bytes.
    void register_embedded_mod(const std::string& mod_id, std::span<const uint8_t> bytes);
    // An id registered again takes the new entry.
    void register_host_mod(const std::string& mod_id, int32_t flag, const Version& version);
    // Forgets the last scan: the opened mods, their order and the enabled
    // sets. Registrations, paths and the loaded state stay.
    void close_mods();
    void set_mods_state_path(const std::filesystem::path& path);
    void set_mod_config_directory(const std::filesystem::path& path);
    // Appends one opened mod at the end of the order.
    void add_opened_mod(ModManifest&& manifest, config::Config&& config, std::vector<size_t>&& game_indices,
                        std::vector<ModContentTypeId>&& content_types, std::vector<char>&& thumbnail);

    std::vector<ModContentType> content_types;
    // Keyed by "." + extension.
    std::unordered_map<std::string, ModContainerType> container_types;
    std::unordered_map<std::string, size_t> mod_game_ids;
    std::unordered_map<std::string, std::span<const uint8_t>> embedded_mods;
    std::vector<ModHandle> opened_mods;
    std::unordered_map<std::string, size_t> opened_mods_by_id;
    // By the file name of the package or folder; "" for mods from memory.
    std::unordered_map<std::string, size_t> opened_mods_by_filename;
    std::vector<size_t> opened_mods_order;
    std::vector<size_t> mod_order_lookup;
    std::mutex opened_mods_mutex;
    std::unordered_set<std::string> mod_ids;
    std::unordered_set<std::string> enabled_mods;
    std::unordered_set<std::string> auto_enabled_mods;
    std::unordered_map<std::string, HostMod> host_mods;
    std::unordered_map<recomp_func_t*, PatchedFunction> patched_functions;
    std::unordered_map<std::string, size_t> loaded_mods_by_id;
    std::filesystem::path mods_state_path;
    std::filesystem::path mod_config_directory;
    std::mutex config_storage_mutex;
    std::vector<size_t> loaded_code_mods;
    config::ConfigSchema empty_schema;
    std::vector<char> empty_bytes;
    size_t num_events = 0;
    ModContentTypeId code_content_type_id = 0;
    ModContentTypeId rom_patch_content_type_id = 0;
    size_t active_game = mod_index_none;
    std::string latest_game_mode;
};

} // namespace recomp::mods
