// Waiting in tests for what another thread, process or server does. A test
// waits for the event itself; a wall-clock limit only ends a run that is
// stuck, so it lies far beyond what a loaded 2-core machine needs, and a slow
// machine makes a test slower, never red.
#pragma once

#include <chrono>
#include <functional>

namespace zbc::test {

// The limit of one wait: minutes, where the slowest wait of an idle run takes
// a second, and below CTest's 600 s per test so that a stuck test still
// reports what it waited for.
inline constexpr std::chrono::minutes hang_guard{5};

// Tests the condition every `interval` until it holds or the hang guard has
// passed; the result of the last test.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds interval = std::chrono::milliseconds(1));

} // namespace zbc::test
