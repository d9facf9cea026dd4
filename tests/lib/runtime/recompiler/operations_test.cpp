#include <gtest/gtest.h>

#include "recompiler/operations.h"

namespace {

using namespace Recompiler;
using mipsdecoder::InstrId;

TEST(OperationTables, EveryDescribedInstructionHasItsOwnRow) {
    EXPECT_EQ(binary_op_table.size(), 92u);
    EXPECT_EQ(unary_op_table.size(), 35u);
    EXPECT_EQ(branch_op_table.size(), 20u);
    EXPECT_EQ(store_op_table.size(), 10u);
}

TEST(OperationTables, NoInstructionBelongsToTwoFamilies) {
    for (const auto& [id, op] : binary_op_table) {
        EXPECT_FALSE(unary_op_table.contains(id) || branch_op_table.contains(id) || store_op_table.contains(id))
            << mipsdecoder::mnemonic_of(id);
    }
    for (const auto& [id, op] : unary_op_table) {
        EXPECT_FALSE(branch_op_table.contains(id) || store_op_table.contains(id)) << mipsdecoder::mnemonic_of(id);
    }
}

bool same(const BinaryOp& a, const BinaryOp& b) {
    return a.kind == b.kind && a.output == b.output && a.operands.operands[0] == b.operands.operands[0] &&
           a.operands.operands[1] == b.operands.operands[1] &&
           a.operands.operand_ops[0] == b.operands.operand_ops[0] &&
           a.operands.operand_ops[1] == b.operands.operand_ops[1] && a.check_fr == b.check_fr &&
           a.check_nan == b.check_nan;
}

// No overflow trap is modelled: the trapping and non-trapping forms are one
// operation.
TEST(OperationTables, TrappingAddsAreTheNonTrappingOnes) {
    const std::pair<InstrId, InstrId> pairs[] = {
        {InstrId::add, InstrId::addu},   {InstrId::addi, InstrId::addiu}, {InstrId::dadd, InstrId::daddu},
        {InstrId::dsub, InstrId::dsubu}, {InstrId::sub, InstrId::subu},  {InstrId::daddi, InstrId::daddiu},
    };
    for (const auto& [trapping, plain] : pairs) {
        EXPECT_TRUE(same(binary_op_table.at(trapping), binary_op_table.at(plain))) << mipsdecoder::mnemonic_of(trapping);
    }
}

TEST(OperationTables, SingleWordFpuLoadsIgnoreTheFrMode) {
    EXPECT_FALSE(binary_op_table.at(InstrId::lwc1).check_fr);
    EXPECT_EQ(binary_op_table.at(InstrId::lwc1).output, OperandKind::ft_u32l);
    EXPECT_TRUE(binary_op_table.at(InstrId::ldc1).check_fr);
    EXPECT_EQ(binary_op_table.at(InstrId::ldc1).output, OperandKind::ft_u64);
    EXPECT_EQ(store_op_table.at(InstrId::swc1).value, OperandKind::ft_u32l);
    EXPECT_EQ(store_op_table.at(InstrId::sdc1).value, OperandKind::ft_u64);
}

TEST(OperationTables, FpuComparesCollapseToFourResults) {
    const std::pair<InstrId, BinaryOpKind> cases[] = {
        {InstrId::c_un_s, BinaryOpKind::always_false}, {InstrId::c_f_s, BinaryOpKind::always_false},
        {InstrId::c_sf_s, BinaryOpKind::always_false}, {InstrId::c_ngle_s, BinaryOpKind::always_false},
        {InstrId::c_ueq_s, BinaryOpKind::equal_s},     {InstrId::c_ngl_s, BinaryOpKind::equal_s},
        {InstrId::c_ult_s, BinaryOpKind::less_s},      {InstrId::c_ngt_s, BinaryOpKind::less_equal_s},
        {InstrId::c_sf_d, BinaryOpKind::always_false}, {InstrId::c_seq_d, BinaryOpKind::equal_d},
        {InstrId::c_nge_d, BinaryOpKind::less_d},      {InstrId::c_ule_d, BinaryOpKind::less_equal_d},
    };
    for (const auto& [id, kind] : cases) {
        const BinaryOp& op = binary_op_table.at(id);
        EXPECT_EQ(op.kind, kind) << mipsdecoder::mnemonic_of(id);
        EXPECT_EQ(op.output, OperandKind::cop1_cs) << mipsdecoder::mnemonic_of(id);
        EXPECT_TRUE(op.check_fr);
        EXPECT_FALSE(op.check_nan);
    }
}

TEST(OperationTables, FpuMovesToGeneralRegisters) {
    EXPECT_EQ(unary_op_table.at(InstrId::mfc1).kind, UnaryOpKind::to_int32);
    EXPECT_EQ(unary_op_table.at(InstrId::mfc1).input, OperandKind::fs_u32l);
    EXPECT_EQ(unary_op_table.at(InstrId::dmfc1).kind, UnaryOpKind::none);
    EXPECT_EQ(unary_op_table.at(InstrId::dmfc1).input, OperandKind::fs_u64);
}

TEST(OperationTables, ShiftOperandConversions) {
    struct Row {
        InstrId id;
        UnaryOpKind value_op;
        UnaryOpKind amount_op;
    };
    const Row rows[] = {
        {InstrId::srav, UnaryOpKind::to_s64, UnaryOpKind::mask5}, {InstrId::dsrav, UnaryOpKind::to_s64, UnaryOpKind::mask6},
        {InstrId::srl, UnaryOpKind::to_u32, UnaryOpKind::none},   {InstrId::sra, UnaryOpKind::to_s64, UnaryOpKind::none},
        {InstrId::sllv, UnaryOpKind::none, UnaryOpKind::mask5},   {InstrId::dsrlv, UnaryOpKind::to_u64, UnaryOpKind::mask6},
    };
    for (const Row& row : rows) {
        const BinaryOp& op = binary_op_table.at(row.id);
        EXPECT_EQ(op.operands.operands[0], OperandKind::rt) << mipsdecoder::mnemonic_of(row.id);
        EXPECT_EQ(op.operands.operand_ops[0], row.value_op) << mipsdecoder::mnemonic_of(row.id);
        EXPECT_EQ(op.operands.operand_ops[1], row.amount_op) << mipsdecoder::mnemonic_of(row.id);
    }
    EXPECT_EQ(binary_op_table.at(InstrId::dsra32).operands.operands[1], OperandKind::sa32);
}

TEST(OperationTables, LikelyFormsDifferOnlyInLikely) {
    const std::pair<InstrId, InstrId> pairs[] = {
        {InstrId::beq, InstrId::beql},       {InstrId::bne, InstrId::bnel},     {InstrId::bgez, InstrId::bgezl},
        {InstrId::bgtz, InstrId::bgtzl},     {InstrId::blez, InstrId::blezl},   {InstrId::bltz, InstrId::bltzl},
        {InstrId::bgezal, InstrId::bgezall}, {InstrId::bltzal, InstrId::bltzall}, {InstrId::bc1f, InstrId::bc1fl},
        {InstrId::bc1t, InstrId::bc1tl},
    };
    for (const auto& [ordinary, likely] : pairs) {
        const BranchOp& a = branch_op_table.at(ordinary);
        const BranchOp& b = branch_op_table.at(likely);
        EXPECT_FALSE(a.likely);
        EXPECT_TRUE(b.likely);
        EXPECT_EQ(a.comparison, b.comparison);
        EXPECT_EQ(a.link, b.link);
        EXPECT_EQ(a.operands.operands[0], b.operands.operands[0]);
    }
    EXPECT_TRUE(branch_op_table.at(InstrId::bltzal).link);
    EXPECT_FALSE(branch_op_table.at(InstrId::bltz).link);
    EXPECT_EQ(branch_op_table.at(InstrId::bc1t).operands.operands[0], OperandKind::cop1_cs);
}

TEST(OperationTables, InstructionsWithoutRowsAreInNoTable) {
    for (InstrId id : {InstrId::trunc_l_s, InstrId::round_l_d, InstrId::tlbp, InstrId::sync, InstrId::teq,
                       InstrId::beqz, InstrId::move, InstrId::j, InstrId::mult}) {
        EXPECT_FALSE(binary_op_table.contains(id) || unary_op_table.contains(id) || branch_op_table.contains(id) ||
                     store_op_table.contains(id))
            << mipsdecoder::mnemonic_of(id);
    }
}

TEST(OperationTables, GeneralRegisterTextPrefix) {
    EXPECT_EQ(gpr_text_prefix(0), "");
    EXPECT_EQ(gpr_text_prefix(1), "ctx->r");
    EXPECT_EQ(gpr_text_prefix(31), "ctx->r");
}

} // namespace
