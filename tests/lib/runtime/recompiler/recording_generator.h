// A code generator that records every operation the walker asks of it, one
// line per call, so tests can compare the call shapes with what they expect.
#pragma once

#include <string>
#include <vector>

#include "recompiler/generator.h"

namespace zbc::test {

class RecordingGenerator final : public Recompiler::Generator {
public:
    // One line per call: the operation's name without "emit_", then its
    // arguments ("goto L_80000010", "local_call 3", "binary_op add32").
    // Table operations add " reloc=<type>:<section>:<offset>" when a
    // relocation is still to be applied and " ref" when it is tagged.
    std::vector<std::string> calls;
    // The instruction context of every table operation and branch, in order.
    std::vector<Recompiler::InstrContext> contexts;
    // Whether the walker is to write its text for it.
    bool text = true;
    bool wants_text() const override { return text; }

    void emit_binary_op(const Recompiler::BinaryOp& op, const Recompiler::InstrContext& ctx) override;
    void emit_unary_op(const Recompiler::UnaryOp& op, const Recompiler::InstrContext& ctx) override;
    void emit_store_op(const Recompiler::StoreOp& op, const Recompiler::InstrContext& ctx) override;
    void emit_function_start(const std::string& function_name, size_t func_index) override;
    void emit_function_end() override;
    void emit_lookup_call(uint32_t target_vram) override;
    void emit_jump_target(int reg) override;
    void emit_register_lookup_call(int reg) override;
    void emit_symbol_call(const Recompiler::Context& context, uint16_t section_index, size_t symbol_index,
                          uint32_t target_section_offset) override;
    void emit_local_call(const Recompiler::Context& context, size_t func_index) override;
    void emit_named_call(const std::string& function_name) override;
    void emit_goto(const std::string& label) override;
    void emit_label(const std::string& label) override;
    void emit_jump_table_addend(const Recompiler::JumpTable& table, uint32_t addend_reg) override;
    void emit_branch_condition(const Recompiler::BranchOp& op, const Recompiler::InstrContext& ctx) override;
    void emit_branch_close() override;
    void emit_switch(const Recompiler::Context& context, const Recompiler::JumpTable& table, int reg) override;
    void emit_case(uint32_t case_index, const std::string& target_label) override;
    void emit_switch_error(uint32_t instr_vram, uint32_t table_vram) override;
    void emit_switch_close() override;
    void emit_return(const Recompiler::Context& context, size_t func_index) override;
    void emit_check_fr(int fpr) override;
    void emit_nan_check(int fpr, bool is_double) override;
    void emit_cop0_status_read(int reg) override;
    void emit_cop0_status_write(int reg) override;
    void emit_cop1_cs_read(int reg) override;
    void emit_cop1_cs_write(int reg) override;
    void emit_muldiv(mipsdecoder::InstrId instr_id, int reg1, int reg2, uint32_t instr_vram) override;
    void emit_syscall(uint32_t instr_vram) override;
    void emit_break(uint32_t instr_vram) override;
    void emit_pause_self() override;
    void emit_trigger_event(uint32_t event_index) override;
    void emit_comment(const std::string& comment) override;

private:
    void record_table_operation(std::string text, const Recompiler::InstrContext& ctx);
};

// The name of an operation kind as written in the records ("add32", "less").
std::string binary_op_name(Recompiler::BinaryOpKind kind);

} // namespace zbc::test
