// The three post-blend noise programs on the machine's Vulkan driver: one
// noise colour per pixel from the frame counter and the draw, against the
// same hash computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "render/descriptor_sets.h"
#include "render/shader_library.h"
#include "render_shaders.h"
#include "vulkan_fixture.h"

namespace {

using namespace Prism;

// A constant buffer of 256 bytes starting with the record.
template <typename T>
std::vector<uint8_t> noiseConstantBytes(const T& record) {
    std::vector<uint8_t> bytes(256, 0);
    memcpy(bytes.data(), &record, sizeof(record));
    return bytes;
}

// TEA with the key the raster programs share, and the noise of one channel.
uint32_t noiseSeed(uint32_t h0, uint32_t h1) {
    const uint32_t k[4] = {0xA341316Cu, 0xC8013EA4u, 0xAD90777Du, 0x7E95761Eu};
    uint32_t sum = 0;
    for (int n = 0; n < 16; ++n) {
        sum += 0x9E3779B9u;
        h0 += ((h1 << 4) + k[0]) ^ (h1 + sum) ^ ((h1 >> 5) + k[1]);
        h1 += ((h0 << 4) + k[2]) ^ (h0 + sum) ^ ((h0 >> 5) + k[3]);
    }
    return h1;
}

struct NoiseCase {
    const char* name;
    int program;
};

class RasterNoise : public zbc::test::VulkanCommandTest, public ::testing::WithParamInterface<NoiseCase> {};

TEST_P(RasterNoise, EachPixelGetsItsOwnNoiseScaledByTheStrength) {
    constexpr uint32_t Side = 4;
    constexpr uint32_t FrameCount = 77;
    constexpr uint32_t RenderIndex = 3;
    constexpr float Strength = 2.0f;
    const NoiseCase& row = GetParam();
    const std::span<const uint32_t> programs[] = {shaders::RasterNoiseAddPS, shaders::RasterNoiseSubtractPS,
                                                   shaders::RasterNegativeNoisePS};

    // Set 0 holds FrParams at binding 1; the vertex program draws a
    // rectangle that covers the target.
    SamplerSet linear;
    SamplerSet nearest;
    linear.setup(device.get(), RenderFilter::LINEAR, true);
    nearest.setup(device.get(), RenderFilter::NEAREST, false);
    SharedRasterSet shared(linear, nearest, device->getCapabilities()->raytracing, device.get());
    TextureArraySet textures(nullptr, 0);
    FramebufferTargetSet target(device.get());
    PipelineLayoutBuilder builder;
    builder.begin();
    builder.addPushConstant(0, 12, RenderShaderStage::VERTEX | RenderShaderStage::PIXEL);
    builder.addDescriptorSet(shared.descriptorSetDesc);
    builder.addDescriptorSet(textures.descriptorSetDesc);
    builder.addDescriptorSet(textures.descriptorSetDesc);
    builder.addDescriptorSet(target.descriptorSetDesc);
    builder.end();
    auto layout = builder.create(device.get());
    auto vertexShader = device->createShader(shaders::RasterUberVS.data(), shaders::RasterUberVS.size_bytes(), "VSMain",
                                             RenderShaderFormat::SPIRV);
    const std::span<const uint32_t> words = programs[row.program];
    auto pixelShader = device->createShader(words.data(), words.size_bytes(), "PSMain", RenderShaderFormat::SPIRV);
    const RenderInputSlot slots[] = {{0, 16, RenderInputSlotClassification::PER_VERTEX},
                                     {1, 8, RenderInputSlotClassification::PER_VERTEX},
                                     {2, 16, RenderInputSlotClassification::PER_VERTEX}};
    const RenderInputElement elements[] = {{"POSITION", 0, 0, RenderFormat::R32G32B32A32_FLOAT, 0, 0},
                                           {"TEXCOORD", 0, 1, RenderFormat::R32G32_FLOAT, 1, 0},
                                           {"COLOR", 0, 2, RenderFormat::R32G32B32A32_FLOAT, 2, 0}};
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout.get();
    desc.vertexShader = vertexShader.get();
    desc.pixelShader = pixelShader.get();
    desc.renderTargetFormat[0] = RenderFormat::R32G32B32A32_FLOAT;
    desc.renderTargetCount = 1;
    desc.inputSlots = slots;
    desc.inputSlotsCount = 3;
    desc.inputElements = elements;
    desc.inputElementsCount = 3;
    auto pipeline = device->createGraphicsPipeline(desc);

    struct {
        uint32_t frameCount;
        uint32_t viewUbershaders;
        float ditherNoiseStrength;
    } frame{FrameCount, 0, Strength};
    // Draw 3 is instance 0, whose render parameters mark a rectangle.
    uint32_t renderParams[5 * 4] = {};
    renderParams[4] = 1;
    uint32_t indices[5 * 4] = {};
    auto frameBuffer = uploadBuffer(noiseConstantBytes(frame), RenderBufferFlag::CONSTANT);
    auto paramsBuffer = uploadBuffer(renderParams, sizeof(renderParams), RenderBufferFlag::STORAGE);
    auto indicesBuffer = uploadBuffer(indices, sizeof(indices), RenderBufferFlag::STORAGE);
    auto rdpBuffer = uploadBuffer(std::vector<uint8_t>(256), RenderBufferFlag::STORAGE);
    auto framebufferParams = uploadBuffer(std::vector<uint8_t>(256), RenderBufferFlag::CONSTANT);
    RenderBufferStructuredView fiveWords{20, 0};
    RenderBufferStructuredView rdpView{128, 0};
    shared.descriptorSet->setBuffer(shared.frameParams, frameBuffer.get(), 256);
    shared.descriptorSet->setBuffer(shared.renderParams, paramsBuffer.get(), sizeof(renderParams), &fiveWords);
    shared.descriptorSet->setBuffer(shared.renderIndices, indicesBuffer.get(), sizeof(indices), &fiveWords);
    shared.descriptorSet->setBuffer(shared.rdpParams, rdpBuffer.get(), 256, &rdpView);
    target.descriptorSet->setBuffer(target.framebufferParams, framebufferParams.get(), 256);

    const std::vector<float> positions = {-1, 1, 0, 1, 3, 1, 0, 1, -1, -3, 0, 1};
    auto positionBuffer = uploadBuffer(positions, RenderBufferFlag::VERTEX);
    auto texcoordBuffer = uploadBuffer(std::vector<float>(6, 0.0f), RenderBufferFlag::VERTEX);
    auto colorBuffer = uploadBuffer(std::vector<float>(12, 0.0f), RenderBufferFlag::VERTEX);

    RenderTextureDesc colorDesc;
    colorDesc.dimension = RenderTextureDimension::TEXTURE_2D;
    colorDesc.width = Side;
    colorDesc.height = Side;
    colorDesc.format = RenderFormat::R32G32B32A32_FLOAT;
    colorDesc.flags = RenderTextureFlag::RENDER_TARGET;
    auto colorTexture = device->createTexture(colorDesc);
    const RenderTexture* attachments[] = {colorTexture.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = attachments;
    framebufferDesc.colorAttachmentsCount = 1;
    auto framebuffer = device->createFramebuffer(framebufferDesc);
    auto readback = createBuffer(Side * Side * 16, RenderHeapType::READBACK);
    struct {
        uint32_t renderIndex;
        float halfPixelOffset[2];
    } push{RenderIndex, {0.0f, 0.0f}};
    submit([&](RenderCommandList& commands) {
        RenderTextureBarrier toTarget{colorTexture.get(), RenderTextureLayout::COLOR_WRITE};
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
        commands.setFramebuffer(framebuffer.get());
        RenderViewport viewport{0, 0, float(Side), float(Side), 0, 1};
        commands.setViewports(&viewport, 1);
        RenderRect scissor{0, 0, int32_t(Side), int32_t(Side)};
        commands.setScissors(&scissor, 1);
        commands.clearColor(0, {9, 9, 9, 9});
        commands.setPipeline(pipeline.get());
        commands.setGraphicsPipelineLayout(layout.get());
        commands.setGraphicsPushConstants(0, &push);
        commands.setGraphicsDescriptorSet(shared.descriptorSet.get(), 0);
        commands.setGraphicsDescriptorSet(target.descriptorSet.get(), 3);
        const RenderVertexBufferView views[] = {{{positionBuffer.get(), 0}, 48}, {{texcoordBuffer.get(), 0}, 24},
                                                {{colorBuffer.get(), 0}, 48}};
        commands.setVertexBuffers(0, views, 3);
        commands.drawInstanced(3, 1, 0, 0);
        RenderTextureBarrier toCopy{colorTexture.get(), RenderTextureLayout::COPY_SOURCE};
        commands.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        RenderTextureFootprint footprint{RenderFormat::R32G32B32A32_FLOAT, Side, Side, 1, Side, 0};
        commands.copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), footprint),
                                   RenderTextureCopyLocation::Subresource(colorTexture.get()));
        barrierToHost(commands, readback.get());
    });
    std::vector<float> texels = read<float>(*readback, Side * Side * 4);
    const float s = Strength * 7.0f / 255.0f;
    for (uint32_t y = 0; y < Side; ++y) {
        for (uint32_t x = 0; x < Side; ++x) {
            uint32_t r = noiseSeed(FrameCount, RenderIndex * (y * 65536u + x));
            for (int c = 0; c < 3; ++c) {
                r = r * 1664525u + 1013904223u;
                float noise = float(r & 0xFFFFFFu) / 16777216.0f * s;
                float expected = row.program == 0 ? std::max(noise - s / 2.0f, 0.0f)
                                 : row.program == 1 ? std::max(s / 2.0f - noise, 0.0f)
                                                    : std::max(s - noise, 0.0f);
                EXPECT_NEAR(texels[(y * Side + x) * 4 + c], expected, 1e-6f) << x << "," << y << " channel " << c;
            }
            EXPECT_EQ(texels[(y * Side + x) * 4 + 3], 0.0f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RasterPrograms, RasterNoise,
                         ::testing::Values(NoiseCase{"Add", 0}, NoiseCase{"Subtract", 1}, NoiseCase{"Negative", 2}),
                         [](const auto& info) { return info.param.name; });

} // namespace
