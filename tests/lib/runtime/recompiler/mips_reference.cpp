#include "mips_reference.h"

#include <cfenv>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace zbc::test {

namespace {

uint64_t sext32(uint64_t value) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value))); }
uint64_t sext16(uint16_t value) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(value))); }

float float_of(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}
uint32_t bits_of(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}
double double_of(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}
uint64_t bits_of(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return bits;
}

// Out of range and NaN give the lowest value, as the host's conversion does.
int32_t to_word(double value) {
    return value > -2147483649.0 && value < 2147483648.0 ? static_cast<int32_t>(value) : INT32_MIN;
}

bool is_likely(MipsOp op) {
    return op == MipsOp::beql || op == MipsOp::bnel || op == MipsOp::bgezl || op == MipsOp::bgtzl ||
           op == MipsOp::blezl || op == MipsOp::bltzl || op == MipsOp::bgezall || op == MipsOp::bltzall ||
           op == MipsOp::bc1fl || op == MipsOp::bc1tl;
}

bool is_linking(MipsOp op) {
    return op == MipsOp::bgezal || op == MipsOp::bgezall || op == MipsOp::bltzal || op == MipsOp::bltzall;
}

const int rounding_modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};

class Machine {
public:
    Machine(MipsState& state, const std::vector<std::vector<MipsInstr>>& functions)
        : s_(state), functions_(functions) {}

    void run(size_t function) {
        const std::vector<MipsInstr>& code = functions_.at(function);
        size_t pc = 0;
        while (true) {
            const MipsInstr& instr = code.at(pc);
            if (instr.op == MipsOp::jr) {
                step(code.at(pc + 1));
                return;
            }
            if (!is_branch(instr.op)) {
                step(instr);
                pc++;
                continue;
            }
            if (!branch_taken(instr)) {
                // A likely branch not taken skips its delay slot.
                if (!is_likely(instr.op)) {
                    step(code.at(pc + 1));
                }
                pc += 2;
                continue;
            }
            step(code.at(pc + 1));
            if (is_linking(instr.op)) {
                run(1);
                pc += 2;
            } else {
                pc = static_cast<size_t>(instr.target);
            }
        }
    }

    uint64_t run_program(uint32_t entry) {
        decoded_.assign(s_.memory.size() / 4, std::nullopt);
        s_.gpr[31] = sext32(program_return_address);
        uint64_t count = 0;
        uint32_t pc = entry;
        while (pc != program_return_address) {
            const MipsInstr& instr = fetch(pc);
            // Where the instruction goes once its delay slot has run; the
            // jump's register and the branch's condition are read first.
            uint32_t next = pc + 8;
            bool run_slot = true;
            switch (instr.op) {
            case MipsOp::jr: next = static_cast<uint32_t>(r(instr.rs)); break;
            case MipsOp::jalr:
                next = static_cast<uint32_t>(r(instr.rs));
                set_r(instr.rd, sext32(pc + 8));
                break;
            case MipsOp::j:
            case MipsOp::jal:
                next = ((pc + 4) & 0xF0000000u) | (static_cast<uint32_t>(instr.target) << 2);
                if (instr.op == MipsOp::jal) {
                    set_r(31, sext32(pc + 8));
                }
                break;
            default:
                if (!is_branch(instr.op)) {
                    step(instr);
                    count++;
                    pc += 4;
                    continue;
                }
                if (branch_taken(instr)) {
                    next = s_.memory_vram + 4 * static_cast<uint32_t>(instr.target);
                } else {
                    run_slot = !is_likely(instr.op);
                }
                // Linking branches link whether taken or not.
                if (is_linking(instr.op)) {
                    set_r(31, sext32(pc + 8));
                }
                break;
            }
            count++;
            if (run_slot) {
                step(fetch(pc + 4));
                count++;
            }
            pc = next;
        }
        return count;
    }

private:
    uint64_t r(int n) const { return n == 0 ? 0 : s_.gpr[n]; }
    void set_r(int n, uint64_t value) {
        if (n != 0) {
            s_.gpr[n] = value;
        }
    }

