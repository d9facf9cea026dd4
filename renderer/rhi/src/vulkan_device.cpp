#include <algorithm>
#include <bit>
#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "rhi/vulkan_device.h"

#include "gpumemory/volk_functions.h"
#include "rhi/device_memory_file.h"

namespace Prism {

const std::unordered_set<std::string> RequiredDeviceExtensions = {
    VK_KHR_SWAPCHAIN_EXTENSION_NAME,
    VK_EXT_SCALAR_BLOCK_LAYOUT_EXTENSION_NAME,
    VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME,
};

const std::unordered_set<std::string> OptionalDeviceExtensions = {
    VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME,
    VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME,
    VK_KHR_PIPELINE_LIBRARY_EXTENSION_NAME,
    VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME,
    VK_EXT_SAMPLE_LOCATIONS_EXTENSION_NAME,
    VK_EXT_LOAD_STORE_OP_NONE_EXTENSION_NAME,
    VK_KHR_PRESENT_ID_EXTENSION_NAME,
    VK_KHR_PRESENT_WAIT_EXTENSION_NAME,
    VK_GOOGLE_DISPLAY_TIMING_EXTENSION_NAME,
    // Samplers with the MIRROR_ONCE address mode are valid only with it.
    VK_KHR_SAMPLER_MIRROR_CLAMP_TO_EDGE_EXTENSION_NAME,
    // 8-bit index buffers are valid only with one of these.
    VK_EXT_INDEX_TYPE_UINT8_EXTENSION_NAME,
    KhrIndexTypeUint8ExtensionName,
    "VK_EXT_layer_settings",
};

uint32_t VulkanQueueFamily::add(VulkanCommandQueue* commandQueue) {
    uint32_t chosen = 0;
    for (uint32_t i = 1; i < queues.size(); ++i) {
        if (queues[i].commandQueues.size() < queues[chosen].commandQueues.size()) {
            chosen = i;
        }
    }
    VulkanQueue& queue = queues[chosen];
    if (!queue.mutex) {
        queue.mutex = std::make_unique<std::mutex>();
    }
    queue.commandQueues.insert(commandQueue);
    return chosen;
}

void VulkanQueueFamily::remove(VulkanCommandQueue* commandQueue, uint32_t queueIndex) {
    queues[queueIndex].commandQueues.erase(commandQueue);
}

namespace {

// A CPU device rasterises in heap memory it takes and frees again with every
// submission: tens of megabytes for a frame of a few hundred draws. The C
// library hands freed memory at the top of a heap back to the kernel at once
// by default, so every submission would fault all its pages in afresh; up to
// this much stays with the process for the next one. Fixing the trim
// threshold ends the library's own adjustment of the size from which blocks
// are mapped apart, so that size is fixed too, well above the driver's blocks.
constexpr int KeptFreeHeapBytes = 64 << 20;
constexpr int SeparatelyMappedBytes = 32 << 20;

void keepFreedHeapForTheDriver() {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, KeptFreeHeapBytes);
    mallopt(M_MMAP_THRESHOLD, SeparatelyMappedBytes);
#endif
}

} // namespace

int deviceTypeScore(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 4;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 3;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return 1;
    case VK_PHYSICAL_DEVICE_TYPE_OTHER: return 0;
    default: return -1;
    }
}

int choosePhysicalDevice(const std::vector<VkPhysicalDeviceType>& types) {
    int best = -1;
    int bestScore = 0;
    for (size_t i = 0; i < types.size(); ++i) {
        int score = deviceTypeScore(types[i]);
        if (score > bestScore) {
            bestScore = score;
            best = static_cast<int>(i);
        }
    }
    return best;
}

