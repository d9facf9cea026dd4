// A corpus of render parameters that runs every selector field of the
// combiner through every value in one- and two-cycle mode, copy and fill mode,
// and the blender's modes, and a fixture that draws one pixel per case on the
// machine's Vulkan driver with whatever raster pipeline a test picks per case.
// Every draw reads the same scene: two uniform textures, one RDP record, a
// shade colour and a cleared target.
#pragma once

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "raster_model.h"
#include "render/descriptor_sets.h"
#include "render/raster_shader_uber.h"
#include "render/render_params.h"
#include "vulkan_fixture.h"

namespace zbc::test::raster_corpus {

namespace model = zbc::test::raster;

// Rectangles with both textures in use, smooth shading and upscaling.
inline constexpr uint32_t CorpusFlags = Prism::RenderFlags::Rectangle | Prism::RenderFlags::SmoothShading |
                                        Prism::RenderFlags::UsesTexture0 | Prism::RenderFlags::UsesTexture1 |
                                        Prism::RenderFlags::Upscale;

struct PixelCase {
    std::string name;
    uint32_t ccL = 0;
    uint32_t ccH = 0;
    uint32_t omL = 0;
    uint32_t omH = 0;
    uint32_t flags = CorpusFlags;

    Prism::RenderParams params() const { return {ccL, ccH, omL, omH, flags}; }
};

inline uint32_t combinerWordL(const model::CycleFields& c1, const model::CycleFields& c2) {
    return (c1.colorA << 20) | (c1.colorC << 15) | (c1.alphaA << 12) | (c1.alphaC << 9) | (c2.colorA << 5) | c2.colorC;
}

inline uint32_t combinerWordH(const model::CycleFields& c1, const model::CycleFields& c2) {
    return (c1.colorB << 28) | (c1.colorD << 15) | (c1.alphaB << 12) | (c1.alphaD << 9) | (c2.colorB << 24) | (c2.alphaA << 21) |
           (c2.alphaC << 18) | (c2.colorD << 6) | (c2.alphaB << 3) | c2.alphaD;
}

inline std::vector<PixelCase> corpus() {
    std::vector<PixelCase> cases;
    // Fields: colour A, B, C, D, alpha A, B, C, D, with their value counts.
    const uint32_t limits[8] = {16, 16, 32, 8, 8, 8, 8, 8};
    const model::CycleFields base{3, 5, 4, 1, 3, 5, 4, 1};
    for (uint32_t cycleType : {0u, 1u}) {
        for (int field = 0; field < 8; ++field) {
            for (uint32_t value = 0; value < limits[field]; ++value) {
                model::CycleFields c1 = base;
                model::CycleFields c2{1, 2, 3, 4, 2, 3, 1, 5};
                model::CycleFields& varied = cycleType == 0 ? c2 : (value % 2 == 0 ? c1 : c2);
                uint32_t* fields[8] = {&varied.colorA, &varied.colorB, &varied.colorC, &varied.colorD,
                                       &varied.alphaA, &varied.alphaB, &varied.alphaC, &varied.alphaD};
                *fields[field] = value;
                PixelCase c;
                c.name = (cycleType == 0 ? "one cycle, field " : "two cycles, field ") + std::to_string(field) + " = " +
                         std::to_string(value);
                c.ccL = combinerWordL(c1, c2);
                c.ccH = combinerWordH(c1, c2);
                c.omH = cycleType << 20;
                cases.push_back(c);
            }
        }
    }
    // A first cycle above 1 entering a second cycle whose C is the combined colour.
    const model::CycleFields high{6, 8, 6, 5, 3, 7, 4, 7};
    const model::CycleFields combinedC{4, 8, 0, 7, 0, 7, 4, 7};
    const model::CycleFields combinedA{0, 8, 4, 7, 0, 7, 4, 7};
    cases.push_back({"wrapped with combined C", combinerWordL(high, combinedC), combinerWordH(high, combinedC), 0, 1u << 20});
    cases.push_back({"wrapped with combined A", combinerWordL(high, combinedA), combinerWordH(high, combinedA), 0, 1u << 20});
    // Copy and fill mode.
    cases.push_back({"copy", combinerWordL(base, base), combinerWordH(base, base), 0, 2u << 20});
    cases.push_back({"fill", combinerWordL(base, base), combinerWordH(base, base), 0, 3u << 20});
    // The blender: every P, A, M, B of cycle 1 in one cycle with force blend,
    // and of cycle 2 in two cycles, with a shade combiner.
    const model::CycleFields shade{4, 8, 6, 7, 4, 7, 6, 7};
    for (uint32_t cycleType : {0u, 1u}) {
        for (uint32_t forceBlend : {0u, 1u}) {
            for (uint32_t code = 0; code < 256; code += 7) {
                uint32_t p = code & 3, a = (code >> 2) & 3, m = (code >> 4) & 3, b = (code >> 6) & 3;
                uint32_t blender = cycleType == 0 ? (p << 30) | (a << 26) | (m << 22) | (b << 18)
                                                  : (3u << 30) | (3u << 26) | (2u << 22) | (3u << 18) | (p << 28) | (a << 24) |
                                                        (m << 20) | (b << 16);
                PixelCase c;
                c.name = "blender " + std::to_string(cycleType) + " " + std::to_string(forceBlend) + " " + std::to_string(code);
                c.ccL = combinerWordL(shade, shade);
                c.ccH = combinerWordH(shade, shade);
                c.omL = blender | (forceBlend << 14);
                c.omH = cycleType << 20;
                cases.push_back(c);
            }
        }
    }
    return cases;
}

// The scene every case is drawn in.
struct Scene {
    static constexpr uint32_t FrameCount = 1234;
    static constexpr model::Color Destination{0.2f, 0.4f, 0.6f, 1.0f};
    static constexpr model::Color Texel0{0.8f, 0.2f, 0.4f, 0.6f};
    static constexpr model::Color Texel1{0.1f, 0.9f, 0.3f, 0.7f};
    static constexpr model::Color ShadeColor{0.9f, 0.6f, 0.3f, 0.8f};

