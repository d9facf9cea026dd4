// The program as users run it, with a test game in place of the translated
// one: its main thread waits for retrace messages and says when the first
// arrives, then shows its two framebuffers in turn, one at every retrace.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "microcode_prefix.h"
#include "oslayer/errors.h"
#include "oslayer/events.h"
#include "recomp/host_thread.h"
#include "recomp/save_storage.h"
#include "rhi/device_memory_file.h"
#include "test_program.h"

using namespace zbc::test_program;

constexpr uint32_t save_source = 0x80650000;

// What ZBC_SMOKE_DRAW draws with: a task record, a display list, and the
// blocks the renderer takes for the 2D sprite microcode.
constexpr uint32_t draw_task = 0x80660000;
// One list per framebuffer: the renderer may still read one while the next
// frame's is written.
constexpr uint32_t draw_lists[2] = {0x80660100, 0x80660200};
constexpr uint32_t microcode_text = 0x80670000;
constexpr uint32_t microcode_data = 0x80680000;
constexpr uint32_t physical_mask = 0x03FFFFFF;

void write_words(uint8_t* rdram, uint32_t vram, const std::vector<uint8_t>& block) {
    for (size_t i = 0; i + 4 <= block.size(); i += 4) {
        uint32_t word;
        std::memcpy(&word, block.data() + i, 4);
        recomp::guest_write_u32(rdram, vram + (uint32_t)i, word);
    }
}

// A list that fills the whole 320x240 16-bit framebuffer with one colour,
// so that the renderer draws it on the GPU.
void plant_fill_list(uint8_t* rdram, uint32_t list, uint32_t framebuffer, uint32_t colour) {
    const uint32_t words[] = {
        0xE7000000, 0,                                // pipe sync
        0xEF300000, 0,                                // other modes: fill cycle
        0xFF10013F, framebuffer & physical_mask,      // colour image: RGBA 16-bit, 320 wide
        0xED000000, (320 * 4) << 12 | (240 * 4),      // scissor
        0xF7000000, colour << 16 | colour,            // fill colour
        0xF64FC3BC, 0,                                // fill rectangle (0, 0)-(319, 239)
        0xE9000000, 0,                                // full sync
        0xB8000000, 0,                                // end of list
    };
    for (uint32_t i = 0; i < std::size(words); i++) {
        recomp::guest_write_u32(rdram, list + 4 * i, words[i]);
    }
}

void submit_fill(uint8_t* rdram, uint32_t list, uint32_t framebuffer, uint32_t colour) {
    plant_fill_list(rdram, list, framebuffer, colour);
    oslayer::OSTask* task = oslayer::guest_record<oslayer::OSTask>(rdram, draw_task);
    *task = {};
    task->type = oslayer::task_type_graphics;
    task->ucode = microcode_text;
    task->ucode_data = microcode_data;
    task->ucode_data_size = 2048;
    task->data_ptr = list;
    task->data_size = 16 * 8;
    oslayer::osSpTaskStartGo(rdram, draw_task);
}

// Threads of the program's own that each report an error, and which the
// program waits for at its end, as it waits for its save thread.
std::mutex reporting_threads_mutex;
std::vector<std::thread> reporting_threads;

void report_errors_at_once(int count) {
    std::lock_guard lock{reporting_threads_mutex};
    for (int error = 1; error <= count; error++) {
        reporting_threads.emplace_back([error, count] {
            oslayer::report_error("[smoke] error " + std::to_string(error) + " of " + std::to_string(count));
        });
    }
}

// One thread that reports the errors one after the other: each report
// returns once its box is closed.
void report_errors_in_turn(int count) {
    std::lock_guard lock{reporting_threads_mutex};
    reporting_threads.emplace_back([count] {
        for (int error = 1; error <= count; error++) {
            oslayer::report_error("[smoke] error " + std::to_string(error) + " of " + std::to_string(count));
        }
    });
}

// A child forked without exec, as a library forks one to run a helper: it
// keeps every descriptor of the program's, outlives the program, and ends
// once the file named release exists (after a minute at most). Its output
// goes nowhere, so that a test reading the program's sees it end with the
// program.
void fork_a_child_that_outlives_the_program(const char* release) {
    const pid_t program = getpid();
    const pid_t child = fork();
    if (child == 0) {
        const int nowhere = open("/dev/null", O_WRONLY);
        dup2(nowhere, STDOUT_FILENO);
        dup2(nowhere, STDERR_FILENO);
        // Only calls that are safe in the child of a process with threads.
        const timespec ten_ms{0, 10'000'000};
        for (int waited_ms = 0; waited_ms < 60000 && (getppid() == program || access(release, F_OK) != 0);
             waited_ms += 10) {
            nanosleep(&ten_ms, nullptr);
        }
        _exit(0);
    }
    std::printf("[smoke] forked child %d\n", (int)child);
}

