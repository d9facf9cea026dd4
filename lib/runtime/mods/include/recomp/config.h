// A registry of typed, user-settable options with their current values: every
// opened mod owns one. Beside plain values it carries what an interactive
// settings screen needs: pending values that take effect when committed,
// options disabled or hidden by another option's value, enum entries that can
// be made unavailable, change callbacks and a list of change records.
//
// Not safe for concurrent use: the mod context guards every mod's
// configuration with its own lock, and callbacks run under that lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "recomp/config_schema.h"

namespace recomp::config {

// What a record in Config::changes says changed about an option.
enum class ConfigChangeKind : uint32_t {
    Disabled = 0,
    Hidden = 1,
    OptionString = 2,
    EnumAvailability = 3,
    Value = 4,
    Description = 5,
};

// Why an option's change callback runs.
enum class ConfigChangeReason : uint32_t {
    Loaded = 0,
    PendingChanged = 1,
    Changed = 2,
};

using ConfigOptionCallback =
    std::function<void(ConfigValue new_value, ConfigValue old_value, ConfigChangeReason reason)>;
using ConfigValueReader = std::function<ConfigValue(const nlohmann::json& stored)>;
using ConfigValueWriter = std::function<nlohmann::json(const ConfigValue& value)>;
// Decides whether a document read from storage may be loaded.
using ConfigValidator = std::function<bool(const nlohmann::json& document)>;

class Config {
public:
    // A mod's configuration: named "Mod Config", stored in the "mod_config" folder.
    Config();
    // Stored in the data folder as id + ".json".
    Config(std::string name, std::string id, bool requires_confirmation);
    ~Config();
    Config(const Config&);
    Config(Config&&) noexcept;
    Config& operator=(const Config&);
    Config& operator=(Config&&) noexcept;

    void set_id(const std::string& new_id);
    void set_mod_version(const std::string& text);

    // Schema. Options are never removed; a repeated id maps to the option added last.
    void add_option(const ConfigOption& option);
    void add_enum_option(const std::string& option_id, const std::string& option_name,
                         const std::string& description, const std::vector<ConfigEnumEntry>& entries,
                         uint32_t default_value, bool hidden);
    void add_number_option(const std::string& option_id, const std::string& option_name,
                           const std::string& description, double min, double max, double step, int32_t precision,
                           bool percent, double default_value, bool hidden);
    // 0 to 100 in steps of 1, written as a whole number.
    void add_percent_option(const std::string& option_id, const std::string& option_name,
                            const std::string& description, double default_value, bool hidden);
    void add_string_option(const std::string& option_id, const std::string& option_name,
                           const std::string& description, const std::string& default_value, bool hidden);
    void add_bool_option(const std::string& option_id, const std::string& option_name,
                         const std::string& description, bool default_value, bool hidden);
    // The operations below that take an option id require one that names an
    // option, unless they say otherwise.
    void add_option_disable_dependency(const std::string& dependent_id, const std::string& source_id,
                                       const std::vector<ConfigValue>& matching_values);
    void add_option_hidden_dependency(const std::string& dependent_id, const std::string& source_id,
                                      const std::vector<ConfigValue>& matching_values);
    const ConfigSchema& get_options() const { return schema; }
    // Both throw std::out_of_range for an option that does not exist.
    const ConfigOption& get_option_by_id(const std::string& option_id) const;
    const ConfigOption& get_option_by_index(size_t index) const;
    bool has_option(const std::string& option_id) const;
    void set_option_description(const std::string& option_id, const std::string& text);
    void set_string_for_key(const std::string& option_id, const std::string& text);
    // Empty when none was set.
    std::string get_string_for_key(size_t index) const;

