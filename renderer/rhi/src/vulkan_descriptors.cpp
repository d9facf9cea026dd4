#include "rhi/vulkan_descriptors.h"

#include <cstdio>

#include "rhi/vulkan_objects.h"
#include "rhi/vulkan_resources.h"
#include "rhi/vulkan_translation.h"

namespace Prism {

namespace {

// Per-thread scratch, so sets and layouts can be built on several threads at once.
thread_local std::vector<VkSampler> immutableSamplers;
thread_local std::vector<VkDescriptorBindingFlags> bindingFlags;
thread_local DescriptorTypeCounts typeCounts;
thread_local std::vector<VkDescriptorPoolSize> poolSizes;

} // namespace

VulkanDescriptorSetLayout::VulkanDescriptorSetLayout(VulkanDevice* device, const RenderDescriptorSetDesc& desc) : device(device) {
    // Every sampler goes in first: the bindings point into this list, which
    // must not grow after that.
    immutableSamplers.clear();
    for (uint32_t r = 0; r < desc.descriptorRangesCount; ++r) {
        const RenderDescriptorRange& range = desc.descriptorRanges[r];
        if (range.immutableSampler != nullptr) {
            for (uint32_t i = 0; i < range.count; ++i) {
                immutableSamplers.push_back(static_cast<const VulkanSampler*>(range.immutableSampler[i])->vk);
            }
        }
    }

    size_t samplerStart = 0;
    for (uint32_t r = 0; r < desc.descriptorRangesCount; ++r) {
        const RenderDescriptorRange& range = desc.descriptorRanges[r];
        uint32_t rangeBase = static_cast<uint32_t>(descriptorIndexBases.size());
        uint32_t bindingIndex = static_cast<uint32_t>(setBindings.size());
        descriptorIndexBases.insert(descriptorIndexBases.end(), range.count, rangeBase);
        descriptorBindingIndices.insert(descriptorBindingIndices.end(), range.count, bindingIndex);

        VkDescriptorSetLayoutBinding binding{};
        binding.binding = range.binding;
        binding.descriptorType = toVk(range.type);
        binding.descriptorCount = range.count;
        binding.stageFlags = VK_SHADER_STAGE_ALL;
        if (range.immutableSampler != nullptr && range.count > 0) {
            binding.pImmutableSamplers = immutableSamplers.data() + samplerStart;
            samplerStart += range.count;
        }
        setBindings.push_back(binding);
    }

    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = static_cast<uint32_t>(setBindings.size());
    info.pBindings = setBindings.data();
    VkDescriptorSetLayoutBindingFlagsCreateInfo flagsInfo{};
    if (desc.lastRangeIsBoundless && desc.descriptorRangesCount > 0) {
        bindingFlags.assign(setBindings.size(), 0);
        bindingFlags.back() = VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT | VK_DESCRIPTOR_BINDING_VARIABLE_DESCRIPTOR_COUNT_BIT;
        flagsInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO;
        flagsInfo.bindingCount = static_cast<uint32_t>(bindingFlags.size());
        flagsInfo.pBindingFlags = bindingFlags.data();
        info.pNext = &flagsInfo;
    }
    VkResult result = vkCreateDescriptorSetLayout(device->vk, &info, nullptr, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateDescriptorSetLayout", result);
    }
}

VulkanDescriptorSetLayout::~VulkanDescriptorSetLayout() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyDescriptorSetLayout(device->vk, vk, nullptr);
    }
}

uint32_t addDescriptorTypeCounts(const RenderDescriptorSetDesc& desc, DescriptorTypeCounts& counts) {
    uint32_t rangeCount = desc.descriptorRangesCount;
    uint32_t boundlessSize = 0;
    if (desc.lastRangeIsBoundless && rangeCount > 0) {
        boundlessSize = desc.boundlessRangeSize > 0 ? desc.boundlessRangeSize : 1;
        --rangeCount;
        counts[toVk(desc.descriptorRanges[rangeCount].type)] += boundlessSize;
    }
    for (uint32_t r = 0; r < rangeCount; ++r) {
        counts[toVk(desc.descriptorRanges[r].type)] += desc.descriptorRanges[r].count;
    }
    return boundlessSize;
}

VkDescriptorPool createDescriptorPool(VulkanDevice* device, const DescriptorTypeCounts& counts) {
    poolSizes.clear();
    for (const auto& [type, count] : counts) {
        poolSizes.push_back({type, count});
    }
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    info.maxSets = 1;
    info.poolSizeCount = static_cast<uint32_t>(poolSizes.size());
    info.pPoolSizes = poolSizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkResult result = vkCreateDescriptorPool(device->vk, &info, nullptr, &pool);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateDescriptorPool", result);
        return VK_NULL_HANDLE;
    }
    return pool;
}

