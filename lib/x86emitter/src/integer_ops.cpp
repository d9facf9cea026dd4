// Integer moves, loads, stores, arithmetic, shifts, multiplies, divides,
// compares and conditional operations.
#include <array>
#include <cinttypes>
#include <cstdio>

#include "internal.h"
#include "x86emitter/emitter.h"

namespace x86emitter {

// The widening move of each access, as load (reg, [mem]) or extend (reg, reg).
struct AccessEncoding {
    bool wide;
    Emitter::Opcode opcode;
};

namespace {

const std::array<AccessEncoding, 7> access_encodings = {{
    {false, {0x0F, 0xB6}}, // u8:  movzx r32, r/m8
    {true, {0x0F, 0xBE}},  // s8:  movsx r64, r/m8
    {false, {0x0F, 0xB7}}, // u16: movzx r32, r/m16
    {true, {0x0F, 0xBF}},  // s16: movsx r64, r/m16
    {false, {0x8B}},       // u32: mov r32, r/m32 (clears the upper half)
    {true, {0x63}},        // s32: movsxd r64, r/m32
    {true, {0x8B}},        // u64: mov r64, r/m64
}};

bool is_byte_access(Access access) { return access == Access::u8 || access == Access::s8; }

} // namespace

// 64-bit operations sign-extend a 32-bit immediate; 32-bit ones take any
// 32-bit pattern, written signed or unsigned.
int32_t Emitter::immediate32(Width width, int64_t value) {
    bool fits = is_wide(width) ? fits_int32(value) : (value >= INT32_MIN && value <= int64_t{UINT32_MAX});
    if (!fits) {
        char text[96];
        std::snprintf(text, sizeof text, "immediate 0x%" PRIX64 " does not fit a %d-bit operation",
                      static_cast<uint64_t>(value), is_wide(width) ? 64 : 32);
        fail(text);
        return 0;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

void Emitter::mov(Width width, Reg dst, Reg src) { op_rr(0, is_wide(width), {0x89}, number(src), number(dst)); }

void Emitter::mov(Width width, Reg dst, int64_t value) {
    if (!is_wide(width) || (value >= 0 && value <= int64_t{UINT32_MAX})) {
        // The 32-bit form zero-extends, so it also serves every 64-bit value
        // below 2^32.
        int32_t bits = immediate32(Width::w32, value);
        short_opcode(0xB8, number(dst));
        int32(bits);
    } else if (fits_int32(value)) {
        op_rr(0, true, {0xC7}, 0, number(dst));
        int32(static_cast<int32_t>(value));
    } else {
        rex(true, 0, 0, number(dst), false);
        byte(static_cast<uint8_t>(0xB8 + (number(dst) & 7)));
        int64(value);
    }
}

void Emitter::load(Access access, Reg dst, const Mem& src) {
    const AccessEncoding& encoding = access_encodings[static_cast<size_t>(access)];
    op_rm(0, encoding.wide, encoding.opcode, number(dst), src);
}

void Emitter::extend(Access access, Reg dst, Reg src) {
    if (access == Access::u32 || access == Access::u64) {
        mov(access == Access::u64 ? Width::w64 : Width::w32, dst, src);
        return;
    }
    const AccessEncoding& encoding = access_encodings[static_cast<size_t>(access)];
    op_rr(0, encoding.wide, encoding.opcode, number(dst), number(src), is_byte_access(access));
}

void Emitter::store(StoreSize size, const Mem& dst, Reg src) {
    switch (size) {
    case StoreSize::b8: op_rm(0, false, {0x88}, number(src), dst, true); break;
    case StoreSize::b16: op_rm(0x66, false, {0x89}, number(src), dst); break;
    case StoreSize::b32: op_rm(0, false, {0x89}, number(src), dst); break;
    case StoreSize::b64: op_rm(0, true, {0x89}, number(src), dst); break;
    }
}

void Emitter::lea(Reg dst, const Mem& address) { op_rm(0, true, {0x8D}, number(dst), address); }

void Emitter::alu(AluOp op, Width width, Reg dst, Reg src) {
    op_rr(0, is_wide(width), {static_cast<uint8_t>(number(op) << 3 | 1)}, number(src), number(dst));
}

void Emitter::alu(AluOp op, Width width, Reg dst, int64_t value) {
    int32_t imm = immediate32(width, value);
    if (fits_int8(imm)) {
        op_rr(0, is_wide(width), {0x83}, number(op), number(dst));
        byte(static_cast<uint8_t>(imm));
        return;
    }
    if (dst == Reg::rax) {
        rex(is_wide(width), 0, 0, 0, false);
        byte(static_cast<uint8_t>(number(op) << 3 | 5));
    } else {
        op_rr(0, is_wide(width), {0x81}, number(op), number(dst));
    }
    int32(imm);
}

void Emitter::alu(AluOp op, Width width, Reg dst, const Mem& src) {
    op_rm(0, is_wide(width), {static_cast<uint8_t>(number(op) << 3 | 3)}, number(dst), src);
}

void Emitter::test(Width width, Reg a, Reg b) { op_rr(0, is_wide(width), {0x85}, number(b), number(a)); }

void Emitter::test(Width width, Reg a, int64_t value) {
    int32_t imm = immediate32(width, value);
    if (a == Reg::rax) {
        rex(is_wide(width), 0, 0, 0, false);
        byte(0xA9);
    } else {
        op_rr(0, is_wide(width), {0xF7}, 0, number(a));
    }
    int32(imm);
}

void Emitter::group_f7(unsigned operation, Width width, Reg reg) {
    op_rr(0, is_wide(width), {0xF7}, operation, number(reg));
}

void Emitter::bitwise_not(Width width, Reg reg) { group_f7(2, width, reg); }
void Emitter::negate(Width width, Reg reg) { group_f7(3, width, reg); }
void Emitter::multiply_wide(bool is_signed, Width width, Reg factor) { group_f7(is_signed ? 5 : 4, width, factor); }
void Emitter::divide(bool is_signed, Width width, Reg divisor) { group_f7(is_signed ? 7 : 6, width, divisor); }

void Emitter::sign_extend_rax_into_rdx(Width width) {
    rex(is_wide(width), 0, 0, 0, false);
    byte(0x99);
}

void Emitter::multiply(Width width, Reg dst, Reg src) {
    op_rr(0, is_wide(width), {0x0F, 0xAF}, number(dst), number(src));
}

void Emitter::shift(ShiftOp op, Width width, Reg reg, uint8_t count) {
    if (count == 1) {
        op_rr(0, is_wide(width), {0xD1}, number(op), number(reg));
        return;
    }
    op_rr(0, is_wide(width), {0xC1}, number(op), number(reg));
    byte(count);
}

void Emitter::shift_by_cl(ShiftOp op, Width width, Reg reg) {
    op_rr(0, is_wide(width), {0xD3}, number(op), number(reg));
}

void Emitter::set_on_condition(Condition condition, Reg dst) {
    op_rr(0, false, {0x0F, static_cast<uint8_t>(0x90 + number(condition))}, 0, number(dst), true);
    extend(Access::u8, dst, dst);
}

void Emitter::conditional_move(Condition condition, Width width, Reg dst, Reg src) {
    op_rr(0, is_wide(width), {0x0F, static_cast<uint8_t>(0x40 + number(condition))}, number(dst), number(src));
}

} // namespace x86emitter
