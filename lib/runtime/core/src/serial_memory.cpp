#include "recomp/serial_memory.h"

#include <algorithm>
#include <utility>

#include "recomp/save_storage.h"

namespace recomp {

namespace {

constexpr uint32_t address_bits = 7, byte_bits = 8;
constexpr uint32_t address_mask = serial_memory_size - 1;

SerialMemory::Storage save_backed_storage() {
    return {
        [](uint32_t address) {
            uint8_t value = 0;
            save_read_bytes(serial_memory_save_offset + address, {&value, 1});
            return value;
        },
        [](uint32_t address, std::span<const uint8_t> bytes) {
            save_write_bytes(serial_memory_save_offset + address, bytes);
        },
    };
}

// The process's device: only guest threads touch it, one at a time.
SerialMemory& process_device() {
    static SerialMemory& device = *new SerialMemory(save_backed_storage());
    return device;
}

} // namespace

void SerialMemory::set_clock(bool high) {
    if (high == clock_) {
        return;
    }
    clock_ = high;
    if (high) {
        rising_clock();
    } else {
        falling_clock();
    }
}

void SerialMemory::set_data(bool high) {
    bool was = data_;
    data_ = high;
    if (clock_ && was != high) {
        if (high) {
            stop();
        } else {
            start();
        }
    }
}

void SerialMemory::set_driving(bool driving) {
    if (driving_ && !driving && phase_ == Phase::mode) {
        bool read = data_;
        phase_ = read ? Phase::reading : Phase::writing;
        bits_ = 0;
        shift_ = 0;
        line_ = false; // the address is acknowledged
        if (read) {
            current_ = storage_.read(address_);
            next_byte_ = false;
        } else {
            first_address_ = address_;
            pending_.clear();
        }
    }
    driving_ = driving;
}

SerialMemory::Storage SerialMemory::swap_storage(Storage storage) {
    std::swap(storage, storage_);
    return storage;
}

void SerialMemory::start() {
    // A start in the middle of a write drops what it has not stored.
    phase_ = Phase::address;
    bits_ = 0;
    shift_ = 0;
    line_ = true;
    pending_.clear();
    master_acknowledged_ = false;
    byte_completed_ = false;
}

void SerialMemory::stop() {
    if (phase_ == Phase::writing) {
        commit();
    }
    phase_ = Phase::idle;
    line_ = true;
}

void SerialMemory::rising_clock() {
    switch (phase_) {
    case Phase::address:
        if (driving_) {
            shift_ = (shift_ << 1) | (data_ ? 1u : 0u);
            if (++bits_ == address_bits) {
                address_ = shift_ & address_mask;
                phase_ = Phase::mode;
            }
        }
        break;
    case Phase::writing:
        // Pulses while the line is released are acknowledge slots.
        if (driving_) {
            shift_ |= (data_ ? 1u : 0u) << bits_;
            if (++bits_ == byte_bits) {
                pending_.push_back((uint8_t)shift_);
                bits_ = 0;
                shift_ = 0;
                byte_completed_ = true;
            }
        }
        break;
    case Phase::reading:
        if (bits_ < byte_bits) {
            line_ = ((current_ >> bits_) & 1) != 0;
        } else {
            if (master_acknowledged_) {
                address_ = (address_ + 1) & address_mask;
                current_ = storage_.read(address_);
                next_byte_ = true;
            } else {
                phase_ = Phase::done;
                line_ = true;
            }
            master_acknowledged_ = false;
        }
        break;
    default:
        break;
    }
}

void SerialMemory::falling_clock() {
    switch (phase_) {
    case Phase::writing:
        // Low for the slot after a whole byte, released otherwise.
        line_ = !byte_completed_;
        byte_completed_ = false;
        break;
    case Phase::reading:
        if (bits_ < byte_bits) {
            if (++bits_ == byte_bits) {
                line_ = true; // the game acknowledges, or not
            }
        } else if (next_byte_) {
            bits_ = 0;
            next_byte_ = false;
        }
        break;
    default:
        break;
    }
}

// The bytes go to consecutive addresses, wrapping at the end of the memory.
void SerialMemory::commit() {
    uint32_t address = first_address_;
    size_t done = 0;
    while (done < pending_.size()) {
        size_t run = std::min<size_t>(pending_.size() - done, serial_memory_size - address);
        storage_.write(address, std::span<const uint8_t>{pending_}.subspan(done, run));
        done += run;
        address = 0;
    }
    pending_.clear();
}

void serial_window_write_byte(uint32_t address, uint8_t value) {
    SerialMemory& device = process_device();
    switch (address) {
    case serial_clock:
        device.set_clock((value & 1) != 0);
        break;
    case serial_data_out:
        device.set_data((value & 1) != 0);
        break;
    case serial_data_in:
        if (value == 0) {
            device.acknowledge();
        }
        break;
    default:
        break;
    }
}

void serial_window_write_half(uint32_t address, uint16_t value) {
    if (address == serial_direction) {
        process_device().set_driving(value != 0);
    }
}

uint8_t serial_window_read_byte(uint32_t address) {
    if (address == serial_data_in) {
        return process_device().data_line() ? 1 : 0;
    }
    return 0;
}

SerialMemory::Storage swap_serial_memory_storage(SerialMemory::Storage storage) {
    return process_device().swap_storage(std::move(storage));
}

} // namespace recomp
