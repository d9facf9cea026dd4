// The event threads on the real OS layer: graphics tasks through the Gfx
// Thread and the recording renderer, other tasks through the RSP callbacks on
// the SP Task Thread, renderer set-up failures, configuration changes, dummy
// frames and shutdown. Each test boots the layer in a process of its own.
#include <atomic>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "death.h"
#include "os_harness.h"
#include "oslayer/errors.h"
#include "oslayer/events.h"
#include "oslayer/renderer_context.h"
#include "recomp/game.h"
#include "recomp/start.h"
#include "recomp/rsp_runner.h"

namespace {

using namespace zbc::test;
using oslayer::renderer::GraphicsConfig;
using oslayer::renderer::SetupResult;

constexpr int32_t event_sp = 4;
constexpr int32_t event_dp = 9;
constexpr uint32_t sp_message = 0x51;
constexpr uint32_t dp_message = 0x52;

class EventThreads : public OsTest {
protected:
    // A task record whose words all differ.
    uint32_t plant_task(uint32_t type, uint32_t data_ptr) {
        uint32_t task = os.alloc(64);
        for (uint32_t i = 0; i < 16; i++) {
            recomp::guest_write_u32(rdram(), task + 4 * i, 0x1000 + i);
        }
        recomp::guest_write_u32(rdram(), task, type);
        recomp::guest_write_u32(rdram(), task + 0x30, data_ptr);
        return task;
    }

