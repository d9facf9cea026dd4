// Draws the picture a VI register set shows onto the swap chain: the console's
// 640 × 480 picture area fitted into the window with its aspect kept, the
// framebuffer's pixels scaled into it and the VI's gamma applied.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "frame/vi.h"
#include "rhi/render_interface.h"

namespace Prism {

class DescriptorSetDefinition;
class ShaderLibrary;

// Push constants of the video-interface programs.
struct VideoInterfaceCB {
    float videoResolution[2] = {};
    float textureResolution[2] = {};
    float gamma = 1.0f;
};
static_assert(sizeof(VideoInterfaceCB) == 20);

struct VIRenderParams {
    RenderDevice* device = nullptr;
    RenderCommandList* commandList = nullptr;
    const RenderTexture* texture = nullptr;
    const RenderSwapChain* swapChain = nullptr;
    const ShaderLibrary* shaderLibrary = nullptr;
    std::array<float, 4> resolutionScale = {1.0f, 1.0f, 0.0f, 0.0f};
    uint32_t downsampleMultiplier = 1;
    // Already divided by the downsample multiplier.
    uint32_t textureWidth = 0;
    uint32_t textureHeight = 0;
    // A Filtering value: 0 nearest, 1 linear, 2 pixel scaling.
    uint32_t filtering = 0;
    VI vi;
};

struct VIViewport {
    RenderViewport viewport;
    RenderRect scissor;
    // The picture's size in texels of the source texture.
    float textureSize[2] = {};
};

class VIRenderer {
public:
    VIRenderer();
    ~VIRenderer();
    VIRenderer(const VIRenderer&) = delete;
    VIRenderer& operator=(const VIRenderer&) = delete;

    // S is the swap chain's size in pixels; scale the resolution scale and
    // divisor the downsample multiplier the texture was made with.
    static VIViewport computeViewportAndScissor(uint32_t swapChainWidth, uint32_t swapChainHeight, const VI& vi,
                                                const std::array<float, 4>& scale, uint32_t divisor);
    // Records the draw into the framebuffer already set on the command list;
    // the texture is in the shader-read layout.
    void render(const VIRenderParams& params);

    std::unique_ptr<DescriptorSetDefinition> descriptorSet;
    const RenderSampler* descriptorSetSampler = nullptr;
};

} // namespace Prism
