#include "rhi/vulkan_commands.h"

#include <algorithm>
#include <cstdio>

#include "rhi/vulkan_objects.h"
#include "rhi/vulkan_translation.h"

namespace Prism {

namespace {

// Per-thread scratch: recording allocates nothing once these have grown, and
// several threads may record different command lists at once.
thread_local std::vector<VkCommandBuffer> submitCommandBuffers;
thread_local std::vector<VkSemaphore> submitWaitSemaphores;
thread_local std::vector<VkPipelineStageFlags> submitWaitStages;
thread_local std::vector<VkSemaphore> submitSignalSemaphores;
thread_local std::vector<VkBufferMemoryBarrier> bufferMemoryBarriers;
thread_local std::vector<VkImageMemoryBarrier> imageMemoryBarriers;
thread_local std::vector<VkBuffer> vertexBufferHandles;
thread_local std::vector<VkDeviceSize> vertexBufferOffsets;
thread_local std::vector<VkViewport> viewportList;
thread_local std::vector<VkRect2D> scissorList;
thread_local std::vector<VkClearRect> colorClearRects;
thread_local std::vector<VkClearRect> depthClearRects;
thread_local std::vector<VkImageCopy> imageCopies;
thread_local std::vector<VkImageResolve> imageResolves;
thread_local std::vector<VkAccelerationStructureBuildRangeInfoKHR> buildRanges;

static_assert(sizeof(RenderViewport) == sizeof(VkViewport), "viewports pass straight through to Vulkan");

constexpr VkPipelineStageFlags GraphicsStages =
    VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT |
    VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
    VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
constexpr VkPipelineStageFlags RaytracingStages =
    VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR | VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR;
constexpr VkAccessFlags AnyMemoryAccess = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;

uint32_t roundUpToBlock(uint32_t texels) {
    return (texels + 3) / 4 * 4;
}

const VulkanTexture* vulkanTexture(const RenderTexture* texture) {
    return static_cast<const VulkanTexture*>(texture);
}

const VulkanBuffer* vulkanBuffer(const RenderBuffer* buffer) {
    return static_cast<const VulkanBuffer*>(buffer);
}

VkImageSubresourceLayers textureLayers(const VulkanTexture* texture, uint32_t mipLevel) {
    return {toVkImageAspect(texture->desc.flags), mipLevel, 0, 1};
}

VkClearRect clearRect(const RenderRect& rect) {
    return {{{rect.left, rect.top}, {uint32_t(rect.right - rect.left), uint32_t(rect.bottom - rect.top)}}, 0, 1};
}

VkStridedDeviceAddressRegionKHR shaderBindingRegion(VkDeviceAddress base, const RenderShaderBindingGroupInfo& region) {
    VkDeviceAddress address = region.size > 0 ? base + region.offset + uint64_t(region.startIndex) * region.stride : 0;
    return {address, region.stride, region.size};
}

} // namespace

VkPipelineStageFlags toVkPipelineStages(uint32_t barrierStages, bool raytracing) {
    VkPipelineStageFlags flags = 0;
    if ((barrierStages & RenderBarrierStage::GRAPHICS) != 0) {
        flags |= GraphicsStages;
    }
    if ((barrierStages & RenderBarrierStage::COMPUTE) != 0) {
        flags |= VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
        if (raytracing) {
            flags |= RaytracingStages;
        }
    }
    if ((barrierStages & RenderBarrierStage::COPY) != 0) {
        flags |= VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_HOST_BIT;
    }
    return flags;
}

VkBufferImageCopy placedFootprintCopy(const RenderTextureFootprint& footprint, const RenderTextureDesc& textureDesc, uint32_t mipLevel,
                                      uint32_t x, uint32_t y, uint32_t z) {
    bool blocks = RenderFormatIsBlockCompressed(textureDesc.format);
    VkBufferImageCopy region{};
    region.bufferOffset = footprint.offset;
    region.bufferRowLength = blocks ? roundUpToBlock(footprint.rowWidth) : footprint.rowWidth;
    region.bufferImageHeight = blocks ? roundUpToBlock(footprint.height) : footprint.height;
    region.imageSubresource = {toVkImageAspect(textureDesc.flags), mipLevel, 0, 1};
    region.imageOffset = {int32_t(x), int32_t(y), int32_t(z)};
    region.imageExtent = {footprint.width, footprint.height, footprint.depth};
    return region;
}

VkBufferImageCopy placedFootprintReadback(const RenderTextureFootprint& footprint, const RenderTextureDesc& textureDesc, uint32_t mipLevel,
                                           const RenderBox* srcBox) {
    VkBufferImageCopy region = placedFootprintCopy(footprint, textureDesc, mipLevel, 0, 0, 0);
    if (srcBox != nullptr) {
        region.imageOffset = {srcBox->left, srcBox->top, srcBox->front};
        region.imageExtent = {uint32_t(srcBox->right - srcBox->left), uint32_t(srcBox->bottom - srcBox->top),
                              uint32_t(srcBox->back - srcBox->front)};
    }
    return region;
}

bool isCommandListType(RenderCommandListType type) {
    return type == RenderCommandListType::DIRECT || type == RenderCommandListType::COMPUTE || type == RenderCommandListType::COPY;
}

VulkanCommandQueue::VulkanCommandQueue(VulkanDevice* device, RenderCommandListType type) : device(device) {
    familyIndex = device->queueFamilyIndices[uint32_t(type) - 1];
    VulkanQueueFamily& family = device->queueFamilies[familyIndex];
    queueIndex = family.add(this);
    queue = &family.queues[queueIndex];
}

VulkanCommandQueue::~VulkanCommandQueue() {
    device->queueFamilies[familyIndex].remove(this, queueIndex);
}

std::unique_ptr<RenderCommandList> VulkanCommandQueue::createCommandList(RenderCommandListType type) {
    // The type picks a queue family from a table of three.
    if (!isCommandListType(type)) {
        fprintf(stderr, "Unknown command list type %u.\n", uint32_t(type));
        return nullptr;
    }
    return std::make_unique<VulkanCommandList>(device, type);
}

void VulkanCommandQueue::executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                                             RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                                             RenderCommandSemaphore* const* signalSemaphores, uint32_t signalSemaphoreCount,
                                             RenderCommandFence* signalFence) {
    submitCommandBuffers.clear();
    for (uint32_t i = 0; i < commandListCount; ++i) {
        submitCommandBuffers.push_back(static_cast<const VulkanCommandList*>(commandLists[i])->vk);
    }
    submitWaitSemaphores.clear();
    submitWaitStages.clear();
    for (uint32_t i = 0; i < waitSemaphoreCount; ++i) {
        submitWaitSemaphores.push_back(static_cast<const VulkanCommandSemaphore*>(waitSemaphores[i])->vk);
        submitWaitStages.push_back(VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    }
    submitSignalSemaphores.clear();
    for (uint32_t i = 0; i < signalSemaphoreCount; ++i) {
        submitSignalSemaphores.push_back(static_cast<const VulkanCommandSemaphore*>(signalSemaphores[i])->vk);
    }

    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = commandListCount;
    submit.pCommandBuffers = submitCommandBuffers.data();
    if (waitSemaphoreCount > 0) {
        submit.waitSemaphoreCount = waitSemaphoreCount;
        submit.pWaitSemaphores = submitWaitSemaphores.data();
        submit.pWaitDstStageMask = submitWaitStages.data();
    }
    if (signalSemaphoreCount > 0) {
        submit.signalSemaphoreCount = signalSemaphoreCount;
        submit.pSignalSemaphores = submitSignalSemaphores.data();
    }
    VkFence fence = signalFence != nullptr ? static_cast<const VulkanCommandFence*>(signalFence)->vk : VK_NULL_HANDLE;
    VkResult result;
    {
        // Command queues that share this Vulkan queue submit one at a time.
        std::lock_guard<std::mutex> lock(*queue->mutex);
        result = vkQueueSubmit(queue->vk, 1, &submit, fence);
    }
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkQueueSubmit", result);
    }
}

