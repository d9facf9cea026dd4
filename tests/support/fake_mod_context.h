// A mod context that tests script: what the scan and activation return, which
// mods are open and enabled, and a record of what the runtime asked of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "recomp/mods.h"

namespace zbc::test {

class FakeModContext final : public recomp::mods::ModContextInterface {
public:
    // Scripted answers.
    std::vector<recomp::mods::ModOpenErrorRecord> open_errors;
    recomp::mods::ModActivationResult activation;
    // The opened mods; every one supports every mod game id.
    std::vector<recomp::mods::ModDetails> opened_mods;
    std::set<std::string> enabled_mods;
    std::set<std::string> auto_enabled_mods;

    // What the runtime did.
    std::vector<std::string> registered_games;
    std::filesystem::path mods_state_path;
    std::filesystem::path mod_config_directory;
    std::vector<std::filesystem::path> discovered_folders;
    int load_mods_state_calls = 0;
    int activation_calls = 0;
    std::string activation_game_mode;
    uint32_t activation_base_vram = 0;
    std::vector<std::string> latest_game_modes;

    void register_game(const std::string& mod_game_id) override;
    void set_mods_state_path(const std::filesystem::path& path) override;
    void set_mod_config_directory(const std::filesystem::path& path) override;
    void load_mods_state() override;
    std::vector<recomp::mods::ModOpenErrorRecord> discover_mod_files(const std::filesystem::path& folder) override;
    recomp::mods::ModActivationResult activate_enabled_mods(const recomp::GameRecord& game,
                                                            const std::string& game_mode, uint8_t* rdram,
                                                            uint32_t base_vram) override;
    // "open error <code>" and "load error <code>".
    std::string mod_open_error_to_string(uint32_t error) const override;
    std::string mod_load_error_to_string(uint32_t error) const override;

    std::optional<recomp::mods::ModDetails> get_mod_details(const std::string& mod_id) override;
    std::vector<recomp::mods::ModDetails> get_all_mod_details(const std::string& mod_game_id) override;
    bool is_mod_enabled(const std::string& mod_id) override;
    bool is_mod_auto_enabled(const std::string& mod_id) override;
    void set_latest_game_mode(const std::string& game_mode) override;
    std::string get_latest_game_mode() override;

    void register_embedded_mod(const std::string&, std::span<const uint8_t>) override {}
    void register_host_mod(const std::string&, uint32_t, const recomp::Version&) override {}
    void close_mods() override {}
    void finish_config_saves() override {}
    size_t register_content_type(const recomp::mods::ModContentType&) override { return 0; }
    bool register_container_type(const std::string&, const std::vector<size_t>&, bool) override { return false; }
    std::string get_mod_display_name(size_t) override { return {}; }
    std::filesystem::path get_mod_path(size_t) override { return {}; }
    std::pair<std::string, std::string> get_unmet_import_info(size_t, size_t) override { return {}; }
    uint32_t is_dependency_met(size_t, const std::string&) override { return 0; }
    void enable_mod(const std::string&, bool, bool) override {}
    bool is_host_mod_satisfying(const std::string&, const recomp::Version&) override { return false; }
    uint32_t get_host_mod_flag(const std::string&) override { return 0; }
    recomp::Version get_host_mod_version(const std::string&) override { return {}; }
    const recomp::config::ConfigSchema& get_mod_config_schema(const std::string&) override { return schema_; }
    const recomp::config::Config* get_mod_config(const std::string&) override { return nullptr; }
    const std::vector<char>& get_mod_thumbnail(const std::string&) override { return thumbnail_; }
    // Option values by (mod index, option id). A text is stored one character
    // at a time, so a reader that is not kept out by the mod context mutex
    // sees half-written values.
    void set_mod_config_value(size_t mod_index, const std::string& option_id,
                              const recomp::config::ConfigValue& value) override;
    void set_mod_config_value_by_id(const std::string&, const std::string&,
                                    const recomp::config::ConfigValue&) override {}
    recomp::config::ConfigValue get_mod_config_value(size_t mod_index, const std::string& option_id) override;
    recomp::config::ConfigValue get_mod_config_value_by_id(const std::string&, const std::string&) override {
        return {};
    }
    std::string get_mod_id_from_filename(const std::filesystem::path&) override { return {}; }
    std::filesystem::path get_mod_path_by_id(const std::string&) override { return {}; }
    size_t get_mod_order_index_by_id(const std::string&) override { return recomp::mods::mod_index_none; }
    size_t get_mod_order_index(size_t) override { return recomp::mods::mod_index_none; }
    size_t count_game_mode_mods(const std::string&, bool) override { return 0; }
    recomp::Version get_mod_version(size_t) override { return {}; }
    std::string get_mod_id(size_t) override { return {}; }
    void set_mod_index(const std::string&, const std::string&, size_t) override {}

private:
    std::map<std::pair<size_t, std::string>, std::string> text_values_;
    recomp::config::ConfigSchema schema_;
    std::vector<char> thumbnail_;
};

// The details of an opened mod of the fake, with the other fields empty.
recomp::mods::ModDetails fake_mod_details(const std::string& mod_id, const std::string& display_name,
                                          bool custom_gamemode);

// Puts a fresh fake in place of the runtime's mod context and returns it; it
// stays until the next install or the end of the process.
FakeModContext& install_fake_mod_context();

} // namespace zbc::test
