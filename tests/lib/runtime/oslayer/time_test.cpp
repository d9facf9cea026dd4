// The count register and the console's time calls.
#include <chrono>
#include <ostream>

#include <gtest/gtest.h>

#include "oslayer/time.h"
#include "oslayer/timer_set.h"

namespace {

using namespace std::chrono_literals;

struct CountCase {
    std::chrono::nanoseconds duration;
    uint64_t counts;
};

void PrintTo(const CountCase& c, std::ostream* out) { *out << c.duration.count() << " ns"; }

class DurationToCountsTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(DurationToCountsTest, CountsWholeMicrosecondsAt46875PerMillisecond) {
    EXPECT_EQ(oslayer::duration_to_counts(GetParam().duration), GetParam().counts);
}

INSTANTIATE_TEST_SUITE_P(Durations, DurationToCountsTest,
                         ::testing::Values(CountCase{0ns, 0}, CountCase{999ns, 0}, CountCase{1ms, 46875},
                                           CountCase{1500us, 70312}, CountCase{1s, 46875000},
                                           CountCase{std::chrono::hours(24), 4050000000000ull}),
                         [](const auto& info) { return std::to_string(info.param.duration.count()) + "ns"; });

TEST(CountsToDuration, TruncatesToWholeMicroseconds) {
    EXPECT_EQ(oslayer::counts_to_duration(46875), 1000us);
    EXPECT_EQ(oslayer::counts_to_duration(70312), 1499us);
    EXPECT_EQ(oslayer::counts_to_duration(46), 0us);
    EXPECT_EQ(oslayer::counts_to_time_point(46875), oslayer::start_time() + 1ms);
}

TEST(Time, SetTimeZeroRestartsGetTimeButNotTheCountRegister) {
    oslayer::sleep_milliseconds(2);
    uint64_t before = oslayer::counts_since_start();
    oslayer::osSetTime(0);
    uint64_t time = oslayer::osGetTime();
    uint32_t count = oslayer::osGetCount();
    uint64_t after = oslayer::counts_since_start();
    EXPECT_LE(time, after - before);
    EXPECT_GE(count, (uint32_t)before);
    EXPECT_GE(before, oslayer::duration_to_counts(2ms));

    oslayer::osSetTime(5000000);
    EXPECT_GE(oslayer::osGetTime(), 5000000u);
}

TEST(Time, SleepUntilATimePointInThePastReturnsAtOnce) {
    oslayer::sleep_until_time(oslayer::start_time());
    oslayer::sleep_milliseconds(0);
    auto target = oslayer::Clock::now() + 2ms;
    oslayer::sleep_until_time(target);
    EXPECT_GE(oslayer::Clock::now(), target);
}

TEST(TimerSet, EqualValuesComeOutInGuestAddressOrder) {
    oslayer::TimerSet timers;
    timers.insert(0x80300020, 500);
    timers.insert(0x80300000, 500);
    timers.insert(0x80300040, 100);
    EXPECT_EQ(timers.take_first().timer, 0x80300040u);
    EXPECT_EQ(timers.take_first().timer, 0x80300000u);
    EXPECT_EQ(timers.take_first().timer, 0x80300020u);
    EXPECT_TRUE(timers.empty());
}

TEST(TimerSet, ValuesCompareUnsigned) {
    oslayer::TimerSet timers;
    timers.insert(0x80300000, 0x8000000000000000ull);
    timers.insert(0x80300020, 1);
    EXPECT_EQ(timers.take_first().timer, 0x80300020u);
}

TEST(TimerSet, RearmingAnArmedTimerReplacesItsEntry) {
    oslayer::TimerSet timers;
    timers.insert(0x80300000, 900);
    timers.insert(0x80300020, 500);
    timers.insert(0x80300000, 100);
    EXPECT_EQ(timers.size(), 2u);
    EXPECT_EQ(timers.first()->timer, 0x80300000u);
    EXPECT_EQ(timers.first()->value, 100u);
    timers.erase(0x80300000);
    EXPECT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers.take_first().timer, 0x80300020u);
}

TEST(TimerSet, ErasingADisarmedTimerDoesNothing) {
    oslayer::TimerSet timers;
    timers.insert(0x80300000, 1);
    timers.erase(0x80300020);
    EXPECT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers.first()->timer, 0x80300000u);
}

} // namespace