void VulkanCommandQueue::waitForCommandFence(RenderCommandFence* fence) {
    VkFence vkFence = static_cast<VulkanCommandFence*>(fence)->vk;
    VkResult result = vkWaitForFences(device->vk, 1, &vkFence, VK_TRUE, UINT64_MAX);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkWaitForFences", result);
        return;
    }
    vkResetFences(device->vk, 1, &vkFence);
}

VulkanCommandList::VulkanCommandList(VulkanDevice* device, RenderCommandListType type) : device(device), type(type) {
    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = device->queueFamilyIndices[uint32_t(type) - 1];
    VkResult result = vkCreateCommandPool(device->vk, &poolInfo, nullptr, &commandPool);
    if (result != VK_SUCCESS) {
        commandPool = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateCommandPool", result);
        return;
    }
    VkCommandBufferAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocateInfo.commandPool = commandPool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    result = vkAllocateCommandBuffers(device->vk, &allocateInfo, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkAllocateCommandBuffers", result);
    }
}

VulkanCommandList::~VulkanCommandList() {
    if (vk != VK_NULL_HANDLE) {
        vkFreeCommandBuffers(device->vk, commandPool, 1, &vk);
    }
    if (commandPool != VK_NULL_HANDLE) {
        vkDestroyCommandPool(device->vk, commandPool, nullptr);
    }
}

