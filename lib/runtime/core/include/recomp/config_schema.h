// The typed options of a mod's configuration and their values, as the mod
// context hands them to the runtime and to front ends. The configuration that
// owns and changes them lives with the mod system (recomp/config.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace recomp::config {

enum class ConfigOptionType : uint32_t {
    None = 0,
    Enum = 1,
    Number = 2,
    String = 3,
    Bool = 4,
};

// The alternative's position is its tag: 0 none (no such option, or an option
// without a type), 1 an Enum entry's value, 2 Number, 3 String, 4 Bool. Values
// are equal only with the same alternative and equal contents.
using ConfigValue = std::variant<std::monostate, uint32_t, double, std::string, bool>;

// One choice of an Enum option; `key` identifies it in storage regardless of
// ASCII letter case.
struct ConfigEnumEntry {
    uint32_t value = 0;
    std::string key;
    std::string name;
};

struct ConfigEnumDetails {
    std::vector<ConfigEnumEntry> entries;
    uint32_t default_value = 0;
};

// min, max, step and percent only describe the option to a user interface:
// values are never clamped or rounded to them.
struct ConfigNumberDetails {
    double min = 0.0;
    double max = 0.0;
    double step = 0.0;
    int32_t precision = 0;
    bool percent = false;
    double default_value = 0.0;
};

struct ConfigStringDetails {
    std::string default_value;
};

struct ConfigBoolDetails {
    bool default_value = false;
};

// The alternative matches the option's type: Enum 0, Number 1, String 2, Bool 3.
using ConfigOptionDetails = std::variant<ConfigEnumDetails, ConfigNumberDetails, ConfigStringDetails, ConfigBoolDetails>;

struct ConfigOption {
    std::string id;
    std::string name;
    std::string description;
    // Always hidden; dependencies never change the hidden state of such an option.
    bool hidden = false;
    ConfigOptionType type = ConfigOptionType::None;
    ConfigOptionDetails details;
};

// One kind of dependency between options, by option index. A dependent is
// affected (disabled, or hidden) exactly while its source holds one of its
// matching values.
struct ConfigDependencyTable {
    std::map<size_t, std::set<size_t>> dependents;
    std::map<size_t, std::vector<ConfigValue>> matching_values;

    // A dependent keeps one list of matching values: a later call replaces
    // it, while the dependent stays with every source it was ever added to.
    void add(size_t dependent, size_t source, const std::vector<ConfigValue>& values) {
        dependents[source].insert(dependent);
        std::vector<ConfigValue>& stored = matching_values[dependent];
        if (&stored != &values) {
            stored = values;
        }
    }
};

// The options in the order they were added (an option's index is its
// position) and the index of the last option added under each id.
struct ConfigSchema {
    std::vector<ConfigOption> options;
    std::map<std::string, size_t> option_indices;
    ConfigDependencyTable disable_dependencies;
    ConfigDependencyTable hidden_dependencies;
};

// The mod system's configuration of one mod (recomp/config.h).
class Config;

} // namespace recomp::config
