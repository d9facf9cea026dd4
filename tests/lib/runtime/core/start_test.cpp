// recomp::start runs the OS layer's threads, which start once per process:
// CTest runs every test of this program in a process of its own.
#include <gmock/gmock.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <mutex>
#include <semaphore>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "address_sanitizer.h"
#include "death.h"
#include "fake_mod_context.h"
#include "guest_call.h"
#include "guest_memory_fixture.h"
#include "hang_guard.h"
#include "mod_package.h"
#include "os_harness.h"
#include "oslayer/errors.h"
#include "oslayer/events.h"
#include "oslayer/guest_records.h"
#include "oslayer/message_queues.h"
#include "oslayer/video_interface.h"
#include "oslayer/threads.h"
#include "oslayer/time.h"
#include "recomp/configuration.h"
#include "recomp/game.h"
#include "recomp/game_start_thread.h"
#include "recomp/heap.h"
#include "recomp/mod_context.h"
#include "recomp/mods_state_file.h"
#include "recomp/rom_image.h"
#include "recomp/rom_import.h"
#include "recomp/save_storage.h"
#include "recomp/sections.h"
#include "recomp/start.h"
#include "rom_builder.h"
#include "temp_dir.h"
#include "test_game.h"

// A slow disk for one file: once a test names it, the first flush of that
// file returns only after longer than the end of the program waits for its
// threads. The executable's definition takes the C library's place for every
// caller, as a slow disk is met in the flush.
// The flushes of one folder are timed as well: once a test names it, the
// time the last flush of it or of a file in it returned is kept.
namespace {
std::string slow_disk_file;
std::string timed_flush_folder;
std::atomic<std::chrono::steady_clock::time_point> last_timed_flush{};
} // namespace

extern "C" int fsync(int fd) {
    static std::atomic<bool> flushed_slowly{false};
    char target[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const bool named = ::readlink(link.c_str(), target, sizeof(target) - 1) > 0;
    if (!slow_disk_file.empty() && named && slow_disk_file == target && !flushed_slowly.exchange(true)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1600));
        std::printf("the slow disk has the save\n");
        std::fflush(stdout);
    }
    const int result = static_cast<int>(syscall(SYS_fsync, fd));
    if (!timed_flush_folder.empty() && named && std::string_view(target).starts_with(timed_flush_folder)) {
        last_timed_flush = std::chrono::steady_clock::now();
    }
    return result;
}

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

using zbc::test::test_game_id;

// The test game's guest program: the entry starts an idle thread, which
// starts the main thread; the main thread waits for a timer message, keeps
// it and asks the program to end with the timer still running.
constexpr uint32_t entry_vram = 0x80000400;
constexpr uint32_t idle_entry_vram = 0x80000440;
constexpr uint32_t main_entry_vram = 0x80000480;
constexpr uint32_t idle_thread = 0x80200000;
constexpr uint32_t main_thread = 0x80200200;
constexpr uint32_t idle_stack_top = 0x80210000;
constexpr uint32_t main_stack_top = 0x80220000;
constexpr uint32_t timer_queue = 0x80230000;
constexpr uint32_t timer_queue_slots = 0x80230020;
constexpr uint32_t timer = 0x80230040;
constexpr uint32_t received_message = 0x80230080;
constexpr uint32_t timer_message = 0x1234;
constexpr uint32_t vi_queue = 0x802300C0;
constexpr uint32_t vi_queue_slots = 0x802300E0;
constexpr uint32_t received_vi_message = 0x80230100;
constexpr uint32_t vi_message = 0x5678;
// A zeroed video-mode record.
constexpr uint32_t vi_mode = 0x80230200;

std::atomic<int> entry_calls{0};
std::atomic<uint8_t*> booted_rdram{nullptr};

RECOMP_FUNC void test_game_entry(uint8_t* rdram, recomp_context*) {
    entry_calls++;
    booted_rdram = rdram;
    oslayer::osCreateThread(rdram, idle_thread, 1, idle_entry_vram, 0, idle_stack_top, 1);
    oslayer::osStartThread(rdram, idle_thread);
}

RECOMP_FUNC void test_idle_thread(uint8_t* rdram, recomp_context*) {
    oslayer::osCreateThread(rdram, main_thread, 3, main_entry_vram, 0, main_stack_top, 10);
    oslayer::osStartThread(rdram, main_thread);
    pause_self(rdram);
}

RECOMP_FUNC void test_main_thread(uint8_t* rdram, recomp_context*) {
    // One retrace message from the VI Thread first; the VI state takes
    // effect once a video mode is set.
    oslayer::osCreateMesgQueue(rdram, vi_queue, vi_queue_slots, 1);
    oslayer::osViSetMode(rdram, vi_mode);
    oslayer::osViSetEvent(vi_queue, vi_message, 1);
    oslayer::osRecvMesg(rdram, vi_queue, received_vi_message, oslayer::OS_MESG_BLOCK);
    oslayer::osCreateMesgQueue(rdram, timer_queue, timer_queue_slots, 1);
    // Periodic: the Timer Thread keeps reading the record until the process
    // ends, after recomp::start has returned.
    oslayer::osSetTimer(rdram, timer, oslayer::duration_to_counts(std::chrono::milliseconds(5)),
                        oslayer::duration_to_counts(std::chrono::milliseconds(1)), timer_queue, timer_message);
    oslayer::osRecvMesg(rdram, timer_queue, received_message, oslayer::OS_MESG_BLOCK);
    recomp::request_exit();
    // Nothing else arrives: the thread stays parked while the program ends.
    oslayer::osRecvMesg(rdram, timer_queue, 0, oslayer::OS_MESG_BLOCK);
}

