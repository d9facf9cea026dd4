#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "recomp/config.h"
#include "recomp/mod_manifest.h"

namespace {

using nlohmann::json;
using recomp::mods::ModManifest;
using recomp::mods::ModOpenError;

json valid_manifest() {
    return json{
        {"game_id", "zbc"},
        {"id", "sample_mod"},
        {"display_name", "Sample Mod"},
        {"version", "1.2.3"},
        {"authors", {"Someone"}},
        {"minimum_recomp_version", "1.0.0"},
    };
}

struct Parsed {
    ModOpenError error;
    std::string error_param;
    ModManifest manifest;
    recomp::config::Config config;
};

Parsed parse_text(const std::string& text) {
    Parsed parsed;
    parsed.error_param = "untouched";
    parsed.error = recomp::mods::parse_manifest(parsed.manifest, {text.data(), text.size()}, parsed.error_param,
                                                parsed.config);
    return parsed;
}

Parsed parse(const json& manifest) {
    return parse_text(manifest.dump());
}

json with(std::function<void(json&)> change) {
    json manifest = valid_manifest();
    change(manifest);
    return manifest;
}

// A vector, not a braced JSON list: a list of one JSON value is that value
// itself for some compilers and an array of it for others.
json with_options(const std::vector<json>& options) {
    return with([&](json& m) { m["config_schema"] = {{"options", json(options)}}; });
}

json enum_option(const char* id, json choices) {
    return {{"id", id}, {"name", id}, {"type", "Enum"}, {"options", std::move(choices)}};
}

json bool_option(const char* id) {
    return {{"id", id}, {"name", id}, {"type", "Bool"}};
}

json number_option(json extra) {
    json option{{"id", "n"}, {"name", "N"}, {"type", "Number"}};
    if (extra.is_object()) {
        option.update(extra);
    }
    return option;
}

TEST(ModManifest, ValidManifestFillsEveryFieldAndDefaults) {
    Parsed parsed = parse(valid_manifest());
    ASSERT_EQ(parsed.error, ModOpenError::Good) << parsed.error_param;
    const ModManifest& m = parsed.manifest;
    EXPECT_EQ(m.mod_game_ids, std::vector<std::string>{"zbc"});
    EXPECT_EQ(m.mod_id, "sample_mod");
    EXPECT_EQ(m.display_name, "Sample Mod");
    EXPECT_EQ(m.description, "");
    EXPECT_EQ(m.short_description, "");
    EXPECT_EQ(m.version, (recomp::Version{1, 2, 3, ""}));
    EXPECT_EQ(m.authors, std::vector<std::string>{"Someone"});
    EXPECT_TRUE(m.enabled_by_default);
    EXPECT_FALSE(m.custom_gamemode);
    EXPECT_TRUE(m.dependencies.empty());
    EXPECT_TRUE(m.native_libraries.empty());
    EXPECT_TRUE(parsed.config.schema.options.empty());

    Parsed rc = parse(with([](json& m) {
        m["minimum_recomp_version"] = "1.0.0-rc1";
        m["authors"] = json::array();
        m["enabled_by_default"] = false;
        m["custom_gamemode"] = true;
    }));
    ASSERT_EQ(rc.error, ModOpenError::Good) << rc.error_param;
    EXPECT_EQ(rc.manifest.minimum_recomp_version, (recomp::Version{1, 0, 0, "-rc1"}));
    EXPECT_TRUE(rc.manifest.authors.empty());
    EXPECT_FALSE(rc.manifest.enabled_by_default);
    EXPECT_TRUE(rc.manifest.custom_gamemode);
}

// Every failure: its code and the parameter that names what is at fault.
TEST(ModManifest, FailuresGiveTheirCodeAndParameter) {
    struct Case {
        const char* name;
        std::string text;
        ModOpenError error;
        std::string param;
    };
    auto text = [](const json& j) { return j.dump(); };
    const Case cases[] = {
        {"TruncatedObject", "{\"id\": \"x\"", ModOpenError::FailedToParseManifest, "untouched"},
        {"SecondObject", "{} {}", ModOpenError::FailedToParseManifest, "untouched"},
        {"Array", "[]", ModOpenError::InvalidManifestSchema, "untouched"},
        {"Number", "3", ModOpenError::InvalidManifestSchema, "untouched"},
        {"String", "\"mod\"", ModOpenError::InvalidManifestSchema, "untouched"},
        {"GameIdNumber", text(with([](json& m) { m["game_id"] = 1; })), ModOpenError::IncorrectManifestFieldType,
         "game_id"},
        {"VersionNumber", text(with([](json& m) { m["version"] = 1.0; })), ModOpenError::IncorrectManifestFieldType,
         "version"},
        {"AuthorsHoldANumber", text(with([](json& m) { m["authors"] = {"a", 1}; })),
         ModOpenError::IncorrectManifestFieldType, "authors"},
        {"EnabledByDefaultText", text(with([](json& m) { m["enabled_by_default"] = "yes"; })),
         ModOpenError::IncorrectManifestFieldType, "enabled_by_default"},
        {"DependenciesOneString", text(with([](json& m) { m["dependencies"] = "util_lib"; })),
         ModOpenError::IncorrectManifestFieldType, "dependencies"},
        {"NativeLibrariesArray", text(with([](json& m) { m["native_libraries"] = {"x"}; })),
         ModOpenError::IncorrectManifestFieldType, "native_libraries"},
        {"NativeExportsNotStrings", text(with([](json& m) { m["native_libraries"] = {{"lib", {1}}}; })),
         ModOpenError::IncorrectManifestFieldType, "native_libraries"},
        {"ConfigSchemaArray", text(with([](json& m) { m["config_schema"] = json::array(); })),
         ModOpenError::IncorrectManifestFieldType, "config_schema"},
        {"OptionsNotArray", text(with([](json& m) { m["config_schema"] = {{"options", 1}}; })),
         ModOpenError::IncorrectManifestFieldType, "options"},
        {"EmptyConfigSchema", text(with([](json& m) { m["config_schema"] = json::object(); })),
         ModOpenError::MissingConfigSchemaField, "options"},
        {"OptionNotObject", text(with_options({1})), ModOpenError::MissingConfigSchemaField, "id"},
        {"OptionWithoutId", text(with_options({{{"name", "N"}, {"type", "Bool"}}})),
         ModOpenError::MissingConfigSchemaField, "id"},
        {"OptionWithoutName", text(with_options({{{"id", "o"}, {"type", "Bool"}}})),
         ModOpenError::MissingConfigSchemaField, "name"},
        {"OptionWithoutType", text(with_options({{{"id", "o"}, {"name", "N"}}})),
         ModOpenError::MissingConfigSchemaField, "type"},
        {"OptionIdNumber", text(with_options({{{"id", 1}, {"name", "N"}, {"type", "Bool"}}})),
         ModOpenError::IncorrectConfigSchemaType, "id"},
        {"OptionNameNumber", text(with_options({{{"id", "o"}, {"name", 1}, {"type", "Bool"}}})),
         ModOpenError::IncorrectConfigSchemaType, "name"},
        {"OptionDescriptionNumber",
         text(with_options({{{"id", "o"}, {"name", "N"}, {"description", 1}, {"type", "Bool"}}})),
         ModOpenError::IncorrectConfigSchemaType, "description"},
        {"LowerCaseType", text(with_options({{{"id", "o"}, {"name", "N"}, {"type", "bool"}}})),
         ModOpenError::IncorrectConfigSchemaType, "type"},
        {"EnumChoiceNumber", text(with_options({enum_option("e", {"A", 1})})),
         ModOpenError::IncorrectConfigSchemaType, "options"},
        {"EnumDefaultNumber", text(with_options({[] {
             json o = enum_option("e", {"A"});
             o["default"] = 0;
             return o;
         }()})),
         ModOpenError::IncorrectConfigSchemaType, "default"},
        {"NumberMinText", text(with_options({number_option({{"min", "0"}})})),
         ModOpenError::IncorrectConfigSchemaType, "min"},
        {"NumberPrecisionText", text(with_options({number_option({{"precision", "2"}})})),
         ModOpenError::IncorrectConfigSchemaType, "precision"},
        {"NumberPrecisionBeyond32Bits", text(with_options({number_option({{"precision", 1e300}})})),
         ModOpenError::IncorrectConfigSchemaType, "precision"},
        {"NumberPercentNumber", text(with_options({number_option({{"percent", 1}})})),
         ModOpenError::IncorrectConfigSchemaType, "percent"},
        {"StringDefaultNumber", text(with_options({{{"id", "s"}, {"name", "S"}, {"type", "String"}, {"default", 1}}})),
         ModOpenError::IncorrectConfigSchemaType, "default"},
        {"BoolDefaultText", text(with_options({{{"id", "b"}, {"name", "B"}, {"type", "Bool"}, {"default", "true"}}})),
         ModOpenError::IncorrectConfigSchemaType, "default"},
        {"EnumDefaultNoChoice", text(with_options({[] {
             json o = enum_option("e", {"A", "B"});
             o["default"] = "C";
             return o;
         }()})),
         ModOpenError::InvalidConfigSchemaDefault, "default"},
        {"VersionOneDot", text(with([](json& m) { m["version"] = "1.0"; })), ModOpenError::InvalidVersionString,
         "1.0"},
        {"MinimumVersionWord", text(with([](json& m) { m["minimum_recomp_version"] = "latest"; })),
         ModOpenError::InvalidMinimumRecompVersionString, "latest"},
        {"DependencyWithHyphen", text(with([](json& m) { m["dependencies"] = {"util-lib"}; })),
         ModOpenError::InvalidDependencyString, "util-lib"},
        {"DependencyStartsWithDigit", text(with([](json& m) { m["optional_dependencies"] = {"1lib"}; })),
         ModOpenError::InvalidDependencyString, "1lib"},
        {"DependencyColonNothing", text(with([](json& m) { m["dependencies"] = {"util_lib:"}; })),
         ModOpenError::InvalidDependencyString, "util_lib:"},
        {"DependencyTwoPartVersion", text(with([](json& m) { m["dependencies"] = {"util_lib:1.2"}; })),
         ModOpenError::InvalidDependencyString, "util_lib:1.2"},
        {"DependencyEmpty", text(with([](json& m) { m["dependencies"] = {""}; })),
         ModOpenError::InvalidDependencyString, ""},
        {"MissingAuthors", text(with([](json& m) { m.erase("authors"); })), ModOpenError::MissingManifestField,
         "authors"},
        {"MissingGameId", text(with([](json& m) { m.erase("game_id"); })), ModOpenError::MissingManifestField,
         "game_id"},
        {"MissingDisplayName", text(with([](json& m) { m.erase("display_name"); })),
         ModOpenError::MissingManifestField, "display_name"},
        {"MissingMinimumVersion", text(with([](json& m) { m.erase("minimum_recomp_version"); })),
         ModOpenError::MissingManifestField, "minimum_recomp_version"},
        {"EnumChoicesDifferInCase", text(with_options({enum_option("e", {"Low", "LOW"})})),
         ModOpenError::DuplicateEnumStrings, "options"},
        {"EnumChoiceRepeatsAnEarlierOneInAnotherCase",
         text(with_options({enum_option("e", {"One", "Two", "Three", "Four", "tHREE"})})),
         ModOpenError::DuplicateEnumStrings, "options"},
    };
    for (const Case& c : cases) {
        Parsed parsed = parse_text(c.text);
        EXPECT_EQ(parsed.error, c.error) << c.name;
        EXPECT_EQ(parsed.error_param, c.param) << c.name;
    }
}

// The id names the mod's configuration file and its save folder.
TEST(ModManifest, IdsThatNameNoPlainFileAreRefused) {
    for (std::string id : {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
                           std::string("../up"), std::string("/abs"), std::string("a\\b"), std::string("a\0b", 3)}) {
        Parsed parsed = parse(with([&](json& m) { m["id"] = id; }));
        EXPECT_EQ(parsed.error, ModOpenError::IncorrectManifestFieldType) << id;
        EXPECT_EQ(parsed.error_param, "id") << id;
    }
    for (std::string id : {"my.mod", "mod-1", "Mod Name", "..."}) {
        EXPECT_EQ(parse(with([&](json& m) { m["id"] = id; })).error, ModOpenError::Good) << id;
    }
}

TEST(ModManifest, NativeLibraryNamesMustBePlainFileNames) {
    for (std::string name : {std::string(""), std::string("."), std::string(".."), std::string("../evil"),
                             std::string("/usr/lib/libc"), std::string("sub/lib"), std::string("a\\b"),
                             std::string("a\0b", 3)}) {
        Parsed parsed = parse(with([&](json& m) { m["native_libraries"] = {{name, json::array()}}; }));
        EXPECT_EQ(parsed.error, ModOpenError::IncorrectManifestFieldType) << name;
        EXPECT_EQ(parsed.error_param, "native_libraries") << name;
    }
}

TEST(ModManifest, NativeLibrariesComeInKeyOrder) {
    std::string text = valid_manifest().dump();
    text.pop_back();
    text += R"(, "native_libraries": {"zeta": ["z_export"], "alpha": []}})";
    Parsed parsed = parse_text(text);
    ASSERT_EQ(parsed.error, ModOpenError::Good) << parsed.error_param;
    ASSERT_EQ(parsed.manifest.native_libraries.size(), 2u);
    EXPECT_EQ(parsed.manifest.native_libraries[0].name, "alpha");
    EXPECT_TRUE(parsed.manifest.native_libraries[0].exports.empty());
    EXPECT_EQ(parsed.manifest.native_libraries[1].name, "zeta");
    EXPECT_EQ(parsed.manifest.native_libraries[1].exports, std::vector<std::string>{"z_export"});
}

TEST(ModManifest, DependenciesKeepEveryEntryAndIndexTheFirst) {
    Parsed parsed = parse(with([](json& m) {
        m["dependencies"] = {"util_lib:1.2.0", "*:1.0.0", "util_lib:2.0.0"};
        m["optional_dependencies"] = {"extra", "."};
    }));
    ASSERT_EQ(parsed.error, ModOpenError::Good) << parsed.error_param;
    const auto& deps = parsed.manifest.dependencies;
    ASSERT_EQ(deps.size(), 5u);
    EXPECT_EQ(deps[0].mod_id, "util_lib");
    EXPECT_EQ(deps[0].version, (recomp::Version{1, 2, 0, ""}));
    EXPECT_FALSE(deps[0].optional);
    EXPECT_EQ(deps[1].mod_id, "*");
    EXPECT_EQ(deps[2].version, (recomp::Version{2, 0, 0, ""}));
    EXPECT_EQ(deps[3].mod_id, "extra");
    EXPECT_EQ(deps[3].version, (recomp::Version{0, 0, 0, ""}));
    EXPECT_TRUE(deps[3].optional);
    EXPECT_EQ(deps[4].mod_id, ".");
    EXPECT_EQ(parsed.manifest.dependencies_by_id.at("util_lib"), 0u);
    EXPECT_EQ(parsed.manifest.dependencies_by_id.at("extra"), 3u);
}

TEST(ModManifest, OptionsOfEveryType) {
    json choices = enum_option("quality", {"Low", "High"});
    choices["default"] = "hIGH";
    Parsed parsed = parse(with_options({
        choices,
        number_option({{"min", -1}, {"max", 2.5}, {"step", 0.5}, {"precision", 2.9}, {"percent", true},
                       {"default", 7}}),
        {{"id", "s"}, {"name", "S"}, {"description", "text"}, {"type", "String"}, {"default", "hello"}},
        {{"id", "negative"}, {"name", "Neg"}, {"type", "Number"}, {"precision", -2.9}},
        bool_option("b"),
    }));
    ASSERT_EQ(parsed.error, ModOpenError::Good) << parsed.error_param;
    const auto& options = parsed.config.schema.options;
    ASSERT_EQ(options.size(), 5u);
    const auto& e = std::get<recomp::config::ConfigEnumDetails>(options[0].details);
    ASSERT_EQ(e.entries.size(), 2u);
    EXPECT_EQ(e.entries[1].key, "High");
    EXPECT_EQ(e.entries[1].value, 1u);
    EXPECT_EQ(e.default_value, 1u);
    const auto& n = std::get<recomp::config::ConfigNumberDetails>(options[1].details);
    EXPECT_EQ(n.min, -1.0);
    EXPECT_EQ(n.max, 2.5);
    EXPECT_EQ(n.step, 0.5);
    EXPECT_EQ(n.precision, 2);
    EXPECT_TRUE(n.percent);
    EXPECT_EQ(n.default_value, 7.0);
    EXPECT_EQ(options[2].description, "text");
    EXPECT_EQ(std::get<recomp::config::ConfigStringDetails>(options[2].details).default_value, "hello");
    EXPECT_EQ(std::get<recomp::config::ConfigNumberDetails>(options[3].details).precision, -2);
    EXPECT_EQ(options[4].type, recomp::config::ConfigOptionType::Bool);
}

json depends(json option, const char* key, const char* source, json matches) {
    option[key] = {{"id", source}, {"matches", std::move(matches)}};
    return option;
}

TEST(ModManifest, OptionDependencies) {
    using recomp::config::ConfigValue;
    struct Case {
        const char* name;
        std::vector<json> options;
        ModOpenError error;
        std::vector<ConfigValue> recorded; // on the dependent option (index 1), when good
    };
    json mode = enum_option("mode", {"Off", "On", "Auto"});
    const Case cases[] = {
        {"UnknownChoiceFirst", {mode, depends(bool_option("d"), "disabled_from", "mode", {"nope", "On"})},
         ModOpenError::InvalidDisableOptionDependency, {}},
        {"UnknownChoiceSecondStopsTheList",
         {mode, depends(bool_option("d"), "disabled_from", "mode", {"on", "nope", "Auto"})}, ModOpenError::Good,
         {ConfigValue{uint32_t{1}}}},
        {"EmptyMatches", {mode, depends(bool_option("d"), "disabled_from", "mode", json::array())},
         ModOpenError::InvalidDisableOptionDependency, {}},
        {"MatchesNotStrings", {mode, depends(bool_option("d"), "disabled_from", "mode", {1})},
         ModOpenError::InvalidDisableOptionDependency, {}},
        {"SourceMissing", {mode, depends(bool_option("d"), "disabled_from", "absent", {"On"})},
         ModOpenError::InvalidDisableOptionDependency, {}},
        {"NotAnObject", {mode, [] {
             json o = bool_option("d");
             o["disabled_from"] = "mode";
             return o;
         }()},
         ModOpenError::InvalidDisableOptionDependency, {}},
        {"BoolSource", {bool_option("flag"), depends(bool_option("d"), "hidden_from", "flag", true)},
         ModOpenError::Good, {ConfigValue{true}}},
        {"BoolSourceWithText", {bool_option("flag"), depends(bool_option("d"), "hidden_from", "flag", "true")},
         ModOpenError::InvalidHideOptionDependency, {}},
        {"NumberSource", {number_option({}), depends(bool_option("d"), "hidden_from", "n", 1)},
         ModOpenError::InvalidHideOptionDependency, {}},
        {"SourceAfterDependent", {depends(bool_option("d"), "disabled_from", "mode", {"Auto"}), mode},
         ModOpenError::Good, {}},
    };
    for (const Case& c : cases) {
        Parsed parsed = parse(with_options(c.options));
        EXPECT_EQ(parsed.error, c.error) << c.name;
        if (c.error == ModOpenError::InvalidDisableOptionDependency) {
            EXPECT_EQ(parsed.error_param, "disabled_from") << c.name;
        } else if (c.error == ModOpenError::InvalidHideOptionDependency) {
            EXPECT_EQ(parsed.error_param, "hidden_from") << c.name;
        } else if (!c.recorded.empty()) {
            const auto& schema = parsed.config.schema;
            const auto& table = c.options[1].contains("disabled_from") ? schema.disable_dependencies
                                                                        : schema.hidden_dependencies;
            EXPECT_EQ(table.matching_values.at(1), c.recorded) << c.name;
            EXPECT_EQ(table.dependents.at(0), std::set<size_t>{1}) << c.name;
        }
    }
    // The dependent standing first still records its source, found after it.
    Parsed after = parse(with_options(cases[9].options));
    EXPECT_EQ(after.config.schema.disable_dependencies.dependents.at(1), std::set<size_t>{0});
    EXPECT_EQ(after.config.schema.disable_dependencies.matching_values.at(0),
              std::vector<ConfigValue>{ConfigValue{uint32_t{2}}});
}

TEST(ModOpenErrorText, CodesAndUnknownCodes) {
    EXPECT_EQ(recomp::mods::mod_open_error_to_string(0), "Good");
    EXPECT_EQ(recomp::mods::mod_open_error_to_string(ModOpenError::InvalidZip), "Mod is an invalid zip file");
    EXPECT_EQ(recomp::mods::mod_open_error_to_string(20),
              "Duplicate enum strings found in mod.json (enum strings are case insensitive)");
    EXPECT_EQ(recomp::mods::mod_open_error_to_string(21), "Unknown mod opening error: 21");
}

TEST(ModManifest, DeeplyNestedUnknownKeyIsIgnoredWithoutExhaustingTheStack) {
    const size_t depth = 200000;
    std::string text = valid_manifest().dump();
    text.pop_back();
    text += ", \"extra\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
    EXPECT_EQ(parse_text(text).error, ModOpenError::Good);
}

} // namespace
