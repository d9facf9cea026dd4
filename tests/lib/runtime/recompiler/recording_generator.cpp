#include "recording_generator.h"

#include <fmt/format.h>

#include <array>

namespace zbc::test {

using namespace Recompiler;

std::string binary_op_name(BinaryOpKind kind) {
    static constexpr std::array<const char*, static_cast<size_t>(BinaryOpKind::count)> names = {
        "add32",   "sub32",   "add64",     "sub64",      "fadd_s",  "fadd_d",        "fsub_s",  "fsub_d",
        "fmul_s",  "fmul_d",  "fdiv_s",    "fdiv_d",     "and64",   "or64",          "nor64",   "xor64",
        "sll32",   "sll64",   "srl32",     "srl64",      "sra32",   "sra64",         "equal",   "not_equal",
        "less",    "less_equal", "greater", "greater_equal", "equal_s", "less_s", "less_equal_s", "equal_d",
        "less_d",  "less_equal_d", "ld",   "lw",         "lwu",     "lh",            "lhu",     "lb",
        "lbu",     "ldl",     "ldr",       "lwl",        "lwr",     "always_true",   "always_false",
    };
    return names[static_cast<size_t>(kind)];
}

void RecordingGenerator::record_table_operation(std::string text, const InstrContext& ctx) {
    if (ctx.reloc_type != 0) {
        text += fmt::format(" reloc={}:{}:{:#x}", ctx.reloc_type, ctx.reloc_section, ctx.reloc_target_offset);
    }
    if (ctx.reloc_as_reference) {
        text += " ref";
    }
    calls.push_back(std::move(text));
    contexts.push_back(ctx);
}

void RecordingGenerator::emit_binary_op(const BinaryOp& op, const InstrContext& ctx) {
    record_table_operation("binary_op " + binary_op_name(op.kind), ctx);
}
void RecordingGenerator::emit_unary_op(const UnaryOp& op, const InstrContext& ctx) {
    record_table_operation(fmt::format("unary_op {}", static_cast<int>(op.kind)), ctx);
}
void RecordingGenerator::emit_store_op(const StoreOp& op, const InstrContext& ctx) {
    record_table_operation(fmt::format("store_op {}", static_cast<int>(op.kind)), ctx);
}
void RecordingGenerator::emit_function_start(const std::string& function_name, size_t func_index) {
    calls.push_back(fmt::format("function_start {} {}", function_name, func_index));
}
void RecordingGenerator::emit_function_end() { calls.push_back("function_end"); }
void RecordingGenerator::emit_lookup_call(uint32_t target_vram) {
    calls.push_back(fmt::format("lookup_call 0x{:08X}", target_vram));
}
void RecordingGenerator::emit_jump_target(int reg) { calls.push_back(fmt::format("jump_target {}", reg)); }

void RecordingGenerator::emit_register_lookup_call(int reg) {
    calls.push_back(fmt::format("register_lookup_call {}", reg));
}
void RecordingGenerator::emit_symbol_call(const Context&, uint16_t section_index, size_t symbol_index,
                                          uint32_t target_section_offset) {
    calls.push_back(fmt::format("symbol_call {:#x} {} {:#x}", section_index, symbol_index, target_section_offset));
}
void RecordingGenerator::emit_local_call(const Context&, size_t func_index) {
    calls.push_back(fmt::format("local_call {}", func_index));
}
void RecordingGenerator::emit_named_call(const std::string& function_name) {
    calls.push_back("named_call " + function_name);
}
void RecordingGenerator::emit_goto(const std::string& label) { calls.push_back("goto " + label); }
void RecordingGenerator::emit_label(const std::string& label) { calls.push_back("label " + label); }
void RecordingGenerator::emit_jump_table_addend(const JumpTable& table, uint32_t addend_reg) {
    calls.push_back(fmt::format("jump_table_addend 0x{:08X} {}", table.vram, addend_reg));
}
void RecordingGenerator::emit_branch_condition(const BranchOp& op, const InstrContext& ctx) {
    calls.push_back(fmt::format("branch_condition {}{}{}", binary_op_name(op.comparison), op.link ? " link" : "",
                                op.likely ? " likely" : ""));
    contexts.push_back(ctx);
}
void RecordingGenerator::emit_branch_close() { calls.push_back("branch_close"); }
void RecordingGenerator::emit_switch(const Context&, const JumpTable& table, int reg) {
    calls.push_back(fmt::format("switch 0x{:08X} {}", table.vram, reg));
}
void RecordingGenerator::emit_case(uint32_t case_index, const std::string& target_label) {
    calls.push_back(fmt::format("case {} {}", case_index, target_label));
}
void RecordingGenerator::emit_switch_error(uint32_t instr_vram, uint32_t table_vram) {
    calls.push_back(fmt::format("switch_error 0x{:08X} 0x{:08X}", instr_vram, table_vram));
}
void RecordingGenerator::emit_switch_close() { calls.push_back("switch_close"); }
void RecordingGenerator::emit_return(const Context&, size_t func_index) {
    calls.push_back(fmt::format("return {}", func_index));
}
void RecordingGenerator::emit_check_fr(int fpr) { calls.push_back(fmt::format("check_fr {}", fpr)); }
void RecordingGenerator::emit_nan_check(int fpr, bool is_double) {
    calls.push_back(fmt::format("nan_check {} {}", fpr, is_double ? "double" : "single"));
}
void RecordingGenerator::emit_cop0_status_read(int reg) { calls.push_back(fmt::format("cop0_status_read {}", reg)); }
void RecordingGenerator::emit_cop0_status_write(int reg) { calls.push_back(fmt::format("cop0_status_write {}", reg)); }
void RecordingGenerator::emit_cop1_cs_read(int reg) { calls.push_back(fmt::format("cop1_cs_read {}", reg)); }
void RecordingGenerator::emit_cop1_cs_write(int reg) { calls.push_back(fmt::format("cop1_cs_write {}", reg)); }
void RecordingGenerator::emit_muldiv(mipsdecoder::InstrId instr_id, int reg1, int reg2, uint32_t) {
    calls.push_back(fmt::format("muldiv {} {} {}", mipsdecoder::mnemonic_of(instr_id), reg1, reg2));
}
void RecordingGenerator::emit_syscall(uint32_t instr_vram) { calls.push_back(fmt::format("syscall 0x{:08X}", instr_vram)); }
void RecordingGenerator::emit_break(uint32_t instr_vram) { calls.push_back(fmt::format("break 0x{:08X}", instr_vram)); }
void RecordingGenerator::emit_pause_self() { calls.push_back("pause_self"); }
void RecordingGenerator::emit_trigger_event(uint32_t event_index) {
    calls.push_back(fmt::format("trigger_event {}", event_index));
}
void RecordingGenerator::emit_comment(const std::string& comment) { calls.push_back("comment " + comment); }

} // namespace zbc::test
