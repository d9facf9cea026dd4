#include "recomp/mod_events.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "oslayer/errors.h"

namespace recomp::mods {

namespace {

struct EventCallback {
    size_t mod_index;
    recomp_func_t* function;
};

// Written only by activation, before any guest thread runs mod code.
std::vector<std::vector<EventCallback>>& event_table() {
    static auto* table = new std::vector<std::vector<EventCallback>>;
    return *table;
}

} // namespace

void add_event_callback(size_t event_index, size_t mod_index, recomp_func_t* function) {
    event_table()[event_index].push_back({mod_index, function});
}

void resize_event_table(size_t event_count) {
    event_table().resize(event_count);
}

void clear_event_table() {
    event_table().clear();
}

size_t event_table_size() {
    return event_table().size();
}

void sort_event_callbacks(const std::function<size_t(size_t)>& mod_order_position) {
    for (std::vector<EventCallback>& callbacks : event_table()) {
        std::sort(callbacks.begin(), callbacks.end(), [&](const EventCallback& a, const EventCallback& b) {
            return mod_order_position(a.mod_index) < mod_order_position(b.mod_index);
        });
    }
}

} // namespace recomp::mods

extern "C" void recomp_trigger_event(uint8_t* rdram, recomp_context* ctx, uint32_t event_index) {
    const auto& table = recomp::mods::event_table();
    if (event_index >= table.size()) {
        std::printf("Event %u triggered, but only %zu events have been registered!\n", event_index, table.size());
        oslayer::report_error("Encountered an error with loaded mods: event index out of bounds");
        oslayer::exit_with_status(1, __FILE__, __LINE__, "recomp_trigger_event");
    }
    // Callbacks see the trigger's registers and can pass nothing on in them.
    const recomp_context saved = *ctx;
    for (const auto& callback : table[event_index]) {
        callback.function(rdram, ctx);
        *ctx = saved;
    }
}
