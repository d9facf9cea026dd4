// Closing framebuffer pairs without a GPU: what the frame state's framebuffer
// manager learns of each closed pair, which pairs must be cleared or synced,
// and when the check for CPU writes runs.
#include <gtest/gtest.h>

#include "state_fixture.h"

namespace framebuffer_pairs {

using frame_test::StateTest;
using Prism::FixedRect;
using Prism::Framebuffer;
using Prism::FramebufferPair;

constexpr uint32_t ColorAt = 0x100000;
constexpr uint32_t DepthAt = 0x200000;
constexpr uint16_t Width = 320;
constexpr uint32_t RowBytes = Width * 2;

// A rectangle of whole pixels in 10.2 fixed point, lower-right exclusive.
FixedRect pixels(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return FixedRect(left << 2, top << 2, right << 2, bottom << 2);
}

class FramebufferPairsTest : public StateTest {
protected:
    // A pair that drew area into a 16-bit image; an end operation keeps the
    // next pair from taking its record.
    FramebufferPair& drawnPair(uint32_t colorAddress, const FixedRect& area, uint32_t depthAddress = DepthAt,
                               uint8_t siz = 2) {
        workload().addFramebufferPair(colorAddress, 0, siz, Width, depthAddress);
        FramebufferPair& pair = workload().framebufferPairs[workload().currentFramebufferPairIndex()];
        pair.colorDrawArea = area;
        pair.depthDrawArea = area;
        pair.endOperations.emplace_back();
        return pair;
    }

    Framebuffer* framebuffer(uint32_t address) { return state->framebufferManager.find(address); }
    // Adding a pair can move the records: earlier ones are looked up again.
    FramebufferPair& pairAt(uint32_t index) { return workload().framebufferPairs[index]; }
};

TEST_F(FramebufferPairsTest, ASecondCloseOfTheSamePairDoesNothing) {
    drawnPair(ColorAt, pixels(0, 0, Width, 240));
    state->endFramebufferPair(uint32_t(Prism::FlushReason::ColorImageChanged));
    const uint64_t stamp = framebuffer(ColorAt)->modifiedStamp;
    state->endFramebufferPair(uint32_t(Prism::FlushReason::DepthImageChanged));
    EXPECT_EQ(workload().closedPairCount, 1u);
    EXPECT_EQ(workload().framebufferPairs[0].flushReason, uint32_t(Prism::FlushReason::ColorImageChanged));
    EXPECT_EQ(framebuffer(ColorAt)->modifiedStamp, stamp);
    EXPECT_EQ(state->framebufferManager.stampCounter, 1u);
}

TEST_F(FramebufferPairsTest, TheClosedPairTakesThePendingWorkAndTheDisplayList) {
    FramebufferPair& pair = drawnPair(ColorAt, pixels(0, 0, Width, 240));
    Prism::FramebufferOperation operation;
    operation.type = Prism::FramebufferOperationType::WriteChanges;
    state->pendingOperations.push_back(operation);
    state->pendingDiscards.push_back(0x300000);
    state->displayListAddress = 0x1234;
    state->displayListCounter = 9;
    state->rdp->colorImageChanged = false;
    state->rdp->depthImageChanged = false;
    state->endFramebufferPair(uint32_t(Prism::FlushReason::DisplayListsProcessed));
    EXPECT_FALSE(state->hasPendingOperations());
    ASSERT_EQ(pair.operations.size(), 1u);
    EXPECT_EQ(pair.discards, std::vector<uint32_t>{0x300000});
    EXPECT_EQ(pair.displayListAddress, 0x1234u);
    EXPECT_EQ(pair.displayListCounter, 9u);
    // The next primitive starts a new pair.
    EXPECT_TRUE(state->rdp->colorImageChanged);
    EXPECT_TRUE(state->rdp->depthImageChanged);
}

TEST_F(FramebufferPairsTest, AWholeFrameIsGPUWrittenInItsFormat) {
    FramebufferPair& pair = drawnPair(ColorAt, pixels(0, 0, Width, 240));
    pair.colorFmt = 3;
    pair.ditherCounts[2] = 5;
    state->endFramebufferPair(uint32_t(Prism::FlushReason::DisplayListsProcessed));
    const Framebuffer* color = framebuffer(ColorAt);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->width, Width);
    EXPECT_EQ(color->height, 240u);
    EXPECT_EQ(color->hashedSize, RowBytes * 240);
    EXPECT_EQ(color->fmt, 3);
    EXPECT_EQ(color->modifiedStamp, 1u);
    EXPECT_EQ(color->ditherCounts[2], 5u);
    // A new framebuffer: the pair starts from a cleared image and must be synced.
    EXPECT_EQ(pair.colorClear, 1);
    EXPECT_EQ(pair.syncRequired, 1);
    // The flags are cleared for the next pair that draws into it.
    EXPECT_FALSE(color->widthChanged);
    // No depth was used.
    EXPECT_EQ(framebuffer(DepthAt), nullptr);
}