uint32_t chooseQueueFamily(const std::vector<VkQueueFamilyProperties>& families, VkQueueFlags needed) {
    int chosen = -1;
    for (size_t i = 0; i < families.size(); ++i) {
        const VkQueueFamilyProperties& family = families[i];
        if ((family.queueFlags & needed) != needed) {
            continue;
        }
        if (chosen < 0) {
            chosen = static_cast<int>(i);
            continue;
        }
        const VkQueueFamilyProperties& best = families[chosen];
        int bits = std::popcount(family.queueFlags);
        int bestBits = std::popcount(best.queueFlags);
        if (bits < bestBits || (bits == bestBits && family.queueCount > best.queueCount)) {
            chosen = static_cast<int>(i);
        }
    }
    return chosen < 0 ? 0 : static_cast<uint32_t>(chosen);
}

std::vector<QueueFamilyRequest> queueFamilyRequests(const std::vector<VkQueueFamilyProperties>& families,
                                                    const uint32_t familyIndices[3]) {
    std::set<uint32_t> used(familyIndices, familyIndices + 3);
    std::vector<QueueFamilyRequest> requests;
    for (uint32_t family : used) {
        requests.push_back({family, std::min(families[family].queueCount, MaxQueuesPerFamily)});
    }
    return requests;
}

RenderDeviceCapabilities deviceCapabilities(const VulkanDeviceReport& report) {
    auto supports = [&](const char* name) { return report.supportedOptionalExtensions.count(name) != 0; };
    RenderDeviceCapabilities capabilities;
    capabilities.raytracing = supports(VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME);
    capabilities.raytracingStateUpdate = false;
    // Sample locations are left off on this vendor's devices whatever they report.
    capabilities.sampleLocations = report.vendorId != IntelVendorId && supports(VK_EXT_SAMPLE_LOCATIONS_EXTENSION_NAME);
    capabilities.descriptorIndexing = report.descriptorBindingPartiallyBound && report.descriptorBindingVariableDescriptorCount &&
                                      report.runtimeDescriptorArray;
    capabilities.scalarBlockLayout = report.scalarBlockLayout;
    capabilities.presentWait = report.presentId && report.presentWait;
    capabilities.displayTiming = supports(VK_GOOGLE_DISPLAY_TIMING_EXTENSION_NAME);
    capabilities.maxTextureSize = report.maxImageDimension2D;
    capabilities.preferHDR = report.dedicatedVideoMemory > HDRVideoMemoryThreshold;
    capabilities.maxSampledTextures = std::min(report.maxPerStageDescriptorSampledImages, report.maxDescriptorSetSampledImages);
    return capabilities;
}

uint64_t largestDeviceLocalHeap(const VkPhysicalDeviceMemoryProperties& properties) {
    uint64_t largest = 0;
    for (uint32_t i = 0; i < properties.memoryHeapCount; ++i) {
        if ((properties.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) != 0) {
            largest = std::max<uint64_t>(largest, properties.memoryHeaps[i].size);
        }
    }
    return largest;
}

namespace {

// Puts a feature record at the front of a creation chain.
template <typename Record>
void prepend(const void*& chain, Record& record) {
    record.pNext = const_cast<void*>(chain);
    chain = &record;
}

// Fills one extension's properties record of the physical device.
template <typename Record>
void queryProperties(VkPhysicalDevice physicalDevice, VkStructureType type, Record& record) {
    record.sType = type;
    VkPhysicalDeviceProperties2 properties{};
    properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    properties.pNext = &record;
    vkGetPhysicalDeviceProperties2(physicalDevice, &properties);
    record.pNext = nullptr;
}

} // namespace

VulkanDevice::VulkanDevice(VulkanInterface* renderInterface) : renderInterface(renderInterface) {
    if (choosePhysicalDevice()) {
        createLogicalDevice();
    }
}

