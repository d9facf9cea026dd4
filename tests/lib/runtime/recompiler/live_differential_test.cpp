// Every table instruction, translated live and run on random register,
// FPU and memory states, against the reference interpreter. Each instruction
// gets thousands of cases from a seed printed with any mismatch; set
// ZBC_LIVE_DIFF_SEED to replay one and ZBC_LIVE_DIFF_CASES to run more.
//
// Each case is one function: the rounding mode from r24 (ctc1), hi from r25,
// lo from r23, the instruction under test (a branch with its delay slot and
// both paths, a compare with the bc1 branch that shows its result), then hi
// and lo into r26 and r27. The cases of one instruction are translated in
// batches, one block of code per batch.
//
// Random runs of forty instructions over twelve registers, with branches,
// calls and hi and lo, check what the code keeps in host registers across
// instructions (same seed variables).
//
// The same cases written as C by the C generator, compiled by the system's C
// compiler and loaded, must leave the registers and memory that the live code
// and the interpreter leave (fewer cases: one compile per instruction; set
// ZBC_C_DIFF_CASES to run more).
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "c_compiler.h"
#include "guest_memory_fixture.h"
#include "live_runner.h"
#include "mips_reference.h"
#include "recompiler/c_generator.h"

namespace zbc::test {
namespace {

using R = MipsOp;

enum class Shape {
    three_registers, // rd = rs op rt
    shift_immediate, // rd = rt op sa
    shift_variable,  // rd = rt op rs
    immediate,       // rt = rs op imm
    load_upper,      // rt = imm << 16
    to_hilo,         // hi or lo = rs
    from_hilo,       // rd = hi or lo
    multiply_divide, // hi, lo = rs op rt
    load,            // rt = memory[rs + imm]
    store,           // memory[rs + imm] = rt
    fpu_load,        // ft = memory[rs + imm]
    fpu_store,       // memory[rs + imm] = ft
    to_fpu,          // fs = rt
    from_fpu,        // rt = fs
    read_control,    // rt = FPU control register 31
    fpu_three,       // fd = fs op ft
    fpu_two,         // fd = op fs
    fpu_compare,     // condition = fs cond ft, shown through bc1f or bc1t
    branch_two,      // rs against rt
    branch_one,      // rs against 0
    branch_link,     // rs against 0, calling the callee when taken
    branch_condition // on the condition a compare just set
};

struct OpCase {
    MipsOp op;
    Shape shape;
    int access_size = 1; // loads and stores: the alignment their address keeps
};

const OpCase op_cases[] = {
    {R::add, Shape::three_registers}, {R::addu, Shape::three_registers}, {R::sub, Shape::three_registers},
    {R::subu, Shape::three_registers}, {R::dadd, Shape::three_registers}, {R::daddu, Shape::three_registers},
    {R::dsub, Shape::three_registers}, {R::dsubu, Shape::three_registers}, {R::addi, Shape::immediate},
    {R::addiu, Shape::immediate}, {R::daddi, Shape::immediate}, {R::daddiu, Shape::immediate},
    {R::and_, Shape::three_registers}, {R::or_, Shape::three_registers}, {R::nor, Shape::three_registers},
    {R::xor_, Shape::three_registers}, {R::andi, Shape::immediate}, {R::ori, Shape::immediate},
    {R::xori, Shape::immediate}, {R::lui, Shape::load_upper},
    {R::sllv, Shape::shift_variable}, {R::dsllv, Shape::shift_variable}, {R::srlv, Shape::shift_variable},
    {R::dsrlv, Shape::shift_variable}, {R::srav, Shape::shift_variable}, {R::dsrav, Shape::shift_variable},
    {R::sll, Shape::shift_immediate}, {R::dsll, Shape::shift_immediate}, {R::dsll32, Shape::shift_immediate},
    {R::srl, Shape::shift_immediate}, {R::dsrl, Shape::shift_immediate}, {R::dsrl32, Shape::shift_immediate},
    {R::sra, Shape::shift_immediate}, {R::dsra, Shape::shift_immediate}, {R::dsra32, Shape::shift_immediate},
    {R::slt, Shape::three_registers}, {R::sltu, Shape::three_registers}, {R::slti, Shape::immediate},
    {R::sltiu, Shape::immediate},
    {R::mult, Shape::multiply_divide}, {R::multu, Shape::multiply_divide}, {R::div, Shape::multiply_divide},
    {R::divu, Shape::multiply_divide}, {R::dmult, Shape::multiply_divide}, {R::dmultu, Shape::multiply_divide},
    {R::ddiv, Shape::multiply_divide}, {R::ddivu, Shape::multiply_divide}, {R::mfhi, Shape::from_hilo},
    {R::mthi, Shape::to_hilo}, {R::mflo, Shape::from_hilo}, {R::mtlo, Shape::to_hilo},
    {R::ld, Shape::load, 8}, {R::lw, Shape::load, 4}, {R::lwu, Shape::load, 4}, {R::lh, Shape::load, 2},
    {R::lhu, Shape::load, 2}, {R::lb, Shape::load, 1}, {R::lbu, Shape::load, 1}, {R::ldl, Shape::load, 1},
    {R::ldr, Shape::load, 1}, {R::lwl, Shape::load, 1}, {R::lwr, Shape::load, 1}, {R::lwc1, Shape::fpu_load, 4},
    {R::ldc1, Shape::fpu_load, 8},
    {R::sd, Shape::store, 8}, {R::sdl, Shape::store, 1}, {R::sdr, Shape::store, 1}, {R::sw, Shape::store, 4},
    {R::swl, Shape::store, 1}, {R::swr, Shape::store, 1}, {R::sh, Shape::store, 2}, {R::sb, Shape::store, 1},
    {R::sdc1, Shape::fpu_store, 8}, {R::swc1, Shape::fpu_store, 4},
    {R::mtc1, Shape::to_fpu}, {R::dmtc1, Shape::to_fpu}, {R::mfc1, Shape::from_fpu}, {R::dmfc1, Shape::from_fpu},
    {R::cfc1, Shape::read_control},
    {R::add_s, Shape::fpu_three}, {R::sub_s, Shape::fpu_three}, {R::mul_s, Shape::fpu_three},
    {R::div_s, Shape::fpu_three}, {R::add_d, Shape::fpu_three}, {R::sub_d, Shape::fpu_three},
    {R::mul_d, Shape::fpu_three}, {R::div_d, Shape::fpu_three},
    {R::mov_s, Shape::fpu_two}, {R::mov_d, Shape::fpu_two}, {R::neg_s, Shape::fpu_two}, {R::neg_d, Shape::fpu_two},
    {R::abs_s, Shape::fpu_two}, {R::abs_d, Shape::fpu_two}, {R::sqrt_s, Shape::fpu_two}, {R::sqrt_d, Shape::fpu_two},
    {R::cvt_s_w, Shape::fpu_two}, {R::cvt_w_s, Shape::fpu_two}, {R::cvt_d_w, Shape::fpu_two},
    {R::cvt_w_d, Shape::fpu_two}, {R::cvt_d_s, Shape::fpu_two}, {R::cvt_s_d, Shape::fpu_two},
    {R::cvt_d_l, Shape::fpu_two}, {R::cvt_l_d, Shape::fpu_two}, {R::cvt_s_l, Shape::fpu_two},
    {R::cvt_l_s, Shape::fpu_two}, {R::trunc_w_s, Shape::fpu_two}, {R::trunc_w_d, Shape::fpu_two},
    {R::round_w_s, Shape::fpu_two}, {R::round_w_d, Shape::fpu_two}, {R::ceil_w_s, Shape::fpu_two},
    {R::ceil_w_d, Shape::fpu_two}, {R::floor_w_s, Shape::fpu_two}, {R::floor_w_d, Shape::fpu_two},
    {R::c_s, Shape::fpu_compare}, {R::c_d, Shape::fpu_compare},
    {R::beq, Shape::branch_two}, {R::beql, Shape::branch_two}, {R::bne, Shape::branch_two},
    {R::bnel, Shape::branch_two}, {R::bgez, Shape::branch_one}, {R::bgezl, Shape::branch_one},
    {R::bgtz, Shape::branch_one}, {R::bgtzl, Shape::branch_one}, {R::blez, Shape::branch_one},
    {R::blezl, Shape::branch_one}, {R::bltz, Shape::branch_one}, {R::bltzl, Shape::branch_one},
    {R::bgezal, Shape::branch_link}, {R::bgezall, Shape::branch_link}, {R::bltzal, Shape::branch_link},
    {R::bltzall, Shape::branch_link}, {R::bc1f, Shape::branch_condition}, {R::bc1fl, Shape::branch_condition},
    {R::bc1t, Shape::branch_condition}, {R::bc1tl, Shape::branch_condition},
};

// Registers the harness keeps for itself: r20-r22 show which paths ran,
// r23-r25 carry lo, hi and the rounding mode in, r26 and r27 hi and lo out.
constexpr int operand_registers[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 28, 29, 30, 31};
constexpr uint32_t window_vram = 0x80100000;
constexpr size_t window_size = 64;
constexpr size_t body_length = 5;     // the longest body: compare, branch, delay slot, fall-through, target
constexpr size_t function_length = 12; // prologue 3, body, epilogue 4
constexpr size_t batch_size = 250;

template <typename T>
T pick(std::mt19937_64& rng, std::initializer_list<T> values) {
    return *(values.begin() + rng() % values.size());
}

uint64_t random_gpr(std::mt19937_64& rng) {
    switch (rng() % 6) {
    case 0: return sext32(rng());
    case 1: return static_cast<uint64_t>(static_cast<int64_t>(rng() % 9) - 4);
    case 2:
        return pick<uint64_t>(rng, {0, 1, ~uint64_t{0}, 0x7FFFFFFF, 0xFFFFFFFF80000000ull, 0x80000000, 0xFFFFFFFF,
                                    0x8000000000000000ull, 0x7FFFFFFFFFFFFFFFull, 2, 0xFFFFFFFFFFFFFFFEull});
    case 3: return rng() & 0xFFFFFFFF;
    default: return rng();
    }
}

uint32_t random_single(std::mt19937_64& rng) {
    switch (rng() % 5) {
    case 0: {
        const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 1.5f, 2.5f, -2.5f, 3.5f, -3.5f,
                                  std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max(),
                                  std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
                                  2147483648.0f, -2147483648.0f, 2147483520.0f, 1e10f, -1e10f, 9.2233720e18f};
        float value = specials[rng() % std::size(specials)];
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return bits;
    }
    case 1:
    case 2: {
        const float value = static_cast<float>(static_cast<int64_t>(rng() % 4001) - 2000) / 8.0f;
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return bits;
    }
    case 3: {
        // Any sign and exponent in a range where the arithmetic rounds.
        const float value = std::ldexp(static_cast<float>(rng() % 0x1000000) / 0x1000000, static_cast<int>(rng() % 80) - 40);
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return bits ^ (rng() % 2 ? 0x80000000u : 0u);
    }
    default: return static_cast<uint32_t>(rng());
    }
}

uint64_t random_double(std::mt19937_64& rng) {
    double value;
    switch (rng() % 5) {
    case 0: {
        const double specials[] = {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 1.5, 2.5, -2.5, 3.5, -3.5,
                                   std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                                   2147483647.5, -2147483648.5, 2147483648.0, -2147483649.0, 1e300, 9.3e18};
        value = specials[rng() % std::size(specials)];
        break;
    }
    case 1:
    case 2: value = static_cast<double>(static_cast<int64_t>(rng() % 4001) - 2000) / 8.0; break;
    case 3:
        value = std::ldexp(static_cast<double>(rng() >> 11) / 9007199254740992.0, static_cast<int>(rng() % 200) - 100);
        value = rng() % 2 ? -value : value;
        break;
    default: return rng();
    }
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return bits;
}

// A cell that holds two singles, a double, an integer or anything.
uint64_t random_fpr(std::mt19937_64& rng) {
    switch (rng() % 4) {
    case 0: return (uint64_t{random_single(rng)} << 32) | random_single(rng);
    case 1: return random_double(rng);
    case 2: return random_gpr(rng);
    default: return (rng() & 0xFFFFFFFF00000000ull) | random_single(rng);
    }
}

uint16_t random_immediate(std::mt19937_64& rng) {
    return rng() % 4 == 0 ? pick<uint16_t>(rng, {0, 1, 0x7FFF, 0x8000, 0xFFFF, 31, 32}) : static_cast<uint16_t>(rng());
}

int random_register(std::mt19937_64& rng) { return operand_registers[rng() % std::size(operand_registers)]; }

bool is_float_arithmetic(MipsOp op) {
    return (op >= R::add_s && op <= R::div_d) || op == R::sqrt_s || op == R::sqrt_d;
}

struct Case {
    MipsState state;
    std::vector<MipsInstr> code;
};

class CaseMaker {
public:
    CaseMaker(const OpCase& op_case, uint64_t seed) : op_(op_case), rng_(seed) {}

