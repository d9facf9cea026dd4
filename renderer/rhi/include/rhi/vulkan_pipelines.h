// Pipeline layouts and the compute, graphics and ray tracing pipelines of the
// Vulkan device, and the render-pass builder their graphics pipelines share.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "rhi/vulkan_descriptors.h"

namespace Prism {

class VulkanPipelineLayout : public RenderPipelineLayout {
public:
    VkPipelineLayout vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    // In description order; command lists push constants through them.
    std::vector<VkPushConstantRange> pushConstantRanges;
    // Set n is the n-th description.
    std::vector<std::unique_ptr<VulkanDescriptorSetLayout>> descriptorSetLayouts;

    VulkanPipelineLayout(VulkanDevice* device, const RenderPipelineLayoutDesc& desc);
    ~VulkanPipelineLayout() override;
};

// The base of the Vulkan pipelines: compute and graphics pipelines have no
// programs and answer 0.
class VulkanPipeline : public RenderPipeline {
public:
    VulkanDevice* device = nullptr;
    RenderPipelineType type = RenderPipelineType::UNKNOWN;
    // Null when creation failed.
    VkPipeline vk = VK_NULL_HANDLE;

    VulkanPipeline(VulkanDevice* device, RenderPipelineType type) : device(device), type(type) {}
    ~VulkanPipeline() override;
    uint32_t getProgram(const std::string& name) const override;
};

// Specialisation constant i takes the i-th word of the data, in description order.
struct VulkanSpecialization {
    std::vector<VkSpecializationMapEntry> entries;
    std::vector<uint32_t> data;
    VkSpecializationInfo info{};

    // Null without constants: no specialisation information is passed then.
    const VkSpecializationInfo* fill(const RenderSpecConstant* constants, uint32_t count);
};

class VulkanComputePipeline : public VulkanPipeline {
public:
    VulkanComputePipeline(VulkanDevice* device, const RenderComputePipelineDesc& desc);
};

class VulkanGraphicsPipeline : public VulkanPipeline {
public:
    // Owned; the pipeline is compatible with every framebuffer of these formats.
    VkRenderPass renderPass = VK_NULL_HANDLE;

    VulkanGraphicsPipeline(VulkanDevice* device, const RenderGraphicsPipelineDesc& desc);
    ~VulkanGraphicsPipeline() override;
};

class VulkanRaytracingPipeline : public VulkanPipeline {
public:
    // Program name to shader-group index.
    std::unordered_map<std::string, uint32_t> programs;
    uint32_t groupCount = 0;
    uint32_t descriptorSetCount = 0;

    explicit VulkanRaytracingPipeline(VulkanDevice* device) : VulkanPipeline(device, RenderPipelineType::RAYTRACING) {}
    VulkanRaytracingPipeline(VulkanDevice* device, const RenderRaytracingPipelineDesc& desc);
    uint32_t getProgram(const std::string& name) const override;
};

// A sample position from -8 to 7 in sixteenths, spread over the device's
// sample-location coordinate range [min, max].
float sampleLocationCoordinate(int8_t position, float min, float max);

// An attachment whose contents enter and leave the render pass in one layout.
VkAttachmentDescription attachmentDescription(VkFormat format, VkSampleCountFlagBits samples, VkAttachmentLoadOp loadOp,
                                              VkAttachmentStoreOp storeOp, VkAttachmentLoadOp stencilLoadOp,
                                              VkAttachmentStoreOp stencilStoreOp, VkImageLayout layout);

// A render pass of one graphics subpass over the colour references and the
// depth reference (or none), without dependencies. Null on failure, with the
// failure printed.
VkRenderPass createSubpassRenderPass(VulkanDevice* device, const std::vector<VkAttachmentDescription>& attachments,
                                     const std::vector<VkAttachmentReference>& colorReferences, const VkAttachmentReference* depthReference);

// One subpass over colour attachments and an optional depth attachment
// (depthFormat UNDEFINED for none), all loaded and stored in their attachment
// layouts. Owned by the caller; null on failure.
VkRenderPass createRenderPass(VulkanDevice* device, const VkFormat* colorFormats, uint32_t colorFormatsCount, VkFormat depthFormat,
                              VkSampleCountFlagBits sampleCount);

} // namespace Prism