// What the error box received; errors come from the Game Start Thread.
std::mutex errors_mutex;
std::vector<std::string> error_box;

void show_error(const std::string& text) {
    std::lock_guard lock{errors_mutex};
    error_box.push_back(text);
}

std::vector<std::string> shown_errors() {
    std::lock_guard lock{errors_mutex};
    return error_box;
}

// One step of the main-thread loop, run by the update callback.
std::function<void()> main_loop_step;
int update_calls = 0;

void update_gfx(oslayer::GfxData) {
    update_calls++;
    main_loop_step();
}

int gfx_data_token = 0;
oslayer::GfxData created_gfx_data = nullptr;
std::function<void()> on_create_gfx = [] {};

oslayer::GfxData create_gfx() {
    on_create_gfx();
    return &gfx_data_token;
}

oslayer::WindowHandle create_window(oslayer::GfxData gfx_data) {
    created_gfx_data = gfx_data;
    return nullptr;
}

// Ends the main loop after a wall time no loaded machine reaches: a guard
// for a start that should have ended the program.
std::function<void()> give_up_at_the_hang_guard() {
    return [start = std::chrono::steady_clock::now()] {
        if (std::chrono::steady_clock::now() - start > zbc::test::hang_guard) {
            recomp::request_exit();
        }
    };
}

// The id of this process's thread that named itself so (the system keeps 15
// characters of a name); 0 when there is none.
pid_t host_thread_named(std::string_view name) {
    std::error_code error;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm_file(task.path() / "comm");
        std::string comm;
        if (std::getline(comm_file, comm) && comm == name.substr(0, 15)) {
            return (pid_t)std::stoi(task.path().filename().string());
        }
    }
    return 0;
}

// Whether the thread has ended: gone from the process, or marked by the
// system as exiting, as it is from the moment a join of it can return
// (whatever of its own end the system still does after that).
bool thread_has_ended(pid_t thread) {
    std::ifstream stat_file("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string stat;
    if (!std::getline(stat_file, stat)) {
        return true;
    }
    // After the name: state, parent, group, session, terminal, its group,
    // then the flags.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    long long parent = 0, group = 0, session = 0, terminal = 0, terminal_group = 0;
    unsigned long long flags = 0;
    fields >> state >> parent >> group >> session >> terminal >> terminal_group >> flags;
    constexpr unsigned long long exiting = 0x4;
    return (flags & exiting) != 0;
}

// Sends a graphics task that the renderer never finishes; below.
RECOMP_FUNC void test_held_gpu_entry(uint8_t* rdram, recomp_context*);

class RuntimeStart : public ::testing::Test {
protected:
    RuntimeStart() : mods(zbc::test::install_fake_mod_context()), rom(0x101000 + 0x400, 7) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        zbc::test::remove_all_fakes();
        recomp::reset_section_tables();
        recomp::reset_games();
        recomp::set_config_path(data.path());
        zbc::test::load_test_section(0x1000, entry_vram, 0x100,
                                     {{entry_vram, test_game_entry},
                                      {idle_entry_vram, test_idle_thread},
                                      {main_entry_vram, test_main_thread}});
        rom.header_name("ZBC TEST");
        game.expected_rom_hash = rom.expected_hash();
        game.rom_header_name = "ZBC TEST";
        game.save_type = 5;
        game.entry_vram = entry_vram;
        game.entry_function = test_game_entry;
    }

    void store_rom() { zbc::test::write_file(stored_rom_path(), rom.normalised()); }

    // The game writes its save and asks to end once the renderer has its
    // first display list, which it handles as the script says; returns where
    // the save goes.
    fs::path start_with_the_renderer(const zbc::test::FakeRenderer::Script& script) {
        game.entry_function = test_held_gpu_entry;
        recomp::register_game(game);
        store_rom();
        zbc::test::fake_renderer().script = script;
        main_loop_step = [] {};
        return data / "saves" / (std::string{test_game_id} + ".bin");
    }
    // ... while the renderer holds that display list for ever.
    fs::path start_with_a_renderer_that_never_finishes() {
        zbc::test::FakeRenderer::Script held;
        held.hold_display_lists = true;
        return start_with_the_renderer(held);
    }
    fs::path stored_rom_path() const { return data / (std::string{test_game_id} + ".z64"); }

    // A configuration with the update loop, the error box and these arguments
    // after the program name.
    recomp::Configuration configuration(std::vector<std::string> arguments) {
        arguments_ = {"zbc"};
        arguments_.insert(arguments_.end(), arguments.begin(), arguments.end());
        argv_.clear();
        for (std::string& argument : arguments_) {
            argv_.push_back(argument.data());
        }
        recomp::Configuration config;
        config.argc = (int32_t)argv_.size();
        config.argv = argv_.data();
        config.project_version = {1, 0, 0, "-linux"};
        config.gfx_callbacks = {create_gfx, create_window, update_gfx};
        config.renderer_callbacks = {zbc::test::FakeRenderer::create, nullptr};
        config.error_callbacks = {show_error};
        config.message_requeue_flags = {true, true, true, false, false, false, true};
        return config;
    }

    zbc::test::TempDir data;
    zbc::test::FakeModContext& mods;
    zbc::test::RomBuilder rom;
    recomp::GameRecord game = zbc::test::test_game_record();

private:
    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
};

