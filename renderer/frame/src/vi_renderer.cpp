#include "frame/vi_renderer.h"

#include <cmath>

#include "render/descriptor_sets.h"
#include "render/shader_library.h"

namespace Prism {

namespace {

constexpr uint32_t TextureBinding = 1;
constexpr uint32_t SamplerBinding = 2;

} // namespace

VIRenderer::VIRenderer() = default;

VIRenderer::~VIRenderer() { descriptorSet.reset(); }

VIViewport VIRenderer::computeViewportAndScissor(uint32_t swapChainWidth, uint32_t swapChainHeight, const VI& vi,
                                                 const std::array<float, 4>& scale, uint32_t divisor) {
    const float sx = scale[0] / float(divisor);
    const float sy = scale[1] / float(divisor);
    const float windowWidth = float(swapChainWidth);
    const float windowHeight = float(swapChainHeight);
    const float referenceWidth = 640.0f * sx;
    const float referenceHeight = 480.0f * sy;
    const VISize output = vi.outputSize();

    VIViewport result;
    result.textureSize[0] = float(output.width) * sx;
    result.textureSize[1] = float(output.height) * sy;

    // A window wider than the picture gets bars left and right, a taller one above and below.
    const float k = windowWidth / windowHeight > referenceWidth / referenceHeight ? windowHeight / referenceHeight
                                                                                  : windowWidth / referenceWidth;
    const auto mapX = [&](float x) { return (x * sx - referenceWidth / 2.0f) * k + windowWidth / 2.0f; };
    const auto mapY = [&](float y) { return (y * sy - referenceHeight / 2.0f) * k + windowHeight / 2.0f; };

    const VIRectangle v = VI::viewportRectangle();
    const float left = mapX(v.x);
    const float top = mapY(v.y);
    result.viewport = RenderViewport{left, top, mapX(v.x + v.width) - left, mapY(v.y + v.height) - top, 0.0f, 1.0f};

    const VIRectangle s = VI::scissorRectangle();
    result.scissor = RenderRect{int32_t(lroundf(mapX(s.x))), int32_t(lroundf(mapY(s.y))),
                                int32_t(lroundf(mapX(s.x + s.width))), int32_t(lroundf(mapY(s.y + s.height)))};
    return result;
}

void VIRenderer::render(const VIRenderParams& params) {
    const ShaderLibrary& library = *params.shaderLibrary;
    const LibraryPipeline* pipeline = nullptr;
    const RenderSampler* sampler = nullptr;
    switch (params.filtering) {
    case 0:
        pipeline = &library.videoInterfaceNearest;
        sampler = library.nearestSamplers.borderBorder.get();
        break;
    case 1:
        pipeline = &library.videoInterfaceLinear;
        sampler = library.linearSamplers.borderBorder.get();
        break;
    default:
        pipeline = &library.videoInterfacePixelScaling;
        sampler = library.linearSamplers.borderBorder.get();
        break;
    }

    // The sampler is immutable in the set, so a change of filter needs a new set.
    if (descriptorSet == nullptr || descriptorSetSampler != sampler) {
        auto set = std::make_unique<DescriptorSetDefinition>();
        set->addRange(RenderDescriptorRangeType::TEXTURE, 1, TextureBinding);
        set->addImmutableSampler(SamplerBinding, sampler);
        set->finish(params.device);
        descriptorSet = std::move(set);
        descriptorSetSampler = sampler;
    }
    descriptorSet->descriptorSet->setTexture(descriptorSet->rangeFirstIndices[0], params.texture,
                                             RenderTextureLayout::SHADER_READ);

    const VIViewport fitted = computeViewportAndScissor(params.swapChain->getWidth(), params.swapChain->getHeight(),
                                                        params.vi, params.resolutionScale, params.downsampleMultiplier);
    VideoInterfaceCB constants;
    constants.videoResolution[0] = fitted.textureSize[0];
    constants.videoResolution[1] = fitted.textureSize[1];
    constants.textureResolution[0] = float(params.textureWidth);
    constants.textureResolution[1] = float(params.textureHeight);
    constants.gamma = params.vi.gamma();

    RenderCommandList* list = params.commandList;
    list->setViewports(&fitted.viewport, 1);
    list->setScissors(&fitted.scissor, 1);
    list->setPipeline(pipeline->pipeline.get());
    list->setGraphicsPipelineLayout(pipeline->pipelineLayout.get());
    list->setGraphicsDescriptorSet(descriptorSet->descriptorSet.get(), 0);
    list->setGraphicsPushConstants(0, &constants);
    list->setVertexBuffers(0, nullptr, 0);
    list->drawInstanced(3, 1, 0, 0);
}

} // namespace Prism
