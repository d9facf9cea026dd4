// The vector unit against the scalar model and against the hardware cases
// that matter to the audio microcode: saturation, rounding, accumulator
// carries, the carry flag and the element selectors.
#include <random>

#include <gtest/gtest.h>

#include "reference_model.h"
#include "rsp/vector_unit.h"

namespace {

using zbc::test::rspref::Op;
using zbc::test::rspref::Unit;
using zbc::test::rspref::Vec;

void set_acc(RspVectorUnit& vu, const std::array<int64_t, 8>& acc) {
    rsp::Lanes high, middle, low;
    for (int i = 0; i < 8; i++) {
        high[i] = (int16_t)zbc::test::rspref::acc_high(acc[i]);
        middle[i] = (int16_t)zbc::test::rspref::acc_middle(acc[i]);
        low[i] = (int16_t)zbc::test::rspref::acc_low(acc[i]);
    }
    vu.acc_high = rsp::vector_from_lanes(high);
    vu.acc_middle = rsp::vector_from_lanes(middle);
    vu.acc_low = rsp::vector_from_lanes(low);
}

std::array<int64_t, 8> acc_of(const RspVectorUnit& vu) {
    rsp::Lanes high = rsp::lanes_of(vu.acc_high), middle = rsp::lanes_of(vu.acc_middle), low = rsp::lanes_of(vu.acc_low);
    std::array<int64_t, 8> acc;
    for (int i = 0; i < 8; i++) {
        uint64_t bits = (uint64_t)(uint16_t)high[i] << 32 | (uint64_t)(uint16_t)middle[i] << 16 | (uint16_t)low[i];
        acc[i] = zbc::test::rspref::wrap48((int64_t)bits);
    }
    return acc;
}

__m128i lane_mask(uint8_t bits) {
    rsp::Lanes lanes;
    for (int i = 0; i < 8; i++) {
        lanes[i] = (bits >> i) & 1 ? -1 : 0;
    }
    return rsp::vector_from_lanes(lanes);
}

void copy_to_unit(const Unit& model, RspVectorUnit& vu) {
    for (int r = 0; r < 32; r++) {
        vu.vr[r] = rsp::vector_from_lanes(model.vr[r]);
    }
    set_acc(vu, model.acc);
    vu.vcoh = lane_mask(model.vcoh);
    vu.vcol = lane_mask(model.vcol);
    vu.vcch = lane_mask(model.vcch);
    vu.vccl = lane_mask(model.vccl);
}

void run(RspVectorUnit& vu, Op op, int vd, int vs, int vt, int e) {
    using Fn = void (*)(RspVectorUnit&, int, int, int, int);
    static constexpr Fn operations[] = {rsp::vmulf, rsp::vmacf, rsp::vmudl, rsp::vmudm, rsp::vmadm, rsp::vmudn,
                                        rsp::vmadn, rsp::vmudh, rsp::vmadh, rsp::vadd,  rsp::vaddc, rsp::vsub,
                                        rsp::vand,  rsp::vxor,  rsp::vge,   rsp::vlt};
    operations[(int)op](vu, vd, vs, vt, e);
}

Vec broadcast(int16_t value) {
    Vec v;
    v.fill(value);
    return v;
}

// ---- Hardware cases of single operations on every lane.

struct OperationCase {
    const char* name;
    Op op;
    int16_t s;
    int16_t t;
    int64_t acc_before;
    uint16_t result;
    int64_t acc_after;
};

class VectorOperationCase : public testing::TestWithParam<OperationCase> {};

TEST_P(VectorOperationCase, GivesTheHardwareResultAndAccumulator) {
    const OperationCase& c = GetParam();
    RspVectorUnit vu{};
    vu.vr[1] = rsp::vector_from_lanes(broadcast(c.s));
    vu.vr[2] = rsp::vector_from_lanes(broadcast(c.t));
    std::array<int64_t, 8> acc;
    acc.fill(c.acc_before);
    set_acc(vu, acc);
    run(vu, c.op, 3, 1, 2, 0);
    for (int16_t lane : rsp::lanes_of(vu.vr[3])) {
        EXPECT_EQ((uint16_t)lane, c.result);
    }
    for (int64_t lane_acc : acc_of(vu)) {
        EXPECT_EQ(lane_acc, c.acc_after);
    }
}

INSTANTIATE_TEST_SUITE_P(
    HardwareCases, VectorOperationCase,
    testing::Values(
        OperationCase{"VmulfOfMinusOneByMinusOneSaturates", Op::vmulf, -32768, -32768, 0, 0x7FFF, (1ll << 31) + 0x8000},
        OperationCase{"VmulfOfHalfByHalfIsQuarter", Op::vmulf, 0x4000, 0x4000, 0, 0x2000, 0x20008000},
        OperationCase{"VmulfRoundingAloneDoesNotReachBit16", Op::vmulf, 1, 1, 0, 0, 0x8002},
        OperationCase{"VmulfOfSmallNegativeRoundsToZero", Op::vmulf, -1, 1, 0, 0, 0x7FFE},
        OperationCase{"VmacfAddsExactly", Op::vmacf, -32768, -32768, (1ll << 31) + 0x8000, 0x7FFF, (1ll << 32) + 0x8000},
        OperationCase{"VmadnAboveRangeGivesAllOnes", Op::vmadn, 0, 0, (65536ll << 16) + 0x1234, 0xFFFF, (65536ll << 16) + 0x1234},
        OperationCase{"VmadnBelowRangeGivesZero", Op::vmadn, 0, 0, (-65536ll * 65536) + 0x1234, 0, (-65536ll * 65536) + 0x1234},
        OperationCase{"VmadnInRangeGivesLowPart", Op::vmadn, 0, 0, -65536 + 0x1234, 0x1234, -65536 + 0x1234},
        OperationCase{"VmadnTakesSUnsignedAndTSigned", Op::vmadn, -1, -1, 0, 0x0001, -65535},
        OperationCase{"VmudmRoundsTowardMinusInfinity", Op::vmudm, -1, (int16_t)0x8000, 0, 0xFFFF, -32768},
        OperationCase{"VmudmHalvesByUnsignedHalf", Op::vmudm, 0x1000, (int16_t)0x8000, 0, 0x0800, 0x08000000},
        OperationCase{"VmudlIsUnsignedHighHalf", Op::vmudl, -1, -1, 0x123456789ll, 0xFFFE, 0xFFFE},
        OperationCase{"VmudnIsUnsignedTimesSignedLowPart", Op::vmudn, -1, -1, 0, 0x0001, -65535},
        OperationCase{"VmudhSaturatesTheProduct", Op::vmudh, 0x100, 0x100, 0, 0x7FFF, 0x10000ll << 16},
        OperationCase{"VmadhWrapsTheAccumulatorAt48Bits", Op::vmadh, 0x4000, 0x4000, (1ll << 47) - (1ll << 44), 0x8000, -(1ll << 47)},
        OperationCase{"VaddSaturatesAndKeepsTheWrappedLowPart", Op::vadd, 0x7FFF, 1, 0, 0x7FFF, 0x8000},
        OperationCase{"VsubSaturatesBelow", Op::vsub, -32768, 1, 0x10000, 0x8000, 0x17FFF},
        OperationCase{"VaddcWrapsTo16Bits", Op::vaddc, -1, 1, 0, 0, 0}),
    [](const testing::TestParamInfo<OperationCase>& info) { return std::string(info.param.name); });

TEST(VectorUnit, VaddcCarryIsAddedOnceByTheNextVadd) {
    RspVectorUnit vu{};
    vu.vr[1] = rsp::vector_from_lanes(broadcast(-1));
    vu.vr[2] = rsp::vector_from_lanes(broadcast(1));
    rsp::vaddc(vu, 3, 1, 2, 0);
    EXPECT_EQ(rsp::lane_bits(vu.vcol), 0xFF);
    EXPECT_EQ(rsp::lane_bits(vu.vcoh), 0);
    rsp::vadd(vu, 4, 2, 2, 0);
    EXPECT_EQ(rsp::lanes_of(vu.vr[4]), broadcast(3));
    EXPECT_EQ(rsp::lane_bits(vu.vcol), 0);
    rsp::vadd(vu, 4, 2, 2, 0);
    EXPECT_EQ(rsp::lanes_of(vu.vr[4]), broadcast(2));
}

TEST(VectorUnit, EqualOperandsWithClearCarryPassVgeAndFailVlt) {
    RspVectorUnit vu{};
    vu.vr[1] = rsp::vector_from_lanes(broadcast(77));
    vu.vr[2] = rsp::vector_from_lanes(broadcast(77));
    rsp::vge(vu, 3, 1, 2, 0);
    EXPECT_EQ(rsp::lane_bits(vu.vccl), 0xFF);
    EXPECT_EQ(rsp::lanes_of(vu.vr[3]), broadcast(77));
    rsp::vlt(vu, 3, 1, 2, 0);
    EXPECT_EQ(rsp::lane_bits(vu.vccl), 0x00);
    EXPECT_EQ(rsp::lanes_of(vu.vr[3]), broadcast(77));
}

TEST(VectorUnit, ElementSelectorsPickTheTableLanes) {
    const int table[16][8] = {
        {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 2, 2, 4, 4, 6, 6}, {1, 1, 3, 3, 5, 5, 7, 7},
        {0, 0, 0, 0, 4, 4, 4, 4}, {1, 1, 1, 1, 5, 5, 5, 5}, {2, 2, 2, 2, 6, 6, 6, 6}, {3, 3, 3, 3, 7, 7, 7, 7},
        {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3, 3, 3},
        {4, 4, 4, 4, 4, 4, 4, 4}, {5, 5, 5, 5, 5, 5, 5, 5}, {6, 6, 6, 6, 6, 6, 6, 6}, {7, 7, 7, 7, 7, 7, 7, 7},
    };
    RspVectorUnit vu{};
    vu.vr[1] = rsp::vector_from_lanes(broadcast(-1));
    vu.vr[2] = rsp::vector_from_lanes({100, 101, 102, 103, 104, 105, 106, 107});
    for (int e = 0; e < 16; e++) {
        rsp::vand(vu, 3, 1, 2, e);
        rsp::Lanes got = rsp::lanes_of(vu.vr[3]);
        for (int i = 0; i < 8; i++) {
            EXPECT_EQ(got[i], 100 + table[e][i]) << "selector " << e << " lane " << i;
        }
    }
}

TEST(VectorUnit, VsarReadsOneAccumulatorPart) {
    RspVectorUnit vu{};
    std::array<int64_t, 8> acc;
    acc.fill(0x123456789ABCll);
    set_acc(vu, acc);
    const std::pair<int, uint16_t> parts[] = {{8, 0x1234}, {9, 0x5678}, {10, 0x9ABC}, {11, 0}, {0, 0}};
    for (auto [e, expected] : parts) {
        rsp::vsar(vu, 4, e);
        EXPECT_EQ(rsp::lanes_of(vu.vr[4]), broadcast((int16_t)expected)) << "e = " << e;
    }
    EXPECT_EQ(acc_of(vu), acc);
}

// ---- Every operation against the model, on values that reach saturation,
// the accumulator's carries and its wrap-around.

int16_t interesting_value(std::mt19937& rng) {
    static constexpr int16_t edges[] = {0, 1, -1, 2, -2, 0x7FFF, -0x7FFF, -32768, 0x4000, -0x4000, 0x3FFF, 0x0100, 0x00FF};
    switch (rng() % 3) {
        case 0: return edges[rng() % std::size(edges)];
        default: return (int16_t)rng();
    }
}

int64_t interesting_accumulator(std::mt19937& rng) {
    switch (rng() % 4) {
        case 0: return zbc::test::rspref::wrap48((int64_t)(((uint64_t)rng() << 32) | rng()));
        case 1: return (int64_t)(int32_t)rng();
        case 2: return ((int64_t)interesting_value(rng) << 16) | (rng() & 0xFFFF);
        default: return (rng() & 1 ? (1ll << 47) - 1 : -(1ll << 47)) - (int64_t)(rng() % 0x30000) * (rng() & 1 ? 1 : -1);
    }
}

TEST(VectorUnit, EveryOperationMatchesTheScalarModel) {
    std::mt19937 rng(20261214);
    for (int op_index = 0; op_index <= (int)Op::vlt; op_index++) {
        Op op = (Op)op_index;
        for (int round = 0; round < 3000; round++) {
            Unit model;
            for (int r = 0; r < 6; r++) {
                for (int16_t& lane : model.vr[r]) lane = interesting_value(rng);
            }
            for (int64_t& acc : model.acc) acc = zbc::test::rspref::wrap48(interesting_accumulator(rng));
            model.vcoh = (uint8_t)rng();
            model.vcol = (uint8_t)rng();
            // Registers alias now and then: vd may be vs or vt.
            int vd = rng() % 6, vs = rng() % 6, vt = rng() % 6, e = rng() % 16;
            RspVectorUnit vu{};
            copy_to_unit(model, vu);
            zbc::test::rspref::execute(model, op, vd, vs, vt, e);
            run(vu, op, vd, vs, vt, e);
            ASSERT_EQ(rsp::lanes_of(vu.vr[vd]), model.vr[vd]) << "op " << op_index << " round " << round;
            ASSERT_EQ(acc_of(vu), model.acc) << "op " << op_index << " round " << round;
            ASSERT_EQ(rsp::lane_bits(vu.vcol), model.vcol) << "op " << op_index;
            ASSERT_EQ(rsp::lane_bits(vu.vcoh), model.vcoh) << "op " << op_index;
            ASSERT_EQ(rsp::lane_bits(vu.vccl), model.vccl) << "op " << op_index;
            ASSERT_EQ(rsp::lane_bits(vu.vcch), model.vcch) << "op " << op_index;
        }
    }
}

// ---- The shortcuts the command loops take, against the operations they
// stand for.

TEST(VectorUnit, VmulfResultIsWhatVmulfWritesToVd) {
    std::mt19937 rng(1214);
    for (int round = 0; round < 3000; round++) {
        Unit model;
        for (int r = 0; r < 2; r++) {
            for (int16_t& lane : model.vr[r]) lane = interesting_value(rng);
        }
        // The one product that overflows, in a lane of its own now and then.
        if (round % 4 == 0) {
            model.vr[0][rng() % 8] = -32768;
            model.vr[1] = model.vr[0];
        }
        __m128i s = rsp::vector_from_lanes(model.vr[0]), t = rsp::vector_from_lanes(model.vr[1]);
        zbc::test::rspref::execute(model, Op::vmulf, 2, 0, 1, 0);
        ASSERT_EQ(rsp::lanes_of(rsp::held::vmulf_result(s, t)), model.vr[2]) << "round " << round;
    }
}

TEST(VectorUnit, VmulfVmacfResultIsWhatTheVmacfWritesToVd) {
    std::mt19937 rng(1216);
    for (int round = 0; round < 3000; round++) {
        Unit model;
        for (int r = 0; r < 4; r++) {
            for (int16_t& lane : model.vr[r]) lane = interesting_value(rng);
        }
        // All four -32768 in one lane, the one sum that wraps.
        if (round % 4 == 0) {
            int lane = rng() % 8;
            for (int r = 0; r < 4; r++) model.vr[r][lane] = -32768;
        }
        __m128i a = rsp::vector_from_lanes(model.vr[0]), b = rsp::vector_from_lanes(model.vr[1]);
        __m128i c = rsp::vector_from_lanes(model.vr[2]), d = rsp::vector_from_lanes(model.vr[3]);
        zbc::test::rspref::execute(model, Op::vmulf, 4, 0, 1, 0);
        zbc::test::rspref::execute(model, Op::vmacf, 4, 2, 3, 0);
        ASSERT_EQ(rsp::lanes_of(rsp::held::vmulf_vmacf_result(a, b, c, d)), model.vr[4]) << "round " << round;
    }
}

TEST(VectorUnit, AnUpperRunIsVmudhThenVmadhs) {
    std::mt19937 rng(1215);
    for (int round = 0; round < 2000; round++) {
        Unit model;
        for (int r = 0; r < 24; r++) {
            for (int16_t& lane : model.vr[r]) lane = interesting_value(rng);
        }
        for (int64_t& acc : model.acc) acc = zbc::test::rspref::wrap48(interesting_accumulator(rng));
        RspVectorUnit vu{};
        copy_to_unit(model, vu);
        rsp::Accumulator acc = rsp::accumulator_of(vu);
        const int adds = (int)(rng() % 11);
        rsp::held::UpperRun run(vu.vr[0], vu.vr[1]);
        zbc::test::rspref::execute(model, Op::vmudh, 31, 0, 1, 0);
        for (int i = 0; i < adds; i++) {
            int vs = 2 + 2 * i, vt = 3 + 2 * i;
            zbc::test::rspref::execute(model, Op::vmadh, 31, vs, vt, 0);
            // Two adds at once now and then.
            if (i + 1 < adds && rng() % 2 == 0) {
                zbc::test::rspref::execute(model, Op::vmadh, 31, vs + 2, vt + 2, 0);
                run.add_pair(vu.vr[vs], vu.vr[vt], vu.vr[vs + 2], vu.vr[vt + 2]);
                i++;
            } else {
                run.add(vu.vr[vs], vu.vr[vt]);
            }
        }
        rsp::Lanes result = rsp::lanes_of(run.end(acc));
        rsp::set_accumulator(vu, acc);
        ASSERT_EQ(result, model.vr[31]) << "round " << round;
        ASSERT_EQ(acc_of(vu), model.acc) << "round " << round;
    }
}

} // namespace
