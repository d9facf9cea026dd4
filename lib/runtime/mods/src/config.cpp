#include "recomp/config.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace recomp::config {

namespace {

char fold_ascii_case(char c) {
    return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

bool equal_folding_ascii_case(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return fold_ascii_case(x) == fold_ascii_case(y); });
}

ConfigValue value_or_default(const ConfigSchema& schema, const std::map<std::string, ConfigValue>& map,
                             const std::string& option_id) {
    auto found = map.find(option_id);
    if (found != map.end()) {
        return found->second;
    }
    auto index = schema.option_indices.find(option_id);
    if (index == schema.option_indices.end()) {
        return {};
    }
    return get_option_default(schema.options[index->second]);
}

} // namespace

ConfigValue get_option_default(const ConfigOption& option) {
    switch (option.type) {
        case ConfigOptionType::Enum:
            return std::get<ConfigEnumDetails>(option.details).default_value;
        case ConfigOptionType::Number:
            return std::get<ConfigNumberDetails>(option.details).default_value;
        case ConfigOptionType::String:
            return std::get<ConfigStringDetails>(option.details).default_value;
        case ConfigOptionType::Bool:
            return std::get<ConfigBoolDetails>(option.details).default_value;
        case ConfigOptionType::None:
            break;
    }
    return {};
}

Config::Config() : name{"Mod Config"}, mod_storage{true} {}

Config::Config(std::string config_name, std::string config_id, bool confirm)
    : name{std::move(config_name)}, id{std::move(config_id)}, requires_confirmation{confirm}, file_name{id + ".json"} {}

Config::~Config() = default;
Config::Config(const Config&) = default;
Config::Config(Config&&) noexcept = default;
Config& Config::operator=(const Config&) = default;
Config& Config::operator=(Config&&) noexcept = default;

void Config::set_id(const std::string& new_id) {
    id = new_id;
    file_name = new_id + ".json";
}

void Config::set_mod_version(const std::string& text) {
    mod_version = text;
}

void Config::add_option(const ConfigOption& option) {
    schema.options.push_back(option);
    schema.option_indices[option.id] = schema.options.size() - 1;
    ConfigValue default_value = get_option_default(option);
    if (requires_confirmation) {
        temp_values[option.id] = default_value;
    }
    values[option.id] = std::move(default_value);
}

void Config::add_enum_option(const std::string& option_id, const std::string& option_name,
                             const std::string& description, const std::vector<ConfigEnumEntry>& entries,
                             uint32_t default_value, bool hidden) {
    add_option(ConfigOption{option_id, option_name, description, hidden, ConfigOptionType::Enum,
                            ConfigEnumDetails{entries, default_value}});
}

void Config::add_number_option(const std::string& option_id, const std::string& option_name,
                               const std::string& description, double min, double max, double step,
                               int32_t precision, bool percent, double default_value, bool hidden) {
    add_option(ConfigOption{option_id, option_name, description, hidden, ConfigOptionType::Number,
                            ConfigNumberDetails{min, max, step, precision, percent, default_value}});
}

void Config::add_percent_option(const std::string& option_id, const std::string& option_name,
                                const std::string& description, double default_value, bool hidden) {
    add_number_option(option_id, option_name, description, 0.0, 100.0, 1.0, 0, true, default_value, hidden);
}

void Config::add_string_option(const std::string& option_id, const std::string& option_name,
                               const std::string& description, const std::string& default_value, bool hidden) {
    add_option(ConfigOption{option_id, option_name, description, hidden, ConfigOptionType::String,
                            ConfigStringDetails{default_value}});
}

void Config::add_bool_option(const std::string& option_id, const std::string& option_name,
                             const std::string& description, bool default_value, bool hidden) {
    add_option(ConfigOption{option_id, option_name, description, hidden, ConfigOptionType::Bool,
                            ConfigBoolDetails{default_value}});
}

void Config::add_option_disable_dependency(const std::string& dependent_id, const std::string& source_id,
                                           const std::vector<ConfigValue>& matching_values) {
    schema.disable_dependencies.add(index_of(dependent_id), index_of(source_id), matching_values);
}

void Config::add_option_hidden_dependency(const std::string& dependent_id, const std::string& source_id,
                                          const std::vector<ConfigValue>& matching_values) {
    schema.hidden_dependencies.add(index_of(dependent_id), index_of(source_id), matching_values);
}

