// The game's input layer: the controller slots built once at start-up, the
// controller thread that reads every pad once per retrace and drives each
// slot's rumble countdown, and the rumble thread that switches motors.
#include "system/system_layout.h"

using namespace zbc::game;
using namespace zbc::game::system;

namespace {

constexpr uint32_t port_count = 4;
constexpr uint32_t cont_si_queue = 0x800B49A0;
constexpr uint32_t cont_si_slot = 0x800B49B8;
constexpr uint32_t cont_status = 0x800B49C0;
constexpr uint32_t cont_pads = 0x800B49D0;
constexpr uint32_t cont_pfs = 0x800B49F8;
constexpr uint32_t pfs_size = 104;
constexpr uint32_t pad_size = 6;
constexpr uint32_t cont_slot_pad = 0x800B49E8;
constexpr uint32_t cont_slot_port = 0x800BAF10;
constexpr uint32_t cont_slot_pfs = 0x800B4B98;
constexpr uint32_t cont_slot_count = 0x8007DEE0;
constexpr uint32_t cont_rumble_mask = 0x8007DEE4;
constexpr uint32_t dummy_pad = 0x8007DED8;
constexpr uint32_t pad_cur = 0x800DC760;
constexpr uint32_t pad_prev = 0x800CCB78;
constexpr uint32_t pad_pressed_raw = 0x800CCC38;
constexpr uint32_t game_pad_pressed = 0x800CD4B0;
constexpr uint32_t game_pad_held = 0x800D2FB0;
constexpr uint32_t rumble_frames = 0x801D2088;
constexpr uint32_t rumble_enable_mask = 0x801D2071;
constexpr uint32_t dpad_filter_flag = 0x801D2086;
constexpr uint32_t rumble_queue = 0x800B17D0;
constexpr uint32_t rumble_queue_slot = 0x800B17E8;
constexpr uint32_t rumble_request = 0x8007DED0;
constexpr uint32_t request_code = 0;
constexpr uint32_t request_slot = 4;

constexpr uint32_t event_si = 5;
constexpr uint16_t status_type_pak_capable = 0x0004;
constexpr uint8_t status_pak_inserted = 0x01;
constexpr uint8_t rumble_start = 0x80;
constexpr uint8_t rumble_reinitialise = 0x7F;
constexpr uint8_t rumble_off_from = 3;
constexpr uint16_t code_motor_on = 1, code_motor_off = 2, code_unused = 3;

constexpr uint16_t button_up = 0x0800, button_down = 0x0400, button_left = 0x0200, button_right = 0x0100;

constexpr uint32_t controller_thread_record = 0x800B4BA8;
constexpr uint32_t controller_thread_stack = 0x800B7F10;
constexpr uint32_t rumble_thread_record = 0x800B17F0;
constexpr uint32_t rumble_thread_stack = 0x800B49A0;

uint32_t port_pfs(uint32_t port) {
    return cont_pfs + pfs_size * port;
}

uint32_t slot_count(uint8_t* rdram) {
    return MEM_WU(cont_slot_count, 0);
}

void set_rumble_bit(uint8_t* rdram, uint32_t port, bool set) {
    uint8_t bit = (uint8_t)(1u << (port & 31));
    MEM_BU(cont_rumble_mask, 0) = set ? (uint8_t)(MEM_BU(cont_rumble_mask, 0) | bit)
                                      : (uint8_t)(MEM_BU(cont_rumble_mask, 0) & ~bit);
}

// osMotorInit on the slot's port; the slot keeps the rumble record only when
// the pak answered.
void init_slot_motor(uint8_t* rdram, recomp_context* ctx, uint32_t slot) {
    uint32_t port = MEM_WU(cont_slot_port, 4 * slot);
    bool ready = call_for_result(osMotorInit_recomp, rdram, ctx, cont_si_queue, port_pfs(port), port) == 0;
    MEM_W(cont_slot_pfs, 4 * slot) = ready ? (int32_t)port_pfs(port) : 0;
    set_rumble_bit(rdram, port, ready);
}

// Every request goes through the one record, sent blocking to a one-slot
// queue, so the rumble thread has read it before the next one is written.
void request(uint8_t* rdram, recomp_context* ctx, uint16_t code, uint32_t slot) {
    MEM_HU(rumble_request, request_code) = code;
    MEM_W(rumble_request, request_slot) = (int32_t)slot;
    send_message(rdram, ctx, rumble_queue, rumble_request, message_block);
}

bool rumble_enabled(uint8_t* rdram, uint32_t slot) {
    return (MEM_BU(rumble_enable_mask, 0) >> (slot & 31) & 1) != 0;
}

uint16_t filter_dpad(uint16_t buttons) {
    if ((buttons & (button_up | button_left)) == (button_up | button_left)) {
        buttons &= (uint16_t)~button_up;
    }
    if ((buttons & (button_up | button_right)) == (button_up | button_right)) {
        buttons &= (uint16_t)~button_up;
    }
    if ((buttons & (button_down | button_left)) == (button_down | button_left)) {
        buttons &= (uint16_t)~button_down;
    }
    if ((buttons & (button_down | button_right)) == (button_down | button_right)) {
        buttons &= (uint16_t)~button_down;
    }
    return buttons;
}

void copy_pad(uint8_t* rdram, uint32_t to, uint32_t from) {
    for (uint32_t i = 0; i < pad_size; i++) {
        MEM_BU(to, i) = MEM_BU(from, i);
    }
}

void drive_rumble(uint8_t* rdram, recomp_context* ctx, uint32_t slot) {
    uint8_t frames = MEM_BU(rumble_frames, slot);
    if (frames == rumble_reinitialise) {
        init_slot_motor(rdram, ctx, slot);
    }
    if ((frames & rumble_start) != 0) {
        frames &= (uint8_t)~rumble_start;
        MEM_BU(rumble_frames, slot) = frames;
        if (MEM_WU(cont_slot_pfs, 4 * slot) != 0 && rumble_enabled(rdram, slot)) {
            request(rdram, ctx, code_motor_on, slot);
        }
    }
    if (frames != 0) {
        frames--;
        MEM_BU(rumble_frames, slot) = frames;
        if (frames <= rumble_off_from) {
            call_routine(rumble_reinit, rdram, ctx, slot);
        }
    }
}

void read_slot(uint8_t* rdram, uint32_t slot) {
    uint32_t current = pad_cur + pad_size * slot;
    uint32_t previous = pad_prev + pad_size * slot;
    copy_pad(rdram, previous, current);
    copy_pad(rdram, current, MEM_WU(cont_slot_pad, 4 * slot));
    if (MEM_BU(dpad_filter_flag, 0) != 0) {
        MEM_HU(current, 0) = filter_dpad(MEM_HU(current, 0));
    }
    MEM_HU(pad_pressed_raw, pad_size * slot) = (uint16_t)(MEM_HU(current, 0) & ~MEM_HU(previous, 0));
}

} // namespace

