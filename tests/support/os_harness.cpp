#include "os_harness.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <semaphore>
#include <thread>

#include "guest_call.h"
#include "hang_guard.h"
#include "oslayer/callbacks.h"
#include "oslayer/threads.h"
#include "recomp/game.h"
#include "recomp/guest_memory.h"

namespace zbc::test {

namespace {

constexpr uint32_t arena_start = 0x80200000;
constexpr uint32_t arena_end = 0x80700000;
// Thread entries are fakes at addresses where no test puts anything else.
constexpr uint32_t entry_vram_start = 0x80180000;
// The console SDK's OSThread is 0x1B0 bytes.
constexpr uint32_t thread_record_size = 0x1B0;
constexpr uint32_t thread_stack_size = 0x4000;
constexpr int32_t idle_thread_priority = 1;

bool os_layer_booted = false;

class FakeRendererContext : public oslayer::renderer::RendererContext {
public:
    explicit FakeRendererContext(FakeRenderer& renderer) : renderer_(renderer) {}

    bool is_valid() override { return renderer_.script.valid; }
    oslayer::renderer::SetupResult get_setup_result() override { return renderer_.script.setup_result; }
    oslayer::renderer::GraphicsApi get_chosen_api() override { return renderer_.script.chosen_api; }
    bool update_config(const oslayer::renderer::GraphicsConfig& old_config,
                       const oslayer::renderer::GraphicsConfig& new_config) override {
        renderer_.record([&](FakeRenderer::Log& log) { log.config_updates.emplace_back(old_config, new_config); });
        return renderer_.script.apply_config;
    }
    void set_present_early() override {}
    void send_dl(const oslayer::OSTask* task) override {
        flag_use_of_invalid_context();
        renderer_.record([&](FakeRenderer::Log& log) { log.display_lists.push_back(*task); });
        if (renderer_.script.hold_display_lists) {
            renderer_.wait_for_release();
        }
        for (volatile uint64_t steps = 0; renderer_.script.work_on_display_lists;) {
            steps = steps + 1;
        }
        if (renderer_.script.wait_on_a_helper_at_work) {
            std::thread helper{[] {
                prctl(PR_SET_NAME, "Fake Driver", 0, 0, 0);
                for (volatile uint64_t steps = 0;;) {
                    steps = steps + 1;
                }
            }};
            helper.join();
        }
        if (renderer_.script.wait_on_a_program_at_work) {
            const pid_t program = fork();
            if (program == 0) {
                // Ends with the test's process, whose thread started it.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                for (volatile uint64_t steps = 0;;) {
                    steps = steps + 1;
                }
            }
            waitpid(program, nullptr, 0);
        }
    }
    void send_dummy_workload(uint32_t framebuffer) override {
        flag_use_of_invalid_context();
        renderer_.record([&](FakeRenderer::Log& log) { log.dummy_framebuffers.push_back(framebuffer); });
    }
    void update_screen() override {
        flag_use_of_invalid_context();
        renderer_.record([&](FakeRenderer::Log& log) { log.screens.push_back(*oslayer::get_vi_regs()); });
        renderer_.pass_screen_update();
    }
    void shutdown() override {
        flag_use_of_invalid_context();
        std::this_thread::sleep_for(renderer_.script.shutdown_time);
        renderer_.record([](FakeRenderer::Log& log) { log.shutdowns++; });
    }
    uint32_t get_display_refresh_rate() override { return renderer_.script.display_refresh_rate; }
    float get_resolution_scale() override { return renderer_.script.resolution_scale; }

private:
    // Death tests of a failed set-up see this line if the layer goes on to
    // use the context anyway.
    void flag_use_of_invalid_context() {
        if (!renderer_.script.valid) {
            std::fprintf(stderr, "invalid renderer context used\n");
        }
    }

    FakeRenderer& renderer_;
};

struct ViCallLog {
    std::mutex mutex;
    std::vector<oslayer::ViState> states;
};

ViCallLog& vi_calls() {
    // Never destroyed: guest threads may still make VI calls at exit.
    static ViCallLog* log = new ViCallLog{};
    return *log;
}

void record_vi_call(const oslayer::ViState& next) {
    std::lock_guard lock{vi_calls().mutex};
    vi_calls().states.push_back(next);
}

} // namespace

void start_vi_call_log() { oslayer::set_vi_change_observer(record_vi_call); }

std::vector<oslayer::ViState> vi_call_log() {
    std::lock_guard lock{vi_calls().mutex};
    return vi_calls().states;
}

FakeRenderer& fake_renderer() {
    static FakeRenderer* renderer = new FakeRenderer{};
    return *renderer;
}

bool FakeRenderer::wait_until(const std::function<bool(const Log&)>& condition) {
    std::unique_lock lock{mutex_};
    return changed_.wait_for(lock, hang_guard, [&] { return condition(log_); });
}

FakeRenderer::Log FakeRenderer::log() {
    std::lock_guard lock{mutex_};
    return log_;
}

size_t FakeRenderer::display_list_count() {
    std::lock_guard lock{mutex_};
    return log_.display_lists.size();
}

void FakeRenderer::release_display_lists(int count) {
    {
        std::lock_guard lock{mutex_};
        releases_ += count;
    }
    changed_.notify_all();
}

