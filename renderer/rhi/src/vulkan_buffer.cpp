#include "rhi/vulkan_resources.h"
#include "rhi/vulkan_translation.h"

namespace Prism {

gpumemory::AllocationCreateInfo heapAllocationInfo(RenderHeapType heapType) {
    gpumemory::AllocationCreateInfo info;
    switch (heapType) {
    case RenderHeapType::UPLOAD:
        info.hostAccess = gpumemory::HostAccess::SequentialWrite;
        break;
    case RenderHeapType::READBACK:
        info.hostAccess = gpumemory::HostAccess::RandomAccess;
        break;
    case RenderHeapType::DEFAULT:
        info.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        break;
    default:
        break;
    }
    return info;
}

VulkanBuffer::VulkanBuffer(VulkanDevice* device, VulkanPool* pool, const RenderBufferDesc& desc)
    : device(device), pool(pool), desc(desc) {
    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = desc.size;
    bufferInfo.usage = toVkBufferUsage(desc.flags, desc.heapType);
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;

    gpumemory::AllocationCreateInfo createInfo = heapAllocationInfo(desc.heapType);
    createInfo.usage = gpumemory::MemoryUsage::Auto;
    createInfo.dedicated = desc.committed;
    createInfo.pool = pool != nullptr ? pool->vk : nullptr;

    VkDeviceSize minAlignment = 0;
    if ((desc.flags & RenderBufferFlag::SHADER_BINDING_TABLE) != 0) {
        minAlignment = device->rtPipelineProperties.shaderGroupBaseAlignment;
    }
    VkResult result = device->allocator->createBuffer(bufferInfo, createInfo, minAlignment, &vk, &allocation, &allocationInfo);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateBuffer", result);
    }
}

VulkanBuffer::~VulkanBuffer() {
    if (vk != VK_NULL_HANDLE) {
        device->allocator->destroyBuffer(vk, allocation);
    }
}

void* VulkanBuffer::map(uint32_t, const void*) {
    void* data = nullptr;
    // A buffer whose creation failed has no memory to map.
    VkResult result = allocation != nullptr ? device->allocator->map(allocation, &data) : VK_ERROR_MEMORY_MAP_FAILED;
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vmaMapMemory", result);
        return nullptr;
    }
    return data;
}

void VulkanBuffer::unmap(uint32_t, const void*) {
    if (allocation != nullptr) {
        device->allocator->unmap(allocation);
    }
}

std::unique_ptr<RenderBufferFormattedView> VulkanBuffer::createBufferFormattedView(RenderFormat format) {
    return std::make_unique<VulkanBufferFormattedView>(this, format);
}

void VulkanBuffer::setName(const std::string&) {}

VkDeviceAddress bufferDeviceAddress(VkDevice device, const RenderBufferReference& reference) {
    VkBufferDeviceAddressInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO;
    info.buffer = static_cast<const VulkanBuffer*>(reference.ref)->vk;
    return vkGetBufferDeviceAddress(device, &info) + reference.offset;
}

VulkanBufferFormattedView::VulkanBufferFormattedView(VulkanBuffer* buffer, RenderFormat format) : buffer(buffer) {
    VkBufferViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
    viewInfo.buffer = buffer->vk;
    viewInfo.format = toVk(format);
    viewInfo.offset = 0;
    viewInfo.range = buffer->desc.size;
    VkResult result = vkCreateBufferView(buffer->device->vk, &viewInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateBufferView", result);
    }
}

VulkanBufferFormattedView::~VulkanBufferFormattedView() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyBufferView(buffer->device->vk, vk, nullptr);
    }
}

} // namespace Prism
