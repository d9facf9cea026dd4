// SDK OS internals that do no work in this system: routines with empty
// bodies, the SDK's own timer list (reached only from the VI manager thread,
// which never starts) and the development-port and address-mapping routines
// that nothing calls.
#include "sdk/sdk_calls.h"
#include "sdk/translated.h"

namespace {

using namespace zbc::game;
using namespace zbc::game::sdk;

constexpr uint32_t timer_list_head = 0x800A6B80;
constexpr uint32_t last_programmed_count = 0x800E4940;
constexpr uint32_t os_time = 0x800DBCD8;
constexpr uint32_t vi_last_count = 0x800CCC2C;
constexpr uint32_t vi_retrace_count = 0x800D2A88;

// OSTimer record.
constexpr uint32_t timer_next = 0x00;
constexpr uint32_t timer_previous = 0x04;
constexpr uint32_t timer_interval = 0x08;
constexpr uint32_t timer_value = 0x10;
constexpr uint32_t timer_queue = 0x18;
constexpr uint32_t timer_message = 0x1C;

constexpr uint32_t mapping_table = 0x800A6AA0;

constexpr const char* no_port_registers = "the development port's registers are not part of guest memory.";
constexpr uint32_t mapping_entry_size = 12;

uint64_t value_of(const uint8_t* rdram, uint32_t timer) {
    return recomp::guest_read_u64(rdram, timer + timer_value);
}

void set_value(uint8_t* rdram, uint32_t timer, uint64_t value) {
    recomp::guest_write_u64(rdram, timer + timer_value, value);
}

void program_compare(uint8_t* rdram, recomp_context* ctx, uint32_t value) {
    ctx->r4 = reg32(value);
    func_80068BE0(rdram, ctx);
}

void unlink_timer(uint8_t* rdram, uint32_t timer) {
    uint32_t next = recomp::guest_read_u32(rdram, timer + timer_next);
    uint32_t previous = recomp::guest_read_u32(rdram, timer + timer_previous);
    recomp::guest_write_u32(rdram, previous + timer_next, next);
    recomp::guest_write_u32(rdram, next + timer_previous, previous);
}

} // namespace

// Routines whose translation is empty: they return at once and change
// nothing. 0x80068BE0 programs the compare register for the SDK timers.
ZBC_EMPTY_ROUTINE(func_80068BE0)
ZBC_EMPTY_ROUTINE(func_80061540)
ZBC_EMPTY_ROUTINE(func_800616C0)
ZBC_EMPTY_ROUTINE(func_80061710)
ZBC_EMPTY_ROUTINE(func_80057E00)
ZBC_EMPTY_ROUTINE(func_80057E74)

RECOMP_FUNC void list_unlink(uint8_t* rdram, recomp_context* ctx) {
    uint32_t link = arg0(ctx);
    uint32_t node = arg1(ctx);
    for (uint32_t current = recomp::guest_read_u32(rdram, link); current != 0;
         current = recomp::guest_read_u32(rdram, current)) {
        if (current == node) {
            recomp::guest_write_u32(rdram, link, recomp::guest_read_u32(rdram, node));
            return;
        }
        link = current;
    }
}

RECOMP_FUNC void timer_services_init(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    uint32_t head = recomp::guest_read_u32(rdram, timer_list_head);
    recomp::guest_write_u32(rdram, head + timer_next, head);
    recomp::guest_write_u32(rdram, head + timer_previous, head);
    recomp::guest_write_u64(rdram, head + timer_interval, 0);
    set_value(rdram, head, 0);
    recomp::guest_write_u32(rdram, head + timer_queue, 0);
    recomp::guest_write_u32(rdram, head + timer_message, 0);
    recomp::guest_write_u64(rdram, os_time, 0);
    recomp::guest_write_u32(rdram, vi_last_count, 0);
    recomp::guest_write_u32(rdram, vi_retrace_count, 0);
}

