// The framebuffer renderer on the machine's Vulkan driver: a synthetic
// workload of a fill and two textured rectangles, converted, uploaded and
// recorded by the renderer into a real render target, read back and compared
// with the CPU model of the RDP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/render_values.h"
#include "frame/workload.h"
#include "raster_model.h"
#include "render/framebuffer_renderer.h"
#include "render/raster_shader_uber.h"
#include "render/render_target.h"
#include "render/render_target_manager.h"
#include "render/render_worker.h"
#include "textures/texture_map.h"
#include "vulkan_fixture.h"

namespace {

using namespace Prism;
namespace model = zbc::test::raster;

class UberOnlyCache : public RasterPipelineSource {
public:
    UberOnlyCache(RenderDevice* device, const ShaderLibrary* library)
        : uber(device, RenderShaderFormat::SPIRV, RenderMultisampling(), library, 2) {
        uber.waitForPipelineCreation();
    }
    RasterShaderUber* getShaderUber() override { return &uber; }
    RenderPipeline* getSpecializedPipeline(const RenderParams&) override { return nullptr; }

    RasterShaderUber uber;
};

uint32_t combinerLow(const model::CycleFields& c) {
    return (c.colorA << 20) | (c.colorC << 15) | (c.alphaA << 12) | (c.alphaC << 9) | (c.colorA << 5) | c.colorC;
}

uint32_t combinerHigh(const model::CycleFields& c) {
    return (c.colorB << 28) | (c.colorD << 15) | (c.alphaB << 12) | (c.alphaD << 9) | (c.colorB << 24) | (c.alphaA << 21) |
           (c.alphaC << 18) | (c.colorD << 6) | (c.alphaB << 3) | c.alphaD;
}

constexpr uint32_t Width = 16;
constexpr uint32_t Height = 8;

class FramebufferRendererGPU : public zbc::test::VulkanCommandTest {};

TEST_F(FramebufferRendererGPU, FillAndTexturedRectanglesReadBackAsTheModelSays) {
    ShaderLibrary library(false, true);
    library.setupCommonShaders(renderInterface.get(), device.get());
    UberOnlyCache cache(device.get(), &library);
    RenderWorker worker(device.get(), "Framebuffer Test", RenderCommandListType::DIRECT);
    FramebufferRenderer renderer(&worker, &library);

    // A uniform 4 x 4 texture at texture index 0.
    const model::Color texel{0.8f, 0.2f, 0.4f, 0.6f};
    RenderTextureDesc textureDesc;
    textureDesc.dimension = RenderTextureDimension::TEXTURE_2D;
    textureDesc.width = 4;
    textureDesc.height = 4;
    textureDesc.format = RenderFormat::R8G8B8A8_UNORM;
    Texture cached;
    cached.texture = device->createTexture(textureDesc);
    std::vector<uint8_t> texels;
    for (int i = 0; i < 16; ++i) {
        texels.insert(texels.end(), {uint8_t(std::lround(texel.r * 255)), uint8_t(std::lround(texel.g * 255)),
                                     uint8_t(std::lround(texel.b * 255)), uint8_t(std::lround(texel.a * 255))});
    }
    auto texelUpload = uploadBuffer(texels);
    submit([&](RenderCommandList& commands) {
        RenderTextureBarrier toCopy{cached.texture.get(), RenderTextureLayout::COPY_DEST};
        commands.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        RenderTextureFootprint footprint{RenderFormat::R8G8B8A8_UNORM, 4, 4, 1, 4, 0};
        commands.copyTextureRegion(RenderTextureCopyLocation::Subresource(cached.texture.get()),
                                   RenderTextureCopyLocation::PlacedFootprint(texelUpload.get(), footprint));
        RenderTextureBarrier toRead{cached.texture.get(), RenderTextureLayout::SHADER_READ};
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
    });
    renderer.textureCache.versions = {1};
    renderer.textureCache.textures = {&cached};
    renderer.textureCache.replacements = {nullptr};
    renderer.textureCache.textureCount = 1;
    renderer.textureCache.globalVersion = 1;

    // The targets and their device framebuffers.
    RenderTarget colorTarget(0x100000, uint32_t(RenderTargetUsage::Color), RenderMultisampling(), false);
    colorTarget.setupColor(&worker, Width, Height);
    RenderTarget depthTarget(0x200000, uint32_t(RenderTargetUsage::Depth), RenderMultisampling(), false);
    depthTarget.setupDepth(&worker, Width, Height);
    RenderFramebufferManager framebuffers(device.get());
    RenderFramebufferKey key;
    key.colorTargetKey.address = 0x100000;
    key.depthTargetKey.address = 0x200000;
    RenderFramebufferStorage& entry = framebuffers.get(key, &colorTarget, &depthTarget);

    // The draws: a fill of the whole frame, then two rectangles leaving
    // columns 6-7 and 14-15 to the fill.
    Workload workload;
    workload.resizeFramebufferPairs(1);
    workload.framebufferPairCount = 1;
    FramebufferPair& pair = workload.framebufferPairs[0];
    pair.scissorBounds = FixedRect(0, 0, Width * 4, Height * 4);
    pair.colorSiz = 2;
    pair.addProjection(0, ProjectionType::Rectangle);
    const model::CycleFields textureMinusEnvironment{1, 5, 3, 4, 1, 7, 3, 7};
    const model::CycleFields primitiveTimesTexture{3, 8, 1, 7, 6, 7, 1, 7};
    const uint32_t rectangleFlags = RenderFlags::Rectangle | RenderFlags::SmoothShading | RenderFlags::UsesTexture0 |
                                    RenderFlags::UsesTexture1 | RenderFlags::Upscale;
    const uint16_t fillColor = 0x3A4F;
    DrawCall fill;
    fill.callIndex = 0;
    fill.rect = pair.scissorBounds;
    fill.scissor = pair.scissorBounds;
    fill.renderParams.omH = 3u << 20;
    fill.fillColor = fillColor;
    pair.addDrawCall(fill);
    const model::CycleFields* fields[2] = {&textureMinusEnvironment, &primitiveTimesTexture};
    for (uint32_t r = 0; r < 2; ++r) {
        DrawCall rectangle;
        rectangle.callIndex = r + 1;
        rectangle.rect = FixedRect(int32_t(r * 8 * 4), 0, int32_t((r * 8 + 6) * 4), Height * 4);
        rectangle.scissor = pair.scissorBounds;
        rectangle.triangleCount = 2;
        rectangle.rawVertexStart = r * 6;
        rectangle.tileStart = 0;
        rectangle.tileCount = 2;
        rectangle.renderParams = {combinerLow(*fields[r]), combinerHigh(*fields[r]), 0, 0, rectangleFlags};
        pair.addDrawCall(rectangle);
    }

    // The draw records the frame state would have uploaded.
    RDPParams rdp{};
    rdp.primColor = {0.3f, 0.5f, 0.7f, 0.9f};
    rdp.envColor = {0.6f, 0.1f, 0.8f, 0.25f};
    rdp.blendColor = {0.7f, 0.7f, 0.2f, 0.0f};
    std::vector<RDPParams> rdps(3, rdp);
    std::vector<RenderParams> renderParams = {fill.renderParams, pair.projections[0].drawCalls[1].renderParams,
                                              pair.projections[0].drawCalls[2].renderParams};
    RDPTile tile{};
    tile.siz = 2;
    tile.shifts = 1.0f;
    tile.shiftt = 1.0f;
    std::vector<RDPTile> rdpTiles = {tile, tile};
    GPUTile gpuTile{};
    gpuTile.ulScale = {1.0f, 1.0f};
    gpuTile.tcScale = {1.0f, 1.0f};
    gpuTile.texelMask = {0xFFFFFFFFu, 0xFFFFFFFFu};
    gpuTile.textureDimensions = {4.0f, 4.0f, 1.0f};
    gpuTile.flags = GPUTileFlags::NotDecodedFromTMEM;
    std::vector<GPUTile> gpuTiles = {gpuTile, gpuTile};
    // Rectangles come in clip space of their own viewport.
    const model::Color shade{0.9f, 0.6f, 0.3f, 0.8f};
    std::vector<float> positions, texcoords, colors;
    for (int r = 0; r < 2; ++r) {
        const float quad[6][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, 1}, {1, -1}, {-1, -1}};
        for (const auto& corner : quad) {
            positions.insert(positions.end(), {corner[0], corner[1], 0.5f, 1.0f});
            texcoords.insert(texcoords.end(), {0.0f, 0.0f});
            colors.insert(colors.end(), {shade.r, shade.g, shade.b, shade.a});
        }
    }
    workload.drawData.triPosFloats = positions;
    const std::vector<uint32_t> faceIndices = {0, 1, 2};
    workload.drawData.faceIndices = faceIndices;
    DrawBuffers& buffers = workload.drawBuffers;
    buffers.uploaded[10].defaultBuffer =
        uploadBuffer(faceIndices, RenderBufferFlag::INDEX | RenderBufferFlag::STORAGE);
    buffers.uploaded[10].allocatedSize = faceIndices.size() * 4;
    buffers.uploaded[12].defaultBuffer = uploadBuffer(rdps, RenderBufferFlag::STORAGE);
    buffers.uploaded[13].defaultBuffer = uploadBuffer(renderParams, RenderBufferFlag::STORAGE);
    buffers.uploaded[14].defaultBuffer = uploadBuffer(rdpTiles, RenderBufferFlag::STORAGE);
    buffers.uploaded[19].defaultBuffer = uploadBuffer(positions, RenderBufferFlag::VERTEX);
    buffers.uploaded[20].defaultBuffer = uploadBuffer(texcoords, RenderBufferFlag::VERTEX);
    buffers.uploaded[21].defaultBuffer = uploadBuffer(colors, RenderBufferFlag::VERTEX);
    buffers.workloadPairs[0].defaultBuffer = uploadBuffer(gpuTiles, RenderBufferFlag::STORAGE);
    const std::vector<float> screen(16, 0.0f);
    for (OutputBuffer* output : {&workload.outputBuffers.screenPos, &workload.outputBuffers.screenTc,
                                 &workload.outputBuffers.screenCol, &workload.outputBuffers.testZIndices}) {
        output->buffer = uploadBuffer(screen, RenderBufferFlag::STORAGE | RenderBufferFlag::VERTEX | RenderBufferFlag::INDEX);
        output->allocatedSize = screen.size() * 4;
    }

