#include "oslayer/events.h"

#include "oslayer/callbacks.h"

namespace oslayer {

EventsContext& events_context() {
    // Never destroyed: the event threads may still use it while the process
    // exits.
    static EventsContext* context = new EventsContext{};
    return *context;
}

void init_events(uint8_t* rdram, WindowHandle) {
    events_context().rdram = rdram;
}

} // namespace oslayer
