// The fixed guest memory of the game's system layer (boot, scheduler, frame
// pipeline, task system, controllers, ROM loaders) and the call helpers its
// routines share. Records stay in guest memory; these constants fix where.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "sdk/translated.h"

namespace zbc::game::system {

constexpr uint32_t message_no_block = 0;
constexpr uint32_t message_block = 1;

// Message queues: a 24-byte record followed (or not) by its slots.
constexpr uint32_t queue_record_size = 24;
constexpr uint32_t message_size = 4;

// The scheduler record and its fields.
constexpr uint32_t scheduler = 0x800CCE30;
namespace sched {
constexpr uint32_t retrace_message = 0x000;
constexpr uint32_t prenmi_message = 0x002;
constexpr uint32_t audio_task_queue = 0x004;
constexpr uint32_t gfx_task_queue = 0x03C;
constexpr uint32_t interrupt_queue = 0x074;
constexpr uint32_t sp_done_queue = 0x0AC;
constexpr uint32_t dp_done_queue = 0x0E4;
constexpr uint32_t hand_over_queue = 0x11C;
constexpr uint32_t queue_slots = 8;
constexpr uint32_t event_thread = 0x158;
constexpr uint32_t audio_thread = 0x308;
constexpr uint32_t gfx_thread = 0x4B8;
constexpr uint32_t client_list = 0x668;
constexpr uint32_t gfx_task_running = 0x66C;
constexpr uint32_t audio_task_running = 0x670;
constexpr uint32_t gfx_task_waiting = 0x674;
constexpr uint32_t unblank_pending = 0x678;
} // namespace sched

// Scheduler message types and the OS event values it registers.
constexpr int16_t message_retrace = 1;
constexpr int16_t message_gfx_done_swap = 2;
constexpr int16_t message_prenmi = 3;
constexpr int16_t message_gfx_done = 4;
constexpr uint32_t event_retrace = 666;
constexpr uint32_t event_sp_done = 667;
constexpr uint32_t event_dp_done = 668;
constexpr uint32_t event_prenmi = 669;

// SchedTask fields.
namespace task {
constexpr uint32_t next = 0x00;
constexpr uint32_t flags = 0x08;
constexpr uint32_t framebuffer = 0x0C;
constexpr uint32_t os_task = 0x10;
constexpr uint32_t done_queue = 0x50;
constexpr uint32_t done_message = 0x54;
constexpr uint32_t size = 88;
constexpr uint32_t flag_swap = 0x40;
} // namespace task

// SchedClient fields.
constexpr uint32_t client_next = 0;
constexpr uint32_t client_queue = 4;

// The two scheduler messages of finished graphics tasks.
constexpr uint32_t gfx_done_swap_message = 0x800CD708;
constexpr uint32_t gfx_done_message = 0x800CCC28;

// Frame pipeline.
constexpr uint32_t display_list_buffers = 0x801BCDA0;
constexpr uint32_t display_list_buffer_size = 0x8000;
constexpr uint32_t framebuffers = 0x8036A000;
constexpr uint32_t framebuffer_size = 0x25800;
constexpr uint32_t framebuffer_pixels = 320 * 240;
constexpr uint32_t gfx_dl_head = 0x800D2FE4;
constexpr uint32_t gfx_frame_index = 0x800CCB40;
constexpr uint32_t frame_submit_index = 0x800E775C;
constexpr uint32_t frame_submitted_index = 0x80079634;
constexpr uint32_t frame_descs = 0x800CCB48;
constexpr uint32_t frame_desc_size = 24;
constexpr uint32_t gfx_sched_tasks = 0x800E75B0;
constexpr uint32_t microcode_table = 0x800795F0;
constexpr uint32_t frame_release_queue = 0x800E5280;
constexpr uint32_t frame_release_slot = 0x800E7CC0;
constexpr uint32_t frame_manager_queue = 0x800DC748;
constexpr uint32_t frame_manager_slots = 0x800CD6C8;
constexpr uint32_t frame_manager_client = 0x800E47F0;
constexpr uint32_t gfx_task_queue_ptr = 0x800E7C98;
constexpr uint32_t after_reset_result = 0x800B17B0;
constexpr uint32_t frame_obj_sprite_count = 0x801D4470;
constexpr uint32_t frame_bg_object_count = 0x801D9900;
constexpr uint32_t frame_dma_bytes = 0x801D2090;

namespace frame_desc {
constexpr uint32_t state = 0x00;
constexpr uint32_t sched_task = 0x04;
constexpr uint32_t dl_start = 0x08;
constexpr uint32_t dl_size = 0x0C;
constexpr uint32_t microcode = 0x10;
constexpr uint32_t flags = 0x14;
constexpr uint32_t free = 0, ready = 1, submitted = 2;
} // namespace frame_desc

inline uint32_t framebuffer_address(uint32_t index) {
    return framebuffers + framebuffer_size * index;
}
inline uint32_t display_list_buffer(uint32_t index) {
    return display_list_buffers + display_list_buffer_size * index;
}
inline uint32_t frame_desc_address(uint32_t index) {
    return frame_descs + frame_desc_size * index;
}

// Task system.
constexpr uint32_t task_slots = 0x800E4818;
constexpr uint32_t task_slot_size = 84;
constexpr uint32_t task_slot_count = 3;
constexpr uint32_t task_slots_end = task_slots + task_slot_size * task_slot_count;
constexpr uint32_t current_task_slot = 0x800CCC78;
constexpr uint32_t task_done_queue = 0x800E7798;
constexpr uint32_t task_done_slot = 0x800CCBA0;
constexpr uint32_t task_stacks = 0x800D7050;
constexpr uint32_t task_stack_size = 0x2000;
constexpr uint32_t task_thread_id_base = 1000;
constexpr int32_t task_priority = 6;

namespace slot {
constexpr uint32_t state = 0x00;
constexpr uint32_t sleep = 0x02;
constexpr uint32_t stack_top = 0x04;
constexpr uint32_t thread = 0x08;
constexpr uint32_t cleared_words = 0x0C;
constexpr uint32_t cleared_word_count = 16;
constexpr uint32_t thread_id = 0x2C;
constexpr uint32_t entry = 0x30;
constexpr uint16_t free = 0, sleeping = 1, runnable = 2, recreate = 3;
} // namespace slot

// ROM loaders.
constexpr uint32_t pi_io_mesg = 0x800D2720;
constexpr uint32_t pi_dma_queue = 0x800E4800;
constexpr uint32_t pi_dma_slot = 0x800E7758;

// Controllers.
constexpr uint32_t cont_connected_mask = 0x801D2087;

// Mode selection of the root task.
constexpr uint32_t mode_record = 0x800CCC70;

// Appends one 8-byte command to the frame's display list at gfx_dl_head. No
// emitter checks the space left in the buffer, as in the game.
inline void append_command(uint8_t* rdram, uint32_t word0, uint32_t word1) {
    uint32_t head = MEM_WU(gfx_dl_head, 0);
    MEM_W(head, 0) = (int32_t)word0;
    MEM_W(head, 4) = (int32_t)word1;
    MEM_W(gfx_dl_head, 0) = (int32_t)(head + 8);
}

// A routine's own guest stack frame with stack arguments for its callees:
// `stack_argument(i)` is the word at sp + 16 + 4i.
class CallFrame : public GuestFrame {
public:
    CallFrame(uint8_t* rdram, recomp_context* ctx, uint32_t size) : GuestFrame(ctx, size), rdram_(rdram) {}
    void stack_argument(uint32_t index, uint32_t value) {
        recomp::guest_write_u32(rdram_, sp() + 16 + 4 * index, value);
    }
    // A local of the frame, above the argument area.
    uint32_t local(uint32_t offset) const { return sp() + offset; }

private:
    uint8_t* rdram_;
};

inline uint32_t call_for_result(recomp_func_t* routine, uint8_t* rdram, recomp_context* ctx, uint32_t a0 = 0,
                                uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
    call_routine(routine, rdram, ctx, a0, a1, a2, a3);
    return (uint32_t)ctx->r2;
}

// osCreateThread with the record, id, entry, argument, stack top and priority.
inline void create_thread(uint8_t* rdram, recomp_context* ctx, uint32_t thread, int32_t id, uint32_t entry,
                          uint32_t argument, uint32_t stack_top, int32_t priority) {
    CallFrame frame(rdram, ctx, 0x20);
    frame.stack_argument(0, stack_top);
    frame.stack_argument(1, (uint32_t)priority);
    call_routine(osCreateThread_recomp, rdram, ctx, thread, (uint32_t)id, entry, argument);
}

inline void create_queue(uint8_t* rdram, recomp_context* ctx, uint32_t queue, uint32_t slots, uint32_t count) {
    call_routine(osCreateMesgQueue_recomp, rdram, ctx, queue, slots, count);
}

inline uint32_t send_message(uint8_t* rdram, recomp_context* ctx, uint32_t queue, uint32_t message,
                             uint32_t flags) {
    return call_for_result(osSendMesg_recomp, rdram, ctx, queue, message, flags);
}

// Receives into `slot` (0: the message is not kept); returns the call's result.
inline int32_t receive_message(uint8_t* rdram, recomp_context* ctx, uint32_t queue, uint32_t slot,
                               uint32_t flags) {
    return (int32_t)call_for_result(osRecvMesg_recomp, rdram, ctx, queue, slot, flags);
}

} // namespace zbc::game::system
