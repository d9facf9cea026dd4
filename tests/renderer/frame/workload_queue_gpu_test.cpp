// The workload queue on the machine's Vulkan driver: a frame written as a 2D
// display list goes through the interpreter and the full sync to the workload
// thread, which renders it into the framebuffer's target; and the ring's
// hand-over between the frame state and a stalled workload thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>

#include "app/render_values.h"
#include "raster_model.h"
#include "render/framebuffer_renderer.h"
#include "s2dex_builder.h"
#include "workload_rig_fixture.h"

namespace workload_queue_gpu {

using frame_test::WorkloadRig;
using zbc::test::S2DEXListBuilder;
namespace model = zbc::test::raster;

constexpr uint32_t ListAt = 0x1000;
constexpr uint32_t TextureAt = 0x20000;
constexpr uint32_t ColorImageAt = 0x100000;
constexpr uint32_t FrameWidth = 320;
constexpr uint32_t FrameHeight = 240;
constexpr uint32_t TextureSize = 16;
constexpr uint32_t RectangleLeft = 40;
constexpr uint32_t RectangleTop = 24;
constexpr uint16_t FillColor = 0x3A4F;

class WorkloadQueueGPU : public frame_test::WorkloadRigTest {
protected:
    // A texel of the test texture: every texel differs, so a texel taken
    // from the wrong place shows.
    static uint16_t texel(uint32_t s, uint32_t t) {
        const uint32_t r = (s * 2 + 1) & 31;
        const uint32_t g = (t * 2 + 3) & 31;
        const uint32_t b = (s + t * 3) & 31;
        return uint16_t((r << 11) | (g << 6) | (b << 1) | ((s + t) & 1));
    }