    // Registers the SP and DP messages on a fresh queue.
    uint32_t queue_for_sp_and_dp() {
        uint32_t mq = os.create_queue(16);
        oslayer::osSetEventMesg(rdram(), event_sp, mq, sp_message);
        oslayer::osSetEventMesg(rdram(), event_dp, mq, dp_message);
        return mq;
    }
};

TEST_F(EventThreads, EachGraphicsTaskSendsSpThenDpAndHandsTheRendererACopy) {
    std::vector<uint32_t> received;
    uint32_t task = 0;
    os.run_guest_program([&] {
        uint32_t mq = queue_for_sp_and_dp();
        task = plant_task(oslayer::task_type_graphics, 0x80123400);
        for (int i = 0; i < 2; i++) {
            oslayer::osSpTaskStartGo(rdram(), task);
            received.push_back(*os.receive(mq));
            received.push_back(*os.receive(mq));
        }
        EXPECT_FALSE(os.receive(mq, 0).has_value());
    });
    EXPECT_EQ(received, (std::vector<uint32_t>{sp_message, dp_message, sp_message, dp_message}));
    FakeRenderer::Log log = fake_renderer().log();
    ASSERT_EQ(log.display_lists.size(), 2u);
    EXPECT_EQ(std::memcmp(&log.display_lists[1], oslayer::guest_record<oslayer::OSTask>(rdram(), task), 64), 0);
}

TEST_F(EventThreads, DisplayListEventsFireOnceAroundTheirPhase) {
    std::vector<uint32_t> received;
    os.run_guest_program([&] {
        uint32_t mq = queue_for_sp_and_dp();
        oslayer::register_display_list_event(mq, 0x62, 0x80123400, 2);
        oslayer::register_display_list_event(mq, 0x60, 0x80123400, 0);
        oslayer::register_display_list_event(mq, 0x61, 0x80123400, 1);
        oslayer::register_display_list_event(mq, 0x70, 0x80999900, 1);
        uint32_t task = plant_task(oslayer::task_type_graphics, 0x80123400);
        oslayer::osSpTaskStartGo(rdram(), task);
        for (int i = 0; i < 5; i++) {
            received.push_back(*os.receive(mq));
        }
        oslayer::osSpTaskStartGo(rdram(), task);
        received.push_back(*os.receive(mq));
        received.push_back(*os.receive(mq));
    });
    EXPECT_EQ(received,
              (std::vector<uint32_t>{sp_message, 0x60, dp_message, 0x61, 0x62, sp_message, dp_message}));
}

std::atomic<int> rsp_init_calls{0};
std::atomic<int> audio_tasks_run{0};
std::atomic<const oslayer::OSTask*> last_task{nullptr};

void count_rsp_init() { rsp_init_calls++; }
bool run_audio_task(uint8_t*, const oslayer::OSTask* task) {
    last_task = task;
    audio_tasks_run++;
    return true;
}

TEST_F(EventThreads, AnAudioTaskRunsThroughTheRspCallbackThenSendsOneSpMessage) {
    os.callbacks.rsp = {count_rsp_init, run_audio_task};
    int runs_when_received = -1;
    uint32_t task = 0;
    os.run_guest_program([&] {
        uint32_t mq = queue_for_sp_and_dp();
        task = plant_task(oslayer::task_type_audio, 0x80123400);
        oslayer::osSpTaskStartGo(rdram(), task);
        EXPECT_EQ(*os.receive(mq), sp_message);
        runs_when_received = audio_tasks_run;
        EXPECT_FALSE(os.receive(mq, 0).has_value());
    });
    EXPECT_EQ(runs_when_received, 1);
    EXPECT_EQ(last_task.load(), oslayer::guest_record<oslayer::OSTask>(rdram(), task));
    EXPECT_EQ(rsp_init_calls, 1);
    EXPECT_TRUE(fake_renderer().log().display_lists.empty());
}

recomp::RspUcodeFunc* no_microcode(const oslayer::OSTask*) { return nullptr; }

TEST_F(EventThreads, ATaskTheRunnerCannotRunEndsTheProcess) {
    auto submit_type_3 = [&] {
        recomp::set_rsp_callbacks(recomp::RspMicrocodeCallbacks{no_microcode});
        os.callbacks.rsp = oslayer::RspCallbacks{recomp::init_rsp_tables, recomp::run_rsp_task};
        os.run_guest_program([&] {
            uint32_t mq = queue_for_sp_and_dp();
            oslayer::osSpTaskStartGo(rdram(), plant_task(3, 0));
            os.receive(mq);
        });
    };
    EXPECT_EXIT(submit_type_3(), ::testing::ExitedWithCode(1),
        "^No registered RSP ucode for 3 \\(returned `nullptr`\\)\n"
        "Failed to execute task type: 3\n"
        "Exiting with exit status '1'\\. Function task_thread_func, at file .*events\\.cpp:[0-9]+\n$");
}

// Witnesses that print when the layer goes on past a failed set-up.
void gfx_init_witness() { std::fprintf(stderr, "renderer used\n"); }

// The host threads of this process but the calling one, by id, with names.
std::map<std::string, std::string> other_host_threads() {
    std::map<std::string, std::string> threads;
    std::string self = std::to_string(gettid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string id = task.path().filename();
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // A thread that has just ended may be gone already.
        if (id != self && std::getline(comm, name)) {
            threads[id] = name;
        }
    }
    return threads;
}

std::map<std::string, std::string>& threads_before_start() {
    static std::map<std::string, std::string> threads;
    return threads;
}

// Runs on the Game Start Thread just before the process ends: by then the
// layer has started only the Gfx and SP Task threads. A thread the layer
// started but has not yet named still carries this thread's name.
void show_unexpected_threads(const std::string& text) {
    if (text != "Failed to initialize the renderer") {
        return;
    }
    for (const auto& [id, name] : other_host_threads()) {
        if (!threads_before_start().contains(id) && name != "Gfx Thread" && name != "SP Task Thread") {
            std::fprintf(stderr, "unexpected host thread: %s\n", name.c_str());
        }
    }
}

struct SetupCase {
    SetupResult result;
    const char* text; // empty: no message of its own
};

void PrintTo(const SetupCase& c, std::ostream* out) { *out << "setup result " << (int)c.result; }

class RendererSetupFailure : public EventThreads, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(RendererSetupFailure, IsReportedAndEndsTheStartWithoutTheViThread) {
    std::string text = GetParam().text;
    std::string expected = exact_message(text.empty() ? "" : text + "\n");
    expected.pop_back(); // the anchored end comes after the exit line
    auto start_with_failing_renderer = [&] {
        fake_renderer().script.valid = false;
        fake_renderer().script.setup_result = GetParam().result;
        fake_renderer().script.chosen_api = oslayer::renderer::GraphicsApi::vulkan;
        os.callbacks.events = oslayer::EventsCallbacks{nullptr, gfx_init_witness};
        os.callbacks.error_handling = oslayer::ErrorHandlingCallbacks{show_unexpected_threads};
        // A sanitizer starts a helper thread of its own along with the first
        // thread; have it here already.
        std::thread([] {}).join();
        threads_before_start() = other_host_threads();
        os.run_guest_program([] {});
    };
    EXPECT_EXIT(start_with_failing_renderer(), ::testing::ExitedWithCode(1),
        expected + "Failed to initialize the renderer\n"
                   "Exiting with exit status '1'\\. Function init_events, at file .*events\\.cpp:[0-9]+\n$");
}

INSTANTIATE_TEST_SUITE_P(
    Results, RendererSetupFailure,
    ::testing::Values(
        SetupCase{SetupResult::graphics_device_not_found,
                  "An error has been encountered on startup: Unable to find compatible graphics device.\n"
                  "Please make sure your GPU drivers and your OS are up to date."},
        SetupCase{SetupResult::invalid_graphics_api,
                  "An error has been encountered on startup: Vulkan is not supported on this platform. Please "
                  "select a different graphics API."},
        SetupCase{SetupResult::dynamic_library_error,
                  "An error has been encountered on startup: Failed to load dynamic libraries. Make sure the DLLs "
                  "are next to the recomp executable."},
        SetupCase{SetupResult::graphics_api_failure,
                  "An error has been encountered on startup: Unable to initialize Vulkan.\n"
                  "Please make sure your GPU drivers and your OS are up to date."},
        SetupCase{(SetupResult)9, ""}));

// What the program's quit-signal handler does, here while the first of the
// start-up's two messages is shown.
void quit_while_the_first_box_is_up(const std::string& text) {
    if (text != "Failed to initialize the renderer") {
        oslayer::end_if_fatal_exit_pending();
    }
}

// The start-up cannot go on once its renderer failed: a quit while its first
// message is up ends the process with the start-up's status and line. Only
// this test shows it: in the program, a refused driver ends with status 1 by
// the fatal error after the boxes even where this is missing.
TEST_F(EventThreads, AQuitWhileTheRenderersStartUpErrorIsShownEndsWithItsStatus) {
    auto start_and_quit = [&] {
        fake_renderer().script.valid = false;
        fake_renderer().script.setup_result = SetupResult::invalid_graphics_api;
        fake_renderer().script.chosen_api = oslayer::renderer::GraphicsApi::vulkan;
        os.callbacks.events = oslayer::EventsCallbacks{nullptr, gfx_init_witness};
        os.callbacks.error_handling = oslayer::ErrorHandlingCallbacks{quit_while_the_first_box_is_up};
        os.run_guest_program([] {});
    };
    EXPECT_EXIT(start_and_quit(), ::testing::ExitedWithCode(1),
                fatal_error_pattern("An error has been encountered on startup: Vulkan is not supported on "
                                    "this platform. Please select a different graphics API.",
                                    "init_events", "events.cpp"));
}

// A renderer that could not start while the program is already ending (the
// window it was to draw into went away during the start): the quit has been
// said, so the start shows no error and does not end the process, and no VI
// Thread asks the renderer for frames.
TEST_F(EventThreads, ARendererThatFailsWhileTheProgramEndsIsNoStartUpError) {
    fake_renderer().script.valid = false;
    fake_renderer().script.setup_result = SetupResult::graphics_api_failure;
    fake_renderer().script.chosen_api = oslayer::renderer::GraphicsApi::vulkan;
    os.callbacks.events = oslayer::EventsCallbacks{nullptr, gfx_init_witness};
    recomp::request_exit();
    testing::internal::CaptureStderr();
    os.run_guest_program([] {});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (const auto& [id, name] : other_host_threads()) {
        EXPECT_NE(name, "VI Thread");
    }
}

TEST_F(EventThreads, ARefusedConfigurationChangeIsComparedWithTheSameOldCopyAgain) {
    fake_renderer().script.apply_config = false;
    os.run_guest_program([] {});
    GraphicsConfig first;
    first.antialiasing = 1;
    GraphicsConfig second;
    second.antialiasing = 3;
    oslayer::renderer::set_graphics_config(first);
    ASSERT_TRUE(fake_renderer().wait_until([](const FakeRenderer::Log& log) { return log.config_updates.size() == 1; }));
    oslayer::renderer::set_graphics_config(second);
    ASSERT_TRUE(fake_renderer().wait_until([](const FakeRenderer::Log& log) { return log.config_updates.size() == 2; }));
    FakeRenderer::Log log = fake_renderer().log();
    EXPECT_EQ(log.config_updates[0].first, GraphicsConfig{});
    EXPECT_EQ(log.config_updates[1].first, GraphicsConfig{});
    EXPECT_EQ(log.config_updates[1].second, second);
}

TEST_F(EventThreads, TwoChangesInARowQueueTwoUpdatesAndTheSecondSeesNothingNew) {
    os.run_guest_program([] {});
    GraphicsConfig config;
    config.window_mode = 1;
    oslayer::renderer::set_graphics_config(config);
    oslayer::renderer::set_graphics_config(config);
    ASSERT_TRUE(fake_renderer().wait_until([](const FakeRenderer::Log& log) { return log.config_updates.size() == 2; }));
    FakeRenderer::Log log = fake_renderer().log();
    EXPECT_EQ(log.config_updates[0].second, config);
    EXPECT_EQ(log.config_updates[1].first, config);
    EXPECT_EQ(log.config_updates[1].second, config);
}

TEST_F(EventThreads, BeforeAGameStartsTheRendererGetsAlternatingDummyFramesAndScreenUpdates) {
    fake_renderer().script.display_refresh_rate = 144;
    fake_renderer().script.resolution_scale = 2.0f;
    os.run_guest_program([] {});
    ASSERT_TRUE(fake_renderer().wait_until(
        [](const FakeRenderer::Log& log) { return log.dummy_framebuffers.size() >= 4 && log.screens.size() >= 3; }));
    FakeRenderer::Log log = fake_renderer().log();
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(log.dummy_framebuffers[i], oslayer::dummy_framebuffers[i % 2]) << i;
    }
    // The first update carries the registers from before any mode; later ones
    // show the dummy mode.
    EXPECT_EQ(log.screens[0].width, 0u);
    EXPECT_EQ(log.screens[2].width, 320u);
    EXPECT_EQ(log.screens[2].status, 0x311Eu);
    EXPECT_EQ(oslayer::renderer::current_display_refresh_rate(), 144u);
    EXPECT_EQ(oslayer::renderer::current_resolution_scale(), 2.0f);
}

TEST_F(EventThreads, AtExitTheRendererIsShutDownOnceAfterTheShutdownSignal) {
    os.run_guest_program([] {});
    recomp::request_exit();
    recomp::signal_renderer_shutdown();
    oslayer::join_event_threads();
    EXPECT_EQ(fake_renderer().log().shutdowns, 1);
}

} // namespace
