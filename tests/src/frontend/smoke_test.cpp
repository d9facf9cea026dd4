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

#include "mod_package.h"
#include "rom_builder.h"
#include "temp_dir.h"

// Xlib's macros (None, Bool, ...) clash with names of the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <stb/stb_image_write.h>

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

// Sets up the synthetic ROM and the smoke build's environment in folder.
std::filesystem::path prepare_synthetic_rom(const zbc::test::TempDir& folder, const std::filesystem::path& data) {
    zbc::test::RomBuilder rom{0x120000, 3};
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

// SIGTERM, as a session's end or a service manager sends it, ends the program
// the way a quit does: status 0, and what the game wrote to its save is in the
// save file. The limits of read_until only guard against a hang.
TEST(ProgramSmoke, SigtermEndsTheProgramAsAQuitDoesAndTheSaveReachesItsFile) {
    zbc::test::TempDir folder;
    const std::filesystem::path data = folder / "data";
    const std::filesystem::path rom_path = prepare_synthetic_rom(folder, data);
    setenv("ZBC_SMOKE_SAVE", "saved before SIGTERM", 1);
    Child child = spawn_program(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
    unsetenv("ZBC_SMOKE_SAVE");
    ASSERT_GT(child.pid, 0);
    std::string output;
    EXPECT_TRUE(read_until(child.output, "[smoke] VI tick\n", output)) << output;
    kill(child.pid, SIGTERM);
    // The stream ends with the process; a program still running after the
    // guard's two minutes is ended so that the test reports instead of hanging.
    read_until(child.output, "<end>", output);
    siginfo_t ended{};
    if (waitid(P_PID, (id_t)child.pid, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == 0) {
        kill(child.pid, SIGKILL);
    }
    const int status = wait_exit_status(child.pid);
    close(child.output);
    EXPECT_EQ(status, 0) << output;
    const std::vector<uint8_t> save = zbc::test::read_file(data / "saves" / "zbc.n64.us.1.0.bin");
    ASSERT_EQ(save.size(), 131072u) << output;
    EXPECT_EQ(std::string(save.begin(), save.begin() + 20), "saved before SIGTERM");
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
                                   ": Mod is an invalid zip file ()\n";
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

    Child child = spawn_program(ZBC_MOD_PROGRAM_PATH, {rom_path.string()}, folder.path());
    ASSERT_GT(child.pid, 0);
    std::string output;
    const bool reported = read_until(child.output, "[mod program] done\n", output);
    kill(child.pid, SIGINT);
    read_until(child.output, "<end>", output);
    const int status = wait_exit_status(child.pid);
    close(child.output);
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

// Other tests open windows of the same titles on the same X server and
// close them at any moment: a request about a window that has just gone
// (BadWindow) gives no result instead of ending the test process, as Xlib's
// own handler would.
int ignore_vanished_windows(Display*, XErrorEvent*) {
    return 0;
}

// The process that owns a top-level window, as the window manager protocol
// records it; 0 when the window does not say.
pid_t window_pid(Display* display, Window window) {
    Atom property = XInternAtom(display, "_NET_WM_PID", True);
    if (property == None) {
        return 0;
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &items, &remaining,
                           &data) == Success &&
        data != nullptr) {
        if (format == 32 && items == 1) {
            pid = pid_t(*reinterpret_cast<unsigned long*>(data));
        }
        XFree(data);
    }
    return pid;
}

// The top-level window of the process pid with this exact title; 0 while
// there is none. A window that names no process (SDL's message box) is
// taken by its title alone.
Window find_window(Display* display, const std::string& title, pid_t pid) {
    XSetErrorHandler(ignore_vanished_windows);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
        return 0;
    }
    for (unsigned int i = 0; i < count && found == 0; i++) {
        // Read as bytes: SDL's error box stores its title as UTF-8 text,
        // which XFetchName refuses.
        XTextProperty name{};
        if (XGetWMName(display, children[i], &name) != 0 && name.value != nullptr) {
            pid_t owner = 0;
            if (title == std::string(reinterpret_cast<const char*>(name.value), name.nitems) &&
                ((owner = window_pid(display, children[i])) == pid || owner == 0)) {
                found = children[i];
            }
            XFree(name.value);
        }
    }
    XFree(children);
    return found;
}

// Waits for the window to appear; the limit only guards against a hang.
Window wait_for_window(Display* display, const std::string& title, pid_t pid) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < give_up) {
        if (Window window = find_window(display, title, pid); window != 0) {
            return window;
        }
        usleep(10000);
    }
    return 0;
}

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    uint32_t pixel(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
};

Screenshot take_screenshot(Display* display, Window window) {
    Screenshot shot;
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        ADD_FAILURE() << "XGetImage failed";
        return shot;
    }
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.rgb.resize(size_t(shot.width) * shot.height * 3);
    for (int y = 0; y < shot.height; y++) {
        for (int x = 0; x < shot.width; x++) {
            const unsigned long value = XGetPixel(image, x, y);
            uint8_t* p = &shot.rgb[(size_t(y) * shot.width + x) * 3];
            p[0] = uint8_t(value >> 16);
            p[1] = uint8_t(value >> 8);
            p[2] = uint8_t(value);
        }
    }
    XDestroyImage(image);
    return shot;
}

