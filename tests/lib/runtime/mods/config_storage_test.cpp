#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "file_size_limit.h"
#include "recomp/config.h"
#include "recomp/config_storage.h"
#include "recomp/game.h"
#include "recomp/version.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace recomp::config;
using nlohmann::json;
using zbc::test::TempDir;

const std::string mod_id = "zbc_difficulty";

std::string text_of(const fs::path& path) {
    std::vector<uint8_t> bytes = zbc::test::read_file(path);
    return {bytes.begin(), bytes.end()};
}

class ConfigStorage : public ::testing::Test {
protected:
    void SetUp() override {
        recomp::set_config_path(temp.path());
        fs::create_directories(temp / "mod_config");
        recomp::set_project_version({1, 0, 0, "-linux"});
    }

    // A mod's configuration as opening the mod builds it, before loading.
    Config mod_config(const std::string& id = mod_id) {
        Config config;
        config.add_enum_option("difficulty", "Difficulty", "",
                               {{0, "Easy", "Easy"}, {1, "Normal", "Normal"}, {2, "Hard", "Hard"}}, 1, false);
        config.add_number_option("volume", "Volume", "", 0, 100, 1, 0, false, 50.0, false);
        config.set_id(id);
        config.set_mod_version("1.2.3-beta");
        return config;
    }

    // A stored document for the mod with the given storage object.
    static std::string document_with(const std::string& storage) {
        return R"({"mod_id": "zbc_difficulty", "mod_version": "1.0.0", "recomp_version": "1.0.0", "storage": )" +
               storage + "}";
    }

    TempDir temp;
    fs::path file = temp / "mod_config" / "zbc_difficulty.json";
    fs::path backup = temp / "mod_config" / "zbc_difficulty.json.bak";
    fs::path temporary = temp / "mod_config" / "zbc_difficulty.json.temp";
};

TEST_F(ConfigStorage, ModConfigurationMatchesTheGoldenFile) {
    Config config = mod_config();
    config.set_option_value("difficulty", uint32_t{2});
    config.set_option_value("volume", 75.6);

    ASSERT_TRUE(config.save());

    EXPECT_EQ(text_of(file), text_of(fs::path{ZBC_MODS_TEST_DATA} / "difficulty_volume.json"));
    EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(ConfigStorage, SavedValuesLoadBack) {
    Config config = mod_config();
    config.add_number_option("gamma", "Gamma", "", 0, 2, 0.1, 1, false, 1.0, false);
    config.add_string_option("name", "Name", "", "", false);
    config.add_bool_option("rumble", "Rumble", "", true, false);
    config.set_option_value("difficulty", uint32_t{0});
    config.set_option_value("gamma", 1.25);
    config.set_option_value("name", std::string{"Blokk\xC3\xB6 \"one\""});
    config.set_option_value("rumble", false);
    ASSERT_TRUE(config.save());

    Config reloaded = mod_config();
    reloaded.add_number_option("gamma", "Gamma", "", 0, 2, 0.1, 1, false, 1.0, false);
    reloaded.add_string_option("name", "Name", "", "", false);
    reloaded.add_bool_option("rumble", "Rumble", "", true, false);
    EXPECT_TRUE(parse_mod_config_storage(mod_id, reloaded));
    EXPECT_TRUE(reloaded.loaded);
    EXPECT_EQ(reloaded.get_values(), config.get_values());
}

TEST_F(ConfigStorage, EnumReadsKeysInAnyCaseAndNothingElse) {
    struct Case {
        const char* stored;
        uint32_t expected;
    };
    for (Case c : {Case{R"("hard")", 2}, Case{R"("EASY")", 0}, Case{"2", 1}, Case{R"("Hardest")", 1},
                   Case{"null", 1}, Case{"true", 1}}) {
        zbc::test::write_file(file, document_with(std::string{R"({"difficulty": )"} + c.stored + "}"));
        Config config = mod_config();
        EXPECT_TRUE(parse_mod_config_storage(mod_id, config));
        EXPECT_EQ(config.get_option_value("difficulty"), ConfigValue{c.expected}) << c.stored;
    }
}

TEST_F(ConfigStorage, MembersOfTheWrongTypeReadTheirDefault) {
    Config config = mod_config();
    config.add_string_option("name", "Name", "", "Zorv", false);
    config.add_bool_option("rumble", "Rumble", "", true, false);
    zbc::test::write_file(file,
                          document_with(R"({"volume": "loud", "name": 5, "rumble": 0, "difficulty": "Easy"})"));

    EXPECT_TRUE(parse_mod_config_storage(mod_id, config));

    EXPECT_EQ(config.get_option_value("volume"), ConfigValue{50.0});
    EXPECT_EQ(config.get_option_value("name"), ConfigValue{std::string{"Zorv"}});
    EXPECT_EQ(config.get_option_value("rumble"), ConfigValue{true});
    EXPECT_EQ(config.get_option_value("difficulty"), ConfigValue{uint32_t{0}});
}

TEST_F(ConfigStorage, DeeplyNestedValueReadsItsDefault) {
    const size_t depth = 200000;
    zbc::test::write_file(file, document_with(R"({"difficulty": "Hard", "volume": )" + std::string(depth, '[') +
                                              std::string(depth, ']') + "}"));
    Config config = mod_config();
    EXPECT_TRUE(parse_mod_config_storage(mod_id, config));
    EXPECT_EQ(config.get_option_value("volume"), ConfigValue{50.0});
    EXPECT_EQ(config.get_option_value("difficulty"), ConfigValue{uint32_t{2}});
}

TEST_F(ConfigStorage, AnyJsonNumberReadsAsADoubleUnchanged) {
    for (const char* stored : {"-7", "18446744073709551615", "250.5"}) {
        zbc::test::write_file(file, document_with(std::string{R"({"volume": )"} + stored + "}"));
        Config config = mod_config();
        EXPECT_TRUE(parse_mod_config_storage(mod_id, config));
        EXPECT_EQ(config.get_option_value("volume"), ConfigValue{std::stod(stored)}) << stored;
    }
}

struct NumberCase {
    int32_t precision;
    double value;
    const char* written;
    double read_back;
};

void PrintTo(const NumberCase& c, std::ostream* out) {
    *out << "precision " << c.precision << ", value " << c.value;
}

class NumberStorage : public ConfigStorage, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberStorage, PrecisionZeroWritesATruncatedInt32) {
    const NumberCase& c = GetParam();
    Config config;
    config.set_id(mod_id);
    config.add_number_option("volume", "Volume", "", 0, 100, 1, c.precision, false, 50.0, false);
    config.set_option_value("volume", c.value);
    ASSERT_TRUE(config.save());

