// The built programs end to end, as separate processes under the test's X
// server: the real one without a ROM, and the smoke build with a synthetic ROM.
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "address_sanitizer.h"
#include "bps_builder.h"
#include "busy_machine.h"
#include "child_process.h"
#include "mod_package.h"
#include "rom_builder.h"
#include "hang_guard.h"
#include "run_program.h"
#include "stand_in_x_server.h"
#include "temp_dir.h"
#include "x_window.h"

namespace {

using namespace std::chrono_literals;

// The limit of every wait; it only guards against a hang.
constexpr auto hang_limit = std::chrono::milliseconds(zbc::test::hang_guard);

// SDL shows an error box from a process it forks off the program while the
// program's other threads go on. The AddressSanitizer runtime of these
// toolchains takes none of its locks over a fork: the box's process inherits
// any allocator lock another thread held at that instant and can then block
// for good in its first allocation (XOpenDisplay's), before the box is drawn.
constexpr bool box_process_may_hang = ZBC_TEST_ADDRESS_SANITIZER;
constexpr const char* box_under_address_sanitizer =
    "AddressSanitizer build: the error box's process, forked while other threads allocate, can block for good in "
    "the sanitizer's allocator on a lock another thread held at the fork, so the box this test needs may never show";

zbc::test::ChildLaunch launch_of(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::filesystem::path& working_directory) {
    zbc::test::ChildLaunch launch;
    launch.program = program;
    launch.arguments = arguments;
    launch.working_directory = working_directory;
    return launch;
}

// The exit status once the program has ended by itself.
int wait_exit_status(zbc::test::ChildProcess& child) {
    return child.wait_for_exit(hang_limit).value_or(-1);
}

// The exit status once the program has ended, closing every error box it
// shows (the first one is kept as screenshot); the box stays until it is
// closed, and the limit only guards against a hang. Where a box's process may
// hang before it draws, the box is closed by ending that process instead.
std::optional<int> wait_closing_error_boxes(zbc::test::ChildProcess& child, zbc::test::XSession& x,
                                            const char* screenshot) {
    std::optional<int> status;
    bool shot = false;
    const auto give_up = std::chrono::steady_clock::now() + hang_limit;
    while (!(status = child.wait_for_exit(10ms)) && std::chrono::steady_clock::now() < give_up) {
        if (box_process_may_hang) {
            for (const pid_t box_process : zbc::test::child_processes_of(child.pid())) {
                kill(box_process, SIGKILL);
            }
        } else if (zbc::test::XWindowId box = x.find_window("Zorvane Blokko Crucibles", child.pid()); box != 0) {
            if (!shot) {
                zbc::test::save_png(x.screenshot(box), screenshot);
                shot = true;
            }
            x.request_close(box);
        }
    }
    return status;
}

// An end that comes within about 1.5 s of what asks for it (a quit signal at
// a box, say) is given a minute, far more than a loaded machine needs, so
// that a program that no longer ends fails here with that reason rather than
// at the hang guard. No measure of speed.
constexpr auto expected_exit_limit = std::chrono::seconds(60);

// Whether the program ended with the status within that minute of what is
// named by after.
testing::AssertionResult ends_soon_with(zbc::test::ChildProcess& child, int expected, const std::string& after) {
    const std::optional<int> status = child.wait_for_exit(expected_exit_limit);
    if (!status) {
        return testing::AssertionFailure() << "the program was still running a minute after " << after
                                           << ", which ends it within about 1.5 s; its output:\n"
                                           << child.output();
    }
    if (*status != expected) {
        return testing::AssertionFailure() << "the program ended after " << after << " with status " << *status
                                           << ", not " << expected << "; its output:\n"
                                           << child.output();
    }
    return testing::AssertionSuccess();
}

TEST(ProgramSmoke, WithoutAnyRomTheProgramSaysSoAndExitsOne) {
    zbc::test::TempDir folder;
    setenv("ZBC_DATA_DIR", (folder / "data").c_str(), 1);
    zbc::test::ChildProcess child(launch_of(ZBC_PROGRAM_PATH, {}, folder.path()));
    ASSERT_TRUE(child.started());
    EXPECT_EQ(wait_exit_status(child), 1);
    EXPECT_EQ(child.output(), "No valid ROM found for Zorvane Blokko Crucibles (USA). Please provide the ROM path.\n");
}

// Sets up the synthetic ROM (of size bytes) and the smoke build's
// environment in folder.
std::filesystem::path prepare_synthetic_rom(const zbc::test::TempDir& folder, const std::filesystem::path& data,
                                            uint32_t size = 0x120000) {
    zbc::test::RomBuilder rom{size, 3};
    rom.header_name("ZORVANE BLOKKO");
    std::filesystem::path rom_path = rom.write(folder / "game.z64", recomp::RomByteOrder::big_endian);
    char hash[32];
    std::snprintf(hash, sizeof(hash), "%llx", (unsigned long long)rom.expected_hash());
    setenv("ZBC_SMOKE_ROM_HASH", hash, 1);
    setenv("ZBC_DATA_DIR", data.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return rom_path;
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
    std::filesystem::path rom_path = prepare_synthetic_rom(folder, data);

    SmokeRun run;
    zbc::test::ChildProcess child(launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path()));
    if (!child.started()) {
        ADD_FAILURE() << "the smoke build did not start";
        return run;
    }
    run.ticked = child.wait_for_output("[smoke] VI tick\n", hang_limit);
    // SDL turns SIGINT into a quit event, as closing the window does.
    kill(child.pid(), SIGINT);
    run.status = wait_exit_status(child);
    run.output = child.output();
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

struct QuitSignalCase {
    const char* name;
    int signal;
};

// The name the system gives this process, as the program shows a sender's.
std::string own_process_name() {
    const std::vector<uint8_t> bytes = zbc::test::read_file("/proc/self/comm");
    std::string name(bytes.begin(), bytes.end());
    while (!name.empty() && name.back() == '\n') {
        name.pop_back();
    }
    return name;
}

// A quit signal, as a session's end or a service manager sends it (SIGTERM),
// or as the terminal that started the game sends it when it is closed
// (SIGHUP), ends the program the way a quit does: status 0, and what the game
// wrote to its save is in the save file. The program says which signal ended
// it and who sent it, here this test's process. The limits of read_until only
// guard against a hang.
TEST(ProgramSmoke, AQuitSignalEndsTheProgramAsAQuitDoesAndTheSaveReachesItsFile) {
    for (const QuitSignalCase& c : {QuitSignalCase{"SIGTERM", SIGTERM}, QuitSignalCase{"SIGHUP", SIGHUP}}) {
        SCOPED_TRACE(c.name);
        zbc::test::TempDir folder;
        const std::filesystem::path data = folder / "data";
        const std::filesystem::path rom_path = prepare_synthetic_rom(folder, data);
        zbc::test::ChildLaunch launch = launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
        launch.set_environment.emplace_back("ZBC_SMOKE_SAVE", "saved before the signal");
        zbc::test::ChildProcess child{launch};
        ASSERT_TRUE(child.started());
        EXPECT_TRUE(child.wait_for_output("[smoke] VI tick\n", hang_limit)) << child.output();
        kill(child.pid(), c.signal);
        // A program still running after the guard's limit is killed, so that
        // the test reports instead of hanging.
        const int status = wait_exit_status(child);
        const std::string output = child.output();
        EXPECT_EQ(status, 0) << output;
        const std::string cause = std::string("\nQuitting on ") + c.name + ", sent by process " +
                                  std::to_string(getpid()) + " (" + own_process_name() + ").\n";
        EXPECT_NE(output.find(cause), std::string::npos) << "no line" << cause << "in\n" << output;
        const std::vector<uint8_t> save = zbc::test::read_file(data / "saves" / "zbc.n64.us.1.0.bin");
        ASSERT_EQ(save.size(), 131072u) << output;
        EXPECT_EQ(std::string(save.begin(), save.begin() + 23), "saved before the signal");
    }
}

// Started by nohup, which starts it with SIGHUP ignored, the program is to
// outlive its terminal: a SIGHUP leaves it playing (it goes on drawing frames),
// and a SIGTERM still quits it with status 0. The limits only guard against a
// hang.
TEST(ProgramQuit, StartedByNohupTheProgramPlaysOnAfterASighup) {
    zbc::test::TempDir folder;
    const std::filesystem::path rom_path = prepare_synthetic_rom(folder, folder / "data");
    zbc::test::ChildLaunch launch = launch_of("nohup", {ZBC_SMOKE_PROGRAM_PATH, rom_path.string()}, folder.path());
    launch.set_environment.emplace_back("ZBC_SMOKE_DRAW", "1");
    zbc::test::ChildProcess child{launch};
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_for_output("[gfx] send_dl #10:", hang_limit)) << child.output();
    kill(child.pid(), SIGHUP);
    // The next list logged comes 290 frames on: a quit would have ended the
    // program within a few.
    EXPECT_TRUE(child.wait_for_output("[gfx] send_dl #300:", hang_limit)) << child.output();
    kill(child.pid(), SIGTERM);
    EXPECT_TRUE(ends_soon_with(child, 0, "the SIGTERM"));
}

// A manifest in folder through which the Vulkan loader finds one of the
// tests' layers, once VK_LAYER_PATH names the folder.
void write_layer_manifest(const zbc::test::TempDir& folder, const std::string& name, const char* library) {
    zbc::test::write_file(folder / (name + ".json"),
                          "{\"file_format_version\": \"1.1.2\", \"layer\": {\"name\": \"" + name +
                              "\", \"type\": \"GLOBAL\", \"library_path\": \"" + library +
                              "\", \"api_version\": \"1.3.0\", \"implementation_version\": \"1\", "
                              "\"description\": \"a test layer\"}}\n");
}

// A SIGTERM that comes before SDL is started, here one waiting from the
// program's first instruction (a launch with SIGTERM blocked passes it on
// pending), ends the program at once with its line and status 0: nothing has
// started, not even the ROM's store.
TEST(ProgramSmoke, SigtermBeforeTheStartEndsTheProgramWithStatusZeroWithoutStartingIt) {
    zbc::test::TempDir folder;
    const std::filesystem::path rom_path = prepare_synthetic_rom(folder, folder / "data");
    sigset_t sigterm;
    sigset_t previous;
    sigemptyset(&sigterm);
    sigaddset(&sigterm, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &sigterm, &previous);
    zbc::test::ChildProcess child{launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path())};
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ASSERT_TRUE(child.started());
    kill(child.pid(), SIGTERM);
    const int status = wait_exit_status(child);
    const std::string output = child.output();
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "Quitting on SIGTERM, sent by process " + std::to_string(getpid()) + " (" + own_process_name() +
                          ").\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "data" / "zbc.n64.us.1.0.z64"));
}

// How a user ends the program: the session's SIGTERM, or Esc in the window.
enum class QuitBy { sigterm, escape };

struct HeldFenceQuit {
    const char* name;
    QuitBy quit;
};

class ProgramQuitWhileTheGpuHangs : public ::testing::TestWithParam<HeldFenceQuit> {};

