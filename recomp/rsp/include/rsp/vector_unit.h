// The RSP's vector unit as the translated microcode uses it: 32 registers of
// eight 16-bit lanes, the 48-bit accumulator, the flag registers, the element
// selectors, the vector loads and stores and the arithmetic of every vector
// operation the audio microcode executes.
//
// Each register is one SSE register holding its lanes in reverse order (lane 0
// in the most significant 16 bits): that makes register byte b (byte b of the
// big-endian sequence) host byte 15 - b, so a 16-byte DMEM load of the
// word-swapped memory is a single byte shuffle. The accumulator is kept the
// same way as three registers of 16-bit parts; flag registers as lane masks
// (0 or 0xFFFF per lane).
#pragma once

#include <tmmintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "rsp/dmem.h"

struct RspVectorUnit {
    __m128i vr[32];
    __m128i acc_high;   // accumulator bits 47-32
    __m128i acc_middle; // bits 31-16
    __m128i acc_low;    // bits 15-0
    __m128i vcoh;       // not-equal bits of VCO
    __m128i vcol;       // carry bits of VCO
    __m128i vcch;
    __m128i vccl;
    __m128i vce;
    // The divide unit exists but the audio microcode never divides.
    int16_t div_in;
    int16_t div_out;
    bool div_dp;
};

