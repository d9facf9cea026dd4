// How many frames one workload is shown as, their weights and targets, and
// how they are handed to the present thread, with the clock, the GPU and the
// present thread played by the test.
#include <gtest/gtest.h>

#include <vector>

#include "frame/frame_pacing.h"

namespace frame_pacing {

using namespace Prism;

struct DrawnFrame {
    uint32_t frame = 0;
    float previousFrameWeight = 0.0f;
    float frameWeight = 0.0f;
    uint32_t target = 0;

    bool operator==(const DrawnFrame&) const = default;
};

void PrintTo(const DrawnFrame& f, std::ostream* os) {
    *os << "{" << f.frame << ", " << f.previousFrameWeight << ", " << f.frameWeight << ", " << f.target << "}";
}

// The workload thread's side of one workload, recorded.
struct PacingRun {
    FramePacing pacing;
    std::vector<DrawnFrame> drawn;
    std::vector<bool> handOvers;
    uint32_t published = 0;
    uint32_t markedSkipped = 0;
    int64_t clock = 0;
    // Microseconds each render takes.
    int64_t renderTime = 0;
    // A newer workload waits once this many frames were drawn.
    uint32_t newerAfter = 1000;
    bool targetBusy = false;
    bool multisampled = false;
    PacingDecision decision;

    uint32_t workload(int32_t refreshRate, uint32_t targetRate, bool repeat = false, bool displayed = true,
                      float repeatWeight = 0.0f) {
        drawn.clear();
        handOvers.clear();
        published = 0;
        markedSkipped = 0;
        clock = 0;
        decision = decideFrames(pacing, refreshRate, targetRate, repeat, displayed);
        FrameLoopInput input;
        input.decision = decision;
        input.refreshRate = uint32_t(std::max(refreshRate, 0));
        input.targetRate = targetRate;
        input.multisampled = multisampled;
        input.repeat = repeat;
        input.repeatWeight = repeatWeight;
        FrameLoopHooks hooks;
        hooks.elapsedMicroseconds = [this] { return clock; };
        hooks.waitForTarget = [this](uint32_t) { return targetBusy; };
        hooks.render = [this](uint32_t frame, float previous, float weight, uint32_t target) {
            drawn.push_back({frame, previous, weight, target});
            clock += renderTime;
        };
        hooks.publish = [this] { published++; };
        hooks.newerWorkloadWaiting = [this] { return drawn.size() >= newerAfter; };
        hooks.handOver = [this](bool skipped) { handOvers.push_back(skipped); };
        hooks.markSkipped = [this] { markedSkipped++; };
        return runFrameLoop(pacing, input, hooks);
    }
};

TEST(FramePacing, TwentyAtSixtyIsThreeFramesAtThirdsWithTheLastTwoInTargets) {
    PacingRun run;
    EXPECT_EQ(run.workload(20, 60), 3u);
    EXPECT_TRUE(run.decision.interpolate);
    EXPECT_DOUBLE_EQ(run.decision.frameDuration, 1.0 / 60.0);
    const std::vector<DrawnFrame> expected = {
        {0, 0.0f, 1.0f / 3.0f, 0}, {1, 1.0f / 3.0f, 2.0f / 3.0f, 1}, {2, 2.0f / 3.0f, 1.0f, 2}};
    ASSERT_EQ(run.drawn.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run.drawn[i].target, expected[i].target);
        EXPECT_FLOAT_EQ(run.drawn[i].previousFrameWeight, expected[i].previousFrameWeight);
        EXPECT_FLOAT_EQ(run.drawn[i].frameWeight, expected[i].frameWeight);
    }
    // Two frames handed over through targets: the present's requested count is 2.
    EXPECT_EQ(run.handOvers, (std::vector<bool>{false, false}));
    EXPECT_EQ(run.published, 1u);
    EXPECT_EQ(run.markedSkipped, 0u);
    EXPECT_EQ(run.pacing.presentedTicks, 60u);
    EXPECT_EQ(run.pacing.targetTicks, 60u);
}

TEST(FramePacing, MultisampledFramesAllGoThroughTargets) {
    PacingRun run;
    run.multisampled = true;
    run.workload(20, 60);
    ASSERT_EQ(run.drawn.size(), 3u);
    EXPECT_EQ(run.drawn[0].target, 1u);
    EXPECT_EQ(run.drawn[2].target, 3u);
    EXPECT_EQ(run.handOvers.size(), 3u);
}

TEST(FramePacing, TwentyAtFiftyAlternatesTwoAndThreeFrames) {
    PacingRun run;
    std::vector<uint32_t> counts;
    for (int i = 0; i < 6; i++) {
        counts.push_back(run.workload(20, 50));
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{2, 3, 2, 3, 2, 3}));
    // A three-frame workload after a two-frame one starts with ten ticks
    // already shown: its first frame ends a fifth of the way.
    run.workload(20, 50);
    run.workload(20, 50);
    ASSERT_EQ(run.drawn.size(), 3u);
    EXPECT_FLOAT_EQ(run.drawn[0].previousFrameWeight, 0.0f);
    EXPECT_FLOAT_EQ(run.drawn[0].frameWeight, 0.2f);
    EXPECT_FLOAT_EQ(run.drawn[2].frameWeight, 1.0f);
}

