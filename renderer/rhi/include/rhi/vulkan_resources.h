// Buffers, textures, their views and memory pools of the Vulkan device.
#pragma once

#include "rhi/vulkan_device.h"

namespace Prism {

class VulkanPool;

// How memory is chosen for each heap type: UPLOAD is written by the host in
// order, READBACK read by it at random, DEFAULT prefers device-local memory.
gpumemory::AllocationCreateInfo heapAllocationInfo(RenderHeapType heapType);

class VulkanBuffer : public RenderBuffer {
public:
    VkBuffer vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    VulkanPool* pool = nullptr;
    gpumemory::Allocation* allocation = nullptr;
    gpumemory::AllocationInfo allocationInfo;
    RenderBufferDesc desc;
    // Stages of the last barrier recorded for this buffer.
    uint32_t barrierStages = 0;

    VulkanBuffer(VulkanDevice* device, VulkanPool* pool, const RenderBufferDesc& desc);
    ~VulkanBuffer() override;
    void* map(uint32_t subresource, const void* readRange) override;
    void unmap(uint32_t subresource, const void* writtenRange) override;
    std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) override;
    void setName(const std::string& name) override;
};

// The device address of the referenced byte (ray tracing only).
VkDeviceAddress bufferDeviceAddress(VkDevice device, const RenderBufferReference& reference);

class VulkanBufferFormattedView : public RenderBufferFormattedView {
public:
    VkBufferView vk = VK_NULL_HANDLE;
    VulkanBuffer* buffer = nullptr;

    VulkanBufferFormattedView(VulkanBuffer* buffer, RenderFormat format);
    ~VulkanBufferFormattedView() override;
};

// SAMPLE_LOCATIONS_COMPATIBLE_DEPTH for depth targets that use sample locations.
VkImageCreateFlags textureImageFlags(const RenderTextureDesc& desc);

class VulkanTexture : public RenderTexture {
public:
    VkImage vk = VK_NULL_HANDLE;
    VkImageView imageView = VK_NULL_HANDLE;
    VkFormat imageFormat = VK_FORMAT_UNDEFINED;
    VkImageSubresourceRange imageSubresourceRange{};
    VulkanDevice* device = nullptr;
    VulkanPool* pool = nullptr;
    gpumemory::Allocation* allocation = nullptr;
    gpumemory::AllocationInfo allocationInfo;
    RenderTextureLayout textureLayout = RenderTextureLayout::UNKNOWN;
    uint32_t barrierStages = 0;
    // False for a texture that wraps an image owned by someone else (a
    // swap-chain image): its view is destroyed with it, the image never.
    bool ownership = false;
    RenderTextureDesc desc;

    VulkanTexture(VulkanDevice* device, VulkanPool* pool, const RenderTextureDesc& desc);
    VulkanTexture(VulkanDevice* device, VkImage image);
    ~VulkanTexture() override;
    // Creates the default view over the texture's subresource range.
    void createImageView();
    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) override;
    void setName(const std::string& name) override;
};

// The levels a view covers, one layer, in the texture's aspect.
VkImageSubresourceRange textureViewSubresourceRange(const RenderTextureDesc& textureDesc, const RenderTextureViewDesc& viewDesc);

class VulkanTextureView : public RenderTextureView {
public:
    VkImageView vk = VK_NULL_HANDLE;
    VulkanTexture* texture = nullptr;

    VulkanTextureView(VulkanTexture* texture, const RenderTextureViewDesc& desc);
    ~VulkanTextureView() override;
};

class VulkanPool : public RenderPool {
public:
    VulkanDevice* device = nullptr;
    gpumemory::Pool* vk = nullptr;

    VulkanPool(VulkanDevice* device, const RenderPoolDesc& desc);
    ~VulkanPool() override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
};

} // namespace Prism
