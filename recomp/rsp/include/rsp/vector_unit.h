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
#include <climits>
#include <cstdint>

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

// The accumulator and the flags as the operations on register values (the
// rsp::held ones) take them: a command's hot loop keeps its registers, the
// accumulator and the flags in host locals, which the compiler holds in SSE
// registers, and writes them back to the register file after the loop.
struct Accumulator {
    __m128i high;
    __m128i middle;
    __m128i low;
};

struct VectorFlags {
    __m128i vcoh;
    __m128i vcol;
    __m128i vcch;
    __m128i vccl;
};

inline Accumulator accumulator_of(const RspVectorUnit& vu) {
    return {vu.acc_high, vu.acc_middle, vu.acc_low};
}
inline void set_accumulator(RspVectorUnit& vu, const Accumulator& acc) {
    vu.acc_high = acc.high;
    vu.acc_middle = acc.middle;
    vu.acc_low = acc.low;
}
inline VectorFlags flags_of(const RspVectorUnit& vu) {
    return {vu.vcoh, vu.vcol, vu.vcch, vu.vccl};
}
inline void set_flags(RspVectorUnit& vu, const VectorFlags& flags) {
    vu.vcoh = flags.vcoh;
    vu.vcol = flags.vcol;
    vu.vcch = flags.vcch;
    vu.vccl = flags.vccl;
}

} // namespace rsp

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

} // namespace detail

// The lanes element selector e picks from v.
inline __m128i element(__m128i v, int e) {
    if (e < 2) {
        return v;
    }
    return detail::shuffle(v, detail::element_masks.bytes[e]);
}

namespace detail {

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
inline void accumulate(Accumulator& acc, __m128i high, __m128i middle, __m128i low) {
    __m128i new_low = _mm_add_epi16(acc.low, low);
    __m128i carry_low = carry_out(acc.low, low, new_low);
    __m128i new_middle = _mm_add_epi16(_mm_add_epi16(acc.middle, middle), carry_low);
    __m128i carry_middle = carry_out(acc.middle, middle, new_middle);
    acc.high = _mm_add_epi16(_mm_add_epi16(acc.high, high), carry_middle);
    acc.middle = new_middle;
    acc.low = new_low;
}

// acc bits 47-16 as a signed 32-bit value, clamped to 16 bits.
inline __m128i clamp_upper(const Accumulator& acc) {
    __m128i low_lanes = _mm_unpacklo_epi16(acc.middle, acc.high);
    __m128i high_lanes = _mm_unpackhi_epi16(acc.middle, acc.high);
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
    return element(vu.vr[vt], e);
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

// Eight DMEM bytes from A, in the low host half as a big-endian number (host
// byte t is DMEM byte A + 7 - t), from the 16 host bytes of the word holding A
// on: one unaligned load and one shuffle by A's place in its word. Needs the
// load to stay in DMEM: A < dmem_size - 12.
constexpr ShuffleMasks make_eight_byte_masks() {
    ShuffleMasks masks{};
    for (int r = 0; r < 4; r++) {
        for (int t = 0; t < 16; t++) {
            masks.bytes[r][t] = t < 8 ? (uint8_t)((r + 7 - t) ^ 3) : 0x80;
        }
    }
    return masks;
}
inline constexpr ShuffleMasks eight_byte_masks = make_eight_byte_masks();

constexpr ShuffleMasks make_eight_byte_store_masks() {
    ShuffleMasks masks{};
    for (int half = 0; half < 2; half++) {
        for (int m = 0; m < 16; m++) {
            masks.bytes[half][m] = m < 8 ? (uint8_t)(15 - 8 * half - (m ^ 3)) : 0x80;
        }
    }
    return masks;
}
inline constexpr ShuffleMasks eight_byte_store_masks = make_eight_byte_store_masks();

inline __m128i read_dmem_eight(uint32_t address) {
    __m128i words = _mm_loadu_si128((const __m128i*)(rsp_dmem + (address & ~3u)));
    return shuffle(words, eight_byte_masks.bytes[address & 3]);
}

} // namespace detail

// Loads and stores of register values, for element 0 (and 8 for ldv): each
// load takes the register as it was and returns it after the load.
namespace held {

inline __m128i lqv(__m128i reg, uint32_t address) {
    address &= dmem_mask;
    uint32_t offset = address & 15;
    if (offset == 0) {
        return detail::aligned_quad(address);
    }
    // Register bytes 0 ... 15 - offset are host bytes offset ... 15.
    __m128i loaded = detail::shuffle(detail::aligned_quad(address), detail::shift_left_masks.bytes[offset]);
    return detail::select(detail::host_bytes_below(offset), reg, loaded);
}

// lqv and sqv at an address its caller keeps 16-byte aligned.
inline __m128i lqv_aligned(uint32_t address) {
    return detail::aligned_quad(address);
}
inline void sqv_aligned(__m128i reg, uint32_t address) {
    detail::store_aligned_quad(address, reg);
}

inline void sqv(__m128i reg, uint32_t address) {
    address &= dmem_mask;
    uint32_t offset = address & 15;
    if (offset == 0) {
        detail::store_aligned_quad(address, reg);
        return;
    }
    __m128i moved = detail::shuffle(reg, detail::shift_right_masks.bytes[offset]);
    __m128i kept = detail::host_bytes_below(16 - offset);
    detail::store_aligned_quad(address, detail::select(kept, moved, detail::aligned_quad(address)));
}

// Eight DMEM bytes from A (wrapping at the end of DMEM), in the low host half.
inline __m128i eight_bytes(uint32_t address) {
    address &= dmem_mask;
    if (address < dmem_size - 12) [[likely]] {
        return detail::read_dmem_eight(address);
    }
    uint64_t value = 0;
    for (uint32_t i = 0; i < 8; i++) {
        value = value << 8 | dmem_byte(address + i);
    }
    return _mm_cvtsi64_si128((long long)value);
}

// Register bytes 0-7 are the upper host half, 8-15 the lower.
inline __m128i with_upper_half(__m128i reg, __m128i half) {
    return _mm_unpacklo_epi64(reg, half);
}
inline __m128i with_lower_half(__m128i reg, __m128i half) {
    return _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(reg), _mm_castsi128_pd(half)));
}

