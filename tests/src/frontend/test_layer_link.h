// What the test Vulkan layers share: creating instances and devices through
// the loader's link to the next layer (or the driver), the next layer's
// functions for each instance and device they made, and the lookups that hand
// out a layer's own functions in place of the next layer's.
#pragma once

#include <vulkan/vk_layer.h>
#include <vulkan/vulkan.h>

#include <cstring>
#include <mutex>
#include <span>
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

// The devices a layer made, each with the next layer's functions the layer
// calls: a Chain holds at least the next layer's getDeviceProcAddr.
template <typename Chain>
class DeviceTable {
public:
    // Creates the device through the next layer and keeps the chain that
    // lookUp(device, the next layer's device lookup) returns.
    template <typename LookUp>
    VkResult create(VkPhysicalDevice physicalDevice, const VkDeviceCreateInfo* info,
                    const VkAllocationCallbacks* allocator, VkDevice* device, LookUp lookUp) {
        const auto* layer = takeNextLayer<VkLayerDeviceCreateInfo, VK_STRUCTURE_TYPE_LOADER_DEVICE_CREATE_INFO>(info);
        if (layer == nullptr) {
            return VK_ERROR_INITIALIZATION_FAILED;
        }
        auto create =
            reinterpret_cast<PFN_vkCreateDevice>(layer->pfnNextGetInstanceProcAddr(VK_NULL_HANDLE, "vkCreateDevice"));
        const VkResult result = create(physicalDevice, info, allocator, device);
        if (result == VK_SUCCESS) {
            const Chain chain = lookUp(*device, layer->pfnNextGetDeviceProcAddr);
            std::lock_guard lock(mutex);
            chains[dispatchKey(*device)] = chain;
        }
        return result;
    }

    // The chain of a device this layer made (or of one of its queues); a
    // chain of null functions for any other.
    Chain find(const void* handle) {
        std::lock_guard lock(mutex);
        auto found = chains.find(dispatchKey(handle));
        return found != chains.end() ? found->second : Chain{};
    }

private:
    std::mutex mutex;
    std::unordered_map<void*, Chain> chains;
};

// A function a layer hands out in place of the next layer's.
struct LayerFunction {
    const char* name;
    PFN_vkVoidFunction function;
    // Handed out by the device lookup as well as by the instance lookup.
    bool deviceLevel;
};

inline const LayerFunction* findLayerFunction(std::span<const LayerFunction> functions, const char* name) {
    for (const LayerFunction& function : functions) {
        if (std::strcmp(function.name, name) == 0) {
            return &function;
        }
    }
    return nullptr;
}

// What a layer's vkGetInstanceProcAddr answers: the layer's own function of
// that name, else the next layer's for an instance the layer made.
inline PFN_vkVoidFunction lookUpInstanceFunction(std::span<const LayerFunction> own, InstanceTable& instances,
                                                 VkInstance instance, const char* name) {
    if (const LayerFunction* function = findLayerFunction(own, name)) {
        return function->function;
    }
    if (instance == VK_NULL_HANDLE) {
        return nullptr;
    }
    PFN_vkGetInstanceProcAddr next = instances.next(instance);
    return next != nullptr ? next(instance, name) : nullptr;
}

// What a layer's vkGetDeviceProcAddr answers: the layer's own device-level
// function of that name, else the next layer's (next is the device's).
inline PFN_vkVoidFunction lookUpDeviceFunction(std::span<const LayerFunction> own, PFN_vkGetDeviceProcAddr next,
                                               VkDevice device, const char* name) {
    if (const LayerFunction* function = findLayerFunction(own, name); function != nullptr && function->deviceLevel) {
        return function->function;
    }
    return next != nullptr ? next(device, name) : nullptr;
}

} // namespace zbc::test

// A layer library's entry points, the two functions the loader looks up in
// it: vkGetInstanceProcAddr and vkGetDeviceProcAddr, each library exporting
// its own. They hand out the layer's functions (the lookups, createInstance
// and createDevice, and the LayerFunction entries given) in place of the next
// layer's. Used once, at file scope, after the layer's unnamed namespace has
// defined createInstance, createDevice and state() with its instances and
// devices.
#define ZBC_TEST_LAYER_ENTRY_POINTS(...)                                                                             \
    namespace {                                                                                                     \
    VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL getDeviceProcAddr(VkDevice device, const char* name);                   \
    const zbc::test::LayerFunction ownFunctions[] = {                                                               \
        {"vkGetInstanceProcAddr", reinterpret_cast<PFN_vkVoidFunction>(vkGetInstanceProcAddr), false},               \
        {"vkCreateInstance", reinterpret_cast<PFN_vkVoidFunction>(createInstance), false},                           \
        {"vkCreateDevice", reinterpret_cast<PFN_vkVoidFunction>(createDevice), false},                               \
        {"vkGetDeviceProcAddr", reinterpret_cast<PFN_vkVoidFunction>(getDeviceProcAddr), true},                      \
        __VA_ARGS__};                                                                                               \
    VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL getDeviceProcAddr(VkDevice device, const char* name) {                  \
        return zbc::test::lookUpDeviceFunction(ownFunctions, state().devices.find(device).getDeviceProcAddr, device, \
                                               name);                                                               \
    }                                                                                                               \
    }                                                                                                               \
    extern "C" {                                                                                                    \
    VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vkGetInstanceProcAddr(VkInstance instance, const char* name) {          \
        return zbc::test::lookUpInstanceFunction(ownFunctions, state().instances, instance, name);                  \
    }                                                                                                               \
    VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vkGetDeviceProcAddr(VkDevice device, const char* name) {                \
        return getDeviceProcAddr(device, name);                                                                     \
    }                                                                                                               \
    }