TEST_F(RuntimeStart, ExitBeforeAnyGameEndsTheGameStartThreadAndStartReturns) {
    recomp::register_game(game);
    // The third path and detail are a folder entry's name and a package's
    // own text: a terminal must not act on them. A failure without a detail
    // has no parentheses.
    mods.open_errors = {{"/data/mods/broken.rmod", 3, "not a zip"},
                        {"/data/mods/other", 7, ""},
                        {"/data/mods/th\x1bird.rmod", 4, "id \x1b[2J\r"}};
    // The quit comes as soon as the Game Start Thread is there, in whatever
    // step of its start it then is.
    pid_t game_start = 0;
    int calls_at_the_quit = 0;
    main_loop_step = [&game_start, &calls_at_the_quit, give_up = give_up_at_the_hang_guard()] {
        game_start = host_thread_named("Game Start Thread");
        if (game_start != 0) {
            calls_at_the_quit = update_calls;
            recomp::request_exit();
        }
        give_up();
    };

    ::testing::internal::CaptureStdout();
    const bool started = recomp::start(configuration({}));
    std::fflush(stdout);
    std::string output = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(started);

    // The end waited for every thread, and said nothing of one left running.
    ASSERT_NE(game_start, 0) << "no thread named itself the Game Start Thread";
    EXPECT_TRUE(thread_has_ended(game_start)) << output;
    EXPECT_THAT(output, Not(HasSubstr("did not stop")));
    EXPECT_THAT(output, HasSubstr("Error opening mod /data/mods/broken.rmod: open error 3 (not a zip)\n"
                                  "Error opening mod /data/mods/other: open error 7\n"
                                  "Error opening mod /data/mods/th\\x1bird.rmod: open error 4 (id \\x1b[2J\\x0d)\n"));
    // The Gfx Thread shut the renderer down once the loop had ended, and
    // recomp::start joined it.
    EXPECT_EQ(zbc::test::fake_renderer().log().shutdowns, 1);
    EXPECT_EQ(update_calls, calls_at_the_quit);
    EXPECT_EQ(created_gfx_data, &gfx_data_token);
    EXPECT_EQ(entry_calls, 0);
    EXPECT_TRUE(recomp::is_game_started());
    EXPECT_EQ(recomp::get_project_version(), (recomp::Version{1, 0, 0, "-linux"}));
    EXPECT_TRUE(fs::is_directory(data / "mods"));
    EXPECT_TRUE(fs::is_directory(data / "mod_config"));
    EXPECT_EQ(mods.mods_state_path, data / "mods.json");
    EXPECT_EQ(mods.mod_config_directory, data / "mod_config");
    EXPECT_EQ(mods.discovered_folders, std::vector<fs::path>{data / "mods"});
    EXPECT_EQ(mods.load_mods_state_calls, 1);
    EXPECT_TRUE(shown_errors().empty());
    // Mods import the host's functions and the hook result getters from "*".
    EXPECT_NE(recomp::find_base_export("recomp_alloc"), nullptr);
    EXPECT_NE(recomp::find_mod_aware_base_export("recomp_get_config_u32"), nullptr);
    EXPECT_NE(recomp::find_base_export("recomp_get_save_file_path"), nullptr);
    EXPECT_NE(recomp::find_base_export("recomphook_get_return_double"), nullptr);
}

// The renderer's start, held until the test lets it go, as a CPU driver
// making its programs on a busy machine holds it for seconds.
std::binary_semaphore renderer_start_released{0};
std::atomic<bool> renderer_starting{false};

std::unique_ptr<oslayer::renderer::RendererContext> create_held_renderer(uint8_t* rdram, oslayer::WindowHandle window,
                                                                         bool developer_mode) {
    renderer_starting = true;
    renderer_start_released.acquire();
    return zbc::test::FakeRenderer::create(rdram, window, developer_mode);
}

// The Game Start Thread waits for the renderer's start, which may outlast
// the end's wait: a quit meanwhile ends it within that wait, so the end names
// the thread that really holds it up (the Gfx Thread, in the renderer's
// start), and no game boots.
TEST_F(RuntimeStart, AQuitWhileTheRendererStartsEndsTheGameStartThreadWithinTheEndsWait) {
    recomp::register_game(game);
    store_rom();
    const auto quit_while_the_renderer_starts = [this] {
        pid_t game_start = 0;
        main_loop_step = [&game_start, give_up = give_up_at_the_hang_guard()] {
            if (renderer_starting && game_start == 0) {
                game_start = host_thread_named("Game Start Thread");
                recomp::request_exit();
            }
            give_up();
        };
        recomp::Configuration config = configuration({"--game", "zbc"});
        config.renderer_callbacks = {create_held_renderer, nullptr};
        ::testing::internal::CaptureStdout();
        (void)recomp::start(config);
        const std::string output = ::testing::internal::GetCapturedStdout();
        std::fprintf(stderr, "%sthe Game Start Thread ended: %d, game entries: %d\n", output.c_str(),
                     game_start != 0 && thread_has_ended(game_start), entry_calls.load());
        renderer_start_released.release();
        // The Gfx Thread still runs: end as the program does.
        oslayer::end_program(0);
    };
    EXPECT_EXIT(quit_while_the_renderer_starts(), ::testing::ExitedWithCode(0),
                "^The game's and the renderer's threads did not stop within 1000 ms \\(the Gfx Thread still runs\\); "
                "ending without waiting for them\\.\nthe Game Start Thread ended: 1, game entries: 0\n$");
}

