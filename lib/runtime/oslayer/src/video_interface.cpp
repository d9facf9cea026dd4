// The video interface: the console calls change the next VI state, and the VI
// Thread latches it once per 1/60 s tick, builds the hardware registers from
// the state shown, asks the Gfx Thread for a screen update and posts the
// retrace and audio-interface messages.
#include "oslayer/video_interface.h"

#include <atomic>
#include <thread>

#include "gfx_actions.h"
#include "oslayer/callbacks.h"
#include "oslayer/events.h"
#include "oslayer/message_queues.h"
#include "oslayer/threads.h"
#include "recomp/game.h"
#include "recomp/host_thread.h"

namespace oslayer {

namespace {

// The console's NTSC low-resolution anti-aliased mode.
constexpr OSViMode dummy_mode{
    .type_word = 2u << 24,
    .control = 0x311E,
    .width = 320,
    .burst = 0x03E52239,
    .v_sync = 0x20D,
    .h_sync = 0x0C15,
    .leap = 0x0C150C15,
    .h_start = 0x006C02EC,
    .x_scale = 0x200,
    .v_current = 0,
    .fields = {{0x280, 0x400, 0x002501FF, 0x000E0204, 2}, {0x280, 0x400, 0x002501FF, 0x000E0204, 2}},
};

constexpr uint32_t antialias_bits = 0x300;
constexpr uint32_t dither_filter_bit = 0x10000;

struct ViThread {
    recomp::HostThread thread;
    ViRegisters latched{};
};

ViThread& vi_thread() {
    // Never destroyed: the renderer keeps the latched registers' address.
    static ViThread* state = new ViThread();
    return *state;
}

std::atomic<ViChangeObserver> vi_change_observer{nullptr};

template <typename Change>
void change_next_state(Change change) {
    EventsContext& context = events_context();
    std::lock_guard lock{context.events_mutex};
    change(context.next_vi());
    if (ViChangeObserver observer = vi_change_observer.load()) {
        observer(context.next_vi());
    }
}

void set_flag(uint32_t& flags, uint32_t flag, bool on) {
    flags = on ? flags | flag : flags & ~flag;
}

// Steps of osViSetSpecialFeatures, applied in this order.
struct SpecialFeature {
    uint32_t feature;
    uint32_t set;
    uint32_t clear;
};
constexpr SpecialFeature special_features[] = {
    {0x01, 0x08, 0},            // gamma on
    {0x02, 0, 0x08},            // gamma off
    {0x04, 0x04, 0},            // gamma dither on
    {0x08, 0, 0x04},            // gamma dither off
    {0x10, 0x10, 0},            // divot on
    {0x20, 0, 0x10},            // divot off
    {0x40, dither_filter_bit, antialias_bits}, // dither filter on
};
constexpr uint32_t dither_filter_off = 0x80;

void vi_thread_func() {
    set_native_thread_name("VI Thread");
    set_thread_priority_hint(4);
    ViThreadState state;
    while (!recomp::is_exit_requested()) {
        sleep_until_time(vi_tick_deadline(state.counter, Clock::now()));
        state.counter = vi_counter_after(Clock::now());
        vi_tick(state, recomp::is_game_started());
    }
}

} // namespace

void osViSetMode(uint8_t* rdram, GuestAddress mode) {
    const OSViMode* record = guest_record<OSViMode>(rdram, mode);
    change_next_state([&](ViState& next) {
        next.mode = record;
        next.control = record->control;
    });
}

void osViSwapBuffer(GuestAddress framebuffer) {
    change_next_state([&](ViState& next) { next.framebuffer = framebuffer; });
}

void osViSetEvent(GuestAddress mq, uint32_t message, uint32_t retrace_count) {
    change_next_state([&](ViState& next) {
        next.retrace_queue = mq;
        next.retrace_message = message;
        next.retrace_count = (int32_t)retrace_count;
    });
}

void osViBlack(uint8_t active) {
    change_next_state([&](ViState& next) { set_flag(next.flags, vi_flag_black, active != 0); });
}

void osViRepeatLine(uint8_t active) {
    change_next_state([&](ViState& next) { set_flag(next.flags, vi_flag_repeat_line, active != 0); });
}

void osViSetSpecialFeatures(uint32_t features) {
    change_next_state([&](ViState& next) {
        for (const SpecialFeature& step : special_features) {
            if (features & step.feature) {
                next.control = (next.control & ~step.clear) | step.set;
            }
        }
        if (features & dither_filter_off) {
            next.control &= ~dither_filter_bit;
            // Without a mode there are no anti-alias bits to restore: they stay cleared.
            uint32_t mode_bits = next.mode != nullptr ? next.mode->control & antialias_bits : 0;
            next.control = (next.control & ~antialias_bits) | mode_bits;
        }
    });
}

void osViSetXScale(float) {}
void osViSetYScale(float) {}

void set_vi_change_observer(ViChangeObserver observer) { vi_change_observer.store(observer); }

GuestAddress osViGetNextFramebuffer() { return next_vi_state().framebuffer; }

GuestAddress osViGetCurrentFramebuffer() { return current_vi_state().framebuffer; }

uint32_t osVirtualToPhysical(uint32_t address) {
    if (address >= 0x80000000u && address <= 0xBFFFFFFFu) {
        return address & 0x1FFFFFFF;
    }
    return address;
}

const ViRegisters* get_vi_regs() { return &vi_thread().latched; }

void latch_vi_registers(const ViRegisters& registers) { vi_thread().latched = registers; }

ViState current_vi_state() {
    EventsContext& context = events_context();
    std::lock_guard lock{context.events_mutex};
    return context.current_vi();
}

ViState next_vi_state() {
    EventsContext& context = events_context();
    std::lock_guard lock{context.events_mutex};
    return context.next_vi();
}

ViRegisters build_vi_registers(const ViState& state) {
    const OSViMode& mode = *state.mode;
    // Only the first field's set is used.
    const OSViFieldRegs& field = mode.fields[0];
    bool repeat_line = state.flags & vi_flag_repeat_line;
    uint32_t framebuffer = osVirtualToPhysical(state.framebuffer);
    ViRegisters regs{};
    regs.status = state.control;
    regs.origin = repeat_line ? framebuffer : framebuffer + field.origin;
    regs.width = mode.width;
    regs.intr = field.v_intr;
    regs.burst = mode.burst;
    regs.v_sync = mode.v_sync;
    regs.h_sync = mode.h_sync;
    regs.leap = mode.leap;
    regs.h_start = (state.flags & vi_flag_black) ? 0 : mode.h_start;
    regs.v_start = field.v_start;
    regs.v_burst = field.v_burst;
    regs.x_scale = mode.x_scale;
    regs.y_scale = repeat_line ? 0 : field.y_scale;
    return regs;
}

const OSViMode& dummy_vi_mode() { return dummy_mode; }

Clock::time_point vi_tick_deadline(uint64_t counter, Clock::time_point now) {
    uint64_t microseconds = counter * 1000000 / (60 * speed_multiplier());
    Clock::time_point deadline = start_time() + std::chrono::microseconds(microseconds);
    uint64_t ahead = (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
    uint64_t whole_seconds = ahead / 1000000000;
    // As an unsigned number a deadline in the past is far ahead too.
    if (whole_seconds != 0 && whole_seconds != 1) {
        return now;
    }
    return deadline;
}

uint64_t vi_counter_after(Clock::time_point now) {
    int64_t nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_time()).count();
    return (uint64_t)(nanoseconds * 60 * speed_multiplier() / 1000000000 + 1);
}

void vi_tick(ViThreadState& state, bool game_started) {
    EventsContext& context = events_context();
    if (!game_started) {
        GuestAddress framebuffer = dummy_framebuffers[state.dummy_toggle ? 1 : 0];
        {
            std::lock_guard lock{context.events_mutex};
            ViState& next = context.next_vi();
            next.control = dummy_mode.control;
            next.mode = &dummy_mode;
            next.framebuffer = framebuffer;
        }
        state.dummy_toggle = !state.dummy_toggle;
        push_gfx_action(DummyWorkloadAction{framebuffer});
    }
    // The registers built on the previous tick.
    push_gfx_action(ScreenUpdateAction{state.registers});
    {
        std::lock_guard lock{context.events_mutex};
        if (context.next_vi().mode != nullptr) {
            state.registers = build_vi_registers(context.next_vi());
            context.current_vi_state ^= 1;
            context.next_vi() = context.current_vi();
        }
        if (game_started) {
            state.retrace_countdown--;
            const ViState& current = context.current_vi();
            // A count of 0 stops retrace messages only while it lasts: the
            // game's boot usually asks for its retrace event after the first
            // ticks, and a countdown left below 0 would never reach 0 again.
            bool resumed = state.retrace_countdown < 0 && current.retrace_count > 0;
            if (state.retrace_countdown == 0 || resumed) {
                if (current.retrace_queue != 0) {
                    enqueue_external_message(current.retrace_queue, current.retrace_message, false, EventKind::vi);
                }
                state.retrace_countdown = current.retrace_count;
            }
            if (context.ai.mq != 0) {
                enqueue_external_message(context.ai.mq, context.ai.message, false, EventKind::ai);
            }
        }
    }
    if (events_callbacks().vi_callback != nullptr) {
        events_callbacks().vi_callback();
    }
}

void start_vi_thread() {
    vi_thread().thread = recomp::start_host_thread("VI Thread", vi_thread_func);
}

void join_vi_thread() {
    if (vi_thread().thread.joinable()) {
        vi_thread().thread.join();
    }
}

} // namespace oslayer
