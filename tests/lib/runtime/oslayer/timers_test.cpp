// Timers run on the Timer Thread and reach the game as external messages.
#include <chrono>

#include <gtest/gtest.h>

#include "os_harness.h"
#include "oslayer/time.h"

namespace {

using namespace std::chrono_literals;

constexpr int32_t no_wait = 0;

uint64_t counts(std::chrono::nanoseconds duration) { return oslayer::duration_to_counts(duration); }

class TimerTest : public zbc::test::OsTest {
protected:
    void set_timer(uint32_t timer, uint64_t countdown, uint64_t interval, uint32_t mq, uint32_t message) {
        EXPECT_EQ(oslayer::osSetTimer(rdram(), timer, countdown, interval, mq, message), 0);
    }
    uint32_t new_timer() { return os.alloc(sizeof(oslayer::OSTimer)); }
};

TEST_F(TimerTest, PeriodicTimerWithoutCountdownFiresEveryInterval) {
    os.run_guest_program([&] {
        uint32_t mq = os.create_queue(4);
        uint32_t timer = new_timer();
        uint64_t armed_at = oslayer::counts_since_start();
        set_timer(timer, 0, counts(1ms), mq, 9);
        EXPECT_EQ(os.receive(mq), 9u);
        // Counts and due times fall on whole microseconds: allow a few.
        EXPECT_GE(oslayer::counts_since_start() - armed_at, counts(990us));
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(os.receive(mq), 9u);
        }
        EXPECT_GE(oslayer::counts_since_start() - armed_at, counts(4950us));
        oslayer::osStopTimer(rdram(), timer);
    });
}

TEST_F(TimerTest, StoppedTimerNeverPosts) {
    os.run_guest_program([&] {
        uint32_t mq = os.create_queue(4);
        uint32_t stopped = new_timer();
        uint32_t later = new_timer();
        set_timer(stopped, counts(200ms), 0, mq, 1);
        EXPECT_EQ(oslayer::osStopTimer(rdram(), stopped), 0);
        set_timer(later, counts(400ms), 0, mq, 2);
        EXPECT_EQ(os.receive(mq), 2u);
        EXPECT_EQ(os.receive(mq, no_wait), std::nullopt);
    });
}

TEST_F(TimerTest, DeadlineInThePastFiresAtOnce) {
    os.run_guest_program([&] {
        uint32_t mq = os.create_queue(4);
        uint32_t far = new_timer();
        uint32_t past = new_timer();
        set_timer(far, counts(10s), 0, mq, 2);
        // The countdown wraps the due count back to the first moments of the run.
        set_timer(past, 0 - oslayer::counts_since_start(), 0, mq, 1);
        EXPECT_EQ(os.receive(mq), 1u);
        oslayer::osStopTimer(rdram(), far);
    });
}

TEST_F(TimerTest, RearmingAnArmedTimerServesTheLaterRequest) {
    os.run_guest_program([&] {
        uint32_t mq = os.create_queue(4);
        uint32_t timer = new_timer();
        uint32_t other = new_timer();
        set_timer(timer, counts(10s), 0, mq, 1);
        set_timer(timer, counts(1ms), 0, mq, 2);
        set_timer(other, counts(100ms), 0, mq, 3);
        EXPECT_EQ(os.receive(mq), 2u);
        EXPECT_EQ(os.receive(mq), 3u);
        EXPECT_EQ(os.receive(mq, no_wait), std::nullopt);
    });
}

TEST_F(TimerTest, ExpiryThatFindsTheQueueFullIsDeliveredOnceThereIsRoom) {
    os.run_guest_program([&] {
        uint32_t mq = os.create_queue(1);
        oslayer::osSendMesg(rdram(), mq, 1, no_wait);
        uint32_t timer = new_timer();
        set_timer(timer, counts(1ms), 0, mq, 2);
        oslayer::sleep_milliseconds(20);
        EXPECT_EQ(os.receive(mq), 1u);
        EXPECT_EQ(os.receive(mq), 2u);
    });
}

// The Timer Thread serves a timer with what it was armed with, never with what
// the record holds when it fires: the game may be rewriting the record for
// its next arm right then.
TEST_F(TimerTest, AnExpiryCarriesWhatTheTimerWasArmedWith) {
    os.run_guest_program([&] {
        uint32_t mq = os.create_queue(4);
        uint32_t timer = new_timer();
        set_timer(timer, counts(100ms), 0, mq, 1);
        auto* record = oslayer::guest_record<oslayer::OSTimer>(rdram(), timer);
        record->msg = 2;
        record->interval = counts(1ms);
        EXPECT_EQ(os.receive(mq), 1u);
        // A one-shot timer: nothing follows.
        oslayer::sleep_milliseconds(5);
        EXPECT_EQ(os.receive(mq, no_wait), std::nullopt);
    });
}

} // namespace
