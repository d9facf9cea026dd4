// The uber raster shader: its eight pipelines dealt to builder threads and
// built on the machine's Vulkan driver, the pipeline states, and a device
// that cannot create pipeline 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

#include "death.h"
#include "fake_render_device.h"
#include "render/raster_shader_cache.h"
#include "render/raster_shader_uber.h"
#include "rhi/vulkan_pipelines.h"
#include "vulkan_fixture.h"

namespace {

using namespace Prism;

std::vector<std::vector<uint32_t>> dealtIndices(const RasterShaderUber& uber) {
    std::vector<std::vector<uint32_t>> lists;
    for (const auto& list : uber.pipelineLists) {
        lists.emplace_back();
        for (const RasterPipelineRequest& request : list) {
            lists.back().push_back(RasterShaderUber::pipelineIndex(request.depthCompare, request.depthUpdate, request.coverageAccumulate));
        }
    }
    return lists;
}

class RasterShaderUberTest : public zbc::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        library = std::make_unique<ShaderLibrary>(false, true);
        library->setupCommonShaders(renderInterface.get(), device.get());
    }

    void TearDown() override {
        library.reset();
        VulkanTest::TearDown();
    }

    std::unique_ptr<ShaderLibrary> library;
};

TEST_F(RasterShaderUberTest, ThreeBuildersShareTheEightPipelinesInTurn) {
    ::testing::internal::CaptureStderr();
    RasterShaderUber uber(device.get(), RenderShaderFormat::SPIRV, RenderMultisampling(), library.get(), 3);
    EXPECT_EQ(dealtIndices(uber), (std::vector<std::vector<uint32_t>>{{0, 3, 6}, {1, 4, 7}, {2, 5}}));
    EXPECT_NE(uber.pipelineLayout, nullptr);
    EXPECT_NE(uber.noiseAddPipeline, nullptr);
    EXPECT_NE(uber.negativeNoisePipeline, nullptr);
    uber.waitForPipelineCreation();
    std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(output.find("failed"), std::string::npos) << output;
    for (const auto& pipeline : uber.pipelines) {
        ASSERT_NE(pipeline, nullptr);
        EXPECT_NE(static_cast<const VulkanPipeline&>(*pipeline).vk, VK_NULL_HANDLE);
    }
    EXPECT_EQ(uber.getPipeline(true, false, true), uber.pipelines[5].get());
    EXPECT_EQ(uber.getPipeline(false, false, false), uber.pipelines[0].get());
    EXPECT_TRUE(uber.pipelineThreads.empty());
    EXPECT_EQ(uber.vertexShader, nullptr);
    EXPECT_EQ(uber.pixelShader, nullptr);
    // A second wait has nothing left to join.
    uber.waitForPipelineCreation();
    EXPECT_TRUE(uber.pipelinesCreated);
}

TEST_F(RasterShaderUberTest, EightOrMoreThreadsBuildOnePipelineEach) {
    for (uint32_t threads : {8u, 12u}) {
        RasterShaderUber uber(device.get(), RenderShaderFormat::SPIRV, RenderMultisampling(), library.get(), threads);
        EXPECT_EQ(dealtIndices(uber), (std::vector<std::vector<uint32_t>>{{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}}));
        EXPECT_EQ(uber.pipelineThreads.size(), 8u);
    }
    RasterShaderUber single(device.get(), RenderShaderFormat::SPIRV, RenderMultisampling(), library.get(), 1);
    EXPECT_EQ(dealtIndices(single), (std::vector<std::vector<uint32_t>>{{0, 1, 2, 3, 4, 5, 6, 7}}));
}

