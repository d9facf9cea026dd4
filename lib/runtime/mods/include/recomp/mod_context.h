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
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "recomp.h"
#include "recomp/config.h"
#include "recomp/host_thread.h"
#include "recomp/mod_manifest.h"
#include "recomp/mods.h"
#include "recomp/sections.h"
#include "recomp/version.h"

namespace Recompiler {
class Context;
struct TrampolineCode;
}

namespace recomp::mods {

class NativeLibrary;
class ModCodeHandle;
class HookedGameCode;
enum class ModLoadError : uint32_t;
enum class CodeModLoadError : uint32_t;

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

// One hook point: the function (by its section's ROM address and its guest
// address) and whether the hook runs at its return rather than its entry.
struct HookDefinition {
    uint32_t section_rom = 0;
    uint32_t function_vram = 0;
    bool at_return = false;

    auto operator<=>(const HookDefinition&) const = default;
};

// Requests for the configuration save thread.
struct ModConfigQueueSaveMod {
    std::string mod_id;
};
struct ModConfigQueueSave {};
struct ModConfigQueueEnd {};
struct ModConfigSetLatestGamemode {};
using ModConfigQueueItem =
    std::variant<ModConfigQueueSaveMod, ModConfigQueueSave, ModConfigQueueEnd, ModConfigSetLatestGamemode>;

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
    bool supports_game(size_t game_index) const;
    // The mod's export by name: its MIPS exports first, then those of its
    // native libraries.
    bool get_export_function(const std::string& name, recomp_func_t*& function) const;

    ModManifest manifest;
    config::Config config;
    std::unique_ptr<ModCodeHandle> code_handle;
    std::unique_ptr<Recompiler::Context> recompiler_context;
    std::vector<uint32_t> section_load_addresses;
    std::vector<ModContentTypeId> content_types;
    // "thumb.dds", else "thumb.png", else empty.
    std::vector<char> thumbnail;
    // Export name to function index in recompiler_context.
    std::unordered_map<std::string, size_t> code_exports;
    std::unordered_map<std::string, recomp_func_t*> native_library_exports;
    // One per load attempt; each closes its library when it goes.
    std::vector<std::unique_ptr<NativeLibrary>> native_libraries;
    // Event name to the mod's own event index.
    std::unordered_map<std::string, size_t> events;
    std::vector<size_t> game_indices;
    // True when every content type allows toggling while a game runs.
    bool runtime_toggleable = true;
};

class ModContext final : public ModContextInterface {
public:
    // Registers "mod_syms.bin" (content type 0), "patch.bps" (1) and the
    // package extension "rmod", and starts the configuration save thread.
    ModContext();
    // Returns once the save thread has taken its end request and finished.
    ~ModContext() override;
    ModContext(const ModContext&) = delete;
    ModContext& operator=(const ModContext&) = delete;

    // Ends the configuration save thread once it has written what was asked
    // of it so far; later changes are no longer written. The mods stay as
    // they are: at the end of the program, threads that were not waited for
    // may still run their code. Any thread may call it, two at once too.
    void finish_config_saves() override;

    // An id registered again keeps its index.
    void register_game(const std::string& mod_game_id) override;
    ModContentTypeId register_content_type(const ModContentType& type) override;
    // False, changing nothing, for an extension with a dot, one registered
    // already, or a content type id that is not registered.
    bool register_container_type(const std::string& extension, const std::vector<ModContentTypeId>& types,
                                 bool requires_manifest) override;
    // The bytes stay the host's. An id registered again keeps its first bytes.
    void register_embedded_mod(const std::string& mod_id, std::span<const uint8_t> bytes) override;
    // An id registered again takes the new entry. The flag is kept as the
    // signed word the host-mod record holds.
    void register_host_mod(const std::string& mod_id, uint32_t flag, const Version& version) override;
    // Forgets the last scan: the opened mods, their order and the enabled
    // sets. Registrations, paths and the loaded state stay.
    void close_mods() override;
    void set_mods_state_path(const std::filesystem::path& path) override;
    void set_mod_config_directory(const std::filesystem::path& path) override;
    // Appends one opened mod at the end of the order.
    void add_opened_mod(ModManifest&& manifest, config::Config&& config, std::vector<size_t>&& game_indices,
                        std::vector<ModContentTypeId>&& content_types, std::vector<char>&& thumbnail);

    // Opens every package and folder of the mods folder, and the mods held
    // in memory; prints one line per folder entry. The failures, in the
    // order they happened.
    std::vector<ModOpenErrorRecord> discover_mod_files(const std::filesystem::path& mods_folder) override;
    // Applies "mods.json" after a scan: the saved order and enabled set, and
    // the defaults of mods the file does not know. Queues no save.
    void load_mods_state() override;
    // The mod's required dependencies follow it; unknown ids are ignored.
    void enable_mod(const std::string& mod_id, bool enabled, bool trigger_save) override;
    // Moves the mod to the given position among the game's mods (all mods
    // for an empty game id); an unknown game or a mod of another game leaves
    // the order alone.
    void set_mod_index(const std::string& mod_game_id, const std::string& mod_id, size_t position) override;
    ModActivationResult activate_enabled_mods(const GameRecord& game, const std::string& game_mode,
                                              uint8_t* rdram, uint32_t base_vram) override;
    // The project version the mod needs; runs the mod's on_enabled handlers
    // when it is met. 0 or 2.
    ModLoadError check_mod_requirements(ModHandle& mod, std::string& error_param);
    // Each required dependency must be selected in this activation and new
    // enough.
    void check_dependencies(ModHandle& mod, std::vector<std::pair<ModLoadError, std::string>>& errors);
    // Creates the mod's code handle, loads its native libraries and registers
    // its functions by guest address.
    CodeModLoadError load_mod_code(uint8_t* rdram, ModHandle& mod, uint32_t base_event_index,
                                   std::string& error_param);
    // Binds the mod's reference calls, imports, callbacks, hooks and section
    // addresses, and makes its replacements.
    CodeModLoadError resolve_mod_code_dependencies(
        ModHandle& mod, size_t mod_index, const std::unordered_map<recomp_func_t*, PatchedFunctionRef>& base_patched,
        std::string& error_param);
    // Undoes what linking left: restores every replaced function's entry,
    // empties the loaded mods, hook slots, trampolines and the event and hook
    // tables.
    void unload_mods();
    // Each entry of mod_order_lookup: the mod's position in the order, or
    // mod_index_none.
    void rebuild_mod_order_lookup();

