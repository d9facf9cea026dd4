// The SDK's video-interface manager and its companions, the serial-interface
// code that packs controller commands, the parallel access lock, raw
// device-register access, thread queues, interrupt masks, and the SDK
// routines whose translation is empty.
#include <atomic>
#include <cstdio>

#include "recomp/guest_memory.h"
#include "sdk/access_lock.h"
#include "sdk/sdk_calls.h"
#include "sdk/translated.h"

namespace {

using namespace zbc::game;
using namespace zbc::game::sdk;

constexpr uint32_t current_vi_context = 0x800A80F0;
constexpr uint32_t next_vi_context = 0x800A80F4;
constexpr uint32_t vi_retraces_left = 0x800CB8F0;
constexpr uint32_t vi_retrace_count = 0x800D2A88;
constexpr uint32_t vi_last_count = 0x800CCC2C;
constexpr uint32_t os_time = 0x800DBCD8;

// VI context record.
constexpr uint32_t vi_context_retrace_count = 2;
constexpr uint32_t vi_context_framebuffer = 4;
constexpr uint32_t vi_context_queue = 16;
constexpr uint32_t vi_context_message = 20;

constexpr uint16_t message_retrace = 13;
constexpr uint16_t message_counter = 14;

constexpr CommandBuffer controller_commands{0x800CD4D0, 0x800CD50C};

constexpr AccessLock pi_access_lock{0x800A8200, 0x800DBD48, 0x800CCB20};

constexpr uint32_t pi_manager_active = 0x800A6E70;
constexpr uint32_t pi_manager_queue = 0x800A6E78;
constexpr uint32_t global_interrupt_mask = 0x800A8080;


uint32_t read_count(uint8_t* rdram, recomp_context* ctx) {
    osGetCount_recomp(rdram, ctx);
    return (uint32_t)ctx->r2;
}


// Both raw device-register routines report bad arguments to the empty
// assertion routine; the texts it would get are never read.
void report_bad_argument(uint8_t* rdram, recomp_context* ctx, uint32_t line) {
    ctx->r4 = 0;
    ctx->r5 = 0;
    ctx->r6 = reg32(line);
    func_800621E0(rdram, ctx);
}

// The device registers sit at the address OR 0xA0000000, which guest memory
// does not back here: an aligned access would leave it.
constexpr const char* no_device_registers = "the device registers are not part of guest memory.";

template <typename Update>
void update_interrupt_mask(uint8_t* rdram, recomp_context* ctx, Update update) {
    func_80068AE0_recomp(rdram, ctx);
    uint32_t saved = (uint32_t)ctx->r2;
    recomp::guest_write_u32(rdram, global_interrupt_mask, update(recomp::guest_read_u32(rdram, global_interrupt_mask)));
    ctx->r4 = reg32(saved);
    func_80068B00_recomp(rdram, ctx);
}

} // namespace

RECOMP_FUNC void game_vi_next_framebuffer(uint8_t* rdram, recomp_context* ctx) {
    func_80068AE0_recomp(rdram, ctx);
    uint32_t saved = (uint32_t)ctx->r2;
    // The context pointer is game data from the ROM: one that leaves guest
    // memory is refused (reported once), and no framebuffer is next.
    uint32_t field = recomp::guest_read_u32(rdram, next_vi_context) + vi_context_framebuffer;
    uint32_t framebuffer = 0;
    if (recomp::guest_range_usable(field, 4)) {
        framebuffer = recomp::guest_read_u32(rdram, field);
    } else {
        static std::atomic<bool> reported{false};
        if (!reported.exchange(true)) {
            std::fprintf(stderr, "[WARN] next VI context at guest address 0x%08X leaves guest memory, ignored\n",
                         field - vi_context_framebuffer);
        }
    }
    ctx->r4 = reg32(saved);
    func_80068B00_recomp(rdram, ctx);
    set_result(ctx, framebuffer);
}

// The frame manager stores v0 after this call, so v0 and v1 must come back
// as they went in.
RECOMP_FUNC void func_80067ED0(uint8_t* rdram, recomp_context* ctx) {
    ctx->r4 = 0;
    func_80069020_recomp(rdram, ctx);
}

