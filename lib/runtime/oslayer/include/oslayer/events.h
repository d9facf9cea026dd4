// The events context: the registered messages of the console's interrupt
// sources, shared by osSetEventMesg and the event threads.
#pragma once

#include <cstdint>
#include <mutex>

#include "oslayer/guest_records.h"

namespace oslayer {

struct EventMessage {
    GuestAddress mq;
    uint32_t message;
};

struct EventsContext {
    uint8_t* rdram = nullptr;
    // Guards the event table (and, with the video interface, its states).
    std::mutex events_mutex;
    EventMessage sp{}, si{}, ai{}, dp{};
};

// The process-wide events context.
EventsContext& events_context();

} // namespace oslayer
