// Specialising a raster program happens on the compilation threads for every
// new draw description: measured is one specialisation of the tests' pixel
// program, per call, with the module parsed once beforehand as the shader
// cache does; and, for scale, the parse itself.
#include <benchmark/benchmark.h>

#include <vector>

#include "spirv/spirv_optimizer.h"
#include "spirv/spirv_shader.h"
#include "zbc_spirv_test_shaders_shaders.h"

namespace {

void BM_SpecialiseModule(benchmark::State& state) {
    const auto& module = zbc::spirv_shaders::specialise_frag;
    Prism::SpirvShader shader(module.data(), module.size_bytes());
    std::vector<Prism::SpirvSpecConstant> constants{{0, {3}}, {1, {14}}, {2, {6}}};
    std::vector<uint8_t> output;
    uint32_t variant = 0;
    for (auto _ : state) {
        constants[0].values[0] = variant++ & 7;
        bool ok = Prism::SpirvOptimizer::run(shader, constants.data(), uint32_t(constants.size()), output, true);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(module.size_bytes()));
}
BENCHMARK(BM_SpecialiseModule);

void BM_ParseModule(benchmark::State& state) {
    const auto& module = zbc::spirv_shaders::specialise_frag;
    Prism::SpirvShader shader;
    for (auto _ : state) {
        bool ok = shader.parse(module.data(), module.size_bytes());
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(module.size_bytes()));
}
BENCHMARK(BM_ParseModule);

} // namespace
