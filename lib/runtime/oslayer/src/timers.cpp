// The console's software timers, run on the Timer Thread, which posts each
// expiry to the game as an external message.
#include <map>
#include <thread>
#include <variant>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "oslayer/message_queues.h"
#include "oslayer/threads.h"
#include "oslayer/time.h"
#include "oslayer/timer_set.h"
#include "recomp/host_thread.h"

namespace oslayer {

namespace {

// What the Timer Thread needs of an armed timer. The add carries all of it:
// the Timer Thread never reads the OSTimer record, which the game may be
// rewriting for its next arm at that very moment.
struct TimerArming {
    uint64_t interval;
    GuestAddress mq;
    uint32_t msg;
};
struct AddTimerAction {
    GuestAddress timer;
    uint64_t value;
    TimerArming arming;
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

// The Timer Thread's own state: the order of the armed timers and what each
// was armed with.
struct ArmedTimers {
    TimerSet order;
    std::map<GuestAddress, TimerArming> armings;
};

void apply_action(ArmedTimers& timers, const TimerAction& action) {
    if (const auto* add = std::get_if<AddTimerAction>(&action)) {
        timers.order.insert(add->timer, add->value);
        timers.armings[add->timer] = add->arming;
    } else {
        GuestAddress timer = std::get<RemoveTimerAction>(action).timer;
        timers.order.erase(timer);
        timers.armings.erase(timer);
    }
}

void fire(ArmedTimers& timers, GuestAddress timer) {
    auto armed = timers.armings.find(timer);
    const TimerArming arming = armed->second;
    enqueue_external_message(arming.mq, arming.msg, false, EventKind::timer);
    if (arming.interval != 0) {
        // Measured at firing, so a periodic timer drifts by the firing latency.
        timers.order.insert(timer, arming.interval + counts_since_start());
    } else {
        timers.armings.erase(armed);
    }
}

[[noreturn]] void timer_thread_loop() {
    set_native_thread_name("Timer Thread");
    set_thread_priority_hint(3);
    auto& actions = timer_context().actions;
    ArmedTimers timers;
    TimerAction action;
    for (;;) {
        while (actions.try_dequeue(action)) {
            apply_action(timers, action);
        }
        while (timers.order.empty()) {
            actions.wait_dequeue(action);
            apply_action(timers, action);
        }
        TimerSet::Entry next = timers.order.take_first();
        auto remaining = std::chrono::duration_cast<std::chrono::nanoseconds>(counts_to_time_point(next.value) -
                                                                              Clock::now());
        if (remaining.count() >= 0 && actions.wait_dequeue_timed(action, remaining.count() / 1000)) {
            timers.order.insert(next.timer, next.value);
            apply_action(timers, action);
            continue;
        }
        fire(timers, next.timer);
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
    timer_context().actions.enqueue(AddTimerAction{timer, record->value, {interval, mq, message}});
    return 0;
}

int32_t osStopTimer(uint8_t*, GuestAddress timer) {
    timer_context().actions.enqueue(RemoveTimerAction{timer});
    return 0;
}

void start_timer_thread(uint8_t*) {
    recomp::start_host_thread("Timer Thread", timer_thread_loop).detach();
}

} // namespace oslayer