TEST_F(FramebufferPairsTest, CPUWritesTheGPUDrewOverNoLongerCount) {
    Framebuffer& color = *state->framebufferManager.getOrCreate(ColorAt, 2, Width, 10);
    color.ramChangedBytes = RowBytes * 10 + 7;
    drawnPair(ColorAt, pixels(0, 0, Width, 10));
    state->endFramebufferPair(uint32_t(Prism::FlushReason::DisplayListsProcessed));
    EXPECT_EQ(color.ramChangedBytes, 7u);
    color.ramChangedBytes = 5;
    drawnPair(ColorAt, pixels(0, 0, Width, 10));
    state->endFramebufferPair(uint32_t(Prism::FlushReason::DisplayListsProcessed));
    EXPECT_EQ(color.ramChangedBytes, 0u);
}

TEST_F(FramebufferPairsTest, APairDrawnOnItsFirstRowOwnsOnlyTheDrawnPixels) {
    // Two framebuffers, one starting at the last drawn byte, one just after it.
    constexpr uint32_t DrawnBytes = 40 * 2;
    state->framebufferManager.getOrCreate(ColorAt + DrawnBytes - 2, 2, 8, 1);
    state->framebufferManager.getOrCreate(ColorAt + DrawnBytes, 2, 8, 1);
    drawnPair(ColorAt, pixels(0, 0, 40, 1));
    state->endFramebufferPair(uint32_t(Prism::FlushReason::DisplayListsProcessed));
    const Framebuffer* color = framebuffer(ColorAt);
    EXPECT_EQ(color->width, Width);
    EXPECT_EQ(color->height, 1u);
    EXPECT_EQ(color->hashedSize, DrawnBytes);
    EXPECT_TRUE(framebuffer(ColorAt + DrawnBytes - 2)->overlapped);
    EXPECT_FALSE(framebuffer(ColorAt + DrawnBytes)->overlapped);
}

TEST_F(FramebufferPairsTest, AnImageOverdrawnByAnotherIsClearedByItsNextPair) {
    drawnPair(ColorAt, pixels(0, 0, Width, 240));
    state->endFramebufferPair(uint32_t(Prism::FlushReason::ColorImageChanged));
    drawnPair(ColorAt, pixels(0, 0, Width, 240));
    state->endFramebufferPair(uint32_t(Prism::FlushReason::ColorImageChanged));
    EXPECT_EQ(pairAt(1).colorClear, 0);
    EXPECT_EQ(pairAt(1).syncRequired, 0);
    // Another image whose rows lie over its lower half.
    drawnPair(ColorAt + RowBytes * 120, pixels(0, 0, Width, 10));
    state->endFramebufferPair(uint32_t(Prism::FlushReason::ColorImageChanged));
    FramebufferPair& overdrawn = drawnPair(ColorAt, pixels(0, 0, Width, 240));
    state->endFramebufferPair(uint32_t(Prism::FlushReason::DisplayListsProcessed));
    EXPECT_EQ(overdrawn.colorClear, 1);
    EXPECT_EQ(overdrawn.syncRequired, 1);
}

TEST_F(FramebufferPairsTest, EveryEarlierFillOfTheDepthImageDrewDepthAsColour) {
    enum { First, Second, Textured, EightBit, Scene };
    drawnPair(DepthAt, pixels(0, 0, Width, 240), 0);
    state->endFramebufferPair(uint32_t(Prism::FlushReason::ColorImageChanged));
    drawnPair(DepthAt, pixels(0, 0, Width, 240), 0);
    state->endFramebufferPair(uint32_t(Prism::FlushReason::ColorImageChanged));
    drawnPair(DepthAt, pixels(0, 0, Width, 240), 0).fillRectanglesOnly = 0;
    state->endFramebufferPair(uint32_t(Prism::FlushReason::ColorImageChanged));
    drawnPair(DepthAt, pixels(0, 0, Width, 240), 0, 1);
    state->endFramebufferPair(uint32_t(Prism::FlushReason::ColorImageChanged));
    FramebufferPair& scene = drawnPair(ColorAt, pixels(0, 0, Width, 240));
    scene.depthWrite = 1;
    scene.fillRectanglesOnly = 0;
    state->endFramebufferPair(uint32_t(Prism::FlushReason::DisplayListsProcessed));

    EXPECT_EQ(pairAt(First).flags & FramebufferPair::DepthAsColorFlag, FramebufferPair::DepthAsColorFlag);
    EXPECT_EQ(pairAt(Second).flags & FramebufferPair::DepthAsColorFlag, FramebufferPair::DepthAsColorFlag);
    EXPECT_EQ(pairAt(Textured).flags & FramebufferPair::DepthAsColorFlag, 0);
    EXPECT_EQ(pairAt(EightBit).flags & FramebufferPair::DepthAsColorFlag, 0);
    EXPECT_EQ(pairAt(Scene).flags & FramebufferPair::DepthAsColorFlag, 0);
    EXPECT_TRUE(framebuffer(DepthAt)->usedAsDepth);
    // The depth buffer is GPU-written as depth.
    EXPECT_EQ(framebuffer(DepthAt)->fmt, Framebuffer::DepthFormat);
    EXPECT_EQ(framebuffer(DepthAt)->hashedSize, RowBytes * 240);

    // A later fill of the image, now known as depth, is depth-as-colour at once.
    FramebufferPair& clear = drawnPair(DepthAt, pixels(0, 0, Width, 240), 0);
    state->endFramebufferPair(uint32_t(Prism::FlushReason::DisplayListsProcessed));
    EXPECT_EQ(clear.flags & FramebufferPair::DepthAsColorFlag, FramebufferPair::DepthAsColorFlag);
}

