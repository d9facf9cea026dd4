// The one mod context of the process, and the context that stands in for the
// mod system while the program has none.
#include <string>

#include "recomp/mods.h"

namespace recomp::mods {

namespace {

class EmptyModContext final : public ModContextInterface {
public:
    void register_game(const std::string&) override {}
    void set_mods_state_path(const std::filesystem::path&) override {}
    void set_mod_config_directory(const std::filesystem::path&) override {}
    void load_mods_state() override {}
    std::vector<ModOpenErrorRecord> discover_mod_files(const std::filesystem::path&) override { return {}; }
    ModActivationResult activate_enabled_mods(const GameRecord&, const std::string&, uint8_t*, uint32_t) override {
        return {};
    }
    std::string mod_open_error_to_string(uint32_t error) const override {
        return "Unknown mod opening error: " + std::to_string(error);
    }
    std::string mod_load_error_to_string(uint32_t error) const override {
        return "Unknown mod loading error " + std::to_string(error);
    }

    std::optional<ModDetails> get_mod_details(const std::string&) override { return std::nullopt; }
    std::vector<ModDetails> get_all_mod_details(const std::string&) override { return {}; }
    bool is_mod_enabled(const std::string&) override { return false; }
    bool is_mod_auto_enabled(const std::string&) override { return false; }
    void set_latest_game_mode(const std::string& game_mode) override { latest_game_mode_ = game_mode; }
    std::string get_latest_game_mode() override { return latest_game_mode_; }
    void finish_config_saves() override {}

    void register_embedded_mod(const std::string&, std::span<const uint8_t>) override {}
    void register_host_mod(const std::string&, uint32_t, const Version&) override {}
    void close_mods() override {}
    size_t register_content_type(const ModContentType&) override { return content_type_count_++; }
    bool register_container_type(const std::string&, const std::vector<size_t>&, bool) override { return false; }
    std::string get_mod_display_name(size_t) override { return {}; }
    std::filesystem::path get_mod_path(size_t) override { return {}; }
    std::pair<std::string, std::string> get_unmet_import_info(size_t, size_t) override { return {}; }
    uint32_t is_dependency_met(size_t, const std::string&) override { return dependency_not_declared; }
    void enable_mod(const std::string&, bool, bool) override {}
    bool is_host_mod_satisfying(const std::string&, const Version&) override { return false; }
    uint32_t get_host_mod_flag(const std::string&) override { return 0; }
    Version get_host_mod_version(const std::string&) override { return {}; }
    const config::ConfigSchema& get_mod_config_schema(const std::string&) override { return empty_schema_; }
    const config::Config* get_mod_config(const std::string&) override { return nullptr; }
    const std::vector<char>& get_mod_thumbnail(const std::string&) override { return empty_bytes_; }
    void set_mod_config_value(size_t, const std::string&, const config::ConfigValue&) override {}
    void set_mod_config_value_by_id(const std::string&, const std::string&, const config::ConfigValue&) override {}
    config::ConfigValue get_mod_config_value(size_t, const std::string&) override { return {}; }
    config::ConfigValue get_mod_config_value_by_id(const std::string&, const std::string&) override { return {}; }
    std::string get_mod_id_from_filename(const std::filesystem::path&) override { return {}; }
    std::filesystem::path get_mod_path_by_id(const std::string&) override { return {}; }
    size_t get_mod_order_index_by_id(const std::string&) override { return mod_index_none; }
    size_t get_mod_order_index(size_t) override { return mod_index_none; }
    size_t count_game_mode_mods(const std::string&, bool) override { return 0; }
    Version get_mod_version(size_t) override { return {}; }
    std::string get_mod_id(size_t) override { return {}; }
    void set_mod_index(const std::string&, const std::string&, size_t) override {}

private:
    static constexpr uint32_t dependency_not_declared = 1;

    std::string latest_game_mode_;
    size_t content_type_count_ = 0;
    config::ConfigSchema empty_schema_;
    std::vector<char> empty_bytes_;
};

struct ModContextHolder {
    std::mutex mutex;
    std::unique_ptr<ModContextInterface> context = make_empty_mod_context();
};

// Never destroyed: host threads of guest threads may still reach the context
// through the exported functions while the process exits.
ModContextHolder& holder() {
    static ModContextHolder& instance = *new ModContextHolder;
    return instance;
}

} // namespace

std::unique_ptr<ModContextInterface> make_empty_mod_context() {
    return std::make_unique<EmptyModContext>();
}

std::mutex& mod_context_mutex() {
    return holder().mutex;
}

ModContextInterface& mod_context() {
    return *holder().context;
}

std::unique_ptr<ModContextInterface> replace_mod_context(std::unique_ptr<ModContextInterface> context) {
    std::lock_guard lock{holder().mutex};
    std::swap(holder().context, context);
    return context;
}

} // namespace recomp::mods