// The fatal path's text and exit line, wherever they come in the output.
std::string unanchored_fatal_error_pattern(const std::string& text, const std::string& function) {
    return zbc::test::fatal_error_pattern(text, function, "game_start_thread.cpp").substr(1);
}

// Nothing starts a game a second time, so a start that cannot go on ends
// the program with status 1 once the message has been shown.
TEST_F(RuntimeStart, ModActivationErrorsAreReportedTogetherAndEndTheProgram) {
    recomp::register_game(game);
    store_rom();
    mods.opened_mods = {zbc::test::fake_mod_details("mod.a", "Mod A", false)};
    mods.activation.errors = {{"mod.a", 1, ""}, {"mod.b", 5, "missing export"}};
    main_loop_step = give_up_at_the_hang_guard();

    EXPECT_EXIT(
        {
            (void)recomp::start(configuration({"--game", "zbc"}));
            // A start that returns instead of ending: the game was left idle.
            std::exit(entry_calls == 0 ? 3 : 4);
        },
        ::testing::ExitedWithCode(1),
        unanchored_fatal_error_pattern("Error loading mods:\n\n"
                                       "Mod A: load error 1\n"
                                       "mod.b: load error 5 (missing export)\n",
                                       "activate_mods"));
}

// The start records its game mode in the mods' state a moment before the
// activation fails, and the end that follows runs no destructors: the change
// is in the state file all the same, not lost with the save thread's second
// of waiting for more.
TEST_F(RuntimeStart, AFailedModActivationEndsOnlyOnceTheModsStateIsWritten) {
    recomp::register_game(game);
    store_rom();
    const fs::path state_file = data / "mods.json";
    ASSERT_TRUE(recomp::mods::write_mods_state_file(state_file, "an earlier mode", {"needs_absent"}, {}));
    zbc::test::write_mod_folder(
        data / "mods" / "needs_absent",
        {{"mod.json", zbc::test::mod_manifest_text("needs_absent", "zbc", "1.0.0",
                                                   ", \"dependencies\": [\"absent_mod:1.0.0\"]")}});
    main_loop_step = give_up_at_the_hang_guard();
    // The death test runs the test again in a process of its own, whose
    // fixture has another data folder: the first one is named to it.
    setenv("ZBC_TEST_PARENT_DATA", data.path().c_str(), 0);

    EXPECT_EXIT(
        {
            recomp::set_config_path(std::getenv("ZBC_TEST_PARENT_DATA"));
            recomp::mods::replace_mod_context(std::make_unique<recomp::mods::ModContext>());
            recomp::register_game(game);
            (void)recomp::start(configuration({"--game", "zbc"}));
            std::exit(3);
        },
        ::testing::ExitedWithCode(1),
        unanchored_fatal_error_pattern("Error loading mods:\n\nneeds_absent Mod: Missing dependency (absent_mod)\n",
                                       "activate_mods"));

    unsetenv("ZBC_TEST_PARENT_DATA");

    std::string game_mode;
    std::unordered_set<std::string> enabled;
    std::vector<std::string> order;
    ASSERT_TRUE(recomp::mods::read_mods_state_file(state_file, game_mode, enabled, order));
    EXPECT_EQ(game_mode, "");
    EXPECT_EQ(enabled, std::unordered_set<std::string>{"needs_absent"});
}

// A subfolder of the data folder that cannot be made (here a file has its
// name) is named on one line, and the game plays without what it would
// hold. The data folder's name may hold any byte (its default comes from the
// working folder's): the line shows it escaped.
TEST_F(RuntimeStart, ASubfolderThatCannotBeMadeIsNamedOnOneLineAndTheGamePlays) {
    recomp::register_game(game);
    const std::filesystem::path named_data = data / "da\rta";
    std::filesystem::create_directories(named_data);
    recomp::set_config_path(named_data);
    zbc::test::write_file(named_data / (std::string{test_game_id} + ".z64"), rom.normalised());
    for (const char* subfolder : {"mods", "mod_config"}) {
        zbc::test::write_file(named_data / subfolder, std::string_view{"a file where the folder belongs"});
    }
    main_loop_step = [] {};
    EXPECT_EXIT(
        {
            (void)recomp::start(configuration({"--game", "zbc"}));
            std::fprintf(stderr, "entry calls %d\n", entry_calls.load());
            oslayer::end_program(0);
        },
        ::testing::ExitedWithCode(0),
        "^\\[WARN\\] Could not create the folder [^\r]*/da\\\\x0dta/mods: [^\n]+; the game plays without the "
        "mods it would hold\\.\n"
        "\\[WARN\\] Could not create the folder [^\r]*/da\\\\x0dta/mod_config: [^\n]+; the mods' settings are not "
        "kept\\.\n"
        "entry calls 1\n$");
}

