// The record of one conversion of the game's formatted print, kept in the
// guest stack frame of print_format and filled in place by the conversion and
// digit routines, and the game data tables they read.
#pragma once

#include <cstdint>
#include <cstring>

#include "recomp.h"

namespace zbc::game::print {

// PrintField offsets.
constexpr uint32_t field_value = 0;
constexpr uint32_t field_text = 8;
constexpr uint32_t field_prefix_count = 12;
constexpr uint32_t field_prefix_zeros = 16;
constexpr uint32_t field_text_count = 20;
constexpr uint32_t field_text_zeros = 24;
constexpr uint32_t field_tail_count = 28;
constexpr uint32_t field_tail_zeros = 32;
constexpr uint32_t field_precision = 36;
constexpr uint32_t field_width = 40;
constexpr uint32_t field_count = 44;
constexpr uint32_t field_flags = 48;
constexpr uint32_t field_qualifier = 52;

constexpr uint32_t flag_space = 1;
constexpr uint32_t flag_plus = 2;
constexpr uint32_t flag_left = 4;
constexpr uint32_t flag_alternate = 8;
constexpr uint32_t flag_zero_fill = 16;

// Game data read in place.
constexpr uint32_t flag_characters = 0x800AF3F8;
constexpr uint32_t flag_bits = 0x800AF400;
constexpr uint32_t qualifier_characters = 0x800AF418;
constexpr uint32_t width_pad_text = 0x800A8210;
constexpr uint32_t zero_pad_text = 0x800A8234;
constexpr uint32_t digit_characters = 0x800A8270;
constexpr uint32_t upper_digit_characters = 0x800A8284;
constexpr uint32_t decimal_shift_factors = 0x800AF590;
constexpr uint32_t divisor_start = 0x800AF5E0;
constexpr uint32_t next_digits_factor = 0x800AF5E8;
constexpr uint32_t not_a_number_text = 0x800AF5D8;
constexpr uint32_t infinity_text = 0x800AF5DC;
constexpr uint32_t no_digit_text = 0x800AF5F0;

// The console's 32-bit sums wrap around, and widths and precisions taken from
// "*" arguments bring any value into them.
inline int32_t wrapping_add(int32_t a, int32_t b) {
    return (int32_t)ADD32(U32(a), U32(b));
}
inline int32_t wrapping_sub(int32_t a, int32_t b) {
    return (int32_t)SUB32(U32(a), U32(b));
}

// Field accessors over guest memory.
class PrintField {
public:
    PrintField(uint8_t* rdram, uint32_t vram) : rdram_(rdram), vram_(vram) {}

    int32_t get(uint32_t offset) const { return (int32_t)recomp::guest_read_u32(rdram_, vram_ + offset); }
    void set(uint32_t offset, int32_t value) { recomp::guest_write_u32(rdram_, vram_ + offset, (uint32_t)value); }
    uint32_t address(uint32_t offset) const { return vram_ + offset; }

    uint64_t value() const { return recomp::guest_read_u64(rdram_, vram_ + field_value); }
    void set_value(uint64_t value) { recomp::guest_write_u64(rdram_, vram_ + field_value, value); }
    uint32_t text() const { return (uint32_t)get(field_text); }
    uint32_t flags() const { return (uint32_t)get(field_flags); }
    uint8_t qualifier() const { return recomp::guest_read_u8(rdram_, vram_ + field_qualifier); }
    bool zero_fill() const { return (flags() & (flag_zero_fill | flag_left)) == flag_zero_fill; }

private:
    uint8_t* rdram_;
    uint32_t vram_;
};

inline double read_double(const uint8_t* rdram, uint32_t vram) {
    uint64_t bits = recomp::guest_read_u64(rdram, vram);
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

inline void copy_bytes(uint8_t* rdram, uint32_t destination, uint32_t source, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        recomp::guest_write_u8(rdram, destination + (uint32_t)i, recomp::guest_read_u8(rdram, source + (uint32_t)i));
    }
}

} // namespace zbc::game::print