void VulkanCommandList::begin() {
    vkResetCommandBuffer(vk, 0);
    VkCommandBufferBeginInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    VkResult result = vkBeginCommandBuffer(vk, &info);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkBeginCommandBuffer", result);
    }
    indexBufferRefused = false;
}

void VulkanCommandList::end() {
    endActiveRenderPass();
    VkResult result = vkEndCommandBuffer(vk);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkEndCommandBuffer", result);
        return;
    }
    targetFramebuffer = nullptr;
    activeComputePipelineLayout = nullptr;
    activeGraphicsPipelineLayout = nullptr;
    activeRaytracingPipelineLayout = nullptr;
}

void VulkanCommandList::checkActiveRenderPass() {
    if (activeRenderPass != VK_NULL_HANDLE) {
        return;
    }
    VkRenderPassBeginInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    info.renderPass = targetFramebuffer->renderPass;
    info.framebuffer = targetFramebuffer->vk;
    info.renderArea.extent = {targetFramebuffer->width, targetFramebuffer->height};
    vkCmdBeginRenderPass(vk, &info, VK_SUBPASS_CONTENTS_INLINE);
    activeRenderPass = targetFramebuffer->renderPass;
}

void VulkanCommandList::endActiveRenderPass() {
    if (activeRenderPass != VK_NULL_HANDLE) {
        vkCmdEndRenderPass(vk);
        activeRenderPass = VK_NULL_HANDLE;
    }
}

