// The C back end of the recompiler: writes each walked function as the text
// of one C function, for a separate compiler. The text names the macros,
// types and runtime functions of the recompiled-code C header; their
// definitions give each operation the meaning the live generator gives it.
// Nothing in the program writes C text; the path is kept so the translation
// of a mod can be read, diffed and compiled offline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "recompiler/context.h"
#include "recompiler/generator.h"
#include "recompiler/instruction_walker.h"

namespace Recompiler {

// Driven only through its own type: the walker is built for it.
class CGenerator final : Generator {
public:
    explicit CGenerator(std::ostream& output_stream) : output_stream(output_stream) {}

    void emit_binary_op(const BinaryOp& op, const InstrContext& ctx) override;
    void emit_unary_op(const UnaryOp& op, const InstrContext& ctx) override;
    void emit_store_op(const StoreOp& op, const InstrContext& ctx) override;
    void emit_function_start(const std::string& function_name, size_t func_index) override;
    void emit_function_end() override;
    void emit_lookup_call(uint32_t target_vram) override;
    // Keeps the jump's target before its delay slot runs, which may
    // overwrite the register.
    void emit_jump_target(int reg) override;
    void emit_register_lookup_call(int reg) override;
    // Throws std::runtime_error for a symbol index past its table.
    void emit_symbol_call(const Context& context, uint16_t section_index, size_t symbol_index,
                          uint32_t target_section_offset) override;
    void emit_local_call(const Context& context, size_t func_index) override;
    void emit_named_call(const std::string& function_name) override;
    void emit_goto(const std::string& label) override;
    void emit_label(const std::string& label) override;
    void emit_jump_table_addend(const JumpTable& table, uint32_t addend_reg) override;
    void emit_branch_condition(const BranchOp& op, const InstrContext& ctx) override;
    void emit_branch_close() override;
    void emit_switch(const Context& context, const JumpTable& table, int reg) override;
    void emit_case(uint32_t case_index, const std::string& target_label) override;
    void emit_switch_error(uint32_t instr_vram, uint32_t table_vram) override;
    void emit_switch_close() override;
    void emit_return(const Context& context, size_t func_index) override;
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
    bool wants_text() const override { return true; }
    bool hoists_delay_slots() const override { return false; }

private:
    std::ostream& output_stream;
    // Jump targets kept so far in this function; each gets its own variable.
    uint32_t jump_target_count_ = 0;
    bool jump_target_pending_ = false;
};

extern template bool walk_function<CGenerator>(CGenerator&, const Context&, size_t, std::ostream&,
                                               std::vector<std::vector<uint32_t>>&, bool);

// Walks one function of the Context into C text on output. False after
// printing why the walk failed; the text written until then stays.
bool walk_function_c(const Context& context, size_t function_index, std::ostream& output,
                     std::vector<std::vector<uint32_t>>& static_funcs, bool tag_reference_symbols);

} // namespace Recompiler
