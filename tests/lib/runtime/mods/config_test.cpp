#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "recomp/config.h"

namespace {

using namespace recomp::config;
using Kind = ConfigChangeKind;

struct CallbackCall {
    ConfigValue new_value;
    ConfigValue old_value;
    ConfigChangeReason reason;
    bool operator==(const CallbackCall&) const = default;
};

// Records every callback of one option, for as long as the configuration lives.
std::vector<CallbackCall>& watch(Config& config, const std::string& option_id) {
    auto calls = std::make_shared<std::vector<CallbackCall>>();
    config.set_option_callback(option_id, [calls](ConfigValue new_value, ConfigValue old_value,
                                                  ConfigChangeReason reason) {
        calls->push_back({new_value, old_value, reason});
    });
    return *calls;
}

std::vector<ConfigEnumEntry> difficulty_entries() {
    return {{0, "Easy", "Easy"}, {1, "Normal", "Normal"}, {2, "Hard", "Hard"}};
}

std::vector<Kind> changes_of(const Config& config, size_t index) {
    for (const auto& [changed_index, kinds] : config.changes) {
        if (changed_index == index) {
            return kinds;
        }
    }
    return {};
}

TEST(Config, ConstructorsSetNameStorageAndFileName) {
    Config mod_config;
    EXPECT_EQ(mod_config.name, "Mod Config");
    EXPECT_TRUE(mod_config.mod_storage);
    EXPECT_FALSE(mod_config.loaded);
    EXPECT_EQ(mod_config.file_name, "");
    mod_config.set_id("my.mod");
    EXPECT_EQ(mod_config.file_name, "my.mod.json");

    Config named{"Graphics", "graphics", true};
    EXPECT_FALSE(named.mod_storage);
    EXPECT_TRUE(named.requires_confirmation);
    EXPECT_EQ(named.file_name, "graphics.json");
}

TEST(Config, EachTypeStartsAtItsDefaultWithItsOwnTag) {
    Config config;
    config.add_enum_option("difficulty", "Difficulty", "", difficulty_entries(), 1, false);
    config.add_number_option("volume", "Volume", "", 0.0, 100.0, 0.5, 1, false, 12.5, false);
    config.add_string_option("title", "Title", "", "none", false);
    config.add_bool_option("fast", "Fast", "", true, false);
    config.add_option(ConfigOption{"untyped", "", "", false, ConfigOptionType::None, {}});

    EXPECT_EQ(config.get_option_value("difficulty"), ConfigValue{uint32_t{1}});
    EXPECT_EQ(config.get_option_value("volume"), ConfigValue{12.5});
    EXPECT_EQ(config.get_option_value("title"), ConfigValue{std::string{"none"}});
    EXPECT_EQ(config.get_option_value("fast"), ConfigValue{true});
    EXPECT_EQ(config.get_option_value("untyped").index(), 0u);
    EXPECT_EQ(config.get_option_value("missing").index(), 0u);
    EXPECT_EQ(config.get_option_default_value("missing").index(), 0u);
}

TEST(Config, RepeatedIdKeepsBothOptionsAndTheLaterDefault) {
    Config config;
    config.add_bool_option("speed", "First", "", false, false);
    config.add_string_option("speed", "Second", "", "fast", false);

    ASSERT_EQ(config.get_options().options.size(), 2u);
    EXPECT_EQ(config.get_options().options[0].name, "First");
    EXPECT_EQ(config.get_option_by_id("speed").name, "Second");
    EXPECT_EQ(config.get_option_value("speed"), ConfigValue{std::string{"fast"}});
}

TEST(Config, UnknownOptionsThrowOutOfRangeWithTheirName) {
    Config config;
    config.add_bool_option("only", "Only", "", false, false);
    try {
        config.get_option_by_id("other");
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Option ID not found: other");
    }
    try {
        config.get_option_by_index(1);
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Option index out of range: 1");
    }
    EXPECT_EQ(config.get_option_by_index(0).id, "only");
}

TEST(Config, SettingAValueFiresTheCallbackWithNewOldAndReason) {
    Config config;
    config.add_number_option("volume", "Volume", "", 0, 100, 1, 0, false, 50.0, false);
    auto& calls = watch(config, "volume");
    config.set_option_value("volume", 60.0);
    EXPECT_EQ(config.get_option_value("volume"), ConfigValue{60.0});
    EXPECT_EQ(calls, (std::vector<CallbackCall>{{60.0, 50.0, ConfigChangeReason::Changed}}));
    EXPECT_TRUE(config.changes.empty());
    config.change_option_value("volume", 70.0);
    EXPECT_EQ(changes_of(config, 0), std::vector<Kind>{Kind::Value});
}

TEST(Config, SettingTheSameValueStoresAndUpdatesDependentsButFiresNoCallback) {
    Config config;
    config.add_bool_option("source", "Source", "", false, false);
    config.add_bool_option("dependent", "Dependent", "", false, false);
    config.add_option_disable_dependency("dependent", "source", {true});
    config.set_option_disabled("dependent", true);
    auto& calls = watch(config, "source");

    config.set_option_value("source", false);

    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(config.disabled_options.contains(1));
}

TEST(Config, SettingAnUnknownIdDoesNothing) {
    Config config;
    config.add_bool_option("known", "Known", "", false, false);
    config.set_option_value("unknown", true);
    config.commit_option("unknown");
    EXPECT_EQ(config.get_values().size(), 1u);
}

TEST(Config, BoolDependencyDisablesWhileTheSourceMatches) {
    Config config;
    config.add_bool_option("source", "Source", "", false, false);
    config.add_bool_option("dependent", "Dependent", "", false, false);
    config.add_option_disable_dependency("dependent", "source", {true});

    config.set_option_value("source", true);
    EXPECT_TRUE(config.disabled_options.contains(1));
    config.set_option_value("source", false);
    EXPECT_FALSE(config.disabled_options.contains(1));
    EXPECT_EQ(changes_of(config, 1), (std::vector<Kind>{Kind::Disabled, Kind::Disabled}));
}

TEST(Config, DependentUnderTwoSourcesUsesTheListGivenLast) {
    Config config;
    config.add_bool_option("first", "First", "", false, false);
    config.add_enum_option("second", "Second", "", difficulty_entries(), 0, false);
    config.add_bool_option("dependent", "Dependent", "", false, false);
    config.add_option_hidden_dependency("dependent", "first", {true});
    config.add_option_hidden_dependency("dependent", "second", {uint32_t{2}});

    config.set_option_value("first", true);
    EXPECT_FALSE(config.is_option_hidden(2)) << "the list {true} was replaced";
    config.set_option_value("second", uint32_t{2});
    EXPECT_TRUE(config.is_option_hidden(2));
    // A change of the first source re-evaluates the dependent with the list of the second.
    config.set_option_value("first", false);
    EXPECT_FALSE(config.is_option_hidden(2));
}

TEST(Config, ValuesOfAnotherAlternativeNeverMatch) {
    Config config;
    config.add_enum_option("mode", "Mode", "", difficulty_entries(), 0, false);
    config.add_bool_option("dependent", "Dependent", "", false, false);
    config.add_option_disable_dependency("dependent", "mode", {2.0, true});
    config.set_option_value("mode", uint32_t{2});
    EXPECT_FALSE(config.disabled_options.contains(1));
}

TEST(Config, AlwaysHiddenOptionRecordsNoHiddenChange) {
    Config config;
    config.add_bool_option("secret", "Secret", "", false, true);
    config.add_bool_option("plain", "Plain", "", false, false);

    config.set_option_hidden("secret", true);
    config.set_option_hidden("secret", false);
    EXPECT_TRUE(config.changes.empty());
    EXPECT_TRUE(config.is_option_hidden(0));

    config.set_option_hidden("plain", true);
    config.set_option_hidden("plain", true);
    EXPECT_EQ(changes_of(config, 1), std::vector<Kind>{Kind::Hidden});
}

TEST(Config, EnumAvailabilityRecordsEveryCall) {
    Config config;
    config.add_enum_option("difficulty", "Difficulty", "", difficulty_entries(), 1, false);
    config.set_enum_value_disabled("difficulty", 2, true);
    config.set_enum_value_disabled("difficulty", 2, true);
    EXPECT_TRUE(config.is_enum_value_disabled(0, 2));
    EXPECT_FALSE(config.is_enum_value_disabled(0, 1));
    EXPECT_EQ(changes_of(config, 0), (std::vector<Kind>{Kind::EnumAvailability, Kind::EnumAvailability}));
}

TEST(Config, ChangeRecordsKeepOneEntryPerOptionInArrivalOrder) {
    Config config;
    config.add_bool_option("a", "A", "", false, false);
    config.add_bool_option("b", "B", "", false, false);
    config.set_option_description("b", "new text");
    config.set_string_for_key("a", "label");
    config.set_option_description("b", "newer text");
    ASSERT_EQ(config.changes.size(), 2u);
    EXPECT_EQ(config.changes[0].first, 1u);
    EXPECT_EQ(config.changes[0].second, (std::vector<Kind>{Kind::Description, Kind::Description}));
    EXPECT_EQ(config.changes[1].first, 0u);
    EXPECT_EQ(config.get_string_for_key(0), "label");
    EXPECT_EQ(config.get_string_for_key(1), "");
    EXPECT_EQ(config.get_option_by_id("b").description, "newer text");
}

TEST(Config, PercentOptionIsAWholeNumberFromZeroToHundred) {
    Config config;
    config.add_percent_option("volume", "Volume", "Loudness", 50.0, false);
    const ConfigOption& option = config.get_option_by_id("volume");
    ASSERT_EQ(option.type, ConfigOptionType::Number);
    const auto& number = std::get<ConfigNumberDetails>(option.details);
    EXPECT_EQ(number.min, 0.0);
    EXPECT_EQ(number.max, 100.0);
    EXPECT_EQ(number.step, 1.0);
    EXPECT_EQ(number.precision, 0);
    EXPECT_TRUE(number.percent);
    EXPECT_FALSE(option.hidden);
    EXPECT_EQ(config.get_option_value("volume"), ConfigValue{50.0});
}

TEST(Config, NumbersAreNeverClampedToTheirRange) {
    Config config;
    config.add_percent_option("volume", "Volume", "", 50.0, false);
    config.set_option_value("volume", 250.25);
    EXPECT_EQ(config.get_option_value("volume"), ConfigValue{250.25});
}

TEST(Config, PendingValuesTakeEffectOnlyWhenCommitted) {
    Config config{"Settings", "settings", true};
    config.add_number_option("scale", "Scale", "", 1, 4, 1, 0, false, 1.0, false);
    auto& calls = watch(config, "scale");

    config.set_option_value("scale", 3.0);
    EXPECT_EQ(config.get_option_value("scale"), ConfigValue{1.0});
    EXPECT_EQ(config.get_temp_option_value("scale"), ConfigValue{3.0});
    EXPECT_TRUE(config.has_pending_changes());

    config.set_option_value("scale", 1.0);
    EXPECT_FALSE(config.has_pending_changes()) << "back at the committed value";

    config.set_option_value("scale", 2.0);
    config.commit_option("scale");
    EXPECT_EQ(config.get_option_value("scale"), ConfigValue{2.0});
    EXPECT_FALSE(config.has_pending_changes());
    EXPECT_EQ(calls, (std::vector<CallbackCall>{{3.0, 1.0, ConfigChangeReason::PendingChanged},
                                                {1.0, 3.0, ConfigChangeReason::PendingChanged},
                                                {2.0, 1.0, ConfigChangeReason::PendingChanged},
                                                {2.0, 1.0, ConfigChangeReason::Changed}}));
}

TEST(Config, RevertDiscardsPendingValuesAndRecordsEveryOption) {
    Config config{"Settings", "settings", true};
    config.add_number_option("scale", "Scale", "", 1, 4, 1, 0, false, 1.0, false);
    config.add_bool_option("vsync", "VSync", "", true, false);
    auto& calls = watch(config, "scale");
    config.set_option_value("scale", 4.0);
    calls.clear();

    config.revert_temp_values();

    EXPECT_FALSE(config.has_pending_changes());
    EXPECT_EQ(config.get_temp_option_value("scale"), ConfigValue{1.0});
    EXPECT_EQ(calls, (std::vector<CallbackCall>{{1.0, 4.0, ConfigChangeReason::PendingChanged}}));
    EXPECT_EQ(changes_of(config, 0), std::vector<Kind>{Kind::Value});
    EXPECT_EQ(changes_of(config, 1), std::vector<Kind>{Kind::Value});
}

TEST(Config, RevertWithoutConfirmationDoesNothing) {
    Config config;
    config.add_bool_option("vsync", "VSync", "", true, false);
    config.revert_temp_values();
    EXPECT_TRUE(config.changes.empty());
}

struct EnumKeyCase {
    const char* text;
    bool found;
};

void PrintTo(const EnumKeyCase& c, std::ostream* out) {
    *out << ::testing::PrintToString(std::string{c.text}) << (c.found ? " found" : " not found");
}

class EnumKeyLookup : public ::testing::TestWithParam<EnumKeyCase> {};

TEST_P(EnumKeyLookup, FoldsOnlyAsciiLetters) {
    std::vector<ConfigEnumEntry> entries{{7, "High", "High"}, {8, "\xC3\x84rger", "Aerger"}};
    auto found = find_enum_entry_by_key(entries, GetParam().text);
    EXPECT_EQ(found != entries.end(), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(Config, EnumKeyLookup,
                         ::testing::Values(EnumKeyCase{"High", true}, EnumKeyCase{"high", true},
                                           EnumKeyCase{"HIGH", true}, EnumKeyCase{"hIgH", true},
                                           EnumKeyCase{"High ", false}, EnumKeyCase{"Hig", false},
                                           EnumKeyCase{"", false}, EnumKeyCase{"\xC3\x84RGER", true},
                                           EnumKeyCase{"\xC3\xA4rger", false}));

TEST(Config, EnumLookupsFindTheFirstMatch) {
    std::vector<ConfigEnumEntry> entries{{1, "a", "first"}, {1, "A", "second"}};
    EXPECT_EQ(find_enum_entry_by_key(entries, "A")->name, "first");
    EXPECT_EQ(find_enum_entry_by_value(entries, 1)->name, "first");
    EXPECT_EQ(find_enum_entry_by_value(entries, 2), entries.end());
}

TEST(Config, EnumEntryCanBeAddedOnlyWithANewKeyAndValue) {
    std::vector<ConfigEnumEntry> entries{{0, "Low", "Low"}};
    EXPECT_TRUE(can_add_enum_entry({}, "Low", 0));
    EXPECT_FALSE(can_add_enum_entry(entries, "LOW", 1));
    EXPECT_FALSE(can_add_enum_entry(entries, "High", 0));
    EXPECT_TRUE(can_add_enum_entry(entries, "High", 1));
}

// Only ASCII letters fold: other bytes, those of UTF-8 letters included,
// stay as they are.
TEST(Config, EnumKeysFoldOnlyAsciiLetters) {
    EXPECT_EQ(fold_enum_key("Low-1_z"), "LOW-1_Z");
    EXPECT_EQ(fold_enum_key("@[`{"), "@[`{");
    EXPECT_EQ(fold_enum_key("\xC3\xA9t\xC3\xA9"), "\xC3\xA9T\xC3\xA9");
    EXPECT_EQ(fold_enum_key(""), "");
}

TEST(Config, AddEnumOptionAcceptsDuplicateEntries) {
    Config config;
    config.add_enum_option("mode", "Mode", "", {{0, "A", "A"}, {0, "a", "a"}}, 0, false);
    EXPECT_EQ(std::get<ConfigEnumDetails>(config.get_option_by_id("mode").details).entries.size(), 2u);
}

class BoolWord : public ::testing::TestWithParam<std::tuple<const char*, bool>> {};

TEST_P(BoolWord, IsTrueOnlyForTrueOnYes) {
    EXPECT_EQ(parse_bool_word(std::get<0>(GetParam())), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Config, BoolWord,
                         ::testing::Values(std::tuple{"true", true}, std::tuple{"TRUE", true},
                                           std::tuple{"On", true}, std::tuple{"yes", true},
                                           std::tuple{"yEs", true}, std::tuple{"YES", true},
                                           std::tuple{"false", false}, std::tuple{"off", false},
                                           std::tuple{"no", false}, std::tuple{"1", false},
                                           std::tuple{"", false}, std::tuple{"yes ", false},
                                           std::tuple{"ye", false}));

} // namespace
