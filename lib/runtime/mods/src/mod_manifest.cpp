#include "recomp/mod_manifest.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

namespace recomp::mods {

using nlohmann::json;
using config::Config;
using config::ConfigOption;
using config::ConfigOptionType;
using config::ConfigValue;

namespace {

constexpr std::array<const char*, 21> open_error_texts{
    "Good",
    "Mod does not exist",
    "Mod is not a file or folder",
    "Error reading mod file(s)",
    "Mod is an invalid zip file",
    "Mod is missing a mod.json",
    "Failed to parse mod's mod.json",
    "Mod's mod.json has an invalid schema",
    "Incorrect type for field in mod.json",
    "Missing required field in config schema in mod.json",
    "Incorrect type for field in config schema in mod.json",
    "Invalid default for option in config schema in mod.json",
    "Invalid version string in mod.json",
    "Invalid minimum recomp version string in mod.json",
    "Invalid dependency string in mod.json",
    "Missing required field in mod.json",
    "Duplicate mod found",
    "Mod is for a different game",
    "Invalid disable option dependency in mod.json",
    "Invalid hidden option dependency in mod.json",
    "Duplicate enum strings found in mod.json (enum strings are case insensitive)",
};

constexpr std::array<std::pair<const char*, ConfigOptionType>, 4> option_type_names{{
    {"Enum", ConfigOptionType::Enum},
    {"Number", ConfigOptionType::Number},
    {"String", ConfigOptionType::String},
    {"Bool", ConfigOptionType::Bool},
}};

// Members are looked at in place, never copied: copying a JSON value recurses
// once per nesting level, and a manifest may nest deeper than the stack goes.
const json* find_member(const json& object, const char* key) {
    auto member = object.find(key);
    return member == object.end() ? nullptr : &*member;
}

// Looks the key up and hands its value to read, which stores it and says
// whether it had the right type. A missing key is an error only when required.
template <typename Read>
ModOpenError read_manifest_field(const json& object, const char* key, bool required, std::string& error_param,
                                 Read read) {
    const json* value = find_member(object, key);
    if (value == nullptr) {
        if (required) {
            error_param = key;
            return ModOpenError::MissingManifestField;
        }
        return ModOpenError::Good;
    }
    if (!read(*value)) {
        error_param = key;
        return ModOpenError::IncorrectManifestFieldType;
    }
    return ModOpenError::Good;
}

// Missing optional fields take the default; on an error the manifest is refused
// whatever out holds.
ModOpenError read_manifest_string(const json& object, const char* key, bool required, std::string& error_param,
                                  const std::string& default_value, std::string& out) {
    out = default_value;
    return read_manifest_field(object, key, required, error_param, [&out](const json& value) {
        if (!value.is_string()) {
            return false;
        }
        out = value.get_ref<const std::string&>();
        return true;
    });
}

ModOpenError read_manifest_bool(const json& object, const char* key, bool required, std::string& error_param,
                                bool default_value, bool& out) {
    out = default_value;
    return read_manifest_field(object, key, required, error_param, [&out](const json& value) {
        if (!value.is_boolean()) {
            return false;
        }
        out = value.get<bool>();
        return true;
    });
}

// Fills the list from a JSON array of texts; false for anything else, with the list emptied.
bool read_string_list(const json& value, std::vector<std::string>& out) {
    if (!value.is_array()) {
        return false;
    }
    out.clear();
    for (const json& element : value) {
        if (!element.is_string()) {
            out.clear();
            return false;
        }
        out.push_back(element.get_ref<const std::string&>());
    }
    return true;
}

ModOpenError read_manifest_string_array(const json& object, const char* key, bool required,
                                        std::string& error_param, std::vector<std::string>& out) {
    return read_manifest_field(object, key, required, error_param,
                               [&out](const json& value) { return read_string_list(value, out); });
}

ModOpenError read_manifest_version(const json& object, const char* key, std::string& error_param,
                                   ModOpenError bad_syntax, Version& out) {
    std::string text;
    ModOpenError error = read_manifest_string(object, key, true, error_param, {}, text);
    if (error != ModOpenError::Good) {
        return error;
    }
    if (!parse_version(text, out)) {
        error_param = text;
        return bad_syntax;
    }
    return ModOpenError::Good;
}

bool is_identifier_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_identifier_char(char c) {
    return is_identifier_start(c) || (c >= '0' && c <= '9');
}

bool is_valid_dependency_id(const std::string& id) {
    if (id == "*" || id == ".") {
        return true;
    }
    if (id.empty() || !is_identifier_start(id[0])) {
        return false;
    }
    for (char c : id) {
        if (!is_identifier_char(c)) {
            return false;
        }
    }
    return true;
}

// A name that becomes one file or folder name: not empty, not "." or "..",
// no separator of any platform a package may come from, no NUL.
bool is_plain_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

ModOpenError read_dependencies(const json& object, const char* key, bool optional, std::string& error_param,
                               ModManifest& manifest) {
    std::vector<std::string> texts;
    ModOpenError error = read_manifest_string_array(object, key, false, error_param, texts);
    if (error != ModOpenError::Good) {
        return error;
    }
    for (const std::string& text : texts) {
        Dependency dependency;
        if (!parse_dependency_string(text, dependency)) {
            error_param = text;
            return ModOpenError::InvalidDependencyString;
        }
        dependency.optional = optional;
        manifest.dependencies_by_id.emplace(dependency.mod_id, manifest.dependencies.size());
        manifest.dependencies.push_back(std::move(dependency));
    }
    return ModOpenError::Good;
}

ModOpenError read_native_libraries(const json& object, std::string& error_param, ModManifest& manifest) {
    const json* libraries = find_member(object, "native_libraries");
    if (libraries == nullptr) {
        return ModOpenError::Good;
    }
    auto fail = [&]() {
        error_param = "native_libraries";
        return ModOpenError::IncorrectManifestFieldType;
    };
    if (!libraries->is_object()) {
        return fail();
    }
    for (const auto& [name, exports] : libraries->items()) {
        // The name becomes a file beside the package: it may not reach elsewhere.
        if (!is_valid_native_library_name(name)) {
            return fail();
        }
        NativeLibraryManifest& library = manifest.native_libraries.emplace_back();
        library.name = name;
        if (!read_string_list(exports, library.exports)) {
            return fail();
        }
    }
    return ModOpenError::Good;
}

std::optional<ConfigOptionType> option_type_named(const std::string& name) {
    for (const auto& [type_name, type] : option_type_names) {
        if (name == type_name) {
            return type;
        }
    }
    return std::nullopt;
}

// The type-specific keys of an option. A missing key keeps the default.
ModOpenError read_option_details(const json& element, ConfigOption& option, std::string& error_param) {
    auto fail = [&](const char* key, ModOpenError error = ModOpenError::IncorrectConfigSchemaType) {
        error_param = key;
        return error;
    };
    switch (option.type) {
    case ConfigOptionType::Enum: {
        config::ConfigEnumDetails details;
        if (const json* choices = find_member(element, "options")) {
            if (!choices->is_array()) {
                return fail("options");
            }
            // The values count up from 0 and cannot repeat; the keys are
            // checked against a set, since comparing each with every earlier
            // one takes minutes on a long list.
            std::unordered_set<std::string> folded_keys;
            folded_keys.reserve(choices->size());
            details.entries.reserve(choices->size());
            uint32_t value = 0;
            for (const json& choice : *choices) {
                if (!choice.is_string()) {
                    return fail("options");
                }
                const std::string& text = choice.get_ref<const std::string&>();
                if (!folded_keys.insert(config::fold_enum_key(text)).second) {
                    return fail("options", ModOpenError::DuplicateEnumStrings);
                }
                details.entries.push_back({value, text, text});
                ++value;
            }
        }
        if (const json* default_value = find_member(element, "default")) {
            if (!default_value->is_string()) {
                return fail("default");
            }
            auto entry = config::find_enum_entry_by_key(details.entries, default_value->get_ref<const std::string&>());
            if (entry == details.entries.end()) {
                return fail("default", ModOpenError::InvalidConfigSchemaDefault);
            }
            details.default_value = entry->value;
        }
        option.details = std::move(details);
        return ModOpenError::Good;
    }
    case ConfigOptionType::Number: {
        config::ConfigNumberDetails details;
        for (auto [key, field] : {std::pair{"min", &details.min}, std::pair{"max", &details.max},
                                  std::pair{"step", &details.step}}) {
            if (const json* value = find_member(element, key)) {
                if (!value->is_number()) {
                    return fail(key);
                }
                *field = value->get<double>();
            }
        }
        if (const json* precision = find_member(element, "precision")) {
            if (!precision->is_number()) {
                return fail("precision");
            }
            // Truncated toward zero; a number no 32-bit integer can hold is refused.
            double truncated = std::trunc(precision->get<double>());
            if (!(truncated >= std::numeric_limits<int32_t>::min() && truncated <= std::numeric_limits<int32_t>::max())) {
                return fail("precision");
            }
            details.precision = static_cast<int32_t>(truncated);
        }
        if (const json* percent = find_member(element, "percent")) {
            if (!percent->is_boolean()) {
                return fail("percent");
            }
            details.percent = percent->get<bool>();
        }
        if (const json* default_value = find_member(element, "default")) {
            if (!default_value->is_number()) {
                return fail("default");
            }
            details.default_value = default_value->get<double>();
        }
        option.details = details;
        return ModOpenError::Good;
    }
    case ConfigOptionType::String: {
        config::ConfigStringDetails details;
        if (const json* default_value = find_member(element, "default")) {
            if (!default_value->is_string()) {
                return fail("default");
            }
            details.default_value = default_value->get_ref<const std::string&>();
        }
        option.details = std::move(details);
        return ModOpenError::Good;
    }
    case ConfigOptionType::Bool: {
        config::ConfigBoolDetails details;
        if (const json* default_value = find_member(element, "default")) {
            if (!default_value->is_boolean()) {
                return fail("default");
            }
            details.default_value = default_value->get<bool>();
        }
        option.details = details;
        return ModOpenError::Good;
    }
    case ConfigOptionType::None:
        break;
    }
    return fail("type");
}

ModOpenError parse_config_option(const json& element, Config& config, std::string& error_param) {
    auto fail = [&](const char* key, ModOpenError error) {
        error_param = key;
        return error;
    };
    const json* id = element.is_object() ? find_member(element, "id") : nullptr;
    if (id == nullptr) {
        return fail("id", ModOpenError::MissingConfigSchemaField);
    }
    if (!id->is_string()) {
        return fail("id", ModOpenError::IncorrectConfigSchemaType);
    }
    ConfigOption option;
    option.id = id->get_ref<const std::string&>();
    const json* name = find_member(element, "name");
    if (name == nullptr) {
        return fail("name", ModOpenError::MissingConfigSchemaField);
    }
    if (!name->is_string()) {
        return fail("name", ModOpenError::IncorrectConfigSchemaType);
    }
    option.name = name->get_ref<const std::string&>();
    if (const json* description = find_member(element, "description")) {
        if (!description->is_string()) {
            return fail("description", ModOpenError::IncorrectConfigSchemaType);
        }
        option.description = description->get_ref<const std::string&>();
    }
    const json* type = find_member(element, "type");
    if (type == nullptr) {
        return fail("type", ModOpenError::MissingConfigSchemaField);
    }
    std::optional<ConfigOptionType> option_type =
        type->is_string() ? option_type_named(type->get_ref<const std::string&>()) : std::nullopt;
    if (!option_type) {
        return fail("type", ModOpenError::IncorrectConfigSchemaType);
    }
    option.type = *option_type;
    ModOpenError error = read_option_details(element, option, error_param);
    if (error != ModOpenError::Good) {
        return error;
    }
    config.add_option(option);
    return ModOpenError::Good;
}

// The source option's index and the values of one "disabled_from" or
// "hidden_from" object; nothing when the dependency is invalid.
std::optional<std::pair<size_t, std::vector<ConfigValue>>> read_option_dependency(const json& dependency,
                                                                                  const Config& config) {
    if (!dependency.is_object()) {
        return std::nullopt;
    }
    const json* id = find_member(dependency, "id");
    if (id == nullptr || !id->is_string()) {
        return std::nullopt;
    }
    auto source = config.schema.option_indices.find(id->get_ref<const std::string&>());
    if (source == config.schema.option_indices.end()) {
        return std::nullopt;
    }
    const json* matches = find_member(dependency, "matches");
    if (matches == nullptr) {
        return std::nullopt;
    }
    const ConfigOption& source_option = config.schema.options[source->second];
    std::vector<ConfigValue> values;
    switch (source_option.type) {
    case ConfigOptionType::Enum: {
        if (!matches->is_array()) {
            return std::nullopt;
        }
        for (const json& match : *matches) {
            if (!match.is_string()) {
                return std::nullopt;
            }
        }
        const auto& entries = std::get<config::ConfigEnumDetails>(source_option.details).entries;
        // Values are taken up to the first text that names no choice.
        for (const json& match : *matches) {
            auto entry = config::find_enum_entry_by_key(entries, match.get_ref<const std::string&>());
            if (entry == entries.end()) {
                break;
            }
            values.emplace_back(entry->value);
        }
        break;
    }
    case ConfigOptionType::Bool:
        if (!matches->is_boolean()) {
            return std::nullopt;
        }
        values.emplace_back(matches->get<bool>());
        break;
    default:
        break;
    }
    if (values.empty()) {
        return std::nullopt;
    }
    return std::pair{source->second, std::move(values)};
}

ModOpenError parse_option_dependencies(const json& element, Config& config) {
    size_t dependent = config.schema.option_indices.at(element["id"].get_ref<const std::string&>());
    struct Kind {
        const char* key;
        config::ConfigDependencyTable* table;
        ModOpenError invalid;
    };
    for (const Kind& kind : {Kind{"disabled_from", &config.schema.disable_dependencies,
                                  ModOpenError::InvalidDisableOptionDependency},
                             Kind{"hidden_from", &config.schema.hidden_dependencies,
                                  ModOpenError::InvalidHideOptionDependency}}) {
        const json* dependency = find_member(element, kind.key);
        if (dependency == nullptr) {
            continue;
        }
        auto read = read_option_dependency(*dependency, config);
        if (!read) {
            return kind.invalid;
        }
        kind.table->add(dependent, read->first, read->second);
    }
    return ModOpenError::Good;
}

ModOpenError read_config_schema(const json& object, std::string& error_param, Config& config) {
    const json* schema = find_member(object, "config_schema");
    if (schema == nullptr) {
        return ModOpenError::Good;
    }
    if (!schema->is_object()) {
        error_param = "config_schema";
        return ModOpenError::IncorrectManifestFieldType;
    }
    const json* options = find_member(*schema, "options");
    if (options == nullptr) {
        error_param = "options";
        return ModOpenError::MissingConfigSchemaField;
    }
    if (!options->is_array()) {
        error_param = "options";
        return ModOpenError::IncorrectManifestFieldType;
    }
    for (const json& element : *options) {
        ModOpenError error = parse_config_option(element, config, error_param);
        if (error != ModOpenError::Good) {
            return error;
        }
    }
    for (const json& element : *options) {
        ModOpenError error = parse_option_dependencies(element, config);
        if (error != ModOpenError::Good) {
            error_param = error == ModOpenError::InvalidDisableOptionDependency ? "disabled_from" : "hidden_from";
            return error;
        }
    }
    return ModOpenError::Good;
}

} // namespace

std::string mod_open_error_to_string(uint32_t error) {
    if (error < open_error_texts.size()) {
        return open_error_texts[error];
    }
    return "Unknown mod opening error: " + std::to_string(error);
}

bool is_valid_mod_id(const std::string& mod_id) {
    return is_plain_file_name(mod_id);
}

bool is_valid_native_library_name(const std::string& name) {
    return is_plain_file_name(name);
}

bool parse_dependency_string(const std::string& text, Dependency& dependency) {
    if (text.empty()) {
        return false;
    }
    size_t colon = text.find(':');
    std::string id = text.substr(0, colon);
    if (!is_valid_dependency_id(id)) {
        return false;
    }
    Version version{0, 0, 0, {}};
    if (colon != std::string::npos && !parse_version(text.substr(colon + 1), version)) {
        return false;
    }
    dependency.mod_id = std::move(id);
    dependency.version = std::move(version);
    return true;
}

ModOpenError parse_manifest(ModManifest& manifest, std::span<const char> bytes, std::string& error_param,
                            Config& config) {
    json document = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded()) {
        return ModOpenError::FailedToParseManifest;
    }
    if (!document.is_object()) {
        return ModOpenError::InvalidManifestSchema;
    }
    std::string game_id;
    ModOpenError error = read_manifest_string(document, "game_id", true, error_param, {}, game_id);
    if (error != ModOpenError::Good) {
        return error;
    }
    manifest.mod_game_ids = {game_id};