bool VulkanDevice::choosePhysicalDevice() {
    VkInstance instance = renderInterface->instance;
    uint32_t deviceCount = 0;
    vkEnumeratePhysicalDevices(instance, &deviceCount, nullptr);
    std::vector<VkPhysicalDevice> devices(deviceCount);
    vkEnumeratePhysicalDevices(instance, &deviceCount, devices.data());
    if (deviceCount == 0) {
        fprintf(stderr, "Unable to find devices that support Vulkan.\n");
        return false;
    }

    std::vector<VkPhysicalDeviceProperties> properties(deviceCount);
    std::vector<VkPhysicalDeviceType> types(deviceCount);
    for (uint32_t i = 0; i < deviceCount; ++i) {
        vkGetPhysicalDeviceProperties(devices[i], &properties[i]);
        types[i] = properties[i].deviceType;
    }
    int chosen = Prism::choosePhysicalDevice(types);
    if (chosen < 0) {
        fprintf(stderr, "Unable to find a device with the required features.\n");
        return false;
    }
    physicalDevice = devices[chosen];
    if (types[chosen] == VK_PHYSICAL_DEVICE_TYPE_CPU) {
        keepFreedHeapForTheDriver();
    }
    description.name = properties[chosen].deviceName;
    description.vendor = properties[chosen].vendorID;
    description.driverVersion = properties[chosen].driverVersion;
    return true;
}

