// What recomp::start shares with the OS layer's threads.
#pragma once

#include <chrono>

namespace recomp {

// How long the end of the program waits for the game's and the renderer's
// threads once the save is on disk. A renderer waiting on the GPU (a pipeline
// the driver still compiles, a fence of a frame that nobody will see) can
// take many seconds on a loaded machine, and a session manager follows its
// SIGTERM with SIGKILL soon after.
inline constexpr std::chrono::milliseconds shutdown_wait_limit{1000};

// How long a wait of the start (the Game Start Thread's, for the threads it
// starts) goes without looking whether a quit came. The end waits for the
// Game Start Thread first: a quit while the renderer starts, which can take
// seconds, must end it well within the end's wait, or the end gives up on
// every thread behind it and names the wrong one.
inline constexpr std::chrono::milliseconds start_quit_look_interval{10};
static_assert(start_quit_look_interval * 10 <= shutdown_wait_limit / 2,
              "a quit during the start ends it in the first half of the end's wait");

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
