#include <gtest/gtest.h>

#include <thread>

#include "app/shared_queue_state.h"
#include "hang_guard.h"

namespace {

using Prism::RefreshRate;
using Prism::SharedQueueState;
using Prism::UserConfiguration;

UserConfiguration refreshSetting(RefreshRate rate, int32_t target) {
    UserConfiguration config;
    config.refreshRate = rate;
    config.refreshRateTarget = target;
    return config;
}

TEST(TargetRate, NeverAboveAKnownDisplayRate) {
    struct Case {
        RefreshRate rate;
        int32_t target;
        uint32_t display;
        uint32_t expected;
    };
    const Case cases[] = {
        {RefreshRate::Manual, 144, 60, 60},
        {RefreshRate::Manual, 144, 0, 144},
        {RefreshRate::Manual, 30, 60, 30},
        {RefreshRate::Display, 144, 75, 75},
        {RefreshRate::Display, 144, 0, 0},
        {RefreshRate::Original, 144, 60, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Prism::targetRateFor(refreshSetting(c.rate, c.target), c.display), c.expected)
            << int(c.rate) << " " << c.target << " " << c.display;
    }
}

TEST(SharedQueueState, StartsAtTheInitialValues) {
    SharedQueueState state;
    EXPECT_EQ(state.resolutionScale[0], 1.0f);
    EXPECT_EQ(state.resolutionScale[1], 1.0f);
    EXPECT_EQ(state.swapChainWidth, 0u);
    EXPECT_FALSE(state.userConfigChanged);
    EXPECT_EQ(state.userConfig, UserConfiguration());
}

TEST(SharedQueueState, OnlyANewSwapChainSizeIsAChange) {
    SharedQueueState state;
    state.storeSwapChainSize(1280, 720);
    EXPECT_TRUE(state.swapChainSizeChanged);
    state.swapChainSizeChanged = false;
    state.storeSwapChainSize(1280, 720);
    EXPECT_FALSE(state.swapChainSizeChanged);
    state.storeSwapChainSize(1280, 721);
    EXPECT_TRUE(state.swapChainSizeChanged);
    EXPECT_EQ(state.swapChainHeight, 721u);
}

TEST(SharedQueueState, TwoPushesLeaveOnePendingApplicationOfTheNewer) {
    SharedQueueState state;
    UserConfiguration first;
    first.refreshRateTarget = 90;
    UserConfiguration second;
    second.refreshRateTarget = 120;
    state.pushUserConfig(first, true);
    state.pushUserConfig(second, false);
    EXPECT_FALSE(state.userConfigApplied);
    EXPECT_TRUE(state.rebuildRenderTargets);

    UserConfiguration applied;
    EXPECT_TRUE(state.applyPendingUserConfig(applied));
    EXPECT_EQ(applied.refreshRateTarget, 120);
    EXPECT_TRUE(state.userConfigApplied);
    EXPECT_FALSE(state.applyPendingUserConfig(applied));
}

// The workload side waits for presents while it holds the state's mutex; the
// present thread takes that mutex before each present. The wait must let go
// of it, or the two threads wait on each other forever.
TEST(SharedQueueState, WaitingForPresentsLeavesTheMutexToThePresentThread) {
    SharedQueueState state;
    state.presentProgress[0].readyFrames = 3;
    state.presentProgress[0].presentedFrames = 1;

    std::atomic<bool> waiting = false;
    std::atomic<bool> returned = false;
    std::thread workload([&] {
        std::unique_lock stateLock(state.mutex);
        waiting = true;
        state.waitForPresentedFrames(stateLock);
        EXPECT_TRUE(stateLock.owns_lock());
        returned = true;
    });
    while (!waiting) {
        std::this_thread::yield();
    }

    // A present: the mutex first, then the progress. The hang guard turns a
    // deadlock into a failure instead of a hung test.
    const bool presentLocked = zbc::test::eventually([&] { return state.mutex.try_lock(); });
    EXPECT_TRUE(presentLocked) << "the workload side kept the mutex while it waited";
    EXPECT_FALSE(returned);
    state.setPresentedFrames(2);
    if (presentLocked) {
        state.mutex.unlock();
    }
    state.setPresentedFrames(3);
    workload.join();
    EXPECT_TRUE(returned);
}

TEST(SharedQueueState, NoWaitWhenEveryReadyFrameWasPresented) {
    SharedQueueState state;
    state.presentProgressIndex = 1;
    state.presentProgress[1].readyFrames = 2;
    state.presentProgress[1].presentedFrames = 2;
    state.presentProgress[0].readyFrames = 5;
    std::unique_lock stateLock(state.mutex);
    state.waitForPresentedFrames(stateLock);
    EXPECT_TRUE(stateLock.owns_lock());
}

} // namespace