// Kept beside the test executable, for a person to look at.
void save_screenshot(const Screenshot& shot, const char* file) {
    EXPECT_NE(stbi_write_png(file, shot.width, shot.height, 3, shot.rgb.data(), shot.width * 3), 0) << file;
}

// Counts the times the window's contents change, until there are count of
// them; the limit only guards against a hang.
int wait_for_damage(Display* display, Window window, int count) {
    int event_base = 0;
    int error_base = 0;
    if (!XDamageQueryExtension(display, &event_base, &error_base)) {
        ADD_FAILURE() << "the X server has no Damage extension";
        return 0;
    }
    Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    int seen = 0;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (seen < count && std::chrono::steady_clock::now() < give_up) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == event_base + XDamageNotify) {
                seen++;
                XDamageSubtract(display, damage, 0, 0);
            }
        }
        XFlush(display);
        usleep(5000);
    }
    XDamageDestroy(display, damage);
    return seen;
}

// The program boots on a synthetic ROM and presents through the renderer
// under the validation layer: the window changes with every framebuffer the
// game shows, what it shows is opaque black (nothing is drawn into those
// framebuffers), the layer reports nothing, and closing the window ends the
// program with status 0.
TEST(ProgramWindow, TheWindowOpensThroughTheRendererAndShowsPresentedFrames) {
    zbc::test::TempDir folder;
    std::filesystem::path rom_path = prepare_synthetic_rom(folder, folder / "data");
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
    Child child = spawn_program(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
    unsetenv("VK_INSTANCE_LAYERS");
    ASSERT_GT(child.pid, 0);
    std::string output;
    EXPECT_TRUE(read_until(child.output, "[smoke] VI tick\n", output)) << output;
    Window window = wait_for_window(display, "Zorvane Blokko Crucibles - Recompiled", child.pid);
    EXPECT_NE(window, 0u);
    if (window != 0) {
        EXPECT_GE(wait_for_damage(display, window, 10), 10);
        Screenshot shot = take_screenshot(display, window);
        save_screenshot(shot, "prism_window.png");
        EXPECT_EQ(shot.width, 960);
        EXPECT_EQ(shot.height, 720);
        if (!shot.rgb.empty()) {
            EXPECT_EQ(shot.pixel(0, 0), 0x000000u);
            EXPECT_EQ(shot.pixel(480, 360), 0x000000u);
            EXPECT_EQ(shot.pixel(959, 719), 0x000000u);
        }
        XEvent close_request{};
        close_request.xclient.type = ClientMessage;
        close_request.xclient.window = window;
        close_request.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        close_request.xclient.format = 32;
        close_request.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        XSendEvent(display, window, False, NoEventMask, &close_request);
        XFlush(display);
    } else {
        kill(child.pid, SIGINT);
    }
    read_until(child.output, "<end>", output);
    EXPECT_EQ(wait_exit_status(child.pid), 0) << output;
    EXPECT_EQ(output.find("Validation"), std::string::npos) << output;
    close(child.output);
    XCloseDisplay(display);
}

// A driver that refuses to start: the renderer cannot create its interface,
// the program says so in its error box and on standard error, and exits with
// 1 once the box is closed (an X server without fonts shows no box).
TEST(ProgramStartupFailure, ADriverThatCannotStartGivesTheErrorBoxTextAndExitOne) {
    zbc::test::TempDir folder;
    std::filesystem::path rom_path = prepare_synthetic_rom(folder, folder / "data");
    const std::filesystem::path manifest = folder / "refusing_driver.json";
    {
        std::FILE* file = std::fopen(manifest.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fprintf(file, "{\"file_format_version\": \"1.0.0\", \"ICD\": {\"library_path\": \"%s\", \"api_version\": \"1.2.0\"}}\n",
                     ZBC_REFUSING_DRIVER_PATH);
        std::fclose(file);
    }
    setenv("VK_ICD_FILENAMES", manifest.c_str(), 1);
    setenv("VK_DRIVER_FILES", manifest.c_str(), 1);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Child child = spawn_program(ZBC_SMOKE_PROGRAM_PATH, {rom_path.string()}, folder.path());
    unsetenv("VK_ICD_FILENAMES");
    unsetenv("VK_DRIVER_FILES");
    ASSERT_GT(child.pid, 0);
    const std::string text = "An error has been encountered on startup: Unable to initialize Vulkan.\n"
                             "Please make sure your GPU drivers and your OS are up to date.\n";
    std::string output;
    EXPECT_TRUE(read_until(child.output, text, output)) << output;
    // The box stays until it is closed; the limit only guards against a hang.
    int status = -1;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (status < 0 && std::chrono::steady_clock::now() < give_up) {
        int raw = 0;
        if (waitpid(child.pid, &raw, WNOHANG) == child.pid) {
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            break;
        }
        if (Window box = find_window(display, "Zorvane Blokko Crucibles", child.pid); box != 0) {
            save_screenshot(take_screenshot(display, box), "prism_startup_error.png");
            XEvent close_request{};
            close_request.xclient.type = ClientMessage;
            close_request.xclient.window = box;
            close_request.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
            close_request.xclient.format = 32;
            close_request.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
            XSendEvent(display, box, False, NoEventMask, &close_request);
            XFlush(display);
        }
        usleep(10000);
    }
    read_until(child.output, "<end>", output);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("Unable to initialize graphics API.\n"), std::string::npos) << output;
    close(child.output);
    XCloseDisplay(display);
}

} // namespace
