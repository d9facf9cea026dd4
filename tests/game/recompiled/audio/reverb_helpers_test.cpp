// The reverb sections' low-pass coefficients and output-tap modulation.
#include <cstring>

#include <gtest/gtest.h>

#include "game_fixture.h"

namespace {

using namespace zbc::test;

constexpr uint32_t lowpass_init = 0x800621F0, delay_modulate = 0x800652F8;
constexpr uint32_t lowpass = 0x80130000, delay = 0x80130100;

class ReverbHelpers : public GameTest {
protected:
    ReverbHelpers() {
        mem.set_u64(0x800AF0F0, double_bits(16384.0)); // S
        mem.set_u64(0x800AF2A8, double_bits(1.0));     // W
        mem.set_u64(0x800AF2B0, double_bits(2.0));     // P
        mem.set_u64(0x800AF2B8, double_bits(0.5));     // O
    }

    std::vector<int16_t> coefficients() const {
        std::vector<int16_t> c;
        for (uint32_t k = 0; k < 16; k++) c.push_back(mem.s16(lowpass + 8 + 2 * k));
        return c;
    }
};

struct LowPassCase {
    const char* name;
    int16_t fc;
    uint16_t fgain;
    std::vector<int16_t> coefficients;
};

class LowPass : public ReverbHelpers, public testing::WithParamInterface<LowPassCase> {};

TEST_P(LowPass, GainAndCoefficientsFollowTheCutoff) {
    mem.fill(lowpass, 48, 0x5A);
    mem.set_u16(lowpass, (uint16_t)GetParam().fc);
    call(lowpass_init, {lowpass});
    EXPECT_EQ(mem.u16(lowpass + 2), GetParam().fgain);
    EXPECT_EQ(coefficients(), GetParam().coefficients);
    EXPECT_EQ(mem.u32(lowpass + 44), 1u);
    // The state pointer and the unused word stay.
    EXPECT_EQ(mem.u32(lowpass + 40), 0x5A5A5A5Au);
    EXPECT_EQ(mem.u32(lowpass + 4), 0x5A5A5A5Au);
}

INSTANTIATE_TEST_SUITE_P(
    Cutoffs, LowPass,
    testing::Values(LowPassCase{"Quarter", 0x2000, 0x3000, {0, 0, 0, 0, 0, 0, 0, 0, 4096, 1024, 256, 64, 16, 4, 1, 0}},
                    LowPassCase{"Zero", 0, 0x4000, std::vector<int16_t>(16, 0)},
                    LowPassCase{"NegativeKeepsItsSign", -2, 0x4001, {0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ModulateCase {
    const char* name;
    int32_t count;
    float rsinc, rsval, rsgain;
    float rsval_after;
    float result; // (|phase| - O) x gain, in single precision
};

class Modulate : public ReverbHelpers, public testing::WithParamInterface<ModulateCase> {};

TEST_P(Modulate, ReturnsTheScaledDistanceFromTheCentre) {
    const ModulateCase& c = GetParam();
    mem.set_f32(delay + 16, c.rsinc);
    mem.set_f32(delay + 20, c.rsval);
    mem.set_f32(delay + 28, c.rsgain);
    recomp_context ctx = call(delay_modulate, {delay, (uint32_t)c.count});
    EXPECT_EQ(ctx.f0.fl, c.result);
    EXPECT_EQ(mem.f32(delay + 20), c.rsval_after);
}

// With W = 1, P = 2 and O = 0.5.
INSTANTIATE_TEST_SUITE_P(Cases, Modulate,
                         testing::Values(ModulateCase{"Climbs", 100, 0.001f, 0.25f, 8.0f, 0.35f, -1.2f},
                                         // 184 x 0.001 + 0.9 = 1.084, less P.
                                         ModulateCase{"WrapsPastW", 184, 0.001f, 0.9f, 10.0f, -0.916f, 4.16f},
                                         ModulateCase{"CountZeroKeepsThePhase", 0, 0.5f, 0.3f, 10.0f, 0.3f,
                                                      -1.9999999f},
                                         ModulateCase{"CountZeroStillWrapsAPhaseAboveW", 0, 0.5f, 1.5f, 10.0f,
                                                      -0.5f, 0.0f},
                                         ModulateCase{"APhaseAtWExactlyStays", 0, 0.5f, 1.0f, 10.0f, 1.0f, 5.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReverbHelpers, ModulationOfThePlantedCaseIsNearItsValue) {
    mem.set_f32(delay + 16, 0.001f);
    mem.set_f32(delay + 20, 0.9f);
    mem.set_f32(delay + 28, 10.0f);
    EXPECT_NEAR(call(delay_modulate, {delay, 184}).f0.fl, 4.16f, 1e-4);
}

} // namespace
