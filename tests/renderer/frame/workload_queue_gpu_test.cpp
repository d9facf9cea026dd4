// The workload queue on the machine's Vulkan driver: a frame written as a 2D
// display list goes through the interpreter and the full sync to the workload
// thread, which renders it into the framebuffer's target; and the ring's
// hand-over between the frame state and a stalled workload thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>

#include "app/render_values.h"
#include "raster_model.h"
#include "s2dex_builder.h"
#include "vulkan_fixture.h"
#include "workload_rig.h"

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

class WorkloadQueueGPU : public zbc::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        rig = std::make_unique<WorkloadRig>(renderInterface.get(), device.get());
    }

    void TearDown() override {
        rig.reset();
        VulkanTest::TearDown();
    }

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

    std::unique_ptr<WorkloadRig> rig;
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
    list.setTextureImage(0, 2, TextureSize, TextureAt);
    list.setTile(7, 0, 2, TextureSize * 2 / 8, 0, 0);
    list.loadSync();
    list.loadTile(7, 0, 0, (TextureSize - 1) << 2, (TextureSize - 1) << 2);
    list.pipeSync();
    list.setTile(0, 0, 2, TextureSize * 2 / 8, 0, 0);
    list.setTileSize(0, 0, 0, (TextureSize - 1) << 2, (TextureSize - 1) << 2);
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
    list.setTextureImage(0, 2, TextureSize, textureAt);
    list.setTile(7, 0, 2, TextureSize * 2 / 8, 0, 0);
    list.loadTile(7, 0, 0, (TextureSize - 1) << 2, (TextureSize - 1) << 2);
    list.setTile(0, 0, 2, TextureSize * 2 / 8, 0, 0);
    list.setTileSize(0, 0, 0, (TextureSize - 1) << 2, (TextureSize - 1) << 2);
    list.textureRectangle(0, 0, TextureSize << 2, TextureSize << 2, 0, 0, 0, 1 << 10, 1 << 10);
    list.fullSync();
    list.end();
    rig->run(ListAt);
    rig->waitForFrames();
    EXPECT_EQ(rig->queue->processedWorkloadId, 1u);
    EXPECT_EQ(rig->queue->workloads[0].drawCallCount, 1u);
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

} // namespace workload_queue_gpu
