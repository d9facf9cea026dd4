// The game's task system: up to three cooperative tasks, each on a guest
// thread of its own, which the main loop runs one after another once per
// frame. A task runs until it yields for some frames, ends, or replaces itself.
#include "system/system_layout.h"

using namespace zbc::game;
using namespace zbc::game::system;

namespace {

constexpr uint32_t slot_threads[task_slot_count] = {0x800D2A90, 0x800D2C40, 0x800D2DF0};

uint32_t slot_address(uint32_t index) {
    return task_slots + task_slot_size * index;
}

uint32_t initial_stack_top(uint32_t index) {
    return task_stacks + task_stack_size * index;
}

void clear_words(uint8_t* rdram, uint32_t slot_record) {
    for (uint32_t i = 0; i < slot::cleared_word_count; i++) {
        MEM_H(slot_record, slot::cleared_words + 2 * i) = 0;
    }
}

uint32_t running_slot(uint8_t* rdram) {
    return MEM_WU(current_task_slot, 0);
}

// What task_exit and task_chain share: the slot's stack top back at its start,
// the cleared words, the done message; then the calling thread ends.
[[noreturn]] void end_running_task(uint8_t* rdram, recomp_context* ctx, uint32_t slot_record) {
    MEM_W(slot_record, slot::stack_top) =
        (int32_t)initial_stack_top(MEM_WU(slot_record, slot::thread_id) - task_thread_id_base);
    clear_words(rdram, slot_record);
    send_message(rdram, ctx, task_done_queue, 1, message_no_block);
    call_routine(osDestroyThread_recomp, rdram, ctx, 0);
    // osDestroyThread of the calling thread unwinds it and never comes back.
    __builtin_unreachable();
}

void create_slot_thread(uint8_t* rdram, recomp_context* ctx, uint32_t slot_record, uint32_t entry) {
    MEM_H(slot_record, slot::state) = (int16_t)slot::runnable;
    create_thread(rdram, ctx, MEM_WU(slot_record, slot::thread), MEM_W(slot_record, slot::thread_id), entry, 0,
                  MEM_WU(slot_record, slot::stack_top), task_priority);
}

} // namespace

RECOMP_FUNC void task_system_init(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    for (uint32_t i = 0; i < task_slot_count; i++) {
        uint32_t slot_record = slot_address(i);
        MEM_H(slot_record, slot::state) = (int16_t)slot::free;
        MEM_W(slot_record, slot::stack_top) = (int32_t)initial_stack_top(i);
        MEM_W(slot_record, slot::thread) = (int32_t)slot_threads[i];
        clear_words(rdram, slot_record);
        MEM_W(slot_record, slot::thread_id) = (int32_t)(task_thread_id_base + i);
    }
    create_queue(rdram, ctx, task_done_queue, task_done_slot, 1);
}

RECOMP_FUNC void task_create(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    create_slot_thread(rdram, ctx, slot_address(arg0(ctx)), arg1(ctx));
}

RECOMP_FUNC void task_create_pending(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t slot_record = arg0(ctx);
    create_slot_thread(rdram, ctx, slot_record, MEM_WU(slot_record, slot::entry));
}

RECOMP_FUNC void task_yield(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t slot_record = running_slot(rdram);
    MEM_HU(slot_record, slot::sleep) = (uint16_t)arg0(ctx);
    MEM_H(slot_record, slot::state) = (int16_t)slot::sleeping;
    send_message(rdram, ctx, task_done_queue, 1, message_no_block);
    call_routine(osStopThread_recomp, rdram, ctx, 0);
}

RECOMP_FUNC void task_exit(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t slot_record = running_slot(rdram);
    MEM_H(slot_record, slot::state) = (int16_t)slot::free;
    end_running_task(rdram, ctx, slot_record);
}

RECOMP_FUNC void task_chain(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t slot_record = running_slot(rdram);
    MEM_H(slot_record, slot::state) = (int16_t)slot::recreate;
    MEM_W(slot_record, slot::entry) = (int32_t)arg0(ctx);
    end_running_task(rdram, ctx, slot_record);
}

RECOMP_FUNC void task_kill(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t index = arg0(ctx);
    uint32_t slot_record = slot_address(index);
    if (MEM_H(slot_record, slot::state) == (int16_t)slot::free) {
        return;
    }
    MEM_H(slot_record, slot::state) = (int16_t)slot::free;
    MEM_W(slot_record, slot::stack_top) = (int32_t)initial_stack_top(index);
    clear_words(rdram, slot_record);
    call_routine(osDestroyThread_recomp, rdram, ctx, MEM_WU(slot_record, slot::thread));
}

RECOMP_FUNC void task_run_sleepers(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    MEM_W(current_task_slot, 0) = (int32_t)task_slots;
    for (uint32_t i = 0; i < task_slot_count; i++) {
        uint32_t slot_record = slot_address(i);
        if (MEM_H(slot_record, slot::state) != (int16_t)slot::sleeping) {
            continue;
        }
        // A sleep of 0 wraps to 65535 here: such a task sleeps 65536 frames.
        uint16_t left = (uint16_t)(MEM_HU(slot_record, slot::sleep) - 1);
        MEM_HU(slot_record, slot::sleep) = left;
        if (left == 0) {
            MEM_H(slot_record, slot::state) = (int16_t)slot::runnable;
        }
    }
    MEM_W(current_task_slot, 0) = (int32_t)task_slots_end;
}

RECOMP_FUNC void task_run_all(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    call_routine(task_run_sleepers, rdram, ctx);
    for (uint32_t i = 0; i < task_slot_count; i++) {
        uint32_t slot_record = slot_address(i);
        MEM_W(current_task_slot, 0) = (int32_t)slot_record;
        int16_t state = MEM_H(slot_record, slot::state);
        if (state == (int16_t)slot::recreate) {
            call_routine(task_create_pending, rdram, ctx, slot_record);
            state = (int16_t)slot::runnable;
        }
        if (state == (int16_t)slot::runnable) {
            call_routine(osStartThread_recomp, rdram, ctx, MEM_WU(slot_record, slot::thread));
            receive_message(rdram, ctx, task_done_queue, 0, message_block);
        }
    }
    MEM_W(current_task_slot, 0) = (int32_t)task_slots_end;
}