inline __m128i ldv(__m128i reg, int e, uint32_t address) {
    __m128i half = eight_bytes(address);
    return e == 0 ? with_upper_half(reg, half) : with_lower_half(reg, half);
}

// sdv of register bytes e ... e + 7, e 0 or 8. At a word address that needs
// no wrap the eight bytes are two whole host words: host byte m is DMEM byte
// A + (m XOR 3), register byte e + (m XOR 3).
inline void sdv(__m128i reg, int e, uint32_t address) {
    address &= dmem_mask;
    if ((address & 3) == 0 && address <= dmem_size - 8) [[likely]] {
        __m128i words = detail::shuffle(reg, detail::eight_byte_store_masks.bytes[e >> 3]);
        _mm_storel_epi64((__m128i*)(rsp_dmem + address), words);
        return;
    }
    alignas(16) uint8_t host[16];
    _mm_store_si128((__m128i*)host, reg);
    for (uint32_t i = 0; i < 8; i++) {
        dmem_byte(address + i) = host[15 - e - i];
    }
}

// lrv of count bytes (address & 15, not 0) from an aligned quad already in a
// register, as lqv of its address loads it.
inline __m128i lrv_from_quad(__m128i reg, __m128i quad, uint32_t count) {
    // Register bytes 16 - count ... 15 are host bytes 0 ... count - 1.
    __m128i loaded = detail::shuffle(quad, detail::shift_right_masks.bytes[16 - count]);
    return detail::select(detail::host_bytes_below(count), loaded, reg);
}

inline __m128i lrv(__m128i reg, uint32_t address) {
    uint32_t count = address & 15;
    if (count == 0) {
        return reg;
    }
    return lrv_from_quad(reg, detail::aligned_quad(address), count);
}

// mtc2 into lane 0.
inline __m128i with_lane0(__m128i reg, uint32_t value) {
    return _mm_insert_epi16(reg, (int)(uint16_t)value, 7);
}

