// The mod context as the runtime sees it: every operation through the
// runtime's interface, over mods added the way a scan adds them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recomp/mod_context.h"
#include "recompiler/context.h"
#include "temp_dir.h"

namespace {

using recomp::Version;
using recomp::mods::ModContext;
using recomp::mods::ModContextInterface;
using recomp::mods::ModDetails;
using recomp::mods::ModManifest;
using recomp::mods::mod_index_none;

struct ModSpec {
    std::string id;
    std::filesystem::path root;
    std::vector<size_t> game_indices;
    Version version;
    bool custom_gamemode = false;
    std::vector<recomp::mods::Dependency> dependencies = {};
    std::vector<char> thumbnail = {};
};

void add_mod(ModContext& context, const ModSpec& spec) {
    ModManifest manifest;
    manifest.mod_id = spec.id;
    manifest.display_name = spec.id + " display";
    manifest.mod_root_path = spec.root;
    manifest.version = spec.version;
    manifest.custom_gamemode = spec.custom_gamemode;
    manifest.dependencies = spec.dependencies;
    for (size_t i = 0; i < spec.dependencies.size(); ++i) {
        manifest.dependencies_by_id.emplace(spec.dependencies[i].mod_id, i);
    }
    recomp::config::Config config;
    config.add_bool_option("flag", "Flag", "", false, false);
    std::vector<size_t> games = spec.game_indices;
    std::vector<char> thumbnail = spec.thumbnail;
    context.add_opened_mod(std::move(manifest), std::move(config), std::move(games), {}, std::move(thumbnail));
}

std::vector<std::string> ids_of(const std::vector<ModDetails>& details) {
    std::vector<std::string> ids;
    for (const ModDetails& entry : details) {
        ids.push_back(entry.mod_id);
    }
    return ids;
}

// Two games; three mods opened in the order a, b, c and then ordered c, a, b.
class ModQueries : public testing::Test {
protected:
    ModQueries() {
        context_.register_game("zbc");
        context_.register_game("other");
        add_mod(context_, {"a", "/mods/a.rmod", {0}, {1, 2, 0, ""}, true, {}, {'T'}});
        add_mod(context_, {"b", "/mods/b_folder", {0, 1}, {1, 0, 0, ""}, true});
        add_mod(context_, {"c", "", {1}, {3, 0, 0, "-beta"}, false});
        context_.opened_mods_order = {2, 0, 1};
        context_.rebuild_mod_order_lookup();
    }

    ModContextInterface& mods() { return context_; }

    ModContext context_;
};

TEST_F(ModQueries, ByIndexTheModsOwnValues) {
    EXPECT_EQ(mods().get_mod_id(2), "c");
    EXPECT_EQ(mods().get_mod_display_name(0), "a display");
    EXPECT_EQ(mods().get_mod_path(1), "/mods/b_folder");
    EXPECT_EQ(mods().get_mod_path(2), "");
    EXPECT_EQ(mods().get_mod_version(2), (Version{3, 0, 0, "-beta"}));
    EXPECT_EQ(mods().get_mod_order_index(0), 1u);
    EXPECT_EQ(mods().get_mod_order_index(2), 0u);
}

TEST_F(ModQueries, ByIdKnownModsAnswerAndUnknownIdsGetEmptyValues) {
    EXPECT_EQ(mods().get_mod_path_by_id("a"), "/mods/a.rmod");
    EXPECT_EQ(mods().get_mod_path_by_id("zzz"), "");
    EXPECT_EQ(mods().get_mod_order_index_by_id("b"), mods().get_mod_order_index(1));
    EXPECT_EQ(mods().get_mod_order_index_by_id("zzz"), mod_index_none);
    EXPECT_EQ(mods().get_mod_thumbnail("a"), std::vector<char>{'T'});
    EXPECT_TRUE(mods().get_mod_thumbnail("b").empty());
    EXPECT_TRUE(mods().get_mod_thumbnail("zzz").empty());
    EXPECT_EQ(mods().get_mod_config("b"), &context_.opened_mods[1].config);
    EXPECT_EQ(mods().get_mod_config("zzz"), nullptr);
    EXPECT_EQ(mods().get_mod_config_schema("c").options.size(), 1u);
    EXPECT_TRUE(mods().get_mod_config_schema("zzz").options.empty());
    const std::optional<ModDetails> details = mods().get_mod_details("a");
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->display_name, "a display");
    EXPECT_TRUE(details->custom_gamemode);
    EXPECT_FALSE(mods().get_mod_details("zzz").has_value());
}

