// The game's RSP scheduler: it turns retraces into messages for its clients,
// runs graphics and audio tasks one at a time (an arriving audio task goes
// first) and swaps the displayed framebuffer when a graphics task asks for it.
#include "system/system_layout.h"

using namespace zbc::game;
using namespace zbc::game::system;

namespace {

constexpr uint32_t video_modes = 0x800A6EC0;
constexpr uint32_t video_mode_size = 80;
constexpr uint32_t event_sp = 4;
constexpr uint32_t event_dp = 9;
constexpr uint32_t event_prenmi_id = 14;
constexpr int32_t vi_manager_priority = 254;

struct SchedulerThread {
    uint32_t record_offset;
    int32_t id;
    int32_t priority;
    uint32_t entry;
    uint32_t stack_top;
};

// Created in this order; each blocks on its queue at once.
constexpr SchedulerThread scheduler_threads[] = {
    {sched::event_thread, 19, 120, 0x8000066C, 0x800D5030},
    {sched::audio_thread, 18, 110, 0x8000083C, 0x800E72A0},
    {sched::gfx_thread, 17, 100, 0x80000978, 0x800CF710},
};

void vi_black(uint8_t* rdram, recomp_context* ctx, uint32_t black) {
    call_routine(osViBlack_recomp, rdram, ctx, black);
}

void set_event_message(uint8_t* rdram, recomp_context* ctx, uint32_t event, uint32_t queue, uint32_t value) {
    call_routine(osSetEventMesg_recomp, rdram, ctx, event, queue, value);
}

void start_task(uint8_t* rdram, recomp_context* ctx, uint32_t sched_task) {
    call_routine(osSpTaskLoad_recomp, rdram, ctx, sched_task + task::os_task);
    call_routine(osSpTaskStartGo_recomp, rdram, ctx, sched_task + task::os_task);
}

void push_client(uint8_t* rdram, uint32_t record, uint32_t node, uint32_t queue) {
    MEM_W(node, client_queue) = (int32_t)queue;
    MEM_W(node, client_next) = MEM_W(record, sched::client_list);
    MEM_W(record, sched::client_list) = (int32_t)node;
}

void unlink_client(uint8_t* rdram, uint32_t record, uint32_t node) {
    uint32_t previous = 0;
    for (uint32_t client = MEM_WU(record, sched::client_list); client != 0; client = MEM_WU(client, client_next)) {
        if (client == node) {
            uint32_t next = MEM_WU(client, client_next);
            if (previous == 0) {
                MEM_W(record, sched::client_list) = (int32_t)next;
            } else {
                MEM_W(previous, client_next) = (int32_t)next;
            }
            return;
        }
        previous = client;
    }
}

} // namespace

RECOMP_FUNC void sched_create(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t record = arg0(ctx);
    uint32_t mode = arg1(ctx) & 0xFF;
    uint32_t retrace_count = arg2(ctx) & 0xFF;

    MEM_W(record, sched::unblank_pending) = 1;
    MEM_H(record, sched::retrace_message) = message_retrace;
    for (uint32_t offset = sched::client_list; offset < sched::unblank_pending; offset += 4) {
        MEM_W(record, offset) = 0;
    }
    MEM_H(record, sched::prenmi_message) = message_prenmi;

    for (uint32_t queue : {sched::interrupt_queue, sched::sp_done_queue, sched::dp_done_queue, sched::gfx_task_queue,
                           sched::audio_task_queue, sched::hand_over_queue}) {
        create_queue(rdram, ctx, record + queue, record + queue + queue_record_size, sched::queue_slots);
    }

    vi_black(rdram, ctx, 1);
    call_routine(osCreateViManager_recomp, rdram, ctx, (uint32_t)vi_manager_priority);
    vi_black(rdram, ctx, 1);
    call_routine(osViSetMode_recomp, rdram, ctx, video_modes + video_mode_size * mode);
    vi_black(rdram, ctx, 1);

    call_routine(osViSetEvent_recomp, rdram, ctx, record + sched::interrupt_queue, event_retrace, retrace_count);
    set_event_message(rdram, ctx, event_sp, record + sched::sp_done_queue, event_sp_done);
    set_event_message(rdram, ctx, event_dp, record + sched::dp_done_queue, event_dp_done);
    set_event_message(rdram, ctx, event_prenmi_id, record + sched::interrupt_queue, event_prenmi);

    for (const SchedulerThread& thread : scheduler_threads) {
        create_thread(rdram, ctx, record + thread.record_offset, thread.id, thread.entry, record, thread.stack_top,
                      thread.priority);
        call_routine(osStartThread_recomp, rdram, ctx, record + thread.record_offset);
    }
}

