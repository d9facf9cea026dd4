// The raster vertex programs on the machine's Vulkan driver: framebuffer
// pixels into clip space (or rectangles as they come), the half-pixel offset
// and the primitive depth, drawn into a small target and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/descriptor_sets.h"
#include "render/render_params.h"
#include "render/shader_library.h"
#include "render_shaders.h"
#include "zbc_render_test_shaders_shaders.h"
#include "vulkan_fixture.h"

namespace {

using namespace Prism;

// A constant buffer of 256 bytes starting with the record.
template <typename T>
std::vector<uint8_t> vertexConstantBytes(const T& record) {
    std::vector<uint8_t> bytes(256, 0);
    memcpy(bytes.data(), &record, sizeof(record));
    return bytes;
}

constexpr uint32_t Side = 8;

struct RasterVertexCase {
    const char* name;
    const char* program;
    bool rectangle;
    float w;
    float halfPixelOffsetX;
    uint32_t omL;
    uint32_t omH;
    // Covered pixels: [left, right) x [top, bottom).
    uint32_t left, right, top, bottom;
    float expectedDepth;
};

class RasterVertex : public zbc::test::VulkanCommandTest, public ::testing::WithParamInterface<RasterVertexCase> {};

TEST_P(RasterVertex, PlacesTheDrawWhereTheFramebufferHasIt) {
    const RasterVertexCase& row = GetParam();
    SamplerSet linear;
    SamplerSet nearest;
    linear.setup(device.get(), RenderFilter::LINEAR, true);
    nearest.setup(device.get(), RenderFilter::NEAREST, false);
    const bool raytracing = device->getCapabilities()->raytracing;
    SharedRasterSet shared(linear, nearest, raytracing, device.get());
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

    std::span<const uint32_t> words = std::string(row.program) == "uber" ? shaders::RasterUberVS
                                      : std::string(row.program) == "flat" ? shaders::RasterSpecializedFlatVS
                                                                           : shaders::RasterSpecializedVS;
    auto vertexShader = device->createShader(words.data(), words.size_bytes(), "VSMain", RenderShaderFormat::SPIRV);
    auto pixelShader = shader(zbc::render_test_shaders::raster_smooth_color_frag);
    const RenderInputSlot slots[] = {{0, 16, RenderInputSlotClassification::PER_VERTEX},
                                     {1, 8, RenderInputSlotClassification::PER_VERTEX},
                                     {2, 16, RenderInputSlotClassification::PER_VERTEX}};
    const RenderInputElement elements[] = {{"POSITION", 0, 0, RenderFormat::R32G32B32A32_FLOAT, 0, 0},
                                           {"TEXCOORD", 0, 1, RenderFormat::R32G32_FLOAT, 1, 0},
                                           {"COLOR", 0, 2, RenderFormat::R32G32B32A32_FLOAT, 2, 0}};
    std::vector<RenderSpecConstant> constants = {{0, row.omL}, {1, row.omH}, {4, row.rectangle ? 1u : 0u}};
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout.get();
    desc.vertexShader = vertexShader.get();
    desc.pixelShader = pixelShader.get();
    desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    desc.renderTargetCount = 1;
    desc.depthTargetFormat = RenderFormat::D32_FLOAT;
    desc.depthEnabled = true;
    desc.depthWriteEnabled = true;
    desc.depthFunction = RenderComparisonFunction::ALWAYS;
    desc.inputSlots = slots;
    desc.inputSlotsCount = 3;
    desc.inputElements = elements;
    desc.inputElementsCount = 3;
    if (std::string(row.program) != "uber") {
        desc.specConstants = constants.data();
        desc.specConstantsCount = uint32_t(constants.size());
    }
    auto pipeline = device->createGraphicsPipeline(desc);

    // The draw's records: instance 1 of two, so that indices matter.
    RDPParams rdp[2]{};
    rdp[1].primDepth.x = 0.25f;
    RenderParams params[2]{};
    params[1].omL = row.omL;
    params[1].omH = row.omH;
    params[1].flags = row.rectangle ? 1u : 0u;
    RenderIndices indices[3]{};
    indices[2].instanceIndex = 1;
    const float framebuffer[5] = {float(Side), float(Side), 1.0f, 1.0f, 0.0f};
    auto rdpBuffer = uploadBuffer(rdp, sizeof(rdp), RenderBufferFlag::STORAGE);
    auto paramsBuffer = uploadBuffer(params, sizeof(params), RenderBufferFlag::STORAGE);
    auto indicesBuffer = uploadBuffer(indices, sizeof(indices), RenderBufferFlag::STORAGE);
    auto framebufferBuffer = uploadBuffer(vertexConstantBytes(framebuffer), RenderBufferFlag::CONSTANT);
    RenderBufferStructuredView rdpView{sizeof(RDPParams), 0};
    RenderBufferStructuredView paramsView{sizeof(RenderParams), 0};
    RenderBufferStructuredView indicesView{sizeof(RenderIndices), 0};
    shared.descriptorSet->setBuffer(shared.rdpParams, rdpBuffer.get(), sizeof(rdp), &rdpView);
    shared.descriptorSet->setBuffer(shared.renderParams, paramsBuffer.get(), sizeof(params), &paramsView);
    shared.descriptorSet->setBuffer(shared.renderIndices, indicesBuffer.get(), sizeof(indices), &indicesView);
    target.descriptorSet->setBuffer(target.framebufferParams, framebufferBuffer.get(), 256);

    // The top-left quarter: in framebuffer pixels, or in clip space for a rectangle.
    std::vector<float> positions;
    const float quad[6][2] = {{0, 0}, {4, 0}, {0, 4}, {4, 0}, {4, 4}, {0, 4}};
    for (const auto& corner : quad) {
        float x = row.rectangle ? corner[0] / 4.0f - 1.0f : corner[0];
        float y = row.rectangle ? 1.0f - corner[1] / 4.0f : corner[1];
        float z = row.rectangle ? 0.5f : 0.5f;
        float w = row.rectangle ? 1.0f : row.w;
        positions.insert(positions.end(), {x, y, z, w});
    }
    std::vector<float> texcoords(12, 0.0f);
    std::vector<float> colors;
    for (int i = 0; i < 6; ++i) {
        colors.insert(colors.end(), {0.0f, 1.0f, 0.0f, 1.0f});
    }
    auto positionBuffer = uploadBuffer(positions, RenderBufferFlag::VERTEX);
    auto texcoordBuffer = uploadBuffer(texcoords, RenderBufferFlag::VERTEX);
    auto colorBuffer = uploadBuffer(colors, RenderBufferFlag::VERTEX);

    RenderTextureDesc colorDesc;
    colorDesc.dimension = RenderTextureDimension::TEXTURE_2D;
    colorDesc.width = Side;
    colorDesc.height = Side;
    colorDesc.format = RenderFormat::R8G8B8A8_UNORM;
    colorDesc.flags = RenderTextureFlag::RENDER_TARGET;
    auto colorTexture = device->createTexture(colorDesc);
    RenderTextureDesc depthDesc = colorDesc;
    depthDesc.format = RenderFormat::D32_FLOAT;
    depthDesc.flags = RenderTextureFlag::DEPTH_TARGET;
    auto depthTexture = device->createTexture(depthDesc);
    const RenderTexture* attachments[] = {colorTexture.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = attachments;
    framebufferDesc.colorAttachmentsCount = 1;
    framebufferDesc.depthAttachment = depthTexture.get();
    auto framebufferObject = device->createFramebuffer(framebufferDesc);
    auto colorReadback = createBuffer(Side * Side * 4, RenderHeapType::READBACK);
    auto depthReadback = createBuffer(Side * Side * 4, RenderHeapType::READBACK);

    struct {
        uint32_t renderIndex;
        float halfPixelOffset[2];
    } push{2, {row.halfPixelOffsetX, 0.0f}};
    submit([&](RenderCommandList& commands) {
        RenderTextureBarrier toTargets[] = {{colorTexture.get(), RenderTextureLayout::COLOR_WRITE},
                                            {depthTexture.get(), RenderTextureLayout::DEPTH_WRITE}};
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toTargets, 2);
        commands.setFramebuffer(framebufferObject.get());
        RenderViewport viewport{0, 0, float(Side), float(Side), 0, 1};
        commands.setViewports(&viewport, 1);
        RenderRect scissor{0, 0, int32_t(Side), int32_t(Side)};
        commands.setScissors(&scissor, 1);
        commands.clearColor(0, {0, 0, 0, 0});
        commands.clearDepth(true, 1.0f);
        commands.setPipeline(pipeline.get());
        commands.setGraphicsPipelineLayout(layout.get());
        commands.setGraphicsPushConstants(0, &push);
        commands.setGraphicsDescriptorSet(shared.descriptorSet.get(), 0);
        commands.setGraphicsDescriptorSet(target.descriptorSet.get(), 3);
        const RenderVertexBufferView views[] = {{{positionBuffer.get(), 0}, uint32_t(positions.size() * 4)},
                                                {{texcoordBuffer.get(), 0}, uint32_t(texcoords.size() * 4)},
                                                {{colorBuffer.get(), 0}, uint32_t(colors.size() * 4)}};
        commands.setVertexBuffers(0, views, 3);
        commands.drawInstanced(6, 1, 0, 0);
        RenderTextureBarrier toCopy[] = {{colorTexture.get(), RenderTextureLayout::COPY_SOURCE},
                                         {depthTexture.get(), RenderTextureLayout::COPY_SOURCE}};
        commands.barriers(RenderBarrierStage::COPY, nullptr, 0, toCopy, 2);
        RenderTextureFootprint colorFootprint{RenderFormat::R8G8B8A8_UNORM, Side, Side, 1, Side, 0};
        commands.copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(colorReadback.get(), colorFootprint),
                                   RenderTextureCopyLocation::Subresource(colorTexture.get()));
        RenderTextureFootprint depthFootprint{RenderFormat::D32_FLOAT, Side, Side, 1, Side, 0};
        commands.copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(depthReadback.get(), depthFootprint),
                                   RenderTextureCopyLocation::Subresource(depthTexture.get()));
        barrierToHost(commands, colorReadback.get());
        barrierToHost(commands, depthReadback.get());
    });
    std::vector<uint32_t> pixels = read<uint32_t>(*colorReadback, Side * Side);
    std::vector<float> depths = read<float>(*depthReadback, Side * Side);
    for (uint32_t y = 0; y < Side; ++y) {
        for (uint32_t x = 0; x < Side; ++x) {
            bool covered = x >= row.left && x < row.right && y >= row.top && y < row.bottom;
            EXPECT_EQ(pixels[y * Side + x], covered ? 0xFF00FF00u : 0u) << x << "," << y;
            EXPECT_FLOAT_EQ(depths[y * Side + x], covered ? row.expectedDepth : 1.0f) << x << "," << y;
        }
    }
}

