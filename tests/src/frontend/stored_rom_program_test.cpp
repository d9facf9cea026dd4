// The program's start with a stored ROM copy that is not as it stored it: a
// copy the user cannot read is kept and named with the reason, a damaged one
// is removed with a line, and without another ROM the start ends with
// status 1; and with a copy in a data folder the user may only read, where
// the game plays. The tests run as root, who reads and writes any file, so
// the unreadable copy and the read-only folder are shown by running the
// program as another user.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "hang_guard.h"
#include "rom_builder.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The user the unreadable copy is shown to: nobody on Debian.
constexpr uid_t other_user = 65534;
constexpr const char* no_rom_line =
    "No valid ROM found for Zorvane Blokko Crucibles (USA). Please provide the ROM path.\n";

struct StoredCopyCase {
    const char* name;
    // Runs the program as other_user, in a data folder that user owns.
    bool as_other_user;
    // Changes the copy the program stored.
    std::function<void(const fs::path& stored)> change;
    bool kept;
    std::function<std::string(const fs::path& stored)> expected_output;
};

TEST(ProgramStoredRomCopy, ACopyThatCannotBeReadIsKeptAndNamedADamagedOneIsRemovedWithALine) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "running the program as another user needs root";
    }
    const StoredCopyCase cases[] = {
        {"unreadable for this user", true,
         [](const fs::path& stored) { fs::permissions(stored, fs::perms::owner_read | fs::perms::owner_write); },
         true,
         [](const fs::path& stored) {
             return "Could not read the stored ROM image " + stored.string() + ": Permission denied. It is kept as it is\n" +
                    no_rom_line;
         }},
        {"cut short", false, [](const fs::path& stored) { fs::resize_file(stored, fs::file_size(stored) / 2); },
         false,
         [](const fs::path& stored) {
             return "Removed the stored ROM image " + stored.string() + ": it is not the image this build supports (" +
                    std::to_string(0x120000 / 2) + " bytes, cut short or damaged)\n" + no_rom_line;
         }},
    };
    zbc::test::RomBuilder rom{0x120000, 3};
    rom.header_name("ZORVANE BLOKKO");
    char hash[32];
    std::snprintf(hash, sizeof(hash), "%llx", static_cast<unsigned long long>(rom.expected_hash()));

    for (const StoredCopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        zbc::test::TempDir folder;
        // The other user must reach the data folder and own it, so that
        // everything but the copy is theirs to use.
        fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        const fs::path data = folder / "data";
        fs::create_directory(data);
        const fs::path stored = data / "zbc.n64.us.1.0.z64";
        zbc::test::write_file(stored, rom.normalised());
        c.change(stored);
        const std::vector<uint8_t> before = zbc::test::read_file(stored);
        ASSERT_EQ(chown(data.c_str(), other_user, other_user), 0);

        zbc::test::ChildLaunch launch;
        if (c.as_other_user) {
            launch.program = "setpriv";
            launch.arguments = {"--reuid=" + std::to_string(other_user), "--regid=" + std::to_string(other_user),
                                "--clear-groups", ZBC_SMOKE_PROGRAM_PATH};
        } else {
            launch.program = ZBC_SMOKE_PROGRAM_PATH;
        }
        launch.working_directory = folder.path();
        launch.set_environment = {{"ZBC_DATA_DIR", data.string()}, {"ZBC_SMOKE_ROM_HASH", hash},
                                  {"SDL_AUDIODRIVER", "dummy"}};
        zbc::test::ChildProcess child(launch);
        ASSERT_TRUE(child.started());
        // The start ends before any window opens, within about a second.
        const std::optional<int> status = child.wait_for_exit(std::chrono::seconds(60));
        ASSERT_TRUE(status.has_value()) << "the start without a readable ROM did not end within 60 s: "
                                        << child.output();
        EXPECT_EQ(*status, 1) << child.output();
        EXPECT_EQ(child.output(), c.expected_output(stored));
        if (c.kept) {
            EXPECT_EQ(zbc::test::read_file(stored), before) << "the copy is kept as it was";
        } else {
            EXPECT_FALSE(fs::exists(stored));
        }
    }
}

