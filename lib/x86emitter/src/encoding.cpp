// The instruction encoder shared by every operation: prefixes, REX, ModRM,
// SIB and displacements.
#include "internal.h"
#include "x86emitter/emitter.h"

namespace x86emitter {

Emitter::Emitter() { code_.reserve(4096); }

void Emitter::fail(const std::string& text) {
    if (failure_.empty()) {
        failure_ = text;
    }
    failed_ = true;
}

void Emitter::int32(int32_t value) {
    auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        byte(static_cast<uint8_t>(bits >> (8 * i)));
    }
}

void Emitter::int64(int64_t value) {
    int32(static_cast<int32_t>(value));
    int32(static_cast<int32_t>(static_cast<uint64_t>(value) >> 32));
}

void Emitter::rex(bool wide, unsigned reg, unsigned index, unsigned base, bool force) {
    uint8_t bits = static_cast<uint8_t>((wide ? 8 : 0) | ((reg >> 3) << 2) | ((index >> 3) << 1) | (base >> 3));
    if (bits != 0 || force) {
        byte(0x40 | bits);
    }
}

void Emitter::op_rr(uint8_t prefix, bool wide, Opcode opcode, unsigned reg, unsigned rm,
                    bool byte_rm) {
    if (prefix != 0) {
        byte(prefix);
    }
    // Without a REX prefix, byte registers 4-7 are ah, ch, dh and bh.
    rex(wide, reg, 0, rm, byte_rm && rm >= 4 && rm < 8);
    for (uint8_t i = 0; i < opcode.length; ++i) {
        byte(opcode.bytes[i]);
    }
    byte(static_cast<uint8_t>(0xC0 | ((reg & 7) << 3) | (rm & 7)));
}

void Emitter::op_rm(uint8_t prefix, bool wide, Opcode opcode, unsigned reg, const Mem& mem,
                    bool byte_reg) {
    if (mem.index == Reg::rsp) {
        fail("rsp cannot be an index register");
        return;
    }
    unsigned base = number(mem.base);
    unsigned index = mem.index ? number(*mem.index) : 0;
    if (prefix != 0) {
        byte(prefix);
    }
    rex(wide, reg, index, base, byte_reg && reg >= 4 && reg < 8);
    for (uint8_t i = 0; i < opcode.length; ++i) {
        byte(opcode.bytes[i]);
    }
    // rbp and r13 as a base have no form without displacement (that encoding
    // means rip-relative or no base), so they take a zero disp8.
    int32_t disp = mem.displacement;
    unsigned mode = (disp == 0 && (base & 7) != 5) ? 0 : fits_int8(disp) ? 1 : 2;
    // rsp and r12 as a base, and every indexed form, need a SIB byte.
    bool sib = mem.index.has_value() || (base & 7) == 4;
    byte(static_cast<uint8_t>((mode << 6) | ((reg & 7) << 3) | (sib ? 4 : (base & 7))));
    if (sib) {
        unsigned index_field = mem.index ? (index & 7) : 4;
        byte(static_cast<uint8_t>((static_cast<unsigned>(mem.scale) << 6) | (index_field << 3) | (base & 7)));
    }
    if (mode == 1) {
        byte(static_cast<uint8_t>(disp));
    } else if (mode == 2) {
        int32(disp);
    }
}

void Emitter::short_opcode(uint8_t opcode, unsigned reg) {
    rex(false, 0, 0, reg, false);
    byte(static_cast<uint8_t>(opcode + (reg & 7)));
}

} // namespace x86emitter
