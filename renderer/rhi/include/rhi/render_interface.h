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
class RenderBufferFormattedView;
class RenderTextureView;
class RenderCommandFence;
class RenderCommandSemaphore;
class RenderPipeline;
class RenderFramebuffer;
struct RenderShaderBindingGroupsInfo;
struct RenderBottomLevelASBuildInfo;
struct RenderTopLevelASBuildInfo;

// Every descriptor of a set is addressed by one flat index, counted across the
// set's ranges in description order. A null resource leaves the descriptor as
// it is. A set must not be written while GPU work that uses it is in flight.
class RenderDescriptorSet {
public:
    virtual ~RenderDescriptorSet() = default;
    // bufferSize 0 binds the rest of the buffer from the view's first element.
    virtual void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize = 0,
                           const RenderBufferStructuredView* bufferStructuredView = nullptr,
                           const RenderBufferFormattedView* bufferFormattedView = nullptr) = 0;
    // textureLayout is the layout the texture is in when the shader reads it; a
    // null view binds the texture's default view.
    virtual void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                            const RenderTextureView* textureView = nullptr) = 0;
    virtual void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) = 0;
    virtual void setAccelerationStructure(uint32_t descriptorIndex, const RenderAccelerationStructure* accelerationStructure) = 0;
};

class RenderPipelineLayout {
public:
    virtual ~RenderPipelineLayout() = default;
};

class RenderFramebuffer {
public:
    virtual ~RenderFramebuffer() = default;
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
};

// Records GPU work. Resources remember the stages (and textures the layout) of
// their last barrier, so a barrier names only the new state. Render passes
// never appear here: the first draw or clear opens one for the current
// framebuffer, and anything that may not run inside one closes it.
class RenderCommandList {
public:
    virtual ~RenderCommandList() = default;
    // Discards whatever was recorded before.
    virtual void begin() = 0;
    virtual void end() = 0;
    // stages: RenderBarrierStage bits of the work that uses the resources next.
    virtual void barriers(uint32_t stages, const RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                          const RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) = 0;
    virtual void dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) = 0;
    virtual void traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                           const RenderShaderBindingGroupsInfo& shaderBindingGroupsInfo) = 0;
    virtual void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                               uint32_t startInstanceLocation) = 0;
    virtual void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                                      int32_t baseVertexLocation, uint32_t startInstanceLocation) = 0;
    virtual void setPipeline(const RenderPipeline* pipeline) = 0;
    virtual void setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) = 0;
    virtual void setComputePushConstants(uint32_t rangeIndex, const void* data) = 0;
    virtual void setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) = 0;
    virtual void setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) = 0;
    virtual void setGraphicsPushConstants(uint32_t rangeIndex, const void* data) = 0;
    virtual void setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) = 0;
    virtual void setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) = 0;
    virtual void setRaytracingPushConstants(uint32_t rangeIndex, const void* data) = 0;
    virtual void setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) = 0;
    virtual void setIndexBuffer(const RenderIndexBufferView* view) = 0;
    virtual void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount) = 0;
    virtual void setViewports(const RenderViewport* viewports, uint32_t count) = 0;
    virtual void setScissors(const RenderRect* scissorRects, uint32_t count) = 0;
    virtual void setFramebuffer(const RenderFramebuffer* framebuffer) = 0;
    // No rectangles: the whole framebuffer.
    virtual void clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects = nullptr,
                            uint32_t clearRectsCount = 0) = 0;
    virtual void clearDepth(bool clearDepth, float depthValue, const RenderRect* clearRects = nullptr, uint32_t clearRectsCount = 0) = 0;
    virtual void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) = 0;
    // Into a texture from a placed footprint, or texture to texture; srcBox may be null.
    virtual void copyTextureRegion(const RenderTextureCopyLocation& dstLocation, const RenderTextureCopyLocation& srcLocation,
                                   uint32_t dstX = 0, uint32_t dstY = 0, uint32_t dstZ = 0, const RenderBox* srcBox = nullptr) = 0;
    virtual void copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) = 0;
    virtual void copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) = 0;
    virtual void resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) = 0;
    virtual void resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY, const RenderTexture* srcTexture,
                                      const RenderRect* srcRect = nullptr) = 0;
    virtual void buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure, RenderBufferReference scratchBuffer,
                                    const RenderBottomLevelASBuildInfo& buildInfo) = 0;
    virtual void buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure, RenderBufferReference scratchBuffer,
                                 RenderBufferReference instancesBuffer, const RenderTopLevelASBuildInfo& buildInfo) = 0;
};

