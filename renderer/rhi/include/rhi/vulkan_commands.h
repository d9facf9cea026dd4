// Command queues and command lists of the Vulkan device.
#pragma once

#include "rhi/vulkan_framebuffer.h"
#include "rhi/vulkan_pipelines.h"

#include <set>

namespace Prism {

class VulkanSwapChain;

// The Vulkan pipeline stages of RenderBarrierStage bits; ray tracing adds its
// shader and acceleration-structure build stages to COMPUTE.
VkPipelineStageFlags toVkPipelineStages(uint32_t barrierStages, bool raytracing);

// A copy from texels laid out in a buffer into mip level mipLevel of a texture
// at (x, y, z). Rows and images of a block-compressed texture span whole blocks.
VkBufferImageCopy placedFootprintCopy(const RenderTextureFootprint& footprint, const RenderTextureDesc& textureDesc, uint32_t mipLevel,
                                      uint32_t x, uint32_t y, uint32_t z);

// A copy of texels of mip level mipLevel of a texture into a footprint in a
// buffer: the box of the texture, or the footprint's size from the origin.
VkBufferImageCopy placedFootprintReadback(const RenderTextureFootprint& footprint, const RenderTextureDesc& textureDesc, uint32_t mipLevel,
                                           const RenderBox* srcBox);

// DIRECT, COMPUTE and COPY; anything else names no queue family.
bool isCommandListType(RenderCommandListType type);

class VulkanCommandQueue : public RenderCommandQueue {
public:
    VulkanDevice* device = nullptr;
    uint32_t familyIndex = 0;
    uint32_t queueIndex = 0;
    // Shared with every command queue assigned to the same Vulkan queue.
    VulkanQueue* queue = nullptr;
    std::set<VulkanSwapChain*> swapChains;

    VulkanCommandQueue(VulkanDevice* device, RenderCommandListType type);
    ~VulkanCommandQueue() override;
    std::unique_ptr<RenderCommandList> createCommandList(RenderCommandListType type) override;
    std::unique_ptr<RenderSwapChain> createSwapChain(RenderWindow window, uint32_t textureCount, RenderFormat format) override;
    void executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                             RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                             RenderCommandSemaphore* const* signalSemaphores, uint32_t signalSemaphoreCount,
                             RenderCommandFence* signalFence) override;
    void waitForCommandFence(RenderCommandFence* fence) override;
};

class VulkanCommandList : public RenderCommandList {
public:
    VkCommandBuffer vk = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    RenderCommandListType type = RenderCommandListType::UNKNOWN;
    const VulkanFramebuffer* targetFramebuffer = nullptr;
    const VulkanPipelineLayout* activeComputePipelineLayout = nullptr;
    const VulkanPipelineLayout* activeGraphicsPipelineLayout = nullptr;
    const VulkanPipelineLayout* activeRaytracingPipelineLayout = nullptr;
    // The render pass begun for the target framebuffer; null when none is open.
    VkRenderPass activeRenderPass = VK_NULL_HANDLE;
    // The last index buffer set was refused: indexed draws are skipped until another one is set.
    bool indexBufferRefused = false;

    VulkanCommandList(VulkanDevice* device, RenderCommandListType type);
    ~VulkanCommandList() override;
    void begin() override;
    void end() override;
    void barriers(uint32_t stages, const RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                  const RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) override;
    void dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) override;
    void traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                   const RenderShaderBindingGroupsInfo& shaderBindingGroupsInfo) override;
    void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                       uint32_t startInstanceLocation) override;
    void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                              int32_t baseVertexLocation, uint32_t startInstanceLocation) override;
    void setPipeline(const RenderPipeline* pipeline) override;
    void setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setComputePushConstants(uint32_t rangeIndex, const void* data) override;
    void setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setGraphicsPushConstants(uint32_t rangeIndex, const void* data) override;
    void setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setRaytracingPushConstants(uint32_t rangeIndex, const void* data) override;
    void setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setIndexBuffer(const RenderIndexBufferView* view) override;
    void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount) override;
    void setViewports(const RenderViewport* viewports, uint32_t count) override;
    void setScissors(const RenderRect* scissorRects, uint32_t count) override;
    void setFramebuffer(const RenderFramebuffer* framebuffer) override;
    void clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects, uint32_t clearRectsCount) override;
    void clearDepth(bool clearDepth, float depthValue, const RenderRect* clearRects, uint32_t clearRectsCount) override;
    void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) override;
    void copyTextureRegion(const RenderTextureCopyLocation& dstLocation, const RenderTextureCopyLocation& srcLocation, uint32_t dstX,
                           uint32_t dstY, uint32_t dstZ, const RenderBox* srcBox) override;
    void copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) override;
    void copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY, const RenderTexture* srcTexture,
                              const RenderRect* srcRect) override;
    void buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure, RenderBufferReference scratchBuffer,
                            const RenderBottomLevelASBuildInfo& buildInfo) override;
    void buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure, RenderBufferReference scratchBuffer,
                         RenderBufferReference instancesBuffer, const RenderTopLevelASBuildInfo& buildInfo) override;
    // Begins the target framebuffer's render pass unless it is open: for
    // recording that goes straight to the command buffer (the inspector's).
    void checkActiveRenderPass();

private:
    void endActiveRenderPass();
    void pushConstants(const VulkanPipelineLayout* layout, uint32_t rangeIndex, const void* data);
    void bindDescriptorSet(VkPipelineBindPoint bindPoint, const VulkanPipelineLayout* layout, RenderDescriptorSet* descriptorSet,
                           uint32_t setIndex);
    void clearAttachment(const VkClearAttachment& attachment, const RenderRect* clearRects, uint32_t clearRectsCount,
                         std::vector<VkClearRect>& rects);
};

} // namespace Prism
