// The live generator's data operations at their edges: each case is a short
// MIPS function translated live and run on a register context over the real
// guest memory reservation, then read back field by field. hi and lo are
// read through mfhi r26 and mflo r27, which every case ends with.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "guest_memory_fixture.h"
#include "live_runner.h"
#include "recompiler/live_generator.h"

namespace zbc::test {
namespace {

using R = MipsOp;
using namespace Recompiler;

constexpr uint32_t data_vram = 0x80200000;

uint32_t single_bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

class LiveOperationsTest : public GuestTest {
protected:
    ~LiveOperationsTest() override { fesetround(FE_TONEAREST); }

    // Runs `code` (followed by mfhi r26, mflo r27 and the return) on
    // `context`, which it updates.
    void run(std::vector<MipsInstr> code, recomp_context& context) {
        code.push_back({.op = R::mfhi, .rd = 26});
        code.push_back({.op = R::mflo, .rd = 27});
        code.push_back({.op = R::jr, .rs = 31});
        code.push_back({});
        std::string messages;
        const LiveGeneratorOutput output = translate_live({code}, {}, &messages);
        ASSERT_TRUE(output.good) << messages;
        output.functions[0](rdram(), &context);
        fesetround(FE_TONEAREST);
    }

    static recomp_context fresh_context(bool fr = false) {
        recomp_context context{};
        set_fr_mode(context, fr);
        return context;
    }

