// The RSP's 4 KiB data memory, one per process, and its scalar accessors:
// the task runner fills it before each task and the microcode runs on it, so
// it lives below both. Stored like guest memory: 32-bit words in host order,
// so DMEM byte a lives at index (a XOR 3). Every byte address wraps at 4096,
// so an access that runs past 0xFFF continues at 0x000; multi-byte values are
// big-endian in DMEM order.
#pragma once

#include <cstdint>

alignas(16) inline uint8_t rsp_dmem[0x1000];

namespace rsp {

constexpr uint32_t dmem_size = 0x1000;
constexpr uint32_t dmem_mask = dmem_size - 1;

inline uint8_t& dmem_byte(uint32_t address) {
    return rsp_dmem[(address & dmem_mask) ^ 3];
}

inline uint8_t dmem_read_u8(uint32_t address) {
    return dmem_byte(address);
}
inline uint16_t dmem_read_u16(uint32_t address) {
    return (uint16_t)((dmem_byte(address) << 8) | dmem_byte(address + 1));
}
inline uint32_t dmem_read_u32(uint32_t address) {
    return ((uint32_t)dmem_read_u16(address) << 16) | dmem_read_u16(address + 2);
}

inline void dmem_write_u8(uint32_t address, uint8_t value) {
    dmem_byte(address) = value;
}
inline void dmem_write_u16(uint32_t address, uint16_t value) {
    dmem_byte(address) = (uint8_t)(value >> 8);
    dmem_byte(address + 1) = (uint8_t)value;
}
inline void dmem_write_u32(uint32_t address, uint32_t value) {
    dmem_write_u16(address, (uint16_t)(value >> 16));
    dmem_write_u16(address + 2, (uint16_t)value);
}

} // namespace rsp
