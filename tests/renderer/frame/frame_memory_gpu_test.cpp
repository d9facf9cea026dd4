// GPU memory over thousands of frames on the machine's Vulkan driver: a frame
// whose depth image is taken from RAM again every frame leaves the device's
// memory as it was after warm-up.
#include <gtest/gtest.h>

#include <cstdint>

#include "s2dex_builder.h"
#include "workload_rig_fixture.h"

namespace frame_memory_gpu {

using frame_test::fill;
using zbc::test::S2DEXListBuilder;

constexpr uint32_t ListAt = 0x1000;
constexpr uint32_t ColorAt = 0x100000;
constexpr uint32_t DepthAt = 0x180000;
constexpr uint32_t Width = 64;
constexpr uint32_t Rows = 16;
constexpr uint32_t RowBytes = Width * 2;
// The picture drawn into the depth image's memory starts at this row of it.
constexpr uint32_t PictureRow = 8;
constexpr uint32_t SetDepthImage = 0xFE000000;
constexpr uint32_t FillMode = 3u << 20;
constexpr uint32_t NoDither = (3u << 6) | (3u << 4);
constexpr uint32_t DepthCompare = 1u << 4;
constexpr uint32_t DepthUpdate = 1u << 5;
constexpr uint32_t WarmUpFrames = 100;
constexpr uint32_t MeasuredFrames = 2000;

using FrameMemoryGPU = frame_test::WorkloadRigTest;

// The frame draws with depth, then draws a small picture into memory its
// depth image also covers, as a game that reuses that memory does: the next
// frame finds its depth image overwritten, clears its target and takes the
// image from RAM again (and so in turn with the picture, which the depth
// writes overwrite).
TEST_F(FrameMemoryGPU, ADepthImageTakenFromRAMEveryFrameLeavesGPUMemoryFlat) {
    S2DEXListBuilder list(rig->rdram, ListAt);
    list.command(SetDepthImage, DepthAt);
    list.setColorImage(0, 2, Width, ColorAt);
    list.setScissor(0, 0, Width << 2, Rows << 2);
    list.setOtherMode(FillMode | NoDither, DepthCompare | DepthUpdate);
    fill(list, 0, 0, Width - 1, Rows - 1, 0x3A4F);
    list.setColorImage(0, 2, Width, DepthAt + RowBytes * PictureRow);
    list.setOtherMode(FillMode | NoDither, 0);
    fill(list, 4, 0, 19, 3, 0xF801);
    list.fullSync();
    list.end();

    auto frames = [&](uint32_t count) {
        for (uint32_t i = 0; i < count; i++) {
            rig->run(ListAt);
        }
        rig->waitForFrames();
    };
    // Targets, pooled images, uploaders and the ring's workloads are made in
    // the first frames; from then on the frame needs nothing new.
    frames(WarmUpFrames);
    const Prism::RenderMemoryStatistics warm = device->getMemoryStatistics();
    frames(MeasuredFrames);
    const Prism::RenderMemoryStatistics after = device->getMemoryStatistics();

    // The last frame took the depth image from RAM: the converter holds that
    // image and the one kept from the frame before.
    const Prism::Framebuffer* depth = rig->framebufferManager.find(DepthAt);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->ramConverter.uploadCount, 2u);

    // What the allocator placed, not the blocks it took from the driver: a
    // few kilobytes a frame stay inside one block for a long time. Nothing here
    // grows once warm (the figures stay exactly equal); the margins leave room
    // only for one uploader growing its buffer pair once, two buffers of a few
    // kilobytes for a frame this small. An image kept every frame is two
    // buffers of 2 KiB a frame, thousands of allocations and megabytes over
    // the run, and a leak of one object a frame is thousands of allocations.
    EXPECT_LE(after.allocationCount, warm.allocationCount + 4)
        << "allocations after warm-up " << warm.allocationCount << ", at the end " << after.allocationCount;
    EXPECT_LE(after.allocationBytes, warm.allocationBytes + 64 * 1024)
        << "bytes after warm-up " << warm.allocationBytes << ", at the end " << after.allocationBytes;
}

} // namespace frame_memory_gpu
