// The cartridge's settings memory: a two-wire serial memory of 128 bytes
// (7-bit byte addresses) that the game drives line by line through an I/O
// window at 0x02000000..0x02000071. Guest memory has nothing there, so the
// game's routines hand every access of the window to this model, whose
// contents are the first 128 bytes of the save storage and so persist with
// the save file.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace recomp {

// The window's registers.
constexpr uint32_t serial_window_start = 0x02000000, serial_window_end = 0x02000072;
constexpr uint32_t serial_data_in = 0x02000009;     // byte: bit 0 the data line; a 0 written acknowledges a byte
constexpr uint32_t serial_clock = 0x0200000D;       // byte: 1 high, 0 low
constexpr uint32_t serial_data_out = 0x0200000F;    // byte: the level the game drives
constexpr uint32_t serial_direction = 0x02000070;   // halfword: 0xFFFF the game drives, 0 released

constexpr uint32_t serial_memory_size = 128;
// Where the device's bytes lie in the save storage.
constexpr uint32_t serial_memory_save_offset = 0;

// The device, as the game's protocol drives it. A start (data falling while
// the clock is high) begins a transfer: seven address bits, most significant
// first, each taken on a rising clock while the game drives the line; when
// the game then releases the line, the level it drove last chooses a read
// (1) or a write (0) and the device acknowledges by pulling the line low.
// A write takes data bytes from bit 0 up, one bit per rising clock while the
// game drives the line (clock pulses while the line is released are the
// acknowledge slots), acknowledges each byte and keeps it until the stop
// (data rising while the clock is high), which stores the transfer's bytes
// at consecutive addresses. A read presents the addressed byte from bit 0
// up, one bit per rising clock; after eight bits, a 0 written to the data-in
// register before the next rising clock asks for the byte at the next
// address, and a clock without it ends the read.
class SerialMemory {
public:
    struct Storage {
        std::function<uint8_t(uint32_t address)> read;
        std::function<void(uint32_t address, std::span<const uint8_t> bytes)> write;
    };

    explicit SerialMemory(Storage storage) : storage_(std::move(storage)) {}

    void set_clock(bool high);
    void set_data(bool high);
    void set_driving(bool driving);
    // The game's write of 0 to the data-in register.
    void acknowledge() { master_acknowledged_ = true; }
    // The data line as the game reads it: the device's level, high (pulled
    // up) when the device does not drive it.
    bool data_line() const { return line_; }

    Storage swap_storage(Storage storage);

private:
    enum class Phase { idle, address, mode, writing, reading, done };

    void start();
    void stop();
    void rising_clock();
    void falling_clock();
    void commit();

    Storage storage_;
    Phase phase_ = Phase::idle;
    bool clock_ = false, data_ = true, driving_ = false, line_ = true;
    bool master_acknowledged_ = false, byte_completed_ = false, next_byte_ = false;
    uint32_t bits_ = 0, shift_ = 0, address_ = 0;
    uint8_t current_ = 0;
    uint32_t first_address_ = 0;
    std::vector<uint8_t> pending_;
};

// The process's device, stored in the save storage.
void serial_window_write_byte(uint32_t address, uint8_t value);
void serial_window_write_half(uint32_t address, uint16_t value);
uint8_t serial_window_read_byte(uint32_t address);
// Puts other storage behind the process's device and returns what was there
// (for tests that watch the device's transfers).
SerialMemory::Storage swap_serial_memory_storage(SerialMemory::Storage storage);

} // namespace recomp
