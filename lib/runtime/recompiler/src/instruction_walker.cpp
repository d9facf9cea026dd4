#include "recompiler/instruction_walker.h"

#include "recompiler/c_generator.h"
#include "recompiler/live_generator.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <set>
#include <unordered_set>

namespace Recompiler {

using mipsdecoder::InstrId;
using mipsdecoder::Instruction;

namespace {

constexpr uint32_t cop0_status_register = 12;
constexpr uint32_t fpu_control_status_register = 31;
// Relocation sections above this are sentinels (or the space near them), not
// sections a call target could be looked up in.
constexpr uint32_t last_lookup_section = 0xFFDB;

std::string address_label(uint32_t address) { return fmt::format("L_{:08X}", address); }

bool is_jump(InstrId id) {
    return id == InstrId::j || id == InstrId::jal || id == InstrId::jr || id == InstrId::jalr;
}

bool is_sentinel(uint32_t section) {
    return section == section_absolute || section == section_import || section == section_event;
}

// The entry load of a jump table becomes the computation of the entry's
// address, which the switch needs: an addiu with the same operands.
Instruction as_addiu(const Instruction& instruction) {
    constexpr uint32_t addiu_opcode = 0x09;
    return Instruction((instruction.word() & 0x03FFFFFFu) | (addiu_opcode << 26), instruction.vram());
}

bool is_fd_group(OperandKind kind) {
    return kind == OperandKind::fd || kind == OperandKind::fd_double || kind == OperandKind::fd_u32l ||
           kind == OperandKind::fd_u32h || kind == OperandKind::fd_u64;
}
bool is_fs_group(OperandKind kind) {
    return kind == OperandKind::fs || kind == OperandKind::fs_double || kind == OperandKind::fs_u32l ||
           kind == OperandKind::fs_u32h || kind == OperandKind::fs_u64;
}
bool is_ft_group(OperandKind kind) {
    return kind == OperandKind::ft || kind == OperandKind::ft_double || kind == OperandKind::ft_u32l ||
           kind == OperandKind::ft_u32h || kind == OperandKind::ft_u64;
}
bool is_float_view(OperandKind kind) { return kind >= OperandKind::fd && kind <= OperandKind::ft_double; }
bool is_double_view(OperandKind kind) { return kind >= OperandKind::fd_double && kind <= OperandKind::ft_double; }

// The FPU register a floating-point view names.
int float_view_register(const InstrContext& ctx, OperandKind kind) {
    if (is_fd_group(kind)) {
        return ctx.fd;
    }
    return is_fs_group(kind) ? ctx.fs : ctx.ft;
}

template <typename GeneratorType>
class FunctionWalk {
public:
    FunctionWalk(GeneratorType& generator, const Context& context, size_t function_index, std::ostream& output,
                 std::vector<std::vector<uint32_t>>& static_funcs, bool tag_reference_symbols)
        : generator_(generator), context_(context), function_index_(function_index),
          function_(context.functions[function_index]), section_(context.sections[function_.section_index]),
          output_(output), static_funcs_(static_funcs), tag_reference_symbols_(tag_reference_symbols),
          function_end_(function_.vram + static_cast<uint32_t>(function_.code_words.size() * 4)),
          text_(generator.wants_text()), hoist_slots_(generator.hoists_delay_slots()) {}

    bool run();

private:
    // One instruction being translated. A delay slot translated inside its
    // jump has one of its own, so the jump's results are not disturbed.
    struct Step {
        Step(size_t index, uint32_t address, const Instruction& instruction, bool indent, bool emit_link_branch,
             size_t link_label, size_t reloc_cursor)
            : index(index), address(address), instruction(instruction), indent(indent),
              emit_link_branch(emit_link_branch), link_label(link_label), reloc_cursor(reloc_cursor) {}

        size_t index;
        uint32_t address;
        Instruction instruction;
        bool indent;
        bool emit_link_branch;
        size_t link_label;
        size_t reloc_cursor;
        bool has_reloc = false;
        uint8_t reloc_type = 0;
        uint32_t reloc_section = 0;
        uint32_t reloc_offset = 0;
        std::optional<uint32_t> symbol;
        bool pending_link = false; // a call whose return skips the second copy of its delay slot
        bool likely = false;
        bool slot_hoisted = false; // the delay slot ran before the branch: the walk skips its word
    };