const ConfigOption& Config::get_option_by_id(const std::string& option_id) const {
    auto found = schema.option_indices.find(option_id);
    if (found == schema.option_indices.end()) {
        throw std::out_of_range{"Option ID not found: " + option_id};
    }
    return schema.options[found->second];
}

const ConfigOption& Config::get_option_by_index(size_t index) const {
    if (index >= schema.options.size()) {
        throw std::out_of_range{"Option index out of range: " + std::to_string(index)};
    }
    return schema.options[index];
}

bool Config::has_option(const std::string& option_id) const {
    return schema.option_indices.contains(option_id);
}

void Config::set_option_description(const std::string& option_id, const std::string& text) {
    size_t index = index_of(option_id);
    schema.options[index].description = text;
    record_change(index, ConfigChangeKind::Description);
}

void Config::set_string_for_key(const std::string& option_id, const std::string& text) {
    size_t index = index_of(option_id);
    option_strings[index] = text;
    record_change(index, ConfigChangeKind::OptionString);
}

std::string Config::get_string_for_key(size_t index) const {
    auto found = option_strings.find(index);
    return found == option_strings.end() ? std::string{} : found->second;
}

ConfigValue Config::get_option_default_value(const std::string& option_id) const {
    auto found = schema.option_indices.find(option_id);
    if (found == schema.option_indices.end()) {
        return {};
    }
    return get_option_default(schema.options[found->second]);
}

ConfigValue Config::get_option_value(const std::string& option_id) const {
    return value_or_default(schema, values, option_id);
}

ConfigValue Config::get_temp_option_value(const std::string& option_id) const {
    return value_or_default(schema, temp_values, option_id);
}

void Config::set_option_value(const std::string& option_id, const ConfigValue& value) {
    std::map<std::string, ConfigValue>& edited = requires_confirmation ? temp_values : values;
    auto found = edited.find(option_id);
    if (found == edited.end()) {
        return;
    }
    size_t index = index_of(option_id);
    ConfigValue old_value = std::exchange(found->second, value);
    if (requires_confirmation) {
        update_pending_state(index);
        fire_callback(index, value, old_value, ConfigChangeReason::PendingChanged);
    } else {
        fire_callback(index, value, old_value, ConfigChangeReason::Changed);
    }
    update_dependents(index);
}

void Config::change_option_value(const std::string& option_id, const ConfigValue& value) {
    set_option_value(option_id, value);
    record_change(index_of(option_id), ConfigChangeKind::Value);
}

void Config::set_option_callback(const std::string& option_id, ConfigOptionCallback callback) {
    option_callbacks[index_of(option_id)] = std::move(callback);
}

void Config::commit_option(const std::string& option_id) {
    auto found = schema.option_indices.find(option_id);
    if (found == schema.option_indices.end()) {
        return;
    }
    commit_option_at(found->second);
    pending_options.erase(found->second);
}

void Config::revert_temp_values() {
    if (!requires_confirmation) {
        return;
    }
    pending_options.clear();
    for (size_t index = 0; index < schema.options.size(); index++) {
        const std::string& option_id = schema.options[index].id;
        ConfigValue current = get_option_value(option_id);
        ConfigValue pending = get_temp_option_value(option_id);
        temp_values[option_id] = current;
        fire_callback(index, current, pending, ConfigChangeReason::PendingChanged);
    }
    for (size_t index = 0; index < schema.options.size(); index++) {
        record_change(index, ConfigChangeKind::Value);
    }
    update_all_dependents();
}

void Config::set_option_disabled(const std::string& option_id, bool disabled) {
    size_t index = index_of(option_id);
    bool changed = disabled ? disabled_options.insert(index).second : disabled_options.erase(index) != 0;
    if (changed) {
        record_change(index, ConfigChangeKind::Disabled);
    }
}

void Config::set_option_hidden(const std::string& option_id, bool hidden) {
    size_t index = index_of(option_id);
    if (schema.options[index].hidden) {
        return;
    }
    bool changed = hidden ? hidden_options.insert(index).second : hidden_options.erase(index) != 0;
    if (changed) {
        record_change(index, ConfigChangeKind::Hidden);
    }
}

bool Config::is_option_hidden(size_t index) const {
    return schema.options[index].hidden || hidden_options.contains(index);
}

