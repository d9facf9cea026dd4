#include "rhi/vulkan_framebuffer.h"

namespace Prism {

namespace {

thread_local std::vector<VkImageView> attachmentViews;
thread_local std::vector<VkAttachmentDescription> attachmentDescriptions;
thread_local std::vector<VkAttachmentReference> colorReferences;

} // namespace

VulkanFramebuffer::VulkanFramebuffer(VulkanDevice* device, const RenderFramebufferDesc& desc)
    : device(device), depthAttachmentReadOnly(desc.depthAttachmentReadOnly) {
    attachmentViews.clear();
    attachmentDescriptions.clear();
    colorReferences.clear();
    for (uint32_t i = 0; i < desc.colorAttachmentsCount; ++i) {
        const auto* texture = static_cast<const VulkanTexture*>(desc.colorAttachments[i]);
        colorAttachments.push_back(texture);
        attachmentViews.push_back(texture->imageView);
        colorReferences.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
        VkAttachmentDescription attachment{};
        attachment.format = texture->imageFormat;
        attachment.samples = VkSampleCountFlagBits(texture->desc.multisampling.sampleCount);
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        attachment.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachmentDescriptions.push_back(attachment);
        if (i == 0) {
            width = texture->desc.width;
            height = texture->desc.height;
        }
    }

    VkAttachmentReference depthReference{};
    if (desc.depthAttachment != nullptr) {
        depthAttachment = static_cast<const VulkanTexture*>(desc.depthAttachment);
        VkImageLayout layout =
            depthAttachmentReadOnly ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        depthReference = {static_cast<uint32_t>(attachmentViews.size()), layout};
        attachmentViews.push_back(depthAttachment->imageView);
        VkAttachmentDescription attachment{};
        attachment.format = depthAttachment->imageFormat;
        attachment.samples = VkSampleCountFlagBits(depthAttachment->desc.multisampling.sampleCount);
        // A read-only depth target need not be written back where the device can say so.
        bool untouched = depthAttachmentReadOnly && device->loadStoreOpNoneSupported;
        attachment.loadOp = untouched ? VK_ATTACHMENT_LOAD_OP_NONE_EXT : VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = untouched ? VK_ATTACHMENT_STORE_OP_NONE : VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = attachment.loadOp;
        attachment.stencilStoreOp = attachment.storeOp;
        attachment.initialLayout = layout;
        attachment.finalLayout = layout;
        attachmentDescriptions.push_back(attachment);
        if (desc.colorAttachmentsCount == 0) {
            width = depthAttachment->desc.width;
            height = depthAttachment->desc.height;
        }
    }

    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = static_cast<uint32_t>(colorReferences.size());
    subpass.pColorAttachments = colorReferences.empty() ? nullptr : colorReferences.data();
    subpass.pDepthStencilAttachment = depthAttachment != nullptr ? &depthReference : nullptr;
    VkRenderPassCreateInfo passInfo{};
    passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    passInfo.attachmentCount = static_cast<uint32_t>(attachmentDescriptions.size());
    passInfo.pAttachments = attachmentDescriptions.data();
    passInfo.subpassCount = 1;
    passInfo.pSubpasses = &subpass;
    VkResult result = vkCreateRenderPass(device->vk, &passInfo, nullptr, &renderPass);
    if (result != VK_SUCCESS) {
        renderPass = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateRenderPass", result);
        return;
    }

    VkFramebufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = renderPass;
    info.attachmentCount = static_cast<uint32_t>(attachmentViews.size());
    info.pAttachments = attachmentViews.data();
    info.width = width;
    info.height = height;
    info.layers = 1;
    result = vkCreateFramebuffer(device->vk, &info, nullptr, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateFramebuffer", result);
    }
}

VulkanFramebuffer::~VulkanFramebuffer() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyFramebuffer(device->vk, vk, nullptr);
    }
    if (renderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(device->vk, renderPass, nullptr);
    }
}

uint32_t VulkanFramebuffer::getWidth() const {
    return width;
}

uint32_t VulkanFramebuffer::getHeight() const {
    return height;
}

std::unique_ptr<RenderFramebuffer> VulkanDevice::createFramebuffer(const RenderFramebufferDesc& desc) {
    return std::make_unique<VulkanFramebuffer>(this, desc);
}

} // namespace Prism