RECOMP_FUNC void sched_get_audio_queue(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    set_result(ctx, arg0(ctx) + sched::audio_task_queue);
}

RECOMP_FUNC void sched_get_gfx_queue(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    set_result(ctx, arg0(ctx) + sched::gfx_task_queue);
}

RECOMP_FUNC void sched_event_thread(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t record = arg0(ctx);
    uint32_t message = frame.sp() + 0x24;
    for (;;) {
        receive_message(rdram, ctx, record + sched::interrupt_queue, message, message_block);
        switch (MEM_WU(message, 0)) {
        case event_retrace:
            call_routine(sched_broadcast, rdram, ctx, record, record + sched::retrace_message);
            break;
        case event_prenmi:
            call_routine(sched_broadcast, rdram, ctx, record, record + sched::prenmi_message);
            break;
        default:
            break;
        }
    }
}

RECOMP_FUNC void sched_add_client(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t record = arg0(ctx);
    uint32_t node = arg1(ctx);
    uint32_t queue = arg2(ctx);
    uint32_t mask = call_for_result(osSetIntMask_recomp, rdram, ctx, 1);
    push_client(rdram, record, node, queue);
    call_routine(osSetIntMask_recomp, rdram, ctx, mask);
}

RECOMP_FUNC void sched_remove_client(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t record = arg0(ctx);
    uint32_t node = arg1(ctx);
    uint32_t mask = call_for_result(osSetIntMask_recomp, rdram, ctx, 1);
    unlink_client(rdram, record, node);
    call_routine(osSetIntMask_recomp, rdram, ctx, mask);
}

RECOMP_FUNC void sched_broadcast(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t record = arg0(ctx);
    uint32_t message = arg1(ctx);
    for (uint32_t client = MEM_WU(record, sched::client_list); client != 0; client = MEM_WU(client, client_next)) {
        send_message(rdram, ctx, MEM_WU(client, client_queue), message, message_no_block);
    }
}

RECOMP_FUNC void sched_audio_rsp_thread(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x38);
    uint32_t record = arg0(ctx);
    uint32_t received = frame.sp() + 0x2C;
    uint32_t token = frame.sp() + 0x30;
    constexpr int graphics_none = 0, graphics_yielded = 1, graphics_interrupted = 2;
    for (;;) {
        receive_message(rdram, ctx, record + sched::audio_task_queue, received, message_block);
        uint32_t audio_task = MEM_WU(received, 0);
        call_routine(func_80061710, rdram, ctx);

        int state = graphics_none;
        uint32_t graphics_task = MEM_WU(record, sched::gfx_task_running);
        if (graphics_task != 0) {
            state = graphics_interrupted;
            call_routine(osSpTaskYield_recomp, rdram, ctx);
            receive_message(rdram, ctx, record + sched::sp_done_queue, 0, message_block);
            if (call_for_result(osSpTaskYielded_recomp, rdram, ctx, graphics_task + task::os_task) != 0) {
                state = graphics_yielded;
            }
        }

        MEM_W(record, sched::audio_task_running) = (int32_t)audio_task;
        start_task(rdram, ctx, audio_task);
        receive_message(rdram, ctx, record + sched::sp_done_queue, 0, message_block);

        uint32_t waiting = MEM_WU(record, sched::gfx_task_waiting);
        MEM_W(record, sched::audio_task_running) = 0;
        if (waiting != 0) {
            send_message(rdram, ctx, record + sched::hand_over_queue, token, message_block);
        }

        if (state == graphics_yielded) {
            start_task(rdram, ctx, graphics_task);
        } else if (state == graphics_interrupted) {
            // Hands back the graphics task's SP-done message taken above.
            send_message(rdram, ctx, record + sched::sp_done_queue, token, message_block);
        }

        send_message(rdram, ctx, MEM_WU(audio_task, task::done_queue), MEM_WU(audio_task, task::done_message),
                     message_block);
    }
}

