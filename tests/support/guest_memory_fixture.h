// Guest memory for tests: the real 4 GiB reservation with typed accessors in
// guest byte order, big-endian byte writers and C strings.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recomp.h"

namespace zbc::test {

class GuestMemory {
public:
    GuestMemory();
    ~GuestMemory();
    GuestMemory(const GuestMemory&) = delete;
    GuestMemory& operator=(const GuestMemory&) = delete;

    uint8_t* rdram() const { return rdram_; }

    uint8_t u8(uint32_t vram) const { return recomp::guest_read_u8(rdram_, vram); }
    uint16_t u16(uint32_t vram) const { return recomp::guest_read_u16(rdram_, vram); }
    uint32_t u32(uint32_t vram) const { return recomp::guest_read_u32(rdram_, vram); }
    uint64_t u64(uint32_t vram) const { return recomp::guest_read_u64(rdram_, vram); }
    int8_t s8(uint32_t vram) const { return (int8_t)u8(vram); }
    int16_t s16(uint32_t vram) const { return (int16_t)u16(vram); }
    int32_t s32(uint32_t vram) const { return (int32_t)u32(vram); }
    float f32(uint32_t vram) const { return recomp::guest_read_f32(rdram_, vram); }

    void set_u8(uint32_t vram, uint8_t v) { recomp::guest_write_u8(rdram_, vram, v); }
    void set_u16(uint32_t vram, uint16_t v) { recomp::guest_write_u16(rdram_, vram, v); }
    void set_u32(uint32_t vram, uint32_t v) { recomp::guest_write_u32(rdram_, vram, v); }
    void set_u64(uint32_t vram, uint64_t v) { recomp::guest_write_u64(rdram_, vram, v); }
    void set_f32(uint32_t vram, float v) { recomp::guest_write_f32(rdram_, vram, v); }

    // Writes bytes as they appear in a big-endian image (a ROM, a file).
    void write_be_bytes(uint32_t vram, const std::vector<uint8_t>& bytes);
    void write_be_bytes(uint32_t vram, std::initializer_list<uint8_t> bytes);
    std::vector<uint8_t> read_be_bytes(uint32_t vram, size_t count) const;

    // A NUL-terminated string in guest memory.
    void write_cstring(uint32_t vram, const std::string& text);
    std::string read_cstring(uint32_t vram, size_t max_length = 4096) const;

    // Fills a guest range with one byte value.
    void fill(uint32_t vram, size_t count, uint8_t value);

private:
    uint8_t* rdram_;
};

// A gtest fixture that owns guest memory and resets the runtime's
// process-wide tables around each test.
class GuestTest : public ::testing::Test {
protected:
    GuestTest();
    ~GuestTest() override;

    uint8_t* rdram() const { return mem.rdram(); }

    GuestMemory mem;
};

} // namespace zbc::test
