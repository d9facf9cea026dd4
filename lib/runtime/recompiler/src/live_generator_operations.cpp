// The live generator's data operations: integer arithmetic, loads, stores,
// register moves, relocated address halves and the runtime-service calls.
// An operation it cannot translate fails the whole batch.
#include <fmt/format.h>

#include <cfenv>

#include "live_generator_registers.h"
#include "oslayer/errors.h"
#include "recompiler/live_generator.h"

namespace Recompiler {

using namespace x86emitter;
using namespace live_registers;
using mipsdecoder::InstrId;

namespace {

constexpr uint8_t reloc_mips_hi16 = 5;
constexpr uint8_t reloc_mips_lo16 = 6;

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

[[noreturn]] void syscall_without_handler(uint32_t instr_vram) {
    oslayer::fatal_error(fmt::format("Encountered syscall at original vram 0x{:08X}, which has no handler", instr_vram),
                         __FILE__, __LINE__, __func__);
}

} // namespace

void LiveGenerator::load_gpr(Reg dst, int reg) {
    if (reg == 0) {
        emitter_->mov(Width::w32, dst, 0);
    } else {
        emitter_->load(Access::u64, dst, Mem(context_register, gpr_offset(reg)));
    }
}

void LiveGenerator::store_gpr(int reg, Reg src) {
    if (reg != 0) {
        emitter_->store(StoreSize::b64, Mem(context_register, gpr_offset(reg)), src);
    }
}

// The word view of odd FPU register n follows the FR mode through f_odd;
// r10 carries that pointer.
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
            emitter_->load(Access::u64, Reg::r10, Mem(context_register, f_odd_offset));
            emitter_->load(Access::u32, dst, Mem(Reg::r10, 8 * (reg - 1)));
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
    case OperandKind::cop1_cs: emitter_->mov(Width::w64, dst, condition_register); return true;
    case OperandKind::hi: emitter_->mov(Width::w64, dst, hi_register); return true;
    case OperandKind::lo: emitter_->mov(Width::w64, dst, lo_register); return true;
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
            emitter_->load(Access::u64, Reg::r10, Mem(context_register, f_odd_offset));
            emitter_->store(StoreSize::b32, Mem(Reg::r10, 8 * (reg - 1)), src);
        }
        return true;
    }
    if (kind == OperandKind::fd_u64 || kind == OperandKind::fs_u64 || kind == OperandKind::ft_u64) {
        emitter_->store(StoreSize::b64, Mem(context_register, fpr_offset(fpr_number(kind, ctx))), src);
        return true;
    }
    switch (kind) {
    case OperandKind::cop1_cs: emitter_->mov(Width::w64, condition_register, src); return true;
    case OperandKind::hi: emitter_->mov(Width::w64, hi_register, src); return true;
    case OperandKind::lo: emitter_->mov(Width::w64, lo_register, src); return true;
    default: return false;
    }
}

