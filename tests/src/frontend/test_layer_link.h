// What the test Vulkan layers share: the loader's link to the next layer (or
// the driver) in a create call, and the key that tells dispatchable handles
// of different instances and devices apart.
#pragma once

#include <vulkan/vk_layer.h>
#include <vulkan/vulkan.h>

namespace zbc::test {

// Dispatchable handles begin with the loader's dispatch table pointer.
inline void* dispatchKey(const void* handle) { return *static_cast<void* const*>(handle); }

// Finds the loader's link in a create info's chain and moves it past this
// layer, as the next layer expects to find it; nullptr when there is none.
template <typename LayerCreateInfo, VkStructureType LoaderType, typename CreateInfo>
LayerCreateInfo* takeLink(const CreateInfo* info) {
    auto* chain = static_cast<LayerCreateInfo*>(const_cast<void*>(info->pNext));
    while (chain != nullptr && !(chain->sType == LoaderType && chain->function == VK_LAYER_LINK_INFO)) {
        chain = static_cast<LayerCreateInfo*>(const_cast<void*>(chain->pNext));
    }
    return chain;
}

// The next vkGetInstanceProcAddr for vkCreateInstance; nullptr without a link.
inline PFN_vkGetInstanceProcAddr takeInstanceLink(const VkInstanceCreateInfo* info) {
    auto* link = takeLink<VkLayerInstanceCreateInfo, VK_STRUCTURE_TYPE_LOADER_INSTANCE_CREATE_INFO>(info);
    if (link == nullptr) {
        return nullptr;
    }
    PFN_vkGetInstanceProcAddr next = link->u.pLayerInfo->pfnNextGetInstanceProcAddr;
    link->u.pLayerInfo = link->u.pLayerInfo->pNext;
    return next;
}

struct DeviceLink {
    PFN_vkGetInstanceProcAddr getInstanceProcAddr = nullptr;
    PFN_vkGetDeviceProcAddr getDeviceProcAddr = nullptr;
};

// The next layer's lookups for vkCreateDevice; both null without a link.
inline DeviceLink takeDeviceLink(const VkDeviceCreateInfo* info) {
    auto* link = takeLink<VkLayerDeviceCreateInfo, VK_STRUCTURE_TYPE_LOADER_DEVICE_CREATE_INFO>(info);
    if (link == nullptr) {
        return {};
    }
    DeviceLink next{link->u.pLayerInfo->pfnNextGetInstanceProcAddr, link->u.pLayerInfo->pfnNextGetDeviceProcAddr};
    link->u.pLayerInfo = link->u.pLayerInfo->pNext;
    return next;
}

} // namespace zbc::test