// The stored file changes on disk after the start-up check and before the
// boot: the boot must not go on with an image that is not there.
TEST_F(RuntimeStart, StoredRomThatCannotBeLoadedEndsTheProgram) {
    recomp::register_game(game);
    store_rom();
    on_create_gfx = [this] { zbc::test::write_file(stored_rom_path(), std::string_view{"not the game"}); };
    main_loop_step = give_up_at_the_hang_guard();

    EXPECT_EXIT(
        {
            (void)recomp::start(configuration({"--game", "zbc"}));
            std::exit(3);
        },
        ::testing::ExitedWithCode(1),
        unanchored_fatal_error_pattern("Error opening stored ROM! Please restart this program.", "boot_game"));
}

// The start installs the guest fault handler before any game code runs: a bad
// guest pointer in the boot ends the program with the fault's message, not a
// crash.
TEST_F(RuntimeStart, AGuestFaultDuringTheBootEndsTheProgramThroughTheFaultHandler) {
    game.on_init_callback = [](uint8_t* rdram, recomp_context*) {
        // Guest address 0x00000008: inside the reservation, outside guest memory.
        volatile uint32_t word = *reinterpret_cast<volatile uint32_t*>(rdram + 0x80000008ull);
        (void)word;
    };
    recomp::register_game(game);
    store_rom();
    main_loop_step = [] {};
    EXPECT_EXIT((void)recomp::start(configuration({"--game", "zbc"})), ::testing::ExitedWithCode(1),
                "Guest memory fault: read of guest address 0x00000008");
}

// The game's video-mode set-up runs while the boot is under way: a quit there
// comes after the selection was read and before the game's entry.
TEST_F(RuntimeStart, QuitDuringTheBootEndsItWithoutRunningTheGame) {
    game.on_init_callback = [](uint8_t*, recomp_context*) { recomp::request_exit(); };
    recomp::register_game(game);
    store_rom();
    main_loop_step = [] {};

    ASSERT_TRUE(recomp::start(configuration({"--game", "zbc"})));

    EXPECT_EQ(entry_calls, 0);
    EXPECT_TRUE(shown_errors().empty());
}

size_t thread_count() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator{"/proc/self/task"}) {
        count++;
    }
    return count;
}

// Far less address space than the 4 GiB guest reservation needs.
void limit_address_space() {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 1ull << 30;
    setrlimit(RLIMIT_AS, &limit);
}

// Runs the start and ends the process with a line saying what it returned
// and what it left running.
[[noreturn]] void start_and_say_how_it_returned(const recomp::Configuration& config) {
    const bool started = recomp::start(config);
    std::fprintf(stderr, "returned %s: %zu thread(s), %d update(s)\n", started ? "true" : "false", thread_count(),
                 update_calls);
    std::exit(0);
}

TEST_F(RuntimeStart, FailedReservationReturnsAtOnceWithoutStartingThreads) {
#if ZBC_TEST_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer needs the address space this test takes away";
#endif
    recomp::register_game(game);
    main_loop_step = [] { recomp::request_exit(); };
    EXPECT_EXIT(
        {
            limit_address_space();
            start_and_say_how_it_returned(configuration({"--game", "zbc"}));
        },
        ::testing::ExitedWithCode(0),
        zbc::test::exact_message("Failed to allocate memory! Could not reserve 4 GiB of address space for the "
                                 "game's memory: Cannot allocate memory. A limit on the program's address space "
                                 "(ulimit -v) can cause this.\nreturned false: 1 thread(s), 0 update(s)\n"));
}

// No memory for a step before the game's threads exist (the window here):
// the start says so in one line and returns at once, as for the reservation.
TEST_F(RuntimeStart, AFailedAllocationBeforeTheThreadsReturnsAtOnceWithOneLine) {
    recomp::register_game(game);
    on_create_gfx = [] { throw std::bad_alloc(); };
    EXPECT_EXIT(
        {
            start_and_say_how_it_returned(configuration({"--game", "zbc"}));
        },
        ::testing::ExitedWithCode(0),
        zbc::test::exact_message("Failed to allocate memory! The start ran out of memory. A limit on the program's "
                                 "address space (ulimit -v) can cause this.\nreturned false: 1 thread(s), 0 "
                                 "update(s)\n"));
}

// What the start's callbacks saw of its preparations, in order.
std::string preparations_seen;

void note_preparations(const char* where) {
    preparations_seen += std::string(where) + (recomp::start_preparations_running() ? ": preparing\n" : ": over\n");
}

struct PreparationsCase {
    const char* name;
    // Makes the start fail, or not.
    std::function<void()> set_up;
    bool takes_the_address_space;
    std::string seen;
};