void VulkanCommandList::barriers(uint32_t stages, const RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                                 const RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) {
    if (bufferBarriersCount == 0 && textureBarriersCount == 0) {
        return;
    }
    endActiveRenderPass();
    bool raytracing = device->capabilities.raytracing;
    VkPipelineStageFlags dstStages = toVkPipelineStages(stages, raytracing) | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    VkPipelineStageFlags srcStages = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;

    bufferMemoryBarriers.clear();
    for (uint32_t i = 0; i < bufferBarriersCount; ++i) {
        auto* buffer = static_cast<VulkanBuffer*>(bufferBarriers[i].buffer);
        VkBufferMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        barrier.srcAccessMask = AnyMemoryAccess;
        barrier.dstAccessMask = AnyMemoryAccess;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.buffer = buffer->vk;
        barrier.size = buffer->desc.size;
        bufferMemoryBarriers.push_back(barrier);
        srcStages |= toVkPipelineStages(buffer->barrierStages, raytracing);
        buffer->barrierStages = stages;
    }

    imageMemoryBarriers.clear();
    for (uint32_t i = 0; i < textureBarriersCount; ++i) {
        auto* texture = static_cast<VulkanTexture*>(textureBarriers[i].texture);
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcAccessMask = AnyMemoryAccess;
        barrier.dstAccessMask = AnyMemoryAccess;
        barrier.oldLayout = toVk(texture->textureLayout);
        barrier.newLayout = toVk(textureBarriers[i].layout);
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = texture->vk;
        barrier.subresourceRange = {toVkImageAspect(texture->desc.flags), 0, texture->desc.mipLevels, 0, 1};
        imageMemoryBarriers.push_back(barrier);
        srcStages |= toVkPipelineStages(texture->barrierStages, raytracing);
        texture->textureLayout = textureBarriers[i].layout;
        texture->barrierStages = stages;
    }

    vkCmdPipelineBarrier(vk, srcStages, dstStages, 0, 0, nullptr, bufferBarriersCount, bufferMemoryBarriers.data(), textureBarriersCount,
                         imageMemoryBarriers.data());
}

void VulkanCommandList::dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) {
    // Vulkan allows no dispatch inside a render pass.
    endActiveRenderPass();
    vkCmdDispatch(vk, threadGroupCountX, threadGroupCountY, threadGroupCountZ);
}

void VulkanCommandList::traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                                  const RenderShaderBindingGroupsInfo& groups) {
    // Without ray tracing the extension's entry points were never loaded.
    if (!device->capabilities.raytracing) {
        reportVulkanFailure("vkCmdTraceRaysKHR", VK_ERROR_EXTENSION_NOT_PRESENT);
        return;
    }
    endActiveRenderPass();
    VkDeviceAddress base = bufferDeviceAddress(device->vk, shaderBindingTable);
    VkStridedDeviceAddressRegionKHR rayGen = {base + groups.rayGen.offset + uint64_t(groups.rayGen.startIndex) * groups.rayGen.stride,
                                              groups.rayGen.stride, groups.rayGen.stride};
    VkStridedDeviceAddressRegionKHR miss = shaderBindingRegion(base, groups.miss);
    VkStridedDeviceAddressRegionKHR hit = shaderBindingRegion(base, groups.hitGroup);
    VkStridedDeviceAddressRegionKHR callable = shaderBindingRegion(base, groups.callable);
    vkCmdTraceRaysKHR(vk, &rayGen, &miss, &hit, &callable, width, height, depth);
}

void VulkanCommandList::drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                                      uint32_t startInstanceLocation) {
    checkActiveRenderPass();
    vkCmdDraw(vk, vertexCountPerInstance, instanceCount, startVertexLocation, startInstanceLocation);
}

void VulkanCommandList::drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                                             int32_t baseVertexLocation, uint32_t startInstanceLocation) {
    // The index buffer the draw would read was refused.
    if (indexBufferRefused) {
        return;
    }
    checkActiveRenderPass();
    vkCmdDrawIndexed(vk, indexCountPerInstance, instanceCount, startIndexLocation, baseVertexLocation, startInstanceLocation);
}

void VulkanCommandList::setPipeline(const RenderPipeline* pipeline) {
    const auto* vulkanPipeline = static_cast<const VulkanPipeline*>(pipeline);
    VkPipelineBindPoint bindPoint;
    switch (vulkanPipeline->type) {
    case RenderPipelineType::COMPUTE: bindPoint = VK_PIPELINE_BIND_POINT_COMPUTE; break;
    case RenderPipelineType::GRAPHICS: bindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS; break;
    case RenderPipelineType::RAYTRACING: bindPoint = VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR; break;
    default: return;
    }
    vkCmdBindPipeline(vk, bindPoint, vulkanPipeline->vk);
}