// The graphics thread waits on a fence that never signals (a layer keeps its
// submissions' fence from the driver once the trigger file exists), the game
// wrote its save just before: the quit still ends the program with status 0,
// and the save is whole in its file; the stuck thread, a fault, is named. The
// limit only guards against a hang; the time the quit took is printed.
TEST_P(ProgramQuitWhileTheGpuHangs, EndsWithStatusZeroAndTheSaveInItsFile) {
    zbc::test::TempDir folder;
    const std::filesystem::path data = folder / "data";
    const std::filesystem::path rom_path = prepare_synthetic_rom(folder, data);
    write_layer_manifest(folder, "VK_LAYER_ZBC_held_fence", ZBC_HELD_FENCE_LAYER_PATH);
    const std::filesystem::path trigger = folder / "hold_fences";
    zbc::test::XSession x;
    ASSERT_TRUE(x.connected());
    zbc::test::ChildLaunch launch = launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
    launch.set_environment = {{"ZBC_SMOKE_SAVE", "the save of the last second"},
                              {"ZBC_SMOKE_DRAW", "1"},
                              {"VK_LAYER_PATH", folder.path().string()},
                              {"VK_INSTANCE_LAYERS", "VK_LAYER_ZBC_held_fence"},
                              {"ZBC_HELD_FENCE_THREAD", "Gfx Thread"},
                              {"ZBC_HELD_FENCE_TRIGGER", trigger.string()}};
    zbc::test::ChildProcess child{launch};
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_for_output("[smoke] VI tick\n", hang_limit)) << child.output();
    const zbc::test::XWindowId window =
        x.wait_for_window("Zorvane Blokko Crucibles - Recompiled", child.pid(), hang_limit);
    ASSERT_NE(window, 0u) << child.output();
    zbc::test::write_file(trigger, std::string_view{"hold"});
    ASSERT_TRUE(child.wait_for_output("[held fence] Gfx Thread waits on a fence that never signals\n", hang_limit))
        << child.output();

    const auto quit_at = std::chrono::steady_clock::now();
    if (GetParam().quit == QuitBy::sigterm) {
        kill(child.pid(), SIGTERM);
    } else {
        zbc::test::press_key(window, "Escape");
    }
    const int status = wait_exit_status(child);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quit_at);
    std::printf("%s to the end of the program: %lld ms\n", GetParam().name, (long long)took.count());
    const std::string output = child.output();
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("The game's and the renderer's threads did not stop within 1000 ms (the Gfx Thread still "
                          "runs); ending without waiting for them.\n"),
              std::string::npos)
        << output;
    const std::vector<uint8_t> save = zbc::test::read_file(data / "saves" / "zbc.n64.us.1.0.bin");
    ASSERT_EQ(save.size(), 131072u) << output;
    EXPECT_EQ(std::string(save.begin(), save.begin() + 27), "the save of the last second");
    EXPECT_TRUE(std::all_of(save.begin() + 27, save.end(), [](uint8_t byte) { return byte == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Quits, ProgramQuitWhileTheGpuHangs,
                         ::testing::Values(HeldFenceQuit{"Sigterm", QuitBy::sigterm},
                                           HeldFenceQuit{"Escape", QuitBy::escape}),
                         [](const ::testing::TestParamInfo<HeldFenceQuit>& info) { return std::string(info.param.name); });

// The threads of a process whose nice value is above the one given (a lower
// priority), as "name (nice)".
std::vector<std::string> threads_below_priority(pid_t process, int nice) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", error)) {
        const std::vector<uint8_t> bytes = zbc::test::read_file(task.path() / "stat");
        const std::string stat(bytes.begin(), bytes.end());
        const size_t name_start = stat.find('(');
        const size_t name_end = stat.rfind(')');
        if (name_start == std::string::npos || name_end == std::string::npos) {
            continue;
        }
        // After the name: the state (field 3) and on to the nice value (field 19).
        std::istringstream fields{stat.substr(name_end + 1)};
        std::string field;
        for (int i = 3; i <= 19 && fields >> field; i++) {
        }
        if (std::stoi(field) > nice) {
            found.push_back(stat.substr(name_start + 1, name_end - name_start - 1) + " (" + field + ")");
        }
    }
    return found;
}

// A library the program loads at run time asks for the lowest priority for a
// thread of its own, as the CPU Vulkan driver does for its shader-cache
// writer (here a layer stands in for it). A process ends only once each of
// its threads has run once more after the kill, and a thread at nice 19 on a
// machine whose cores are all busy waits seconds for that: no thread of the
// program runs below the priority the program started at (this test's own,
// which a niced test command raises), and the quit ends the program with
// status 0 and the save whole. The limit only guards against a hang; the time
// the quit took is printed.
TEST(ProgramQuit, NoThreadRunsBelowTheStartingPrioritySoNoneHoldsUpTheEnd) {
    const int starting_nice = getpriority(PRIO_PROCESS, 0);
    zbc::test::TempDir folder;
    const std::filesystem::path data = folder / "data";
    const std::filesystem::path rom_path = prepare_synthetic_rom(folder, data);
    write_layer_manifest(folder, "VK_LAYER_ZBC_low_priority", ZBC_LOW_PRIORITY_LAYER_PATH);
    zbc::test::ChildLaunch launch = launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
    launch.set_environment = {{"ZBC_SMOKE_SAVE", "written before a low thread"},
                              {"VK_LAYER_PATH", folder.path().string()},
                              {"VK_INSTANCE_LAYERS", "VK_LAYER_ZBC_low_priority"}};
    zbc::test::ChildProcess child{launch};
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_for_output("[smoke] VI tick\n", hang_limit)) << child.output();
    ASSERT_TRUE(child.wait_for_output("[low priority] thread ", hang_limit)) << child.output();
    ASSERT_TRUE(child.wait_for_output("asked for nice 19: ", hang_limit)) << child.output();

    EXPECT_EQ(threads_below_priority(child.pid(), starting_nice), std::vector<std::string>{}) << child.output();
    const auto quit_at = std::chrono::steady_clock::now();
    kill(child.pid(), SIGTERM);
    const int status = wait_exit_status(child);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quit_at);
    std::printf("SIGTERM to the end of the program: %lld ms\n", (long long)took.count());
    const std::string output = child.output();
    EXPECT_EQ(status, 0) << output;
    // Started at the lowest priority, the request lowers nothing and is let through.
    const std::string answer = starting_nice < 19 ? "-1 (Operation not permitted)" : "0 (done)";
    EXPECT_NE(output.find("asked for nice 19: " + answer + "\n"), std::string::npos) << output;
    const std::vector<uint8_t> save = zbc::test::read_file(data / "saves" / "zbc.n64.us.1.0.bin");
    ASSERT_EQ(save.size(), 131072u) << output;
    EXPECT_EQ(std::string(save.begin(), save.begin() + 27), "written before a low thread");
    EXPECT_TRUE(std::all_of(save.begin() + 27, save.end(), [](uint8_t byte) { return byte == 0; }));
}

// Quits at five moments of the start and the first frames, on a machine
// whose cores each have three other busy processes: the game's start then
// waits for the renderer's, and the renderer for the CPU driver's threads to
// make its programs and draw, which takes them seconds more. Each quit ends
// the program with status 0 and says nothing of threads that did not stop:
// that line is kept for a thread stuck for good. The limits only guard
// against a hang.
TEST(ProgramQuit, QuitsOnABusyMachineLeaveNoThreadStuck) {
    const zbc::test::BusyMachine busy{3};
    for (const char* moment :
         {"[ZBC] Starting", "[smoke] VI tick\n", "[gfx] send_dl #1:", "[gfx] send_dl #3:", "[gfx] send_dl #10:"}) {
        SCOPED_TRACE(std::string("a quit after ") + moment);
        zbc::test::TempDir folder;
        const std::filesystem::path rom_path = prepare_synthetic_rom(folder, folder / "data");
        zbc::test::ChildLaunch launch = launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
        launch.set_environment.emplace_back("ZBC_SMOKE_DRAW", "1");
        zbc::test::ChildProcess child{launch};
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.wait_for_output(moment, hang_limit)) << child.output();
        kill(child.pid(), SIGTERM);
        EXPECT_TRUE(ends_soon_with(child, 0, "the SIGTERM"));
        EXPECT_EQ(child.output().find("did not stop"), std::string::npos) << child.output();
    }
}

// A launch of the smoke build that draws every frame with the renderer, on
// the synthetic ROM at rom_path in folder.
zbc::test::ChildLaunch drawing_launch(const zbc::test::TempDir& folder, const std::filesystem::path& rom_path) {
    zbc::test::ChildLaunch launch = launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
    launch.set_environment.emplace_back("ZBC_SMOKE_DRAW", "1");
    return launch;
}

// A SIGTERM at the start's "[ZBC] Starting" line, on a machine whose cores
// are all busy: each step of the start after it (the stored ROM's check,
// SDL's start, the window, the renderer's start with the CPU driver's
// pipelines) takes seconds there, and the quit waits for none of them. The
// program ends with status 0 within 6 s, its stored ROM whole. Why 6 s holds
// on a busy 2-core machine: a quit during the start's preparations ends the
// process where it stands, and one that comes after them ends as every quit
// does, after at most a second's wait for the runtime's threads; beside
// three spinning processes per core of 8, the machine's other load at 90 to
// 100, the slowest of 22 quits from 0.2 to 25 s after the start took 2.3 s.
// A step that took 10 s without watching the quit would fail it.
TEST(ProgramQuit, ASigtermAtTheStartingLineOnABusyMachineEndsTheProgramWithinSixSeconds) {
    constexpr auto bound = std::chrono::seconds(6);
    zbc::test::TempDir folder;
    const std::filesystem::path data = folder / "data";
    const std::filesystem::path rom_path = prepare_synthetic_rom(folder, data);
    const zbc::test::BusyMachine busy{1};
    zbc::test::ChildProcess child{drawing_launch(folder, rom_path)};
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_for_output("[ZBC] Starting", hang_limit)) << child.output();
    const auto quit_at = std::chrono::steady_clock::now();
    kill(child.pid(), SIGTERM);
    const std::optional<int> status = child.wait_for_exit(hang_limit);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quit_at);
    std::printf("SIGTERM at the Starting line to the end of the program: %lld ms\n", (long long)took.count());
    EXPECT_EQ(status, std::optional<int>(0)) << child.output();
    EXPECT_LT(took, bound) << child.output();
    EXPECT_EQ(zbc::test::read_file(data / "zbc.n64.us.1.0.z64"), zbc::test::read_file(rom_path));
}

// Where the program maps the library whose name holds part, or nothing.
std::optional<std::string> mapped_library(pid_t process, const std::string& part) {
    const std::vector<uint8_t> bytes = zbc::test::read_file("/proc/" + std::to_string(process) + "/maps");
    std::istringstream lines{std::string(bytes.begin(), bytes.end())};
    for (std::string line; std::getline(lines, line);) {
        if (line.find(part) != std::string::npos) {
            return line;
        }
    }
    return std::nullopt;
}

// The game plays without the dialogs' toolkit: GTK and the libraries under
// it, which only the developer tools' dialogs use, took seconds of every
// start to load on a busy machine. With the renderer drawing, no GTK is
// mapped in the program.
TEST(ProgramStart, TheGamePlaysWithoutTheDialogsToolkitLoaded) {
    zbc::test::TempDir folder;
    zbc::test::ChildProcess child{drawing_launch(folder, prepare_synthetic_rom(folder, folder / "data"))};
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_for_output("[gfx] send_dl #2:", hang_limit)) << child.output();
    EXPECT_EQ(mapped_library(child.pid(), "libgtk-3"), std::nullopt);
    kill(child.pid(), SIGTERM);
    EXPECT_TRUE(ends_soon_with(child, 0, "the SIGTERM"));
}

// A reader that goes away (zbc image.z64 | head -1, once head has its line)
// leaves the program's output on a pipe that nobody reads, its standard
// output alone or both: the game plays on (its save reaches the file) and a
// quit ends it with status 0, the stored ROM and the mods' state written.
// The limits only guard against a hang.
TEST(ProgramOutput, WithItsOutputsReaderGoneTheGamePlaysAndQuitsWithStatus0) {
    struct Case {
        const char* name;
        bool standard_error_unread;
    };
    for (const Case& c : {Case{"standard output", false}, Case{"standard output and error", true}}) {
        SCOPED_TRACE(c.name);
        zbc::test::TempDir folder;
        const std::filesystem::path data = folder / "data";
        const std::filesystem::path rom_path = prepare_synthetic_rom(folder, data);
        zbc::test::ChildLaunch launch = launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
        const std::string played = "played with nobody reading";
        launch.set_environment.emplace_back("ZBC_SMOKE_SAVE", played);
        launch.standard_output_unread = true;
        launch.standard_error_unread = c.standard_error_unread;
        zbc::test::ChildProcess child{launch};
        ASSERT_TRUE(child.started());
        const std::filesystem::path save = data / "saves" / "zbc.n64.us.1.0.bin";
        const auto saved = [&] {
            const std::vector<uint8_t> bytes = zbc::test::read_file(save);
            return bytes.size() == 131072u && std::equal(played.begin(), played.end(), bytes.begin());
        };
        // A program that died of its first line is not waited for.
        ASSERT_TRUE(zbc::test::eventually([&] { return saved() || !child.running(); })) << child.output();
        ASSERT_TRUE(child.running()) << "the program ended with status " << child.wait_for_exit(hang_limit).value_or(-1)
                                     << " before it played; its output:\n" << child.output();
        ASSERT_TRUE(saved()) << child.output();
        kill(child.pid(), SIGTERM);
        EXPECT_TRUE(ends_soon_with(child, 0, "the SIGTERM"));
        if (!c.standard_error_unread) {
            EXPECT_NE(child.output().find("Quitting on SIGTERM"), std::string::npos) << child.output();
        }
        EXPECT_EQ(zbc::test::read_file(data / "zbc.n64.us.1.0.z64"), zbc::test::read_file(rom_path));
        EXPECT_TRUE(std::filesystem::is_regular_file(data / "mods.json"));
    }
}