RECOMP_FUNC void timer_set_interrupt(uint8_t* rdram, recomp_context* ctx) {
    uint32_t countdown_low = arg1(ctx);
    func_80068AE0_recomp(rdram, ctx);
    uint32_t saved = (uint32_t)ctx->r2;
    osGetCount_recomp(rdram, ctx);
    uint32_t count = (uint32_t)ctx->r2;
    recomp::guest_write_u32(rdram, last_programmed_count, count);
    program_compare(rdram, ctx, count + countdown_low);
    ctx->r4 = reg32(saved);
    func_80068B00_recomp(rdram, ctx);
}

RECOMP_FUNC void timer_insert(uint8_t* rdram, recomp_context* ctx) {
    uint32_t timer = arg0(ctx);
    uint32_t head = recomp::guest_read_u32(rdram, timer_list_head);
    uint64_t value = value_of(rdram, timer);
    // A delta list: each node's value counts from the node before it.
    uint32_t next = recomp::guest_read_u32(rdram, head + timer_next);
    while (next != head && value_of(rdram, next) < value) {
        value -= value_of(rdram, next);
        next = recomp::guest_read_u32(rdram, next + timer_next);
    }
    set_value(rdram, timer, value);
    if (next != head) {
        set_value(rdram, next, value_of(rdram, next) - value);
    }
    uint32_t previous = recomp::guest_read_u32(rdram, next + timer_previous);
    recomp::guest_write_u32(rdram, timer + timer_next, next);
    recomp::guest_write_u32(rdram, timer + timer_previous, previous);
    recomp::guest_write_u32(rdram, previous + timer_next, timer);
    recomp::guest_write_u32(rdram, next + timer_previous, timer);
}

RECOMP_FUNC void timer_interrupt(uint8_t* rdram, recomp_context* ctx) {
    uint32_t head = recomp::guest_read_u32(rdram, timer_list_head);
    if (recomp::guest_read_u32(rdram, head + timer_next) == head) {
        program_compare(rdram, ctx, 0);
        recomp::guest_write_u32(rdram, last_programmed_count, 0);
        return;
    }
    osGetCount_recomp(rdram, ctx);
    uint32_t count = (uint32_t)ctx->r2;
    uint64_t elapsed = count - recomp::guest_read_u32(rdram, last_programmed_count);
    recomp::guest_write_u32(rdram, last_programmed_count, count);
    for (;;) {
        uint32_t first = recomp::guest_read_u32(rdram, head + timer_next);
        if (first == head) {
            return;
        }
        uint64_t value = value_of(rdram, first);
        if (value > elapsed) {
            set_value(rdram, first, value - elapsed);
            ctx->r4 = reg32((uint32_t)((value - elapsed) >> 32));
            ctx->r5 = reg32((uint32_t)(value - elapsed));
            timer_set_interrupt(rdram, ctx);
            return;
        }
        elapsed -= value;
        unlink_timer(rdram, first);
        uint32_t queue = recomp::guest_read_u32(rdram, first + timer_queue);
        if (queue != 0) {
            ctx->r4 = reg32(queue);
            ctx->r5 = reg32(recomp::guest_read_u32(rdram, first + timer_message));
            ctx->r6 = reg32(os_message_no_block);
            osSendMesg_recomp(rdram, ctx);
        }
        uint64_t interval = recomp::guest_read_u64(rdram, first + timer_interval);
        if (interval != 0) {
            set_value(rdram, first, interval);
            call_routine(timer_insert, rdram, ctx, first);
        }
    }
}

RECOMP_FUNC void devio_copy16(uint8_t* rdram, recomp_context* ctx) {
    uint32_t destination = arg0(ctx);
    uint32_t source = arg1(ctx);
    uint32_t halfwords = arg2(ctx) / 2;
    for (uint32_t i = 0; i < halfwords; i++) {
        recomp::guest_write_u16(rdram, destination + 2 * i, recomp::guest_read_u16(rdram, source + 2 * i));
    }
}