// Eight-byte loads from the eight DMEM addresses in a register's lanes, with
// the address arithmetic of eight_bytes done once for all eight.
class EightByteLoads {
public:
    explicit EightByteLoads(__m128i addresses) {
        __m128i address = _mm_and_si128(addresses, _mm_set1_epi16((int16_t)dmem_mask));
        _mm_store_si128((__m128i*)words_, _mm_and_si128(address, _mm_set1_epi16((int16_t)(dmem_mask & ~3u))));
        _mm_store_si128((__m128i*)masks_, _mm_slli_epi16(_mm_and_si128(address, _mm_set1_epi16(3)), 4));
        in_dmem_ = _mm_movemask_epi8(_mm_cmpgt_epi16(address, _mm_set1_epi16((int16_t)(dmem_size - 13)))) == 0;
    }
    // Whether every load stays inside DMEM; when not, use eight_bytes.
    bool in_dmem() const { return in_dmem_; }
    // The load from the address in lane i.
    __m128i operator[](int i) const {
        __m128i words = _mm_loadu_si128((const __m128i*)(rsp_dmem + words_[7 - i]));
        const uint8_t* mask = &detail::eight_byte_masks.bytes[0][0] + masks_[7 - i];
        return detail::shuffle(words, mask);
    }

private:
    alignas(16) uint16_t words_[8];
    alignas(16) uint16_t masks_[8];
    bool in_dmem_;
};

// The lanes of a register value: lane i at index i.
struct LaneValues {
    alignas(16) uint16_t host[8];
    uint16_t operator[](int i) const { return host[7 - i]; }
};
inline LaneValues lanes(__m128i reg) {
    LaneValues values;
    _mm_store_si128((__m128i*)values.host, reg);
    return values;
}

} // namespace held

inline void lqv(RspVectorUnit& vu, int vt, int e, uint32_t address) {
    if (e == 0) {
        vu.vr[vt] = held::lqv(vu.vr[vt], address);
        return;
    }
    address &= dmem_mask;
    uint32_t count = 16 - (address & 15);
    for (uint32_t i = 0; i < count && e + i < 16; i++) {
        register_byte(vu, vt, e + i) = dmem_byte(address + i);
    }
}

inline void sqv(RspVectorUnit& vu, int vt, int e, uint32_t address) {
    if (e == 0) {
        held::sqv(vu.vr[vt], address);
        return;
    }
    address &= dmem_mask;
    uint32_t count = 16 - (address & 15);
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
    if ((e & 7) == 0) {
        vu.vr[vt] = held::ldv(vu.vr[vt], e, address);
        return;
    }
    for (uint32_t i = 0; i < 8; i++) {
        register_byte(vu, vt, e + i) = dmem_byte(address + i);
    }
}

inline void sdv(RspVectorUnit& vu, int vt, int e, uint32_t address) {
    if ((e & 7) == 0) {
        held::sdv(vu.vr[vt], e, address);
        return;
    }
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

// ---- Arithmetic on register values. s is the vs register, t the vt register
// after its element selector; each returns what the operation writes to vd.

namespace held {

inline __m128i vmulf(Accumulator& acc, __m128i s, __m128i t) {
    __m128i high, middle, low;
    detail::doubled_product(s, t, high, middle, low);
    // Adding 0x8000 carries into the middle part exactly when bit 15 is set.
    __m128i carry = _mm_srli_epi16(low, 15);
    acc.low = _mm_xor_si128(low, _mm_set1_epi16((int16_t)0x8000));
    acc.middle = _mm_add_epi16(middle, carry);
    // The rounding constant can carry out of the middle part only where it was
    // 0xFFFF, turning a -1 high part into 0.
    __m128i wrapped = _mm_and_si128(_mm_cmpeq_epi16(acc.middle, _mm_setzero_si128()), _mm_cmpeq_epi16(carry, _mm_set1_epi16(1)));
    acc.high = _mm_andnot_si128(wrapped, high);
    return detail::clamp_upper(acc);
}

// VMULF's vd alone, for a caller that overwrites the whole accumulator
// before anything reads it: (2 s t + 0x8000) >> 16 is the rounding high
// multiply, which gives -32768 for -32768 x -32768 where the clamp gives 32767.
inline __m128i vmulf_result(__m128i s, __m128i t) {
    const __m128i min = _mm_set1_epi16((int16_t)0x8000);
    __m128i overflow = _mm_and_si128(_mm_cmpeq_epi16(s, min), _mm_cmpeq_epi16(t, min));
    return _mm_xor_si128(_mm_mulhrs_epi16(s, t), overflow);
}

// VMULF a x b then VMACF c x d: what the VMACF writes to vd, for a caller
// that overwrites the whole accumulator before anything reads it. The sum is
// 2 (ab + cd) + 0x8000, so the result is (ab + cd + 0x4000) >> 15, clamped;
// ab + cd is one 32-bit multiply-add of the interleaved pairs, exact except
// when all four are -32768, where it wraps to INT32_MIN (which it cannot reach
// otherwise) and the result is 32767.
inline __m128i vmulf_vmacf_result(__m128i a, __m128i b, __m128i c, __m128i d) {
    __m128i sum_low = _mm_madd_epi16(_mm_unpacklo_epi16(a, c), _mm_unpacklo_epi16(b, d));
    __m128i sum_high = _mm_madd_epi16(_mm_unpackhi_epi16(a, c), _mm_unpackhi_epi16(b, d));
    const __m128i half = _mm_set1_epi32(0x4000);
    __m128i result = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(sum_low, half), 15),
                                     _mm_srai_epi32(_mm_add_epi32(sum_high, half), 15));
    const __m128i wrapped = _mm_set1_epi32(INT32_MIN);
    __m128i overflow = _mm_packs_epi32(_mm_cmpeq_epi32(sum_low, wrapped), _mm_cmpeq_epi32(sum_high, wrapped));
    return _mm_xor_si128(result, overflow);
}

