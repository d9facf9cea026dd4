// What the test Vulkan layers share: creating instances and devices through
// the loader's link to the next layer (or the driver), and the next layer's
// lookup for each instance they made.
#pragma once

#include <vulkan/vk_layer.h>
#include <vulkan/vulkan.h>

#include <mutex>
#include <unordered_map>

namespace zbc::test {

// Dispatchable handles begin with the loader's dispatch table pointer.
inline void* dispatchKey(const void* handle) { return *static_cast<void* const*>(handle); }

// The next layer's entry in the loader's link of a create info's chain,
// moved past, as the next layer expects to find the link; nullptr when the
// chain has no link.
template <typename LayerCreateInfo, VkStructureType LoaderType, typename CreateInfo>
auto takeNextLayer(const CreateInfo* info) -> decltype(LayerCreateInfo{}.u.pLayerInfo) {
    auto* chain = static_cast<LayerCreateInfo*>(const_cast<void*>(info->pNext));
    while (chain != nullptr && !(chain->sType == LoaderType && chain->function == VK_LAYER_LINK_INFO)) {
        chain = static_cast<LayerCreateInfo*>(const_cast<void*>(chain->pNext));
    }
    if (chain == nullptr) {
        return nullptr;
    }
    auto next = chain->u.pLayerInfo;
    chain->u.pLayerInfo = next->pNext;
    return next;
}

// The instances a layer made, each with the next layer's lookup.
class InstanceTable {
public:
    // Creates the instance through the next layer and keeps its lookup.
    VkResult create(const VkInstanceCreateInfo* info, const VkAllocationCallbacks* allocator, VkInstance* instance) {
        const auto* layer =
            takeNextLayer<VkLayerInstanceCreateInfo, VK_STRUCTURE_TYPE_LOADER_INSTANCE_CREATE_INFO>(info);
        if (layer == nullptr) {
            return VK_ERROR_INITIALIZATION_FAILED;
        }
        PFN_vkGetInstanceProcAddr next = layer->pfnNextGetInstanceProcAddr;
        auto create = reinterpret_cast<PFN_vkCreateInstance>(next(VK_NULL_HANDLE, "vkCreateInstance"));
        const VkResult result = create(info, allocator, instance);
        if (result == VK_SUCCESS) {
            std::lock_guard lock(mutex);
            nextLookups[dispatchKey(*instance)] = next;
        }
        return result;
    }

    // The next layer's lookup for an instance this layer made (or one of its
    // physical devices); nullptr for any other.
    PFN_vkGetInstanceProcAddr next(const void* handle) {
        std::lock_guard lock(mutex);
        auto found = nextLookups.find(dispatchKey(handle));
        return found != nextLookups.end() ? found->second : nullptr;
    }

private:
    std::mutex mutex;
    std::unordered_map<void*, PFN_vkGetInstanceProcAddr> nextLookups;
};

// Creates the device through the next layer; on success nextLookup is the
// next layer's device lookup.
inline VkResult createDeviceThroughNextLayer(VkPhysicalDevice physicalDevice, const VkDeviceCreateInfo* info,
                                             const VkAllocationCallbacks* allocator, VkDevice* device,
                                             PFN_vkGetDeviceProcAddr& nextLookup) {
    const auto* layer = takeNextLayer<VkLayerDeviceCreateInfo, VK_STRUCTURE_TYPE_LOADER_DEVICE_CREATE_INFO>(info);
    if (layer == nullptr) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    auto create =
        reinterpret_cast<PFN_vkCreateDevice>(layer->pfnNextGetInstanceProcAddr(VK_NULL_HANDLE, "vkCreateDevice"));
    const VkResult result = create(physicalDevice, info, allocator, device);
    if (result == VK_SUCCESS) {
        nextLookup = layer->pfnNextGetDeviceProcAddr;
    }
    return result;
}

} // namespace zbc::test