RECOMP_FUNC void controller_init(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    create_queue(rdram, ctx, cont_si_queue, cont_si_slot, 1);
    call_routine(osSetEventMesg_recomp, rdram, ctx, event_si, cont_si_queue, 1);
    call_routine(osContInit_recomp, rdram, ctx, cont_si_queue, cont_connected_mask, cont_status);
    for (uint32_t port = 0; port < port_count; port++) {
        uint32_t status = cont_status + 4 * port;
        if ((MEM_BU(cont_connected_mask, 0) >> port & 1) != 0 && (MEM_HU(status, 0) & status_type_pak_capable) != 0 &&
            (MEM_BU(status, 2) & status_pak_inserted) != 0) {
            if (call_for_result(osMotorInit_recomp, rdram, ctx, cont_si_queue, port_pfs(port), port) == 0) {
                call_routine(__osMotorAccess_recomp, rdram, ctx, port_pfs(port), 0);
                set_rumble_bit(rdram, port, true);
            }
        }
    }
    call_routine(controller_slots_build, rdram, ctx);
    set_result(ctx, slot_count(rdram));
}

RECOMP_FUNC void controller_slots_build(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    for (uint32_t slot = 0; slot < port_count; slot++) {
        MEM_W(cont_slot_pad, 4 * slot) = (int32_t)dummy_pad;
        MEM_W(cont_slot_pfs, 4 * slot) = 0;
    }
    MEM_W(cont_slot_count, 0) = 0;
    for (uint32_t port = 0; port < port_count; port++) {
        if ((MEM_BU(cont_connected_mask, 0) >> port & 1) == 0 || MEM_BU(cont_status + 4 * port, 3) != 0) {
            continue;
        }
        uint32_t slot = slot_count(rdram);
        if ((MEM_BU(cont_rumble_mask, 0) >> port & 1) != 0) {
            MEM_W(cont_slot_pfs, 4 * slot) = (int32_t)port_pfs(port);
        }
        MEM_W(cont_slot_port, 4 * slot) = (int32_t)port;
        MEM_W(cont_slot_pad, 4 * slot) = (int32_t)(cont_pads + pad_size * port);
        MEM_W(cont_slot_count, 0) = (int32_t)(slot + 1);
    }
}

