// The console's message queues, and the one road by which host threads reach
// them: external messages that the running guest thread delivers.
#pragma once

#include <cstdint>

#include "oslayer/guest_records.h"

namespace oslayer {

// The flags argument of the queue calls: 1 blocks, anything else does not.
constexpr int32_t OS_MESG_BLOCK = 1;

// The kind of event behind an external message: the index of its requeue flag.
enum class EventKind : uint8_t { timer = 0, sp = 1, si = 2, ai = 3, vi = 4, pi = 5, dp = 6 };

struct QueuedMessage {
    GuestAddress mq;
    uint32_t message;
    bool jam;       // put at the head of the queue
    bool requeue;   // keep for a later attempt while the queue is full
};
static_assert(sizeof(QueuedMessage) == 12);

// Per event kind: whether a message that finds its guest queue full is tried
// again later (true) or dropped.
struct MessageRequeueFlags {
    bool timer, sp, si, ai, vi, pi, dp;
};

// Console calls (guest callers, except that osSendMesg and osJamMesg also
// accept host threads). Results: 0 success, -1 failure.
void osCreateMesgQueue(uint8_t* rdram, GuestAddress mq, GuestAddress messages, int32_t count);
int32_t osSendMesg(uint8_t* rdram, GuestAddress mq, uint32_t message, int32_t flags);
int32_t osJamMesg(uint8_t* rdram, GuestAddress mq, uint32_t message, int32_t flags);
int32_t osRecvMesg(uint8_t* rdram, GuestAddress mq, GuestAddress message_out, int32_t flags);
// Registers the queue and message of event 4 (SP), 5 (SI), 6 (AI) or 9 (DP);
// every other event number is ignored.
void osSetEventMesg(uint8_t* rdram, int32_t event, GuestAddress mq, uint32_t message);

// Set once at start, before any event thread runs.
void set_message_requeue_flags(const MessageRequeueFlags& flags);
// Callable from any thread.
void enqueue_external_message(GuestAddress mq, uint32_t message, bool jam, EventKind kind);
void post_queued_message(GuestAddress mq, uint32_t message, bool jam, bool requeue);

// Delivery; only on a host thread that runs guest code. Each first retries
// the refused records that are kept for later. The drain then delivers the
// records present when it started; a wait delivers one new record, waiting
// for it only when no kept record could be delivered.
void drain_external_messages(uint8_t* rdram);
void wait_external_message(uint8_t* rdram);
// False when nothing came within the limit; 0 ms tries once without waiting.
bool wait_external_message_timed(uint8_t* rdram, uint32_t milliseconds);

// The queue operations proper, on the running guest thread.
bool queue_put(uint8_t* rdram, GuestAddress mq, uint32_t message, bool jam, bool block);
// The message taken is also stored in *taken when that is given.
bool queue_get(uint8_t* rdram, GuestAddress mq, GuestAddress message_out, bool block, uint32_t* taken = nullptr);

int32_t mesg_queue_count(const OSMesgQueue* mq);
bool mesg_queue_is_empty(const OSMesgQueue* mq);
bool mesg_queue_is_full(const OSMesgQueue* mq);

} // namespace oslayer