    FramebufferRenderer::AddFramebufferParams params;
    params.worker = &worker;
    params.entry = &entry;
    params.workload = &workload;
    params.nativeWidth = Width;
    params.targetWidth = Width;
    params.targetHeight = Height;
    params.rasterShaderCache = &cache;
    params.ubershadersOnly = true;

    auto readback = createBuffer(Width * Height * 4, RenderHeapType::READBACK);
    worker.commandList->begin();
    renderer.resetFramebuffers(&worker, false, RenderMultisampling(), 1.0f);
    renderer.addFramebuffer(params);
    renderer.endFramebuffers(&worker, &workload.drawBuffers, &workload.outputBuffers);
    renderer.recordSetup(&worker, {}, nullptr, nullptr);
    renderer.recordFramebuffer(&worker, 0);
    RenderTextureBarrier toCopy{colorTarget.texture.get(), RenderTextureLayout::COPY_SOURCE};
    worker.commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    RenderTextureFootprint footprint{RenderFormat::R8G8B8A8_UNORM, Width, Height, 1, Width, 0};
    worker.commandList->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), footprint),
                                          RenderTextureCopyLocation::Subresource(colorTarget.texture.get()));
    barrierToHost(*worker.commandList, readback.get());
    worker.commandList->end();
    renderer.waitForUploaders();
    worker.execute();
    worker.wait();
    const std::vector<uint8_t> pixels = read<uint8_t>(*readback, Width * Height * 4);

    // What the model says each column holds.
    const Color4 fillFloat = rgba5551ToFloat4(fillColor);
    auto quantised = [](float v) { return float(std::lround(v * 255.0f)) / 255.0f; };
    model::CombinerInputs inputs;
    inputs.texel0 = {quantised(texel.r), quantised(texel.g), quantised(texel.b), quantised(texel.a)};
    inputs.texel1 = inputs.texel0;
    inputs.primitive = {rdp.primColor.x, rdp.primColor.y, rdp.primColor.z, rdp.primColor.w};
    inputs.shade = shade;
    inputs.environment = {rdp.envColor.x, rdp.envColor.y, rdp.envColor.z, rdp.envColor.w};
    std::array<float, 4> expected[2];
    for (uint32_t r = 0; r < 2; ++r) {
        const RenderParams& p = renderParams[r + 1];
        model::CombinerResult combined = model::combine(p.ccL, p.ccH, 0, inputs);
        model::BlenderInputs blenderInputs;
        blenderInputs.combined = combined.combined;
        blenderInputs.finalAlpha = combined.combined.a;
        blenderInputs.shadeAlpha = shade.a;
        blenderInputs.blendColor = {rdp.blendColor.x, rdp.blendColor.y, rdp.blendColor.z, rdp.blendColor.w};
        model::BlendResult blended = model::blend(p.omL, 0, 0, blenderInputs);
        std::optional<model::Coverage> coverage = model::coverage(p.omL, combined.combined.a, 255.0f);
        ASSERT_TRUE(coverage.has_value());
        expected[r] = {blended.color.r, blended.color.g, blended.color.b, coverage->outputAlpha};
    }
    uint32_t mismatches = 0;
    for (uint32_t y = 0; y < Height; ++y) {
        for (uint32_t x = 0; x < Width; ++x) {
            const uint32_t column = x % 8;
            std::array<float, 4> want = column < 6 ? expected[x / 8]
                                                   : std::array<float, 4>{fillFloat.r, fillFloat.g, fillFloat.b, fillFloat.a};
            for (int ch = 0; ch < 4; ++ch) {
                const float got = float(pixels[(y * Width + x) * 4 + ch]) / 255.0f;
                if (std::fabs(got - std::clamp(want[ch], 0.0f, 1.0f)) > 1.5f / 255.0f && ++mismatches <= 10) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << ch << ": GPU " << got << ", model " << want[ch];
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_TRUE(colorTarget.dirty);
}

} // namespace
