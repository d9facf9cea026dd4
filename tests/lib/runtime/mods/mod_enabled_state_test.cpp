// The enabled set, the mods that follow it as required dependencies, and the
// mod order, as the saved state and the user's changes make them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "recomp/mod_context.h"
#include "recomp/mods_state_file.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using recomp::mods::Dependency;
using recomp::mods::ModContext;

struct StateMod {
    StateMod(std::string id_, std::vector<size_t> games_ = {0}, std::vector<Dependency> dependencies_ = {},
             bool enabled_by_default_ = true)
        : id(std::move(id_)),
          games(std::move(games_)),
          dependencies(std::move(dependencies_)),
          enabled_by_default(enabled_by_default_) {}

    std::string id;
    std::vector<size_t> games;
    std::vector<Dependency> dependencies;
    bool enabled_by_default;
};

void open_state_mod(ModContext& context, const StateMod& spec) {
    recomp::mods::ModManifest manifest;
    manifest.mod_id = spec.id;
    manifest.version = {1, 0, 0, ""};
    manifest.enabled_by_default = spec.enabled_by_default;
    manifest.dependencies = spec.dependencies;
    for (size_t i = 0; i < spec.dependencies.size(); ++i) {
        manifest.dependencies_by_id.emplace(spec.dependencies[i].mod_id, i);
    }
    std::vector<size_t> games = spec.games;
    context.add_opened_mod(std::move(manifest), {}, std::move(games), {}, {});
}

Dependency required(const std::string& id) {
    return {id, {1, 0, 0, ""}, false};
}

std::vector<std::string> order_ids(const ModContext& context) {
    std::vector<std::string> ids;
    for (size_t mod_index : context.opened_mods_order) {
        ids.push_back(context.opened_mods[mod_index].manifest.mod_id);
    }
    return ids;
}

std::set<std::string> sorted(const std::unordered_set<std::string>& ids) {
    return {ids.begin(), ids.end()};
}

class ModEnabledState : public testing::Test {
protected:
    ModEnabledState() {
        context_.register_game("zbc");
        context_.register_game("other");
        context_.set_mods_state_path(folder_ / "mods.json");
    }

    void save_state(const std::vector<std::string>& order, const std::unordered_set<std::string>& enabled) {
        ASSERT_TRUE(recomp::mods::write_mods_state_file(folder_ / "mods.json", "", enabled, order));
    }

    zbc::test::TempDir folder_;
    ModContext context_;
};

TEST_F(ModEnabledState, WithoutAStateFileTheOpeningOrderAndTheDefaultsApply) {
    open_state_mod(context_, {"a", {0}, {required("dep")}, true});
    open_state_mod(context_, {"b", {0}, {}, false});
    open_state_mod(context_, {"dep", {0}, {}, false});
    context_.load_mods_state();
    EXPECT_EQ(order_ids(context_), (std::vector<std::string>{"a", "b", "dep"}));
    EXPECT_EQ(sorted(context_.enabled_mods), (std::set<std::string>{"a"}));
    EXPECT_EQ(sorted(context_.auto_enabled_mods), (std::set<std::string>{"dep"}));
    EXPECT_EQ(context_.mod_order_lookup, (std::vector<size_t>{0, 1, 2}));
}

