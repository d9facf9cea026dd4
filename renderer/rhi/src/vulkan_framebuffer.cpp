#include "rhi/vulkan_framebuffer.h"

#include "rhi/vulkan_pipelines.h"

namespace Prism {

namespace {

thread_local std::vector<VkImageView> attachmentViews;
thread_local std::vector<VkAttachmentDescription> attachmentDescriptions;
thread_local std::vector<VkAttachmentReference> framebufferColorReferences;

} // namespace

VulkanFramebuffer::VulkanFramebuffer(VulkanDevice* device, const RenderFramebufferDesc& desc)
    : device(device), depthAttachmentReadOnly(desc.depthAttachmentReadOnly) {
    attachmentViews.clear();
    attachmentDescriptions.clear();
    framebufferColorReferences.clear();
    for (uint32_t i = 0; i < desc.colorAttachmentsCount; ++i) {
        const auto* texture = static_cast<const VulkanTexture*>(desc.colorAttachments[i]);
        colorAttachments.push_back(texture);
        attachmentViews.push_back(texture->imageView);
        framebufferColorReferences.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
        attachmentDescriptions.push_back(attachmentDescription(
            texture->imageFormat, VkSampleCountFlagBits(texture->desc.multisampling.sampleCount), VK_ATTACHMENT_LOAD_OP_LOAD,
            VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE,
            VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL));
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
        // A read-only depth target need not be written back where the device can say so.
        bool untouched = depthAttachmentReadOnly && device->loadStoreOpNoneSupported;
        VkAttachmentLoadOp loadOp = untouched ? VK_ATTACHMENT_LOAD_OP_NONE_EXT : VK_ATTACHMENT_LOAD_OP_LOAD;
        VkAttachmentStoreOp storeOp = untouched ? VK_ATTACHMENT_STORE_OP_NONE_EXT : VK_ATTACHMENT_STORE_OP_STORE;
        attachmentDescriptions.push_back(attachmentDescription(depthAttachment->imageFormat,
                                                               VkSampleCountFlagBits(depthAttachment->desc.multisampling.sampleCount),
                                                               loadOp, storeOp, loadOp, storeOp, layout));
        if (desc.colorAttachmentsCount == 0) {
            width = depthAttachment->desc.width;
            height = depthAttachment->desc.height;
        }
    }

    renderPass = createSubpassRenderPass(device, attachmentDescriptions, framebufferColorReferences,
                                         depthAttachment != nullptr ? &depthReference : nullptr);
    if (renderPass == VK_NULL_HANDLE) {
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
    VkResult result = vkCreateFramebuffer(device->vk, &info, nullptr, &vk);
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

namespace Prism {

bool VulkanFramebuffer::hasAttachment(const VulkanTexture* texture) const {
    return texture != nullptr && (texture == depthAttachment || colorAttachmentIndex(texture).has_value());
}

std::optional<uint32_t> VulkanFramebuffer::colorAttachmentIndex(const VulkanTexture* texture) const {
    for (size_t i = 0; i < colorAttachments.size(); i++) {
        if (colorAttachments[i] == texture) {
            return uint32_t(i);
        }
    }
    return std::nullopt;
}

} // namespace Prism
