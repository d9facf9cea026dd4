#include "rhi/vulkan_resources.h"

namespace Prism {

VulkanPool::VulkanPool(VulkanDevice* device, const RenderPoolDesc& desc) : device(device) {
    uint32_t memoryType = 0;
    VkResult result = device->allocator->findMemoryTypeIndex(UINT32_MAX, heapAllocationInfo(desc.heapType), &memoryType);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vmaFindMemoryTypeIndex", result);
        return;
    }
    gpumemory::PoolCreateInfo poolInfo;
    poolInfo.memoryTypeIndex = memoryType;
    poolInfo.minBlockCount = desc.minBlockCount;
    poolInfo.maxBlockCount = desc.maxBlockCount;
    poolInfo.linear = desc.useLinearAlgorithm;
    result = device->allocator->createPool(poolInfo, &vk);
    if (result != VK_SUCCESS) {
        vk = nullptr;
        reportVulkanFailure("vmaCreatePool", result);
    }
}

VulkanPool::~VulkanPool() {
    if (vk != nullptr) {
        device->allocator->destroyPool(vk);
    }
}

std::unique_ptr<RenderBuffer> VulkanPool::createBuffer(const RenderBufferDesc& desc) {
    return std::make_unique<VulkanBuffer>(device, this, desc);
}

std::unique_ptr<RenderTexture> VulkanPool::createTexture(const RenderTextureDesc& desc) {
    return std::make_unique<VulkanTexture>(device, this, desc);
}

} // namespace Prism
