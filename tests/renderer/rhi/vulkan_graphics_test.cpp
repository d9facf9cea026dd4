// Graphics pipelines drawing into render-target textures through the command
// list's lazily opened render passes, read back pixel by pixel.
#include <array>
#include <atomic>
#include <thread>

#include "command_spy.h"
#include "vulkan_fixture.h"
#include "zbc_rhi_test_shaders_shaders.h"

namespace {

using namespace Prism;
using zbc::test::CommandSpy;
using zbc::test::RecordedBarrier;
using zbc::test::VulkanCommandTest;

using Pixel = std::array<uint8_t, 4>;

constexpr uint32_t Size = 64;

RenderColor color(Pixel pixel) {
    return {pixel[0] / 255.0f, pixel[1] / 255.0f, pixel[2] / 255.0f, pixel[3] / 255.0f};
}

constexpr Pixel Background = {0x33, 0x66, 0x99, 0xFF};
constexpr Pixel Cleared = {0xFF, 0x00, 0x33, 0xFF};
constexpr Pixel First = {0x00, 0xFF, 0x00, 0xFF};
constexpr Pixel Second = {0xCC, 0x00, 0xFF, 0x66};

// A right triangle with its corner at pixel (x, y), legs w wide and w / 2 high,
// in clip space. Its long edge passes through no pixel centre.
std::vector<float> triangle(float x, float y, float w) {
    auto clipX = [](float px) { return px / (Size / 2.0f) - 1.0f; };
    auto clipY = [](float py) { return py / (Size / 2.0f) - 1.0f; };
    return {clipX(x), clipY(y), clipX(x + w), clipY(y), clipX(x), clipY(y + w / 2)};
}

bool insideTriangle(int px, int py, int x, int y, int w) {
    return px >= x && py >= y && (px - x) + 2 * (py - y) < w - 1.5;
}

// The picture every drawing test makes: a cleared target, a cleared rectangle
// (10, 20, 30, 60), and two triangles, the second one indexed.
Pixel expectedPixel(int x, int y, bool indexedDrawn = true) {
    if (insideTriangle(x, y, 0, 0, 8)) {
        return First;
    }
    if (indexedDrawn && insideTriangle(x, y, 40, 8, 16)) {
        return Second;
    }
    if (x >= 10 && x < 30 && y >= 20 && y < 60) {
        return Cleared;
    }
    return Background;
}

// Positions of two floats from vertex buffer slot 0, drawn into R8G8B8A8 targets.
const RenderInputSlot PositionSlot{0, 2 * sizeof(float)};
const RenderInputElement PositionElement{"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0};

RenderGraphicsPipelineDesc positionPipelineDesc(const RenderPipelineLayout* layout, const RenderShader* vertexShader,
                                                const RenderShader* pixelShader, uint32_t renderTargetCount) {
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout;
    desc.vertexShader = vertexShader;
    desc.pixelShader = pixelShader;
    for (uint32_t i = 0; i < renderTargetCount; ++i) {
        desc.renderTargetFormat[i] = RenderFormat::R8G8B8A8_UNORM;
    }
    desc.renderTargetCount = renderTargetCount;
    desc.inputSlots = &PositionSlot;
    desc.inputSlotsCount = 1;
    desc.inputElements = &PositionElement;
    desc.inputElementsCount = 1;
    return desc;
}

// A 2D render or depth target of one mip level.
RenderTextureDesc targetDesc(uint32_t width, uint32_t height, RenderFormat format, uint32_t flags) {
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.flags = flags;
    return desc;
}

class VulkanDrawTest : public VulkanCommandTest {
protected:
    void SetUp() override {
        VulkanCommandTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        target = device->createTexture(
            targetDesc(Size, Size, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
        const RenderTexture* attachments[] = {target.get()};
        RenderFramebufferDesc framebufferDesc;
        framebufferDesc.colorAttachments = attachments;
        framebufferDesc.colorAttachmentsCount = 1;
        framebuffer = device->createFramebuffer(framebufferDesc);

        const RenderPushConstantRange push{0, 16, RenderShaderStage::PIXEL};
        layout = createPipelineLayout(&push, nullptr);
        vertexShader = shader(zbc::rhi_shaders::triangle_vert);
        pixelShader = shader(zbc::rhi_shaders::flat_color_frag);
        RenderGraphicsPipelineDesc pipelineDesc = positionPipelineDesc(layout.get(), vertexShader.get(), pixelShader.get(), 1);
        pipelineDesc.depthClipEnabled = true;
        pipeline = device->createGraphicsPipeline(pipelineDesc);

        std::vector<float> vertices = triangle(0, 0, 8);
        std::vector<float> second = triangle(40, 8, 16);
        vertices.insert(vertices.end(), second.begin(), second.end());
        vertexBuffer = uploadBuffer(vertices, RenderBufferFlag::VERTEX);
        std::vector<uint16_t> indices = {3, 4, 5, 0};
        indexBuffer = uploadBuffer(indices, RenderBufferFlag::INDEX);
        std::vector<uint8_t> byteIndices = {3, 4, 5, 0};
        byteIndexBuffer = uploadBuffer(byteIndices, RenderBufferFlag::INDEX);
        readback = createBuffer(Size * Size * 4, RenderHeapType::READBACK);
    }

    void TearDown() override {
        readback.reset();
        byteIndexBuffer.reset();
        indexBuffer.reset();
        vertexBuffer.reset();
        pipeline.reset();
        pixelShader.reset();
        vertexShader.reset();
        layout.reset();
        framebuffer.reset();
        target.reset();
        VulkanCommandTest::TearDown();
    }

    void prepareDrawing(RenderCommandList& commands) {
        RenderTextureBarrier toTarget{target.get(), RenderTextureLayout::COLOR_WRITE};
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
        commands.setFramebuffer(framebuffer.get());
        RenderViewport viewport{0, 0, float(Size), float(Size), 0, 1};
        commands.setViewports(&viewport, 1);
        RenderRect scissor{0, 0, int32_t(Size), int32_t(Size)};
        commands.setScissors(&scissor, 1);
        // Empty lists change nothing.
        commands.setViewports(nullptr, 0);
        commands.setScissors(nullptr, 0);
        commands.setPipeline(pipeline.get());
        commands.setGraphicsPipelineLayout(layout.get());
        RenderVertexBufferView vertices{{vertexBuffer.get(), 0}, 12 * sizeof(float)};
        commands.setVertexBuffers(0, &vertices, 1);
        RenderIndexBufferView indices{{indexBuffer.get(), 0}, 8, RenderFormat::R16_UINT};
        commands.setIndexBuffer(&indices);
    }

    void clear(RenderCommandList& commands) {
        commands.clearColor(0, color(Background));
        const RenderRect rect{10, 20, 30, 60};
        commands.clearColor(0, color(Cleared), &rect, 1);
    }

    void drawFirst(RenderCommandList& commands) {
        RenderColor first = color(First);
        commands.setGraphicsPushConstants(0, &first);
        commands.drawInstanced(3, 1, 0, 0);
    }

    void drawSecond(RenderCommandList& commands) {
        RenderColor second = color(Second);
        commands.setGraphicsPushConstants(0, &second);
        // A null index buffer keeps the one bound before.
        commands.setIndexBuffer(nullptr);
        commands.drawIndexedInstanced(3, 1, 0, 0, 0);
    }

    // Moves the target to COPY_SOURCE and copies it into the readback buffer.
    void copyTargetOut(RenderCommandList& commands) {
        RenderTextureBarrier toCopy{target.get(), RenderTextureLayout::COPY_SOURCE};
        RenderBufferBarrier toReadback{readback.get()};
        commands.barriers(RenderBarrierStage::COPY, &toReadback, 1, &toCopy, 1);
        RenderTextureFootprint footprint;
        footprint.format = RenderFormat::R8G8B8A8_UNORM;
        footprint.width = Size;
        footprint.height = Size;
        footprint.rowWidth = Size;
        commands.copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), footprint),
                                   RenderTextureCopyLocation::Subresource(target.get()));
        barrierToHost(commands, readback.get());
    }

    void expectPicture(bool indexedDrawn = true) {
        std::vector<Pixel> pixels = read<Pixel>(*readback, Size * Size);
        int wrong = 0;
        for (int y = 0; y < int(Size); ++y) {
            for (int x = 0; x < int(Size); ++x) {
                if (pixels[y * Size + x] != expectedPixel(x, y, indexedDrawn) && ++wrong <= 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    std::unique_ptr<RenderTexture> target;
    std::unique_ptr<RenderFramebuffer> framebuffer;
    std::unique_ptr<RenderPipelineLayout> layout;
    std::unique_ptr<RenderShader> vertexShader;
    std::unique_ptr<RenderShader> pixelShader;
    std::unique_ptr<RenderPipeline> pipeline;
    std::unique_ptr<RenderBuffer> vertexBuffer;
    std::unique_ptr<RenderBuffer> indexBuffer;
    std::unique_ptr<RenderBuffer> byteIndexBuffer;
    std::unique_ptr<RenderBuffer> readback;
};

TEST_F(VulkanDrawTest, DrawsShareTheRenderPassTheFirstClearOpened) {
    CommandSpy spy;
    submit([&](RenderCommandList& commands) {
        prepareDrawing(commands);
        EXPECT_EQ(vulkanList().activeRenderPass, VK_NULL_HANDLE) << "setFramebuffer opens nothing";
        clear(commands);
        EXPECT_NE(vulkanList().activeRenderPass, VK_NULL_HANDLE);
        drawFirst(commands);
        // Nothing recorded: an open render pass stays open.
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, nullptr, 0);
        drawSecond(commands);
        EXPECT_EQ(spy.renderPassesBegun, 1);
        EXPECT_EQ(spy.renderPassesEnded, 0);
        copyTargetOut(commands);
        EXPECT_EQ(vulkanList().activeRenderPass, VK_NULL_HANDLE);
    });
    EXPECT_EQ(spy.renderPassesBegun, 1);
    EXPECT_EQ(spy.renderPassesEnded, 1);
    EXPECT_EQ(spy.barriers.size(), 3u);
    ASSERT_EQ(spy.clearRects.size(), 2u);
    EXPECT_EQ(spy.clearRects[0].rect.extent.width, Size);
    EXPECT_EQ(spy.clearRects[0].rect.extent.height, Size);
    EXPECT_EQ(spy.clearRects[1].rect.offset.x, 10);
    EXPECT_EQ(spy.clearRects[1].rect.offset.y, 20);
    EXPECT_EQ(spy.clearRects[1].rect.extent.width, 20u);
    EXPECT_EQ(spy.clearRects[1].rect.extent.height, 40u);
    EXPECT_EQ(spy.clearRects[1].baseArrayLayer, 0u);
    EXPECT_EQ(spy.clearRects[1].layerCount, 1u);
    expectPicture();
}

TEST_F(VulkanDrawTest, ABarrierBetweenDrawsSplitsTheRenderPass) {
    CommandSpy spy;
    submit([&](RenderCommandList& commands) {
        prepareDrawing(commands);
        clear(commands);
        drawFirst(commands);
        // To the layout it is already in: still recorded, with the stage dependency.
        RenderTextureBarrier again{target.get(), RenderTextureLayout::COLOR_WRITE};
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &again, 1);
        EXPECT_EQ(vulkanList().activeRenderPass, VK_NULL_HANDLE);
        drawSecond(commands);
        copyTargetOut(commands);
    });
    EXPECT_EQ(spy.renderPassesBegun, 2);
    EXPECT_EQ(spy.renderPassesEnded, 2);
    ASSERT_EQ(spy.barriers.size(), 4u);
    const VkImageMemoryBarrier& repeated = spy.barriers[1].images.at(0);
    EXPECT_EQ(repeated.oldLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    EXPECT_EQ(repeated.newLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    EXPECT_EQ(spy.barriers[1].srcStages, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT | 0x7CEu);
    expectPicture();
}

TEST_F(VulkanDrawTest, BarriersTrackEachTexturesLayoutAndStages) {
    CommandSpy spy;
    submit([&](RenderCommandList& commands) {
        prepareDrawing(commands);
        clear(commands);
        copyTargetOut(commands);
    });
    ASSERT_EQ(spy.barriers.size(), 3u);
    // The first barrier of a new texture comes from the undefined layout and no stages.
    const RecordedBarrier& first = spy.barriers[0];
    EXPECT_EQ(first.srcStages, VkPipelineStageFlags(VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT));
    EXPECT_EQ(first.dstStages, 0x7CEu | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
    ASSERT_EQ(first.images.size(), 1u);
    EXPECT_EQ(first.images[0].oldLayout, VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(first.images[0].newLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    EXPECT_EQ(first.images[0].srcAccessMask, VkAccessFlags(VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT));
    EXPECT_EQ(first.images[0].subresourceRange.aspectMask, VkImageAspectFlags(VK_IMAGE_ASPECT_COLOR_BIT));

    const RecordedBarrier& second = spy.barriers[1];
    EXPECT_EQ(second.srcStages, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT | 0x7CEu);
    EXPECT_EQ(second.dstStages, 0x1000u | 0x4000u | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
    ASSERT_EQ(second.buffers.size(), 1u);
    EXPECT_EQ(second.buffers[0].offset, 0u);
    EXPECT_EQ(second.buffers[0].size, uint64_t(Size * Size * 4));
    EXPECT_EQ(second.images.at(0).newLayout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);

    auto& texture = *static_cast<VulkanTexture*>(target.get());
    EXPECT_EQ(texture.textureLayout, RenderTextureLayout::COPY_SOURCE);
    EXPECT_EQ(texture.barrierStages, uint32_t(RenderBarrierStage::COPY));

    // A barrier with no stages waits only at the bottom of the pipe and leaves none recorded.
    submit([&](RenderCommandList& commands) {
        RenderTextureBarrier toShader{target.get(), RenderTextureLayout::SHADER_READ};
        commands.barriers(RenderBarrierStage::NONE, nullptr, 0, &toShader, 1);
    });
    ASSERT_EQ(spy.barriers.size(), 4u);
    EXPECT_EQ(spy.barriers[3].dstStages, VkPipelineStageFlags(VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT));
    EXPECT_EQ(spy.barriers[3].srcStages, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT | 0x1000u | 0x4000u);
    EXPECT_EQ(texture.barrierStages, 0u);
}

TEST_F(VulkanDrawTest, EightBitIndicesDrawWhereTheDeviceOffersThem) {
    if (!vulkan->indexTypeUint8Supported) {
        GTEST_SKIP() << "the device has no 8-bit index buffers";
    }
    submit([&](RenderCommandList& commands) {
        prepareDrawing(commands);
        RenderIndexBufferView bytes{{byteIndexBuffer.get(), 0}, 4, RenderFormat::R8_UINT};
        commands.setIndexBuffer(&bytes);
        clear(commands);
        drawFirst(commands);
        drawSecond(commands);
        copyTargetOut(commands);
    });
    expectPicture();
}

// Without the device's support the index buffer is refused, and indexed draws
// are left out rather than reading the buffer bound before.
TEST_F(VulkanDrawTest, EightBitIndicesWithoutSupportLeaveTheIndexedDrawOut) {
    vulkan->indexTypeUint8Supported = false;
    testing::internal::CaptureStderr();
    submit([&](RenderCommandList& commands) {
        prepareDrawing(commands);
        RenderIndexBufferView bytes{{byteIndexBuffer.get(), 0}, 4, RenderFormat::R8_UINT};
        commands.setIndexBuffer(&bytes);
        clear(commands);
        drawFirst(commands);
        drawSecond(commands);
        copyTargetOut(commands);
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "8-bit index buffers are not supported by this device.\n");
    expectPicture(false);
    // The next recording starts without the refusal.
    submit([&](RenderCommandList& commands) {
        prepareDrawing(commands);
        clear(commands);
        drawFirst(commands);
        drawSecond(commands);
        copyTargetOut(commands);
    });
    expectPicture();
}

TEST_F(VulkanDrawTest, EndForgetsTheFramebufferAndLayouts) {
    list->begin();
    prepareDrawing(*list);
    EXPECT_NE(vulkanList().targetFramebuffer, nullptr);
    EXPECT_NE(vulkanList().activeGraphicsPipelineLayout, nullptr);
    list->end();
    EXPECT_EQ(vulkanList().targetFramebuffer, nullptr);
    EXPECT_EQ(vulkanList().activeGraphicsPipelineLayout, nullptr);
}

// Two colour targets and a depth target: the pipeline's render pass puts the
// depth attachment after both colour attachments, and each target gets its
// own viewport and scissor.
TEST_F(VulkanCommandTest, TwoTargetsAndDepthDrawThroughOnePipeline) {
    constexpr uint32_t side = 8;
    const RenderTextureDesc colorDesc =
        targetDesc(side, side, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto first = device->createTexture(colorDesc);
    auto second = device->createTexture(colorDesc);
    auto depth =
        device->createTexture(targetDesc(side, side, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET));
    const RenderTexture* colors[] = {first.get(), second.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = colors;
    framebufferDesc.colorAttachmentsCount = 2;
    framebufferDesc.depthAttachment = depth.get();
    auto framebuffer = device->createFramebuffer(framebufferDesc);
    EXPECT_EQ(framebuffer->getWidth(), side);
    EXPECT_EQ(framebuffer->getHeight(), side);

    const RenderPushConstantRange push{0, 16, RenderShaderStage::PIXEL};
    auto layout = createPipelineLayout(&push, nullptr);
    auto vertexShader = shader(zbc::rhi_shaders::triangle_vert);
    auto pixelShader = shader(zbc::rhi_shaders::two_targets_frag);
    RenderGraphicsPipelineDesc pipelineDesc = positionPipelineDesc(layout.get(), vertexShader.get(), pixelShader.get(), 2);
    pipelineDesc.depthTargetFormat = RenderFormat::D32_FLOAT;
    pipelineDesc.depthEnabled = true;
    pipelineDesc.depthFunction = RenderComparisonFunction::LESS;
    // Without depth clipping the pipeline clamps depth instead.
    pipelineDesc.depthClipEnabled = false;
    auto pipeline = device->createGraphicsPipeline(pipelineDesc);
    ASSERT_NE(static_cast<VulkanPipeline*>(pipeline.get())->vk, VK_NULL_HANDLE);

    // One triangle over the whole target, at depth 0.
    auto vertices = uploadBuffer(std::vector<float>{-1, -1, 3, -1, -1, 3}, RenderBufferFlag::VERTEX);
    auto readback = createBuffer(2 * side * side * 4, RenderHeapType::READBACK);
    submit([&](RenderCommandList& commands) {
        RenderTextureBarrier toTargets[] = {{first.get(), RenderTextureLayout::COLOR_WRITE},
                                            {second.get(), RenderTextureLayout::COLOR_WRITE},
                                            {depth.get(), RenderTextureLayout::DEPTH_WRITE}};
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toTargets, 3);
        commands.setFramebuffer(framebuffer.get());
        const RenderViewport viewports[2] = {{0, 0, float(side), float(side), 0, 1}, {0, 0, float(side), float(side), 0, 1}};
        commands.setViewports(viewports, 2);
        const RenderRect scissors[2] = {{0, 0, int32_t(side), int32_t(side)}, {0, 0, int32_t(side), int32_t(side)}};
        commands.setScissors(scissors, 2);
        commands.clearColor(0, {0, 0, 0, 0});
        commands.clearColor(1, {0, 0, 0, 0});
        commands.clearDepth(true, 1.0f);
        // Depth 0 in the top-left quarter fails the LESS test there.
        const RenderRect quarter{0, 0, 4, 4};
        commands.clearDepth(true, 0.0f, &quarter, 1);
        commands.clearDepth(false, 0.0f);
        commands.setPipeline(pipeline.get());
        commands.setGraphicsPipelineLayout(layout.get());
        RenderVertexBufferView view{{vertices.get(), 0}, 6 * sizeof(float)};
        commands.setVertexBuffers(0, &view, 1);
        RenderColor color{1.0f, 0.2f, 0.0f, 0.4f};
        commands.setGraphicsPushConstants(0, &color);
        commands.drawInstanced(3, 1, 0, 0);
        RenderTextureBarrier toCopy[] = {{first.get(), RenderTextureLayout::COPY_SOURCE}, {second.get(), RenderTextureLayout::COPY_SOURCE}};
        RenderBufferBarrier toReadback{readback.get()};
        commands.barriers(RenderBarrierStage::COPY, &toReadback, 1, toCopy, 2);
        RenderTextureFootprint footprint;
        footprint.format = RenderFormat::R8G8B8A8_UNORM;
        footprint.width = side;
        footprint.height = side;
        footprint.rowWidth = side;
        commands.copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), footprint),
                                   RenderTextureCopyLocation::Subresource(first.get()));
        footprint.offset = side * side * 4;
        commands.copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), footprint),
                                   RenderTextureCopyLocation::Subresource(second.get()));
        barrierToHost(commands, readback.get());
    });
    std::vector<Pixel> pixels = read<Pixel>(*readback, 2 * side * side);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            bool hidden = x < 4 && y < 4;
            Pixel none = {0, 0, 0, 0};
            Pixel firstColor = {0xFF, 0x33, 0x00, 0x66};
            Pixel secondColor = {0x00, 0x33, 0xFF, 0x66};
            EXPECT_EQ(pixels[y * side + x], hidden ? none : firstColor) << x << ", " << y;
            EXPECT_EQ(pixels[side * side + y * side + x], hidden ? none : secondColor) << x << ", " << y;
        }
    }
}

TEST_F(VulkanCommandTest, FramebufferKnowsItsAttachmentsAndColorIndices) {
    const RenderTextureDesc colorDesc = targetDesc(4, 4, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto first = device->createTexture(colorDesc);
    auto second = device->createTexture(colorDesc);
    auto unbound = device->createTexture(colorDesc);
    auto depth = device->createTexture(targetDesc(4, 4, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET));
    const RenderTexture* colors[] = {first.get(), second.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = colors;
    framebufferDesc.colorAttachmentsCount = 2;
    framebufferDesc.depthAttachment = depth.get();
    auto framebuffer = device->createFramebuffer(framebufferDesc);
    const auto* vulkanFramebuffer = static_cast<const VulkanFramebuffer*>(framebuffer.get());
    const auto vulkan = [](const std::unique_ptr<RenderTexture>& texture) {
        return static_cast<const VulkanTexture*>(texture.get());
    };

    EXPECT_TRUE(vulkanFramebuffer->hasAttachment(vulkan(first)));
    EXPECT_TRUE(vulkanFramebuffer->hasAttachment(vulkan(second)));
    EXPECT_TRUE(vulkanFramebuffer->hasAttachment(vulkan(depth)));
    EXPECT_FALSE(vulkanFramebuffer->hasAttachment(vulkan(unbound)));
    EXPECT_FALSE(vulkanFramebuffer->hasAttachment(nullptr));
    EXPECT_EQ(vulkanFramebuffer->colorAttachmentIndex(vulkan(first)), std::optional<uint32_t>(0));
    EXPECT_EQ(vulkanFramebuffer->colorAttachmentIndex(vulkan(second)), std::optional<uint32_t>(1));
    EXPECT_EQ(vulkanFramebuffer->colorAttachmentIndex(vulkan(depth)), std::nullopt);
    EXPECT_EQ(vulkanFramebuffer->colorAttachmentIndex(vulkan(unbound)), std::nullopt);

    // A depth-only framebuffer holds no null colour that a null texture could match.
    RenderFramebufferDesc depthOnlyDesc;
    depthOnlyDesc.depthAttachment = depth.get();
    auto depthOnly = device->createFramebuffer(depthOnlyDesc);
    EXPECT_TRUE(static_cast<const VulkanFramebuffer*>(depthOnly.get())->hasAttachment(vulkan(depth)));
    EXPECT_FALSE(static_cast<const VulkanFramebuffer*>(depthOnly.get())->hasAttachment(vulkan(first)));
}

// A pipeline without colour targets still has one viewport and one scissor,
// and draws depth alone.
TEST_F(VulkanCommandTest, DepthOnlyPipelineDrawsThroughOneViewport) {
    constexpr uint32_t side = 8;
    auto depth =
        device->createTexture(targetDesc(side, side, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET));
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.depthAttachment = depth.get();
    auto framebuffer = device->createFramebuffer(framebufferDesc);

    auto layout = createPipelineLayout(nullptr, nullptr);
    auto vertexShader = shader(zbc::rhi_shaders::triangle_vert);
    RenderGraphicsPipelineDesc pipelineDesc = positionPipelineDesc(layout.get(), vertexShader.get(), nullptr, 0);
    pipelineDesc.depthTargetFormat = RenderFormat::D32_FLOAT;
    pipelineDesc.depthEnabled = true;
    pipelineDesc.depthWriteEnabled = true;
    pipelineDesc.depthFunction = RenderComparisonFunction::LESS;
    pipelineDesc.depthClipEnabled = true;
    auto pipeline = device->createGraphicsPipeline(pipelineDesc);
    ASSERT_NE(static_cast<VulkanPipeline*>(pipeline.get())->vk, VK_NULL_HANDLE);

    // The left half of the target, at depth 0.
    auto vertices = uploadBuffer(std::vector<float>{-1, -1, 0, -1, 0, 1, -1, -1, 0, 1, -1, 1}, RenderBufferFlag::VERTEX);
    auto readback = createBuffer(side * side * 4, RenderHeapType::READBACK);
    submit([&](RenderCommandList& commands) {
        RenderTextureBarrier toTarget{depth.get(), RenderTextureLayout::DEPTH_WRITE};
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
        commands.setFramebuffer(framebuffer.get());
        const RenderViewport viewport{0, 0, float(side), float(side), 0, 1};
        commands.setViewports(&viewport, 1);
        const RenderRect scissor{0, 0, int32_t(side), int32_t(side)};
        commands.setScissors(&scissor, 1);
        commands.clearDepth(true, 1.0f);
        commands.setPipeline(pipeline.get());
        commands.setGraphicsPipelineLayout(layout.get());
        RenderVertexBufferView view{{vertices.get(), 0}, 12 * sizeof(float)};
        commands.setVertexBuffers(0, &view, 1);
        commands.drawInstanced(6, 1, 0, 0);
        RenderTextureBarrier toCopy{depth.get(), RenderTextureLayout::COPY_SOURCE};
        RenderBufferBarrier toReadback{readback.get()};
        commands.barriers(RenderBarrierStage::COPY, &toReadback, 1, &toCopy, 1);
        RenderTextureFootprint footprint;
        footprint.format = RenderFormat::D32_FLOAT;
        footprint.width = side;
        footprint.height = side;
        footprint.rowWidth = side;
        commands.copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), footprint),
                                   RenderTextureCopyLocation::Subresource(depth.get()));
        barrierToHost(commands, readback.get());
    });
    std::vector<float> depths = read<float>(*readback, side * side);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            EXPECT_EQ(depths[y * side + x], x < side / 2 ? 0.0f : 1.0f) << x << ", " << y;
        }
    }
}

