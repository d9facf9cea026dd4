// Waiting in tests for what another thread, process or server does. A test
// waits for the event itself; a wall-clock limit only ends a run that is
// stuck, so it lies far beyond what a loaded 2-core machine needs, and a slow
// machine makes a test slower, never red.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace zbc::test {

// The limit of one wait: minutes, where the slowest wait of an idle run takes
// a second. It bounds each wait, not the test: a wait that is stuck reports
// what it waited for after 5 minutes, inside CTest's 600 s when it is the
// test's first; a test that waits again after a stuck wait may reach CTest's
// limit and be ended there, the first failure already printed.
inline constexpr std::chrono::minutes hang_guard{5};

// Tests the condition every `interval` until it holds or the hang guard has
// passed; the result of the last test.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds interval = std::chrono::milliseconds(1));

// Tells a run that has stopped moving: its progress (a count of the frames
// drawn, say) has not grown for the hang guard's time. A long run that keeps
// moving is never cut short by it.
class StallGuard {
public:
    // Whether progress has stood still for the hang guard since it last grew
    // or, before it has, since the first call.
    bool stalled(uint64_t progress);
    // The same at a given moment.
    bool stalled(uint64_t progress, std::chrono::steady_clock::time_point now);

private:
    bool watching_ = false;
    uint64_t progress_ = 0;
    std::chrono::steady_clock::time_point last_move_{};
};

} // namespace zbc::test