    // Values. The getters give none for an id that names no option.
    ConfigValue get_option_default_value(const std::string& option_id) const;
    ConfigValue get_option_value(const std::string& option_id) const;
    ConfigValue get_temp_option_value(const std::string& option_id) const;
    const std::map<std::string, ConfigValue>& get_values() const { return values; }
    // The value must hold the alternative of the option's type. Does nothing
    // for an id that names no option.
    void set_option_value(const std::string& option_id, const ConfigValue& value);
    void change_option_value(const std::string& option_id, const ConfigValue& value);
    void set_option_callback(const std::string& option_id, ConfigOptionCallback callback);
    bool has_pending_changes() const { return !pending_options.empty(); }
    // Does nothing for an id that names no option.
    void commit_option(const std::string& option_id);
    void revert_temp_values();

    // Visibility and availability.
    void set_option_disabled(const std::string& option_id, bool disabled);
    void set_option_hidden(const std::string& option_id, bool hidden);
    bool is_option_hidden(size_t index) const;
    void set_enum_value_disabled(const std::string& option_id, uint32_t value, bool disabled);
    bool is_enum_value_disabled(size_t index, uint32_t value) const;
    void update_dependents(size_t source_index);
    void update_all_dependents();

    // Storage (config_storage.cpp). load reads the file, or its backup when
    // the file is damaged or rejected; it is true unless the validator
    // rejected the file and no backup stood in. write_json is true only when
    // the file now holds the document.
    bool load(const ConfigValidator& validator);
    bool save();
    nlohmann::json to_json() const;
    nlohmann::json values_to_json() const;
    bool write_json(const nlohmann::json& document) const;
    const nlohmann::json& get_storage_object(const nlohmann::json& document) const;

    std::string name;
    std::string id;
    bool requires_confirmation = false;
    std::set<size_t> pending_options;
    bool loaded = false;
    bool mod_storage = false;
    std::string file_name;
    std::string mod_version;
    ConfigSchema schema;
    std::map<std::string, ConfigValue> values;
    std::map<std::string, ConfigValue> temp_values;
    std::map<size_t, ConfigOptionCallback> option_callbacks;
    std::function<void()> on_loaded;
    std::function<void()> on_saved;
    // At most one record per option index; its kinds in arrival order, repeats included.
    std::vector<std::pair<size_t, std::vector<ConfigChangeKind>>> changes;
    std::set<size_t> disabled_options;
    std::set<size_t> hidden_options;
    std::map<size_t, std::string> option_strings;
    std::map<size_t, std::set<uint32_t>> disabled_enum_values;
    std::map<std::string, ConfigValueReader> value_readers;
    std::map<std::string, ConfigValueWriter> value_writers;

private:
    size_t index_of(const std::string& option_id) const;
    void record_change(size_t index, ConfigChangeKind kind);
    void fire_callback(size_t index, const ConfigValue& new_value, const ConfigValue& old_value,
                       ConfigChangeReason reason) const;
    void update_pending_state(size_t index);
    void commit_option_at(size_t index);
    void apply_dependency_table(const ConfigDependencyTable& table, size_t source_index,
                                const ConfigValue& source_value, bool hides);
};

// The option's default value; none for an option without a type.
ConfigValue get_option_default(const ConfigOption& option);

using ConfigEnumEntries = std::vector<ConfigEnumEntry>;

// The first entry whose key equals the text with ASCII letters folded to one
// case; other bytes compare exactly. The end when none.
ConfigEnumEntries::const_iterator find_enum_entry_by_key(const ConfigEnumEntries& entries, const std::string& key);
ConfigEnumEntries::const_iterator find_enum_entry_by_value(const ConfigEnumEntries& entries, uint32_t value);
// The key with ASCII letters folded to one case, other bytes unchanged: two
// keys that find_enum_entry_by_key takes for one fold to the same text.
std::string fold_enum_key(const std::string& key);
// False when the key (case folded) or the value is taken already.
bool can_add_enum_entry(const ConfigEnumEntries& entries, const std::string& key, uint32_t value);

// "true", "on" and "yes" in any ASCII letter case; every other word is false.
bool parse_bool_word(const std::string& word);

} // namespace recomp::config