    EXPECT_EQ(json::parse(text_of(file))["storage"]["volume"].dump(), c.written);
    config.set_option_value("volume", 99.0);
    ASSERT_TRUE(parse_mod_config_storage(mod_id, config));
    EXPECT_EQ(config.get_option_value("volume"), ConfigValue{c.read_back});
}

INSTANTIATE_TEST_SUITE_P(ConfigStorage, NumberStorage,
                         ::testing::Values(NumberCase{1, 0.5, "0.5", 0.5}, NumberCase{0, 0.5, "0", 0.0},
                                           NumberCase{0, -75.9, "-75", -75.0},
                                           NumberCase{0, 3000000000.0, "-2147483648", -2147483648.0},
                                           NumberCase{0, -3000000000.0, "-2147483648", -2147483648.0},
                                           NumberCase{0, 2147483647.9, "2147483647", 2147483647.0},
                                           NumberCase{0, NAN, "-2147483648", -2147483648.0}));

TEST_F(ConfigStorage, EnumValueWithoutAnEntryIsLeftOut) {
    Config config = mod_config();
    config.set_option_value("difficulty", uint32_t{9});
    ASSERT_TRUE(config.save());
    EXPECT_FALSE(json::parse(text_of(file))["storage"].contains("difficulty"));
}

TEST_F(ConfigStorage, TruncatedMainFileFallsBackToTheBackup) {
    zbc::test::write_file(file, R"({"mod_id": "zbc_difficulty", "storage": {"difficu)");
    zbc::test::write_file(backup, document_with(R"({"difficulty": "Easy", "volume": 12})"));
    Config config = mod_config();

    testing::internal::CaptureStderr();
    EXPECT_TRUE(parse_mod_config_storage(mod_id, config));
    std::string warnings = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(config.loaded);
    EXPECT_EQ(config.get_option_value("difficulty"), ConfigValue{uint32_t{0}});
    EXPECT_EQ(config.get_option_value("volume"), ConfigValue{12.0});
    EXPECT_NE(warnings.find("[WARN] Could not read configuration file " + file.string() + ": "), std::string::npos)
        << warnings;
}

