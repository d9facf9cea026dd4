#include "app/timing.h"

#include <pthread.h>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <numeric>

namespace Prism {

namespace {

void sleepResumed(timespec request) {
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR) {
        request = remaining;
    }
}

// The kernel's sched_attr, as far as a normal thread uses it; not every C
// library wraps sched_getattr and sched_setattr.
struct SchedulerAttributes {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;
    uint64_t deadline;
    uint64_t period;
};

// Both requests are hints: a kernel that does not know them leaves the thread
// as it was, and the wake margin learns whatever lateness remains.
void markThreadLatencySensitive() {
    // The default slack of 50 µs lets the kernel wake the thread up to that
    // much late to batch timers.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // A slice shorter than the busy threads' lets the wake preempt them
    // instead of waiting for the next tick; as long as the longest spin, it
    // does not run out in the middle of one. The nice value is kept.
    SchedulerAttributes attributes{};
    if (syscall(SYS_sched_getattr, 0, &attributes, unsigned(sizeof(attributes)), 0U) == 0 &&
        attributes.policy == SCHED_OTHER) {
        attributes.size = sizeof(attributes);
        attributes.runtime = uint64_t(WakeMargin::cap.count());
        syscall(SYS_sched_setattr, 0, &attributes, 0U);
    }
}

thread_local WakeMargin wakeMargin;
thread_local bool latencySensitive = false;

// steady_clock counts CLOCK_MONOTONIC from its own zero.
void sleepUntil(TimePoint wake) {
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(wake.time_since_epoch()).count();
    const timespec request{time_t(sinceEpoch / 1000000000), long(sinceEpoch % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &request, nullptr) == EINTR) {
    }
}

} // namespace

TimePoint currentTime() { return Clock::now(); }

int64_t microsecondsBetween(TimePoint a, TimePoint b) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count() / 1000;
}

ProfilingTimer::ProfilingTimer(uint32_t size) : history(size, 0.0) {}

void ProfilingTimer::end() {
    if (startTime) {
        total += double(microsecondsBetween(*startTime, currentTime())) / 1000.0;
    }
    startTime.reset();
}

void ProfilingTimer::log() { advance(total); }

void ProfilingTimer::logAndRestart() {
    TimePoint now = currentTime();
    if (!startTime) {
        total = 0.0;
        startTime = now;
    }
    advance(double(microsecondsBetween(*startTime, now)) / 1000.0 + total);
    total = 0.0;
    startTime = now;
}

void ProfilingTimer::advance(double milliseconds) {
    if (history.empty()) {
        return;
    }
    history[nextIndex] = milliseconds;
    nextIndex = (nextIndex + 1) % uint32_t(history.size());
}

double ProfilingTimer::average() const {
    if (history.empty()) {
        return 0.0;
    }
    return std::accumulate(history.begin(), history.end(), 0.0) / double(history.size());
}

void setCurrentThreadName(const char* name) {
    pthread_setname_np(pthread_self(), name);
}

void setCurrentThreadPriority(int) {}

void sleepMilliseconds(uint32_t milliseconds) {
    if (milliseconds == 0) {
        return;
    }
    sleepResumed({time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L});
}

std::chrono::nanoseconds WakeMargin::margin() const {
    if (filled == 0) {
        return cap;
    }
    std::array<int64_t, window> ordered = latenesses;
    const size_t kept = filled - 1 - filled / 100;
    std::nth_element(ordered.begin(), ordered.begin() + long(kept), ordered.begin() + long(filled));
    return std::clamp(std::chrono::nanoseconds(ordered[kept]), std::chrono::nanoseconds(0), cap);
}

void WakeMargin::learn(std::chrono::nanoseconds lateness) {
    latenesses[next] = lateness.count();
    next = (next + 1) % window;
    filled = std::min(filled + 1, window);
}

void sleepPreciseUntil(TimePoint deadline) {
    if (currentTime() >= deadline) {
        return;
    }
    if (!latencySensitive) {
        markThreadLatencySensitive();
        latencySensitive = true;
    }
    // One sleep to shortly before the deadline, then a spin for the rest:
    // waking often to look at the clock would keep a core busy, which a CPU
    // Vulkan driver needs.
    const TimePoint wake = deadline - wakeMargin.margin();
    if (currentTime() < wake) {
        sleepUntil(wake);
        wakeMargin.learn(currentTime() - wake);
    }
    while (currentTime() < deadline) {
    }
}

} // namespace Prism
