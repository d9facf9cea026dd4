// The live generator's data operations: integer and float arithmetic, loads
// and stores (the unaligned forms too), conversions, compares, multiply and
// divide, register moves, relocated address halves and the runtime-service
// calls. An operation it cannot translate fails the whole batch.
#include <fmt/format.h>

#include <cfenv>
#include <cmath>

#include "live_generator_registers.h"
#include "oslayer/errors.h"
#include "recompiler/live_generator.h"

namespace Recompiler {

using namespace x86emitter;
using namespace live_registers;
using mipsdecoder::InstrId;

namespace {

template <typename Function>
const void* host_address(Function* function) {
    return reinterpret_cast<const void*>(function);
}

bool is_gpr(OperandKind kind) {
    return kind == OperandKind::rd || kind == OperandKind::rs || kind == OperandKind::rt;
}

int gpr_number(OperandKind kind, const InstrContext& ctx) {
    switch (kind) {
    case OperandKind::rd: return ctx.rd;
    case OperandKind::rs: return ctx.rs;
    default: return ctx.rt;
    }
}

bool is_word_view(OperandKind kind) {
    return kind == OperandKind::fd_u32l || kind == OperandKind::fs_u32l || kind == OperandKind::ft_u32l;
}

bool is_high_word_view(OperandKind kind) {
    return kind == OperandKind::fd_u32h || kind == OperandKind::fs_u32h || kind == OperandKind::ft_u32h;
}

bool is_float_view(OperandKind kind) { return kind >= OperandKind::fd && kind <= OperandKind::ft_double; }

bool is_immediate(OperandKind kind) { return kind == OperandKind::imm_u16 || kind == OperandKind::imm_s16; }

bool is_load(BinaryOpKind kind) { return kind >= BinaryOpKind::ld && kind <= BinaryOpKind::lwr; }

// The FPU register an FPU operand names.
int fpr_number(OperandKind kind, const InstrContext& ctx) {
    switch (kind) {
    case OperandKind::fd:
    case OperandKind::fd_double:
    case OperandKind::fd_u32l:
    case OperandKind::fd_u32h:
    case OperandKind::fd_u64: return ctx.fd;
    case OperandKind::fs:
    case OperandKind::fs_double:
    case OperandKind::fs_u32l:
    case OperandKind::fs_u32h:
    case OperandKind::fs_u64: return ctx.fs;
    default: return ctx.ft;
    }
}

bool is_fpu_cell(OperandKind kind) {
    return kind == OperandKind::fd_u64 || kind == OperandKind::fs_u64 || kind == OperandKind::ft_u64 ||
           is_float_view(kind);
}

// The MIPS rounding-mode field of the FPU control register, in the host's
// rounding modes.
constexpr int rounding_modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};

int32_t read_rounding_mode() {
    const int mode = fegetround();
    for (int32_t field = 0; field < 4; field++) {
        if (rounding_modes[field] == mode) {
            return field;
        }
    }
    return 0;
}

void write_rounding_mode(uint32_t value) { fesetround(rounding_modes[value & 3]); }

// The host functions behind the float operations, each with one fixed
// argument and result type so that generated code passes the argument in
// xmm0 and finds the result in xmm0 or rax. lrint and its companions round in
// the thread's current mode, lround and llround half away from zero.
float sqrt_single(float value) { return sqrtf(value); }
double sqrt_double(double value) { return sqrt(value); }
int32_t rint_word_single(float value) { return static_cast<int32_t>(lrintf(value)); }
int32_t rint_word_double(double value) { return static_cast<int32_t>(lrint(value)); }
int64_t rint_long_single(float value) { return llrintf(value); }
int64_t rint_long_double(double value) { return llrint(value); }
int32_t round_word_single(float value) { return static_cast<int32_t>(lroundf(value)); }
int32_t round_word_double(double value) { return static_cast<int32_t>(lround(value)); }
int64_t round_long_single(float value) { return llroundf(value); }
int64_t round_long_double(double value) { return llround(value); }
float ceil_single(float value) { return ceilf(value); }
double ceil_double(double value) { return ceil(value); }
float floor_single(float value) { return floorf(value); }
double floor_double(double value) { return floor(value); }

bool is_unaligned_load(BinaryOpKind kind) { return kind >= BinaryOpKind::ldl && kind <= BinaryOpKind::lwr; }

bool is_shift(BinaryOpKind kind) {
    switch (kind) {
    case BinaryOpKind::sll32:
    case BinaryOpKind::srl32:
    case BinaryOpKind::sra32:
    case BinaryOpKind::sll64:
    case BinaryOpKind::srl64:
    case BinaryOpKind::sra64: return true;
    default: return false;
    }
}

// The operations whose operands may change places.
bool is_symmetric(BinaryOpKind kind) {
    switch (kind) {
    case BinaryOpKind::add32:
    case BinaryOpKind::add64:
    case BinaryOpKind::and64:
    case BinaryOpKind::or64:
    case BinaryOpKind::xor64:
    case BinaryOpKind::nor64:
    case BinaryOpKind::equal:
    case BinaryOpKind::not_equal: return true;
    default: return false;
    }
}

bool is_double_view(OperandKind kind) {
    return kind == OperandKind::fd_double || kind == OperandKind::fs_double || kind == OperandKind::ft_double;
}

bool is_single_view(OperandKind kind) {
    return kind == OperandKind::fd || kind == OperandKind::fs || kind == OperandKind::ft;
}

[[noreturn]] void syscall_without_handler(uint32_t instr_vram) {
    oslayer::fatal_error(fmt::format("Encountered syscall at original vram 0x{:08X}, which has no handler", instr_vram),
                         __FILE__, __LINE__, __func__);
}

} // namespace

std::optional<Reg> LiveGenerator::operand_home(OperandKind kind, const InstrContext& ctx) const {
    if (!is_gpr(kind)) {
        return std::nullopt;
    }
    const int reg = gpr_number(kind, ctx);
    return reg == 0 ? std::nullopt : home_of(reg);
}

std::optional<int64_t> LiveGenerator::immediate_operand(OperandKind kind, const InstrContext& ctx) const {
    switch (kind) {
    case OperandKind::imm_u16: return ctx.imm16;
    case OperandKind::imm_s16: return static_cast<int16_t>(ctx.imm16);
    case OperandKind::sa: return ctx.sa;
    case OperandKind::sa32: return ctx.sa + 32;
    case OperandKind::zero: return 0;
    default: break;
    }
    if (is_gpr(kind) && gpr_number(kind, ctx) == 0) {
        return 0;
    }
    return std::nullopt;
}

void LiveGenerator::load_gpr(Reg dst, int reg) {
    if (reg == 0) {
        emitter_->mov(Width::w32, dst, 0);
    } else if (const std::optional<Reg> home = home_of(reg)) {
        emitter_->mov(Width::w64, dst, *home);
    } else {
        emitter_->load(Access::u64, dst, Mem(context_register, gpr_offset(reg)));
    }
}

void LiveGenerator::store_gpr(int reg, Reg src) {
    if (reg == 0) {
        return;
    }
    if (const std::optional<Reg> home = home_of(reg)) {
        if (!homes_.written[reg]) {
            // The plan would not write it back: a planning fault, never
            // code that loses a result.
            errored_ = true;
        }
        emitter_->mov(Width::w64, *home, src);
    } else {
        emitter_->store(StoreSize::b64, Mem(context_register, gpr_offset(reg)), src);
    }
}

