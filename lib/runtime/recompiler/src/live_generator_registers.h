// Where generated functions keep what they use. The six callee-saved host
// registers are pushed at every entry, so a generated function gives its
// caller's values back at return. hi, lo and the condition signal live in the
// function's own frame, as long as one generated function (which starts with
// its caller's); the guest
// registers a function uses most live in host registers of their own (their
// homes) between its entry and its exits and calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include <optional>

#include "recomp.h"
#include "recompiler/operations.h"
#include "x86emitter/operands.h"

namespace Recompiler::live_registers {

// rdram + 0x80000000: adding a guest address held as a sign-extended 32-bit
// value gives its host address (0xFFFFFFFF80000000 maps to rdram + 0).
constexpr x86emitter::Reg memory_base = x86emitter::Reg::rbx;
constexpr x86emitter::Reg context_register = x86emitter::Reg::rbp;
// The homes of guest registers. The code between two calls uses only rax,
// rcx and rdx besides these; the few operations that need more borrow rsi and
// rdi from their guest registers, and the emitter's calls go through r11,
// which every call gives up anyway.
// The caller-saved ones come first: a function that calls nothing and keeps
// no more registers than those saves nothing for them.
constexpr x86emitter::Reg guest_homes[] = {x86emitter::Reg::r8,  x86emitter::Reg::r9,  x86emitter::Reg::r10,
                                           x86emitter::Reg::r11, x86emitter::Reg::rsi, x86emitter::Reg::rdi,
                                           x86emitter::Reg::r12, x86emitter::Reg::r13, x86emitter::Reg::r14,
                                           x86emitter::Reg::r15};
constexpr x86emitter::Reg callee_saved_homes[] = {x86emitter::Reg::r12, x86emitter::Reg::r13,
                                                  x86emitter::Reg::r14, x86emitter::Reg::r15};
constexpr size_t guest_home_count = std::size(guest_homes);

// The frame's local area, from rsp: hi, lo, the FPU condition signal and
// where an indirect jump or call goes (read before its delay slot runs).
constexpr int32_t hi_slot = 0;
constexpr int32_t lo_slot = 8;
constexpr int32_t condition_slot = 16;
constexpr int32_t jump_target_slot = 24;
constexpr uint32_t local_area_bytes = 32;
// A called function inherits its caller's hi, lo and condition signal: the
// caller passes them in these callee-saved registers (homes the call has
// written back), and the callee's entry takes them into its own frame. A
// function that calls out saves them all for that.
struct PassedSlot {
    int32_t slot;
    x86emitter::Reg reg;
};
constexpr PassedSlot passed_slots[] = {
    {condition_slot, x86emitter::Reg::r12}, {hi_slot, x86emitter::Reg::r13}, {lo_slot, x86emitter::Reg::r14}};

constexpr int32_t memory_bias = INT32_MIN;

// The condition under which an integer comparison holds.
constexpr std::optional<x86emitter::Condition> comparison_condition(BinaryOpKind kind, bool is_signed) {
    using x86emitter::Condition;
    switch (kind) {
    case BinaryOpKind::equal: return Condition::equal;
    case BinaryOpKind::not_equal: return Condition::not_equal;
    case BinaryOpKind::less: return is_signed ? Condition::less : Condition::below;
    case BinaryOpKind::less_equal: return is_signed ? Condition::less_equal : Condition::below_equal;
    case BinaryOpKind::greater: return is_signed ? Condition::greater : Condition::above;
    case BinaryOpKind::greater_equal: return is_signed ? Condition::greater_equal : Condition::above_equal;
    default: return std::nullopt;
    }
}

constexpr int32_t gpr_offset(int reg) { return static_cast<int32_t>(offsetof(recomp_context, r0)) + 8 * reg; }
constexpr int32_t fpr_offset(int reg) { return static_cast<int32_t>(offsetof(recomp_context, f0)) + 8 * reg; }
constexpr int32_t f_odd_offset = static_cast<int32_t>(offsetof(recomp_context, f_odd));

} // namespace Recompiler::live_registers