TEST_F(ConfigStorage, NoReadableFileKeepsDefaultsAndWritesNothing) {
    zbc::test::write_file(file, "not json");
    zbc::test::write_file(backup, "");
    Config config = mod_config();
    config.set_option_value("volume", 10.0);
    config.changes.push_back({0, {ConfigChangeKind::Value}});

    testing::internal::CaptureStderr();
    EXPECT_TRUE(parse_mod_config_storage(mod_id, config));
    std::string warnings = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(config.loaded);
    EXPECT_TRUE(config.changes.empty());
    EXPECT_EQ(config.get_option_value("volume"), ConfigValue{10.0}) << "values are left as they were";
    EXPECT_EQ(text_of(file), "not json") << "the unreadable file is kept for the user";
    EXPECT_NE(warnings.find(file.string() + ":"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find(backup.string() + ":"), std::string::npos) << warnings;
}

// A file that cannot be read (a folder in its place) is passed over like a
// broken one, with one line that says which copy was used.
TEST_F(ConfigStorage, AFileThatCannotBeReadIsPassedOverForItsBackup) {
    struct Case {
        const char* name;
        bool backupIsSound;
        double volume;
        size_t lines;
    };
    const Case cases[] = {
        {"FolderThenSoundBackup", true, 12.0, 1},
        {"FolderThenFolderBackup", false, 50.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file);
        fs::remove_all(backup);
        fs::create_directory(file);
        if (c.backupIsSound) {
            zbc::test::write_file(backup, document_with(R"({"difficulty": "Easy", "volume": 12})"));
        } else {
            fs::create_directory(backup);
        }
        Config config = mod_config();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(parse_mod_config_storage(mod_id, config));
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(config.loaded);
        EXPECT_EQ(config.get_option_value("volume"), ConfigValue{c.volume});
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), ptrdiff_t(c.lines)) << warnings;
        EXPECT_EQ(warnings.rfind("[WARN] Could not read configuration file " + file.string() +
                                     ": it is not a regular file. " +
                                     (c.backupIsSound ? "Its backup " + backup.string() + " was used instead\n"
                                                      : "Nor its backup " + backup.string() +
                                                            ": it is not a regular file\n"),
                                 0),
                  0u)
            << warnings;
    }
}

TEST_F(ConfigStorage, EveryTruncationOfAStoredFileKeepsDefaultsAndTheFile) {
    const std::string whole = text_of(fs::path{ZBC_MODS_TEST_DATA} / "difficulty_volume.json");
    for (size_t length = 0; length < whole.size(); length++) {
        zbc::test::write_file(file, whole.substr(0, length));
        Config config = mod_config();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(parse_mod_config_storage(mod_id, config)) << length;
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(config.loaded) << length;
        EXPECT_EQ(config.get_option_value("volume"), ConfigValue{50.0}) << length;
        EXPECT_EQ(text_of(file), whole.substr(0, length));
    }
}

TEST_F(ConfigStorage, MissingFileIsNoWarning) {
    Config config = mod_config();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(parse_mod_config_storage(mod_id, config));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(config.loaded);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ConfigStorage, ConfigurationOutsideTheModFolderWritesItsDefaultsWhenMissing) {
    Config config{"Graphics", "graphics", false};
    config.add_bool_option("vsync", "VSync", "", true, false);
    EXPECT_TRUE(config.load({}));
    EXPECT_EQ(text_of(temp / "graphics.json"), "{\n    \"vsync\": true\n}");
}

struct RejectedCase {
    const char* name;
    const char* document;
};

void PrintTo(const RejectedCase& c, std::ostream* out) {
    *out << c.document;
}

class RejectedDocument : public ConfigStorage, public ::testing::WithParamInterface<RejectedCase> {};

