// The C generator's text, operation by operation, against golden texts; its
// failures; and the one difference in meaning between C text and live code.
// That the texts mean what the live code does is shown by the differential
// test, which compiles them.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "c_compiler.h"
#include "guest_memory_fixture.h"
#include "live_runner.h"
#include "recompiler/c_generator.h"

namespace zbc::test {
namespace {

using Recompiler::BinaryOp;
using Recompiler::BinaryOpKind;
using Recompiler::CGenerator;
using Recompiler::InstrContext;
using Recompiler::OperandKind;
using Recompiler::StoreKind;
using Recompiler::UnaryOp;
using Recompiler::UnaryOpKind;
using mipsdecoder::InstrId;

// Distinct register numbers; fd and ft even, fs odd.
InstrContext golden_context() {
    InstrContext ctx;
    ctx.rd = 3;
    ctx.rs = 5;
    ctx.rt = 7;
    ctx.sa = 9;
    ctx.fd = 2;
    ctx.fs = 13;
    ctx.ft = 6;
    ctx.imm16 = 0xFFF0;
    return ctx;
}

Recompiler::JumpTable jump_table(uint32_t vram, uint32_t jr_vram) {
    Recompiler::JumpTable table{};
    table.vram = vram;
    table.jr_vram = jr_vram;
    return table;
}

template <typename Emit>
std::string text_of(Emit&& emit) {
    std::ostringstream out;
    CGenerator generator(out);
    emit(generator);
    return out.str();
}

struct InstructionText {
    InstrId id;
    const char* text;
};

const InstructionText table_instruction_texts[] = {
    {InstrId::addu, "ctx->r3 = ADD32(ctx->r5, ctx->r7);\n"},
    {InstrId::subu, "ctx->r3 = SUB32(ctx->r5, ctx->r7);\n"},
    {InstrId::daddu, "ctx->r3 = ctx->r5 + ctx->r7;\n"},
    {InstrId::dsubu, "ctx->r3 = ctx->r5 - ctx->r7;\n"},
    {InstrId::addiu, "ctx->r7 = ADD32(ctx->r5, -0X10);\n"},
    {InstrId::daddiu, "ctx->r7 = ctx->r5 + -0X10;\n"},
    {InstrId::and_, "ctx->r3 = ctx->r5 & ctx->r7;\n"},
    {InstrId::or_, "ctx->r3 = ctx->r5 | ctx->r7;\n"},
    {InstrId::nor, "ctx->r3 = ~(ctx->r5 | ctx->r7);\n"},
    {InstrId::xor_, "ctx->r3 = ctx->r5 ^ ctx->r7;\n"},
    {InstrId::andi, "ctx->r7 = ctx->r5 & 0XFFF0;\n"},
    {InstrId::sllv, "ctx->r3 = S32(ctx->r7 << (ctx->r5 & 31));\n"},
    {InstrId::dsllv, "ctx->r3 = ctx->r7 << (ctx->r5 & 63);\n"},
    {InstrId::srlv, "ctx->r3 = S32(U32(ctx->r7) >> (ctx->r5 & 31));\n"},
    {InstrId::dsrlv, "ctx->r3 = ctx->r7 >> (ctx->r5 & 63);\n"},
    {InstrId::srav, "ctx->r3 = S32(SIGNED(ctx->r7) >> (ctx->r5 & 31));\n"},
    {InstrId::dsrav, "ctx->r3 = SIGNED(ctx->r7) >> (ctx->r5 & 63);\n"},
    {InstrId::sll, "ctx->r3 = S32(ctx->r7 << 9);\n"},
    {InstrId::dsll32, "ctx->r3 = ctx->r7 << (9 + 32);\n"},
    {InstrId::srl, "ctx->r3 = S32(U32(ctx->r7) >> 9);\n"},
    {InstrId::dsrl, "ctx->r3 = ctx->r7 >> 9;\n"},
    {InstrId::sra, "ctx->r3 = S32(SIGNED(ctx->r7) >> 9);\n"},
    {InstrId::dsra32, "ctx->r3 = SIGNED(ctx->r7) >> (9 + 32);\n"},
    {InstrId::slt, "ctx->r3 = SIGNED(ctx->r5) < SIGNED(ctx->r7) ? 1 : 0;\n"},
    {InstrId::sltu, "ctx->r3 = ctx->r5 < ctx->r7 ? 1 : 0;\n"},
    {InstrId::slti, "ctx->r7 = SIGNED(ctx->r5) < -0X10 ? 1 : 0;\n"},
    {InstrId::sltiu, "ctx->r7 = ctx->r5 < -0X10 ? 1 : 0;\n"},
    {InstrId::add_s, "ctx->f2.fl = ctx->f13.fl + ctx->f6.fl;\n"},
    {InstrId::sub_d, "ctx->f2.d = ctx->f13.d - ctx->f6.d;\n"},
    {InstrId::mul_s, "ctx->f2.fl = MUL_S(ctx->f13.fl, ctx->f6.fl);\n"},
    {InstrId::mul_d, "ctx->f2.d = MUL_D(ctx->f13.d, ctx->f6.d);\n"},
    {InstrId::div_s, "ctx->f2.fl = DIV_S(ctx->f13.fl, ctx->f6.fl);\n"},
    {InstrId::div_d, "ctx->f2.d = DIV_D(ctx->f13.d, ctx->f6.d);\n"},
    {InstrId::c_eq_s, "c1cs = ctx->f13.fl == ctx->f6.fl;\n"},
    {InstrId::c_lt_s, "c1cs = ctx->f13.fl < ctx->f6.fl;\n"},
    {InstrId::c_le_s, "c1cs = ctx->f13.fl <= ctx->f6.fl;\n"},
    {InstrId::c_eq_d, "c1cs = ctx->f13.d == ctx->f6.d;\n"},
    {InstrId::c_lt_d, "c1cs = ctx->f13.d < ctx->f6.d;\n"},
    {InstrId::c_le_d, "c1cs = ctx->f13.d <= ctx->f6.d;\n"},
    {InstrId::c_f_s, "c1cs = 0;\n"},
    {InstrId::c_un_d, "c1cs = 0;\n"},
    {InstrId::ld, "ctx->r7 = LD(ctx->r5, -0X10);\n"},
    {InstrId::lw, "ctx->r7 = MEM_W(ctx->r5, -0X10);\n"},
    {InstrId::lwu, "ctx->r7 = MEM_WU(ctx->r5, -0X10);\n"},
    {InstrId::lh, "ctx->r7 = MEM_H(ctx->r5, -0X10);\n"},
    {InstrId::lhu, "ctx->r7 = MEM_HU(ctx->r5, -0X10);\n"},
    {InstrId::lb, "ctx->r7 = MEM_B(ctx->r5, -0X10);\n"},
    {InstrId::lbu, "ctx->r7 = MEM_BU(ctx->r5, -0X10);\n"},
    {InstrId::ldl, "ctx->r7 = do_ldl(rdram, ctx->r7, ctx->r5, -0X10);\n"},
    {InstrId::ldr, "ctx->r7 = do_ldr(rdram, ctx->r7, ctx->r5, -0X10);\n"},
    {InstrId::lwl, "ctx->r7 = do_lwl(rdram, ctx->r7, ctx->r5, -0X10);\n"},
    {InstrId::lwr, "ctx->r7 = do_lwr(rdram, ctx->r7, ctx->r5, -0X10);\n"},
    {InstrId::lwc1, "ctx->f6.u32l = MEM_W(ctx->r5, -0X10);\n"},
    {InstrId::ldc1, "ctx->f6.u64 = LD(ctx->r5, -0X10);\n"},
    {InstrId::lui, "ctx->r7 = S32(0XFFF0 << 16);\n"},
    {InstrId::mthi, "hi = ctx->r5;\n"},
    {InstrId::mtlo, "lo = ctx->r5;\n"},
    {InstrId::mfhi, "ctx->r3 = hi;\n"},
    {InstrId::mflo, "ctx->r3 = lo;\n"},
    {InstrId::mtc1, "ctx->f_odd[(13 - 1) * 2] = ctx->r7;\n"},
    {InstrId::dmtc1, "ctx->f13.u64 = ctx->r7;\n"},
    {InstrId::mfc1, "ctx->r7 = (int32_t)ctx->f_odd[(13 - 1) * 2];\n"},
    {InstrId::dmfc1, "ctx->r7 = ctx->f13.u64;\n"},
    {InstrId::mov_s, "ctx->f2.fl = ctx->f13.fl;\n"},
    {InstrId::mov_d, "ctx->f2.d = ctx->f13.d;\n"},
    {InstrId::cvt_w_s, "ctx->f2.u32l = CVT_W_S(ctx->f13.fl);\n"},
    {InstrId::cvt_s_w, "ctx->f2.fl = CVT_S_W(ctx->f_odd[(13 - 1) * 2]);\n"},
    {InstrId::cvt_d_l, "ctx->f2.d = CVT_D_L(ctx->f13.u64);\n"},
    {InstrId::cvt_l_d, "ctx->f2.u64 = CVT_L_D(ctx->f13.d);\n"},
    {InstrId::sd, "SD(ctx->r7, -0X10, ctx->r5);\n"},
    {InstrId::sdc1, "SD(ctx->f6.u64, -0X10, ctx->r5);\n"},
    {InstrId::sdl, "do_sdl(rdram, -0X10, ctx->r5, ctx->r7);\n"},
    {InstrId::sdr, "do_sdr(rdram, -0X10, ctx->r5, ctx->r7);\n"},
    {InstrId::swl, "do_swl(rdram, -0X10, ctx->r5, ctx->r7);\n"},
    {InstrId::swr, "do_swr(rdram, -0X10, ctx->r5, ctx->r7);\n"},
    {InstrId::sw, "MEM_W(-0X10, ctx->r5) = ctx->r7;\n"},
    {InstrId::swc1, "MEM_W(-0X10, ctx->r5) = ctx->f6.u32l;\n"},
    {InstrId::sh, "MEM_H(-0X10, ctx->r5) = ctx->r7;\n"},
    {InstrId::sb, "MEM_B(-0X10, ctx->r5) = ctx->r7;\n"},
    {InstrId::beq, "if (ctx->r5 == ctx->r7) {\n"},
    {InstrId::bne, "if (ctx->r5 != ctx->r7) {\n"},
    {InstrId::bgez, "if (SIGNED(ctx->r5) >= 0) {\n"},
    {InstrId::bgtz, "if (SIGNED(ctx->r5) > 0) {\n"},
    {InstrId::blez, "if (SIGNED(ctx->r5) <= 0) {\n"},
    {InstrId::bltz, "if (SIGNED(ctx->r5) < 0) {\n"},
    {InstrId::bltzal, "if (SIGNED(ctx->r5) < 0) {\n"},
    {InstrId::bc1f, "if (!c1cs) {\n"},
    {InstrId::bc1t, "if (c1cs) {\n"},
};

// The text of one table instruction, by whichever table holds it.
std::string table_text(InstrId id, const InstrContext& ctx) {
    return text_of([&](CGenerator& g) {
        if (const auto op = Recompiler::binary_op_table.find(id); op != Recompiler::binary_op_table.end()) {
            g.emit_binary_op(op->second, ctx);
        } else if (const auto unary = Recompiler::unary_op_table.find(id); unary != Recompiler::unary_op_table.end()) {
            g.emit_unary_op(unary->second, ctx);
        } else if (const auto store = Recompiler::store_op_table.find(id); store != Recompiler::store_op_table.end()) {
            g.emit_store_op(store->second, ctx);
        } else {
            g.emit_branch_condition(Recompiler::branch_op_table.at(id), ctx);
        }
    });
}

TEST(CGeneratorText, TableInstructionsHaveTheirGoldenTexts) {
    for (const InstructionText& row : table_instruction_texts) {
        EXPECT_EQ(table_text(row.id, golden_context()), row.text) << static_cast<int>(row.id);
    }
}

TEST(CGeneratorText, RegisterZeroIsAPlainZero) {
    InstrContext ctx = golden_context();
    ctx.rs = 0;
    ctx.rt = 0;
    EXPECT_EQ(table_text(InstrId::addu, ctx), "ctx->r3 = ADD32(0, 0);\n");
    // A beq against register 0 compares with its text, not the negation of a
    // plain zero operand.
    EXPECT_EQ(table_text(InstrId::beq, ctx), "if (0 == 0) {\n");
    EXPECT_EQ(text_of([](CGenerator& g) { g.emit_register_lookup_call(0); }), "LOOKUP_FUNC(0)(rdram, ctx);\n");
    // Unsigned compares keep an unsigned zero: a bare 0 against -0X10 would
    // compare signed.
    EXPECT_EQ(table_text(InstrId::sltiu, ctx), "(void)(U64(0) < -0X10 ? 1 : 0);\n");
    // A result for register 0 is computed and dropped; C cannot assign to 0.
    ctx.rs = 5;
    EXPECT_EQ(table_text(InstrId::lw, ctx), "(void)(MEM_W(ctx->r5, -0X10));\n");
    EXPECT_EQ(table_text(InstrId::mfc1, ctx), "(void)((int32_t)ctx->f_odd[(13 - 1) * 2]);\n");
    EXPECT_EQ(text_of([](CGenerator& g) { g.emit_cop0_status_read(0); }), "(void)(cop0_status_read(ctx));\n");
    EXPECT_EQ(text_of([](CGenerator& g) { g.emit_cop1_cs_read(0); }), "(void)(get_cop1_cs());\n");
    EXPECT_EQ(text_of([](CGenerator& g) { g.emit_cop1_cs_write(0); }), "set_cop1_cs(0);\n");
    EXPECT_EQ(text_of([](CGenerator& g) { g.emit_muldiv(InstrId::dmultu, 0, 4, 0); }),
              "DMULTU(U64(0), U64(ctx->r4), &lo, &hi);\n");
    EXPECT_EQ(text_of([](CGenerator& g) { g.emit_jump_table_addend(jump_table(0, 0x80000010), 0); }),
              "gpr jr_addend_80000010 = 0;\n");
}

TEST(CGeneratorText, OddFpuWordsGoThroughTheOddViewOnlyForRawWords) {
    InstrContext ctx = golden_context();
    ctx.fd = 3;
    ctx.fs = 4;
    ctx.ft = 9;
    EXPECT_EQ(table_text(InstrId::lwc1, ctx), "ctx->f_odd[(9 - 1) * 2] = MEM_W(ctx->r5, -0X10);\n");
    EXPECT_EQ(table_text(InstrId::swc1, ctx), "MEM_W(-0X10, ctx->r5) = ctx->f_odd[(9 - 1) * 2];\n");
    EXPECT_EQ(table_text(InstrId::mtc1, ctx), "ctx->f4.u32l = ctx->r7;\n");
    EXPECT_EQ(table_text(InstrId::cvt_w_d, ctx), "ctx->f_odd[(3 - 1) * 2] = CVT_W_D(ctx->f4.d);\n");
    // The float, double and 64-bit views of an odd register are its own cell.
    EXPECT_EQ(table_text(InstrId::add_s, ctx), "ctx->f3.fl = ctx->f4.fl + ctx->f9.fl;\n");
    EXPECT_EQ(table_text(InstrId::add_d, ctx), "ctx->f3.d = ctx->f4.d + ctx->f9.d;\n");
    EXPECT_EQ(table_text(InstrId::ldc1, ctx), "ctx->f9.u64 = LD(ctx->r5, -0X10);\n");
}

struct OperandText {
    OperandKind kind;
    const char* text;
};

TEST(CGeneratorText, EveryOperandKindHasItsText) {
    const OperandText rows[] = {
        {OperandKind::rd, "ctx->r3"},
        {OperandKind::rs, "ctx->r5"},
        {OperandKind::rt, "ctx->r7"},
        {OperandKind::fd, "ctx->f2.fl"},
        {OperandKind::fs, "ctx->f13.fl"},
        {OperandKind::ft, "ctx->f6.fl"},
        {OperandKind::fd_double, "ctx->f2.d"},
        {OperandKind::fs_double, "ctx->f13.d"},
        {OperandKind::ft_double, "ctx->f6.d"},
        {OperandKind::fd_u32l, "ctx->f2.u32l"},
        {OperandKind::fs_u32l, "ctx->f_odd[(13 - 1) * 2]"},
        {OperandKind::ft_u32l, "ctx->f6.u32l"},
        {OperandKind::fd_u32h, "ctx->f2.u32h"},
        {OperandKind::fs_u32h, "ctx->f13.u32h"},
        {OperandKind::ft_u32h, "ctx->f6.u32h"},
        {OperandKind::fd_u64, "ctx->f2.u64"},
        {OperandKind::fs_u64, "ctx->f13.u64"},
        {OperandKind::ft_u64, "ctx->f6.u64"},
        {OperandKind::imm_u16, "0XFFF0"},
        {OperandKind::imm_s16, "-0X10"},
        {OperandKind::sa, "9"},
        {OperandKind::sa32, "(9 + 32)"},
        {OperandKind::cop1_cs, "c1cs"},
        {OperandKind::hi, "hi"},
        {OperandKind::lo, "lo"},
        {OperandKind::zero, "0"},
    };
    for (const OperandText& row : rows) {
        const UnaryOp op{UnaryOpKind::none, OperandKind::rd, row.kind, false, false};
        EXPECT_EQ(text_of([&](CGenerator& g) { g.emit_unary_op(op, golden_context()); }),
                  fmt::format("ctx->r3 = {};\n", row.text))
            << static_cast<int>(row.kind);
    }
    InstrContext positive = golden_context();
    positive.imm16 = 0x7FFF;
    const UnaryOp immediate{UnaryOpKind::none, OperandKind::rd, OperandKind::imm_s16, false, false};
    EXPECT_EQ(text_of([&](CGenerator& g) { g.emit_unary_op(immediate, positive); }), "ctx->r3 = 0X7FFF;\n");
}

struct WrapperText {
    UnaryOpKind kind;
    const char* text;
};

TEST(CGeneratorText, EveryConversionWrapsItsOperand) {
    const WrapperText rows[] = {
        {UnaryOpKind::none, "x"},
        {UnaryOpKind::to_s32, "S32(x)"},
        {UnaryOpKind::to_u32, "U32(x)"},
        {UnaryOpKind::to_s64, "SIGNED(x)"},
        {UnaryOpKind::to_u64, "x"},
        {UnaryOpKind::lui, "S32(x << 16)"},
        {UnaryOpKind::mask5, "(x & 31)"},
        {UnaryOpKind::mask6, "(x & 63)"},
        {UnaryOpKind::to_int32, "(int32_t)x"},
        {UnaryOpKind::neg_s, "-x"},
        {UnaryOpKind::neg_d, "-x"},
        {UnaryOpKind::abs_s, "fabsf(x)"},
        {UnaryOpKind::abs_d, "fabs(x)"},
        {UnaryOpKind::sqrt_s, "sqrtf(x)"},
        {UnaryOpKind::sqrt_d, "sqrt(x)"},
        {UnaryOpKind::cvt_s_w, "CVT_S_W(x)"},
        {UnaryOpKind::cvt_w_s, "CVT_W_S(x)"},
        {UnaryOpKind::cvt_d_w, "CVT_D_W(x)"},
        {UnaryOpKind::cvt_w_d, "CVT_W_D(x)"},
        {UnaryOpKind::cvt_d_s, "CVT_D_S(x)"},
        {UnaryOpKind::cvt_s_d, "CVT_S_D(x)"},
        {UnaryOpKind::cvt_d_l, "CVT_D_L(x)"},
        {UnaryOpKind::cvt_l_d, "CVT_L_D(x)"},
        {UnaryOpKind::cvt_s_l, "CVT_S_L(x)"},
        {UnaryOpKind::cvt_l_s, "CVT_L_S(x)"},
        {UnaryOpKind::trunc_w_s, "TRUNC_W_S(x)"},
        {UnaryOpKind::trunc_w_d, "TRUNC_W_D(x)"},
        {UnaryOpKind::trunc_l_s, "TRUNC_L_S(x)"},
        {UnaryOpKind::trunc_l_d, "TRUNC_L_D(x)"},
        {UnaryOpKind::round_w_s, "lroundf(x)"},
        {UnaryOpKind::round_w_d, "lround(x)"},
        {UnaryOpKind::round_l_s, "llroundf(x)"},
        {UnaryOpKind::round_l_d, "llround(x)"},
        {UnaryOpKind::ceil_w_s, "S32(ceilf(x))"},
        {UnaryOpKind::ceil_w_d, "S32(ceil(x))"},
        {UnaryOpKind::ceil_l_s, "S64(ceilf(x))"},
        {UnaryOpKind::ceil_l_d, "S64(ceil(x))"},
        {UnaryOpKind::floor_w_s, "S32(floorf(x))"},
        {UnaryOpKind::floor_w_d, "S32(floor(x))"},
        {UnaryOpKind::floor_l_s, "S64(floorf(x))"},
        {UnaryOpKind::floor_l_d, "S64(floor(x))"},
    };
    for (const WrapperText& row : rows) {
        const UnaryOp op{row.kind, OperandKind::fd, OperandKind::fs, false, false};
        std::string expected = row.text;
        expected.replace(expected.find('x'), 1, "ctx->f13.fl");
        EXPECT_EQ(text_of([&](CGenerator& g) { g.emit_unary_op(op, golden_context()); }),
                  "ctx->f2.fl = " + expected + ";\n")
            << static_cast<int>(row.kind);
    }
}

TEST(CGeneratorText, ExpressionRulesTheTablesDoNotReach) {
    const auto binary = [](BinaryOpKind kind, OperandKind second, UnaryOpKind second_op) {
        const BinaryOp op{kind, OperandKind::rd, {{UnaryOpKind::none, second_op}, {OperandKind::rs, second}}, false,
                          false};
        return text_of([&](CGenerator& g) { g.emit_binary_op(op, golden_context()); });
    };
    EXPECT_EQ(binary(BinaryOpKind::always_true, OperandKind::rt, UnaryOpKind::none), "ctx->r3 = 1;\n");
    EXPECT_EQ(binary(BinaryOpKind::always_false, OperandKind::rt, UnaryOpKind::none), "ctx->r3 = 0;\n");
    // Only a zero with no conversion is the plain zero of the short forms.
    EXPECT_EQ(binary(BinaryOpKind::less, OperandKind::zero, UnaryOpKind::none), "ctx->r3 = ctx->r5 < 0;\n");
    EXPECT_EQ(binary(BinaryOpKind::less, OperandKind::zero, UnaryOpKind::to_s64),
              "ctx->r3 = ctx->r5 < SIGNED(0) ? 1 : 0;\n");
    EXPECT_EQ(binary(BinaryOpKind::equal, OperandKind::zero, UnaryOpKind::to_s64), "ctx->r3 = ctx->r5 == SIGNED(0);\n");
    EXPECT_EQ(binary(BinaryOpKind::not_equal, OperandKind::zero, UnaryOpKind::none), "ctx->r3 = ctx->r5;\n");
    EXPECT_EQ(binary(BinaryOpKind::greater, OperandKind::rt, UnaryOpKind::none), "ctx->r3 = ctx->r5 > ctx->r7;\n");
    EXPECT_EQ(binary(BinaryOpKind::fadd_d, OperandKind::rt, UnaryOpKind::none), "ctx->r3 = ctx->r5 + ctx->r7;\n");
    EXPECT_EQ(binary(BinaryOpKind::fsub_s, OperandKind::rt, UnaryOpKind::none), "ctx->r3 = ctx->r5 - ctx->r7;\n");
    EXPECT_EQ(binary(BinaryOpKind::srl64, OperandKind::rt, UnaryOpKind::none), "ctx->r3 = ctx->r5 >> ctx->r7;\n");
    EXPECT_EQ(binary(BinaryOpKind::sra64, OperandKind::rt, UnaryOpKind::none), "ctx->r3 = ctx->r5 >> ctx->r7;\n");
    EXPECT_EQ(binary(BinaryOpKind::sll64, OperandKind::rt, UnaryOpKind::none), "ctx->r3 = ctx->r5 << ctx->r7;\n");
}

TEST(CGeneratorText, RelocatedImmediatesNameTheirSection) {
    InstrContext ctx = golden_context();
    ctx.reloc_type = 5;
    ctx.reloc_section = 3;
    ctx.reloc_target_offset = 0x1234;
    ctx.reloc_as_reference = true;
    EXPECT_EQ(table_text(InstrId::addiu, ctx), "ctx->r7 = ADD32(ctx->r5, (int16_t)REF_RELOC_HI16(3, 0X1234));\n");
    ctx.reloc_type = 6;
    ctx.reloc_as_reference = false;
    EXPECT_EQ(table_text(InstrId::ori, ctx), "ctx->r7 = ctx->r5 | RELOC_LO16(3, 0X1234);\n");
    EXPECT_EQ(table_text(InstrId::lw, ctx), "ctx->r7 = MEM_W(ctx->r5, (int16_t)RELOC_LO16(3, 0X1234));\n");
    EXPECT_EQ(table_text(InstrId::sw, ctx), "MEM_W((int16_t)RELOC_LO16(3, 0X1234), ctx->r5) = ctx->r7;\n");
    ctx.reloc_type = 4;
    try {
        table_text(InstrId::addiu, ctx);
        FAIL() << "a jump relocation on an immediate was written";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unexpected reloc type 4\n");
    }
}

TEST(CGeneratorText, AStoreKindOutsideTheListThrows) {
    const Recompiler::StoreOp op{static_cast<StoreKind>(10), OperandKind::rt};
    try {
        text_of([&](CGenerator& g) { g.emit_store_op(op, golden_context()); });
        FAIL() << "an unknown store was written";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unhandled store op");
    }
}

struct MuldivText {
    InstrId id;
    const char* text;
};

TEST(CGeneratorText, MultiplyAndDivideTexts) {
    const MuldivText rows[] = {
        {InstrId::mult, "result = S64(S32(ctx->r4)) * S64(S32(ctx->r6)); lo = S32(result >> 0); hi = S32(result >> 32);\n"},
        {InstrId::multu, "result = U64(U32(ctx->r4)) * U64(U32(ctx->r6)); lo = S32(result >> 0); hi = S32(result >> 32);\n"},
        {InstrId::dmult, "DMULT(S64(ctx->r4), S64(ctx->r6), &lo, &hi);\n"},
        {InstrId::dmultu, "DMULTU(U64(ctx->r4), U64(ctx->r6), &lo, &hi);\n"},
        // A zero divisor gets the console's results instead of C's undefined
        // division.
        {InstrId::div,
         "lo = S32(ctx->r6) == 0 ? (S32(ctx->r4) >= 0 ? -1 : 1) : S32(S64(S32(ctx->r4)) / S64(S32(ctx->r6))); "
         "hi = S32(ctx->r6) == 0 ? S32(ctx->r4) : S32(S64(S32(ctx->r4)) % S64(S32(ctx->r6)));\n"},
        {InstrId::divu,
         "lo = U32(ctx->r6) == 0 ? -1 : S32(U32(ctx->r4) / U32(ctx->r6)); "
         "hi = U32(ctx->r6) == 0 ? S32(ctx->r4) : S32(U32(ctx->r4) % U32(ctx->r6));\n"},
        {InstrId::ddiv, "DDIV(S64(ctx->r4), S64(ctx->r6), &lo, &hi);\n"},
        {InstrId::ddivu, "DDIVU(U64(ctx->r4), U64(ctx->r6), &lo, &hi);\n"},
        {InstrId::addu, ""},
    };
    for (const MuldivText& row : rows) {
        EXPECT_EQ(text_of([&](CGenerator& g) { g.emit_muldiv(row.id, 4, 6, 0); }), row.text) << static_cast<int>(row.id);
    }
}

Recompiler::Context symbol_context() {
    Recompiler::Context context;
    context.functions.resize(2);
    context.functions[0].name = "local_function";
    context.functions[1].name = "second_function";
    context.imports.resize(1);
    context.imports[0].base.name = "imported_function";
    context.provided_events.resize(2);
    context.provided_events[0].name = "first_event";
    context.provided_events[1].name = "second_event";
    context.reference_symbols.resize(1);
    context.reference_symbols[0].name = "game_function";
    return context;
}

TEST(CGeneratorText, ControlFlowAndServiceTexts) {
    const Recompiler::Context context = symbol_context();
    Recompiler::Context traced;
    traced.emit_trace = true;
    const Recompiler::JumpTable table = jump_table(0x80001000, 0x80000024);
    const struct {
        std::function<void(CGenerator&)> emit;
        const char* text;
    } rows[] = {
        {[](CGenerator& g) { g.emit_function_start("func_80000000", 4); },
         "RECOMP_FUNC void func_80000000(uint8_t* rdram, recomp_context* ctx) {\n"
         "    uint64_t hi = 0, lo = 0, result = 0;\n"
         "    int c1cs = 0;\n"},
        {[](CGenerator& g) { g.emit_function_end(); }, ";}\n"},
        {[](CGenerator& g) { g.emit_label("L_80000010"); g.emit_function_end(); }, "L_80000010:\n;}\n"},
        {[](CGenerator& g) { g.emit_lookup_call(0x80001234); }, "LOOKUP_FUNC(0x80001234)(rdram, ctx);\n"},
        {[](CGenerator& g) { g.emit_register_lookup_call(25); }, "LOOKUP_FUNC(ctx->r25)(rdram, ctx);\n"},
        {[&](CGenerator& g) { g.emit_symbol_call(context, Recompiler::section_import, 0, 0); },
         "imported_function(rdram, ctx);\n"},
        {[&](CGenerator& g) { g.emit_symbol_call(context, Recompiler::section_event, 1, 0); },
         "second_event(rdram, ctx);\n"},
        {[&](CGenerator& g) { g.emit_symbol_call(context, 2, 0, 0x40); }, "game_function(rdram, ctx);\n"},
        {[&](CGenerator& g) { g.emit_local_call(context, 1); }, "second_function(rdram, ctx);\n"},
        {[](CGenerator& g) { g.emit_named_call("static_0_80000100"); }, "static_0_80000100(rdram, ctx);\n"},
        {[](CGenerator& g) { g.emit_goto("after_2"); }, "    goto after_2;\n"},
        {[](CGenerator& g) { g.emit_label("skip_1"); }, "skip_1:\n"},
        {[&](CGenerator& g) { g.emit_jump_table_addend(table, 9); }, "gpr jr_addend_80000024 = ctx->r9;\n"},
        {[](CGenerator& g) { g.emit_branch_close(); }, "}\n"},
        {[&](CGenerator& g) { g.emit_switch(context, table, 8); }, "switch (jr_addend_80000024 >> 2) {\n"},
        {[](CGenerator& g) { g.emit_case(12, "L_80000030"); }, "case 12: goto L_80000030; break;\n"},
        {[](CGenerator& g) { g.emit_switch_error(0x80000024, 0x80001000); },
         "default: switch_error(__func__, 0x80000024, 0x80001000);\n"},
        {[](CGenerator& g) { g.emit_switch_close(); }, "}\n"},
        {[&](CGenerator& g) { g.emit_return(context, 0); }, "return;\n"},
        {[&](CGenerator& g) { g.emit_return(traced, 0); }, "TRACE_RETURN()\n    return;\n"},
        {[](CGenerator& g) { g.emit_check_fr(14); }, "CHECK_FR(ctx, 14);\n    "},
        {[](CGenerator& g) { g.emit_nan_check(12, true); g.emit_nan_check(15, false); },
         "NAN_CHECK(ctx->f12.d); NAN_CHECK(ctx->f15.fl); "},
        {[](CGenerator& g) { g.emit_cop0_status_read(8); }, "ctx->r8 = cop0_status_read(ctx);\n"},
        // No line end: the next text continues the line.
        {[](CGenerator& g) { g.emit_cop0_status_write(8); g.emit_pause_self(); },
         "cop0_status_write(ctx, ctx->r8);pause_self(rdram);\n"},
        {[](CGenerator& g) { g.emit_cop1_cs_read(10); }, "ctx->r10 = get_cop1_cs();\n"},
        {[](CGenerator& g) { g.emit_cop1_cs_write(11); }, "set_cop1_cs(ctx->r11);\n"},
        {[](CGenerator& g) { g.emit_syscall(0x80000050); }, "recomp_syscall_handler(rdram, ctx, 0x80000050);\n"},
        {[](CGenerator& g) { g.emit_break(0x80000054); }, "do_break(2147483732);\n"},
        {[](CGenerator& g) { g.emit_trigger_event(3); }, "recomp_trigger_event(rdram, ctx, base_event_index + 3);\n"},
        {[](CGenerator& g) { g.emit_comment("0x80000000: addiu $sp, $sp, -0x18"); },
         "// 0x80000000: addiu $sp, $sp, -0x18\n"},
        // The target of an indirect call is kept before its delay slot runs.
        {[&](CGenerator& g) {
             g.emit_jump_target(25);
             g.emit_register_lookup_call(25);
             g.emit_jump_target(0);
             g.emit_switch(context, jump_table(0, 0x80000024), 0);
             g.emit_jump_target(9);
             g.emit_register_lookup_call(9);
         },
         "gpr jump_target_0 = ctx->r25;\nLOOKUP_FUNC(jump_target_0)(rdram, ctx);\n"
         "gpr jump_target_1 = 0;\nswitch (jr_addend_80000024 >> 2) {\n"
         "gpr jump_target_2 = ctx->r9;\nLOOKUP_FUNC(jump_target_2)(rdram, ctx);\n"},
    };
    for (size_t n = 0; n < std::size(rows); n++) {
        EXPECT_EQ(text_of(rows[n].emit), rows[n].text) << "row " << n;
    }
}

TEST(CGeneratorText, SymbolCallsPastTheirTableThrow) {
    Recompiler::Context context = symbol_context();
    // A Context from a symbol file carries no reference symbols.
    context.reference_symbols.clear();
    const struct {
        uint16_t section;
        size_t index;
    } rows[] = {{2, 0}, {Recompiler::section_absolute, 0}, {Recompiler::section_import, 1},
                {Recompiler::section_event, 2}};
    for (const auto& row : rows) {
        std::ostringstream out;
        CGenerator generator(out);
        EXPECT_THROW(generator.emit_symbol_call(context, row.section, row.index, 0), std::runtime_error)
            << row.section << " " << row.index;
        EXPECT_EQ(out.str(), "");
    }
}

TEST(CGeneratorWalk, AWholeFunctionWithTrace) {
    const std::vector<std::vector<MipsInstr>> functions = {{
        {.op = MipsOp::addiu, .rs = 4, .rt = 2, .imm = 1},
        {.op = MipsOp::jr, .rs = 31},
        {},
    }};
    Recompiler::Context context = live_test_context(functions);
    context.emit_trace = true;
    std::ostringstream out;
    std::vector<std::vector<uint32_t>> static_funcs;
    ASSERT_TRUE(Recompiler::walk_function_c(context, 0, out, static_funcs, true));
    EXPECT_EQ(out.str(),
              "RECOMP_FUNC void live_test_0(uint8_t* rdram, recomp_context* ctx) {\n"
              "    uint64_t hi = 0, lo = 0, result = 0;\n"
              "    int c1cs = 0;\n"
              "    TRACE_ENTRY()\n"
              "    // 0x80000000: addiu      v0,a0,1\n"
              "    ctx->r2 = ADD32(ctx->r4, 0X1);\n"
              "    // 0x80000004: jr         ra\n"
              "    // 0x80000008: nop\n"
              "\n"
              "    TRACE_RETURN()\n"
              "    return;\n"
              "    // 0x80000008: nop\n"
              "\n"
              ";}\n");
}

// The C text starts every function with hi and lo at zero; live code keeps
// them in registers that a called function inherits from its caller.
TEST(CGeneratorWalk, HiAndLoStartAtZeroInCButAreInheritedLive) {
    const std::vector<std::vector<MipsInstr>> functions = {
        {{.op = MipsOp::mfhi, .rd = 2}, {.op = MipsOp::mflo, .rd = 3}, {.op = MipsOp::jr, .rs = 31}, {}},
        {{.op = MipsOp::mthi, .rs = 4},
         {.op = MipsOp::mtlo, .rs = 5},
         {.op = MipsOp::bgezal, .rs = 0, .target = -4},
         {},
         {.op = MipsOp::jr, .rs = 31},
         {}},
    };
    std::string messages;
    const Recompiler::LiveGeneratorOutput live = translate_live(functions, {}, &messages);
    ASSERT_TRUE(live.good) << messages;
    const Recompiler::Context context = live_test_context(functions);
    std::ostringstream text;
    std::vector<std::vector<uint32_t>> static_funcs;
    testing::internal::CaptureStdout();
    for (size_t f = 0; f < context.functions.size(); f++) {
        ASSERT_TRUE(Recompiler::walk_function_c(context, f, text, static_funcs, true));
    }
    testing::internal::GetCapturedStdout();
    const std::unique_ptr<CompiledC> compiled = compile_c(text.str(), messages);
    ASSERT_NE(compiled, nullptr) << messages << text.str();

    GuestMemory mem;
    recomp_context from_live{};
    from_live.r4 = 0x1111;
    from_live.r5 = 0x2222;
    recomp_context from_c = from_live;
    live.functions.at(1)(mem.rdram(), &from_live);
    compiled->function("live_test_1")(mem.rdram(), &from_c);
    EXPECT_EQ(from_live.r2, 0x1111u);
    EXPECT_EQ(from_live.r3, 0x2222u);
    EXPECT_EQ(from_c.r2, 0u);
    EXPECT_EQ(from_c.r3, 0u);
}

} // namespace
} // namespace zbc::test