// Pipelines, layouts and sets are built on several threads at once (the shader
// cache compiles on threads of its own); each keeps its scratch lists to itself.
TEST_F(VulkanDrawTest, PipelinesLayoutsAndSetsAreBuiltOnManyThreads) {
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                std::vector<RenderDescriptorRange> ranges(size_t(1 + (t + i) % 3), {RenderDescriptorRangeType::TEXTURE, 2, 0});
                for (size_t r = 0; r < ranges.size(); ++r) {
                    ranges[r].binding = uint32_t(r);
                }
                RenderDescriptorSetDesc setDesc;
                setDesc.descriptorRanges = ranges.data();
                setDesc.descriptorRangesCount = uint32_t(ranges.size());
                const RenderPushConstantRange push{0, 16, RenderShaderStage::PIXEL};
                auto threadLayout = createPipelineLayout(&push, &setDesc);
                auto set = device->createDescriptorSet(setDesc);
                auto threadPipeline = device->createGraphicsPipeline(
                    positionPipelineDesc(threadLayout.get(), vertexShader.get(), pixelShader.get(), 1));
                bool built = static_cast<VulkanPipelineLayout*>(threadLayout.get())->vk != VK_NULL_HANDLE &&
                             static_cast<VulkanDescriptorSet*>(set.get())->vk != VK_NULL_HANDLE &&
                             static_cast<VulkanDescriptorSet*>(set.get())->setLayout->descriptorIndexBases.size() == ranges.size() * 2 &&
                             static_cast<VulkanPipeline*>(threadPipeline.get())->vk != VK_NULL_HANDLE;
                failures += built ? 0 : 1;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
}

