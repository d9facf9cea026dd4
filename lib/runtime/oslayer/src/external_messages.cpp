// Messages from host threads (event threads, the Timer Thread, DMA
// completion) wait here until the running guest thread delivers them.
#include <atomic>
#include <cstdio>
#include <deque>
#include <vector>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "oslayer/message_queues.h"

namespace oslayer {

namespace {

// Refused records of one guest queue, oldest first.
struct HeldRecords {
    GuestAddress mq;
    std::deque<QueuedMessage> records;
};

struct ExternalMessages {
    moodycamel::BlockingConcurrentQueue<QueuedMessage> queue;
    // Refused records wait here, apart from the queue: pushed back onto it,
    // they would be taken again before anything else and starve every other
    // poster. Only the running guest thread touches them, so they need no
    // lock. A guest queue gains room only when a guest thread receives from
    // it, and every receive drains first, so retrying them at each drain and
    // before each idle wait misses nothing.
    std::vector<HeldRecords> held;
    // Bit n: keep a refused message of event kind n.
    std::atomic<uint32_t> requeue_mask{0};
};

ExternalMessages& external_messages() {
    // Never destroyed: host threads may post until the process ends.
    static ExternalMessages* messages = new ExternalMessages();
    return *messages;
}

// Returns true when the message was refused and must be kept for later.
bool deliver(uint8_t* rdram, const QueuedMessage& record) {
    if (record.mq == 0) {
        // An event fired before the game registered a queue for it.
        std::fprintf(stderr, "[WARN] Dropped message 0x%08X addressed to no message queue (guest address 0)\n",
                     record.message);
        return false;
    }
    if (queue_put(rdram, record.mq, record.message, record.jam, false)) {
        return false;
    }
    return record.requeue;
}

HeldRecords* held_for(GuestAddress mq) {
    for (HeldRecords& queue : external_messages().held) {
        if (queue.mq == mq) {
            return &queue;
        }
    }
    return nullptr;
}

// Delivers a record just taken from the external queue. Refused records are
// always retried before new ones are taken, so a queue that still has some
// is full: a new record to it is refused too and goes behind them.
void deliver_or_hold(uint8_t* rdram, const QueuedMessage& record) {
    if (!deliver(rdram, record)) {
        return;
    }
    HeldRecords* waiting = held_for(record.mq);
    if (waiting == nullptr) {
        waiting = &external_messages().held.emplace_back(HeldRecords{record.mq, {}});
    }
    waiting->records.push_back(record);
}

// Tries the refused records again, oldest first, each queue until it is full
// again. Returns true when at least one was delivered.
bool retry_held(uint8_t* rdram) {
    std::vector<HeldRecords>& held = external_messages().held;
    if (held.empty()) {
        return false;
    }
    bool delivered = false;
    for (HeldRecords& queue : held) {
        while (!queue.records.empty() && !deliver(rdram, queue.records.front())) {
            queue.records.pop_front();
            delivered = true;
        }
    }
    std::erase_if(held, [](const HeldRecords& queue) { return queue.records.empty(); });
    return delivered;
}

} // namespace

void set_message_requeue_flags(const MessageRequeueFlags& flags) {
    const bool by_kind[] = {flags.timer, flags.sp, flags.si, flags.ai, flags.vi, flags.pi, flags.dp};
    uint32_t mask = 0;
    for (uint32_t kind = 0; kind < std::size(by_kind); kind++) {
        mask |= by_kind[kind] ? 1u << kind : 0u;
    }
    external_messages().requeue_mask.store(mask);
}

void enqueue_external_message(GuestAddress mq, uint32_t message, bool jam, EventKind kind) {
    bool requeue = (external_messages().requeue_mask.load() >> (uint32_t)kind) & 1u;
    post_queued_message(mq, message, jam, requeue);
}

void post_queued_message(GuestAddress mq, uint32_t message, bool jam, bool requeue) {
    external_messages().queue.enqueue(QueuedMessage{mq, message, jam, requeue});
}

void drain_external_messages(uint8_t* rdram) {
    retry_held(rdram);
    // Only what is there now: a host thread posting without pause would
    // otherwise keep the caller here for good.
    size_t present = external_messages().queue.size_approx();
    QueuedMessage record;
    for (size_t taken = 0; taken < present && external_messages().queue.try_dequeue(record); taken++) {
        deliver_or_hold(rdram, record);
    }
}

void wait_external_message(uint8_t* rdram) {
    if (retry_held(rdram)) {
        return;
    }
    // While only refused records remain, nothing changes until a new record
    // comes: wait for it rather than retrying.
    QueuedMessage record;
    external_messages().queue.wait_dequeue(record);
    deliver_or_hold(rdram, record);
}

bool wait_external_message_timed(uint8_t* rdram, uint32_t milliseconds) {
    if (retry_held(rdram)) {
        return true;
    }
    QueuedMessage record;
    if (!external_messages().queue.wait_dequeue_timed(record, (int64_t)milliseconds * 1000)) {
        return false;
    }
    deliver_or_hold(rdram, record);
    return true;
}

} // namespace oslayer