    static Prism::RDPParams rdpParams() {
        Prism::RDPParams rdp{};
        rdp.primColor = {0.3f, 0.5f, 0.7f, 0.9f};
        rdp.primLOD = {0.35f, 0.0f};
        rdp.envColor = {0.6f, 0.1f, 0.8f, 0.25f};
        rdp.fogColor = {0.05f, 0.15f, 0.25f, 0.45f};
        rdp.blendColor = {0.7f, 0.7f, 0.2f, 0.0f};
        rdp.keyCenter = {0.11f, 0.22f, 0.33f};
        rdp.keyScale = {0.44f, 0.55f, 0.66f};
        rdp.convertK[4] = 51;
        rdp.convertK[5] = 204;
        return rdp;
    }
};

// Draws case i into pixel (i, 0) of a cases.size() × 1 target with the
// pipeline pipelineFor(i) and the uber shader's layout, and reads back the
// RGBA8 pixels.
class RasterCorpusTest : public zbc::test::VulkanCommandTest {
protected:
    // A constant buffer of 256 bytes starting with the record.
    template <typename T>
    static std::vector<uint8_t> constantBytes(const T& record) {
        std::vector<uint8_t> bytes(256, 0);
        memcpy(bytes.data(), &record, sizeof(record));
        return bytes;
    }

    std::unique_ptr<Prism::RenderTexture> uniformTexture(const model::Color& c) {
        using namespace Prism;
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_2D;
        desc.width = 4;
        desc.height = 4;
        desc.format = RenderFormat::R8G8B8A8_UNORM;
        std::unique_ptr<RenderTexture> texture = device->createTexture(desc);
        std::vector<uint8_t> texels;
        for (int i = 0; i < 16; ++i) {
            texels.insert(texels.end(), {uint8_t(std::lround(c.r * 255)), uint8_t(std::lround(c.g * 255)),
                                         uint8_t(std::lround(c.b * 255)), uint8_t(std::lround(c.a * 255))});
        }
        auto upload = uploadBuffer(texels);
        RenderTexture* t = texture.get();
        submit([&](RenderCommandList& commands) {
            RenderTextureBarrier toCopy{t, RenderTextureLayout::COPY_DEST};
            commands.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
            RenderTextureFootprint footprint{RenderFormat::R8G8B8A8_UNORM, 4, 4, 1, 4, 0};
            commands.copyTextureRegion(RenderTextureCopyLocation::Subresource(t),
                                       RenderTextureCopyLocation::PlacedFootprint(upload.get(), footprint));
            RenderTextureBarrier toRead{t, RenderTextureLayout::SHADER_READ};
            commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
        });
        return texture;
    }

