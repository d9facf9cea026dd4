#include "oslayer/message_queues.h"

#include "oslayer/audio_input.h"
#include "oslayer/events.h"
#include "oslayer/threads.h"

namespace oslayer {

namespace {

// The lists of blocked threads are head words inside the queue record.
GuestAddress recv_waiters_list(GuestAddress mq) { return mq + 0x0; }
GuestAddress send_waiters_list(GuestAddress mq) { return mq + 0x4; }

void wake_first_waiter(uint8_t* rdram, GuestAddress list) {
    if (!thread_list_is_empty(rdram, list)) {
        make_ready(rdram, thread_list_take_first(rdram, list));
    }
}

int32_t send_or_jam(uint8_t* rdram, GuestAddress mq, uint32_t message, int32_t flags, bool jam) {
    if (!runs_guest_code()) {
        // A host thread never touches guest queues; whether the message fits
        // is only known at delivery.
        post_queued_message(mq, message, jam, false);
        return 0;
    }
    drain_external_messages(rdram);
    bool block = flags == OS_MESG_BLOCK;
    // Only a guest thread can wait (the Game Start Thread has nothing to park).
    if (block && mesg_queue_is_full(guest_record<OSMesgQueue>(rdram, mq))) {
        require_guest_thread(jam ? "osJamMesg" : "osSendMesg");
    }
    bool put = queue_put(rdram, mq, message, jam, block);
    preempt_if_needed(rdram);
    return put ? 0 : -1;
}

EventMessage* event_table_entry(EventsContext& context, int32_t event) {
    switch (event) {
        case 4: return &context.sp;
        case 5: return &context.si;
        case 6: return &context.ai;
        case 9: return &context.dp;
        default: return nullptr;
    }
}

} // namespace

bool queue_put(uint8_t* rdram, GuestAddress mq, uint32_t message, bool jam, bool block) {
    OSMesgQueue* queue = guest_record<OSMesgQueue>(rdram, mq);
    while (mesg_queue_is_full(queue)) {
        if (!block) {
            return false;
        }
        thread_list_insert(rdram, send_waiters_list(mq), current_guest_thread());
        block_current_thread(rdram);
    }
    int32_t index;
    if (jam) {
        queue->first = (queue->first + queue->msgCount - 1) % queue->msgCount;
        index = queue->first;
    } else {
        index = (queue->first + queue->validCount) % queue->msgCount;
    }
    recomp::guest_write_u32(rdram, queue->msg + 4 * (uint32_t)index, message);
    queue->validCount += 1;
    wake_first_waiter(rdram, recv_waiters_list(mq));
    return true;
}

bool queue_get(uint8_t* rdram, GuestAddress mq, GuestAddress message_out, bool block, uint32_t* taken) {
    OSMesgQueue* queue = guest_record<OSMesgQueue>(rdram, mq);
    while (mesg_queue_is_empty(queue)) {
        if (!block) {
            return false;
        }
        thread_list_insert(rdram, recv_waiters_list(mq), current_guest_thread());
        block_current_thread(rdram);
    }
    const uint32_t message = recomp::guest_read_u32(rdram, queue->msg + 4 * (uint32_t)queue->first);
    if (message_out != 0) {
        recomp::guest_write_u32(rdram, message_out, message);
    }
    if (taken != nullptr) {
        *taken = message;
    }
    queue->first = (queue->first + 1) % queue->msgCount;
    queue->validCount -= 1;
    wake_first_waiter(rdram, send_waiters_list(mq));
    return true;
}

void osCreateMesgQueue(uint8_t* rdram, GuestAddress mq, GuestAddress messages, int32_t count) {
    OSMesgQueue* queue = guest_record<OSMesgQueue>(rdram, mq);
    queue->recv_waiters = 0;
    queue->send_waiters = 0;
    queue->validCount = 0;
    queue->first = 0;
    queue->msgCount = count;
    queue->msg = messages;
}

int32_t osSendMesg(uint8_t* rdram, GuestAddress mq, uint32_t message, int32_t flags) {
    return send_or_jam(rdram, mq, message, flags, false);
}

int32_t osJamMesg(uint8_t* rdram, GuestAddress mq, uint32_t message, int32_t flags) {
    return send_or_jam(rdram, mq, message, flags, true);
}

int32_t osRecvMesg(uint8_t* rdram, GuestAddress mq, GuestAddress message_out, int32_t flags) {
    drain_external_messages(rdram);
    bool block = flags == OS_MESG_BLOCK;
    if (block && mesg_queue_is_empty(guest_record<OSMesgQueue>(rdram, mq))) {
        require_guest_thread("osRecvMesg");
    }
    uint32_t message = 0;
    bool got = queue_get(rdram, mq, message_out, block, &message);
    if (got && block) {
        complete_controller_read_at_frame_start(rdram, message);
    }
    preempt_if_needed(rdram);
    return got ? 0 : -1;
}

void osSetEventMesg(uint8_t*, int32_t event, GuestAddress mq, uint32_t message) {
    EventsContext& context = events_context();
    std::lock_guard lock{context.events_mutex};
    if (EventMessage* entry = event_table_entry(context, event)) {
        *entry = {mq, message};
    }
}

int32_t mesg_queue_count(const OSMesgQueue* mq) { return mq->validCount; }
bool mesg_queue_is_empty(const OSMesgQueue* mq) { return mq->validCount == 0; }
bool mesg_queue_is_full(const OSMesgQueue* mq) { return mq->validCount >= mq->msgCount; }

} // namespace oslayer