RECOMP_FUNC void func_80067A20(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t message_slot = frame.sp() + 0x24;
    uint32_t event_queue = recomp::guest_read_u32(rdram, arg0(ctx) + 12);
    auto context_retraces = [&] {
        return recomp::guest_read_u16(rdram,
                                      recomp::guest_read_u32(rdram, current_vi_context) + vi_context_retrace_count);
    };
    uint16_t retraces = context_retraces();
    recomp::guest_write_u16(rdram, vi_retraces_left, retraces == 0 ? 1 : retraces);
    for (;;) {
        receive_message(rdram, ctx, event_queue, message_slot);
        uint16_t type = recomp::guest_read_u16(rdram, recomp::guest_read_u32(rdram, message_slot));
        if (type == message_retrace) {
            func_80067BC0(rdram, ctx);
            uint16_t left = (uint16_t)(recomp::guest_read_u16(rdram, vi_retraces_left) - 1);
            recomp::guest_write_u16(rdram, vi_retraces_left, left);
            if (left == 0) {
                uint32_t current = recomp::guest_read_u32(rdram, current_vi_context);
                uint32_t queue = recomp::guest_read_u32(rdram, current + vi_context_queue);
                if (queue != 0) {
                    send_message(rdram, ctx, queue, recomp::guest_read_u32(rdram, current + vi_context_message),
                                 os_message_no_block);
                }
                recomp::guest_write_u16(rdram, vi_retraces_left, context_retraces());
            }
            recomp::guest_write_u32(rdram, vi_retrace_count, recomp::guest_read_u32(rdram, vi_retrace_count) + 1);
            uint32_t count = read_count(rdram, ctx);
            uint32_t elapsed = count - recomp::guest_read_u32(rdram, vi_last_count);
            recomp::guest_write_u64(rdram, os_time, recomp::guest_read_u64(rdram, os_time) + elapsed);
            recomp::guest_write_u32(rdram, vi_last_count, count);
        } else if (type == message_counter) {
            timer_interrupt(rdram, ctx);
        }
    }
}

RECOMP_FUNC void func_80069260(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, recomp::guest_read_u32(rdram, current_vi_context));
}

RECOMP_FUNC void func_800666E0(uint8_t* rdram, recomp_context* ctx) {
    uint8_t command = (uint8_t)arg0(ctx);
    pack_every_controller(rdram, controller_commands, {0xFF, 1, 3, command, 0xFF, 0xFF, 0xFF, 0xFF});
}

RECOMP_FUNC void func_800670B4(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    pack_every_controller(rdram, controller_commands, {0xFF, 1, 4, 1, 0xFF, 0xFF, 0xFF, 0xFF});
}

RECOMP_FUNC void func_8006662C(uint8_t* rdram, recomp_context* ctx) {
    unpack_every_controller(rdram, controller_commands, arg0(ctx), arg1(ctx));
}

RECOMP_FUNC void func_80069B80(uint8_t* rdram, recomp_context* ctx) {
    create_lock(rdram, ctx, pi_access_lock);
}

RECOMP_FUNC void func_80069BD4(uint8_t* rdram, recomp_context* ctx) {
    acquire_lock(rdram, ctx, pi_access_lock, func_80069B80);
}

RECOMP_FUNC void func_80069C40(uint8_t* rdram, recomp_context* ctx) {
    send_message(rdram, ctx, pi_access_lock.queue, 0, os_message_no_block);
}

RECOMP_FUNC void func_800695D0(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, recomp::guest_read_u32(rdram, pi_manager_active) != 0
                        ? recomp::guest_read_u32(rdram, pi_manager_queue)
                        : 0);
}

RECOMP_FUNC void func_80069270(uint8_t* rdram, recomp_context* ctx) {
    uint32_t address = arg0(ctx);
    uint32_t destination = arg1(ctx);
    if (address & 3) {
        report_bad_argument(rdram, ctx, 51);
    }
    if (destination == 0) {
        report_bad_argument(rdram, ctx, 52);
    }
    func_8006AEA0(rdram, ctx);
    if (address & 3) {
        set_result(ctx, (uint32_t)-1);
        return;
    }
    ZBC_UNEXPECTED_CALL("func_80069270", no_device_registers);
}