// A file of another mod or of the wrong shape is as unusable as a damaged
// one: its good backup stands in, as it does for "mods.json".
TEST_P(RejectedDocument, GivesWayToTheGoodBackup) {
    zbc::test::write_file(file, GetParam().document);
    zbc::test::write_file(backup, document_with(R"({"difficulty": "Easy", "volume": 12})"));
    Config config = mod_config();

    testing::internal::CaptureStderr();
    EXPECT_TRUE(parse_mod_config_storage(mod_id, config));
    std::string warnings = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(config.loaded);
    EXPECT_EQ(config.get_option_value("difficulty"), ConfigValue{uint32_t{0}});
    EXPECT_EQ(config.get_option_value("volume"), ConfigValue{12.0});
    EXPECT_EQ(warnings, "[WARN] Could not read configuration file " + file.string() +
                            ": it does not hold what this file is for. Its backup " + backup.string() +
                            " was used instead\n");
}

TEST_F(ConfigStorage, ARejectedFileWithoutAUsableBackupKeepsTheDefaults) {
    for (const bool with_backup : {false, true}) {
        SCOPED_TRACE(with_backup ? "a backup of another mod" : "no backup");
        fs::remove(backup);
        zbc::test::write_file(file, R"({"mod_id": "other", "storage": {"volume": 1}})");
        if (with_backup) {
            zbc::test::write_file(backup, R"({"mod_id": "another", "storage": {"volume": 2}})");
        }
        Config config = mod_config();

        testing::internal::CaptureStderr();
        EXPECT_FALSE(parse_mod_config_storage(mod_id, config));
        std::string warnings = testing::internal::GetCapturedStderr();

        EXPECT_FALSE(config.loaded);
        EXPECT_EQ(config.get_option_value("difficulty"), ConfigValue{uint32_t{1}});
        EXPECT_EQ(config.get_option_value("volume"), ConfigValue{50.0});
        EXPECT_EQ(warnings, "[WARN] Could not read configuration file " + file.string() +
                                ": it does not hold what this file is for. Nor its backup " + backup.string() +
                                ": " + (with_backup ? "it does not hold what this file is for" : "it does not exist") +
                                "\n");
    }
}

