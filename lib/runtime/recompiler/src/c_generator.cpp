#include "recompiler/c_generator.h"

#include <fmt/format.h>

#include <array>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace Recompiler {

using mipsdecoder::InstrId;

namespace {

// Function text and infix text of each binary kind, by BinaryOpKind.
using OpNames = std::pair<std::string_view, std::string_view>;
const std::array<OpNames, static_cast<size_t>(BinaryOpKind::count)> op_name_table = {{
    {"ADD32", ""},  {"SUB32", ""},  {"", "+"},       {"", "-"},       {"", "+"},       {"", "+"},
    {"", "-"},      {"", "-"},      {"MUL_S", ""},   {"MUL_D", ""},   {"DIV_S", ""},   {"DIV_D", ""},
    {"", "&"},      {"", "|"},      {"~", "|"},      {"", "^"},       {"S32", "<<"},   {"", "<<"},
    {"S32", ">>"},  {"", ">>"},     {"S32", ">>"},   {"", ">>"},      {"", "=="},      {"", "!="},
    {"", "<"},      {"", "<="},     {"", ">"},       {"", ">="},      {"", "=="},      {"", "<"},
    {"", "<="},     {"", "=="},     {"", "<"},       {"", "<="},      {"LD", ""},      {"MEM_W", ""},
    {"MEM_WU", ""}, {"MEM_H", ""},  {"MEM_HU", ""},  {"MEM_B", ""},   {"MEM_BU", ""},  {"do_ldl", ""},
    {"do_ldr", ""}, {"do_lwl", ""}, {"do_lwr", ""},  {"", ""},        {"", ""},
}};

void op_names_of(BinaryOpKind kind, std::string& function, std::string& infix) {
    const OpNames& names = op_name_table[static_cast<size_t>(kind)];
    function.assign(names.first);
    infix.assign(names.second);
}

void append_gpr(std::string& out, int reg) {
    if (reg == 0) {
        out += '0';
    } else {
        fmt::format_to(std::back_inserter(out), "ctx->r{}", reg);
    }
}

void append_reloc(std::string& out, const InstrContext& ctx) {
    const std::string_view prefix = ctx.reloc_as_reference ? "REF_" : "";
    switch (ctx.reloc_type) {
    case reloc_mips_hi16:
        fmt::format_to(std::back_inserter(out), "{}RELOC_HI16({}, {:#X})", prefix, ctx.reloc_section,
                       ctx.reloc_target_offset);
        return;
    case reloc_mips_lo16:
        fmt::format_to(std::back_inserter(out), "{}RELOC_LO16({}, {:#X})", prefix, ctx.reloc_section,
                       ctx.reloc_target_offset);
        return;
    default: throw std::runtime_error(fmt::format("Unexpected reloc type {}\n", ctx.reloc_type));
    }
}

int fpu_register(OperandKind kind, const InstrContext& ctx) {
    switch ((static_cast<int>(kind) - static_cast<int>(OperandKind::fd)) % 3) {
    case 0: return ctx.fd;
    case 1: return ctx.fs;
    default: return ctx.ft;
    }
}

// The operand's own text, before any conversion.
void append_operand(std::string& out, OperandKind kind, const InstrContext& ctx) {
    auto to = std::back_inserter(out);
    switch (kind) {
    case OperandKind::rd: append_gpr(out, ctx.rd); return;
    case OperandKind::rs: append_gpr(out, ctx.rs); return;
    case OperandKind::rt: append_gpr(out, ctx.rt); return;
    case OperandKind::fd:
    case OperandKind::fs:
    case OperandKind::ft: fmt::format_to(to, "ctx->f{}.fl", fpu_register(kind, ctx)); return;
    case OperandKind::fd_double:
    case OperandKind::fs_double:
    case OperandKind::ft_double: fmt::format_to(to, "ctx->f{}.d", fpu_register(kind, ctx)); return;
    case OperandKind::fd_u32l:
    case OperandKind::fs_u32l:
    case OperandKind::ft_u32l: {
        const int n = fpu_register(kind, ctx);
        if (n % 2 == 0) {
            fmt::format_to(to, "ctx->f{}.u32l", n);
        } else {
            fmt::format_to(to, "ctx->f_odd[({} - 1) * 2]", n);
        }
        return;
    }
    // No table row uses the high words; the cell's own high half is the
    // plain reading.
    case OperandKind::fd_u32h:
    case OperandKind::fs_u32h:
    case OperandKind::ft_u32h: fmt::format_to(to, "ctx->f{}.u32h", fpu_register(kind, ctx)); return;
    case OperandKind::fd_u64:
    case OperandKind::fs_u64:
    case OperandKind::ft_u64: fmt::format_to(to, "ctx->f{}.u64", fpu_register(kind, ctx)); return;
    case OperandKind::imm_u16:
        if (ctx.reloc_type == 0) {
            fmt::format_to(to, "{:#X}", ctx.imm16);
        } else {
            append_reloc(out, ctx);
        }
        return;
    case OperandKind::imm_s16:
        if (ctx.reloc_type == 0) {
            fmt::format_to(to, "{:#X}", static_cast<int16_t>(ctx.imm16));
        } else {
            out += "(int16_t)";
            append_reloc(out, ctx);
        }
        return;
    case OperandKind::sa: fmt::format_to(to, "{}", ctx.sa); return;
    case OperandKind::sa32: fmt::format_to(to, "({} + 32)", ctx.sa); return;
    case OperandKind::cop1_cs: out += "c1cs"; return;
    case OperandKind::hi: out += "hi"; return;
    case OperandKind::lo: out += "lo"; return;
    case OperandKind::zero: out += '0'; return;
    }
}

// The opening and closing texts around an operand, by UnaryOpKind.
struct Wrapper {
    std::string_view open;
    std::string_view close;
};

Wrapper wrapper_of(UnaryOpKind op) {
    switch (op) {
    case UnaryOpKind::none:
    case UnaryOpKind::to_u64: return {"", ""};
    case UnaryOpKind::to_s32: return {"S32(", ")"};
    case UnaryOpKind::to_u32: return {"U32(", ")"};
    case UnaryOpKind::to_s64: return {"SIGNED(", ")"};
    case UnaryOpKind::lui: return {"S32(", " << 16)"};
    case UnaryOpKind::mask5: return {"(", " & 31)"};
    case UnaryOpKind::mask6: return {"(", " & 63)"};
    case UnaryOpKind::to_int32: return {"(int32_t)", ""};
    case UnaryOpKind::neg_s:
    case UnaryOpKind::neg_d: return {"-", ""};
    case UnaryOpKind::abs_s: return {"fabsf(", ")"};
    case UnaryOpKind::abs_d: return {"fabs(", ")"};
    case UnaryOpKind::sqrt_s: return {"sqrtf(", ")"};
    case UnaryOpKind::sqrt_d: return {"sqrt(", ")"};
    case UnaryOpKind::cvt_s_w: return {"CVT_S_W(", ")"};
    case UnaryOpKind::cvt_w_s: return {"CVT_W_S(", ")"};
    case UnaryOpKind::cvt_d_w: return {"CVT_D_W(", ")"};
    case UnaryOpKind::cvt_w_d: return {"CVT_W_D(", ")"};
    case UnaryOpKind::cvt_d_s: return {"CVT_D_S(", ")"};
    case UnaryOpKind::cvt_s_d: return {"CVT_S_D(", ")"};
    case UnaryOpKind::cvt_d_l: return {"CVT_D_L(", ")"};
    case UnaryOpKind::cvt_l_d: return {"CVT_L_D(", ")"};
    case UnaryOpKind::cvt_s_l: return {"CVT_S_L(", ")"};
    case UnaryOpKind::cvt_l_s: return {"CVT_L_S(", ")"};
    case UnaryOpKind::trunc_w_s: return {"TRUNC_W_S(", ")"};
    case UnaryOpKind::trunc_w_d: return {"TRUNC_W_D(", ")"};
    case UnaryOpKind::trunc_l_s: return {"TRUNC_L_S(", ")"};
    case UnaryOpKind::trunc_l_d: return {"TRUNC_L_D(", ")"};
    case UnaryOpKind::round_w_s: return {"lroundf(", ")"};
    case UnaryOpKind::round_w_d: return {"lround(", ")"};
    case UnaryOpKind::round_l_s: return {"llroundf(", ")"};
    case UnaryOpKind::round_l_d: return {"llround(", ")"};
    case UnaryOpKind::ceil_w_s: return {"S32(ceilf(", "))"};
    case UnaryOpKind::ceil_w_d: return {"S32(ceil(", "))"};
    case UnaryOpKind::ceil_l_s: return {"S64(ceilf(", "))"};
    case UnaryOpKind::ceil_l_d: return {"S64(ceil(", "))"};
    case UnaryOpKind::floor_w_s: return {"S32(floorf(", "))"};
    case UnaryOpKind::floor_w_d: return {"S32(floor(", "))"};
    case UnaryOpKind::floor_l_s: return {"S64(floorf(", "))"};
    case UnaryOpKind::floor_l_d: return {"S64(floor(", "))"};
    }
    return {"", ""};
}

bool is_register_zero(OperandKind kind, const InstrContext& ctx) {
    return (kind == OperandKind::rd && ctx.rd == 0) || (kind == OperandKind::rs && ctx.rs == 0) ||
           (kind == OperandKind::rt && ctx.rt == 0);
}

// Assigns the operand's text under the conversion to out.
void operand_text(std::string& out, OperandKind kind, UnaryOpKind op, const InstrContext& ctx) {
    if (op == UnaryOpKind::to_u64 && is_register_zero(kind, ctx)) {
        // A bare 0 is a signed int in C: compared with a negative immediate
        // (sltiu) it would compare signed.
        out.assign("U64(0)");
        return;
    }
    const Wrapper wrapper = wrapper_of(op);
    out.assign(wrapper.open);
    append_operand(out, kind, ctx);
    out += wrapper.close;
}

bool is_plain_zero(const BinaryOperands& operands, size_t n) {
    return operands.operands[n] == OperandKind::zero && operands.operand_ops[n] == UnaryOpKind::none;
}

// Assigns the expression of a binary kind to out; output is the text of the
// output operand, which the unaligned loads merge into.
void binary_expression(std::string& out, BinaryOpKind kind, const BinaryOperands& operands,
                       const InstrContext& ctx, std::string_view output) {
    thread_local std::string a;
    thread_local std::string b;
    thread_local std::string function;
    thread_local std::string infix;
    operand_text(a, operands.operands[0], operands.operand_ops[0], ctx);
    operand_text(b, operands.operands[1], operands.operand_ops[1], ctx);
    op_names_of(kind, function, infix);
    out.clear();
    auto to = std::back_inserter(out);
    const OperandKind first = operands.operands[0];
    if (kind == BinaryOpKind::less && !is_plain_zero(operands, 1) && first != OperandKind::fs &&
        first != OperandKind::fs_double) {
        fmt::format_to(to, "{} {} {} ? 1 : 0", a, infix, b);
    } else if (kind == BinaryOpKind::equal && is_plain_zero(operands, 1)) {
        fmt::format_to(to, "!{}", a);
    } else if (kind == BinaryOpKind::not_equal && is_plain_zero(operands, 1)) {
        out += a;
    } else if (kind == BinaryOpKind::ldl || kind == BinaryOpKind::ldr || kind == BinaryOpKind::lwl ||
               kind == BinaryOpKind::lwr) {
        fmt::format_to(to, "{}(rdram, {}, {}, {})", function, output, a, b);
    } else if (!function.empty() && !infix.empty()) {
        fmt::format_to(to, "{}({} {} {})", function, a, infix, b);
    } else if (!function.empty()) {
        fmt::format_to(to, "{}({}, {})", function, a, b);
    } else if (!infix.empty()) {
        fmt::format_to(to, "{} {} {}", a, infix, b);
    } else {
        out += kind == BinaryOpKind::always_true ? "1" : "0";
    }
}

std::string_view gpr_text(std::string& out, int reg) {
    out.clear();
    append_gpr(out, reg);
    return out;
}

// Register 0's text is a plain 0, which C cannot assign: a result meant for
// it is computed and dropped, as the processor drops it.
void write_assignment(std::ostream& out, bool to_register_zero, std::string_view output, std::string_view value) {
    if (to_register_zero) {
        out << fmt::format("(void)({});\n", value);
    } else {
        out << fmt::format("{} = {};\n", output, value);
    }
}

std::string jump_target_name(uint32_t n) { return fmt::format("jump_target_{}", n); }

} // namespace

