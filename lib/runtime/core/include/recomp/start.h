// What recomp::start shares with the OS layer's threads.
#pragma once

namespace recomp {

// The line of a start that found no memory for one of its steps, before the
// game's threads exist; a literal, so that saying it needs no memory.
inline constexpr const char* start_out_of_memory_text =
    "Failed to allocate memory! The start ran out of memory. A limit on the program's address space (ulimit -v) "
    "can cause this.";

// Blocks until recomp::start has left its main-thread loop: the Gfx Thread
// shuts the renderer down only then.
void wait_for_renderer_shutdown();
// Called once by recomp::start after its loop (and by tests that stand in for it).
void signal_renderer_shutdown();

} // namespace recomp