// The start's preparations (here SDL's start stands for them) are where a
// quit may end the program at once. They are over before the start reports a
// failure, whose box then decides how the program ends, and before the first
// step of its loop, once threads run that a quit stops in order.
TEST_F(RuntimeStart, ThePreparationsAreOverBeforeAFailureIsReportedAndBeforeTheLoop) {
    const PreparationsCase cases[] = {
        {"a start that runs", [] {}, false, "create_gfx: preparing\nloop: over\n"},
        {"no memory for the window",
         [] {
             on_create_gfx = [] {
                 note_preparations("create_gfx");
                 throw std::bad_alloc();
             };
         },
         false, "create_gfx: preparing\nbox: over\n"},
        {"no address space for the game's memory", limit_address_space, true, "create_gfx: preparing\nbox: over\n"},
    };
    recomp::register_game(game);
    for (const PreparationsCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.takes_the_address_space && ZBC_TEST_ADDRESS_SANITIZER) {
            // The sanitizer needs the address space the case takes away.
            continue;
        }
        on_create_gfx = [] { note_preparations("create_gfx"); };
        main_loop_step = [] {
            note_preparations("loop");
            recomp::request_exit();
        };
        recomp::Configuration config = configuration({});
        config.error_callbacks = {[](const std::string&) { note_preparations("box"); }};
        EXPECT_EXIT(
            {
                c.set_up();
                recomp::begin_start_preparations();
                (void)recomp::start(config);
                std::fputs(preparations_seen.c_str(), stderr);
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), HasSubstr(c.seen));
    }
}

TEST_F(RuntimeStart, SyntheticRomBootsRunsGuestThreadsAndEndsWithStatusZero) {
    recomp::register_game(game);
    store_rom();
    main_loop_step = [] {};
    EXPECT_EXIT(
        {
            (void)recomp::start(configuration({"--game", "zbc"}));
            // Long enough for the periodic timer to fire a few more times.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            uint8_t* rdram = booted_rdram;
            std::fprintf(stderr, "entry calls %d, VI message 0x%X, timer message 0x%X\n", entry_calls.load(),
                         rdram != nullptr ? recomp::guest_read_u32(rdram, received_vi_message) : 0,
                         rdram != nullptr ? recomp::guest_read_u32(rdram, received_message) : 0);
            // Guest threads and the timer still run: end as the program does,
            // without static destructors.
            oslayer::end_program(0);
        },
        ::testing::ExitedWithCode(0), "entry calls 1, VI message 0x5678, timer message 0x1234\n$");
}

// What the game found when its entry ran: the state the boot leaves it.
struct BootedState {
    std::atomic<int32_t> save_type{-1};
    std::atomic<int64_t> heap_offset{-1};
    // Read after recomp::start has joined the Game Start Thread.
    fs::path save_file_path;
};
BootedState booted_state;

RECOMP_FUNC void test_probe_entry(uint8_t* rdram, recomp_context*) {
    booted_state.save_type = recomp::get_save_type();
    recomp::HeapInstance* heap = recomp::recomp_heap_instance(rdram);
    booted_state.heap_offset = heap == nullptr ? -2 : reinterpret_cast<uint8_t*>(heap) - rdram;
    booted_state.save_file_path = recomp::get_save_file_path();
    recomp::request_exit();
}

TEST_F(RuntimeStart, TheGameStartsWithItsSaveTypeItsSaveFileAndTheModHeapAfterTheModCode) {
    game.save_type = 3;
    game.entry_function = test_probe_entry;
    recomp::register_game(game);
    store_rom();
    mods.activation.ram_used = 0x12340;
    main_loop_step = [] {};

    ASSERT_TRUE(recomp::start(configuration({"--game", "zbc"})));

    EXPECT_TRUE(shown_errors().empty());
    EXPECT_EQ(booted_state.save_type, 3);
    EXPECT_EQ(booted_state.heap_offset, 0x81012340 - 0x80000000);
    EXPECT_EQ(booted_state.save_file_path, data / "saves" / (std::string{test_game_id} + ".bin"));
}

// A graphics task that the renderer never finishes, as a GPU that never
// signals its fence: the game wrote its save and quit meanwhile.
constexpr uint32_t held_task = 0x80240000;
constexpr uint32_t held_display_list = 0x80240100;
constexpr std::string_view last_save = "written just before the quit";

// Whether the save file is whole: the last save's bytes, then zeros to the
// save memory's size.
bool holds_the_last_save_alone(const fs::path& save_path) {
    const std::vector<uint8_t> save = zbc::test::read_file(save_path);
    return save.size() == 131072 && std::string(save.begin(), save.begin() + last_save.size()) == last_save &&
           std::all_of(save.begin() + last_save.size(), save.end(), [](uint8_t b) { return b == 0; });
}

// When the test game asked the program to end.
std::atomic<std::chrono::steady_clock::time_point> exit_requested_at{};

RECOMP_FUNC void test_held_gpu_entry(uint8_t* rdram, recomp_context*) {
    oslayer::OSTask* task = oslayer::guest_record<oslayer::OSTask>(rdram, held_task);
    *task = {};
    task->type = oslayer::task_type_graphics;
    task->data_ptr = held_display_list;
    oslayer::osSpTaskStartGo(rdram, held_task);
    zbc::test::fake_renderer().wait_until([](const auto& log) { return log.display_lists.size() == 1; });
    recomp::save_write_bytes(0, std::span{reinterpret_cast<const uint8_t*>(last_save.data()), last_save.size()});
    exit_requested_at = std::chrono::steady_clock::now();
    recomp::request_exit();
}

// How long the end waits for the threads, stated here and not read from the
// program, so that a changed one shows; and how much later than that it may
// end, from the moment the save is on disk and the quit has come: the time
// its last look at the threads and its return take, which on a busy 2-core
// machine is some tens of milliseconds, and stays well below a limit doubled.
constexpr std::chrono::milliseconds end_wait_limit{1000};
constexpr std::chrono::milliseconds end_wait_margin{500};