void CGenerator::emit_binary_op(const BinaryOp& op, const InstrContext& ctx) {
    thread_local std::string output;
    thread_local std::string expression;
    operand_text(output, op.output, UnaryOpKind::none, ctx);
    binary_expression(expression, op.kind, op.operands, ctx, output);
    write_assignment(output_stream, is_register_zero(op.output, ctx), output, expression);
}

void CGenerator::emit_unary_op(const UnaryOp& op, const InstrContext& ctx) {
    thread_local std::string output;
    thread_local std::string input;
    operand_text(output, op.output, UnaryOpKind::none, ctx);
    operand_text(input, op.input, op.kind, ctx);
    write_assignment(output_stream, is_register_zero(op.output, ctx), output, input);
}

void CGenerator::emit_store_op(const StoreOp& op, const InstrContext& ctx) {
    thread_local std::string base;
    thread_local std::string offset;
    thread_local std::string value;
    operand_text(base, OperandKind::rs, UnaryOpKind::none, ctx);
    operand_text(offset, OperandKind::imm_s16, UnaryOpKind::none, ctx);
    operand_text(value, op.value, UnaryOpKind::none, ctx);
    std::string_view function;
    switch (op.kind) {
    case StoreKind::sd:
    case StoreKind::sdc1: output_stream << fmt::format("{}({}, {}, {});\n", "SD", value, offset, base); return;
    case StoreKind::sdl: function = "do_sdl"; break;
    case StoreKind::sdr: function = "do_sdr"; break;
    case StoreKind::swl: function = "do_swl"; break;
    case StoreKind::swr: function = "do_swr"; break;
    case StoreKind::sw:
    case StoreKind::swc1: function = "MEM_W"; break;
    case StoreKind::sh: function = "MEM_H"; break;
    case StoreKind::sb: function = "MEM_B"; break;
    default: throw std::runtime_error("Unhandled store op");
    }
    if (function.starts_with("do_")) {
        output_stream << fmt::format("{}(rdram, {}, {}, {});\n", function, offset, base, value);
    } else {
        output_stream << fmt::format("{}({}, {}) = {};\n", function, offset, base, value);
    }
}

