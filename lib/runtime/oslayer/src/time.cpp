#include "oslayer/time.h"

#include <cerrno>
#include <ctime>

namespace oslayer {

namespace {

const Clock::time_point process_start_time = Clock::now();

// Conversions multiply by counts per millisecond, not per second, so that the
// product of a microsecond count stays far from overflowing.
constexpr uint64_t counts_per_millisecond = counts_per_second / 1000;

// Subtracted by osGetTime; written and read only by guest threads.
uint64_t time_offset = 0;

// Sleeps for the whole duration, resuming after signal interruptions.
void sleep_for_timespec(timespec remaining) {
    while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
    }
}

} // namespace

Clock::time_point start_time() { return process_start_time; }

std::chrono::nanoseconds elapsed_since_start() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - process_start_time);
}

uint64_t counts_since_start() { return duration_to_counts(elapsed_since_start()); }

uint64_t duration_to_counts(std::chrono::nanoseconds duration) {
    int64_t microseconds = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
    return (uint64_t)(microseconds * (int64_t)counts_per_millisecond) / 1000;
}

std::chrono::microseconds counts_to_duration(uint64_t counts) {
    return std::chrono::microseconds((int64_t)((counts * 1000) / counts_per_millisecond));
}

Clock::time_point counts_to_time_point(uint64_t counts) {
    return process_start_time + std::chrono::duration_cast<Clock::duration>(counts_to_duration(counts));
}

uint32_t speed_multiplier() { return 1; }

void sleep_milliseconds(uint32_t milliseconds) {
    if (milliseconds == 0) {
        return;
    }
    sleep_for_timespec({(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L});
}

void sleep_until_time(Clock::time_point time_point) {
    for (;;) {
        Clock::time_point now = Clock::now();
        if (now >= time_point) {
            return;
        }
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(time_point - now).count();
        sleep_for_timespec({(time_t)(left / 1000000000), (long)(left % 1000000000)});
    }
}

uint32_t osGetCount() { return (uint32_t)counts_since_start(); }

void osSetCount(uint32_t) {}

uint64_t osGetTime() { return counts_since_start() - time_offset; }

void osSetTime(uint64_t value) { time_offset = counts_since_start() - value; }

} // namespace oslayer