// The two faults that end the program in play, made on the game's thread:
// "thread", a thread the system will not start, as under a small
// address-space limit (refused here alone: a limit the whole process met
// would also refuse the threads the driver and SDL start meanwhile, which
// end the process their own way); "piece", device memory the file-size limit
// in force leaves no room for.
void end_in_play(const std::string& fault) {
    if (fault == "thread") {
        recomp::end_for_a_thread_not_started(
            "Smoke Thread", std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)));
    } else if (fault == "piece") {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        Prism::endUnlessTheFileSizeLimitAdmits(limit.rlim_cur + 1);
    }
    std::printf("[smoke] the fault %s did not end the program\n", fault.c_str());
}

// Set once the game has seen its first retrace.
std::atomic<bool> ticked{false};
void (*pump_events)(oslayer::GfxData) = nullptr;

// The main loop's step, with a fatal error of the main thread's own once the
// game has ticked, while the window is up.
void pump_events_then_fail(oslayer::GfxData gfx_data) {
    pump_events(gfx_data);
    if (ticked.load()) {
        oslayer::fatal_error("[smoke] a fatal error on the main thread", __FILE__, __LINE__, "pump_events_then_fail");
    }
}

// With ZBC_SMOKE_MAIN_THREAD_ERROR set, the main thread reports a fatal
// error after the first tick.
bool start_then_wait_for_the_reporting_threads(const recomp::Configuration& given_config) {
    recomp::Configuration config = given_config;
    if (std::getenv("ZBC_SMOKE_MAIN_THREAD_ERROR") != nullptr) {
        pump_events = config.gfx_callbacks.update_gfx;
        config.gfx_callbacks.update_gfx = pump_events_then_fail;
    }
    const bool started = recomp::start(config);
    std::lock_guard lock{reporting_threads_mutex};
    for (std::thread& thread : reporting_threads) {
        thread.join();
    }
    return started;
}

// With ZBC_SMOKE_SAVE set, its text goes into the save at offset 0 after the
// first tick, as an SRAM transfer does; with ZBC_SMOKE_END_IN_PLAY set as
// well, the fault it names ends the program right after. With ZBC_SMOKE_ERRORS set to a
// number, that many threads report an error at once after the first tick;
// with ZBC_SMOKE_ERRORS_IN_TURN, one thread reports that many in turn.
// With ZBC_SMOKE_DRAW set, every frame is drawn by a display list before it
// is shown. With ZBC_SMOKE_FORK set to a path, a child that outlives the
// program is forked after the first tick, until a file exists there.
RECOMP_FUNC void smoke_main_thread(uint8_t* rdram, recomp_context*) {
    listen_to_retraces(rdram);
    wait_for_retrace(rdram);
    if (const char* text = std::getenv("ZBC_SMOKE_SAVE")) {
        const uint32_t count = (uint32_t)std::strlen(text);
        recomp::guest_write_bytes(rdram, save_source, reinterpret_cast<const uint8_t*>(text), count);
        recomp::save_write_rdram(rdram, (gpr)(int64_t)(int32_t)save_source, 0, count);
        if (const char* fault = std::getenv("ZBC_SMOKE_END_IN_PLAY")) {
            end_in_play(fault);
        }
    }
    if (const char* errors = std::getenv("ZBC_SMOKE_ERRORS")) {
        report_errors_at_once(std::atoi(errors));
    }
    if (const char* errors = std::getenv("ZBC_SMOKE_ERRORS_IN_TURN")) {
        report_errors_in_turn(std::atoi(errors));
    }
    if (const char* release = std::getenv("ZBC_SMOKE_FORK")) {
        fork_a_child_that_outlives_the_program(release);
    }
    std::printf("[smoke] VI tick\n");
    std::fflush(stdout);
    ticked.store(true);
    if (std::getenv("ZBC_SMOKE_DRAW") == nullptr) {
        show_frames_forever(rdram);
    }
    const zbc::cartridge::IdentifiedMicrocode microcode = zbc::cartridge::identified_microcode("S2DEX 1.07");
    write_words(rdram, microcode_text, microcode.text);
    write_words(rdram, microcode_data, microcode.data);
    *oslayer::guest_record<oslayer::OSViMode>(rdram, vi_mode) = oslayer::dummy_vi_mode();
    oslayer::osViSetMode(rdram, vi_mode);
    for (uint32_t tick = 0;; tick++) {
        submit_fill(rdram, draw_lists[tick & 1], framebuffers[tick & 1], 0xF801 + (tick & 0x3E));
        oslayer::osViSwapBuffer(framebuffers[tick & 1]);
        wait_for_retrace(rdram);
    }
}

int main(int argc, char** argv) {
    run(argc, argv, game_entry<smoke_main_thread>, start_then_wait_for_the_reporting_threads);
}