// The run-time address of the relocation's target, as a sign-extended 32-bit
// value: the section's current address (read when the code runs) plus the
// target's offset. Uses r9.
void LiveGenerator::load_relocated_address(Reg dst, const InstrContext& ctx) {
    int32_t* addresses = ctx.reloc_as_reference ? inputs_.reference_section_addresses : inputs_.local_section_addresses;
    emitter_->mov(Width::w64, dst, reinterpret_cast<int64_t>(addresses + ctx.reloc_section));
    emitter_->load(Access::s32, dst, Mem(dst));
    if (ctx.reloc_target_offset != 0) {
        emitter_->mov(Width::w32, Reg::r9, ctx.reloc_target_offset);
        emitter_->alu(AluOp::add, Width::w32, dst, Reg::r9);
        emitter_->extend(Access::s32, dst, dst);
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

// rax = the loaded value, from the base in rax and the offset in rcx.
bool LiveGenerator::emit_load(BinaryOpKind kind, Reg dst) {
    guest_address(Reg::rdx, Reg::rax, Reg::rcx);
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
    default: return false; // the unaligned loads are not translated yet
    }
}

// rax = rax op rcx.
bool LiveGenerator::emit_integer_binary(BinaryOpKind kind, bool is_signed) {
    auto compare = [&](Condition signed_condition, Condition unsigned_condition) {
        emitter_->alu(AluOp::cmp, Width::w64, Reg::rax, Reg::rcx);
        emitter_->set_on_condition(is_signed ? signed_condition : unsigned_condition, Reg::rax);
    };
    switch (kind) {
    case BinaryOpKind::add32:
    case BinaryOpKind::sub32:
        emitter_->alu(kind == BinaryOpKind::add32 ? AluOp::add : AluOp::sub, Width::w32, Reg::rax, Reg::rcx);
        emitter_->extend(Access::s32, Reg::rax, Reg::rax);
        return true;
    case BinaryOpKind::add64: emitter_->alu(AluOp::add, Width::w64, Reg::rax, Reg::rcx); return true;
    case BinaryOpKind::sub64: emitter_->alu(AluOp::sub, Width::w64, Reg::rax, Reg::rcx); return true;
    case BinaryOpKind::and64: emitter_->alu(AluOp::bit_and, Width::w64, Reg::rax, Reg::rcx); return true;
    case BinaryOpKind::or64: emitter_->alu(AluOp::bit_or, Width::w64, Reg::rax, Reg::rcx); return true;
    case BinaryOpKind::xor64: emitter_->alu(AluOp::bit_xor, Width::w64, Reg::rax, Reg::rcx); return true;
    case BinaryOpKind::nor64:
        emitter_->alu(AluOp::bit_or, Width::w64, Reg::rax, Reg::rcx);
        emitter_->bitwise_not(Width::w64, Reg::rax);
        return true;
    // 32-bit shifts by cl take the count modulo 32, 64-bit ones modulo 64.
    case BinaryOpKind::sll32:
    case BinaryOpKind::srl32:
        emitter_->shift_by_cl(kind == BinaryOpKind::sll32 ? ShiftOp::shl : ShiftOp::shr, Width::w32, Reg::rax);
        emitter_->extend(Access::s32, Reg::rax, Reg::rax);
        return true;
    case BinaryOpKind::sra32:
        // The whole 64-bit value is shifted, so an improperly extended
        // register brings its upper bits down, as on the console.
        emitter_->alu(AluOp::bit_and, Width::w32, Reg::rcx, 31);
        emitter_->shift_by_cl(ShiftOp::sar, Width::w64, Reg::rax);
        emitter_->extend(Access::s32, Reg::rax, Reg::rax);
        return true;
    case BinaryOpKind::sll64: emitter_->shift_by_cl(ShiftOp::shl, Width::w64, Reg::rax); return true;
    case BinaryOpKind::srl64: emitter_->shift_by_cl(ShiftOp::shr, Width::w64, Reg::rax); return true;
    case BinaryOpKind::sra64: emitter_->shift_by_cl(ShiftOp::sar, Width::w64, Reg::rax); return true;
    case BinaryOpKind::equal: compare(Condition::equal, Condition::equal); return true;
    case BinaryOpKind::not_equal: compare(Condition::not_equal, Condition::not_equal); return true;
    case BinaryOpKind::less: compare(Condition::less, Condition::below); return true;
    case BinaryOpKind::less_equal: compare(Condition::less_equal, Condition::below_equal); return true;
    case BinaryOpKind::greater: compare(Condition::greater, Condition::above); return true;
    case BinaryOpKind::greater_equal: compare(Condition::greater_equal, Condition::above_equal); return true;
    case BinaryOpKind::always_false: emitter_->mov(Width::w32, Reg::rax, 0); return true;
    default: return false; // float arithmetic and compares are not translated yet; always_true never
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

    if (!load_operand(Reg::rax, a, ctx)) {
        errored_ = true;
        return;
    }
    if (relocated) {
        // The low half of the relocated address, sign-extended, in place of
        // the immediate.
        load_relocated_address(Reg::rcx, ctx);
        emitter_->extend(Access::s16, Reg::rcx, Reg::rcx);
    } else if (!load_operand(Reg::rcx, b, ctx)) {
        errored_ = true;
        return;
    }
    const bool done = is_load(op.kind) ? emit_load(op.kind, Reg::rax)
                                       : emit_integer_binary(op.kind, a_conversion == UnaryOpKind::to_s64);
    if (!done || !store_operand(op.output, ctx, Reg::rax)) {
        errored_ = true;
    }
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
        load_relocated_address(Reg::rax, ctx);
        emitter_->extend(Access::s16, Reg::rcx, Reg::rax);
        emitter_->alu(AluOp::sub, Width::w32, Reg::rax, Reg::rcx);
        emitter_->extend(Access::s32, Reg::rax, Reg::rax);
        if (!store_operand(op.output, ctx, Reg::rax)) {
            errored_ = true;
        }
        return;
    }

    switch (op.kind) {
    case UnaryOpKind::none:
        if (is_float_view(op.output)) {
            // mov.s and mov.d copy the whole cell.
            if (!is_fpu_cell(op.input)) {
                errored_ = true;
                return;
            }
            emitter_->load(Access::u64, Reg::rax, Mem(context_register, fpr_offset(fpr_number(op.input, ctx))));
            emitter_->store(StoreSize::b64, Mem(context_register, fpr_offset(fpr_number(op.output, ctx))), Reg::rax);
            return;
        }
        if (!load_operand(Reg::rax, op.input, ctx) || !store_operand(op.output, ctx, Reg::rax)) {
            errored_ = true;
        }
        return;
    case UnaryOpKind::to_s32:
    case UnaryOpKind::to_int32:
        if (!load_operand(Reg::rax, op.input, ctx)) {
            errored_ = true;
            return;
        }
        emitter_->extend(Access::s32, Reg::rax, Reg::rax);
        if (!store_operand(op.output, ctx, Reg::rax)) {
            errored_ = true;
        }
        return;
    case UnaryOpKind::lui:
        if (!is_immediate(op.input)) {
            errored_ = true;
            return;
        }
        emitter_->mov(Width::w64, Reg::rax, static_cast<int32_t>(static_cast<uint32_t>(ctx.imm16) << 16));
        if (!store_operand(op.output, ctx, Reg::rax)) {
            errored_ = true;
        }
        return;
    default:
        // The float conversions and arithmetic are not translated yet; the
        // operand conversions are never operations of their own.
        errored_ = true;
        return;
    }
}

void LiveGenerator::emit_store_op(const StoreOp& op, const InstrContext& ctx) {
    if (ctx.reloc_type != 0 && ctx.reloc_type != reloc_mips_lo16) {
        errored_ = true;
        return;
    }
    load_gpr(Reg::rax, ctx.rs);
    if (ctx.reloc_type == reloc_mips_lo16) {
        load_relocated_address(Reg::rcx, ctx);
        emitter_->extend(Access::s16, Reg::rcx, Reg::rcx);
    } else {
        emitter_->mov(Width::w64, Reg::rcx, static_cast<int16_t>(ctx.imm16));
    }
    if (!load_operand(Reg::rsi, op.value, ctx)) {
        errored_ = true;
        return;
    }
    guest_address(Reg::rdx, Reg::rax, Reg::rcx);
    const Mem at(memory_base, Reg::rdx, Scale::x1);
    switch (op.kind) {
    case StoreKind::sd:
    case StoreKind::sdc1:
        emitter_->shift(ShiftOp::rol, Width::w64, Reg::rsi, 32);
        emitter_->store(StoreSize::b64, at, Reg::rsi);
        return;
    case StoreKind::sw:
    case StoreKind::swc1: emitter_->store(StoreSize::b32, at, Reg::rsi); return;
    case StoreKind::sh:
        emitter_->alu(AluOp::bit_xor, Width::w64, Reg::rdx, 2);
        emitter_->store(StoreSize::b16, at, Reg::rsi);
        return;
    case StoreKind::sb:
        emitter_->alu(AluOp::bit_xor, Width::w64, Reg::rdx, 3);
        emitter_->store(StoreSize::b8, at, Reg::rsi);
        return;
    default: errored_ = true; return; // the unaligned stores are not translated yet
    }
}

void LiveGenerator::emit_muldiv(InstrId, int, int) {
    // Multiply and divide are not translated yet.
    errored_ = true;
}

void LiveGenerator::emit_cop0_status_read(int reg) {
    if (reg == 0) {
        return;
    }
    emitter_->mov(Width::w64, Reg::rdi, context_register);
    emitter_->call_absolute(host_address(inputs_.cop0_status_read));
    store_gpr(reg, Reg::rax);
}

void LiveGenerator::emit_cop0_status_write(int reg) {
    emitter_->mov(Width::w64, Reg::rdi, context_register);
    load_gpr(Reg::rsi, reg);
    emitter_->mov(Width::w32, Reg::rsi, Reg::rsi);
    emitter_->call_absolute(host_address(inputs_.cop0_status_write));
}

void LiveGenerator::emit_cop1_cs_read(int reg) {
    if (reg == 0) {
        return;
    }
    emitter_->call_absolute(host_address(&read_rounding_mode));
    emitter_->extend(Access::s32, Reg::rax, Reg::rax);
    store_gpr(reg, Reg::rax);
}

void LiveGenerator::emit_cop1_cs_write(int reg) {
    load_gpr(Reg::rdi, reg);
    emitter_->mov(Width::w32, Reg::rdi, Reg::rdi);
    emitter_->call_absolute(host_address(&write_rounding_mode));
}

void LiveGenerator::emit_syscall(uint32_t instr_vram) {
    if (inputs_.syscall_handler == nullptr) {
        // The mod system sets no handler; a call through null would crash.
        emitter_->mov(Width::w32, Reg::rdi, instr_vram);
        emitter_->call_absolute(host_address(&syscall_without_handler));
        return;
    }
    pass_rdram_and_context();
    emitter_->mov(Width::w32, Reg::rdx, instr_vram);
    emitter_->call_absolute(host_address(inputs_.syscall_handler));
}

void LiveGenerator::emit_break(uint32_t instr_vram) {
    emitter_->mov(Width::w32, Reg::rdi, instr_vram);
    emitter_->call_absolute(host_address(inputs_.do_break));
}

void LiveGenerator::emit_pause_self() {
    emitter_->lea(Reg::rdi, Mem(memory_base, memory_bias));
    emitter_->call_absolute(host_address(inputs_.pause_self));
}

void LiveGenerator::emit_trigger_event(uint32_t event_index) {
    pass_rdram_and_context();
    emitter_->mov(Width::w32, Reg::rdx, static_cast<uint32_t>(event_index + inputs_.base_event_index));
    emitter_->call_absolute(host_address(inputs_.trigger_event));
}

} // namespace Recompiler
