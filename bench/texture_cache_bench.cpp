// Every new texture of a frame goes through the texture cache's upload pass: a
// copy of texture memory, a decode on the GPU, publication in the texture
// map. Measured: textures uploaded and decoded per second for a typical 2D
// frame's tiles, each pass one frame's worth, on the machine's Vulkan driver;
// beside it, the anchor: the same passes with the copies alone, no decode.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "rhi/render_interface.h"
#include "textures/texture_cache.h"

namespace {

using namespace Prism;

struct FrameTile {
    uint8_t fmt;
    uint8_t siz;
    uint32_t tlut;
    uint32_t width;
    uint32_t height;
};

// A 2D frame: a few backgrounds, many small sprites and font glyphs.
const FrameTile FrameTiles[] = {
    {0, 2, 0, 64, 32}, {0, 2, 0, 64, 32},  {2, 0, 0x8000, 64, 64}, {2, 1, 0x8000, 64, 32},
    {3, 1, 0, 32, 32}, {4, 0, 0, 64, 64},  {0, 3, 0, 32, 16},      {3, 2, 0, 32, 32},
};
constexpr uint32_t TilesPerFrame = 48;

uint32_t bitsPerTexel(uint8_t siz) { return siz == 3 ? 16 : 4u << siz; }

struct CacheSetup {
    CacheSetup() {
        renderInterface = createVulkanInterface(nullptr);
        device = renderInterface->createDevice();
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
        directWorker = std::make_unique<RenderWorker>(device.get(), "Texture Direct", RenderCommandListType::DIRECT);
        copyWorker = std::make_unique<RenderWorker>(device.get(), "Texture Copy", RenderCommandListType::COPY);
        cache = std::make_unique<TextureCache>(directWorker.get(), copyWorker.get(), 1, library.get());
    }

    ~CacheSetup() {
        cache.reset();
        copyWorker.reset();
        directWorker.reset();
        library.reset();
        device.reset();
        renderInterface.reset();
    }

    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<RenderWorker> directWorker;
    std::unique_ptr<RenderWorker> copyWorker;
    std::unique_ptr<TextureCache> cache;
};

void uploadFrameTiles(benchmark::State& state, bool decode) {
    CacheSetup setup;
    std::vector<uint8_t> tmem(4096);
    for (uint32_t i = 0; i < tmem.size(); i++) {
        tmem[i] = uint8_t(i * 31 + (i >> 7));
    }

    uint64_t frame = 1;
    uint64_t hash = 1;
    std::vector<uint64_t> evicted;
    for (auto _ : state) {
        for (uint32_t t = 0; t < TilesPerFrame; t++) {
            const FrameTile& tile = FrameTiles[t % std::size(FrameTiles)];
            TileDescriptor descriptor;
            descriptor.fmt = tile.fmt;
            descriptor.siz = tile.siz;
            descriptor.line = uint16_t(tile.width * bitsPerTexel(tile.siz) / 64);
            setup.cache->queueGPUUploadTMEM(hash++, frame, tmem.data(), int32_t(tmem.size()), tile.width, tile.height,
                                            tile.tlut, descriptor, decode);
        }
        setup.cache->waitForGPUUploads();

        // Keeps the map at one frame's textures, outside the measurement.
        state.PauseTiming();
        frame += 1000;
        const uint64_t textureLock = setup.cache->incrementLock();
        setup.cache->evict(frame, evicted);
        setup.cache->decrementLock(textureLock);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * TilesPerFrame);
}
void BM_UploadAndDecodeFrameTiles(benchmark::State& state) { uploadFrameTiles(state, true); }
void BM_UploadFrameTilesWithoutDecode(benchmark::State& state) { uploadFrameTiles(state, false); }
BENCHMARK(BM_UploadAndDecodeFrameTiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadFrameTilesWithoutDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