struct SingleFrameRow {
    const char* name;
    int32_t refreshRate;
    uint32_t targetRate;
    bool repeat;
    bool displayed;
    float repeatWeight;
    float previousFrameWeight;
    float frameWeight;
    double frameDuration;
};

TEST(FramePacing, WorkloadsThatAreNotInterpolatedAreOneFrameInTheirOwnTarget) {
    const SingleFrameRow rows[] = {
        {"RateAtTheTarget", 60, 60, false, true, 0.0f, 0.0f, 1.0f, 1.0 / 60.0},
        {"RateAboveTheTarget", 75, 60, false, true, 0.0f, 0.0f, 1.0f, 1.0 / 75.0},
        {"NothingDisplayed", 20, 60, false, false, 0.0f, 0.0f, 1.0f, 1.0 / 20.0},
        {"RepeatAtAQuarter", 20, 60, true, true, 0.25f, 0.75f, 0.25f, 1.0 / 20.0},
        {"NoGameRate", 0, 60, false, true, 0.0f, 0.0f, 1.0f, 1.0 / 30.0},
        {"NoTargetRate", 20, 0, false, true, 0.0f, 0.0f, 1.0f, 1.0 / 20.0},
        {"NeitherRate", 0, 0, false, true, 0.0f, 0.0f, 1.0f, 1.0 / 30.0},
    };
    for (const SingleFrameRow& row : rows) {
        SCOPED_TRACE(row.name);
        PacingRun run;
        // Accumulated ticks are dropped by every workload that is not interpolated.
        run.workload(20, 60);
        EXPECT_EQ(run.workload(row.refreshRate, row.targetRate, row.repeat, row.displayed, row.repeatWeight), 1u);
        EXPECT_FALSE(run.decision.interpolate);
        EXPECT_DOUBLE_EQ(run.decision.frameDuration, row.frameDuration);
        ASSERT_EQ(run.drawn.size(), 1u);
        EXPECT_EQ(run.drawn[0], (DrawnFrame{0, row.previousFrameWeight, row.frameWeight, 0}));
        EXPECT_TRUE(run.handOvers.empty());
        EXPECT_EQ(run.published, 1u);
        if (row.targetRate != 0) {
            EXPECT_EQ(run.pacing.presentedTicks, 0u);
            EXPECT_EQ(run.pacing.targetTicks, 0u);
        }
    }
}

TEST(FramePacing, ANewerWorkloadStopsTheLoopAfterTheFrameBeingDrawn) {
    // 15 at 60: four frames; the newer workload arrives while frame 2 is drawn.
    PacingRun run;
    run.newerAfter = 2;
    EXPECT_EQ(run.workload(15, 60), 2u);
    EXPECT_EQ(run.decision.frameCount, 4u);
    EXPECT_EQ(run.handOvers, (std::vector<bool>{true}));
    // Frames 3 and 4 count as shown: the next workload starts afresh.
    EXPECT_EQ(run.pacing.presentedTicks, 60u);
    EXPECT_EQ(run.markedSkipped, 0u);
    run.newerAfter = 1000;
    EXPECT_EQ(run.workload(15, 60), 4u);
    EXPECT_FLOAT_EQ(run.drawn[0].frameWeight, 0.25f);
}

TEST(FramePacing, LateFramesAreSkippedAndCountedAsShown) {
    // 20 at 60: 50 ms per game frame. Frame 0 takes 30 ms, so frame 1 (due
    // at 16.7 ms) and frame 2 (33.3 ms, and 30 ms more would overrun) are
    // dropped.
    PacingRun run;
    run.renderTime = 30000;
    EXPECT_EQ(run.workload(20, 60), 1u);
    EXPECT_EQ(run.pacing.presentedTicks, 60u);
    EXPECT_EQ(run.markedSkipped, 1u);
    EXPECT_TRUE(run.handOvers.empty());
    // 10 ms a frame fits: nothing is dropped.
    run.renderTime = 10000;
    EXPECT_EQ(run.workload(20, 60), 3u);
    EXPECT_EQ(run.markedSkipped, 0u);
}

TEST(FramePacing, ABusyTargetDropsAFrameOfTheNextInterpolatedWorkload) {
    PacingRun run;
    run.targetBusy = true;
    run.workload(20, 60);
    EXPECT_TRUE(run.pacing.presentBehind);
    run.targetBusy = false;
    EXPECT_EQ(run.workload(20, 60), 2u);
    EXPECT_FALSE(run.pacing.presentBehind);
    // The dropped frame's ticks were counted first.
    EXPECT_FLOAT_EQ(run.drawn[0].previousFrameWeight, 1.0f / 3.0f);
}

TEST(FramePacing, ANewRateStartsTheTicksAfresh) {
    PacingRun run;
    run.workload(20, 50);
    EXPECT_EQ(run.pacing.presentedTicks, 40u);
    run.workload(25, 50);
    EXPECT_EQ(run.pacing.targetTicks, 50u);
    EXPECT_EQ(run.pacing.lastRefreshRate, 25u);
    run.workload(25, 60);
    EXPECT_EQ(run.pacing.targetTicks, 60u);
    EXPECT_EQ(run.pacing.lastTargetRate, 60u);
}

} // namespace frame_pacing
