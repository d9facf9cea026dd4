// Waiting in tests for what another thread, process or server does. A test
// waits for the event itself; a wall-clock limit only ends a run that is
// stuck, so it lies far beyond what a loaded 2-core machine needs, and a slow
// machine makes a test slower, never red.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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
// drawn, say) has not grown for the hang guard's time, or for a shorter limit
// where a test of the guard's users wants its end soon. A long run that keeps
// moving is never cut short by it.
class StallGuard {
public:
    explicit StallGuard(std::chrono::steady_clock::duration limit = hang_guard) : limit_(limit) {}

    // Whether progress has stood still for the limit since it last grew
    // or, before it has, since the first call.
    bool stalled(uint64_t progress);
    // The same at a given moment.
    bool stalled(uint64_t progress, std::chrono::steady_clock::time_point now);
    // The same where progress may not be readable (nothing): a reading that
    // fails says nothing of progress, so it stands still; only a reading
    // that differs from the last one read is a move. A count that can be
    // read only now and then thus never restarts the wait by its gaps.
    bool stalled(std::optional<uint64_t> progress, std::chrono::steady_clock::time_point now);
    std::chrono::steady_clock::duration limit() const { return limit_; }

private:
    std::chrono::steady_clock::duration limit_;
    bool watching_ = false;
    // The last progress read, once one has been.
    std::optional<uint64_t> progress_;
    std::chrono::steady_clock::time_point last_move_{};
};

// The limits of one wait on a program that draws: it may take the given
// number of frames, however long a loaded machine needs to draw them, and
// ends early only when the program has drawn nothing for the stall guard's
// limit, or has drawn `in_all` frames since it started (a test whose
// time-out lets its program draw so many at the slowest rate it allows ends
// its waits there, with their reason, before the time-out ends it without
// one). The guard is the caller's, so that it keeps counting across a run of
// short waits on a program that stands still.
class DrawnFramesLimit {
public:
    DrawnFramesLimit(uint64_t frames, StallGuard& stall, uint64_t in_all = UINT64_MAX)
        : frames_(frames), in_all_(in_all), stall_(stall) {}

    // Why the wait ends at this reading of the frames drawn so far since the
    // program started (nothing while the count cannot be read, which stands
    // still), or an empty text while it goes on. The wait's frames count from
    // its first reading.
    std::string reached(std::optional<uint64_t> drawn, std::chrono::steady_clock::time_point now);

private:
    uint64_t frames_, in_all_;
    StallGuard& stall_;
    std::optional<uint64_t> from_;
};

} // namespace zbc::test