const std::string window_lost_line = "The game window no longer exists (its Vulkan surface was lost); quitting.\n";

// How many lines of the program's output speak of the window, its surface or
// its swap chain, in any case. The lines of the tests' own Vulkan layers
// ("[held start] ...") and window destroyer are not the program's.
size_t lines_about_the_window(const std::string& output) {
    size_t count = 0;
    std::istringstream lines{output};
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("[held ") || line.starts_with("[destroyer] ")) {
            continue;
        }
        std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        for (const char* word : {"surface", "swapchain", "swap chain", "badwindow", "window"}) {
            if (line.find(word) != std::string::npos) {
                count++;
                break;
            }
        }
    }
    return count;
}

// Another X client destroys the game's window (as xdotool windowclose does):
// the program takes that as a quit, says so in one line, and ends with status
// 0 instead of rebuilding a swap chain for a window that is gone.
TEST(ProgramWindow, AWindowDestroyedFromOutsideEndsTheProgramWithOneLine) {
    zbc::test::TempDir folder;
    std::filesystem::path rom_path = prepare_synthetic_rom(folder, folder / "data");
    zbc::test::XSession x;
    ASSERT_TRUE(x.connected());
    zbc::test::ChildProcess child(launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path()));
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_for_output("[smoke] VI tick\n", hang_limit)) << child.output();
    const zbc::test::XWindowId window =
        x.wait_for_window("Zorvane Blokko Crucibles - Recompiled", child.pid(), hang_limit);
    ASSERT_NE(window, 0u) << child.output();
    EXPECT_GE(x.wait_for_damage(window, 3, hang_limit), 3);

    const zbc::test::ProgramResult destroyed = zbc::test::run_program("xdotool", {"windowclose", std::to_string(window)});
    EXPECT_EQ(destroyed.exit_status, 0) << destroyed.output;
    const int status = wait_exit_status(child);
    const std::string output = child.output();
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find(window_lost_line), std::string::npos) << output;
    // Nothing else about the window or its surface: no failed swap chain
    // rebuilds, no X errors.
    EXPECT_EQ(lines_about_the_window(output), 1u) << output;
}

// How often text holds part.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        count++;
    }
    return count;
}

// A launch of the program on an X server of its own, beside another client
// that destroys the program's window as it is made (before the program
// starts, it watches the server's windows). The program and the X server
// share a process group of their own, which the test ends.
zbc::test::ChildLaunch launch_with_a_window_destroyer(const zbc::test::TempDir& folder,
                                                      const std::filesystem::path& rom_path) {
    const std::string script = "\"$0\" \"$1\" & while [ ! -e \"$1\" ]; do sleep 0.01; done; shift; exec \"$@\"";
    zbc::test::ChildLaunch launch = launch_of(
        "xvfb-run", {"-a", "-s", "-screen 0 1280x1024x24 -nolisten tcp", "sh", "-c", script, ZBC_WINDOW_DESTROYER_PATH,
                     (folder / "destroyer_watches").string(), ZBC_SMOKE_PROGRAM_PATH, rom_path.string()},
        folder.path());
    launch.own_process_group = true;
    return launch;
}

// Another X client destroys the game's window within a moment of its making,
// while SDL still makes requests to set it up: those fail, and the program
// takes them as the window's loss as it takes a later one, says so in its one
// line alone (no X error, which Xlib's own handler would print before ending
// the program) and ends with status 0. Repeated: how far the making has come
// when the window goes varies. The limits only guard against a hang.
TEST(ProgramWindow, AWindowDestroyedAsItIsMadeEndsTheProgramWithOneLine) {
    for (int round = 0; round < 5; round++) {
        SCOPED_TRACE(round);
        zbc::test::TempDir folder;
        const std::filesystem::path rom_path = prepare_synthetic_rom(folder, folder / "data");
        zbc::test::ChildProcess child{launch_with_a_window_destroyer(folder, rom_path)};
        ASSERT_TRUE(child.started());
        const int status = wait_exit_status(child);
        kill(-child.pid(), SIGKILL);
        const std::string output = child.output();
        ASSERT_NE(output.find("[destroyer] destroyed the window"), std::string::npos) << output;
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(occurrences(output, window_lost_line), 1u) << output;
        EXPECT_EQ(lines_about_the_window(output), 1u) << output;
        EXPECT_EQ(output.find("X Error"), std::string::npos) << output;
        EXPECT_EQ(output.find("[smoke] VI tick"), std::string::npos) << output;
    }
}

// A launch of the smoke build whose start the held-start layer stops at step.
zbc::test::ChildLaunch held_start_launch(const zbc::test::TempDir& folder, const std::filesystem::path& rom_path,
                                         const char* step, const std::filesystem::path& release) {
    write_layer_manifest(folder, "VK_LAYER_ZBC_held_start", ZBC_HELD_START_LAYER_PATH);
    zbc::test::ChildLaunch launch = launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
    launch.set_environment = {{"VK_LAYER_PATH", folder.path().string()},
                              {"VK_INSTANCE_LAYERS", "VK_LAYER_ZBC_held_start"},
                              {"ZBC_HELD_START", step},
                              {"ZBC_HELD_START_RELEASE", release.string()}};
    return launch;
}

// The step of the start at which another X client destroys the window, and
// whether the start then goes on.
struct WindowLostDuringTheStart {
    const char* name;
    const char* step;
    bool released;
};

void PrintTo(const WindowLostDuringTheStart& step, std::ostream* out) { *out << step.name; }

class ProgramWindowLostDuringTheStart : public testing::TestWithParam<WindowLostDuringTheStart> {};

// The window is destroyed before the renderer has presented anything: while
// its pipelines are built (held here for ever, as a slow machine holds them
// for half a minute), or before its surface exists (the surface's creation
// then goes on and fails for the missing window). Only the window system can
// tell then; the program takes it as a quit, says so in its one line alone,
// shows no start-up error and ends with status 0 without running the game. The
// limit only guards against a hang; the time the end took is printed.
TEST_P(ProgramWindowLostDuringTheStart, EndsTheProgramWithItsLineAndStatusZero) {
    zbc::test::TempDir folder;
    const std::filesystem::path rom_path = prepare_synthetic_rom(folder, folder / "data");
    const std::filesystem::path release = folder / "release_start";
    zbc::test::XSession x;
    ASSERT_TRUE(x.connected());
    zbc::test::ChildProcess child{held_start_launch(folder, rom_path, GetParam().step, release)};
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_for_output(std::string("[held start] ") + GetParam().step + " creation waits\n", hang_limit))
        << child.output();
    const zbc::test::XWindowId window =
        x.wait_for_window("Zorvane Blokko Crucibles - Recompiled", child.pid(), hang_limit);
    ASSERT_NE(window, 0u) << child.output();

    const auto destroyed_at = std::chrono::steady_clock::now();
    const zbc::test::ProgramResult destroyed =
        zbc::test::run_program("xdotool", {"windowclose", std::to_string(window)});
    EXPECT_EQ(destroyed.exit_status, 0) << destroyed.output;
    if (GetParam().released) {
        zbc::test::write_file(release, std::string_view{"go on"});
    }
    const int status = wait_exit_status(child);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - destroyed_at);
    std::printf("Window destroyed %s to the end of the program: %lld ms\n", GetParam().name, (long long)took.count());
    const std::string output = child.output();
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(occurrences(output, window_lost_line), 1u) << output;
    // The window is known to be gone: the surface that could not be made for
    // it, and the swap chain that could not be built, are not news.
    EXPECT_EQ(lines_about_the_window(output), 1u) << output;
    EXPECT_EQ(output.find("An error has been encountered on startup"), std::string::npos) << output;
    EXPECT_EQ(output.find("[smoke] VI tick"), std::string::npos) << output;
    EXPECT_EQ(output.find("X Error"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Steps, ProgramWindowLostDuringTheStart,
                         ::testing::Values(WindowLostDuringTheStart{"BeforeItsSurfaceExists", "surface", true},
                                           WindowLostDuringTheStart{"WhileThePipelinesAreBuilt", "pipelines", false}),
                         [](const ::testing::TestParamInfo<WindowLostDuringTheStart>& info) {
                             return std::string(info.param.name);
                         });

// A display number no X server on this machine answers to.
std::string a_display_that_is_gone() {
    for (int number = 150;; number++) {
        const std::string name = std::to_string(number);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + name) && !std::filesystem::exists("/tmp/.X" + name + "-lock")) {
            return ":" + name;
        }
    }
}

struct NoDisplayCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> set;
    std::vector<std::string> unset;
    // What the line says DISPLAY and WAYLAND_DISPLAY hold.
    std::string display;
    std::string wayland_display;
};

// The no-display line for what DISPLAY and WAYLAND_DISPLAY hold, as the line
// shows them, and what SDL did, where SDL got that far.
std::string no_display_line(const std::string& display, const std::string& wayland_display,
                            const std::string& what_sdl_did = "") {
    return "No display could be opened (DISPLAY is " + display + ", WAYLAND_DISPLAY is " + wayland_display +
           what_sdl_did + "): Zorvane Blokko Crucibles needs a desktop session, or a virtual X server such as Xvfb.\n";
}