TEST_F(ModQueries, FileNamesFindTheModOpenedFromThem) {
    EXPECT_EQ(mods().get_mod_id_from_filename("a.rmod"), "a");
    EXPECT_EQ(mods().get_mod_id_from_filename("b_folder"), "b");
    EXPECT_EQ(mods().get_mod_id_from_filename(""), "c");
    EXPECT_EQ(mods().get_mod_id_from_filename("/mods/a.rmod"), "");
}

TEST_F(ModQueries, AModAddedAfterTheScanHasNoOrderPositionYet) {
    add_mod(context_, {"late", "/mods/late.rmod", {0}, {1, 0, 0, ""}});
    EXPECT_EQ(mods().get_mod_order_index_by_id("late"), mod_index_none);
    mods().load_mods_state();
    EXPECT_EQ(mods().get_mod_order_index_by_id("late"), 3u);
}

TEST_F(ModQueries, AllDetailsFollowTheOrderAndTheGame) {
    EXPECT_EQ(ids_of(mods().get_all_mod_details("")), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(ids_of(mods().get_all_mod_details("zbc")), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ids_of(mods().get_all_mod_details("other")), (std::vector<std::string>{"c", "b"}));
    EXPECT_TRUE(mods().get_all_mod_details("unknown").empty());
}

TEST_F(ModQueries, GameModeModsCountedPerGameAndEnabledState) {
    context_.enabled_mods = {"a"};
    struct Case {
        const char* game;
        bool only_enabled;
        size_t count;
    };
    const Case cases[] = {
        {"zbc", false, 2}, {"zbc", true, 1}, {"other", false, 1}, {"other", true, 0},
        {"", false, 2},    {"", true, 1},    {"unknown", false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mods().count_game_mode_mods(c.game, c.only_enabled), c.count)
            << c.game << (c.only_enabled ? " enabled" : " all");
    }
    context_.auto_enabled_mods = {"b"};
    EXPECT_EQ(mods().count_game_mode_mods("zbc", true), 2u);
    EXPECT_TRUE(mods().is_mod_enabled("a"));
    EXPECT_FALSE(mods().is_mod_enabled("b"));
    EXPECT_TRUE(mods().is_mod_auto_enabled("b"));
    EXPECT_FALSE(mods().is_mod_auto_enabled("a"));
}

TEST_F(ModQueries, ConfigValuesByIndexAndIdAndNothingPastTheOpenedMods) {
    mods().set_mod_config_value(0, "flag", true);
    mods().set_mod_config_value_by_id("b", "flag", true);
    mods().set_mod_config_value(3, "flag", true);
    // Far past the list, where a read of the mod record would leave the heap.
    mods().set_mod_config_value(size_t{1} << 24, "flag", true);
    mods().set_mod_config_value_by_id("zzz", "flag", true);
    EXPECT_EQ(mods().get_mod_config_value(0, "flag"), recomp::config::ConfigValue{true});
    EXPECT_EQ(mods().get_mod_config_value_by_id("b", "flag"), recomp::config::ConfigValue{true});
    EXPECT_EQ(mods().get_mod_config_value(2, "flag"), recomp::config::ConfigValue{false});
    EXPECT_EQ(mods().get_mod_config_value(3, "flag"), recomp::config::ConfigValue{});
    EXPECT_EQ(mods().get_mod_config_value(size_t{1} << 24, "flag"), recomp::config::ConfigValue{});
    EXPECT_EQ(mods().get_mod_config_value_by_id("zzz", "flag"), recomp::config::ConfigValue{});
}

TEST_F(ModQueries, UnmetImportNamesTheDependencyAndTheFunction) {
    Recompiler::Context& code = *context_.opened_mods[1].recompiler_context;
    code.dependencies = {"base", "helper"};
    code.imports.push_back({{"first", 0, 0, true}, 0});
    code.imports.push_back({{"helper_draw", 0, 0, true}, 1});
    EXPECT_EQ(mods().get_unmet_import_info(1, 1), (std::pair<std::string, std::string>{"helper", "helper_draw"}));
    EXPECT_EQ(mods().get_unmet_import_info(1, 0), (std::pair<std::string, std::string>{"base", "first"}));
}

TEST(ModDependencies, StatusOfADependencyAgainstTheLoadedMods) {
    struct Case {
        const char* name;
        Version required;
        bool optional;
        bool dependency_loaded;
        Version loaded_version;
        uint32_t status;
    };
    const Case cases[] = {
        {"NewerMinorCountsAsNumber", {1, 2, 0, ""}, false, true, {1, 10, 0, ""}, 0},
        {"Equal", {1, 2, 0, ""}, false, true, {1, 2, 0, ""}, 0},
        {"OlderPatch", {1, 2, 0, ""}, false, true, {1, 1, 9, ""}, 3},
        {"SuffixesIgnored", {1, 2, 0, "-rc"}, false, true, {1, 2, 0, "+old"}, 0},
        {"OlderDespiteSuffix", {2, 0, 0, ""}, false, true, {1, 9, 9, "-new"}, 3},
        {"OptionalNotLoaded", {1, 0, 0, ""}, true, false, {1, 0, 0, ""}, 2},
        {"RequiredOpenedButNotLoaded", {1, 0, 0, ""}, false, false, {1, 0, 0, ""}, 2},
    };
    for (const Case& c : cases) {
        ModContext context;
        add_mod(context, {"user", "", {0}, {1, 0, 0, ""}, false, {{"dep", c.required, c.optional}}});
        add_mod(context, {"dep", "", {0}, c.loaded_version});
        add_mod(context, {"stranger", "", {0}, {1, 0, 0, ""}});
        context.loaded_mods_by_id = {{"user", 0}, {"stranger", 2}};
        if (c.dependency_loaded) {
            context.loaded_mods_by_id.emplace("dep", 1);
        }
        ModContextInterface& mods = context;
        EXPECT_EQ(mods.is_dependency_met(0, "dep"), c.status) << c.name;
        // Loaded, but not among the mod's dependencies.
        EXPECT_EQ(mods.is_dependency_met(0, "stranger"), 1u) << c.name;
    }
}

TEST(ModHostMods, AnEntryCoversItsVersionAndOlderOnesOrEveryVersion) {
    struct Case {
        const char* name;
        uint32_t flag;
        Version covered;
        Version asked;
        bool satisfying;
    };
    const Case cases[] = {
        {"Older", 1, {2, 0, 0, ""}, {1, 9, 9, ""}, true},
        {"Same", 1, {2, 0, 0, ""}, {2, 0, 0, ""}, true},
        {"SameDespiteSuffix", 1, {2, 0, 0, "-x"}, {2, 0, 0, "-y"}, true},
        {"Newer", 1, {2, 0, 0, ""}, {2, 0, 1, ""}, false},
        {"EveryVersion", 3, {-1, -1, -1, ""}, {900, 0, 0, ""}, true},
        {"MinusOnesWithSuffixIsNotEvery", 3, {-1, -1, -1, "-x"}, {0, 0, 0, ""}, false},
        {"FlagZeroIsNoEntry", 0, {-1, -1, -1, ""}, {1, 0, 0, ""}, false},
    };
    for (const Case& c : cases) {
        ModContext context;
        ModContextInterface& mods = context;
        mods.register_host_mod("host", c.flag, c.covered);
        EXPECT_EQ(mods.is_host_mod_satisfying("host", c.asked), c.satisfying) << c.name;
        EXPECT_EQ(mods.get_host_mod_flag("host"), c.flag) << c.name;
        EXPECT_EQ(mods.get_host_mod_version("host"), c.covered) << c.name;
        EXPECT_FALSE(mods.is_host_mod_satisfying("absent", c.asked)) << c.name;
    }
    ModContext context;
    EXPECT_EQ(context.get_host_mod_flag("absent"), 0u);
    EXPECT_EQ(context.get_host_mod_version("absent"), (Version{-1, -1, -1, ""}));
}

TEST(ModErrorTexts, LoadErrorsByCodeAndUnknownCodesSigned) {
    const ModContext context;
    const ModContextInterface& mods = context;
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "Good"},
        {1, "Invalid game"},
        {2, "Mod requires a newer version of this project"},
        {3, "Missing dependency"},
        {4, "Wrong dependency version"},
        {5, "Failed to load mod code"},
        {6, "ROM patch mod conflict"},
        {7, "Invalid ROM patch"},
        {8, "Unknown mod loading error 8"},
        {0xFFFFFFFF, "Unknown mod loading error -1"},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(mods.mod_load_error_to_string(code), text) << code;
    }
    EXPECT_EQ(mods.mod_open_error_to_string(4), "Mod is an invalid zip file");
    EXPECT_EQ(mods.mod_open_error_to_string(21), "Unknown mod opening error: 21");
}

// Until packages are opened, a scan finds nothing and a game starts with no
// mod placed, whatever lies in the mods folder.
TEST(ModLifecycle, TheLatestGameModeIsKept) {
    ModContext context;
    ModContextInterface& mods = context;
    EXPECT_EQ(mods.get_latest_game_mode(), "");
    mods.set_latest_game_mode("marathon");
    EXPECT_EQ(mods.get_latest_game_mode(), "marathon");
    mods.set_latest_game_mode("");
    EXPECT_EQ(mods.get_latest_game_mode(), "");
}

} // namespace
