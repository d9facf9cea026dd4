// Render targets: their keys and sizing functions, and the images, passes and
// barriers they record, on the machine's Vulkan driver (GPU work runs under
// the validation layer; what a pass records is read from a recording list).
#include <gtest/gtest.h>

#include <cstring>

#include <xxhash.h>

#include "recording_command_list.h"
#include "render/render_target.h"
#include "rhi/vulkan_resources.h"
#include "vulkan_fixture.h"

namespace {

using namespace Prism;
using zbc::test::RecordingCommandList;

TEST(RenderTargetKey, NullKeysAndDistinctPixelSizes) {
    EXPECT_TRUE(RenderTargetKey(0x100000, 0, 2, RenderTargetUsage::Color).isNull());
    RenderTargetKey noUsage(0x100000, 320, 2, RenderTargetUsage::Color);
    noUsage.usage = 0;
    EXPECT_TRUE(noUsage.isNull());
    RenderTargetKey sixteen(0x100000, 320, 2, RenderTargetUsage::Color);
    RenderTargetKey thirtyTwo(0x100000, 320, 3, RenderTargetUsage::Color);
    EXPECT_FALSE(sixteen.isNull());
    EXPECT_NE(sixteen.hash(), thirtyTwo.hash());
    const uint32_t words[4] = {0x100000, 320, 2, 1};
    EXPECT_EQ(sixteen.hash(), XXH3_64bits(words, sizeof(words)));
}

struct ScaledSizeCase {
    const char* name;
    uint32_t width;
    uint32_t height;
    float scaleX;
    float scaleY;
    uint32_t expectedWidth;
    uint32_t expectedHeight;
    uint32_t expectedMisalign;
};

class ScaledSize : public ::testing::TestWithParam<ScaledSizeCase> {};

TEST_P(ScaledSize, RoundsClampsAndMeasuresTheMisalignment) {
    const ScaledSizeCase& row = GetParam();
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t misalign = 99;
    RenderTarget::computeScaledSize(row.width, row.height, {row.scaleX, row.scaleY, 0.0f, 0.0f}, width, height, misalign);
    EXPECT_EQ(width, row.expectedWidth);
    EXPECT_EQ(height, row.expectedHeight);
    EXPECT_EQ(misalign, row.expectedMisalign);
}

INSTANTIATE_TEST_SUITE_P(
    RenderTarget, ScaledSize,
    ::testing::Values(ScaledSizeCase{"Widescreen", 320, 240, 4.0f, 3.0f, 1280, 720, 2},
                      ScaledSizeCase{"Uniform", 320, 240, 2.0f, 2.0f, 640, 480, 0},
                      ScaledSizeCase{"HalfUp", 3, 5, 1.5f, 1.5f, 5, 8, 0},
                      ScaledSizeCase{"WideBy5", 100, 10, 6.0f, 5.0f, 600, 50, 0},
                      ScaledSizeCase{"WideBy5Odd", 102, 10, 6.0f, 5.0f, 612, 50, 4},
                      ScaledSizeCase{"TooLarge", 10000, 20000, 2.0f, 1.0f, 16384, 16384, 0},
                      ScaledSizeCase{"TooSmall", 3, 2, 0.1f, 0.1f, 1, 1, 0}),
    [](const auto& info) { return info.param.name; });

struct ScaleFixCase {
    const char* name;
    uint32_t width;
    float scaleX;
    float expectedScaleX;
};

class FixedScale : public ::testing::TestWithParam<ScaleFixCase> {};

TEST_P(FixedScale, MakesTheScaledWidthEven) {
    const ScaleFixCase& row = GetParam();
    std::array<float, 4> scale = {row.scaleX, 1.75f, 3.0f, 4.0f};
    std::array<float, 4> result = RenderTarget::fixResolutionScale(row.width, scale);
    EXPECT_FLOAT_EQ(scale[0], row.expectedScaleX);
    EXPECT_EQ(result, scale);
    EXPECT_EQ(scale[1], 1.75f);
    EXPECT_EQ(scale[2], 3.0f);
    EXPECT_EQ(scale[3], 4.0f);
}

INSTANTIATE_TEST_SUITE_P(RenderTarget, FixedScale,
                         ::testing::Values(ScaleFixCase{"AlreadyEven", 321, 1.5f, 482.0f / 321.0f},
                                           ScaleFixCase{"BelowOne", 3, 0.1f, 2.0f / 3.0f},
                                           ScaleFixCase{"OddUp", 5, 1.0f, 6.0f / 5.0f},
                                           ScaleFixCase{"ClampedAbove", 10000, 2.0f, 16384.0f / 10000.0f}),
                         [](const auto& info) { return info.param.name; });

class RenderTargetTest : public zbc::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        worker = std::make_unique<RenderWorker>(device.get(), "Framebuffer Graphics", RenderCommandListType::DIRECT);
        recordingWorker = std::make_unique<RenderWorker>(device.get(), "Recording", RenderCommandListType::DIRECT);
        recordingWorker->commandList = std::make_unique<RecordingCommandList>();
    }

    void TearDown() override {
        recordingWorker.reset();
        worker.reset();
        VulkanTest::TearDown();
    }

    RecordingCommandList& recorded() { return static_cast<RecordingCommandList&>(*recordingWorker->commandList); }

    static const RenderTextureDesc& desc(const std::unique_ptr<RenderTexture>& texture) {
        return static_cast<const VulkanTexture&>(*texture).desc;
    }

    static RenderMultisampling samples(uint32_t count) {
        RenderMultisampling multisampling;
        multisampling.sampleCount = count;
        return multisampling;
    }

    std::unique_ptr<RenderWorker> worker;
    std::unique_ptr<RenderWorker> recordingWorker;
    ShaderLibrary library{false, true};
};