inline __m128i vmacf(Accumulator& acc, __m128i s, __m128i t) {
    __m128i high, middle, low;
    detail::doubled_product(s, t, high, middle, low);
    detail::accumulate(acc, high, middle, low);
    return detail::clamp_upper(acc);
}

inline __m128i vmudl(Accumulator& acc, __m128i s, __m128i t) {
    acc.low = _mm_mulhi_epu16(s, t);
    acc.middle = _mm_setzero_si128();
    acc.high = _mm_setzero_si128();
    return acc.low;
}

namespace detail {
// acc = a signed 32-bit product, sign-extended to 48 bits.
inline void set_product(Accumulator& acc, __m128i high, __m128i low) {
    acc.low = low;
    acc.middle = high;
    acc.high = rsp::detail::sign_mask(high);
}
} // namespace detail

inline __m128i vmudm(Accumulator& acc, __m128i s, __m128i t) {
    __m128i high, low;
    rsp::detail::mul_signed_unsigned(s, t, high, low);
    detail::set_product(acc, high, low);
    return acc.middle;
}

inline __m128i vmadm(Accumulator& acc, __m128i s, __m128i t) {
    __m128i high, low;
    rsp::detail::mul_signed_unsigned(s, t, high, low);
    rsp::detail::accumulate(acc, rsp::detail::sign_mask(high), high, low);
    return rsp::detail::clamp_upper(acc);
}

inline __m128i vmudn(Accumulator& acc, __m128i s, __m128i t) {
    __m128i high, low;
    rsp::detail::mul_signed_unsigned(t, s, high, low);
    detail::set_product(acc, high, low);
    return acc.low;
}

inline __m128i vmadn(Accumulator& acc, __m128i s, __m128i t) {
    __m128i high, low;
    rsp::detail::mul_signed_unsigned(t, s, high, low);
    rsp::detail::accumulate(acc, rsp::detail::sign_mask(high), high, low);
    // In range when the high part only sign-extends the middle part; beyond
    // it the result is 0 below and 0xFFFF above.
    __m128i in_range = _mm_cmpeq_epi16(acc.high, rsp::detail::sign_mask(acc.middle));
    __m128i beyond = _mm_xor_si128(rsp::detail::sign_mask(acc.high), _mm_set1_epi16(-1));
    return rsp::detail::select(in_range, acc.low, beyond);
}

inline __m128i vmudh(Accumulator& acc, __m128i s, __m128i t) {
    acc.low = _mm_setzero_si128();
    acc.middle = _mm_mullo_epi16(s, t);
    acc.high = _mm_mulhi_epi16(s, t);
    return rsp::detail::clamp_upper(acc);
}

inline __m128i vmadh(Accumulator& acc, __m128i s, __m128i t) {
    // Bits 15-0 gain nothing, so nothing carries out of them.
    __m128i middle = _mm_mullo_epi16(s, t);
    __m128i new_middle = _mm_add_epi16(acc.middle, middle);
    __m128i carry = rsp::detail::carry_out(acc.middle, middle, new_middle);
    acc.high = _mm_add_epi16(_mm_add_epi16(acc.high, _mm_mulhi_epi16(s, t)), carry);
    acc.middle = new_middle;
    return rsp::detail::clamp_upper(acc);
}

