#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "death.h"
#include "game_fixture.h"

namespace {

using namespace zbc::test;

constexpr uint32_t rand_state = 0x800CCB30;
constexpr uint32_t game_rand_vram = 0x8006CEB0;
constexpr uint32_t game_srand_vram = 0x8006CEE4;
constexpr uint32_t divide_u64_vram = 0x8006D440;
constexpr uint32_t remainder_u64_vram = 0x8006D460;
constexpr uint32_t divide_s64_vram = 0x8006D2D0;
constexpr uint32_t divide_u64_wide_vram = 0x8006D108;
constexpr uint32_t divide_u64_narrow_vram = 0x8006D204;
constexpr uint32_t lldiv_vram = 0x8006CD74;
constexpr uint32_t ldiv_vram = 0x8006CCF0;
constexpr uint32_t multiply_64_vram = 0x8006D0D4;
constexpr uint32_t sqrtf_vram = 0x80068AB0;
constexpr uint32_t record = 0x80300000;

class Arithmetic : public GameTest {
protected:
    std::vector<uint32_t> draws(int count) {
        std::vector<uint32_t> values;
        for (int i = 0; i < count; i++) {
            values.push_back(v0(call(game_rand_vram)));
        }
        return values;
    }

    recomp_context call64(uint32_t vram, uint64_t a, uint64_t b) {
        return call(vram, {(uint32_t)(a >> 32), (uint32_t)a, (uint32_t)(b >> 32), (uint32_t)b});
    }
};

// The generator as the C library describes it, written out here on its own.
std::vector<uint32_t> reference_draws(uint32_t state, int count) {
    std::vector<uint32_t> values;
    for (int i = 0; i < count; i++) {
        state = (uint32_t)((uint64_t)state * 1103515245u + 12345u);
        values.push_back(((state + 1u) / 65536u) % 32768u);
    }
    return values;
}

TEST_F(Arithmetic, RandFromTheBootStateOfZero) {
    EXPECT_EQ(draws(5), (std::vector<uint32_t>{0, 21468, 9988, 22117, 3498}));
    mem.set_u32(rand_state, 0);
    EXPECT_EQ(draws(200), reference_draws(0, 200));
}

TEST_F(Arithmetic, RandAfterSrandOfOne) {
    call(game_srand_vram, {1});
    EXPECT_EQ(mem.u32(rand_state), 1u);
    EXPECT_EQ(draws(3), (std::vector<uint32_t>{16838, 5758, 10113}));
    call(game_srand_vram, {1});
    EXPECT_EQ(draws(200), reference_draws(1, 200));
}

TEST_F(Arithmetic, RandTakesItsBitsFromTheStatePlusOne) {
    // The state that follows is 0x0001FFFF: bits 16-30 would give 1.
    // 0xEEB9EB65 is the inverse of the multiplier modulo 2^32.
    uint32_t previous = (0x0001FFFFu - 12345u) * 0xEEB9EB65u;
    ASSERT_EQ(previous * 1103515245u + 12345u, 0x0001FFFFu);
    mem.set_u32(rand_state, previous);
    EXPECT_EQ(v0(call(game_rand_vram)), 2u);
}

struct UnsignedCase {
    uint64_t dividend, divisor, quotient, remainder;
};

TEST_F(Arithmetic, UnsignedDivisionAndRemainder) {
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    const UnsignedCase cases[] = {
        {max, 10, max / 10, 5},
        {max, 16, (1ull << 60) - 1, 15},
        {max, max, 1, 0},
        {max - 1, max, 0, max - 1},
        {max, 1ull << 32, 0xFFFFFFFF, 0xFFFFFFFF},
        {0x123456789ABCDEF0, 0x100000001, 0x123456789ABCDEF0 / 0x100000001, 0x123456789ABCDEF0 % 0x100000001},
        {0x123456789ABCDEF0, 0xFFFFFFFF, 0x123456789ABCDEF0 / 0xFFFFFFFF, 0x123456789ABCDEF0 % 0xFFFFFFFF},
        {7, 9, 0, 7},
        {0, 3, 0, 0},
    };
    for (const UnsignedCase& c : cases) {
        recomp_context q = call64(divide_u64_vram, c.dividend, c.divisor);
        EXPECT_EQ(v0v1(q), c.quotient) << std::hex << c.dividend << " / " << c.divisor;
        if (c.divisor >> 32) {
            EXPECT_EQ(v0(q), 0u);
        }
        EXPECT_EQ(v0v1(call64(remainder_u64_vram, c.dividend, c.divisor)), c.remainder)
            << std::hex << c.dividend << " % " << c.divisor;
    }
}

TEST_F(Arithmetic, DivisionCoresLeaveTheirRemainders) {
    recomp_context wide = call64(divide_u64_wide_vram, 0x500000007, 0x200000000);
    EXPECT_EQ(v0v1(wide), 2u);
    EXPECT_EQ((uint32_t)wide.r4, 1u);
    EXPECT_EQ((uint32_t)wide.r5, 7u);
    recomp_context narrow = call64(divide_u64_narrow_vram, 0x500000007, 3);
    EXPECT_EQ(v0v1(narrow), 0x500000007ull / 3);
    EXPECT_EQ((uint32_t)narrow.r9, (uint32_t)(0x500000007ull % 3));
}

TEST_F(Arithmetic, SignedDivisionRoundsTowardZero) {
    const int64_t min = std::numeric_limits<int64_t>::min();
    const int64_t max = std::numeric_limits<int64_t>::max();
    const struct {
        int64_t dividend, divisor, quotient;
    } cases[] = {
        {-7, 2, -3}, {7, -2, -3}, {-7, -2, 3}, {7, 2, 3},
        {max, -1, -max}, {min, 1, min}, {min, 2, min / 2},
        {min, -1, min}, // 2^63 does not fit and comes back as -2^63
        {-0x500000000, 0x100000000, -5}, {0x500000000, -0x200000000, -2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((int64_t)v0v1(call64(divide_s64_vram, (uint64_t)c.dividend, (uint64_t)c.divisor)), c.quotient)
            << c.dividend << " / " << c.divisor;
    }
}

TEST_F(Arithmetic, LldivWritesQuotientAndRemainder) {
    int64_t dividend = 1234567890123456789;
    recomp_context ctx = call(lldiv_vram, {record, 0, (uint32_t)((uint64_t)dividend >> 32), (uint32_t)dividend,
                                           0, 1000});
    EXPECT_EQ(v0(ctx), record);
    EXPECT_EQ(mem.u64(record), (uint64_t)(dividend / 1000));
    EXPECT_EQ(mem.u64(record + 8), (uint64_t)(dividend % 1000));
}

TEST_F(Arithmetic, LdivWritesQuotientAndRemainder) {
    recomp_context ctx = call(ldiv_vram, {record, (uint32_t)-17, 5});
    EXPECT_EQ(v0(ctx), record);
    EXPECT_EQ(mem.s32(record), -3);
    EXPECT_EQ(mem.s32(record + 4), -2);
}

TEST_F(Arithmetic, ZeroDivisorsBreakAtTheGamesAddresses) {
    const struct {
        uint32_t vram;
        std::initializer_list<uint32_t> args;
        const char* message;
    } cases[] = {
        {divide_u64_vram, {1, 2, 0, 0}, "Encountered break at original vram 0x8006D210\n"},
        {remainder_u64_vram, {1, 2, 0, 0}, "Encountered break at original vram 0x8006D210\n"},
        {divide_s64_vram, {0xFFFFFFFF, 0xFFFFFFF0, 0, 0}, "Encountered break at original vram 0x8006D210\n"},
        {lldiv_vram, {record, 0, 0, 5, 0, 0}, "Encountered break at original vram 0x8006D210\n"},
        {ldiv_vram, {record, 5, 0}, "Encountered break at original vram 0x8006CCFC\n"},
        {ldiv_vram, {record, 0x80000000, 0xFFFFFFFF}, "Encountered break at original vram 0x8006CD14\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                call(c.vram, c.args);
            },
            ::testing::ExitedWithCode(1), exact_message(c.message));
    }
}

TEST_F(Arithmetic, Multiply64PairsA0WithA2) {
    recomp_context ctx = call(multiply_64_vram, {0x10000, 3, 0x20000, 5});
    uint64_t product = 0x10000ull * 0x20000ull;
    uint32_t cross = 0x10000u * 5u + 3u * 0x20000u;
    EXPECT_EQ(v1(ctx), (uint32_t)product);
    EXPECT_EQ(v0(ctx), (uint32_t)(product >> 32) + cross);
    EXPECT_EQ((uint32_t)ctx.r8, cross);
}

TEST_F(Arithmetic, SqrtfOfF12) {
    recomp_context ctx = make_call_context(rdram());
    ctx.f12.fl = 6.25f;
    find_function_for_vram((int32_t)sqrtf_vram)(rdram(), &ctx);
    EXPECT_EQ(ctx.f0.fl, 2.5f);
    ctx.f12.fl = -1.0f;
    find_function_for_vram((int32_t)sqrtf_vram)(rdram(), &ctx);
    EXPECT_TRUE(std::isnan(ctx.f0.fl));
}

} // namespace