// The rest of the development-port routines have no place in the section
// table: nothing gives their guest addresses, and nothing calls them. The
// memory routines work on guest addresses like any other; those that touch the
// port's own registers end the program, as those registers are not backed by
// guest memory here.
RECOMP_FUNC void devio_copy16_b(uint8_t* rdram, recomp_context* ctx) {
    devio_copy16(rdram, ctx);
}

RECOMP_FUNC void devio_fill16(uint8_t* rdram, recomp_context* ctx) {
    uint32_t destination = arg0(ctx);
    uint16_t value = (uint16_t)arg1(ctx);
    uint32_t halfwords = arg2(ctx) / 2;
    for (uint32_t i = 0; i < halfwords; i++) {
        recomp::guest_write_u16(rdram, destination + 2 * i, value);
    }
}

RECOMP_FUNC void devio_poke16(uint8_t* rdram, recomp_context* ctx) {
    recomp::guest_write_u16(rdram, arg0(ctx), (uint16_t)arg1(ctx));
}

RECOMP_FUNC void devio_peek16(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, recomp::guest_read_u16(rdram, arg0(ctx)));
}

RECOMP_FUNC void devio_init(uint8_t*, recomp_context*) {
    ZBC_UNEXPECTED_CALL("devio_init", no_port_registers);
}

// The guest's busy-wait: nothing observable happens while it counts.
RECOMP_FUNC void spin_wait(uint8_t*, recomp_context*) {}

RECOMP_FUNC void devio_write(uint8_t*, recomp_context*) {
    ZBC_UNEXPECTED_CALL("devio_write", no_port_registers);
}

RECOMP_FUNC void devio_read(uint8_t*, recomp_context*) {
    ZBC_UNEXPECTED_CALL("devio_read", no_port_registers);
}

RECOMP_FUNC void devio_read_data(uint8_t*, recomp_context*) {
    ZBC_UNEXPECTED_CALL("devio_read_data", no_port_registers);
}

RECOMP_FUNC void devio_read_status(uint8_t*, recomp_context*) {
    ZBC_UNEXPECTED_CALL("devio_read_status", no_port_registers);
}

RECOMP_FUNC void tlb_map_range(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t record = frame.sp() + 16;
    uint32_t page_bits = 0;
    for (uint32_t k = 0; k < 32; k++) {
        page_bits |= (0x80000 + k) / 2 * 0x2000;
        recomp::guest_write_u32(rdram, record, page_bits);
        recomp::guest_write_u32(rdram, record + 4, 0);
        recomp::guest_write_u32(rdram, record + 8, 0);
        recomp::guest_write_u32(rdram, record + 12, 0x2000);
        call_routine(func_80057E74, rdram, ctx, k, record);
    }
}

RECOMP_FUNC void tlb_map_entry(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t entry_number = arg0(ctx);
    uint32_t virtual_address = arg1(ctx);
    uint32_t physical_address = arg2(ctx);
    uint32_t table_index = arg3(ctx);
    uint32_t cached = recomp::guest_read_u32(rdram, frame.caller_slot(16));
    uint32_t entry = mapping_table + mapping_entry_size * table_index;
    if (recomp::guest_read_u32(rdram, entry) != table_index) {
        set_result(ctx, 0);
        return;
    }
    uint32_t attributes = (cached != 0 ? 3u : 2u) << 3 | 7;
    uint32_t record = frame.sp() + 16;
    recomp::guest_write_u32(rdram, record, virtual_address);
    recomp::guest_write_u32(rdram, record + 4, physical_address >> 6 | attributes);
    recomp::guest_write_u32(rdram, record + 8,
                            (physical_address + recomp::guest_read_u32(rdram, entry + 4)) >> 6 | attributes);
    recomp::guest_write_u32(rdram, record + 12, recomp::guest_read_u32(rdram, entry + 8));
    call_routine(func_80057E74, rdram, ctx, entry_number, record);
    set_result(ctx, 1);
}
