#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <variant>

#include "fake_mod_context.h"
#include "recomp/mods.h"

namespace {

TEST(ModDisableReason, KnownReasonsAndEverythingElse) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "Reason is unknown"},
        {1, "This mod has already been integrated into the game"},
        {2, "This version of the mod is known to cause issues. Please update it"},
        {3, "This mod is known to cause issues. Please uninstall it"},
        {4, "Reason is unknown"},
        {0xFFFFFFFF, "Reason is unknown"},
    };
    for (auto [reason, text] : cases) {
        EXPECT_EQ(recomp::mods::mod_disable_reason_text(reason), text) << "reason " << reason;
    }
}

TEST(EmptyModContext, KnowsNoModsAndNamesEveryErrorCodeUnknown) {
    auto empty = recomp::mods::make_empty_mod_context();
    EXPECT_EQ(empty->mod_load_error_to_string(9), "Unknown mod loading error 9");
    EXPECT_EQ(empty->mod_open_error_to_string(21), "Unknown mod opening error: 21");
    EXPECT_TRUE(empty->discover_mod_files("mods").empty());
    EXPECT_TRUE(empty->activate_enabled_mods({}, "", nullptr, 0x81000000).errors.empty());
    EXPECT_FALSE(empty->get_mod_details("any").has_value());
    EXPECT_EQ(empty->get_mod_order_index_by_id("any"), recomp::mods::mod_index_none);
}

TEST(ModContextForwarders, ReachTheInstalledContext) {
    zbc::test::FakeModContext& fake = zbc::test::install_fake_mod_context();
    fake.opened_mods = {zbc::test::fake_mod_details("mod.a", "Mod A", true)};
    fake.enabled_mods = {"mod.a"};
    fake.auto_enabled_mods = {"mod.b"};
    recomp::mods::set_latest_game_mode("mod.a");
    EXPECT_EQ(recomp::mods::get_latest_game_mode(), "mod.a");
    EXPECT_EQ(recomp::mods::get_mod_details("mod.a")->display_name, "Mod A");
    EXPECT_EQ(recomp::mods::get_all_mod_details("zbc").size(), 1u);
    EXPECT_TRUE(recomp::mods::is_mod_enabled("mod.a"));
    EXPECT_FALSE(recomp::mods::is_mod_auto_enabled("mod.a"));
    EXPECT_TRUE(recomp::mods::is_mod_auto_enabled("mod.b"));
}

// The fake writes a text one character at a time and lets another thread
// run halfway: a reader that the mutex does not keep out sees a mix of the
// old and the new value.
TEST(ModContextForwarders, ConfigReadsSeeAValueEitherBeforeOrAfterAWrite) {
    zbc::test::install_fake_mod_context();
    const std::string first(64, 'a');
    const std::string second(64, 'b');
    recomp::mods::set_mod_config_value(0, "option", first);
    std::atomic<bool> writing{true};
    std::thread writer{[&] {
        for (int i = 0; i < 500; i++) {
            recomp::mods::set_mod_config_value(0, "option", i % 2 == 0 ? second : first);
        }
        writing = false;
    }};
    int torn = 0;
    while (writing) {
        std::string value = std::get<std::string>(recomp::mods::get_mod_config_value(0, "option"));
        if (value != first && value != second) {
            torn++;
        }
    }
    writer.join();
    EXPECT_EQ(torn, 0);
}

} // namespace
