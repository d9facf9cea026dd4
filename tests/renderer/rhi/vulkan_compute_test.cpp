// Compute pipelines: a dispatch fills a storage buffer that a copy reads back.
#include "command_spy.h"
#include "rhi/vulkan_commands.h"
#include "vulkan_fixture.h"
#include "zbc_rhi_test_shaders_shaders.h"

namespace {

using namespace Prism;
using zbc::test::CommandSpy;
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

// The sequence shader writing into a storage buffer, with its push constants
// in a range that the pixel stage shares.
class SharedPushRangeTest : public VulkanCommandTest {
protected:
    void SetUp() override {
        VulkanCommandTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        output = createBuffer(Count * 4, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE);
        readback = createBuffer(Count * 4, RenderHeapType::READBACK);
        setDesc.descriptorRanges = &range;
        setDesc.descriptorRangesCount = 1;
        const RenderPushConstantRange push{0, sizeof(SequencePush), RenderShaderStage::COMPUTE | RenderShaderStage::PIXEL};
        layout = createPipelineLayout(&push, &setDesc);
        set = device->createDescriptorSet(setDesc);
        set->setBuffer(0, output.get());
        computeShader = shader(zbc::rhi_shaders::sequence_comp);
        RenderComputePipelineDesc pipelineDesc;
        pipelineDesc.pipelineLayout = layout.get();
        pipelineDesc.computeShader = computeShader.get();
        pipeline = device->createComputePipeline(pipelineDesc);
    }

    void TearDown() override {
        pipeline.reset();
        computeShader.reset();
        set.reset();
        layout.reset();
        readback.reset();
        output.reset();
        VulkanCommandTest::TearDown();
    }

    void prepareOutput(RenderCommandList& commands) {
        RenderBufferBarrier toCompute{output.get()};
        commands.barriers(RenderBarrierStage::COMPUTE, &toCompute, 1, nullptr, 0);
    }

    void dispatchSequence(RenderCommandList& commands, uint32_t base) {
        commands.setPipeline(pipeline.get());
        commands.setComputePipelineLayout(layout.get());
        SequencePush values{base, Count};
        commands.setComputePushConstants(0, &values);
        commands.setComputeDescriptorSet(set.get(), 0);
        commands.dispatch(1, 1, 1);
    }

    void copyOut(RenderCommandList& commands) {
        RenderBufferBarrier toCopy[] = {{output.get()}, {readback.get()}};
        commands.barriers(RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
        commands.copyBuffer(readback.get(), output.get());
        barrierToHost(commands, readback.get());
    }

    void expectSequence(uint32_t base) {
        std::vector<uint32_t> values = read<uint32_t>(*readback, Count);
        for (uint32_t i = 0; i < Count; ++i) {
            ASSERT_EQ(values[i], base + i) << "value " << i;
        }
    }

    static constexpr uint32_t Count = 16;
    const RenderDescriptorRange range{RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 1, 0};
    RenderDescriptorSetDesc setDesc;
    std::unique_ptr<RenderBuffer> output;
    std::unique_ptr<RenderBuffer> readback;
    std::unique_ptr<RenderPipelineLayout> layout;
    std::unique_ptr<RenderDescriptorSet> set;
    std::unique_ptr<RenderShader> computeShader;
    std::unique_ptr<RenderPipeline> pipeline;
};

// Vulkan wants every stage of a push-constant range named when it is pushed,
// even stages of another bind point.
TEST_F(SharedPushRangeTest, PushesNameEveryStageOfTheRange) {
    submit([&](RenderCommandList& commands) {
        prepareOutput(commands);
        dispatchSequence(commands, 500);
        // The same range through the graphics bind point.
        commands.setGraphicsPipelineLayout(layout.get());
        SequencePush unused{0, 0};
        commands.setGraphicsPushConstants(0, &unused);
        copyOut(commands);
    });
    expectSequence(500);
}

// A dispatch may not run inside a render pass: the one a clear opened is closed first.
TEST_F(SharedPushRangeTest, DispatchClosesTheOpenRenderPass) {
    RenderTextureDesc targetDesc;
    targetDesc.dimension = RenderTextureDimension::TEXTURE_2D;
    targetDesc.width = 4;
    targetDesc.height = 4;
    targetDesc.format = RenderFormat::R8G8B8A8_UNORM;
    targetDesc.flags = RenderTextureFlag::RENDER_TARGET;
    auto target = device->createTexture(targetDesc);
    const RenderTexture* attachments[] = {target.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = attachments;
    framebufferDesc.colorAttachmentsCount = 1;
    auto framebuffer = device->createFramebuffer(framebufferDesc);
    CommandSpy spy;
    submit([&](RenderCommandList& commands) {
        prepareOutput(commands);
        RenderTextureBarrier toTarget{target.get(), RenderTextureLayout::COLOR_WRITE};
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
        commands.setFramebuffer(framebuffer.get());
        commands.clearColor(0, {0, 0, 0, 1});
        ASSERT_EQ(spy.renderPassesBegun, 1);
        dispatchSequence(commands, 70);
        EXPECT_EQ(spy.renderPassesEnded, 1);
        EXPECT_EQ(static_cast<VulkanCommandList&>(commands).activeRenderPass, VK_NULL_HANDLE);
        copyOut(commands);
    });
    expectSequence(70);
}

} // namespace