bool VulkanDevice::createLogicalDevice() {
    uint32_t extensionCount = 0;
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> extensions(extensionCount);
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, extensions.data());
    std::unordered_set<std::string> offered;
    for (const VkExtensionProperties& extension : extensions) {
        offered.insert(extension.extensionName);
    }

    VulkanDeviceReport report;
    for (const std::string& name : OptionalDeviceExtensions) {
        if (offered.count(name) != 0) {
            report.supportedOptionalExtensions.insert(name);
        }
    }
    // One name of the 8-bit index extension is enough; the older one is known to more tools.
    if (report.supportedOptionalExtensions.count(VK_EXT_INDEX_TYPE_UINT8_EXTENSION_NAME) != 0) {
        report.supportedOptionalExtensions.erase(KhrIndexTypeUint8ExtensionName);
    }
    std::vector<std::string> required(RequiredDeviceExtensions.begin(), RequiredDeviceExtensions.end());
    if (reportMissingExtensions(required, offered, "Unable to create device. Required extensions are missing.\n")) {
        return false;
    }
    std::vector<const char*> enabledNames;
    for (const std::string& name : RequiredDeviceExtensions) {
        enabledNames.push_back(name.c_str());
    }
    for (const std::string& name : report.supportedOptionalExtensions) {
        enabledNames.push_back(name.c_str());
    }
    auto supports = [&](const char* name) { return report.supportedOptionalExtensions.count(name) != 0; };

    vkGetPhysicalDeviceProperties(physicalDevice, &physicalDeviceProperties);
    bool presentWaitExtensions = supports(VK_KHR_PRESENT_ID_EXTENSION_NAME) && supports(VK_KHR_PRESENT_WAIT_EXTENSION_NAME);
    VkPhysicalDevicePresentWaitFeaturesKHR presentWaitFeatures{};
    presentWaitFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR;
    VkPhysicalDevicePresentIdFeaturesKHR presentIdFeatures{};
    presentIdFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR;
    VkPhysicalDeviceScalarBlockLayoutFeatures scalarFeatures{};
    scalarFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SCALAR_BLOCK_LAYOUT_FEATURES;
    VkPhysicalDeviceDescriptorIndexingFeatures indexingFeatures{};
    indexingFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES;
    // The extension's two names share one feature record.
    bool indexTypeUint8Extension = supports(VK_EXT_INDEX_TYPE_UINT8_EXTENSION_NAME) || supports(KhrIndexTypeUint8ExtensionName);
    VkPhysicalDeviceIndexTypeUint8FeaturesEXT indexTypeUint8Features{};
    indexTypeUint8Features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_INDEX_TYPE_UINT8_FEATURES_EXT;
    VkPhysicalDeviceFeatures2 features{};
    features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    const void* queryChain = nullptr;
    if (indexTypeUint8Extension) {
        prepend(queryChain, indexTypeUint8Features);
    }
    prepend(queryChain, indexingFeatures);
    prepend(queryChain, scalarFeatures);
    if (presentWaitExtensions) {
        prepend(queryChain, presentIdFeatures);
        prepend(queryChain, presentWaitFeatures);
    }
    features.pNext = const_cast<void*>(queryChain);
    vkGetPhysicalDeviceFeatures2(physicalDevice, &features);

    const void* createChain = nullptr;
    VkPhysicalDeviceAccelerationStructureFeaturesKHR accelerationFeatures{};
    accelerationFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR;
    VkPhysicalDeviceBufferDeviceAddressFeatures addressFeatures{};
    addressFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES;
    VkPhysicalDeviceRayTracingPipelineFeaturesKHR rayTracingFeatures{};
    rayTracingFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR;
    bool rayTracing = supports(VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME);
    if (rayTracing) {
        queryProperties(physicalDevice, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_PROPERTIES_KHR, rtPipelineProperties);
        accelerationFeatures.accelerationStructure = VK_TRUE;
        addressFeatures.bufferDeviceAddress = VK_TRUE;
        rayTracingFeatures.rayTracingPipeline = VK_TRUE;
        prepend(createChain, accelerationFeatures);
        prepend(createChain, addressFeatures);
        prepend(createChain, rayTracingFeatures);
    }

    report.vendorId = physicalDeviceProperties.vendorID;
    if (report.vendorId != IntelVendorId && supports(VK_EXT_SAMPLE_LOCATIONS_EXTENSION_NAME)) {
        queryProperties(physicalDevice, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SAMPLE_LOCATIONS_PROPERTIES_EXT, sampleLocationProperties);
    }

    report.descriptorBindingPartiallyBound = indexingFeatures.descriptorBindingPartiallyBound;
    report.descriptorBindingVariableDescriptorCount = indexingFeatures.descriptorBindingVariableDescriptorCount;
    report.runtimeDescriptorArray = indexingFeatures.runtimeDescriptorArray;
    report.scalarBlockLayout = scalarFeatures.scalarBlockLayout;
    report.presentId = presentWaitExtensions && presentIdFeatures.presentId;
    report.presentWait = presentWaitExtensions && presentWaitFeatures.presentWait;
    report.maxImageDimension2D = physicalDeviceProperties.limits.maxImageDimension2D;
    report.maxPerStageDescriptorSampledImages = physicalDeviceProperties.limits.maxPerStageDescriptorSampledImages;
    report.maxDescriptorSetSampledImages = physicalDeviceProperties.limits.maxDescriptorSetSampledImages;

    if (report.descriptorBindingPartiallyBound && report.descriptorBindingVariableDescriptorCount && report.runtimeDescriptorArray) {
        prepend(createChain, indexingFeatures);
    }
    if (report.scalarBlockLayout) {
        prepend(createChain, scalarFeatures);
    }
    if (report.presentId && report.presentWait) {
        prepend(createChain, presentIdFeatures);
        prepend(createChain, presentWaitFeatures);
    }
    bool indexTypeUint8 = indexTypeUint8Extension && indexTypeUint8Features.indexTypeUint8;
    if (indexTypeUint8) {
        prepend(createChain, indexTypeUint8Features);
    }

    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> familyProperties(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, familyProperties.data());
    queueFamilyIndices[0] = chooseQueueFamily(familyProperties, DirectQueueFlags);
    queueFamilyIndices[1] = chooseQueueFamily(familyProperties, ComputeQueueFlags);
    queueFamilyIndices[2] = chooseQueueFamily(familyProperties, CopyQueueFlags);
    std::vector<QueueFamilyRequest> requests = queueFamilyRequests(familyProperties, queueFamilyIndices);
    queueFamilies.resize(familyCount);
    static const float priorities[MaxQueuesPerFamily] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<VkDeviceQueueCreateInfo> queueInfos;
    for (const QueueFamilyRequest& request : requests) {
        VkDeviceQueueCreateInfo queueInfo{};
        queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        queueInfo.queueFamilyIndex = request.family;
        queueInfo.queueCount = request.queueCount;
        queueInfo.pQueuePriorities = priorities;
        queueInfos.push_back(queueInfo);
        queueFamilies[request.family].queues.resize(request.queueCount);
    }

    VkDeviceCreateInfo createInfo{};

    createInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    createInfo.pNext = createChain;
    createInfo.queueCreateInfoCount = static_cast<uint32_t>(queueInfos.size());
    createInfo.pQueueCreateInfos = queueInfos.data();
    createInfo.enabledExtensionCount = static_cast<uint32_t>(enabledNames.size());
    createInfo.ppEnabledExtensionNames = enabledNames.data();
    createInfo.pEnabledFeatures = &features.features;
    VkResult result = vkCreateDevice(physicalDevice, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateDevice", result);
        return false;
    }

    for (const QueueFamilyRequest& request : requests) {
        for (uint32_t i = 0; i < request.queueCount; ++i) {
            vkGetDeviceQueue(vk, request.family, i, &queueFamilies[request.family].queues[i].vk);
        }
    }

    gpumemory::AllocatorCreateInfo allocatorInfo;
    allocatorInfo.physicalDevice = physicalDevice;
    allocatorInfo.device = vk;
    allocatorInfo.functions = gpumemory::volk_functions();
    allocatorInfo.bufferDeviceAddress = rayTracing;
    memoryInFile = physicalDeviceProperties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    if (memoryInFile) {
        allocatorInfo.admitDeviceMemory = [](void*, VkDeviceSize size) {
            endUnlessTheFileSizeLimitAdmits(size);
            return true;
        };
    }
    result = gpumemory::Allocator::create(allocatorInfo, allocator);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vmaCreateAllocator", result);
        release();
        return false;
    }

    report.dedicatedVideoMemory = largestDeviceLocalHeap(allocator->memoryProperties());
    description.dedicatedVideoMemory = report.dedicatedVideoMemory;
    capabilities = deviceCapabilities(report);
    loadStoreOpNoneSupported = supports(VK_EXT_LOAD_STORE_OP_NONE_EXTENSION_NAME);
    indexTypeUint8Supported = indexTypeUint8;
    return true;
}