// Watches, in the process that runs recomp::start, the end's wait from the
// moment it may begin (the quit has come and the save is on disk): when
// recomp::start has not returned within the limit and the margin, it says so
// and ends the process, so that a wait that ignores its limit fails at once
// and with its reason.
class EndWaitWatch {
public:
    EndWaitWatch() {
        watch_ = std::thread([this] {
            std::unique_lock lock{mutex_};
            while (!returned_) {
                const auto begin = wait_begin();
                if (begin == std::chrono::steady_clock::time_point{}) {
                    // Before the quit: the end's wait has not begun.
                    changed_.wait_for(lock, std::chrono::milliseconds(10));
                } else if (std::chrono::steady_clock::now() < begin + end_wait_limit + end_wait_margin) {
                    changed_.wait_until(lock, begin + end_wait_limit + end_wait_margin);
                } else {
                    std::fprintf(stderr, "the end still waits %lld ms after the save and the quit\n",
                                 (long long)(end_wait_limit + end_wait_margin).count());
                    std::_Exit(3);
                }
            }
        });
    }
    ~EndWaitWatch() {
        {
            std::lock_guard lock{mutex_};
            returned_ = true;
        }
        changed_.notify_all();
        watch_.join();
    }
    EndWaitWatch(const EndWaitWatch&) = delete;
    EndWaitWatch& operator=(const EndWaitWatch&) = delete;

    // When the end's wait may begin: the later of the quit and the save's
    // last flush; zero before the quit.
    static std::chrono::steady_clock::time_point wait_begin();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool returned_ = false;
    std::thread watch_;
};

// The end of the program waits for the game's and the renderer's threads for
// 1000 ms at most, and then goes on without them: the save is in its file,
// whole, when recomp::start returns. A thread still running then is named
// only when it is stuck: when nothing it could be waiting on works.
struct UnfinishedFrame {
    const char* name;
    zbc::test::FakeRenderer::Script script;
    // The end's line about threads left running, as a pattern.
    const char* end_line;
    // Whether the threads were still running when the wait ended, and so the
    // end came only after its whole limit.
    bool left_running;
};

std::chrono::steady_clock::time_point EndWaitWatch::wait_begin() {
    const auto quit = exit_requested_at.load();
    return quit == std::chrono::steady_clock::time_point{} ? quit : std::max(quit, last_timed_flush.load());
}

// A renderer that waits for ever on something that never comes (a GPU that
// never signals: a fault, so the end names the thread), one that computes
// for ever or waits for ever on a thread or a program of its own that
// computes (a CPU driver making its programs, slowly on a busy machine, or a
// helper the start runs: no fault, no line), and one whose end takes 0.8 of
// the limit, waiting (it ends in time: no line). Those left running end no
// sooner than the limit; every one ends within the limit and the margin.
TEST_F(RuntimeStart, TheEndWaitsItsLimitForTheThreadsAndNamesOnlyAStuckOne) {
    using Script = zbc::test::FakeRenderer::Script;
    Script waiting;
    waiting.hold_display_lists = true;
    Script computing;
    computing.work_on_display_lists = true;
    Script waiting_on_work;
    waiting_on_work.wait_on_a_helper_at_work = true;
    Script waiting_on_a_program;
    waiting_on_a_program.wait_on_a_program_at_work = true;
    Script ending_late;
    ending_late.shutdown_time = std::chrono::milliseconds(800);
    const UnfinishedFrame cases[] = {
        {"waiting on nothing that works", waiting,
         "The game's and the renderer's threads did not stop within 1000 ms \\(the Gfx Thread still runs\\); "
         "ending without waiting for them\\.\n",
         true},
        {"computing", computing, "", true},
        {"waiting on a thread that computes", waiting_on_work, "", true},
        {"waiting on a program it started that computes", waiting_on_a_program, "", true},
        {"ending at 0.8 of the limit", ending_late, "", false},
    };
    for (const UnfinishedFrame& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path save_path = start_with_the_renderer(c.script);
        EXPECT_EXIT(
            {
                timed_flush_folder = save_path.parent_path().string();
                ::testing::internal::CaptureStdout();
                std::chrono::steady_clock::duration waited{};
                {
                    EndWaitWatch watch;
                    (void)recomp::start(configuration({"--game", "zbc"}));
                    waited = std::chrono::steady_clock::now() - EndWaitWatch::wait_begin();
                }
                const std::string output = ::testing::internal::GetCapturedStdout();
                const bool whole = holds_the_last_save_alone(save_path);
                std::fprintf(stderr, "%ssave whole: %d\n", output.c_str(), whole);
                const long long waited_ms = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
                if (c.left_running && waited < end_wait_limit) {
                    std::fprintf(stderr, "left the threads after %lld ms, before the limit\n", waited_ms);
                }
                if (waited >= end_wait_limit + end_wait_margin) {
                    std::fprintf(stderr, "ended %lld ms after the save and the quit, past the limit and the margin\n",
                                 waited_ms);
                }
                // Threads still run: end as the program does.
                oslayer::end_program(0);
            },
            ::testing::ExitedWithCode(0),
            std::string("Initializing recomp heap at offset 0x[0-9A-F]+ with size 0x[0-9A-F]+\n") + c.end_line +
                "save whole: 1\n$");
    }
}