    // The case at position `index` of its batch, whose callee is function 0.
    Case make(size_t index) {
        Case c;
        MipsState& s = c.state;
        for (int n = 1; n < 32; n++) {
            s.gpr[n] = random_gpr(rng_);
        }
        for (uint64_t& cell : s.fpr) {
            cell = random_fpr(rng_);
        }
        s.fr = rng_() % 2;
        s.gpr[24] = (rng_() & ~uint64_t{3}) | (rng_() % 4);
        s.memory_vram = window_vram;
        s.memory.resize(window_size);
        for (uint8_t& byte : s.memory) {
            byte = static_cast<uint8_t>(rng_());
        }

        std::vector<MipsInstr>& code = c.code;
        code.push_back({.op = R::ctc1, .rt = 24, .rd = 31});
        code.push_back({.op = R::mthi, .rs = 25});
        code.push_back({.op = R::mtlo, .rs = 23});
        body(c, index);
        while (code.size() < 3 + body_length) {
            code.push_back({});
        }
        code.push_back({.op = R::mfhi, .rd = 26});
        code.push_back({.op = R::mflo, .rd = 27});
        code.push_back({.op = R::jr, .rs = 31});
        code.push_back({});
        return c;
    }

private:
    // Sets rs and imm so that the access falls inside the window, aligned.
    void address(MipsState& s, MipsInstr& i) {
        // Not r0 (no base), nor sp, whose loads the walker follows as stack
        // slots.
        do {
            i.rs = random_register(rng_);
        } while (i.rs == 0 || i.rs == 29);
        const uint32_t target = window_vram + static_cast<uint32_t>(rng_() % (window_size / op_.access_size)) *
                                                  static_cast<uint32_t>(op_.access_size);
        i.imm = static_cast<uint16_t>(static_cast<int64_t>(rng_() % 512) - 256);
        uint64_t base = sext32(target - static_cast<uint32_t>(static_cast<int16_t>(i.imm)));
        // The upper half plays no part in the address.
        if (rng_() % 3 == 0) {
            base ^= rng_() & 0xFFFFFFFF00000000ull;
        }
        s.gpr[i.rs] = base;
    }