// Started where no display answers (as over a plain ssh session, or with a
// DISPLAY whose X server is gone), the program says so in one line, naming
// what DISPLAY and WAYLAND_DISPLAY hold (escaped) and what it needs, and ends
// with status 1; nothing speaks of Vulkan or of a runtime folder, as SDL's
// fallback to a driver that shows nothing did. The display is looked for
// before the sound device is opened: nothing of the audio's start comes
// before the line, even where no sound device opens either.
TEST(ProgramStartupFailure, WhereNoDisplayAnswersTheProgramSaysSoInOneLineAndEndsWithStatus1) {
    const std::string gone = a_display_that_is_gone();
    zbc::test::TempDir runtime_folder;
    const NoDisplayCase cases[] = {
        {"DISPLAY naming an X server that is gone", {{"DISPLAY", gone}}, {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"},
         "\"" + gone + "\"", "not set"},
        {"neither DISPLAY nor WAYLAND_DISPLAY", {}, {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}, "not set",
         "not set"},
        {"both naming displays that are gone, with control bytes",
         {{"DISPLAY", gone + "\x1b[2J"}, {"WAYLAND_DISPLAY", "wayland-gone\a"},
          {"XDG_RUNTIME_DIR", runtime_folder.path().string()}},
         {},
         "\"" + gone + "\\x1b[2J\"",
         "\"wayland-gone\\x07\""},
        // An audio driver that cannot open stands for a machine without a
        // sound device.
        {"neither, and no sound device", {{"SDL_AUDIODRIVER", "no-such-device"}},
         {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}, "not set", "not set"},
    };
    for (const NoDisplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        zbc::test::TempDir folder;
        const std::filesystem::path rom_path = prepare_synthetic_rom(folder, folder / "data");
        zbc::test::ChildLaunch launch = launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
        launch.set_environment = c.set;
        launch.unset_environment = c.unset;
        launch.unset_environment.emplace_back("SDL_VIDEODRIVER");
        zbc::test::ChildProcess child{launch};
        ASSERT_TRUE(child.started());
        const int status = wait_exit_status(child);
        const std::string output = child.output();
        EXPECT_EQ(status, 1) << output;
        const std::string line = no_display_line(c.display, c.wayland_display);
        EXPECT_EQ(occurrences(output, line), 1u) << output;
        // The line is the last: nothing after it, nothing about SDL's drivers.
        EXPECT_TRUE(output.ends_with(line)) << output;
        for (const char* word : {"XDG_RUNTIME_DIR", "Vulkan", "SDL_", "[audio]"}) {
            EXPECT_EQ(output.find(word), std::string::npos) << word << "\n" << output;
        }
    }
}

struct XServerCase {
    const char* name;
    zbc::test::XServerState state;
    // Whether the game plays; if not, the program ends with the no-display
    // line that says what SDL did.
    bool plays;
};

// Where the program is the X server's only client (a virtual X server with
// no window manager, as the no-display line suggests), the server resets
// whenever its last client leaves and drops the connections made while it
// does: the start makes no connection of its own that such a reset takes
// SDL's down with, and plays. Where SDL cannot connect although the display
// answered (a server one client short of its limit), SDL falls back to a
// driver that shows nothing: the start says so in the no-display line and
// ends with status 1, never with a line about Vulkan from that driver.
TEST(ProgramStartup, OnAnXServerThatDropsConnectionsTheGamePlaysOrTheStartSaysWhatSdlReached) {
    const XServerCase cases[] = {
        {"alone on a server that resets", zbc::test::XServerState::resets_when_its_last_client_leaves, true},
        {"on a server one client short of its limit", zbc::test::XServerState::takes_one_client_at_a_time, false},
    };
    for (const XServerCase& c : cases) {
        SCOPED_TRACE(c.name);
        zbc::test::StandInXServer server{c.state};
        ASSERT_TRUE(server.listening());
        zbc::test::TempDir folder;
        const std::filesystem::path rom_path = prepare_synthetic_rom(folder, folder / "data");
        zbc::test::ChildLaunch launch = launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
        launch.set_environment = server.environment();
        launch.unset_environment = {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"};
        zbc::test::ChildProcess child{launch};
        ASSERT_TRUE(child.started());
        if (c.plays) {
            EXPECT_TRUE(child.wait_for_output("[smoke] VI tick\n", hang_limit)) << child.output();
            kill(child.pid(), SIGINT);
            EXPECT_EQ(wait_exit_status(child), 0) << child.output();
        } else {
            EXPECT_EQ(wait_exit_status(child), 1) << child.output();
            EXPECT_GT(server.dropped(), 0) << child.output();
            const std::string line = no_display_line("\"" + server.environment().front().second + "\"", "not set",
                                                     "; SDL reached neither and fell back to its offscreen driver");
            EXPECT_TRUE(child.output().ends_with(line)) << child.output();
        }
        EXPECT_EQ(child.output().find("Vulkan"), std::string::npos) << child.output();
    }
}

// A Wayland compositor alone, with no X server, is a display: the start goes
// on to SDL, which speaks to it, and says nothing of a missing display. The
// stand-in compositor answers nothing, so SDL waits on it until it is ended.
TEST(ProgramStartup, AWaylandCompositorWithoutAnXServerIsADisplay) {
    zbc::test::TempDir folder;
    zbc::test::TempDir runtime_folder;
    const std::filesystem::path socket_path = runtime_folder / "wayland-stand-in";
    const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listening, 8), 0);

    const std::filesystem::path rom_path = prepare_synthetic_rom(folder, folder / "data");
    zbc::test::ChildLaunch launch = launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
    launch.set_environment = {{"XDG_RUNTIME_DIR", runtime_folder.path().string()},
                              {"WAYLAND_DISPLAY", "wayland-stand-in"}};
    launch.unset_environment = {"DISPLAY", "SDL_VIDEODRIVER"};
    zbc::test::ChildProcess child{launch};
    ASSERT_TRUE(child.started());
    // A check that only looks connects and leaves without a word; a Wayland
    // client's first request follows its connection at once.
    std::vector<int> connections;
    bool spoken_to = false;
    const auto give_up = std::chrono::steady_clock::now() + hang_limit;
    while (!spoken_to && child.running() && std::chrono::steady_clock::now() < give_up) {
        std::vector<pollfd> watched = {{listening, POLLIN, 0}};
        for (const int connection : connections) {
            watched.push_back({connection, POLLIN, 0});
        }
        ASSERT_GE(poll(watched.data(), watched.size(), 10), 0);
        connections.clear();
        for (size_t i = 1; i < watched.size(); i++) {
            char byte;
            const ssize_t received = watched[i].revents != 0 ? recv(watched[i].fd, &byte, 1, 0) : -1;
            spoken_to = spoken_to || received == 1;
            if (received == 0) {
                close(watched[i].fd);
            } else {
                connections.push_back(watched[i].fd);
            }
        }
        if ((watched[0].revents & POLLIN) != 0) {
            if (const int connection = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC); connection >= 0) {
                connections.push_back(connection);
            }
        }
    }
    child.kill_now();
    for (const int connection : connections) {
        close(connection);
    }
    close(listening);
    EXPECT_TRUE(spoken_to) << child.output();
    EXPECT_EQ(child.output().find("No display could be opened"), std::string::npos) << child.output();
}

// Where no session bus is named (DBUS_SESSION_BUS_ADDRESS unset, as on a
// virtual X server or over ssh) and none listens at the user's place for one,
// D-Bus's libraries start a bus for the display through dbus-launch and wait
// for it as long as it takes. A stand-in dbus-launch first on PATH sleeps
// 30 s, leaving a file as it starts and another as it ends: the start runs
// no bus helper, so the window waits for none. The bound is none at all; a
// start that ran the helper and waited on it would show its window only once
// the helper's 30 s were over, whatever the machine's load.
TEST(ProgramStartup, WithoutASessionBusTheStartRunsNoBusHelperAndItsWindowWaitsForNone) {
    zbc::test::TempDir folder;
    zbc::test::TempDir runtime_folder;
    const std::filesystem::path helpers = folder / "helpers";
    const std::filesystem::path helper_started = folder / "bus_helper_started";
    const std::filesystem::path helper_ended = folder / "bus_helper_ended";
    std::filesystem::create_directories(helpers);
    zbc::test::write_file(helpers / "dbus-launch", "#!/bin/sh\ntouch '" + helper_started.string() + "'\nsleep 30\ntouch '" +
                                                       helper_ended.string() + "'\n");
    std::filesystem::permissions(helpers / "dbus-launch", std::filesystem::perms::owner_all);
    const std::filesystem::path rom_path = prepare_synthetic_rom(folder, folder / "data");
    zbc::test::ChildLaunch launch = launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
    const char* path = std::getenv("PATH");
    launch.set_environment = {{"PATH", helpers.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
                              {"XDG_RUNTIME_DIR", runtime_folder.path().string()}};
    launch.unset_environment = {"DBUS_SESSION_BUS_ADDRESS"};
    zbc::test::XSession x;
    ASSERT_TRUE(x.connected());
    zbc::test::ChildProcess child{launch};
    ASSERT_TRUE(child.started());
    EXPECT_NE(x.wait_for_window("Zorvane Blokko Crucibles - Recompiled", child.pid(), hang_limit), 0u)
        << child.output();
    EXPECT_FALSE(std::filesystem::exists(helper_ended)) << "the window came only after the bus helper ended";
    EXPECT_FALSE(std::filesystem::exists(helper_started)) << "the start ran a bus helper";
    kill(child.pid(), SIGTERM);
    EXPECT_TRUE(ends_soon_with(child, 0, "the SIGTERM"));
}

// With the mod system's context, an existing mods folder with nothing in it
// starts the game as a data folder without one does: nothing reported, and
// the only file written is the state file that records the game start.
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
    std::vector<uint8_t> state = zbc::test::read_file(data / "mods.json");
    EXPECT_EQ(std::string(state.begin(), state.end()),
              "{\n    \"enabled_mods\": [],\n    \"latest_game_mode\": \"\",\n    \"mod_order\": []\n}");
}

// Two mods that open and one that does not: each is named as it is opened,
// the broken one is reported, and the game runs on.
TEST(ProgramSmoke, TheModsFolderIsScannedAndABrokenModIsReported) {
    zbc::test::TempDir folder;
    const std::filesystem::path data = folder / "data";
    const std::filesystem::path mods = data / "mods";
    std::filesystem::create_directories(mods);
    zbc::test::write_mod_archive(mods / "first.rmod", {{"mod.json", zbc::test::mod_manifest_text("first_mod")}});
    zbc::test::write_mod_folder(mods / "second", {{"mod.json", zbc::test::mod_manifest_text("second_mod")}});
    zbc::test::write_file(mods / "broken.rmod", "not an archive");
    SmokeRun run = boot_synthetic_rom(folder, data);
    EXPECT_TRUE(run.ticked) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* line : {"Opening mod first\n", "Opening mod second\n", "Opening mod broken\n"}) {
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
    }
    const std::string error_line = "Error opening mod " + (mods / "broken.rmod").string() +
                                   ": Mod is an invalid zip file\n";
    EXPECT_NE(run.output.find(error_line), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error opening mod", run.output.find(error_line) + 1), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Error loading mods"), std::string::npos) << run.output;
    // Both mods are enabled by default and written in their order.
    std::vector<uint8_t> state = zbc::test::read_file(data / "mods.json");
    const std::string state_text(state.begin(), state.end());
    EXPECT_NE(state_text.find("\"first_mod\""), std::string::npos) << state_text;
    EXPECT_NE(state_text.find("\"second_mod\""), std::string::npos) << state_text;
}

// A mod that cannot be loaded (its ROM patch makes less than it declares)
// is named with its reason, and then the program ends with status 1: nothing
// could start the game again, and the game without the mod is not what the
// user enabled.
TEST(ProgramMods, AModThatFailsToLoadIsNamedAndTheProgramEndsWithStatus1) {
    zbc::test::TempDir folder;
    const std::filesystem::path data = folder / "data";
    const std::filesystem::path rom_path = prepare_synthetic_rom(folder, data);
    const uint64_t rom_size = std::filesystem::file_size(rom_path);
    const std::vector<uint8_t> patch = zbc::test::BpsBuilder{rom_size, rom_size}.source_read(16).bytes({}, {});
    zbc::test::write_mod_folder(data / "mods" / "short_patch",
                                {{"mod.json", zbc::test::mod_manifest_text("short_patch")},
                                 {"patch.bps", std::string(patch.begin(), patch.end())}});
    zbc::test::XSession x;
    ASSERT_TRUE(x.connected());
    zbc::test::ChildProcess child(launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path()));
    ASSERT_TRUE(child.started());
    const std::optional<int> status = wait_closing_error_boxes(child, x, "mod_load_error.png");
    const std::string output = child.output();
    EXPECT_EQ(status, std::optional<int>(1)) << output;
    EXPECT_NE(output.find("Error loading mods:\n\nshort_patch Mod: Invalid ROM patch (it produces less than the "
                          "image size it declares)\n\nExiting with exit status '1'. Function activate_mods"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("[smoke] VI tick"), std::string::npos) << output;
}