    std::string mod_open_error_to_string(uint32_t error) const override;
    std::string mod_load_error_to_string(uint32_t error) const override;

    // Queries. Those by mod index trust the index (callers hold indices of
    // opened mods) unless they say otherwise; those by id answer an unknown
    // id with an empty value.
    std::string get_mod_display_name(size_t mod_index) override;
    std::filesystem::path get_mod_path(size_t mod_index) override;
    std::string get_mod_id(size_t mod_index) override;
    Version get_mod_version(size_t mod_index) override;
    size_t get_mod_order_index(size_t mod_index) override;
    std::pair<std::string, std::string> get_unmet_import_info(size_t mod_index, size_t import_index) override;
    // 0 met, 1 not declared by the mod, 2 not loaded, 3 loaded but older.
    uint32_t is_dependency_met(size_t mod_index, const std::string& dependency_id) override;
    std::filesystem::path get_mod_path_by_id(const std::string& mod_id) override;
    std::string get_mod_id_from_filename(const std::filesystem::path& filename) override;
    size_t get_mod_order_index_by_id(const std::string& mod_id) override;
    const config::ConfigSchema& get_mod_config_schema(const std::string& mod_id) override;
    const std::vector<char>& get_mod_thumbnail(const std::string& mod_id) override;
    const config::Config* get_mod_config(const std::string& mod_id) override;
    std::optional<ModDetails> get_mod_details(const std::string& mod_id) override;
    // In mod order; an empty game id lists the mods of every game.
    std::vector<ModDetails> get_all_mod_details(const std::string& mod_game_id) override;
    size_t count_game_mode_mods(const std::string& mod_game_id, bool only_enabled) override;
    bool is_mod_enabled(const std::string& mod_id) override;
    bool is_mod_auto_enabled(const std::string& mod_id) override;
    bool is_host_mod_satisfying(const std::string& mod_id, const Version& version) override;
    uint32_t get_host_mod_flag(const std::string& mod_id) override;
    // All parts -1 for a mod with no entry.
    Version get_host_mod_version(const std::string& mod_id) override;

    // Configuration values. The setters queue a save of the mod's values; an
    // index past the opened mods or an unknown id changes nothing.
    void set_mod_config_value(size_t mod_index, const std::string& option_id,
                              const config::ConfigValue& value) override;
    void set_mod_config_value_by_id(const std::string& mod_id, const std::string& option_id,
                                    const config::ConfigValue& value) override;
    config::ConfigValue get_mod_config_value(size_t mod_index, const std::string& option_id) override;
    config::ConfigValue get_mod_config_value_by_id(const std::string& mod_id,
                                                   const std::string& option_id) override;
    // Queues a save of the state file.
    void set_latest_game_mode(const std::string& game_mode) override;
    std::string get_latest_game_mode() override;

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
    recomp::HostThread config_thread;
    // Held while the save thread is ended and joined.
    std::mutex config_thread_end_mutex;
    moodycamel::BlockingConcurrentQueue<ModConfigQueueItem> config_save_queue;
    std::filesystem::path mods_state_path;
    std::filesystem::path mod_config_directory;
    std::mutex config_storage_mutex;
    std::vector<size_t> loaded_code_mods;
    // Hooked game functions translated again; their entries jump here until
    // the context ends or a later activation translates them again.
    std::unique_ptr<HookedGameCode> regenerated_game_code;
    std::unique_ptr<HookedGameCode> regenerated_patch_code;
    std::map<HookDefinition, size_t> hook_slots;
    // Set for a slot whose hook call a mod's replacement function carries.
    std::vector<bool> processed_hook_slots;
    std::vector<Recompiler::TrampolineCode> trampolines;
    config::ConfigSchema empty_schema;
    std::vector<char> empty_bytes;
    size_t num_events = 0;
    ModContentTypeId code_content_type_id = 0;
    ModContentTypeId rom_patch_content_type_id = 0;
    size_t active_game = mod_index_none;
    std::string latest_game_mode;

private:
    // The body of config_thread.
    void config_save_thread();
    const ModHandle* find_opened_mod(const std::string& mod_id) const;
    // Adds every id reached from mod_id through required dependencies that
    // the host does not cover; with run_handlers, each newly reached opened
    // mod's on_enabled handlers run.
    void add_required_dependencies(const std::string& mod_id, std::unordered_set<std::string>& reached,
                                   bool run_handlers);
    ModDetails details_of(const ModHandle& mod) const;
};

} // namespace recomp::mods