RECOMP_FUNC void func_80069300(uint8_t* rdram, recomp_context* ctx) {
    uint32_t address = arg0(ctx);
    if (address & 3) {
        report_bad_argument(rdram, ctx, 52);
    }
    func_8006AEA0(rdram, ctx);
    if (address & 3) {
        set_result(ctx, (uint32_t)-1);
        return;
    }
    ZBC_UNEXPECTED_CALL("func_80069300", no_device_registers);
}

RECOMP_FUNC void func_80068674(uint8_t* rdram, recomp_context* ctx) {
    constexpr uint32_t thread_next = 0;
    constexpr uint32_t thread_priority = 4;
    constexpr uint32_t thread_queue = 8;
    uint32_t queue = arg0(ctx);
    uint32_t thread = arg1(ctx);
    int32_t priority = (int32_t)recomp::guest_read_u32(rdram, thread + thread_priority);
    // The queue ends in a record of the lowest priority, so the walk stops.
    uint32_t previous = queue;
    uint32_t next = recomp::guest_read_u32(rdram, previous + thread_next);
    while ((int32_t)recomp::guest_read_u32(rdram, next + thread_priority) >= priority) {
        previous = next;
        next = recomp::guest_read_u32(rdram, next + thread_next);
    }
    recomp::guest_write_u32(rdram, thread + thread_next, next);
    recomp::guest_write_u32(rdram, previous + thread_next, thread);
    recomp::guest_write_u32(rdram, thread + thread_queue, queue);
}

RECOMP_FUNC void func_800686BC(uint8_t* rdram, recomp_context* ctx) {
    uint32_t queue = arg0(ctx);
    uint32_t first = recomp::guest_read_u32(rdram, queue);
    recomp::guest_write_u32(rdram, queue, recomp::guest_read_u32(rdram, first));
    set_result(ctx, first);
}

RECOMP_FUNC void func_80068C00(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    cop0_status_write(ctx, ctx->r4);
}

RECOMP_FUNC void func_80068BF0(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    int32_t previous = get_cop1_cs();
    set_cop1_cs(arg0(ctx) & 3);
    set_result(ctx, (uint32_t)previous);
}

RECOMP_FUNC void func_8006ADC0(uint8_t* rdram, recomp_context* ctx) {
    uint32_t bits = arg0(ctx);
    update_interrupt_mask(rdram, ctx, [bits](uint32_t mask) { return mask & (~bits | 0x401); });
}

RECOMP_FUNC void func_8006AE10(uint8_t* rdram, recomp_context* ctx) {
    uint32_t bits = arg0(ctx);
    update_interrupt_mask(rdram, ctx, [bits](uint32_t mask) { return mask | bits; });
}

// Routines whose translation is empty: they return at once and change
// nothing, v0 included. 0x8006D4A0 holds the RSP boot microcode, whose address
// the game puts into its RSP tasks; 0x80067BC0 is the VI manager's context
// swap, 0x8006AEA0 is the raw register access's busy test.
ZBC_EMPTY_ROUTINE(func_80067710)
ZBC_EMPTY_ROUTINE(func_80067EF0)
ZBC_EMPTY_ROUTINE(func_8006847C)
ZBC_EMPTY_ROUTINE(func_8006856C)
ZBC_EMPTY_ROUTINE(func_800686CC)
ZBC_EMPTY_ROUTINE(func_80068B20)
ZBC_EMPTY_ROUTINE(func_80068C90)
ZBC_EMPTY_ROUTINE(func_80068FC0)
ZBC_EMPTY_ROUTINE(func_80068FE0)
ZBC_EMPTY_ROUTINE(func_80069000)
ZBC_EMPTY_ROUTINE(func_80069010)
ZBC_EMPTY_ROUTINE(func_80069050)
ZBC_EMPTY_ROUTINE(func_80069150)
ZBC_EMPTY_ROUTINE(func_80069460)
ZBC_EMPTY_ROUTINE(func_80069500)
ZBC_EMPTY_ROUTINE(func_800697C0)
ZBC_EMPTY_ROUTINE(func_8006B1A0)
ZBC_EMPTY_ROUTINE(func_8006B330)
ZBC_EMPTY_ROUTINE(func_8006D4A0)
ZBC_EMPTY_ROUTINE(func_80067BC0)
ZBC_EMPTY_ROUTINE(func_8006AEA0)
