// The GPU image that stands for one console framebuffer or depth buffer, at
// the current resolution scale, with the views, framebuffers, auxiliary
// textures and descriptor sets that the passes drawing into it or reading from
// it need. Targets only grow; a rebuild discards their content.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "render/descriptor_sets.h"
#include "render/framebuffer_change.h"
#include "render/render_worker.h"
#include "render/shader_library.h"
#include "rhi/render_interface.h"

namespace Prism {

enum class RenderTargetUsage : uint32_t {
    Color = 1,
    Depth = 2,
};

struct RenderTargetKey {
    uint32_t address = 0;
    uint32_t width = 0;
    uint32_t siz = 0;
    // A RenderTargetUsage; 0 means none.
    uint32_t usage = 0;

    RenderTargetKey() = default;
    RenderTargetKey(uint32_t address, uint32_t width, uint32_t siz, RenderTargetUsage usage)
        : address(address), width(width), siz(siz), usage(uint32_t(usage)) {}

    bool operator==(const RenderTargetKey&) const = default;
    // XXH3-64 of the key's 16 bytes.
    uint64_t hash() const;
    bool isNull() const { return width == 0 || usage == 0; }
};
static_assert(sizeof(RenderTargetKey) == 16);

// Push constants of the resolve pass.
struct TextureCopyCB {
    float uvScroll[2] = {};
    float uvScale[2] = {};
};

// Push constants of the downsample pass.
struct BoxFilterCB {
    int32_t Resolution[2] = {};
    int32_t ResolutionScale[2] = {};
    int32_t Misalignment[2] = {};
};

// Push constants of the colour/depth conversions.
struct RenderTargetCopyCB {
    uint32_t usesHDR = 0;
};

// Push constants of the change-drawing passes.
struct FbChangesDrawCommonCB {
    uint32_t Resolution[2] = {};
};

class RenderTarget {
public:
    static constexpr uint32_t MaxScaledSize = 16384;

    RenderTarget(uint32_t address, uint32_t usage, const RenderMultisampling& multisampling, bool usesHDR);
    ~RenderTarget();

    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    void releaseTextures();
    bool isEmpty() const { return texture == nullptr; }
    void setupColor(RenderWorker* worker, uint32_t width, uint32_t height);
    void setupDepth(RenderWorker* worker, uint32_t width, uint32_t height);
    // Grows the target to cover the size; false when it already does.
    bool resize(RenderWorker* worker, uint32_t width, uint32_t height);
    void setupDummy(RenderWorker* worker);
    void setupColorFramebuffer(RenderWorker* worker);
    void setupDepthFramebuffer(RenderWorker* worker);
    void ensureColorFramebuffer(RenderWorker* worker);
    void ensureResolvedFramebuffer(RenderWorker* worker);
    void ensureDepthFramebuffer(RenderWorker* worker);
    RenderTexture* getResolvedTexture() const;
    RenderTextureView* getResolvedTextureView() const;
    bool hasResolvedTexture() const { return resolvedTexture != nullptr; }
    // The device memory of its texture (all its samples) and of its
    // resolved copy, in bytes.
    uint64_t textureBytes() const;
    void markDirty() { dirty = true; }
    void clearColor(RenderWorker* worker);
    void clearDepth(RenderWorker* worker);
    void resolveTarget(RenderWorker* worker, const ShaderLibrary* shaderLibrary);
    void resolveFromTarget(RenderWorker* worker, RenderTarget* source, const ShaderLibrary* shaderLibrary);
    void downsampleTarget(RenderWorker* worker, const ShaderLibrary* shaderLibrary);
    void copyFromTarget(RenderWorker* worker, RenderTarget* source, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                        const ShaderLibrary* shaderLibrary);
    // Draws the changed pixels of a change record covering width x height
    // console pixels from console row `row` on.
    void copyFromChanges(RenderWorker* worker, const FramebufferChange& changes, uint32_t width, uint32_t height, uint32_t row,
                         const ShaderLibrary* shaderLibrary);
    void drawResolve(RenderWorker* worker, DescriptorSetDefinition* sourceSet, uint32_t x, uint32_t y, uint32_t width,
                     uint32_t height, const ShaderLibrary* shaderLibrary);

    static void computeScaledSize(uint32_t width, uint32_t height, const std::array<float, 4>& resolutionScale,
                                  uint32_t& scaledWidth, uint32_t& scaledHeight, uint32_t& misalignX);
    static std::array<float, 4> fixResolutionScale(uint32_t width, std::array<float, 4>& resolutionScale);
    static RenderFormat colorBufferFormat(bool usesHDR) {
        return usesHDR ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM;
    }
    static RenderFormat depthBufferFormat() { return RenderFormat::D32_FLOAT; }

    std::unique_ptr<RenderTexture> texture;
    std::unique_ptr<RenderTexture> resolvedTexture;
    std::unique_ptr<RenderTextureView> textureView;
    std::unique_ptr<RenderTextureView> resolvedTextureView;
    std::unique_ptr<RenderTexture> downsampledTexture;
    uint32_t downsampledMultiplier = 0;
    std::unique_ptr<RenderTexture> dummyTexture;
    std::unique_ptr<RenderFramebuffer> framebuffer;
    std::unique_ptr<RenderFramebuffer> resolvedFramebuffer;
    RenderMultisampling multisampling;
    RenderFormat format = RenderFormat::UNKNOWN;
    std::unique_ptr<DescriptorSetDefinition> copySourceSet;
    std::unique_ptr<DescriptorSetDefinition> tileCopySourceSet;
    std::unique_ptr<DescriptorSetDefinition> resolveSourceSet;
    std::unique_ptr<DescriptorSetDefinition> downsampleSet;
    std::unique_ptr<DescriptorSetDefinition> readbackSourceSet;
    uint32_t address = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t textureRevision = 0;
    uint32_t usage = 0;
    std::array<float, 4> resolutionScale = {1.0f, 1.0f, 0.0f, 0.0f};
    uint32_t downsampleMultiplier = 1;
    uint32_t misalignX = 0;
    uint32_t invMisalignX = 0;
    bool dirty = false;
    bool usesHDR = false;

private:
    std::unique_ptr<RenderTexture> createTexture(RenderWorker* worker, uint32_t w, uint32_t h, const RenderMultisampling& samples,
                                                 RenderFormat textureFormat, uint32_t flags);
    std::unique_ptr<RenderTextureView> createView(RenderTexture* viewed);
    void buildSourceSet(RenderWorker* worker, std::unique_ptr<DescriptorSetDefinition>& set);
};

} // namespace Prism
