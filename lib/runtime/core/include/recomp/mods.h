// The runtime's one mod manager and the locked ways to reach it. The mod
// system fills ModContextInterface in; until then the program runs with a context that
// knows no mods, and tests install a scriptable one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "recomp/config_schema.h"
#include "recomp/game.h"
#include "recomp/version.h"

namespace recomp::mods {

// A mod this one needs: the lowest version accepted, and whether the mod
// runs without it.
struct Dependency {
    std::string mod_id;
    Version version;
    bool optional = false;
};

// What a menu or the command line may show of one opened mod.
struct ModDetails {
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    Version version;
    std::vector<std::string> authors;
    // Required and optional, in manifest order.
    std::vector<Dependency> dependencies;
    bool runtime_toggleable = false;
    bool enabled_by_default = false;
    bool custom_gamemode = false;
};

// One package that could not be opened during the scan.
struct ModOpenErrorRecord {
    std::filesystem::path mod_path;
    uint32_t error = 0;
    std::string error_param;
};

// One mod that could not be activated.
struct ModLoadErrorRecord {
    std::string mod_id;
    uint32_t error = 0;
    std::string error_param;
};

// What activation produced: an empty error list means every enabled mod runs.
struct ModActivationResult {
    std::vector<ModLoadErrorRecord> errors;
    uint32_t ram_used = 0;
};

class ModContext;
class ModHandle;

// One kind of file a mod package may carry, looked for at the package root.
struct ModContentType {
    std::string content_filename;
    // Mods whose content is all of toggleable kinds may be enabled or
    // disabled while a game runs.
    bool allow_runtime_toggle = false;
    // Each may be empty.
    std::function<void(ModContext&, ModHandle&)> on_enabled;
    std::function<void(ModContext&, ModHandle&)> on_disabled;
    std::function<void(ModContext&)> on_reordered;
};

// Returned by the order queries for a mod that is not known.
constexpr size_t mod_index_none = std::numeric_limits<size_t>::max();

class ModContextInterface {
public:
    virtual ~ModContextInterface() = default;

    // Start-up and boot.
    virtual void register_game(const std::string& mod_game_id) = 0;
    virtual void set_mods_state_path(const std::filesystem::path& path) = 0;
    virtual void set_mod_config_directory(const std::filesystem::path& path) = 0;
    virtual void load_mods_state() = 0;
    virtual std::vector<ModOpenErrorRecord> discover_mod_files(const std::filesystem::path& mods_folder) = 0;
    // Places the enabled mods of the game's mod_game_id from base_vram.
    virtual ModActivationResult activate_enabled_mods(const GameRecord& game, const std::string& game_mode,
                                                      uint8_t* rdram, uint32_t base_vram) = 0;
    virtual std::string mod_open_error_to_string(uint32_t error) const = 0;
    virtual std::string mod_load_error_to_string(uint32_t error) const = 0;

    // Queries and changes of the opened mods.
    virtual std::optional<ModDetails> get_mod_details(const std::string& mod_id) = 0;
    virtual std::vector<ModDetails> get_all_mod_details(const std::string& mod_game_id) = 0;
    virtual bool is_mod_enabled(const std::string& mod_id) = 0;
    virtual bool is_mod_auto_enabled(const std::string& mod_id) = 0;
    virtual void set_latest_game_mode(const std::string& game_mode) = 0;
    virtual std::string get_latest_game_mode() = 0;
    // Writes what the state and configuration saves were asked for so far and
    // then takes no more; for an end that runs no destructors.
    virtual void finish_config_saves() = 0;