void CGenerator::emit_function_start(const std::string& function_name, size_t) {
    jump_target_count_ = 0;
    jump_target_pending_ = false;
    output_stream << fmt::format(
        "RECOMP_FUNC void {}(uint8_t* rdram, recomp_context* ctx) {{\n"
        "    uint64_t hi = 0, lo = 0, result = 0;\n"
        "    int c1cs = 0;\n",
        function_name);
}

void CGenerator::emit_function_end() { output_stream << ";}\n"; }

void CGenerator::emit_lookup_call(uint32_t target_vram) {
    output_stream << fmt::format("LOOKUP_FUNC(0x{:08X})(rdram, ctx);\n", target_vram);
}

void CGenerator::emit_jump_target(int reg) {
    thread_local std::string text;
    output_stream << fmt::format("gpr {} = {};\n", jump_target_name(jump_target_count_), gpr_text(text, reg));
    jump_target_pending_ = true;
}

void CGenerator::emit_register_lookup_call(int reg) {
    thread_local std::string text;
    if (jump_target_pending_) {
        // The target as it was before the delay slot.
        text = jump_target_name(jump_target_count_++);
        jump_target_pending_ = false;
    } else {
        gpr_text(text, reg);
    }
    output_stream << fmt::format("LOOKUP_FUNC({})(rdram, ctx);\n", text);
}