// The word view of odd FPU register n follows the FR mode through f_odd;
// rdx carries that pointer, so dst and src are never rdx.
bool LiveGenerator::load_operand(Reg dst, OperandKind kind, const InstrContext& ctx) {
    if (is_gpr(kind)) {
        load_gpr(dst, gpr_number(kind, ctx));
        return true;
    }
    if (is_word_view(kind)) {
        const int reg = fpr_number(kind, ctx);
        if (reg % 2 == 0) {
            emitter_->load(Access::u32, dst, Mem(context_register, fpr_offset(reg)));
        } else {
            // rdx is free while an operand is read.
            emitter_->load(Access::u64, Reg::rdx, Mem(context_register, f_odd_offset));
            emitter_->load(Access::u32, dst, Mem(Reg::rdx, 8 * (reg - 1)));
        }
        return true;
    }
    if (kind == OperandKind::fd_u64 || kind == OperandKind::fs_u64 || kind == OperandKind::ft_u64) {
        emitter_->load(Access::u64, dst, Mem(context_register, fpr_offset(fpr_number(kind, ctx))));
        return true;
    }
    switch (kind) {
    case OperandKind::imm_u16: emitter_->mov(Width::w64, dst, ctx.imm16); return true;
    case OperandKind::imm_s16: emitter_->mov(Width::w64, dst, static_cast<int16_t>(ctx.imm16)); return true;
    case OperandKind::sa: emitter_->mov(Width::w64, dst, ctx.sa); return true;
    case OperandKind::sa32: emitter_->mov(Width::w64, dst, ctx.sa + 32); return true;
    case OperandKind::cop1_cs: emitter_->load(Access::u64, dst, Mem(Reg::rsp, condition_slot)); return true;
    case OperandKind::hi:
    case OperandKind::lo:
        if (product_left_at_ == emitter_->bytes().size() && (product_halves_ & (kind == OperandKind::hi ? 1 : 2)) != 0) {
            emitter_->mov(Width::w64, dst, kind == OperandKind::hi ? Reg::rax : Reg::rcx);
        } else {
            emitter_->load(Access::u64, dst, Mem(Reg::rsp, kind == OperandKind::hi ? hi_slot : lo_slot));
        }
        return true;
    case OperandKind::zero: emitter_->mov(Width::w32, dst, 0); return true;
    default: return false; // float views and the high-word views
    }
}

bool LiveGenerator::store_operand(OperandKind kind, const InstrContext& ctx, Reg src) {
    if (is_gpr(kind)) {
        store_gpr(gpr_number(kind, ctx), src);
        return true;
    }
    if (is_word_view(kind)) {
        const int reg = fpr_number(kind, ctx);
        if (reg % 2 == 0) {
            emitter_->store(StoreSize::b32, Mem(context_register, fpr_offset(reg)), src);
        } else {
            emitter_->load(Access::u64, Reg::rdx, Mem(context_register, f_odd_offset));
            emitter_->store(StoreSize::b32, Mem(Reg::rdx, 8 * (reg - 1)), src);
        }
        return true;
    }
    if (kind == OperandKind::fd_u64 || kind == OperandKind::fs_u64 || kind == OperandKind::ft_u64) {
        emitter_->store(StoreSize::b64, Mem(context_register, fpr_offset(fpr_number(kind, ctx))), src);
        return true;
    }
    switch (kind) {
    case OperandKind::cop1_cs: emitter_->store(StoreSize::b64, Mem(Reg::rsp, condition_slot), src); return true;
    case OperandKind::hi: emitter_->store(StoreSize::b64, Mem(Reg::rsp, hi_slot), src); return true;
    case OperandKind::lo: emitter_->store(StoreSize::b64, Mem(Reg::rsp, lo_slot), src); return true;
    default: return false;
    }
}

// The halves of the relocation target's run-time address: the section's
// current address (read when the code runs) plus the target's offset. The low
// half is sign-extended from 16 bits; the high half is the one that, with the
// low half added, gives the address back, sign-extended from 32 bits.
void LiveGenerator::load_relocated_half(Reg dst, const InstrContext& ctx, bool high) {
    int32_t* addresses = ctx.reloc_as_reference ? inputs_.reference_section_addresses : inputs_.local_section_addresses;
    emitter_->mov(Width::w64, dst, reinterpret_cast<int64_t>(addresses + ctx.reloc_section));
    emitter_->load(Access::u32, dst, Mem(dst));
    const uint32_t addend = ctx.reloc_target_offset + (high ? 0x8000u : 0u);
    if (addend != 0) {
        emitter_->alu(AluOp::add, Width::w32, dst, static_cast<int64_t>(addend));
    }
    if (high) {
        emitter_->alu(AluOp::bit_and, Width::w32, dst, int64_t{0xFFFF0000});
        emitter_->extend(Access::s32, dst, dst);
    } else {
        emitter_->extend(Access::s16, dst, dst);
    }
}

// The address as the guest computes it, base plus offset, taken as the
// 32-bit guest address it is: sign-extended from 32 bits, so that whatever a
// register holds, memory_base plus it stays inside the guest reservation.
void LiveGenerator::guest_address(Reg address, Reg base, Reg offset) {
    emitter_->mov(Width::w32, address, base);
    emitter_->alu(AluOp::add, Width::w32, address, offset);
    emitter_->extend(Access::s32, address, address);
}

// The same from a base register and a constant offset.
void LiveGenerator::guest_address(Reg address, Reg base, int32_t offset) {
    if (offset == 0) {
        emitter_->extend(Access::s32, address, base);
        return;
    }
    emitter_->lea(address, Mem(base, offset));
    emitter_->extend(Access::s32, address, address);
}

// dst = the loaded value, from the guest address in rdx.
bool LiveGenerator::emit_load(BinaryOpKind kind, Reg dst) {
    const Mem at(memory_base, Reg::rdx, Scale::x1);
    switch (kind) {
    case BinaryOpKind::ld:
        // The guest's high word sits at the lower address.
        emitter_->load(Access::u64, dst, at);
        emitter_->shift(ShiftOp::rol, Width::w64, dst, 32);
        return true;
    case BinaryOpKind::lw: emitter_->load(Access::s32, dst, at); return true;
    case BinaryOpKind::lwu: emitter_->load(Access::u32, dst, at); return true;
    case BinaryOpKind::lh:
    case BinaryOpKind::lhu:
        emitter_->alu(AluOp::bit_xor, Width::w64, Reg::rdx, 2);
        emitter_->load(kind == BinaryOpKind::lh ? Access::s16 : Access::u16, dst, at);
        return true;
    case BinaryOpKind::lb:
    case BinaryOpKind::lbu:
        emitter_->alu(AluOp::bit_xor, Width::w64, Reg::rdx, 3);
        emitter_->load(kind == BinaryOpKind::lb ? Access::s8 : Access::u8, dst, at);
        return true;
    default: return false;
    }
}

