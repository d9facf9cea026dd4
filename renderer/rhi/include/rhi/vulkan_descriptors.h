// Descriptor set layouts and descriptor sets of the Vulkan device. Callers
// address descriptors by one flat index per set; the tables here turn it into
// a binding and an array element.
#pragma once

#include <unordered_map>
#include <vector>

#include "rhi/vulkan_device.h"

namespace Prism {

class VulkanDescriptorSetLayout {
public:
    VkDescriptorSetLayout vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    // One binding per range, in range order.
    std::vector<VkDescriptorSetLayoutBinding> setBindings;
    // Per flat index: the flat index of the first descriptor of its range.
    std::vector<uint32_t> descriptorIndexBases;
    // Per flat index: the position in setBindings of its binding.
    std::vector<uint32_t> descriptorBindingIndices;

    VulkanDescriptorSetLayout(VulkanDevice* device, const RenderDescriptorSetDesc& desc);
    ~VulkanDescriptorSetLayout();
    VulkanDescriptorSetLayout(const VulkanDescriptorSetLayout&) = delete;
    VulkanDescriptorSetLayout& operator=(const VulkanDescriptorSetLayout&) = delete;
};

using DescriptorTypeCounts = std::unordered_map<VkDescriptorType, uint32_t>;

// Adds the descriptors a set of this description needs, per Vulkan type, to
// counts. A boundless last range counts with its size in this set
// (boundlessRangeSize, 1 when 0), which is returned; 0 without one.
uint32_t addDescriptorTypeCounts(const RenderDescriptorSetDesc& desc, DescriptorTypeCounts& counts);

// A pool for exactly one set, one pool size per type; owned by the caller,
// null on failure.
VkDescriptorPool createDescriptorPool(VulkanDevice* device, const DescriptorTypeCounts& typeCounts);

class VulkanDescriptorSet : public RenderDescriptorSet {
public:
    VkDescriptorSet vk = VK_NULL_HANDLE;
    std::unique_ptr<VulkanDescriptorSetLayout> setLayout;
    // Every set has a pool of its own, sized for it.
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;

    VulkanDescriptorSet(VulkanDevice* device, const RenderDescriptorSetDesc& desc);
    ~VulkanDescriptorSet() override;
    void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                   const RenderBufferStructuredView* bufferStructuredView, const RenderBufferFormattedView* bufferFormattedView) override;
    void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                    const RenderTextureView* textureView) override;
    void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) override;
    void setAccelerationStructure(uint32_t descriptorIndex, const RenderAccelerationStructure* accelerationStructure) override;

private:
    // A write of one descriptor at the binding and element of the flat index.
    // False, with a line on standard error, for a flat index past the set's tables.
    bool holdsDescriptor(uint32_t descriptorIndex) const;
    VkWriteDescriptorSet descriptorWrite(uint32_t descriptorIndex) const;
};

} // namespace Prism