    // The three-way ending of every branch body: delay slot, fall-through
    // path, target.
    void branch_paths(std::vector<MipsInstr>& code, MipsInstr branch) {
        const int at = static_cast<int>(code.size());
        if (branch.target == 0) {
            branch.target = at + 3;
        }
        code.push_back(branch);
        code.push_back({.op = R::addiu, .rs = 20, .rt = 20, .imm = 1});
        code.push_back({.op = R::addiu, .rs = 21, .rt = 21, .imm = 2});
        code.push_back({.op = R::addiu, .rs = 22, .rt = 22, .imm = 4});
    }

    MipsInstr compare() {
        MipsInstr i{.op = rng_() % 2 ? R::c_s : R::c_d, .rt = static_cast<int>(rng_() % 32),
                    .rd = static_cast<int>(rng_() % 32)};
        i.cond = static_cast<int>(rng_() % 16);
        if (rng_() % 4 == 0) {
            i.rt = i.rd;
        }
        return i;
    }

    void body(Case& c, size_t index) {
        MipsState& s = c.state;
        std::vector<MipsInstr>& code = c.code;
        MipsInstr i{.op = op_.op};
        auto fpu_register = [&] { return static_cast<int>(rng_() % 32); };
        switch (op_.shape) {
        case Shape::three_registers:
        case Shape::multiply_divide:
            i.rd = random_register(rng_);
            i.rs = random_register(rng_);
            i.rt = random_register(rng_);
            if (rng_() % 8 == 0) {
                s.gpr[i.rt] = s.gpr[i.rs];
            }
            if (op_.shape == Shape::multiply_divide) {
                i.rd = 0;
            }
            break;
        case Shape::shift_immediate:
            i.rd = random_register(rng_);
            i.rt = random_register(rng_);
            i.sa = static_cast<int>(rng_() % 32);
            break;
        case Shape::shift_variable:
            i.rd = random_register(rng_);
            i.rs = random_register(rng_);
            i.rt = random_register(rng_);
            break;
        case Shape::immediate:
            i.rt = random_register(rng_);
            i.rs = random_register(rng_);
            i.imm = random_immediate(rng_);
            break;
        case Shape::load_upper:
            i.rt = random_register(rng_);
            i.imm = random_immediate(rng_);
            break;
        case Shape::to_hilo: i.rs = random_register(rng_); break;
        case Shape::from_hilo: i.rd = random_register(rng_); break;
        case Shape::load:
        case Shape::store:
            i.rt = random_register(rng_);
            address(s, i);
            break;
        case Shape::fpu_load:
        case Shape::fpu_store:
            i.rt = fpu_register();
            address(s, i);
            break;
        case Shape::to_fpu:
        case Shape::from_fpu:
            i.rt = random_register(rng_);
            i.rd = fpu_register();
            break;
        case Shape::read_control:
            i.rt = random_register(rng_);
            i.rd = 31;
            break;
        case Shape::fpu_three:
            i.sa = fpu_register();
            i.rd = fpu_register();
            i.rt = fpu_register();
            break;
        case Shape::fpu_two:
            i.sa = fpu_register();
            i.rd = fpu_register();
            break;
        case Shape::fpu_compare: {
            MipsInstr c1 = compare();
            c1.op = op_.op;
            code.push_back(c1);
            branch_paths(code, {.op = rng_() % 2 ? R::bc1f : R::bc1t});
            return;
        }
        case Shape::branch_two:
            i.rs = random_register(rng_);
            i.rt = random_register(rng_);
            if (rng_() % 3 == 0) {
                s.gpr[i.rt] = s.gpr[i.rs];
            }
            branch_paths(code, i);
            return;
        case Shape::branch_one:
            i.rs = random_register(rng_);
            branch_paths(code, i);
            return;
        case Shape::branch_link:
            do {
                i.rs = random_register(rng_);
            } while (i.rs == 0);
            // The callee is function 0 of the batch, 3 words long, before
            // every case.
            i.target = -static_cast<int>(3 + function_length * index);
            branch_paths(code, i);
            return;
        case Shape::branch_condition:
            code.push_back(compare());
            branch_paths(code, i);
            return;
        }
        code.push_back(i);
    }

