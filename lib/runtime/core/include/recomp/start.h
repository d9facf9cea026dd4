// What recomp::start shares with the OS layer's threads.
#pragma once

namespace recomp {

// Blocks until recomp::start has left its main-thread loop: the Gfx Thread
// shuts the renderer down only then.
void wait_for_renderer_shutdown();
// Called once by recomp::start after its loop (and by tests that stand in for it).
void signal_renderer_shutdown();

} // namespace recomp
