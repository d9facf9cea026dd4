// Decoding: one lookup table per selecting field, all built at compile time
// from the instruction list, then the pseudo forms that are switched on.
#include <array>

#include "decoder_tables.h"
#include "mipsdecoder/instruction.h"

namespace mipsdecoder {
namespace {

struct DecodeTables {
    std::array<InstrId, 64> opcode{};
    std::array<InstrId, 64> special{};
    std::array<InstrId, 32> regimm{};
    std::array<InstrId, 32> cop0{};
    std::array<InstrId, 64> cop0_co{};
    std::array<InstrId, 32> cop1{};
    std::array<InstrId, 4> cop1_bc{};
    std::array<InstrId, 64> cop1_s{};
    std::array<InstrId, 64> cop1_d{};
    std::array<InstrId, 64> cop1_w{};
    std::array<InstrId, 64> cop1_l{};
};

template <size_t N>
constexpr void place(std::array<InstrId, N>& table, uint8_t code, InstrId id) {
    // Two rows claiming one encoding is a mistake in the list; a throw here
    // stops the compile.
    if (code >= N || table[code] != InstrId::invalid) {
        throw "instruction list: encoding out of range or taken twice";
    }
    table[code] = id;
}

constexpr DecodeTables build_decode_tables() {
    DecodeTables t;
    for (size_t i = 0; i < descriptors.size(); i++) {
        const Descriptor& d = descriptors[i];
        const InstrId id = static_cast<InstrId>(i);
        switch (d.group) {
        case Group::none:
        case Group::pseudo: break;
        case Group::opcode: place(t.opcode, d.code, id); break;
        case Group::special: place(t.special, d.code, id); break;
        case Group::regimm: place(t.regimm, d.code, id); break;
        case Group::cop0: place(t.cop0, d.code, id); break;
        case Group::cop0_co: place(t.cop0_co, d.code, id); break;
        case Group::cop1: place(t.cop1, d.code, id); break;
        case Group::cop1_bc: place(t.cop1_bc, d.code, id); break;
        case Group::cop1_s: place(t.cop1_s, d.code, id); break;
        case Group::cop1_d: place(t.cop1_d, d.code, id); break;
        case Group::cop1_w: place(t.cop1_w, d.code, id); break;
        case Group::cop1_l: place(t.cop1_l, d.code, id); break;
        }
    }
    return t;
}

constexpr DecodeTables tables = build_decode_tables();

constexpr uint32_t opcode_special = 0x00;
constexpr uint32_t opcode_regimm = 0x01;
constexpr uint32_t opcode_cop0 = 0x10;
constexpr uint32_t opcode_cop1 = 0x11;

// COP1 rs values that select something other than a move.
constexpr uint32_t cop1_branch = 0x08;
constexpr uint32_t cop1_format_s = 0x10;
constexpr uint32_t cop1_format_d = 0x11;
constexpr uint32_t cop1_format_w = 0x14;
constexpr uint32_t cop1_format_l = 0x15;

InstrId decode_cop1(uint32_t word) {
    const uint32_t rs = (word >> 21) & 31;
    const uint32_t rt = (word >> 16) & 31;
    const uint32_t funct = word & 63;
    switch (rs) {
    case cop1_branch: return rt < tables.cop1_bc.size() ? tables.cop1_bc[rt] : InstrId::invalid;
    case cop1_format_s: return tables.cop1_s[funct];
    case cop1_format_d: return tables.cop1_d[funct];
    case cop1_format_w: return tables.cop1_w[funct];
    case cop1_format_l: return tables.cop1_l[funct];
    default: return tables.cop1[rs];
    }
}

InstrId decode_base(uint32_t word) {
    const uint32_t opcode = word >> 26;
    switch (opcode) {
    case opcode_special: return tables.special[word & 63];
    case opcode_regimm: return tables.regimm[(word >> 16) & 31];
    case opcode_cop0: {
        // rs bit 4 set: a coprocessor operation selected by the function field.
        const uint32_t rs = (word >> 21) & 31;
        return (rs & 0x10) ? tables.cop0_co[word & 63] : tables.cop0[rs];
    }
    case opcode_cop1: return decode_cop1(word);
    default: return tables.opcode[opcode];
    }
}

bool rs_is_zero(uint32_t word) { return ((word >> 21) & 31) == 0; }
bool rt_is_zero(uint32_t word) { return ((word >> 16) & 31) == 0; }
bool rs_and_rt_are_zero(uint32_t word) { return rs_is_zero(word) && rt_is_zero(word); }

struct PseudoRule {
    InstrId base;
    InstrId pseudo;
    bool PseudoForms::*enabled;
    bool (*applies)(uint32_t word);
};

// In order: the first rule that is enabled and applies wins, so beq zero, zero
// becomes b, or beqz when b is off.
constexpr PseudoRule pseudo_rules[] = {
    {InstrId::beq, InstrId::b, &PseudoForms::b, rs_and_rt_are_zero},
    {InstrId::beq, InstrId::beqz, &PseudoForms::beqz, rt_is_zero},
    {InstrId::bne, InstrId::bnez, &PseudoForms::bnez, rt_is_zero},
    {InstrId::bgezal, InstrId::bal, &PseudoForms::bal, rs_is_zero},
    {InstrId::or_, InstrId::move, &PseudoForms::move, rt_is_zero},
    {InstrId::addu, InstrId::move, &PseudoForms::move, rt_is_zero},
    {InstrId::daddu, InstrId::move, &PseudoForms::move, rt_is_zero},
    {InstrId::nor, InstrId::not_, &PseudoForms::not_, rt_is_zero},
    {InstrId::subu, InstrId::negu, &PseudoForms::negu, rs_is_zero},
};

PseudoForms current_pseudo_forms;

InstrId decode(uint32_t word) {
    if (word == 0) {
        return InstrId::nop;
    }
    const InstrId base = decode_base(word);
    if (word & must_be_zero[static_cast<size_t>(base)]) {
        return InstrId::invalid;
    }
    for (const PseudoRule& rule : pseudo_rules) {
        if (rule.base == base && current_pseudo_forms.*rule.enabled && rule.applies(word)) {
            return rule.pseudo;
        }
    }
    return base;
}

} // namespace

const PseudoForms& pseudo_forms() { return current_pseudo_forms; }

void set_pseudo_forms(const PseudoForms& forms) { current_pseudo_forms = forms; }

Instruction::Instruction(uint32_t word, uint32_t vram) : word_(word), vram_(vram), id_(decode(word)) {}

bool Instruction::is_branch() const { return descriptor_of(id_).flags & flag::branch; }

bool Instruction::has_target() const { return descriptor_of(id_).flags & (flag::branch | flag::jump); }

uint32_t Instruction::target() const {
    const uint8_t flags = descriptor_of(id_).flags;
    const uint32_t next = vram_ + 4;
    if (flags & flag::branch) {
        const int32_t offset = static_cast<int16_t>(imm16()) * 4;
        return next + static_cast<uint32_t>(offset);
    }
    if (flags & flag::jump) {
        // The jump stays inside the 256 MiB region of its delay slot.
        return (next & 0xF0000000u) | ((word_ & 0x03FFFFFFu) << 2);
    }
    return 0;
}

bool Instruction::modifies_rd() const { return descriptor_of(id_).flags & flag::writes_rd; }

bool Instruction::modifies_rt() const { return descriptor_of(id_).flags & flag::writes_rt; }

std::string_view Instruction::mnemonic() const { return descriptor_of(id_).mnemonic; }

std::string_view mnemonic_of(InstrId id) { return descriptor_of(id).mnemonic; }

} // namespace mipsdecoder
