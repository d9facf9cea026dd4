// The vocabulary of translated code. Every translated game function, every
// host routine that touches guest memory and the text that the recompiler's C
// generator writes use exactly these names, so hand-written and generated code
// speak one language.
#pragma once

#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

typedef uint64_t gpr;

// One float register cell: the single view is the low half, the double and
// 64-bit views the whole cell.
typedef union {
    double d;
    struct {
        float fl;
        float fh;
    };
    struct {
        uint32_t u32l;
        uint32_t u32h;
    };
    uint64_t u64;
} fpr;

// The register context of one translated call chain. Its layout is shared with
// the native libraries of mods, so field order and widths are fixed.
typedef struct {
    gpr r0, r1, r2, r3, r4, r5, r6, r7,
        r8, r9, r10, r11, r12, r13, r14, r15,
        r16, r17, r18, r19, r20, r21, r22, r23,
        r24, r25, r26, r27, r28, r29, r30, r31;
    fpr f0, f1, f2, f3, f4, f5, f6, f7,
        f8, f9, f10, f11, f12, f13, f14, f15,
        f16, f17, f18, f19, f20, f21, f22, f23,
        f24, f25, f26, f27, f28, f29, f30, f31;
    uint64_t hi, lo;
    uint32_t* f_odd;
    uint32_t status_word;
    bool float_fr_mode;
} recomp_context;

static_assert(offsetof(recomp_context, r0) == 0);
static_assert(offsetof(recomp_context, r31) == 31 * 8);
static_assert(offsetof(recomp_context, f0) == 256);
static_assert(offsetof(recomp_context, f31) == 256 + 31 * 8);
static_assert(offsetof(recomp_context, hi) == 512);
static_assert(offsetof(recomp_context, lo) == 520);
static_assert(offsetof(recomp_context, f_odd) == 528);
static_assert(offsetof(recomp_context, status_word) == 536);
static_assert(offsetof(recomp_context, float_fr_mode) == 540);
static_assert(sizeof(recomp_context) == 544);
static_assert(sizeof(fpr) == 8);

typedef void(recomp_func_t)(uint8_t* rdram, recomp_context* ctx);

// A translated function must stay a real, separate function that every caller
// enters at its first byte: a mod may overwrite the first 12 bytes with a jump,
// and direct callers and lookups by guest address must both land in the mod's
// code then. Hence no inlining, cloning or interprocedural shortcuts, a
// 16-byte-aligned entry and one dedicated text section that can be patched.
#if defined(__clang__)
// clang has no noipa; its builds are for fuzzing and analysis, which never
// patch translated code, so noinline is enough there.
#define RECOMP_NO_IPA noinline
#else
#define RECOMP_NO_IPA noipa, noinline
#endif
#define RECOMP_FUNC \
    extern "C" __attribute__((RECOMP_NO_IPA, used, aligned(16), section(".text.recomp_funcs")))

// Guest register 0 and friends: plain casts, kept as names because the
// generated text uses them.
#define S32(val) ((int32_t)(val))
#define U32(val) ((uint32_t)(val))
#define S64(val) ((int64_t)(val))
#define U64(val) ((uint64_t)(val))
#define SIGNED(val) ((int64_t)(val))

#define ADD32(a, b) ((gpr)(int32_t)((a) + (b)))
#define SUB32(a, b) ((gpr)(int32_t)((a) - (b)))

// Guest address a lives at host rdram + (int64_t)(int32_t)a + 0x80000000: the
// guest range 0x80000000-0x9FFFFFFF is the accessible 512 MiB, every other
// address falls into the inaccessible rest of the 4 GiB reservation.
#define RECOMP_HOST_OFFSET(addr) ((int64_t)(int32_t)(addr) + (int64_t)0x80000000)

// Words are kept in host byte order at their own address, so a byte lives at
// address XOR 3 and a halfword at address XOR 2. The memory macros only add
// their two arguments: loads pass (base, offset), stores (offset, base).
#define MEM_W(a, b) (*(int32_t*)(rdram + RECOMP_HOST_OFFSET((a) + (b))))
#define MEM_WU(a, b) (*(uint32_t*)(rdram + RECOMP_HOST_OFFSET((a) + (b))))
#define MEM_H(a, b) (*(int16_t*)(rdram + (RECOMP_HOST_OFFSET((a) + (b)) ^ 2)))
#define MEM_HU(a, b) (*(uint16_t*)(rdram + (RECOMP_HOST_OFFSET((a) + (b)) ^ 2)))
#define MEM_B(a, b) (*(int8_t*)(rdram + (RECOMP_HOST_OFFSET((a) + (b)) ^ 3)))
#define MEM_BU(a, b) (*(uint8_t*)(rdram + (RECOMP_HOST_OFFSET((a) + (b)) ^ 3)))