// A mod written in C, built with the MIPS cross compiler into a mod's code
// files, in a data folder of the mod program with a synthetic ROM whose bytes
// at the game's rand are the routine as the console runs it. The program
// loads the mod, links and translates it live: the mod's srand replaces the
// game's, and its hook on rand's entry runs inside rand translated again from
// the ROM. The test game reads the outcome from its memory.
TEST(ProgramMods, AModBuiltFromCReplacesOneGameRoutineAndHooksAnother) {
#ifndef ZBC_TEST_MOD_CODE_DIR
    GTEST_SKIP() << "mips-linux-gnu-gcc was not found when the tests were built, so the test mod written in C "
                    "was not compiled (tools/install-deps.sh installs gcc-mips-linux-gnu)";
#else
    zbc::test::TempDir folder;
    const std::filesystem::path data = folder / "data";
    zbc::test::RomBuilder rom{0x120000, 3};
    rom.header_name("ZORVANE BLOKKO");
    const std::vector<uint8_t> routine = zbc::test::read_file(ZBC_RAND_ROUTINE_PATH);
    // The assembler pads its section: the routine is the game's 13 words.
    ASSERT_GE(routine.size(), 0x34u);
    for (size_t i = 0; i < 0x34; i += 4) {
        rom.code_word(0x8006CEB0 + uint32_t(i), uint32_t(routine[i]) << 24 | uint32_t(routine[i + 1]) << 16 |
                                                     uint32_t(routine[i + 2]) << 8 | routine[i + 3]);
    }
    const std::filesystem::path rom_path = rom.write(folder / "game.z64", recomp::RomByteOrder::big_endian);
    char hash[32];
    std::snprintf(hash, sizeof(hash), "%llx", (unsigned long long)rom.expected_hash());
    setenv("ZBC_SMOKE_ROM_HASH", hash, 1);
    setenv("ZBC_DATA_DIR", data.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    const std::filesystem::path code = ZBC_TEST_MOD_CODE_DIR;
    auto text_of = [](const std::filesystem::path& path) {
        const std::vector<uint8_t> bytes = zbc::test::read_file(path);
        return std::string(bytes.begin(), bytes.end());
    };
    zbc::test::write_mod_folder(data / "mods" / "c_mod",
                                {{"mod.json", zbc::test::mod_manifest_text("c_mod")},
                                 {"mod_binary.bin", text_of(code / "mod_binary.bin")},
                                 {"mod_syms.bin", text_of(code / "mod_syms.bin")}});

    zbc::test::ChildProcess child(launch_of(ZBC_MOD_PROGRAM_PATH, {rom_path.string()}, folder.path()));
    ASSERT_TRUE(child.started());
    const bool reported = child.wait_for_output("[mod program] done\n", hang_limit);
    kill(child.pid(), SIGINT);
    const int status = wait_exit_status(child);
    const std::string output = child.output();
    ASSERT_TRUE(reported) << output;
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("Error loading mods"), std::string::npos) << output;

    // The replacement stored the seed through the mod's mask; rand stepped
    // from there exactly as the game's own routine does.
    const uint32_t seed = 0x00C0FFEE;
    const uint32_t seeded = seed ^ 0x5A5A5A5Au;
    const uint32_t stepped = seeded * 1103515245u + 12345u;
    const uint32_t result = ((stepped + 1) >> 16) & 0x7FFF;
    char expected[160];
    std::snprintf(expected, sizeof(expected), "[mod program] state %08X rand %08X\n", stepped, result);
    EXPECT_NE(output.find(expected), std::string::npos) << output;
    // Replacement calls, the seed it was given, hook calls, and the state the
    // hook saw at rand's entry.
    std::snprintf(expected, sizeof(expected), "[mod program] report %08X %08X %08X %08X\n", 1u, seed, 1u, seeded);
    EXPECT_NE(output.find(expected), std::string::npos) << output;
    // The hook found its counter where the mod's code was placed, past the
    // game's memory, not at the address the mod was linked at.
    const size_t placed_at = output.find("[mod program] placed ");
    ASSERT_NE(placed_at, std::string::npos) << output;
    const uint32_t placed = uint32_t(std::stoul(output.substr(placed_at + 21, 8), nullptr, 16));
    EXPECT_GE(placed, 0x81000000u) << output;
    EXPECT_LT(placed, 0x81000000u + zbc::test::read_file(code / "mod_binary.bin").size()) << output;
#endif
}

// The program boots on a synthetic ROM and presents through the renderer
// under the validation layer: the window changes with every framebuffer the
// game shows, what it shows is opaque black (nothing is drawn into those
// framebuffers), the layer reports nothing, and closing the window ends the
// program with status 0.
TEST(ProgramWindow, TheWindowOpensThroughTheRendererAndShowsPresentedFrames) {
    zbc::test::TempDir folder;
    std::filesystem::path rom_path = prepare_synthetic_rom(folder, folder / "data");
    zbc::test::XSession x;
    ASSERT_TRUE(x.connected());
    zbc::test::ChildLaunch launch = launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
    launch.set_environment = {{"VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation"}};
    zbc::test::ChildProcess child(launch);
    ASSERT_TRUE(child.started());
    EXPECT_TRUE(child.wait_for_output("[smoke] VI tick\n", hang_limit)) << child.output();
    zbc::test::XWindowId window = x.wait_for_window("Zorvane Blokko Crucibles - Recompiled", child.pid(), hang_limit);
    EXPECT_NE(window, 0u);
    if (window != 0) {
        EXPECT_GE(x.wait_for_damage(window, 10, hang_limit), 10);
        zbc::test::Screenshot shot = x.screenshot(window);
        // Kept beside the test executable, for a person to look at.
        EXPECT_TRUE(zbc::test::save_png(shot, "prism_window.png"));
        EXPECT_EQ(shot.width, 960);
        EXPECT_EQ(shot.height, 720);
        if (!shot.rgb.empty()) {
            EXPECT_EQ(shot.pixel(0, 0), 0x000000u);
            EXPECT_EQ(shot.pixel(480, 360), 0x000000u);
            EXPECT_EQ(shot.pixel(959, 719), 0x000000u);
        }
        x.request_close(window);
    } else {
        kill(child.pid(), SIGINT);
    }
    EXPECT_EQ(wait_exit_status(child), 0) << child.output();
    EXPECT_EQ(child.output().find("Validation"), std::string::npos) << child.output();
}

// Makes the launched program find only a Vulkan driver that refuses to start,
// through a manifest written into folder.
void use_refusing_vulkan_driver(const zbc::test::TempDir& folder, zbc::test::ChildLaunch& launch) {
    const std::filesystem::path manifest = folder / "refusing_driver.json";
    zbc::test::write_file(manifest, std::string("{\"file_format_version\": \"1.0.0\", \"ICD\": {\"library_path\": \"") +
                                        ZBC_REFUSING_DRIVER_PATH + "\", \"api_version\": \"1.2.0\"}}\n");
    launch.set_environment.emplace_back("VK_ICD_FILENAMES", manifest.string());
    launch.set_environment.emplace_back("VK_DRIVER_FILES", manifest.string());
}

// A driver that refuses to start: the renderer cannot create its interface,
// the program says so in its error box and on standard error, and exits with
// 1 once the box is closed (an X server without fonts shows no box).
// The boxes are closed one after the other, so the status comes from the fatal
// error that follows the renderer's second box. That the start-up's failure
// is recorded before its first box, for a quit while that box is up, is not
// shown here, nor by the SIGTERM at that box below (the quit closes the box and
// the same fatal error ends the program with 1): the event threads' test
// AQuitWhileTheRenderersStartUpErrorIsShownEndsWithItsStatus shows it.
TEST(ProgramStartupFailure, ADriverThatCannotStartGivesTheErrorBoxTextAndExitOne) {
    zbc::test::TempDir folder;
    std::filesystem::path rom_path = prepare_synthetic_rom(folder, folder / "data");
    zbc::test::XSession x;
    ASSERT_TRUE(x.connected());
    zbc::test::ChildLaunch launch = launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
    use_refusing_vulkan_driver(folder, launch);
    zbc::test::ChildProcess child(launch);
    ASSERT_TRUE(child.started());
    const std::string text = "An error has been encountered on startup: Unable to initialize Vulkan.\n"
                             "Please make sure your GPU drivers and your OS are up to date.\n";
    EXPECT_TRUE(child.wait_for_output(text, hang_limit)) << child.output();
    const std::optional<int> status = wait_closing_error_boxes(child, x, "prism_startup_error.png");
    EXPECT_EQ(status, std::optional<int>(1)) << child.output();
    EXPECT_NE(child.output().find("Unable to initialize graphics API.\n"), std::string::npos) << child.output();
}

// A window that is there but whose surface the driver cannot make: the start
// ends with the renderer's reasons on standard error and the start-up error
// in its box, and the program exits with 1 once the box is closed, instead of
// playing on without a picture.
TEST(ProgramStartupFailure, ASurfaceThatCannotBeMadeEndsTheStartWithItsReasonAndExitOne) {
    zbc::test::TempDir folder;
    const std::filesystem::path rom_path = prepare_synthetic_rom(folder, folder / "data");
    zbc::test::XSession x;
    ASSERT_TRUE(x.connected());
    zbc::test::ChildProcess child{held_start_launch(folder, rom_path, "refused-surface", folder / "unused")};
    ASSERT_TRUE(child.started());
    const std::string text = "An error has been encountered on startup: Unable to initialize Vulkan.\n"
                             "Please make sure your GPU drivers and your OS are up to date.\n";
    ASSERT_TRUE(child.wait_for_output(text, hang_limit)) << child.output();
    const std::optional<int> status = wait_closing_error_boxes(child, x, "surface_startup_error.png");
    const std::string output = child.output();
    EXPECT_EQ(status, std::optional<int>(1)) << output;
    for (const char* reason : {"SDL_Vulkan_CreateSurface failed with error vkCreateXlibSurfaceKHR failed: "
                               "VK_ERROR_OUT_OF_DEVICE_MEMORY.\n",
                               "Unable to create a swap chain for the window.\n"}) {
        EXPECT_EQ(occurrences(output, reason), 1u) << reason << output;
    }
    EXPECT_EQ(output.find(window_lost_line), std::string::npos) << output;
    EXPECT_EQ(output.find("[smoke] VI tick"), std::string::npos) << output;
}

// A fatal error's box waits for a user who may not be there: a session's
// SIGTERM while it is up ends the program at once, with the status the error
// gives when its box is closed. The limit only guards against a hang; the
// time is printed.
struct FatalBoxCase {
    const char* name;
    // Makes the start fail; returns the start of the error's text.
    std::function<std::string(const zbc::test::TempDir& folder, const std::filesystem::path& data,
                              const std::filesystem::path& rom, zbc::test::ChildLaunch& launch)>
        make_the_start_fail;
    const char* function;
    // Whether the game runs before the error.
    bool game_ran = false;
};

// Makes the start fail on the Game Start Thread, with a fatal error's box: a
// mod whose ROM patch makes less than it declares. Returns the start of the
// error's text.
std::string write_a_mod_that_fails_to_activate(const std::filesystem::path& data, const std::filesystem::path& rom) {
    const uint64_t rom_size = std::filesystem::file_size(rom);
    const std::vector<uint8_t> patch = zbc::test::BpsBuilder{rom_size, rom_size}.source_read(16).bytes({}, {});
    zbc::test::write_mod_folder(data / "mods" / "short_patch",
                                {{"mod.json", zbc::test::mod_manifest_text("short_patch")},
                                 {"patch.bps", std::string(patch.begin(), patch.end())}});
    return "Error loading mods:\n\nshort_patch Mod: Invalid ROM patch";
}