// For the unaligned forms, from the guest address in rdx: cl = the shift, 8
// times the address's offset in its unit, counted from the unit's other end
// for the right forms; rdx = the unit's aligned address. Returns the unit.
Mem LiveGenerator::unaligned_unit(int64_t unit_mask, bool is_right) {
    emitter_->mov(Width::w32, Reg::rcx, Reg::rdx);
    emitter_->alu(AluOp::bit_and, Width::w32, Reg::rcx, unit_mask);
    if (is_right) {
        emitter_->alu(AluOp::bit_xor, Width::w32, Reg::rcx, unit_mask);
    }
    emitter_->shift(ShiftOp::shl, Width::w32, Reg::rcx, 3);
    emitter_->alu(AluOp::bit_and, Width::w64, Reg::rdx, -(unit_mask + 1));
    return Mem(memory_base, Reg::rdx, Scale::x1);
}

// The unaligned loads merge part of the aligned unit around the address into
// the old value of the destination: rax = the merged value, from the base in
// rax, the offset in rcx and the old destination in rdi.
void LiveGenerator::emit_unaligned_load(BinaryOpKind kind, Reg dst) {
    const bool is_word = kind == BinaryOpKind::lwl || kind == BinaryOpKind::lwr;
    const bool is_right = kind == BinaryOpKind::lwr || kind == BinaryOpKind::ldr;
    const int64_t unit_mask = is_word ? 3 : 7;
    guest_address(Reg::rdx, Reg::rax, Reg::rcx);
    const Mem unit = unaligned_unit(unit_mask, is_right);
    if (is_word) {
        emitter_->load(Access::s32, dst, unit);
        emitter_->mov(Width::w32, Reg::rsi, int64_t{0xFFFFFFFF});
        if (is_right) {
            // The word, sign-extended, moves right as 64 bits; the mask stays
            // a 32-bit one, sign-extended, so that a whole word (shift 0)
            // replaces all 64 bits.
            emitter_->shift_by_cl(ShiftOp::shr, Width::w64, dst);
            emitter_->shift_by_cl(ShiftOp::shr, Width::w32, Reg::rsi);
        } else {
            emitter_->shift_by_cl(ShiftOp::shl, Width::w32, dst);
            emitter_->extend(Access::s32, dst, dst);
            emitter_->shift_by_cl(ShiftOp::shl, Width::w32, Reg::rsi);
        }
        emitter_->extend(Access::s32, Reg::rsi, Reg::rsi);
    } else {
        emitter_->load(Access::u64, dst, unit);
        emitter_->shift(ShiftOp::rol, Width::w64, dst, 32);
        emitter_->mov(Width::w64, Reg::rsi, -1);
        const ShiftOp direction = is_right ? ShiftOp::shr : ShiftOp::shl;
        emitter_->shift_by_cl(direction, Width::w64, dst);
        emitter_->shift_by_cl(direction, Width::w64, Reg::rsi);
    }
    emitter_->alu(AluOp::bit_and, Width::w64, dst, Reg::rsi);
    emitter_->bitwise_not(Width::w64, Reg::rsi);
    emitter_->alu(AluOp::bit_and, Width::w64, Reg::rdi, Reg::rsi);
    emitter_->alu(AluOp::bit_or, Width::w64, dst, Reg::rdi);
}

// The unaligned stores rewrite the whole aligned unit around the address with
// part of the value merged in: the address in rdx, the value in rsi.
void LiveGenerator::emit_unaligned_store(StoreKind kind) {
    const bool is_word = kind == StoreKind::swl || kind == StoreKind::swr;
    const bool is_right = kind == StoreKind::swr || kind == StoreKind::sdr;
    const int64_t unit_mask = is_word ? 3 : 7;
    const Mem unit = unaligned_unit(unit_mask, is_right);
    // The left forms move the value right, the right forms left.
    const ShiftOp direction = is_right ? ShiftOp::shl : ShiftOp::shr;
    const Width width = is_word ? Width::w32 : Width::w64;
    if (is_word) {
        emitter_->load(Access::u32, Reg::rax, unit);
        emitter_->mov(Width::w32, Reg::rdi, int64_t{0xFFFFFFFF});
    } else {
        emitter_->load(Access::u64, Reg::rax, unit);
        emitter_->shift(ShiftOp::rol, Width::w64, Reg::rax, 32);
        emitter_->mov(Width::w64, Reg::rdi, -1);
    }
    emitter_->shift_by_cl(direction, width, Reg::rdi);
    emitter_->shift_by_cl(direction, width, Reg::rsi);
    emitter_->alu(AluOp::bit_and, width, Reg::rsi, Reg::rdi);
    emitter_->bitwise_not(width, Reg::rdi);
    emitter_->alu(AluOp::bit_and, width, Reg::rax, Reg::rdi);
    emitter_->alu(AluOp::bit_or, width, Reg::rax, Reg::rsi);
    if (is_word) {
        emitter_->store(StoreSize::b32, unit, Reg::rax);
    } else {
        emitter_->shift(ShiftOp::rol, Width::w64, Reg::rax, 32);
        emitter_->store(StoreSize::b64, unit, Reg::rax);
    }
}

// The single views are the low half of the cell, for odd registers too; the
// double views the whole cell.
bool LiveGenerator::load_float(Xmm dst, OperandKind kind, const InstrContext& ctx) {
    if (is_single_view(kind)) {
        emitter_->float_load(FloatSize::f32, dst, Mem(context_register, fpr_offset(fpr_number(kind, ctx))));
        return true;
    }
    if (is_double_view(kind)) {
        emitter_->float_load(FloatSize::f64, dst, Mem(context_register, fpr_offset(fpr_number(kind, ctx))));
        return true;
    }
    return false;
}

bool LiveGenerator::store_float(OperandKind kind, const InstrContext& ctx, Xmm src) {
    if (is_single_view(kind)) {
        emitter_->float_store(FloatSize::f32, Mem(context_register, fpr_offset(fpr_number(kind, ctx))), src);
        return true;
    }
    if (is_double_view(kind)) {
        emitter_->float_store(FloatSize::f64, Mem(context_register, fpr_offset(fpr_number(kind, ctx))), src);
        return true;
    }
    return false;
}

