// The descriptor sets of the raster and vertex-test passes: the flat indices
// that set writers use, the texture array's capacity, and the sets created on
// the machine's Vulkan driver.
#include <gtest/gtest.h>

#include "render/descriptor_sets.h"
#include "render/shader_library.h"
#include "vulkan_fixture.h"

namespace {

using namespace Prism;
using Type = RenderDescriptorRangeType;

uint32_t indexOfBinding(const DescriptorSetDefinition& set, uint32_t binding) {
    for (size_t r = 0; r < set.descriptorRanges.size(); ++r) {
        if (set.descriptorRanges[r].binding == binding) {
            return set.rangeFirstIndices[r];
        }
    }
    ADD_FAILURE() << "no binding " << binding;
    return ~0u;
}

TEST(SharedRasterSet, DescriptorIndicesCountTheRangesBefore) {
    SamplerSet none;
    SharedRasterSet withoutRaytracing(none, none, false, nullptr);
    EXPECT_EQ(withoutRaytracing.descriptorRanges.size(), 66u);
    EXPECT_EQ(withoutRaytracing.descriptorIndex, 66u);
    EXPECT_EQ(withoutRaytracing.descriptorSetDesc.descriptorRangesCount, 66u);
    EXPECT_FALSE(withoutRaytracing.descriptorSetDesc.lastRangeIsBoundless);
    EXPECT_EQ(indexOfBinding(withoutRaytracing, 1), 0u);
    EXPECT_EQ(indexOfBinding(withoutRaytracing, 7), 6u);
    EXPECT_EQ(indexOfBinding(withoutRaytracing, 24), 23u);
    EXPECT_EQ(indexOfBinding(withoutRaytracing, 25), 24u);
    EXPECT_EQ(indexOfBinding(withoutRaytracing, 27), 25u);
    EXPECT_EQ(indexOfBinding(withoutRaytracing, 67), 65u);
    EXPECT_EQ(withoutRaytracing.accelerationStructure, 0u);
    EXPECT_EQ(withoutRaytracing.linearWrapWrap, 6u);
    EXPECT_EQ(withoutRaytracing.nearestClampClamp, 23u);
    EXPECT_EQ(withoutRaytracing.texture67, 65u);

    SharedRasterSet withRaytracing(none, none, true, nullptr);
    EXPECT_EQ(withRaytracing.descriptorRanges.size(), 67u);
    EXPECT_EQ(withRaytracing.descriptorIndex, 67u);
    EXPECT_EQ(withRaytracing.accelerationStructure, 25u);
    for (uint32_t binding : {27u, 36u, 41u, 45u, 67u}) {
        EXPECT_EQ(indexOfBinding(withRaytracing, binding), indexOfBinding(withoutRaytracing, binding) + 1) << binding;
    }
}

TEST(SharedRasterSet, KindsFollowTheBindingTable) {
    SamplerSet none;
    SharedRasterSet set(none, none, true, nullptr);
    struct Row {
        uint32_t first;
        uint32_t last;
        Type type;
    };
    const Row rows[] = {{1, 1, Type::CONSTANT_BUFFER},    {2, 6, Type::STRUCTURED_BUFFER},
                        {7, 24, Type::SAMPLER},           {25, 25, Type::CONSTANT_BUFFER},
                        {26, 26, Type::ACCELERATION_STRUCTURE}, {27, 35, Type::BYTE_ADDRESS_BUFFER},
                        {36, 40, Type::STRUCTURED_BUFFER}, {41, 44, Type::READ_WRITE_FORMATTED_BUFFER},
                        {45, 66, Type::READ_WRITE_TEXTURE}, {67, 67, Type::TEXTURE}};
    size_t r = 0;
    for (const Row& row : rows) {
        for (uint32_t binding = row.first; binding <= row.last; ++binding, ++r) {
            ASSERT_LT(r, set.descriptorRanges.size());
            EXPECT_EQ(set.descriptorRanges[r].binding, binding);
            EXPECT_EQ(set.descriptorRanges[r].type, row.type) << binding;
            EXPECT_EQ(set.descriptorRanges[r].count, 1u);
        }
    }
    EXPECT_EQ(r, set.descriptorRanges.size());
}

struct CapacityCase {
    const char* name;
    uint32_t count;
    uint32_t deviceLimit;
    uint32_t expected;
};

class TextureArrayCapacity : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(TextureArrayCapacity, HalfAgainAndThreeMoreWithinTheLayoutAndTheDevice) {
    const CapacityCase& row = GetParam();
    EXPECT_EQ(TextureArraySet::capacityFor(row.count, row.deviceLimit), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    DescriptorSets, TextureArrayCapacity,
    ::testing::Values(CapacityCase{"Empty", 0, 0, 1}, CapacityCase{"OneFiftyOf", 150, 0, 226},
                      CapacityCase{"OneFiftyOne", 151, 0, 228}, CapacityCase{"JustUnderTheLayout", 5459, 0, 8190},
                      CapacityCase{"AtTheLayout", 5460, 0, 8191}, CapacityCase{"PastTheLayout", 5461, 0, 8192},
                      CapacityCase{"FarPastTheLayout", 4000000000u, 0, 8192},
                      CapacityCase{"DeviceBelowTheLayout", 5000, 1000, 1000},
                      CapacityCase{"DeviceAboveTheNeed", 100, 1000, 151},
                      CapacityCase{"DeviceAboveTheLayout", 9000, 1000000, 8192}),
    [](const auto& info) { return info.param.name; });

TEST(DescriptorSets, TheTextureArrayIsBoundlessAndTheOtherSetsAreFixed) {
    TextureArraySet layoutShape(nullptr, 0);
    ASSERT_EQ(layoutShape.descriptorRanges.size(), 1u);
    EXPECT_EQ(layoutShape.descriptorRanges[0].count, TextureArraySet::MaxTextureCount);
    EXPECT_EQ(layoutShape.descriptorRanges[0].binding, 0u);
    EXPECT_EQ(layoutShape.descriptorRanges[0].type, Type::TEXTURE);
    EXPECT_TRUE(layoutShape.descriptorSetDesc.lastRangeIsBoundless);
    EXPECT_EQ(layoutShape.descriptorSetDesc.boundlessRangeSize, 0u);

    FramebufferTargetSet target(nullptr);
    EXPECT_EQ(target.framebufferParams, 0u);
    EXPECT_EQ(target.colorTexture, 1u);
    EXPECT_EQ(target.depthTexture, 2u);
    EXPECT_EQ(target.descriptorRanges[0].type, Type::CONSTANT_BUFFER);
    EXPECT_EQ(target.descriptorRanges[2].binding, 2u);
    EXPECT_FALSE(target.descriptorSetDesc.lastRangeIsBoundless);

    VertexTestZSet vertexTest(nullptr);
    EXPECT_EQ(vertexTest.dstFaceIndices, 2u);
    EXPECT_EQ(vertexTest.descriptorRanges[0].binding, 1u);
    EXPECT_EQ(vertexTest.descriptorRanges[2].type, Type::READ_WRITE_STRUCTURED_BUFFER);
    EXPECT_EQ(target.descriptorSet, nullptr);
}

TEST(DescriptorSets, ImmutableSamplerPointersOutliveTheRangeList) {
    DescriptorSetDefinition set;
    const auto* first = reinterpret_cast<const RenderSampler*>(uintptr_t(0x1000));
    set.addImmutableSampler(3, first);
    for (uint32_t b = 4; b < 40; ++b) {
        set.addImmutableSampler(b, reinterpret_cast<const RenderSampler*>(uintptr_t(0x1000 + b)));
    }
    set.finish(nullptr);
    ASSERT_NE(set.descriptorRanges[0].immutableSampler, nullptr);
    EXPECT_EQ(set.descriptorRanges[0].immutableSampler[0], first);
    EXPECT_EQ(set.descriptorRanges[0].type, Type::SAMPLER);
    EXPECT_EQ(set.descriptorSetDesc.descriptorRanges, set.descriptorRanges.data());
}

class DescriptorSetsOnDevice : public zbc::test::VulkanTest {};

TEST_F(DescriptorSetsOnDevice, TheSharedSetIsCreatedWithTheLibrarysSamplers) {
    SamplerSet linear;
    SamplerSet nearest;
    linear.setup(device.get(), RenderFilter::LINEAR, true);
    nearest.setup(device.get(), RenderFilter::NEAREST, false);
    bool raytracing = device->getCapabilities()->raytracing;
    SharedRasterSet set(linear, nearest, raytracing, device.get());
    ASSERT_NE(set.descriptorSet, nullptr);
    EXPECT_EQ(set.descriptorRanges[6].immutableSampler[0], linear.wrapWrap.get());
    EXPECT_EQ(set.descriptorRanges[23].immutableSampler[0], nearest.clampClamp.get());
}

TEST_F(DescriptorSetsOnDevice, ATextureArrayOfCapacity228TakesIndices0To227) {
    TextureArraySet set(device.get(), 228);
    ASSERT_NE(set.descriptorSet, nullptr);
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = 4;
    desc.height = 4;
    desc.format = RenderFormat::R8G8B8A8_UNORM;
    auto texture = device->createTexture(desc);
    set.descriptorSet->setTexture(set.textures + 0, texture.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setTexture(set.textures + 227, texture.get(), RenderTextureLayout::SHADER_READ);
}

TEST_F(DescriptorSetsOnDevice, TheTextureArrayCapacityStaysWithinWhatTheDriverReports) {
    uint32_t limit = device->getCapabilities()->maxSampledTextures;
    ASSERT_GT(limit, 0u);
    EXPECT_EQ(limit, std::min(vulkan->physicalDeviceProperties.limits.maxPerStageDescriptorSampledImages,
                              vulkan->physicalDeviceProperties.limits.maxDescriptorSetSampledImages));
    uint32_t capacity = TextureArraySet::capacityFor(1000000, limit);
    EXPECT_LE(capacity, limit);
    EXPECT_LE(capacity, TextureArraySet::MaxTextureCount);
    TextureArraySet set(device.get(), capacity);
    EXPECT_NE(set.descriptorSet, nullptr);
}

} // namespace