    error = read_manifest_string(document, "id", true, error_param, {}, manifest.mod_id);
    if (error != ModOpenError::Good) {
        return error;
    }
    // The id names the mod's configuration file and save folder.
    if (!is_valid_mod_id(manifest.mod_id)) {
        error_param = "id";
        return ModOpenError::IncorrectManifestFieldType;
    }

    struct TextKey {
        const char* key;
        bool required;
        std::string* out;
    };
    for (const TextKey& text : {TextKey{"display_name", true, &manifest.display_name},
                                TextKey{"description", false, &manifest.description},
                                TextKey{"short_description", false, &manifest.short_description}}) {
        error = read_manifest_string(document, text.key, text.required, error_param, {}, *text.out);
        if (error != ModOpenError::Good) {
            return error;
        }
    }
    error = read_manifest_version(document, "version", error_param, ModOpenError::InvalidVersionString,
                                  manifest.version);
    if (error != ModOpenError::Good) {
        return error;
    }
    error = read_manifest_string_array(document, "authors", true, error_param, manifest.authors);
    if (error != ModOpenError::Good) {
        return error;
    }
    error = read_manifest_version(document, "minimum_recomp_version", error_param,
                                  ModOpenError::InvalidMinimumRecompVersionString, manifest.minimum_recomp_version);
    if (error != ModOpenError::Good) {
        return error;
    }
    error = read_manifest_bool(document, "enabled_by_default", false, error_param, true, manifest.enabled_by_default);
    if (error != ModOpenError::Good) {
        return error;
    }
    error = read_manifest_bool(document, "custom_gamemode", false, error_param, false, manifest.custom_gamemode);
    if (error != ModOpenError::Good) {
        return error;
    }
    error = read_dependencies(document, "dependencies", false, error_param, manifest);
    if (error != ModOpenError::Good) {
        return error;
    }
    error = read_dependencies(document, "optional_dependencies", true, error_param, manifest);
    if (error != ModOpenError::Good) {
        return error;
    }
    error = read_native_libraries(document, error_param, manifest);
    if (error != ModOpenError::Good) {
        return error;
    }
    return read_config_schema(document, error_param, config);
}

} // namespace recomp::mods
