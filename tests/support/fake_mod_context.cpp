#include "fake_mod_context.h"

#include <memory>
#include <thread>

namespace zbc::test {

void FakeModContext::register_game(const std::string& mod_game_id) {
    registered_games.push_back(mod_game_id);
}

void FakeModContext::set_mods_state_path(const std::filesystem::path& path) {
    mods_state_path = path;
}

void FakeModContext::set_mod_config_directory(const std::filesystem::path& path) {
    mod_config_directory = path;
}

void FakeModContext::load_mods_state() {
    load_mods_state_calls++;
}

std::vector<recomp::mods::ModOpenErrorRecord> FakeModContext::discover_mod_files(const std::filesystem::path& folder) {
    discovered_folders.push_back(folder);
    return open_errors;
}

recomp::mods::ModActivationResult FakeModContext::activate_enabled_mods(const recomp::GameRecord&,
                                                                        const std::string& game_mode, uint8_t*,
                                                                        uint32_t base_vram) {
    activation_calls++;
    activation_game_mode = game_mode;
    activation_base_vram = base_vram;
    return activation;
}

std::string FakeModContext::mod_open_error_to_string(uint32_t error) const {
    return "open error " + std::to_string(error);
}

std::string FakeModContext::mod_load_error_to_string(uint32_t error) const {
    return "load error " + std::to_string(error);
}

std::optional<recomp::mods::ModDetails> FakeModContext::get_mod_details(const std::string& mod_id) {
    for (const recomp::mods::ModDetails& details : opened_mods) {
        if (details.mod_id == mod_id) {
            return details;
        }
    }
    return std::nullopt;
}

std::vector<recomp::mods::ModDetails> FakeModContext::get_all_mod_details(const std::string&) {
    return opened_mods;
}

bool FakeModContext::is_mod_enabled(const std::string& mod_id) {
    return enabled_mods.contains(mod_id);
}

bool FakeModContext::is_mod_auto_enabled(const std::string& mod_id) {
    return auto_enabled_mods.contains(mod_id);
}

void FakeModContext::set_latest_game_mode(const std::string& game_mode) {
    latest_game_modes.push_back(game_mode);
}

std::string FakeModContext::get_latest_game_mode() {
    return latest_game_modes.empty() ? std::string{} : latest_game_modes.back();
}

void FakeModContext::set_mod_config_value(size_t mod_index, const std::string& option_id,
                                          const recomp::config::ConfigValue& value) {
    std::string& stored = text_values_[{mod_index, option_id}];
    const std::string& text = std::get<std::string>(value);
    stored.resize(text.size());
    // One yield halfway: a reader let in then sees half of each value. A
    // yield after every character made a write take dozens of time slices
    // on a busy machine.
    for (size_t i = 0; i < text.size(); i++) {
        stored[i] = text[i];
        if (i == text.size() / 2) {
            std::this_thread::yield();
        }
    }
}

recomp::config::ConfigValue FakeModContext::get_mod_config_value(size_t mod_index, const std::string& option_id) {
    auto found = text_values_.find({mod_index, option_id});
    if (found == text_values_.end()) {
        return {};
    }
    return found->second;
}

FakeModContext& install_fake_mod_context() {
    auto fake = std::make_unique<FakeModContext>();
    FakeModContext& installed = *fake;
    recomp::mods::replace_mod_context(std::move(fake));
    return installed;
}

recomp::mods::ModDetails fake_mod_details(const std::string& mod_id, const std::string& display_name,
                                          bool custom_gamemode) {
    recomp::mods::ModDetails details;
    details.mod_id = mod_id;
    details.display_name = display_name;
    details.custom_gamemode = custom_gamemode;
    return details;
}

} // namespace zbc::test