void CGenerator::emit_symbol_call(const Context& context, uint16_t section_index, size_t symbol_index, uint32_t) {
    // Contexts read from a symbol file have no reference symbols at all, so
    // an index is checked against the table it names.
    const std::vector<ReferenceSymbol>* symbols = &context.reference_symbols;
    std::string_view table = "reference symbol";
    if (section_index == section_import) {
        if (symbol_index >= context.imports.size()) {
            throw std::runtime_error(
                fmt::format("Import {} called but only {} imports exist\n", symbol_index, context.imports.size()));
        }
        output_stream << fmt::format("{}(rdram, ctx);\n", context.imports[symbol_index].base.name);
        return;
    }
    if (section_index == section_event) {
        symbols = &context.provided_events;
        table = "event";
    }
    if (symbol_index >= symbols->size()) {
        throw std::runtime_error(
            fmt::format("Call of {} {} but only {} exist\n", table, symbol_index, symbols->size()));
    }
    output_stream << fmt::format("{}(rdram, ctx);\n", (*symbols)[symbol_index].name);
}

void CGenerator::emit_local_call(const Context& context, size_t func_index) {
    output_stream << fmt::format("{}(rdram, ctx);\n", context.functions[func_index].name);
}

void CGenerator::emit_named_call(const std::string& function_name) {
    output_stream << fmt::format("{}(rdram, ctx);\n", function_name);
}