namespace rsp {

using Lanes = std::array<int16_t, 8>;

// Lanes in DMEM order to and from the host representation.
inline __m128i vector_from_lanes(const Lanes& lanes) {
    return _mm_set_epi16(lanes[0], lanes[1], lanes[2], lanes[3], lanes[4], lanes[5], lanes[6], lanes[7]);
}
inline Lanes lanes_of(__m128i v) {
    alignas(16) int16_t host[8];
    _mm_store_si128((__m128i*)host, v);
    Lanes lanes;
    for (int i = 0; i < 8; i++) {
        lanes[i] = host[7 - i];
    }
    return lanes;
}
// A lane-mask flag register as the hardware's 8-bit mask (bit i = lane i).
inline uint8_t lane_bits(__m128i mask) {
    // After the pack, host byte 7 - i is lane i; movemask puts it at bit 7 - i.
    uint32_t host = (uint32_t)_mm_movemask_epi8(_mm_packs_epi16(mask, _mm_setzero_si128())) & 0xFF;
    uint8_t bits = 0;
    for (int i = 0; i < 8; i++) {
        bits |= (uint8_t)(((host >> (7 - i)) & 1) << i);
    }
    return bits;
}

inline uint8_t* register_bytes(RspVectorUnit& vu, int reg) {
    return reinterpret_cast<uint8_t*>(&vu.vr[reg]);
}
// Register byte b (big-endian order) lives at host byte 15 - b.
inline uint8_t& register_byte(RspVectorUnit& vu, int reg, uint32_t b) {
    return register_bytes(vu, reg)[15 - (b & 15)];
}

namespace detail {

// Selector e gives lane i the vt lane element_lanes[e][i].
constexpr int element_lanes[16][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7},
    {0, 0, 2, 2, 4, 4, 6, 6}, {1, 1, 3, 3, 5, 5, 7, 7},
    {0, 0, 0, 0, 4, 4, 4, 4}, {1, 1, 1, 1, 5, 5, 5, 5},
    {2, 2, 2, 2, 6, 6, 6, 6}, {3, 3, 3, 3, 7, 7, 7, 7},
    {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1},
    {2, 2, 2, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3, 3, 3},
    {4, 4, 4, 4, 4, 4, 4, 4}, {5, 5, 5, 5, 5, 5, 5, 5},
    {6, 6, 6, 6, 6, 6, 6, 6}, {7, 7, 7, 7, 7, 7, 7, 7},
};

struct ShuffleMasks {
    alignas(16) uint8_t bytes[16][16];
};

// Host element j is lane 7 - j; its bytes come from the host element that
// holds the selected lane.
constexpr ShuffleMasks make_element_masks() {
    ShuffleMasks masks{};
    for (int e = 0; e < 16; e++) {
        for (int j = 0; j < 8; j++) {
            int source = 7 - element_lanes[e][7 - j];
            masks.bytes[e][2 * j] = (uint8_t)(2 * source);
            masks.bytes[e][2 * j + 1] = (uint8_t)(2 * source + 1);
        }
    }
    return masks;
}
inline constexpr ShuffleMasks element_masks = make_element_masks();

// Host byte j of a register is DMEM byte A + 15 - j of an aligned quad, found
// at host offset (15 - j) XOR 3; the same mask stores it back.
constexpr ShuffleMasks make_quad_mask() {
    ShuffleMasks mask{};
    for (int j = 0; j < 16; j++) {
        mask.bytes[0][j] = (uint8_t)((15 - j) ^ 3);
    }
    return mask;
}
inline constexpr ShuffleMasks quad_mask = make_quad_mask();

inline __m128i shuffle(__m128i v, const uint8_t* mask) {
    return _mm_shuffle_epi8(v, _mm_load_si128((const __m128i*)mask));
}

inline __m128i select(__m128i mask, __m128i if_set, __m128i if_clear) {
    return _mm_or_si128(_mm_and_si128(mask, if_set), _mm_andnot_si128(mask, if_clear));
}

inline __m128i sign_mask(__m128i v) {
    return _mm_srai_epi16(v, 15);
}

// Carry out of bit 15 of x + y (+ any carry in) as 0 or 1 per lane.
inline __m128i carry_out(__m128i x, __m128i y, __m128i sum) {
    __m128i carried = _mm_or_si128(_mm_and_si128(x, y), _mm_andnot_si128(sum, _mm_or_si128(x, y)));
    return _mm_srli_epi16(carried, 15);
}

// acc += (high:middle:low) modulo 2^48, the carry of each part into the next.
inline void accumulate(RspVectorUnit& vu, __m128i high, __m128i middle, __m128i low) {
    __m128i new_low = _mm_add_epi16(vu.acc_low, low);
    __m128i carry_low = carry_out(vu.acc_low, low, new_low);
    __m128i new_middle = _mm_add_epi16(_mm_add_epi16(vu.acc_middle, middle), carry_low);
    __m128i carry_middle = carry_out(vu.acc_middle, middle, new_middle);
    vu.acc_high = _mm_add_epi16(_mm_add_epi16(vu.acc_high, high), carry_middle);
    vu.acc_middle = new_middle;
    vu.acc_low = new_low;
}

// acc bits 47-16 as a signed 32-bit value, clamped to 16 bits.
inline __m128i clamp_upper(const RspVectorUnit& vu) {
    __m128i low_lanes = _mm_unpacklo_epi16(vu.acc_middle, vu.acc_high);
    __m128i high_lanes = _mm_unpackhi_epi16(vu.acc_middle, vu.acc_high);
    return _mm_packs_epi32(low_lanes, high_lanes);
}

// The 32-bit product of signed s and unsigned t, as (high 16, low 16).
inline void mul_signed_unsigned(__m128i s, __m128i t, __m128i& high, __m128i& low) {
    low = _mm_mullo_epi16(s, t);
    high = _mm_sub_epi16(_mm_mulhi_epu16(s, t), _mm_and_si128(sign_mask(s), t));
}

// s x t x 2 of signed lanes, as a 48-bit value (high, middle, low). Only
// -32768 x -32768 reaches 2^31, which still has a clear sign.
inline void doubled_product(__m128i s, __m128i t, __m128i& high, __m128i& middle, __m128i& low) {
    __m128i product_low = _mm_mullo_epi16(s, t);
    __m128i product_high = _mm_mulhi_epi16(s, t);
    low = _mm_slli_epi16(product_low, 1);
    middle = _mm_or_si128(_mm_slli_epi16(product_high, 1), _mm_srli_epi16(product_low, 15));
    high = sign_mask(product_high);
}

inline __m128i selected(const RspVectorUnit& vu, int vt, int e) {
    if (e < 2) {
        return vu.vr[vt];
    }
    return shuffle(vu.vr[vt], element_masks.bytes[e]);
}

inline __m128i lane_ones(__m128i mask) {
    return _mm_srli_epi16(mask, 15);
}

} // namespace detail