// A doubleword is two words, the high word at the lower address.
#define LD(a, b) \
    ((gpr)(((uint64_t)(uint32_t)MEM_W((a) + 4, b) ) | ((uint64_t)(uint32_t)MEM_W(a, b) << 32)))
#define SD(val, offset, reg)                                        \
    do {                                                            \
        uint64_t sd_value_ = (uint64_t)(val);                       \
        MEM_W((offset), (reg)) = (int32_t)(sd_value_ >> 32);        \
        MEM_W((offset) + 4, (reg)) = (int32_t)(sd_value_);          \
    } while (0)

// Unaligned loads keep the bits of the old value outside the loaded bytes.
static inline gpr do_lwl(uint8_t* rdram, gpr initial_value, gpr base, gpr offset) {
    gpr address = base + offset;
    uint32_t shift = ((uint32_t)address & 3) * 8;
    uint32_t word = (uint32_t)MEM_W(address & ~(gpr)3, 0);
    uint64_t mask = (uint64_t)(int64_t)(int32_t)(0xFFFFFFFFu << shift);
    uint64_t loaded = (uint64_t)(int64_t)(int32_t)(word << shift);
    return (initial_value & ~mask) | (loaded & mask);
}

static inline gpr do_lwr(uint8_t* rdram, gpr initial_value, gpr base, gpr offset) {
    gpr address = base + offset;
    uint32_t shift = (3 - ((uint32_t)address & 3)) * 8;
    uint64_t word = (uint64_t)(int64_t)MEM_W(address & ~(gpr)3, 0);
    uint64_t mask = (uint64_t)(int64_t)(int32_t)(0xFFFFFFFFu >> shift);
    uint64_t loaded = word >> shift;
    return (initial_value & ~mask) | (loaded & mask);
}

static inline gpr do_ldl(uint8_t* rdram, gpr initial_value, gpr base, gpr offset) {
    gpr address = base + offset;
    uint32_t shift = ((uint32_t)address & 7) * 8;
    uint64_t unit = LD(address & ~(gpr)7, 0);
    uint64_t mask = ~(uint64_t)0 << shift;
    return (initial_value & ~mask) | ((unit << shift) & mask);
}

static inline gpr do_ldr(uint8_t* rdram, gpr initial_value, gpr base, gpr offset) {
    gpr address = base + offset;
    uint32_t shift = (7 - ((uint32_t)address & 7)) * 8;
    uint64_t unit = LD(address & ~(gpr)7, 0);
    uint64_t mask = ~(uint64_t)0 >> shift;
    return (initial_value & ~mask) | ((unit >> shift) & mask);
}

static inline void do_swl(uint8_t* rdram, gpr offset, gpr base, gpr value) {
    gpr address = base + offset;
    gpr aligned = address & ~(gpr)3;
    uint32_t shift = ((uint32_t)address & 3) * 8;
    uint32_t mask = 0xFFFFFFFFu >> shift;
    uint32_t part = (uint32_t)value >> shift;
    uint32_t old = (uint32_t)MEM_W(aligned, 0);
    MEM_W(aligned, 0) = (int32_t)((old & ~mask) | (part & mask));
}

static inline void do_swr(uint8_t* rdram, gpr offset, gpr base, gpr value) {
    gpr address = base + offset;
    gpr aligned = address & ~(gpr)3;
    uint32_t shift = (3 - ((uint32_t)address & 3)) * 8;
    uint32_t mask = 0xFFFFFFFFu << shift;
    uint32_t part = (uint32_t)value << shift;
    uint32_t old = (uint32_t)MEM_W(aligned, 0);
    MEM_W(aligned, 0) = (int32_t)((old & ~mask) | (part & mask));
}

static inline void do_sdl(uint8_t* rdram, gpr offset, gpr base, gpr value) {
    gpr address = base + offset;
    gpr aligned = address & ~(gpr)7;
    uint32_t shift = ((uint32_t)address & 7) * 8;
    uint64_t mask = ~(uint64_t)0 >> shift;
    uint64_t old = LD(aligned, 0);
    SD((old & ~mask) | ((value >> shift) & mask), 0, aligned);
}

static inline void do_sdr(uint8_t* rdram, gpr offset, gpr base, gpr value) {
    gpr address = base + offset;
    gpr aligned = address & ~(gpr)7;
    uint32_t shift = (7 - ((uint32_t)address & 7)) * 8;
    uint64_t mask = ~(uint64_t)0 << shift;
    uint64_t old = LD(aligned, 0);
    SD((old & ~mask) | ((value << shift) & mask), 0, aligned);
}

