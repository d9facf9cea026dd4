#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "game_fixture.h"
#include "guest_table.h"

namespace {

using namespace zbc::test;

constexpr uint32_t sinf_vram = 0x80061290;
constexpr uint32_t cosf_vram = 0x80060400;
constexpr uint32_t sins_vram = 0x80061430;
constexpr uint32_t coss_vram = 0x80060550;
constexpr uint32_t mtx_f_to_l_vram = 0x80060C90;
constexpr uint32_t mtx_l_to_f_vram = 0x80060D28;
constexpr uint32_t mtx_ident_f_vram = 0x80060DD0;
constexpr uint32_t mtx_ident_vram = 0x80060E20;
constexpr uint32_t perspective_f_vram = 0x80060F10;
constexpr uint32_t perspective_vram = 0x800610C0;
constexpr uint32_t look_at_f_vram = 0x80060580;

constexpr uint32_t sine_table = 0x800A6360;
constexpr uint32_t stored_nan = 0x800AF380;
constexpr uint32_t stored_nan_bits = 0x7FC0BEEF;
constexpr uint32_t float_matrix = 0x80300000;
constexpr uint32_t fixed_matrix = 0x80300100;

// P1..P4, 1/pi, pi high and low, the reserved slot and the two halves.
void plant_sine_constants(GuestMemory& mem, uint32_t base, const double (&p)[4], double inverse_pi,
                          double pi_high, double pi_low) {
    GuestTable table(mem.rdram(), base);
    for (double coefficient : p) {
        table.u64(double_bits(coefficient));
    }
    table.u64(double_bits(inverse_pi)).u64(double_bits(pi_high)).u64(double_bits(pi_low)).u64(0);
    table.u64(double_bits(0.5)).u64(double_bits(0.5));
}

// Taylor coefficients of the sine after r: the real constants are close.
constexpr double taylor[4] = {-1.0 / 6, 1.0 / 120, -1.0 / 5040, 1.0 / 362880};

class Math : public GameTest {
protected:
    void SetUp() override { mem.set_u32(stored_nan, stored_nan_bits); }

    float call_float(uint32_t vram, float x) {
        recomp_context ctx = make_call_context(rdram());
        ctx.f12.fl = x;
        find_function_for_vram((int32_t)vram)(rdram(), &ctx);
        return ctx.f0.fl;
    }

    void plant_real_constants() {
        plant_sine_constants(mem, 0x800AF018, taylor, 1 / M_PI, (double)(float)M_PI, M_PI - (double)(float)M_PI);
        plant_sine_constants(mem, 0x800AEF58, taylor, 1 / M_PI, (double)(float)M_PI, M_PI - (double)(float)M_PI);
        mem.set_u64(0x800AEFF0, double_bits(M_PI / 180));
    }

