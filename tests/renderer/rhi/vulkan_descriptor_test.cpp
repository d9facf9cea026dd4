// Descriptor sets: flat indices, a boundless last range, and every kind of
// descriptor written and read by a shader.
#include "command_spy.h"
#include "rhi/vulkan_descriptors.h"
#include "vulkan_fixture.h"
#include "zbc_rhi_test_shaders_shaders.h"

namespace {

using namespace Prism;
using zbc::test::CommandSpy;
using zbc::test::VulkanCommandTest;
using T = RenderDescriptorRangeType;

RenderDescriptorSetDesc setDesc(const std::vector<RenderDescriptorRange>& ranges, bool boundless = false, uint32_t boundlessSize = 0) {
    RenderDescriptorSetDesc desc;
    desc.descriptorRanges = ranges.data();
    desc.descriptorRangesCount = static_cast<uint32_t>(ranges.size());
    desc.lastRangeIsBoundless = boundless;
    desc.boundlessRangeSize = boundlessSize;
    return desc;
}

VulkanDescriptorSet& asVulkan(const std::unique_ptr<RenderDescriptorSet>& set) {
    return *static_cast<VulkanDescriptorSet*>(set.get());
}

class VulkanDescriptorTest : public VulkanCommandTest {
protected:
    std::unique_ptr<RenderTexture> createTexture(uint32_t width, uint32_t flags = 0) {
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_2D;
        desc.width = width;
        desc.height = 1;
        desc.format = RenderFormat::R32_UINT;
        desc.flags = flags;
        return device->createTexture(desc);
    }

    // Fills a one-row R32_UINT texture from an upload buffer and leaves it in layout.
    void fill(RenderCommandList& commands, RenderTexture* texture, const RenderBuffer* upload, uint32_t width, uint64_t offset,
              RenderTextureLayout layout) {
        RenderTextureBarrier toCopy{texture, RenderTextureLayout::COPY_DEST};
        commands.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        RenderTextureFootprint footprint;
        footprint.format = RenderFormat::R32_UINT;
        footprint.width = width;
        footprint.height = 1;
        footprint.rowWidth = width;
        footprint.offset = offset;
        commands.copyTextureRegion(RenderTextureCopyLocation::Subresource(texture), RenderTextureCopyLocation::PlacedFootprint(upload, footprint));
        RenderTextureBarrier toShader{texture, layout};
        commands.barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &toShader, 1);
    }

    std::unique_ptr<RenderPipeline> computePipeline(const RenderPipelineLayout* layout, RenderShader* computeShader) {
        RenderComputePipelineDesc desc;
        desc.pipelineLayout = layout;
        desc.computeShader = computeShader;
        return device->createComputePipeline(desc);
    }
};