RECOMP_FUNC void controller_thread(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x70);
    uint32_t record = arg0(ctx);
    uint32_t queue = frame.sp() + 0x18;
    uint32_t slots = queue + queue_record_size;
    uint32_t node = slots + sched::queue_slots * message_size;
    create_queue(rdram, ctx, queue, slots, sched::queue_slots);
    call_routine(sched_add_client, rdram, ctx, record, node, queue);
    call_routine(osContStartReadData_recomp, rdram, ctx, cont_si_queue);
    for (;;) {
        receive_message(rdram, ctx, queue, 0, message_block);
        receive_message(rdram, ctx, cont_si_queue, 0, message_block);
        call_routine(osContGetReadData_recomp, rdram, ctx, cont_pads);
        for (uint32_t slot = 0; slot < slot_count(rdram); slot++) {
            drive_rumble(rdram, ctx, slot);
            read_slot(rdram, slot);
        }
        call_routine(osContStartReadData_recomp, rdram, ctx, cont_si_queue);
    }
}

RECOMP_FUNC void rumble_reinit(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t slot = arg0(ctx);
    init_slot_motor(rdram, ctx, slot);
    if (MEM_WU(cont_slot_pfs, 4 * slot) != 0) {
        request(rdram, ctx, code_motor_off, slot);
    }
}

RECOMP_FUNC void rumble_request_start(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t slot = arg0(ctx);
    if (MEM_WU(cont_slot_pfs, 4 * slot) != 0 && rumble_enabled(rdram, slot)) {
        request(rdram, ctx, code_motor_on, slot);
    }
}

RECOMP_FUNC void rumble_request_cmd3(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t slot = arg0(ctx);
    if (rumble_enabled(rdram, slot)) {
        request(rdram, ctx, code_unused, slot);
    }
}

RECOMP_FUNC void rumble_thread(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t received = frame.sp() + 0x24;
    for (;;) {
        receive_message(rdram, ctx, rumble_queue, received, message_block);
        uint32_t record = MEM_WU(received, 0);
        uint16_t code = MEM_HU(record, request_code);
        uint32_t slot = MEM_WU(record, request_slot);
        if (code == code_motor_on || code == code_motor_off) {
            call_routine(__osMotorAccess_recomp, rdram, ctx, MEM_WU(cont_slot_pfs, 4 * slot),
                         code == code_motor_on ? 1 : 0);
        }
    }
}

RECOMP_FUNC void pad_latch(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    for (uint32_t slot = 0; slot < slot_count(rdram); slot++) {
        uint32_t current = pad_cur + pad_size * slot;
        MEM_HU(game_pad_pressed, pad_size * slot) = MEM_HU(pad_pressed_raw, pad_size * slot);
        MEM_HU(game_pad_held, pad_size * slot) = MEM_HU(current, 0);
        MEM_BU(game_pad_held, pad_size * slot + 2) = MEM_BU(current, 2);
        MEM_BU(game_pad_held, pad_size * slot + 3) = MEM_BU(current, 3);
    }
}

RECOMP_FUNC void controller_thread_start(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    create_thread(rdram, ctx, controller_thread_record, 4, 0x80004CB0, arg0(ctx), controller_thread_stack, 40);
    call_routine(osStartThread_recomp, rdram, ctx, controller_thread_record);
    call_routine(rumble_thread_start, rdram, ctx);
}

RECOMP_FUNC void rumble_thread_start(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    create_queue(rdram, ctx, rumble_queue, rumble_queue_slot, 1);
    create_thread(rdram, ctx, rumble_thread_record, 8, 0x800051E0, 0, rumble_thread_stack, 41);
    call_routine(osStartThread_recomp, rdram, ctx, rumble_thread_record);
}
