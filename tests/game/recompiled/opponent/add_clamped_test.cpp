// The saturating sum of a placement's score and its look-ahead. Its halving
// loops are where a fault would hang rather than answer wrongly, so these
// cases run under a time limit of their own.
#include <gtest/gtest.h>

#include "opponent_fixture.h"

namespace zbc::test {
namespace {

using namespace layout;
using namespace opponent_layout;

struct ClampCase {
    const char* name;
    int32_t first;
    int32_t second;
    int32_t expected;
};

class AddClamped : public OpponentTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(AddClamped, KeepsTheSumWithinThirtyThousand) {
    const ClampCase& c = GetParam();
    EXPECT_EQ((int32_t)v0(call(cpu_add_clamped, {(uint32_t)c.first, (uint32_t)c.second})), c.expected);
}

// The second value is halved until the sum fits; a first value beyond the
// limit is first replaced by 20000 of its sign.
INSTANTIATE_TEST_SUITE_P(
    Sums, AddClamped,
    ::testing::Values(ClampCase{"InRange", 100, -250, -150}, ClampCase{"AtTheLimit", 20000, 10000, 30000},
                      ClampCase{"HalvedOnce", 25000, 10000, 30000}, ClampCase{"HalvedTwice", 25000, 20000, 30000},
                      ClampCase{"FirstBeyondLimit", 31000, 4000, 22000},
                      ClampCase{"HalvedToZero", 30000, 5, 30000},
                      ClampCase{"NegativeHalvedOnce", -25000, -10000, -30000},
                      ClampCase{"NegativeFirstBeyondLimit", -31000, -4000, -22000},
                      ClampCase{"NegativeHalvedToMinusOne", -29999, -7, -30000},
                      ClampCase{"MinusThirtyThousandAndMinusOne", -30000, -1, -30000},
                      ClampCase{"MinusThirtyThousandAndMinusFive", -30000, -5, -30000},
                      ClampCase{"MinusThirtyThousandAndFarBelow", -30000, -30000, -30000}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zbc::test