// ---- Vector loads and stores. A is the DMEM byte address, e the register
// byte index; register bytes wrap modulo 16, DMEM bytes modulo 4096. The
// microcode always names byte 0 for quad accesses and byte 0 or 8 for 8-byte
// ones; those take whole-register paths, anything else goes byte by byte.

namespace detail {

// Shift masks: byte j takes byte j - n (left) or j + n (right), zero when
// that is outside the register.
constexpr ShuffleMasks make_shift_masks(bool left) {
    ShuffleMasks masks{};
    for (int n = 0; n < 16; n++) {
        for (int j = 0; j < 16; j++) {
            int from = left ? j - n : j + n;
            masks.bytes[n][j] = from >= 0 && from < 16 ? (uint8_t)from : 0x80;
        }
    }
    return masks;
}
inline constexpr ShuffleMasks shift_left_masks = make_shift_masks(true);
inline constexpr ShuffleMasks shift_right_masks = make_shift_masks(false);

// The aligned quad holding A, in register order.
inline __m128i aligned_quad(uint32_t address) {
    return shuffle(_mm_load_si128((const __m128i*)(rsp_dmem + (address & dmem_mask & ~15u))), quad_mask.bytes[0]);
}
inline void store_aligned_quad(uint32_t address, __m128i quad) {
    _mm_store_si128((__m128i*)(rsp_dmem + (address & dmem_mask & ~15u)), shuffle(quad, quad_mask.bytes[0]));
}
// Lanes of host bytes below n.
inline __m128i host_bytes_below(uint32_t n) {
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_cmplt_epi8(index, _mm_set1_epi8((char)n));
}

// Eight DMEM bytes from A as a big-endian number, when they do not wrap.
inline uint64_t read_dmem_u64(uint32_t address) {
    uint32_t base = address & ~3u;
    uint32_t shift = (address & 3) * 8;
    uint32_t words[3];
    std::memcpy(words, rsp_dmem + base, shift == 0 ? 8 : 12);
    uint64_t value = (uint64_t)words[0] << 32 | words[1];
    if (shift != 0) {
        value = value << shift | words[2] >> (32 - shift);
    }
    return value;
}

} // namespace detail

inline void lqv(RspVectorUnit& vu, int vt, int e, uint32_t address) {
    address &= dmem_mask;
    uint32_t offset = address & 15;
    if (e == 0) {
        // Register bytes 0 ... 15 - offset are host bytes offset ... 15.
        __m128i loaded = detail::shuffle(detail::aligned_quad(address), detail::shift_left_masks.bytes[offset]);
        vu.vr[vt] = detail::select(detail::host_bytes_below(offset), vu.vr[vt], loaded);
        return;
    }
    uint32_t count = 16 - offset;
    for (uint32_t i = 0; i < count && e + i < 16; i++) {
        register_byte(vu, vt, e + i) = dmem_byte(address + i);
    }
}

inline void sqv(RspVectorUnit& vu, int vt, int e, uint32_t address) {
    address &= dmem_mask;
    uint32_t offset = address & 15;
    if (e == 0) {
        __m128i moved = detail::shuffle(vu.vr[vt], detail::shift_right_masks.bytes[offset]);
        __m128i kept = detail::host_bytes_below(16 - offset);
        detail::store_aligned_quad(address, detail::select(kept, moved, detail::aligned_quad(address)));
        return;
    }
    uint32_t count = 16 - offset;
    for (uint32_t i = 0; i < count; i++) {
        dmem_byte(address + i) = register_byte(vu, vt, e + i);
    }
}