    virtual void register_embedded_mod(const std::string& mod_id, std::span<const uint8_t> package) = 0;
    virtual void register_host_mod(const std::string& mod_id, uint32_t flag, const Version& version) = 0;
    virtual void close_mods() = 0;
    virtual size_t register_content_type(const ModContentType& type) = 0;
    virtual bool register_container_type(const std::string& extension, const std::vector<size_t>& content_types,
                                         bool requires_manifest) = 0;
    virtual std::string get_mod_display_name(size_t mod_index) = 0;
    virtual std::filesystem::path get_mod_path(size_t mod_index) = 0;
    // (dependency id, imported function name)
    virtual std::pair<std::string, std::string> get_unmet_import_info(size_t mod_index, size_t import_index) = 0;
    // 0 met, 1 not declared by the mod, 2 not loaded, 3 loaded but older.
    virtual uint32_t is_dependency_met(size_t mod_index, const std::string& dependency_id) = 0;
    virtual void enable_mod(const std::string& mod_id, bool enabled, bool save) = 0;
    virtual bool is_host_mod_satisfying(const std::string& mod_id, const Version& version) = 0;
    virtual uint32_t get_host_mod_flag(const std::string& mod_id) = 0;
    virtual Version get_host_mod_version(const std::string& mod_id) = 0;
    virtual const config::ConfigSchema& get_mod_config_schema(const std::string& mod_id) = 0;
    virtual const config::Config* get_mod_config(const std::string& mod_id) = 0;
    virtual const std::vector<char>& get_mod_thumbnail(const std::string& mod_id) = 0;
    virtual void set_mod_config_value(size_t mod_index, const std::string& option_id,
                                      const config::ConfigValue& value) = 0;
    virtual void set_mod_config_value_by_id(const std::string& mod_id, const std::string& option_id,
                                            const config::ConfigValue& value) = 0;
    virtual config::ConfigValue get_mod_config_value(size_t mod_index, const std::string& option_id) = 0;
    virtual config::ConfigValue get_mod_config_value_by_id(const std::string& mod_id,
                                                           const std::string& option_id) = 0;
    virtual std::string get_mod_id_from_filename(const std::filesystem::path& filename) = 0;
    virtual std::filesystem::path get_mod_path_by_id(const std::string& mod_id) = 0;
    virtual size_t get_mod_order_index_by_id(const std::string& mod_id) = 0;
    virtual size_t get_mod_order_index(size_t mod_index) = 0;
    virtual size_t count_game_mode_mods(const std::string& mod_game_id, bool only_enabled) = 0;
    virtual Version get_mod_version(size_t mod_index) = 0;
    virtual std::string get_mod_id(size_t mod_index) = 0;
    virtual void set_mod_index(const std::string& mod_game_id, const std::string& mod_id, size_t position) = 0;
};

// The context of a program that has no mod system: no mods open, nothing to
// activate, every query answers "unknown".
std::unique_ptr<ModContextInterface> make_empty_mod_context();

// Guards every use of the one context. Lock order: game mutex first.
std::mutex& mod_context_mutex();
// The one context; use it under mod_context_mutex.
ModContextInterface& mod_context();
// Puts a new context in place of the current one and returns the old one.
// Only while no other thread uses the context (start-up, tests).
std::unique_ptr<ModContextInterface> replace_mod_context(std::unique_ptr<ModContextInterface> context);

// The locked forwarders: one call of the context's operation per locking.
void register_embedded_mod(const std::string& mod_id, std::span<const uint8_t> package);
void register_host_mod(const std::string& mod_id, uint32_t flag, const Version& version);
void close_mods();
size_t register_content_type(const ModContentType& type);
bool register_container_type(const std::string& extension, const std::vector<size_t>& content_types,
                             bool requires_manifest);
std::string get_mod_display_name(size_t mod_index);
std::filesystem::path get_mod_path(size_t mod_index);
std::pair<std::string, std::string> get_unmet_import_info(size_t mod_index, size_t import_index);
uint32_t is_dependency_met(size_t mod_index, const std::string& dependency_id);
// Also queues a save of the mods state.
void enable_mod(const std::string& mod_id, bool enabled);
bool is_mod_enabled(const std::string& mod_id);
bool is_mod_auto_enabled(const std::string& mod_id);
bool is_host_mod_satisfying(const std::string& mod_id, const Version& version);
uint32_t get_host_mod_flag(const std::string& mod_id);
Version get_host_mod_version(const std::string& mod_id);
const config::ConfigSchema& get_mod_config_schema(const std::string& mod_id);
const config::Config* get_mod_config(const std::string& mod_id);
const std::vector<char>& get_mod_thumbnail(const std::string& mod_id);
void set_mod_config_value(size_t mod_index, const std::string& option_id, const config::ConfigValue& value);
void set_mod_config_value_by_id(const std::string& mod_id, const std::string& option_id,
                                const config::ConfigValue& value);
config::ConfigValue get_mod_config_value(size_t mod_index, const std::string& option_id);
config::ConfigValue get_mod_config_value_by_id(const std::string& mod_id, const std::string& option_id);
std::string get_latest_game_mode();
void set_latest_game_mode(const std::string& game_mode);
std::string get_mod_id_from_filename(const std::filesystem::path& filename);
std::filesystem::path get_mod_path_by_id(const std::string& mod_id);
size_t get_mod_order_index_by_id(const std::string& mod_id);
size_t get_mod_order_index(size_t mod_index);
std::optional<ModDetails> get_mod_details(const std::string& mod_id);
std::vector<ModDetails> get_all_mod_details(const std::string& mod_game_id);
size_t count_game_mode_mods(const std::string& mod_game_id, bool only_enabled);
Version get_mod_version(size_t mod_index);
std::string get_mod_id(size_t mod_index);
void set_mod_index(const std::string& mod_game_id, const std::string& mod_id, size_t position);

// Why a mod is disabled, for a launcher: 1 integrated into the game, 2 this
// version misbehaves, 3 the mod misbehaves; anything else is unknown.
std::string mod_disable_reason_text(uint32_t reason);

} // namespace recomp::mods