void FakeRenderer::wait_for_release() {
    std::unique_lock lock{mutex_};
    changed_.wait(lock, [&] { return releases_ > 0; });
    releases_--;
}

void FakeRenderer::hold_screen_updates() {
    std::lock_guard lock{mutex_};
    hold_screen_updates_ = true;
}

void FakeRenderer::resume_screen_updates() {
    {
        std::lock_guard lock{mutex_};
        hold_screen_updates_ = false;
    }
    changed_.notify_all();
}

void FakeRenderer::pass_screen_update() {
    std::unique_lock lock{mutex_};
    if (!hold_screen_updates_) {
        return;
    }
    log_.screen_update_held = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !hold_screen_updates_; });
    log_.screen_update_held = false;
}

void FakeRenderer::record(const std::function<void(Log&)>& change) {
    {
        std::lock_guard lock{mutex_};
        change(log_);
    }
    changed_.notify_all();
}

std::unique_ptr<oslayer::renderer::RendererContext> FakeRenderer::create(uint8_t*, oslayer::WindowHandle,
                                                                         bool developer_mode) {
    fake_renderer().record([&](Log& log) { log.developer_mode = developer_mode; });
    return std::make_unique<FakeRendererContext>(fake_renderer());
}

OsHarness::OsHarness()
    : rdram_(recomp::reserve_guest_memory()), arena_next_(arena_start), next_entry_vram_(entry_vram_start) {
    if (rdram_ == nullptr) {
        ADD_FAILURE() << "could not reserve guest memory";
        std::abort();
    }
    remove_all_fakes();
    recomp::reset_section_tables();
    recomp::reset_games();
}

void OsHarness::boot() {
    if (os_layer_booted) {
        FAIL() << "the OS layer boots once per process: run each test in its own process";
    }
    os_layer_booted = true;
    recomp::GameRecord game;
    game.game_id = "oslayer-test";
    game.display_name = "OS layer test";
    recomp::register_game(game);
    recomp::select_game(game.game_id, "");
    if (callbacks.renderer.create_render_context == nullptr) {
        callbacks.renderer.create_render_context = FakeRenderer::create;
    }
    oslayer::set_callbacks(callbacks.rsp, callbacks.renderer, callbacks.audio, callbacks.input, {}, callbacks.events,
                           callbacks.error_handling, callbacks.threads);
    // As the front end configures them: timer, SP, SI and DP messages wait for room.
    oslayer::set_message_requeue_flags({true, true, true, false, false, false, true});
    oslayer::preinit(rdram_, nullptr);
}

void OsHarness::run_guest_program(std::function<void()> body, GuestProgramOptions options) {
    boot();
    std::binary_semaphore finished{0};
    uint32_t first = create_thread(options.priority, [&](uint32_t) {
        if (options.idle_thread) {
            uint32_t idle = create_thread(idle_thread_priority, [this](uint32_t) { pause_self(rdram_); });
            oslayer::osStartThread(rdram_, idle);
        }
        body();
        finished.release();
        // The program is over: keeping the processor forever means no other
        // guest thread runs while the test checks its results and the process
        // exits (returning would also run this thread's exit path then).
        static std::binary_semaphore* never_posted = new std::binary_semaphore{0};
        never_posted->acquire();
    });
    oslayer::osStartThread(rdram_, first);
    if (!finished.try_acquire_for(hang_guard)) {
        ADD_FAILURE() << "the guest program did not finish: every guest thread is blocked";
    }
}

uint32_t OsHarness::alloc(uint32_t size) {
    uint32_t address = arena_next_;
    arena_next_ += (size + 15) & ~15u;
    if (arena_next_ > arena_end) {
        ADD_FAILURE() << "harness arena exhausted";
        std::abort();
    }
    for (uint32_t offset = 0; offset < size; offset += 4) {
        recomp::guest_write_u32(rdram_, address + offset, 0);
    }
    return address;
}

uint32_t OsHarness::create_thread(int32_t priority, std::function<void(uint32_t)> body, int32_t id,
                                  uint32_t argument) {
    uint32_t entry = next_entry_vram_;
    next_entry_vram_ += 0x10;
    install_fake(entry).behaves([body = std::move(body)](uint8_t*, recomp_context* ctx) { body((uint32_t)ctx->r4); });
    uint32_t thread = alloc(thread_record_size);
    uint32_t stack_top = alloc(thread_stack_size) + thread_stack_size;
    oslayer::osCreateThread(rdram_, thread, id, entry, argument, stack_top, priority);
    return thread;
}

uint32_t OsHarness::create_queue(int32_t capacity) {
    uint32_t mq = alloc(sizeof(oslayer::OSMesgQueue));
    uint32_t messages = alloc(4 * (uint32_t)capacity);
    oslayer::osCreateMesgQueue(rdram_, mq, messages, capacity);
    return mq;
}

std::optional<uint32_t> OsHarness::receive(uint32_t mq, int32_t flags) {
    // A fresh word per call: another thread may receive between the store and
    // our read of it.
    uint32_t out = alloc(4);
    if (oslayer::osRecvMesg(rdram_, mq, out, flags) != 0) {
        return std::nullopt;
    }
    return recomp::guest_read_u32(rdram_, out);
}

OsTest::OsTest() {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
}

} // namespace zbc::test