void VulkanCommandList::pushConstants(const VulkanPipelineLayout* layout, uint32_t rangeIndex, const void* data) {
    // Vulkan wants every stage of the range named, even those of other bind points.
    const VkPushConstantRange& range = layout->pushConstantRanges[rangeIndex];
    vkCmdPushConstants(vk, layout->vk, range.stageFlags, range.offset, range.size, data);
}

void VulkanCommandList::bindDescriptorSet(VkPipelineBindPoint bindPoint, const VulkanPipelineLayout* layout,
                                          RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    VkDescriptorSet set = static_cast<VulkanDescriptorSet*>(descriptorSet)->vk;
    vkCmdBindDescriptorSets(vk, bindPoint, layout->vk, setIndex, 1, &set, 0, nullptr);
}

void VulkanCommandList::setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeComputePipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

void VulkanCommandList::setComputePushConstants(uint32_t rangeIndex, const void* data) {
    pushConstants(activeComputePipelineLayout, rangeIndex, data);
}

void VulkanCommandList::setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    bindDescriptorSet(VK_PIPELINE_BIND_POINT_COMPUTE, activeComputePipelineLayout, descriptorSet, setIndex);
}

void VulkanCommandList::setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeGraphicsPipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

void VulkanCommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void* data) {
    pushConstants(activeGraphicsPipelineLayout, rangeIndex, data);
}

void VulkanCommandList::setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, activeGraphicsPipelineLayout, descriptorSet, setIndex);
}

void VulkanCommandList::setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeRaytracingPipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

void VulkanCommandList::setRaytracingPushConstants(uint32_t rangeIndex, const void* data) {
    pushConstants(activeRaytracingPipelineLayout, rangeIndex, data);
}

void VulkanCommandList::setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    bindDescriptorSet(VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, activeRaytracingPipelineLayout, descriptorSet, setIndex);
}

void VulkanCommandList::setIndexBuffer(const RenderIndexBufferView* view) {
    if (view == nullptr) {
        return;
    }
    indexBufferRefused = view->format == RenderFormat::R8_UINT && !device->indexTypeUint8Supported;
    if (indexBufferRefused) {
        fprintf(stderr, "8-bit index buffers are not supported by this device.\n");
        return;
    }
    vkCmdBindIndexBuffer(vk, vulkanBuffer(view->buffer.ref)->vk, view->buffer.offset, toVkIndexType(view->format));
}

void VulkanCommandList::setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount) {
    if (views == nullptr || viewCount == 0) {
        return;
    }
    vertexBufferHandles.clear();
    vertexBufferOffsets.clear();
    for (uint32_t i = 0; i < viewCount; ++i) {
        vertexBufferHandles.push_back(vulkanBuffer(views[i].buffer.ref)->vk);
        vertexBufferOffsets.push_back(views[i].buffer.offset);
    }
    vkCmdBindVertexBuffers(vk, startSlot, viewCount, vertexBufferHandles.data(), vertexBufferOffsets.data());
}

void VulkanCommandList::setViewports(const RenderViewport* viewports, uint32_t count) {
    // Vulkan refuses an empty list.
    if (count == 0) {
        return;
    }
    if (count == 1) {
        vkCmdSetViewport(vk, 0, count, reinterpret_cast<const VkViewport*>(viewports));
        return;
    }
    viewportList.clear();
    for (uint32_t i = 0; i < count; ++i) {
        const RenderViewport& viewport = viewports[i];
        viewportList.push_back({viewport.x, viewport.y, viewport.width, viewport.height, viewport.minDepth, viewport.maxDepth});
    }
    vkCmdSetViewport(vk, 0, count, viewportList.data());
}

