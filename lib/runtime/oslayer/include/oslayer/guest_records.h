// The console OS records that live in guest memory, in the console SDK's
// layout. Words are stored in host order at their own guest address, so a
// record's 32-bit fields can be read through a host pointer to it; halfwords
// sit at address XOR 2 (see OSThread::state).
#pragma once

#include <cstddef>
#include <cstdint>

#include "recomp.h"

namespace oslayer {

// A 32-bit guest virtual address.
using GuestAddress = uint32_t;

struct GuestThreadContext;

struct OSThread {
    GuestAddress next;             // next thread in whatever list holds this one; 0 ends it
    int32_t priority;              // higher runs first
    GuestAddress queue;            // head word of the list holding the thread, run_queue, or 0
    uint32_t unused_0c;
    uint16_t flags;                // guest halfword 0x12 (stored at host offset 0x10)
    uint16_t state;                // guest halfword 0x10: 0 until first made ready, then 1
    int32_t id;
    uint32_t unused_18[2];
    GuestThreadContext* context;   // host pointer; null once finished or destroyed
    GuestAddress start_stack_pointer;
};
static_assert(offsetof(OSThread, priority) == 0x04);
static_assert(offsetof(OSThread, queue) == 0x08);
static_assert(offsetof(OSThread, state) == (0x10 ^ 2));
static_assert(offsetof(OSThread, id) == 0x14);
static_assert(offsetof(OSThread, context) == 0x20);
static_assert(offsetof(OSThread, start_stack_pointer) == 0x28);

struct OSMesgQueue {
    GuestAddress recv_waiters;     // thread list head: blocked receiving while empty
    GuestAddress send_waiters;     // thread list head: blocked sending while full
    int32_t validCount;
    int32_t first;
    int32_t msgCount;
    GuestAddress msg;              // array of msgCount 32-bit messages
};
static_assert(sizeof(OSMesgQueue) == 0x18);

struct OSTimer {
    GuestAddress next;             // not used by this layer
    GuestAddress previous;         // not used by this layer
    // Only this layer reads these two, as host 64-bit values.
    uint64_t interval;             // period in counts; 0 for a one-shot timer
    uint64_t value;                // absolute count at which the timer fires
    GuestAddress mq;
    uint32_t msg;
};
static_assert(offsetof(OSTimer, interval) == 0x08);
static_assert(offsetof(OSTimer, value) == 0x10);
static_assert(offsetof(OSTimer, mq) == 0x18);
static_assert(sizeof(OSTimer) == 0x20);

// The console's RSP task descriptor: sixteen words.
struct OSTask {
    uint32_t type;                 // 1 graphics, 2 audio
    uint32_t flags;
    GuestAddress ucode_boot;
    uint32_t ucode_boot_size;
    GuestAddress ucode;
    uint32_t ucode_size;
    GuestAddress ucode_data;
    uint32_t ucode_data_size;
    GuestAddress dram_stack;
    uint32_t dram_stack_size;
    GuestAddress output_buff;
    uint32_t output_buff_size;
    GuestAddress data_ptr;         // the display list or audio command list
    uint32_t data_size;
    GuestAddress yield_data_ptr;
    uint32_t yield_data_size;
};
static_assert(sizeof(OSTask) == 64);
static_assert(offsetof(OSTask, data_ptr) == 0x30);

constexpr uint32_t task_type_graphics = 1;
constexpr uint32_t task_type_audio = 2;

// One field's set of video-interface values of a video mode.
struct OSViFieldRegs {
    uint32_t origin;
    uint32_t y_scale;
    uint32_t v_start;
    uint32_t v_burst;
    uint32_t v_intr;
};

// The console's video-mode record. The type is the byte at 0x00, the high
// byte of the first word.
struct OSViMode {
    uint32_t type_word;
    uint32_t control;
    uint32_t width;
    uint32_t burst;
    uint32_t v_sync;
    uint32_t h_sync;
    uint32_t leap;
    uint32_t h_start;
    uint32_t x_scale;
    uint32_t v_current;
    OSViFieldRegs fields[2];
};
static_assert(sizeof(OSViMode) == 0x50);
static_assert(offsetof(OSViMode, fields) == 0x28);

template <typename Record>
Record* guest_record(uint8_t* rdram, GuestAddress address) {
    return reinterpret_cast<Record*>(recomp::guest_host_address(rdram, address));
}

} // namespace oslayer
