// The renderer's only way to the GPU: abstract device classes. Every create
// operation returns an owning pointer; objects keep a plain pointer to their
// device and the device to the interface, so children must be destroyed before
// their device and the device before the interface.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rhi/render_types.h"

namespace Prism {

class RenderDevice;
struct RenderFramebufferDesc;

// Descriptor sets, pipeline layouts, command queues and framebuffers get their
// operations with the command and pipeline layer.
class RenderDescriptorSet {
public:
    virtual ~RenderDescriptorSet() = default;
};

class RenderPipelineLayout {
public:
    virtual ~RenderPipelineLayout() = default;
};

class RenderCommandQueue {
public:
    virtual ~RenderCommandQueue() = default;
};

class RenderFramebuffer {
public:
    virtual ~RenderFramebuffer() = default;
};

class RenderBufferFormattedView {
public:
    virtual ~RenderBufferFormattedView() = default;
};

class RenderBuffer {
public:
    virtual ~RenderBuffer() = default;
    // Both arguments are accepted for other back ends; the whole buffer is mapped.
    virtual void* map(uint32_t subresource = 0, const void* readRange = nullptr) = 0;
    virtual void unmap(uint32_t subresource = 0, const void* writtenRange = nullptr) = 0;
    virtual std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) = 0;
    virtual void setName(const std::string& name) = 0;
};

class RenderTextureView {
public:
    virtual ~RenderTextureView() = default;
};

class RenderTexture {
public:
    virtual ~RenderTexture() = default;
    virtual std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) = 0;
    virtual void setName(const std::string& name) = 0;
};

class RenderShader {
public:
    virtual ~RenderShader() = default;
};

class RenderSampler {
public:
    virtual ~RenderSampler() = default;
};

class RenderAccelerationStructure {
public:
    virtual ~RenderAccelerationStructure() = default;
};

class RenderPipeline {
public:
    virtual ~RenderPipeline() = default;
    // The program index of a named program; only ray tracing pipelines have programs.
    virtual uint32_t getProgram(const std::string& name) const = 0;
};

class RenderPool {
public:
    virtual ~RenderPool() = default;
    virtual std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) = 0;
    virtual std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) = 0;
};

class RenderCommandFence {
public:
    virtual ~RenderCommandFence() = default;
};

class RenderCommandSemaphore {
public:
    virtual ~RenderCommandSemaphore() = default;
};

struct RenderBottomLevelASMesh {
    RenderBufferReference indexBuffer;
    RenderBufferReference vertexBuffer;
    RenderFormat indexFormat = RenderFormat::UNKNOWN;
    RenderFormat vertexFormat = RenderFormat::UNKNOWN;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    uint32_t vertexStride = 0;
    bool isOpaque = false;
};

struct RenderTopLevelASInstance {
    RenderBufferReference bottomLevelAS;
    uint32_t instanceID = 0;
    uint8_t instanceMask = 0;
    uint32_t instanceContributionToHitGroupIndex = 0;
    // Copied into the Vulkan instance flags; 1 turns triangle-facing culling off.
    uint8_t flags = 0;
    float transform[3][4] = {};
};

struct RenderBottomLevelASBuildInfo {
    uint32_t meshCount = 0;
    uint32_t primitiveCount = 0;
    bool preferFastBuild = false;
    bool preferFastTrace = false;
    uint64_t scratchSize = 0;
    uint64_t accelerationStructureSize = 0;
    // Vulkan geometry records, ready for a build.
    std::vector<uint8_t> buildData;
};

struct RenderTopLevelASBuildInfo {
    // 64-byte Vulkan instance records.
    std::vector<uint8_t> instancesBufferData;
    uint32_t instanceCount = 0;
    bool preferFastBuild = false;
    bool preferFastTrace = false;
    uint64_t scratchSize = 0;
    uint64_t accelerationStructureSize = 0;
};

struct RenderShaderBindingGroups {
    std::vector<uint32_t> rayGen;
    std::vector<uint32_t> miss;
    std::vector<uint32_t> hitGroup;
    std::vector<uint32_t> callable;
};

struct RenderShaderBindingGroupInfo {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t stride = 0;
    uint32_t startIndex = 0;
};

struct RenderShaderBindingGroupsInfo {
    RenderShaderBindingGroupInfo rayGen;
    RenderShaderBindingGroupInfo miss;
    RenderShaderBindingGroupInfo hitGroup;
    RenderShaderBindingGroupInfo callable;
};

struct RenderShaderBindingTableInfo {
    std::vector<uint8_t> tableBufferData;
    RenderShaderBindingGroupsInfo groups;
};

class RenderDevice {
public:
    virtual ~RenderDevice() = default;
    virtual std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) = 0;
    virtual std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName, RenderShaderFormat format) = 0;
    virtual std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) = 0;
    virtual std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) = 0;
    virtual std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) = 0;
    virtual std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc, const RenderPipeline* previousPipeline) = 0;
    virtual std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) = 0;
    virtual std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) = 0;
    virtual std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) = 0;
    virtual std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(const RenderAccelerationStructureDesc& desc) = 0;
    virtual std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) = 0;
    virtual std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) = 0;
    virtual std::unique_ptr<RenderCommandFence> createCommandFence() = 0;
    virtual std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() = 0;
    virtual std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc) = 0;
    virtual void fillBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh* meshes, uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) = 0;
    virtual void fillTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances, uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) = 0;
    virtual void fillShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups, const RenderPipeline* pipeline) = 0;
    virtual const RenderDeviceCapabilities* getCapabilities() const = 0;
    virtual const RenderDeviceDescription* getDescription() const = 0;
    // Bit n set: 2^n samples are supported.
    virtual uint32_t getSupportedSampleCounts(RenderFormat format) const = 0;
};

class RenderInterface {
public:
    virtual ~RenderInterface() = default;
    // Null when the device could not be created.
    virtual std::unique_ptr<RenderDevice> createDevice() = 0;
    virtual const RenderInterfaceCapabilities* getCapabilities() const = 0;
};

// Null when the Vulkan instance could not be created. window may be null.
std::unique_ptr<RenderInterface> createVulkanInterface(RenderWindow window);

} // namespace Prism
