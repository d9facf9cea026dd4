// "mods.json" and the save thread: the file's exact text, what the reader
// takes from damaged files, and when the thread writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "death.h"
#include "file_events.h"
#include "file_size_limit.h"
#include "hang_guard.h"
#include "recomp/config_storage.h"
#include "recomp/crash_safe_file.h"
#include "recomp/game.h"
#include "recomp/mod_context.h"
#include "recomp/mods_state_file.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using recomp::mods::ModContext;
using recomp::mods::read_mods_state_file;
using recomp::mods::write_mods_state_file;
using zbc::test::eventually;

std::string state_text(const fs::path& path) {
    std::vector<uint8_t> bytes = zbc::test::read_file(path);
    return {bytes.begin(), bytes.end()};
}

TEST(ModsStateFile, TheWrittenTextIndentsByFourAndEndsWithoutANewline) {
    zbc::test::TempDir folder;
    ASSERT_TRUE(write_mods_state_file(folder / "mods.json", "marathon", {"b.mod", "a.mod"}, {"c.mod", "a.mod", "b.mod"}));
    EXPECT_EQ(state_text(folder / "mods.json"), "{\n"
                                                "    \"enabled_mods\": [\n"
                                                "        \"a.mod\",\n"
                                                "        \"b.mod\"\n"
                                                "    ],\n"
                                                "    \"latest_game_mode\": \"marathon\",\n"
                                                "    \"mod_order\": [\n"
                                                "        \"c.mod\",\n"
                                                "        \"a.mod\",\n"
                                                "        \"b.mod\"\n"
                                                "    ]\n"
                                                "}");
    ASSERT_TRUE(write_mods_state_file(folder / "mods.json", "d\xc3\xa9j\xc3\xa0", {}, {}));
    EXPECT_EQ(state_text(folder / "mods.json"),
              "{\n    \"enabled_mods\": [],\n    \"latest_game_mode\": \"d\xc3\xa9j\xc3\xa0\",\n    \"mod_order\": []\n}");
    EXPECT_FALSE(fs::exists(folder / "mods.json.temp"));
}

