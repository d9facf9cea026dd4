// recomp::start: from the front end's configuration to a running system and
// back to an orderly end.
#include "recomp/start.h"

#include <concurrentqueue/blockingconcurrentqueue.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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

moodycamel::LightweightSemaphore& renderer_shutdown_semaphore() {
    // Never destroyed: the Gfx Thread may wait on it while the process exits.
    static auto* semaphore = new moodycamel::LightweightSemaphore{0, semaphore_spins};
    return *semaphore;
}

// The data folder's subfolders the start makes, and what the game goes
// without when one cannot be made.
struct DataSubfolder {
    const char* name;
    const char* without_it;
};
constexpr DataSubfolder data_subfolders[] = {
    {"mods", "the game plays without the mods it would hold"},
    {"mod_config", "the mods' settings are not kept"},
};

// A data folder the user may only read (or a file in a subfolder's place)
// still holds the stored ROM, and the game plays from it as it plays when
// only its files cannot be written: the subfolder is named on one line.
void create_data_subfolder(const fs::path& data_folder, const DataSubfolder& subfolder) {
    const fs::path folder = data_folder / subfolder.name;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "[WARN] Could not create the folder %s: %s; %s.\n", log_text(folder.string()).c_str(),
                     error.message().c_str(), subfolder.without_it);
    }
}

// The folder settings and the state load run before the Game Start Thread
// exists, so they need no lock.
void prepare_mod_folders() {
    Recompiler::configure_instruction_decoder();
    fs::path data_folder = get_config_path();
    for (const DataSubfolder& subfolder : data_subfolders) {
        create_data_subfolder(data_folder, subfolder);
    }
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

// How often the end looks, in the second half of its wait, whether the
// program works.
constexpr std::chrono::milliseconds work_look_interval{10};
// How far down the processes the program started, and theirs, are looked at.
constexpr int started_process_generations = 3;

// A thread's state letter from its stat file: 'R' running or ready to run,
// 'D' in an uninterruptible wait, 'S' asleep in a wait that something else
// must end, and so on.
char thread_state(const fs::path& task) {
    std::ifstream stat_file(task / "stat");
    std::string stat;
    std::getline(stat_file, stat);
    // The name, in parentheses, may hold anything but ends at the last one.
    const size_t name_end = stat.rfind(')');
    return name_end != std::string::npos && name_end + 2 < stat.size() ? stat[name_end + 2] : 'S';
}

// Whether any thread of the process but the ones named by skipped, or of the
// processes it started and theirs down to the given generations, is running,
// ready to run or in an uninterruptible wait (the disk, the kernel's own work
// for it, such as moving it to other processors).
bool process_works(const std::string& process, const std::array<std::string, 2>& skipped, int generations) {
    std::error_code error;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + process + "/task", error)) {
        if (std::find(skipped.begin(), skipped.end(), task.path().filename().string()) != skipped.end()) {
            continue;
        }
        const char state = thread_state(task.path());
        if (state == 'R' || state == 'D') {
            return true;
        }
        if (generations > 0) {
            std::ifstream children(task.path() / "children");
            for (std::string child; children >> child;) {
                if (process_works(child, skipped, generations - 1)) {
                    return true;
                }
            }
        }
    }
    return false;
}

enum class RuntimeThreadsEnd { stopped, at_work, stuck };

// The thread that joins, at the end, the Game Start Thread, the event
// threads and the thread reaper, so that the wait for them can end. It is
// started with the Game Start Thread and sleeps until the end begins: a
// thread started only then could wait long for its first turn on a busy
// machine, and would be taken for work meanwhile.
struct RuntimeThreadsJoin {
    std::shared_ptr<moodycamel::LightweightSemaphore> begin =
        std::make_shared<moodycamel::LightweightSemaphore>(0, semaphore_spins);
    std::shared_ptr<moodycamel::LightweightSemaphore> joined =
        std::make_shared<moodycamel::LightweightSemaphore>(0, semaphore_spins);
    std::shared_ptr<std::atomic<pid_t>> joiner_id = std::make_shared<std::atomic<pid_t>>(0);
    HostThread joiner;

    explicit RuntimeThreadsJoin(HostThread game_start) {
        joiner = start_host_thread("Shutdown Join", [begin = begin, joined = joined, joiner_id = joiner_id,
                                                     game_start = std::move(game_start)]() mutable {
            oslayer::set_native_thread_name("Shutdown Join");
            *joiner_id = gettid();
            begin->wait();
            game_start.join();
            oslayer::join_event_threads(note_thread_being_joined);
            note_thread_being_joined("Thread Reaper");
            oslayer::join_thread_cleaner();
            joined->signal();
        });
    }
};

// Has the joining thread join, and waits for it at most the limit. When the
// threads have not all ended by then they are left running, and the joining
// thread with them: at work when the program worked for at least half of the
// wait's second half, stuck when it rested (a GPU that never finishes a
// frame). A thread the end waits for may wait on any other, or on a program
// it started: the Game Start Thread on the renderer's start, the renderer on
// the Vulkan driver's threads, which on a CPU driver make its programs and
// draw, handing the work from one to the next, for seconds on a busy machine,
// or on a helper program. So the program works whenever any of its threads
// but the two that wait here works, or any thread of a program it started. A
// thread that is ready to run but finds every processor taken, or that waits
// on the disk or on the kernel's own work for it, works: a busy machine,
// however busy, never turns work into a fault, while threads that only wake
// now and then (the audio device's, the driver's presenting ones) are seldom
// found awake. The second half alone decides, for a wait that began with work
// and then rests is a wait for ever.
RuntimeThreadsEnd join_runtime_threads_within(RuntimeThreadsJoin& join, std::chrono::milliseconds limit) {
    note_thread_being_joined("Game Start Thread");
    join.begin->signal();
    const auto joined_within = [&join](std::chrono::nanoseconds time) {
        return join.joined->wait(
            std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(time).count()));
    };
    const auto start = std::chrono::steady_clock::now();
    if (!joined_within(limit / 2)) {
        const std::string self = std::to_string(getpid());
        const std::string caller = std::to_string(gettid());
        const std::string joiner = std::to_string(join.joiner_id->load());
        int looks = 0;
        int working = 0;
        for (auto left = limit - (std::chrono::steady_clock::now() - start);;
             left = limit - (std::chrono::steady_clock::now() - start)) {
            if (joined_within(std::min<std::chrono::nanoseconds>(left, work_look_interval))) {
                join.joiner.join();
                return RuntimeThreadsEnd::stopped;
            }
            looks++;
            working += process_works(self, {caller, joiner}, started_process_generations) ? 1 : 0;
            if (left <= work_look_interval) {
                break;
            }
        }
        join.joiner.detach();
        return working * 2 >= looks ? RuntimeThreadsEnd::at_work : RuntimeThreadsEnd::stuck;
    }
    join.joiner.join();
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

    RuntimeThreadsJoin join{start_host_thread("Game Start Thread", game_start_thread, window, rdram)};
    handle_command_line(config.argc, config.argv);
    run_main_loop(gfx, gfx_data);

    signal_renderer_shutdown();
    // The save goes first: it is the one thing the end of the program must
    // not lose, and the save thread depends on no other thread to finish.
    join_save_thread();
    const RuntimeThreadsEnd threads_end = join_runtime_threads_within(join, shutdown_wait_limit);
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
