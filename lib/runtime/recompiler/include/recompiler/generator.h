// The code-emitting interface that the instruction walker drives. A generator
// turns the walker's operations into code of its own kind; any operation may
// do nothing. The walker never reads a result back: a generator keeps its own
// record of failure, which its owner reads after the walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "recompiler/context.h"
#include "recompiler/jump_tables.h"
#include "recompiler/operations.h"

namespace Recompiler {

class Generator {
public:
    virtual void emit_binary_op(const BinaryOp& op, const InstrContext& ctx) = 0;
    virtual void emit_unary_op(const UnaryOp& op, const InstrContext& ctx) = 0;
    virtual void emit_store_op(const StoreOp& op, const InstrContext& ctx) = 0;
    virtual void emit_function_start(const std::string& function_name, size_t func_index) = 0;
    virtual void emit_function_end() = 0;
    virtual void emit_lookup_call(uint32_t target_vram) = 0;
    // Reads the register an indirect jump or call goes through, before its
    // delay slot runs (the slot may overwrite it); the next
    // emit_register_lookup_call or emit_switch goes where it pointed then.
    virtual void emit_jump_target(int reg) = 0;
    virtual void emit_register_lookup_call(int reg) = 0;
    virtual void emit_symbol_call(const Context& context, uint16_t section_index, size_t symbol_index,
                                  uint32_t target_section_offset) = 0;
    virtual void emit_local_call(const Context& context, size_t func_index) = 0;
    virtual void emit_named_call(const std::string& function_name) = 0;
    virtual void emit_goto(const std::string& label) = 0;
    virtual void emit_label(const std::string& label) = 0;
    virtual void emit_jump_table_addend(const JumpTable& table, uint32_t addend_reg) = 0;
    virtual void emit_branch_condition(const BranchOp& op, const InstrContext& ctx) = 0;
    virtual void emit_branch_close() = 0;
    virtual void emit_switch(const Context& context, const JumpTable& table, int reg) = 0;
    virtual void emit_case(uint32_t case_index, const std::string& target_label) = 0;
    virtual void emit_switch_error(uint32_t instr_vram, uint32_t table_vram) = 0;
    virtual void emit_switch_close() = 0;
    virtual void emit_return(const Context& context, size_t func_index) = 0;
    virtual void emit_check_fr(int fpr) = 0;
    virtual void emit_nan_check(int fpr, bool is_double) = 0;
    virtual void emit_cop0_status_read(int reg) = 0;
    virtual void emit_cop0_status_write(int reg) = 0;
    virtual void emit_cop1_cs_read(int reg) = 0;
    virtual void emit_cop1_cs_write(int reg) = 0;
    virtual void emit_muldiv(mipsdecoder::InstrId instr_id, int reg1, int reg2, uint32_t instr_vram) = 0;
    virtual void emit_syscall(uint32_t instr_vram) = 0;
    virtual void emit_break(uint32_t instr_vram) = 0;
    virtual void emit_pause_self() = 0;
    virtual void emit_trigger_event(uint32_t event_index) = 0;
    virtual void emit_comment(const std::string& comment) = 0;
    // Whether the generator uses the walker's text: the output stream's
    // indentation and inserted lines, and emit_comment's disassembly. The
    // walker formats none of it for a generator that would throw it away.
    virtual bool wants_text() const { return true; }
    // Whether a branch's delay slot may be given before the branch (with the
    // branch then going straight to its target) when that changes nothing.
    virtual bool hoists_delay_slots() const { return false; }

protected:
    // Generators are made and destroyed through their own types, never
    // through this interface.
    ~Generator() = default;
};

} // namespace Recompiler
