// The console's software timers, run on the Timer Thread, which posts each
// expiry to the game as an external message.
#include <thread>
#include <variant>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "oslayer/message_queues.h"
#include "oslayer/threads.h"
#include "oslayer/time.h"
#include "oslayer/timer_set.h"

namespace oslayer {

namespace {

// The add carries the due count it was armed with: when the game arms a timer
// again before the first request is applied, the record already holds the new
// count, and reading it from there would serve the new request twice.
struct AddTimerAction {
    GuestAddress timer;
    uint64_t value;
};
struct RemoveTimerAction {
    GuestAddress timer;
};
using TimerAction = std::variant<AddTimerAction, RemoveTimerAction>;

struct TimerContext {
    moodycamel::BlockingConcurrentQueue<TimerAction> actions;
};

TimerContext& timer_context() {
    // Never destroyed: the detached Timer Thread runs until the process ends.
    static TimerContext* context = new TimerContext();
    return *context;
}

OSTimer* timer_record(uint8_t* rdram, GuestAddress timer) {
    return guest_record<OSTimer>(rdram, timer);
}

void apply_action(TimerSet& timers, const TimerAction& action) {
    if (const auto* add = std::get_if<AddTimerAction>(&action)) {
        timers.insert(add->timer, add->value);
    } else {
        timers.erase(std::get<RemoveTimerAction>(action).timer);
    }
}

void fire(uint8_t* rdram, TimerSet& timers, GuestAddress timer) {
    OSTimer* record = timer_record(rdram, timer);
    enqueue_external_message(record->mq, record->msg, false, EventKind::timer);
    if (record->interval != 0) {
        // Measured at firing, so a periodic timer drifts by the firing latency.
        record->value = record->interval + counts_since_start();
        timers.insert(timer, record->value);
    }
}

[[noreturn]] void timer_thread_loop(uint8_t* rdram) {
    set_native_thread_name("Timer Thread");
    set_thread_priority_hint(3);
    auto& actions = timer_context().actions;
    TimerSet timers;
    TimerAction action;
    for (;;) {
        while (actions.try_dequeue(action)) {
            apply_action(timers, action);
        }
        while (timers.empty()) {
            actions.wait_dequeue(action);
            apply_action(timers, action);
        }
        TimerSet::Entry next = timers.take_first();
        auto remaining = std::chrono::duration_cast<std::chrono::nanoseconds>(counts_to_time_point(next.value) -
                                                                              Clock::now());
        if (remaining.count() >= 0 && actions.wait_dequeue_timed(action, remaining.count() / 1000)) {
            timers.insert(next.timer, next.value);
            apply_action(timers, action);
            continue;
        }
        fire(rdram, timers, next.timer);
    }
}

} // namespace

int32_t osSetTimer(uint8_t* rdram, GuestAddress timer, uint64_t countdown, uint64_t interval, GuestAddress mq,
                   uint32_t message) {
    OSTimer* record = timer_record(rdram, timer);
    record->mq = mq;
    record->msg = message;
    record->interval = interval;
    record->value = (countdown != 0 ? countdown : interval) + counts_since_start();
    timer_context().actions.enqueue(AddTimerAction{timer, record->value});
    return 0;
}

int32_t osStopTimer(uint8_t*, GuestAddress timer) {
    timer_context().actions.enqueue(RemoveTimerAction{timer});
    return 0;
}

void start_timer_thread(uint8_t* rdram) {
    std::thread(timer_thread_loop, rdram).detach();
}

} // namespace oslayer