void CGenerator::emit_goto(const std::string& label) { output_stream << fmt::format("    goto {};\n", label); }

void CGenerator::emit_label(const std::string& label) { output_stream << fmt::format("{}:\n", label); }

void CGenerator::emit_jump_table_addend(const JumpTable& table, uint32_t addend_reg) {
    thread_local std::string text;
    output_stream << fmt::format("gpr jr_addend_{:08X} = {};\n", table.jr_vram,
                                 gpr_text(text, static_cast<int>(addend_reg)));
}

void CGenerator::emit_branch_condition(const BranchOp& op, const InstrContext& ctx) {
    thread_local std::string expression;
    binary_expression(expression, op.comparison, op.operands, ctx, "");
    output_stream << fmt::format("if ({}) {{\n", expression);
}

void CGenerator::emit_branch_close() { output_stream << "}\n"; }

void CGenerator::emit_switch(const Context&, const JumpTable& table, int) {
    // The switch goes by the addend kept at the add; the jump target is not
    // needed.
    if (jump_target_pending_) {
        jump_target_count_++;
        jump_target_pending_ = false;
    }
    output_stream << fmt::format("switch (jr_addend_{:08X} >> 2) {{\n", table.jr_vram);
}

void CGenerator::emit_case(uint32_t case_index, const std::string& target_label) {
    output_stream << fmt::format("case {}: goto {}; break;\n", case_index, target_label);
}

void CGenerator::emit_switch_error(uint32_t instr_vram, uint32_t table_vram) {
    output_stream << fmt::format("default: switch_error(__func__, 0x{:08X}, 0x{:08X});\n", instr_vram, table_vram);
}

void CGenerator::emit_switch_close() { output_stream << "}\n"; }

void CGenerator::emit_return(const Context& context, size_t) {
    output_stream << (context.emit_trace ? "TRACE_RETURN()\n    return;\n" : "return;\n");
}

void CGenerator::emit_check_fr(int fpr) { output_stream << fmt::format("CHECK_FR(ctx, {});\n    ", fpr); }

void CGenerator::emit_nan_check(int fpr, bool is_double) {
    output_stream << fmt::format("NAN_CHECK(ctx->f{}.{}); ", fpr, is_double ? "d" : "fl");
}

