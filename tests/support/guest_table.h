// Plants a synthetic table of game data in guest memory, field by field in
// the order the game reads it.
#pragma once

#include <cstdint>

#include "recomp.h"

namespace zbc::test {

class GuestTable {
public:
    GuestTable(uint8_t* rdram, uint32_t vram) : rdram_(rdram), start_(vram), cursor_(vram) {}

    GuestTable& u8(uint8_t v) { recomp::guest_write_u8(rdram_, cursor_, v); cursor_ += 1; return *this; }
    GuestTable& u16(uint16_t v) { recomp::guest_write_u16(rdram_, cursor_, v); cursor_ += 2; return *this; }
    GuestTable& u32(uint32_t v) { recomp::guest_write_u32(rdram_, cursor_, v); cursor_ += 4; return *this; }
    GuestTable& u64(uint64_t v) { recomp::guest_write_u64(rdram_, cursor_, v); cursor_ += 8; return *this; }
    GuestTable& f32(float v) { recomp::guest_write_f32(rdram_, cursor_, v); cursor_ += 4; return *this; }
    GuestTable& skip(uint32_t bytes) { cursor_ += bytes; return *this; }
    GuestTable& align(uint32_t alignment) { cursor_ = (cursor_ + alignment - 1) & ~(alignment - 1); return *this; }

    uint32_t start() const { return start_; }
    uint32_t here() const { return cursor_; }

private:
    uint8_t* rdram_;
    uint32_t start_;
    uint32_t cursor_;
};

} // namespace zbc::test
