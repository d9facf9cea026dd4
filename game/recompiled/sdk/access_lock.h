// The SDK's access locks (one message queue of one entry per bus, created on
// first use) and the blocking and non-blocking message calls they are made of.
#pragma once

#include <cstdint>

#include "recomp/guest_memory.h"
#include "sdk/sdk_calls.h"
#include "sdk/translated.h"

namespace zbc::game::sdk {

struct AccessLock {
    uint32_t created;
    uint32_t queue;
    uint32_t buffer;
};

inline void send_message(uint8_t* rdram, recomp_context* ctx, uint32_t queue, uint32_t message, uint32_t flags) {
    ctx->r4 = reg32(queue);
    ctx->r5 = reg32(message);
    ctx->r6 = reg32(flags);
    osSendMesg_recomp(rdram, ctx);
}

inline void receive_message(uint8_t* rdram, recomp_context* ctx, uint32_t queue, uint32_t message_slot) {
    ctx->r4 = reg32(queue);
    ctx->r5 = reg32(message_slot);
    ctx->r6 = reg32(os_message_block);
    osRecvMesg_recomp(rdram, ctx);
}

inline void create_lock(uint8_t* rdram, recomp_context* ctx, const AccessLock& lock) {
    recomp::guest_write_u32(rdram, lock.created, 1);
    ctx->r4 = reg32(lock.queue);
    ctx->r5 = reg32(lock.buffer);
    ctx->r6 = reg32(1);
    osCreateMesgQueue_recomp(rdram, ctx);
    send_message(rdram, ctx, lock.queue, 0, os_message_no_block);
}

inline void acquire_lock(uint8_t* rdram, recomp_context* ctx, const AccessLock& lock, recomp_func_t* create) {
    GuestFrame frame(ctx, 0x20);
    if (recomp::guest_read_u32(rdram, lock.created) == 0) {
        create(rdram, ctx);
    }
    receive_message(rdram, ctx, lock.queue, frame.sp() + 0x1C);
}

} // namespace zbc::game::sdk
