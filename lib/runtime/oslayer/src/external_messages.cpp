// Messages from host threads (event threads, the Timer Thread, DMA
// completion) wait here until the running guest thread delivers them.
#include <atomic>
#include <cstdio>
#include <vector>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "oslayer/message_queues.h"

namespace oslayer {

namespace {

struct ExternalMessages {
    moodycamel::BlockingConcurrentQueue<QueuedMessage> queue;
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

void deliver_or_keep(uint8_t* rdram, const QueuedMessage& record) {
    if (deliver(rdram, record)) {
        external_messages().queue.enqueue(record);
    }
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
    // Refused messages are put back only after the drain, so each is tried at
    // most once per drain.
    thread_local std::vector<QueuedMessage> kept;
    kept.clear();
    QueuedMessage record;
    while (external_messages().queue.try_dequeue(record)) {
        if (deliver(rdram, record)) {
            kept.push_back(record);
        }
    }
    for (const QueuedMessage& refused : kept) {
        external_messages().queue.enqueue(refused);
    }
}

void wait_external_message(uint8_t* rdram) {
    QueuedMessage record;
    external_messages().queue.wait_dequeue(record);
    deliver_or_keep(rdram, record);
}

bool wait_external_message_timed(uint8_t* rdram, uint32_t milliseconds) {
    QueuedMessage record;
    if (!external_messages().queue.wait_dequeue_timed(record, (int64_t)milliseconds * 1000)) {
        return false;
    }
    deliver_or_keep(rdram, record);
    return true;
}

} // namespace oslayer