// A member of the wrong type is ignored on its own, and one warning line
// names every such member: the next save writes the current state over them.
TEST(ModsStateFile, TheReaderTakesEachMemberOnlyInItsOwnType) {
    struct Case {
        const char* name;
        const char* text;
        bool read;
        std::string game_mode;
        std::vector<std::string> enabled;
        std::vector<std::string> order;
        // What the warning says was ignored; none when null.
        const char* ignored = nullptr;
    };
    // Before each read: game mode "kept", enabled {"pre"}, order {"pre"}.
    const Case cases[] = {
        {"Whole", R"({"enabled_mods": ["a"], "mod_order": ["b", "a"], "latest_game_mode": "m"})", true, "m",
         {"a", "pre"}, {"b", "a"}},
        {"WrongTypes", R"({"enabled_mods": "a", "mod_order": ["a", 1]})", true, "kept", {"pre"}, {},
         "\"enabled_mods\" is not an array of strings; \"mod_order\" is not an array of strings"},
        {"OrderNotAnArray", R"({"mod_order": {"a": 1}, "enabled_mods": ["a", 2]})", true, "kept", {"pre"}, {"pre"},
         "\"enabled_mods\" is not an array of strings; \"mod_order\" is not an array of strings"},
        {"GameModeNumber", R"({"latest_game_mode": 3})", true, "", {"pre"}, {"pre"},
         "\"latest_game_mode\" is not a string"},
        {"GameModeNull", R"({"enabled_mods": [], "latest_game_mode": null})", true, "", {"pre"}, {"pre"},
         "\"latest_game_mode\" is not a string"},
        {"NotAnObject", R"(["a"])", false, "kept", {"pre"}, {"pre"}},
        {"TextAfterTheValue", R"({"latest_game_mode": "m"} trailing)", true, "m", {"pre"}, {"pre"}},
        {"NotJson", R"({"latest_game_mode": )", false, "kept", {"pre"}, {"pre"}},
        {"Empty", "", false, "kept", {"pre"}, {"pre"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zbc::test::TempDir folder;
        zbc::test::write_file(folder / "mods.json", c.text);
        std::string game_mode = "kept";
        std::unordered_set<std::string> enabled{"pre"};
        std::vector<std::string> order{"pre"};
        testing::internal::CaptureStderr();
        EXPECT_EQ(read_mods_state_file(folder / "mods.json", game_mode, enabled, order), c.read);
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_EQ(game_mode, c.game_mode);
        EXPECT_EQ(enabled, std::unordered_set<std::string>(c.enabled.begin(), c.enabled.end()));
        EXPECT_EQ(order, c.order);
        if (c.ignored != nullptr) {
            EXPECT_EQ(warnings, "[WARN] Ignored members of the mods state file " + (folder / "mods.json").string() +
                                    ": " + c.ignored + ". The next save writes them anew\n");
        } else {
            EXPECT_EQ(warnings.find("Ignored members"), std::string::npos) << warnings;
        }
    }
}

TEST(ModsStateFile, ABrokenFileIsReadFromItsBackup) {
    zbc::test::TempDir folder;
    zbc::test::write_file(folder / "mods.json", "{\"enabled_mods\": [");
    zbc::test::write_file(folder / "mods.json.bak", R"({"enabled_mods": ["from_backup"], "mod_order": ["x"]})");
    std::string game_mode;
    std::unordered_set<std::string> enabled;
    std::vector<std::string> order;
    ASSERT_TRUE(read_mods_state_file(folder / "mods.json", game_mode, enabled, order));
    EXPECT_EQ(enabled, std::unordered_set<std::string>{"from_backup"});
    EXPECT_EQ(order, std::vector<std::string>{"x"});
    fs::remove(folder / "mods.json");
    order.clear();
    EXPECT_TRUE(read_mods_state_file(folder / "mods.json", game_mode, enabled, order));
    EXPECT_EQ(order, std::vector<std::string>{"x"});
}

// The members came from the backup: the warning names that file.
TEST(ModsStateFile, MembersOfTheWrongTypeInTheBackupAreNamedWithTheBackupsPath) {
    zbc::test::TempDir folder;
    zbc::test::write_file(folder / "mods.json", "{\"enabled_mods\": [");
    zbc::test::write_file(folder / "mods.json.bak", R"({"enabled_mods": ["kept"], "latest_game_mode": ["m"]})");
    std::string game_mode = "before";
    std::unordered_set<std::string> enabled;
    std::vector<std::string> order;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(read_mods_state_file(folder / "mods.json", game_mode, enabled, order));
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(enabled, std::unordered_set<std::string>{"kept"});
    EXPECT_EQ(game_mode, "");
    EXPECT_THAT(warnings, testing::EndsWith("\n[WARN] Ignored members of the mods state file " +
                                            (folder / "mods.json.bak").string() +
                                            ": \"latest_game_mode\" is not a string. The next save writes them anew\n"));
}

// The parser's text quotes the byte it stopped at; a terminal showing the
// warning must not act on it (0x9B starts a control sequence in some).
TEST(ModsStateFile, TheWarningQuotesTheFilesBytesEscaped) {
    zbc::test::TempDir folder;
    zbc::test::write_file(folder / "mods.json", "{\"enabled_mods\": \x9b\x1b[2J\r}");
    zbc::test::write_file(folder / "mods.json.bak", R"({"enabled_mods": ["from_backup"]})");
    std::string game_mode;
    std::unordered_set<std::string> enabled;
    std::vector<std::string> order;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(read_mods_state_file(folder / "mods.json", game_mode, enabled, order));
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(enabled, std::unordered_set<std::string>{"from_backup"});
    EXPECT_THAT(warning, testing::HasSubstr("last read: '\"enabled_mods\": \\x9b')"));
    ASSERT_FALSE(warning.empty());
    EXPECT_EQ(warning.find('\n'), warning.size() - 1) << warning;
    EXPECT_TRUE(std::all_of(warning.begin(), warning.end() - 1, [](char c) { return c >= 0x20 && c < 0x7F; }))
        << warning;
}

TEST(ModsStateFile, AWriteCutShortKeepsThePreviousFile) {
    zbc::test::TempDir folder;
    ASSERT_TRUE(write_mods_state_file(folder / "mods.json", "first", {}, {}));
    const std::string previous = state_text(folder / "mods.json");
    std::vector<std::string> long_order(200, "a_rather_long_mod_identifier");
    {
        zbc::test::FileSizeLimit full_disk{64};
        EXPECT_FALSE(write_mods_state_file(folder / "mods.json", "second", {}, long_order));
    }
    EXPECT_EQ(state_text(folder / "mods.json"), previous);
    EXPECT_FALSE(fs::exists(folder / "mods.json.temp"));
}

// A writer killed at any moment leaves a file that the reader can read, from
// the main file or from its backup.
TEST(ModsStateFile, KilledWritersNeverLeaveBothFilesUnreadable) {
    zbc::test::TempDir folder;
    const fs::path path = folder / "mods.json";
    const std::vector<std::string> order(300, "some_mod_in_the_order");
    for (int round = 0; round < 25; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) {
                write_mods_state_file(path, "round " + std::to_string(i), {"a"}, order);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300 + 700 * (round % 7)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        if (!fs::exists(path) && !fs::exists(folder / "mods.json.bak")) {
            continue;  // killed before its first write finished
        }
        std::string game_mode;
        std::unordered_set<std::string> enabled;
        std::vector<std::string> read_order;
        ASSERT_TRUE(read_mods_state_file(path, game_mode, enabled, read_order)) << round;
        EXPECT_EQ(read_order.size(), order.size()) << round;
    }
}

class ModSaveThread : public testing::Test {
protected:
    ModSaveThread() {
        recomp::set_config_path(folder_.path());
        fs::create_directories(folder_ / "mod_config");
    }

    void open_mod(ModContext& context, const std::string& id) {
        recomp::mods::ModManifest manifest;
        manifest.mod_id = id;
        recomp::config::Config config;
        config.add_number_option("volume", "Volume", "", 0, 100, 1, 0, false, 50.0, false);
        config.set_id(id);
        config.set_mod_version("1.0.0");
        context.add_opened_mod(std::move(manifest), std::move(config), {0}, {}, {});
    }

    struct StateFiles {
        fs::path state;
        fs::path options;
    };

    // The mods state file and mod a's options file, each gone with its backup
    // whatever the case before left there.
    StateFiles removed_state_files() {
        const StateFiles files{folder_ / "mods.json", folder_ / "mod_config" / "a.json"};
        for (const fs::path& path : {files.state, files.options}) {
            fs::remove_all(path);
            fs::remove_all(path.string() + ".bak");
        }
        return files;
    }

    zbc::test::TempDir folder_;
};

TEST_F(ModSaveThread, ABurstOfChangesIsWrittenOnce) {
    zbc::test::RenamesIntoFolder renames{folder_.path()};
    ModContext context;
    context.register_game("zbc");
    context.set_mods_state_path(folder_ / "mods.json");
    open_mod(context, "a");
    open_mod(context, "b");
    context.rebuild_mod_order_lookup();
    for (int i = 0; i < 5; ++i) {
        context.enable_mod("a", i % 2 == 0, true);
    }
    context.set_mod_index("", "a", 1);
    context.set_latest_game_mode("marathon");
    ASSERT_TRUE(eventually([&] { return renames.count("mods.json") > 0; }));
    // Well past the window that a second write would follow in.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(renames.count("mods.json"), 1);
    std::string game_mode;
    std::unordered_set<std::string> enabled;
    std::vector<std::string> order;
    ASSERT_TRUE(read_mods_state_file(folder_ / "mods.json", game_mode, enabled, order));
    EXPECT_EQ(game_mode, "marathon");
    EXPECT_EQ(enabled, std::unordered_set<std::string>{"a"});
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a"}));
}

TEST_F(ModSaveThread, TwoOptionChangesWriteTheSecondValueOnce) {
    zbc::test::RenamesIntoFolder renames{folder_ / "mod_config"};
    ModContext context;
    context.set_mods_state_path(folder_ / "mods.json");
    open_mod(context, "a");
    context.set_mod_config_value(0, "volume", 20.0);
    context.set_mod_config_value_by_id("a", "volume", 70.0);
    context.set_mod_config_value_by_id("unknown", "volume", 10.0);
    ASSERT_TRUE(eventually([&] { return renames.count("a.json") > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(renames.count("a.json"), 1);
    EXPECT_NE(state_text(folder_ / "mod_config" / "a.json").find("\"volume\": 70"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder_ / "mods.json"));
}

// Changes made just before the context goes, or before the program's end
// finishes its saves with the context still in place, would otherwise be lost
// with the batch the end request closes.
TEST_F(ModSaveThread, ThePendingBatchIsWrittenAtTheEnd) {
    for (const bool context_goes : {true, false}) {
        SCOPED_TRACE(context_goes ? "the context goes" : "the saves are finished");
        fs::remove(folder_ / "mods.json");
        fs::remove(folder_ / "mod_config" / "a.json");
        {
            ModContext context;
            context.set_mods_state_path(folder_ / "mods.json");
            open_mod(context, "a");
            context.rebuild_mod_order_lookup();
            context.set_mod_config_value(0, "volume", 33.0);
            context.set_latest_game_mode("last");
            if (!context_goes) {
                context.finish_config_saves();
                ASSERT_TRUE(fs::exists(folder_ / "mods.json"));
                // The opened mods are still there.
                EXPECT_EQ(std::get<double>(context.get_mod_config_value(0, "volume")), 33.0);
            }
        }
        std::string game_mode;
        std::unordered_set<std::string> enabled;
        std::vector<std::string> order;
        ASSERT_TRUE(read_mods_state_file(folder_ / "mods.json", game_mode, enabled, order));
        EXPECT_EQ(game_mode, "last");
        EXPECT_EQ(order, std::vector<std::string>{"a"});
        EXPECT_NE(state_text(folder_ / "mod_config" / "a.json").find("\"volume\": 33"), std::string::npos);
    }
}

TEST_F(ModSaveThread, AModGoneFromTheFolderLeavesTheStateFile) {
    zbc::test::write_file(folder_ / "mods.json",
                          R"({"enabled_mods": ["gone", "a"], "mod_order": ["gone", "a"], "latest_game_mode": "kept"})");
    {
        ModContext context;
        context.set_mods_state_path(folder_ / "mods.json");
        open_mod(context, "a");
        context.load_mods_state();
        EXPECT_EQ(context.get_latest_game_mode(), "kept");
        context.enable_mod("a", true, true);
    }
    EXPECT_EQ(state_text(folder_ / "mods.json"),
              "{\n    \"enabled_mods\": [\n        \"a\"\n    ],\n    \"latest_game_mode\": \"kept\",\n"
              "    \"mod_order\": [\n        \"a\"\n    ]\n}");
}

} // namespace

namespace {

enum class StateFile { mods_state, mod_options };
enum class Damage { fifo, folder, garbage, wrong_shape };

// The crash-safe writer's refusal of something other than a file at a name.
const std::string taken_reason = std::error_code{recomp::OutputRefused::file_name_taken}.message();

// What a good earlier save left as the backup of each file.
constexpr const char* good_state_backup =
    R"({"enabled_mods": ["a"], "latest_game_mode": "from backup", "mod_order": ["a"]})";
constexpr const char* good_options_backup =
    R"({"mod_id": "a", "mod_version": "1.0.0", "recomp_version": "1.0.0", "storage": {"volume": 12}})";

// Warnings about reading; a folder in a file's place also fails its write,
// which says so on a line of its own.
size_t warning_lines(const std::string& output) {
    size_t count = 0;
    for (size_t at = output.find("[WARN] "); at != std::string::npos; at = output.find("[WARN] ", at + 1)) {
        count += output.compare(at, 23, "[WARN] Could not write ") != 0 ? 1 : 0;
    }
    return count;
}

// What stands at a name, in words.
std::string kind_at(const fs::path& path) {
    switch (fs::symlink_status(path).type()) {
        case fs::file_type::regular:
            return "a regular file";
        case fs::file_type::directory:
            return "a folder";
        case fs::file_type::fifo:
            return "a pipe";
        case fs::file_type::not_found:
            return "nothing";
        default:
            return "something else";
    }
}

void damage_file(const fs::path& path, Damage damage) {
    switch (damage) {
        case Damage::fifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
        case Damage::folder:
            fs::create_directory(path);
            break;
        case Damage::garbage:
            zbc::test::write_file(path, "\x01\x02 not json at all");
            break;
        case Damage::wrong_shape:
            zbc::test::write_file(path, R"(["a", "b"])");
            break;
    }
}

// The start reads both kinds of state file: whatever is in the file's place,
// the start returns (a pipe would block a plain open until a writer came),
// one line says what could not be read and which copy was used, and the
// next saves never let the damaged file replace the good backup. A file that
// cannot be used is replaced by the save; something other than a file (a
// folder, a pipe) is the user's, stays, and its save says so as the writer
// does.
TEST_F(ModSaveThread, ADamagedStateFileIsNamedOnceAndItsGoodBackupOutlivesTheNextSave) {
    struct Case {
        const char* name;
        StateFile file;
        Damage damage;
        std::string line; // after the file's path
    };
    const Case cases[] = {
        {"StateFifo", StateFile::mods_state, Damage::fifo, ": it is not a regular file. Its backup "},
        {"StateFolder", StateFile::mods_state, Damage::folder, ": it is not a regular file. Its backup "},
        {"StateGarbage", StateFile::mods_state, Damage::garbage, ": it is not JSON ("},
        {"StateWrongShape", StateFile::mods_state, Damage::wrong_shape,
         ": it does not hold what this file is for. Its backup "},
        {"OptionsFifo", StateFile::mod_options, Damage::fifo, ": it is not a regular file. Its backup "},
        {"OptionsFolder", StateFile::mod_options, Damage::folder, ": it is not a regular file. Its backup "},
        {"OptionsGarbage", StateFile::mod_options, Damage::garbage, ": it is not JSON ("},
        {"OptionsWrongShape", StateFile::mod_options, Damage::wrong_shape,
         ": it does not hold what this file is for. Its backup "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [state, options] = removed_state_files();
        // The sound file keeps the same text as its backup, so that its backup
        // reads the same after the save whichever copy it was taken from.
        for (const auto& [path, text] : {std::pair{state, good_state_backup}, std::pair{options, good_options_backup}}) {
            zbc::test::write_file(path, text);
            zbc::test::write_file(path.string() + ".bak", text);
        }
        const fs::path& damaged = c.file == StateFile::mods_state ? state : options;
        fs::remove(damaged);
        damage_file(damaged, c.damage);
        const std::string damaged_kind = kind_at(damaged);
        const bool not_a_file = c.damage == Damage::fifo || c.damage == Damage::folder;
        const std::string description = c.file == StateFile::mods_state ? "the mods state file" : "configuration file";

        // The reads and a save of each file, as a start and a change make them;
        // the alarm ends a child that blocks.
        EXPECT_EXIT(
            {
                alarm(60);
                {
                    ModContext context;
                    context.register_game("zbc");
                    context.set_mods_state_path(state);
                    recomp::config::Config config;
                    config.add_number_option("volume", "Volume", "", 0, 100, 1, 0, false, 50.0, false);
                    config.set_id("a");
                    config.set_mod_version("1.0.0");
                    recomp::config::parse_mod_config_storage("a", config);
                    recomp::mods::ModManifest manifest;
                    manifest.mod_id = "a";
                    context.add_opened_mod(std::move(manifest), std::move(config), {0}, {}, {});
                    context.rebuild_mod_order_lookup();
                    context.load_mods_state();
                    context.set_mod_config_value(0, "volume", 70.0);
                    context.set_latest_game_mode("after");
                }
                std::exit(0);
            },
            testing::ExitedWithCode(0),
            testing::AllOf(testing::HasSubstr(damaged.string() + c.line),
                           testing::ResultOf(warning_lines, size_t{1}),
                           testing::HasSubstr(not_a_file ? "[WARN] Could not write " + description + " " +
                                                               damaged.string() + ": " + taken_reason + "\n"
                                                         : "")));
        EXPECT_EQ(state_text(state.string() + ".bak"), good_state_backup);
        EXPECT_EQ(state_text(options.string() + ".bak"), good_options_backup);
        EXPECT_EQ(kind_at(damaged), not_a_file ? damaged_kind : "a regular file");
        // The new contents are in every file that is a file now; a pipe still
        // there is not opened, which would stop the test.
        if (fs::is_regular_file(fs::symlink_status(state))) {
            EXPECT_NE(state_text(state).find("\"after\""), std::string::npos);
        }
        if (fs::is_regular_file(fs::symlink_status(options))) {
            EXPECT_NE(state_text(options).find("\"volume\": 70"), std::string::npos);
        }
    }
}

// A save that cannot be written says why on one line however often the save
// thread tries, leaves no temporary file, and the next start reads the last
// good copy.
TEST_F(ModSaveThread, ASaveThatCannotBeWrittenIsToldOnceAndTheLastGoodCopyStays) {
    struct Case {
        const char* name;
        StateFile file;
        const char* description;
    };
    const Case cases[] = {
        {"State", StateFile::mods_state, "the mods state file"},
        {"Options", StateFile::mod_options, "configuration file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [state, options] = removed_state_files();
        const fs::path& blocked = c.file == StateFile::mods_state ? state : options;
        zbc::test::write_file(blocked.string() + ".bak",
                              c.file == StateFile::mods_state ? good_state_backup : good_options_backup);
        fs::create_directory(blocked);

        testing::internal::CaptureStderr();
        // Two runs of the save thread, each with a change of both files.
        for (int run = 0; run < 2; ++run) {
            ModContext context;
            context.set_mods_state_path(state);
            open_mod(context, "a");
            context.rebuild_mod_order_lookup();
            context.set_latest_game_mode("run " + std::to_string(run));
            context.set_mod_config_value(0, "volume", 70.0 + run);
        }
        const std::string output = testing::internal::GetCapturedStderr();

        EXPECT_EQ(output, "[WARN] Could not write " + std::string(c.description) + " " + blocked.string() + ": " +
                              taken_reason + "\n");
        EXPECT_FALSE(fs::exists(fs::symlink_status(blocked.string() + ".temp")));
        // The next start.
        testing::internal::CaptureStderr();
        std::string game_mode;
        std::unordered_set<std::string> enabled;
        std::vector<std::string> order;
        ASSERT_TRUE(read_mods_state_file(state, game_mode, enabled, order));
        recomp::config::Config config;
        config.add_number_option("volume", "Volume", "", 0, 100, 1, 0, false, 50.0, false);
        config.set_id("a");
        config.set_mod_version("1.0.0");
        recomp::config::parse_mod_config_storage("a", config);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(game_mode, c.file == StateFile::mods_state ? "from backup" : "run 1");
        EXPECT_EQ(std::get<double>(config.get_option_value("volume")), c.file == StateFile::mod_options ? 12.0 : 71.0);
    }
}

} // namespace
