#include <array>
#include <string>
#include <vector>

#include "system_fixture.h"

namespace zbc::test {
namespace {

constexpr uint32_t controller_init_vram = 0x80004870;
constexpr uint32_t controller_slots_build_vram = 0x800049B4;
constexpr uint32_t controller_thread_start_vram = 0x80005110;
constexpr uint32_t sched_broadcast_vram = 0x800007F0;
constexpr uint32_t pad_latch_vram = 0x80005074;

constexpr uint32_t cont_status = 0x800B49C0;
constexpr uint32_t cont_pads = 0x800B49D0;
constexpr uint32_t cont_pfs = 0x800B49F8;
constexpr uint32_t slot_pad = 0x800B49E8;
constexpr uint32_t slot_port = 0x800BAF10;
constexpr uint32_t slot_pfs = 0x800B4B98;
constexpr uint32_t slot_count = 0x8007DEE0;
constexpr uint32_t rumble_mask = 0x8007DEE4;
constexpr uint32_t dummy_pad = 0x8007DED8;
constexpr uint32_t pad_cur = 0x800DC760;
constexpr uint32_t pressed_raw = 0x800CCC38;
constexpr uint32_t game_pressed = 0x800CD4B0;
constexpr uint32_t game_held = 0x800D2FB0;
constexpr uint32_t rumble_frames = 0x801D2088;
constexpr uint32_t rumble_enable = 0x801D2071;
constexpr uint32_t dpad_filter = 0x801D2086;

// What the front end reports, per port.
struct Port {
    bool controller = false;
    bool rumble_pak = false;
    uint16_t buttons = 0;
};
std::array<Port, 4> ports;
int reads = 0;
std::vector<std::string> motor;

uint64_t device_info(int port) {
    return (ports[port].controller ? 1u : 0u) | ((uint64_t)(ports[port].rumble_pak ? 1u : 0u) << 32);
}
bool get_input(int port, uint16_t* buttons, float* x, float* y) {
    *buttons = ports[port].buttons;
    *x = 0;
    *y = 0;
    return ports[port].controller;
}
void poll_input() {
    reads++;
}
void set_rumble(int port, bool on) {
    motor.push_back("read " + std::to_string(reads) + ": port " + std::to_string(port) + (on ? " on" : " off"));
}

// The controller and rumble threads on the real OS layer, reading the pads
// the test scripts through the front end's input callbacks.
class Controllers : public SystemTest {
protected:
    Controllers() {
        os.callbacks.input.get_connected_device_info = device_info;
        os.callbacks.input.get_input = get_input;
        os.callbacks.input.poll_input = poll_input;
        os.callbacks.input.set_rumble = set_rumble;
    }

    uint32_t retrace_message = 0;

    // Initialises and starts the threads as the main thread does.
    void start() {
        EXPECT_EQ(v0(call(controller_init_vram)), count_connected());
        retrace_message = os.alloc(4);
        recomp::guest_write_u16(rdram(), retrace_message, 1);
        call(controller_thread_start_vram, {scheduler_record});
    }

    static uint32_t count_connected() {
        uint32_t count = 0;
        for (const Port& port : ports) {
            count += port.controller ? 1 : 0;
        }
        return count;
    }

    // One retrace to the scheduler's clients: the controller thread handles
    // it completely before the test goes on.
    void retrace_to_clients() { call(sched_broadcast_vram, {scheduler_record, retrace_message}); }

