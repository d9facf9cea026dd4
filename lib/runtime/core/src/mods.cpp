// The runtime's locked forwarders to the mod context. The functions exported
// to mods run on guest threads and reach the context only through these, so
// every call takes the one mutex for exactly one operation.
#include <array>

#include "recomp/mods.h"

namespace recomp::mods {

namespace {

template <typename Operation>
decltype(auto) with_mod_context(Operation&& operation) {
    std::lock_guard lock{mod_context_mutex()};
    return operation(mod_context());
}

constexpr std::array<const char*, 4> disable_reason_texts{
    "Reason is unknown",
    "This mod has already been integrated into the game",
    "This version of the mod is known to cause issues. Please update it",
    "This mod is known to cause issues. Please uninstall it",
};

} // namespace

void register_embedded_mod(const std::string& mod_id, std::span<const uint8_t> package) {
    with_mod_context([&](ModContextInterface& mods) { mods.register_embedded_mod(mod_id, package); });
}

void register_host_mod(const std::string& mod_id, uint32_t flag, const Version& version) {
    with_mod_context([&](ModContextInterface& mods) { mods.register_host_mod(mod_id, flag, version); });
}

void close_mods() {
    with_mod_context([](ModContextInterface& mods) { mods.close_mods(); });
}

size_t register_content_type(const ModContentType& type) {
    return with_mod_context([&](ModContextInterface& mods) { return mods.register_content_type(type); });
}

bool register_container_type(const std::string& extension, const std::vector<size_t>& content_types,
                             bool requires_manifest) {
    return with_mod_context([&](ModContextInterface& mods) {
        return mods.register_container_type(extension, content_types, requires_manifest);
    });
}

std::string get_mod_display_name(size_t mod_index) {
    return with_mod_context([&](ModContextInterface& mods) { return mods.get_mod_display_name(mod_index); });
}

std::filesystem::path get_mod_path(size_t mod_index) {
    return with_mod_context([&](ModContextInterface& mods) { return mods.get_mod_path(mod_index); });
}

std::pair<std::string, std::string> get_unmet_import_info(size_t mod_index, size_t import_index) {
    return with_mod_context([&](ModContextInterface& mods) { return mods.get_unmet_import_info(mod_index, import_index); });
}

uint32_t is_dependency_met(size_t mod_index, const std::string& dependency_id) {
    return with_mod_context([&](ModContextInterface& mods) { return mods.is_dependency_met(mod_index, dependency_id); });
}

void enable_mod(const std::string& mod_id, bool enabled) {
    with_mod_context([&](ModContextInterface& mods) { mods.enable_mod(mod_id, enabled, true); });
}

bool is_mod_enabled(const std::string& mod_id) {
    return with_mod_context([&](ModContextInterface& mods) { return mods.is_mod_enabled(mod_id); });
}

bool is_mod_auto_enabled(const std::string& mod_id) {
    return with_mod_context([&](ModContextInterface& mods) { return mods.is_mod_auto_enabled(mod_id); });
}

bool is_host_mod_satisfying(const std::string& mod_id, const Version& version) {
    return with_mod_context([&](ModContextInterface& mods) { return mods.is_host_mod_satisfying(mod_id, version); });
}

uint32_t get_host_mod_flag(const std::string& mod_id) {
    return with_mod_context([&](ModContextInterface& mods) { return mods.get_host_mod_flag(mod_id); });
}

Version get_host_mod_version(const std::string& mod_id) {
    return with_mod_context([&](ModContextInterface& mods) { return mods.get_host_mod_version(mod_id); });
}

const config::ConfigSchema& get_mod_config_schema(const std::string& mod_id) {
    return with_mod_context(
        [&](ModContextInterface& mods) -> const config::ConfigSchema& { return mods.get_mod_config_schema(mod_id); });
}

const config::Config* get_mod_config(const std::string& mod_id) {
    return with_mod_context([&](ModContextInterface& mods) { return mods.get_mod_config(mod_id); });
}

const std::vector<char>& get_mod_thumbnail(const std::string& mod_id) {
    return with_mod_context(
        [&](ModContextInterface& mods) -> const std::vector<char>& { return mods.get_mod_thumbnail(mod_id); });
}

void set_mod_config_value(size_t mod_index, const std::string& option_id, const config::ConfigValue& value) {
    with_mod_context([&](ModContextInterface& mods) { mods.set_mod_config_value(mod_index, option_id, value); });
}

void set_mod_config_value_by_id(const std::string& mod_id, const std::string& option_id,
                                const config::ConfigValue& value) {
    with_mod_context([&](ModContextInterface& mods) { mods.set_mod_config_value_by_id(mod_id, option_id, value); });
}

config::ConfigValue get_mod_config_value(size_t mod_index, const std::string& option_id) {
    return with_mod_context([&](ModContextInterface& mods) { return mods.get_mod_config_value(mod_index, option_id); });
}

config::ConfigValue get_mod_config_value_by_id(const std::string& mod_id, const std::string& option_id) {
    return with_mod_context([&](ModContextInterface& mods) { return mods.get_mod_config_value_by_id(mod_id, option_id); });
}

std::string get_latest_game_mode() {
    return with_mod_context([](ModContextInterface& mods) { return mods.get_latest_game_mode(); });
}

void set_latest_game_mode(const std::string& game_mode) {
    with_mod_context([&](ModContextInterface& mods) { mods.set_latest_game_mode(game_mode); });
}

std::string get_mod_id_from_filename(const std::filesystem::path& filename) {
    return with_mod_context([&](ModContextInterface& mods) { return mods.get_mod_id_from_filename(filename); });
}

std::filesystem::path get_mod_path_by_id(const std::string& mod_id) {
    return with_mod_context([&](ModContextInterface& mods) { return mods.get_mod_path_by_id(mod_id); });
}

size_t get_mod_order_index_by_id(const std::string& mod_id) {
    return with_mod_context([&](ModContextInterface& mods) { return mods.get_mod_order_index_by_id(mod_id); });
}

size_t get_mod_order_index(size_t mod_index) {
    return with_mod_context([&](ModContextInterface& mods) { return mods.get_mod_order_index(mod_index); });
}

std::optional<ModDetails> get_mod_details(const std::string& mod_id) {
    return with_mod_context([&](ModContextInterface& mods) { return mods.get_mod_details(mod_id); });
}

std::vector<ModDetails> get_all_mod_details(const std::string& mod_game_id) {
    return with_mod_context([&](ModContextInterface& mods) { return mods.get_all_mod_details(mod_game_id); });
}

size_t count_game_mode_mods(const std::string& mod_game_id, bool only_enabled) {
    return with_mod_context([&](ModContextInterface& mods) { return mods.count_game_mode_mods(mod_game_id, only_enabled); });
}

Version get_mod_version(size_t mod_index) {
    return with_mod_context([&](ModContextInterface& mods) { return mods.get_mod_version(mod_index); });
}

std::string get_mod_id(size_t mod_index) {
    return with_mod_context([&](ModContextInterface& mods) { return mods.get_mod_id(mod_index); });
}

void set_mod_index(const std::string& mod_game_id, const std::string& mod_id, size_t position) {
    with_mod_context([&](ModContextInterface& mods) { mods.set_mod_index(mod_game_id, mod_id, position); });
}

std::string mod_disable_reason_text(uint32_t reason) {
    return disable_reason_texts[reason < disable_reason_texts.size() ? reason : 0];
}

} // namespace recomp::mods