constexpr uint32_t PrimDepth = 1u << 2;
constexpr uint32_t CopyCycle = 2u << 20;

INSTANTIATE_TEST_SUITE_P(
    RasterPrograms, RasterVertex,
    ::testing::Values(RasterVertexCase{"UberPixels", "uber", false, 1.0f, 0.0f, 0, 0, 0, 4, 0, 4, 0.5f},
                      RasterVertexCase{"UberPixelsWithW", "uber", false, 2.0f, 0.0f, 0, 0, 0, 4, 0, 4, 0.5f},
                      RasterVertexCase{"UberRectangle", "uber", true, 1.0f, 0.0f, 0, 0, 0, 4, 0, 4, 0.5f},
                      RasterVertexCase{"UberHalfPixelOffset", "uber", false, 1.0f, 0.25f, 0, 0, 1, 5, 0, 4, 0.5f},
                      RasterVertexCase{"UberPrimitiveDepth", "uber", false, 1.0f, 0.0f, PrimDepth, 0, 0, 4, 0, 4, 0.25f},
                      RasterVertexCase{"UberCopyKeepsItsDepth", "uber", false, 1.0f, 0.0f, PrimDepth, CopyCycle, 0, 4, 0, 4, 0.5f},
                      RasterVertexCase{"SpecializedPrimitiveDepth", "specialized", false, 2.0f, 0.0f, PrimDepth, 0, 0, 4, 0, 4, 0.25f},
                      RasterVertexCase{"SpecializedRectangle", "specialized", true, 1.0f, 0.0f, 0, 0, 0, 4, 0, 4, 0.5f},
                      RasterVertexCase{"SpecializedFlatHalfPixel", "flat", false, 1.0f, 0.25f, 0, 0, 1, 5, 0, 4, 0.5f}),
    [](const auto& info) { return info.param.name; });

} // namespace
