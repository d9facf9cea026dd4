#include "hang_guard.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct StallStep {
    uint64_t progress;
    Clock::duration at;
    bool stalled;
};

struct StallCase {
    const char* name;
    std::vector<StallStep> steps;
};

class StallGuardRun : public testing::TestWithParam<StallCase> {};

TEST_P(StallGuardRun, StallsOnlyWhenProgressStoodStillForTheWholeGuard) {
    zbc::test::StallGuard guard;
    const Clock::time_point start{};
    for (const StallStep& step : GetParam().steps) {
        EXPECT_EQ(guard.stalled(step.progress, start + step.at), step.stalled)
            << "progress " << step.progress << " at " << std::chrono::duration_cast<std::chrono::seconds>(step.at).count()
            << " s";
    }
}

constexpr Clock::duration guard = zbc::test::hang_guard;

INSTANTIATE_TEST_SUITE_P(
    Runs, StallGuardRun,
    testing::Values(
        StallCase{"StillFromTheFirstCall", {{7, 0s, false}, {7, guard, false}, {7, guard + 1s, true}}},
        StallCase{"AMoveRestartsTheWait",
                  {{7, 0s, false}, {9, guard - 1s, false}, {9, guard + 1s, false}, {9, 2 * guard, true}}},
        StallCase{"ALongRunThatKeepsMovingNeverStalls",
                  {{1, 0s, false}, {2, guard - 1s, false}, {3, 2 * guard - 2s, false}, {4, 3 * guard - 3s, false}}},
        StallCase{"AnyChangeIsAMove", {{5, 0s, false}, {3, guard, false}, {3, guard + guard / 2, false}}}),
    [](const testing::TestParamInfo<StallCase>& info) { return info.param.name; });

} // namespace
