// The game's start-up: the entry that clears the uninitialised data, the boot
// routine and the idle thread that start the main thread, and the main
// thread's one-time bring-up of every other subsystem before the frame loop.
#include <iterator>

#include "system/system_layout.h"

using namespace zbc::game;
using namespace zbc::game::system;

namespace {

constexpr uint32_t bss_start = 0x800AF600;
constexpr uint32_t bss_size = 0x386F0;
constexpr uint32_t boot_stack_top = 0x800D2720;
constexpr uint32_t game_boot_vram = 0x800017F0;

constexpr uint32_t tv_type = 0x80000300;
constexpr uint32_t reset_type = 0x8000030C;
constexpr uint32_t tv_type_mpal = 2;
constexpr uint32_t video_mode_mpal = 30;
constexpr uint32_t video_mode_ntsc = 2;
constexpr uint32_t retrace_count = 1;
constexpr uint32_t vi_features = 0x4A;

constexpr uint32_t pi_manager_priority = 150;
constexpr uint32_t pi_command_queue = 0x800E7CA8;
constexpr uint32_t pi_command_slots = 0x800D2980;
constexpr uint32_t pi_command_count = 50;

struct SettingsBlock {
    uint32_t start;
    uint32_t size;
};
constexpr SettingsBlock settings_blocks[] = {
    {0x801D2070, 56}, {0x801D7B30, 32}, {0x801D5580, 20}, {0x801D7B70, 84}};
// Two match settings set between the second and the third block.
constexpr uint32_t settings_set_after_second[] = {0x801D7B41, 0x801D7B40};

constexpr uint32_t cold_start_block = 0x801D0B90;
constexpr uint32_t cold_start_rom = 0x00133230;
constexpr uint32_t cold_start_size = 640;
constexpr uint32_t button_assign = 0x801CCDA0;
constexpr uint16_t default_buttons[] = {0x0800, 0x8000, 0x4000};

struct GameThread {
    uint32_t record;
    int32_t id;
    int32_t priority;
    uint32_t entry;
    uint32_t stack_top;
};
constexpr GameThread idle_thread{0x800E77B0, 1, 1, 0x8000184C, 0x800E5260};
constexpr GameThread main_thread{0x800E72A0, 3, 5, 0x800018E0, 0x800E5150};
constexpr GameThread frame_manager{0x800CD518, 5, 10, 0x800013E4, 0x800DBBD0};

void start(uint8_t* rdram, recomp_context* ctx, const GameThread& thread, uint32_t argument) {
    create_thread(rdram, ctx, thread.record, thread.id, thread.entry, argument, thread.stack_top, thread.priority);
    call_routine(osStartThread_recomp, rdram, ctx, thread.record);
}

} // namespace

RECOMP_FUNC void game_entry(uint8_t* rdram, recomp_context* ctx) {
    for (uint32_t offset = 0; offset < bss_size; offset += 8) {
        MEM_W(bss_start, offset) = 0;
        MEM_W(bss_start, offset + 4) = 0;
    }
    ctx->r29 = reg32(boot_stack_top);
    LOOKUP_FUNC(game_boot_vram)(rdram, ctx);
}

RECOMP_FUNC void game_boot(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    call_routine(osInitialize_recomp, rdram, ctx);
    start(rdram, ctx, idle_thread, 0);
}

RECOMP_FUNC void idle_thread_main(uint8_t* rdram, recomp_context* ctx) {
    CallFrame frame(rdram, ctx, 0x20);
    uint32_t argument = arg0(ctx);
    frame.stack_argument(0, pi_command_count);
    call_routine(osCreatePiManager_recomp, rdram, ctx, pi_manager_priority, pi_command_queue, pi_command_slots,
                 pi_command_count);
    start(rdram, ctx, main_thread, argument);
    pause_self(rdram);
}

RECOMP_FUNC void main_thread_main(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    call_routine(func_800616C0, rdram, ctx);

    for (size_t i = 0; i < std::size(settings_blocks); i++) {
        for (uint32_t offset = 0; offset < settings_blocks[i].size; offset++) {
            MEM_B(settings_blocks[i].start, offset) = 0;
        }
        if (i == 1) {
            for (uint32_t setting : settings_set_after_second) {
                MEM_B(setting, 0) = 1;
            }
        }
    }
    game_state_init(rdram, ctx);

    uint32_t mode = MEM_WU(tv_type, 0) == tv_type_mpal ? video_mode_mpal : video_mode_ntsc;
    call_routine(sched_create, rdram, ctx, scheduler, mode, retrace_count);

    ctx->f12.fl = 1.0f;
    call_routine(osViSetYScale_recomp, rdram, ctx);
    call_routine(framebuffers_clear, rdram, ctx);
    call_routine(osViSetSpecialFeatures_recomp, rdram, ctx, vi_features);

    call_routine(frame_msgs_init, rdram, ctx);
    call_routine(frame_manager_start, rdram, ctx, scheduler);
    call_routine(controller_init, rdram, ctx);
    call_routine(controller_thread_start, rdram, ctx, scheduler);
    create_queue(rdram, ctx, pi_dma_queue, pi_dma_slot, 1);
    sound_init(rdram, ctx);

    if (MEM_WU(reset_type, 0) == 0) {
        options_set_defaults(rdram, ctx);
        call_routine(rom_dma_read, rdram, ctx, cold_start_rom, cold_start_block, cold_start_size);
        for (uint32_t set = 0; set < 2; set++) {
            for (uint32_t i = 0; i < std::size(default_buttons); i++) {
                MEM_HU(button_assign, 2 * (3 * set + i)) = default_buttons[i];
            }
        }
    }

    call_routine(osGetTime_recomp, rdram, ctx);
    call_routine(game_srand, rdram, ctx, (uint32_t)ctx->r3);
    options_apply(rdram, ctx);
    call_routine(sched_client_start, rdram, ctx, scheduler);
    for (;;) {
        call_routine(main_loop, rdram, ctx, scheduler);
    }
}

RECOMP_FUNC void frame_manager_start(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    start(rdram, ctx, frame_manager, arg0(ctx));
}

RECOMP_FUNC void frame_msgs_init(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    MEM_H(gfx_done_swap_message, 0) = message_gfx_done_swap;
    MEM_H(gfx_done_message, 0) = message_gfx_done;
}