    bool translate_instruction(Step& step);
    void find_relocation(Step& step) const;
    bool translate_own_handling(Step& step, const InstrContext& ctx, bool& handled);
    bool translate_table_operation(Step& step, const InstrContext& ctx, bool& handled);
    bool translate_delay_slot(const Step& step, bool indent);
    bool emit_call_to_address(Step& step, uint32_t target, bool tail_call, bool indent);
    bool emit_branch_to_target(Step& step, uint32_t target);
    bool can_hoist_delay_slot(const Step& step, uint32_t target) const;
    void emit_after_goto(const Step& step);
    void write_indent() {
        if (text_) {
            output_ << "    ";
        }
    }
    // Text for the output stream, for generators that use it.
    template <typename... Args> void write_text(fmt::format_string<Args...> format, Args&&... args) {
        if (text_) {
            output_ << fmt::format(format, std::forward<Args>(args)...);
        }
    }
    void emit_operand_fr_check(const InstrContext& ctx, OperandKind kind);
    void emit_nan_checks(const InstrContext& ctx, const OperandKind* operands, size_t count);
    bool fixed_section(uint32_t section) const;
    bool fixed_reference_section(uint32_t section) const;
    std::optional<uint32_t> symbol_offset(uint32_t section, uint32_t symbol) const;
    const JumpTable* table_where(uint32_t JumpTable::*field, uint32_t address) const;

    GeneratorType& generator_;
    const Context& context_;
    size_t function_index_;
    const Function& function_;
    const Section& section_;
    std::ostream& output_;
    std::vector<std::vector<uint32_t>>& static_funcs_;
    bool tag_reference_symbols_;
    uint32_t function_end_;
    // Whether the generator uses the walker's text; a live one does not.
    bool text_;
    bool hoist_slots_; // whether the generator takes delay slots before their branches

