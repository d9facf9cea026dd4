// The frame pipeline: the main loop builds one display list per retrace into
// one of two buffers while the frame manager hands the other, finished one to
// the scheduler as a graphics task and releases it when the task is done.
#include "system/system_layout.h"

using namespace zbc::game;
using namespace zbc::game::system;

namespace {

constexpr uint32_t root_task_vram = 0x80000C50;
constexpr uint32_t root_task_slot = 1;

constexpr uint32_t setup_list_a = 0x000797A8;
constexpr uint32_t setup_list_b = 0x000797B0;
constexpr uint32_t microcode_index = 7;

constexpr uint32_t boot_microcode = 0x8006D4A0;
constexpr uint32_t boot_microcode_size = 208;
constexpr uint32_t microcode_data_size = 2048;
constexpr uint32_t rsp_stack = 0x803B7000;
constexpr uint32_t rsp_stack_size = 1024;
constexpr uint32_t rdp_output = 0x803B5000;
constexpr uint32_t rdp_output_end = 0x803B7000;
constexpr uint32_t yield_buffer = 0x803B7400;
constexpr uint32_t yield_buffer_size = 0xC00;
constexpr uint32_t os_task_type_graphics = 1;
constexpr uint32_t os_task_flags = 4;

// Fields of the OSTask inside a SchedTask.
namespace os_task {
constexpr uint32_t type = 0x10, flags = 0x14, boot = 0x18, boot_size = 0x1C, ucode = 0x20, ucode_data = 0x28,
                   ucode_data_size = 0x2C, dram_stack = 0x30, dram_stack_size = 0x34, output_buffer = 0x38,
                   output_buffer_end = 0x3C, data = 0x40, data_size = 0x44, yield_data = 0x48,
                   yield_data_size = 0x4C;
}

uint32_t current_frame(uint8_t* rdram) {
    return MEM_WU(gfx_frame_index, 0);
}

} // namespace

RECOMP_FUNC void main_loop(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x48);
    uint32_t record = arg0(ctx);
    uint32_t client_queue_record = frame.sp() + 0x18;
    uint32_t client_slot = frame.sp() + 0x30;
    uint32_t client_node = frame.sp() + 0x38;

    call_routine(task_system_init, rdram, ctx);
    create_queue(rdram, ctx, client_queue_record, client_slot, 1);
    MEM_W(gfx_frame_index, 0) = 0;
    MEM_W(frame_submit_index, 0) = 1;
    create_queue(rdram, ctx, frame_release_queue, frame_release_slot, 1);
    send_message(rdram, ctx, frame_release_queue, 0, message_block);
    call_routine(sched_add_client, rdram, ctx, record, client_node, client_queue_record);
    call_routine(task_create, rdram, ctx, root_task_slot, root_task_vram);
    drawlist_init(rdram, ctx);
    msg_windows_reset(rdram, ctx);
    call_routine(osViSwapBuffer_recomp, rdram, ctx, framebuffer_address(1));

    for (;;) {
        receive_message(rdram, ctx, client_queue_record, 0, message_block);
        sound_update(rdram, ctx);
        MEM_W(frame_obj_sprite_count, 0) = 0;
        MEM_W(frame_bg_object_count, 0) = 0;
        MEM_W(gfx_dl_head, 0) = (int32_t)display_list_buffer(current_frame(rdram));
        call_routine(frame_dl_init_lists, rdram, ctx);
        call_routine(frame_dl_begin, rdram, ctx);
        text_frame_reset(rdram, ctx);
        MEM_W(frame_dma_bytes, 0) = 0;
        call_routine(task_run_all, rdram, ctx);
        call_routine(func_80001298, rdram, ctx);
        call_routine(frame_dl_end, rdram, ctx);
        receive_message(rdram, ctx, frame_release_queue, 0, message_block);
        // A retrace that arrived while the frame was built is dropped, so the
        // next frame starts on a fresh one.
        receive_message(rdram, ctx, client_queue_record, 0, message_no_block);
        MEM_W(frame_submit_index, 0) = (int32_t)current_frame(rdram);
        MEM_W(gfx_frame_index, 0) = (int32_t)(current_frame(rdram) ^ 1);
    }
}

RECOMP_FUNC void frame_dl_init_lists(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    append_command(rdram, 0x06000000, setup_list_a);
    append_command(rdram, 0x06000000, setup_list_b);
}

RECOMP_FUNC void frame_dl_begin(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t framebuffer = framebuffer_address(current_frame(rdram));
    uint32_t physical = call_for_result(osVirtualToPhysical_recomp, rdram, ctx, framebuffer);
    append_command(rdram, 0xFF10013F, physical);
    append_command(rdram, 0xF7000000, 0x00010001);
    append_command(rdram, 0xF64FC3BC, 0x00000000);
    append_command(rdram, 0xE7000000, 0x00000000);
}

ZBC_EMPTY_ROUTINE(func_80001298)
ZBC_EMPTY_ROUTINE(func_800013B0)

RECOMP_FUNC void frame_dl_end(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    append_command(rdram, 0xE9000000, 0x00000000);
    append_command(rdram, 0xB8000000, 0x00000000);
    call_routine(func_80061710, rdram, ctx);

    uint32_t index = current_frame(rdram);
    uint32_t desc = frame_desc_address(index);
    uint32_t start = display_list_buffer(index);
    MEM_W(desc, frame_desc::dl_size) = (int32_t)((MEM_WU(gfx_dl_head, 0) - start) & ~7u);
    MEM_W(desc, frame_desc::microcode) = (int32_t)microcode_index;
    MEM_W(desc, frame_desc::flags) = (int32_t)task::flag_swap;
    MEM_W(desc, frame_desc::sched_task) = (int32_t)(gfx_sched_tasks + task::size * index);
    MEM_W(desc, frame_desc::dl_start) = (int32_t)start;
    MEM_W(desc, frame_desc::state) = (int32_t)frame_desc::ready;
}