VulkanDescriptorSet::VulkanDescriptorSet(VulkanDevice* device, const RenderDescriptorSetDesc& desc) : device(device) {
    typeCounts.clear();
    uint32_t boundlessSize = addDescriptorTypeCounts(desc, typeCounts);
    setLayout = std::make_unique<VulkanDescriptorSetLayout>(device, desc);
    descriptorPool = createDescriptorPool(device, typeCounts);
    if (descriptorPool == VK_NULL_HANDLE) {
        return;
    }

    VkDescriptorSetAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = descriptorPool;
    info.descriptorSetCount = 1;
    info.pSetLayouts = &setLayout->vk;
    VkDescriptorSetVariableDescriptorCountAllocateInfo countInfo{};
    if (boundlessSize > 0) {
        countInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_VARIABLE_DESCRIPTOR_COUNT_ALLOCATE_INFO;
        countInfo.descriptorSetCount = 1;
        countInfo.pDescriptorCounts = &boundlessSize;
        info.pNext = &countInfo;
    }
    VkResult result = vkAllocateDescriptorSets(device->vk, &info, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkAllocateDescriptorSets", result);
    }
}

VulkanDescriptorSet::~VulkanDescriptorSet() {
    // The set goes with its pool.
    if (descriptorPool != VK_NULL_HANDLE) {
        vkDestroyDescriptorPool(device->vk, descriptorPool, nullptr);
    }
}

bool VulkanDescriptorSet::holdsDescriptor(uint32_t descriptorIndex) const {
    uint32_t descriptorCount = static_cast<uint32_t>(setLayout->descriptorBindingIndices.size());
    if (descriptorIndex >= descriptorCount) {
        fprintf(stderr, "Descriptor index %u is outside the set's %u descriptors.\n", descriptorIndex, descriptorCount);
        return false;
    }
    return true;
}

VkWriteDescriptorSet VulkanDescriptorSet::descriptorWrite(uint32_t descriptorIndex) const {
    const VkDescriptorSetLayoutBinding& binding = setLayout->setBindings[setLayout->descriptorBindingIndices[descriptorIndex]];
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = vk;
    write.dstBinding = binding.binding;
    write.dstArrayElement = descriptorIndex - setLayout->descriptorIndexBases[descriptorIndex];
    write.descriptorCount = 1;
    write.descriptorType = binding.descriptorType;
    return write;
}

void VulkanDescriptorSet::setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                                    const RenderBufferStructuredView* bufferStructuredView,
                                    const RenderBufferFormattedView* bufferFormattedView) {
    if (buffer == nullptr || !holdsDescriptor(descriptorIndex)) {
        return;
    }
    const auto* vulkanBuffer = static_cast<const VulkanBuffer*>(buffer);
    VkDescriptorBufferInfo bufferInfo{};
    bufferInfo.buffer = vulkanBuffer->vk;
    if (bufferStructuredView != nullptr && bufferFormattedView == nullptr) {
        bufferInfo.offset = uint64_t(bufferStructuredView->firstElement) * bufferStructuredView->structureByteStride;
    }
    // Without a size the rest of the buffer from the offset is bound, so a
    // view that starts inside the buffer never reaches past its end.
    bufferInfo.range = bufferSize > 0 ? bufferSize : vulkanBuffer->desc.size - bufferInfo.offset;

    VkWriteDescriptorSet write = descriptorWrite(descriptorIndex);
    write.pBufferInfo = &bufferInfo;
    VkBufferView texelView = VK_NULL_HANDLE;
    if (bufferFormattedView != nullptr) {
        texelView = static_cast<const VulkanBufferFormattedView*>(bufferFormattedView)->vk;
        write.pTexelBufferView = &texelView;
    }
    vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

void VulkanDescriptorSet::setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                                     const RenderTextureView* textureView) {
    if (texture == nullptr || !holdsDescriptor(descriptorIndex)) {
        return;
    }
    VkDescriptorImageInfo imageInfo{};
    imageInfo.imageView = textureView != nullptr ? static_cast<const VulkanTextureView*>(textureView)->vk
                                                 : static_cast<const VulkanTexture*>(texture)->imageView;
    imageInfo.imageLayout = toVk(textureLayout);
    VkWriteDescriptorSet write = descriptorWrite(descriptorIndex);
    write.pImageInfo = &imageInfo;
    vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

void VulkanDescriptorSet::setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) {
    if (sampler == nullptr || !holdsDescriptor(descriptorIndex)) {
        return;
    }
    VkDescriptorImageInfo imageInfo{};
    imageInfo.sampler = static_cast<const VulkanSampler*>(sampler)->vk;
    imageInfo.imageLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkWriteDescriptorSet write = descriptorWrite(descriptorIndex);
    write.pImageInfo = &imageInfo;
    vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

void VulkanDescriptorSet::setAccelerationStructure(uint32_t descriptorIndex, const RenderAccelerationStructure* accelerationStructure) {
    if (accelerationStructure == nullptr || !holdsDescriptor(descriptorIndex)) {
        return;
    }
    VkAccelerationStructureKHR structure = static_cast<const VulkanAccelerationStructure*>(accelerationStructure)->vk;
    VkWriteDescriptorSetAccelerationStructureKHR structureWrite{};
    structureWrite.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR;
    structureWrite.accelerationStructureCount = 1;
    structureWrite.pAccelerationStructures = &structure;
    VkWriteDescriptorSet write = descriptorWrite(descriptorIndex);
    write.pNext = &structureWrite;
    vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

std::unique_ptr<RenderDescriptorSet> VulkanDevice::createDescriptorSet(const RenderDescriptorSetDesc& desc) {
    return std::make_unique<VulkanDescriptorSet>(this, desc);
}

} // namespace Prism