TEST_F(VulkanDescriptorTest, FlatIndicesCountAcrossRanges) {
    std::vector<RenderDescriptorRange> ranges = {{T::TEXTURE, 3, 0}, {T::SAMPLER, 1, 5}};
    auto set = device->createDescriptorSet(setDesc(ranges));
    const VulkanDescriptorSetLayout& layout = *asVulkan(set).setLayout;
    EXPECT_EQ(layout.descriptorIndexBases, (std::vector<uint32_t>{0, 0, 0, 3}));
    EXPECT_EQ(layout.descriptorBindingIndices, (std::vector<uint32_t>{0, 0, 0, 1}));
    ASSERT_EQ(layout.setBindings.size(), 2u);
    EXPECT_EQ(layout.setBindings[0].descriptorType, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
    EXPECT_EQ(layout.setBindings[0].descriptorCount, 3u);
    EXPECT_EQ(layout.setBindings[1].binding, 5u);
    EXPECT_EQ(layout.setBindings[1].stageFlags, VkShaderStageFlags(VK_SHADER_STAGE_ALL));

    auto texture = createTexture(1);
    auto sampler = device->createSampler({});
    CommandSpy spy;
    for (uint32_t i = 0; i < 3; ++i) {
        set->setTexture(i, texture.get(), RenderTextureLayout::SHADER_READ);
    }
    set->setSampler(3, sampler.get());
    ASSERT_EQ(spy.descriptorWrites.size(), 4u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(spy.descriptorWrites[i].dstBinding, 0u);
        EXPECT_EQ(spy.descriptorWrites[i].dstArrayElement, i);
        EXPECT_EQ(spy.descriptorWrites[i].descriptorCount, 1u);
    }
    EXPECT_EQ(spy.descriptorWrites[3].dstBinding, 5u);
    EXPECT_EQ(spy.descriptorWrites[3].dstArrayElement, 0u);
    EXPECT_EQ(spy.descriptorWrites[3].descriptorType, VK_DESCRIPTOR_TYPE_SAMPLER);
}

TEST_F(VulkanDescriptorTest, NullResourcesLeaveDescriptorsAlone) {
    std::vector<RenderDescriptorRange> ranges = {{T::CONSTANT_BUFFER, 1, 0}, {T::TEXTURE, 1, 1}, {T::SAMPLER, 1, 2}};
    auto set = device->createDescriptorSet(setDesc(ranges));
    CommandSpy spy;
    set->setBuffer(0, nullptr);
    set->setTexture(1, nullptr, RenderTextureLayout::SHADER_READ);
    set->setSampler(2, nullptr);
    set->setAccelerationStructure(0, nullptr);
    EXPECT_TRUE(spy.descriptorWrites.empty());
}

// The set's tables end at its last descriptor: an index past them is reported
// and writes nothing, whatever the resource.
TEST_F(VulkanDescriptorTest, IndicesPastTheSetAreReportedAndWriteNothing) {
    std::vector<RenderDescriptorRange> ranges = {{T::STRUCTURED_BUFFER, 1, 0}, {T::TEXTURE, 1, 1}, {T::SAMPLER, 1, 2}};
    auto set = device->createDescriptorSet(setDesc(ranges));
    auto buffer = uploadBuffer(std::vector<uint32_t>{1, 2, 3, 4}, RenderBufferFlag::STORAGE);
    auto texture = createTexture(1);
    auto sampler = device->createSampler({});
    CommandSpy spy;
    testing::internal::CaptureStderr();
    set->setBuffer(3, buffer.get());
    set->setTexture(1000000, texture.get(), RenderTextureLayout::SHADER_READ);
    set->setSampler(0xFFFFFFFF, sampler.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Descriptor index 3 is outside the set's 3 descriptors.\n"
              "Descriptor index 1000000 is outside the set's 3 descriptors.\n"
              "Descriptor index 4294967295 is outside the set's 3 descriptors.\n");
    EXPECT_TRUE(spy.descriptorWrites.empty());
    // The last index is still inside.
    set->setSampler(2, sampler.get());
    EXPECT_EQ(spy.descriptorWrites.size(), 1u);
}

TEST_F(VulkanDescriptorTest, ImmutableSamplersAreFixedIntoTheirBindings) {
    auto first = device->createSampler({});
    RenderSamplerDesc pointDesc;
    pointDesc.minFilter = RenderFilter::NEAREST;
    auto second = device->createSampler(pointDesc);
    const RenderSampler* fixed[] = {first.get(), second.get()};
    std::vector<RenderDescriptorRange> ranges = {{T::TEXTURE, 1, 0}, {T::SAMPLER, 2, 1, fixed}, {T::SAMPLER, 1, 2}};
    RenderDescriptorSetDesc desc = setDesc(ranges);
    auto layout = createPipelineLayout(nullptr, &desc);
    const auto& setLayouts = static_cast<VulkanPipelineLayout*>(layout.get())->descriptorSetLayouts;
    ASSERT_EQ(setLayouts.size(), 1u);
    EXPECT_NE(setLayouts[0]->vk, VK_NULL_HANDLE);
    EXPECT_NE(static_cast<VulkanPipelineLayout*>(layout.get())->vk, VK_NULL_HANDLE);
    // The set's own layout is built the same way and can be allocated.
    auto set = device->createDescriptorSet(desc);
    EXPECT_NE(asVulkan(set).vk, VK_NULL_HANDLE);
}

TEST_F(VulkanDescriptorTest, EveryDescriptorKindReachesTheShader) {
    VkDeviceSize alignment = vulkan->physicalDeviceProperties.limits.minStorageBufferOffsetAlignment;
    if (64 % alignment != 0) {
        GTEST_SKIP() << "storage buffers cannot start at byte 64 on this device";
    }
    auto constants = uploadBuffer(std::vector<uint32_t>{0x1111, 0, 0, 0}, RenderBufferFlag::CONSTANT);
    auto formatted = uploadBuffer(std::vector<uint32_t>{0, 0x2222}, RenderBufferFlag::FORMATTED);
    auto formattedView = formatted->createBufferFormattedView(RenderFormat::R32_UINT);
    auto readWriteFormatted = uploadBuffer(std::vector<uint32_t>{0x3333}, RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED);
    auto readWriteFormattedView = readWriteFormatted->createBufferFormattedView(RenderFormat::R32_UINT);
    std::vector<uint32_t> structuredWords;
    for (uint32_t element = 0; element < 8; ++element) {
        for (uint32_t word = 0; word < 4; ++word) {
            structuredWords.push_back(element * 100 + word);
        }
    }
    auto structured = uploadBuffer(structuredWords, RenderBufferFlag::STORAGE);
    auto byteAddress = uploadBuffer(std::vector<uint32_t>{0, 0, 0, 0x6666}, RenderBufferFlag::STORAGE);
    auto readWriteByteAddress = uploadBuffer(std::vector<uint32_t>{0x7777}, RenderBufferFlag::STORAGE);
    auto results = createBuffer(8 * sizeof(uint32_t), RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE);
    auto readback = createBuffer(8 * sizeof(uint32_t), RenderHeapType::READBACK);
    // Three sampled textures of two texels each, then the storage image's texel.
    auto texels = uploadBuffer(std::vector<uint32_t>{0x4000, 0x4001, 0x4010, 0x4011, 0x4020, 0x4021, 0x5555});
    std::unique_ptr<RenderTexture> textures[3] = {createTexture(2), createTexture(2), createTexture(2)};
    auto storageImage = createTexture(1, RenderTextureFlag::STORAGE);
    RenderSamplerDesc samplerDesc;
    samplerDesc.minFilter = RenderFilter::NEAREST;
    samplerDesc.magFilter = RenderFilter::NEAREST;
    samplerDesc.mipmapMode = RenderMipmapMode::NEAREST;
    auto sampler = device->createSampler(samplerDesc);

    std::vector<RenderDescriptorRange> ranges = {
        {T::CONSTANT_BUFFER, 1, 0},     {T::FORMATTED_BUFFER, 1, 1},  {T::READ_WRITE_FORMATTED_BUFFER, 1, 2},
        {T::TEXTURE, 3, 3},             {T::READ_WRITE_TEXTURE, 1, 4}, {T::SAMPLER, 1, 5},
        {T::STRUCTURED_BUFFER, 1, 6},   {T::BYTE_ADDRESS_BUFFER, 1, 8}, {T::READ_WRITE_BYTE_ADDRESS_BUFFER, 1, 9},
        {T::READ_WRITE_STRUCTURED_BUFFER, 1, 7},
    };
    RenderDescriptorSetDesc desc = setDesc(ranges);
    auto set = device->createDescriptorSet(desc);
    set->setBuffer(0, constants.get());
    set->setBuffer(1, formatted.get(), 0, nullptr, formattedView.get());
    set->setBuffer(2, readWriteFormatted.get(), 0, nullptr, readWriteFormattedView.get());
    for (uint32_t i = 0; i < 3; ++i) {
        set->setTexture(3 + i, textures[i].get(), RenderTextureLayout::SHADER_READ);
    }
    set->setTexture(6, storageImage.get(), RenderTextureLayout::GENERAL);
    set->setSampler(7, sampler.get());
    // Element 4 of 16-byte structures starts at byte 64.
    const RenderBufferStructuredView fromFourth{16, 4};
    set->setBuffer(8, structured.get(), 0, &fromFourth);
    set->setBuffer(9, byteAddress.get(), 16);
    set->setBuffer(10, readWriteByteAddress.get());
    set->setBuffer(11, results.get());

    auto layout = createPipelineLayout(nullptr, &desc);
    auto computeShader = shader(zbc::rhi_shaders::descriptor_kinds_comp);
    auto pipeline = computePipeline(layout.get(), computeShader.get());

    submit([&](RenderCommandList& commands) {
        for (uint32_t i = 0; i < 3; ++i) {
            fill(commands, textures[i].get(), texels.get(), 2, i * 8, RenderTextureLayout::SHADER_READ);
        }
        fill(commands, storageImage.get(), texels.get(), 1, 24, RenderTextureLayout::GENERAL);
        RenderBufferBarrier toCompute{results.get()};
        commands.barriers(RenderBarrierStage::COMPUTE, &toCompute, 1, nullptr, 0);
        commands.setPipeline(pipeline.get());
        commands.setComputePipelineLayout(layout.get());
        commands.setComputeDescriptorSet(set.get(), 0);
        commands.dispatch(1, 1, 1);
        RenderBufferBarrier toCopy[] = {{results.get()}, {readback.get()}};
        commands.barriers(RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
        commands.copyBuffer(readback.get(), results.get());
        barrierToHost(commands, readback.get());
    });
    EXPECT_EQ(read<uint32_t>(*readback, 8), (std::vector<uint32_t>{0x1111, 0x2222, 0x3333, 0x4021, 0x5555, 401, 0x6666, 0x7777}));
}

TEST_F(VulkanDescriptorTest, AccelerationStructuresAreWrittenToTheirBinding) {
    if (!device->getCapabilities()->raytracing) {
        GTEST_SKIP() << "the device has no ray tracing";
    }
    auto storage = createBuffer(4096, RenderHeapType::DEFAULT, RenderBufferFlag::ACCELERATION_STRUCTURE);
    RenderAccelerationStructureDesc structureDesc;
    structureDesc.type = RenderAccelerationStructureType::TOP_LEVEL;
    structureDesc.buffer = {storage.get(), 0};
    structureDesc.size = 4096;
    auto structure = device->createAccelerationStructure(structureDesc);
    std::vector<RenderDescriptorRange> ranges = {{T::CONSTANT_BUFFER, 1, 0}, {T::ACCELERATION_STRUCTURE, 1, 3}};
    auto set = device->createDescriptorSet(setDesc(ranges));
    CommandSpy spy;
    set->setAccelerationStructure(1, structure.get());
    ASSERT_EQ(spy.descriptorWrites.size(), 1u);
    EXPECT_EQ(spy.descriptorWrites[0].dstBinding, 3u);
    EXPECT_EQ(spy.descriptorWrites[0].descriptorType, VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR);
}

TEST_F(VulkanDescriptorTest, BoundlessLastRangeTakesTheSizeOfItsSet) {
    if (!device->getCapabilities()->descriptorIndexing) {
        GTEST_SKIP() << "the device has no descriptor indexing";
    }
    std::vector<RenderDescriptorRange> ranges = {{T::READ_WRITE_STRUCTURED_BUFFER, 1, 0}, {T::TEXTURE, 1024, 1}};
    RenderDescriptorSetDesc desc = setDesc(ranges, true, 3);
    auto set = device->createDescriptorSet(desc);
    ASSERT_NE(asVulkan(set).vk, VK_NULL_HANDLE);
    const VulkanDescriptorSetLayout& setLayout = *asVulkan(set).setLayout;
    // The tables cover the largest size the range can take.
    EXPECT_EQ(setLayout.setBindings.back().descriptorCount, 1024u);
    EXPECT_EQ(setLayout.descriptorIndexBases.size(), 1025u);
    EXPECT_EQ(setLayout.descriptorIndexBases.back(), 1u);

    const RenderPushConstantRange push{0, 4, RenderShaderStage::COMPUTE};
    auto layout = createPipelineLayout(&push, &desc);
    auto computeShader = shader(zbc::rhi_shaders::boundless_comp);
    auto pipeline = computePipeline(layout.get(), computeShader.get());

    auto texels = uploadBuffer(std::vector<uint32_t>{10, 20, 30});
    std::unique_ptr<RenderTexture> textures[3] = {createTexture(1), createTexture(1), createTexture(1)};
    auto sum = createBuffer(4, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE);
    auto readback = createBuffer(4, RenderHeapType::READBACK);
    set->setBuffer(0, sum.get());
    for (uint32_t i = 0; i < 3; ++i) {
        set->setTexture(1 + i, textures[i].get(), RenderTextureLayout::SHADER_READ);
    }
    submit([&](RenderCommandList& commands) {
        for (uint32_t i = 0; i < 3; ++i) {
            fill(commands, textures[i].get(), texels.get(), 1, i * 4, RenderTextureLayout::SHADER_READ);
        }
        RenderBufferBarrier toCompute{sum.get()};
        commands.barriers(RenderBarrierStage::COMPUTE, &toCompute, 1, nullptr, 0);
        commands.setPipeline(pipeline.get());
        commands.setComputePipelineLayout(layout.get());
        uint32_t textureCount = 3;
        commands.setComputePushConstants(0, &textureCount);
        commands.setComputeDescriptorSet(set.get(), 0);
        commands.dispatch(1, 1, 1);
        RenderBufferBarrier toCopy[] = {{sum.get()}, {readback.get()}};
        commands.barriers(RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
        commands.copyBuffer(readback.get(), sum.get());
        barrierToHost(commands, readback.get());
    });
    EXPECT_EQ(read<uint32_t>(*readback, 1)[0], 60u);
}

} // namespace