// The save goes to its file before the end waits for anything else: a save
// write slower than that wait (here a slow disk, which makes the save's
// fsync return only after the wait's limit) is whole before the end gives up
// on the renderer that never finishes, and so before recomp::start returns.
TEST_F(RuntimeStart, ASaveWriteSlowerThanTheWaitForTheOtherThreadsIsWholeBeforeTheEnd) {
    const fs::path save_path = start_with_a_renderer_that_never_finishes();
    EXPECT_EXIT(
        {
            slow_disk_file = save_path.string() + ".temp";
            ::testing::internal::CaptureStdout();
            (void)recomp::start(configuration({"--game", "zbc"}));
            const std::string output = ::testing::internal::GetCapturedStdout();
            const bool whole = holds_the_last_save_alone(save_path);
            std::fprintf(stderr, "%ssave whole at the end: %d\n", output.c_str(), whole);
            oslayer::end_program(0);
        },
        ::testing::ExitedWithCode(0),
        "the slow disk has the save\nThe game's and the renderer's threads did not stop within 1000 ms \\(the Gfx "
        "Thread still runs\\); ending without waiting for them\\.\nsave whole at the end: 1\n$");
}

class BootImage : public zbc::test::GuestTest {
protected:
    ~BootImage() override { recomp::set_rom_contents({}); }

    static void load_rom(const zbc::test::RomBuilder& rom) { recomp::set_rom_contents(rom.normalised()); }

    // The image's bytes from offset, as big-endian words.
    static uint32_t rom_word(const std::vector<uint8_t>& image, size_t offset) {
        return (uint32_t)image[offset] << 24 | (uint32_t)image[offset + 1] << 16 | (uint32_t)image[offset + 2] << 8 |
               image[offset + 3];
    }
};

TEST_F(BootImage, CopiesOneMegabyteOfCodeAndWritesTheBootWords) {
    zbc::test::RomBuilder rom{0x101000 + 0x1000, 9};
    std::vector<uint8_t> image = rom.normalised();
    load_rom(rom);
    zbc::test::load_test_section(0x1000, entry_vram, 0x100, {{entry_vram, test_game_entry}});
    recomp_context ctx{};
    ctx.float_fr_mode = true;

    recomp::boot_game_image(rdram(), &ctx, entry_vram);

    for (uint32_t offset : {0u, 4u, 0x80000u, 0xFFFFCu}) {
        EXPECT_EQ(mem.u32(entry_vram + offset), rom_word(image, 0x1000 + offset)) << "offset " << offset;
    }
    EXPECT_EQ(mem.u32(entry_vram + 0x100000), 0u) << "only one megabyte is copied";
    EXPECT_EQ(mem.u32(0x80000300), 1u);
    EXPECT_EQ(mem.u32(0x80000308), 0xB0000000u);
    EXPECT_EQ(mem.u32(0x8000030C), 0u);
    EXPECT_EQ(mem.u32(0x80000318), 0x00800000u);
    EXPECT_FALSE(ctx.float_fr_mode);
    EXPECT_EQ(ctx.f_odd, &ctx.f0.u32h);
    EXPECT_EQ(find_function_for_vram((int32_t)entry_vram), test_game_entry);
}

RECOMP_FUNC void test_patch_function(uint8_t*, recomp_context*) {}

// Patches replace game functions and bring data of their own: both must be in
// place before the game's first instruction.
TEST_F(BootImage, PatchFunctionsAndPatchDataAreInPlace) {
    zbc::test::RomBuilder rom{0x101000 + 0x1000, 9};
    load_rom(rom);
    zbc::test::load_test_section(0x1000, entry_vram, 0x100, {{entry_vram, test_game_entry}});
    std::vector<recomp::FunctionEntry> patch_functions = {{test_patch_function, 0x20, 4}};
    recomp::SectionEntry patch{0x0, 0x80801000, 0x40, patch_functions.data(), 1, nullptr, 0, 0};
    const uint8_t patch_data[] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5};
    recomp::register_patches(patch_data, sizeof(patch_data), &patch, 1);
    recomp_context ctx{};

    recomp::boot_game_image(rdram(), &ctx, entry_vram);

    EXPECT_EQ(find_function_for_vram((int32_t)0x80801020), test_patch_function);
    EXPECT_EQ(find_function_for_vram((int32_t)entry_vram), test_game_entry);
    EXPECT_EQ(mem.read_be_bytes(0x80801000, sizeof(patch_data)),
              std::vector<uint8_t>(std::begin(patch_data), std::end(patch_data)));
}

TEST_F(BootImage, ShortImageCopiesOnlyWhatItHolds) {
    zbc::test::RomBuilder rom{0x1800, 4};
    std::vector<uint8_t> image = rom.normalised();
    load_rom(rom);
    mem.set_u32(entry_vram + 0x800, 0xDEADBEEF);
    recomp_context ctx{};

    recomp::boot_game_image(rdram(), &ctx, entry_vram);

    EXPECT_EQ(mem.u32(entry_vram + 0x7FC), rom_word(image, 0x17FC));
    EXPECT_EQ(mem.u32(entry_vram + 0x800), 0xDEADBEEFu);
}

} // namespace