class RenderTexture;

// The window's chain of presentable textures. Its operations must not run
// concurrently with each other; presents share the queue's submission lock.
class RenderSwapChain {
public:
    virtual ~RenderSwapChain() = default;
    virtual bool present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount) = 0;
    // Waits (at most 100 ms) for the present before the last one to be shown.
    virtual void wait() = 0;
    // Rebuilds the chain at the window's current size. False for a window of
    // no area (the old chain stays), for a size the device's memory has no
    // room for (the old chain stays, and the window is asked back to its
    // size) and on any other failure (no chain is left).
    virtual bool resize() = 0;
    virtual bool needsResize() const = 0;
    // Takes effect at the next resize.
    virtual void setVsyncEnabled(bool vsyncEnabled) = 0;
    virtual bool isVsyncEnabled() const = 0;
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
    virtual RenderTexture* getTexture(uint32_t textureIndex) = 0;
    virtual uint32_t getTextureCount() const = 0;
    virtual bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) = 0;
    virtual RenderWindow getWindow() const = 0;
    virtual bool isEmpty() const = 0;
    // In Hz; 0 when the display timing cannot be read.
    virtual uint32_t getRefreshRate() const = 0;
    // True once the window system said the surface is gone (the window was
    // destroyed under the program, before or after the chain was set up): no
    // chain can be built for it again, and the chain reports itself empty
    // from then on. The owner tells the user; the chain has said nothing.
    virtual bool isSurfaceLost() const { return false; }
    // False when the chain could not be set up for its window (no surface,
    // no presenting queue, no format or compositing the surface takes): no
    // chain is ever built for it, so nothing would ever be shown.
    virtual bool isSetUp() const { return true; }
    // What a window of a new size would make the renderer add to its device
    // memory beside the chain's images (its window-sized targets, less those
    // it drops then), in bytes: counted when the chain judges a new size
    // against the room the device has. Nothing is counted without it.
    virtual void setSizeGrowth(uint64_t (*)(void* context, uint32_t width, uint32_t height), void*) {}
};

class RenderCommandQueue {
public:
    virtual ~RenderCommandQueue() = default;
    virtual std::unique_ptr<RenderCommandList> createCommandList(RenderCommandListType type) = 0;
    // Always returns a swap chain; one that could not be set up reports isEmpty().
    virtual std::unique_ptr<RenderSwapChain> createSwapChain(RenderWindow window, uint32_t textureCount, RenderFormat format) = 0;
    // One submission; signalFence may be null.
    virtual void executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                                     RenderCommandSemaphore* const* waitSemaphores = nullptr, uint32_t waitSemaphoreCount = 0,
                                     RenderCommandSemaphore* const* signalSemaphores = nullptr, uint32_t signalSemaphoreCount = 0,
                                     RenderCommandFence* signalFence = nullptr) = 0;
    // Waits without a time limit, then resets the fence for the next submission.
    virtual void waitForCommandFence(RenderCommandFence* fence) = 0;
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
    // Instances refer to the structure itself: its address is not its buffer's.
    const RenderAccelerationStructure* bottomLevelAS = nullptr;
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
    // Per mesh, in mesh order: a build needs one range per geometry.
    std::vector<uint32_t> meshPrimitiveCounts;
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
    // All zero on a device without an allocator of its own.
    virtual RenderMemoryStatistics getMemoryStatistics() const { return {}; }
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