// Float arithmetic and conversions. Conversions that round use the thread's
// current rounding mode (set by set_cop1_cs); TRUNC always truncates.
#define MUL_S(a, b) ((a) * (b))
#define MUL_D(a, b) ((a) * (b))
#define DIV_S(a, b) ((a) / (b))
#define DIV_D(a, b) ((a) / (b))

#define CVT_S_W(val) ((float)((int32_t)(val)))
#define CVT_W_S(val) ((int32_t)lrintf(val))
#define CVT_D_W(val) ((double)((int32_t)(val)))
#define CVT_W_D(val) ((int32_t)lrint(val))
#define CVT_D_S(val) ((double)(val))
#define CVT_S_D(val) ((float)(val))
#define CVT_D_L(val) ((double)((int64_t)(val)))
#define CVT_L_D(val) ((int64_t)llrint(val))
#define CVT_S_L(val) ((float)((int64_t)(val)))
#define CVT_L_S(val) ((int64_t)llrintf(val))

// A value out of the integer's range, infinity or NaN has no truncation; the
// result is the host's (x86) integer indefinite, the lowest value, as the
// live generator's conversion instruction gives it. A plain cast would be
// undefined there.
static inline int32_t recomp_trunc_w(double value) {
    return value > -2147483649.0 && value < 2147483648.0 ? (int32_t)value : INT32_MIN;
}
static inline int64_t recomp_trunc_l(double value) {
    return value >= -9223372036854775808.0 && value < 9223372036854775808.0 ? (int64_t)value : INT64_MIN;
}
#define TRUNC_W_S(val) recomp_trunc_w((double)(float)(val))
#define TRUNC_W_D(val) recomp_trunc_w((double)(val))
#define TRUNC_L_S(val) recomp_trunc_l((double)(float)(val))
#define TRUNC_L_D(val) recomp_trunc_l((double)(val))

// 64-bit multiply and divide leave their results in the caller's hi and lo.
static inline void DMULT(int64_t a, int64_t b, uint64_t* lo, uint64_t* hi) {
    __int128 product = (__int128)a * (__int128)b;
    *lo = (uint64_t)product;
    *hi = (uint64_t)((unsigned __int128)product >> 64);
}

static inline void DMULTU(uint64_t a, uint64_t b, uint64_t* lo, uint64_t* hi) {
    unsigned __int128 product = (unsigned __int128)a * (unsigned __int128)b;
    *lo = (uint64_t)product;
    *hi = (uint64_t)(product >> 64);
}

// The console does not trap on a zero divisor or on the one overflowing
// quotient; it leaves these values behind.
static inline void DDIV(int64_t a, int64_t b, uint64_t* lo, uint64_t* hi) {
    if (b == 0) {
        *hi = (uint64_t)a;
        *lo = a >= 0 ? (uint64_t)-1 : 1;
        return;
    }
    if (a == INT64_MIN && b == -1) {
        b = 1;
    }
    *lo = (uint64_t)(a / b);
    *hi = (uint64_t)(a % b);
}

static inline void DDIVU(uint64_t a, uint64_t b, uint64_t* lo, uint64_t* hi) {
    if (b == 0) {
        *hi = a;
        *lo = ~(uint64_t)0;
        return;
    }
    *lo = a / b;
    *hi = a % b;
}

// The FPU control register: only the rounding-mode field is modelled, and it
// is the calling host thread's rounding mode.
static inline int32_t get_cop1_cs(void) {
    switch (fegetround()) {
        case FE_TOWARDZERO: return 1;
        case FE_UPWARD: return 2;
        case FE_DOWNWARD: return 3;
        default: return 0;
    }
}

static inline void set_cop1_cs(uint32_t value) {
    static const int modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    fesetround(modes[value & 3]);
}

// Debug hooks of the generated text; they cost nothing in this build.
#define CHECK_FR(ctx, idx) ((void)(ctx), (void)(idx))
#define NAN_CHECK(val) ((void)0)
#define TRACE_ENTRY()
#define TRACE_RETURN()

