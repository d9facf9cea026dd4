// The arithmetic of the device-built objects: shader binding tables,
// acceleration-structure geometry, samplers, memory and image choices.
#include <gtest/gtest.h>

#include "rhi/vulkan_objects.h"
#include "rhi/vulkan_resources.h"

namespace {

using namespace Prism;

TEST(ShaderBindingTable, RegionsFollowEachOtherAtTheAlignedStride) {
    RenderShaderBindingGroups groups;
    groups.rayGen = {0};
    groups.miss = {1, 2};
    groups.hitGroup = {3};
    uint32_t stride = shaderBindingTableStride(32, 32, 64);
    EXPECT_EQ(stride, 64u);

    RenderShaderBindingGroupsInfo regions;
    EXPECT_EQ(shaderBindingTableLayout(groups, stride, regions), 256u);
    EXPECT_EQ(regions.rayGen.offset, 0u);
    EXPECT_EQ(regions.rayGen.size, 64u);
    EXPECT_EQ(regions.miss.offset, 64u);
    EXPECT_EQ(regions.miss.size, 128u);
    EXPECT_EQ(regions.hitGroup.offset, 192u);
    EXPECT_EQ(regions.hitGroup.size, 64u);
    EXPECT_EQ(regions.hitGroup.stride, 64u);
    EXPECT_EQ(regions.callable.offset, 0u);
    EXPECT_EQ(regions.callable.size, 0u);
    EXPECT_EQ(regions.callable.stride, 0u);
    EXPECT_EQ(regions.miss.startIndex, 0u);
}

TEST(ShaderBindingTable, StrideRoundsToTheHandleThenTheBaseAlignment) {
    EXPECT_EQ(shaderBindingTableStride(32, 32, 64), 64u);
    EXPECT_EQ(shaderBindingTableStride(24, 32, 16), 32u);
    EXPECT_EQ(shaderBindingTableStride(32, 32, 32), 32u);
    EXPECT_EQ(shaderBindingTableStride(40, 16, 64), 64u);
}

TEST(ShaderBindingTable, TotalSizeRoundsUpTo256) {
    RenderShaderBindingGroups groups;
    groups.rayGen = {0};
    RenderShaderBindingGroupsInfo regions;
    EXPECT_EQ(shaderBindingTableLayout(groups, 32, regions), 256u);
    groups.miss = std::vector<uint32_t>(8, 1);
    EXPECT_EQ(shaderBindingTableLayout(groups, 32, regions), 512u);
    EXPECT_EQ(shaderBindingTableLayout(RenderShaderBindingGroups{}, 32, regions), 0u);
}

TEST(ShaderBindingTable, EachListedGroupsHandleLandsAtItsSlot) {
    constexpr uint32_t handleSize = 4;
    const uint8_t handles[] = {0xA0, 0xA1, 0xA2, 0xA3, 0xB0, 0xB1, 0xB2, 0xB3, 0xC0, 0xC1, 0xC2, 0xC3};
    RenderShaderBindingGroups groups;
    groups.rayGen = {2};
    groups.miss = {0, 1};
    RenderShaderBindingGroupsInfo regions;
    std::vector<uint8_t> table(shaderBindingTableLayout(groups, 8, regions), 0);
    fillShaderBindingTable(groups, regions, handles, handleSize, table);

    std::vector<uint8_t> expected(256, 0);
    const uint8_t rayGen[] = {0xC0, 0xC1, 0xC2, 0xC3};
    const uint8_t miss0[] = {0xA0, 0xA1, 0xA2, 0xA3};
    const uint8_t miss1[] = {0xB0, 0xB1, 0xB2, 0xB3};
    std::copy(std::begin(rayGen), std::end(rayGen), expected.begin());
    std::copy(std::begin(miss0), std::end(miss0), expected.begin() + 8);
    std::copy(std::begin(miss1), std::end(miss1), expected.begin() + 16);
    EXPECT_EQ(table, expected);
}

TEST(BottomLevelMesh, WithoutIndicesEveryThreeVerticesMakeATriangle) {
    RenderBottomLevelASMesh mesh;
    mesh.vertexCount = 9;
    BottomLevelMeshCounts counts = bottomLevelMeshCounts(mesh);
    EXPECT_EQ(counts.primitiveCount, 3u);
    EXPECT_EQ(counts.maxVertex, 8u);
}

TEST(BottomLevelMesh, WithIndicesEveryThreeIndicesMakeATriangle) {
    static const int buffer = 0;
    RenderBottomLevelASMesh mesh;
    mesh.indexBuffer.ref = reinterpret_cast<const RenderBuffer*>(&buffer);
    mesh.indexCount = 12;
    mesh.vertexCount = 6;
    BottomLevelMeshCounts counts = bottomLevelMeshCounts(mesh);
    EXPECT_EQ(counts.primitiveCount, 4u);
    EXPECT_EQ(counts.maxVertex, 5u);
}

TEST(BuildFlags, FollowThePreferences) {
    EXPECT_EQ(accelerationStructureBuildFlags(false, false), 0u);
    EXPECT_EQ(accelerationStructureBuildFlags(true, false), VkBuildAccelerationStructureFlagsKHR(VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR));
    EXPECT_EQ(accelerationStructureBuildFlags(false, true), VkBuildAccelerationStructureFlagsKHR(VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR));
}

TEST(Sampler, DescriptionTranslatesFieldByField) {
    RenderSamplerDesc desc;
    desc.minFilter = RenderFilter::NEAREST;
    desc.magFilter = RenderFilter::LINEAR;
    desc.mipmapMode = RenderMipmapMode::NEAREST;
    desc.addressU = RenderTextureAddressMode::MIRROR;
    desc.addressV = RenderTextureAddressMode::BORDER;
    desc.addressW = RenderTextureAddressMode::MIRROR_ONCE;
    desc.mipLODBias = -0.5f;
    desc.maxAnisotropy = 8;
    desc.anisotropyEnabled = true;
    desc.comparisonFunc = RenderComparisonFunction::GREATER;
    desc.comparisonEnabled = true;
    desc.borderColor = RenderBorderColor::OPAQUE_WHITE;
    desc.minLOD = 1.0f;
    desc.maxLOD = 4.0f;
    VkSamplerCreateInfo info = samplerCreateInfo(desc);
    EXPECT_EQ(info.minFilter, VK_FILTER_NEAREST);
    EXPECT_EQ(info.magFilter, VK_FILTER_LINEAR);
    EXPECT_EQ(info.mipmapMode, VK_SAMPLER_MIPMAP_MODE_NEAREST);
    EXPECT_EQ(info.addressModeU, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT);
    EXPECT_EQ(info.addressModeV, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER);
    EXPECT_EQ(info.addressModeW, VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE);
    EXPECT_EQ(info.mipLodBias, -0.5f);
    EXPECT_EQ(info.maxAnisotropy, 8.0f);
    EXPECT_TRUE(info.anisotropyEnable);
    EXPECT_EQ(info.compareOp, VK_COMPARE_OP_GREATER);
    EXPECT_TRUE(info.compareEnable);
    EXPECT_EQ(info.borderColor, VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE);
    EXPECT_EQ(info.minLod, 1.0f);
    EXPECT_EQ(info.maxLod, 4.0f);
    EXPECT_FALSE(info.unnormalizedCoordinates);
}

TEST(HeapMemory, UploadWritesReadbackReadsDefaultPrefersTheDevice) {
    gpumemory::AllocationCreateInfo upload = heapAllocationInfo(RenderHeapType::UPLOAD);
    EXPECT_EQ(upload.hostAccess, gpumemory::HostAccess::SequentialWrite);
    gpumemory::AllocationCreateInfo readback = heapAllocationInfo(RenderHeapType::READBACK);
    EXPECT_EQ(readback.hostAccess, gpumemory::HostAccess::RandomAccess);
    gpumemory::AllocationCreateInfo deviceLocal = heapAllocationInfo(RenderHeapType::DEFAULT);
    EXPECT_EQ(deviceLocal.hostAccess, gpumemory::HostAccess::None);
    EXPECT_EQ(deviceLocal.preferredFlags, VkMemoryPropertyFlags(VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT));
}

TEST(TextureImage, SampleLocationsOnlyMarkDepthTargets) {
    RenderTextureDesc desc;
    desc.multisampling.sampleLocationsEnabled = true;
    desc.flags = RenderTextureFlag::DEPTH_TARGET;
    EXPECT_EQ(textureImageFlags(desc), VkImageCreateFlags(VK_IMAGE_CREATE_SAMPLE_LOCATIONS_COMPATIBLE_DEPTH_BIT_EXT));
    desc.flags = RenderTextureFlag::RENDER_TARGET;
    EXPECT_EQ(textureImageFlags(desc), 0u);
    desc.flags = RenderTextureFlag::DEPTH_TARGET;
    desc.multisampling.sampleLocationsEnabled = false;
    EXPECT_EQ(textureImageFlags(desc), 0u);
}

TEST(TextureView, CoversTheRequestedLevelsInTheTexturesAspect) {
    RenderTextureDesc texture;
    texture.flags = RenderTextureFlag::RENDER_TARGET;
    RenderTextureViewDesc view;
    view.mipSlice = 2;
    view.mipLevels = 1;
    VkImageSubresourceRange range = textureViewSubresourceRange(texture, view);
    EXPECT_EQ(range.aspectMask, VkImageAspectFlags(VK_IMAGE_ASPECT_COLOR_BIT));
    EXPECT_EQ(range.baseMipLevel, 2u);
    EXPECT_EQ(range.levelCount, 1u);
    EXPECT_EQ(range.baseArrayLayer, 0u);
    EXPECT_EQ(range.layerCount, 1u);

    texture.flags = RenderTextureFlag::DEPTH_TARGET;
    EXPECT_EQ(textureViewSubresourceRange(texture, view).aspectMask, VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT));
}

} // namespace