inline void lrv(RspVectorUnit& vu, int vt, int e, uint32_t address) {
    uint32_t count = address & 15;
    if (e == 0) {
        // Register bytes 16 - count ... 15 are host bytes 0 ... count - 1.
        __m128i loaded = detail::shuffle(detail::aligned_quad(address), detail::shift_right_masks.bytes[(16 - count) & 15]);
        if (count != 0) {
            vu.vr[vt] = detail::select(detail::host_bytes_below(count), loaded, vu.vr[vt]);
        }
        return;
    }
    uint32_t aligned = address & ~15u;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t b = 16 - count + e + i;
        if (b < 16) {
            register_byte(vu, vt, b) = dmem_byte(aligned + i);
        }
    }
}

inline void ldv(RspVectorUnit& vu, int vt, int e, uint32_t address) {
    address &= dmem_mask;
    if ((e & 7) == 0 && address <= dmem_size - 12) {
        // Register bytes 0-7 are the upper host half, 8-15 the lower.
        __m128i half = _mm_cvtsi64_si128((long long)detail::read_dmem_u64(address));
        __m128i& reg = vu.vr[vt];
        if (e == 0) {
            reg = _mm_unpacklo_epi64(reg, half);
        } else {
            reg = _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(reg), _mm_castsi128_pd(half)));
        }
        return;
    }
    for (uint32_t i = 0; i < 8; i++) {
        register_byte(vu, vt, e + i) = dmem_byte(address + i);
    }
}

inline void sdv(RspVectorUnit& vu, int vt, int e, uint32_t address) {
    for (uint32_t i = 0; i < 8; i++) {
        dmem_byte(address + i) = register_byte(vu, vt, e + i);
    }
}

inline void lsv(RspVectorUnit& vu, int vt, int e, uint32_t address) {
    register_byte(vu, vt, e) = dmem_byte(address);
    register_byte(vu, vt, e + 1) = dmem_byte(address + 1);
}

inline void ssv(RspVectorUnit& vu, int vt, int e, uint32_t address) {
    dmem_byte(address) = register_byte(vu, vt, e);
    dmem_byte(address + 1) = register_byte(vu, vt, e + 1);
}

inline void mtc2(RspVectorUnit& vu, int vt, int e, uint32_t value) {
    register_byte(vu, vt, e) = (uint8_t)(value >> 8);
    register_byte(vu, vt, e + 1) = (uint8_t)value;
}

// ---- Multiplies. vd is written after the accumulator and may be vs or vt.

inline void vmulf(RspVectorUnit& vu, int vd, int vs, int vt, int e) {
    __m128i s = vu.vr[vs];
    __m128i t = detail::selected(vu, vt, e);
    __m128i high, middle, low;
    detail::doubled_product(s, t, high, middle, low);
    // Adding 0x8000 carries into the middle part exactly when bit 15 is set.
    __m128i carry = _mm_srli_epi16(low, 15);
    vu.acc_low = _mm_xor_si128(low, _mm_set1_epi16((int16_t)0x8000));
    vu.acc_middle = _mm_add_epi16(middle, carry);
    // The rounding constant can carry out of the middle part only where it was
    // 0xFFFF, turning a -1 high part into 0.
    __m128i wrapped = _mm_and_si128(_mm_cmpeq_epi16(vu.acc_middle, _mm_setzero_si128()), _mm_cmpeq_epi16(carry, _mm_set1_epi16(1)));
    vu.acc_high = _mm_andnot_si128(wrapped, high);
    vu.vr[vd] = detail::clamp_upper(vu);
}

inline void vmacf(RspVectorUnit& vu, int vd, int vs, int vt, int e) {
    __m128i high, middle, low;
    detail::doubled_product(vu.vr[vs], detail::selected(vu, vt, e), high, middle, low);
    detail::accumulate(vu, high, middle, low);
    vu.vr[vd] = detail::clamp_upper(vu);
}

