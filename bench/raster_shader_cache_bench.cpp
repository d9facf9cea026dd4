// Specialised raster shaders per second, on as many threads as the raster
// shader cache compiles on (half the hardware threads, at least one): the
// pixel program specialised by the project's SPIR-V specialiser alone, side by
// side with a whole specialised shader (both programs specialised, the
// programs and the pipeline created) on the machine's Vulkan driver.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "render/raster_shader_cache.h"
#include "render/shader_library.h"
#include "render_shaders.h"
#include "spirv/spirv_optimizer.h"
#include "spirv/spirv_shader.h"

namespace {

using namespace Prism;

int compilationThreads() {
    return int(std::max(1u, std::thread::hardware_concurrency() / 2));
}

// A different description each time, so that no driver cache can answer.
RenderParams nextDescription() {
    static std::atomic<uint32_t> counter{0};
    const uint32_t n = counter++;
    const uint32_t mixed = n * 2654435761u;
    return RenderParams{mixed & 0x00FFFFFFu, (mixed >> 3) & 0xFFFFFFC0u, (mixed & 0xFFFF0000u) | ((n & 1) << 14),
                        (n % 2) << 20, RenderFlags::SmoothShading | RenderFlags::UsesTexture0 | RenderFlags::Rectangle};
}

void PixelProgramSpecialization(benchmark::State& state) {
    static SpirvShader pixelProgram;
    if (state.thread_index() == 0 && !pixelProgram.isParsed()) {
        pixelProgram.parse(shaders::RasterSpecializedPS.data(), shaders::RasterSpecializedPS.size_bytes());
    }
    std::vector<SpirvSpecConstant> constants(5);
    std::vector<uint8_t> output;
    for (auto _ : state) {
        const RenderParams params = nextDescription();
        const uint32_t values[5] = {params.omL, params.omH, params.ccL, params.ccH, params.flags};
        for (uint32_t i = 0; i < 5; i++) {
            constants[i].specId = i;
            constants[i].values.assign(1, values[i]);
        }
        if (!SpirvOptimizer::run(pixelProgram, constants.data(), 5, output, true)) {
            state.SkipWithError("specialisation failed");
            break;
        }
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["shaders"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(PixelProgramSpecialization)->Threads(compilationThreads())->UseRealTime()->Unit(benchmark::kMillisecond);

// What the compilation threads share: the device, the raster layout and the parsed sources.
struct PipelineScene {
    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<RenderPipelineLayout> layout;
    RasterShader::SourceSlots sources;

    PipelineScene() {
        renderInterface = createVulkanInterface(nullptr);
        device = renderInterface != nullptr ? renderInterface->createDevice() : nullptr;
        if (device == nullptr) {
            return;
        }
        library = std::make_unique<ShaderLibrary>(false, true);
        library->setupCommonShaders(renderInterface.get(), device.get());
        layout = createRasterPipelineLayout(device.get(), library.get());
        sources[0].parse(shaders::RasterSpecializedVS.data(), shaders::RasterSpecializedVS.size_bytes());
        sources[2].parse(shaders::RasterSpecializedPS.data(), shaders::RasterSpecializedPS.size_bytes());
    }

    ~PipelineScene() {
        layout.reset();
        library.reset();
        device.reset();
    }
};

void SpecializedPipelineCreation(benchmark::State& state) {
    static std::unique_ptr<PipelineScene> scene;
    if (state.thread_index() == 0) {
        scene = std::make_unique<PipelineScene>();
    }
    // Every thread starts its loop after thread 0's set-up.
    for (auto _ : state) {
        if (scene->device == nullptr) {
            state.SkipWithError("no Vulkan device");
            break;
        }
        RasterShader shader(scene->device.get(), nextDescription(), scene->layout.get(), RenderShaderFormat::SPIRV,
                            RenderMultisampling(), scene->sources);
        benchmark::DoNotOptimize(shader.pipeline.get());
    }
    state.counters["shaders"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    if (state.thread_index() == 0) {
        // Google Benchmark joins the threads' loops before the last one leaves.
        scene.reset();
    }
}
BENCHMARK(SpecializedPipelineCreation)
    ->Threads(compilationThreads())
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

} // namespace