TEST_F(ModEnabledState, UnlistedModsComeFirstThenTheSavedOrder) {
    open_state_mod(context_, {"C"});
    open_state_mod(context_, {"A"});
    open_state_mod(context_, {"B"});
    save_state({"B", "gone", "A"}, {"A"});
    context_.load_mods_state();
    EXPECT_EQ(order_ids(context_), (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(context_.mod_order_lookup, (std::vector<size_t>{0, 2, 1}));
    // B is listed but not enabled: it stays off despite its default; C is
    // new, so its default enables it.
    EXPECT_EQ(sorted(context_.enabled_mods), (std::set<std::string>{"A", "C"}));
}

TEST_F(ModEnabledState, RequiredDependenciesFollowThroughCyclesButOptionalOnesDoNot) {
    open_state_mod(context_, {"A", {0}, {required("B"), {"opt", {1, 0, 0, ""}, true}}});
    open_state_mod(context_, {"B", {0}, {required("C")}});
    open_state_mod(context_, {"C", {0}, {required("B"), required("missing")}});
    open_state_mod(context_, {"opt"});
    context_.enable_mod("A", true, false);
    EXPECT_EQ(sorted(context_.enabled_mods), (std::set<std::string>{"A"}));
    // A dependency that names no opened mod is recorded all the same.
    EXPECT_EQ(sorted(context_.auto_enabled_mods), (std::set<std::string>{"B", "C", "missing"}));
}

TEST_F(ModEnabledState, ASharedDependencyStaysUntilTheLastModNeedingItIsDisabled) {
    open_state_mod(context_, {"A", {0}, {required("B")}});
    open_state_mod(context_, {"D", {0}, {required("B")}});
    open_state_mod(context_, {"B"});
    context_.enable_mod("A", true, false);
    context_.enable_mod("D", true, false);
    context_.enable_mod("A", false, false);
    EXPECT_EQ(sorted(context_.auto_enabled_mods), (std::set<std::string>{"B"}));
    context_.enable_mod("D", false, false);
    EXPECT_TRUE(context_.auto_enabled_mods.empty());
    EXPECT_TRUE(context_.enabled_mods.empty());
}

TEST_F(ModEnabledState, UnknownAndHostCoveredModsAreNotEnabled) {
    open_state_mod(context_, {"A", {0}, {required("covered")}});
    open_state_mod(context_, {"covered"});
    context_.register_host_mod("covered", 1, {});
    context_.enable_mod("nobody", true, false);
    context_.enable_mod("covered", true, false);
    context_.enable_mod("A", true, false);
    EXPECT_EQ(sorted(context_.enabled_mods), (std::set<std::string>{"A"}));
    EXPECT_TRUE(context_.auto_enabled_mods.empty());
}

TEST_F(ModEnabledState, WhileAGameRunsOnlyToggleableModsOfThatGameChangeAndHandlersRun) {
    std::vector<std::string> calls;
    const size_t toggled = context_.register_content_type(
        {"toggle.bin", true, [&](ModContext&, recomp::mods::ModHandle& mod) { calls.push_back("+" + mod.manifest.mod_id); },
         [&](ModContext&, recomp::mods::ModHandle& mod) { calls.push_back("-" + mod.manifest.mod_id); }, {}});
    recomp::mods::ModManifest manifest;
    manifest.mod_id = "live";
    manifest.dependencies = {required("helper")};
    context_.add_opened_mod(std::move(manifest), {}, {0}, {toggled}, {});
    recomp::mods::ModManifest helper;
    helper.mod_id = "helper";
    context_.add_opened_mod(std::move(helper), {}, {0}, {toggled}, {});
    recomp::mods::ModManifest elsewhere;
    elsewhere.mod_id = "elsewhere";
    context_.add_opened_mod(std::move(elsewhere), {}, {1}, {toggled}, {});
    recomp::mods::ModManifest fixed;
    fixed.mod_id = "fixed";
    context_.add_opened_mod(std::move(fixed), {}, {0}, {0}, {});

    context_.active_game = 0;
    context_.enable_mod("elsewhere", true, false);
    context_.enable_mod("fixed", true, false);
    context_.enable_mod("live", true, false);
    context_.enable_mod("live", false, false);
    EXPECT_EQ(calls, (std::vector<std::string>{"+live", "+helper", "-live", "-helper"}));
    EXPECT_TRUE(context_.enabled_mods.empty());
    context_.active_game = recomp::mods::mod_index_none;
}

TEST(ModOrder, MovesWithinTheGamesEntries) {
    struct Case {
        const char* name;
        const char* game;
        const char* mod;
        size_t index;
        std::vector<std::string> expected;
    };
    // X belongs to the other game only.
    const Case cases[] = {
        {"ForwardAmongAll", "", "A", 1, {"X", "A", "B", "C"}},
        {"ToTheFront", "", "C", 0, {"C", "A", "X", "B"}},
        {"PastTheEnd", "", "A", 5, {"X", "B", "C", "A"}},
        {"OtherGamesKeepTheirPlaces", "zbc", "A", 1, {"X", "B", "A", "C"}},
        {"UnknownGameIgnored", "nogame", "A", 1, {"A", "X", "B", "C"}},
        {"ModOfAnotherGameIgnored", "zbc", "X", 0, {"A", "X", "B", "C"}},
        {"UnknownModIgnored", "", "nobody", 0, {"A", "X", "B", "C"}},
    };
    for (const Case& c : cases) {
        ModContext context;
        context.register_game("zbc");
        context.register_game("other");
        for (const char* id : {"A", "X", "B", "C"}) {
            open_state_mod(context, {id, {std::string{id} == "X" ? size_t{1} : size_t{0}}});
        }
        // The order A, X, B, C.
        context.rebuild_mod_order_lookup();
        context.set_mod_index(c.game, c.mod, c.index);
        EXPECT_EQ(order_ids(context), c.expected) << c.name;
        for (size_t position = 0; position < context.opened_mods_order.size(); ++position) {
            EXPECT_EQ(context.mod_order_lookup[context.opened_mods_order[position]], position) << c.name;
        }
    }
}

TEST(ModOrder, ThreeModsOfOneGame) {
    struct Case {
        const char* mod;
        size_t index;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"A", 1, {"B", "A", "C"}},
        {"C", 0, {"C", "A", "B"}},
        {"B", 5, {"A", "C", "B"}},
    };
    for (const Case& c : cases) {
        ModContext context;
        context.register_game("zbc");
        for (const char* id : {"A", "B", "C"}) {
            open_state_mod(context, {id});
        }
        context.set_mod_index("", c.mod, c.index);
        EXPECT_EQ(order_ids(context), c.expected) << c.mod;
    }
}

} // namespace