RECOMP_FUNC void frame_manager_thread(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t record = arg0(ctx);
    uint32_t received = frame.sp() + 0x2C;
    create_queue(rdram, ctx, frame_manager_queue, frame_manager_slots, sched::queue_slots);
    call_routine(sched_add_client, rdram, ctx, record, frame_manager_client, frame_manager_queue);
    MEM_W(gfx_task_queue_ptr, 0) = (int32_t)call_for_result(sched_get_gfx_queue, rdram, ctx, record);

    uint32_t reset_state = 0;
    MEM_W(after_reset_result, 0) = -1;
    for (;;) {
        receive_message(rdram, ctx, frame_manager_queue, received, message_block);
        switch (MEM_H(MEM_WU(received, 0), 0)) {
        case message_gfx_done_swap:
            send_message(rdram, ctx, frame_release_queue, 0, message_block);
            MEM_W(frame_desc_address(MEM_WU(frame_submitted_index, 0)), frame_desc::state) = frame_desc::free;
            break;
        case message_retrace:
            if (reset_state == 1) {
                reset_state = 2;
                call_routine(frame_submit_ready, rdram, ctx);
            } else if (reset_state == 2) {
                if (MEM_W(after_reset_result, 0) == -1) {
                    call_routine(func_80067ED0, rdram, ctx);
                    MEM_W(after_reset_result, 0) = (int32_t)ctx->r2;
                } else {
                    call_routine(framebuffers_clear, rdram, ctx);
                    ctx->f12.fl = 1.0f;
                    call_routine(osViSetYScale_recomp, rdram, ctx);
                }
            } else {
                call_routine(frame_submit_ready, rdram, ctx);
            }
            break;
        case message_prenmi:
            reset_state++;
            break;
        default:
            break;
        }
    }
}

RECOMP_FUNC void frame_submit_ready(uint8_t* rdram, recomp_context* ctx) {
    CallFrame frame(rdram, ctx, 0x20);
    uint32_t index = MEM_WU(frame_submit_index, 0);
    uint32_t desc = frame_desc_address(index);
    if (MEM_WU(desc, frame_desc::state) != frame_desc::ready) {
        return;
    }
    MEM_W(frame_submitted_index, 0) = (int32_t)index;
    MEM_W(desc, frame_desc::state) = (int32_t)frame_desc::submitted;
    call_routine(func_80061710, rdram, ctx);
    frame.stack_argument(0, MEM_WU(desc, frame_desc::flags));
    call_routine(gfx_task_build_send, rdram, ctx, MEM_WU(desc, frame_desc::sched_task), MEM_WU(desc, frame_desc::dl_start),
                 MEM_WU(desc, frame_desc::dl_size), MEM_WU(desc, frame_desc::microcode));
}

RECOMP_FUNC void frame_manager_wait(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t received = frame.sp() + 0x1C;
    receive_message(rdram, ctx, frame_manager_queue, received, message_block);
    set_result(ctx, (uint32_t)(int32_t)MEM_H(MEM_WU(received, 0), 0));
}

RECOMP_FUNC void gfx_task_build_send(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t sched_task = arg0(ctx);
    uint32_t microcode = microcode_table + 8 * arg3(ctx);
    uint32_t flags = MEM_WU(frame.caller_slot(16), 0);

    MEM_W(sched_task, task::next) = 0;
    MEM_W(sched_task, task::flags) = (int32_t)flags;
    MEM_W(sched_task, task::framebuffer) = (int32_t)framebuffer_address(MEM_WU(frame_submit_index, 0));
    MEM_W(sched_task, os_task::type) = (int32_t)os_task_type_graphics;
    MEM_W(sched_task, os_task::flags) = (int32_t)os_task_flags;
    MEM_W(sched_task, os_task::boot) = (int32_t)boot_microcode;
    MEM_W(sched_task, os_task::boot_size) = (int32_t)boot_microcode_size;
    MEM_W(sched_task, os_task::ucode) = MEM_W(microcode, 0);
    MEM_W(sched_task, os_task::ucode_data) = MEM_W(microcode, 4);
    MEM_W(sched_task, os_task::ucode_data_size) = (int32_t)microcode_data_size;
    MEM_W(sched_task, os_task::dram_stack) = (int32_t)rsp_stack;
    MEM_W(sched_task, os_task::dram_stack_size) = (int32_t)rsp_stack_size;
    MEM_W(sched_task, os_task::output_buffer) = (int32_t)rdp_output;
    MEM_W(sched_task, os_task::output_buffer_end) = (int32_t)rdp_output_end;
    MEM_W(sched_task, os_task::data) = (int32_t)arg1(ctx);
    MEM_W(sched_task, os_task::data_size) = (int32_t)arg2(ctx);
    MEM_W(sched_task, os_task::yield_data) = (int32_t)yield_buffer;
    MEM_W(sched_task, os_task::yield_data_size) = (int32_t)yield_buffer_size;
    MEM_W(sched_task, task::done_queue) = (int32_t)frame_manager_queue;
    MEM_W(sched_task, task::done_message) =
        (int32_t)((flags & task::flag_swap) != 0 ? gfx_done_swap_message : gfx_done_message);

    send_message(rdram, ctx, MEM_WU(gfx_task_queue_ptr, 0), sched_task, message_block);
}
