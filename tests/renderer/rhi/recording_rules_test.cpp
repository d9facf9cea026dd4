// The rules the command list, pipelines and descriptor sets follow when they
// turn descriptions into Vulkan values, checked without a device.
#include <gtest/gtest.h>

#include "rhi/vulkan_commands.h"

namespace {

using namespace Prism;

struct StageCase {
    const char* name;
    uint32_t stages;
    bool raytracing;
    VkPipelineStageFlags expected;
};

class BarrierStageTest : public ::testing::TestWithParam<StageCase> {};

TEST_P(BarrierStageTest, StagesBecomeTheirVulkanPipelineStages) {
    const StageCase& c = GetParam();
    EXPECT_EQ(toVkPipelineStages(c.stages, c.raytracing), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BarrierStageTest,
    ::testing::Values(StageCase{"None", RenderBarrierStage::NONE, true, 0},
                      StageCase{"Graphics", RenderBarrierStage::GRAPHICS, false, 0x7CE},
                      StageCase{"Compute", RenderBarrierStage::COMPUTE, false, 0x800},
                      StageCase{"ComputeWithRayTracing", RenderBarrierStage::COMPUTE, true, 0x800 | 0x200000 | 0x2000000},
                      StageCase{"GraphicsIgnoresRayTracing", RenderBarrierStage::GRAPHICS, true, 0x7CE},
                      StageCase{"CopyIncludesTheHost", RenderBarrierStage::COPY, false, 0x1000 | 0x4000},
                      StageCase{"All", RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE | RenderBarrierStage::COPY, false,
                                0x7CE | 0x800 | 0x5000}),
    [](const auto& info) { return std::string(info.param.name); });

RenderTextureDesc texture(RenderFormat format, uint32_t flags = 0) {
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = 30;
    desc.height = 10;
    desc.format = format;
    desc.flags = flags;
    return desc;
}

RenderTextureFootprint footprint(RenderFormat format, uint32_t width, uint32_t height, uint32_t rowWidth, uint64_t offset = 0) {
    RenderTextureFootprint footprint;
    footprint.format = format;
    footprint.width = width;
    footprint.height = height;
    footprint.rowWidth = rowWidth;
    footprint.offset = offset;
    return footprint;
}

TEST(PlacedFootprintCopy, BlockCompressedRowsAndImagesSpanWholeBlocks) {
    VkBufferImageCopy bc1 = placedFootprintCopy(footprint(RenderFormat::BC1_UNORM, 30, 10, 30), texture(RenderFormat::BC1_UNORM), 0, 0, 0, 0);
    EXPECT_EQ(bc1.bufferRowLength, 32u);
    EXPECT_EQ(bc1.bufferImageHeight, 12u);
    EXPECT_EQ(bc1.imageExtent.width, 30u);
    EXPECT_EQ(bc1.imageExtent.height, 10u);

    VkBufferImageCopy bc7 = placedFootprintCopy(footprint(RenderFormat::BC7_UNORM, 8, 8, 8), texture(RenderFormat::BC7_UNORM), 0, 0, 0, 0);
    EXPECT_EQ(bc7.bufferRowLength, 8u);
    EXPECT_EQ(bc7.bufferImageHeight, 8u);
}

TEST(PlacedFootprintCopy, UncompressedFootprintsKeepTheirRowWidth) {
    VkBufferImageCopy region =
        placedFootprintCopy(footprint(RenderFormat::R8G8B8A8_UNORM, 30, 10, 30, 256), texture(RenderFormat::R8G8B8A8_UNORM), 2, 4, 5, 0);
    EXPECT_EQ(region.bufferOffset, 256u);
    EXPECT_EQ(region.bufferRowLength, 30u);
    EXPECT_EQ(region.bufferImageHeight, 10u);
    EXPECT_EQ(region.imageSubresource.aspectMask, VK_IMAGE_ASPECT_COLOR_BIT);
    EXPECT_EQ(region.imageSubresource.mipLevel, 2u);
    EXPECT_EQ(region.imageSubresource.baseArrayLayer, 0u);
    EXPECT_EQ(region.imageSubresource.layerCount, 1u);
    EXPECT_EQ(region.imageOffset.x, 4);
    EXPECT_EQ(region.imageOffset.y, 5);
    EXPECT_EQ(region.imageExtent.depth, 1u);
}

TEST(PlacedFootprintCopy, DepthTargetsCopyTheDepthAspect) {
    VkBufferImageCopy region = placedFootprintCopy(footprint(RenderFormat::D32_FLOAT, 30, 10, 32),
                                                   texture(RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET), 0, 0, 0, 0);
    EXPECT_EQ(region.imageSubresource.aspectMask, VK_IMAGE_ASPECT_DEPTH_BIT);
    EXPECT_EQ(region.bufferRowLength, 32u);
}

struct PoolCase {
    const char* name;
    std::vector<RenderDescriptorRange> ranges;
    bool boundless;
    uint32_t boundlessSize;
    DescriptorTypeCounts expected;
    uint32_t variableCount;
};

class DescriptorPoolSizeTest : public ::testing::TestWithParam<PoolCase> {};

TEST_P(DescriptorPoolSizeTest, CountsPerVulkanType) {
    const PoolCase& c = GetParam();
    RenderDescriptorSetDesc desc;
    desc.descriptorRanges = c.ranges.data();
    desc.descriptorRangesCount = static_cast<uint32_t>(c.ranges.size());
    desc.lastRangeIsBoundless = c.boundless;
    desc.boundlessRangeSize = c.boundlessSize;
    DescriptorTypeCounts counts;
    EXPECT_EQ(addDescriptorTypeCounts(desc, counts), c.variableCount);
    EXPECT_EQ(counts, c.expected);
}

using T = RenderDescriptorRangeType;
INSTANTIATE_TEST_SUITE_P(
    Examples, DescriptorPoolSizeTest,
    ::testing::Values(
        PoolCase{"BoundlessWithoutSizeGetsOne", {{T::TEXTURE, 1024, 0}}, true, 0, {{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1}}, 1},
        PoolCase{"BoundlessGetsItsSize", {{T::TEXTURE, 1024, 0}}, true, 200, {{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 200}}, 200},
        PoolCase{"OnlyTheLastRangeIsBoundless",
                 {{T::SAMPLER, 2, 0}, {T::TEXTURE, 1024, 1}},
                 true,
                 5,
                 {{VK_DESCRIPTOR_TYPE_SAMPLER, 2}, {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 5}},
                 5},
        PoolCase{"FormattedBuffersAreTwoTypes",
                 {{T::FORMATTED_BUFFER, 2, 0}, {T::READ_WRITE_FORMATTED_BUFFER, 1, 1}},
                 false,
                 0,
                 {{VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, 2}, {VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, 1}},
                 0},
        PoolCase{"StructuredBuffersShareOneType",
                 {{T::STRUCTURED_BUFFER, 2, 0}, {T::READ_WRITE_STRUCTURED_BUFFER, 1, 1}},
                 false,
                 0,
                 {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 3}},
                 0},
        PoolCase{"BoundlessWithoutRangesIsNothing", {}, true, 7, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Specialization, ConstantsMapToConsecutiveWordsInDescriptionOrder) {
    const RenderSpecConstant constants[] = {{5, 7}, {2, 9}};
    VulkanSpecialization specialization;
    const VkSpecializationInfo* info = specialization.fill(constants, 2);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->mapEntryCount, 2u);
    EXPECT_EQ(info->pMapEntries[0].constantID, 5u);
    EXPECT_EQ(info->pMapEntries[0].offset, 0u);
    EXPECT_EQ(info->pMapEntries[0].size, 4u);
    EXPECT_EQ(info->pMapEntries[1].constantID, 2u);
    EXPECT_EQ(info->pMapEntries[1].offset, 4u);
    EXPECT_EQ(info->dataSize, 8u);
    const auto* words = static_cast<const uint32_t*>(info->pData);
    EXPECT_EQ(words[0], 7u);
    EXPECT_EQ(words[1], 9u);

    EXPECT_EQ(specialization.fill(nullptr, 0), nullptr);
}

TEST(SampleLocations, SixteenthsSpanTheDeviceRange) {
    EXPECT_FLOAT_EQ(sampleLocationCoordinate(-8, 0.0f, 0.9375f), 0.0f);
    EXPECT_FLOAT_EQ(sampleLocationCoordinate(7, 0.0f, 0.9375f), 0.9375f);
    EXPECT_FLOAT_EQ(sampleLocationCoordinate(0, 0.0f, 0.9375f), 0.5f);
}

} // namespace
