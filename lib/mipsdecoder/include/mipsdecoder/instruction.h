// A small table-driven decoder for the big-endian MIPS III code of the
// console's CPU (the base instruction set, SPECIAL, REGIMM, COP0 and COP1 with
// its formats). It answers what the recompiler asks of one instruction word:
// its identity, its fields, its branch or jump target, whether it writes the
// general register of its rd or rt field, its mnemonic and its assembly text.
//
// Decoding is strict: a word whose instruction leaves a field unused (rt of
// blez, rs of lui, rd of div, the low bits of mfc0, ...) is that instruction
// only when the field is zero; otherwise it is invalid, as the GNU
// disassembler reads it as data. The CPU would run some of those words, but no
// compiler emits them, and the recompiler then reports an unknown instruction
// rather than translating what is most likely data. On every word that both
// know, the decoder and the GNU disassembler agree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mipsdecoder/instruction_list.h"

namespace mipsdecoder {

// One identity per instruction: its mnemonic with '.' written '_' (add_s,
// c_eq_d), and a trailing '_' where the mnemonic is a C++ keyword (and_, or_,
// xor_, not_, break_). invalid is every word the decoder does not know.
enum class InstrId : uint16_t {
#define MIPSDECODER_ID(id, mnemonic, group, code, operands, flags) id,
    MIPSDECODER_INSTRUCTIONS(MIPSDECODER_ID)
#undef MIPSDECODER_ID
        count
};

// Which pseudo-instruction forms replace the encodings they stand for. All
// are on by default; the all-zero word is always nop.
struct PseudoForms {
    bool b = true;    // beq zero, zero, target
    bool beqz = true; // beq rs, zero, target
    bool bnez = true; // bne rs, zero, target
    bool bal = true;  // bgezal zero, target
    bool move = true; // or, addu or daddu rd, rs, zero
    bool not_ = true; // nor rd, rs, zero
    bool negu = true; // subu rd, zero, rt
};

// The process-wide choice of pseudo forms, set once before decoding starts
// and only read afterwards.
const PseudoForms& pseudo_forms();
void set_pseudo_forms(const PseudoForms& forms);

class Instruction {
public:
    Instruction(uint32_t word, uint32_t vram);

    InstrId id() const { return id_; }
    uint32_t word() const { return word_; }
    uint32_t vram() const { return vram_; }
    bool is_valid() const { return id_ != InstrId::invalid; }

    int rs() const { return static_cast<int>((word_ >> 21) & 31); }
    int rt() const { return static_cast<int>((word_ >> 16) & 31); }
    int rd() const { return static_cast<int>((word_ >> 11) & 31); }
    int sa() const { return static_cast<int>((word_ >> 6) & 31); }
    int fs() const { return rd(); }
    int ft() const { return rt(); }
    int fd() const { return sa(); }
    int fpu_control_reg() const { return rd(); }
    int cop0_reg() const { return rd(); }
    uint16_t imm16() const { return static_cast<uint16_t>(word_); }

    // Conditional branches, the branch-and-link forms and b.
    bool is_branch() const;
    // A branch, j or jal: the instruction names a fixed target address.
    bool has_target() const;
    // The target of a branch, j or jal; 0 for other instructions.
    uint32_t target() const;

    bool modifies_rd() const;
    bool modifies_rt() const;

    std::string_view mnemonic() const;
    // The assembly text, "mnemonic operands". When target_text is given, it
    // stands in place of the target operand of a branch, j or jal.
    std::string disassemble(std::string_view target_text = {}) const;

private:
    uint32_t word_;
    uint32_t vram_;
    InstrId id_;
};

// The mnemonic of an identity, for messages that have no instruction word.
std::string_view mnemonic_of(InstrId id);

} // namespace mipsdecoder
