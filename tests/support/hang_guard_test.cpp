#include "hang_guard.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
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
    Clock::duration limit = zbc::test::hang_guard;
};

// Test names carry the row's name, not the record's bytes.
void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class StallGuardRun : public testing::TestWithParam<StallCase> {};

TEST_P(StallGuardRun, StallsOnlyWhenProgressStoodStillForTheWholeGuard) {
    zbc::test::StallGuard guard(GetParam().limit);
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
        StallCase{"AnyChangeIsAMove", {{5, 0s, false}, {3, guard, false}, {3, guard + guard / 2, false}}},
        StallCase{"AShorterLimit", {{7, 0s, false}, {8, 1s, false}, {8, 3s, false}, {8, 4s, true}}, 2s}),
    [](const testing::TestParamInfo<StallCase>& info) { return info.param.name; });

struct DrawnStep {
    std::optional<uint64_t> drawn;
    Clock::duration at;
    // Why the wait ends there; empty where it goes on.
    std::string ended;
};

struct DrawnCase {
    const char* name;
    std::vector<DrawnStep> steps;
    Clock::duration stall_limit = zbc::test::hang_guard;
};

void PrintTo(const DrawnCase& c, std::ostream* os) { *os << c.name; }

class DrawnFramesLimitRun : public testing::TestWithParam<DrawnCase> {};

TEST_P(DrawnFramesLimitRun, EndsAfterTheFramesOrWhenNothingIsDrawn) {
    zbc::test::StallGuard stall(GetParam().stall_limit);
    zbc::test::DrawnFramesLimit limit(100, stall);
    const Clock::time_point start{};
    for (const DrawnStep& step : GetParam().steps) {
        EXPECT_EQ(limit.reached(step.drawn, start + step.at), step.ended)
            << "frames drawn " << (step.drawn ? std::to_string(*step.drawn) : "unknown") << " at "
            << std::chrono::duration_cast<std::chrono::seconds>(step.at).count() << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Waits, DrawnFramesLimitRun,
    testing::Values(
        // A frame every few minutes is slow, not stuck: the wait takes its
        // hundred frames however long they take.
        DrawnCase{"CountsFramesNotTime",
                  {{5000, 0s, ""},
                   {5001, guard - 1s, ""},
                   {5050, 10h, ""},
                   {5099, 10h + guard, ""},
                   {5100, 10h + guard + 1s, "the game drew 100 frames, as many as the wait allows"}}},
        DrawnCase{"MoreThanTheFramesAtOnce",
                  {{40, 0s, ""}, {139, 1s, ""}, {170, 2s, "the game drew 130 frames, as many as the wait allows"}}},
        DrawnCase{"NothingDrawnForTheStallLimit",
                  {{40, 0s, ""}, {41, 1s, ""}, {41, 3s, ""}, {41, 4s, "the game drew no frame for 2 s"}},
                  2s},
        DrawnCase{"AnUnreadableCountStandsStill",
                  {{std::nullopt, 0s, ""},
                   {std::nullopt, guard, ""},
                   {std::nullopt, guard + 1s, "the game drew no frame for 300 s"}}},
        // A count that can be read only now and then (the program's memory
        // read between its writes, say) is still when it reads the same: its
        // gaps are no moves, however often they come.
        DrawnCase{"AReadingThatFlipsBetweenACountAndNoneIsNoMove",
                  {{41, 0s, ""},
                   {std::nullopt, 500ms, ""},
                   {41, 1s, ""},
                   {std::nullopt, 1500ms, ""},
                   {41, 2s, ""},
                   {std::nullopt, 2500ms, "the game drew no frame for 2 s"}},
                  2s},
        DrawnCase{"ACountReadAgainAfterAGapMovedWhenItDiffers",
                  {{41, 0s, ""}, {std::nullopt, 1s, ""}, {42, 1500ms, ""}, {std::nullopt, 3s, ""}, {42, 3600ms,
                   "the game drew no frame for 2 s"}},
                  2s},
        // The frames drawn before the count could first be read are not the
        // wait's.
        DrawnCase{"FramesCountFromTheFirstReading",
                  {{std::nullopt, 0s, ""},
                   {700, 1s, ""},
                   {799, 2s, ""},
                   {800, 3s, "the game drew 100 frames, as many as the wait allows"}}}),
    [](const testing::TestParamInfo<DrawnCase>& info) { return info.param.name; });

// A run's frames in all end every wait of it, counted from the program's
// start, not from the wait's; a wait that allows fewer ends at its own.
TEST(DrawnFramesLimit, ARunEndsItsWaitsOnceItHasDrawnItsFramesInAll) {
    zbc::test::StallGuard stall;
    const Clock::time_point start{};
    zbc::test::DrawnFramesLimit first(100, stall, 1000);
    EXPECT_EQ(first.reached(900, start), "");
    EXPECT_EQ(first.reached(990, start + 1s), "");
    zbc::test::DrawnFramesLimit second(100, stall, 1000);
    EXPECT_EQ(second.reached(995, start + 2s), "");
    EXPECT_EQ(second.reached(1000, start + 3s),
              "the game drew 1000 frames since the program started, as many as its run allows in all");
    zbc::test::DrawnFramesLimit short_one(10, stall, 1000);
    EXPECT_EQ(short_one.reached(10, start + 4s), "");
    EXPECT_EQ(short_one.reached(20, start + 5s), "the game drew 10 frames, as many as the wait allows");
}

// The route waits for one short moment after another; on a program that has
// stopped drawing they end once it has drawn nothing for the limit in all.
TEST(DrawnFramesLimit, TheStallCountsAcrossWaits) {
    zbc::test::StallGuard stall(10s);
    const Clock::time_point start{};
    for (int wait = 0; wait < 4; wait++) {
        zbc::test::DrawnFramesLimit limit(100, stall);
        EXPECT_EQ(limit.reached(3, start + wait * 3s), "") << "wait " << wait;
    }
    zbc::test::DrawnFramesLimit last(100, stall);
    EXPECT_EQ(last.reached(3, start + 11s), "the game drew no frame for 10 s");
}

} // namespace
