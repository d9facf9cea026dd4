#include "app/timing.h"

#include <pthread.h>

#include <cerrno>
#include <cmath>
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

double secondsBetween(TimePoint a, TimePoint b) { return std::chrono::duration<double>(b - a).count(); }

// How late this thread wakes from a sleep until a fixed time: mean plus two
// standard deviations, learned with Welford's method. The precise sleep
// wakes that much early and spins the rest.
struct WakeLatency {
    uint64_t count = 1;
    double mean = 0.0001;
    double m2 = 0.0;
    double estimate = 0.0002;

    void learn(double observed) {
        count++;
        double delta = observed - mean;
        mean += delta / double(count);
        m2 += (observed - mean) * delta;
        estimate = mean + 2.0 * std::sqrt(m2 / double(count - 1));
    }
};

thread_local WakeLatency wakeLatency;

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

void sleepPreciseUntil(TimePoint deadline) {
    if (currentTime() >= deadline) {
        return;
    }
    // One sleep to shortly before the deadline, then a spin for the rest:
    // waking often to look at the clock would keep a core busy, which a CPU
    // Vulkan driver needs.
    WakeLatency& latency = wakeLatency;
    const TimePoint wake =
        deadline - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(latency.estimate));
    if (currentTime() < wake) {
        sleepUntil(wake);
        const double late = secondsBetween(wake, currentTime());
        // A wake 2 ms late was a scheduling accident, not the norm.
        if (late < 0.002) {
            latency.learn(late);
        }
    }
    while (currentTime() < deadline) {
    }
}

} // namespace Prism