// Float arithmetic and compares: xmm0 op xmm1. A compare gives 0 or 1 and is
// false whenever an operand is NaN.
bool LiveGenerator::emit_float_binary(const BinaryOp& op, const InstrContext& ctx) {
    struct Arithmetic {
        BinaryOpKind kind;
        FloatOp op;
        FloatSize size;
    };
    static constexpr Arithmetic arithmetic[] = {
        {BinaryOpKind::fadd_s, FloatOp::add, FloatSize::f32}, {BinaryOpKind::fadd_d, FloatOp::add, FloatSize::f64},
        {BinaryOpKind::fsub_s, FloatOp::sub, FloatSize::f32}, {BinaryOpKind::fsub_d, FloatOp::sub, FloatSize::f64},
        {BinaryOpKind::fmul_s, FloatOp::mul, FloatSize::f32}, {BinaryOpKind::fmul_d, FloatOp::mul, FloatSize::f64},
        {BinaryOpKind::fdiv_s, FloatOp::div, FloatSize::f32}, {BinaryOpKind::fdiv_d, FloatOp::div, FloatSize::f64},
    };
    if (!load_float(Xmm::xmm0, op.operands.operands[0], ctx) || !load_float(Xmm::xmm1, op.operands.operands[1], ctx)) {
        return false;
    }
    for (const Arithmetic& entry : arithmetic) {
        if (entry.kind == op.kind) {
            emitter_->float_op(entry.op, entry.size, Xmm::xmm0, Xmm::xmm1);
            return store_float(op.output, ctx, Xmm::xmm0);
        }
    }
    const bool is_double =
        op.kind == BinaryOpKind::equal_d || op.kind == BinaryOpKind::less_d || op.kind == BinaryOpKind::less_equal_d;
    const FloatSize size = is_double ? FloatSize::f64 : FloatSize::f32;
    switch (op.kind) {
    case BinaryOpKind::equal_s:
    case BinaryOpKind::equal_d:
        // Unordered sets zero too, so equal also needs parity clear.
        emitter_->float_compare(size, Xmm::xmm0, Xmm::xmm1);
        emitter_->set_on_condition(Condition::equal, Reg::rax);
        emitter_->set_on_condition(Condition::not_parity, Reg::rcx);
        emitter_->alu(AluOp::bit_and, Width::w32, Reg::rax, Reg::rcx);
        break;
    case BinaryOpKind::less_s:
    case BinaryOpKind::less_d:
    case BinaryOpKind::less_equal_s:
    case BinaryOpKind::less_equal_d: {
        // a < b as b > a: above and above-or-equal are false when unordered.
        const bool strict = op.kind == BinaryOpKind::less_s || op.kind == BinaryOpKind::less_d;
        emitter_->float_compare(size, Xmm::xmm1, Xmm::xmm0);
        emitter_->set_on_condition(strict ? Condition::above : Condition::above_equal, Reg::rax);
        break;
    }
    default: return false;
    }
    return store_operand(op.output, ctx, Reg::rax);
}

// work = work op value, for the operations that take an immediate; false
// (with nothing emitted) for the others, which take it in a register.
bool LiveGenerator::emit_integer_binary_immediate(BinaryOpKind kind, int64_t value, Reg work) {
    // A shift by 0 leaves the value, and every result here is extended again.
    auto shift = [&](ShiftOp op, Width width, int64_t mask) {
        if ((value & mask) != 0) {
            emitter_->shift(op, width, work, static_cast<uint8_t>(value & mask));
        }
    };
    switch (kind) {
    case BinaryOpKind::add32:
    case BinaryOpKind::sub32:
        if (value != 0) {
            emitter_->alu(kind == BinaryOpKind::add32 ? AluOp::add : AluOp::sub, Width::w32, work, value);
        }
        emitter_->extend(Access::s32, work, work);
        return true;
    case BinaryOpKind::add64:
    case BinaryOpKind::sub64:
    case BinaryOpKind::or64:
    case BinaryOpKind::xor64:
        if (value != 0) {
            const AluOp op = kind == BinaryOpKind::add64   ? AluOp::add
                             : kind == BinaryOpKind::sub64 ? AluOp::sub
                             : kind == BinaryOpKind::or64  ? AluOp::bit_or
                                                           : AluOp::bit_xor;
            emitter_->alu(op, Width::w64, work, value);
        }
        return true;
    case BinaryOpKind::and64: emitter_->alu(AluOp::bit_and, Width::w64, work, value); return true;
    case BinaryOpKind::sll32:
    case BinaryOpKind::srl32:
        shift(kind == BinaryOpKind::sll32 ? ShiftOp::shl : ShiftOp::shr, Width::w32, 31);
        emitter_->extend(Access::s32, work, work);
        return true;
    case BinaryOpKind::sra32:
        shift(ShiftOp::sar, Width::w64, 31);
        emitter_->extend(Access::s32, work, work);
        return true;
    case BinaryOpKind::sll64: shift(ShiftOp::shl, Width::w64, 63); return true;
    case BinaryOpKind::srl64: shift(ShiftOp::shr, Width::w64, 63); return true;
    case BinaryOpKind::sra64: shift(ShiftOp::sar, Width::w64, 63); return true;
    default: return false;
    }
}

// work = work op source; the shifts take their count in rcx (source).
bool LiveGenerator::emit_integer_binary(BinaryOpKind kind, Reg work, Reg source) {
    switch (kind) {
    case BinaryOpKind::add32:
    case BinaryOpKind::sub32:
        emitter_->alu(kind == BinaryOpKind::add32 ? AluOp::add : AluOp::sub, Width::w32, work, source);
        emitter_->extend(Access::s32, work, work);
        return true;
    case BinaryOpKind::add64: emitter_->alu(AluOp::add, Width::w64, work, source); return true;
    case BinaryOpKind::sub64: emitter_->alu(AluOp::sub, Width::w64, work, source); return true;
    case BinaryOpKind::and64: emitter_->alu(AluOp::bit_and, Width::w64, work, source); return true;
    case BinaryOpKind::or64: emitter_->alu(AluOp::bit_or, Width::w64, work, source); return true;
    case BinaryOpKind::xor64: emitter_->alu(AluOp::bit_xor, Width::w64, work, source); return true;
    case BinaryOpKind::nor64:
        emitter_->alu(AluOp::bit_or, Width::w64, work, source);
        emitter_->bitwise_not(Width::w64, work);
        return true;
    // 32-bit shifts by cl take the count modulo 32, 64-bit ones modulo 64.
    case BinaryOpKind::sll32:
    case BinaryOpKind::srl32:
        emitter_->shift_by_cl(kind == BinaryOpKind::sll32 ? ShiftOp::shl : ShiftOp::shr, Width::w32, work);
        emitter_->extend(Access::s32, work, work);
        return true;
    case BinaryOpKind::sra32:
        // The whole 64-bit value is shifted, so an improperly extended
        // register brings its upper bits down, as on the console.
        emitter_->alu(AluOp::bit_and, Width::w32, source, 31);
        emitter_->shift_by_cl(ShiftOp::sar, Width::w64, work);
        emitter_->extend(Access::s32, work, work);
        return true;
    case BinaryOpKind::sll64: emitter_->shift_by_cl(ShiftOp::shl, Width::w64, work); return true;
    case BinaryOpKind::srl64: emitter_->shift_by_cl(ShiftOp::shr, Width::w64, work); return true;
    case BinaryOpKind::sra64: emitter_->shift_by_cl(ShiftOp::sar, Width::w64, work); return true;
    default: return false; // always_true and kinds past the table
    }
}