// The key to the test's X server, copied where the other user can read it;
// the empty path where the server asks for none.
fs::path x_key_for_other_user(const fs::path& folder) {
    const char* key = std::getenv("XAUTHORITY");
    if (key == nullptr || *key == '\0' || !fs::exists(key)) {
        return {};
    }
    const fs::path copy = folder / "Xauthority";
    fs::copy_file(key, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    return copy;
}

// How many times part stands in text.
size_t times_in(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        count++;
    }
    return count;
}

struct ReadOnlyFolderCase {
    const char* name;
    // The subfolders the data folder holds beside the stored ROM.
    std::vector<const char*> subfolders;
};

// A data folder the user may read but not write, holding the stored ROM: the
// game plays whether or not it holds its subfolders, and each subfolder that
// cannot be made is named on one line of its own. The limits only guard
// against a hang.
TEST(ProgramReadOnlyDataFolder, TheGamePlaysAndEachSubfolderThatCannotBeMadeIsNamedOnOneLine) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "running the program as another user needs root";
    }
    const ReadOnlyFolderCase cases[] = {
        {"with its subfolders", {"mods", "mod_config", "saves"}},
        {"without mods and mod_config", {"saves"}},
        {"without any subfolder", {}},
    };
    zbc::test::RomBuilder rom{0x120000, 3};
    rom.header_name("ZORVANE BLOKKO");
    char hash[32];
    std::snprintf(hash, sizeof(hash), "%llx", static_cast<unsigned long long>(rom.expected_hash()));
    for (const ReadOnlyFolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        zbc::test::TempDir folder;
        fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        const fs::path data = folder / "data";
        fs::create_directory(data);
        zbc::test::write_file(data / "zbc.n64.us.1.0.z64", rom.normalised());
        for (const char* subfolder : c.subfolders) {
            fs::create_directory(data / subfolder);
            ASSERT_EQ(chown((data / subfolder).c_str(), other_user, other_user), 0);
        }
        ASSERT_EQ(chown(data.c_str(), other_user, other_user), 0);
        fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

        zbc::test::ChildLaunch launch;
        launch.program = "setpriv";
        launch.arguments = {"--reuid=" + std::to_string(other_user), "--regid=" + std::to_string(other_user),
                            "--clear-groups", ZBC_SMOKE_PROGRAM_PATH};
        launch.working_directory = folder.path();
        launch.set_environment = {{"ZBC_DATA_DIR", data.string()}, {"ZBC_SMOKE_ROM_HASH", hash},
                                  {"SDL_AUDIODRIVER", "dummy"}};
        if (const fs::path key = x_key_for_other_user(folder.path()); !key.empty()) {
            launch.set_environment.emplace_back("XAUTHORITY", key.string());
        }
        // The test's runtime folder is root's alone.
        launch.unset_environment = {"XDG_RUNTIME_DIR"};
        zbc::test::ChildProcess child(launch);
        ASSERT_TRUE(child.started());
        // A start that ended in a fatal error's box would wait for nobody
        // here: the wait ends at that error's line too.
        zbc::test::eventually(
            [&] {
                const std::string output = child.output();
                return output.find("[smoke] VI tick") != std::string::npos ||
                       output.find("\nCould not create the folder") != std::string::npos || !child.running();
            },
            std::chrono::milliseconds(10));
        ASSERT_TRUE(child.wait_for_output("[smoke] VI tick", std::chrono::milliseconds(1))) << child.output();
        kill(child.pid(), SIGTERM);
        const std::optional<int> status = child.wait_for_exit(zbc::test::hang_guard);
        const std::string output = child.output();
        EXPECT_EQ(status, std::optional<int>(0)) << output;
        for (const char* subfolder : {"mods", "mod_config"}) {
            const bool there = std::find(c.subfolders.begin(), c.subfolders.end(), std::string_view(subfolder)) !=
                               c.subfolders.end();
            EXPECT_EQ(times_in(output, (data / subfolder).string() + ":"), there ? 0u : 1u) << output;
        }
    }
}

} // namespace