void VulkanDevice::release() {
    allocator.reset();
    if (vk != VK_NULL_HANDLE) {
        vkDestroyDevice(vk, nullptr);
        vk = VK_NULL_HANDLE;
    }
}

VulkanDevice::~VulkanDevice() {
    release();
}

const RenderDeviceCapabilities* VulkanDevice::getCapabilities() const {
    return &capabilities;
}

const RenderDeviceDescription* VulkanDevice::getDescription() const {
    return &description;
}

uint32_t VulkanDevice::getSupportedSampleCounts(RenderFormat format) const {
    const VkPhysicalDeviceLimits& limits = physicalDeviceProperties.limits;
    if (format == RenderFormat::D32_FLOAT || format == RenderFormat::D16_UNORM) {
        return limits.framebufferDepthSampleCounts;
    }
    return limits.framebufferColorSampleCounts;
}

RenderMemoryStatistics VulkanDevice::getMemoryStatistics() const {
    RenderMemoryStatistics statistics;
    if (allocator == nullptr) {
        return statistics;
    }
    const gpumemory::Statistics held = allocator->statistics();
    statistics.deviceMemoryCount = held.deviceMemoryCount;
    statistics.deviceMemoryBytes = held.deviceMemoryBytes;
    statistics.allocationCount = held.allocationCount;
    statistics.allocationBytes = held.allocationBytes;
    return statistics;
}

} // namespace Prism