// A run of VMUDH then VMADHs. Each adds s x t to accumulator bits 47-16 and
// leaves bits 15-0 at 0, so the run is plain 32-bit adds, kept here as 32-bit
// lanes (host elements 0-3, then 4-7) until the run ends.
class UpperRun {
public:
    // VMUDH.
    UpperRun(__m128i s, __m128i t) { product(s, t, low_lanes_, high_lanes_); }
    // VMADH.
    void add(__m128i s, __m128i t) {
        __m128i low_lanes, high_lanes;
        product(s, t, low_lanes, high_lanes);
        low_lanes_ = _mm_add_epi32(low_lanes_, low_lanes);
        high_lanes_ = _mm_add_epi32(high_lanes_, high_lanes);
    }
    // Two VMADHs, s1 x t1 then s2 x t2: one 32-bit multiply-add of the
    // interleaved pairs, which wraps as the run does.
    void add_pair(__m128i s1, __m128i t1, __m128i s2, __m128i t2) {
        low_lanes_ = _mm_add_epi32(low_lanes_, _mm_madd_epi16(_mm_unpacklo_epi16(s1, s2), _mm_unpacklo_epi16(t1, t2)));
        high_lanes_ = _mm_add_epi32(high_lanes_, _mm_madd_epi16(_mm_unpackhi_epi16(s1, s2), _mm_unpackhi_epi16(t1, t2)));
    }
    // Sets the accumulator; returns what the last operation wrote to vd.
    __m128i end(Accumulator& acc) const {
        const __m128i low_halves = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m128i high_halves = _mm_setr_epi8(2, 3, 6, 7, 10, 11, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1);
        acc.low = _mm_setzero_si128();
        acc.middle = _mm_unpacklo_epi64(_mm_shuffle_epi8(low_lanes_, low_halves), _mm_shuffle_epi8(high_lanes_, low_halves));
        acc.high = _mm_unpacklo_epi64(_mm_shuffle_epi8(low_lanes_, high_halves), _mm_shuffle_epi8(high_lanes_, high_halves));
        return _mm_packs_epi32(low_lanes_, high_lanes_);
    }

private:
    static void product(__m128i s, __m128i t, __m128i& low_lanes, __m128i& high_lanes) {
        __m128i low = _mm_mullo_epi16(s, t), high = _mm_mulhi_epi16(s, t);
        low_lanes = _mm_unpacklo_epi16(low, high);
        high_lanes = _mm_unpackhi_epi16(low, high);
    }

    __m128i low_lanes_;
    __m128i high_lanes_;
};

namespace detail {
// s + t + c with c 0 or 1: the low part wraps, the result saturates. Adding c
// to the smaller operand first can only saturate when both are 32767, where
// the sum saturates anyway. Clears VCO.
inline __m128i add_with_carry(Accumulator& acc, VectorFlags& flags, __m128i s, __m128i t, __m128i c) {
    acc.low = _mm_add_epi16(_mm_add_epi16(s, t), c);
    flags.vcoh = _mm_setzero_si128();
    flags.vcol = _mm_setzero_si128();
    return _mm_adds_epi16(_mm_adds_epi16(_mm_min_epi16(s, t), c), _mm_max_epi16(s, t));
}
} // namespace detail

inline __m128i vadd(Accumulator& acc, VectorFlags& flags, __m128i s, __m128i t) {
    return detail::add_with_carry(acc, flags, s, t, rsp::detail::lane_ones(flags.vcol));
}

// s - t - c is s + NOT t + (1 - c).
inline __m128i vsub(Accumulator& acc, VectorFlags& flags, __m128i s, __m128i t) {
    __m128i not_t = _mm_xor_si128(t, _mm_set1_epi16(-1));
    __m128i c = _mm_xor_si128(rsp::detail::lane_ones(flags.vcol), _mm_set1_epi16(1));
    return detail::add_with_carry(acc, flags, s, not_t, c);
}

inline __m128i vaddc(Accumulator& acc, VectorFlags& flags, __m128i s, __m128i t) {
    __m128i sum = _mm_add_epi16(s, t);
    acc.low = sum;
    flags.vcol = _mm_cmpeq_epi16(rsp::detail::carry_out(s, t, sum), _mm_set1_epi16(1));
    flags.vcoh = _mm_setzero_si128();
    return sum;
}

inline __m128i vand(Accumulator& acc, __m128i s, __m128i t) {
    acc.low = _mm_and_si128(s, t);
    return acc.low;
}