    std::vector<Instruction> instructions_;
    std::set<uint32_t> branch_labels_;
    FunctionAnalysis analysis_;
    std::unordered_set<uint32_t> jump_table_loads_;
};

template <typename GeneratorType>
bool FunctionWalk<GeneratorType>::run() {
    generator_.emit_function_start(function_.name, function_index_);
    if (context_.emit_trace) {
        write_text("    TRACE_ENTRY()\n");
    }
    if (function_.body_omitted) {
        generator_.emit_function_end();
        return true;
    }
    if (const auto text = function_.inserted_text.find(-1); text != function_.inserted_text.end()) {
        write_text("    {}\n", text->second);
    }

    instructions_.reserve(function_.code_words.size());
    for (size_t n = 0; n < function_.code_words.size(); n++) {
        const Instruction& instruction = instructions_.emplace_back(
            __builtin_bswap32(function_.code_words[n]), function_.vram + static_cast<uint32_t>(n * 4));
        if (instruction.is_branch() || instruction.id() == InstrId::j) {
            branch_labels_.insert(instruction.target());
        }
    }

    if (!find_jump_tables(context_, function_, instructions_, analysis_)) {
        fmt::print(stderr, "Failed to analyze {}\n", function_.name);
        output_.clear();
        return false;
    }
    for (const JumpTable& table : analysis_.jump_tables) {
        jump_table_loads_.insert(table.lw_vram);
        branch_labels_.insert(table.entries.begin(), table.entries.end());
    }

    const std::vector<Reloc>& relocs = section_.relocs;
    auto next_label = branch_labels_.begin();
    uint32_t address = function_.vram;
    size_t reloc_cursor = 0;
    size_t link_branch_count = 0;
    size_t likely_branch_count = 0;
    bool pending_link = false;
    bool likely_slot = false;
    for (size_t i = 0; i < instructions_.size(); i++) {
        if (likely_slot) {
            generator_.emit_goto(fmt::format("skip_{}", likely_branch_count));
        }
        // Labels below the function (targets of jumps out of it) all come
        // before the first instruction.
        for (; next_label != branch_labels_.end() && *next_label <= address; ++next_label) {
            generator_.emit_label(address_label(*next_label));
        }
        while (reloc_cursor + 1 < relocs.size() && relocs[reloc_cursor].address < address) {
            reloc_cursor++;
        }

        Step step(i, address, instructions_[i], false, pending_link, link_branch_count, reloc_cursor);
        if (!translate_instruction(step)) {
            fmt::print(stderr, "Error in recompiling {}, clearing output file\n", function_.name);
            output_.clear();
            return false;
        }
        if (pending_link) {
            link_branch_count++;
        }
        if (likely_slot) {
            write_indent();
            generator_.emit_label(fmt::format("skip_{}", likely_branch_count));
            likely_branch_count++;
        }
        likely_slot = step.likely;
        pending_link = step.pending_link;
        address += 4;
        if (step.slot_hoisted) {
            i++;
            address += 4;
        }
    }
    generator_.emit_function_end();
    return true;
}

template <typename GeneratorType>
bool FunctionWalk<GeneratorType>::fixed_section(uint32_t section) const {
    return section == section_absolute || (section < context_.sections.size() && !context_.sections[section].relocatable);
}

template <typename GeneratorType>
bool FunctionWalk<GeneratorType>::fixed_reference_section(uint32_t section) const {
    return section == section_absolute ||
           (section < context_.reference_sections.size() && !context_.reference_sections[section].relocatable);
}

template <typename GeneratorType>
void FunctionWalk<GeneratorType>::find_relocation(Step& step) const {
    const std::vector<Reloc>& relocs = section_.relocs;
    step.has_reloc = !relocs.empty() && relocs[step.reloc_cursor].address == step.address;
    if (!step.has_reloc) {
        return;
    }
    const Reloc& reloc = relocs[step.reloc_cursor];
    step.reloc_section = reloc.target_section;
    if (!reloc.is_reference) {
        if (!fixed_section(reloc.target_section)) {
            step.reloc_type = reloc.type;
            step.reloc_offset = reloc.target_offset;
            if (const auto redirect = context_.section_redirects.find(reloc.target_section);
                redirect != context_.section_redirects.end()) {
                step.reloc_section = redirect->second;
            }
        }
        return;
    }
    step.reloc_type = reloc.type;
    step.reloc_offset = reloc.target_offset;
    if (reloc.type == reloc_mips_26 || reloc.type == reloc_mips_hi16 || reloc.type == reloc_mips_lo16) {
        step.symbol = reloc.target_symbol;
        // Halves of an address in a section that never moves stay as
        // assembled; a jump target keeps its symbol either way.
        if (reloc.target_section != section_import && reloc.target_section != section_event &&
            !context_.all_reference_sections_relocatable && fixed_reference_section(reloc.target_section) &&
            reloc.type != reloc_mips_26) {
            step.reloc_type = 0;
            step.symbol.reset();
        }
    }
    if (const auto redirect = context_.section_redirects.find(reloc.target_section);
        redirect != context_.section_redirects.end()) {
        step.reloc_section = redirect->second;
    }
}

template <typename GeneratorType>
bool FunctionWalk<GeneratorType>::translate_instruction(Step& step) {
    if (const auto text = function_.inserted_text.find(static_cast<int32_t>(step.index));
        text != function_.inserted_text.end()) {
        write_text("    {}\n", text->second);
        if (step.indent) {
            write_indent();
        }
    }

    const Instruction& decoded = step.instruction;
    write_indent();
    if (text_) {
        std::string assembly;
        if (decoded.is_branch() || decoded.id() == InstrId::j) {
            assembly = decoded.disassemble(address_label(decoded.target()));
        } else if (decoded.id() == InstrId::jal) {
            assembly = decoded.disassemble(fmt::format("0x{:08X}", decoded.target()));
        } else {
            assembly = decoded.disassemble();
        }
        generator_.emit_comment(fmt::format("0x{:08X}: {}", step.address, assembly));
    }

    if (jump_table_loads_.contains(step.address)) {
        step.instruction = as_addiu(decoded);
    }

    find_relocation(step);
    // A relocated half of an address whose section is a sentinel has no
    // section address to add; generated code would index past its tables.
    if ((step.reloc_type == reloc_mips_hi16 || step.reloc_type == reloc_mips_lo16) &&
        is_sentinel(step.reloc_section)) {
        fmt::print(stderr, "Reloc type {} at 0x{:08X} in {} targets a symbol without a section\n", step.reloc_type,
                   step.address, function_.name);
        return false;
    }

    if (step.indent) {
        write_indent();
    }

    const Instruction& instruction = step.instruction;
    InstrContext ctx;
    ctx.rd = instruction.rd();
    ctx.rs = instruction.rs();
    ctx.rt = instruction.rt();
    ctx.sa = instruction.sa();
    ctx.fd = instruction.fd();
    ctx.fs = instruction.fs();
    ctx.ft = instruction.ft();
    ctx.fpu_control_reg = instruction.fpu_control_reg();
    ctx.imm16 = instruction.imm16();
    ctx.reloc_as_reference = step.symbol.has_value() && tag_reference_symbols_;
    ctx.reloc_type = step.reloc_type;
    ctx.reloc_section = step.reloc_section;
    ctx.reloc_target_offset = step.reloc_offset;

    bool handled = false;
    if (!translate_own_handling(step, ctx, handled) || !translate_table_operation(step, ctx, handled)) {
        return false;
    }
    if (!handled) {
        fmt::print(stderr, "Unhandled instruction: {}\n", instruction.mnemonic());
        return false;
    }
    if (step.emit_link_branch) {
        write_indent();
        generator_.emit_label(fmt::format("after_{}", step.link_label));
    }
    return true;
}

template <typename GeneratorType>
const JumpTable* FunctionWalk<GeneratorType>::table_where(uint32_t JumpTable::*field, uint32_t address) const {
    for (const JumpTable& table : analysis_.jump_tables) {
        if (table.*field == address) {
            return &table;
        }
    }
    return nullptr;
}

template <typename GeneratorType>
bool FunctionWalk<GeneratorType>::translate_own_handling(Step& step, const InstrContext& ctx, bool& handled) {
    const Instruction& instruction = step.instruction;
    const uint32_t address = step.address;
    handled = true;
    switch (instruction.id()) {
    case InstrId::j:
    case InstrId::b: {
        const uint32_t target = instruction.target();
        if (target == address) {
            // An endless loop: the thread idles for good.
            write_indent();
            generator_.emit_pause_self();
            return true;
        }
        if (target >= function_.vram && target < function_end_) {
            if (!translate_delay_slot(step, false)) {
                return false;
            }
            write_indent();
            generator_.emit_goto(address_label(target));
            emit_after_goto(step);
            return true;
        }
        if (context_.function_indices_by_vram.contains(target)) {
            fmt::print("[Info] Tail call in {} to 0x{:08X}\n", function_.name, target);
            if (!emit_call_to_address(step, target, true, false)) {
                return false;
            }
            write_indent();
            generator_.emit_return(context_, function_index_);
            return true;
        }
        fmt::print(stderr, "Unhandled branch in {} at 0x{:08X} to 0x{:08X}\n", function_.name, address, target);
        return false;
    }
    case InstrId::jal: return emit_call_to_address(step, instruction.target(), false, false);
    case InstrId::jr: {
        if (ctx.rs == reg_ra) {
            if (!translate_delay_slot(step, false)) {
                return false;
            }
            write_indent();
            generator_.emit_return(context_, function_index_);
            emit_after_goto(step);
            return true;
        }
        if (const JumpTable* table = table_where(&JumpTable::jr_vram, address)) {
            write_indent();
            generator_.emit_jump_target(ctx.rs);
            if (!translate_delay_slot(step, false)) {
                return false;
            }
            write_indent();
            generator_.emit_switch(context_, *table, ctx.rs);
            for (size_t k = 0; k < table->entries.size(); k++) {
                write_indent();
                write_indent();
                generator_.emit_case(static_cast<uint32_t>(k), address_label(table->entries[k]));
            }
            write_indent();
            write_indent();
            generator_.emit_switch_error(address, table->vram);
            write_indent();
            generator_.emit_switch_close();
            return true;
        }
        fmt::print("[Info] Indirect tail call in {}\n", function_.name);
        write_indent();
        generator_.emit_jump_target(ctx.rs);
        if (!translate_delay_slot(step, false)) {
            return false;
        }
        write_indent();
        generator_.emit_register_lookup_call(ctx.rs);
        emit_after_goto(step);
        write_indent();
        generator_.emit_return(context_, function_index_);
        return true;
    }
    case InstrId::jalr:
        if (ctx.rd != reg_ra) {
            fmt::print(stderr, "Invalid return address reg for jalr: f{}\n", ctx.rd);
            return false;
        }
        step.pending_link = true;
        write_indent();
        generator_.emit_jump_target(ctx.rs);
        if (!translate_delay_slot(step, false)) {
            return false;
        }
        write_indent();
        generator_.emit_register_lookup_call(ctx.rs);
        emit_after_goto(step);
        return true;
    case InstrId::mult:
    case InstrId::multu:
    case InstrId::div:
    case InstrId::divu:
    case InstrId::dmult:
    case InstrId::dmultu:
    case InstrId::ddiv:
    case InstrId::ddivu:
        write_indent();
        generator_.emit_muldiv(instruction.id(), ctx.rs, ctx.rt, step.address);
        return true;
    case InstrId::add:
    case InstrId::addu:
        if (const JumpTable* table = table_where(&JumpTable::addu_vram, address)) {
            write_indent();
            generator_.emit_jump_table_addend(*table, table->addend_register);
        }
        // The add itself is an ordinary table operation.
        handled = false;
        return true;
    case InstrId::syscall:
        write_indent();
        generator_.emit_syscall(address);
        write_indent();
        generator_.emit_return(context_, function_index_);
        return true;
    case InstrId::break_:
        write_indent();
        generator_.emit_break(address);
        return true;
    case InstrId::nop: write_text("\n"); return true;
    case InstrId::mfc0:
        if (static_cast<uint32_t>(instruction.cop0_reg()) != cop0_status_register) {
            fmt::print(stderr, "Unhandled cop0 register in mfc0: {}\n", instruction.cop0_reg());
            return false;
        }
        write_indent();
        generator_.emit_cop0_status_read(ctx.rt);
        return true;
    case InstrId::mtc0:
        if (static_cast<uint32_t>(instruction.cop0_reg()) != cop0_status_register) {
            fmt::print(stderr, "Unhandled cop0 register in mtc0: {}\n", instruction.cop0_reg());
            return false;
        }
        write_indent();
        generator_.emit_cop0_status_write(ctx.rt);
        return true;
    case InstrId::cfc1:
        if (static_cast<uint32_t>(ctx.fpu_control_reg) != fpu_control_status_register) {
            fmt::print(stderr, "Invalid FP control register for cfc1: {}\n", ctx.fpu_control_reg);
            return false;
        }
        write_indent();
        generator_.emit_cop1_cs_read(ctx.rt);
        return true;
    case InstrId::ctc1:
        if (static_cast<uint32_t>(ctx.fpu_control_reg) != fpu_control_status_register) {
            fmt::print(stderr, "Invalid FP control register for ctc1: {}\n", ctx.fpu_control_reg);
            return false;
        }
        write_indent();
        generator_.emit_cop1_cs_write(ctx.rt);
        return true;
    default: handled = false; return true;
    }
}

template <typename GeneratorType>
void FunctionWalk<GeneratorType>::emit_operand_fr_check(const InstrContext& ctx, OperandKind kind) {
    if (is_fd_group(kind)) {
        generator_.emit_check_fr(ctx.fd);
    } else if (is_fs_group(kind)) {
        generator_.emit_check_fr(ctx.fs);
    } else if (is_ft_group(kind)) {
        generator_.emit_check_fr(ctx.ft);
    }
}

template <typename GeneratorType>
void FunctionWalk<GeneratorType>::emit_nan_checks(const InstrContext& ctx, const OperandKind* operands,
                                                  size_t count) {
    for (size_t n = 0; n < count; n++) {
        if (is_float_view(operands[n])) {
            generator_.emit_nan_check(float_view_register(ctx, operands[n]), is_double_view(operands[n]));
        }
    }
    write_text("\n");
    write_indent();
}

// The operation tables indexed by instruction: one array probe per
// instruction instead of four hash lookups.
struct TableOperations {
    const BinaryOp* binary = nullptr;
    const UnaryOp* unary = nullptr;
    const BranchOp* branch = nullptr;
    const StoreOp* store = nullptr;
};

const TableOperations& table_operations(InstrId id) {
    static const auto operations = [] {
        std::array<TableOperations, static_cast<size_t>(InstrId::count)> table{};
        for (const auto& [op_id, op] : binary_op_table) {
            table[static_cast<size_t>(op_id)].binary = &op;
        }
        for (const auto& [op_id, op] : unary_op_table) {
            table[static_cast<size_t>(op_id)].unary = &op;
        }
        for (const auto& [op_id, op] : branch_op_table) {
            table[static_cast<size_t>(op_id)].branch = &op;
        }
        for (const auto& [op_id, op] : store_op_table) {
            table[static_cast<size_t>(op_id)].store = &op;
        }
        return table;
    }();
    return operations[static_cast<size_t>(id)];
}

template <typename GeneratorType>
bool FunctionWalk<GeneratorType>::translate_table_operation(Step& step, const InstrContext& ctx, bool& handled) {
    const TableOperations& operations = table_operations(step.instruction.id());
    if (operations.binary != nullptr) {
        const BinaryOp& op = *operations.binary;
        handled = true;
        write_indent();
        if (op.check_fr) {
            emit_operand_fr_check(ctx, op.output);
            emit_operand_fr_check(ctx, op.operands.operands[0]);
            emit_operand_fr_check(ctx, op.operands.operands[1]);
        }
        if (op.check_nan) {
            emit_nan_checks(ctx, op.operands.operands, 2);
        }
        generator_.emit_binary_op(op, ctx);
    }
    if (operations.unary != nullptr) {
        const UnaryOp& op = *operations.unary;
        handled = true;
        write_indent();
        if (op.check_fr) {
            emit_operand_fr_check(ctx, op.output);
            emit_operand_fr_check(ctx, op.input);
        }
        if (op.check_nan) {
            emit_nan_checks(ctx, &op.input, 1);
        }
        generator_.emit_unary_op(op, ctx);
    }
    if (operations.branch != nullptr) {
        const BranchOp& op = *operations.branch;
        handled = true;
        write_indent();
        const uint32_t target = step.instruction.target();
        if (!op.link && !op.likely && can_hoist_delay_slot(step, target)) {
            // The slot changes nothing the branch reads, so it runs first
            // and the branch goes straight to its target.
            if (!translate_delay_slot(step, false)) {
                return false;
            }
            write_indent();
            generator_.emit_branch_condition(op, ctx);
            write_indent();
            generator_.emit_goto(address_label(target));
            write_indent();
            generator_.emit_branch_close();
            step.slot_hoisted = true;
            return true;
        }
        generator_.emit_branch_condition(op, ctx);
        write_indent();
        if (!(op.link ? emit_call_to_address(step, target, false, false) : emit_branch_to_target(step, target))) {
            return false;
        }
        write_indent();
        generator_.emit_branch_close();
        step.likely = op.likely;
    }
    if (operations.store != nullptr) {
        const StoreOp& op = *operations.store;
        handled = true;
        write_indent();
        // Only the 64-bit FPU store depends on the FR mode; swc1 reads the
        // raw low word either way.
        if (op.kind == StoreKind::sdc1) {
            emit_operand_fr_check(ctx, op.value);
        }
        generator_.emit_store_op(op, ctx);
    }
    return true;
}

template <typename GeneratorType>
bool FunctionWalk<GeneratorType>::translate_delay_slot(const Step& step, bool indent) {
    const size_t next = step.index + 1;
    if (next == instructions_.size()) {
        return true; // a jump in the last word has no delay slot
    }
    // The processor leaves a transfer in a delay slot undefined; translated
    // inside its jump, it would also nest one more walk per word.
    const Instruction& slot_instruction = instructions_[next];
    if (slot_instruction.is_branch() || is_jump(slot_instruction.id())) {
        fmt::print(stderr, "Branch in a delay slot at 0x{:08X} in {}\n", step.address + 4, function_.name);
        return false;
    }
    const std::vector<Reloc>& relocs = section_.relocs;
    size_t cursor = step.reloc_cursor;
    if (cursor + 1 < relocs.size() && relocs[cursor].address < step.address + 4) {
        cursor++;
    }
    Step slot(next, step.address + 4, instructions_[next], indent, false, step.link_label, cursor);
    return translate_instruction(slot);
}

template <typename GeneratorType>
void FunctionWalk<GeneratorType>::emit_after_goto(const Step& step) {
    if (step.pending_link) {
        write_indent();
        generator_.emit_goto(fmt::format("after_{}", step.link_label));
    }
}

template <typename GeneratorType>
std::optional<uint32_t> FunctionWalk<GeneratorType>::symbol_offset(uint32_t section, uint32_t symbol) const {
    if (section == section_import) {
        if (symbol < context_.imports.size()) {
            return context_.imports[symbol].base.section_offset;
        }
    } else if (section == section_event) {
        if (symbol < context_.provided_events.size()) {
            return context_.provided_events[symbol].section_offset;
        }
    } else if (symbol < context_.reference_symbols.size()) {
        return context_.reference_symbols[symbol].section_offset;
    }
    return std::nullopt;
}

template <typename GeneratorType>
bool FunctionWalk<GeneratorType>::emit_call_to_address(Step& step, uint32_t target, bool tail_call, bool indent) {
    if (step.reloc_section == section_event) {
        // An event is triggered by its symbol, which of the relocations that
        // reach here only a jump relocation names.
        if (!step.symbol) {
            fmt::print(stderr, "Unsupported reloc type {} on jal instruction in {}\n", step.reloc_type,
                       function_.name);
            return false;
        }
        // An event the code does not provide has no index to trigger.
        if (*step.symbol >= context_.provided_events.size()) {
            fmt::print(stderr, "Event {} triggered in {} is not one of the {} events provided\n", *step.symbol,
                       function_.name, context_.provided_events.size());
            return false;
        }
        step.pending_link = !tail_call;
        if (indent) {
            write_indent();
        }
        if (!translate_delay_slot(step, false)) {
            return false;
        }
        write_indent();
        generator_.emit_trigger_event(*step.symbol);
        emit_after_goto(step);
        return true;
    }

    enum class CallKind { symbol, lookup, named, local } kind;
    size_t local_function = 0;
    std::string static_name;
    if (step.symbol) {
        if (step.reloc_type != reloc_mips_26) {
            fmt::print(stderr, "Unsupported reloc type {} on jal instruction in {}\n", step.reloc_type,
                       function_.name);
            return false;
        }
        if (!context_.skip_reference_addend_check &&
            symbol_offset(step.reloc_section, *step.symbol) != std::optional<uint32_t>{step.reloc_offset}) {
            fmt::print(stderr, "Function {} uses a MIPS_R_26 addend, which is not supported yet\n", function_.name);
            return false;
        }
        kind = CallKind::symbol;
    } else {
        const uint32_t lookup_section =
            step.has_reloc && step.reloc_section <= last_lookup_section ? step.reloc_section : function_.section_index;
        // A section index that names none of this Context's sections (a
        // reference section's, say) has no function to find.
        FindFunctionResult found = FindFunctionResult::not_found;
        if (lookup_section < context_.sections.size()) {
            found = context_.find_function_by_vram(lookup_section, target, local_function);
        }
        switch (found) {
        case FindFunctionResult::not_found:
            fmt::print(stderr, "No function found for jal target: 0x{:08X}\n", target);
            return false;
        case FindFunctionResult::found: kind = CallKind::local; break;
        case FindFunctionResult::in_section_no_function:
            kind = CallKind::named;
            static_name = fmt::format("static_{}_{:08X}", function_.section_index, target);
            if (function_.section_index < static_funcs_.size()) {
                static_funcs_[function_.section_index].push_back(target);
            }
            break;
        case FindFunctionResult::ambiguous:
        default:
            kind = CallKind::lookup;
            if (!context_.always_call_through_lookup) {
                fmt::print(stderr, "[Info] Ambiguous jal target 0x{:08X} in function {}, falling back to function lookup\n",
                           target, function_.name);
            }
            break;
        }
    }

    step.pending_link = !tail_call;
    if (indent) {
        write_indent();
    }
    if (!translate_delay_slot(step, false)) {
        return false;
    }
    write_indent();
    switch (kind) {
    case CallKind::symbol:
        generator_.emit_symbol_call(context_, static_cast<uint16_t>(step.reloc_section), *step.symbol,
                                    step.reloc_offset);
        break;
    case CallKind::lookup: generator_.emit_lookup_call(target); break;
    case CallKind::named: generator_.emit_named_call(static_name); break;
    case CallKind::local: generator_.emit_local_call(context_, local_function); break;
    }
    emit_after_goto(step);
    return true;
}

// A branch's delay slot may run before it, for generators that take it so,
// when the branch stays in the function, the slot is an integer, memory or
// hi/lo operation that writes no register the branch reads, and no jump
// arrives at the slot (which would need its own copy of it).
template <typename GeneratorType>
bool FunctionWalk<GeneratorType>::can_hoist_delay_slot(const Step& step, uint32_t target) const {
    const size_t slot_index = step.index + 1;
    const uint32_t slot_address = step.address + 4;
    if (!hoist_slots_ || target < function_.vram || target >= function_end_ || slot_index >= instructions_.size() ||
        branch_labels_.contains(slot_address) || jump_table_loads_.contains(slot_address)) {
        return false;
    }
    const Instruction& branch = step.instruction;
    constexpr uint32_t cop1 = 0x11;
    if (branch.word() >> 26 == cop1) {
        return false; // the FPU condition is not a register read here
    }
    const Instruction& slot = instructions_[slot_index];
    const uint32_t word = slot.word();
    const uint32_t opcode = word >> 26;
    int written = -1;
    if (opcode == 0x00) {
        const uint32_t funct = word & 0x3F;
        const bool plain = funct == 0x00 || (funct >= 0x02 && funct <= 0x04) || (funct >= 0x06 && funct <= 0x07) ||
                           (funct >= 0x10 && funct <= 0x14) || (funct >= 0x16 && funct <= 0x27) || funct == 0x2A ||
                           (funct >= 0x2B && funct <= 0x2F) || funct == 0x38 || (funct >= 0x3A && funct <= 0x3C) ||
                           (funct >= 0x3E && funct <= 0x3F);
        if (!plain) {
            return false;
        }
        written = static_cast<int>(slot.rd());
    } else if ((opcode >= 0x08 && opcode <= 0x0F) || (opcode >= 0x18 && opcode <= 0x1B) ||
               (opcode >= 0x20 && opcode <= 0x27) || opcode == 0x37) {
        written = static_cast<int>(slot.rt()); // immediate operations and loads
    } else if (!((opcode >= 0x28 && opcode <= 0x2E) || opcode == 0x3F || opcode == 0x31 || opcode == 0x35 ||
                 opcode == 0x39 || opcode == 0x3D)) {
        return false; // stores and FPU loads and stores write no general register
    }
    return written <= 0 || (written != static_cast<int>(branch.rs()) && written != static_cast<int>(branch.rt()));
}

template <typename GeneratorType>
bool FunctionWalk<GeneratorType>::emit_branch_to_target(Step& step, uint32_t target) {
    if (target < function_.vram || target >= function_end_) {
        if (context_.function_indices_by_vram.contains(target)) {
            fmt::print("Tail call in {} to 0x{:08X}\n", function_.name, target);
            if (!emit_call_to_address(step, target, true, true)) {
                return false;
            }
            write_indent();
            generator_.emit_return(context_, function_index_);
            return true;
        }
        fmt::print(stderr, "[Warn] Function {} is branching outside of the function (to 0x{:08X})\n", function_.name,
                   target);
    }
    if (!translate_delay_slot(step, true)) {
        return false;
    }
    write_indent();
    write_indent();
    generator_.emit_goto(address_label(target));
    return true;
}

} // namespace

template <typename GeneratorType>
bool walk_function(GeneratorType& generator, const Context& context, size_t function_index, std::ostream& output,
                   std::vector<std::vector<uint32_t>>& static_funcs, bool tag_reference_symbols) {
    return FunctionWalk<GeneratorType>(generator, context, function_index, output, static_funcs,
                                       tag_reference_symbols)
        .run();
}

template bool walk_function<Generator>(Generator&, const Context&, size_t, std::ostream&,
                                       std::vector<std::vector<uint32_t>>&, bool);
template bool walk_function<CGenerator>(CGenerator&, const Context&, size_t, std::ostream&,
                                        std::vector<std::vector<uint32_t>>&, bool);

bool walk_function_live(LiveGenerator& generator, const Context& context, size_t function_index, std::ostream& output,
                        std::vector<std::vector<uint32_t>>& static_funcs, bool tag_reference_symbols) {
    return walk_function(generator, context, function_index, output, static_funcs, tag_reference_symbols);
}

} // namespace Recompiler