    std::vector<uint8_t> renderCorpus(const std::vector<PixelCase>& cases, const Prism::ShaderLibrary& library,
                                      const Prism::RasterShaderUber& uber,
                                      const std::function<Prism::RenderPipeline*(uint32_t)>& pipelineFor) {
        using namespace Prism;
        const uint32_t count = uint32_t(cases.size());
        SharedRasterSet shared(library.linearSamplers, library.nearestSamplers, device->getCapabilities()->raytracing,
                               device.get());
        TextureArraySet textures(device.get(), 4);
        TextureArraySet tmem(device.get(), 4);
        FramebufferTargetSet target(device.get());

        auto tex0 = uniformTexture(Scene::Texel0);
        auto tex1 = uniformTexture(Scene::Texel1);
        RenderTextureDesc backgroundDesc;
        backgroundDesc.dimension = RenderTextureDimension::TEXTURE_2D;
        backgroundDesc.width = 4;
        backgroundDesc.height = 4;
        backgroundDesc.format = RenderFormat::R32_FLOAT;
        auto background = device->createTexture(backgroundDesc);
        submit([&](RenderCommandList& commands) {
            RenderTextureBarrier toRead{background.get(), RenderTextureLayout::SHADER_READ};
            commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
        });
        textures.descriptorSet->setTexture(textures.textures + 0, tex0.get(), RenderTextureLayout::SHADER_READ);
        textures.descriptorSet->setTexture(textures.textures + 1, tex1.get(), RenderTextureLayout::SHADER_READ);
        target.descriptorSet->setTexture(target.colorTexture, background.get(), RenderTextureLayout::SHADER_READ);
        target.descriptorSet->setTexture(target.depthTexture, background.get(), RenderTextureLayout::SHADER_READ);

        // Records: one instance per case, sharing one RDPParams and two tiles.
        std::vector<RDPParams> rdps(count, Scene::rdpParams());
        RDPTile tile{};
        tile.siz = 2;
        tile.shifts = 1.0f;
        tile.shiftt = 1.0f;
        GPUTile gpu0{};
        gpu0.ulScale = {1.0f, 1.0f};
        gpu0.tcScale = {1.0f, 1.0f};
        gpu0.texelMask = {0xFFFFFFFFu, 0xFFFFFFFFu};
        gpu0.textureDimensions = {4.0f, 4.0f, 1.0f};
        gpu0.flags = 2;
        GPUTile gpu1 = gpu0;
        gpu1.textureIndex = 1;
        std::vector<RDPTile> rdpTiles = {tile, tile};
        std::vector<GPUTile> gpuTiles = {gpu0, gpu1};
        std::vector<RenderParams> params(count);
        std::vector<RenderIndices> indices(count);
        for (uint32_t i = 0; i < count; ++i) {
            params[i] = cases[i].params();
            indices[i].instanceIndex = i;
            indices[i].rdpTileIndex = 0;
            indices[i].rdpTileCount = 2;
        }
        // The noise hashes the instance index with the pixel position, which is 0 on row 0.
        const FrameParams frame{Scene::FrameCount, 0, 1.0f};
        const float framebufferParams[5] = {float(count), 1.0f, 1.0f, 1.0f, 0.0f};
        auto frameBuffer = uploadBuffer(constantBytes(frame), RenderBufferFlag::CONSTANT);
        auto rdpBuffer = uploadBuffer(rdps, RenderBufferFlag::STORAGE);
        auto rdpTileBuffer = uploadBuffer(rdpTiles, RenderBufferFlag::STORAGE);
        auto gpuTileBuffer = uploadBuffer(gpuTiles, RenderBufferFlag::STORAGE);
        auto indicesBuffer = uploadBuffer(indices, RenderBufferFlag::STORAGE);
        auto paramsBuffer = uploadBuffer(params, RenderBufferFlag::STORAGE);
        auto framebufferBuffer = uploadBuffer(constantBytes(framebufferParams), RenderBufferFlag::CONSTANT);
        shared.descriptorSet->setBuffer(shared.frameParams, frameBuffer.get(), 256);
        RenderBufferStructuredView rdpView{128, 0}, tileView{64, 0}, gpuView{52, 0}, twenty{20, 0};
        shared.descriptorSet->setBuffer(shared.rdpParams, rdpBuffer.get(), 0, &rdpView);
        shared.descriptorSet->setBuffer(shared.rdpTiles, rdpTileBuffer.get(), 0, &tileView);
        shared.descriptorSet->setBuffer(shared.gpuTiles, gpuTileBuffer.get(), 0, &gpuView);
        shared.descriptorSet->setBuffer(shared.renderIndices, indicesBuffer.get(), 0, &twenty);
        shared.descriptorSet->setBuffer(shared.renderParams, paramsBuffer.get(), 0, &twenty);
        target.descriptorSet->setBuffer(target.framebufferParams, framebufferBuffer.get(), 256);

        // Draw i covers pixel (i, 0): a rectangle in clip space.
        std::vector<float> positions;
        for (uint32_t i = 0; i < count; ++i) {
            float x0 = float(i) / float(count) * 2.0f - 1.0f;
            float x1 = float(i + 1) / float(count) * 2.0f - 1.0f;
            const float corners[6][2] = {{x0, 1}, {x1, 1}, {x0, -1}, {x1, 1}, {x1, -1}, {x0, -1}};
            for (const auto& c : corners) {
                positions.insert(positions.end(), {c[0], c[1], 0.5f, 1.0f});
            }
        }
        std::vector<float> texcoords(size_t(count) * 6 * 2, 0.0f);
        std::vector<float> colors;
        for (uint32_t v = 0; v < count * 6; ++v) {
            colors.insert(colors.end(), {Scene::ShadeColor.r, Scene::ShadeColor.g, Scene::ShadeColor.b, Scene::ShadeColor.a});
        }
        auto positionBuffer = uploadBuffer(positions, RenderBufferFlag::VERTEX);
        auto texcoordBuffer = uploadBuffer(texcoords, RenderBufferFlag::VERTEX);
        auto colorBuffer = uploadBuffer(colors, RenderBufferFlag::VERTEX);

        RenderTextureDesc colorDesc;
        colorDesc.dimension = RenderTextureDimension::TEXTURE_2D;
        colorDesc.width = count;
        colorDesc.height = 1;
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
        auto framebuffer = device->createFramebuffer(framebufferDesc);
        auto readback = createBuffer(uint64_t(count) * 4, RenderHeapType::READBACK);
        submit([&](RenderCommandList& commands) {
            RenderTextureBarrier toTargets[] = {{colorTexture.get(), RenderTextureLayout::COLOR_WRITE},
                                                {depthTexture.get(), RenderTextureLayout::DEPTH_WRITE}};
            commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toTargets, 2);
            commands.setFramebuffer(framebuffer.get());
            RenderViewport viewport{0, 0, float(count), 1, 0, 1};
            commands.setViewports(&viewport, 1);
            RenderRect scissor{0, 0, int32_t(count), 1};
            commands.setScissors(&scissor, 1);
            const model::Color& destination = Scene::Destination;
            commands.clearColor(0, {destination.r, destination.g, destination.b, destination.a});
            commands.clearDepth(true, 1.0f);
            commands.setGraphicsPipelineLayout(uber.pipelineLayout.get());
            commands.setGraphicsDescriptorSet(shared.descriptorSet.get(), 0);
            commands.setGraphicsDescriptorSet(textures.descriptorSet.get(), 1);
            commands.setGraphicsDescriptorSet(tmem.descriptorSet.get(), 2);
            commands.setGraphicsDescriptorSet(target.descriptorSet.get(), 3);
            const RenderVertexBufferView views[] = {{{positionBuffer.get(), 0}, uint32_t(positions.size() * 4)},
                                                    {{texcoordBuffer.get(), 0}, uint32_t(texcoords.size() * 4)},
                                                    {{colorBuffer.get(), 0}, uint32_t(colors.size() * 4)}};
            commands.setVertexBuffers(0, views, 3);
            for (uint32_t i = 0; i < count; ++i) {
                commands.setPipeline(pipelineFor(i));
                const RasterParams push{i, {0.0f, 0.0f}};
                commands.setGraphicsPushConstants(0, &push);
                commands.drawInstanced(6, 1, i * 6, 0);
            }
            RenderTextureBarrier toCopy{colorTexture.get(), RenderTextureLayout::COPY_SOURCE};
            commands.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
            RenderTextureFootprint footprint{RenderFormat::R8G8B8A8_UNORM, count, 1, 1, count, 0};
            commands.copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), footprint),
                                       RenderTextureCopyLocation::Subresource(colorTexture.get()));
            barrierToHost(commands, readback.get());
        });
        return read<uint8_t>(*readback, size_t(count) * 4);
    }
};

} // namespace zbc::test::raster_corpus
