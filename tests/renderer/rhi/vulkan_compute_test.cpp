// Compute pipelines: a dispatch fills a storage buffer that a copy reads back.
#include "rhi/vulkan_commands.h"
#include "vulkan_fixture.h"
#include "zbc_rhi_test_shaders_shaders.h"

namespace {

using namespace Prism;
using zbc::test::VulkanCommandTest;

struct SequencePush {
    uint32_t base;
    uint32_t count;
};

TEST_F(VulkanCommandTest, DispatchFillsAStorageBufferThatACopyReadsBack) {
    constexpr uint32_t count = 100;
    constexpr uint64_t size = count * sizeof(uint32_t);
    auto output = createBuffer(size, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE);
    // The copy lands after 16 bytes of the readback buffer that nothing writes.
    auto readback = createBuffer(size + 16, RenderHeapType::READBACK);

    const RenderDescriptorRange range{RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 1, 0};
    RenderDescriptorSetDesc setDesc;
    setDesc.descriptorRanges = &range;
    setDesc.descriptorRangesCount = 1;
    const RenderPushConstantRange push{0, sizeof(SequencePush), RenderShaderStage::COMPUTE};
    auto layout = createPipelineLayout(&push, &setDesc);
    auto set = device->createDescriptorSet(setDesc);
    set->setBuffer(0, output.get());

    auto computeShader = shader(zbc::rhi_shaders::sequence_comp);
    const RenderSpecConstant constants[] = {{5, 7}, {2, 9}};
    RenderComputePipelineDesc pipelineDesc;
    pipelineDesc.pipelineLayout = layout.get();
    pipelineDesc.computeShader = computeShader.get();
    pipelineDesc.specConstants = constants;
    pipelineDesc.specConstantsCount = 2;
    auto pipeline = device->createComputePipeline(pipelineDesc);
    ASSERT_NE(static_cast<VulkanPipeline*>(pipeline.get())->vk, VK_NULL_HANDLE);
    EXPECT_EQ(pipeline->getProgram("main"), 0u);

    submit([&](RenderCommandList& commands) {
        RenderBufferBarrier toCompute{output.get()};
        commands.barriers(RenderBarrierStage::COMPUTE, &toCompute, 1, nullptr, 0);
        commands.setPipeline(pipeline.get());
        commands.setComputePipelineLayout(layout.get());
        SequencePush values{1000, count};
        commands.setComputePushConstants(0, &values);
        commands.setComputeDescriptorSet(set.get(), 0);
        commands.dispatch((count + 63) / 64, 1, 1);
        RenderBufferBarrier toCopy[] = {{output.get()}, {readback.get()}};
        commands.barriers(RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
        commands.copyBufferRegion({readback.get(), 16}, {output.get(), 0}, size);
        barrierToHost(commands, readback.get());
    });

    EXPECT_EQ(static_cast<VulkanBuffer*>(output.get())->barrierStages, uint32_t(RenderBarrierStage::COPY));
    std::vector<uint32_t> values = read<uint32_t>(*readback, count + 4);
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_EQ(values[4 + i], 1000 + i * 7 + 9) << "value " << i;
    }
}

TEST_F(VulkanCommandTest, CopyBufferCopiesTheDestinationsSize) {
    std::vector<uint32_t> words = {1, 2, 3, 4, 5, 6, 7, 8};
    auto source = uploadBuffer(words);
    auto readback = createBuffer(16, RenderHeapType::READBACK);
    submit([&](RenderCommandList& commands) {
        RenderBufferBarrier toCopy[] = {{source.get()}, {readback.get()}};
        commands.barriers(RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
        commands.copyBuffer(readback.get(), source.get());
        barrierToHost(commands, readback.get());
    });
    EXPECT_EQ(read<uint32_t>(*readback, 4), (std::vector<uint32_t>{1, 2, 3, 4}));
}

} // namespace