void LiveGenerator::emit_binary_op(const BinaryOp& op, const InstrContext& ctx) {
    if (is_gpr(op.output) && gpr_number(op.output, ctx) == 0) {
        return;
    }
    const OperandKind a = op.operands.operands[0];
    const OperandKind b = op.operands.operands[1];
    const UnaryOpKind a_conversion = op.operands.operand_ops[0];
    const UnaryOpKind b_conversion = op.operands.operand_ops[1];
    const bool conversions_ok =
        (a_conversion == UnaryOpKind::none || a_conversion == UnaryOpKind::to_u32 ||
         a_conversion == UnaryOpKind::to_s64 || a_conversion == UnaryOpKind::to_u64) &&
        (b_conversion == UnaryOpKind::none || b_conversion == UnaryOpKind::to_s64 ||
         b_conversion == UnaryOpKind::to_u64 || b_conversion == UnaryOpKind::mask5 ||
         b_conversion == UnaryOpKind::mask6);
    if (is_word_view(a) || is_word_view(b) || (is_word_view(op.output) && op.kind != BinaryOpKind::lw) ||
        !conversions_ok) {
        errored_ = true;
        return;
    }
    bool relocated = false;
    if (ctx.reloc_type == reloc_mips_lo16) {
        const bool relocatable_kind =
            op.kind == BinaryOpKind::add32 || op.kind == BinaryOpKind::add64 || is_load(op.kind);
        if (!relocatable_kind || !is_immediate(b)) {
            errored_ = true;
            return;
        }
        relocated = true;
    } else if (ctx.reloc_type != 0) {
        errored_ = true;
        return;
    }

    if (op.kind == BinaryOpKind::always_false) {
        // The compares that never hold (c.f, c.un and their kin) read nothing.
        emitter_->mov(Width::w32, Reg::rax, 0);
        if (!store_operand(op.output, ctx, Reg::rax)) {
            errored_ = true;
        }
        return;
    }
    const bool is_float_kind = (op.kind >= BinaryOpKind::fadd_s && op.kind <= BinaryOpKind::fdiv_d) ||
                               (op.kind >= BinaryOpKind::equal_s && op.kind <= BinaryOpKind::less_equal_d);
    if (is_float_kind) {
        if (!emit_float_binary(op, ctx)) {
            errored_ = true;
        }
        return;
    }
    const std::optional<int64_t> constant = relocated ? std::nullopt : immediate_operand(b, ctx);
    const bool has_immediate = constant.has_value();
    const int64_t immediate = constant.value_or(0);
    if (is_load(op.kind) && !is_unaligned_load(op.kind)) {
        // The address straight from the base's home where it has one.
        Reg base = Reg::rax;
        if (const std::optional<Reg> home = operand_home(a, ctx)) {
            base = *home;
        } else if (!load_operand(Reg::rax, a, ctx)) {
            errored_ = true;
            return;
        }
        if (has_immediate) {
            guest_address(Reg::rdx, base, static_cast<int32_t>(immediate));
        } else {
            if (relocated) {
                load_relocated_half(Reg::rcx, ctx, false);
            } else if (!load_operand(Reg::rcx, b, ctx)) {
                errored_ = true;
                return;
            }
            guest_address(Reg::rdx, base, Reg::rcx);
        }
        const Reg result = result_register(op.output, ctx);
        if (!emit_load(op.kind, result) || !store_result(op.output, ctx, result)) {
            errored_ = true;
        }
        return;
    }
    if (is_unaligned_load(op.kind)) {
        emit_unaligned_load_op(op, ctx, relocated);
        return;
    }

    // The result is formed in the output's home where it has one, else in
    // rax; the second operand is used from its home or read into rcx (a
    // shift count always goes to rcx, its copy masked there).
    const bool is_signed = a_conversion == UnaryOpKind::to_s64;
    const std::optional<Reg> a_home = operand_home(a, ctx);
    const std::optional<Reg> b_home = operand_home(b, ctx);
    Reg work = result_register(op.output, ctx);
    if (const std::optional<int64_t> folded = has_immediate ? fold_constants(op.kind, a, immediate, ctx) : std::nullopt) {
        emitter_->mov(Width::w64, work, *folded);
        if (!store_result(op.output, ctx, work)) {
            errored_ = true;
        }
        return;
    }
    if (const std::optional<Condition> condition = comparison_condition(op.kind, is_signed); condition && !relocated) {
        // The flags come from the operands where they live; the result is
        // set after them, so it may take the place of either.
        Reg left = Reg::rax;
        if (a_home) {
            left = *a_home;
        } else if (!load_operand(Reg::rax, a, ctx)) {
            errored_ = true;
            return;
        }
        if (has_immediate) {
            emitter_->alu(AluOp::cmp, Width::w64, left, immediate);
        } else if (b_home) {
            emitter_->alu(AluOp::cmp, Width::w64, left, *b_home);
        } else if (load_operand(Reg::rcx, b, ctx)) {
            emitter_->alu(AluOp::cmp, Width::w64, left, Reg::rcx);
        } else {
            errored_ = true;
            return;
        }
        emitter_->set_on_condition(*condition, work);
        if (!store_result(op.output, ctx, work)) {
            errored_ = true;
        }
        return;
    }
    Reg source = Reg::rcx;
    bool a_in_work = false;
    if (has_immediate) {
        if (!load_into(work, a, ctx)) {
            errored_ = true;
            return;
        }
        if (emit_integer_binary_immediate(op.kind, immediate, work)) {
            if (!store_result(op.output, ctx, work)) {
                errored_ = true;
            }
            return;
        }
        a_in_work = true;
        if (!load_operand(Reg::rcx, b, ctx)) {
            errored_ = true;
            return;
        }
    } else if (relocated) {
        // The low half of the relocated address, sign-extended, in place of
        // the immediate.
        load_relocated_half(Reg::rcx, ctx, false);
    } else if (b_home && !is_shift(op.kind)) {
        source = *b_home;
        if (source == work && a_home != work) {
            // The output is the second operand: forming a in its home would
            // lose it. The symmetric operations take the operands the other
            // way round; the others work in rax.
            if (is_symmetric(op.kind)) {
                a_in_work = true;
                if (a_home) {
                    source = *a_home;
                } else if (load_operand(Reg::rcx, a, ctx)) {
                    source = Reg::rcx;
                } else {
                    errored_ = true;
                    return;
                }
            } else {
                work = Reg::rax;
            }
        }
    } else if (!load_operand(Reg::rcx, b, ctx)) {
        errored_ = true;
        return;
    }
    if (!a_in_work && !load_into(work, a, ctx)) {
        errored_ = true;
        return;
    }
    if (!emit_integer_binary(op.kind, work, source) || !store_result(op.output, ctx, work)) {
        errored_ = true;
    }
}

// lwl, lwr, ldl and ldr merge into the old destination: they take rsi and rdi
// from their guest registers for the time they run.
void LiveGenerator::emit_unaligned_load_op(const BinaryOp& op, const InstrContext& ctx, bool relocated) {
    borrow({Reg::rsi, Reg::rdi});
    bool done = load_operand(Reg::rdi, op.output, ctx) && load_operand(Reg::rax, op.operands.operands[0], ctx);
    if (done && relocated) {
        load_relocated_half(Reg::rcx, ctx, false);
    } else if (done) {
        done = load_operand(Reg::rcx, op.operands.operands[1], ctx);
    }
    if (done) {
        emit_unaligned_load(op.kind, Reg::rax);
        done = store_operand(op.output, ctx, Reg::rax);
    }
    give_back();
    if (!done) {
        errored_ = true;
    }
}

// The result of an operation on two constants (register 0 and an immediate:
// li and its kin), for the operations folded here.
std::optional<int64_t> LiveGenerator::fold_constants(BinaryOpKind kind, OperandKind a, int64_t b,
                                                     const InstrContext& ctx) const {
    const std::optional<int64_t> constant = immediate_operand(a, ctx);
    if (!constant) {
        return std::nullopt;
    }
    const int64_t value = *constant;
    switch (kind) {
    case BinaryOpKind::add32:
        return static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(b)));
    case BinaryOpKind::add64: return static_cast<int64_t>(static_cast<uint64_t>(value) + static_cast<uint64_t>(b));
    case BinaryOpKind::or64: return value | b;
    case BinaryOpKind::xor64: return value ^ b;
    case BinaryOpKind::and64: return value & b;
    default: return std::nullopt;
    }
}

