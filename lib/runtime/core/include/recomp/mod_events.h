// Events between mods: one process-wide table of callbacks per global event
// index, filled by activation and read without a lock by the guest thread
// that triggers an event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "recomp.h"

namespace recomp::mods {

void add_event_callback(size_t event_index, size_t mod_index, recomp_func_t* function);
// New events start without callbacks; events past the count go with theirs.
void resize_event_table(size_t event_count);
void clear_event_table();
size_t event_table_size();
// Orders each event's callbacks by the position of their mod (ascending).
void sort_event_callbacks(const std::function<size_t(size_t mod_index)>& mod_order_position);

} // namespace recomp::mods

// Runs every callback of the event with the trigger's registers; ends the
// program for an index past the table.
extern "C" void recomp_trigger_event(uint8_t* rdram, recomp_context* ctx, uint32_t event_index);