    const OpCase& op_;
    std::mt19937_64 rng_;
};

uint64_t base_seed() {
    if (const char* text = std::getenv("ZBC_LIVE_DIFF_SEED")) {
        return std::strtoull(text, nullptr, 0);
    }
    return 0x5EED0107;
}

// Each instruction draws from its own stream of the base seed.
uint64_t seed_for(const OpCase& op_case) {
    return base_seed() ^ (static_cast<uint64_t>(op_case.op) * 0x9E3779B97F4A7C15ull) ^
           static_cast<uint64_t>(op_case.shape);
}

size_t case_count() {
    if (const char* text = std::getenv("ZBC_LIVE_DIFF_CASES")) {
        return std::strtoull(text, nullptr, 0);
    }
    return 2000;
}

bool is_nan_single(uint32_t bits) { return (bits & 0x7F800000) == 0x7F800000 && (bits & 0x7FFFFF) != 0; }
bool is_nan_double(uint64_t bits) {
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (bits & 0xFFFFFFFFFFFFFull) != 0;
}

// Which NaN the host's arithmetic gives for two NaN inputs is its own
// choice: any NaN is the same result there.
bool same_fpr(MipsOp op, uint64_t expected, uint64_t actual) {
    if (expected == actual) {
        return true;
    }
    if (!is_float_arithmetic(op)) {
        return false;
    }
    const bool is_double = op == R::add_d || op == R::sub_d || op == R::mul_d || op == R::div_d || op == R::sqrt_d;
    if (is_double) {
        return is_nan_double(expected) && is_nan_double(actual);
    }
    return (expected >> 32) == (actual >> 32) && is_nan_single(static_cast<uint32_t>(expected)) &&
           is_nan_single(static_cast<uint32_t>(actual));
}

std::string describe_state(const MipsState& s, const MipsInstr& i) {
    std::string text = fmt::format("FR {} rounding field {}\n", s.fr, s.gpr[24] & 3);
    for (int n : {i.rs, i.rt, i.rd}) {
        text += fmt::format("  r{} = 0x{:016X}\n", n, n == 0 ? 0 : s.gpr[n]);
    }
    for (int n : {i.rd, i.rt, i.sa}) {
        text += fmt::format("  f{} = 0x{:016X}", n, s.fpr[n]);
        if (n % 2 == 1) {
            text += fmt::format(" (f{} = 0x{:016X})", n - 1, s.fpr[n - 1]);
        }
        text += "\n";
    }
    text += fmt::format("  hi in 0x{:016X}, lo in 0x{:016X}\n", s.gpr[25], s.gpr[23]);
    return text;
}

class LiveDifferentialTest : public GuestTest, public ::testing::WithParamInterface<OpCase> {};

std::string op_name(const OpCase& op_case) {
    std::string name = describe({.op = op_case.op});
    name = name.substr(0, name.find(' '));
    if (op_case.op == R::c_s || op_case.op == R::c_d) {
        name = op_case.op == R::c_s ? "c_cond_s" : "c_cond_d";
    }
    for (char& ch : name) {
        if (ch == '.') {
            ch = '_';
        }
    }
    return name;
}

TEST_P(LiveDifferentialTest, MatchesTheReferenceInterpreter) {
    const OpCase& op_case = GetParam();
    CaseMaker maker(op_case, seed_for(op_case));
    const std::vector<MipsInstr> callee = {
        {.op = R::daddiu, .rs = 22, .rt = 22, .imm = 0x100}, {.op = R::jr, .rs = 31}, {}};
    const size_t total = case_count();
    for (size_t first = 0; first < total; first += batch_size) {
        const size_t count = std::min(batch_size, total - first);
        std::vector<Case> cases;
        std::vector<std::vector<MipsInstr>> functions = {callee};
        for (size_t n = 0; n < count; n++) {
            cases.push_back(maker.make(n));
            ASSERT_EQ(cases.back().code.size(), function_length);
            functions.push_back(cases.back().code);
        }
        std::string messages;
        const Recompiler::LiveGeneratorOutput output = translate_live(functions, {}, &messages);
        ASSERT_TRUE(output.good) << fmt::format("ZBC_LIVE_DIFF_SEED=0x{:X}, cases from {}:\n", base_seed(), first)
                                 << messages;

        for (size_t n = 0; n < count; n++) {
            const Case& c = cases[n];
            const MipsInstr& under_test = c.code[3];
            const std::string where =
                fmt::format("ZBC_LIVE_DIFF_SEED=0x{:X}, case {}: {}\n{}", base_seed(), first + n,
                            describe(under_test), describe_state(c.state, under_test));

            MipsState expected = c.state;
            fesetround(FE_TONEAREST);
            try {
                interpret(expected, {c.code, callee});
            } catch (const std::exception& error) {
                fesetround(FE_TONEAREST);
                FAIL() << where << "interpreter: " << error.what();
            }
            fesetround(FE_TONEAREST);

            recomp_context context{};
            std::memcpy(&context.r0, c.state.gpr, sizeof(c.state.gpr));
            std::memcpy(&context.f0, c.state.fpr, sizeof(c.state.fpr));
            set_fr_mode(context, c.state.fr);
            for (size_t b = 0; b < window_size; b++) {
                mem.set_u8(window_vram + static_cast<uint32_t>(b), c.state.memory[b]);
            }
            output.functions.at(n + 1)(rdram(), &context);
            fesetround(FE_TONEAREST);

            const uint64_t* gprs = &context.r0;
            for (int r = 0; r < 32; r++) {
                ASSERT_EQ(gprs[r], expected.gpr[r]) << where << "r" << r;
            }
            const fpr* fprs = &context.f0;
            for (int f = 0; f < 32; f++) {
                ASSERT_TRUE(same_fpr(under_test.op, expected.fpr[f], fprs[f].u64))
                    << where << fmt::format("f{}: expected 0x{:016X}, got 0x{:016X}", f, expected.fpr[f], fprs[f].u64);
            }
            for (size_t b = 0; b < window_size; b++) {
                ASSERT_EQ(mem.u8(window_vram + static_cast<uint32_t>(b)), expected.memory[b])
                    << where << fmt::format("memory byte 0x{:08X}", window_vram + b);
            }
        }
    }
}

// Straight-line runs of many instructions over a few registers, with forward
// branches (delay slots included), calls that change registers and read the
// caller's hi and lo, hi and lo themselves, and loads and stores: what the
// code keeps in host registers across instructions must reach the context
// at every call and exit and be read again after each call.
constexpr int sequence_registers[] = {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 16, 17};
constexpr int sequence_base = 10; // the memory window's address, never written
constexpr size_t sequence_body = 40;
constexpr size_t sequence_length = 2 + sequence_body + 2; // hi and lo in, body, jr ra, delay slot

class SequenceMaker {
public:
    explicit SequenceMaker(uint64_t seed) : rng_(seed) {}