void Config::set_enum_value_disabled(const std::string& option_id, uint32_t value, bool disabled) {
    size_t index = index_of(option_id);
    std::set<uint32_t>& disabled_values = disabled_enum_values[index];
    if (disabled) {
        disabled_values.insert(value);
    } else {
        disabled_values.erase(value);
    }
    record_change(index, ConfigChangeKind::EnumAvailability);
}

bool Config::is_enum_value_disabled(size_t index, uint32_t value) const {
    auto found = disabled_enum_values.find(index);
    return found != disabled_enum_values.end() && found->second.contains(value);
}

void Config::update_dependents(size_t source_index) {
    const std::string& source_id = schema.options[source_index].id;
    ConfigValue source_value = requires_confirmation ? get_temp_option_value(source_id) : get_option_value(source_id);
    apply_dependency_table(schema.disable_dependencies, source_index, source_value, false);
    apply_dependency_table(schema.hidden_dependencies, source_index, source_value, true);
}

void Config::update_all_dependents() {
    for (size_t index = 0; index < schema.options.size(); index++) {
        update_dependents(index);
    }
}

size_t Config::index_of(const std::string& option_id) const {
    return schema.option_indices.at(option_id);
}

void Config::record_change(size_t index, ConfigChangeKind kind) {
    auto entry = std::find_if(changes.begin(), changes.end(), [&](const auto& change) { return change.first == index; });
    if (entry == changes.end()) {
        entry = changes.insert(changes.end(), {index, {}});
    }
    entry->second.push_back(kind);
}

void Config::fire_callback(size_t index, const ConfigValue& new_value, const ConfigValue& old_value,
                           ConfigChangeReason reason) const {
    if (reason != ConfigChangeReason::Loaded && new_value == old_value) {
        return;
    }
    auto found = option_callbacks.find(index);
    if (found != option_callbacks.end() && found->second) {
        found->second(new_value, old_value, reason);
    }
}

void Config::update_pending_state(size_t index) {
    const std::string& option_id = schema.options[index].id;
    if (get_temp_option_value(option_id) != get_option_value(option_id)) {
        pending_options.insert(index);
    } else {
        pending_options.erase(index);
    }
}

void Config::commit_option_at(size_t index) {
    const std::string& option_id = schema.options[index].id;
    ConfigValue old_value = get_option_value(option_id);
    ConfigValue pending = get_temp_option_value(option_id);
    values[option_id] = pending;
    fire_callback(index, pending, old_value, ConfigChangeReason::Changed);
}

void Config::apply_dependency_table(const ConfigDependencyTable& table, size_t source_index,
                                    const ConfigValue& source_value, bool hides) {
    auto dependents = table.dependents.find(source_index);
    if (dependents == table.dependents.end()) {
        return;
    }
    for (size_t dependent : dependents->second) {
        auto listed = table.matching_values.find(dependent);
        bool matches = listed != table.matching_values.end() &&
                       std::find(listed->second.begin(), listed->second.end(), source_value) != listed->second.end();
        const std::string& dependent_id = schema.options[dependent].id;
        if (hides) {
            set_option_hidden(dependent_id, matches);
        } else {
            set_option_disabled(dependent_id, matches);
        }
    }
}

ConfigEnumEntries::const_iterator find_enum_entry_by_key(const ConfigEnumEntries& entries, const std::string& key) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const ConfigEnumEntry& entry) { return equal_folding_ascii_case(entry.key, key); });
}

ConfigEnumEntries::const_iterator find_enum_entry_by_value(const ConfigEnumEntries& entries, uint32_t value) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const ConfigEnumEntry& entry) { return entry.value == value; });
}

std::string fold_enum_key(const std::string& key) {
    std::string folded = key;
    std::transform(folded.begin(), folded.end(), folded.begin(), fold_ascii_case);
    return folded;
}

bool can_add_enum_entry(const ConfigEnumEntries& entries, const std::string& key, uint32_t value) {
    return find_enum_entry_by_key(entries, key) == entries.end() &&
           find_enum_entry_by_value(entries, value) == entries.end();
}

bool parse_bool_word(const std::string& word) {
    return equal_folding_ascii_case(word, "true") || equal_folding_ascii_case(word, "on") ||
           equal_folding_ascii_case(word, "yes");
}

} // namespace recomp::config
