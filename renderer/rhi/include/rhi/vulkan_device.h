// The Vulkan implementation of the render interface's root and device.
#pragma once

#include <volk.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "gpumemory/allocator.h"
#include "rhi/render_interface.h"

namespace Prism {

class VulkanCommandQueue;
class VulkanInterface;

extern const std::unordered_set<std::string> RequiredInstanceExtensions;
extern const std::unordered_set<std::string> OptionalInstanceExtensions;
extern const std::unordered_set<std::string> RequiredDeviceExtensions;
extern const std::unordered_set<std::string> OptionalDeviceExtensions;
// The promoted name of VK_EXT_index_type_uint8, newer than our headers.
constexpr const char* KhrIndexTypeUint8ExtensionName = "VK_KHR_index_type_uint8";

// Prints "<function> failed with error code 0x%X.\n" on standard error.
void reportVulkanFailure(const char* function, VkResult result);

// Prints "Missing required extension: %s.\n" for every required name not
// offered, in name order, then the summary; true when any is missing.
bool reportMissingExtensions(const std::vector<std::string>& required, const std::unordered_set<std::string>& offered,
                             const char* summary);

struct VulkanQueue {
    VkQueue vk = VK_NULL_HANDLE;
    // Created when the first command queue is assigned; shared by every
    // command queue on this Vulkan queue for submission and presentation.
    std::unique_ptr<std::mutex> mutex;
    std::set<VulkanCommandQueue*> commandQueues;
};

struct VulkanQueueFamily {
    std::vector<VulkanQueue> queues;

    // The first queue with the fewest command queues; returns its index.
    uint32_t add(VulkanCommandQueue* commandQueue);
    void remove(VulkanCommandQueue* commandQueue, uint32_t queueIndex);
};

// Device choice by type: discrete 4, integrated 3, virtual 2, CPU 1, other 0;
// -1 for values outside these. The first device with the highest score above 0
// wins; returns its index or -1.
int deviceTypeScore(VkPhysicalDeviceType type);
int choosePhysicalDevice(const std::vector<VkPhysicalDeviceType>& types);

// The family with all needed bits and the fewest flag bits in total, then the
// most queues, then the earliest; family 0 when none qualifies.
uint32_t chooseQueueFamily(const std::vector<VkQueueFamilyProperties>& families, VkQueueFlags needed);

// Queue families needed by direct, compute and copy command lists, in that order.
constexpr VkQueueFlags DirectQueueFlags = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
constexpr VkQueueFlags ComputeQueueFlags = VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
constexpr VkQueueFlags CopyQueueFlags = VK_QUEUE_TRANSFER_BIT;
constexpr uint32_t MaxQueuesPerFamily = 4;

struct QueueFamilyRequest {
    uint32_t family = 0;
    uint32_t queueCount = 0;
};

// One request per family used by at least one command-list type, ascending by
// family, each for min(its queue count, 4) queues.
std::vector<QueueFamilyRequest> queueFamilyRequests(const std::vector<VkQueueFamilyProperties>& families,
                                                    const uint32_t familyIndices[3]);

// What the device reports, gathered before the capabilities are decided.
struct VulkanDeviceReport {
    std::unordered_set<std::string> supportedOptionalExtensions;
    uint32_t vendorId = 0;
    bool descriptorBindingPartiallyBound = false;
    bool descriptorBindingVariableDescriptorCount = false;
    bool runtimeDescriptorArray = false;
    bool scalarBlockLayout = false;
    bool presentId = false;
    bool presentWait = false;
    uint32_t maxImageDimension2D = 0;
    uint32_t maxPerStageDescriptorSampledImages = 0;
    uint32_t maxDescriptorSetSampledImages = 0;
    uint64_t dedicatedVideoMemory = 0;
};

constexpr uint32_t IntelVendorId = 0x8086;
constexpr uint64_t HDRVideoMemoryThreshold = 0x20000000;

RenderDeviceCapabilities deviceCapabilities(const VulkanDeviceReport& report);
// Size of the largest device-local heap, 0 without one.
uint64_t largestDeviceLocalHeap(const VkPhysicalDeviceMemoryProperties& properties);

class VulkanInterface : public RenderInterface {
public:
    VkInstance instance = VK_NULL_HANDLE;
    VkApplicationInfo appInfo{};
    RenderInterfaceCapabilities capabilities;

    explicit VulkanInterface(RenderWindow window);
    ~VulkanInterface() override;
    std::unique_ptr<RenderDevice> createDevice() override;
    const RenderInterfaceCapabilities* getCapabilities() const override;
    bool isValid() const { return instance != VK_NULL_HANDLE; }
};

class VulkanDevice : public RenderDevice {
public:
    VkDevice vk = VK_NULL_HANDLE;
    VulkanInterface* renderInterface = nullptr;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties physicalDeviceProperties{};
    std::unique_ptr<gpumemory::Allocator> allocator;
    // Indexed by RenderCommandListType - 1: direct, compute, copy.
    uint32_t queueFamilyIndices[3] = {};
    std::vector<VulkanQueueFamily> queueFamilies;
    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
    VkPhysicalDeviceRayTracingPipelinePropertiesKHR rtPipelineProperties{};
    VkPhysicalDeviceSampleLocationsPropertiesEXT sampleLocationProperties{};
    bool loadStoreOpNoneSupported = false;
    // 8-bit index buffers may be bound.
    bool indexTypeUint8Supported = false;
    // The device keeps its memory in one file (the CPU driver).
    bool memoryInFile = false;

    explicit VulkanDevice(VulkanInterface* renderInterface);
    ~VulkanDevice() override;
    void release();
    bool isValid() const { return vk != VK_NULL_HANDLE; }

    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) override;
    std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName, RenderShaderFormat format) override;
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) override;
    std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc, const RenderPipeline* previousPipeline) override;
    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
    std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(const RenderAccelerationStructureDesc& desc) override;
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) override;
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) override;
    std::unique_ptr<RenderCommandFence> createCommandFence() override;
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() override;
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc) override;
    void fillBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh* meshes, uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) override;
    void fillTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances, uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) override;
    void fillShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups, const RenderPipeline* pipeline) override;
    const RenderDeviceCapabilities* getCapabilities() const override;
    const RenderDeviceDescription* getDescription() const override;
    uint32_t getSupportedSampleCounts(RenderFormat format) const override;
    RenderMemoryStatistics getMemoryStatistics() const override;

private:
    bool choosePhysicalDevice();
    bool createLogicalDevice();
};

} // namespace Prism