TEST_F(VulkanDrawTest, CustomSampleLocationsArePartOfThePipeline) {
    const VkPhysicalDeviceSampleLocationsPropertiesEXT& properties = vulkan->sampleLocationProperties;
    if (!device->getCapabilities()->sampleLocations || (properties.sampleLocationSampleCounts & VK_SAMPLE_COUNT_4_BIT) == 0) {
        GTEST_SKIP() << "the device has no custom sample locations for 4 samples";
    }
    RenderGraphicsPipelineDesc desc = positionPipelineDesc(layout.get(), vertexShader.get(), pixelShader.get(), 1);
    desc.multisampling.sampleCount = 4;
    desc.multisampling.sampleLocationsEnabled = true;
    desc.multisampling.sampleLocations[0] = {-8, -8};
    desc.multisampling.sampleLocations[1] = {7, -8};
    desc.multisampling.sampleLocations[2] = {-8, 7};
    desc.multisampling.sampleLocations[3] = {7, 7};
    auto multisampled = device->createGraphicsPipeline(desc);
    EXPECT_NE(static_cast<VulkanPipeline*>(multisampled.get())->vk, VK_NULL_HANDLE);
}

TEST_F(VulkanCommandTest, ReadOnlyDepthFramebufferNeedsNoColorTargets) {
    auto depth = device->createTexture(targetDesc(16, 8, RenderFormat::D16_UNORM, RenderTextureFlag::DEPTH_TARGET));
    RenderFramebufferDesc desc;
    desc.depthAttachment = depth.get();
    desc.depthAttachmentReadOnly = true;
    auto framebuffer = device->createFramebuffer(desc);
    const auto& vulkanFramebuffer = *static_cast<VulkanFramebuffer*>(framebuffer.get());
    EXPECT_NE(vulkanFramebuffer.vk, VK_NULL_HANDLE);
    // Without colour targets the depth target gives the size.
    EXPECT_EQ(framebuffer->getWidth(), 16u);
    EXPECT_EQ(framebuffer->getHeight(), 8u);
}

} // namespace
