// Time on the console's count register (46,875 counts per millisecond),
// derived from the host's wall clock, and the console's software timers.
#pragma once

#include <chrono>
#include <cstdint>

#include "oslayer/guest_records.h"

namespace oslayer {

using Clock = std::chrono::system_clock;

// Counts per second of the console's count register.
constexpr uint64_t counts_per_second = 46875000;

// The time point every count is measured from, taken before main runs.
Clock::time_point start_time();
std::chrono::nanoseconds elapsed_since_start();
uint64_t counts_since_start();
uint64_t duration_to_counts(std::chrono::nanoseconds duration);
std::chrono::microseconds counts_to_duration(uint64_t counts);
Clock::time_point counts_to_time_point(uint64_t counts);
uint32_t speed_multiplier();

void sleep_milliseconds(uint32_t milliseconds);
void sleep_until_time(Clock::time_point time_point);

// Console calls.
uint32_t osGetCount();
void osSetCount(uint32_t value);
uint64_t osGetTime();
void osSetTime(uint64_t value);
int32_t osSetTimer(uint8_t* rdram, GuestAddress timer, uint64_t countdown, uint64_t interval, GuestAddress mq,
                   uint32_t message);
int32_t osStopTimer(uint8_t* rdram, GuestAddress timer);

// Starts the detached Timer Thread (once, from preinit).
void start_timer_thread(uint8_t* rdram);

} // namespace oslayer