void VulkanCommandList::setScissors(const RenderRect* scissorRects, uint32_t count) {
    auto toRect2D = [](const RenderRect& rect) {
        return VkRect2D{{rect.left, rect.top}, {uint32_t(rect.right - rect.left), uint32_t(rect.bottom - rect.top)}};
    };
    if (count == 0) {
        return;
    }
    if (count == 1) {
        VkRect2D single = toRect2D(scissorRects[0]);
        vkCmdSetScissor(vk, 0, 1, &single);
        return;
    }
    scissorList.clear();
    for (uint32_t i = 0; i < count; ++i) {
        scissorList.push_back(toRect2D(scissorRects[i]));
    }
    vkCmdSetScissor(vk, 0, count, scissorList.data());
}

void VulkanCommandList::setFramebuffer(const RenderFramebuffer* framebuffer) {
    endActiveRenderPass();
    targetFramebuffer = static_cast<const VulkanFramebuffer*>(framebuffer);
}

void VulkanCommandList::clearAttachment(const VkClearAttachment& attachment, const RenderRect* clearRects, uint32_t clearRectsCount,
                                        std::vector<VkClearRect>& rects) {
    checkActiveRenderPass();
    rects.clear();
    if (clearRectsCount == 0) {
        rects.push_back({{{0, 0}, {targetFramebuffer->width, targetFramebuffer->height}}, 0, 1});
    }
    for (uint32_t i = 0; i < clearRectsCount; ++i) {
        rects.push_back(clearRect(clearRects[i]));
    }
    vkCmdClearAttachments(vk, 1, &attachment, static_cast<uint32_t>(rects.size()), rects.data());
}

void VulkanCommandList::clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects,
                                   uint32_t clearRectsCount) {
    VkClearAttachment attachment{};
    attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    attachment.colorAttachment = attachmentIndex;
    attachment.clearValue.color.float32[0] = colorValue.r;
    attachment.clearValue.color.float32[1] = colorValue.g;
    attachment.clearValue.color.float32[2] = colorValue.b;
    attachment.clearValue.color.float32[3] = colorValue.a;
    clearAttachment(attachment, clearRects, clearRectsCount, colorClearRects);
}

void VulkanCommandList::clearDepth(bool clearDepth, float depthValue, const RenderRect* clearRects, uint32_t clearRectsCount) {
    if (!clearDepth) {
        return;
    }
    VkClearAttachment attachment{};
    attachment.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
    attachment.clearValue.depthStencil = {depthValue, 0};
    clearAttachment(attachment, clearRects, clearRectsCount, depthClearRects);
}

void VulkanCommandList::copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) {
    endActiveRenderPass();
    VkBufferCopy region{srcBuffer.offset, dstBuffer.offset, size};
    vkCmdCopyBuffer(vk, vulkanBuffer(srcBuffer.ref)->vk, vulkanBuffer(dstBuffer.ref)->vk, 1, &region);
}

void VulkanCommandList::copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) {
    endActiveRenderPass();
    const VulkanBuffer* dst = vulkanBuffer(dstBuffer);
    VkBufferCopy region{0, 0, dst->desc.size};
    vkCmdCopyBuffer(vk, vulkanBuffer(srcBuffer)->vk, dst->vk, 1, &region);
}