RECOMP_FUNC void sched_gfx_rsp_thread(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t record = arg0(ctx);
    uint32_t received = frame.sp() + 0x2C;
    for (;;) {
        receive_message(rdram, ctx, record + sched::gfx_task_queue, received, message_block);
        uint32_t graphics_task = MEM_WU(received, 0);
        call_routine(sched_wait_framebuffer, rdram, ctx, record, graphics_task);

        if (MEM_WU(record, sched::audio_task_running) != 0) {
            MEM_W(record, sched::gfx_task_waiting) = (int32_t)graphics_task;
            receive_message(rdram, ctx, record + sched::hand_over_queue, 0, message_block);
            MEM_W(record, sched::gfx_task_waiting) = 0;
        }

        MEM_W(record, sched::gfx_task_running) = (int32_t)graphics_task;
        start_task(rdram, ctx, graphics_task);
        receive_message(rdram, ctx, record + sched::sp_done_queue, 0, message_block);
        MEM_W(record, sched::gfx_task_running) = 0;
        receive_message(rdram, ctx, record + sched::dp_done_queue, 0, message_block);

        if (MEM_WU(record, sched::unblank_pending) != 0) {
            vi_black(rdram, ctx, 0);
            MEM_W(record, sched::unblank_pending) = 0;
        }
        if ((MEM_WU(graphics_task, task::flags) & task::flag_swap) != 0) {
            call_routine(osViSwapBuffer_recomp, rdram, ctx, MEM_WU(graphics_task, task::framebuffer));
        }
        send_message(rdram, ctx, MEM_WU(graphics_task, task::done_queue), MEM_WU(graphics_task, task::done_message),
                     message_block);
    }
}

RECOMP_FUNC void sched_wait_framebuffer(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t record = arg0(ctx);
    uint32_t framebuffer = MEM_WU(arg1(ctx), task::framebuffer);
    uint32_t node = frame.sp() + 0x20;
    for (;;) {
        if (framebuffer != call_for_result(osViGetCurrentFramebuffer_recomp, rdram, ctx) &&
            framebuffer != call_for_result(game_vi_next_framebuffer, rdram, ctx)) {
            return;
        }
        push_client(rdram, record, node, record + sched::hand_over_queue);
        receive_message(rdram, ctx, record + sched::hand_over_queue, 0, message_block);
        unlink_client(rdram, record, node);
    }
}

RECOMP_FUNC void sched_client_thread(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x78);
    uint32_t record = arg0(ctx);
    uint32_t queue = frame.sp() + 0x20;
    uint32_t slots = queue + queue_record_size;
    uint32_t node = slots + sched::queue_slots * message_size;
    create_queue(rdram, ctx, queue, slots, sched::queue_slots);
    call_routine(sched_add_client, rdram, ctx, record, node, queue);
    for (;;) {
        receive_message(rdram, ctx, queue, 0, message_block);
    }
}

RECOMP_FUNC void sched_client_start(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    constexpr uint32_t thread = 0x800AF600;
    create_thread(rdram, ctx, thread, 16, 0x80000BE8, arg0(ctx), 0x800B17B0, 20);
    call_routine(osStartThread_recomp, rdram, ctx, thread);
}
