// Descriptor sets shared by the raster shaders, the framebuffer renderer and
// the shader library. Binding numbers, kinds and counts are a GPU interface:
// they are the ones the embedded programs declare. Set writers address a
// descriptor by its flat index (the sum of the counts of the ranges before
// it), which is what the add operations return.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/shader_library.h"
#include "rhi/render_interface.h"

namespace Prism {

class DescriptorSetDefinition {
public:
    DescriptorSetDefinition() = default;
    virtual ~DescriptorSetDefinition();

    DescriptorSetDefinition(const DescriptorSetDefinition&) = delete;
    DescriptorSetDefinition& operator=(const DescriptorSetDefinition&) = delete;

    // Returns the first descriptor index of the new range.
    uint32_t addRange(RenderDescriptorRangeType type, uint32_t count, uint32_t binding);
    uint32_t addImmutableSampler(uint32_t binding, const RenderSampler* sampler);
    // Fills the description; with a device also creates the set, replacing the
    // previous one. lastRangeIsBoundless applies to the last range added.
    void finish(RenderDevice* device, bool lastRangeIsBoundless = false, uint32_t boundlessRangeSize = 0);

    // One-element arrays, so that the range pointers stay valid as long as the definition.
    std::vector<std::unique_ptr<std::array<const RenderSampler*, 1>>> samplerPointers;
    std::vector<RenderDescriptorRange> descriptorRanges;
    RenderDescriptorSetDesc descriptorSetDesc;
    uint32_t descriptorIndex = 0;
    std::unique_ptr<RenderDescriptorSet> descriptorSet;
    std::vector<uint32_t> rangeFirstIndices;
};

// Set 0 of the raster layout.
class SharedRasterSet : public DescriptorSetDefinition {
public:
    // The immutable samplers are the library's linear and nearest sets, without borderBorder.
    SharedRasterSet(const SamplerSet& linearSamplers, const SamplerSet& nearestSamplers, bool raytracingSupported,
                    RenderDevice* device);

    uint32_t frameParams = 0;
    uint32_t rdpParams = 0;
    uint32_t rdpTiles = 0;
    uint32_t gpuTiles = 0;
    uint32_t renderIndices = 0;
    uint32_t renderParams = 0;
    uint32_t linearWrapWrap = 0;
    uint32_t nearestClampClamp = 0;
    uint32_t raytracingParams = 0;
    // 0 when the device has no ray tracing and the binding is absent.
    uint32_t accelerationStructure = 0;
    uint32_t byteAddressBuffers = 0;
    uint32_t structuredBuffers = 0;
    uint32_t formattedBuffers = 0;
    uint32_t readWriteTextures = 0;
    uint32_t texture67 = 0;
};

// Sets 1 and 2 of the raster layout: the texture cache's textures by index.
class TextureArraySet : public DescriptorSetDefinition {
public:
    // The most textures the raster programs declare.
    static constexpr uint32_t MaxTextureCount = 8192;
    // Indices kept free of cached textures for a frame's framebuffer textures.
    static constexpr uint32_t FramebufferTextureReserve = 256;

    // capacity 0 describes the range without a size, as pipeline layouts need.
    TextureArraySet(RenderDevice* device, uint32_t capacity);

    // The capacity a set is built with for count textures: half again as many
    // and three more, never above what the layout declares nor what the device
    // can bind (deviceLimit 0: no limit known).
    static uint32_t capacityFor(uint32_t count, uint32_t deviceLimit);
    // The largest capacity a set can have on the device.
    static uint32_t capacityLimit(uint32_t deviceLimit);
    // Indices the texture cache may take: the rest of the largest capacity is
    // kept for the framebuffer textures a frame adds after the cache's.
    static uint32_t cacheIndexLimit(uint32_t deviceLimit);

    uint32_t capacity = 0;
    uint32_t textures = 0;
};

// Set 3 of the raster layout.
class FramebufferTargetSet : public DescriptorSetDefinition {
public:
    explicit FramebufferTargetSet(RenderDevice* device);

    uint32_t framebufferParams = 0;
    uint32_t colorTexture = 0;
    uint32_t depthTexture = 0;
};

// Set 0 of the vertex-test-Z compute pass.
class VertexTestZSet : public DescriptorSetDefinition {
public:
    explicit VertexTestZSet(RenderDevice* device);

    uint32_t screenPos = 0;
    uint32_t srcFaceIndices = 0;
    uint32_t dstFaceIndices = 0;
};

// The push-constant range of the raster layout.
constexpr uint32_t RasterPushConstantSize = 12;

} // namespace Prism
