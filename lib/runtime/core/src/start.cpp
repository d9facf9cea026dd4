// recomp::start: from the front end's configuration to a running system and
// back to an orderly end.
#include "recomp/start.h"

#include <concurrentqueue/blockingconcurrentqueue.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "oslayer/errors.h"
#include "oslayer/events.h"
#include "oslayer/message_queues.h"
#include "oslayer/threads.h"
#include "oslayer/time.h"
#include "recomp/command_line.h"
#include "recomp/configuration.h"
#include "recomp/game.h"
#include "recomp/game_start_thread.h"
#include "recomp/guest_memory.h"
#include "recomp/heap.h"
#include "recomp/host_thread.h"
#include "recomp/log_text.h"
#include "recomp/mod_api_exports.h"
#include "recomp/mod_error_text.h"
#include "recomp/mod_hooks.h"
#include "recomp/mods.h"
#include "recomp/rom_import.h"
#include "recomp/rsp_runner.h"
#include "recomp/save_storage.h"
#include "recompiler/instruction_decoder.h"

namespace recomp {

namespace fs = std::filesystem;

namespace {

constexpr int semaphore_spins = 10000;

// How long the end of the program waits for the game's and the renderer's
// threads once the save is on disk. A renderer waiting on the GPU (a pipeline
// the driver still compiles, a fence of a frame that nobody will see) can
// take many seconds on a loaded machine, and a session manager follows its
// SIGTERM with SIGKILL soon after.
constexpr std::chrono::milliseconds shutdown_wait_limit{1000};

moodycamel::LightweightSemaphore& renderer_shutdown_semaphore() {
    // Never destroyed: the Gfx Thread may wait on it while the process exits.
    static auto* semaphore = new moodycamel::LightweightSemaphore{0, semaphore_spins};
    return *semaphore;
}

void create_data_subfolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        // Nothing has started yet, so ending here loses nothing.
        oslayer::fatal_error("Could not create the folder " + log_text(folder.string()) + ": " + error.message(),
                             __FILE__, __LINE__, "prepare_mod_folders");
    }
}

// The folder settings and the state load run before the Game Start Thread
// exists, so they need no lock.
void prepare_mod_folders() {
    Recompiler::configure_instruction_decoder();
    fs::path data_folder = get_config_path();
    create_data_subfolder(data_folder / "mods");
    create_data_subfolder(data_folder / "mod_config");
    mods::mod_context().set_mods_state_path(data_folder / "mods.json");
    mods::mod_context().set_mod_config_directory(data_folder / "mod_config");
}

void scan_mods() {
    std::vector<mods::ModOpenErrorRecord> errors;
    {
        std::lock_guard lock{mods::mod_context_mutex()};
        errors = mods::mod_context().discover_mod_files(get_mods_directory());
    }
    for (const mods::ModOpenErrorRecord& error : errors) {
        std::fputs(mod_open_error_line(error).c_str(), stdout);
    }
    mods::mod_context().load_mods_state();
}

// The thread whose join the end waits on, by its system name: the one a
// stopped end names.
std::atomic<const char*> thread_being_joined{nullptr};

void note_thread_being_joined(const char* thread) {
    thread_being_joined = thread;
}

// The threads the end joins, by the names the system keeps (cut to 15
// bytes), in the order of the joins; threads they start inherit their names,
// so the driver's own helpers of the Gfx Thread and the thread reaper (which
// the Game Start Thread starts) are among them.
constexpr std::string_view joined_thread_names[] = {"Game Start Thre", "Gfx Thread", "VI Thread", "SP Task Thread"};

// The time each of those threads has spent on a processor or waiting for
// one, in nanoseconds, by thread id. One that is waited for may wait on
// another (the Game Start Thread on the renderer's start on the Gfx Thread);
// threads already joined no longer exist.
std::map<std::string, unsigned long long> joined_threads_scheduled_time() {
    std::map<std::string, unsigned long long> times;
    std::error_code error;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm_file(task.path() / "comm");
        std::string name;
        std::getline(comm_file, name);
        if (std::find(std::begin(joined_thread_names), std::end(joined_thread_names), name) ==
            std::end(joined_thread_names)) {
            continue;
        }
        // The time on a processor, then the time runnable in a run queue.
        std::ifstream schedstat_file(task.path() / "schedstat");
        unsigned long long on_processor = 0;
        unsigned long long waiting_for_one = 0;
        if (schedstat_file >> on_processor >> waiting_for_one) {
            times[task.path().filename().string()] = on_processor + waiting_for_one;
        }
    }
    return times;
}

// The most time any one of those threads was running or ready to run between
// two readings; a thread that began between them counts whole.
std::chrono::nanoseconds busiest_thread_between(const std::map<std::string, unsigned long long>& before,
                                                const std::map<std::string, unsigned long long>& after) {
    unsigned long long busiest = 0;
    for (const auto& [thread, time] : after) {
        const auto earlier = before.find(thread);
        busiest = std::max(busiest, earlier == before.end() ? time : time - std::min(time, earlier->second));
    }
    return std::chrono::nanoseconds(busiest);
}

enum class RuntimeThreadsEnd { stopped, at_work, stuck };

