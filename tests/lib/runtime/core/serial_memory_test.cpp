// The settings memory's device model driven line by line, as the game's
// transfers drive it.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "recomp/serial_memory.h"

namespace {

struct Write {
    uint32_t address;
    std::vector<uint8_t> bytes;
    bool operator==(const Write&) const = default;
};

class SerialDevice : public ::testing::Test {
protected:
    std::array<uint8_t, 128> cells{};
    std::vector<Write> writes;
    recomp::SerialMemory device{{[this](uint32_t a) { return cells.at(a); },
                                 [this](uint32_t a, std::span<const uint8_t> bytes) {
                                     writes.push_back({a, {bytes.begin(), bytes.end()}});
                                     std::copy(bytes.begin(), bytes.end(), cells.begin() + a);
                                 }}};

    SerialDevice() {
        for (uint32_t i = 0; i < 128; i++) {
            cells[i] = (uint8_t)(i * 3 + 7);
        }
    }

    void start() {
        device.set_clock(false);
        device.set_driving(true);
        device.set_data(true);
        device.set_clock(true);
        device.set_data(false);
        device.set_clock(false);
    }
    void stop() {
        device.set_data(false);
        device.set_clock(true);
        device.set_data(true);
        device.set_driving(true);
    }
    void bit_out(bool level) {
        device.set_driving(true);
        device.set_data(level);
        device.set_clock(true);
        device.set_clock(false);
    }
    // Start, the seven address bits and the direction; true when acknowledged.
    bool address(uint32_t a, bool read) {
        start();
        for (int bit = 6; bit >= 0; bit--) {
            bit_out(((a >> bit) & 1) != 0);
        }
        device.set_data(read);
        device.set_driving(false);
        return !device.data_line();
    }
    bool send(uint8_t value, bool ack_clock) {
        for (int bit = 0; bit < 8; bit++) {
            bit_out(((value >> bit) & 1) != 0);
        }
        bool acknowledged = !device.data_line();
        if (ack_clock) {
            device.set_driving(false);
            device.set_clock(true);
            device.set_clock(false);
        }
        return acknowledged;
    }
    uint8_t receive() {
        uint32_t value = 0;
        for (int bit = 0; bit < 8; bit++) {
            device.set_driving(false);
            device.set_clock(true);
            value = (value >> 1) | ((device.data_line() ? 1u : 0u) << 7);
            device.set_clock(false);
        }
        return (uint8_t)value;
    }
    void ack_clock(bool acknowledge) {
        if (acknowledge) {
            device.acknowledge();
        }
        device.set_clock(true);
        device.set_clock(false);
    }
};

TEST_F(SerialDevice, AWriteIsStoredAtTheStopAsOneTransfer) {
    EXPECT_TRUE(address(0x21, false));
    EXPECT_TRUE(send(0x5A, true));
    EXPECT_TRUE(send(0xC3, true));
    EXPECT_TRUE(writes.empty()) << "nothing before the stop";
    stop();
    EXPECT_EQ(writes, (std::vector<Write>{{0x21, {0x5A, 0xC3}}}));
}

TEST_F(SerialDevice, ASingleByteWithoutAnAcknowledgeClock) {
    address(0x7F, false);
    EXPECT_TRUE(send(0x81, false));
    stop();
    EXPECT_EQ(writes, (std::vector<Write>{{0x7F, {0x81}}}));
}

TEST_F(SerialDevice, AWritePastTheLastAddressWrapsToTheFirst) {
    address(0x7F, false);
    send(1, true);
    send(2, true);
    stop();
    EXPECT_EQ(writes, (std::vector<Write>{{0x7F, {1}}, {0x00, {2}}}));
}

TEST_F(SerialDevice, ASequentialReadGoesOnWhileTheGameAcknowledges) {
    EXPECT_TRUE(address(0x10, true));
    EXPECT_EQ(receive(), cells[0x10]);
    ack_clock(true);
    EXPECT_EQ(receive(), cells[0x11]);
    ack_clock(false);
    EXPECT_TRUE(device.data_line()) << "released after the last byte";
    EXPECT_EQ(receive(), 0xFF) << "the read is over";
    stop();
    EXPECT_TRUE(writes.empty());
}

TEST_F(SerialDevice, ARestartDropsAnUnstoppedWrite) {
    address(0x05, false);
    send(0x99, true);
    EXPECT_TRUE(address(0x05, true));
    EXPECT_EQ(receive(), cells[0x05]);
    stop();
    EXPECT_TRUE(writes.empty());
}

TEST_F(SerialDevice, WithoutAStartTheLinesDoNothing) {
    bit_out(true);
    device.set_driving(false);
    EXPECT_TRUE(device.data_line());
    stop();
    EXPECT_TRUE(writes.empty());
}

} // namespace
