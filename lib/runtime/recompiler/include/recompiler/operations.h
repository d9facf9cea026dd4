// The vocabulary in which the recompiler describes MIPS instructions to a code
// generator: where operands come from and results go, the operation kinds, and
// the four tables that describe the ordinary instructions by data.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "mipsdecoder/instruction.h"

namespace Recompiler {

// Where a value is read or written; the register numbers come from the
// instruction's InstrContext.
enum class OperandKind : uint32_t {
    rd = 0,
    rs = 1, // also the base register of loads and stores
    rt = 2,
    fd = 3, // FPU registers as single-precision floats
    fs = 4,
    ft = 5,
    fd_double = 6,
    fs_double = 7,
    ft_double = 8,
    fd_u32l = 9, // raw low words; an odd register is read through the view the FR mode selects
    fs_u32l = 10,
    ft_u32l = 11,
    fd_u32h = 12, // raw high words
    fs_u32h = 13,
    ft_u32h = 14,
    fd_u64 = 15,
    fs_u64 = 16,
    ft_u64 = 17,
    imm_u16 = 18,
    imm_s16 = 19,
    sa = 20,
    sa32 = 21, // the shift amount plus 32
    cop1_cs = 22, // the FPU condition signal
    hi = 23,
    lo = 24,
    zero = 25,
};

// The operation of a unary instruction, and the conversion applied to an
// operand before a binary operation.
enum class UnaryOpKind : uint32_t {
    none = 0,
    to_s32,
    to_u32,
    to_s64,
    to_u64,
    lui,
    mask5,
    mask6,
    to_int32,
    neg_s,
    neg_d,
    abs_s,
    abs_d,
    sqrt_s,
    sqrt_d,
    cvt_s_w,
    cvt_w_s,
    cvt_d_w,
    cvt_w_d,
    cvt_d_s,
    cvt_s_d,
    cvt_d_l,
    cvt_l_d,
    cvt_s_l,
    cvt_l_s,
    trunc_w_s,
    trunc_w_d,
    trunc_l_s,
    trunc_l_d,
    round_w_s,
    round_w_d,
    round_l_s,
    round_l_d,
    ceil_w_s,
    ceil_w_d,
    ceil_l_s,
    ceil_l_d,
    floor_w_s,
    floor_w_d,
    floor_l_s,
    floor_l_d,
};

enum class BinaryOpKind : uint32_t {
    add32 = 0,
    sub32,
    add64,
    sub64,
    fadd_s,
    fadd_d,
    fsub_s,
    fsub_d,
    fmul_s,
    fmul_d,
    fdiv_s,
    fdiv_d,
    and64,
    or64,
    nor64,
    xor64,
    sll32,
    sll64,
    srl32,
    srl64,
    sra32,
    sra64,
    equal,
    not_equal,
    less,
    less_equal,
    greater,
    greater_equal,
    equal_s,
    less_s,
    less_equal_s,
    equal_d,
    less_d,
    less_equal_d,
    // Loads: operand 0 is the base register, operand 1 the signed offset.
    ld,
    lw,
    lwu,
    lh,
    lhu,
    lb,
    lbu,
    ldl,
    ldr,
    lwl,
    lwr,
    always_true,
    always_false,
    count,
};
static_assert(static_cast<uint32_t>(BinaryOpKind::count) == 47);

enum class StoreKind : uint32_t { sd = 0, sdl, sdr, sw, swl, swr, sh, sb, sdc1, swc1 };

struct BinaryOperands {
    UnaryOpKind operand_ops[2]; // the conversion applied to each operand
    OperandKind operands[2];
};

struct BinaryOp {
    BinaryOpKind kind;
    OperandKind output;
    BinaryOperands operands;
    bool check_fr;
    bool check_nan;
};

struct UnaryOp {
    UnaryOpKind kind;
    OperandKind output;
    OperandKind input;
    bool check_fr;
    bool check_nan;
};

struct BranchOp {
    BinaryOpKind comparison;
    BinaryOperands operands;
    bool link;   // the taken branch is a call returning after the delay slot
    bool likely; // the delay slot runs only when the branch is taken
};

// The address is always rs plus the sign-extended immediate.
struct StoreOp {
    StoreKind kind;
    OperandKind value;
};

// What the walker knows of the instruction being translated.
struct InstrContext {
    int32_t rd = 0;
    int32_t rs = 0;
    int32_t rt = 0;
    int32_t sa = 0;
    int32_t fd = 0;
    int32_t fs = 0;
    int32_t ft = 0;
    int32_t fpu_control_reg = 0;
    uint16_t imm16 = 0;
    // The relocation still names a reference symbol, and the caller asked
    // for such relocations to be tagged.
    bool reloc_as_reference = false;
    uint8_t reloc_type = 0; // the MIPS ELF relocation the generator still has to apply; 0 none
    uint32_t reloc_section = 0;
    uint32_t reloc_target_offset = 0;
};

// Keyed by the decoder's instruction identity; a miss means the instruction is
// not of that family. Built before main and read-only afterwards.
extern const std::unordered_map<mipsdecoder::InstrId, BinaryOp> binary_op_table;
extern const std::unordered_map<mipsdecoder::InstrId, UnaryOp> unary_op_table;
extern const std::unordered_map<mipsdecoder::InstrId, BranchOp> branch_op_table;
extern const std::unordered_map<mipsdecoder::InstrId, StoreOp> store_op_table;

// The C-text prefix of a general register: "ctx->r", or nothing for register
// 0, which C text writes as a plain 0.
std::string_view gpr_text_prefix(int reg);

} // namespace Recompiler