    void putHalf(uint32_t address, uint16_t value) {
        // Halfwords live at their address XOR 2 in host-order words.
        memcpy(rig->rdram.data() + (address ^ 2), &value, 2);
    }
};

uint32_t combinerLow(const model::CycleFields& c) {
    return (c.colorA << 20) | (c.colorC << 15) | (c.alphaA << 12) | (c.alphaC << 9) | (c.colorA << 5) | c.colorC;
}

uint32_t combinerHigh(const model::CycleFields& c) {
    return (c.colorB << 28) | (c.colorD << 15) | (c.alphaB << 12) | (c.alphaD << 9) | (c.colorB << 24) | (c.alphaA << 21) |
           (c.alphaC << 18) | (c.colorD << 6) | (c.alphaB << 3) | c.alphaD;
}

TEST_F(WorkloadQueueGPU, AFrameOfFillAndTexturedRectangleRendersAsTheModelSays) {
    for (uint32_t t = 0; t < TextureSize; t++) {
        for (uint32_t s = 0; s < TextureSize; s++) {
            putHalf(TextureAt + (t * TextureSize + s) * 2, texel(s, t));
        }
    }
    // Texel 0 minus nothing: the texel itself, colour and alpha.
    const model::CycleFields texelOnly{15, 15, 31, 1, 7, 7, 7, 1};
    S2DEXListBuilder list(rig->rdram, ListAt);
    list.setColorImage(0, 2, FrameWidth, ColorImageAt);
    list.setScissor(0, 0, FrameWidth << 2, FrameHeight << 2);
    list.setOtherMode(3u << 20, 0);
    list.setFillColor((uint32_t(FillColor) << 16) | FillColor);
    list.fillRectangle(0, 0, (FrameWidth - 1) << 2, (FrameHeight - 1) << 2);
    list.pipeSync();
    list.setOtherMode(0, 0);
    list.setCombine(combinerLow(texelOnly) & 0xFFFFFF, combinerHigh(texelOnly));
    frame_test::loadTexture16(list, TextureAt, TextureSize);
    list.textureRectangle(RectangleLeft << 2, RectangleTop << 2, (RectangleLeft + TextureSize) << 2,
                          (RectangleTop + TextureSize) << 2, 0, 0, 0, 1 << 10, 1 << 10);
    list.fullSync();
    list.end();

    rig->run(ListAt);
    EXPECT_EQ(rig->queue->writeCursor, 1);
    const Prism::Workload& closed = rig->queue->workloads[0];
    EXPECT_EQ(closed.workloadId, 1u);
    ASSERT_EQ(closed.framebufferPairCount, 1u);
    EXPECT_EQ(closed.drawCallCount, 2u);
    rig->waitForFrames();
    EXPECT_EQ(rig->queue->processedWorkloadId, 1u);
    EXPECT_EQ(rig->queue->releaseCursor, 0);

    const std::vector<uint8_t> pixels = rig->readColorTarget(ColorImageAt, FrameWidth, 2, FrameHeight);
    ASSERT_EQ(pixels.size(), size_t(FrameWidth) * FrameHeight * 4);

    const Prism::Color4 fill = Prism::rgba5551ToFloat4(FillColor);
    const std::array<float, 4> fillPixel = {fill.r, fill.g, fill.b, fill.a};
    auto expectedAt = [&](uint32_t x, uint32_t y) -> std::array<float, 4> {
        if (x < RectangleLeft || x >= RectangleLeft + TextureSize || y < RectangleTop || y >= RectangleTop + TextureSize) {
            return fillPixel;
        }
        const Prism::Color4 sampled = Prism::rgba5551ToFloat4(texel(x - RectangleLeft, y - RectangleTop));
        model::CombinerInputs inputs;
        inputs.texel0 = {sampled.r, sampled.g, sampled.b, sampled.a};
        inputs.texel1 = inputs.texel0;
        const uint32_t ccL = combinerLow(texelOnly);
        const uint32_t ccH = combinerHigh(texelOnly);
        const model::CombinerResult combined = model::combine(ccL, ccH, 0, inputs);
        model::BlenderInputs blenderInputs;
        blenderInputs.combined = combined.combined;
        blenderInputs.finalAlpha = combined.combined.a;
        const model::BlendResult blended = model::blend(0, 0, 0, blenderInputs);
        const std::optional<model::Coverage> coverage = model::coverage(0, combined.combined.a, 255.0f);
        const float alpha = coverage.has_value() ? coverage->outputAlpha : 0.0f;
        return {blended.color.r, blended.color.g, blended.color.b, alpha};
    };
    uint32_t mismatches = 0;
    for (uint32_t y = 0; y < FrameHeight; y++) {
        for (uint32_t x = 0; x < FrameWidth; x++) {
            const std::array<float, 4> want = expectedAt(x, y);
            for (uint32_t c = 0; c < 4; c++) {
                const float got = float(pixels[(y * FrameWidth + x) * 4 + c]) / 255.0f;
                if (std::fabs(got - std::clamp(want[c], 0.0f, 1.0f)) > 1.5f / 255.0f && ++mismatches <= 10) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": GPU " << got << ", model "
                                  << want[c];
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST_F(WorkloadQueueGPU, ALoadReachingPastRDRAMIsSkippedWhenTheFrameIsClosed) {
    // The texture's last rows lie past the end of RDRAM.
    const uint32_t textureAt = uint32_t(WorkloadRig::RDRAMSize) - TextureSize * 2 * 4;
    const model::CycleFields texelOnly{15, 15, 31, 1, 7, 7, 7, 1};
    S2DEXListBuilder list(rig->rdram, ListAt);
    list.setColorImage(0, 2, FrameWidth, ColorImageAt);
    list.setScissor(0, 0, FrameWidth << 2, FrameHeight << 2);
    list.setOtherMode(0, 0);
    list.setCombine(combinerLow(texelOnly) & 0xFFFFFF, combinerHigh(texelOnly));
    frame_test::loadTexture16(list, textureAt, TextureSize);
    list.textureRectangle(0, 0, TextureSize << 2, TextureSize << 2, 0, 0, 0, 1 << 10, 1 << 10);
    list.fullSync();
    list.end();
    rig->run(ListAt);
    rig->waitForFrames();
    EXPECT_EQ(rig->queue->processedWorkloadId, 1u);
    EXPECT_EQ(rig->queue->workloads[0].drawCallCount, 1u);
}

// Pairs without draws, rendered by processWorkload on the test's thread while
// the workload thread waits for a slot.
class WorkloadPairs : public WorkloadQueueGPU {
protected:
    Prism::FramebufferPair& addPair(uint32_t color, uint32_t depth, uint32_t width, uint32_t rows) {
        Prism::Workload& workload = rig->queue->workloads[0];
        workload.addFramebufferPair(color, 0, 2, uint16_t(width), depth);
        Prism::FramebufferPair& pair = workload.framebufferPairs[workload.framebufferPairCount - 1];
        pair.colorDrawArea = Prism::FixedRect(0, 0, int32_t(width * 4), int32_t(rows * 4));
        pair.depthDrawArea = pair.colorDrawArea;
        // An operation keeps the pair from being taken for the next one.
        pair.endOperations.emplace_back();
        return pair;
    }

    void render(float scale, int32_t downsample, const int32_t selection[4]) {
        Prism::WorkloadConfiguration configuration;
        configuration.resolutionScale = {scale, scale, 0.0f, 0.0f};
        configuration.downsampleMultiplier = downsample;
        Prism::FrameMatching& current = rig->queue->frameMatchings[0];
        current.workloadIndices = {0};
        rig->queue->processWorkload(current, rig->queue->frameMatchings[1], configuration, selection, 1.0f, 0.0f, 0.0,
                                    Prism::WorkloadFrame());
    }

    Prism::RenderTarget* target(uint32_t address, uint32_t width, Prism::RenderTargetUsage usage) {
        const Prism::RenderTargetKey key(address, width, usage == Prism::RenderTargetUsage::Depth ? 2 : 2, usage);
        auto found = rig->renderTargetManager.targets.find(key.hash());
        return found != rig->renderTargetManager.targets.end() ? found->second.get() : nullptr;
    }

    static constexpr int32_t NoSelection[4] = {-1, -1, -1, -1};
};

TEST_F(WorkloadPairs, AHighResolutionFrameIsDrawnAtHalfTheScale) {
    addPair(0x100000, 0, 640, 480);
    addPair(0x180000, 0, 320, 240);
    render(2.0f, 4, NoSelection);
    Prism::RenderTarget* high = target(0x100000, 640, Prism::RenderTargetUsage::Color);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(high->resolutionScale[1], 1.0f);
    EXPECT_EQ(high->downsampleMultiplier, 2u);
    EXPECT_EQ(high->width, 640u);
    EXPECT_EQ(high->height, 480u);
    Prism::RenderTarget* low = target(0x180000, 320, Prism::RenderTargetUsage::Color);
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(low->resolutionScale[1], 2.0f);
    EXPECT_EQ(low->downsampleMultiplier, 4u);
    EXPECT_EQ(low->height, 480u);
}

TEST_F(WorkloadPairs, OneDownsampleStaysOne) {
    addPair(0x100000, 0, 640, 480);
    render(2.0f, 1, NoSelection);
    EXPECT_EQ(target(0x100000, 640, Prism::RenderTargetUsage::Color)->downsampleMultiplier, 1u);
}

TEST_F(WorkloadPairs, PairsWithoutDepthShareOneDepthTargetThatOnlyGrows) {
    addPair(0x100000, 0, 320, 120);
    render(1.0f, 1, NoSelection);
    Prism::RenderTarget* shared = rig->queue->sharedDepthTarget.get();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->height, 120u);
    addPair(0x180000, 0, 320, 240);
    render(1.0f, 1, NoSelection);
    EXPECT_EQ(rig->queue->sharedDepthTarget.get(), shared);
    EXPECT_EQ(shared->height, 240u);
}

TEST_F(WorkloadPairs, ADepthTargetFollowsItsColourTargetGrownForALaterPair) {
    Prism::FramebufferPair& first = addPair(0x100000, 0x200000, 320, 120);
    first.depthWrite = 1;
    addPair(0x100000, 0, 320, 240);
    render(1.0f, 1, NoSelection);
    Prism::RenderTarget* depth = target(0x200000, 320, Prism::RenderTargetUsage::Depth);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->height, 240u);
    EXPECT_EQ(target(0x100000, 320, Prism::RenderTargetUsage::Color)->height, 240u);
}

TEST_F(WorkloadPairs, ADepthAsColourPairGetsOnlyADepthTarget) {
    Prism::FramebufferPair& pair = addPair(0x100000, 0, 320, 240);
    pair.flags = Prism::FramebufferPair::DepthAsColorFlag;
    render(1.0f, 1, NoSelection);
    EXPECT_EQ(target(0x100000, 320, Prism::RenderTargetUsage::Color), nullptr);
    Prism::RenderTarget* depth = target(0x100000, 320, Prism::RenderTargetUsage::Depth);
    ASSERT_NE(depth, nullptr);
    EXPECT_NE(depth->texture, nullptr);
    EXPECT_TRUE(rig->framebufferManager.find(0x100000)->usedAsDepth);
}

TEST_F(WorkloadPairs, PairsThatDrawNothingOrLieBeyondTheSelectionGetNoTarget) {
    Prism::FramebufferPair& empty = addPair(0x100000, 0, 320, 240);
    empty.colorDrawArea.reset();
    for (uint32_t i = 1; i < 5; i++) {
        addPair(0x100000 + i * 0x40000, 0, 320, 240);
    }
    const int32_t selection[4] = {-1, 2, -1, 10};
    render(1.0f, 1, selection);
    EXPECT_EQ(target(0x100000, 320, Prism::RenderTargetUsage::Color), nullptr);
    for (uint32_t i = 1; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(target(0x100000 + i * 0x40000, 320, Prism::RenderTargetUsage::Color) != nullptr, i <= 2);
    }
    // Pairs 1 and 2 were described to the renderer; the empty pair 0 was not.
    EXPECT_EQ(rig->queue->framebufferRenderer->framebufferRecordCount, 2u);
}

TEST_F(WorkloadPairs, AResizeDropsEveryTargetBeforeTheNextWorkload) {
    addPair(0x100000, 0, 320, 240);
    render(1.0f, 1, NoSelection);
    ASSERT_FALSE(rig->renderTargetManager.targets.empty());
    {
        std::lock_guard lock(rig->shared.mutex);
        rig->shared.storeSwapChainSize(640, 480);
    }
    // A workload of no pairs, which draws no target again.
    rig->queue->workloads[0].reset();
    rig->queue->workloads[0].workloadId = 1;
    rig->queue->advanceWriteCursor();
    rig->queue->waitForWorkloadId(1);
    rig->queue->waitForIdle();
    EXPECT_TRUE(rig->renderTargetManager.targets.empty());
    EXPECT_TRUE(rig->queue->renderFramebufferManager->entries.empty());
}

TEST_F(WorkloadQueueGPU, TheThirdHandOverWaitsUntilSlotZeroIsReleased) {
    Prism::WorkloadQueue& queue = *rig->queue;
    std::unique_lock stall(queue.processingMutex);
    for (uint64_t id = 1; id <= 3; id++) {
        queue.workloads[id - 1].workloadId = id;
    }
    queue.advanceWriteCursor();
    queue.advanceWriteCursor();
    EXPECT_EQ(queue.writeCursor, 2);
    std::future<void> third = std::async(std::launch::async, [&] { queue.advanceWriteCursor(); });
    // However long the machine takes, a stalled thread releases nothing.
    EXPECT_EQ(third.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_EQ(queue.writeCursor, 2);
    stall.unlock();
    third.get();
    EXPECT_EQ(queue.writeCursor, 3);
    queue.waitForWorkloadId(3);
    queue.waitForIdle();
    EXPECT_EQ(queue.processedWorkloadId, 3u);
    EXPECT_EQ(queue.releaseCursor, 2);
}

TEST_F(WorkloadQueueGPU, ARepeatIsRenderedButReleasesNothing) {
    Prism::WorkloadQueue& queue = *rig->queue;
    queue.workloads[0].workloadId = 1;
    queue.advanceWriteCursor();
    queue.waitForWorkloadId(1);
    queue.waitForIdle();
    EXPECT_EQ(queue.releaseCursor, 0);

    // The slot handed over last, rendered again.
    queue.workloads[0].repeat = 1;
    queue.workloads[0].workloadId = 2;
    queue.skipToLatest();
    queue.waitForWorkloadId(2);
    queue.waitForIdle();
    EXPECT_EQ(queue.processedWorkloadId, 2u);
    EXPECT_EQ(queue.releaseCursor, 0);
}

TEST_F(WorkloadQueueGPU, TheIdleThreadDispatchesOnlyOnceTheConfigurationSwitchesItOn) {
    Prism::WorkloadQueue& queue = *rig->queue;
    EXPECT_EQ(queue.idleDispatchCount, 0u);
    {
        std::lock_guard lock(queue.idleMutex);
        EXPECT_FALSE(queue.idleActive);
    }
    // The first workload applies the pending configuration, idleWorkActive on.
    queue.workloads[0].workloadId = 1;
    queue.advanceWriteCursor();
    queue.waitForWorkloadId(1);
    queue.waitForIdle();
    {
        std::lock_guard lock(queue.idleMutex);
        EXPECT_TRUE(queue.idleActive);
    }
    while (queue.idleDispatchCount < 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        std::lock_guard lock(rig->shared.mutex);
        EXPECT_TRUE(rig->shared.userConfigApplied);
        EXPECT_FALSE(rig->shared.userConfigChanged);
    }

    // Switched off: the thread waits on its condition and records nothing.
    Prism::UserConfiguration off = rig->userConfig;
    off.idleWorkActive = false;
    {
        std::lock_guard lock(rig->shared.mutex);
        rig->shared.pushUserConfig(off, false);
    }
    queue.workloads[1].workloadId = 2;
    queue.advanceWriteCursor();
    queue.waitForWorkloadId(2);
    queue.waitForIdle();
    // One dispatch may have been under way when the switch went off.
    const uint64_t settled = queue.idleDispatchCount + 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(queue.idleDispatchCount, settled);
}

std::atomic<bool> programEnds{false};

// Once the program ends the idle thread dispatches nothing more, though the
// configuration still has the idle work on: nothing drawn is shown any more,
// and on a CPU driver its dispatches would take processors from the end.
TEST_F(WorkloadQueueGPU, TheIdleThreadDispatchesNothingOnceTheProgramEnds) {
    Prism::setIdleWorkEnds([] { return programEnds.load(); });
    Prism::WorkloadQueue& queue = *rig->queue;
    queue.workloads[0].workloadId = 1;
    queue.advanceWriteCursor();
    queue.waitForWorkloadId(1);
    queue.waitForIdle();
    while (queue.idleDispatchCount < 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    programEnds = true;
    // One dispatch may have been under way when the program ended. Two
    // seconds give a thread that goes on, one dispatch a millisecond, room
    // for more even on a busy machine.
    const uint64_t settled = queue.idleDispatchCount + 1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (queue.idleDispatchCount <= settled && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_LE(queue.idleDispatchCount, settled);
    Prism::setIdleWorkEnds(nullptr);
}

} // namespace workload_queue_gpu
