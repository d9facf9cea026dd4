#include "mips_encoding.h"

#include <fmt/format.h>

#include <iterator>
#include <stdexcept>

namespace zbc::test {

namespace {

enum class Form : uint8_t {
    special, // opcode 0: rs, rt, rd, sa, function
    immediate, // opcode, rs, rt, 16-bit immediate
    branch, // opcode, rs, rt, offset
    regimm, // opcode 1, rs, code in rt, offset
    cop1_format, // opcode 0x11, format in rs, ft, fs, fd, function
    cop1_move, // opcode 0x11, operation in rs, rt, fs
    cop1_branch, // opcode 0x11, 8 in rs, code in rt, offset
    jump, // opcode, 26-bit word index
    none,
};

struct Encoding {
    const char* name;
    Form form;
    uint8_t code; // the function, opcode or sub-operation, by form
    uint8_t format = 0; // cop1_format: 16 single, 17 double, 20 word, 21 long
};

constexpr uint8_t fmt_s = 16, fmt_d = 17, fmt_w = 20, fmt_l = 21;

// In MipsOp order.
constexpr Encoding encodings[] = {
    {"add", Form::special, 0x20}, {"addu", Form::special, 0x21}, {"sub", Form::special, 0x22},
    {"subu", Form::special, 0x23}, {"dadd", Form::special, 0x2C}, {"daddu", Form::special, 0x2D},
    {"dsub", Form::special, 0x2E}, {"dsubu", Form::special, 0x2F}, {"addi", Form::immediate, 0x08},
    {"addiu", Form::immediate, 0x09}, {"daddi", Form::immediate, 0x18}, {"daddiu", Form::immediate, 0x19},
    {"and", Form::special, 0x24}, {"or", Form::special, 0x25}, {"nor", Form::special, 0x27},
    {"xor", Form::special, 0x26}, {"andi", Form::immediate, 0x0C}, {"ori", Form::immediate, 0x0D},
    {"xori", Form::immediate, 0x0E}, {"lui", Form::immediate, 0x0F},
    {"sllv", Form::special, 0x04}, {"dsllv", Form::special, 0x14}, {"srlv", Form::special, 0x06},
    {"dsrlv", Form::special, 0x16}, {"srav", Form::special, 0x07}, {"dsrav", Form::special, 0x17},
    {"sll", Form::special, 0x00}, {"dsll", Form::special, 0x38}, {"dsll32", Form::special, 0x3C},
    {"srl", Form::special, 0x02}, {"dsrl", Form::special, 0x3A}, {"dsrl32", Form::special, 0x3E},
    {"sra", Form::special, 0x03}, {"dsra", Form::special, 0x3B}, {"dsra32", Form::special, 0x3F},
    {"slt", Form::special, 0x2A}, {"sltu", Form::special, 0x2B}, {"slti", Form::immediate, 0x0A},
    {"sltiu", Form::immediate, 0x0B},
    {"mult", Form::special, 0x18}, {"multu", Form::special, 0x19}, {"div", Form::special, 0x1A},
    {"divu", Form::special, 0x1B}, {"dmult", Form::special, 0x1C}, {"dmultu", Form::special, 0x1D},
    {"ddiv", Form::special, 0x1E}, {"ddivu", Form::special, 0x1F}, {"mfhi", Form::special, 0x10},
    {"mthi", Form::special, 0x11}, {"mflo", Form::special, 0x12}, {"mtlo", Form::special, 0x13},
    {"ld", Form::immediate, 0x37}, {"lw", Form::immediate, 0x23}, {"lwu", Form::immediate, 0x27},
    {"lh", Form::immediate, 0x21}, {"lhu", Form::immediate, 0x25}, {"lb", Form::immediate, 0x20},
    {"lbu", Form::immediate, 0x24}, {"ldl", Form::immediate, 0x1A}, {"ldr", Form::immediate, 0x1B},
    {"lwl", Form::immediate, 0x22}, {"lwr", Form::immediate, 0x26}, {"lwc1", Form::immediate, 0x31},
    {"ldc1", Form::immediate, 0x35},
    {"sd", Form::immediate, 0x3F}, {"sdl", Form::immediate, 0x2C}, {"sdr", Form::immediate, 0x2D},
    {"sw", Form::immediate, 0x2B}, {"swl", Form::immediate, 0x2A}, {"swr", Form::immediate, 0x2E},
    {"sh", Form::immediate, 0x29}, {"sb", Form::immediate, 0x28}, {"sdc1", Form::immediate, 0x3D},
    {"swc1", Form::immediate, 0x39},
    {"mtc1", Form::cop1_move, 4}, {"dmtc1", Form::cop1_move, 5}, {"mfc1", Form::cop1_move, 0},
    {"dmfc1", Form::cop1_move, 1}, {"ctc1", Form::cop1_move, 6}, {"cfc1", Form::cop1_move, 2},
    {"add.s", Form::cop1_format, 0x00, fmt_s}, {"sub.s", Form::cop1_format, 0x01, fmt_s},
    {"mul.s", Form::cop1_format, 0x02, fmt_s}, {"div.s", Form::cop1_format, 0x03, fmt_s},
    {"add.d", Form::cop1_format, 0x00, fmt_d}, {"sub.d", Form::cop1_format, 0x01, fmt_d},
    {"mul.d", Form::cop1_format, 0x02, fmt_d}, {"div.d", Form::cop1_format, 0x03, fmt_d},
    {"mov.s", Form::cop1_format, 0x06, fmt_s}, {"mov.d", Form::cop1_format, 0x06, fmt_d},
    {"neg.s", Form::cop1_format, 0x07, fmt_s}, {"neg.d", Form::cop1_format, 0x07, fmt_d},
    {"abs.s", Form::cop1_format, 0x05, fmt_s}, {"abs.d", Form::cop1_format, 0x05, fmt_d},
    {"sqrt.s", Form::cop1_format, 0x04, fmt_s}, {"sqrt.d", Form::cop1_format, 0x04, fmt_d},
    {"cvt.s.w", Form::cop1_format, 0x20, fmt_w}, {"cvt.w.s", Form::cop1_format, 0x24, fmt_s},
    {"cvt.d.w", Form::cop1_format, 0x21, fmt_w}, {"cvt.w.d", Form::cop1_format, 0x24, fmt_d},
    {"cvt.d.s", Form::cop1_format, 0x21, fmt_s}, {"cvt.s.d", Form::cop1_format, 0x20, fmt_d},
    {"cvt.d.l", Form::cop1_format, 0x21, fmt_l}, {"cvt.l.d", Form::cop1_format, 0x25, fmt_d},
    {"cvt.s.l", Form::cop1_format, 0x20, fmt_l}, {"cvt.l.s", Form::cop1_format, 0x25, fmt_s},
    {"trunc.w.s", Form::cop1_format, 0x0D, fmt_s}, {"trunc.w.d", Form::cop1_format, 0x0D, fmt_d},
    {"round.w.s", Form::cop1_format, 0x0C, fmt_s}, {"round.w.d", Form::cop1_format, 0x0C, fmt_d},
    {"ceil.w.s", Form::cop1_format, 0x0E, fmt_s}, {"ceil.w.d", Form::cop1_format, 0x0E, fmt_d},
    {"floor.w.s", Form::cop1_format, 0x0F, fmt_s}, {"floor.w.d", Form::cop1_format, 0x0F, fmt_d},
    {"c.cond.s", Form::cop1_format, 0x30, fmt_s}, {"c.cond.d", Form::cop1_format, 0x30, fmt_d},
    {"beq", Form::branch, 0x04}, {"beql", Form::branch, 0x14}, {"bne", Form::branch, 0x05},
    {"bnel", Form::branch, 0x15}, {"bgez", Form::regimm, 0x01}, {"bgezl", Form::regimm, 0x03},
    {"bgtz", Form::branch, 0x07}, {"bgtzl", Form::branch, 0x17}, {"blez", Form::branch, 0x06},
    {"blezl", Form::branch, 0x16}, {"bltz", Form::regimm, 0x00}, {"bltzl", Form::regimm, 0x02},
    {"bgezal", Form::regimm, 0x11}, {"bgezall", Form::regimm, 0x13}, {"bltzal", Form::regimm, 0x10},
    {"bltzall", Form::regimm, 0x12}, {"bc1f", Form::cop1_branch, 0}, {"bc1fl", Form::cop1_branch, 2},
    {"bc1t", Form::cop1_branch, 1}, {"bc1tl", Form::cop1_branch, 3},
    {"jr", Form::special, 0x08}, {"jalr", Form::special, 0x09}, {"j", Form::jump, 0x02},
    {"jal", Form::jump, 0x03}, {"nop", Form::none, 0},
};
static_assert(sizeof(encodings) / sizeof(encodings[0]) == static_cast<size_t>(MipsOp::nop) + 1);

const char* const condition_names[16] = {"f",  "un",   "eq",  "ueq", "olt", "ult", "ole", "ule",
                                         "sf", "ngle", "seq", "ngl", "lt",  "nge", "le",  "ngt"};

const Encoding& encoding_of(MipsOp op) { return encodings[static_cast<size_t>(op)]; }

uint32_t field(int value, int shift) { return (static_cast<uint32_t>(value) & 31) << shift; }

} // namespace

bool is_branch(MipsOp op) { return op >= MipsOp::beq && op <= MipsOp::bc1tl; }

uint32_t encode(const MipsInstr& instr, int index) {
    const Encoding& e = encoding_of(instr.op);
    const uint32_t offset = static_cast<uint16_t>(instr.target - (index + 1));
    switch (e.form) {
    case Form::special:
        return field(instr.rs, 21) | field(instr.rt, 16) | field(instr.rd, 11) | field(instr.sa, 6) | e.code;
    case Form::immediate: return (uint32_t{e.code} << 26) | field(instr.rs, 21) | field(instr.rt, 16) | instr.imm;
    case Form::branch: return (uint32_t{e.code} << 26) | field(instr.rs, 21) | field(instr.rt, 16) | offset;
    case Form::regimm: return (1u << 26) | field(instr.rs, 21) | field(e.code, 16) | offset;
    case Form::cop1_format: {
        const uint32_t function = instr.op == MipsOp::c_s || instr.op == MipsOp::c_d ? 0x30u + (instr.cond & 15) : e.code;
        return (0x11u << 26) | field(e.format, 21) | field(instr.rt, 16) | field(instr.rd, 11) | field(instr.sa, 6) |
               function;
    }
    case Form::cop1_move: return (0x11u << 26) | field(e.code, 21) | field(instr.rt, 16) | field(instr.rd, 11);
    case Form::cop1_branch: return (0x11u << 26) | (8u << 21) | field(e.code, 16) | offset;
    case Form::jump: return (uint32_t{e.code} << 26) | (static_cast<uint32_t>(instr.target) & 0x3FFFFFF);
    case Form::none: return 0;
    }
    throw std::logic_error("unknown form");
}

std::optional<MipsInstr> decode(uint32_t word, int index) {
    if (word == 0) {
        return MipsInstr{};
    }
    const uint32_t opcode = word >> 26;
    const int rs = static_cast<int>((word >> 21) & 31), rt = static_cast<int>((word >> 16) & 31);
    const int rd = static_cast<int>((word >> 11) & 31), sa = static_cast<int>((word >> 6) & 31);
    const uint32_t function = word & 63;
    const int branch_target = index + 1 + static_cast<int16_t>(word & 0xFFFF);
    // The fields that pick the operation within each form.
    const auto matches = [&](const Encoding& e) {
        switch (e.form) {
        case Form::special: return opcode == 0 && function == e.code;
        case Form::immediate:
        case Form::branch:
        case Form::jump: return opcode == e.code;
        case Form::regimm: return opcode == 1 && static_cast<uint32_t>(rt) == e.code;
        case Form::cop1_format:
            return opcode == 0x11 && static_cast<uint32_t>(rs) == e.format &&
                   (function >= 0x30 ? e.code == 0x30 : function == e.code);
        case Form::cop1_move: return opcode == 0x11 && static_cast<uint32_t>(rs) == e.code;
        case Form::cop1_branch: return opcode == 0x11 && rs == 8 && static_cast<uint32_t>(rt) == e.code;
        case Form::none: return false;
        }
        return false;
    };
    for (size_t n = 0; n < std::size(encodings); n++) {
        const Encoding& e = encodings[n];
        if (!matches(e)) {
            continue;
        }
        MipsInstr instr;
        instr.op = static_cast<MipsOp>(n);
        instr.rs = rs;
        instr.rt = rt;
        instr.rd = rd;
        instr.sa = sa;
        instr.imm = static_cast<uint16_t>(word & 0xFFFF);
        if (e.form == Form::branch || e.form == Form::regimm || e.form == Form::cop1_branch) {
            instr.target = branch_target;
        } else if (e.form == Form::jump) {
            instr.target = static_cast<int>(word & 0x3FFFFFF);
        } else if (e.form == Form::cop1_format && function >= 0x30) {
            instr.cond = static_cast<int>(function & 15);
        }
        return instr;
    }
    return std::nullopt;
}

std::string describe(const MipsInstr& instr) {
    const Encoding& e = encoding_of(instr.op);
    std::string name = e.name;
    if (instr.op == MipsOp::c_s || instr.op == MipsOp::c_d) {
        name = fmt::format("c.{}.{}", condition_names[instr.cond & 15], instr.op == MipsOp::c_s ? "s" : "d");
    }
    return fmt::format("{} rs={} rt={} rd/fs={} sa/fd={} imm=0x{:04X} target={}", name, instr.rs, instr.rt, instr.rd,
                       instr.sa, instr.imm, instr.target);
}

} // namespace zbc::test