TEST_F(RasterShaderUberTest, MultisampledPipelinesAreBuiltToo) {
    RenderMultisampling four;
    four.sampleCount = 4;
    ::testing::internal::CaptureStderr();
    RasterShaderUber uber(device.get(), RenderShaderFormat::SPIRV, four, library.get(), 2);
    uber.waitForPipelineCreation();
    std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(output.find("failed"), std::string::npos) << output;
    EXPECT_EQ(uber.pipelineLists.size(), 2u);
    for (const auto& pipeline : uber.pipelines) {
        EXPECT_NE(static_cast<const VulkanPipeline&>(*pipeline).vk, VK_NULL_HANDLE);
    }
}

TEST(RasterShaderUberWithoutADevice, AFailedFirstPipelineStopsNoBuilder) {
    zbc::test::FakeRenderDevice device;
    ShaderLibrary library(false, false);
    RasterShaderUber uber(&device, RenderShaderFormat::SPIRV, RenderMultisampling(), &library, 4);
    uber.waitForPipelineCreation();
    for (const auto& pipeline : uber.pipelines) {
        EXPECT_EQ(pipeline, nullptr);
    }
    EXPECT_TRUE(uber.pipelinesCreated);
}

TEST(RasterShaderUberWithoutADevice, OtherShaderFormatsCreateNothing) {
    zbc::test::FakeRenderDevice device;
    ShaderLibrary library(false, false);
    RasterShaderUber uber(&device, RenderShaderFormat::DXIL, RenderMultisampling(), &library, 4);
    EXPECT_TRUE(uber.pipelineThreads.empty());
    EXPECT_EQ(uber.pipelineLayout, nullptr);
    uber.waitForPipelineCreation();
}

// A driver that cannot be interrupted while it compiles: a pipeline asked for
// on any thread but the one that made the device is held until the test lets
// it go.
class HeldPipelineDevice : public zbc::test::FakeRenderDevice {
public:
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc&) override {
        if (std::this_thread::get_id() != owner) {
            builderPipelines++;
            inside.count_down();
            released.wait();
        }
        return nullptr;
    }

    const std::thread::id owner = std::this_thread::get_id();
    std::atomic<int> builderPipelines = 0;
    std::latch inside{1};
    std::latch released{1};
};

// The end of the process stops the compiling without waiting for the pipeline
// a builder is making, and no builder starts another. The alarm only guards
// against a stop that waits: such a run ends by the signal, not with status 0.
TEST(RasterShaderUberWithoutADevice, StoppingAtTheProcessEndWaitsForNoPipelineBeingMade) {
    auto stop_while_a_builder_is_inside = [] {
        alarm(60);
        HeldPipelineDevice device;
        ShaderLibrary library(false, false);
        RasterShaderCache cache(0, 4);
        cache.setup(&device, RenderShaderFormat::SPIRV, &library, RenderMultisampling());
        device.inside.wait();
        cache.stopCompiling();
        std::fprintf(stderr, "stopped\n");
        device.released.count_down();
        cache.getShaderUber()->waitForPipelineCreation();
        std::fprintf(stderr, "%d pipeline(s) made on builders\n", device.builderPipelines.load());
        std::exit(0);
    };
    EXPECT_EXIT(stop_while_a_builder_is_inside(), ::testing::ExitedWithCode(0),
                zbc::test::exact_message("stopped\n1 pipeline(s) made on builders\n"));
}

// A frame that waits for the pipelines while the program ends gives up its
// wait, though a builder is still inside the driver: the end does not wait
// for the driver either. The alarm only guards against a wait that does not
// end: such a run ends by the signal, not with status 0.
TEST(RasterShaderUberWithoutADevice, AFramesWaitEndsWhenTheProgramEnds) {
    auto wait_while_a_builder_is_inside = [] {
        alarm(60);
        HeldPipelineDevice device;
        ShaderLibrary library(false, false);
        RasterShaderUber uber(&device, RenderShaderFormat::SPIRV, RenderMultisampling(), &library, 4);
        device.inside.wait();
        setPipelineWaitAbandoned([] { return true; });
        try {
            uber.waitForPipelineCreation();
            std::fprintf(stderr, "waited\n");
        } catch (const PipelineWaitAbandoned&) {
            std::fprintf(stderr, "abandoned\n");
        }
        // The builder is still held in the driver, as at the end of the process.
        std::_Exit(0);
    };
    EXPECT_EXIT(wait_while_a_builder_is_inside(), ::testing::ExitedWithCode(0),
                zbc::test::exact_message("abandoned\n"));
}

