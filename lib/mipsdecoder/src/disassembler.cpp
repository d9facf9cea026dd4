// Assembly text in the style of the GNU disassembler (o32 register names, no
// '$' on general registers, hex for unsigned immediates and shift amounts,
// decimal for signed immediates and offsets), so a listing can be read beside
// one made by the usual tools.
#include <fmt/format.h>

#include <array>

#include "decoder_tables.h"
#include "mipsdecoder/instruction.h"

namespace mipsdecoder {
namespace {

constexpr std::array<std::string_view, 32> gpr_names = {
    "zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
    "s0",   "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "s8", "ra",
};

std::string_view gpr(int reg) { return gpr_names[static_cast<size_t>(reg)]; }

std::string fpr(int reg) { return fmt::format("$f{}", reg); }

// The two FPU control registers that have names: the implementation register
// and the control/status register.
std::string fpu_control_name(int reg) {
    switch (reg) {
    case 0: return "c1_fir";
    case 31: return "c1_fcsr";
    default: return fmt::format("${}", reg);
    }
}

int simm(const Instruction& i) { return static_cast<int16_t>(i.imm16()); }

std::string memory(const Instruction& i) { return fmt::format("{}({})", simm(i), gpr(i.rs())); }

std::string break_code(const Instruction& i) {
    const uint32_t code1 = (i.word() >> 16) & 0x3FF;
    const uint32_t code2 = (i.word() >> 6) & 0x3FF;
    if (code1 == 0 && code2 == 0) {
        return {};
    }
    return code2 == 0 ? fmt::format("{:#x}", code1) : fmt::format("{:#x},{:#x}", code1, code2);
}

std::string syscall_code(const Instruction& i) {
    const uint32_t code = (i.word() >> 6) & 0xFFFFF;
    return code == 0 ? std::string{} : fmt::format("{:#x}", code);
}

std::string trap(const Instruction& i) {
    const uint32_t code = (i.word() >> 6) & 0x3FF;
    std::string text = fmt::format("{},{}", gpr(i.rs()), gpr(i.rt()));
    if (code != 0) {
        text += fmt::format(",{:#x}", code);
    }
    return text;
}

using OperandText = std::string (*)(const Instruction& i, std::string_view target);

// Indexed by Operands.
constexpr std::array<OperandText, static_cast<size_t>(Operands::count)> operand_texts = {
    /* none */ [](const Instruction&, std::string_view) { return std::string{}; },
    /* word */ [](const Instruction& i, std::string_view) { return fmt::format("{:#x}", i.word()); },
    /* rd_rs_rt */
    [](const Instruction& i, std::string_view) {
        return fmt::format("{},{},{}", gpr(i.rd()), gpr(i.rs()), gpr(i.rt()));
    },
    /* zero_rs_rt */ [](const Instruction& i, std::string_view) { return fmt::format("zero,{},{}", gpr(i.rs()), gpr(i.rt())); },
    /* rd_rt_rs */
    [](const Instruction& i, std::string_view) {
        return fmt::format("{},{},{}", gpr(i.rd()), gpr(i.rt()), gpr(i.rs()));
    },
    /* rd_rt_sa */
    [](const Instruction& i, std::string_view) {
        return fmt::format("{},{},{:#x}", gpr(i.rd()), gpr(i.rt()), i.sa());
    },
    /* rd_rs */ [](const Instruction& i, std::string_view) { return fmt::format("{},{}", gpr(i.rd()), gpr(i.rs())); },
    /* rd_rt */ [](const Instruction& i, std::string_view) { return fmt::format("{},{}", gpr(i.rd()), gpr(i.rt())); },
    /* rs_rt */ [](const Instruction& i, std::string_view) { return fmt::format("{},{}", gpr(i.rs()), gpr(i.rt())); },
    /* rd */ [](const Instruction& i, std::string_view) { return std::string(gpr(i.rd())); },
    /* rs */ [](const Instruction& i, std::string_view) { return std::string(gpr(i.rs())); },
    /* jalr: the usual return register goes unwritten */
    [](const Instruction& i, std::string_view) {
        return i.rd() == 31 ? std::string(gpr(i.rs())) : fmt::format("{},{}", gpr(i.rd()), gpr(i.rs()));
    },
    /* syscall_code */ [](const Instruction& i, std::string_view) { return syscall_code(i); },
    /* break_code */ [](const Instruction& i, std::string_view) { return break_code(i); },
    /* trap */ [](const Instruction& i, std::string_view) { return trap(i); },
    /* rt_rs_simm */
    [](const Instruction& i, std::string_view) {
        return fmt::format("{},{},{}", gpr(i.rt()), gpr(i.rs()), simm(i));
    },
    /* rt_rs_uimm */
    [](const Instruction& i, std::string_view) {
        return fmt::format("{},{},{:#x}", gpr(i.rt()), gpr(i.rs()), i.imm16());
    },
    /* rt_uimm */ [](const Instruction& i, std::string_view) { return fmt::format("{},{:#x}", gpr(i.rt()), i.imm16()); },
    /* rs_simm */ [](const Instruction& i, std::string_view) { return fmt::format("{},{}", gpr(i.rs()), simm(i)); },
    /* rt_memory */ [](const Instruction& i, std::string_view) { return fmt::format("{},{}", gpr(i.rt()), memory(i)); },
    /* ft_memory */ [](const Instruction& i, std::string_view) { return fmt::format("{},{}", fpr(i.ft()), memory(i)); },
    /* cache_memory */ [](const Instruction& i, std::string_view) { return fmt::format("{:#x},{}", i.rt(), memory(i)); },
    /* rs_rt_target */
    [](const Instruction& i, std::string_view target) {
        return fmt::format("{},{},{}", gpr(i.rs()), gpr(i.rt()), target);
    },
    /* rs_target */ [](const Instruction& i, std::string_view target) { return fmt::format("{},{}", gpr(i.rs()), target); },
    /* target */ [](const Instruction&, std::string_view target) { return std::string(target); },
    /* rt_cop0 */ [](const Instruction& i, std::string_view) { return fmt::format("{},${}", gpr(i.rt()), i.cop0_reg()); },
    /* rt_fs */ [](const Instruction& i, std::string_view) { return fmt::format("{},{}", gpr(i.rt()), fpr(i.fs())); },
    /* rt_fcr */
    [](const Instruction& i, std::string_view) {
        return fmt::format("{},{}", gpr(i.rt()), fpu_control_name(i.fpu_control_reg()));
    },
    /* fd_fs_ft */
    [](const Instruction& i, std::string_view) {
        return fmt::format("{},{},{}", fpr(i.fd()), fpr(i.fs()), fpr(i.ft()));
    },
    /* fd_fs */ [](const Instruction& i, std::string_view) { return fmt::format("{},{}", fpr(i.fd()), fpr(i.fs())); },
    /* fs_ft */ [](const Instruction& i, std::string_view) { return fmt::format("{},{}", fpr(i.fs()), fpr(i.ft())); },
};

} // namespace

std::string Instruction::disassemble(std::string_view target_text) const {
    const Descriptor& descriptor = descriptor_of(id_);
    std::string default_target;
    if (target_text.empty() && has_target()) {
        default_target = fmt::format("0x{:08X}", target());
        target_text = default_target;
    }
    const std::string operands = operand_texts[static_cast<size_t>(descriptor.operands)](*this, target_text);
    if (operands.empty()) {
        return std::string(descriptor.mnemonic);
    }
    return fmt::format("{:<10} {}", descriptor.mnemonic, operands);
}

} // namespace mipsdecoder
