#include <ctime>

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>
#include <vector>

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

using std::chrono::microseconds;

// Earlier wakes first, then later ones: the margin after all of them.
struct WakeMarginCase {
    const char* rule;
    std::vector<std::pair<size_t, microseconds>> wakes; // (how many, lateness)
    microseconds margin;
};

TEST(Sleep, WakeMarginCoversAllButTheLatestOnePercentUpToTheCap) {
    const WakeMarginCase cases[] = {
        WakeMarginCase{"nothing learned yet: the cap", {}, microseconds(300)},
        WakeMarginCase{"under 100 wakes: the latest",
                       {{40, microseconds(17)}, {1, microseconds(63)}, {40, microseconds(29)}},
                       microseconds(63)},
        WakeMarginCase{"99 wakes: the latest", {{97, microseconds(12)}, {2, microseconds(85)}}, microseconds(85)},
        WakeMarginCase{"100 wakes: all but the latest",
                       {{98, microseconds(12)}, {1, microseconds(85)}, {1, microseconds(140)}},
                       microseconds(85)},
        WakeMarginCase{"199 wakes: one ignored", {{197, microseconds(21)}, {2, microseconds(77)}}, microseconds(77)},
        WakeMarginCase{"200 wakes: two ignored", {{198, microseconds(21)}, {2, microseconds(77)}}, microseconds(21)},
        WakeMarginCase{"a full window of a heavy tail: two ignored",
                       {{250, microseconds(45)}, {4, microseconds(190)}, {2, microseconds(260)}}, microseconds(190)},
        WakeMarginCase{"late beyond the cap: the cap",
                       {{120, microseconds(50)}, {2, microseconds(301)}}, microseconds(300)},
        WakeMarginCase{"wakes milliseconds late count",
                       {{120, microseconds(50)}, {2, microseconds(4000)}}, microseconds(300)},
        WakeMarginCase{"the window holds the last 256",
                       {{3, microseconds(900)}, {253, microseconds(33)}}, microseconds(300)},
        WakeMarginCase{"the window forgets the oldest",
                       {{3, microseconds(900)}, {254, microseconds(33)}}, microseconds(33)},
        WakeMarginCase{"no negative margin", {{5, microseconds(-8)}}, microseconds(0)},
    };
    for (const WakeMarginCase& row : cases) {
        SCOPED_TRACE(row.rule);
        Prism::WakeMargin margin;
        for (const auto& [count, lateness] : row.wakes) {
            for (size_t i = 0; i < count; ++i) {
                margin.learn(lateness);
            }
        }
        EXPECT_EQ(margin.margin(), row.margin);
    }
}

TEST(Sleep, PreciseSleepAsksForTheSmallestTimerSlack) {
    // The default slack (50 µs) would make every wake up to that much late.
    std::thread pacer([] {
        Prism::sleepPreciseUntil(Prism::currentTime() + std::chrono::milliseconds(1));
        EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1);
    });
    pacer.join();
}

// The kernel's sched_attr up to the fields a normal thread has.
struct ThreadSchedulerAttributes {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;
    uint64_t deadline;
    uint64_t period;
};

TEST(Sleep, PreciseSleepAsksForAShortSliceAndKeepsTheNiceValue) {
    std::thread pacer([] {
        ASSERT_EQ(setpriority(PRIO_PROCESS, id_t(gettid()), 3), 0);
        Prism::sleepPreciseUntil(Prism::currentTime() + std::chrono::milliseconds(1));
        EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(gettid())), 3);
        ThreadSchedulerAttributes attributes{};
        ASSERT_EQ(syscall(SYS_sched_getattr, 0, &attributes, unsigned(sizeof(attributes)), 0U), 0);
        EXPECT_EQ(attributes.nice, 3);
        // Kernels without per-thread slices report none.
        if (attributes.runtime != 0) {
            EXPECT_EQ(attributes.runtime, 300000u);
        }
    });
    pacer.join();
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