// A mod's configuration file is named by the mod's id, a manifest's text:
// each line that names the file shows its control bytes escaped.
TEST_F(ConfigStorage, EveryLineThatNamesAModsConfigurationFileShowsItsControlBytesEscaped) {
    const std::string id = "mod\x1b[2J";
    const fs::path named = temp / "mod_config" / (id + ".json");
    const fs::path named_backup = temp / "mod_config" / (id + ".json.bak");
    const std::string escaped = (temp / "mod_config").string() + "/mod\\x1b[2J.json";
    const std::string rejected = "it does not hold what this file is for";
    struct Row {
        const char* line;
        std::function<void()> cause;
        std::string expected;
    };
    const Row rows[] = {
        {"a file read from its backup",
         [&] {
             zbc::test::write_file(named, R"({"mod_id": "other", "storage": {"volume": 1}})");
             zbc::test::write_file(named_backup, R"({"mod_id": "mod\u001b[2J", "storage": {"volume": 12}})");
             Config config = mod_config(id);
             parse_mod_config_storage(id, config);
         },
         "[WARN] Could not read configuration file " + escaped + ": " + rejected + ". Its backup " + escaped +
             ".bak was used instead\n"},
        {"a file and a backup that cannot be read",
         [&] {
             zbc::test::write_file(named_backup, R"({"mod_id": "another", "storage": {"volume": 2}})");
             Config config = mod_config(id);
             parse_mod_config_storage(id, config);
         },
         "[WARN] Could not read configuration file " + escaped + ": " + rejected + ". Nor its backup " + escaped +
             ".bak: " + rejected + "\n"},
        {"a file that cannot be written",
         [&] {
             fs::remove_all(temp / "mod_config");
             zbc::test::write_file(temp / "mod_config", "a file");
             mod_config(id).save();
         },
         "[WARN] Could not write configuration file " + escaped + ": Not a directory\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        testing::internal::CaptureStderr();
        row.cause();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ConfigStorage, RejectedDocument,
    ::testing::Values(RejectedCase{"ModIdInAnotherCase", R"({"mod_id": "ZBC_Difficulty", "storage": {"volume": 1}})"},
                      RejectedCase{"AnotherMod", R"({"mod_id": "other", "storage": {"volume": 1}})"},
                      RejectedCase{"ModIdNotAString", R"({"mod_id": 5, "storage": {"volume": 1}})"},
                      RejectedCase{"NoModId", R"({"storage": {"volume": 1}})"},
                      RejectedCase{"NoStorage", R"({"mod_id": "zbc_difficulty"})"},
                      RejectedCase{"StorageNotAnObject", R"({"mod_id": "zbc_difficulty", "storage": [1]})"},
                      RejectedCase{"NotAnObject", R"([1, 2, 3])"}),
    [](const auto& info) { return std::string{info.param.name}; });

TEST_F(ConfigStorage, ExtraMembersAndUnknownOptionsAreIgnored) {
    zbc::test::write_file(file, R"({"mod_id": "zbc_difficulty", "extra": [1, 2], "storage": )"
                                R"({"volume": 30, "removed_option": "x"}})");
    Config config = mod_config();
    EXPECT_TRUE(parse_mod_config_storage(mod_id, config));
    EXPECT_EQ(config.get_option_value("volume"), ConfigValue{30.0});

    ASSERT_TRUE(config.save());
    EXPECT_FALSE(json::parse(text_of(file))["storage"].contains("removed_option"));
}

// A mod whose schema has no options still keeps a file, which it must read
// back; older saves of one hold null.
TEST_F(ConfigStorage, AConfigurationWithoutOptionsSavesAnEmptyObjectAndLoadsIt) {
    Config config;
    config.set_id(mod_id);
    config.set_mod_version("1.0.0");
    ASSERT_TRUE(config.save());
    EXPECT_EQ(json::parse(text_of(file))["storage"], json::object());
    ASSERT_TRUE(write_mod_config_storage(mod_id, {1, 0, 0, ""}, config, json{}));
    EXPECT_EQ(json::parse(text_of(file))["storage"], json::object());

    for (const char* stored : {"{}", "null"}) {
        zbc::test::write_file(file, document_with(stored));
        Config reloaded;
        reloaded.set_id(mod_id);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(parse_mod_config_storage(mod_id, reloaded)) << stored;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << stored;
        EXPECT_TRUE(reloaded.loaded) << stored;
    }
}

TEST_F(ConfigStorage, EmptyStorageGivesEveryDefault) {
    zbc::test::write_file(file, document_with("{}"));
    Config config = mod_config();
    config.set_option_value("volume", 1.0);
    EXPECT_TRUE(parse_mod_config_storage(mod_id, config));
    EXPECT_EQ(config.get_option_value("volume"), ConfigValue{50.0});
    EXPECT_EQ(config.get_option_value("difficulty"), ConfigValue{uint32_t{1}});
}

TEST_F(ConfigStorage, TextAfterTheDocumentIsNotExamined) {
    zbc::test::write_file(file, document_with(R"({"volume": 30})") + R"( {"mod_id": "other"} trailing garbage)");
    Config config = mod_config();
    EXPECT_TRUE(parse_mod_config_storage(mod_id, config));
    EXPECT_EQ(config.get_option_value("volume"), ConfigValue{30.0});
}

TEST_F(ConfigStorage, LoadFiresEveryCallbackWithTheLoadedValue) {
    zbc::test::write_file(file, document_with(R"({"volume": 30})"));
    Config config = mod_config();
    std::vector<std::pair<ConfigValue, ConfigValue>> calls;
    config.set_option_callback("volume", [&](ConfigValue new_value, ConfigValue old_value, ConfigChangeReason reason) {
        EXPECT_EQ(reason, ConfigChangeReason::Loaded);
        calls.emplace_back(new_value, old_value);
    });
    int loaded_runs = 0;
    config.on_loaded = [&] { loaded_runs++; };

    ASSERT_TRUE(parse_mod_config_storage(mod_id, config));

    EXPECT_EQ(calls, (std::vector<std::pair<ConfigValue, ConfigValue>>{{30.0, 30.0}}));
    EXPECT_EQ(loaded_runs, 1);
}

TEST_F(ConfigStorage, LoadEvaluatesDependenciesOnTheLoadedValues) {
    Config config = mod_config();
    config.add_bool_option("hard_extras", "Extras", "", false, false);
    config.add_option_disable_dependency("hard_extras", "difficulty", {uint32_t{0}, uint32_t{1}});
    zbc::test::write_file(file, document_with(R"({"difficulty": "easy"})"));

    ASSERT_TRUE(parse_mod_config_storage(mod_id, config));

    EXPECT_TRUE(config.disabled_options.contains(2));
    EXPECT_TRUE(config.changes.empty());
}

TEST_F(ConfigStorage, SaveKeepsThePreviousFileAsBackup) {
    Config config = mod_config();
    config.set_option_value("volume", 10.0);
    ASSERT_TRUE(config.save());
    std::string first = text_of(file);
    config.set_option_value("volume", 20.0);
    ASSERT_TRUE(config.save());

    EXPECT_EQ(text_of(backup), first);
    EXPECT_EQ(json::parse(text_of(file))["storage"]["volume"], 20);
    EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(ConfigStorage, SaveCommitsPendingValues) {
    Config config{"Settings", "settings", true};
    config.add_number_option("scale", "Scale", "", 1, 4, 1, 0, false, 1.0, false);
    config.set_option_value("scale", 3.0);
    ASSERT_TRUE(config.save());
    EXPECT_FALSE(config.has_pending_changes());
    EXPECT_EQ(config.get_option_value("scale"), ConfigValue{3.0});
    EXPECT_EQ(text_of(temp / "settings.json"), "{\n    \"scale\": 3\n}");
}

TEST_F(ConfigStorage, FolderThatCannotHoldTheFileIsAFailedWrite) {
    // A regular file where the folder should be: no permission setting (which
    // root ignores) is needed to make the write fail.
    fs::remove(temp / "mod_config");
    zbc::test::write_file(temp / "mod_config", "a file");
    Config config = mod_config();
    int saved_runs = 0;
    config.on_saved = [&] { saved_runs++; };

    testing::internal::CaptureStderr();
    EXPECT_FALSE(config.save());
    // The save thread tries again at every change; the reason is told once.
    EXPECT_FALSE(config.save());
    std::string warnings = testing::internal::GetCapturedStderr();

    EXPECT_EQ(saved_runs, 2);
    EXPECT_EQ(warnings, "[WARN] Could not write configuration file " + file.string() + ": Not a directory\n");
}

TEST_F(ConfigStorage, FullDiskNeverReplacesTheGoodFile) {
    Config config = mod_config();
    config.set_option_value("volume", 10.0);
    ASSERT_TRUE(config.save());
    std::string good = text_of(file);

    config.set_option_value("volume", 20.0);
    testing::internal::CaptureStderr();
    {
        // The temporary file's writes past a few bytes fail, as on a full disk.
        zbc::test::FileSizeLimit limit{16};
        EXPECT_FALSE(config.save());
    }
    testing::internal::GetCapturedStderr();

    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(text_of(file), good);
    EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
}

TEST_F(ConfigStorage, InvalidUtf8TextIsWrittenAsReplacementCharacters) {
    Config config = mod_config();
    config.add_string_option("name", "Name", "", "", false);
    config.set_option_value("name", std::string{"ok\xFF"});
    ASSERT_TRUE(config.save());
    EXPECT_EQ(json::parse(text_of(file))["storage"]["name"], "ok\xEF\xBF\xBD");
}

TEST_F(ConfigStorage, WriteModConfigStorageBuildsTheDocument) {
    Config config = mod_config();
    ASSERT_TRUE(write_mod_config_storage(mod_id, {2, 0, 1, "+build"}, config, json{{"volume", 5}}));
    EXPECT_EQ(json::parse(text_of(file)),
              (json{{"mod_id", mod_id}, {"mod_version", "2.0.1+build"}, {"recomp_version", "1.0.0-linux"},
                    {"storage", {{"volume", 5}}}}));
}

TEST_F(ConfigStorage, ValueReadersAndWritersReplaceTheTypeConversion) {
    Config config = mod_config();
    config.value_writers["volume"] = [](const ConfigValue& value) { return json{"v", std::get<double>(value)}; };
    config.value_readers["volume"] = [](const json& stored) { return ConfigValue{stored.at(1).get<double>() + 1}; };
    config.set_option_value("volume", 4.0);
    ASSERT_TRUE(config.save());
    config.set_option_value("volume", 0.0);
    ASSERT_TRUE(parse_mod_config_storage(mod_id, config));
    EXPECT_EQ(config.get_option_value("volume"), ConfigValue{5.0});
}

} // namespace