inline void vmudl(RspVectorUnit& vu, int vd, int vs, int vt, int e) {
    vu.acc_low = _mm_mulhi_epu16(vu.vr[vs], detail::selected(vu, vt, e));
    vu.acc_middle = _mm_setzero_si128();
    vu.acc_high = _mm_setzero_si128();
    vu.vr[vd] = vu.acc_low;
}

namespace detail {
// acc = a signed 32-bit product, sign-extended to 48 bits.
inline void set_product(RspVectorUnit& vu, __m128i high, __m128i low) {
    vu.acc_low = low;
    vu.acc_middle = high;
    vu.acc_high = sign_mask(high);
}
} // namespace detail

inline void vmudm(RspVectorUnit& vu, int vd, int vs, int vt, int e) {
    __m128i high, low;
    detail::mul_signed_unsigned(vu.vr[vs], detail::selected(vu, vt, e), high, low);
    detail::set_product(vu, high, low);
    vu.vr[vd] = vu.acc_middle;
}

inline void vmadm(RspVectorUnit& vu, int vd, int vs, int vt, int e) {
    __m128i high, low;
    detail::mul_signed_unsigned(vu.vr[vs], detail::selected(vu, vt, e), high, low);
    detail::accumulate(vu, detail::sign_mask(high), high, low);
    vu.vr[vd] = detail::clamp_upper(vu);
}

inline void vmudn(RspVectorUnit& vu, int vd, int vs, int vt, int e) {
    __m128i high, low;
    detail::mul_signed_unsigned(detail::selected(vu, vt, e), vu.vr[vs], high, low);
    detail::set_product(vu, high, low);
    vu.vr[vd] = vu.acc_low;
}

inline void vmadn(RspVectorUnit& vu, int vd, int vs, int vt, int e) {
    __m128i high, low;
    detail::mul_signed_unsigned(detail::selected(vu, vt, e), vu.vr[vs], high, low);
    detail::accumulate(vu, detail::sign_mask(high), high, low);
    // In range when the high part only sign-extends the middle part; beyond
    // it the result is 0 below and 0xFFFF above.
    __m128i in_range = _mm_cmpeq_epi16(vu.acc_high, detail::sign_mask(vu.acc_middle));
    __m128i beyond = _mm_xor_si128(detail::sign_mask(vu.acc_high), _mm_set1_epi16(-1));
    vu.vr[vd] = detail::select(in_range, vu.acc_low, beyond);
}

inline void vmudh(RspVectorUnit& vu, int vd, int vs, int vt, int e) {
    __m128i s = vu.vr[vs];
    __m128i t = detail::selected(vu, vt, e);
    vu.acc_low = _mm_setzero_si128();
    vu.acc_middle = _mm_mullo_epi16(s, t);
    vu.acc_high = _mm_mulhi_epi16(s, t);
    vu.vr[vd] = detail::clamp_upper(vu);
}

inline void vmadh(RspVectorUnit& vu, int vd, int vs, int vt, int e) {
    __m128i s = vu.vr[vs];
    __m128i t = detail::selected(vu, vt, e);
    detail::accumulate(vu, _mm_mulhi_epi16(s, t), _mm_mullo_epi16(s, t), _mm_setzero_si128());
    vu.vr[vd] = detail::clamp_upper(vu);
}

// ---- Adds and logic.

namespace detail {
// s + t + c with c 0 or 1: the low part wraps, the result saturates. Adding c
// to the smaller operand first can only saturate when both are 32767, where
// the sum saturates anyway. Clears VCO.
inline void add_with_carry(RspVectorUnit& vu, int vd, __m128i s, __m128i t, __m128i c) {
    vu.acc_low = _mm_add_epi16(_mm_add_epi16(s, t), c);
    vu.vr[vd] = _mm_adds_epi16(_mm_adds_epi16(_mm_min_epi16(s, t), c), _mm_max_epi16(s, t));
    vu.vcoh = _mm_setzero_si128();
    vu.vcol = _mm_setzero_si128();
}
} // namespace detail

