#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "recomp/mod_context.h"
#include "recompiler/context.h"

namespace {

using recomp::mods::ModContext;
using recomp::mods::ModManifest;

std::set<std::string> container_keys(const ModContext& context) {
    std::set<std::string> keys;
    for (const auto& [key, type] : context.container_types) {
        keys.insert(key);
    }
    return keys;
}

void add_mod(ModContext& context, const std::string& id, const std::filesystem::path& root,
             std::vector<size_t> content_types) {
    ModManifest manifest;
    manifest.mod_id = id;
    manifest.mod_root_path = root;
    context.add_opened_mod(std::move(manifest), {}, {0}, std::move(content_types), {});
}

TEST(ModContext, FreshContextKnowsCodeAndPatchContentAndRmodPackages) {
    ModContext context;
    ASSERT_EQ(context.content_types.size(), 2u);
    EXPECT_EQ(context.content_types[0].content_filename, "mod_syms.bin");
    EXPECT_FALSE(context.content_types[0].allow_runtime_toggle);
    EXPECT_TRUE(context.content_types[0].on_enabled);
    EXPECT_FALSE(context.content_types[0].on_disabled);
    EXPECT_FALSE(context.content_types[0].on_reordered);
    EXPECT_EQ(context.content_types[1].content_filename, "patch.bps");
    EXPECT_FALSE(context.content_types[1].allow_runtime_toggle);
    EXPECT_FALSE(context.content_types[1].on_enabled);
    EXPECT_EQ(context.code_content_type_id, 0u);
    EXPECT_EQ(context.rom_patch_content_type_id, 1u);
    EXPECT_EQ(container_keys(context), std::set<std::string>{".rmod"});
    EXPECT_TRUE(context.container_types.at(".rmod").supported_content_types.empty());
    EXPECT_TRUE(context.container_types.at(".rmod").requires_manifest);
    EXPECT_TRUE(context.mod_game_ids.empty());
    EXPECT_EQ(context.active_game, recomp::mods::mod_index_none);
    EXPECT_TRUE(context.opened_mods.empty());
    EXPECT_TRUE(context.embedded_mods.empty());
    EXPECT_TRUE(context.host_mods.empty());
    EXPECT_TRUE(context.loaded_mods_by_id.empty());
    EXPECT_TRUE(context.loaded_code_mods.empty());
    EXPECT_TRUE(context.patched_functions.empty());
    EXPECT_EQ(context.num_events, 0u);
    EXPECT_EQ(context.latest_game_mode, "");
    EXPECT_EQ(context.mods_state_path, "");
    EXPECT_EQ(context.mod_config_directory, "");
    EXPECT_TRUE(context.config_thread.joinable());
}

// The kernel's count of this process's threads.
int thread_count() {
    std::ifstream status{"/proc/self/status"};
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Threads:")) {
            return std::stoi(line.substr(8));
        }
    }
    return -1;
}

TEST(ModContext, DestructionEndsTheSaveThreadWhateverIsQueued) {
    const int before = thread_count();
    {
        ModContext context;
        EXPECT_EQ(thread_count(), before + 1);
        context.config_save_queue.enqueue(recomp::mods::ModConfigQueueSaveMod{"m"});
        context.config_save_queue.enqueue(recomp::mods::ModConfigQueueSave{});
        context.set_latest_game_mode("mode");
    }
    EXPECT_EQ(thread_count(), before);
}

TEST(ModContext, PathsAreSetAsGiven) {
    ModContext context;
    context.set_mods_state_path("/data/mods.json");
    context.set_mod_config_directory("/data/mod_config");
    EXPECT_EQ(context.mods_state_path, "/data/mods.json");
    EXPECT_EQ(context.mod_config_directory, "/data/mod_config");
}

TEST(ModContext, ContainerTypeRegistrationRules) {
    struct Case {
        const char* name;
        std::string extension;
        std::vector<size_t> types;
        bool requires_manifest;
        bool accepted;
    };
    // In order, on one context: later cases see what earlier ones registered.
    const Case cases[] = {
        {"RmodAgain", "rmod", {}, true, false},
        {"DotInside", "a.b", {}, true, false},
        {"LeadingDot", ".zip", {}, true, false},
        {"TrailingDot", "zip.", {}, true, false},
        {"UnregisteredContentType", "pack", {0, 2}, true, false},
        {"NewWithTypes", "pack", {1, 0}, false, true},
        {"NewAgain", "pack", {}, true, false},
        {"NewRequiringManifest", "bundle", {0}, true, true},
        {"Empty", "", {}, true, true},
    };
    ModContext context;
    std::set<std::string> expected_keys{".rmod"};
    for (const Case& c : cases) {
        EXPECT_EQ(context.register_container_type(c.extension, c.types, c.requires_manifest), c.accepted) << c.name;
        if (c.accepted) {
            expected_keys.insert("." + c.extension);
            const auto& stored = context.container_types.at("." + c.extension);
            EXPECT_EQ(stored.supported_content_types, c.types) << c.name;
            EXPECT_EQ(stored.requires_manifest, c.requires_manifest) << c.name;
        }
        EXPECT_EQ(container_keys(context), expected_keys) << c.name;
    }
    // A refused registration leaves the first one as it was.
    EXPECT_FALSE(context.container_types.at(".pack").requires_manifest);
}