Reg LiveGenerator::result_register(OperandKind kind, const InstrContext& ctx) const {
    return operand_home(kind, ctx).value_or(Reg::rax);
}

bool LiveGenerator::store_result(OperandKind kind, const InstrContext& ctx, Reg result) {
    if (result == Reg::rax) {
        return store_operand(kind, ctx, Reg::rax);
    }
    if (!homes_.written[static_cast<size_t>(gpr_number(kind, ctx))]) {
        // The plan would not write it back: a planning fault, never code
        // that loses a result.
        errored_ = true;
    }
    return true;
}

bool LiveGenerator::load_into(Reg dst, OperandKind kind, const InstrContext& ctx) {
    if (const std::optional<Reg> home = operand_home(kind, ctx)) {
        if (*home != dst) {
            emitter_->mov(Width::w64, dst, *home);
        }
        return true;
    }
    return load_operand(dst, kind, ctx);
}

void LiveGenerator::emit_unary_op(const UnaryOp& op, const InstrContext& ctx) {
    if (is_gpr(op.output) && gpr_number(op.output, ctx) == 0) {
        return;
    }
    if ((is_word_view(op.output) && is_word_view(op.input)) || is_high_word_view(op.output) ||
        is_high_word_view(op.input)) {
        errored_ = true;
        return;
    }
    if (ctx.reloc_type != 0) {
        if (op.kind != UnaryOpKind::lui || op.input != OperandKind::imm_u16 || ctx.reloc_type != reloc_mips_hi16) {
            errored_ = true;
            return;
        }
        // The high half that, with the matching sign-extended low half added,
        // gives the relocated address back.
        const Reg result = result_register(op.output, ctx);
        load_relocated_half(result, ctx, true);
        if (!store_result(op.output, ctx, result)) {
            errored_ = true;
        }
        return;
    }

    switch (op.kind) {
    case UnaryOpKind::none:
        if (is_float_view(op.output)) {
            // mov.d copies the whole cell, mov.s only the single in its low
            // half: with FR clear the upper half is the odd register above.
            if (!is_fpu_cell(op.input)) {
                errored_ = true;
                return;
            }
            const bool single = is_single_view(op.output);
            emitter_->load(single ? Access::u32 : Access::u64, Reg::rax,
                           Mem(context_register, fpr_offset(fpr_number(op.input, ctx))));
            emitter_->store(single ? StoreSize::b32 : StoreSize::b64,
                            Mem(context_register, fpr_offset(fpr_number(op.output, ctx))), Reg::rax);
            return;
        }
        if (const std::optional<Reg> home = operand_home(op.input, ctx); home && !operand_home(op.output, ctx)) {
            // A register with a home moved to one without.
            if (!store_operand(op.output, ctx, *home)) {
                errored_ = true;
            }
            return;
        }
        if (const Reg result = result_register(op.output, ctx);
            !load_into(result, op.input, ctx) || !store_result(op.output, ctx, result)) {
            errored_ = true;
        }
        return;
    case UnaryOpKind::to_s32:
    case UnaryOpKind::to_int32:
        if (const Reg result = result_register(op.output, ctx); !load_into(result, op.input, ctx)) {
            errored_ = true;
        } else {
            emitter_->extend(Access::s32, result, result);
            if (!store_result(op.output, ctx, result)) {
                errored_ = true;
            }
        }
        return;
    case UnaryOpKind::lui: {
        if (!is_immediate(op.input)) {
            errored_ = true;
            return;
        }
        const Reg result = result_register(op.output, ctx);
        emitter_->mov(Width::w64, result, static_cast<int32_t>(static_cast<uint32_t>(ctx.imm16) << 16));
        if (!store_result(op.output, ctx, result)) {
            errored_ = true;
        }
        return;
    }
    case UnaryOpKind::to_u32:
    case UnaryOpKind::to_s64:
    case UnaryOpKind::to_u64:
    case UnaryOpKind::mask5:
    case UnaryOpKind::mask6:
        // Operand conversions are never operations of their own.
        errored_ = true;
        return;
    default:
        if (!emit_float_unary(op, ctx)) {
            errored_ = true;
        }
        return;
    }
}

