// Time stamps, profiling timers and the thread helpers of the renderer's
// threads. Every clock here is the steady clock: a step of the wall clock
// must neither stall presentation nor spoil the profiler's figures.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Prism {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

TimePoint currentTime();
// (b - a) in whole microseconds, truncated toward zero.
int64_t microsecondsBetween(TimePoint a, TimePoint b);

class Timestamp {
public:
    Timestamp() : value(currentTime()) {}
    void reset() { value = currentTime(); }
    int64_t elapsedMicroseconds() const { return microsecondsBetween(value, currentTime()); }
    double elapsedMilliseconds() const { return double(elapsedMicroseconds()) / 1000.0; }
    double elapsedSeconds() const { return double(elapsedMicroseconds()) / 1000000.0; }

private:
    TimePoint value;
};

// A ring of millisecond figures for the developer tools' plots.
class ProfilingTimer {
public:
    explicit ProfilingTimer(uint32_t size);
    void reset() { total = 0.0; }
    void start() { startTime = currentTime(); }
    // Adds the time since start to the running total.
    void end();
    // Stores the running total in the next slot.
    void log();
    // Stores the time since the previous call (plus what end added in
    // between) in the next slot and starts timing the next interval.
    void logAndRestart();
    uint32_t index() const { return nextIndex; }
    uint32_t size() const { return uint32_t(history.size()); }
    const double* data() const { return history.data(); }
    // Slots never written count as 0.
    double average() const;

private:
    void advance(double milliseconds);

    std::vector<double> history;
    uint32_t nextIndex = 0;
    double total = 0.0;
    std::optional<TimePoint> startTime;
};

void setCurrentThreadName(const char* name);
// Priorities are not changed on this platform.
void setCurrentThreadPriority(int priority);
// Resumes after signals until the whole time has passed.
void sleepMilliseconds(uint32_t milliseconds);

// How long before a deadline the precise sleep wakes: a high percentile of
// how late this thread's recent timed sleeps woke, so that heavy tails under
// load are covered, capped so that the spin after the wake stays within 2% of
// a core at 60 Hz (300 µs of a 16.7 ms frame).
class WakeMargin {
public:
    static constexpr size_t window = 256;
    static constexpr std::chrono::nanoseconds cap{300000};

    // The cap until the first wake has been seen; afterwards the lateness
    // that all but the latest 1% of the recent wakes stayed within.
    std::chrono::nanoseconds margin() const;
    // Very late wakes are kept too: when they are more than rare, the cap
    // is the best the spin can do.
    void learn(std::chrono::nanoseconds lateness);

private:
    std::array<int64_t, window> latenesses{};
    size_t filled = 0;
    size_t next = 0;
};

// Sleeps to the thread's wake margin before the deadline, then spins to it.
// The first call marks the calling thread as a latency-sensitive one: a
// timer slack of 1 ns and a short scheduler slice, so that a timed wake is
// neither coalesced with later timers nor left waiting behind busy threads.
void sleepPreciseUntil(TimePoint deadline);

} // namespace Prism