// Joins the Game Start Thread, the event threads and the thread reaper on a
// thread of its own, so that the wait for them can end. When they have not
// all ended within the limit they are left running, and the joining thread
// with them: at work when one of them was running or ready to run for most
// of the wait (a CPU driver that makes its programs, slowly on a busy
// machine, works for seconds, and nothing it makes would be shown), stuck
// when they waited on something all along (a GPU that never finishes a
// frame). A thread that is ready to run but finds every processor taken
// counts as at work, so a busy machine, however busy, never turns work into
// a fault; a thread that only wakes now and then to go back to waiting does
// not.
RuntimeThreadsEnd join_runtime_threads_within(std::thread& game_start, std::chrono::milliseconds limit) {
    auto joined = std::make_shared<moodycamel::LightweightSemaphore>(0, semaphore_spins);
    note_thread_being_joined("Game Start Thread");
    std::thread joiner = start_host_thread("Shutdown Join", [joined, game_start = std::move(game_start)]() mutable {
        oslayer::set_native_thread_name("Shutdown Join");
        game_start.join();
        oslayer::join_event_threads(note_thread_being_joined);
        note_thread_being_joined("Thread Reaper");
        oslayer::join_thread_cleaner();
        joined->signal();
    });
    const std::map<std::string, unsigned long long> before = joined_threads_scheduled_time();
    if (!joined->wait(std::chrono::duration_cast<std::chrono::microseconds>(limit).count())) {
        const std::chrono::nanoseconds busiest = busiest_thread_between(before, joined_threads_scheduled_time());
        joiner.detach();
        return busiest >= limit / 2 ? RuntimeThreadsEnd::at_work : RuntimeThreadsEnd::stuck;
    }
    joiner.join();
    return RuntimeThreadsEnd::stopped;
}

// The words users know come first; then what the system refused, why, and
// what in the user's hands can cause it.
std::string guest_memory_failure_text(const GuestMemoryFailure& failure) {
    return std::string("Failed to allocate memory! Could not ") + failure.step + ": " + std::strerror(failure.error) +
           ". " + failure.limit + " can cause this.";
}

void run_main_loop(const oslayer::GfxCallbacks& gfx, oslayer::GfxData gfx_data) {
    while (!is_exit_requested()) {
        oslayer::sleep_milliseconds(1);
        if (gfx.update_gfx != nullptr) {
            gfx.update_gfx(gfx_data);
        }
    }
}

} // namespace

void wait_for_renderer_shutdown() {
    renderer_shutdown_semaphore().wait();
}

void signal_renderer_shutdown() {
    renderer_shutdown_semaphore().signal();
}

namespace {

// Steps 1 to 10 of the start, up to the reservation of guest memory: the
// reservation, or null after the failure was reported. No thread of the
// runtime exists yet, so a failure here ends the start with nothing to stop.
uint8_t* prepare_start(const Configuration& config, oslayer::GfxData& gfx_data, oslayer::WindowHandle& window) {
    set_project_version(config.project_version);
    rescan_stored_roms();

    set_rsp_callbacks(config.rsp_callbacks);
    oslayer::RspCallbacks rsp_callbacks{init_rsp_tables, run_rsp_task};
    oslayer::set_callbacks(rsp_callbacks, config.renderer_callbacks, config.audio_callbacks, config.input_callbacks,
                           config.gfx_callbacks, config.events_callbacks, config.error_callbacks,
                           config.threads_callbacks);

    const oslayer::GfxCallbacks& gfx = config.gfx_callbacks;
    gfx_data = gfx.create_gfx != nullptr ? gfx.create_gfx() : nullptr;
    window = config.window_handle;
    if (window == nullptr && gfx.create_window != nullptr) {
        window = gfx.create_window(gfx_data);
    }
    oslayer::set_message_requeue_flags(config.message_requeue_flags);

    prepare_mod_folders();
    scan_mods();

    end_start_preparations();
    GuestMemoryFailure failure;
    uint8_t* rdram = reserve_guest_memory(&failure);
    if (rdram == nullptr) {
        oslayer::report_error(guest_memory_failure_text(failure));
    }
    return rdram;
}

} // namespace

bool start(const Configuration& config) {
    const oslayer::GfxCallbacks& gfx = config.gfx_callbacks;
    oslayer::GfxData gfx_data = nullptr;
    oslayer::WindowHandle window = nullptr;
    uint8_t* rdram = nullptr;
    // Under a limit on the address space (ulimit -v) the stored ROM's
    // reading, the window or the mods' scan can find no memory first.
    try {
        rdram = prepare_start(config, gfx_data, window);
    } catch (const std::bad_alloc&) {
        end_start_preparations();
        oslayer::report_error(start_out_of_memory_text);
    }
    if (rdram == nullptr) {
        return false;
    }
    install_guest_fault_handler(rdram);
    register_heap_exports();
    mods::register_mod_api_exports();
    mods::register_hook_exports();

    std::thread game_start = start_host_thread("Game Start Thread", game_start_thread, window, rdram);
    handle_command_line(config.argc, config.argv);
    run_main_loop(gfx, gfx_data);

    signal_renderer_shutdown();
    // The save goes first: it is the one thing the end of the program must
    // not lose, and the save thread depends on no other thread to finish.
    join_save_thread();
    const RuntimeThreadsEnd threads_end = join_runtime_threads_within(game_start, shutdown_wait_limit);
    // What the renderer still draws is never shown; the caller ends the
    // process, which takes the threads still running with it. Only a thread
    // stuck in a wait is a fault worth a line.
    if (threads_end == RuntimeThreadsEnd::at_work) {
        return true;
    }
    if (threads_end == RuntimeThreadsEnd::stuck) {
        std::printf("The game's and the renderer's threads did not stop within %lld ms (the %s still runs); "
                    "ending without waiting for them.\n",
                    (long long)shutdown_wait_limit.count(), thread_being_joined.load());
        return true;
    }
    // A save thread that the Game Start Thread started after the join above.
    join_save_thread();

    // Parked guest threads and the detached Timer Thread can still touch guest
    // memory until the process ends; unmapping it under them would crash the
    // exit. The process ends right after this returns and takes the memory
    // with it.
    if (!game_code_started() && !release_guest_memory(rdram)) {
        std::printf("Failed to free rdram\n");
    }
    return true;
}

} // namespace recomp