bool LiveGenerator::emit_float_unary(const UnaryOp& op, const InstrContext& ctx) {
    using K = UnaryOpKind;
    // A host function of the input in xmm0.
    auto call_host = [&](const void* function) {
        if (!load_float(Xmm::xmm0, op.input, ctx)) {
            return false;
        }
        before_call();
        emitter_->call_absolute(function);
        after_call();
        return true;
    };
    // A 32-bit integer result is sign-extended; the stores of the word views
    // keep 32 bits of it anyway.
    auto store_word = [&]() {
        emitter_->extend(Access::s32, Reg::rax, Reg::rax);
        return store_operand(op.output, ctx, Reg::rax);
    };
    switch (op.kind) {
    case K::neg_s:
    case K::neg_d:
    case K::abs_s:
    case K::abs_d: {
        const bool is_double = op.kind == K::neg_d || op.kind == K::abs_d;
        const bool is_neg = op.kind == K::neg_s || op.kind == K::neg_d;
        if (!load_float(Xmm::xmm0, op.input, ctx)) {
            return false;
        }
        // The sign bit alone flips or clears, NaN payloads included.
        const uint64_t sign = is_double ? uint64_t{1} << 63 : uint64_t{1} << 31;
        const uint64_t mask = is_neg ? sign : (is_double ? ~sign : sign - 1);
        emitter_->mov(Width::w64, Reg::rax, static_cast<int64_t>(mask));
        emitter_->move_to_float(is_double ? Width::w64 : Width::w32, Xmm::xmm1, Reg::rax);
        emitter_->float_bitwise(is_neg ? FloatBitOp::bit_xor : FloatBitOp::bit_and, Xmm::xmm0, Xmm::xmm1);
        return store_float(op.output, ctx, Xmm::xmm0);
    }
    case K::sqrt_s: return call_host(host_address(&sqrt_single)) && store_float(op.output, ctx, Xmm::xmm0);
    case K::sqrt_d: return call_host(host_address(&sqrt_double)) && store_float(op.output, ctx, Xmm::xmm0);
    case K::cvt_s_w:
    case K::cvt_d_w:
    case K::cvt_s_l:
    case K::cvt_d_l: {
        const bool from_long = op.kind == K::cvt_s_l || op.kind == K::cvt_d_l;
        const bool to_double = op.kind == K::cvt_d_w || op.kind == K::cvt_d_l;
        if (!load_operand(Reg::rax, op.input, ctx)) {
            return false;
        }
        emitter_->int_to_float(to_double ? FloatSize::f64 : FloatSize::f32, from_long ? Width::w64 : Width::w32,
                               Xmm::xmm0, Reg::rax);
        return store_float(op.output, ctx, Xmm::xmm0);
    }
    case K::cvt_d_s:
    case K::cvt_s_d:
        if (!load_float(Xmm::xmm0, op.input, ctx)) {
            return false;
        }
        emitter_->float_convert(op.kind == K::cvt_d_s ? FloatSize::f64 : FloatSize::f32, Xmm::xmm0, Xmm::xmm0);
        return store_float(op.output, ctx, Xmm::xmm0);
    case K::cvt_w_s: return call_host(host_address(&rint_word_single)) && store_word();
    case K::cvt_w_d: return call_host(host_address(&rint_word_double)) && store_word();
    case K::cvt_l_s: return call_host(host_address(&rint_long_single)) && store_operand(op.output, ctx, Reg::rax);
    case K::cvt_l_d: return call_host(host_address(&rint_long_double)) && store_operand(op.output, ctx, Reg::rax);
    case K::round_w_s: return call_host(host_address(&round_word_single)) && store_word();
    case K::round_w_d: return call_host(host_address(&round_word_double)) && store_word();
    case K::round_l_s: return call_host(host_address(&round_long_single)) && store_operand(op.output, ctx, Reg::rax);
    case K::round_l_d: return call_host(host_address(&round_long_double)) && store_operand(op.output, ctx, Reg::rax);
    default: break;
    }

    // Truncation, and ceil and floor as an integral float truncated.
    struct Truncation {
        K kind;
        FloatSize from;
        Width to;
        const void* integral; // ceil or floor first; null for plain truncation
    };
    const Truncation truncations[] = {
        {K::trunc_w_s, FloatSize::f32, Width::w32, nullptr},
        {K::trunc_w_d, FloatSize::f64, Width::w32, nullptr},
        {K::trunc_l_s, FloatSize::f32, Width::w64, nullptr},
        {K::trunc_l_d, FloatSize::f64, Width::w64, nullptr},
        {K::ceil_w_s, FloatSize::f32, Width::w32, host_address(&ceil_single)},
        {K::ceil_w_d, FloatSize::f64, Width::w32, host_address(&ceil_double)},
        {K::ceil_l_s, FloatSize::f32, Width::w64, host_address(&ceil_single)},
        {K::ceil_l_d, FloatSize::f64, Width::w64, host_address(&ceil_double)},
        {K::floor_w_s, FloatSize::f32, Width::w32, host_address(&floor_single)},
        {K::floor_w_d, FloatSize::f64, Width::w32, host_address(&floor_double)},
        {K::floor_l_s, FloatSize::f32, Width::w64, host_address(&floor_single)},
        {K::floor_l_d, FloatSize::f64, Width::w64, host_address(&floor_double)},
    };
    for (const Truncation& entry : truncations) {
        if (entry.kind != op.kind) {
            continue;
        }
        if (entry.integral != nullptr ? !call_host(entry.integral) : !load_float(Xmm::xmm0, op.input, ctx)) {
            return false;
        }
        // Out of range and NaN give the host's integer indefinite, the
        // lowest value.
        emitter_->float_to_int_truncate(entry.to, entry.from, Reg::rax, Xmm::xmm0);
        return entry.to == Width::w32 ? store_word() : store_operand(op.output, ctx, Reg::rax);
    }
    return false;
}

void LiveGenerator::emit_store_op(const StoreOp& op, const InstrContext& ctx) {
    if (ctx.reloc_type != 0 && ctx.reloc_type != reloc_mips_lo16) {
        errored_ = true;
        return;
    }
    const bool is_unaligned =
        op.kind == StoreKind::swl || op.kind == StoreKind::swr || op.kind == StoreKind::sdl || op.kind == StoreKind::sdr;
    if (is_unaligned) {
        borrow({Reg::rsi, Reg::rdi});
    }
    // The value first: an odd FPU word view is read through rdx. A value
    // with a home is stored from there, unless the store must turn it.
    const bool turns_value = op.kind == StoreKind::sd || op.kind == StoreKind::sdc1;
    Reg value = is_unaligned ? Reg::rsi : Reg::rax;
    if (const std::optional<Reg> home = operand_home(op.value, ctx); home && !turns_value && !is_unaligned) {
        value = *home;
    } else if (!load_operand(value, op.value, ctx)) {
        errored_ = true;
        give_back();
        return;
    }
    // The address in rdx: the base from its home, or read into rdx.
    Reg base = Reg::rdx;
    if (const std::optional<Reg> home = ctx.rs == 0 ? std::nullopt : home_of(ctx.rs)) {
        base = *home;
    } else {
        load_gpr(Reg::rdx, ctx.rs);
    }
    if (ctx.reloc_type == reloc_mips_lo16) {
        load_relocated_half(Reg::rcx, ctx, false);
        guest_address(Reg::rdx, base, Reg::rcx);
    } else {
        guest_address(Reg::rdx, base, static_cast<int32_t>(static_cast<int16_t>(ctx.imm16)));
    }
    const Mem at(memory_base, Reg::rdx, Scale::x1);
    switch (op.kind) {
    case StoreKind::sd:
    case StoreKind::sdc1:
        emitter_->shift(ShiftOp::rol, Width::w64, value, 32);
        emitter_->store(StoreSize::b64, at, value);
        break;
    case StoreKind::sw:
    case StoreKind::swc1: emitter_->store(StoreSize::b32, at, value); break;
    case StoreKind::sh:
        emitter_->alu(AluOp::bit_xor, Width::w64, Reg::rdx, 2);
        emitter_->store(StoreSize::b16, at, value);
        break;
    case StoreKind::sb:
        emitter_->alu(AluOp::bit_xor, Width::w64, Reg::rdx, 3);
        emitter_->store(StoreSize::b8, at, value);
        break;
    case StoreKind::swl:
    case StoreKind::swr:
    case StoreKind::sdl:
    case StoreKind::sdr: emit_unaligned_store(op.kind); break;
    default: errored_ = true; break;
    }
    give_back();
}

// A zero divisor does not trap on the console: hi = the dividend (in rax)
// and lo = -1 for a dividend of 0 or more and +1 below (signed), or all ones
// (unsigned).
void LiveGenerator::set_zero_divisor_results(bool is_signed) {
    emitter_->store(StoreSize::b64, Mem(Reg::rsp, hi_slot), Reg::rax);
    if (is_signed) {
        // ~(2 * (rax >> 63)): -1 when the sign is clear, +1 when set.
        emitter_->mov(Width::w64, Reg::rcx, Reg::rax);
        emitter_->shift(ShiftOp::sar, Width::w64, Reg::rcx, 63);
        emitter_->alu(AluOp::add, Width::w64, Reg::rcx, Reg::rcx);
        emitter_->bitwise_not(Width::w64, Reg::rcx);
    } else {
        emitter_->mov(Width::w64, Reg::rcx, -1);
    }
    emitter_->store(StoreSize::b64, Mem(Reg::rsp, lo_slot), Reg::rcx);
}

