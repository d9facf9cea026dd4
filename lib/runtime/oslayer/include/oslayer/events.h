// The events context and the event threads: the registered messages of the
// console's interrupt sources, the video-interface states, RSP task dispatch
// and the Gfx and SP Task threads that stand in for the coprocessors.
#pragma once

#include <cstdint>
#include <mutex>

#include "oslayer/guest_records.h"
#include "oslayer/video_interface.h"

namespace oslayer {

struct EventMessage {
    GuestAddress mq;
    uint32_t message;
};

struct EventsContext {
    uint8_t* rdram = nullptr;
    // Guards the event table and the two VI states.
    std::mutex events_mutex;
    EventMessage sp{}, si{}, ai{}, dp{};
    ViState vi_states[2]{};
    // Index of the state being shown; the other one is the next state.
    int current_vi_state = 0;

    ViState& current_vi() { return vi_states[current_vi_state]; }
    ViState& next_vi() { return vi_states[current_vi_state ^ 1]; }
};

// The process-wide events context.
EventsContext& events_context();

// Hands one RSP task to the coprocessor threads: graphics tasks to the Gfx
// Thread (as a copy), every other type to the SP Task Thread.
void osSpTaskStartGo(uint8_t* rdram, GuestAddress task);

// Joins the Gfx, VI and SP Task threads at shutdown; joining, when given, is
// told the name of each thread before its join.
void join_event_threads(void (*joining)(const char* thread) = nullptr);

// Asks the Gfx Thread to hand the current graphics configuration to the renderer.
void queue_update_config_action();

// Post the registered SP, SI or DP message as an external message.
void send_sp_message();
void send_si_message();
void send_dp_message();

// Display-list events: a message posted once when the display list at dl
// reaches the phase (0 before the renderer sees it, 1 and 2 after).
void register_display_list_event(GuestAddress mq, uint32_t message, GuestAddress dl, uint32_t phase);
void fire_display_list_events(GuestAddress dl, uint32_t phase);

// Called before each display list and by one controller replacement.
void input_noop();

} // namespace oslayer
