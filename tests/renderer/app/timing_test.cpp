#include <ctime>

#include <gtest/gtest.h>

#include <pthread.h>

#include <thread>

#include "app/timing.h"

namespace {

// Pacing and profiling must not follow steps of the wall clock.
static_assert(Prism::Clock::is_steady);

TEST(ProfilingTimer, LogStoresTheTotalAndWrapsAround) {
    Prism::ProfilingTimer timer(3);
    EXPECT_EQ(timer.size(), 3u);
    EXPECT_EQ(timer.average(), 0.0);
    timer.log();
    timer.log();
    timer.log();
    EXPECT_EQ(timer.index(), 0u);
    timer.start();
    timer.end();
    timer.log();
    EXPECT_EQ(timer.index(), 1u);
    EXPECT_GE(timer.data()[0], 0.0);
}

TEST(ProfilingTimer, AverageCountsUnwrittenSlotsAsZero) {
    Prism::ProfilingTimer timer(4);
    timer.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    timer.end();
    timer.log();
    double first = timer.data()[0];
    EXPECT_GE(first, 2.0);
    EXPECT_DOUBLE_EQ(timer.average(), first / 4.0);
    timer.reset();
    timer.log();
    EXPECT_EQ(timer.data()[1], 0.0);
}

TEST(ProfilingTimer, LogAndRestartMeasuresFromThePreviousCall) {
    Prism::ProfilingTimer timer(2);
    timer.logAndRestart();
    EXPECT_GE(timer.data()[0], 0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    timer.logAndRestart();
    EXPECT_GE(timer.data()[1], 2.0);
    EXPECT_EQ(timer.index(), 0u);
}

TEST(Timestamp, ElapsedUnitsAgree) {
    Prism::Timestamp stamp;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(stamp.elapsedMicroseconds(), 1000);
    EXPECT_GE(stamp.elapsedSeconds(), 0.001);
    EXPECT_EQ(Prism::microsecondsBetween(Prism::TimePoint(std::chrono::nanoseconds(1999)),
                                         Prism::TimePoint(std::chrono::nanoseconds(0))),
              -1);
}

TEST(Sleep, PreciseSleepReachesItsDeadline) {
    Prism::sleepPreciseUntil(Prism::currentTime() - std::chrono::seconds(10));
    Prism::TimePoint deadline = Prism::currentTime() + std::chrono::milliseconds(3);
    Prism::sleepPreciseUntil(deadline);
    EXPECT_GE(Prism::currentTime(), deadline);
    Prism::sleepMilliseconds(0);
    Prism::TimePoint before = Prism::currentTime();
    Prism::sleepMilliseconds(2);
    EXPECT_GE(Prism::microsecondsBetween(before, Prism::currentTime()), 2000);
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

TEST(Sleep, PreciseSleepSleepsMostOfTheWayInsteadOfSpinning) {
    // Only the last stretch may spin: waiting 20 ms costs a small part of it
    // in processor time (a spinning wait would cost all of it).
    const double cpuBefore = threadCpuSeconds();
    Prism::sleepPreciseUntil(Prism::currentTime() + std::chrono::milliseconds(20));
    EXPECT_LT(threadCpuSeconds() - cpuBefore, 0.010);
}

TEST(ThreadName, NamesTheCallingThread) {
    std::thread worker([] {
        Prism::setCurrentThreadName("Prism Present");
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        EXPECT_STREQ(name, "Prism Present");
    });
    worker.join();
}

} // namespace