void LiveGenerator::emit_muldiv(InstrId instr_id, int reg1, int reg2, uint32_t instr_vram) {
    const bool is_signed = instr_id == InstrId::mult || instr_id == InstrId::dmult || instr_id == InstrId::div ||
                           instr_id == InstrId::ddiv;
    const bool is_doubleword = instr_id == InstrId::dmult || instr_id == InstrId::dmultu ||
                               instr_id == InstrId::ddiv || instr_id == InstrId::ddivu;
    switch (instr_id) {
    case InstrId::mult:
    case InstrId::multu:
    case InstrId::div:
    case InstrId::divu:
    case InstrId::dmult:
    case InstrId::dmultu:
    case InstrId::ddiv:
    case InstrId::ddivu: break;
    default: return;
    }
    if (is_doubleword) {
        load_gpr(Reg::rax, reg1);
        load_gpr(Reg::rcx, reg2);
    } else {
        // The 32-bit forms work on the low words widened to 64 bits, where
        // neither the product nor -2^31 / -1 can overflow.
        const Access widening = is_signed ? Access::s32 : Access::u32;
        const auto widen = [&](Reg dst, int reg) {
            if (const std::optional<Reg> home = reg == 0 ? std::nullopt : home_of(reg)) {
                emitter_->extend(widening, dst, *home);
            } else {
                load_gpr(dst, reg);
                emitter_->extend(widening, dst, dst);
            }
        };
        widen(Reg::rax, reg1);
        widen(Reg::rcx, reg2);
    }

    if (instr_id == InstrId::mult || instr_id == InstrId::multu) {
        // A half nothing reads before the next write is not kept.
        const bool keep_lo = read_after(instr_vram, false);
        const bool keep_hi = read_after(instr_vram, true);
        emitter_->multiply(Width::w64, Reg::rax, Reg::rcx);
        if (keep_lo) {
            emitter_->extend(Access::s32, Reg::rcx, Reg::rax);
            emitter_->store(StoreSize::b64, Mem(Reg::rsp, lo_slot), Reg::rcx);
        }
        if (keep_hi) {
            emitter_->shift(ShiftOp::sar, Width::w64, Reg::rax, 32);
            emitter_->extend(Access::s32, Reg::rax, Reg::rax);
            emitter_->store(StoreSize::b64, Mem(Reg::rsp, hi_slot), Reg::rax);
        }
        // An mfhi or mflo right after reads the halves kept here, not
        // through the frame.
        product_left_at_ = emitter_->bytes().size();
        product_halves_ = static_cast<uint8_t>((keep_hi ? 1 : 0) | (keep_lo ? 2 : 0));
        return;
    }
    if (instr_id == InstrId::dmult || instr_id == InstrId::dmultu) {
        emitter_->multiply_wide(is_signed, Width::w64, Reg::rcx);
        emitter_->store(StoreSize::b64, Mem(Reg::rsp, lo_slot), Reg::rax);
        emitter_->store(StoreSize::b64, Mem(Reg::rsp, hi_slot), Reg::rdx);
        return;
    }

    const Label zero_divisor = emitter_->new_label();
    const Label done = emitter_->new_label();
    emitter_->test(Width::w64, Reg::rcx, Reg::rcx);
    emitter_->jump_if(Condition::equal, zero_divisor);
    if (instr_id == InstrId::ddiv) {
        // -2^63 / -1 overflows the host's divide: divide by 1 instead, which
        // gives the console's lo = -2^63, hi = 0.
        const Label divisor_ok = emitter_->new_label();
        emitter_->alu(AluOp::cmp, Width::w64, Reg::rcx, -1);
        emitter_->jump_if(Condition::not_equal, divisor_ok);
        emitter_->mov(Width::w64, Reg::rdx, INT64_MIN);
        emitter_->alu(AluOp::cmp, Width::w64, Reg::rax, Reg::rdx);
        emitter_->jump_if(Condition::not_equal, divisor_ok);
        emitter_->mov(Width::w64, Reg::rcx, 1);
        emitter_->place(divisor_ok);
    }
    if (is_signed) {
        emitter_->sign_extend_rax_into_rdx(Width::w64);
    } else {
        emitter_->mov(Width::w32, Reg::rdx, 0);
    }
    emitter_->divide(is_signed, Width::w64, Reg::rcx);
    if (!is_doubleword) {
        emitter_->extend(Access::s32, Reg::rax, Reg::rax);
        emitter_->extend(Access::s32, Reg::rdx, Reg::rdx);
    }
    emitter_->store(StoreSize::b64, Mem(Reg::rsp, lo_slot), Reg::rax);
    emitter_->store(StoreSize::b64, Mem(Reg::rsp, hi_slot), Reg::rdx);
    emitter_->jump(done);

    emitter_->place(zero_divisor);
    if (!is_doubleword) {
        // hi takes the 32-bit dividend sign-extended, for divu too.
        emitter_->extend(Access::s32, Reg::rax, Reg::rax);
    }
    set_zero_divisor_results(is_signed);
    emitter_->place(done);
}

void LiveGenerator::emit_cop0_status_read(int reg) {
    if (reg == 0) {
        return;
    }
    before_call();
    emitter_->mov(Width::w64, Reg::rdi, context_register);
    emitter_->call_absolute(host_address(inputs_.cop0_status_read));
    after_call();
    store_gpr(reg, Reg::rax);
}

void LiveGenerator::emit_cop0_status_write(int reg) {
    // The value is read before the call takes the homes.
    load_gpr(Reg::rax, reg);
    before_call();
    emitter_->mov(Width::w32, Reg::rsi, Reg::rax);
    emitter_->mov(Width::w64, Reg::rdi, context_register);
    emitter_->call_absolute(host_address(inputs_.cop0_status_write));
    after_call();
}

void LiveGenerator::emit_cop1_cs_read(int reg) {
    if (reg == 0) {
        return;
    }
    before_call();
    emitter_->call_absolute(host_address(&read_rounding_mode));
    after_call();
    emitter_->extend(Access::s32, Reg::rax, Reg::rax);
    store_gpr(reg, Reg::rax);
}

void LiveGenerator::emit_cop1_cs_write(int reg) {
    load_gpr(Reg::rax, reg);
    before_call();
    emitter_->mov(Width::w32, Reg::rdi, Reg::rax);
    emitter_->call_absolute(host_address(&write_rounding_mode));
    after_call();
}

void LiveGenerator::emit_syscall(uint32_t instr_vram) {
    before_call();
    if (inputs_.syscall_handler == nullptr) {
        // The mod system sets no handler; a call through null would crash.
        emitter_->mov(Width::w32, Reg::rdi, instr_vram);
        emitter_->call_absolute(host_address(&syscall_without_handler));
    } else {
        pass_rdram_and_context();
        emitter_->mov(Width::w32, Reg::rdx, instr_vram);
        emitter_->call_absolute(host_address(inputs_.syscall_handler));
    }
    after_call();
}

void LiveGenerator::emit_break(uint32_t instr_vram) {
    before_call();
    emitter_->mov(Width::w32, Reg::rdi, instr_vram);
    emitter_->call_absolute(host_address(inputs_.do_break));
    after_call();
}

void LiveGenerator::emit_pause_self() {
    before_call();
    emitter_->lea(Reg::rdi, Mem(memory_base, memory_bias));
    emitter_->call_absolute(host_address(inputs_.pause_self));
    after_call();
}

void LiveGenerator::emit_trigger_event(uint32_t event_index) {
    before_call();
    pass_rdram_and_context();
    emitter_->mov(Width::w32, Reg::rdx, static_cast<uint32_t>(event_index + inputs_.base_event_index));
    emitter_->call_absolute(host_address(inputs_.trigger_event));
    after_call();
}

} // namespace Recompiler
