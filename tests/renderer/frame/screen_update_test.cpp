// The frame state's screen updates against a present queue whose thread never
// runs: the ring is read back as the present thread would find it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/present_queue.h"
#include "frame/state.h"
#include "frame/workload_queue.h"
#include "headless_game_editor.h"
#include "hle/interpreter.h"

namespace {

using Prism::PresentQueue;
using Prism::VI;

constexpr uint64_t ScreenRDRAMSize = 0x80000;
constexpr uint32_t FramebufferA = 0x20000;
constexpr uint32_t FramebufferB = 0x50000;
constexpr uint32_t PictureBytes = 320 * 240 * 2;

// A visible 320 × 240 16-bit picture of the framebuffer at address.
VI pictureAt(uint32_t address) {
    VI vi;
    vi.status = 0x3002;
    vi.origin = address + 640;
    vi.width = 320;
    vi.horizontalVideo = (0x06C << 16) | 0x2EC;
    vi.verticalVideo = (0x025 << 16) | 0x1FF;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}

class ScreenUpdate : public ::testing::Test {
protected:
    ScreenUpdate() : rdram(ScreenRDRAMSize), workloadQueue(std::make_unique<Prism::WorkloadQueue>()) {
        for (size_t i = 0; i < rdram.size(); i++) {
            rdram[i] = uint8_t(i * 7 + (i >> 8));
        }
        state = std::make_unique<Prism::State>(rdram.data(), rdram.size(), &miInterrupt, nullptr);
        Prism::StateExternals externals;
        externals.interpreter = &interpreter;
        externals.workloadQueue = workloadQueue.get();
        externals.presentQueue = &presentQueue;
        externals.emulatorConfig = &emulatorConfig;
        externals.enhancementConfig = &enhancementConfig;
        externals.userConfig = &userConfig;
        state->setup(externals);
        // Presents carry the id of the last workload closed.
        state->workloadIdCounter = 41;
    }

    const PresentQueue::Present& lastQueued() const { return presentQueue.presents[presentQueue.previousWriteCursor()]; }
    // Updates the screen and says whether a present was queued.
    bool update(const VI& vi, bool presentEarly = false) {
        const uint32_t before = presentQueue.writeCursor;
        state->updateScreen(vi, presentEarly);
        return presentQueue.writeCursor != before;
    }

