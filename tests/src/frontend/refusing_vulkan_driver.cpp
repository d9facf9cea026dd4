// A Vulkan driver that cannot start: it offers the window extensions SDL looks
// for, so the program's window opens, and then refuses to create an instance.
#include <vulkan/vk_icd.h>
#include <vulkan/vulkan.h>

#include <cstring>

namespace {

const VkExtensionProperties instanceExtensions[] = {
    {VK_KHR_SURFACE_EXTENSION_NAME, 25},
    {"VK_KHR_xlib_surface", 6},
    {"VK_KHR_xcb_surface", 6},
};

VKAPI_ATTR VkResult VKAPI_CALL enumerateInstanceExtensionProperties(const char*, uint32_t* count,
                                                                    VkExtensionProperties* properties) {
    const uint32_t available = sizeof(instanceExtensions) / sizeof(instanceExtensions[0]);
    if (properties == nullptr) {
        *count = available;
        return VK_SUCCESS;
    }
    const uint32_t written = *count < available ? *count : available;
    std::memcpy(properties, instanceExtensions, written * sizeof(VkExtensionProperties));
    *count = written;
    return written < available ? VK_INCOMPLETE : VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL createInstance(const VkInstanceCreateInfo*, const VkAllocationCallbacks*, VkInstance*) {
    return VK_ERROR_INITIALIZATION_FAILED;
}

struct Entry {
    const char* name;
    PFN_vkVoidFunction function;
};

const Entry entries[] = {
    {"vkEnumerateInstanceExtensionProperties", reinterpret_cast<PFN_vkVoidFunction>(enumerateInstanceExtensionProperties)},
    {"vkCreateInstance", reinterpret_cast<PFN_vkVoidFunction>(createInstance)},
};

} // namespace

extern "C" {

VKAPI_ATTR VkResult VKAPI_CALL vk_icdNegotiateLoaderICDInterfaceVersion(uint32_t* version) {
    if (*version > 5) {
        *version = 5;
    }
    return VK_SUCCESS;
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vk_icdGetInstanceProcAddr(VkInstance, const char* name) {
    for (const Entry& entry : entries) {
        if (std::strcmp(entry.name, name) == 0) {
            return entry.function;
        }
    }
    return nullptr;
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vk_icdGetPhysicalDeviceProcAddr(VkInstance instance, const char* name) {
    return vk_icdGetInstanceProcAddr(instance, name);
}

} // extern "C"
