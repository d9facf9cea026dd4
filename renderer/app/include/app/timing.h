// Time stamps, profiling timers and the thread helpers of the renderer's
// threads. Every clock here is the steady clock: a step of the wall clock
// must neither stall presentation nor spoil the profiler's figures.
#pragma once

#include <chrono>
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
// Sleeps in 100 µs steps while more than one such step is likely to take is
// left, then spins to the deadline. Each thread learns its own step length.
void sleepPreciseUntil(TimePoint deadline);

} // namespace Prism