void VulkanCommandList::copyTextureRegion(const RenderTextureCopyLocation& dstLocation, const RenderTextureCopyLocation& srcLocation,
                                          uint32_t dstX, uint32_t dstY, uint32_t dstZ, const RenderBox* srcBox) {
    endActiveRenderPass();
    bool dstIsTexture = dstLocation.type == RenderTextureCopyType::SUBRESOURCE;
    bool srcIsTexture = srcLocation.type == RenderTextureCopyType::SUBRESOURCE;
    bool dstIsBuffer = dstLocation.type == RenderTextureCopyType::PLACED_FOOTPRINT;
    bool srcIsBuffer = srcLocation.type == RenderTextureCopyType::PLACED_FOOTPRINT;
    if (dstIsTexture && srcIsBuffer) {
        const VulkanTexture* dst = vulkanTexture(dstLocation.texture);
        VkBufferImageCopy region =
            placedFootprintCopy(srcLocation.placedFootprint, dst->desc, dstLocation.subresourceIndex, dstX, dstY, dstZ);
        vkCmdCopyBufferToImage(vk, vulkanBuffer(srcLocation.buffer)->vk, dst->vk, toVk(dst->textureLayout), 1, &region);
        return;
    }
    if (dstIsBuffer && srcIsTexture) {
        // The footprint's offset places the texels; a position inside it would need a texel size per format.
        if (dstX != 0 || dstY != 0 || dstZ != 0) {
            fprintf(stderr, "A texture copy into a buffer footprint starts at its offset, not at (%u, %u, %u).\n", dstX, dstY, dstZ);
            return;
        }
        const VulkanTexture* src = vulkanTexture(srcLocation.texture);
        VkBufferImageCopy region = placedFootprintReadback(dstLocation.placedFootprint, src->desc, srcLocation.subresourceIndex, srcBox);
        vkCmdCopyImageToBuffer(vk, src->vk, toVk(src->textureLayout), vulkanBuffer(dstLocation.buffer)->vk, 1, &region);
        return;
    }
    if (!dstIsTexture || !srcIsTexture) {
        fprintf(stderr, "Unsupported texture copy from location type %u to location type %u.\n", uint32_t(srcLocation.type),
                uint32_t(dstLocation.type));
        return;
    }

    const VulkanTexture* dst = vulkanTexture(dstLocation.texture);
    const VulkanTexture* src = vulkanTexture(srcLocation.texture);
    VkImageCopy region{};
    region.srcSubresource = textureLayers(src, srcLocation.subresourceIndex);
    region.dstSubresource = textureLayers(dst, dstLocation.subresourceIndex);
    region.dstOffset = {int32_t(dstX), int32_t(dstY), int32_t(dstZ)};
    if (srcBox != nullptr) {
        region.srcOffset = {srcBox->left, srcBox->top, srcBox->front};
        region.extent = {uint32_t(srcBox->right - srcBox->left), uint32_t(srcBox->bottom - srcBox->top),
                         uint32_t(srcBox->back - srcBox->front)};
    } else {
        region.extent = {src->desc.width, src->desc.height, src->desc.depth};
    }
    vkCmdCopyImage(vk, src->vk, toVk(src->textureLayout), dst->vk, toVk(dst->textureLayout), 1, &region);
}

void VulkanCommandList::copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    endActiveRenderPass();
    const VulkanTexture* dst = vulkanTexture(dstTexture);
    const VulkanTexture* src = vulkanTexture(srcTexture);
    imageCopies.clear();
    for (uint32_t level = 0; level < dst->desc.mipLevels; ++level) {
        VkImageCopy region{};
        region.srcSubresource = textureLayers(src, level);
        region.dstSubresource = textureLayers(dst, level);
        // Each level copies its own size, so textures with several levels stay in bounds.
        region.extent = {std::max(dst->desc.width >> level, 1u), std::max(dst->desc.height >> level, 1u),
                         std::max(uint32_t(dst->desc.depth) >> level, 1u)};
        imageCopies.push_back(region);
    }
    vkCmdCopyImage(vk, src->vk, toVk(src->textureLayout), dst->vk, toVk(dst->textureLayout), static_cast<uint32_t>(imageCopies.size()),
                   imageCopies.data());
}

void VulkanCommandList::resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    resolveTextureRegion(dstTexture, 0, 0, srcTexture, nullptr);
}

void VulkanCommandList::resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY, const RenderTexture* srcTexture,
                                             const RenderRect* srcRect) {
    endActiveRenderPass();
    const VulkanTexture* dst = vulkanTexture(dstTexture);
    const VulkanTexture* src = vulkanTexture(srcTexture);
    imageResolves.clear();
    for (uint32_t level = 0; level < dst->desc.mipLevels; ++level) {
        VkImageResolve region{};
        region.srcSubresource = textureLayers(src, level);
        region.dstSubresource = textureLayers(dst, level);
        region.dstOffset = {int32_t(dstX), int32_t(dstY), 0};
        if (srcRect != nullptr) {
            region.srcOffset = {srcRect->left, srcRect->top, 0};
            region.extent = {uint32_t(srcRect->right - srcRect->left), uint32_t(srcRect->bottom - srcRect->top), dst->desc.depth};
        } else {
            region.extent = {dst->desc.width, dst->desc.height, dst->desc.depth};
        }
        imageResolves.push_back(region);
    }
    vkCmdResolveImage(vk, src->vk, toVk(src->textureLayout), dst->vk, toVk(dst->textureLayout),
                      static_cast<uint32_t>(imageResolves.size()), imageResolves.data());
}