TEST_F(FramebufferPairsTest, ReadingDepthWithoutWritingItMarksNoDepthMemory) {
    FramebufferPair& pair = drawnPair(ColorAt, pixels(0, 0, Width, 240));
    pair.depthRead = 1;
    state->endFramebufferPair(uint32_t(Prism::FlushReason::DisplayListsProcessed));
    const Framebuffer* depth = framebuffer(DepthAt);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->siz, 2);
    EXPECT_EQ(depth->hashedSize, 0u);
    EXPECT_EQ(depth->modifiedStamp, 0u);
    EXPECT_EQ(pair.depthClear, 1);
}

TEST_F(FramebufferPairsTest, AnEmptyColourAreaMakesNoFramebufferButTheCloseCounts) {
    FramebufferPair& pair = drawnPair(ColorAt, FixedRect());
    pair.depthWrite = 1;
    state->endFramebufferPair(uint32_t(Prism::FlushReason::DisplayListsProcessed));
    EXPECT_TRUE(state->framebufferManager.framebuffers.empty());
    EXPECT_EQ(workload().closedPairCount, 1u);
}

TEST_F(FramebufferPairsTest, AnEmptyClosedPairTakenForTheNextImageIsClosedAgain) {
    // A primitive that drew nothing leaves an empty pair, which is closed
    // when the image changes and then taken for the new image.
    workload().addFramebufferPair(0x300000, 0, 2, Width, 0);
    state->endFramebufferPair(uint32_t(Prism::FlushReason::ColorImageChanged));
    workload().addFramebufferPair(ColorAt, 0, 2, Width, 0);
    EXPECT_EQ(workload().framebufferPairCount, 1u);
    workload().framebufferPairs[0].colorDrawArea = pixels(0, 0, Width, 240);
    state->endFramebufferPair(uint32_t(Prism::FlushReason::DisplayListsProcessed));
    EXPECT_EQ(workload().closedPairCount, 1u);
    EXPECT_NE(framebuffer(ColorAt), nullptr);
}

struct CheckCase {
    const char* name;
    bool renderToRAM;
};

class RAMWritesCheck : public StateTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(RAMWritesCheck, RunsOnTheFirstDisplayListAfterEveryFullSync) {
    emulatorConfig.framebuffer.renderToRAM = GetParam().renderToRAM;
    EXPECT_TRUE(state->ramWritesCheckPending);
    state->checkRAMWrites();
    EXPECT_FALSE(state->ramWritesCheckPending);
    state->fullSync();
    EXPECT_TRUE(state->ramWritesCheckPending);
    state->checkRAMWrites();
    EXPECT_FALSE(state->ramWritesCheckPending);
}

INSTANTIATE_TEST_SUITE_P(Paths, RAMWritesCheck,
                         ::testing::Values(CheckCase{"RenderToRAM", true}, CheckCase{"WorkloadThreadOnly", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SyncCase {
    const char* name;
    bool copyWithGPU;
    bool renderToRAM;
    uint8_t expected[3];
};

class PairSyncs : public FramebufferPairsTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(PairSyncs, WithoutCopiesOnTheGPUEveryPairAfterTheFirstIsSynced) {
    const SyncCase& c = GetParam();
    emulatorConfig.framebuffer.copyWithGPU = c.copyWithGPU;
    emulatorConfig.framebuffer.renderToRAM = c.renderToRAM;
    // Pairs that draw nothing: none of them needs a sync of its own but the second.
    for (uint32_t i = 0; i < 3; i++) {
        drawnPair(ColorAt + i * 0x40000, FixedRect());
    }
    workload().framebufferPairs[1].syncRequired = 1;
    state->fullSync();
    const Prism::Workload& closed = workloadQueue->workloads[0];
    ASSERT_EQ(closed.framebufferPairCount, 3u);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(closed.framebufferPairs[i].syncRequired, c.expected[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Configurations, PairSyncs,
                         ::testing::Values(SyncCase{"CopyWithGPUOff", false, true, {0, 1, 1}},
                                           SyncCase{"CopyWithGPUOn", true, true, {0, 1, 0}},
                                           SyncCase{"NotRenderingToRAM", false, false, {0, 1, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace framebuffer_pairs