TEST(ModContext, GamesKeepTheirFirstIndex) {
    ModContext context;
    for (const char* id : {"A", "B", "A"}) {
        context.register_game(id);
    }
    EXPECT_EQ(context.mod_game_ids.size(), 2u);
    EXPECT_EQ(context.mod_game_ids.at("A"), 0u);
    EXPECT_EQ(context.mod_game_ids.at("B"), 1u);
}

TEST(ModContext, EmbeddedModsKeepTheFirstBytesHostModsTheLastEntry) {
    ModContext context;
    const uint8_t first[] = {1};
    const uint8_t second[] = {2, 2};
    context.register_embedded_mod("m", first);
    context.register_embedded_mod("m", second);
    EXPECT_EQ(context.embedded_mods.at("m").data(), first);
    context.register_host_mod("h", 1, {1, 0, 0, ""});
    context.register_host_mod("h", 3, {2, 0, 0, ""});
    EXPECT_EQ(context.host_mods.at("h").flag, 3);
    EXPECT_EQ(context.host_mods.at("h").version, (recomp::Version{2, 0, 0, ""}));
}

TEST(ModContext, OpenedModsAreIndexedAndForgottenByCloseMods) {
    ModContext context;
    context.register_game("zbc");
    size_t toggleable = context.register_content_type({"extra.bin", true, {}, {}, {}});
    add_mod(context, "patcher", "/data/mods/patcher.rmod", {context.rom_patch_content_type_id});
    add_mod(context, "plain", "", {});
    add_mod(context, "extra", "/data/mods/extra_folder", {toggleable});
    context.enabled_mods = {"patcher"};
    context.auto_enabled_mods = {"plain"};

    EXPECT_EQ(context.opened_mods_by_id.at("plain"), 1u);
    EXPECT_EQ(context.opened_mods_by_filename.at("patcher.rmod"), 0u);
    EXPECT_EQ(context.opened_mods_by_filename.at(""), 1u);
    EXPECT_EQ(context.opened_mods_by_filename.at("extra_folder"), 2u);
    EXPECT_EQ(context.opened_mods_order, (std::vector<size_t>{0, 1, 2}));
    EXPECT_FALSE(context.opened_mods[0].runtime_toggleable);
    EXPECT_TRUE(context.opened_mods[1].runtime_toggleable);
    EXPECT_TRUE(context.opened_mods[2].runtime_toggleable);
    EXPECT_NE(context.opened_mods[0].recompiler_context, nullptr);

    context.close_mods();
    EXPECT_TRUE(context.opened_mods.empty());
    EXPECT_TRUE(context.opened_mods_by_id.empty());
    EXPECT_TRUE(context.opened_mods_by_filename.empty());
    EXPECT_TRUE(context.opened_mods_order.empty());
    EXPECT_TRUE(context.enabled_mods.empty());
    EXPECT_TRUE(context.auto_enabled_mods.empty());
    EXPECT_EQ(context.mod_game_ids.at("zbc"), 0u);
    EXPECT_EQ(container_keys(context), std::set<std::string>{".rmod"});
    EXPECT_EQ(context.content_types.size(), 3u);
}

TEST(ModContext, EnablingCodeContentListsOnlyLoadedMods) {
    ModContext context;
    add_mod(context, "loaded", "", {0});
    add_mod(context, "idle", "", {0});
    context.loaded_mods_by_id = {{"loaded", 0}};
    const auto& on_enabled = context.content_types[context.code_content_type_id].on_enabled;
    on_enabled(context, context.opened_mods[1]);
    on_enabled(context, context.opened_mods[0]);
    EXPECT_EQ(context.loaded_code_mods, std::vector<size_t>{0});
}

TEST(ModHandle, RepeatedExportAndEventNamesKeepTheFirst) {
    ModContext context;
    add_mod(context, "code", "", {0});
    recomp::mods::ModHandle& mod = context.opened_mods[0];
    Recompiler::Context& code = *mod.recompiler_context;
    for (const char* name : {"f", "g", "dup", "dup"}) {
        code.functions.emplace_back().name = name;
    }
    code.exports = {1, 3, 0, 2};
    for (const char* name : {"e1", "e2", "e1"}) {
        code.provided_events.emplace_back().name = name;
    }
    mod.populate_exports();
    mod.populate_events();
    EXPECT_EQ(mod.code_exports, (std::unordered_map<std::string, size_t>{{"f", 0}, {"g", 1}, {"dup", 3}}));
    EXPECT_EQ(mod.events, (std::unordered_map<std::string, size_t>{{"e1", 0}, {"e2", 1}}));
}

} // namespace