inline void vadd(RspVectorUnit& vu, int vd, int vs, int vt, int e) {
    detail::add_with_carry(vu, vd, vu.vr[vs], detail::selected(vu, vt, e), detail::lane_ones(vu.vcol));
}

// s - t - c is s + NOT t + (1 - c).
inline void vsub(RspVectorUnit& vu, int vd, int vs, int vt, int e) {
    __m128i not_t = _mm_xor_si128(detail::selected(vu, vt, e), _mm_set1_epi16(-1));
    __m128i c = _mm_xor_si128(detail::lane_ones(vu.vcol), _mm_set1_epi16(1));
    detail::add_with_carry(vu, vd, vu.vr[vs], not_t, c);
}

inline void vaddc(RspVectorUnit& vu, int vd, int vs, int vt, int e) {
    __m128i s = vu.vr[vs];
    __m128i t = detail::selected(vu, vt, e);
    __m128i sum = _mm_add_epi16(s, t);
    vu.acc_low = sum;
    vu.vcol = _mm_cmpeq_epi16(detail::carry_out(s, t, sum), _mm_set1_epi16(1));
    vu.vcoh = _mm_setzero_si128();
    vu.vr[vd] = sum;
}

inline void vand(RspVectorUnit& vu, int vd, int vs, int vt, int e) {
    vu.acc_low = _mm_and_si128(vu.vr[vs], detail::selected(vu, vt, e));
    vu.vr[vd] = vu.acc_low;
}

inline void vxor(RspVectorUnit& vu, int vd, int vs, int vt, int e) {
    vu.acc_low = _mm_xor_si128(vu.vr[vs], detail::selected(vu, vt, e));
    vu.vr[vd] = vu.acc_low;
}

// ---- Compares: lane i takes vs where the condition holds, else vt.

namespace detail {
inline void compare_select(RspVectorUnit& vu, int vd, __m128i s, __m128i t, __m128i condition) {
    __m128i result = select(condition, s, t);
    vu.acc_low = result;
    vu.vccl = condition;
    vu.vcch = _mm_setzero_si128();
    vu.vcoh = _mm_setzero_si128();
    vu.vcol = _mm_setzero_si128();
    vu.vr[vd] = result;
}
} // namespace detail

inline void vge(RspVectorUnit& vu, int vd, int vs, int vt, int e) {
    __m128i s = vu.vr[vs];
    __m128i t = detail::selected(vu, vt, e);
    __m128i both_carry = _mm_and_si128(vu.vcoh, vu.vcol);
    __m128i equal_wins = _mm_andnot_si128(both_carry, _mm_cmpeq_epi16(s, t));
    detail::compare_select(vu, vd, s, t, _mm_or_si128(_mm_cmpgt_epi16(s, t), equal_wins));
}

inline void vlt(RspVectorUnit& vu, int vd, int vs, int vt, int e) {
    __m128i s = vu.vr[vs];
    __m128i t = detail::selected(vu, vt, e);
    __m128i both_carry = _mm_and_si128(vu.vcoh, vu.vcol);
    __m128i equal_wins = _mm_and_si128(both_carry, _mm_cmpeq_epi16(s, t));
    detail::compare_select(vu, vd, s, t, _mm_or_si128(_mm_cmplt_epi16(s, t), equal_wins));
}

// Reads one accumulator part: e = 8 high, 9 middle, 10 low, anything else 0.
inline void vsar(RspVectorUnit& vu, int vd, int e) {
    switch (e) {
        case 8: vu.vr[vd] = vu.acc_high; break;
        case 9: vu.vr[vd] = vu.acc_middle; break;
        case 10: vu.vr[vd] = vu.acc_low; break;
        default: vu.vr[vd] = _mm_setzero_si128(); break;
    }
}

} // namespace rsp
