// Runs guest programs on the real OS layer: guest threads on host threads,
// one at a time, with message queues and timers, and null callbacks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "oslayer/callbacks.h"
#include "oslayer/message_queues.h"
#include "oslayer/renderer_context.h"
#include "oslayer/video_interface.h"

namespace zbc::test {

struct GuestProgramOptions {
    // Priority of the first guest thread.
    int32_t priority = 10;
    // A priority-1 thread that idles in pause_self, as the game keeps one, so
    // that a blocking call always finds a thread to run.
    bool idle_thread = true;
};

// The renderer context the harness boots with unless a test registers its own
// create_render_context: it records what the Gfx Thread asks of it and answers
// as its script says. One per process, never destroyed (the Gfx Thread uses it
// until the process ends); set the script before the first run_guest_program.
class FakeRenderer {
public:
    struct Script {
        bool valid = true;
        oslayer::renderer::SetupResult setup_result = oslayer::renderer::SetupResult::success;
        oslayer::renderer::GraphicsApi chosen_api = oslayer::renderer::GraphicsApi::vulkan;
        // What update_config answers.
        bool apply_config = true;
        uint32_t display_refresh_rate = 60;
        float resolution_scale = 1.0f;
        // send_dl records the task, then waits for a release_display_lists
        // before it returns: the task's SP and DP events come only then.
        bool hold_display_lists = false;
        // send_dl records the task, then computes for ever, as a CPU driver
        // that makes its programs does for seconds.
        bool work_on_display_lists = false;
        // send_dl records the task, then waits for a thread of its own (named
        // "Fake Driver") that computes for ever, as the renderer waits on the
        // Vulkan driver's threads.
        bool wait_on_a_helper_at_work = false;
        // ... or for a program it starts that computes for ever, as the
        // start waits for a helper program it runs.
        bool wait_on_a_program_at_work = false;
        // shutdown waits this long, on nothing that works, before it returns.
        std::chrono::milliseconds shutdown_time{0};
    };
    struct Log {
        std::vector<oslayer::OSTask> display_lists;
        std::vector<uint32_t> dummy_framebuffers;
        // The latched registers at each update_screen.
        std::vector<oslayer::ViRegisters> screens;
        std::vector<std::pair<oslayer::renderer::GraphicsConfig, oslayer::renderer::GraphicsConfig>> config_updates;
        int shutdowns = 0;
        bool developer_mode = false;
        // The Gfx Thread waits in a held screen update.
        bool screen_update_held = false;
    };

    Script script;

    // Waits until the log satisfies the condition; false once the hang guard
    // has passed.
    bool wait_until(const std::function<bool(const Log&)>& condition);
    // A copy of the log as it stands.
    Log log();
    // The display lists sent so far: the game's frames, without copying the
    // log.
    size_t display_list_count();

    // Lets that many held display lists (now or later) finish.
    void release_display_lists(int count);
    // From now on the Gfx Thread stops at its next screen update (they come
    // every VI tick) until resumed, so every task queued behind it waits
    // before its SP event; wait_until(screen_update_held) tells it stopped.
    void hold_screen_updates();
    void resume_screen_updates();

    // Called by the fake context on the Gfx Thread.
    void record(const std::function<void(Log&)>& change);
    void wait_for_release();
    void pass_screen_update();

    static std::unique_ptr<oslayer::renderer::RendererContext> create(uint8_t* rdram, oslayer::WindowHandle window,
                                                                      bool developer_mode);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Log log_;
    int releases_ = 0;
    bool hold_screen_updates_ = false;
};

FakeRenderer& fake_renderer();

// The next VI state as each console VI call (osViBlack, osViSwapBuffer, ...)
// left it, in call order, from the first start_vi_call_log of the process on.
// Calls made between two retraces reach the screen together, so the latched
// registers cannot tell their order; this log can.
void start_vi_call_log();
std::vector<oslayer::ViState> vi_call_log();

// The calling host thread plays the Game Start Thread. The OS layer boots
// once per process, at the first run_guest_program: run each test in its own
// process (CTest does). Guest memory is never released, since parked guest
// threads and the Timer Thread may touch it until the process ends.
class OsHarness {
public:
    OsHarness();
    OsHarness(const OsHarness&) = delete;
    OsHarness& operator=(const OsHarness&) = delete;

    uint8_t* rdram() const { return rdram_; }

    // The groups the layer boots with; all null unless a test fills some in
    // before its first run_guest_program, except the renderer's
    // create_render_context, which defaults to the fake renderer.
    struct CallbackGroups {
        oslayer::RspCallbacks rsp{};
        oslayer::renderer::Callbacks renderer{};
        oslayer::AudioCallbacks audio{};
        oslayer::InputCallbacks input{};
        oslayer::EventsCallbacks events{};
        oslayer::ErrorHandlingCallbacks error_handling{};
        oslayer::ThreadsCallbacks threads{};
    };
    CallbackGroups callbacks;

    // Runs body as the first guest thread (started by the Game Start Thread)
    // and returns when body has returned; fails the test if that takes longer
    // than the hang guard (a deadlocked program). From then on no guest thread
    // runs: the first one keeps the processor without running guest code.
    void run_guest_program(std::function<void()> body, GuestProgramOptions options = {});

    // The helpers below are for guest code (and the harness thread before the
    // program starts).

    // Zeroed guest memory from the harness arena, 16-byte aligned.
    uint32_t alloc(uint32_t size);
    // Creates, without starting, a guest thread whose entry runs body with
    // its argument; returns the OSThread address.
    uint32_t create_thread(int32_t priority, std::function<void(uint32_t argument)> body, int32_t id = 0,
                           uint32_t argument = 0);
    // Allocates and creates a message queue of the given capacity.
    uint32_t create_queue(int32_t capacity);
    // osRecvMesg into a fresh word: the message, or nothing when it failed.
    std::optional<uint32_t> receive(uint32_t mq, int32_t flags = oslayer::OS_MESG_BLOCK);

private:
    void boot();

    uint8_t* rdram_;
    uint32_t arena_next_;
    uint32_t next_entry_vram_;
};

// A fixture holding one harness.
class OsTest : public ::testing::Test {
protected:
    OsTest();

    uint8_t* rdram() const { return os.rdram(); }

    OsHarness os;
};

} // namespace zbc::test