TEST(ProgramStartupFailure, SigtermWhileAFatalErrorsBoxIsUpEndsTheProgramWithThatErrorsStatus) {
    if (box_process_may_hang) {
        GTEST_SKIP() << box_under_address_sanitizer;
    }
    const FatalBoxCase cases[] = {
        {"a mod that fails to load, on the Game Start Thread",
         [](const zbc::test::TempDir&, const std::filesystem::path& data, const std::filesystem::path& rom,
            zbc::test::ChildLaunch&) { return write_a_mod_that_fails_to_activate(data, rom); },
         "activate_mods"},
        {"a fatal error on the main thread, with the window up",
         [](const zbc::test::TempDir&, const std::filesystem::path&, const std::filesystem::path&,
            zbc::test::ChildLaunch& launch) {
             launch.set_environment.emplace_back("ZBC_SMOKE_MAIN_THREAD_ERROR", "1");
             return std::string("[smoke] a fatal error on the main thread");
         },
         "pump_events_then_fail", true},
        {"a driver that refuses to start, at the first of the renderer's two boxes",
         [](const zbc::test::TempDir& folder, const std::filesystem::path&, const std::filesystem::path&,
            zbc::test::ChildLaunch& launch) {
             use_refusing_vulkan_driver(folder, launch);
             return std::string("An error has been encountered on startup: Unable to initialize Vulkan.");
         },
         "init_events"},
    };
    zbc::test::XSession x;
    ASSERT_TRUE(x.connected());
    for (const FatalBoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        zbc::test::TempDir folder;
        const std::filesystem::path data = folder / "data";
        const std::filesystem::path rom_path = prepare_synthetic_rom(folder, data);
        zbc::test::ChildLaunch launch = launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
        const std::string text = c.make_the_start_fail(folder, data, rom_path, launch);
        zbc::test::ChildProcess child(launch);
        ASSERT_TRUE(child.started());
        // The text comes before the box; a box is known by its title alone,
        // and tests run beside this one may show theirs.
        EXPECT_TRUE(child.wait_for_output(text, hang_limit)) << child.output();
        EXPECT_NE(x.wait_for_window("Zorvane Blokko Crucibles", child.pid(), hang_limit), 0u)
            << "no error box\n" << child.output();
        const auto sent = std::chrono::steady_clock::now();
        kill(child.pid(), SIGTERM);
        const testing::AssertionResult ended = ends_soon_with(child, 1, "the SIGTERM");
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
        std::printf("[ timing ] %s: ended %lld ms after the SIGTERM\n", c.name, (long long)took.count());
        const std::string output = child.output();
        EXPECT_TRUE(ended);
        EXPECT_NE(output.find(text), std::string::npos) << output;
        EXPECT_NE(output.find(std::string("Exiting with exit status '1'. Function ") + c.function + ", at file "),
                  std::string::npos)
            << output;
        EXPECT_EQ(output.find("[smoke] VI tick") != std::string::npos, c.game_ran) << output;
    }
}

// A box that ends nothing (here: the save cannot be written) still holds the
// thread that shows it, and the quit waits for that thread: a session's
// SIGTERM closes the box and the program quits as always, with status 0. The
// limit only guards against a hang; the time is printed.
TEST(ProgramErrorBox, SigtermWhileABoxThatIsNotFatalIsUpClosesItAndQuitsWithStatusZero) {
    if (box_process_may_hang) {
        GTEST_SKIP() << box_under_address_sanitizer;
    }
    zbc::test::TempDir folder;
    const std::filesystem::path data = folder / "data";
    const std::filesystem::path rom_path = prepare_synthetic_rom(folder, data);
    // A folder where the save's temporary file belongs.
    std::filesystem::create_directories(data / "saves" / "zbc.n64.us.1.0.bin.temp");
    zbc::test::ChildLaunch launch = launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
    launch.set_environment.emplace_back("ZBC_SMOKE_SAVE", "a save that cannot be written");
    zbc::test::XSession x;
    ASSERT_TRUE(x.connected());
    zbc::test::ChildProcess child(launch);
    ASSERT_TRUE(child.started());
    EXPECT_TRUE(child.wait_for_output("Failed to write to the save file.", hang_limit)) << child.output();
    EXPECT_NE(x.wait_for_window("Zorvane Blokko Crucibles", child.pid(), hang_limit), 0u)
        << "no error box\n" << child.output();
    const auto sent = std::chrono::steady_clock::now();
    kill(child.pid(), SIGTERM);
    const testing::AssertionResult ended = ends_soon_with(child, 0, "the SIGTERM");
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    std::printf("[ timing ] the save's error box: ended %lld ms after the SIGTERM\n", (long long)took.count());
    EXPECT_TRUE(ended);
}

// A quit signal to the whole process group, as a terminal's Ctrl+C sends it,
// reaches the box's process as well as the program. The box's process just
// ends; the program alone makes the quit: a fatal error's exit line once and
// that error's status, or, for a box that ends nothing, a quit with status 0.
// So it is with signals sent back to back (tools/run.sh sends a second SIGINT
// on every Ctrl+C), which the program's threads take at the same time.
struct GroupSignalCase {
    const char* name;
    int signal;
    bool fatal;
    int times = 1;
};

TEST(ProgramErrorBox, AQuitSignalToTheProcessGroupEndsTheProgramOnceWhileABoxIsUp) {
    if (box_process_may_hang) {
        GTEST_SKIP() << box_under_address_sanitizer;
    }
    const GroupSignalCase cases[] = {
        {"SIGINT, a fatal error's box", SIGINT, true},
        {"SIGTERM, a fatal error's box", SIGTERM, true},
        {"SIGINT, the save's box", SIGINT, false},
        {"SIGINT three times, a fatal error's box", SIGINT, true, 3},
        {"SIGHUP, a fatal error's box", SIGHUP, true},
    };
    zbc::test::XSession x;
    ASSERT_TRUE(x.connected());
    for (const GroupSignalCase& c : cases) {
        SCOPED_TRACE(c.name);
        zbc::test::TempDir folder;
        const std::filesystem::path data = folder / "data";
        const std::filesystem::path rom_path = prepare_synthetic_rom(folder, data);
        zbc::test::ChildLaunch launch = launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
        launch.own_process_group = true;
        std::string text = "Failed to write to the save file.";
        if (c.fatal) {
            text = write_a_mod_that_fails_to_activate(data, rom_path);
        } else {
            std::filesystem::create_directories(data / "saves" / "zbc.n64.us.1.0.bin.temp");
            launch.set_environment.emplace_back("ZBC_SMOKE_SAVE", "a save that cannot be written");
        }
        zbc::test::ChildProcess child(launch);
        ASSERT_TRUE(child.started());
        // A failed wait ends the test: each case waits up to the hang guard.
        ASSERT_TRUE(child.wait_for_output(text, hang_limit)) << child.output();
        // The box's own process, which the group signal reaches too.
        ASSERT_TRUE(zbc::test::eventually([&] { return !zbc::test::child_processes_of(child.pid()).empty(); },
                                          10ms))
            << "no process for the box\n" << child.output();
        ASSERT_NE(x.wait_for_window("Zorvane Blokko Crucibles", child.pid(), hang_limit), 0u)
            << "no error box\n" << child.output();
        for (int time = 0; time < c.times; time++) {
            kill(-child.pid(), c.signal);
        }
        ASSERT_TRUE(ends_soon_with(child, c.fatal ? 1 : 0, std::string("the ") + c.name));
        const std::string output = child.output();
        const std::string exit_line =
            c.fatal ? "Exiting with exit status '1'. Function activate_mods, at file " : "Exiting with exit status";
        EXPECT_EQ(occurrences(output, exit_line), c.fatal ? 1u : 0u) << output;
    }
}

// Errors reported at once by threads that the quit waits for (as it waits
// for the save thread), each with its box: a SIGTERM closes every box that is
// up, a box still waiting for its turn (four are up at most) never shows, and
// the program ends with status 0. The limit only guards against a hang.
TEST(ProgramErrorBox, SigtermClosesEveryBoxThatIsUpAndTheProgramEnds) {
    if (box_process_may_hang) {
        GTEST_SKIP() << box_under_address_sanitizer;
    }
    struct Case {
        const char* name;
        int errors;
        size_t boxes_up;
    };
    const Case cases[] = {
        {"two boxes up", 2, 2},
        {"four boxes up and a fifth waiting", 5, 4},
    };
    zbc::test::XSession x;
    ASSERT_TRUE(x.connected());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zbc::test::TempDir folder;
        const std::filesystem::path rom_path = prepare_synthetic_rom(folder, folder / "data");
        zbc::test::ChildLaunch launch = launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
        launch.set_environment.emplace_back("ZBC_SMOKE_ERRORS", std::to_string(c.errors));
        zbc::test::ChildProcess child(launch);
        ASSERT_TRUE(child.started());
        // A failed wait ends the test: each case waits up to the hang guard.
        for (int error = 1; error <= c.errors; error++) {
            ASSERT_TRUE(child.wait_for_output(
                "[smoke] error " + std::to_string(error) + " of " + std::to_string(c.errors), hang_limit))
                << child.output();
        }
        // Each box up is a process of its own.
        ASSERT_TRUE(zbc::test::eventually(
            [&] { return zbc::test::child_processes_of(child.pid()).size() >= c.boxes_up; }, 10ms))
            << child.output();
        ASSERT_NE(x.wait_for_window("Zorvane Blokko Crucibles", child.pid(), hang_limit), 0u)
            << "no error box\n" << child.output();
        kill(child.pid(), SIGTERM);
        ASSERT_TRUE(ends_soon_with(child, 0, "the SIGTERM"));
    }
}

// Closing the game window while a box is up is a quit, as a quit signal is:
// a box that ends nothing, held by a thread the quit waits for (the save
// thread), is closed and the program quits with status 0; a fatal error's
// box ends the program with that error's status and its exit line once,
// waiting for no thread. The limits only guard against a hang.
TEST(ProgramErrorBox, ClosingTheGameWindowWhileABoxIsUpIsAQuit) {
    if (box_process_may_hang) {
        GTEST_SKIP() << box_under_address_sanitizer;
    }
    struct Case {
        const char* name;
        // Makes the box come; returns the start of its text.
        std::function<std::string(const std::filesystem::path& data, const std::filesystem::path& rom,
                                  zbc::test::ChildLaunch& launch)>
            make_the_box_come;
        // The function a fatal error's exit line names; null for a box that
        // ends nothing.
        const char* fatal_function;
    };
    const Case cases[] = {
        {"a mod that fails to activate, a fatal error's box on the Game Start Thread",
         [](const std::filesystem::path& data, const std::filesystem::path& rom, zbc::test::ChildLaunch&) {
             return write_a_mod_that_fails_to_activate(data, rom);
         },
         "activate_mods"},
        {"a fatal error's box on the main thread, which reads the window's events",
         [](const std::filesystem::path&, const std::filesystem::path&, zbc::test::ChildLaunch& launch) {
             launch.set_environment.emplace_back("ZBC_SMOKE_MAIN_THREAD_ERROR", "1");
             return std::string("[smoke] a fatal error on the main thread");
         },
         "pump_events_then_fail"},
        {"the save's box, which ends nothing, on a thread the quit waits for",
         [](const std::filesystem::path& data, const std::filesystem::path&, zbc::test::ChildLaunch& launch) {
             std::filesystem::create_directories(data / "saves" / "zbc.n64.us.1.0.bin.temp");
             launch.set_environment.emplace_back("ZBC_SMOKE_SAVE", "a save that cannot be written");
             return std::string("Failed to write to the save file.");
         },
         nullptr},
    };
    zbc::test::XSession x;
    ASSERT_TRUE(x.connected());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zbc::test::TempDir folder;
        const std::filesystem::path data = folder / "data";
        const std::filesystem::path rom_path = prepare_synthetic_rom(folder, data);
        zbc::test::ChildLaunch launch = launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
        const std::string text = c.make_the_box_come(data, rom_path, launch);
        zbc::test::ChildProcess child(launch);
        ASSERT_TRUE(child.started());
        const zbc::test::XWindowId window =
            x.wait_for_window("Zorvane Blokko Crucibles - Recompiled", child.pid(), hang_limit);
        ASSERT_NE(window, 0u) << child.output();
        ASSERT_TRUE(child.wait_for_output(text, hang_limit)) << child.output();
        ASSERT_NE(x.wait_for_window("Zorvane Blokko Crucibles", child.pid(), hang_limit), 0u)
            << "no error box\n" << child.output();
        x.request_close(window);
        ASSERT_TRUE(ends_soon_with(child, c.fatal_function != nullptr ? 1 : 0, "the close of the game window"));
        const std::string output = child.output();
        EXPECT_EQ(occurrences(output, "Exiting with exit status"), c.fatal_function != nullptr ? 1u : 0u) << output;
        if (c.fatal_function != nullptr) {
            EXPECT_NE(output.find(std::string("Exiting with exit status '1'. Function ") + c.fatal_function +
                                  ", at file "),
                      std::string::npos)
                << output;
        }
        // The quit waited for no thread that a box held.
        EXPECT_EQ(output.find("did not stop within"), std::string::npos) << output;
    }
}

