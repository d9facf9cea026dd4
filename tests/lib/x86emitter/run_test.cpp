// Generated snippets run and compute what the instructions mean.
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "generated.h"

// Returns rsp as the callee sees it on entry: 8 below a 16-byte boundary when
// the caller kept the System V alignment.
extern "C" uint64_t x86emitter_test_stack_at_entry();
asm(".text\n"
    ".globl x86emitter_test_stack_at_entry\n"
    "x86emitter_test_stack_at_entry:\n"
    "    mov %rsp, %rax\n"
    "    ret\n");

namespace {

using namespace x86emitter;
using zbc::test::generate;

using Binary = int64_t(int64_t a, int64_t b);

struct BinaryCase {
    const char* rule;
    std::function<void(Emitter&)> body; // a in rdi, b in rsi, result in rax
    int64_t a;
    int64_t b;
    int64_t expected;
};

void emit_add32(Emitter& e) {
    e.mov(Width::w32, Reg::rax, Reg::rdi);
    e.alu(AluOp::add, Width::w32, Reg::rax, Reg::rsi);
    e.extend(Access::s32, Reg::rax, Reg::rax);
    e.return_from_function();
}

// Shifts rdi by the count in rsi through cl, then sign-extends the 32-bit
// result when the width is 32.
std::function<void(Emitter&)> shift_by_register(ShiftOp op, Width width) {
    return [=](Emitter& e) {
        e.mov(Width::w64, Reg::rax, Reg::rdi);
        e.mov(Width::w32, Reg::rcx, Reg::rsi);
        e.shift_by_cl(op, width, Reg::rax);
        if (width == Width::w32) {
            e.extend(Access::s32, Reg::rax, Reg::rax);
        }
        e.return_from_function();
    };
}

std::function<void(Emitter&)> shift_by_immediate(ShiftOp op, Width width, uint8_t count) {
    return [=](Emitter& e) {
        e.mov(Width::w64, Reg::rax, Reg::rdi);
        e.shift(op, width, Reg::rax, count);
        if (width == Width::w32) {
            e.extend(Access::s32, Reg::rax, Reg::rax);
        }
        e.return_from_function();
    };
}

std::function<void(Emitter&)> compare_and_set(Condition condition) {
    return [=](Emitter& e) {
        e.alu(AluOp::cmp, Width::w64, Reg::rdi, Reg::rsi);
        e.set_on_condition(condition, Reg::rax);
        e.return_from_function();
    };
}

std::function<void(Emitter&)> with_frame(std::function<void(Emitter&)> body) {
    return [=](Emitter& e) {
        e.enter_function({});
        body(e);
    };
}

TEST(GeneratedCode, IntegerOperationsComputeTheirResults) {
    const BinaryCase cases[] = {
        {"add32 wraps and sign-extends", emit_add32, 0x7FFFFFFF, 1, int64_t(0xFFFFFFFF80000000)},
        {"add32 ignores the upper halves", emit_add32, 0x1234500000001, 0x7700000002, 3},
        {"sub64 wraps", [](Emitter& e) {
             e.mov(Width::w64, Reg::rax, Reg::rdi);
             e.alu(AluOp::sub, Width::w64, Reg::rax, Reg::rsi);
             e.return_from_function();
         }, INT64_MIN, 1, INT64_MAX},
        {"nor is not of or", [](Emitter& e) {
             e.mov(Width::w64, Reg::rax, Reg::rdi);
             e.alu(AluOp::bit_or, Width::w64, Reg::rax, Reg::rsi);
             e.bitwise_not(Width::w64, Reg::rax);
             e.return_from_function();
         }, 0x0F0F, 0x00F0, ~int64_t{0x0FFF}},
        {"and, xor with registers r8-r15", [](Emitter& e) {
             e.mov(Width::w64, Reg::r10, Reg::rdi);
             e.alu(AluOp::bit_and, Width::w64, Reg::r10, Reg::rsi);
             e.mov(Width::w64, Reg::r9, 0x0F00);
             e.alu(AluOp::bit_xor, Width::w64, Reg::r10, Reg::r9);
             e.mov(Width::w64, Reg::rax, Reg::r10);
             e.return_from_function();
         }, 0xFFFF, 0x0FF0, 0x00F0},
        {"subtracting -2^31 adds the memory bias", [](Emitter& e) {
             e.mov(Width::w64, Reg::rax, Reg::rdi);
             e.alu(AluOp::sub, Width::w64, Reg::rax, -0x80000000LL);
             e.return_from_function();
         }, 0x1000, 0, 0x80001000},
        {"negate", [](Emitter& e) {
             e.mov(Width::w64, Reg::rax, Reg::rdi);
             e.negate(Width::w64, Reg::rax);
             e.return_from_function();
         }, 5, 0, -5},
        {"multiply truncates", [](Emitter& e) {
             e.mov(Width::w64, Reg::rax, Reg::rdi);
             e.multiply(Width::w32, Reg::rax, Reg::rsi);
             e.return_from_function();
         }, 0x10000, 0x10001, 0x10000},
        {"64-bit immediates load exactly", [](Emitter& e) {
             e.mov(Width::w64, Reg::rax, int64_t(0xFEDCBA9876543210));
             e.return_from_function();
         }, 0, 0, int64_t(0xFEDCBA9876543210)},
        {"sll32 of 0x40000000 by 1 sign-extends", shift_by_immediate(ShiftOp::shl, Width::w32, 1), 0x40000000, 0,
         int64_t(0xFFFFFFFF80000000)},
        {"sra32 of -2^31 by 4", shift_by_immediate(ShiftOp::sar, Width::w32, 4), INT32_MIN, 0, -134217728},
        {"srl32 of -2^31 by 1", shift_by_immediate(ShiftOp::shr, Width::w32, 1), INT32_MIN, 0, 0x40000000},
        {"sra64 by 63 fills with the sign", shift_by_immediate(ShiftOp::sar, Width::w64, 63), INT64_MIN, 0, -1},
        {"rotating by 32 exchanges the halves", shift_by_immediate(ShiftOp::ror, Width::w64, 32), 0x1122334455667788,
         0, 0x5566778811223344},
        {"rol64 by immediate", shift_by_immediate(ShiftOp::rol, Width::w64, 8), 0x1122334455667788, 0,
         0x2233445566778811},
        {"shl32 by register takes the count modulo 32", shift_by_register(ShiftOp::shl, Width::w32), 1, 33, 2},
        {"shr64 by register takes the count modulo 64", shift_by_register(ShiftOp::shr, Width::w64), -1, 65,
         INT64_MAX},
        {"sar64 by register", shift_by_register(ShiftOp::sar, Width::w64), -256, 4, -16},
        {"ror32 by register", shift_by_register(ShiftOp::ror, Width::w32), 0xF8, 4, int64_t(0xFFFFFFFF8000000F)},
        {"signed less of -1 and 1", compare_and_set(Condition::less), -1, 1, 1},
        {"unsigned below of -1 and 1", compare_and_set(Condition::below), -1, 1, 0},
        {"equal", compare_and_set(Condition::equal), 7, 7, 1},
        {"set clears the whole register", [](Emitter& e) {
             e.mov(Width::w64, Reg::rsi, -1);
             e.alu(AluOp::cmp, Width::w64, Reg::rdi, Reg::rdi);
             e.set_on_condition(Condition::equal, Reg::rsi);
             e.mov(Width::w64, Reg::rax, Reg::rsi);
             e.return_from_function();
         }, 3, 0, 1},
        {"conditional move picks the signed maximum", [](Emitter& e) {
             e.mov(Width::w64, Reg::rax, Reg::rdi);
             e.alu(AluOp::cmp, Width::w64, Reg::rdi, Reg::rsi);
             e.conditional_move(Condition::less, Width::w64, Reg::rax, Reg::rsi);
             e.return_from_function();
         }, -3, 2, 2},
        {"test with an immediate", [](Emitter& e) {
             e.test(Width::w64, Reg::rdi, 0x100);
             e.set_on_condition(Condition::not_equal, Reg::rax);
             e.return_from_function();
         }, 0x1100, 0, 1},
        {"compare with a sign-extended immediate", [](Emitter& e) {
             e.alu(AluOp::cmp, Width::w64, Reg::rdi, -2);
             e.set_on_condition(Condition::less, Reg::rax);
             e.return_from_function();
         }, -3, 0, 1},
    };
    for (const BinaryCase& c : cases) {
        auto generated = generate<Binary>(with_frame(c.body));
        ASSERT_NE(generated.function, nullptr) << c.rule;
        EXPECT_EQ(generated.function(c.a, c.b), c.expected) << c.rule;
    }
}

using WideMultiply = uint64_t(uint64_t a, uint64_t b, uint64_t* high);

TEST(GeneratedCode, WideMultipliesGiveTheFullProduct) {
    struct Case {
        bool is_signed;
        Width width;
        uint64_t a, b;
    };
    const Case cases[] = {
        {false, Width::w64, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF},
        {true, Width::w64, 0xFFFFFFFFFFFFFFFF, 2},
        {true, Width::w64, 0x8000000000000000, 0x8000000000000000},
        {false, Width::w64, 0x123456789ABCDEF0, 0x0FEDCBA987654321},
        {true, Width::w32, 0xFFFFFFFF, 2},
        {false, Width::w32, 0xFFFFFFFF, 2},
    };
    for (const Case& c : cases) {
        auto generated = generate<WideMultiply>([&](Emitter& e) {
            e.enter_function({});
            e.mov(Width::w64, Reg::r8, Reg::rdx); // the product's high half lands in rdx
            e.mov(Width::w64, Reg::rax, Reg::rdi);
            e.multiply_wide(c.is_signed, c.width, Reg::rsi);
            e.store(c.width == Width::w64 ? StoreSize::b64 : StoreSize::b32, Mem(Reg::r8), Reg::rdx);
            e.return_from_function();
        });
        uint64_t high = 0;
        uint64_t low = generated.function(c.a, c.b, &high);
        if (c.width == Width::w64) {
            unsigned __int128 expected =
                c.is_signed ? static_cast<unsigned __int128>(static_cast<__int128>(static_cast<int64_t>(c.a)) *
                                                             static_cast<int64_t>(c.b))
                            : static_cast<unsigned __int128>(c.a) * c.b;
            EXPECT_EQ(low, static_cast<uint64_t>(expected)) << c.a << " * " << c.b;
            EXPECT_EQ(high, static_cast<uint64_t>(expected >> 64)) << c.a << " * " << c.b;
        } else {
            uint64_t expected = c.is_signed ? static_cast<uint64_t>(int64_t{static_cast<int32_t>(c.a)} *
                                                                    static_cast<int32_t>(c.b))
                                            : c.a * c.b;
            EXPECT_EQ(low, expected & 0xFFFFFFFF);
            EXPECT_EQ(high, expected >> 32);
        }
    }
}

using Divide = int64_t(int64_t dividend, int64_t divisor, int64_t* remainder);

TEST(GeneratedCode, DividesGiveQuotientAndRemainder) {
    struct Case {
        bool is_signed;
        Width width;
        int64_t dividend, divisor, quotient, remainder;
    };
    const Case cases[] = {
        {true, Width::w64, -7, 2, -3, -1},
        {false, Width::w64, -1, 16, 0x0FFFFFFFFFFFFFFF, 15},
        {true, Width::w32, -7, 2, 0xFFFFFFFD, 0xFFFFFFFF},
        {false, Width::w32, 0xFFFFFFFF, 0x10, 0x0FFFFFFF, 15},
    };
    for (const Case& c : cases) {
        auto generated = generate<Divide>([&](Emitter& e) {
            e.enter_function({});
            e.mov(Width::w64, Reg::r8, Reg::rdx);
            e.mov(Width::w64, Reg::rax, Reg::rdi);
            if (c.is_signed) {
                e.sign_extend_rax_into_rdx(c.width);
            } else {
                e.alu(AluOp::bit_xor, Width::w32, Reg::rdx, Reg::rdx);
            }
            e.divide(c.is_signed, c.width, Reg::rsi);
            e.store(StoreSize::b64, Mem(Reg::r8), Reg::rdx);
            e.return_from_function();
        });
        int64_t remainder = 0;
        EXPECT_EQ(generated.function(c.dividend, c.divisor, &remainder), c.quotient) << c.dividend << " / " << c.divisor;
        EXPECT_EQ(remainder, c.remainder) << c.dividend << " % " << c.divisor;
    }
}

using Load = int64_t(const uint8_t* base, int64_t index);

TEST(GeneratedCode, LoadsWidenByTheirAccess) {
    // Every byte has its top bit set, so sign and zero extension differ.
    alignas(8) uint8_t memory[64];
    for (size_t i = 0; i < sizeof memory; ++i) {
        memory[i] = static_cast<uint8_t>(0x80 + i);
    }
    // base + index * 4 + 8 with index 3: offset 20.
    const uint8_t* at = memory + 20;
    auto read = [&](auto value) {
        std::memcpy(&value, at, sizeof value);
        return value;
    };
    const std::pair<Access, int64_t> cases[] = {
        {Access::u8, read(uint8_t{})},   {Access::s8, read(int8_t{})},   {Access::u16, read(uint16_t{})},
        {Access::s16, read(int16_t{})},  {Access::u32, read(uint32_t{})}, {Access::s32, read(int32_t{})},
        {Access::u64, read(int64_t{})},
    };
    for (const auto& access_expected_entry : cases) {
        const auto access = std::get<0>(access_expected_entry);
        const auto expected = std::get<1>(access_expected_entry);
        // rbp and r12 take the encodings with special rules.
        auto generated = generate<Load>([access](Emitter& e) {
            e.enter_function({Reg::rbp, Reg::r12});
            e.mov(Width::w64, Reg::rbp, Reg::rdi);
            e.mov(Width::w64, Reg::r12, Reg::rsi);
            e.mov(Width::w64, Reg::rax, -1); // a load must replace every bit
            e.load(access, Reg::rax, Mem(Reg::rbp, Reg::r12, Scale::x4, 8));
            e.return_from_function();
        });
        EXPECT_EQ(generated.function(memory, 3), expected) << static_cast<int>(access);
    }
}

using Store = void(uint8_t* base, int64_t index, int64_t value);

TEST(GeneratedCode, StoresWriteExactlyTheirSize) {
    for (const auto& size_bytes_entry : {std::pair{StoreSize::b8, 1}, std::pair{StoreSize::b16, 2}, std::pair{StoreSize::b32, 4},
                               std::pair{StoreSize::b64, 8}}) {
        const auto size = std::get<0>(size_bytes_entry);
        const auto bytes = std::get<1>(size_bytes_entry);
        // The value sits in rsi's byte register when stored as a byte, which
        // needs a REX prefix to be sil rather than dh.
        auto generated = generate<Store>([size](Emitter& e) {
            e.enter_function({Reg::r13});
            e.mov(Width::w64, Reg::r13, Reg::rdi);
            e.mov(Width::w64, Reg::rax, Reg::rsi);
            e.mov(Width::w64, Reg::rsi, Reg::rdx);
            e.store(size, Mem(Reg::r13, Reg::rax, Scale::x8, -8), Reg::rsi);
            e.return_from_function();
        });
        uint8_t memory[32] = {};
        generated.function(memory, 2, 0x0807060504030201);
        for (int i = 0; i < 32; ++i) {
            uint8_t expected = (i >= 8 && i < 8 + bytes) ? static_cast<uint8_t>(i - 7) : 0;
            EXPECT_EQ(memory[i], expected) << "store of " << bytes << " bytes, byte " << i;
        }
    }
}

using DoubleBinary = double(double a, double b);
using FloatBinary = float(float a, float b);

TEST(GeneratedCode, ScalarFloatArithmetic) {
    const std::pair<FloatOp, double (*)(double, double)> ops[] = {
        {FloatOp::add, [](double a, double b) { return a + b; }},
        {FloatOp::sub, [](double a, double b) { return a - b; }},
        {FloatOp::mul, [](double a, double b) { return a * b; }},
        {FloatOp::div, [](double a, double b) { return a / b; }},
        {FloatOp::sqrt, [](double, double b) { return std::sqrt(b); }},
    };
    for (const auto& op_reference_entry : ops) {
        const auto op = std::get<0>(op_reference_entry);
        const auto reference = std::get<1>(op_reference_entry);
        auto as_double = generate<DoubleBinary>([op](Emitter& e) {
            e.enter_function({});
            e.float_op(op, FloatSize::f64, Xmm::xmm0, Xmm::xmm1);
            e.return_from_function();
        });
        EXPECT_EQ(as_double.function(7.5, 2.25), reference(7.5, 2.25));
        // Through the upper registers and memory.
        auto as_float = generate<FloatBinary>([op](Emitter& e) {
            e.enter_function({});
            e.float_move(FloatSize::f32, Xmm::xmm9, Xmm::xmm0);
            e.float_store(FloatSize::f32, Mem(Reg::rsp, -16), Xmm::xmm1);
            e.float_op(op, FloatSize::f32, Xmm::xmm9, Mem(Reg::rsp, -16));
            e.float_move(FloatSize::f32, Xmm::xmm0, Xmm::xmm9);
            e.return_from_function();
        });
        EXPECT_EQ(as_float.function(7.5f, 2.25f), static_cast<float>(reference(7.5, 2.25)));
    }
}

TEST(GeneratedCode, FloatNegateAndAbsoluteThroughSignMasks) {
    auto negate = generate<double(double)>([](Emitter& e) {
        e.enter_function({});
        e.mov(Width::w64, Reg::rax, INT64_MIN);
        e.move_to_float(Width::w64, Xmm::xmm1, Reg::rax);
        e.float_bitwise(FloatBitOp::bit_xor, Xmm::xmm0, Xmm::xmm1);
        e.return_from_function();
    });
    EXPECT_EQ(negate.function(1.5), -1.5);
    auto absolute = generate<float(float)>([](Emitter& e) {
        e.enter_function({});
        e.mov(Width::w32, Reg::rax, 0x7FFFFFFF);
        e.move_to_float(Width::w32, Xmm::xmm14, Reg::rax);
        e.float_bitwise(FloatBitOp::bit_and, Xmm::xmm0, Xmm::xmm14);
        e.return_from_function();
    });
    EXPECT_EQ(absolute.function(-2.5f), 2.5f);
}

TEST(GeneratedCode, FloatConversionsAndRawMoves) {
    auto int_to_double = generate<double(int64_t)>([](Emitter& e) {
        e.enter_function({});
        e.int_to_float(FloatSize::f64, Width::w64, Xmm::xmm0, Reg::rdi);
        e.return_from_function();
    });
    EXPECT_EQ(int_to_double.function(-(int64_t{1} << 40)), -1099511627776.0);

    auto int32_to_float = generate<float(int64_t)>([](Emitter& e) {
        e.enter_function({});
        e.int_to_float(FloatSize::f32, Width::w32, Xmm::xmm0, Reg::rdi); // only the low 32 bits count
        e.return_from_function();
    });
    EXPECT_EQ(int32_to_float.function(0x1FFFFFFFE), -2.0f);

    auto truncate_to_int32 = generate<int64_t(double)>([](Emitter& e) {
        e.enter_function({});
        e.float_to_int_truncate(Width::w32, FloatSize::f64, Reg::rax, Xmm::xmm0);
        e.extend(Access::s32, Reg::rax, Reg::rax);
        e.return_from_function();
    });
    EXPECT_EQ(truncate_to_int32.function(-2.7), -2);
    EXPECT_EQ(truncate_to_int32.function(2.7), 2);

    auto truncate_float_to_int64 = generate<int64_t(float)>([](Emitter& e) {
        e.enter_function({});
        e.float_to_int_truncate(Width::w64, FloatSize::f32, Reg::r9, Xmm::xmm0);
        e.mov(Width::w64, Reg::rax, Reg::r9);
        e.return_from_function();
    });
    EXPECT_EQ(truncate_float_to_int64.function(-3.0e12f), static_cast<int64_t>(-3.0e12f));

    auto float_to_double = generate<double(float)>([](Emitter& e) {
        e.enter_function({});
        e.float_convert(FloatSize::f64, Xmm::xmm0, Xmm::xmm0);
        e.return_from_function();
    });
    EXPECT_EQ(float_to_double.function(0.1f), static_cast<double>(0.1f));

    auto double_to_float = generate<float(double)>([](Emitter& e) {
        e.enter_function({});
        e.float_convert(FloatSize::f32, Xmm::xmm0, Xmm::xmm0);
        e.return_from_function();
    });
    EXPECT_EQ(double_to_float.function(0.1), 0.1f);

    // The raw bits of a float, moved to an integer register and back.
    auto float_bits = generate<uint64_t(float)>([](Emitter& e) {
        e.enter_function({});
        e.move_from_float(Width::w32, Reg::rax, Xmm::xmm0);
        e.return_from_function();
    });
    EXPECT_EQ(float_bits.function(1.0f), 0x3F800000u);
    auto double_from_bits = generate<double(uint64_t)>([](Emitter& e) {
        e.enter_function({});
        e.move_to_float(Width::w64, Xmm::xmm7, Reg::rdi);
        e.float_move(FloatSize::f64, Xmm::xmm0, Xmm::xmm7);
        e.return_from_function();
    });
    EXPECT_EQ(double_from_bits.function(0x4000000000000000), 2.0);
}

TEST(GeneratedCode, FloatComparesSetFlagsLikeUnsignedCompares) {
    // a == b only when ordered: equal and not parity.
    auto equal = generate<int64_t(double, double)>([](Emitter& e) {
        e.enter_function({});
        e.float_compare(FloatSize::f64, Xmm::xmm0, Xmm::xmm1);
        e.set_on_condition(Condition::equal, Reg::rax);
        e.set_on_condition(Condition::not_parity, Reg::rcx);
        e.alu(AluOp::bit_and, Width::w32, Reg::rax, Reg::rcx);
        e.return_from_function();
    });
    EXPECT_EQ(equal.function(1.0, 1.0), 1);
    EXPECT_EQ(equal.function(1.0, 2.0), 0);
    EXPECT_EQ(equal.function(NAN, NAN), 0);
    auto less = generate<int64_t(float, float)>([](Emitter& e) {
        e.enter_function({});
        e.float_compare(FloatSize::f32, Xmm::xmm1, Xmm::xmm0); // b > a
        e.set_on_condition(Condition::above, Reg::rax);
        e.return_from_function();
    });
    EXPECT_EQ(less.function(-1.0f, 1.0f), 1);
    EXPECT_EQ(less.function(1.0f, 1.0f), 0);
    EXPECT_EQ(less.function(NAN, 1.0f), 0);
}

TEST(GeneratedCode, ForwardAndBackwardLabelsMakeALoop) {
    // Sums 1..n: the exit is a forward jump, the loop a backward one.
    auto sum = generate<int64_t(int64_t)>([](Emitter& e) {
        e.enter_function({});
        Label loop = e.new_label();
        Label done = e.new_label();
        e.mov(Width::w64, Reg::rax, 0);
        e.place(loop);
        e.test(Width::w64, Reg::rdi, Reg::rdi);
        e.jump_if(Condition::equal, done);
        e.alu(AluOp::add, Width::w64, Reg::rax, Reg::rdi);
        e.alu(AluOp::sub, Width::w64, Reg::rdi, 1);
        e.jump(loop);
        e.place(done);
        e.return_from_function();
    });
    EXPECT_EQ(sum.function(0), 0);
    EXPECT_EQ(sum.function(100), 5050);
}

TEST(GeneratedCode, ConditionalJumpsFollowTheComparison) {
    struct Case {
        Condition condition;
        bool (*holds)(int64_t, int64_t);
    };
    const Case cases[] = {
        {Condition::equal, [](int64_t a, int64_t b) { return a == b; }},
        {Condition::not_equal, [](int64_t a, int64_t b) { return a != b; }},
        {Condition::less, [](int64_t a, int64_t b) { return a < b; }},
        {Condition::greater_equal, [](int64_t a, int64_t b) { return a >= b; }},
        {Condition::less_equal, [](int64_t a, int64_t b) { return a <= b; }},
        {Condition::greater, [](int64_t a, int64_t b) { return a > b; }},
        {Condition::below, [](int64_t a, int64_t b) { return uint64_t(a) < uint64_t(b); }},
        {Condition::above_equal, [](int64_t a, int64_t b) { return uint64_t(a) >= uint64_t(b); }},
        {Condition::below_equal, [](int64_t a, int64_t b) { return uint64_t(a) <= uint64_t(b); }},
        {Condition::above, [](int64_t a, int64_t b) { return uint64_t(a) > uint64_t(b); }},
    };
    const std::pair<int64_t, int64_t> operands[] = {{1, 2}, {2, 1}, {3, 3}, {-1, 1}, {1, -1}, {INT64_MIN, INT64_MAX}};
    for (const Case& c : cases) {
        // Taken and not taken, with the opposite condition built alongside.
        for (Condition condition : {c.condition, opposite(c.condition)}) {
            auto branch = generate<Binary>([condition](Emitter& e) {
                e.enter_function({});
                Label taken = e.new_label();
                e.alu(AluOp::cmp, Width::w64, Reg::rdi, Reg::rsi);
                e.jump_if(condition, taken);
                e.mov(Width::w64, Reg::rax, 0);
                e.return_from_function();
                e.place(taken);
                e.mov(Width::w64, Reg::rax, 1);
                e.return_from_function();
            });
            for (const auto& a_b_entry : operands) {
                const auto a = std::get<0>(a_b_entry);
                const auto b = std::get<1>(a_b_entry);
                bool expected = condition == c.condition ? c.holds(a, b) : !c.holds(a, b);
                EXPECT_EQ(branch.function(a, b), expected ? 1 : 0)
                    << "condition " << static_cast<int>(condition) << " with " << a << ", " << b;
            }
        }
    }
}

TEST(GeneratedCode, JumpTableDispatchesThroughSlotsFilledAfterMapping) {
    // The live generator's switch: a bounds check, then an indirect jump
    // through a table of code addresses known only once the code is mapped.
    std::vector<uint64_t> table(3, 0);
    Emitter e;
    Label entry = e.new_label();
    Label out_of_range = e.new_label();
    Label cases[3] = {e.new_label(), e.new_label(), e.new_label()};
    e.place(entry);
    e.enter_function({});
    e.alu(AluOp::cmp, Width::w64, Reg::rdi, 3);
    e.jump_if(Condition::above_equal, out_of_range);
    e.mov(Width::w64, Reg::rax, reinterpret_cast<int64_t>(table.data()));
    e.jump(Mem(Reg::rax, Reg::rdi, Scale::x8));
    for (int i = 2; i >= 0; --i) {
        e.place(cases[i]);
        e.mov(Width::w64, Reg::rax, (i + 1) * 10);
        e.return_from_function();
    }
    e.place(out_of_range);
    e.mov(Width::w64, Reg::rax, -1);
    e.return_from_function();
    auto code = e.finalize();
    ASSERT_NE(code, nullptr);
    for (int i = 0; i < 3; ++i) {
        table[i] = reinterpret_cast<uint64_t>(code->label_address(cases[i]));
    }
    auto* dispatch = code->function_at<int64_t(int64_t)>(entry);
    EXPECT_EQ(dispatch(0), 10);
    EXPECT_EQ(dispatch(1), 20);
    EXPECT_EQ(dispatch(2), 30);
    EXPECT_EQ(dispatch(3), -1);
    EXPECT_EQ(dispatch(-1), -1); // unsigned bounds check
}

int64_t combine_three(int64_t a, int64_t b, int64_t c) { return a * 100 + b * 10 + c; }
double scale_by_two_and_half(double x) { return x * 2.5; }

TEST(GeneratedCode, CallsHostFunctionWithThreeIntegerArguments) {
    // rbx must survive the call and come back to our caller unchanged.
    auto call = generate<int64_t(int64_t, int64_t, int64_t)>([](Emitter& e) {
        e.enter_function({Reg::rbx});
        e.mov(Width::w64, Reg::rbx, 7000);
        e.call_absolute(reinterpret_cast<const void*>(&combine_three));
        e.alu(AluOp::add, Width::w64, Reg::rax, Reg::rbx);
        e.return_from_function();
    });
    EXPECT_EQ(call.function(1, 2, 3), 7123);
}

TEST(GeneratedCode, CallsHostFunctionWithAFloatArgument) {
    auto call = generate<int64_t(int64_t)>([](Emitter& e) {
        e.enter_function({Reg::r12, Reg::r13, Reg::r14});
        e.int_to_float(FloatSize::f64, Width::w64, Xmm::xmm0, Reg::rdi);
        e.call_absolute(reinterpret_cast<const void*>(&scale_by_two_and_half));
        e.float_to_int_truncate(Width::w64, FloatSize::f64, Reg::rax, Xmm::xmm0);
        e.return_from_function();
    });
    EXPECT_EQ(call.function(4), 10);
}

TEST(GeneratedCode, FramesKeepCallsSixteenByteAligned) {
    for (size_t saved : {0u, 1u, 2u, 5u, 6u}) {
        const Reg all[] = {Reg::rbx, Reg::rbp, Reg::r12, Reg::r13, Reg::r14, Reg::r15};
        auto probe = generate<uint64_t()>([&](Emitter& e) {
            switch (saved) {
            case 0: e.enter_function({}); break;
            case 1: e.enter_function({all[0]}); break;
            case 2: e.enter_function({all[0], all[1]}); break;
            case 5: e.enter_function({all[0], all[1], all[2], all[3], all[4]}); break;
            default: e.enter_function({all[0], all[1], all[2], all[3], all[4], all[5]}); break;
            }
            e.call_absolute(reinterpret_cast<const void*>(&x86emitter_test_stack_at_entry));
            e.return_from_function();
        });
        EXPECT_EQ(probe.function() % 16, 8u) << saved << " saved registers";
    }
}

TEST(GeneratedCode, CallsToLabelsAndThroughRegisters) {
    // One block, three functions: the entry calls a helper placed later, and
    // the helper calls one placed earlier and a host function through a register.
    Emitter e;
    Label twice = e.new_label();
    Label entry = e.new_label();
    Label helper = e.new_label();
    e.place(twice);
    e.enter_function({});
    e.lea(Reg::rax, Mem(Reg::rdi, Reg::rdi, Scale::x1));
    e.return_from_function();
    e.place(entry);
    e.enter_function({Reg::rbx});
    e.call(helper);
    e.alu(AluOp::add, Width::w64, Reg::rax, 1);
    e.return_from_function();
    e.place(helper);
    e.enter_function({Reg::rbx});
    e.call(twice);                         // rdi * 2
    e.mov(Width::w64, Reg::rdi, Reg::rax); // then combine_three(2x, 0, 5)
    e.mov(Width::w64, Reg::rsi, 0);
    e.mov(Width::w64, Reg::rdx, 5);
    e.mov(Width::w64, Reg::rbx, reinterpret_cast<int64_t>(&combine_three));
    e.call(Reg::rbx);
    e.return_from_function();
    auto code = e.finalize();
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->function_at<int64_t(int64_t)>(entry)(3), 606);
}

