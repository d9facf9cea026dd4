// MIPS instructions for tests that build functions word by word: a plain
// record of the fields and the encoder that turns it into the instruction
// word. Shared by the reference interpreter and the tests that translate the
// same words live; it knows nothing of the recompiler.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zbc::test {

enum class MipsOp : uint8_t {
    // Integer arithmetic, logic and shifts.
    add, addu, sub, subu, dadd, daddu, dsub, dsubu, addi, addiu, daddi, daddiu,
    and_, or_, nor, xor_, andi, ori, xori, lui,
    sllv, dsllv, srlv, dsrlv, srav, dsrav, sll, dsll, dsll32, srl, dsrl, dsrl32, sra, dsra, dsra32,
    slt, sltu, slti, sltiu,
    // hi and lo.
    mult, multu, div, divu, dmult, dmultu, ddiv, ddivu, mfhi, mthi, mflo, mtlo,
    // Loads and stores.
    ld, lw, lwu, lh, lhu, lb, lbu, ldl, ldr, lwl, lwr, lwc1, ldc1,
    sd, sdl, sdr, sw, swl, swr, sh, sb, sdc1, swc1,
    // FPU moves, arithmetic, conversions and compares.
    mtc1, dmtc1, mfc1, dmfc1, ctc1, cfc1,
    add_s, sub_s, mul_s, div_s, add_d, sub_d, mul_d, div_d,
    mov_s, mov_d, neg_s, neg_d, abs_s, abs_d, sqrt_s, sqrt_d,
    cvt_s_w, cvt_w_s, cvt_d_w, cvt_w_d, cvt_d_s, cvt_s_d, cvt_d_l, cvt_l_d, cvt_s_l, cvt_l_s,
    trunc_w_s, trunc_w_d, round_w_s, round_w_d, ceil_w_s, ceil_w_d, floor_w_s, floor_w_d,
    c_s, c_d, // the condition is in `cond` (0 to 15)
    // Branches; `target` is the index of the target instruction.
    beq, beql, bne, bnel, bgez, bgezl, bgtz, bgtzl, blez, blezl, bltz, bltzl,
    bgezal, bgezall, bltzal, bltzall, bc1f, bc1fl, bc1t, bc1tl,
    // Jumps; for j and jal `target` is the 26-bit field, the word index of
    // the target within the 256 MiB region of the delay slot.
    jr, jalr, j, jal, nop,
};

struct MipsInstr {
    MipsOp op = MipsOp::nop;
    int rs = 0, rt = 0, rd = 0, sa = 0; // fs is rd, ft rt and fd sa for FPU forms
    uint16_t imm = 0;
    int cond = 0;       // c.cond.fmt
    int target = 0;     // branches: index of the target instruction in the function
};

// The instruction word of instr at index `index` of a function (branch
// offsets are relative to the instruction after the branch).
uint32_t encode(const MipsInstr& instr, int index);

// The assembly text, for failure messages.
std::string describe(const MipsInstr& instr);

bool is_branch(MipsOp op);

// The instruction a word holds, at index `index` of its code (so a branch's
// `target` is the index of its target); nothing for a word no MipsOp is.
std::optional<MipsInstr> decode(uint32_t word, int index);

} // namespace zbc::test
