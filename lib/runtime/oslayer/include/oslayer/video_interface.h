// The video interface: the game's settings in two VI states (the one shown and
// the next one), the 14 hardware registers built from the shown one, and the
// VI Thread that ticks 60 times a second.
#pragma once

#include <chrono>
#include <cstdint>

#include "oslayer/guest_records.h"
#include "oslayer/time.h"

namespace oslayer {

// The VI registers in hardware order.
struct ViRegisters {
    uint32_t status, origin, width, intr, current, burst, v_sync, h_sync, leap, h_start, v_start, v_burst,
        x_scale, y_scale;
};
static_assert(sizeof(ViRegisters) == 56);

constexpr uint32_t vi_flag_black = 0x20;
constexpr uint32_t vi_flag_repeat_line = 0x40;

struct ViState {
    const OSViMode* mode = nullptr; // in guest memory; null until a mode is set
    GuestAddress framebuffer = 0;
    GuestAddress retrace_queue = 0;
    uint32_t retrace_message = 0;
    uint32_t flags = 0;
    uint32_t control = 0;
    int32_t retrace_count = 0;
};

// Console calls; the setters change only the next state.
void osViSetMode(uint8_t* rdram, GuestAddress mode);
void osViSwapBuffer(GuestAddress framebuffer);
void osViSetEvent(GuestAddress mq, uint32_t message, uint32_t retrace_count);
void osViBlack(uint8_t active);
void osViRepeatLine(uint8_t active);
void osViSetSpecialFeatures(uint32_t features);
void osViSetXScale(float scale);
void osViSetYScale(float scale);
GuestAddress osViGetNextFramebuffer();
GuestAddress osViGetCurrentFramebuffer();
uint32_t osVirtualToPhysical(uint32_t address);

// Called with the next state after every change a console call above makes to
// it, under the events mutex (so it must not call into this layer); none
// unless set. Calls made without a retrace between them reach the screen
// together, so only this shows their order.
using ViChangeObserver = void (*)(const ViState& next);
void set_vi_change_observer(ViChangeObserver observer);

// The latched registers the renderer reads during update_screen.
const ViRegisters* get_vi_regs();

// Copies of the two states, taken under the events mutex.
ViState current_vi_state();
ViState next_vi_state();
// The registers the VI Thread builds from a state whose mode is set.
ViRegisters build_vi_registers(const ViState& state);

// The built-in mode and the framebuffers shown until a game starts.
const OSViMode& dummy_vi_mode();
constexpr GuestAddress dummy_framebuffers[2] = {0x80700000, 0x80725800};

// The VI Thread's own state between ticks.
struct ViThreadState {
    uint64_t counter = 0;
    int32_t retrace_countdown = 1;
    bool dummy_toggle = false;
    ViRegisters registers{};
};

// When tick `counter` is due, given the time now: a deadline already past, or
// two seconds or more ahead, becomes now.
Clock::time_point vi_tick_deadline(uint64_t counter, Clock::time_point now);
// The counter after a tick at `now`: the next 1/60 s step on the grid anchored
// at the start time, so late ticks are skipped rather than repeated.
uint64_t vi_counter_after(Clock::time_point now);
// One tick's work after its sleep: dummy frames before a game starts, the
// screen update, latching the next state, the retrace and AI messages.
void vi_tick(ViThreadState& state, bool game_started);

// Starts the VI Thread (from init_events).
void start_vi_thread();
void join_vi_thread();

} // namespace oslayer
