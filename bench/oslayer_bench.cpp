// The OS layer's costs that the game feels: a guest thread switch (two threads
// ping-ponging through message queues) and the lateness of a 1 ms periodic
// timer. Both run on the real layer, booted once, driven by a controller guest
// thread that receives each batch as a message from the benchmark's thread.
// The thread switch is read against its floor: two host threads handing a
// word back and forth through futexes, the least a blocking switch costs.
// Run the binary under `taskset -c 0` for the figures on one core.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <semaphore>
#include <thread>

#include <benchmark/benchmark.h>

#include "null_renderer_context.h"
#include "oslayer/callbacks.h"
#include "oslayer/message_queues.h"
#include "oslayer/threads.h"
#include "oslayer/time.h"
#include "recomp.h"
#include "recomp/game.h"
#include "recomp/guest_memory.h"
#include "recomp/sections.h"

namespace {

using oslayer::OS_MESG_BLOCK;

constexpr uint32_t controller_entry = 0x80180000;
constexpr uint32_t echo_entry = 0x80180010;
constexpr uint32_t idle_entry = 0x80180020;
constexpr uint32_t controller_thread = 0x80200000;
constexpr uint32_t echo_thread = 0x80200200;
constexpr uint32_t idle_thread = 0x80200400;
constexpr uint32_t command_queue = 0x80201000;
constexpr uint32_t ping_queue = 0x80201100;
constexpr uint32_t pong_queue = 0x80201200;
constexpr uint32_t timer_queue = 0x80201300;
constexpr uint32_t timer_record = 0x80201400;
constexpr uint32_t message_out = 0x80201500;
constexpr uint32_t message_arrays = 0x80202000;
constexpr uint32_t stacks = 0x80210000;
constexpr uint32_t stack_size = 0x8000;

constexpr uint32_t round_trips_per_batch = 1000;
constexpr uint32_t timer_periods_per_batch = 50;

enum Command : uint32_t { ping_pong_batch = 1, timer_batch = 2 };

struct Bench {
    uint8_t* rdram = nullptr;
    std::binary_semaphore batch_done{0};
    double lateness_total_us = 0;
    uint64_t lateness_periods = 0;
};

Bench& bench() {
    static Bench* instance = new Bench{};
    return *instance;
}

uint32_t receive(uint8_t* rdram, uint32_t mq) {
    oslayer::osRecvMesg(rdram, mq, message_out, OS_MESG_BLOCK);
    return recomp::guest_read_u32(rdram, message_out);
}

void run_ping_pong(uint8_t* rdram) {
    for (uint32_t i = 0; i < round_trips_per_batch; i++) {
        oslayer::osSendMesg(rdram, ping_queue, i, OS_MESG_BLOCK);
        receive(rdram, pong_queue);
    }
}

void run_timer_periods(uint8_t* rdram) {
    using namespace std::chrono;
    uint64_t period = oslayer::duration_to_counts(1ms);
    oslayer::osCreateMesgQueue(rdram, timer_queue, message_arrays + 0x100, 4);
    oslayer::osSetTimer(rdram, timer_record, 0, period, timer_queue, 1);
    // Periods are measured from the first expiry on.
    receive(rdram, timer_queue);
    auto previous = steady_clock::now();
    for (uint32_t i = 0; i < timer_periods_per_batch; i++) {
        receive(rdram, timer_queue);
        auto now = steady_clock::now();
        bench().lateness_total_us += duration<double, std::micro>(now - previous - 1ms).count();
        bench().lateness_periods++;
        previous = now;
    }
    oslayer::osStopTimer(rdram, timer_record);
}

void controller_main(uint8_t* rdram, recomp_context*) {
    oslayer::osStartThread(rdram, echo_thread);
    oslayer::osStartThread(rdram, idle_thread);
    for (;;) {
        uint32_t command = receive(rdram, command_queue);
        if (command == ping_pong_batch) {
            run_ping_pong(rdram);
        } else {
            run_timer_periods(rdram);
        }
        bench().batch_done.release();
    }
}

void echo_main(uint8_t* rdram, recomp_context*) {
    for (;;) {
        oslayer::osSendMesg(rdram, pong_queue, receive(rdram, ping_queue), OS_MESG_BLOCK);
    }
}

void idle_main(uint8_t* rdram, recomp_context*) { pause_self(rdram); }

std::unique_ptr<oslayer::renderer::RendererContext> create_null_render_context(uint8_t*, oslayer::WindowHandle,
                                                                               bool) {
    return std::make_unique<zbc::NullRendererContext>();
}

void create_thread(uint8_t* rdram, uint32_t thread, uint32_t entry, int32_t priority, uint32_t index) {
    oslayer::osCreateThread(rdram, thread, (int32_t)index, entry, 0, stacks + (index + 1) * stack_size, priority);
}

uint8_t* booted_rdram() {
    Bench& b = bench();
    if (b.rdram != nullptr) {
        return b.rdram;
    }
    b.rdram = recomp::reserve_guest_memory();
    recomp::GameRecord game;
    game.game_id = "oslayer-bench";
    game.display_name = "OS layer benchmark";
    recomp::register_game(game);
    recomp::select_game(game.game_id, "");
    recomp::add_loaded_function((int32_t)controller_entry, controller_main);
    recomp::add_loaded_function((int32_t)echo_entry, echo_main);
    recomp::add_loaded_function((int32_t)idle_entry, idle_main);
    // The Gfx Thread needs a renderer; the benchmark draws nothing.
    oslayer::set_callbacks({}, {create_null_render_context, nullptr}, {}, {}, {}, {}, {}, {});
    oslayer::set_message_requeue_flags({true, true, true, false, false, false, true});
    oslayer::preinit(b.rdram, nullptr);
    oslayer::osCreateMesgQueue(b.rdram, command_queue, message_arrays, 1);
    oslayer::osCreateMesgQueue(b.rdram, ping_queue, message_arrays + 0x10, 1);
    oslayer::osCreateMesgQueue(b.rdram, pong_queue, message_arrays + 0x20, 1);
    create_thread(b.rdram, controller_thread, controller_entry, 10, 0);
    create_thread(b.rdram, echo_thread, echo_entry, 10, 1);
    create_thread(b.rdram, idle_thread, idle_entry, 1, 2);
    oslayer::osStartThread(b.rdram, controller_thread);
    return b.rdram;
}

// The benchmark's thread booted the layer as the Game Start Thread, but the
// game runs on guest threads now: it reaches them as any host thread does,
// with an external message that the idle thread delivers.
void run_batch(Command command) {
    oslayer::post_queued_message(command_queue, command, false, false);
    bench().batch_done.acquire();
}

void BM_GuestThreadSwitchRoundTrip(benchmark::State& state) {
    booted_rdram();
    for (auto _ : state) {
        run_batch(ping_pong_batch);
    }
    state.counters["round_trip"] = benchmark::Counter((double)state.iterations() * round_trips_per_batch,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GuestThreadSwitchRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

// Whose turn it is: 0 the benchmark's thread, 1 the echo thread, 2 stop.
void futex_wait_while(std::atomic<uint32_t>& word, uint32_t value) {
    while (word.load(std::memory_order_acquire) == value) {
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
    }
}

void futex_hand_over(std::atomic<uint32_t>& word, uint32_t value) {
    word.store(value, std::memory_order_release);
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void BM_FutexPingPongRoundTrip(benchmark::State& state) {
    std::atomic<uint32_t> turn{0};
    std::thread echo([&turn] {
        for (;;) {
            futex_wait_while(turn, 0);
            if (turn.load(std::memory_order_acquire) == 2) {
                return;
            }
            futex_hand_over(turn, 0);
        }
    });
    for (auto _ : state) {
        for (uint32_t i = 0; i < round_trips_per_batch; i++) {
            futex_hand_over(turn, 1);
            futex_wait_while(turn, 1);
        }
    }
    futex_hand_over(turn, 2);
    echo.join();
    state.counters["round_trip"] = benchmark::Counter((double)state.iterations() * round_trips_per_batch,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FutexPingPongRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeriodicTimerLateness(benchmark::State& state) {
    booted_rdram();
    bench().lateness_total_us = 0;
    bench().lateness_periods = 0;
    for (auto _ : state) {
        run_batch(timer_batch);
    }
    state.counters["lateness_us"] = bench().lateness_total_us / (double)bench().lateness_periods;
}
BENCHMARK(BM_PeriodicTimerLateness)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