void VulkanCommandList::buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure, RenderBufferReference scratchBuffer,
                                           const RenderBottomLevelASBuildInfo& buildInfo) {
    if (!device->capabilities.raytracing) {
        reportVulkanFailure("vkCmdBuildAccelerationStructuresKHR", VK_ERROR_EXTENSION_NOT_PRESENT);
        return;
    }
    endActiveRenderPass();
    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo{};
    geometryInfo.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    geometryInfo.flags = accelerationStructureBuildFlags(buildInfo.preferFastBuild, buildInfo.preferFastTrace);
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    geometryInfo.dstAccelerationStructure = static_cast<const VulkanAccelerationStructure*>(dstAccelerationStructure)->vk;
    geometryInfo.geometryCount = buildInfo.meshCount;
    geometryInfo.pGeometries = reinterpret_cast<const VkAccelerationStructureGeometryKHR*>(buildInfo.buildData.data());
    geometryInfo.scratchData.deviceAddress = bufferDeviceAddress(device->vk, scratchBuffer);
    // One range per mesh: Vulkan reads as many as there are geometries.
    buildRanges.clear();
    for (uint32_t primitiveCount : buildInfo.meshPrimitiveCounts) {
        buildRanges.push_back({primitiveCount, 0, 0, 0});
    }
    const VkAccelerationStructureBuildRangeInfoKHR* ranges = buildRanges.data();
    vkCmdBuildAccelerationStructuresKHR(vk, 1, &geometryInfo, &ranges);
}

void VulkanCommandList::buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure, RenderBufferReference scratchBuffer,
                                        RenderBufferReference instancesBuffer, const RenderTopLevelASBuildInfo& buildInfo) {
    if (!device->capabilities.raytracing) {
        reportVulkanFailure("vkCmdBuildAccelerationStructuresKHR", VK_ERROR_EXTENSION_NOT_PRESENT);
        return;
    }
    endActiveRenderPass();
    VkAccelerationStructureGeometryKHR geometry{};
    geometry.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    geometry.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    geometry.geometry.instances.data.deviceAddress = bufferDeviceAddress(device->vk, instancesBuffer);
    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo{};
    geometryInfo.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    geometryInfo.flags = accelerationStructureBuildFlags(buildInfo.preferFastBuild, buildInfo.preferFastTrace);
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    geometryInfo.dstAccelerationStructure = static_cast<const VulkanAccelerationStructure*>(dstAccelerationStructure)->vk;
    geometryInfo.geometryCount = 1;
    geometryInfo.pGeometries = &geometry;
    geometryInfo.scratchData.deviceAddress = bufferDeviceAddress(device->vk, scratchBuffer);
    VkAccelerationStructureBuildRangeInfoKHR range{buildInfo.instanceCount, 0, 0, 0};
    const VkAccelerationStructureBuildRangeInfoKHR* ranges = &range;
    vkCmdBuildAccelerationStructuresKHR(vk, 1, &geometryInfo, &ranges);
}

std::unique_ptr<RenderCommandQueue> VulkanDevice::createCommandQueue(RenderCommandListType type) {
    if (!isCommandListType(type)) {
        fprintf(stderr, "Unknown command queue type %u.\n", uint32_t(type));
        return nullptr;
    }
    return std::make_unique<VulkanCommandQueue>(this, type);
}

} // namespace Prism
