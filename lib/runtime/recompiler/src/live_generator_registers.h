// Where generated functions keep what they use. The six callee-saved host
// registers are pushed at every entry, so a generated function gives its
// caller's values back at return: hi, lo and the condition signal live only
// as long as one generated function.
#pragma once

#include <cstddef>
#include <cstdint>

#include "recomp.h"
#include "x86emitter/operands.h"

namespace Recompiler::live_registers {

// rdram + 0x80000000: adding a guest address held as a sign-extended 32-bit
// value gives its host address (0xFFFFFFFF80000000 maps to rdram + 0).
constexpr x86emitter::Reg memory_base = x86emitter::Reg::rbx;
constexpr x86emitter::Reg context_register = x86emitter::Reg::rbp;
constexpr x86emitter::Reg condition_register = x86emitter::Reg::r12; // the FPU condition signal
constexpr x86emitter::Reg hi_register = x86emitter::Reg::r13;
constexpr x86emitter::Reg lo_register = x86emitter::Reg::r14;
// Where an indirect jump or call went, read before its delay slot ran.
constexpr x86emitter::Reg jump_target_register = x86emitter::Reg::r15;

constexpr int32_t memory_bias = INT32_MIN;

constexpr int32_t gpr_offset(int reg) { return static_cast<int32_t>(offsetof(recomp_context, r0)) + 8 * reg; }
constexpr int32_t fpr_offset(int reg) { return static_cast<int32_t>(offsetof(recomp_context, f0)) + 8 * reg; }
constexpr int32_t f_odd_offset = static_cast<int32_t>(offsetof(recomp_context, f_odd));

} // namespace Recompiler::live_registers