TEST_F(RenderTargetTest, ANewTargetIsEmpty) {
    RenderTarget target(0x2000, uint32_t(RenderTargetUsage::Color), samples(1), false);
    EXPECT_TRUE(target.isEmpty());
    EXPECT_EQ(target.format, RenderFormat::UNKNOWN);
    EXPECT_EQ(target.resolutionScale, (std::array<float, 4>{1.0f, 1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(target.downsampleMultiplier, 1u);
    EXPECT_FALSE(target.dirty);
}

TEST_F(RenderTargetTest, TargetsOnlyGrow) {
    RenderTarget target(0x2000, uint32_t(RenderTargetUsage::Color), samples(1), false);
    EXPECT_TRUE(target.resize(worker.get(), 640, 480));
    RenderTexture* first = target.texture.get();
    EXPECT_EQ(desc(target.texture).width, 640u);
    EXPECT_EQ(desc(target.texture).height, 480u);
    EXPECT_EQ(desc(target.texture).format, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(target.textureRevision, 1u);

    EXPECT_FALSE(target.resize(worker.get(), 320, 480));
    EXPECT_EQ(target.texture.get(), first);
    EXPECT_EQ(target.textureRevision, 1u);

    EXPECT_TRUE(target.resize(worker.get(), 320, 720));
    EXPECT_EQ(desc(target.texture).width, 640u);
    EXPECT_EQ(desc(target.texture).height, 720u);
    EXPECT_EQ(target.width, 640u);
    EXPECT_EQ(target.height, 720u);
    EXPECT_EQ(target.textureRevision, 2u);
}

TEST_F(RenderTargetTest, HighPrecisionAndDepthTargetsTakeTheirFormats) {
    RenderTarget hdr(0x2000, uint32_t(RenderTargetUsage::Color), samples(1), true);
    hdr.resize(worker.get(), 8, 8);
    EXPECT_EQ(desc(hdr.texture).format, RenderFormat::R16G16B16A16_UNORM);
    RenderTarget depth(0x3000, uint32_t(RenderTargetUsage::Depth), samples(1), true);
    depth.resize(worker.get(), 8, 8);
    EXPECT_EQ(depth.format, RenderFormat::D32_FLOAT);
    EXPECT_EQ(desc(depth.texture).flags, uint32_t(RenderTextureFlag::DEPTH_TARGET));
}

TEST_F(RenderTargetTest, ASingleSampleColourTargetIsItsOwnResolvedTexture) {
    RenderTarget target(0x2000, uint32_t(RenderTargetUsage::Color), samples(1), false);
    target.resize(worker.get(), 16, 16);
    EXPECT_FALSE(target.hasResolvedTexture());
    EXPECT_EQ(target.getResolvedTexture(), target.texture.get());
    EXPECT_EQ(target.getResolvedTextureView(), target.textureView.get());
    target.markDirty();
    target.resolveTarget(recordingWorker.get(), &library);
    EXPECT_TRUE(recorded().calls.empty());

    target.downsampleMultiplier = 2;
    target.downsampleTarget(recordingWorker.get(), &library);
    ASSERT_EQ(recorded().recordedBarriers.size(), 1u);
    EXPECT_EQ(recorded().recordedBarriers[0].textures[0].texture, target.texture.get());
    EXPECT_EQ(recorded().recordedBarriers[0].stages, uint32_t(RenderBarrierStage::COMPUTE));
}

TEST_F(RenderTargetTest, AMultisampledColourTargetResolvesOnlyWhenDrawn) {
    RenderTarget target(0x2000, uint32_t(RenderTargetUsage::Color), samples(4), false);
    target.resize(worker.get(), 16, 16);
    ASSERT_TRUE(target.hasResolvedTexture());
    EXPECT_EQ(desc(target.resolvedTexture).multisampling.sampleCount, 1u);
    EXPECT_EQ(desc(target.texture).multisampling.sampleCount, 4u);
    EXPECT_EQ(target.getResolvedTexture(), target.resolvedTexture.get());

    target.resolveTarget(recordingWorker.get(), &library);
    EXPECT_TRUE(recorded().calls.empty());

    target.markDirty();
    target.resolveTarget(recordingWorker.get(), &library);
    EXPECT_EQ(recorded().calls, (std::vector<std::string>{"barriers", "resolveTexture"}));
    EXPECT_EQ(recorded().recordedBarriers[0].stages, uint32_t(RenderBarrierStage::COPY));
    EXPECT_FALSE(target.dirty);

    recorded().calls.clear();
    target.resolveTarget(recordingWorker.get(), &library);
    EXPECT_TRUE(recorded().calls.empty());
}

TEST_F(RenderTargetTest, WithoutHardwareResolveTheResolvePassDrawsIntoTheResolvedTexture) {
    ShaderLibrary drawnResolve(false, false);
    RenderTarget target(0x2000, uint32_t(RenderTargetUsage::Color), samples(4), false);
    target.resize(worker.get(), 16, 16);
    target.markDirty();
    target.resolveTarget(recordingWorker.get(), &drawnResolve);
    EXPECT_EQ(recorded().calls, (std::vector<std::string>{"barriers", "setFramebuffer", "setPipeline", "setGraphicsPipelineLayout",
                                                          "setVertexBuffers", "setViewports", "setScissors",
                                                          "setGraphicsDescriptorSet", "setGraphicsPushConstants", "drawInstanced"}));
    ASSERT_NE(target.resolvedFramebuffer, nullptr);
    EXPECT_EQ(target.resolvedFramebuffer->getWidth(), 16u);
    EXPECT_NE(target.resolveSourceSet, nullptr);
    EXPECT_FALSE(target.dirty);
}

TEST_F(RenderTargetTest, ADepthTargetIsNeverResolvedAndClearingItMakesTheDummy) {
    RenderTarget target(0x3000, uint32_t(RenderTargetUsage::Depth), samples(4), false);
    target.resize(worker.get(), 24, 12);
    EXPECT_FALSE(target.hasResolvedTexture());
    {
        RenderWorkerExecution execution(worker.get());
        target.clearDepth(worker.get());
    }
    ASSERT_NE(target.dummyTexture, nullptr);
    EXPECT_EQ(desc(target.dummyTexture).width, 24u);
    EXPECT_EQ(desc(target.dummyTexture).height, 12u);
    EXPECT_EQ(desc(target.dummyTexture).multisampling.sampleCount, 4u);
    EXPECT_TRUE(target.dirty);
}

TEST_F(RenderTargetTest, ClearingAColourTargetRunsOnTheGPU) {
    RenderTarget target(0x2000, uint32_t(RenderTargetUsage::Color), samples(1), false);
    target.resize(worker.get(), 32, 8);
    {
        RenderWorkerExecution execution(worker.get());
        target.clearColor(worker.get());
    }
    ASSERT_NE(target.framebuffer, nullptr);
    EXPECT_EQ(target.framebuffer->getWidth(), 32u);
    EXPECT_TRUE(target.dirty);
}

struct DownsampleCase {
    const char* name;
    uint32_t width;
    uint32_t height;
    uint32_t multiplier;
    uint32_t expectedWidth;
    uint32_t expectedHeight;
    uint32_t expectedGroupsX;
    uint32_t expectedGroupsY;
};

class Downsample : public RenderTargetTest, public ::testing::WithParamInterface<DownsampleCase> {};

TEST_P(Downsample, WritesTheTargetDividedByTheMultiplier) {
    const DownsampleCase& row = GetParam();
    RenderTarget target(0x2000, uint32_t(RenderTargetUsage::Color), samples(1), false);
    target.resize(worker.get(), row.width, row.height);
    target.downsampleMultiplier = row.multiplier;
    target.downsampleTarget(recordingWorker.get(), &library);
    ASSERT_NE(target.downsampledTexture, nullptr);
    EXPECT_EQ(desc(target.downsampledTexture).width, row.expectedWidth);
    EXPECT_EQ(desc(target.downsampledTexture).height, row.expectedHeight);
    ASSERT_EQ(recorded().dispatches.size(), 1u);
    EXPECT_EQ(recorded().dispatches[0].x, row.expectedGroupsX);
    EXPECT_EQ(recorded().dispatches[0].y, row.expectedGroupsY);
    EXPECT_EQ(recorded().dispatches[0].z, 1u);
}

INSTANTIATE_TEST_SUITE_P(RenderTarget, Downsample,
                         ::testing::Values(DownsampleCase{"FourOnTwoByTwo", 2, 2, 4, 1, 1, 1, 1},
                                           DownsampleCase{"TwoOn40By18", 40, 18, 2, 20, 9, 3, 2},
                                           DownsampleCase{"ThreeOn10By2", 10, 2, 3, 3, 1, 1, 1},
                                           DownsampleCase{"OneOn17By16", 17, 16, 1, 17, 16, 3, 2},
                                           // A multiplier the configuration did not clamp counts as 1.
                                           DownsampleCase{"ZeroOn9By9", 9, 9, 0, 9, 9, 2, 2}),
                         [](const auto& info) { return info.param.name; });

TEST_F(RenderTargetTest, AChangedMultiplierRecreatesTheDownsampledTexture) {
    RenderTarget target(0x2000, uint32_t(RenderTargetUsage::Color), samples(1), false);
    target.resize(worker.get(), 16, 16);
    target.downsampleMultiplier = 2;
    target.downsampleTarget(recordingWorker.get(), &library);
    EXPECT_EQ(desc(target.downsampledTexture).width, 8u);
    EXPECT_EQ(target.downsampledMultiplier, 2u);
    RenderTexture* first = target.downsampledTexture.get();
    target.downsampleTarget(recordingWorker.get(), &library);
    EXPECT_EQ(target.downsampledTexture.get(), first);
    target.downsampleMultiplier = 4;
    target.downsampleTarget(recordingWorker.get(), &library);
    EXPECT_EQ(desc(target.downsampledTexture).width, 4u);
    EXPECT_EQ(target.downsampledMultiplier, 4u);
    EXPECT_EQ(desc(target.downsampledTexture).flags, uint32_t(RenderTextureFlag::STORAGE | 0x8));
}

TEST_F(RenderTargetTest, ColourFromDepthAndDepthFromColour) {
    RenderTarget color(0x2000, uint32_t(RenderTargetUsage::Color), samples(1), false);
    RenderTarget depth(0x3000, uint32_t(RenderTargetUsage::Depth), samples(1), false);
    color.resize(worker.get(), 16, 16);
    depth.resize(worker.get(), 16, 16);
    // The copies push a block of their own size.
    recorded().graphicsPushConstantSize = sizeof(RenderTargetCopyCB);

    color.copyFromTarget(recordingWorker.get(), &depth, 2, 3, 4, 5, &library);
    ASSERT_EQ(recorded().recordedBarriers.size(), 1u);
    const auto& toColor = recorded().recordedBarriers[0].textures;
    ASSERT_EQ(toColor.size(), 2u);
    EXPECT_EQ(toColor[0].texture, color.texture.get());
    EXPECT_EQ(toColor[0].layout, RenderTextureLayout::COLOR_WRITE);
    EXPECT_EQ(toColor[1].texture, depth.texture.get());
    EXPECT_EQ(toColor[1].layout, RenderTextureLayout::SHADER_READ);
    EXPECT_NE(depth.copySourceSet, nullptr);
    EXPECT_TRUE(color.dirty);

    depth.copyFromTarget(recordingWorker.get(), &color, 0, 0, 16, 16, &library);
    ASSERT_EQ(recorded().recordedBarriers.size(), 2u);
    const auto& toDepth = recorded().recordedBarriers[1].textures;
    ASSERT_EQ(toDepth.size(), 3u);
    EXPECT_EQ(toDepth[0].layout, RenderTextureLayout::DEPTH_WRITE);
    EXPECT_EQ(toDepth[2].texture, depth.dummyTexture.get());
    EXPECT_EQ(toDepth[2].layout, RenderTextureLayout::COLOR_WRITE);
    EXPECT_TRUE(depth.dirty);
}

TEST_F(RenderTargetTest, ResolvingFromAMultisampledSourceTakesItsScale) {
    RenderTarget source(0x2000, uint32_t(RenderTargetUsage::Color), samples(4), false);
    RenderTarget single(0x2000, uint32_t(RenderTargetUsage::Color), samples(1), false);
    source.resize(worker.get(), 32, 16);
    single.resize(worker.get(), 16, 24);
    source.resolutionScale = {3.0f, 2.0f, 5.0f, 6.0f};
    source.downsampleMultiplier = 3;
    source.misalignX = 1;
    source.invMisalignX = 1;
    single.resolveFromTarget(recordingWorker.get(), &source, &library);
    EXPECT_EQ(recorded().calls, (std::vector<std::string>{"barriers", "resolveTextureRegion"}));
    EXPECT_EQ(single.resolutionScale, source.resolutionScale);
    EXPECT_EQ(single.downsampleMultiplier, 3u);
    EXPECT_EQ(single.misalignX, 1u);
    EXPECT_EQ(single.invMisalignX, 1u);
    EXPECT_FALSE(single.dirty);
}

} // namespace