void CGenerator::emit_cop0_status_read(int reg) {
    thread_local std::string text;
    write_assignment(output_stream, reg == 0, gpr_text(text, reg), "cop0_status_read(ctx)");
}

void CGenerator::emit_cop0_status_write(int reg) {
    thread_local std::string text;
    output_stream << fmt::format("cop0_status_write(ctx, {});", gpr_text(text, reg));
}

void CGenerator::emit_cop1_cs_read(int reg) {
    thread_local std::string text;
    write_assignment(output_stream, reg == 0, gpr_text(text, reg), "get_cop1_cs()");
}

void CGenerator::emit_cop1_cs_write(int reg) {
    thread_local std::string text;
    output_stream << fmt::format("set_cop1_cs({});\n", gpr_text(text, reg));
}

void CGenerator::emit_muldiv(InstrId instr_id, int reg1, int reg2, uint32_t) {
    thread_local std::string a;
    thread_local std::string b;
    gpr_text(a, reg1);
    gpr_text(b, reg2);
    switch (instr_id) {
    case InstrId::mult:
        output_stream << fmt::format(
            "result = S64(S32({})) * S64(S32({})); lo = S32(result >> 0); hi = S32(result >> 32);\n", a, b);
        return;
    case InstrId::multu:
        output_stream << fmt::format(
            "result = U64(U32({})) * U64(U32({})); lo = S32(result >> 0); hi = S32(result >> 32);\n", a, b);
        return;
    case InstrId::dmult: output_stream << fmt::format("DMULT(S64({}), S64({}), &lo, &hi);\n", a, b); return;
    case InstrId::dmultu: output_stream << fmt::format("DMULTU(U64({}), U64({}), &lo, &hi);\n", a, b); return;
    // A zero divisor is undefined in C; the console leaves hi = the dividend
    // and lo = -1 (+1 for a negative signed dividend), as the live code does.
    case InstrId::div:
        output_stream << fmt::format(
            "lo = S32({1}) == 0 ? (S32({0}) >= 0 ? -1 : 1) : S32(S64(S32({0})) / S64(S32({1}))); "
            "hi = S32({1}) == 0 ? S32({0}) : S32(S64(S32({0})) % S64(S32({1})));\n",
            a, b);
        return;
    case InstrId::divu:
        output_stream << fmt::format("lo = U32({1}) == 0 ? -1 : S32(U32({0}) / U32({1})); "
                                     "hi = U32({1}) == 0 ? S32({0}) : S32(U32({0}) % U32({1}));\n",
                                     a, b);
        return;
    case InstrId::ddiv: output_stream << fmt::format("DDIV(S64({}), S64({}), &lo, &hi);\n", a, b); return;
    case InstrId::ddivu: output_stream << fmt::format("DDIVU(U64({}), U64({}), &lo, &hi);\n", a, b); return;
    default: return;
    }
}

void CGenerator::emit_syscall(uint32_t instr_vram) {
    output_stream << fmt::format("recomp_syscall_handler(rdram, ctx, 0x{:08X});\n", instr_vram);
}

void CGenerator::emit_break(uint32_t instr_vram) { output_stream << fmt::format("do_break({});\n", instr_vram); }

void CGenerator::emit_pause_self() { output_stream << "pause_self(rdram);\n"; }

void CGenerator::emit_trigger_event(uint32_t event_index) {
    output_stream << fmt::format("recomp_trigger_event(rdram, ctx, base_event_index + {});\n", event_index);
}

void CGenerator::emit_comment(const std::string& comment) { output_stream << fmt::format("// {}\n", comment); }

bool walk_function_c(const Context& context, size_t function_index, std::ostream& output,
                     std::vector<std::vector<uint32_t>>& static_funcs, bool tag_reference_symbols) {
    CGenerator generator(output);
    return walk_function(generator, context, function_index, output, static_funcs, tag_reference_symbols);
}

} // namespace Recompiler