    // The case at position `index` of its batch, whose callee is function 0
    // (callee_length words long).
    Case make(size_t index, size_t callee_length) {
        Case c;
        MipsState& s = c.state;
        for (int n = 1; n < 32; n++) {
            s.gpr[n] = random_gpr(rng_);
        }
        s.gpr[sequence_base] = sext32(window_vram);
        s.memory_vram = window_vram;
        s.memory.resize(window_size);
        for (uint8_t& byte : s.memory) {
            byte = static_cast<uint8_t>(rng_());
        }
        std::vector<MipsInstr>& code = c.code;
        // hi and lo start from r25 and r23, which the body leaves alone.
        code.push_back({.op = R::mthi, .rs = 25});
        code.push_back({.op = R::mtlo, .rs = 23});
        while (code.size() < 2 + sequence_body) {
            const size_t at = code.size();
            const size_t left = 2 + sequence_body - at;
            const uint64_t pick = rng_() % 16;
            if (pick == 0 && left >= 3) {
                // A forward branch over up to three instructions.
                MipsInstr branch{.op = rng_() % 2 ? R::beq : R::bne, .rs = reg(), .rt = reg()};
                branch.target = static_cast<int>(at + 2 + rng_() % std::min<size_t>(4, left - 1));
                code.push_back(branch);
                code.push_back(plain());
            } else if (pick == 1 && left >= 2) {
                // A call when the register is not negative.
                MipsInstr call{.op = R::bgezal, .rs = reg()};
                call.target = -static_cast<int>(callee_length + sequence_length * index);
                code.push_back(call);
                code.push_back(plain());
            } else {
                code.push_back(plain());
            }
        }
        code.push_back({.op = R::jr, .rs = 31});
        code.push_back({});
        return c;
    }

private:
    int reg() { return sequence_registers[rng_() % std::size(sequence_registers)]; }

