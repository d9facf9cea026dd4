// Small objects the Vulkan device builds itself, and the ray tracing helpers'
// arithmetic.
#pragma once

#include <string>

#include "rhi/vulkan_device.h"

namespace Prism {

class VulkanShader : public RenderShader {
public:
    VkShaderModule vk = VK_NULL_HANDLE;
    std::string entryPointName;
    RenderShaderFormat format = RenderShaderFormat::UNKNOWN;
    VulkanDevice* device = nullptr;

    VulkanShader(VulkanDevice* device, const void* data, uint64_t size, const char* entryPointName, RenderShaderFormat format);
    ~VulkanShader() override;
};

VkSamplerCreateInfo samplerCreateInfo(const RenderSamplerDesc& desc);

class VulkanSampler : public RenderSampler {
public:
    VkSampler vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;

    VulkanSampler(VulkanDevice* device, const RenderSamplerDesc& desc);
    ~VulkanSampler() override;
};

class VulkanAccelerationStructure : public RenderAccelerationStructure {
public:
    VkAccelerationStructureKHR vk = VK_NULL_HANDLE;
    RenderAccelerationStructureType type = RenderAccelerationStructureType::UNKNOWN;
    VulkanDevice* device = nullptr;

    VulkanAccelerationStructure(VulkanDevice* device, const RenderAccelerationStructureDesc& desc);
    ~VulkanAccelerationStructure() override;
};

class VulkanCommandFence : public RenderCommandFence {
public:
    VkFence vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;

    explicit VulkanCommandFence(VulkanDevice* device);
    ~VulkanCommandFence() override;
};

class VulkanCommandSemaphore : public RenderCommandSemaphore {
public:
    VkSemaphore vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;

    explicit VulkanCommandSemaphore(VulkanDevice* device);
    ~VulkanCommandSemaphore() override;
};

constexpr uint64_t AccelerationStructureSizeAlignment = 256;
constexpr uint64_t ShaderBindingTableSizeAlignment = 256;

// Stride of one shader group handle: the handle size rounded up to the handle
// alignment, then to the base alignment.
uint32_t shaderBindingTableStride(uint32_t handleSize, uint32_t handleAlignment, uint32_t baseAlignment);
// Regions in the order ray generation, miss, hit, callable, each starting
// where the previous ends; returns the table size rounded up to 256.
uint64_t shaderBindingTableLayout(const RenderShaderBindingGroups& groups, uint32_t stride, RenderShaderBindingGroupsInfo& regions);
// Copies handle g (handleSize bytes each in handles) of every listed group g to
// its place in the table.
void fillShaderBindingTable(const RenderShaderBindingGroups& groups, const RenderShaderBindingGroupsInfo& regions,
                            const uint8_t* handles, uint32_t handleSize, std::vector<uint8_t>& table);

// True when every group index of the lists is below groupCount; otherwise
// prints the first one outside on standard error.
bool shaderBindingGroupsExist(const RenderShaderBindingGroups& groups, uint32_t groupCount);

// The device address of an acceleration structure, which top-level instances use.
VkDeviceAddress accelerationStructureAddress(VkDevice device, const RenderAccelerationStructure* structure);

// The geometry of one bottom-level mesh: primitives and the highest vertex index.
struct BottomLevelMeshCounts {
    uint32_t primitiveCount = 0;
    uint32_t maxVertex = 0;
};
BottomLevelMeshCounts bottomLevelMeshCounts(const RenderBottomLevelASMesh& mesh);

VkBuildAccelerationStructureFlagsKHR accelerationStructureBuildFlags(bool preferFastBuild, bool preferFastTrace);

} // namespace Prism