    uint16_t current_buttons(uint32_t slot) { return recomp::guest_read_u16(rdram(), pad_cur + 6 * slot); }
    uint16_t pressed(uint32_t slot) { return recomp::guest_read_u16(rdram(), pressed_raw + 6 * slot); }
};

TEST_F(Controllers, Ports1And3GiveSlots0And1AndDummyPadsForTheRest) {
    ports[1].controller = true;
    ports[3].controller = true;
    ports[3].buttons = 0x8000;
    os.run_guest_program([&] {
        start();
        retrace_to_clients();
        call(pad_latch_vram);
    });
    EXPECT_EQ(recomp::guest_read_u8(rdram(), connected_mask), 0x0A);
    EXPECT_EQ(recomp::guest_read_u32(rdram(), slot_count), 2u);
    const uint32_t pads[] = {cont_pads + 6, cont_pads + 18, dummy_pad, dummy_pad};
    for (uint32_t slot = 0; slot < 4; slot++) {
        EXPECT_EQ(recomp::guest_read_u32(rdram(), slot_pad + 4 * slot), pads[slot]) << slot;
        EXPECT_EQ(recomp::guest_read_u32(rdram(), slot_pfs + 4 * slot), 0u) << "no rumble pak";
    }
    EXPECT_EQ(recomp::guest_read_u32(rdram(), slot_port), 1u);
    EXPECT_EQ(recomp::guest_read_u32(rdram(), slot_port + 4), 3u);
    EXPECT_EQ(recomp::guest_read_u16(rdram(), game_held + 6), 0x8000) << "slot 1 holds port 3's buttons";
    EXPECT_EQ(recomp::guest_read_u16(rdram(), game_pressed + 6), 0x8000);
    EXPECT_TRUE(motor.empty());
}

TEST_F(Controllers, DpadFilterAndPressedOnlyOnTheFirstRead) {
    ports[0].controller = true;
    const struct {
        uint16_t buttons;
        bool filter;
        uint16_t current;
        uint16_t pressed;
    } reads_table[] = {
        {0x8000, false, 0x8000, 0x8000}, // A pressed
        {0x8000, false, 0x8000, 0x0000}, // held: not pressed again
        {0xC000, false, 0xC000, 0x4000}, // B joins
        {0x0A00, true, 0x0200, 0x0200},  // up+left: left
        {0x0900, true, 0x0100, 0x0100},  // up+right: right
        {0x0600, true, 0x0200, 0x0200},  // down+left: left
        {0x0500, true, 0x0100, 0x0100},  // down+right: right
        {0x0C00, true, 0x0C00, 0x0C00},  // up+down: unchanged
        {0x0A00, false, 0x0A00, 0x0200}, // filter off: the diagonal stays
    };
    os.run_guest_program([&] {
        start();
        for (const auto& read : reads_table) {
            SCOPED_TRACE(read.buttons);
            ports[0].buttons = read.buttons;
            recomp::guest_write_u8(rdram(), dpad_filter, read.filter ? 1 : 0);
            retrace_to_clients();
            EXPECT_EQ(current_buttons(0), read.current);
            EXPECT_EQ(pressed(0), read.pressed);
        }
    });
}

TEST_F(Controllers, NewlyPressedButtonsShowAtExactlyOneRead) {
    ports[0].controller = true;
    std::vector<uint16_t> seen;
    os.run_guest_program([&] {
        start();
        ports[0].buttons = 0x8000;
        for (int i = 0; i < 4; i++) {
            retrace_to_clients();
            seen.push_back(pressed(0));
        }
    });
    EXPECT_EQ(seen, (std::vector<uint16_t>{0x8000, 0x0000, 0x0000, 0x0000}));
}

TEST_F(Controllers, RumbleStartsAndSendsOffRequestsAtTheLastFourCounts) {
    ports[0].controller = true;
    ports[0].rumble_pak = true;
    std::vector<uint8_t> countdown;
    os.run_guest_program([&] {
        start();
        recomp::guest_write_u8(rdram(), rumble_enable, 1);
        recomp::guest_write_u8(rdram(), rumble_frames, 0x80 | 10);
        for (int i = 0; i < 12; i++) {
            retrace_to_clients();
            countdown.push_back(recomp::guest_read_u8(rdram(), rumble_frames));
        }
    });
    EXPECT_EQ(countdown, (std::vector<uint8_t>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0}));
    // Retrace n handles read n; the first motor off is controller_init's.
    EXPECT_EQ(motor, (std::vector<std::string>{"read 0: port 0 off", "read 1: port 0 on", "read 7: port 0 off",
                                               "read 8: port 0 off", "read 9: port 0 off", "read 10: port 0 off"}));
}

TEST_F(Controllers, ReinitialiseRequestCountsDownFrom126) {
    ports[0].controller = true;
    ports[1].controller = true;
    ports[1].rumble_pak = true;
    os.run_guest_program([&] {
        start();
        // Port 0 has no pak; the pak of port 1 was pulled since start-up.
        recomp::guest_write_u32(rdram(), slot_pfs + 4, 0);
        recomp::guest_write_u8(rdram(), rumble_mask, 0);
        recomp::guest_write_u8(rdram(), rumble_frames, 0x7F);
        recomp::guest_write_u8(rdram(), rumble_frames + 1, 0x7F);
        recomp::guest_write_u8(rdram(), rumble_enable, 3);
        retrace_to_clients();
    });
    EXPECT_EQ(recomp::guest_read_u8(rdram(), rumble_frames), 126);
    EXPECT_EQ(recomp::guest_read_u8(rdram(), rumble_frames + 1), 126);
    EXPECT_EQ(recomp::guest_read_u32(rdram(), slot_pfs), 0u) << "port 0 has no pak";
    EXPECT_EQ(recomp::guest_read_u32(rdram(), slot_pfs + 4), cont_pfs + 104) << "port 1's pak initialised again";
    EXPECT_EQ(recomp::guest_read_u8(rdram(), rumble_mask), 0x02);
    EXPECT_EQ(motor, std::vector<std::string>{"read 0: port 1 off"}) << "only the start-up motor off";
}

// The slot list alone, from a planted controller pattern and status.
TEST_F(GameTest, ControllerSlotsSkipPortsWithAnErrorByte) {
    const struct {
        uint8_t mask;
        uint8_t errors[4];
        uint32_t ports[4];
        uint32_t count;
    } cases[] = {
        {0x0F, {0, 0, 0, 0}, {0, 1, 2, 3}, 4},
        {0x0F, {8, 0, 4, 0}, {1, 3}, 2},
        {0x05, {0, 0, 0, 0}, {0, 2}, 2},
        {0x04, {0, 0, 8, 0}, {}, 0},
        {0x00, {0, 0, 0, 0}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        recomp::guest_write_u8(rdram(), connected_mask, c.mask);
        for (uint32_t port = 0; port < 4; port++) {
            recomp::guest_write_u8(rdram(), cont_status + 4 * port + 3, c.errors[port]);
        }
        call(controller_slots_build_vram);
        ASSERT_EQ(recomp::guest_read_u32(rdram(), slot_count), c.count);
        for (uint32_t slot = 0; slot < 4; slot++) {
            uint32_t expected = slot < c.count ? cont_pads + 6 * c.ports[slot] : dummy_pad;
            EXPECT_EQ(recomp::guest_read_u32(rdram(), slot_pad + 4 * slot), expected) << slot;
            if (slot < c.count) {
                EXPECT_EQ(recomp::guest_read_u32(rdram(), slot_port + 4 * slot), c.ports[slot]);
            }
        }
    }
}

TEST_F(GameTest, PadLatchCopiesButtonsAndBothStickBytesOfEachSlot) {
    const uint32_t held_before = 0xA5A5A5A5;
    for (uint32_t slot = 0; slot < 3; slot++) {
        GuestTable(rdram(), pad_cur + 6 * slot).u16((uint16_t)(0x1234 + slot)).u8((uint8_t)(0x91 + slot)).u8((uint8_t)(0x17 + slot));
        recomp::guest_write_u16(rdram(), pressed_raw + 6 * slot, (uint16_t)(0x0300 + slot));
        recomp::guest_write_u32(rdram(), game_held + 6 * slot, held_before);
    }
    recomp::guest_write_u32(rdram(), slot_count, 2);
    call(pad_latch_vram);
    for (uint32_t slot = 0; slot < 2; slot++) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(recomp::guest_read_u16(rdram(), game_pressed + 6 * slot), 0x0300 + slot);
        EXPECT_EQ(recomp::guest_read_u16(rdram(), game_held + 6 * slot), 0x1234 + slot);
        EXPECT_EQ(recomp::guest_read_u8(rdram(), game_held + 6 * slot + 2), 0x91 + slot) << "stick x";
        EXPECT_EQ(recomp::guest_read_u8(rdram(), game_held + 6 * slot + 3), 0x17 + slot) << "stick y";
    }
    EXPECT_EQ(recomp::guest_read_u32(rdram(), game_held + 12), held_before) << "slot 2 is beyond the count";
}

} // namespace
} // namespace zbc::test