    // An offset into the window that the access fits at, aligned to its
    // size; the unaligned forms take any byte.
    uint16_t memory_offset(MipsOp op) {
        switch (op) {
        case R::lb:
        case R::lbu:
        case R::sb: return static_cast<uint16_t>(rng_() % window_size);
        case R::lh:
        case R::lhu:
        case R::sh: return static_cast<uint16_t>(2 * (rng_() % (window_size / 2)));
        case R::ld:
        case R::sd: return static_cast<uint16_t>(8 * (rng_() % (window_size / 8)));
        case R::lwl:
        case R::lwr:
        case R::swl:
        case R::swr:
        case R::ldl:
        case R::ldr:
        case R::sdl:
        case R::sdr: return static_cast<uint16_t>(rng_() % (window_size - 7));
        default: return static_cast<uint16_t>(4 * (rng_() % (window_size / 4)));
        }
    }

    MipsInstr plain() {
        static constexpr MipsOp three[] = {R::addu, R::subu, R::and_, R::or_, R::xor_, R::nor, R::slt, R::sltu,
                                           R::sllv, R::srlv, R::srav, R::daddu};
        static constexpr MipsOp immediate[] = {R::addiu, R::andi, R::ori, R::xori, R::slti, R::sltiu, R::daddiu};
        static constexpr MipsOp shifts[] = {R::sll, R::srl, R::sra, R::dsll32, R::dsra32};
        switch (rng_() % 10) {
        case 0: return {.op = three[rng_() % std::size(three)], .rs = reg(), .rt = reg(), .rd = reg()};
        case 1:
            // Register 0 on either side, and the upper halves: moves and
            // constants into registers kept in host registers.
            switch (rng_() % 3) {
            case 0: return {.op = R::or_, .rs = reg(), .rt = 0, .rd = reg()};
            case 1: return {.op = R::subu, .rs = 0, .rt = reg(), .rd = reg()};
            default: return {.op = R::lui, .rt = reg(), .imm = random_immediate(rng_)};
            }
        case 2:
        case 3:
            return {.op = immediate[rng_() % std::size(immediate)], .rs = reg(), .rt = reg(),
                    .imm = random_immediate(rng_)};
        case 4: return {.op = shifts[rng_() % std::size(shifts)], .rt = reg(), .rd = reg(), .sa = static_cast<int>(rng_() % 32)};
        case 5: return {.op = rng_() % 2 ? R::mult : R::multu, .rs = reg(), .rt = reg()};
        case 6: return {.op = rng_() % 2 ? R::mfhi : R::mflo, .rd = reg()};
        case 7: {
            static constexpr MipsOp loads[] = {R::lw, R::lwu, R::lbu, R::lb,  R::lh,  R::lhu,
                                               R::ld, R::lwl, R::lwr, R::ldl, R::ldr};
            const MipsOp op = loads[rng_() % std::size(loads)];
            return {.op = op, .rs = sequence_base, .rt = reg(), .imm = memory_offset(op)};
        }
        case 8:
            // The unaligned forms merge into the register they load, which
            // may be one that they borrow as a temporary.
            return {.op = rng_() % 2 ? R::lwl : R::lwr, .rs = sequence_base, .rt = reg(),
                    .imm = memory_offset(R::lwl)};
        default: {
            static constexpr MipsOp stores[] = {R::sw, R::sb, R::sh, R::sd, R::swl, R::swr, R::sdl, R::sdr};
            const MipsOp op = stores[rng_() % std::size(stores)];
            return {.op = op, .rs = sequence_base, .rt = reg(), .imm = memory_offset(op)};
        }
        }
    }