struct RasterStateCase {
    const char* name;
    uint32_t index;
    RenderComparisonFunction depthFunction;
    bool depthEnabled;
    bool depthWrite;
    bool alphaAccumulates;
};

class RasterPipelineStates : public ::testing::TestWithParam<RasterStateCase> {};

TEST_P(RasterPipelineStates, FollowTheDepthAndCoverageSwitches) {
    const RasterStateCase& row = GetParam();
    RasterPipelineRequest request;
    request.dualSourceBlending = true;
    request.noDepthClip = true;
    request.depthCompare = (row.index & 1) != 0;
    request.depthUpdate = (row.index & 2) != 0;
    request.coverageAccumulate = (row.index & 4) != 0;
    RenderGraphicsPipelineDesc desc = rasterPipelineDesc(request);
    EXPECT_EQ(desc.depthFunction, row.depthFunction);
    EXPECT_EQ(desc.depthEnabled, row.depthEnabled);
    EXPECT_EQ(desc.depthWriteEnabled, row.depthWrite);
    EXPECT_FALSE(desc.depthClipEnabled);
    EXPECT_EQ(desc.cullMode, RenderCullMode::NONE);
    EXPECT_TRUE(desc.renderTargetBlend[0].blendEnabled);
    EXPECT_EQ(desc.renderTargetBlend[0].srcBlend, RenderBlend::SRC1_ALPHA);
    EXPECT_EQ(desc.renderTargetBlend[0].dstBlend, RenderBlend::INV_SRC1_ALPHA);
    EXPECT_EQ(desc.renderTargetBlend[0].dstBlendAlpha, row.alphaAccumulates ? RenderBlend::ONE : RenderBlend::ZERO);
    EXPECT_FALSE(desc.renderTargetBlend[1].blendEnabled);
    EXPECT_EQ(desc.renderTargetFormat[0], RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(desc.depthTargetFormat, RenderFormat::D32_FLOAT);
    EXPECT_EQ(desc.inputElementsCount, 3u);
}

INSTANTIATE_TEST_SUITE_P(
    RasterShaderUber, RasterPipelineStates,
    ::testing::Values(RasterStateCase{"Nothing", 0, RenderComparisonFunction::ALWAYS, false, false, false},
                      RasterStateCase{"CompareOnly", 1, RenderComparisonFunction::LESS, true, false, false},
                      RasterStateCase{"UpdateOnly", 2, RenderComparisonFunction::ALWAYS, true, true, false},
                      RasterStateCase{"CompareAndUpdate", 3, RenderComparisonFunction::LESS, true, true, false},
                      RasterStateCase{"CoverageAccumulates", 4, RenderComparisonFunction::ALWAYS, false, false, true}),
    [](const auto& info) { return info.param.name; });

TEST(RasterPipelineRequests, WithoutDualSourceBlendingTheTargetIsOverwrittenAndFrontFacesMayBeCulled) {
    RasterPipelineRequest request;
    request.cullFront = 1;
    request.usesHDR = true;
    request.specConstants = {{0, 7}, {4, 9}};
    RenderGraphicsPipelineDesc desc = rasterPipelineDesc(request);
    EXPECT_FALSE(desc.renderTargetBlend[0].blendEnabled);
    EXPECT_EQ(desc.cullMode, RenderCullMode::FRONT);
    EXPECT_TRUE(desc.depthClipEnabled);
    EXPECT_EQ(desc.renderTargetFormat[0], RenderFormat::R16G16B16A16_UNORM);
    EXPECT_EQ(desc.specConstantsCount, 2u);
}

} // namespace