    // The raw 32-bit word view of FPU register n.
    uint32_t word(int n) const {
        if (n % 2 == 0 || s_.fr) {
            return static_cast<uint32_t>(s_.fpr[n]);
        }
        return static_cast<uint32_t>(s_.fpr[n - 1] >> 32);
    }
    void set_word(int n, uint32_t value) {
        if (n % 2 == 0 || s_.fr) {
            s_.fpr[n] = (s_.fpr[n] & 0xFFFFFFFF00000000ull) | value;
        } else {
            s_.fpr[n - 1] = (s_.fpr[n - 1] & 0xFFFFFFFFull) | (uint64_t{value} << 32);
        }
    }
    float single(int n) const { return float_of(static_cast<uint32_t>(s_.fpr[n])); }
    void set_single(int n, float value) { s_.fpr[n] = (s_.fpr[n] & 0xFFFFFFFF00000000ull) | bits_of(value); }
    double dbl(int n) const { return double_of(s_.fpr[n]); }
    void set_dbl(int n, double value) { s_.fpr[n] = bits_of(value); }

    const MipsInstr& fetch(uint32_t pc) {
        const uint32_t index = (pc - s_.memory_vram) / 4;
        if (pc % 4 != 0 || index >= decoded_.size()) {
            throw std::out_of_range("code outside the window: " + std::to_string(pc));
        }
        std::optional<MipsInstr>& instr = decoded_[index];
        if (!instr) {
            instr = decode(static_cast<uint32_t>(read(pc, 4)), static_cast<int>(index));
            if (!instr) {
                throw std::logic_error("not an instruction at " + std::to_string(pc) + ": " +
                                       std::to_string(read(pc, 4)));
            }
        }
        return *instr;
    }

    uint8_t& byte_at(uint64_t address) {
        const uint32_t vram = static_cast<uint32_t>(address);
        const uint32_t offset = vram - s_.memory_vram;
        if (offset >= s_.memory.size()) {
            throw std::out_of_range("guest access outside the window: " + std::to_string(vram));
        }
        return s_.memory[offset];
    }
    uint64_t read(uint64_t address, int bytes) {
        uint64_t value = 0;
        for (int i = 0; i < bytes; i++) {
            value = (value << 8) | byte_at(address + i);
        }
        return value;
    }
    void write(uint64_t address, int bytes, uint64_t value) {
        for (int i = bytes - 1; i >= 0; i--) {
            byte_at(address + i) = static_cast<uint8_t>(value);
            value >>= 8;
        }
    }

    bool branch_taken(const MipsInstr& i) const {
        const int64_t a = static_cast<int64_t>(r(i.rs));
        switch (i.op) {
        case MipsOp::beq:
        case MipsOp::beql: return r(i.rs) == r(i.rt);
        case MipsOp::bne:
        case MipsOp::bnel: return r(i.rs) != r(i.rt);
        case MipsOp::bgez:
        case MipsOp::bgezl:
        case MipsOp::bgezal:
        case MipsOp::bgezall: return a >= 0;
        case MipsOp::bgtz:
        case MipsOp::bgtzl: return a > 0;
        case MipsOp::blez:
        case MipsOp::blezl: return a <= 0;
        case MipsOp::bltz:
        case MipsOp::bltzl:
        case MipsOp::bltzal:
        case MipsOp::bltzall: return a < 0;
        case MipsOp::bc1f:
        case MipsOp::bc1fl: return !s_.condition;
        case MipsOp::bc1t:
        case MipsOp::bc1tl: return s_.condition;
        default: throw std::logic_error("not a branch");
        }
    }

    // The address of a load or store: base plus the sign-extended offset.
    uint64_t address(const MipsInstr& i) const { return r(i.rs) + sext16(i.imm); }