    std::mt19937_64 rng_;
};

class LiveDifferentialSequences : public GuestTest {};

TEST_F(LiveDifferentialSequences, MatchTheReferenceInterpreter) {
    // The callee changes registers the caller keeps in host registers, and
    // reads the hi and lo it inherits.
    const std::vector<MipsInstr> callee = {{.op = R::addiu, .rs = 2, .rt = 2, .imm = 0x111},
                                           {.op = R::addu, .rs = 16, .rt = 3, .rd = 16},
                                           {.op = R::mflo, .rd = 17},
                                           {.op = R::mfhi, .rd = 9},
                                           {.op = R::jr, .rs = 31},
                                           {}};
    SequenceMaker maker(base_seed() ^ 0x5E0E5E0Eull);
    const size_t total = case_count();
    for (size_t first = 0; first < total; first += batch_size) {
        const size_t count = std::min(batch_size, total - first);
        std::vector<Case> cases;
        std::vector<std::vector<MipsInstr>> functions = {callee};
        for (size_t n = 0; n < count; n++) {
            cases.push_back(maker.make(n, callee.size()));
            ASSERT_EQ(cases.back().code.size(), sequence_length);
            functions.push_back(cases.back().code);
        }
        std::string messages;
        const Recompiler::LiveGeneratorOutput output = translate_live(functions, {}, &messages);
        ASSERT_TRUE(output.good) << fmt::format("ZBC_LIVE_DIFF_SEED=0x{:X}, sequences from {}:\n", base_seed(), first)
                                 << messages;
        for (size_t n = 0; n < count; n++) {
            const Case& c = cases[n];
            std::string listing;
            for (const MipsInstr& instr : c.code) {
                listing += "  " + describe(instr) + "\n";
            }
            const std::string where =
                fmt::format("ZBC_LIVE_DIFF_SEED=0x{:X}, sequence {}:\n{}", base_seed(), first + n, listing);
            MipsState expected = c.state;
            try {
                interpret(expected, {c.code, callee});
            } catch (const std::exception& error) {
                FAIL() << where << "interpreter: " << error.what();
            }
            recomp_context context{};
            std::memcpy(&context.r0, c.state.gpr, sizeof(c.state.gpr));
            set_fr_mode(context, false);
            for (size_t b = 0; b < window_size; b++) {
                mem.set_u8(window_vram + static_cast<uint32_t>(b), c.state.memory[b]);
            }
            output.functions.at(n + 1)(rdram(), &context);
            const uint64_t* gprs = &context.r0;
            for (int r = 0; r < 32; r++) {
                ASSERT_EQ(gprs[r], expected.gpr[r]) << where << "r" << r;
            }
            for (size_t b = 0; b < window_size; b++) {
                ASSERT_EQ(mem.u8(window_vram + static_cast<uint32_t>(b)), expected.memory[b])
                    << where << fmt::format("memory byte 0x{:08X}", window_vram + b);
            }
        }
    }
}

size_t c_case_count() {
    if (const char* text = std::getenv("ZBC_C_DIFF_CASES")) {
        return std::strtoull(text, nullptr, 0);
    }
    return 150;
}

// Every function of the batch as C text, in order, so a callee comes before
// its callers.
std::string translate_c(const std::vector<std::vector<MipsInstr>>& functions, std::string& messages) {
    const Recompiler::Context context = live_test_context(functions);
    std::ostringstream text;
    std::vector<std::vector<uint32_t>> static_funcs;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool good = true;
    for (size_t f = 0; f < context.functions.size() && good; f++) {
        good = Recompiler::walk_function_c(context, f, text, static_funcs, true);
    }
    messages = testing::internal::GetCapturedStdout();
    messages += testing::internal::GetCapturedStderr();
    return good ? text.str() : std::string();
}

struct RunResult {
    recomp_context context{};
    std::vector<uint8_t> memory;
};

RunResult run_translated(GuestMemory& mem, recomp_func_t* function, const MipsState& state) {
    RunResult result;
    std::memcpy(&result.context.r0, state.gpr, sizeof(state.gpr));
    std::memcpy(&result.context.f0, state.fpr, sizeof(state.fpr));
    set_fr_mode(result.context, state.fr);
    for (size_t b = 0; b < window_size; b++) {
        mem.set_u8(window_vram + static_cast<uint32_t>(b), state.memory[b]);
    }
    fesetround(FE_TONEAREST);
    function(mem.rdram(), &result.context);
    fesetround(FE_TONEAREST);
    for (size_t b = 0; b < window_size; b++) {
        result.memory.push_back(mem.u8(window_vram + static_cast<uint32_t>(b)));
    }
    return result;
}

TEST_P(LiveDifferentialTest, CTextMatchesTheLiveCodeAndTheInterpreter) {
    const OpCase& op_case = GetParam();
    CaseMaker maker(op_case, seed_for(op_case) ^ 0xC0DEC0DEull);
    const std::vector<MipsInstr> callee = {
        {.op = R::daddiu, .rs = 22, .rt = 22, .imm = 0x100}, {.op = R::jr, .rs = 31}, {}};
    const size_t count = c_case_count();
    std::vector<Case> cases;
    std::vector<std::vector<MipsInstr>> functions = {callee};
    for (size_t n = 0; n < count; n++) {
        cases.push_back(maker.make(n));
        functions.push_back(cases.back().code);
    }
    std::string messages;
    const Recompiler::LiveGeneratorOutput live = translate_live(functions, {}, &messages);
    ASSERT_TRUE(live.good) << messages;
    const std::string text = translate_c(functions, messages);
    ASSERT_FALSE(text.empty()) << messages;
    const std::unique_ptr<CompiledC> compiled = compile_c(text, messages);
    ASSERT_NE(compiled, nullptr) << messages;

    for (size_t n = 0; n < count; n++) {
        const Case& c = cases[n];
        const MipsInstr& under_test = c.code[3];
        const std::string where = fmt::format("ZBC_LIVE_DIFF_SEED=0x{:X}, C case {}: {}\n{}", base_seed(), n,
                                              describe(under_test), describe_state(c.state, under_test));
        MipsState expected = c.state;
        fesetround(FE_TONEAREST);
        try {
            interpret(expected, {c.code, callee});
        } catch (const std::exception& error) {
            fesetround(FE_TONEAREST);
            FAIL() << where << "interpreter: " << error.what();
        }
        fesetround(FE_TONEAREST);

        recomp_func_t* c_function = compiled->function(fmt::format("live_test_{}", n + 1));
        ASSERT_NE(c_function, nullptr);
        const RunResult from_c = run_translated(mem, c_function, c.state);
        const RunResult from_live = run_translated(mem, live.functions.at(n + 1), c.state);

        const uint64_t* c_gprs = &from_c.context.r0;
        const uint64_t* live_gprs = &from_live.context.r0;
        for (int r = 0; r < 32; r++) {
            ASSERT_EQ(c_gprs[r], expected.gpr[r]) << where << "r" << r;
            ASSERT_EQ(c_gprs[r], live_gprs[r]) << where << "live r" << r;
        }
        const fpr* c_fprs = &from_c.context.f0;
        const fpr* live_fprs = &from_live.context.f0;
        for (int f = 0; f < 32; f++) {
            ASSERT_TRUE(same_fpr(under_test.op, expected.fpr[f], c_fprs[f].u64))
                << where << fmt::format("f{}: expected 0x{:016X}, got 0x{:016X}", f, expected.fpr[f], c_fprs[f].u64);
            ASSERT_TRUE(same_fpr(under_test.op, live_fprs[f].u64, c_fprs[f].u64))
                << where << fmt::format("f{}: live 0x{:016X}, C 0x{:016X}", f, live_fprs[f].u64, c_fprs[f].u64);
        }
        ASSERT_EQ(from_c.memory, expected.memory) << where;
        ASSERT_EQ(from_c.memory, from_live.memory) << where;
    }
}

INSTANTIATE_TEST_SUITE_P(TableInstructions, LiveDifferentialTest, ::testing::ValuesIn(op_cases),
                         [](const auto& info) { return op_name(info.param); });

} // namespace
} // namespace zbc::test