    // The host byte at guest address vram, as the image holds it.
    uint8_t& host_byte(uint32_t vram) { return recomp::guest_host_address(rdram(), vram)[0]; }
};

uint64_t& gpr_field(recomp_context& context, int n) { return (&context.r0)[n]; }

// --- Integer operations and hi/lo: registers in, registers out ----------------

struct RegisterCase {
    const char* name;
    std::vector<MipsInstr> code;
    std::vector<std::pair<int, uint64_t>> inputs;
    std::vector<std::pair<int, uint64_t>> expected; // r26 is hi, r27 lo
};

const RegisterCase register_cases[] = {
    // No store to r0's field at all: the value planted there stays.
    {"AdduToRegisterZeroWritesNothing", {{.op = R::addu, .rs = 1, .rt = 2, .rd = 0}}, {{0, 0xDEAD}, {1, 5}, {2, 6}},
     {{0, 0xDEAD}}},
    {"AddiuWrapsIn32Bits", {{.op = R::addiu, .rs = 1, .rt = 2, .imm = 1}}, {{1, 0x7FFFFFFF}},
     {{2, 0xFFFFFFFF80000000ull}}},
    {"SraOfTheMinimumByFour", {{.op = R::sra, .rt = 1, .rd = 2, .sa = 4}}, {{1, sext32(0x80000000)}},
     {{2, static_cast<uint64_t>(-134217728)}}},
    {"SraShiftsTheWholeImproperlyExtendedValue", {{.op = R::sra, .rt = 1, .rd = 2, .sa = 1}}, {{1, 0x80000000}},
     {{2, 0x40000000}}},
    {"SrlOfTheMinimumByOne", {{.op = R::srl, .rt = 1, .rd = 2, .sa = 1}}, {{1, sext32(0x80000000)}},
     {{2, 0x40000000}}},
    {"SllIntoTheSignBit", {{.op = R::sll, .rt = 1, .rd = 2, .sa = 1}}, {{1, 0x40000000}},
     {{2, 0xFFFFFFFF80000000ull}}},
    {"SravReadsRtAsSigned64Bits", {{.op = R::srav, .rs = 3, .rt = 1, .rd = 2}}, {{1, 0x180000000ull}, {3, 4}},
     {{2, 0x18000000}}},
    {"SltSignedSltuUnsigned",
     {{.op = R::slt, .rs = 1, .rt = 3, .rd = 2}, {.op = R::sltu, .rs = 1, .rt = 3, .rd = 4}},
     {{1, ~uint64_t{0}}, {3, 1}},
     {{2, 1}, {4, 0}}},
    {"DivByZeroOfPositive", {{.op = R::div, .rs = 1, .rt = 3}}, {{1, 5}, {3, 0}}, {{27, ~uint64_t{0}}, {26, 5}}},
    {"DivByZeroOfNegative", {{.op = R::div, .rs = 1, .rt = 3}}, {{1, sext32(-5)}, {3, 0}},
     {{27, 1}, {26, sext32(-5)}}},
    {"DivByRegisterZero", {{.op = R::div, .rs = 1, .rt = 0}}, {{0, 9}, {1, 7}}, {{27, ~uint64_t{0}}, {26, 7}}},
    {"DivuByZero", {{.op = R::divu, .rs = 1, .rt = 3}}, {{1, 5}, {3, 0}}, {{27, ~uint64_t{0}}, {26, 5}}},
    {"DivuByZeroSignExtendsHi", {{.op = R::divu, .rs = 1, .rt = 3}}, {{1, 0x80000000}, {3, 0}},
     {{27, ~uint64_t{0}}, {26, 0xFFFFFFFF80000000ull}}},
    {"DivOfTheMinimumByMinusOne", {{.op = R::div, .rs = 1, .rt = 3}},
     {{1, sext32(0x80000000)}, {3, ~uint64_t{0}}},
     {{27, 0xFFFFFFFF80000000ull}, {26, 0}}},
    {"DdivOfTheMinimumByMinusOne", {{.op = R::ddiv, .rs = 1, .rt = 3}},
     {{1, 0x8000000000000000ull}, {3, ~uint64_t{0}}},
     {{27, 0x8000000000000000ull}, {26, 0}}},
    {"DdivByZero", {{.op = R::ddiv, .rs = 1, .rt = 3}}, {{1, static_cast<uint64_t>(-7)}, {3, 0}},
     {{27, 1}, {26, static_cast<uint64_t>(-7)}}},
    {"DdivuByZero", {{.op = R::ddivu, .rs = 1, .rt = 3}}, {{1, 0x8000000000000007ull}, {3, 0}},
     {{27, ~uint64_t{0}}, {26, 0x8000000000000007ull}}},
    {"DivRoundsTowardZero", {{.op = R::div, .rs = 1, .rt = 3}}, {{1, sext32(-7)}, {3, 2}},
     {{27, sext32(-3)}, {26, sext32(-1)}}},
    {"MultOfMinusOneByTwo", {{.op = R::mult, .rs = 1, .rt = 3}}, {{1, 0xFFFFFFFF}, {3, 2}},
     {{27, static_cast<uint64_t>(-2)}, {26, ~uint64_t{0}}}},
    {"MultuOfAllOnesByTwo", {{.op = R::multu, .rs = 1, .rt = 3}}, {{1, 0xFFFFFFFF}, {3, 2}},
     {{27, static_cast<uint64_t>(-2)}, {26, 1}}},
    {"DmultuKeepsTheHigh64Bits", {{.op = R::dmultu, .rs = 1, .rt = 3}}, {{1, ~uint64_t{0}}, {3, ~uint64_t{0}}},
     {{27, 1}, {26, 0xFFFFFFFFFFFFFFFEull}}},
    {"DmultIsSigned", {{.op = R::dmult, .rs = 1, .rt = 3}}, {{1, ~uint64_t{0}}, {3, ~uint64_t{0}}},
     {{27, 1}, {26, 0}}},
    {"MthiAndMtloReachMfhiAndMflo", {{.op = R::mthi, .rs = 1}, {.op = R::mtlo, .rs = 3}},
     {{1, 0x1122334455667788ull}, {3, 0x99}},
     {{26, 0x1122334455667788ull}, {27, 0x99}}},
};

class LiveRegisterCaseTest : public LiveOperationsTest, public ::testing::WithParamInterface<RegisterCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, LiveRegisterCaseTest, ::testing::ValuesIn(register_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(LiveRegisterCaseTest, GivesTheDefinedResult) {
    recomp_context context = fresh_context();
    for (const auto& [reg, value] : GetParam().inputs) {
        gpr_field(context, reg) = value;
    }
    run(GetParam().code, context);
    for (const auto& [reg, value] : GetParam().expected) {
        EXPECT_EQ(gpr_field(context, reg), value) << "r" << reg;
    }
}

// --- FPU registers and the rounding mode ------------------------------------

TEST_F(LiveOperationsTest, Mfc1ReadsTheLowWordSignedAndDmfc1TheWholeCell) {
    recomp_context context = fresh_context();
    context.f2.u64 = 0x1234567880000001ull;
    run({{.op = R::mfc1, .rt = 2, .rd = 2}, {.op = R::dmfc1, .rt = 3, .rd = 2}}, context);
    EXPECT_EQ(context.r2, 0xFFFFFFFF80000001ull);
    EXPECT_EQ(context.r3, 0x1234567880000001ull);
}

TEST_F(LiveOperationsTest, Mtc1ToAnOddRegisterWritesThroughTheFrView) {
    // FR clear: f5's word is the high half of cell 4.
    recomp_context paired = fresh_context(false);
    paired.r2 = 0xAAAAAAAA11223344ull;
    paired.f4.u64 = 0x5555555566666666ull;
    paired.f5.u64 = 0x7777777788888888ull;
    run({{.op = R::mtc1, .rt = 2, .rd = 5}}, paired);
    EXPECT_EQ(paired.f4.u64, 0x1122334466666666ull);
    EXPECT_EQ(paired.f5.u64, 0x7777777788888888ull);

    // FR set: f5's word is the low half of its own cell.
    recomp_context full = fresh_context(true);
    full.r2 = 0xAAAAAAAA11223344ull;
    full.f4.u64 = 0x5555555566666666ull;
    full.f5.u64 = 0x7777777788888888ull;
    run({{.op = R::mtc1, .rt = 2, .rd = 5}}, full);
    EXPECT_EQ(full.f4.u64, 0x5555555566666666ull);
    EXPECT_EQ(full.f5.u64, 0x7777777711223344ull);
}

TEST_F(LiveOperationsTest, Lwc1ToAnEvenRegisterLeavesTheUpperHalf) {
    mem.set_u32(data_vram, 0xCAFEF00D);
    recomp_context context = fresh_context();
    context.r4 = sext32(data_vram);
    context.f6.u64 = 0x0123456789ABCDEFull;
    run({{.op = R::lwc1, .rs = 4, .rt = 6}}, context);
    EXPECT_EQ(context.f6.u64, 0x01234567CAFEF00Dull);
}

TEST_F(LiveOperationsTest, SingleOperationsKeepTheUpperHalfOfTheCell) {
    recomp_context context = fresh_context();
    context.f2.u64 = 0x11111111'00000000ull | single_bits(1.5f);
    context.f4.u64 = 0x22222222'00000000ull | single_bits(2.25f);
    context.f6.u64 = 0x33333333'00000000ull;
    run({{.op = R::add_s, .rt = 4, .rd = 2, .sa = 6}}, context);
    EXPECT_EQ(context.f6.u64, 0x33333333'00000000ull | single_bits(3.75f));
}

// With FR clear f1 is the upper half of f0's cell: mov.s replaces f0 alone,
// mov.d the pair, as the processor does.
TEST_F(LiveOperationsTest, MovSMovesTheSingleAndMovDTheWholeCell) {
    const struct {
        MipsOp op;
        uint32_t f0, f1;
    } cases[] = {{R::mov_s, 0x33333333, 0x22222222}, {R::mov_d, 0x33333333, 0x44444444}};
    for (const auto& c : cases) {
        const MipsInstr move{.op = c.op, .rd = 2, .sa = 0}; // f0 = f2
        SCOPED_TRACE(describe(move));
        recomp_context context = fresh_context(false);
        context.f0.u64 = 0x22222222'11111111ull;
        context.f2.u64 = 0x44444444'33333333ull;
        run({move, {.op = R::mfc1, .rt = 4, .rd = 0}, {.op = R::mfc1, .rt = 5, .rd = 1}}, context);
        EXPECT_EQ(static_cast<uint32_t>(context.r4), c.f0);
        EXPECT_EQ(static_cast<uint32_t>(context.r5), c.f1);
        EXPECT_EQ(context.f2.u64, 0x44444444'33333333ull);
    }
}

struct RoundingCase {
    const char* name;
    uint64_t mode; // the value written with ctc1
    MipsOp op;
    float input;
    int32_t expected;
};

const RoundingCase rounding_cases[] = {
    {"CvtWSTowardZero", 1, R::cvt_w_s, 2.7f, 2},
    {"CvtWSToNearest", 0, R::cvt_w_s, 2.7f, 3},
    {"CvtWSUpward", 2, R::cvt_w_s, 2.2f, 3},
    {"CvtWSDownward", 3, R::cvt_w_s, -2.2f, -3},
    {"CvtWSNearestEven", 0, R::cvt_w_s, 2.5f, 2},
    {"RoundWSHalfAwayInNearest", 0, R::round_w_s, 2.5f, 3},
    {"RoundWSHalfAwayTowardZero", 1, R::round_w_s, 2.5f, 3},
    {"RoundWSHalfAwayUpward", 2, R::round_w_s, 2.5f, 3},
    {"RoundWSHalfAwayDownward", 3, R::round_w_s, 2.5f, 3},
    {"RoundWSNegativeHalfAway", 3, R::round_w_s, -2.5f, -3},
    {"TruncWSIgnoresTheMode", 2, R::trunc_w_s, -2.7f, -2},
    {"CeilWSIgnoresTheMode", 3, R::ceil_w_s, -2.5f, -2},
    {"FloorWSIgnoresTheMode", 2, R::floor_w_s, -2.5f, -3},
    {"TruncWSOutOfRangeGivesTheMinimum", 0, R::trunc_w_s, 3e9f, INT32_MIN},
    // Only the low two bits of the written value choose the mode.
    {"HighBitsOfTheWrittenValueIgnored", 0x1000001, R::cvt_w_s, 2.7f, 2},
};

class LiveRoundingTest : public LiveOperationsTest, public ::testing::WithParamInterface<RoundingCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, LiveRoundingTest, ::testing::ValuesIn(rounding_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(LiveRoundingTest, ConvertsInTheWrittenMode) {
    const RoundingCase& c = GetParam();
    recomp_context context = fresh_context();
    context.r2 = c.mode;
    context.f4.u64 = single_bits(c.input);
    context.f6.u64 = 0x5555555500000000ull;
    run({{.op = R::ctc1, .rt = 2, .rd = 31}, {.op = c.op, .rd = 4, .sa = 6}}, context);
    EXPECT_EQ(context.f6.u64, 0x5555555500000000ull | static_cast<uint32_t>(c.expected));
}

TEST_F(LiveOperationsTest, Cfc1ReadsTheModeFieldAlone) {
    recomp_context context = fresh_context();
    context.r2 = 0x1000003;
    context.r3 = 0xDEAD;
    run({{.op = R::ctc1, .rt = 2, .rd = 31}, {.op = R::cfc1, .rt = 3, .rd = 31}}, context);
    EXPECT_EQ(context.r3, 3u);
}

struct CompareCase {
    const char* name;
    int condition; // the cond field of c.cond.s
    float a, b;
    bool expected;
};

const float nan_value = std::numeric_limits<float>::quiet_NaN();

const CompareCase compare_cases[] = {
    {"UnorderedIsFalseForNaN", 1, nan_value, 1.0f, false},
    {"FalseIsFalseForEqual", 0, 1.0f, 1.0f, false},
    {"SignallingFalseIsFalse", 8, 1.0f, 1.0f, false},
    {"NotGreaterLessOrEqualIsFalse", 9, nan_value, nan_value, false},
    {"UeqIsEq", 3, 2.0f, 2.0f, true},
    {"UeqIsFalseForNaN", 3, nan_value, nan_value, false},
    {"EqOfZeroAndMinusZero", 2, 0.0f, -0.0f, true},
    {"LtIsStrict", 12, 2.0f, 2.0f, false},
    {"LeAllowsEqual", 14, 2.0f, 2.0f, true},
    {"NgeIsLess", 13, 1.0f, 2.0f, true},
    {"NgtIsLessOrEqual", 15, 3.0f, 2.0f, false},
    {"OltIsFalseForNaN", 4, nan_value, 2.0f, false},
};

class LiveCompareTest : public LiveOperationsTest, public ::testing::WithParamInterface<CompareCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, LiveCompareTest, ::testing::ValuesIn(compare_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The condition shows through bc1t: the delay slot always runs, the
// fall-through path only when the condition is false.
TEST_P(LiveCompareTest, SetsTheConditionThatBc1tTests) {
    const CompareCase& c = GetParam();
    recomp_context context = fresh_context();
    context.f2.u64 = single_bits(c.a);
    context.f4.u64 = single_bits(c.b);
    run({{.op = R::c_s, .rt = 4, .rd = 2, .cond = c.condition},
         {.op = R::bc1t, .target = 4},
         {.op = R::addiu, .rs = 20, .rt = 20, .imm = 1},
         {.op = R::addiu, .rs = 21, .rt = 21, .imm = 1},
         {}},
        context);
    EXPECT_EQ(context.r20, 1u);
    EXPECT_EQ(context.r21, c.expected ? 0u : 1u);
}

// The 64-bit rounding kinds have no table rows (the walker reports those
// instructions as unhandled), but the generator translates them all the same.
struct LongRoundingCase {
    UnaryOpKind kind;
    bool is_double;
    int64_t expected;
};

const LongRoundingCase long_rounding_cases[] = {
    {UnaryOpKind::trunc_l_s, false, -(int64_t{1} << 33)}, {UnaryOpKind::trunc_l_d, true, -(int64_t{1} << 40) + 1},
    {UnaryOpKind::round_l_s, false, -(int64_t{1} << 33)}, {UnaryOpKind::round_l_d, true, -(int64_t{1} << 40)},
    {UnaryOpKind::ceil_l_s, false, -(int64_t{1} << 33)},  {UnaryOpKind::ceil_l_d, true, -(int64_t{1} << 40) + 1},
    {UnaryOpKind::floor_l_s, false, -(int64_t{1} << 33)}, {UnaryOpKind::floor_l_d, true, -(int64_t{1} << 40)},
};

TEST_F(LiveOperationsTest, SixtyFourBitRoundingKindsKeepAll64Bits) {
    // The double -2^40 + 0.5 tells the four roundings apart; a single that
    // large has no fraction, so -2^33 only shows that all 64 bits are kept.
    const double value = -1099511627775.5;
    for (const LongRoundingCase& c : long_rounding_cases) {
        LiveGenerator generator(1, {});
        Context context;
        generator.emit_function_start("rounding", 0);
        InstrContext ctx{};
        ctx.fs = 2;
        ctx.fd = 4;
        generator.emit_unary_op(
            {c.kind, OperandKind::fd_u64, c.is_double ? OperandKind::fs_double : OperandKind::fs, true, false}, ctx);
        generator.emit_return(context, 0);
        generator.emit_function_end();
        const LiveGeneratorOutput output = generator.finish();
        ASSERT_TRUE(output.good);
        recomp_context guest = fresh_context();
        if (c.is_double) {
            guest.f2.d = value;
        } else {
            guest.f2.u64 = single_bits(-8589934592.0f);
        }
        output.functions[0](rdram(), &guest);
        EXPECT_EQ(static_cast<int64_t>(guest.f4.u64), c.expected) << static_cast<int>(c.kind);
    }
}

// --- Branch-likely forms -----------------------------------------------------

struct LikelyCase {
    const char* name;
    MipsOp op;
    uint64_t rs, rt;
    bool taken;
};

const LikelyCase likely_cases[] = {
    {"BeqlTaken", R::beql, 4, 4, true},           {"BeqlNotTaken", R::beql, 4, 5, false},
    {"BnelTaken", R::bnel, 4, 5, true},           {"BnelNotTaken", R::bnel, 4, 4, false},
    {"BgezlOfZero", R::bgezl, 0, 0, true},        {"BgtzlOfZero", R::bgtzl, 0, 0, false},
    {"BlezlOfNegative", R::blezl, ~uint64_t{0}, 0, true},
    {"BltzlOfPositive64", R::bltzl, 0x7FFFFFFFFFFFFFFFull, 0, false},
    // The comparison with zero is of all 64 bits.
    {"BltzlOfNegative64", R::bltzl, 0x8000000000000000ull, 0, true},
};

class LiveLikelyTest : public LiveOperationsTest, public ::testing::WithParamInterface<LikelyCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, LiveLikelyTest, ::testing::ValuesIn(likely_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A likely branch runs its delay slot only when taken; the fall-through path
// runs only when not taken.
TEST_P(LiveLikelyTest, RunsTheDelaySlotOnlyWhenTaken) {
    const LikelyCase& c = GetParam();
    recomp_context context = fresh_context();
    context.r1 = c.rs;
    context.r2 = c.rt;
    // The one-register forms encode rt as 0.
    const int rt = c.op == R::beql || c.op == R::bnel ? 2 : 0;
    run({{.op = c.op, .rs = 1, .rt = rt, .target = 4},
         {.op = R::addiu, .rs = 20, .rt = 20, .imm = 1},
         {.op = R::addiu, .rs = 21, .rt = 21, .imm = 1},
         {.op = R::addiu, .rs = 22, .rt = 22, .imm = 1},
         {.op = R::addiu, .rs = 23, .rt = 23, .imm = 1}},
        context);
    EXPECT_EQ(context.r20, c.taken ? 1u : 0u) << "delay slot";
    EXPECT_EQ(context.r21, c.taken ? 0u : 1u) << "fall-through";
    EXPECT_EQ(context.r22, c.taken ? 0u : 1u);
    EXPECT_EQ(context.r23, 1u) << "target";
}

// --- Guest byte order ------------------------------------------------------------

TEST_F(LiveOperationsTest, ByteAndHalfwordAccessesUseTheSwizzledHostAddress) {
    for (uint32_t k = 0; k < 4; k++) {
        host_byte(data_vram + k) = static_cast<uint8_t>(0xA0 + k);
    }
    recomp_context context = fresh_context();
    context.r4 = sext32(data_vram);
    context.r5 = 0xBEEF;
    run({{.op = R::lbu, .rs = 4, .rt = 2, .imm = 1}, {.op = R::sh, .rs = 4, .rt = 5, .imm = 4}}, context);
    // Guest byte 1 is host byte 1 XOR 3.
    EXPECT_EQ(context.r2, 0xA2u);
    // Guest halfword 4 is host bytes 6 and 7, in host order.
    EXPECT_EQ(host_byte(data_vram + 6), 0xEF);
    EXPECT_EQ(host_byte(data_vram + 7), 0xBE);
}

TEST_F(LiveOperationsTest, DoublewordsExchangeTheirHalves) {
    mem.set_u32(data_vram, 0x11223344);     // the guest's high word, at the lower address
    mem.set_u32(data_vram + 4, 0x55667788);
    recomp_context context = fresh_context();
    context.r4 = sext32(data_vram);
    context.r5 = 0x99AABBCCDDEEFF00ull;
    run({{.op = R::ld, .rs = 4, .rt = 2}, {.op = R::sd, .rs = 4, .rt = 5, .imm = 8}}, context);
    EXPECT_EQ(context.r2, 0x1122334455667788ull);
    EXPECT_EQ(mem.u32(data_vram + 8), 0x99AABBCCu);
    EXPECT_EQ(mem.u32(data_vram + 12), 0xDDEEFF00u);
}

// --- Unaligned forms ---------------------------------------------------------------

class LiveUnalignedTest : public LiveOperationsTest {
protected:
    LiveUnalignedTest() {
        for (uint32_t n = 0; n < 24; n++) {
            mem.set_u8(data_vram + n, static_cast<uint8_t>(0x81 + n));
        }
    }
    // The big-endian value of `size` guest bytes from vram.
    uint64_t guest_value(uint32_t vram, int size) {
        uint64_t value = 0;
        for (int n = 0; n < size; n++) {
            value = (value << 8) | mem.u8(vram + n);
        }
        return value;
    }
};

TEST_F(LiveUnalignedTest, WordPairsAssembleTheValueAtEveryOffsetInEitherOrder) {
    for (uint16_t k = 0; k < 4; k++) {
        for (bool left_first : {true, false}) {
            const MipsInstr left{.op = R::lwl, .rs = 4, .rt = 2, .imm = k};
            const MipsInstr right{.op = R::lwr, .rs = 4, .rt = 2, .imm = static_cast<uint16_t>(k + 3)};
            recomp_context context = fresh_context();
            context.r4 = sext32(data_vram);
            context.r2 = 0x0123456789ABCDEFull;
            run(left_first ? std::vector<MipsInstr>{left, right} : std::vector<MipsInstr>{right, left}, context);
            EXPECT_EQ(context.r2, sext32(static_cast<uint32_t>(guest_value(data_vram + k, 4))))
                << "offset " << k << (left_first ? ", lwl first" : ", lwr first");
        }
    }
}

TEST_F(LiveUnalignedTest, DoublewordPairsAssembleTheValueAtEveryOffsetInEitherOrder) {
    for (uint16_t k = 0; k < 8; k++) {
        for (bool left_first : {true, false}) {
            const MipsInstr left{.op = R::ldl, .rs = 4, .rt = 2, .imm = k};
            const MipsInstr right{.op = R::ldr, .rs = 4, .rt = 2, .imm = static_cast<uint16_t>(k + 7)};
            recomp_context context = fresh_context();
            context.r4 = sext32(data_vram);
            context.r2 = 0x0123456789ABCDEFull;
            run(left_first ? std::vector<MipsInstr>{left, right} : std::vector<MipsInstr>{right, left}, context);
            EXPECT_EQ(context.r2, guest_value(data_vram + k, 8))
                << "offset " << k << (left_first ? ", ldl first" : ", ldr first");
        }
    }
}

TEST_F(LiveUnalignedTest, SingleLwrAtOffsetThreeLoadsTheWholeWordSignExtended) {
    recomp_context context = fresh_context();
    context.r4 = sext32(data_vram);
    context.r2 = 0x0123456789ABCDEFull;
    run({{.op = R::lwr, .rs = 4, .rt = 2, .imm = 3}}, context);
    EXPECT_EQ(context.r2, 0xFFFFFFFF81828384ull);
}

TEST_F(LiveUnalignedTest, SingleLwrBelowOffsetThreeKeepsTheUpperBits) {
    recomp_context context = fresh_context();
    context.r4 = sext32(data_vram);
    context.r2 = 0x0123456789ABCDEFull;
    run({{.op = R::lwr, .rs = 4, .rt = 2, .imm = 1}}, context);
    EXPECT_EQ(context.r2, 0x0123456789AB8182ull);
}

TEST_F(LiveUnalignedTest, StorePairsWriteTheValueAtEveryOffsetAndNothingElse) {
    struct Pair {
        MipsOp left, right;
        int size;
    };
    for (const Pair pair : {Pair{R::swl, R::swr, 4}, Pair{R::sdl, R::sdr, 8}}) {
        for (uint16_t k = 0; k < pair.size; k++) {
            const std::vector<uint8_t> before = mem.read_be_bytes(data_vram, 24);
            recomp_context context = fresh_context();
            context.r4 = sext32(data_vram);
            context.r5 = 0x1122334455667788ull;
            run({{.op = pair.left, .rs = 4, .rt = 5, .imm = k},
                 {.op = pair.right, .rs = 4, .rt = 5, .imm = static_cast<uint16_t>(k + pair.size - 1)}},
                context);
            std::vector<uint8_t> expected = before;
            for (int n = 0; n < pair.size; n++) {
                expected[k + n] = static_cast<uint8_t>(context.r5 >> (8 * (pair.size - 1 - n)));
            }
            EXPECT_EQ(mem.read_be_bytes(data_vram, 24), expected) << "size " << pair.size << ", offset " << k;
        }
    }
}

// --- Operations the generator refuses -----------------------------------------------

struct RefusedOperation {
    const char* name;
    std::function<void(LiveGenerator&)> emit;
};

InstrContext registers(int rd, int rs, int rt, uint8_t reloc_type = 0) {
    InstrContext ctx{};
    ctx.rd = rd;
    ctx.rs = rs;
    ctx.rt = rt;
    ctx.fs = 3;
    ctx.fd = 5;
    ctx.reloc_type = reloc_type;
    return ctx;
}

BinaryOp binary(BinaryOpKind kind, OperandKind output, OperandKind a, OperandKind b,
                UnaryOpKind a_conversion = UnaryOpKind::none) {
    return {kind, output, {{a_conversion, UnaryOpKind::none}, {a, b}}, false, false};
}

constexpr uint8_t hi16 = 5, lo16 = 6;

const RefusedOperation refused_operations[] = {
    {"UnaryFromAHighWordView",
     [](LiveGenerator& g) {
         g.emit_unary_op({UnaryOpKind::none, OperandKind::rt, OperandKind::fs_u32h, false, false}, registers(0, 0, 2));
     }},
    {"UnaryWordViewToWordView",
     [](LiveGenerator& g) {
         g.emit_unary_op({UnaryOpKind::none, OperandKind::fd_u32l, OperandKind::fs_u32l, false, false},
                         registers(0, 0, 2));
     }},
    {"LuiFromARegister",
     [](LiveGenerator& g) {
         g.emit_unary_op({UnaryOpKind::lui, OperandKind::rt, OperandKind::rs, false, false}, registers(0, 1, 2));
     }},
    {"OperandConversionAsAnOperation",
     [](LiveGenerator& g) {
         g.emit_unary_op({UnaryOpKind::to_u32, OperandKind::rt, OperandKind::rs, false, false}, registers(0, 1, 2));
     }},
    {"BinaryOnAWordView",
     [](LiveGenerator& g) {
         g.emit_binary_op(binary(BinaryOpKind::add32, OperandKind::rd, OperandKind::fs_u32l, OperandKind::rt),
                          registers(2, 1, 3));
     }},
    {"BinaryIntoAWordViewOtherThanLw",
     [](LiveGenerator& g) {
         g.emit_binary_op(binary(BinaryOpKind::add32, OperandKind::fd_u32l, OperandKind::rs, OperandKind::rt),
                          registers(2, 1, 3));
     }},
    {"MaskAsTheFirstConversion",
     [](LiveGenerator& g) {
         g.emit_binary_op(
             binary(BinaryOpKind::sll32, OperandKind::rd, OperandKind::rt, OperandKind::rs, UnaryOpKind::mask5),
             registers(2, 1, 3));
     }},
    {"LowHalfRelocationOnALogicOperation",
     [](LiveGenerator& g) {
         g.emit_binary_op(binary(BinaryOpKind::or64, OperandKind::rt, OperandKind::rs, OperandKind::imm_u16),
                          registers(0, 1, 2, lo16));
     }},
    {"LowHalfRelocationWithARegisterOperand",
     [](LiveGenerator& g) {
         g.emit_binary_op(binary(BinaryOpKind::add32, OperandKind::rd, OperandKind::rs, OperandKind::rt),
                          registers(2, 1, 3, lo16));
     }},
    {"HighHalfRelocationOnABinaryOperation",
     [](LiveGenerator& g) {
         g.emit_binary_op(binary(BinaryOpKind::add32, OperandKind::rt, OperandKind::rs, OperandKind::imm_s16),
                          registers(0, 1, 2, hi16));
     }},
    {"HighHalfRelocationOnAStore",
     [](LiveGenerator& g) { g.emit_store_op({StoreKind::sw, OperandKind::rt}, registers(0, 1, 2, hi16)); }},
    {"KindPastTheTable",
     [](LiveGenerator& g) {
         g.emit_binary_op(binary(BinaryOpKind::count, OperandKind::rd, OperandKind::rs, OperandKind::rt),
                          registers(2, 1, 3));
     }},
};

class LiveRefusedOperationTest : public LiveOperationsTest, public ::testing::WithParamInterface<RefusedOperation> {};

INSTANTIATE_TEST_SUITE_P(Cases, LiveRefusedOperationTest, ::testing::ValuesIn(refused_operations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(LiveRefusedOperationTest, FailsTheBatch) {
    LiveGenerator generator(1, {});
    Context context;
    generator.emit_function_start("refused", 0);
    GetParam().emit(generator);
    generator.emit_return(context, 0);
    generator.emit_function_end();
    EXPECT_FALSE(generator.finish().good);
}

// The same operations in the forms the tables use translate.
TEST_F(LiveOperationsTest, AcceptedFormsOfTheRefusedOperationsTranslate) {
    int32_t sections[1] = {static_cast<int32_t>(0x80001000)};
    LiveGeneratorInputs inputs;
    inputs.local_section_addresses = sections;
    LiveGenerator generator(1, inputs);
    Context context;
    generator.emit_function_start("accepted", 0);
    generator.emit_unary_op({UnaryOpKind::none, OperandKind::rt, OperandKind::fs_u32l, false, false},
                            registers(0, 0, 2));
    generator.emit_unary_op({UnaryOpKind::lui, OperandKind::rt, OperandKind::imm_u16, false, false},
                            registers(0, 1, 2, hi16));
    generator.emit_unary_op({UnaryOpKind::to_int32, OperandKind::rt, OperandKind::fs_u32l, false, false},
                            registers(0, 1, 2));
    generator.emit_binary_op(binary(BinaryOpKind::lw, OperandKind::ft_u32l, OperandKind::rs, OperandKind::imm_s16),
                             registers(0, 1, 2));
    generator.emit_binary_op(
        binary(BinaryOpKind::sll32, OperandKind::rd, OperandKind::rt, OperandKind::rs, UnaryOpKind::none),
        registers(2, 1, 3));
    generator.emit_binary_op(binary(BinaryOpKind::add32, OperandKind::rt, OperandKind::rs, OperandKind::imm_s16),
                             registers(0, 1, 2, lo16));
    generator.emit_store_op({StoreKind::sw, OperandKind::rt}, registers(0, 1, 2, lo16));
    generator.emit_return(context, 0);
    generator.emit_function_end();
    EXPECT_TRUE(generator.finish().good);
}

} // namespace
} // namespace zbc::test