inline __m128i vxor(Accumulator& acc, __m128i s, __m128i t) {
    acc.low = _mm_xor_si128(s, t);
    return acc.low;
}

// ---- Compares: lane i takes vs where the condition holds, else vt.

namespace detail {
inline __m128i compare_select(Accumulator& acc, VectorFlags& flags, __m128i s, __m128i t, __m128i condition) {
    acc.low = rsp::detail::select(condition, s, t);
    flags.vccl = condition;
    flags.vcch = _mm_setzero_si128();
    flags.vcoh = _mm_setzero_si128();
    flags.vcol = _mm_setzero_si128();
    return acc.low;
}
} // namespace detail

inline __m128i vge(Accumulator& acc, VectorFlags& flags, __m128i s, __m128i t) {
    __m128i both_carry = _mm_and_si128(flags.vcoh, flags.vcol);
    __m128i equal_wins = _mm_andnot_si128(both_carry, _mm_cmpeq_epi16(s, t));
    return detail::compare_select(acc, flags, s, t, _mm_or_si128(_mm_cmpgt_epi16(s, t), equal_wins));
}

inline __m128i vlt(Accumulator& acc, VectorFlags& flags, __m128i s, __m128i t) {
    __m128i both_carry = _mm_and_si128(flags.vcoh, flags.vcol);
    __m128i equal_wins = _mm_and_si128(both_carry, _mm_cmpeq_epi16(s, t));
    return detail::compare_select(acc, flags, s, t, _mm_or_si128(_mm_cmplt_epi16(s, t), equal_wins));
}

// Reads one accumulator part: e = 8 high, 9 middle, 10 low, anything else 0.
inline __m128i vsar(const Accumulator& acc, int e) {
    switch (e) {
        case 8: return acc.high;
        case 9: return acc.middle;
        case 10: return acc.low;
        default: return _mm_setzero_si128();
    }
}

} // namespace held

// ---- The same operations on the register file. vd is written after the
// accumulator and may be vs or vt.

namespace detail {

using MultiplyOperation = __m128i (*)(Accumulator&, __m128i, __m128i);
using FlagOperation = __m128i (*)(Accumulator&, VectorFlags&, __m128i, __m128i);

[[gnu::always_inline]] inline void run(RspVectorUnit& vu, MultiplyOperation operation, int vd, int vs, int vt, int e) {
    Accumulator acc = accumulator_of(vu);
    vu.vr[vd] = operation(acc, vu.vr[vs], selected(vu, vt, e));
    set_accumulator(vu, acc);
}

[[gnu::always_inline]] inline void run(RspVectorUnit& vu, FlagOperation operation, int vd, int vs, int vt, int e) {
    Accumulator acc = accumulator_of(vu);
    VectorFlags flags = flags_of(vu);
    vu.vr[vd] = operation(acc, flags, vu.vr[vs], selected(vu, vt, e));
    set_accumulator(vu, acc);
    set_flags(vu, flags);
}

} // namespace detail

#define RSP_REGISTER_FILE_OPERATION(name)                                        \
    inline void name(RspVectorUnit& vu, int vd, int vs, int vt, int e) {         \
        detail::run(vu, held::name, vd, vs, vt, e);                              \
    }
RSP_REGISTER_FILE_OPERATION(vmulf)
RSP_REGISTER_FILE_OPERATION(vmacf)
RSP_REGISTER_FILE_OPERATION(vmudl)
RSP_REGISTER_FILE_OPERATION(vmudm)
RSP_REGISTER_FILE_OPERATION(vmadm)
RSP_REGISTER_FILE_OPERATION(vmudn)
RSP_REGISTER_FILE_OPERATION(vmadn)
RSP_REGISTER_FILE_OPERATION(vmudh)
RSP_REGISTER_FILE_OPERATION(vmadh)
RSP_REGISTER_FILE_OPERATION(vadd)
RSP_REGISTER_FILE_OPERATION(vsub)
RSP_REGISTER_FILE_OPERATION(vaddc)
RSP_REGISTER_FILE_OPERATION(vand)
RSP_REGISTER_FILE_OPERATION(vxor)
RSP_REGISTER_FILE_OPERATION(vge)
RSP_REGISTER_FILE_OPERATION(vlt)
#undef RSP_REGISTER_FILE_OPERATION

inline void vsar(RspVectorUnit& vu, int vd, int e) {
    vu.vr[vd] = held::vsar(accumulator_of(vu), e);
}

} // namespace rsp
