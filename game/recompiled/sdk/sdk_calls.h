// What the SDK routines of the game share: the message flags and the serial
// command buffers that the controller and Controller Pak code use.
#pragma once

#include <cstdint>

#include "recomp.h"

namespace zbc::game::sdk {

constexpr uint32_t os_message_block = 1;
constexpr uint32_t os_message_no_block = 0;

// Number of controllers that the serial-interface code serves.
constexpr uint32_t controllers_served = 0x800DBBD4;

// The bit of a channel in a pattern byte. The count of served controllers is a
// byte of guest data, so channels from 32 on exist; the console's variable
// shift takes the amount modulo 32, and only channels 0-7 and 32-39 reach
// the byte.
inline uint8_t channel_bit(uint32_t channel) {
    return (uint8_t)(1u << (channel & 31));
}

// A serial command buffer: 60 bytes, its status word behind them.
struct CommandBuffer {
    uint32_t bytes;
    uint32_t status;
};
constexpr uint32_t command_buffer_words = 15;
constexpr uint8_t command_end = 0xFE;

// A status request (or any 8-byte command) for every served controller, then
// the end byte, over a cleared buffer whose status word becomes 1.
inline void pack_every_controller(uint8_t* rdram, const CommandBuffer& buffer, const uint8_t (&command)[8]) {
    for (uint32_t i = 0; i < command_buffer_words; i++) {
        recomp::guest_write_u32(rdram, buffer.bytes + 4 * i, 0);
    }
    recomp::guest_write_u32(rdram, buffer.status, 1);
    uint32_t at = buffer.bytes;
    uint32_t count = recomp::guest_read_u8(rdram, controllers_served);
    for (uint32_t channel = 0; channel < count; channel++, at += 8) {
        for (uint32_t i = 0; i < 8; i++) {
            recomp::guest_write_u8(rdram, at + i, command[i]);
        }
    }
    recomp::guest_write_u8(rdram, at, command_end);
}

// Unpacks every served controller's status reply into 4-byte records {type
// (16-bit), status, error} and writes the pattern of controllers that answered.
inline void unpack_every_controller(uint8_t* rdram, const CommandBuffer& buffer, uint32_t pattern_address,
                                    uint32_t status) {
    uint8_t pattern = 0;
    uint32_t count = recomp::guest_read_u8(rdram, controllers_served);
    for (uint32_t channel = 0; channel < count; channel++, status += 4) {
        uint32_t reply = buffer.bytes + 8 * channel;
        auto reply_byte = [&](uint32_t i) { return recomp::guest_read_u8(rdram, reply + i); };
        uint8_t error = (reply_byte(2) & 0xC0) >> 4;
        recomp::guest_write_u8(rdram, status + 3, error);
        if (error == 0) {
            recomp::guest_write_u16(rdram, status, (uint16_t)(reply_byte(5) << 8 | reply_byte(4)));
            recomp::guest_write_u8(rdram, status + 2, reply_byte(6));
            pattern |= channel_bit(channel);
        }
    }
    recomp::guest_write_u8(rdram, pattern_address, pattern);
}

} // namespace zbc::game::sdk
