// The per-identity descriptor table, expanded from the instruction list.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "mipsdecoder/instruction.h"

namespace mipsdecoder {

enum class Group : uint8_t {
    none,
    opcode,
    special,
    regimm,
    cop0,
    cop0_co,
    cop1,
    cop1_bc,
    cop1_s,
    cop1_d,
    cop1_w,
    cop1_l,
    pseudo,
};

// The operand layouts of the assembly text.
enum class Operands : uint8_t {
    none,
    word,
    rd_rs_rt,
    zero_rs_rt,
    rd_rt_rs,
    rd_rt_sa,
    rd_rs,
    rd_rt,
    rs_rt,
    rd,
    rs,
    jalr,
    syscall_code,
    break_code,
    trap,
    rt_rs_simm,
    rt_rs_uimm,
    rt_uimm,
    rs_simm,
    rt_memory,
    ft_memory,
    cache_memory,
    rs_rt_target,
    rs_target,
    target,
    rt_cop0,
    rt_fs,
    rt_fcr,
    fd_fs_ft,
    fd_fs,
    fs_ft,
    count
};

namespace flag {
constexpr uint8_t branch = 1;
constexpr uint8_t jump = 2;
constexpr uint8_t writes_rd = 4;
constexpr uint8_t writes_rt = 8;
} // namespace flag

struct Descriptor {
    std::string_view mnemonic;
    Group group;
    uint8_t code;
    Operands operands;
    uint8_t flags;
};

inline constexpr std::array<Descriptor, static_cast<size_t>(InstrId::count)> descriptors = {{
#define MIPSDECODER_DESCRIPTOR(id, mnemonic, group, code, operands, flags)                             \
    Descriptor{mnemonic, Group::group, code, Operands::operands, [] {                                  \
                   using namespace flag;                                                               \
                   return static_cast<uint8_t>(flags);                                                 \
               }()},
    MIPSDECODER_INSTRUCTIONS(MIPSDECODER_DESCRIPTOR)
#undef MIPSDECODER_DESCRIPTOR
}};

inline const Descriptor& descriptor_of(InstrId id) { return descriptors[static_cast<size_t>(id)]; }

// Every bit of a known word is part of a field that selects the instruction,
// part of an operand its text shows, or must be zero. The CPU ignores some of
// those must-be-zero bits, but no compiler sets them and the GNU disassembler
// takes such a word for data, so the decoder calls it unknown too.
namespace field {
constexpr uint32_t opcode = 0xFC000000;
constexpr uint32_t rs = 0x03E00000;
constexpr uint32_t rt = 0x001F0000;
constexpr uint32_t rd = 0x0000F800;
constexpr uint32_t sa = 0x000007C0;
constexpr uint32_t funct = 0x0000003F;
constexpr uint32_t imm16 = 0x0000FFFF;
constexpr uint32_t jump_target = 0x03FFFFFF;
constexpr uint32_t code = 0x03FFFFC0;      // syscall and break
constexpr uint32_t trap_code = 0x0000FFC0; // the code of the register traps
constexpr uint32_t cop0_co = 0x02000000;   // the bit that makes COP0 an operation
} // namespace field

// The bits the decoder reads to pick an instruction of a group.
constexpr uint32_t selecting_bits(Group group) {
    using namespace field;
    switch (group) {
    case Group::none:
    case Group::pseudo: return 0;
    case Group::opcode: return opcode;
    case Group::special: return opcode | funct;
    case Group::regimm: return opcode | rt;
    case Group::cop0: return opcode | rs;
    case Group::cop0_co: return opcode | cop0_co | funct;
    case Group::cop1: return opcode | rs;
    case Group::cop1_bc: return opcode | rs | rt;
    case Group::cop1_s:
    case Group::cop1_d:
    case Group::cop1_w:
    case Group::cop1_l: return opcode | rs | funct;
    }
    return 0;
}

// The bits the text of an operand layout shows.
constexpr uint32_t operand_bits(Operands operands, uint8_t flags) {
    using namespace field;
    switch (operands) {
    case Operands::none: return 0;
    case Operands::word: return 0xFFFFFFFF;
    case Operands::rd_rs_rt:
    case Operands::rd_rt_rs: return rd | rs | rt;
    case Operands::zero_rs_rt: return rs | rt;
    case Operands::rd_rt_sa: return rd | rt | sa;
    case Operands::rd_rs:
    case Operands::jalr: return rd | rs;
    case Operands::rd_rt: return rd | rt;
    case Operands::rs_rt: return rs | rt;
    case Operands::rd: return rd;
    case Operands::rs: return rs;
    case Operands::syscall_code:
    case Operands::break_code: return code;
    case Operands::trap: return rs | rt | trap_code;
    case Operands::rt_rs_simm:
    case Operands::rt_rs_uimm:
    case Operands::rt_memory:
    case Operands::ft_memory:
    case Operands::cache_memory:
    case Operands::rs_rt_target: return rs | rt | imm16;
    case Operands::rt_uimm: return rt | imm16;
    case Operands::rs_simm:
    case Operands::rs_target: return rs | imm16;
    case Operands::target: return (flags & flag::jump) ? jump_target : imm16;
    case Operands::rt_cop0:
    case Operands::rt_fs:
    case Operands::rt_fcr:
    case Operands::fs_ft: return rt | rd;
    case Operands::fd_fs_ft: return sa | rd | rt;
    case Operands::fd_fs: return sa | rd;
    case Operands::count: break;
    }
    return 0;
}

constexpr std::array<uint32_t, descriptors.size()> build_must_be_zero() {
    std::array<uint32_t, descriptors.size()> masks{};
    for (size_t i = 0; i < descriptors.size(); i++) {
        const Descriptor& d = descriptors[i];
        const uint32_t selecting = selecting_bits(d.group);
        const uint32_t shown = operand_bits(d.operands, d.flags);
        // A field both selecting and shown is a mistake in the list; a throw
        // here stops the compile.
        if (d.group != Group::none && d.group != Group::pseudo && (selecting & shown) != 0) {
            throw "instruction list: an operand overlaps the selecting fields";
        }
        masks[i] = ~(selecting | shown);
    }
    return masks;
}

// Indexed by identity; meaningful for the identities the tables decode to.
inline constexpr std::array<uint32_t, descriptors.size()> must_be_zero = build_must_be_zero();

} // namespace mipsdecoder
