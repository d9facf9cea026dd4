// Framebuffers of the Vulkan device: colour and depth textures bound for
// drawing, with a render pass of their own that loads and stores them.
#pragma once

#include <optional>
#include <vector>

#include "rhi/vulkan_resources.h"

namespace Prism {

class VulkanFramebuffer : public RenderFramebuffer {
public:
    VulkanDevice* device = nullptr;
    VkFramebuffer vk = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    std::vector<const VulkanTexture*> colorAttachments;
    const VulkanTexture* depthAttachment = nullptr;
    bool depthAttachmentReadOnly = false;
    uint32_t width = 0;
    uint32_t height = 0;

    VulkanFramebuffer(VulkanDevice* device, const RenderFramebufferDesc& desc);
    ~VulkanFramebuffer() override;
    uint32_t getWidth() const override;
    uint32_t getHeight() const override;
    // Whether the texture is bound here, as a colour or the depth attachment.
    bool hasAttachment(const VulkanTexture* texture) const;
    // The index of the texture among the colour attachments; none for the
    // depth attachment or a texture not bound here.
    std::optional<uint32_t> colorAttachmentIndex(const VulkanTexture* texture) const;
};

} // namespace Prism
