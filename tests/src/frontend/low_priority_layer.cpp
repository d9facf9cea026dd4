// A Vulkan layer that does at instance creation what a driver does for its
// background work: it starts a thread that asks, through the C library's
// setpriority, for the lowest priority (nice 19) and then waits for ever. It
// says on standard error which thread it is and what the request returned.
// Everything else passes through.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "test_layer_link.h"

namespace {

using zbc::test::dispatchKey;

struct LayerState {
    std::mutex mutex;
    zbc::test::InstanceTable instances;
    std::unordered_map<void*, PFN_vkGetDeviceProcAddr> devices;
    std::once_flag threadStarted;
};

LayerState& state() {
    // Never destroyed: the waiting thread runs until the process ends.
    static LayerState* layerState = new LayerState;
    return *layerState;
}

void lowPriorityThread() {
    const pid_t thread = gettid();
    errno = 0;
    const int result = setpriority(PRIO_PROCESS, static_cast<id_t>(thread), 19);
    std::fprintf(stderr, "[low priority] thread %d asked for nice 19: %d (%s)\n", int(thread), result,
                 result == 0 ? "done" : std::strerror(errno));
    std::fflush(stderr);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

VKAPI_ATTR VkResult VKAPI_CALL createInstance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks* allocator,
                                              VkInstance* instance) {
    const VkResult result = state().instances.create(info, allocator, instance);
    std::call_once(state().threadStarted, [] { std::thread(lowPriorityThread).detach(); });
    return result;
}

VKAPI_ATTR VkResult VKAPI_CALL createDevice(VkPhysicalDevice physicalDevice, const VkDeviceCreateInfo* info,
                                            const VkAllocationCallbacks* allocator, VkDevice* device) {
    PFN_vkGetDeviceProcAddr nextDevice = nullptr;
    const VkResult result =
        zbc::test::createDeviceThroughNextLayer(physicalDevice, info, allocator, device, nextDevice);
    if (result == VK_SUCCESS) {
        std::lock_guard lock(state().mutex);
        state().devices[dispatchKey(*device)] = nextDevice;
    }
    return result;
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL getDeviceProcAddr(VkDevice device, const char* name) {
    if (std::strcmp(name, "vkGetDeviceProcAddr") == 0) {
        return reinterpret_cast<PFN_vkVoidFunction>(getDeviceProcAddr);
    }
    PFN_vkGetDeviceProcAddr next = nullptr;
    {
        std::lock_guard lock(state().mutex);
        auto found = state().devices.find(dispatchKey(device));
        next = found != state().devices.end() ? found->second : nullptr;
    }
    return next != nullptr ? next(device, name) : nullptr;
}

} // namespace

extern "C" {

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vkGetInstanceProcAddr(VkInstance instance, const char* name) {
    if (std::strcmp(name, "vkGetInstanceProcAddr") == 0) {
        return reinterpret_cast<PFN_vkVoidFunction>(vkGetInstanceProcAddr);
    }
    if (std::strcmp(name, "vkCreateInstance") == 0) {
        return reinterpret_cast<PFN_vkVoidFunction>(createInstance);
    }
    if (std::strcmp(name, "vkCreateDevice") == 0) {
        return reinterpret_cast<PFN_vkVoidFunction>(createDevice);
    }
    if (std::strcmp(name, "vkGetDeviceProcAddr") == 0) {
        return reinterpret_cast<PFN_vkVoidFunction>(getDeviceProcAddr);
    }
    if (instance == VK_NULL_HANDLE) {
        return nullptr;
    }
    PFN_vkGetInstanceProcAddr next = state().instances.next(instance);
    return next != nullptr ? next(instance, name) : nullptr;
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vkGetDeviceProcAddr(VkDevice device, const char* name) {
    return getDeviceProcAddr(device, name);
}

} // extern "C"