    std::vector<uint8_t> rdram;
    uint32_t miInterrupt = 0;
    std::unique_ptr<Prism::WorkloadQueue> workloadQueue;
    PresentQueue presentQueue;
    Prism::Interpreter interpreter;
    Prism::EmulatorConfiguration emulatorConfig;
    Prism::EnhancementConfiguration enhancementConfig;
    Prism::UserConfiguration userConfig;
    std::unique_ptr<Prism::State> state;
};

TEST_F(ScreenUpdate, ANewPictureIsQueuedWithTheNextPresentIdAndItsBytes) {
    const VI vi = pictureAt(FramebufferA);
    ASSERT_TRUE(update(vi));
    const PresentQueue::Present& entry = presentQueue.presents[0];
    EXPECT_EQ(entry.screenVI, vi);
    EXPECT_EQ(entry.presentId, 1u);
    EXPECT_EQ(state->presentIdCounter, 1u) << "the counter moves on with the id it hands out";
    EXPECT_EQ(entry.workloadId, 41u);
    EXPECT_FALSE(entry.paused);
    ASSERT_EQ(entry.ramSnapshot.size(), PictureBytes);
    EXPECT_EQ(std::memcmp(entry.ramSnapshot.data(), rdram.data() + FramebufferA, PictureBytes), 0);

    ASSERT_TRUE(update(pictureAt(FramebufferB)));
    EXPECT_EQ(presentQueue.presents[1].presentId, 2u);
    EXPECT_EQ(state->presentIdCounter, 2u);
    EXPECT_EQ(std::memcmp(presentQueue.presents[1].ramSnapshot.data(), rdram.data() + FramebufferB, PictureBytes), 0);
}

TEST_F(ScreenUpdate, AnUnchangedPictureIsQueuedOnlyWhenItsBytesChange) {
    const VI vi = pictureAt(FramebufferA);
    ASSERT_TRUE(update(vi));
    EXPECT_FALSE(update(vi));
    EXPECT_FALSE(update(vi));
    EXPECT_EQ(state->unchangedVICount, 2u);

    // The CPU draws into the framebuffer on screen.
    rdram[FramebufferA + PictureBytes - 1] ^= 0xFF;
    ASSERT_TRUE(update(vi));
    EXPECT_EQ(lastQueued().presentId, 2u);
    EXPECT_EQ(lastQueued().ramSnapshot[PictureBytes - 1], rdram[FramebufferA + PictureBytes - 1]);
    // It counts as a new picture for the refresh-rate estimate, after three updates on screen.
    EXPECT_EQ(state->viHistory.counts[state->viHistory.countIndex], 3u);
    EXPECT_EQ(state->unchangedVICount, 0u);

    // A byte just past the picture is not part of it.
    rdram[FramebufferA + PictureBytes] ^= 0xFF;
    EXPECT_FALSE(update(vi));
}

TEST_F(ScreenUpdate, ABlankScreenIsQueuedOnlyWhenItsRegistersChange) {
    VI blank = pictureAt(FramebufferA);
    blank.status = 0x3000;
    ASSERT_TRUE(update(blank));
    EXPECT_TRUE(lastQueued().ramSnapshot.empty());
    EXPECT_FALSE(update(blank));
    blank.origin += 0x1000;
    EXPECT_TRUE(update(blank));
    // Blank updates are no pictures: nothing enters the history.
    EXPECT_EQ(state->viHistory.current().vi, VI());
    EXPECT_EQ(state->unchangedVICount, 0u);
}

TEST_F(ScreenUpdate, ZeroRegistersAreABlankScreen) {
    VI vi = pictureAt(FramebufferA);
    vi.yScale = 0;
    ASSERT_TRUE(update(vi));
    EXPECT_TRUE(lastQueued().ramSnapshot.empty());
    vi.width = 0;
    vi.yScale = 0x400;
    ASSERT_TRUE(update(vi));
    EXPECT_TRUE(lastQueued().ramSnapshot.empty());
}

TEST_F(ScreenUpdate, TheCopyStopsWhereRDRAMEnds) {
    struct Case {
        uint32_t address;
        uint64_t expectedBytes;
    };
    const Case cases[] = {
        {uint32_t(ScreenRDRAMSize - 1000), 1000},
        {uint32_t(ScreenRDRAMSize - PictureBytes), PictureBytes},
        {uint32_t(ScreenRDRAMSize), 0},
        {0xFFF000, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(update(pictureAt(c.address))) << std::hex << c.address;
        const std::vector<uint8_t>& snapshot = lastQueued().ramSnapshot;
        ASSERT_EQ(snapshot.size(), c.expectedBytes) << std::hex << c.address;
        if (!snapshot.empty()) {
            EXPECT_EQ(std::memcmp(snapshot.data(), rdram.data() + c.address, snapshot.size()), 0);
        }
    }
}

TEST_F(ScreenUpdate, PixelsOfEightBitsOrLessAreNotCopied) {
    VI vi = pictureAt(FramebufferA);
    vi.status = 0x3001;
    vi.origin = FramebufferA;
    ASSERT_TRUE(update(vi));
    EXPECT_TRUE(lastQueued().ramSnapshot.empty());
    EXPECT_FALSE(update(vi)) << "nothing copied, so nothing changed";
}

TEST_F(ScreenUpdate, ThirtyTwoBitPicturesCopyFourBytesAPixel) {
    VI vi = pictureAt(FramebufferA);
    vi.status = 0x3003;
    vi.origin = FramebufferA + 1280;
    ASSERT_TRUE(update(vi));
    EXPECT_EQ(lastQueued().ramSnapshot.size(), uint64_t(PictureBytes) * 2);
}

TEST_F(ScreenUpdate, PresentingEarlyKeepsTheHistoryButQueuesNothing) {
    enhancementConfig.presentation.mode = Prism::PresentationMode::PresentEarly;
    EXPECT_FALSE(update(pictureAt(FramebufferA)));
    EXPECT_FALSE(update(pictureAt(FramebufferB)));
    EXPECT_EQ(state->viHistory.current().vi, pictureAt(FramebufferB));
    EXPECT_EQ(state->viHistory.current().value, 320u);
    EXPECT_EQ(state->presentIdCounter, 0u);

    // Shown from RAM, every update presents as usual.
    presentQueue.presentFromRAM = true;
    EXPECT_TRUE(update(pictureAt(FramebufferA)));

    for (const Prism::PresentationMode mode : {Prism::PresentationMode::Console, Prism::PresentationMode::SkipBuffering}) {
        presentQueue.presentFromRAM = false;
        enhancementConfig.presentation.mode = mode;
        EXPECT_TRUE(update(pictureAt(mode == Prism::PresentationMode::Console ? FramebufferB : FramebufferA)));
    }
}

TEST_F(ScreenUpdate, AnEarlyPresentAlwaysQueuesAndLeavesTheVIBookkeeping) {
    enhancementConfig.presentation.mode = Prism::PresentationMode::PresentEarly;
    const VI vi = pictureAt(FramebufferA);
    EXPECT_TRUE(update(vi, true));
    EXPECT_TRUE(update(vi, true));
    EXPECT_EQ(lastQueued().presentId, 2u);
    EXPECT_EQ(state->lastVI, VI());
    EXPECT_EQ(state->viHistory.current().vi, VI());
    EXPECT_EQ(state->unchangedVICount, 0u);

    VI blank = vi;
    blank.status = 0;
    EXPECT_TRUE(update(blank, true));
}

TEST_F(ScreenUpdate, PicturesChangingEveryTwoUpdatesEstimateThirty) {
    const VI a = pictureAt(FramebufferA);
    const VI b = pictureAt(FramebufferB);
    for (const VI& vi : {a, a, b, b, a, a, b}) {
        update(vi);
    }
    EXPECT_EQ(state->viHistory.estimateRefreshRate(), 30u);
    update(b);
    update(b);
    update(a);
    EXPECT_EQ(state->viHistory.estimateRefreshRate(), 0u) << "counts 2, 2, 3";
}

TEST_F(ScreenUpdate, PresentsCarryTheDebuggersSelection) {
    update(pictureAt(FramebufferA));
    EXPECT_FALSE(lastQueued().debuggerFramebufferSet);
    state->debugger.viewFramebufferIndex = 0;
    state->debugger.viewFramebufferAddress = 0x123400;
    update(pictureAt(FramebufferB));
    EXPECT_TRUE(lastQueued().debuggerFramebufferSet);
    EXPECT_EQ(lastQueued().debuggerFramebufferAddress, 0x123400u);
}

TEST_F(ScreenUpdate, AnEntryLeftFromAnEarlierRoundStartsEmpty) {
    // Fill all four slots, so the next update writes over the first again.
    for (uint32_t i = 0; i < PresentQueue::PresentCount; i++) {
        ASSERT_TRUE(update(pictureAt(i % 2 == 0 ? FramebufferA : FramebufferB)));
    }
    presentQueue.presents[0].framebufferOperations.resize(2);
    VI blank;
    blank.origin = 1;
    ASSERT_TRUE(update(blank));
    EXPECT_TRUE(presentQueue.presents[0].ramSnapshot.empty());
    EXPECT_TRUE(presentQueue.presents[0].framebufferOperations.empty());
}

TEST_F(ScreenUpdate, AHeldFrameIsReplayedUnderNewIdsWithoutANewEntry) {
    const VI vi = pictureAt(FramebufferA);
    ASSERT_TRUE(update(vi));
    ASSERT_TRUE(update(pictureAt(FramebufferB)));
    // The last closed workload sits before the write cursor.
    workloadQueue->writeCursor = 2;
    Prism::Workload& held = workloadQueue->workloads[1];
    held.repeat = 0;
    state->debugger.paused = true;
    state->debugger.viewFramebufferIndex = 2;
    state->debugger.viewFramebufferAddress = 0x4000;

    EXPECT_FALSE(update(vi)) << "the held frame takes no new entry";
    EXPECT_EQ(state->workloadIdCounter, 42u);
    EXPECT_EQ(held.workloadId, 42u);
    EXPECT_EQ(held.presentId, 2u);
    EXPECT_EQ(held.repeat, 1);
    EXPECT_EQ(workloadQueue->processCursor, 1);

    const PresentQueue::Present& entry = presentQueue.presents[1];
    EXPECT_EQ(state->presentIdCounter, 3u);
    EXPECT_EQ(entry.presentId, 3u);
    EXPECT_TRUE(entry.paused);
    EXPECT_EQ(entry.workloadId, 42u);
    EXPECT_TRUE(entry.debuggerFramebufferSet);
    EXPECT_EQ(entry.debuggerFramebufferAddress, 0x4000u);
    EXPECT_EQ(presentQueue.presentCursor, 1u);
    EXPECT_EQ(state->lastVI, pictureAt(FramebufferB)) << "a held frame is no VI update";

    // Let go, the next update is an ordinary one after the replay.
    state->debugger.paused = false;
    EXPECT_TRUE(update(vi));
    EXPECT_EQ(lastQueued().presentId, 4u);
    EXPECT_FALSE(lastQueued().paused);
}

// The inspector's frame comes before the replay: the update on which the
// user resumes goes on as an ordinary one, with its own picture.
TEST_F(ScreenUpdate, TheUpdateOnWhichTheDebuggerResumesQueuesItsPicture) {
    userConfig.developerMode = true;
    frame_test::openHeadlessInspector(presentQueue);
    ASSERT_TRUE(frame_test::bringDebuggerTabForward(*state));
    ASSERT_TRUE(update(pictureAt(FramebufferA)));
    state->debugger.paused = true;

    frame_test::holdF4(false);
    EXPECT_FALSE(update(pictureAt(FramebufferB))) << "still paused, the held frame is all there is";
    ASSERT_TRUE(state->debugger.paused);
    EXPECT_EQ(state->lastVI, pictureAt(FramebufferA));

    frame_test::holdF4(true);
    ASSERT_TRUE(update(pictureAt(FramebufferB)));
    frame_test::holdF4(false);
    EXPECT_FALSE(state->debugger.paused);
    EXPECT_EQ(lastQueued().screenVI, pictureAt(FramebufferB));
    EXPECT_FALSE(lastQueued().paused);
    EXPECT_EQ(state->lastVI, pictureAt(FramebufferB));
}

TEST_F(ScreenUpdate, AnEarlyPresentIsNoReplay) {
    state->debugger.paused = true;
    EXPECT_TRUE(update(pictureAt(FramebufferA), true));
    EXPECT_EQ(state->workloadIdCounter, 41u);
    EXPECT_FALSE(lastQueued().paused);
}

// A closed workload whose last pair drew into each image, in order.
class PresentEarly : public ScreenUpdate {
protected:
    PresentEarly() { enhancementConfig.presentation.mode = Prism::PresentationMode::PresentEarly; }

    Prism::Workload& closedWorkload(std::initializer_list<uint32_t> addresses, uint16_t width = 320) {
        Prism::Workload& closed = workloadQueue->workloads[3];
        closed.reset();
        for (uint32_t address : addresses) {
            closed.addFramebufferPair(address, 0, 2, width, 0);
            // A pair is only reused while it has no draws.
            closed.framebufferPairs[closed.currentFramebufferPairIndex()].drawCallCount = 2;
        }
        return closed;
    }
};

TEST_F(PresentEarly, APairThatDrewARecentPictureIsPresentedAtOnce) {
    // VI updates keep the history without presenting.
    ASSERT_FALSE(update(pictureAt(FramebufferA)));
    ASSERT_FALSE(update(pictureAt(FramebufferB)));
    state->presentEarlyIfShown(closedWorkload({FramebufferA}));
    ASSERT_EQ(state->presentIdCounter, 1u);
    EXPECT_EQ(lastQueued().screenVI, pictureAt(FramebufferA)) << "the second history entry matched";
    EXPECT_EQ(state->lastVI, pictureAt(FramebufferB));

    // The last pair of the workload decides: B was drawn last.
    state->presentEarlyIfShown(closedWorkload({FramebufferA, FramebufferB}));
    EXPECT_EQ(lastQueued().screenVI, pictureAt(FramebufferB));
}

TEST_F(PresentEarly, NothingIsPresentedEarlyWithoutAMatch) {
    update(pictureAt(FramebufferA));
    state->presentEarlyIfShown(closedWorkload({FramebufferB}));
    state->presentEarlyIfShown(closedWorkload({FramebufferA}, 640));
    state->presentEarlyIfShown(closedWorkload({}));
    presentQueue.presentFromRAM = true;
    state->presentEarlyIfShown(closedWorkload({FramebufferA}));
    presentQueue.presentFromRAM = false;
    enhancementConfig.presentation.mode = Prism::PresentationMode::SkipBuffering;
    state->presentEarlyIfShown(closedWorkload({FramebufferA}));
    EXPECT_EQ(state->presentIdCounter, 0u);
}

} // namespace