    int16_t call_angle(uint32_t vram, uint32_t angle) { return (int16_t)v0(call(vram, {angle})); }
};

TEST_F(Math, SinsFoldsEveryQuadrantOntoTheQuarterTable) {
    for (uint32_t i = 0; i < 1024; i++) {
        mem.set_u16(sine_table + 2 * i, (uint16_t)(i * 3 + 1));
    }
    const struct {
        uint32_t angle;
        int16_t expected;
    } cases[] = {
        {0x0000, 1},           {0x0010, 4},           {0x3FF0, 1023 * 3 + 1},
        {0x4000, 1023 * 3 + 1}, {0x4010, 1022 * 3 + 1}, {0x7FF0, 1},
        {0x8000, -1},          {0xBFF0, -(1023 * 3 + 1)}, {0xC000, -(1023 * 3 + 1)},
        {0xFFF0, -1},          {0x000F, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call_angle(sins_vram, c.angle), c.expected) << std::hex << c.angle;
    }
    recomp_context ctx = call(sins_vram, {0x8000});
    EXPECT_EQ(ctx.r2, (gpr)(int64_t)-1) << "sign-extended";
    EXPECT_EQ(call_angle(coss_vram, 0xC000), call_angle(sins_vram, 0));
    EXPECT_EQ(call_angle(coss_vram, 0x0000), call_angle(sins_vram, 0x4000));
    EXPECT_EQ(call_angle(coss_vram, 0x4000), call_angle(sins_vram, 0x8000));
}

TEST_F(Math, SinfOfTinyValuesIsTheValueItself) {
    plant_real_constants();
    for (float x : {0.0f, -0.0f, 1e-4f, -2e-4f, 1e-30f}) {
        EXPECT_EQ(float_bits(call_float(sinf_vram, x)), float_bits(x)) << x;
    }
}

TEST_F(Math, SinfAndCosfOutOfRange) {
    plant_real_constants();
    for (uint32_t vram : {sinf_vram, cosf_vram}) {
        EXPECT_EQ(float_bits(call_float(vram, std::numeric_limits<float>::quiet_NaN())), stored_nan_bits);
        EXPECT_EQ(call_float(vram, std::numeric_limits<float>::infinity()), 0.0f);
        EXPECT_EQ(call_float(vram, -std::numeric_limits<float>::infinity()), 0.0f);
        EXPECT_EQ(call_float(vram, 268435456.0f), 0.0f) << "2^28";
        EXPECT_EQ(call_float(vram, -1e30f), 0.0f);
    }
}

TEST_F(Math, SinfAndCosfWithSyntheticConstants) {
    // All coefficients 0: the result is the reduced argument itself.
    const double zero[4] = {0, 0, 0, 0};
    plant_sine_constants(mem, 0x800AF018, zero, 0.25, 2.0, 0.5);
    plant_sine_constants(mem, 0x800AEF58, zero, 0.25, 2.0, 0.5);
    EXPECT_EQ(call_float(sinf_vram, 1.0f), 1.0f) << "below 1.5 no reduction";
    // 4 * 0.25 = 1 rounds to n = 1 (odd): -((4 - 2) - 0.5).
    EXPECT_EQ(call_float(sinf_vram, 4.0f), -1.5f);
    // -4: n = -1 (halves away from zero), odd: -((-4 + 2) + 0.5).
    EXPECT_EQ(call_float(sinf_vram, -4.0f), 1.5f);
    // cosf of 4: d = 1.5, n = 2, e = 1.5: (4 - 3) - 0.75, even.
    EXPECT_EQ(call_float(cosf_vram, 4.0f), 0.25f);
    EXPECT_EQ(call_float(cosf_vram, -4.0f), 0.25f);
}

TEST_F(Math, SinfAndCosfWithRealConstantsFollowTheSine) {
    plant_real_constants();
    for (float x : {0.3f, 1.0f, 1.4f, 2.0f, -2.5f, 10.0f, -100.0f, 1000.5f}) {
        EXPECT_NEAR(call_float(sinf_vram, x), std::sin(x), 1e-4) << x;
        EXPECT_NEAR(call_float(cosf_vram, x), std::cos(x), 1e-4) << x;
    }
}

TEST_F(Math, FloatMatrixToFixedAndBack) {
    const float values[16] = {1.0f, -1.0f, 1.5f, -1.25f, 0.0f, 32767.99998f, -32768.0f, 0.0000153f,
                              2.0f, 3.0f, -0.5f, 100.25f, 7.0f, 8.0f, 9.0f, 10.0f};
    for (uint32_t i = 0; i < 16; i++) {
        mem.set_f32(float_matrix + 4 * i, values[i]);
    }
    call(mtx_f_to_l_vram, {float_matrix, fixed_matrix});
    // Elements 0 and 1 share the first words: 1.0 = 0x00010000, -1.0 = 0xFFFF0000.
    EXPECT_EQ(mem.u32(fixed_matrix), 0x0001FFFFu);
    EXPECT_EQ(mem.u32(fixed_matrix + 32), 0x00000000u);
    // 1.5 = 0x00018000, -1.25 = 0xFFFEC000.
    EXPECT_EQ(mem.u32(fixed_matrix + 4), 0x0001FFFEu);
    EXPECT_EQ(mem.u32(fixed_matrix + 36), 0x8000C000u);
    call(mtx_l_to_f_vram, {fixed_matrix, float_matrix + 64});
    for (uint32_t i = 0; i < 16; i++) {
        float truncated = (float)((int32_t)(values[i] * 65536.0f) / 65536.0);
        EXPECT_EQ(mem.f32(float_matrix + 64 + 4 * i), truncated) << i;
    }
}

TEST_F(Math, IdentityMatrices) {
    mem.fill(float_matrix, 64, 0xEE);
    call(mtx_ident_f_vram, {float_matrix});
    for (uint32_t i = 0; i < 16; i++) {
        EXPECT_EQ(mem.f32(float_matrix + 4 * i), i % 5 == 0 ? 1.0f : 0.0f) << i;
    }
    mem.fill(fixed_matrix, 64, 0xEE);
    recomp_context ctx = call(mtx_ident_vram, {fixed_matrix});
    EXPECT_EQ((uint32_t)ctx.r29, test_stack_top - 0x40);
    // Pairs of elements per word, the first high: (1, 0), (0, 0), (0, 1), ...
    const uint32_t integer_words[8] = {0x00010000, 0, 1, 0, 0, 0x00010000, 0, 1};
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(mem.u32(fixed_matrix + 4 * i), integer_words[i]) << i;
        EXPECT_EQ(mem.u32(fixed_matrix + 32 + 4 * i), 0u) << i;
    }
}

TEST_F(Math, PerspectiveOfARightAngle) {
    plant_real_constants();
    constexpr uint32_t normalisation = 0x80300200;
    recomp_context ctx = make_call_context(rdram(), {float_matrix, normalisation, float_bits(90.0f), float_bits(1.0f),
                                                     float_bits(1.0f), float_bits(3.0f), float_bits(2.0f)});
    find_function_for_vram((int32_t)perspective_f_vram)(rdram(), &ctx);
    const float expected[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -4, -2, 0, 0, -6, 0};
    for (uint32_t i = 0; i < 16; i++) {
        EXPECT_NEAR(mem.f32(float_matrix + 4 * i), expected[i], 1e-3) << i;
    }
    EXPECT_EQ(mem.u16(normalisation), 131072 / 4);

    ctx = make_call_context(rdram(), {fixed_matrix, 0, float_bits(90.0f), float_bits(1.0f), float_bits(1.0f),
                                      float_bits(3.0f), float_bits(2.0f)});
    find_function_for_vram((int32_t)perspective_vram)(rdram(), &ctx);
    EXPECT_EQ(mem.u16(fixed_matrix + 2 * 10), 0xFFFCu) << "-4 as 16.16";
}

TEST_F(Math, LookAtAlongTheNegativeZAxis) {
    // Eye at (0, 0, 5) looking at the origin with y up: the view matrix only
    // moves the world by -5 along z.
    recomp_context ctx = make_call_context(rdram(), {float_matrix, 0, 0, float_bits(5.0f), 0, 0, 0, 0,
                                                     float_bits(1.0f), 0});
    find_function_for_vram((int32_t)look_at_f_vram)(rdram(), &ctx);
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    for (uint32_t i = 0; i < 16; i++) {
        EXPECT_NEAR(mem.f32(float_matrix + 4 * i), expected[i], 1e-6) << i;
    }
}

} // namespace
