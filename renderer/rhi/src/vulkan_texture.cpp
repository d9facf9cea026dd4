#include "rhi/vulkan_resources.h"
#include "rhi/vulkan_translation.h"

namespace Prism {

VkImageCreateFlags textureImageFlags(const RenderTextureDesc& desc) {
    if (desc.multisampling.sampleLocationsEnabled && (desc.flags & RenderTextureFlag::DEPTH_TARGET) != 0) {
        return VK_IMAGE_CREATE_SAMPLE_LOCATIONS_COMPATIBLE_DEPTH_BIT_EXT;
    }
    return 0;
}

VulkanTexture::VulkanTexture(VulkanDevice* device, VulkanPool* pool, const RenderTextureDesc& desc)
    : device(device), pool(pool), ownership(true), desc(desc) {
    VkImageCreateInfo imageInfo{};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.flags = textureImageFlags(desc);
    imageInfo.imageType = toVk(desc.dimension);
    imageInfo.format = toVk(desc.format);
    imageInfo.extent = {desc.width, desc.height, desc.depth};
    imageInfo.mipLevels = desc.mipLevels;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VkSampleCountFlagBits(desc.multisampling.sampleCount);
    imageInfo.tiling = toVk(desc.textureArrangement);
    imageInfo.usage = toVkImageUsage(desc.flags);
    imageInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;

    gpumemory::AllocationCreateInfo createInfo;
    createInfo.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    createInfo.dedicated = desc.committed;
    createInfo.pool = pool != nullptr ? pool->vk : nullptr;

    imageFormat = imageInfo.format;
    imageSubresourceRange = {toVkImageAspect(desc.flags), 0, desc.mipLevels, 0, 1};

    // The allocator refuses an image without texels or levels
    // (VK_ERROR_INITIALIZATION_FAILED) before Vulkan sees it.
    VkResult result = device->allocator->createImage(imageInfo, createInfo, &vk, &allocation, &allocationInfo);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vmaCreateImage", result);
        return;
    }
    createImageView();
}

VulkanTexture::VulkanTexture(VulkanDevice* device, VkImage image) : vk(image), device(device) {}

VulkanTexture::~VulkanTexture() {
    if (imageView != VK_NULL_HANDLE) {
        vkDestroyImageView(device->vk, imageView, nullptr);
    }
    if (ownership && vk != VK_NULL_HANDLE) {
        device->allocator->destroyImage(vk, allocation);
    }
}

void VulkanTexture::createImageView() {
    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = vk;
    viewInfo.viewType = toVk(static_cast<RenderTextureViewDimension>(desc.dimension));
    viewInfo.format = imageFormat;
    viewInfo.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                           VK_COMPONENT_SWIZZLE_IDENTITY};
    viewInfo.subresourceRange = imageSubresourceRange;
    VkResult result = vkCreateImageView(device->vk, &viewInfo, nullptr, &imageView);
    if (result != VK_SUCCESS) {
        imageView = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateImageView", result);
    }
}

std::unique_ptr<RenderTextureView> VulkanTexture::createTextureView(const RenderTextureViewDesc& desc) {
    return std::make_unique<VulkanTextureView>(this, desc);
}

void VulkanTexture::setName(const std::string&) {}

VkImageSubresourceRange textureViewSubresourceRange(const RenderTextureDesc& textureDesc, const RenderTextureViewDesc& viewDesc) {
    return {toVkImageAspect(textureDesc.flags), viewDesc.mipSlice, viewDesc.mipLevels, 0, 1};
}

VulkanTextureView::VulkanTextureView(VulkanTexture* texture, const RenderTextureViewDesc& desc) : texture(texture) {
    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = texture->vk;
    viewInfo.viewType = toVk(desc.dimension);
    viewInfo.format = toVk(desc.format);
    viewInfo.components = {toVk(desc.componentMapping[0]), toVk(desc.componentMapping[1]), toVk(desc.componentMapping[2]),
                           toVk(desc.componentMapping[3])};
    viewInfo.subresourceRange = textureViewSubresourceRange(texture->desc, desc);
    VkResult result = vkCreateImageView(texture->device->vk, &viewInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateImageView", result);
    }
}

VulkanTextureView::~VulkanTextureView() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyImageView(texture->device->vk, vk, nullptr);
    }
}

} // namespace Prism
