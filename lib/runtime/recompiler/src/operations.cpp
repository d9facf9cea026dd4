#include "recompiler/operations.h"

namespace Recompiler {

using mipsdecoder::InstrId;

namespace {

using O = OperandKind;
using U = UnaryOpKind;
using B = BinaryOpKind;

constexpr BinaryOperands plain(O first, O second) { return {{U::none, U::none}, {first, second}}; }
constexpr BinaryOperands converted(U first_op, U second_op, O first, O second) {
    return {{first_op, second_op}, {first, second}};
}

// Integer operations, which need neither the FR check nor the NaN check.
constexpr BinaryOp integer(B kind, O output, BinaryOperands operands) { return {kind, output, operands, false, false}; }

constexpr BinaryOp float_arithmetic(B kind, bool is_double) {
    return is_double ? BinaryOp{kind, O::fd_double, plain(O::fs_double, O::ft_double), true, true}
                     : BinaryOp{kind, O::fd, plain(O::fs, O::ft), true, true};
}

// Compares set the condition signal; the ordered, unordered and signalling
// forms are not told apart.
constexpr BinaryOp float_compare(B kind, bool is_double) {
    return is_double ? BinaryOp{kind, O::cop1_cs, plain(O::fs_double, O::ft_double), true, false}
                     : BinaryOp{kind, O::cop1_cs, plain(O::fs, O::ft), true, false};
}

constexpr BinaryOp load(B kind) { return integer(kind, O::rt, plain(O::rs, O::imm_s16)); }

constexpr UnaryOp move(O output, O input) { return {U::none, output, input, false, false}; }
constexpr UnaryOp fpu(U kind, O output, O input, bool check_nan) { return {kind, output, input, true, check_nan}; }

constexpr BranchOp branch(B comparison, BinaryOperands operands, bool link, bool likely) {
    return {comparison, operands, link, likely};
}
constexpr BinaryOperands against_zero = converted(U::to_s64, U::none, O::rs, O::zero);

} // namespace

// Defined in this order (unary, binary, branch, store) so static
// initialisation builds them in it.
const std::unordered_map<InstrId, UnaryOp> unary_op_table = {
    {InstrId::lui, {U::lui, O::rt, O::imm_u16, false, false}},
    {InstrId::mthi, move(O::hi, O::rs)},
    {InstrId::mtlo, move(O::lo, O::rs)},
    {InstrId::mfhi, move(O::rd, O::hi)},
    {InstrId::mflo, move(O::rd, O::lo)},
    {InstrId::mtc1, move(O::fs_u32l, O::rt)},
    {InstrId::dmtc1, move(O::fs_u64, O::rt)},
    {InstrId::mfc1, {U::to_int32, O::rt, O::fs_u32l, false, false}},
    {InstrId::dmfc1, move(O::rt, O::fs_u64)},
    {InstrId::mov_s, fpu(U::none, O::fd, O::fs, false)},
    {InstrId::mov_d, fpu(U::none, O::fd_double, O::fs_double, false)},
    {InstrId::neg_s, fpu(U::neg_s, O::fd, O::fs, true)},
    {InstrId::abs_s, fpu(U::abs_s, O::fd, O::fs, true)},
    {InstrId::sqrt_s, fpu(U::sqrt_s, O::fd, O::fs, true)},
    {InstrId::neg_d, fpu(U::neg_d, O::fd_double, O::fs_double, true)},
    {InstrId::abs_d, fpu(U::abs_d, O::fd_double, O::fs_double, true)},
    {InstrId::sqrt_d, fpu(U::sqrt_d, O::fd_double, O::fs_double, true)},
    {InstrId::cvt_s_w, fpu(U::cvt_s_w, O::fd, O::fs_u32l, false)},
    {InstrId::cvt_w_s, fpu(U::cvt_w_s, O::fd_u32l, O::fs, false)},
    {InstrId::cvt_d_w, fpu(U::cvt_d_w, O::fd_double, O::fs_u32l, false)},
    {InstrId::cvt_w_d, fpu(U::cvt_w_d, O::fd_u32l, O::fs_double, false)},
    {InstrId::cvt_d_s, fpu(U::cvt_d_s, O::fd_double, O::fs, true)},
    {InstrId::cvt_s_d, fpu(U::cvt_s_d, O::fd, O::fs_double, true)},
    {InstrId::cvt_d_l, fpu(U::cvt_d_l, O::fd_double, O::fs_u64, false)},
    {InstrId::cvt_l_d, fpu(U::cvt_l_d, O::fd_u64, O::fs_double, true)},
    {InstrId::cvt_s_l, fpu(U::cvt_s_l, O::fd, O::fs_u64, false)},
    {InstrId::cvt_l_s, fpu(U::cvt_l_s, O::fd_u64, O::fs, true)},
    {InstrId::trunc_w_s, fpu(U::trunc_w_s, O::fd_u32l, O::fs, false)},
    {InstrId::round_w_s, fpu(U::round_w_s, O::fd_u32l, O::fs, false)},
    {InstrId::ceil_w_s, fpu(U::ceil_w_s, O::fd_u32l, O::fs, false)},
    {InstrId::floor_w_s, fpu(U::floor_w_s, O::fd_u32l, O::fs, false)},
    {InstrId::trunc_w_d, fpu(U::trunc_w_d, O::fd_u32l, O::fs_double, false)},
    {InstrId::round_w_d, fpu(U::round_w_d, O::fd_u32l, O::fs_double, false)},
    {InstrId::ceil_w_d, fpu(U::ceil_w_d, O::fd_u32l, O::fs_double, false)},
    {InstrId::floor_w_d, fpu(U::floor_w_d, O::fd_u32l, O::fs_double, false)},
};

// add and addu (and their 64-bit and immediate forms) are one operation: no
// overflow trap is modelled.
const std::unordered_map<InstrId, BinaryOp> binary_op_table = {
    {InstrId::add, integer(B::add32, O::rd, plain(O::rs, O::rt))},
    {InstrId::addu, integer(B::add32, O::rd, plain(O::rs, O::rt))},
    {InstrId::sub, integer(B::sub32, O::rd, plain(O::rs, O::rt))},
    {InstrId::subu, integer(B::sub32, O::rd, plain(O::rs, O::rt))},
    {InstrId::negu, integer(B::sub32, O::rd, plain(O::rs, O::rt))},
    {InstrId::dadd, integer(B::add64, O::rd, plain(O::rs, O::rt))},
    {InstrId::daddu, integer(B::add64, O::rd, plain(O::rs, O::rt))},
    {InstrId::dsub, integer(B::sub64, O::rd, plain(O::rs, O::rt))},
    {InstrId::dsubu, integer(B::sub64, O::rd, plain(O::rs, O::rt))},
    {InstrId::addi, integer(B::add32, O::rt, plain(O::rs, O::imm_s16))},
    {InstrId::addiu, integer(B::add32, O::rt, plain(O::rs, O::imm_s16))},
    {InstrId::daddi, integer(B::add64, O::rt, plain(O::rs, O::imm_s16))},
    {InstrId::daddiu, integer(B::add64, O::rt, plain(O::rs, O::imm_s16))},
    {InstrId::and_, integer(B::and64, O::rd, plain(O::rs, O::rt))},
    {InstrId::or_, integer(B::or64, O::rd, plain(O::rs, O::rt))},
    {InstrId::nor, integer(B::nor64, O::rd, plain(O::rs, O::rt))},
    {InstrId::xor_, integer(B::xor64, O::rd, plain(O::rs, O::rt))},
    {InstrId::andi, integer(B::and64, O::rt, plain(O::rs, O::imm_u16))},
    {InstrId::ori, integer(B::or64, O::rt, plain(O::rs, O::imm_u16))},
    {InstrId::xori, integer(B::xor64, O::rt, plain(O::rs, O::imm_u16))},
    {InstrId::sllv, integer(B::sll32, O::rd, converted(U::none, U::mask5, O::rt, O::rs))},
    {InstrId::dsllv, integer(B::sll64, O::rd, converted(U::none, U::mask6, O::rt, O::rs))},
    {InstrId::srlv, integer(B::srl32, O::rd, converted(U::to_u32, U::mask5, O::rt, O::rs))},
    {InstrId::dsrlv, integer(B::srl64, O::rd, converted(U::to_u64, U::mask6, O::rt, O::rs))},
    {InstrId::srav, integer(B::sra32, O::rd, converted(U::to_s64, U::mask5, O::rt, O::rs))},
    {InstrId::dsrav, integer(B::sra64, O::rd, converted(U::to_s64, U::mask6, O::rt, O::rs))},
    {InstrId::sll, integer(B::sll32, O::rd, plain(O::rt, O::sa))},
    {InstrId::dsll, integer(B::sll64, O::rd, plain(O::rt, O::sa))},
    {InstrId::dsll32, integer(B::sll64, O::rd, plain(O::rt, O::sa32))},
    {InstrId::srl, integer(B::srl32, O::rd, converted(U::to_u32, U::none, O::rt, O::sa))},
    {InstrId::dsrl, integer(B::srl64, O::rd, converted(U::to_u64, U::none, O::rt, O::sa))},
    {InstrId::dsrl32, integer(B::srl64, O::rd, converted(U::to_u64, U::none, O::rt, O::sa32))},
    {InstrId::sra, integer(B::sra32, O::rd, converted(U::to_s64, U::none, O::rt, O::sa))},
    {InstrId::dsra, integer(B::sra64, O::rd, converted(U::to_s64, U::none, O::rt, O::sa))},
    {InstrId::dsra32, integer(B::sra64, O::rd, converted(U::to_s64, U::none, O::rt, O::sa32))},
    {InstrId::slt, integer(B::less, O::rd, converted(U::to_s64, U::to_s64, O::rs, O::rt))},
    {InstrId::sltu, integer(B::less, O::rd, converted(U::to_u64, U::to_u64, O::rs, O::rt))},
    {InstrId::slti, integer(B::less, O::rt, converted(U::to_s64, U::none, O::rs, O::imm_s16))},
    {InstrId::sltiu, integer(B::less, O::rt, converted(U::to_u64, U::none, O::rs, O::imm_s16))},
    {InstrId::add_s, float_arithmetic(B::fadd_s, false)},
    {InstrId::sub_s, float_arithmetic(B::fsub_s, false)},
    {InstrId::mul_s, float_arithmetic(B::fmul_s, false)},
    {InstrId::div_s, float_arithmetic(B::fdiv_s, false)},
    {InstrId::add_d, float_arithmetic(B::fadd_d, true)},
    {InstrId::sub_d, float_arithmetic(B::fsub_d, true)},
    {InstrId::mul_d, float_arithmetic(B::fmul_d, true)},
    {InstrId::div_d, float_arithmetic(B::fdiv_d, true)},
    {InstrId::c_eq_s, float_compare(B::equal_s, false)},
    {InstrId::c_seq_s, float_compare(B::equal_s, false)},
    {InstrId::c_ueq_s, float_compare(B::equal_s, false)},
    {InstrId::c_ngl_s, float_compare(B::equal_s, false)},
    {InstrId::c_olt_s, float_compare(B::less_s, false)},
    {InstrId::c_lt_s, float_compare(B::less_s, false)},
    {InstrId::c_ult_s, float_compare(B::less_s, false)},
    {InstrId::c_nge_s, float_compare(B::less_s, false)},
    {InstrId::c_ole_s, float_compare(B::less_equal_s, false)},
    {InstrId::c_le_s, float_compare(B::less_equal_s, false)},
    {InstrId::c_ule_s, float_compare(B::less_equal_s, false)},
    {InstrId::c_ngt_s, float_compare(B::less_equal_s, false)},
    {InstrId::c_f_s, float_compare(B::always_false, false)},
    {InstrId::c_sf_s, float_compare(B::always_false, false)},
    {InstrId::c_un_s, float_compare(B::always_false, false)},
    {InstrId::c_ngle_s, float_compare(B::always_false, false)},
    {InstrId::c_eq_d, float_compare(B::equal_d, true)},
    {InstrId::c_seq_d, float_compare(B::equal_d, true)},
    {InstrId::c_ueq_d, float_compare(B::equal_d, true)},
    {InstrId::c_ngl_d, float_compare(B::equal_d, true)},
    {InstrId::c_olt_d, float_compare(B::less_d, true)},
    {InstrId::c_lt_d, float_compare(B::less_d, true)},
    {InstrId::c_ult_d, float_compare(B::less_d, true)},
    {InstrId::c_nge_d, float_compare(B::less_d, true)},
    {InstrId::c_ole_d, float_compare(B::less_equal_d, true)},
    {InstrId::c_le_d, float_compare(B::less_equal_d, true)},
    {InstrId::c_ule_d, float_compare(B::less_equal_d, true)},
    {InstrId::c_ngt_d, float_compare(B::less_equal_d, true)},
    // c.seq.d and c.sf.d are also known as c.deq.d and c.df.d.
    {InstrId::c_f_d, float_compare(B::always_false, true)},
    {InstrId::c_sf_d, float_compare(B::always_false, true)},
    {InstrId::c_un_d, float_compare(B::always_false, true)},
    {InstrId::c_ngle_d, float_compare(B::always_false, true)},
    {InstrId::ld, load(B::ld)},
    {InstrId::lw, load(B::lw)},
    {InstrId::lwu, load(B::lwu)},
    {InstrId::lh, load(B::lh)},
    {InstrId::lhu, load(B::lhu)},
    {InstrId::lb, load(B::lb)},
    {InstrId::lbu, load(B::lbu)},
    {InstrId::ldl, load(B::ldl)},
    {InstrId::ldr, load(B::ldr)},
    {InstrId::lwl, load(B::lwl)},
    {InstrId::lwr, load(B::lwr)},
    {InstrId::lwc1, integer(B::lw, O::ft_u32l, plain(O::rs, O::imm_s16))},
    {InstrId::ldc1, {B::ld, O::ft_u64, plain(O::rs, O::imm_s16), true, false}},
};

const std::unordered_map<InstrId, BranchOp> branch_op_table = {
    {InstrId::beq, branch(B::equal, plain(O::rs, O::rt), false, false)},
    {InstrId::beql, branch(B::equal, plain(O::rs, O::rt), false, true)},
    {InstrId::bne, branch(B::not_equal, plain(O::rs, O::rt), false, false)},
    {InstrId::bnel, branch(B::not_equal, plain(O::rs, O::rt), false, true)},
    {InstrId::bgez, branch(B::greater_equal, against_zero, false, false)},
    {InstrId::bgezl, branch(B::greater_equal, against_zero, false, true)},
    {InstrId::bgtz, branch(B::greater, against_zero, false, false)},
    {InstrId::bgtzl, branch(B::greater, against_zero, false, true)},
    {InstrId::blez, branch(B::less_equal, against_zero, false, false)},
    {InstrId::blezl, branch(B::less_equal, against_zero, false, true)},
    {InstrId::bltz, branch(B::less, against_zero, false, false)},
    {InstrId::bltzl, branch(B::less, against_zero, false, true)},
    {InstrId::bgezal, branch(B::greater_equal, against_zero, true, false)},
    {InstrId::bgezall, branch(B::greater_equal, against_zero, true, true)},
    {InstrId::bltzal, branch(B::less, against_zero, true, false)},
    {InstrId::bltzall, branch(B::less, against_zero, true, true)},
    {InstrId::bc1f, branch(B::equal, plain(O::cop1_cs, O::zero), false, false)},
    {InstrId::bc1fl, branch(B::equal, plain(O::cop1_cs, O::zero), false, true)},
    {InstrId::bc1t, branch(B::not_equal, plain(O::cop1_cs, O::zero), false, false)},
    {InstrId::bc1tl, branch(B::not_equal, plain(O::cop1_cs, O::zero), false, true)},
};

const std::unordered_map<InstrId, StoreOp> store_op_table = {
    {InstrId::sd, {StoreKind::sd, O::rt}},       {InstrId::sdl, {StoreKind::sdl, O::rt}},
    {InstrId::sdr, {StoreKind::sdr, O::rt}},     {InstrId::sw, {StoreKind::sw, O::rt}},
    {InstrId::swl, {StoreKind::swl, O::rt}},     {InstrId::swr, {StoreKind::swr, O::rt}},
    {InstrId::sh, {StoreKind::sh, O::rt}},       {InstrId::sb, {StoreKind::sb, O::rt}},
    {InstrId::sdc1, {StoreKind::sdc1, O::ft_u64}}, {InstrId::swc1, {StoreKind::swc1, O::ft_u32l}},
};

std::string_view gpr_text_prefix(int reg) { return reg == 0 ? std::string_view{} : std::string_view{"ctx->r"}; }

} // namespace Recompiler
