// The operands of the x86-64 emitter: registers, memory references, condition
// codes, labels and the handles of rewritable calls.
#pragma once

#include <cstdint>
#include <optional>

namespace x86emitter {

// General registers, numbered as the hardware encodes them.
enum class Reg : uint8_t {
    rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi,
    r8, r9, r10, r11, r12, r13, r14, r15,
};

enum class Xmm : uint8_t {
    xmm0, xmm1, xmm2, xmm3, xmm4, xmm5, xmm6, xmm7,
    xmm8, xmm9, xmm10, xmm11, xmm12, xmm13, xmm14, xmm15,
};

// Operand width of integer operations. 32-bit operations clear the upper half
// of their destination register, as the hardware does.
enum class Width : uint8_t { w32, w64 };

// What a load reads and how it widens the value into the 64-bit register.
// The unsigned forms zero-extend to 64 bits, the signed ones sign-extend.
enum class Access : uint8_t { u8, s8, u16, s16, u32, s32, u64 };

// Size of a store.
enum class StoreSize : uint8_t { b8, b16, b32, b64 };

enum class FloatSize : uint8_t { f32, f64 };

enum class Scale : uint8_t { x1, x2, x4, x8 };

// [base + index * scale + displacement]
struct Mem {
    Reg base;
    std::optional<Reg> index;
    Scale scale = Scale::x1;
    int32_t displacement = 0;

    explicit Mem(Reg base_register, int32_t disp = 0) : base(base_register), displacement(disp) {}
    Mem(Reg base_register, Reg index_register, Scale index_scale, int32_t disp = 0)
        : base(base_register), index(index_register), scale(index_scale), displacement(disp) {}
};

// Condition codes in the hardware's order, so that a condition and its
// opposite differ only in the lowest bit. After a compare of a with b:
// below/above are the unsigned orders, less/greater the signed ones; after a
// float compare the unsigned ones apply and parity means unordered (NaN).
enum class Condition : uint8_t {
    overflow, not_overflow, below, above_equal, equal, not_equal, below_equal, above,
    sign, not_sign, parity, not_parity, less, greater_equal, less_equal, greater,
};

constexpr Condition opposite(Condition condition) {
    return static_cast<Condition>(static_cast<uint8_t>(condition) ^ 1);
}

// A position in the code, created unplaced and placed once, before or after
// the jumps and calls that name it.
struct Label {
    uint32_t id;
};

// A call whose 64-bit target stays patchable after the code is mapped.
struct RewritableCall {
    uint32_t target_offset; // offset of the 64-bit target inside the code
};

} // namespace x86emitter
