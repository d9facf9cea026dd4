// The coprocessors as host threads: the Gfx Thread owns the renderer context
// and serves graphics tasks, screen updates, configuration changes and dummy
// frames; the SP Task Thread runs every other RSP task through the RSP
// callback. Both report back to the game with external messages.
#include "oslayer/events.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "gfx_actions.h"
#include "guest_thread_context.h"
#include "oslayer/callbacks.h"
#include "recomp/host_thread.h"
#include "recomp/start.h"
#include "oslayer/errors.h"
#include "oslayer/message_queues.h"
#include "oslayer/renderer_context.h"
#include "oslayer/threads.h"
#include "recomp/game.h"

namespace oslayer {

namespace {

struct DisplayListEvent {
    GuestAddress mq;
    uint32_t message;
    GuestAddress dl;
    uint32_t phase;
};

struct EventThreads {
    moodycamel::BlockingConcurrentQueue<GfxAction> gfx_actions;
    // Host pointers to the task records in guest memory; null stops the thread.
    moodycamel::BlockingConcurrentQueue<OSTask*> tasks;
    recomp::HostThread gfx_thread;
    recomp::HostThread task_thread;
    // Signalled by each thread once it can serve: kept for the whole run, as
    // a quit may end the start's wait before the renderer's start is done.
    moodycamel::LightweightSemaphore gfx_ready{0, semaphore_spin_count()};
    moodycamel::LightweightSemaphore task_ready{0, semaphore_spin_count()};
    std::atomic<int32_t> setup_result{0};
    std::atomic<int32_t> chosen_api{0};
    std::mutex display_list_events_mutex;
    std::vector<DisplayListEvent> display_list_events;
};

EventThreads& event_threads() {
    // Never destroyed: the event threads run until the process ends.
    static EventThreads* threads = new EventThreads();
    return *threads;
}

// Waits until the thread signals that it can serve; false when a quit came
// first. The renderer's start can take seconds, and nothing would use it
// after a quit.
bool ready_before_a_quit(moodycamel::LightweightSemaphore& ready) {
    const auto interval = std::chrono::duration_cast<std::chrono::microseconds>(recomp::start_quit_look_interval);
    while (!ready.wait(interval.count())) {
        if (recomp::is_exit_requested()) {
            return false;
        }
    }
    return true;
}

void post_event_message(const EventMessage& event, EventKind kind) {
    enqueue_external_message(event.mq, event.message, false, kind);
}

constexpr const char* startup_error_prefix = "An error has been encountered on startup: ";
constexpr const char* driver_hint = "\nPlease make sure your GPU drivers and your OS are up to date.";

// The user's text for a failed renderer set-up; empty when there is none.
std::string startup_error_text(int32_t setup_result, int32_t chosen_api) {
    using renderer::SetupResult;
    switch ((SetupResult)setup_result) {
        case SetupResult::dynamic_library_error:
            return std::string(startup_error_prefix) +
                   "Failed to load dynamic libraries. Make sure the DLLs are next to the recomp executable.";
        case SetupResult::invalid_graphics_api:
            return startup_error_prefix + get_graphics_api_name(chosen_api) +
                   " is not supported on this platform. Please select a different graphics API.";
        case SetupResult::graphics_api_failure:
            return startup_error_prefix + ("Unable to initialize " + get_graphics_api_name(chosen_api) + ".") +
                   driver_hint;
        case SetupResult::graphics_device_not_found:
            return std::string(startup_error_prefix) + "Unable to find compatible graphics device." + driver_hint;
        default:
            return {};
    }
}

void run_graphics_task(renderer::RendererContext& context, const OSTask& task) {
    // The game learns that the RSP is done before the display list has been
    // drawn, and that the RDP is done after.
    send_sp_message();
    input_noop();
    fire_display_list_events(task.data_ptr, 0);
    context.send_dl(&task);
    send_dp_message();
    fire_display_list_events(task.data_ptr, 1);
    fire_display_list_events(task.data_ptr, 2);
}

void gfx_thread_func(uint8_t* rdram, moodycamel::LightweightSemaphore* ready, WindowHandle window) {
    set_native_thread_name("Gfx Thread");
    set_thread_priority_hint(1);
    EventThreads& threads = event_threads();
    renderer::GraphicsConfig old_config = renderer::get_graphics_config();
    std::unique_ptr<renderer::RendererContext> context =
        create_render_context(rdram, window, old_config.developer_mode);
    threads.chosen_api = (int32_t)context->get_chosen_api();
    if (!context->is_valid()) {
        threads.setup_result = (int32_t)context->get_setup_result();
        ready->signal();
        return;
    }
    if (events_callbacks().gfx_init_callback != nullptr) {
        events_callbacks().gfx_init_callback();
    }
    if (rsp_callbacks().init != nullptr) {
        rsp_callbacks().init();
    }
    ready->signal();

    GfxAction action;
    while (!recomp::is_exit_requested()) {
        if (!threads.gfx_actions.wait_dequeue_timed(action, std::chrono::milliseconds(1))) {
            continue;
        }
        if (const auto* task = std::get_if<SpTaskAction>(&action)) {
            run_graphics_task(*context, task->task);
        } else if (const auto* update = std::get_if<ScreenUpdateAction>(&action)) {
            latch_vi_registers(update->registers);
            context->update_screen();
            store_renderer_reports(context->get_display_refresh_rate(), context->get_resolution_scale());
        } else if (std::holds_alternative<UpdateConfigAction>(action)) {
            renderer::GraphicsConfig new_config = renderer::get_graphics_config();
            // A refused change is compared with the same old copy next time.
            if (context->update_config(old_config, new_config)) {
                old_config = new_config;
            }
        } else {
            context->send_dummy_workload(std::get<DummyWorkloadAction>(action).framebuffer);
        }
    }
    recomp::wait_for_renderer_shutdown();
    context->shutdown();
}

void task_thread_func(uint8_t* rdram, moodycamel::LightweightSemaphore* ready) {
    set_native_thread_name("SP Task Thread");
    set_thread_priority_hint(1);
    ready->signal();
    for (;;) {
        OSTask* task = nullptr;
        event_threads().tasks.wait_dequeue(task);
        if (task == nullptr) {
            return;
        }
        if (!rsp_callbacks().run_task(rdram, task)) {
            std::fprintf(stderr, "Failed to execute task type: %u\n", task->type);
            exit_with_status(1, __FILE__, __LINE__, "task_thread_func");
        }
        send_sp_message();
    }
}

} // namespace

EventsContext& events_context() {
    // Never destroyed: the event threads may still use it while the process
    // exits.
    static EventsContext* context = new EventsContext();
    return *context;
}

bool init_events(uint8_t* rdram, WindowHandle window) {
    events_context().rdram = rdram;
    EventThreads& threads = event_threads();
    threads.gfx_thread = recomp::start_host_thread("Gfx Thread", gfx_thread_func, rdram, &threads.gfx_ready, window);
    threads.task_thread = recomp::start_host_thread("SP Task Thread", task_thread_func, rdram, &threads.task_ready);
    if (!ready_before_a_quit(threads.gfx_ready) || !ready_before_a_quit(threads.task_ready)) {
        return false;
    }

    if (threads.setup_result != 0) {
        // The program is already ending (its window went away during the
        // start, or the user quit): that has been said, and the main loop
        // ends the program. The game that would start now finds no selection.
        if (recomp::is_exit_requested()) {
            return false;
        }
        // Nothing can go on without a renderer: the start-up ends here, and
        // already while the first of its two messages is shown.
        const int fatal_line = __LINE__;
        begin_fatal_exit(1, __FILE__, fatal_line, "init_events");
        std::string text = startup_error_text(threads.setup_result, threads.chosen_api);
        if (!text.empty()) {
            report_error(text);
        }
        fatal_error("Failed to initialize the renderer", __FILE__, fatal_line, "init_events");
    }
    start_vi_thread();
    return true;
}

void join_event_threads(void (*joining)(const char* thread)) {
    const auto tell = [joining](const char* thread) {
        if (joining != nullptr) {
            joining(thread);
        }
    };
    EventThreads& threads = event_threads();
    tell("Gfx Thread");
    if (threads.gfx_thread.joinable()) {
        threads.gfx_thread.join();
    }
    tell("VI Thread");
    join_vi_thread();
    tell("SP Task Thread");
    threads.tasks.enqueue(nullptr);
    if (threads.task_thread.joinable()) {
        threads.task_thread.join();
    }
}

void osSpTaskStartGo(uint8_t* rdram, GuestAddress task) {
    OSTask* record = guest_record<OSTask>(rdram, task);
    if (record->type == task_type_graphics) {
        event_threads().gfx_actions.enqueue(SpTaskAction{*record});
    } else {
        // The SP Task Thread reads the record when it runs the task.
        event_threads().tasks.enqueue(record);
    }
}

void push_gfx_action(const GfxAction& action) {
    event_threads().gfx_actions.enqueue(action);
}

void queue_update_config_action() {
    push_gfx_action(UpdateConfigAction{});
}

void send_sp_message() {
    EventsContext& context = events_context();
    std::lock_guard lock{context.events_mutex};
    post_event_message(context.sp, EventKind::sp);
}

void send_si_message() {
    // Only guest threads call this, and they are the only writers of the table.
    post_event_message(events_context().si, EventKind::si);
}

void send_dp_message() {
    EventsContext& context = events_context();
    std::lock_guard lock{context.events_mutex};
    post_event_message(context.dp, EventKind::dp);
}

void register_display_list_event(GuestAddress mq, uint32_t message, GuestAddress dl, uint32_t phase) {
    EventThreads& threads = event_threads();
    std::lock_guard lock{threads.display_list_events_mutex};
    threads.display_list_events.push_back({mq, message, dl, phase});
}

void fire_display_list_events(GuestAddress dl, uint32_t phase) {
    EventThreads& threads = event_threads();
    std::lock_guard lock{threads.display_list_events_mutex};
    std::erase_if(threads.display_list_events, [&](const DisplayListEvent& event) {
        if (event.dl != dl || event.phase != phase) {
            return false;
        }
        enqueue_external_message(event.mq, event.message, false, EventKind::sp);
        return true;
    });
}

void input_noop() {}

} // namespace oslayer
