// Every instruction the decoder knows, one row each: identity, mnemonic, the
// decoding table it sits in and its code there, the operand layout of its
// text, and its flags. The decoder's identity enum, its decoding tables and its
// text all expand from this one list, so they cannot drift apart.
//
// X(id, mnemonic, group, code, operands, flags)
//   group    which field selects it: opcode, special (funct), regimm (rt),
//            cop0 (rs), cop0_co (funct), cop1 (rs), cop1_bc (rt), cop1_s,
//            cop1_d, cop1_w, cop1_l (funct); pseudo rows are never decoded
//            directly but substituted after decoding (see PseudoForms).
//   flags    branch (pc-relative target), jump (absolute j/jal target),
//            writes_rd, writes_rt (the general register in that field).
//
// The group's selecting fields and the operands of the text together name the
// bits a word of the row may set; every other bit must be zero, or the word is
// unknown (see decoder_tables.h).
#pragma once

// The rows shared by the single and double formats of COP1.
#define MIPSDECODER_FPU_FORMAT(X, f, group)                                      \
    X(add_##f, "add." #f, group, 0x00, fd_fs_ft, 0)                             \
    X(sub_##f, "sub." #f, group, 0x01, fd_fs_ft, 0)                             \
    X(mul_##f, "mul." #f, group, 0x02, fd_fs_ft, 0)                             \
    X(div_##f, "div." #f, group, 0x03, fd_fs_ft, 0)                              \
    X(sqrt_##f, "sqrt." #f, group, 0x04, fd_fs, 0)                              \
    X(abs_##f, "abs." #f, group, 0x05, fd_fs, 0)                                \
    X(mov_##f, "mov." #f, group, 0x06, fd_fs, 0)                                \
    X(neg_##f, "neg." #f, group, 0x07, fd_fs, 0)                                \
    X(round_l_##f, "round.l." #f, group, 0x08, fd_fs, 0)                        \
    X(trunc_l_##f, "trunc.l." #f, group, 0x09, fd_fs, 0)                        \
    X(ceil_l_##f, "ceil.l." #f, group, 0x0A, fd_fs, 0)                          \
    X(floor_l_##f, "floor.l." #f, group, 0x0B, fd_fs, 0)                        \
    X(round_w_##f, "round.w." #f, group, 0x0C, fd_fs, 0)                        \
    X(trunc_w_##f, "trunc.w." #f, group, 0x0D, fd_fs, 0)                        \
    X(ceil_w_##f, "ceil.w." #f, group, 0x0E, fd_fs, 0)                          \
    X(floor_w_##f, "floor.w." #f, group, 0x0F, fd_fs, 0)                        \
    X(cvt_w_##f, "cvt.w." #f, group, 0x24, fd_fs, 0)                            \
    X(cvt_l_##f, "cvt.l." #f, group, 0x25, fd_fs, 0)                            \
    X(c_f_##f, "c.f." #f, group, 0x30, fs_ft, 0)                                \
    X(c_un_##f, "c.un." #f, group, 0x31, fs_ft, 0)                              \
    X(c_eq_##f, "c.eq." #f, group, 0x32, fs_ft, 0)                              \
    X(c_ueq_##f, "c.ueq." #f, group, 0x33, fs_ft, 0)                            \
    X(c_olt_##f, "c.olt." #f, group, 0x34, fs_ft, 0)                            \
    X(c_ult_##f, "c.ult." #f, group, 0x35, fs_ft, 0)                            \
    X(c_ole_##f, "c.ole." #f, group, 0x36, fs_ft, 0)                            \
    X(c_ule_##f, "c.ule." #f, group, 0x37, fs_ft, 0)                            \
    X(c_sf_##f, "c.sf." #f, group, 0x38, fs_ft, 0)                              \
    X(c_ngle_##f, "c.ngle." #f, group, 0x39, fs_ft, 0)                          \
    X(c_seq_##f, "c.seq." #f, group, 0x3A, fs_ft, 0)                            \
    X(c_ngl_##f, "c.ngl." #f, group, 0x3B, fs_ft, 0)                            \
    X(c_lt_##f, "c.lt." #f, group, 0x3C, fs_ft, 0)                              \
    X(c_nge_##f, "c.nge." #f, group, 0x3D, fs_ft, 0)                            \
    X(c_le_##f, "c.le." #f, group, 0x3E, fs_ft, 0)                              \
    X(c_ngt_##f, "c.ngt." #f, group, 0x3F, fs_ft, 0)

#define MIPSDECODER_INSTRUCTIONS(X)                                              \
    X(invalid, ".word", none, 0x00, word, 0)                                     \
    /* main opcode */                                                            \
    X(j, "j", opcode, 0x02, target, jump)                                        \
    X(jal, "jal", opcode, 0x03, target, jump)                                    \
    X(beq, "beq", opcode, 0x04, rs_rt_target, branch)                            \
    X(bne, "bne", opcode, 0x05, rs_rt_target, branch)                            \
    X(blez, "blez", opcode, 0x06, rs_target, branch)                             \
    X(bgtz, "bgtz", opcode, 0x07, rs_target, branch)                             \
    X(addi, "addi", opcode, 0x08, rt_rs_simm, writes_rt)                         \
    X(addiu, "addiu", opcode, 0x09, rt_rs_simm, writes_rt)                       \
    X(slti, "slti", opcode, 0x0A, rt_rs_simm, writes_rt)                         \
    X(sltiu, "sltiu", opcode, 0x0B, rt_rs_simm, writes_rt)                       \
    X(andi, "andi", opcode, 0x0C, rt_rs_uimm, writes_rt)                         \
    X(ori, "ori", opcode, 0x0D, rt_rs_uimm, writes_rt)                           \
    X(xori, "xori", opcode, 0x0E, rt_rs_uimm, writes_rt)                         \
    X(lui, "lui", opcode, 0x0F, rt_uimm, writes_rt)                              \
    X(beql, "beql", opcode, 0x14, rs_rt_target, branch)                          \
    X(bnel, "bnel", opcode, 0x15, rs_rt_target, branch)                          \
    X(blezl, "blezl", opcode, 0x16, rs_target, branch)                           \
    X(bgtzl, "bgtzl", opcode, 0x17, rs_target, branch)                           \
    X(daddi, "daddi", opcode, 0x18, rt_rs_simm, writes_rt)                       \
    X(daddiu, "daddiu", opcode, 0x19, rt_rs_simm, writes_rt)                     \
    X(ldl, "ldl", opcode, 0x1A, rt_memory, writes_rt)                            \
    X(ldr, "ldr", opcode, 0x1B, rt_memory, writes_rt)                            \
    X(lb, "lb", opcode, 0x20, rt_memory, writes_rt)                              \
    X(lh, "lh", opcode, 0x21, rt_memory, writes_rt)                              \
    X(lwl, "lwl", opcode, 0x22, rt_memory, writes_rt)                            \
    X(lw, "lw", opcode, 0x23, rt_memory, writes_rt)                              \
    X(lbu, "lbu", opcode, 0x24, rt_memory, writes_rt)                            \
    X(lhu, "lhu", opcode, 0x25, rt_memory, writes_rt)                            \
    X(lwr, "lwr", opcode, 0x26, rt_memory, writes_rt)                            \
    X(lwu, "lwu", opcode, 0x27, rt_memory, writes_rt)                            \
    X(sb, "sb", opcode, 0x28, rt_memory, 0)                                      \
    X(sh, "sh", opcode, 0x29, rt_memory, 0)                                      \
    X(swl, "swl", opcode, 0x2A, rt_memory, 0)                                    \
    X(sw, "sw", opcode, 0x2B, rt_memory, 0)                                      \
    X(sdl, "sdl", opcode, 0x2C, rt_memory, 0)                                    \
    X(sdr, "sdr", opcode, 0x2D, rt_memory, 0)                                    \
    X(swr, "swr", opcode, 0x2E, rt_memory, 0)                                    \
    X(cache, "cache", opcode, 0x2F, cache_memory, 0)                             \
    X(ll, "ll", opcode, 0x30, rt_memory, writes_rt)                              \
    X(lwc1, "lwc1", opcode, 0x31, ft_memory, 0)                                  \
    X(lld, "lld", opcode, 0x34, rt_memory, writes_rt)                            \
    X(ldc1, "ldc1", opcode, 0x35, ft_memory, 0)                                  \
    X(ld, "ld", opcode, 0x37, rt_memory, writes_rt)                              \
    X(sc, "sc", opcode, 0x38, rt_memory, writes_rt)                              \
    X(swc1, "swc1", opcode, 0x39, ft_memory, 0)                                  \
    X(scd, "scd", opcode, 0x3C, rt_memory, writes_rt)                            \
    X(sdc1, "sdc1", opcode, 0x3D, ft_memory, 0)                                  \
    X(sd, "sd", opcode, 0x3F, rt_memory, 0)                                      \
    /* SPECIAL, by function field */                                             \
    X(sll, "sll", special, 0x00, rd_rt_sa, writes_rd)                            \
    X(srl, "srl", special, 0x02, rd_rt_sa, writes_rd)                            \
    X(sra, "sra", special, 0x03, rd_rt_sa, writes_rd)                            \
    X(sllv, "sllv", special, 0x04, rd_rt_rs, writes_rd)                          \
    X(srlv, "srlv", special, 0x06, rd_rt_rs, writes_rd)                          \
    X(srav, "srav", special, 0x07, rd_rt_rs, writes_rd)                          \
    X(jr, "jr", special, 0x08, rs, 0)                                            \
    X(jalr, "jalr", special, 0x09, jalr, writes_rd)                              \
    X(syscall, "syscall", special, 0x0C, syscall_code, 0)                        \
    X(break_, "break", special, 0x0D, break_code, 0)                             \
    X(sync, "sync", special, 0x0F, none, 0)                                      \
    X(mfhi, "mfhi", special, 0x10, rd, writes_rd)                                \
    X(mthi, "mthi", special, 0x11, rs, 0)                                        \
    X(mflo, "mflo", special, 0x12, rd, writes_rd)                                \
    X(mtlo, "mtlo", special, 0x13, rs, 0)                                        \
    X(dsllv, "dsllv", special, 0x14, rd_rt_rs, writes_rd)                        \
    X(dsrlv, "dsrlv", special, 0x16, rd_rt_rs, writes_rd)                        \
    X(dsrav, "dsrav", special, 0x17, rd_rt_rs, writes_rd)                        \
    X(mult, "mult", special, 0x18, rs_rt, 0)                                     \
    X(multu, "multu", special, 0x19, rs_rt, 0)                                   \
    /* the assembler writes divisions with a zero first: the rd field, which */  \
    /* must be zero */                                                           \
    X(div, "div", special, 0x1A, zero_rs_rt, 0)                                  \
    X(divu, "divu", special, 0x1B, zero_rs_rt, 0)                                \
    X(dmult, "dmult", special, 0x1C, rs_rt, 0)                                   \
    X(dmultu, "dmultu", special, 0x1D, rs_rt, 0)                                 \
    X(ddiv, "ddiv", special, 0x1E, zero_rs_rt, 0)                                \
    X(ddivu, "ddivu", special, 0x1F, zero_rs_rt, 0)                              \
    X(add, "add", special, 0x20, rd_rs_rt, writes_rd)                            \
    X(addu, "addu", special, 0x21, rd_rs_rt, writes_rd)                          \
    X(sub, "sub", special, 0x22, rd_rs_rt, writes_rd)                            \
    X(subu, "subu", special, 0x23, rd_rs_rt, writes_rd)                          \
    X(and_, "and", special, 0x24, rd_rs_rt, writes_rd)                           \
    X(or_, "or", special, 0x25, rd_rs_rt, writes_rd)                             \
    X(xor_, "xor", special, 0x26, rd_rs_rt, writes_rd)                           \
    X(nor, "nor", special, 0x27, rd_rs_rt, writes_rd)                            \
    X(slt, "slt", special, 0x2A, rd_rs_rt, writes_rd)                            \
    X(sltu, "sltu", special, 0x2B, rd_rs_rt, writes_rd)                          \
    X(dadd, "dadd", special, 0x2C, rd_rs_rt, writes_rd)                          \
    X(daddu, "daddu", special, 0x2D, rd_rs_rt, writes_rd)                        \
    X(dsub, "dsub", special, 0x2E, rd_rs_rt, writes_rd)                          \
    X(dsubu, "dsubu", special, 0x2F, rd_rs_rt, writes_rd)                        \
    X(tge, "tge", special, 0x30, trap, 0)                                        \
    X(tgeu, "tgeu", special, 0x31, trap, 0)                                      \
    X(tlt, "tlt", special, 0x32, trap, 0)                                        \
    X(tltu, "tltu", special, 0x33, trap, 0)                                      \
    X(teq, "teq", special, 0x34, trap, 0)                                        \
    X(tne, "tne", special, 0x36, trap, 0)                                        \
    X(dsll, "dsll", special, 0x38, rd_rt_sa, writes_rd)                          \
    X(dsrl, "dsrl", special, 0x3A, rd_rt_sa, writes_rd)                          \
    X(dsra, "dsra", special, 0x3B, rd_rt_sa, writes_rd)                          \
    X(dsll32, "dsll32", special, 0x3C, rd_rt_sa, writes_rd)                      \
    X(dsrl32, "dsrl32", special, 0x3E, rd_rt_sa, writes_rd)                      \
    X(dsra32, "dsra32", special, 0x3F, rd_rt_sa, writes_rd)                      \
    /* REGIMM, by rt field */                                                    \
    X(bltz, "bltz", regimm, 0x00, rs_target, branch)                             \
    X(bgez, "bgez", regimm, 0x01, rs_target, branch)                             \
    X(bltzl, "bltzl", regimm, 0x02, rs_target, branch)                           \
    X(bgezl, "bgezl", regimm, 0x03, rs_target, branch)                           \
    X(tgei, "tgei", regimm, 0x08, rs_simm, 0)                                    \
    X(tgeiu, "tgeiu", regimm, 0x09, rs_simm, 0)                                  \
    X(tlti, "tlti", regimm, 0x0A, rs_simm, 0)                                    \
    X(tltiu, "tltiu", regimm, 0x0B, rs_simm, 0)                                  \
    X(teqi, "teqi", regimm, 0x0C, rs_simm, 0)                                    \
    X(tnei, "tnei", regimm, 0x0E, rs_simm, 0)                                    \
    X(bltzal, "bltzal", regimm, 0x10, rs_target, branch)                         \
    X(bgezal, "bgezal", regimm, 0x11, rs_target, branch)                         \
    X(bltzall, "bltzall", regimm, 0x12, rs_target, branch)                       \
    X(bgezall, "bgezall", regimm, 0x13, rs_target, branch)                       \
    /* COP0: moves by rs field, operations by function field */                  \
    X(mfc0, "mfc0", cop0, 0x00, rt_cop0, writes_rt)                              \
    X(dmfc0, "dmfc0", cop0, 0x01, rt_cop0, writes_rt)                            \
    X(mtc0, "mtc0", cop0, 0x04, rt_cop0, 0)                                      \
    X(dmtc0, "dmtc0", cop0, 0x05, rt_cop0, 0)                                    \
    X(tlbr, "tlbr", cop0_co, 0x01, none, 0)                                      \
    X(tlbwi, "tlbwi", cop0_co, 0x02, none, 0)                                    \
    X(tlbwr, "tlbwr", cop0_co, 0x06, none, 0)                                    \
    X(tlbp, "tlbp", cop0_co, 0x08, none, 0)                                      \
    X(eret, "eret", cop0_co, 0x18, none, 0)                                      \
    /* COP1: moves by rs field, branches by rt field, then each format */        \
    X(mfc1, "mfc1", cop1, 0x00, rt_fs, writes_rt)                                \
    X(dmfc1, "dmfc1", cop1, 0x01, rt_fs, writes_rt)                              \
    X(cfc1, "cfc1", cop1, 0x02, rt_fcr, writes_rt)                               \
    X(mtc1, "mtc1", cop1, 0x04, rt_fs, 0)                                        \
    X(dmtc1, "dmtc1", cop1, 0x05, rt_fs, 0)                                      \
    X(ctc1, "ctc1", cop1, 0x06, rt_fcr, 0)                                       \
    X(bc1f, "bc1f", cop1_bc, 0x00, target, branch)                               \
    X(bc1t, "bc1t", cop1_bc, 0x01, target, branch)                               \
    X(bc1fl, "bc1fl", cop1_bc, 0x02, target, branch)                             \
    X(bc1tl, "bc1tl", cop1_bc, 0x03, target, branch)                             \
    MIPSDECODER_FPU_FORMAT(X, s, cop1_s)                                         \
    X(cvt_d_s, "cvt.d.s", cop1_s, 0x21, fd_fs, 0)                                \
    MIPSDECODER_FPU_FORMAT(X, d, cop1_d)                                         \
    X(cvt_s_d, "cvt.s.d", cop1_d, 0x20, fd_fs, 0)                                \
    X(cvt_s_w, "cvt.s.w", cop1_w, 0x20, fd_fs, 0)                                \
    X(cvt_d_w, "cvt.d.w", cop1_w, 0x21, fd_fs, 0)                                \
    X(cvt_s_l, "cvt.s.l", cop1_l, 0x20, fd_fs, 0)                                \
    X(cvt_d_l, "cvt.d.l", cop1_l, 0x21, fd_fs, 0)                                \
    /* pseudo forms, substituted for the encodings they stand for */             \
    X(nop, "nop", pseudo, 0x00, none, 0)                                         \
    X(b, "b", pseudo, 0x00, target, branch)                                      \
    X(beqz, "beqz", pseudo, 0x00, rs_target, branch)                             \
    X(bnez, "bnez", pseudo, 0x00, rs_target, branch)                             \
    X(bal, "bal", pseudo, 0x00, target, branch)                                  \
    X(move, "move", pseudo, 0x00, rd_rs, writes_rd)                              \
    X(not_, "not", pseudo, 0x00, rd_rs, writes_rd)                               \
    X(negu, "negu", pseudo, 0x00, rd_rt, writes_rd)
