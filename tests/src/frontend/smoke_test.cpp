// The built programs end to end, as separate processes under the test's X
// server: the real one without a ROM, and the smoke build with a synthetic ROM.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "rom_builder.h"
#include "temp_dir.h"

extern char** environ;

namespace {

struct Child {
    pid_t pid = -1;
    int output = -1; // standard output and error, merged
};

Child spawn_program(const std::string& program, const std::vector<std::string>& arguments,
                    const std::filesystem::path& working_directory) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    int result = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (result != 0) {
        close(pipe_fds[0]);
        return {};
    }
    return {pid, pipe_fds[0]};
}

// Reads the child's output until it holds the text or the stream ends. The
// limit only guards against a hang; it is no measure of speed.
bool read_until(int fd, const std::string& text, std::string& output) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (output.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) {
            continue;
        }
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n <= 0) {
            return false;
        }
        output.append(buffer, (size_t)n);
    }
    return true;
}

int wait_exit_status(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ProgramSmoke, WithoutAnyRomTheProgramSaysSoAndExitsOne) {
    zbc::test::TempDir folder;
    setenv("ZBC_DATA_DIR", (folder / "data").c_str(), 1);
    Child child = spawn_program(ZBC_PROGRAM_PATH, {}, folder.path());
    ASSERT_GT(child.pid, 0);
    std::string output;
    read_until(child.output, "\n", output);
    // Drain the rest so the child never blocks on a full pipe.
    read_until(child.output, "<end>", output);
    EXPECT_EQ(wait_exit_status(child.pid), 1);
    EXPECT_EQ(output, "No valid ROM found for Zorvane Blokko Crucibles (USA). Please provide the ROM path.\n");
    close(child.output);
}

// What the smoke build printed and how it ended when it was asked to quit
// after its first VI tick.
struct SmokeRun {
    bool ticked = false;
    int status = -1;
    std::string output;
};

// Boots the smoke build on a synthetic ROM written into folder, with the data
// folder given, and asks it to quit once the video interface ticks.
SmokeRun boot_synthetic_rom(const zbc::test::TempDir& folder, const std::filesystem::path& data) {
    zbc::test::RomBuilder rom{0x120000, 3};
    rom.header_name("ZORVANE BLOKKO");
    std::filesystem::path rom_path = rom.write(folder / "game.z64", recomp::RomByteOrder::big_endian);
    char hash[32];
    std::snprintf(hash, sizeof(hash), "%llx", (unsigned long long)rom.expected_hash());
    setenv("ZBC_SMOKE_ROM_HASH", hash, 1);
    setenv("ZBC_DATA_DIR", data.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    SmokeRun run;
    Child child = spawn_program(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
    if (child.pid <= 0) {
        ADD_FAILURE() << "the smoke build did not start";
        return run;
    }
    run.ticked = read_until(child.output, "[smoke] VI tick\n", run.output);
    // SDL turns SIGINT into a quit event, as closing the window does.
    kill(child.pid, SIGINT);
    read_until(child.output, "<end>", run.output);
    run.status = wait_exit_status(child.pid);
    close(child.output);
    return run;
}

TEST(ProgramSmoke, ASyntheticRomBootsTheVideoInterfaceTicksAndQuitEndsWithStatusZero) {
    zbc::test::TempDir folder;
    SmokeRun run = boot_synthetic_rom(folder, folder / "data");
    EXPECT_TRUE(run.ticked) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("ROM accepted and stored in "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("[ZBC] Starting Zorvane Blokko Crucibles recompiled engine...\n"), std::string::npos)
        << run.output;
}

// With the mod system's context, an existing mods folder with nothing in it
// starts the game as a data folder without one does: nothing reported, no
// file written beside the two folders.
TEST(ProgramSmoke, AnEmptyModsFolderBootsWithoutAWordAboutMods) {
    zbc::test::TempDir folder;
    const std::filesystem::path data = folder / "data";
    std::filesystem::create_directories(data / "mods");
    SmokeRun run = boot_synthetic_rom(folder, data);
    EXPECT_TRUE(run.ticked) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Error opening mod"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error loading mods"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::is_empty(data / "mods"));
    EXPECT_TRUE(std::filesystem::is_empty(data / "mod_config"));
    EXPECT_FALSE(std::filesystem::exists(data / "mods.json"));
}

} // namespace