// Relocations of code placed at run time: the current address of a section
// comes from the section address table (or, for references, the table of the
// referenced sections). HI16 is rounded so that adding the signed LO16 part
// gives the address back.
extern "C" int32_t* section_addresses;
extern "C" int32_t* reference_section_addresses;
#define RECOMP_RELOC_ADDRESS(table, section, offset) ((uint32_t)(table)[section] + (uint32_t)(offset))
#define RECOMP_HI16(address) ((((address) >> 16) + (((address) >> 15) & 1)) & 0xFFFF)
#define RELOC_HI16(section, offset) RECOMP_HI16(RECOMP_RELOC_ADDRESS(section_addresses, section, offset))
#define RELOC_LO16(section, offset) (RECOMP_RELOC_ADDRESS(section_addresses, section, offset) & 0xFFFF)
#define REF_RELOC_HI16(section, offset) \
    RECOMP_HI16(RECOMP_RELOC_ADDRESS(reference_section_addresses, section, offset))
#define REF_RELOC_LO16(section, offset) \
    (RECOMP_RELOC_ADDRESS(reference_section_addresses, section, offset) & 0xFFFF)

// Runtime routines that translated code calls by name.
extern "C" {
recomp_func_t* find_function_for_vram(int32_t vram);
void cop0_status_write(recomp_context* ctx, gpr value);
gpr cop0_status_read(recomp_context* ctx);
void switch_error(const char* func, uint32_t vram, uint32_t jtbl);
void do_break(uint32_t vram);
void pause_self(uint8_t* rdram);
}

#define LOOKUP_FUNC(val) find_function_for_vram((int32_t)(val))

// Host-side access to guest memory, with the same placement rules as the
// macros above. Host code never copies guest data as if it were big-endian
// bytes: it goes through these.
namespace recomp {

inline uint8_t* guest_host_address(uint8_t* rdram, uint32_t vram) {
    return rdram + RECOMP_HOST_OFFSET(vram);
}

inline uint8_t guest_read_u8(const uint8_t* rdram, uint32_t vram) {
    return rdram[RECOMP_HOST_OFFSET(vram) ^ 3];
}
inline uint16_t guest_read_u16(const uint8_t* rdram, uint32_t vram) {
    uint16_t v;
    std::memcpy(&v, rdram + (RECOMP_HOST_OFFSET(vram) ^ 2), sizeof(v));
    return v;
}
inline uint32_t guest_read_u32(const uint8_t* rdram, uint32_t vram) {
    uint32_t v;
    std::memcpy(&v, rdram + RECOMP_HOST_OFFSET(vram), sizeof(v));
    return v;
}
inline uint64_t guest_read_u64(const uint8_t* rdram, uint32_t vram) {
    return ((uint64_t)guest_read_u32(rdram, vram) << 32) | guest_read_u32(rdram, vram + 4);
}
inline float guest_read_f32(const uint8_t* rdram, uint32_t vram) {
    uint32_t bits = guest_read_u32(rdram, vram);
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

inline void guest_write_u8(uint8_t* rdram, uint32_t vram, uint8_t value) {
    rdram[RECOMP_HOST_OFFSET(vram) ^ 3] = value;
}
inline void guest_write_u16(uint8_t* rdram, uint32_t vram, uint16_t value) {
    std::memcpy(rdram + (RECOMP_HOST_OFFSET(vram) ^ 2), &value, sizeof(value));
}
inline void guest_write_u32(uint8_t* rdram, uint32_t vram, uint32_t value) {
    std::memcpy(rdram + RECOMP_HOST_OFFSET(vram), &value, sizeof(value));
}
inline void guest_write_u64(uint8_t* rdram, uint32_t vram, uint64_t value) {
    guest_write_u32(rdram, vram, (uint32_t)(value >> 32));
    guest_write_u32(rdram, vram + 4, (uint32_t)value);
}
inline void guest_write_f32(uint8_t* rdram, uint32_t vram, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    guest_write_u32(rdram, vram, bits);
}

// Copies between a big-endian byte stream (a ROM image, a file) and guest
// memory, byte by byte in guest order.
inline void guest_write_bytes(uint8_t* rdram, uint32_t vram, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; i++) {
        guest_write_u8(rdram, vram + (uint32_t)i, bytes[i]);
    }
}
inline void guest_read_bytes(const uint8_t* rdram, uint32_t vram, uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; i++) {
        bytes[i] = guest_read_u8(rdram, vram + (uint32_t)i);
    }
}

// The guest word at sp + offset of a call: the caller's home slots (0 to 12)
// and its stack arguments (16 and on).
inline uint32_t guest_stack_word(const uint8_t* rdram, const recomp_context* ctx, uint32_t offset) {
    return guest_read_u32(rdram, (uint32_t)ctx->r29 + offset);
}

// A fresh context: all zero, the odd-float view on the upper half of f0 (the
// paired-register mode of boot).
inline void init_context(recomp_context* ctx) {
    std::memset(ctx, 0, sizeof(*ctx));
    ctx->f_odd = &ctx->f0.u32h;
}

} // namespace recomp
