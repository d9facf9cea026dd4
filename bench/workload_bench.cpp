// A synthetic 2D frame of 320 x 240 at the console's resolution: a fill and N
// textured rectangles of a 16 x 16 texture, interpreted beforehand; timed is
// the full sync that closes it and the workload thread's rendering, until the
// target is finished. On the machine's Vulkan driver, so the figures include
// the driver's own rasterisation; compare them with the 16.7 ms of a frame.
// The round trip of render to RAM is timed on the same frame, and the heap
// allocations of one steady frame of it counted: a steady frame must make none.
#include <benchmark/benchmark.h>

#include <memory>

#include "allocation_counter.h"
#include "s2dex_builder.h"
#include "workload_rig.h"

namespace {

constexpr uint32_t ListAt = 0x1000;
constexpr uint32_t TextureAt = 0x40000;
constexpr uint32_t ColorImageAt = 0x100000;

struct Device {
    Device() {
        renderInterface = Prism::createVulkanInterface(nullptr);
        if (renderInterface != nullptr) {
            device = renderInterface->createDevice();
        }
    }
    ~Device() {
        device.reset();
        renderInterface.reset();
    }
    std::unique_ptr<Prism::RenderInterface> renderInterface;
    std::unique_ptr<Prism::RenderDevice> device;
};

// The frame without its full sync: a fill, then rectangles of the texture in
// rows across the screen, each loaded afresh as the game loads its sprites.
void writeFrame(std::vector<uint8_t>& rdram, uint32_t rectangles) {
    for (uint32_t i = 0; i < 16 * 16; i++) {
        const uint16_t texel = uint16_t((i * 0x9E37u) | 1u);
        memcpy(rdram.data() + ((TextureAt + i * 2) ^ 2), &texel, 2);
    }
    zbc::test::S2DEXListBuilder list(rdram, ListAt);
    list.setColorImage(0, 2, 320, ColorImageAt);
    list.setScissor(0, 0, 320 << 2, 240 << 2);
    list.setOtherMode(3u << 20, 0);
    list.setFillColor(0x00010001);
    list.fillRectangle(0, 0, 319 << 2, 239 << 2);
    list.pipeSync();
    // Texel 0 times the shade's absence: the texel, blended over memory.
    list.setOtherMode(0, 0x00504A50 | (1u << 14));
    list.setCombine(0x00127E24 & 0xFFFFFF, 0xFFFFF3F9);
    for (uint32_t r = 0; r < rectangles; r++) {
        const uint16_t x = uint16_t((r * 13) % 304);
        const uint16_t y = uint16_t((r * 7) % 224);
        list.setTextureImage(0, 2, 16, TextureAt);
        list.setTile(7, 0, 2, 4, 0, 0);
        list.loadSync();
        list.loadTile(7, 0, 0, 15 << 2, 15 << 2);
        list.pipeSync();
        list.setTile(0, 0, 2, 4, 0, 0);
        list.setTileSize(0, 0, 0, 15 << 2, 15 << 2);
        list.textureRectangle(x << 2, y << 2, (x + 16) << 2, (y + 16) << 2, 0, 0, 0, 1 << 10, 1 << 10);
    }
    list.end();
}

void BM_FullSyncToFinishedTarget(benchmark::State& bench) {
    Device device;
    if (device.device == nullptr) {
        bench.SkipWithError("no Vulkan device");
        return;
    }
    frame_test::WorkloadRig rig(device.renderInterface.get(), device.device.get());
    writeFrame(rig.rdram, uint32_t(bench.range(0)));
    // The first frame waits for the uber pipelines and fills the texture
    // cache: what a running game has long done.
    rig.run(ListAt);
    rig.state->fullSync();
    rig.waitForFrames();
    for (auto _ : bench) {
        bench.PauseTiming();
        rig.run(ListAt);
        bench.ResumeTiming();
        rig.state->fullSync();
        rig.waitForFrames();
    }
    bench.counters["rectangles"] = double(bench.range(0));
}
BENCHMARK(BM_FullSyncToFinishedTarget)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

// The render-to-RAM round trip of one frame: the full sync renders the frame
// on the graphics thread and writes its 320 x 240 16-bit image back into
// RDRAM before it returns. Timed is the full sync alone; with render to RAM
// off (argument 0) it only hands the frame over, which is the anchor.
void BM_RenderToRAMRoundTrip(benchmark::State& bench) {
    Device device;
    if (device.device == nullptr) {
        bench.SkipWithError("no Vulkan device");
        return;
    }
    frame_test::WorkloadRig rig(device.renderInterface.get(), device.device.get());
    rig.emulatorConfig.framebuffer.renderToRAM = bench.range(0) != 0;
    writeFrame(rig.rdram, uint32_t(bench.range(1)));
    // The first frames grow the records, the targets and their readbacks,
    // and every workload of the queue's ring its draw buffers.
    auto frame = [&] {
        rig.run(ListAt);
        rig.state->fullSync();
    };
    for (uint32_t i = 0; i < 2 * Prism::WorkloadQueue::WorkloadCount; i++) {
        frame();
        rig.waitForFrames();
    }
    // Only the thread that runs the frame counts: the workload queue's and
    // the driver's threads go on with their own work meanwhile.
    zbc::test::start_counting_allocations();
    frame();
    const uint64_t steadyAllocations = zbc::test::allocations_on_this_thread_since_start();
    zbc::test::stop_counting_allocations();
    rig.waitForFrames();
    for (auto _ : bench) {
        bench.PauseTiming();
        rig.run(ListAt);
        bench.ResumeTiming();
        rig.state->fullSync();
        bench.PauseTiming();
        rig.waitForFrames();
        bench.ResumeTiming();
    }
    bench.counters["renderToRAM"] = double(bench.range(0));
    bench.counters["rectangles"] = double(bench.range(1));
    bench.counters["allocationsPerFrame"] = double(steadyAllocations);
    if (steadyAllocations != 0) {
        bench.SkipWithError("a steady frame allocated on the heap");
    }
}
BENCHMARK(BM_RenderToRAMRoundTrip)
    ->Args({0, 200})
    ->Args({1, 200})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
