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

} // namespace mipsdecoder
