// Specialised raster shaders from the raster shader cache on the machine's
// Vulkan driver: over the corpus of render parameters, with smooth and flat
// shading, every specialised pipeline draws exactly the pixels the uber
// pipeline draws; and the multisampled programs build.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "raster_corpus.h"
#include "render/raster_shader_cache.h"
#include "render/shader_library.h"
#include "rhi/vulkan_pipelines.h"

namespace raster_specialized_test {

using namespace Prism;
using namespace zbc::test::raster_corpus;

void waitUntilCompiled(RasterShaderCache& cache, uint32_t count) {
    while (cache.shaderCount() < count) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

class SpecializedRasterShaders : public RasterCorpusTest {};

TEST_F(SpecializedRasterShaders, DrawTheSamePixelsAsTheUberPipelineOverTheCorpus) {
    std::vector<PixelCase> cases = corpus();
    // Every fourth case again with flat shading, which takes the programs
    // with the second colour.
    const size_t smoothCount = cases.size();
    for (size_t i = 0; i < smoothCount; i += 4) {
        PixelCase flat = cases[i];
        flat.name += ", flat";
        flat.flags &= ~RenderFlags::SmoothShading;
        cases.push_back(flat);
    }
    const uint32_t count = uint32_t(cases.size());

    ShaderLibrary library(false, true);
    library.setupCommonShaders(renderInterface.get(), device.get());
    RasterShaderCache cache(3, 2);
    cache.setup(device.get(), RenderShaderFormat::SPIRV, &library, RenderMultisampling());
    std::unordered_set<uint64_t> distinct;
    for (const PixelCase& c : cases) {
        cache.submit(c.params());
        distinct.insert(hashRenderParams(c.params()));
    }
    RasterShaderUber& uber = *cache.getShaderUber();
    uber.waitForPipelineCreation();
    waitUntilCompiled(cache, uint32_t(distinct.size()));
    cache.discardQueueAndWait();
    for (const PixelCase& c : cases) {
        ASSERT_NE(cache.getSpecializedPipeline(c.params()), nullptr) << c.name;
    }

    // No case compares or updates depth or accumulates coverage.
    const std::vector<uint8_t> uberPixels =
        renderCorpus(cases, library, uber, [&](uint32_t) { return uber.getPipeline(false, false, false); });
    const std::vector<uint8_t> specializedPixels =
        renderCorpus(cases, library, uber, [&](uint32_t i) { return cache.getSpecializedPipeline(cases[i].params()); });

    uint32_t mismatches = 0;
    for (uint32_t i = 0; i < count; i++) {
        for (uint32_t channel = 0; channel < 4; channel++) {
            const uint32_t at = i * 4 + channel;
            if (uberPixels[at] != specializedPixels[at] && ++mismatches <= 20) {
                ADD_FAILURE() << cases[i].name << " channel " << channel << ": uber " << int(uberPixels[at]) << ", specialised "
                              << int(specializedPixels[at]);
            }
        }
    }
    EXPECT_EQ(mismatches, 0u) << "of " << count << " cases";
}

TEST_F(SpecializedRasterShaders, MultisampledProgramsBuild) {
    RenderMultisampling four;
    four.sampleCount = 4;
    ShaderLibrary library(false, true);
    library.setupCommonShaders(renderInterface.get(), device.get());
    library.setupMultisamplingShaders(renderInterface.get(), device.get(), four);
    ::testing::internal::CaptureStderr();
    RasterShaderCache cache(2, 2);
    cache.setup(device.get(), RenderShaderFormat::SPIRV, &library, four);
    const RenderParams smooth{0, 0, 0, 0, CorpusFlags};
    const RenderParams flat{0, 0, 0, 1u << 20, CorpusFlags & ~RenderFlags::SmoothShading};
    cache.submit(smooth);
    cache.submit(flat);
    waitUntilCompiled(cache, 2);
    cache.discardQueueAndWait();
    cache.getShaderUber()->waitForPipelineCreation();
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(output.find("failed"), std::string::npos) << output;
    for (const RenderParams& params : {smooth, flat}) {
        RenderPipeline* pipeline = cache.getSpecializedPipeline(params);
        ASSERT_NE(pipeline, nullptr);
        EXPECT_NE(static_cast<const VulkanPipeline&>(*pipeline).vk, VK_NULL_HANDLE);
    }
}

} // namespace raster_specialized_test