int64_t trampoline_target(void* rdram, void* context, uint64_t value) {
    return reinterpret_cast<int64_t>(rdram) + reinterpret_cast<int64_t>(context) * 10 + static_cast<int64_t>(value);
}

TEST(GeneratedCode, TailCallingTrampolineAddsAThirdArgument) {
    // A function (rdram, context) that calls target (rdram, context, value)
    // and whose return is the target's own.
    auto trampoline = generate<int64_t(void*, void*)>([](Emitter& e) {
        e.enter_function({});
        e.mov(Width::w64, Reg::rdx, 0x500);
        e.tail_call_absolute(reinterpret_cast<const void*>(&trampoline_target));
    });
    EXPECT_EQ(trampoline.function(reinterpret_cast<void*>(1), reinterpret_cast<void*>(2)), 0x500 + 21);
}

TEST(GeneratedCode, TailCallThroughASavedRegisterLeavesWithTheCallersStack) {
    // The target sits in r13, which the frame restores before the jump.
    auto jump_out = generate<uint64_t()>([](Emitter& e) {
        e.enter_function({Reg::rbx, Reg::r12, Reg::r13});
        e.mov(Width::w64, Reg::r13, reinterpret_cast<int64_t>(&x86emitter_test_stack_at_entry));
        e.tail_call(Reg::r13);
    });
    // The probe sees the stack exactly as our caller left it for us.
    EXPECT_EQ(jump_out.function() % 16, 8u);
}

TEST(GeneratedCode, TailCallsRestoreTheCalleeSavedRegisters) {
    // outer keeps 40 in rbx across a call to inner, which clobbers rbx and rbp
    // and leaves by a tail call to target.
    Emitter e;
    Label outer = e.new_label();
    Label inner = e.new_label();
    Label target = e.new_label();
    e.place(outer);
    e.enter_function({Reg::rbx});
    e.mov(Width::w64, Reg::rbx, 40);
    e.call(inner);
    e.alu(AluOp::add, Width::w64, Reg::rax, Reg::rbx);
    e.return_from_function();
    e.place(inner);
    e.enter_function({Reg::rbx, Reg::rbp});
    e.mov(Width::w64, Reg::rbx, 1000);
    e.mov(Width::w64, Reg::rbp, 1000);
    e.tail_call(target);
    e.place(target);
    e.enter_function({});
    e.mov(Width::w64, Reg::rax, 2);
    e.return_from_function();
    auto code = e.finalize();
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->function_at<int64_t()>(outer)(), 42);
}

} // namespace