// The process of a box of the program that is not among those already ended;
// 0 while there is none.
pid_t next_box_process(pid_t program, const std::vector<pid_t>& ended) {
    pid_t box = 0;
    zbc::test::eventually(
        [&] {
            for (const pid_t process : zbc::test::child_processes_of(program)) {
                if (std::find(ended.begin(), ended.end(), process) == ended.end()) {
                    box = process;
                    return true;
                }
            }
            return false;
        },
        10ms);
    return box;
}

// Boxes shown one after another, each gone before the next (here its process
// is ended, which closes it as the user does; X reuses the window ids of
// closed boxes, so the boxes are told apart by their processes), then one
// more than can be up at once: every box that went gave its place back, so a
// SIGTERM closes the last box as it closes any and the program ends with
// status 0. (A place kept by a box that went would leave the last one
// without a place: the quit could not close it, and would kill the process
// ids of the boxes that went, which other processes may have by then.) The
// limits of the waits for the boxes only guard against a hang.
TEST(ProgramErrorBox, AfterBoxesClosedOneAfterAnotherASigtermStillClosesTheNext) {
    if (box_process_may_hang) {
        GTEST_SKIP() << box_under_address_sanitizer;
    }
    constexpr int errors = 5;
    zbc::test::XSession x;
    ASSERT_TRUE(x.connected());
    zbc::test::TempDir folder;
    const std::filesystem::path rom_path = prepare_synthetic_rom(folder, folder / "data");
    zbc::test::ChildLaunch launch = launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
    launch.set_environment.emplace_back("ZBC_SMOKE_ERRORS_IN_TURN", std::to_string(errors));
    zbc::test::ChildProcess child(launch);
    ASSERT_TRUE(child.started());
    std::vector<pid_t> ended;
    for (int error = 1; error <= errors; error++) {
        ASSERT_TRUE(child.wait_for_output(
            "[smoke] error " + std::to_string(error) + " of " + std::to_string(errors), hang_limit))
            << child.output();
        const pid_t box = next_box_process(child.pid(), ended);
        ASSERT_NE(box, 0) << "no process for the box of error " << error << "\n" << child.output();
        if (error < errors) {
            kill(box, SIGKILL);
            ended.push_back(box);
        }
    }
    ASSERT_NE(x.wait_for_window("Zorvane Blokko Crucibles", child.pid(), hang_limit), 0u)
        << "no error box\n" << child.output();
    kill(child.pid(), SIGTERM);
    ASSERT_TRUE(ends_soon_with(child, 0, "the SIGTERM"));
}

// Under a file-size limit (ulimit -f) far below the renderer's need on the
// CPU driver, the program ends at once with the limit's line, before it
// writes anything: no copy of the ROM and no temporary file is left in the
// data folder, and the limit's signal kills nothing (the program starts here
// with the signal's default action).
TEST(ProgramStartupFailure, AFileSizeLimitFarBelowTheRenderersNeedEndsTheStartBeforeAnyWrite) {
    zbc::test::TempDir folder;
    const std::filesystem::path data = folder / "data";
    const std::filesystem::path rom_path = prepare_synthetic_rom(folder, data);
    std::signal(SIGXFSZ, SIG_DFL);
    // The shell keeps its pid for the program: 64 blocks of 512 bytes, far
    // less than the image.
    zbc::test::ChildProcess child(launch_of(
        "/bin/sh", {"-c", "ulimit -f 64 && exec \"$0\" \"$@\"", ZBC_SMOKE_PROGRAM_PATH, rom_path.string()},
        folder.path()));
    ASSERT_TRUE(child.started());
    EXPECT_TRUE(ends_soon_with(child, 1, "its start under the limit"));
    const std::string output = child.output();
    EXPECT_EQ(output, "The file-size limit (ulimit -f) is 32 KiB, and the renderer needs 655388 KiB of device memory, "
                      "which the CPU Vulkan driver keeps in one file. Raise the limit (ulimit -f unlimited) and start "
                      "again.\n");
    std::vector<std::string> left;
    std::filesystem::create_directories(data);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(left.empty()) << "left in the data folder: " << ::testing::PrintToString(left);
}

// A mods folder entry named with a terminal's control sequence, whose
// manifest is not JSON: the program's lines name it with its control bytes
// escaped, so the terminal shows the name rather than clearing itself, and
// the failure has no detail to show.
TEST(ProgramSmoke, AModFolderNamedWithAControlSequenceIsNamedEscaped) {
    zbc::test::TempDir folder;
    const std::filesystem::path data = folder / "data";
    const std::filesystem::path mods = data / "mods";
    std::filesystem::create_directories(mods);
    zbc::test::write_mod_folder(mods / "bad\x1b[2Jdir", {{"mod.json", "not JSON"}});
    zbc::test::write_file(mods / "notes\x1b[2J.txt", "not a mod");
    SmokeRun run = boot_synthetic_rom(folder, data);
    EXPECT_TRUE(run.ticked) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    for (const std::string& line :
         {std::string("Opening mod bad\\x1b[2Jdir\n"), std::string("Skipping non-mod notes\\x1b[2J.txt\n"),
          "Error opening mod " + mods.string() + "/bad\\x1b[2Jdir: Failed to parse mod's mod.json\n"}) {
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
    }
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
}

// Every file in the folder and below it, by path, with its size and a hash
// of its contents (short enough to read in a failure).
std::map<std::string, std::string> files_below(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            const std::vector<uint8_t> bytes = zbc::test::read_file(entry.path());
            files[entry.path().string()] = std::to_string(bytes.size()) + " bytes, hash " +
                                           std::to_string(std::hash<std::string>{}({bytes.begin(), bytes.end()}));
        }
    }
    return files;
}

// A second copy started on a data folder that a copy plays with ends at once
// with its line and status 1, before it touches any file there, not even the
// temporary files of the first copy's writes in flight; the first plays on
// and ends as a quit ends it.
TEST(ProgramDataFolder, ASecondCopyOnAFolderInUseSaysSoAndEndsWithStatus1TouchingNothing) {
    zbc::test::TempDir folder;
    const std::filesystem::path data = folder / "data";
    const std::filesystem::path rom_path = prepare_synthetic_rom(folder, data);
    zbc::test::ChildLaunch first_launch = launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
    const std::string first_save = "the first copy's save";
    first_launch.set_environment.emplace_back("ZBC_SMOKE_SAVE", first_save);
    zbc::test::ChildProcess first{first_launch};
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(first.wait_for_output("[smoke] VI tick\n", hang_limit)) << first.output();
    const std::filesystem::path save = data / "saves" / "zbc.n64.us.1.0.bin";
    ASSERT_TRUE(zbc::test::eventually([&] {
        const std::vector<uint8_t> bytes = zbc::test::read_file(save);
        return bytes.size() == 131072u && std::equal(first_save.begin(), first_save.end(), bytes.begin());
    })) << first.output();
    // The first copy writes the mods state once its game has started; a
    // slow start (under the sanitizers) may come to it only now.
    ASSERT_TRUE(zbc::test::eventually([&] { return std::filesystem::exists(data / "mods.json"); })) << first.output();
    for (const std::string in_flight : {"zbc.n64.us.1.0.z64.temp", "mods.json.temp", "saves/zbc.n64.us.1.0.bin.temp"}) {
        zbc::test::write_file(data / in_flight, "a write of the first copy in flight");
    }
    // The first copy is held still while the second runs, so that whatever
    // changes in the folder is the second's doing.
    ASSERT_EQ(kill(first.pid(), SIGSTOP), 0);
    const std::map<std::string, std::string> before = files_below(data);

    zbc::test::ChildProcess second(launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path()));
    ASSERT_TRUE(second.started());
    // The refusal comes within about a second; a copy that waits for the
    // lock, or plays, fails here rather than at the hang guard.
    EXPECT_TRUE(ends_soon_with(second, 1, "its start, since another copy holds the folder"));
    EXPECT_EQ(second.output(), "Zorvane Blokko Crucibles is already running with the data folder " + data.string() +
                                   ". Close that copy first, or give this one a data folder of its own with "
                                   "ZBC_DATA_DIR.\n");
    EXPECT_EQ(files_below(data), before);
    ASSERT_EQ(kill(first.pid(), SIGCONT), 0);

    EXPECT_TRUE(first.running()) << first.output();
    kill(first.pid(), SIGINT);
    EXPECT_EQ(wait_exit_status(first), 0) << first.output();
    EXPECT_EQ(first.output().find("could not"), std::string::npos) << first.output();
}

// A child that the program forked without exec, as a library forks one to
// run a helper (which on a busy machine may not have run yet when the
// program ends), keeps every descriptor of the program's and outlives it:
// the next start on the same data folder plays all the same while the child
// still lives.
TEST(ProgramDataFolder, AChildTheProgramForkedHoldsNoClaimOnTheFolderOnceTheProgramHasEnded) {
    // The orphaned child becomes this test's, to see and to end.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    zbc::test::TempDir folder;
    const std::filesystem::path rom_path = prepare_synthetic_rom(folder, folder / "data");
    const std::filesystem::path release = folder / "release_the_child";
    zbc::test::ChildLaunch first_launch = launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
    first_launch.set_environment.emplace_back("ZBC_SMOKE_FORK", release.string());
    zbc::test::ChildProcess first{first_launch};
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(first.wait_for_output("[smoke] VI tick\n", hang_limit)) << first.output();
    const std::string forked_line = "[smoke] forked child ";
    const size_t forked_at = first.output().find(forked_line);
    ASSERT_NE(forked_at, std::string::npos) << first.output();
    const pid_t forked = std::stoi(first.output().substr(forked_at + forked_line.size()));
    kill(first.pid(), SIGTERM);
    ASSERT_TRUE(ends_soon_with(first, 0, "the SIGTERM"));
    const auto alive = [forked] { return waitpid(forked, nullptr, WNOHANG) == 0; };
    ASSERT_TRUE(alive());

    zbc::test::ChildProcess second(launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path()));
    ASSERT_TRUE(second.started());
    EXPECT_TRUE(second.wait_for_output("[smoke] VI tick\n", hang_limit)) << second.output();
    EXPECT_TRUE(alive()) << "the child ended before the second start made its claim";
    kill(second.pid(), SIGTERM);
    EXPECT_TRUE(ends_soon_with(second, 0, "the SIGTERM"));
    zbc::test::write_file(release, std::string_view{"end"});
    EXPECT_EQ(waitpid(forked, nullptr, 0), forked);
}

struct FileSizeLimitCase {
    const char* name;
    // prlimit's soft:hard file-size limit.
    const char* limit;
    // The ROM is stored by this start (given as its argument) rather than
    // before it.
    bool first_start;
    bool plays;
    // The limit's line when the start is refused.
    const char* line;
};

