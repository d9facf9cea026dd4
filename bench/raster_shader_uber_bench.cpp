// Wall time of building the uber raster shader's eight pipelines on the
// machine's Vulkan driver, by builder thread count.
#include <benchmark/benchmark.h>

#include <memory>

#include "render/raster_shader_uber.h"
#include "render/shader_library.h"

namespace {

using namespace Prism;

void UberPipelineCreation(benchmark::State& state) {
    auto renderInterface = createVulkanInterface(nullptr);
    auto device = renderInterface != nullptr ? renderInterface->createDevice() : nullptr;
    if (device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    {
        ShaderLibrary library(false, true);
        library.setupCommonShaders(renderInterface.get(), device.get());
        for (auto _ : state) {
            RasterShaderUber uber(device.get(), RenderShaderFormat::SPIRV, RenderMultisampling(), &library,
                                  uint32_t(state.range(0)));
            uber.waitForPipelineCreation();
            benchmark::DoNotOptimize(uber.getPipeline(true, true, false));
        }
    }
    device.reset();
}
BENCHMARK(UberPipelineCreation)->Arg(1)->Arg(3)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
