#include "recomp/config_storage.h"

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "recomp/game.h"
#include "recomp/json_state_file.h"

namespace recomp::config {

namespace fs = std::filesystem;
using mods::JsonStateAcceptor;
using mods::JsonStateCopy;
using nlohmann::json;

namespace {

fs::path config_file_path(const Config& config) {
    return get_config_folder(config.mod_storage) / config.file_name;
}

// What a stored document must be to be this configuration's file.
JsonStateAcceptor acceptor_of(const Config& config) {
    if (!config.mod_storage) {
        return {};
    }
    return [id = config.id](const json& document) { return accept_mod_config_json(id, document); };
}

// Precision 0 stores whole numbers; a value that is no signed 32-bit integer
// (NaN included) is stored as the smallest one.
int32_t truncate_to_int32(double value) {
    if (value > -2147483649.0 && value < 2147483648.0) {
        return (int32_t)value;
    }
    return INT32_MIN;
}

// The option's stored form, or nothing when the member is left out.
std::optional<json> value_to_json(const ConfigOption& option, const ConfigValue& value) {
    switch (option.type) {
        case ConfigOptionType::Enum: {
            const auto& entries = std::get<ConfigEnumDetails>(option.details).entries;
            auto entry = find_enum_entry_by_value(entries, std::get<uint32_t>(value));
            if (entry == entries.end()) {
                return std::nullopt;
            }
            return json(entry->key);
        }
        case ConfigOptionType::Number: {
            double number = std::get<double>(value);
            if (std::get<ConfigNumberDetails>(option.details).precision == 0) {
                return json(truncate_to_int32(number));
            }
            return json(number);
        }
        case ConfigOptionType::String:
            return json(std::get<std::string>(value));
        case ConfigOptionType::Bool:
            return json(std::get<bool>(value));
        case ConfigOptionType::None:
            break;
    }
    return std::nullopt;
}

} // namespace

fs::path get_config_folder(bool mod_storage) {
    fs::path folder = get_config_path();
    return mod_storage ? folder / "mod_config" : folder;
}

ConfigValue config_value_from_json(const Config& config, const json& stored, const ConfigOption& option) {
    auto reader = config.value_readers.find(option.id);
    if (reader != config.value_readers.end() && reader->second) {
        return reader->second(stored);
    }
    switch (option.type) {
        case ConfigOptionType::Enum: {
            const auto& details = std::get<ConfigEnumDetails>(option.details);
            if (stored.is_string()) {
                auto entry = find_enum_entry_by_key(details.entries, stored.get_ref<const std::string&>());
                if (entry != details.entries.end()) {
                    return entry->value;
                }
            }
            return details.default_value;
        }
        case ConfigOptionType::Number:
            if (stored.is_number()) {
                return stored.get<double>();
            }
            return std::get<ConfigNumberDetails>(option.details).default_value;
        case ConfigOptionType::String:
            if (stored.is_string()) {
                return stored.get<std::string>();
            }
            return std::get<ConfigStringDetails>(option.details).default_value;
        case ConfigOptionType::Bool:
            if (stored.is_boolean()) {
                return stored.get<bool>();
            }
            return std::get<ConfigBoolDetails>(option.details).default_value;
        case ConfigOptionType::None:
            break;
    }
    return {};
}

namespace {

// A configuration without options has null values; its file holds an empty
// object, which is what the loader accepts.
json storage_object(const json& values) {
    return values.is_null() ? json::object() : values;
}

} // namespace

json Config::values_to_json() const {
    // Null until the first member makes it an object.
    json values_object;
    for (const ConfigOption& option : schema.options) {
        ConfigValue value = get_option_value(option.id);
        auto writer = value_writers.find(option.id);
        if (writer != value_writers.end() && writer->second) {
            values_object[option.id] = writer->second(value);
        } else if (std::optional<json> stored = value_to_json(option, value)) {
            values_object[option.id] = std::move(*stored);
        }
    }
    return values_object;
}

json Config::to_json() const {
    if (!mod_storage) {
        return values_to_json();
    }
    json document;
    document["mod_id"] = id;
    document["mod_version"] = mod_version;
    document["recomp_version"] = version_to_string(get_project_version());
    document["storage"] = storage_object(values_to_json());
    return document;
}

bool Config::write_json(const json& document) const {
    // Invalid UTF-8 in a text value is written as U+FFFD rather than failing
    // the whole save.
    const bool written = mods::write_json_state_file(
        config_file_path(*this), "configuration file", document.dump(4, ' ', false, json::error_handler_t::replace),
        acceptor_of(*this));
    if (on_saved) {
        on_saved();
    }
    return written;
}

const json& Config::get_storage_object(const json& document) const {
    static const json no_storage;
    if (!mod_storage) {
        return document;
    }
    auto storage = document.find("storage");
    return storage == document.end() ? no_storage : *storage;
}

bool Config::save() {
    if (requires_confirmation) {
        for (size_t index = 0; index < schema.options.size(); index++) {
            commit_option_at(index);
        }
        pending_options.clear();
    }
    return write_json(to_json());
}

bool Config::load(const ConfigValidator& validator) {
    fs::path path = config_file_path(*this);
    json read;
    // A rejected file is read from its backup like a damaged one; with
    // neither usable, the options keep their values.
    const JsonStateCopy copy = mods::read_json_state_file(path, "configuration file", validator, read);
    if (copy == JsonStateCopy::rejected) {
        return false;
    }
    const json* document = copy == JsonStateCopy::none ? nullptr : &read;

    if (document == nullptr) {
        if (requires_confirmation) {
            revert_temp_values();
        }
        if (!mod_storage) {
            save();
        }
        update_all_dependents();
        changes.clear();
        loaded = true;
        return true;
    }

    static const json missing_member;
    const json& values_object = get_storage_object(*document);
    for (size_t index = 0; index < schema.options.size(); index++) {
        const ConfigOption& option = schema.options[index];
        // Members are looked at in place: copying a JSON value recurses once
        // per nesting level, and a file may nest deeper than the stack goes.
        const json* stored = &missing_member;
        if (values_object.is_object()) {
            auto member = values_object.find(option.id);
            if (member != values_object.end()) {
                stored = &*member;
            }
        }
        ConfigValue value = config_value_from_json(*this, *stored, option);
        if (requires_confirmation) {
            temp_values[option.id] = value;
        }
        values[option.id] = value;
        fire_callback(index, value, value, ConfigChangeReason::Loaded);
    }
    update_all_dependents();
    changes.clear();
    loaded = true;
    if (on_loaded) {
        on_loaded();
    }
    return true;
}

bool accept_mod_config_json(const std::string& mod_id, const json& document) {
    if (!document.is_object()) {
        return false;
    }
    auto stored_id = document.find("mod_id");
    if (stored_id == document.end() || !stored_id->is_string() ||
        stored_id->get_ref<const std::string&>() != mod_id) {
        return false;
    }
    auto storage = document.find("storage");
    // Earlier saves of a configuration without options hold null.
    return storage != document.end() && (storage->is_object() || storage->is_null());
}

bool parse_mod_config_storage(const std::string& mod_id, Config& config) {
    return config.load([mod_id](const json& document) { return accept_mod_config_json(mod_id, document); });
}

bool write_mod_config_storage(const std::string& mod_id, const Version& mod_version, const Config& config,
                              const json& values_object) {
    json document;
    document["mod_id"] = mod_id;
    document["mod_version"] = version_to_string(mod_version);
    document["recomp_version"] = version_to_string(get_project_version());
    document["storage"] = storage_object(values_object);
    return config.write_json(document);
}

} // namespace recomp::config