// Started under a file-size limit (ulimit -f) with frames drawn on the GPU:
// the CPU Vulkan driver keeps the renderer's device memory in one file, which
// a limit below its need cuts short. The program never dies of a signal:
// under a soft limit it raises the limit before its first write, stores the
// ROM and plays (a quit ends it with status 0), and so it does under a hard
// limit at which the renderer plays; under a hard limit below the renderer's
// need it ends before it writes anything, with one line naming the limit and
// status 1. Measured without the check: a hard limit of 534 MiB died of SIGBUS
// in play. The limit only guards against a hang.
TEST(ProgramStartupFailure, AFileSizeLimitPlaysOrEndsWithItsLineNeverBySignal) {
    const FileSizeLimitCase cases[] = {
        {"a soft limit of 4 MiB on a first start", "--fsize=4194304:unlimited", true, true, nullptr},
        {"a soft limit of 4 MiB with a stored ROM", "--fsize=4194304:unlimited", false, true, nullptr},
        {"a hard limit at the need, 640 MiB", "--fsize=4194304:671117312", true, true, nullptr},
        {"soft and hard limits of 4 MiB", "--fsize=4194304:4194304", true, false,
         "The file-size limit (ulimit -f) is 4096 KiB, and the renderer needs 655388 KiB of device memory, which "
         "the CPU Vulkan driver keeps in one file. Raise the limit (ulimit -f unlimited) and start again.\n"},
        {"a hard limit of 534 MiB", "--fsize=4194304:559939584", false, false,
         "The file-size limit (ulimit -f) is 546816 KiB, and the renderer needs 655388 KiB of device memory, which "
         "the CPU Vulkan driver keeps in one file. Raise the limit (ulimit -f unlimited) and start again.\n"},
    };
    for (const FileSizeLimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        zbc::test::TempDir folder;
        const std::filesystem::path data = folder / "data";
        // An image larger than the soft limit, as a cartridge's is.
        const std::filesystem::path rom_path = prepare_synthetic_rom(folder, data, 0x800000);
        std::vector<std::string> arguments = {c.limit, ZBC_SMOKE_PROGRAM_PATH};
        if (c.first_start) {
            arguments.push_back(rom_path.string());
        } else {
            std::filesystem::create_directories(data);
            std::filesystem::copy_file(rom_path, data / "zbc.n64.us.1.0.z64");
        }
        // prlimit keeps its pid for the program.
        zbc::test::ChildLaunch launch = launch_of("prlimit", arguments, folder.path());
        launch.set_environment.emplace_back("ZBC_SMOKE_DRAW", "1");
        zbc::test::ChildProcess child{launch};
        ASSERT_TRUE(child.started());
        if (c.plays) {
            // Ten lists sent: the renderer's first frames are drawn.
            EXPECT_TRUE(child.wait_for_output("[gfx] send_dl #10:", hang_limit)) << child.output();
            kill(child.pid(), SIGINT);
            const int status = wait_exit_status(child);
            const std::string output = child.output();
            EXPECT_EQ(status, 0) << output;
            EXPECT_EQ(output.find("file-size limit"), std::string::npos) << output;
            EXPECT_EQ(c.first_start, output.find("ROM accepted and stored in") != std::string::npos) << output;
        } else {
            // The refusal comes before anything starts: a program that plays
            // on instead (a wrong device check, a need below the limit) fails
            // here within a minute, not at the hang guard.
            EXPECT_TRUE(ends_soon_with(child, 1, "its start under the limit"));
            EXPECT_EQ(child.output(), c.line);
        }
    }
}

struct EndInPlayCase {
    const char* name;
    // ZBC_SMOKE_END_IN_PLAY: the fault the game makes right after its save.
    const char* fault;
    // prlimit's soft:hard file-size limit, if any.
    const char* limit;
    // The start of the end's line.
    const char* line_start;
};

// A fault that ends the program in play (a thread the system will not start,
// device memory the file-size limit in force refuses) ends it with its line
// and status 1, never by a signal, once the save the game wrote just before
// is in its file, as a quit would have it: ended at once, the save would be
// lost, since the save thread writes a change 10 ms after the last one came.
// The limit only guards against a hang.
TEST(ProgramEndInPlay, WritesTheSaveMadeJustBeforeThenEndsWithItsLine) {
    const EndInPlayCase cases[] = {
        {"a thread that cannot start", "thread", nullptr, "Could not start the program's thread \""},
        {"a refused piece of device memory", "piece", "--fsize=4194304:671117312",
         "The file-size limit (ulimit -f) is 655388 KiB, and the renderer needs "},
    };
    const std::string save = "the save of the moment before the end";
    for (const EndInPlayCase& c : cases) {
        SCOPED_TRACE(c.name);
        zbc::test::TempDir folder;
        const std::filesystem::path data = folder / "data";
        const std::filesystem::path rom_path = prepare_synthetic_rom(folder, data);
        zbc::test::ChildLaunch launch =
            c.limit != nullptr ? launch_of("prlimit", {c.limit, ZBC_SMOKE_PROGRAM_PATH, rom_path.string()}, folder.path())
                               : launch_of(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
        launch.set_environment = {{"ZBC_SMOKE_SAVE", save}, {"ZBC_SMOKE_END_IN_PLAY", c.fault}};
        zbc::test::ChildProcess child{launch};
        ASSERT_TRUE(child.started());
        const int status = wait_exit_status(child);
        const std::string output = child.output();
        EXPECT_EQ(status, 1) << output;
        EXPECT_NE(output.find(c.line_start), std::string::npos) << output;
        EXPECT_EQ(output.find("did not end the program"), std::string::npos) << output;
        const std::vector<uint8_t> saved = zbc::test::read_file(data / "saves" / "zbc.n64.us.1.0.bin");
        EXPECT_TRUE(saved.size() >= save.size() && std::equal(save.begin(), save.end(), saved.begin()))
            << "the save file holds " << saved.size() << " bytes\n" << output;
    }
}

// Under the hard file-size limit at the renderer's need, which the start
// accepts, a window enlarged in play to 6400x3600 does not end the game,
// though the limit has no room for what the renderer would make for it: the
// chain's images (264 MiB) would fit beside what the file holds, the targets
// at that size not (25 times what they take at 720 lines). The window is put
// back to its size, one line says why, once, and the game shows its frames
// on; a size the limit has room for is then taken, and a quit ends the game
// as it ends it. Measured before: the program ended with the limit's line and
// status 1. The limit only guards against a hang.
TEST(ProgramWindow, AWindowEnlargedPastTheFileSizeLimitsRoomIsKeptAtItsSizeAndTheGamePlaysOn) {
    zbc::test::TempDir folder;
    const std::filesystem::path rom_path = prepare_synthetic_rom(folder, folder / "data");
    zbc::test::XSession x;
    ASSERT_TRUE(x.connected());
    zbc::test::ChildLaunch launch = launch_of(
        "prlimit", {"--fsize=4194304:671117312", ZBC_SMOKE_PROGRAM_PATH, rom_path.string()}, folder.path());
    launch.set_environment.emplace_back("ZBC_SMOKE_DRAW", "1");
    zbc::test::ChildProcess child{launch};
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_for_output("[gfx] send_dl #10:", hang_limit)) << child.output();
    const zbc::test::XWindowId window =
        x.wait_for_window("Zorvane Blokko Crucibles - Recompiled", child.pid(), hang_limit);
    ASSERT_NE(window, 0u) << child.output();
    const std::optional<zbc::test::XWindowGeometry> before = x.geometry(window);
    ASSERT_TRUE(before.has_value());
    const auto window_becomes = [&](int width, int height) {
        std::optional<zbc::test::XWindowGeometry> now;
        const bool became = zbc::test::eventually([&] {
            now = x.geometry(window);
            return now && now->width == width && now->height == height;
        });
        return became ? testing::AssertionSuccess()
                      : testing::AssertionFailure()
                            << "the window is " << (now ? std::to_string(now->width) + "x" + std::to_string(now->height)
                                                        : std::string("gone"));
    };

    x.resize(window, 6400, 3600);
    const std::string line_start = "The window was resized to 6400x3600, for which the renderer needs ";
    ASSERT_TRUE(child.wait_for_output(line_start, hang_limit)) << child.output();
    EXPECT_TRUE(window_becomes(before->width, before->height));
    EXPECT_GE(x.wait_for_damage(window, 3, hang_limit), 3);
    x.resize(window, 1280, 960);
    EXPECT_GE(x.wait_for_damage(window, 3, hang_limit), 3);
    EXPECT_TRUE(window_becomes(1280, 960));
    EXPECT_TRUE(child.running()) << child.output();

    kill(child.pid(), SIGINT);
    const int status = wait_exit_status(child);
    const std::string output = child.output();
    EXPECT_EQ(status, 0) << output;
    const size_t line = output.find(line_start);
    ASSERT_NE(line, std::string::npos) << output;
    EXPECT_NE(output.find("KiB of device memory, which the CPU Vulkan driver keeps in one file, but the file-size "
                          "limit (ulimit -f) is 655388 KiB: the window is kept at " +
                              std::to_string(before->width) + "x" + std::to_string(before->height) +
                              ". Raise the limit (ulimit -f unlimited) and start again to make it larger.\n",
                          line),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("The window was resized", line + 1), std::string::npos) << output;
    EXPECT_EQ(output.find("start again.\n"), std::string::npos) << output;
}

struct AddressSpaceLimitCase {
    const char* name;
    // prlimit's soft:hard address-space limit.
    const char* limit;
    bool plays;
    // The hard limit in KiB, as the refusal names it.
    const char* limit_kib;
};

// Whether the output is the address-space limit's one line, naming the
// limit (the need depends on the processors the machine has).
testing::AssertionResult is_the_address_space_line(const std::string& output, const std::string& limit_kib) {
    const std::string start = "The address-space limit (ulimit -v) is " + limit_kib + " KiB, and the program needs ";
    const std::string end = " KiB of address space: 4 GiB for the game's memory, the rest for the renderer and its "
                            "Vulkan driver. Raise the limit (ulimit -v unlimited) and start again.\n";
    const bool framed = output.size() > start.size() + end.size() && output.starts_with(start) &&
                        output.ends_with(end);
    const std::string need = framed ? output.substr(start.size(), output.size() - start.size() - end.size()) : "";
    if (need.empty() || !std::all_of(need.begin(), need.end(), [](char c) { return std::isdigit(c) != 0; }) ||
        std::stoull(need) <= std::stoull(limit_kib)) {
        return testing::AssertionFailure() << "not the line of the address-space limit " << limit_kib
                                           << " KiB and a need above it:\n"
                                           << output;
    }
    return testing::AssertionSuccess();
}

// Started under a limit on its address space (ulimit -v) with frames drawn
// on the GPU, the program never dies of a signal: under a soft limit it
// raises the limit and plays (a quit ends it with status 0); under a hard
// limit below its need it ends at once, before any of its threads starts,
// with one line naming the limit and the need, and status 1. Measured
// without the check: 4.5 to 6.5 GiB ended by SIGABRT (a renderer's thread
// that could not start), 7 to 8 GiB by SIGSEGV in the CPU Vulkan driver, 64
// MiB and 3 GiB with a line about the memory that could not be had. The
// limit only guards against a hang.
TEST(ProgramStartupFailure, AnAddressSpaceLimitPlaysOrEndsWithItsLineNeverBySignal) {
#if ZBC_TEST_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer maps terabytes of shadow memory, which no address-space limit lets the "
                    "program start with";
#endif
    const AddressSpaceLimitCase cases[] = {
        {"a soft limit of 4.5 GiB", "--as=4831838208:unlimited", true, nullptr},
        {"a hard limit of 64 MiB", "--as=67108864", false, "65536"},
        {"a hard limit of 3 GiB", "--as=3221225472", false, "3145728"},
        {"a hard limit of 4.5 GiB", "--as=4831838208", false, "4718592"},
        {"a hard limit of 7.5 GiB", "--as=8053063680", false, "7864320"},
    };
    for (const AddressSpaceLimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        zbc::test::TempDir folder;
        const std::filesystem::path rom_path = prepare_synthetic_rom(folder, folder / "data");
        // prlimit keeps its pid for the program.
        zbc::test::ChildLaunch launch =
            launch_of("prlimit", {c.limit, ZBC_SMOKE_PROGRAM_PATH, rom_path.string()}, folder.path());
        launch.set_environment.emplace_back("ZBC_SMOKE_DRAW", "1");
        zbc::test::ChildProcess child{launch};
        ASSERT_TRUE(child.started());
        if (c.plays) {
            // Ten lists sent: the renderer's first frames are drawn.
            EXPECT_TRUE(child.wait_for_output("[gfx] send_dl #10:", hang_limit)) << child.output();
            kill(child.pid(), SIGINT);
            EXPECT_EQ(wait_exit_status(child), 0) << child.output();
            EXPECT_EQ(child.output().find("address-space limit"), std::string::npos) << child.output();
        } else {
            // A program that plays on instead, or hangs, fails here within a
            // minute, not at the hang guard.
            EXPECT_TRUE(ends_soon_with(child, 1, "its start under the limit"));
            EXPECT_TRUE(is_the_address_space_line(child.output(), c.limit_kib));
        }
    }
}

} // namespace