    void step(const MipsInstr& i) {
        const uint64_t rs = r(i.rs), rt = r(i.rt);
        const uint64_t simm = sext16(i.imm), uimm = i.imm;
        const int fs = i.rd, ft = i.rt, fd = i.sa;
        switch (i.op) {
        case MipsOp::add:
        case MipsOp::addu: set_r(i.rd, sext32(rs + rt)); break;
        case MipsOp::sub:
        case MipsOp::subu: set_r(i.rd, sext32(rs - rt)); break;
        case MipsOp::dadd:
        case MipsOp::daddu: set_r(i.rd, rs + rt); break;
        case MipsOp::dsub:
        case MipsOp::dsubu: set_r(i.rd, rs - rt); break;
        case MipsOp::addi:
        case MipsOp::addiu: set_r(i.rt, sext32(rs + simm)); break;
        case MipsOp::daddi:
        case MipsOp::daddiu: set_r(i.rt, rs + simm); break;
        case MipsOp::and_: set_r(i.rd, rs & rt); break;
        case MipsOp::or_: set_r(i.rd, rs | rt); break;
        case MipsOp::nor: set_r(i.rd, ~(rs | rt)); break;
        case MipsOp::xor_: set_r(i.rd, rs ^ rt); break;
        case MipsOp::andi: set_r(i.rt, rs & uimm); break;
        case MipsOp::ori: set_r(i.rt, rs | uimm); break;
        case MipsOp::xori: set_r(i.rt, rs ^ uimm); break;
        case MipsOp::lui: set_r(i.rt, sext32(uimm << 16)); break;
        case MipsOp::sllv: set_r(i.rd, sext32(static_cast<uint32_t>(rt) << (rs & 31))); break;
        case MipsOp::dsllv: set_r(i.rd, rt << (rs & 63)); break;
        case MipsOp::srlv: set_r(i.rd, sext32(static_cast<uint32_t>(rt) >> (rs & 31))); break;
        case MipsOp::dsrlv: set_r(i.rd, rt >> (rs & 63)); break;
        case MipsOp::srav: set_r(i.rd, sext32(static_cast<uint64_t>(static_cast<int64_t>(rt) >> (rs & 31)))); break;
        case MipsOp::dsrav: set_r(i.rd, static_cast<uint64_t>(static_cast<int64_t>(rt) >> (rs & 63))); break;
        case MipsOp::sll: set_r(i.rd, sext32(static_cast<uint32_t>(rt) << i.sa)); break;
        case MipsOp::dsll: set_r(i.rd, rt << i.sa); break;
        case MipsOp::dsll32: set_r(i.rd, rt << (i.sa + 32)); break;
        case MipsOp::srl: set_r(i.rd, sext32(static_cast<uint32_t>(rt) >> i.sa)); break;
        case MipsOp::dsrl: set_r(i.rd, rt >> i.sa); break;
        case MipsOp::dsrl32: set_r(i.rd, rt >> (i.sa + 32)); break;
        case MipsOp::sra: set_r(i.rd, sext32(static_cast<uint64_t>(static_cast<int64_t>(rt) >> i.sa))); break;
        case MipsOp::dsra: set_r(i.rd, static_cast<uint64_t>(static_cast<int64_t>(rt) >> i.sa)); break;
        case MipsOp::dsra32: set_r(i.rd, static_cast<uint64_t>(static_cast<int64_t>(rt) >> (i.sa + 32))); break;
        case MipsOp::slt: set_r(i.rd, static_cast<int64_t>(rs) < static_cast<int64_t>(rt)); break;
        case MipsOp::sltu: set_r(i.rd, rs < rt); break;
        case MipsOp::slti: set_r(i.rt, static_cast<int64_t>(rs) < static_cast<int64_t>(simm)); break;
        case MipsOp::sltiu: set_r(i.rt, rs < simm); break;

        case MipsOp::mult: {
            const int64_t product = int64_t{static_cast<int32_t>(rs)} * int64_t{static_cast<int32_t>(rt)};
            s_.lo = sext32(static_cast<uint64_t>(product));
            s_.hi = sext32(static_cast<uint64_t>(product) >> 32);
            break;
        }
        case MipsOp::multu: {
            const uint64_t product = uint64_t{static_cast<uint32_t>(rs)} * uint64_t{static_cast<uint32_t>(rt)};
            s_.lo = sext32(product);
            s_.hi = sext32(product >> 32);
            break;
        }
        case MipsOp::dmult: {
            const __int128 product = __int128{static_cast<int64_t>(rs)} * __int128{static_cast<int64_t>(rt)};
            s_.lo = static_cast<uint64_t>(product);
            s_.hi = static_cast<uint64_t>(static_cast<unsigned __int128>(product) >> 64);
            break;
        }
        case MipsOp::dmultu: {
            const unsigned __int128 product = static_cast<unsigned __int128>(rs) * rt;
            s_.lo = static_cast<uint64_t>(product);
            s_.hi = static_cast<uint64_t>(product >> 64);
            break;
        }
        case MipsOp::div: {
            const int64_t a = static_cast<int32_t>(rs), b = static_cast<int32_t>(rt);
            if (b == 0) {
                s_.hi = static_cast<uint64_t>(a);
                s_.lo = a >= 0 ? ~uint64_t{0} : 1;
            } else {
                s_.lo = sext32(static_cast<uint64_t>(a / b));
                s_.hi = sext32(static_cast<uint64_t>(a % b));
            }
            break;
        }
        case MipsOp::divu: {
            const uint64_t a = static_cast<uint32_t>(rs), b = static_cast<uint32_t>(rt);
            if (b == 0) {
                s_.hi = sext32(a);
                s_.lo = ~uint64_t{0};
            } else {
                s_.lo = sext32(a / b);
                s_.hi = sext32(a % b);
            }
            break;
        }
        case MipsOp::ddiv: {
            const int64_t a = static_cast<int64_t>(rs);
            int64_t b = static_cast<int64_t>(rt);
            if (b == 0) {
                s_.hi = rs;
                s_.lo = a >= 0 ? ~uint64_t{0} : 1;
                break;
            }
            if (a == INT64_MIN && b == -1) {
                b = 1;
            }
            s_.lo = static_cast<uint64_t>(a / b);
            s_.hi = static_cast<uint64_t>(a % b);
            break;
        }
        case MipsOp::ddivu:
            if (rt == 0) {
                s_.hi = rs;
                s_.lo = ~uint64_t{0};
            } else {
                s_.lo = rs / rt;
                s_.hi = rs % rt;
            }
            break;
        case MipsOp::mfhi: set_r(i.rd, s_.hi); break;
        case MipsOp::mthi: s_.hi = rs; break;
        case MipsOp::mflo: set_r(i.rd, s_.lo); break;
        case MipsOp::mtlo: s_.lo = rs; break;

        case MipsOp::ld: set_r(i.rt, read(address(i), 8)); break;
        case MipsOp::lw: set_r(i.rt, sext32(read(address(i), 4))); break;
        case MipsOp::lwu: set_r(i.rt, read(address(i), 4)); break;
        case MipsOp::lh: set_r(i.rt, static_cast<uint64_t>(static_cast<int16_t>(read(address(i), 2)))); break;
        case MipsOp::lhu: set_r(i.rt, read(address(i), 2)); break;
        case MipsOp::lb: set_r(i.rt, static_cast<uint64_t>(static_cast<int8_t>(read(address(i), 1)))); break;
        case MipsOp::lbu: set_r(i.rt, read(address(i), 1)); break;
        // The left forms fill the register from its top with the bytes from
        // the address to the end of the aligned unit; the right forms fill
        // it from its bottom with the bytes from the unit's start to the
        // address. lwl and a whole-word lwr sign-extend the word.
        case MipsOp::lwl: {
            const uint64_t a = address(i);
            const int k = static_cast<int>(a & 3);
            uint32_t value = static_cast<uint32_t>(rt);
            for (int n = 0; n < 4 - k; n++) {
                const int shift = 24 - 8 * n;
                value = (value & ~(0xFFu << shift)) | (uint32_t{byte_at(a + n)} << shift);
            }
            // Bytes below those loaded keep their old value.
            set_r(i.rt, sext32(value));
            break;
        }
        case MipsOp::lwr: {
            const uint64_t a = address(i);
            const int k = static_cast<int>(a & 3);
            uint32_t value = static_cast<uint32_t>(rt);
            for (int n = 0; n <= k; n++) {
                const int shift = 8 * n;
                value = (value & ~(0xFFu << shift)) | (uint32_t{byte_at(a - n)} << shift);
            }
            // Only a whole word reaches the upper half.
            set_r(i.rt, k == 3 ? sext32(value) : (rt & 0xFFFFFFFF00000000ull) | value);
            break;
        }
        case MipsOp::ldl: {
            const uint64_t a = address(i);
            const int k = static_cast<int>(a & 7);
            uint64_t value = rt;
            for (int n = 0; n < 8 - k; n++) {
                const int shift = 56 - 8 * n;
                value = (value & ~(0xFFull << shift)) | (uint64_t{byte_at(a + n)} << shift);
            }
            set_r(i.rt, value);
            break;
        }
        case MipsOp::ldr: {
            const uint64_t a = address(i);
            const int k = static_cast<int>(a & 7);
            uint64_t value = rt;
            for (int n = 0; n <= k; n++) {
                const int shift = 8 * n;
                value = (value & ~(0xFFull << shift)) | (uint64_t{byte_at(a - n)} << shift);
            }
            set_r(i.rt, value);
            break;
        }
        case MipsOp::lwc1: set_word(ft, static_cast<uint32_t>(read(address(i), 4))); break;
        case MipsOp::ldc1: s_.fpr[ft] = read(address(i), 8); break;

        case MipsOp::sd: write(address(i), 8, rt); break;
        case MipsOp::sw: write(address(i), 4, rt); break;
        case MipsOp::sh: write(address(i), 2, rt); break;
        case MipsOp::sb: write(address(i), 1, rt); break;
        case MipsOp::sdc1: write(address(i), 8, s_.fpr[ft]); break;
        case MipsOp::swc1: write(address(i), 4, word(ft)); break;
        // The left forms store the register's top bytes from the address to
        // the end of the aligned unit, the right forms its bottom bytes from
        // the unit's start to the address.
        case MipsOp::swl: {
            const uint64_t a = address(i);
            for (int n = 0; n < 4 - static_cast<int>(a & 3); n++) {
                byte_at(a + n) = static_cast<uint8_t>(rt >> (24 - 8 * n));
            }
            break;
        }
        case MipsOp::swr: {
            const uint64_t a = address(i);
            for (int n = 0; n <= static_cast<int>(a & 3); n++) {
                byte_at(a - n) = static_cast<uint8_t>(rt >> (8 * n));
            }
            break;
        }
        case MipsOp::sdl: {
            const uint64_t a = address(i);
            for (int n = 0; n < 8 - static_cast<int>(a & 7); n++) {
                byte_at(a + n) = static_cast<uint8_t>(rt >> (56 - 8 * n));
            }
            break;
        }
        case MipsOp::sdr: {
            const uint64_t a = address(i);
            for (int n = 0; n <= static_cast<int>(a & 7); n++) {
                byte_at(a - n) = static_cast<uint8_t>(rt >> (8 * n));
            }
            break;
        }

        case MipsOp::mtc1: set_word(fs, static_cast<uint32_t>(rt)); break;
        case MipsOp::dmtc1: s_.fpr[fs] = rt; break;
        case MipsOp::mfc1: set_r(i.rt, sext32(word(fs))); break;
        case MipsOp::dmfc1: set_r(i.rt, s_.fpr[fs]); break;
        case MipsOp::ctc1: fesetround(rounding_modes[rt & 3]); break;
        case MipsOp::cfc1: {
            const int mode = fegetround();
            int field = 0;
            while (field < 3 && rounding_modes[field] != mode) {
                field++;
            }
            set_r(i.rt, rounding_modes[field] == mode ? field : 0);
            break;
        }

        case MipsOp::add_s: set_single(fd, single(fs) + single(ft)); break;
        case MipsOp::sub_s: set_single(fd, single(fs) - single(ft)); break;
        case MipsOp::mul_s: set_single(fd, single(fs) * single(ft)); break;
        case MipsOp::div_s: set_single(fd, single(fs) / single(ft)); break;
        case MipsOp::add_d: set_dbl(fd, dbl(fs) + dbl(ft)); break;
        case MipsOp::sub_d: set_dbl(fd, dbl(fs) - dbl(ft)); break;
        case MipsOp::mul_d: set_dbl(fd, dbl(fs) * dbl(ft)); break;
        case MipsOp::div_d: set_dbl(fd, dbl(fs) / dbl(ft)); break;
        // mov.s moves the single alone: the upper half of the cell, with FR
        // clear the odd register above, keeps its value.
        case MipsOp::mov_s:
            s_.fpr[fd] = (s_.fpr[fd] & 0xFFFFFFFF00000000ull) | static_cast<uint32_t>(s_.fpr[fs]);
            break;
        case MipsOp::mov_d: s_.fpr[fd] = s_.fpr[fs]; break;
        case MipsOp::neg_s:
            s_.fpr[fd] = (s_.fpr[fd] & 0xFFFFFFFF00000000ull) | (static_cast<uint32_t>(s_.fpr[fs]) ^ 0x80000000u);
            break;
        case MipsOp::abs_s:
            s_.fpr[fd] = (s_.fpr[fd] & 0xFFFFFFFF00000000ull) | (static_cast<uint32_t>(s_.fpr[fs]) & 0x7FFFFFFFu);
            break;
        case MipsOp::neg_d: s_.fpr[fd] = s_.fpr[fs] ^ (uint64_t{1} << 63); break;
        case MipsOp::abs_d: s_.fpr[fd] = s_.fpr[fs] & ~(uint64_t{1} << 63); break;
        case MipsOp::sqrt_s: set_single(fd, sqrtf(single(fs))); break;
        case MipsOp::sqrt_d: set_dbl(fd, sqrt(dbl(fs))); break;
        case MipsOp::cvt_s_w: set_single(fd, static_cast<float>(static_cast<int32_t>(word(fs)))); break;
        case MipsOp::cvt_d_w: set_dbl(fd, static_cast<double>(static_cast<int32_t>(word(fs)))); break;
        case MipsOp::cvt_s_l: set_single(fd, static_cast<float>(static_cast<int64_t>(s_.fpr[fs]))); break;
        case MipsOp::cvt_d_l: set_dbl(fd, static_cast<double>(static_cast<int64_t>(s_.fpr[fs]))); break;
        case MipsOp::cvt_d_s: set_dbl(fd, static_cast<double>(single(fs))); break;
        case MipsOp::cvt_s_d: set_single(fd, static_cast<float>(dbl(fs))); break;
        case MipsOp::cvt_w_s: set_word(fd, static_cast<uint32_t>(static_cast<int32_t>(lrintf(single(fs))))); break;
        case MipsOp::cvt_w_d: set_word(fd, static_cast<uint32_t>(static_cast<int32_t>(lrint(dbl(fs))))); break;
        case MipsOp::cvt_l_s: s_.fpr[fd] = static_cast<uint64_t>(llrintf(single(fs))); break;
        case MipsOp::cvt_l_d: s_.fpr[fd] = static_cast<uint64_t>(llrint(dbl(fs))); break;
        case MipsOp::trunc_w_s: set_word(fd, static_cast<uint32_t>(to_word(single(fs)))); break;
        case MipsOp::trunc_w_d: set_word(fd, static_cast<uint32_t>(to_word(dbl(fs)))); break;
        case MipsOp::round_w_s: set_word(fd, static_cast<uint32_t>(static_cast<int32_t>(lroundf(single(fs))))); break;
        case MipsOp::round_w_d: set_word(fd, static_cast<uint32_t>(static_cast<int32_t>(lround(dbl(fs))))); break;
        case MipsOp::ceil_w_s: set_word(fd, static_cast<uint32_t>(to_word(ceilf(single(fs))))); break;
        case MipsOp::ceil_w_d: set_word(fd, static_cast<uint32_t>(to_word(ceil(dbl(fs))))); break;
        case MipsOp::floor_w_s: set_word(fd, static_cast<uint32_t>(to_word(floorf(single(fs))))); break;
        case MipsOp::floor_w_d: set_word(fd, static_cast<uint32_t>(to_word(floor(dbl(fs))))); break;
        // Sixteen conditions, four results: equal, less, less or equal, and
        // false (c.f, c.un, c.sf, c.ngle); NaN compares false.
        case MipsOp::c_s:
        case MipsOp::c_d: {
            const double a = i.op == MipsOp::c_s ? single(fs) : dbl(fs);
            const double b = i.op == MipsOp::c_s ? single(ft) : dbl(ft);
            switch (i.cond & 7) {
            case 2:
            case 3: s_.condition = a == b; break;
            case 4:
            case 5: s_.condition = a < b; break;
            case 6:
            case 7: s_.condition = a <= b; break;
            default: s_.condition = false; break;
            }
            break;
        }
        case MipsOp::nop: break;
        default: throw std::logic_error("not interpreted: " + describe(i));
        }
    }

    MipsState& s_;
    const std::vector<std::vector<MipsInstr>>& functions_;
    std::vector<std::optional<MipsInstr>> decoded_; // by word index of the window
};

} // namespace

void interpret(MipsState& state, const std::vector<std::vector<MipsInstr>>& functions) {
    Machine(state, functions).run(0);
}

uint64_t interpret_program(MipsState& state, uint32_t entry) {
    const std::vector<std::vector<MipsInstr>> no_functions;
    return Machine(state, no_functions).run_program(entry);
}

} // namespace zbc::test
