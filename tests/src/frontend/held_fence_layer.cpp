// A Vulkan layer that makes one thread's fence never signal: once the trigger
// file exists, a submission made by the thread named in ZBC_HELD_FENCE_THREAD
// reaches the driver without its fence, and that thread's wait on the fence
// never returns, as a wait on a GPU that never finishes would. It says so on
// standard error when the wait begins. Everything else passes through.
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

#include "test_layer_link.h"

namespace {

struct DeviceChain {
    PFN_vkGetDeviceProcAddr getDeviceProcAddr = nullptr;
    PFN_vkQueueSubmit queueSubmit = nullptr;
    PFN_vkWaitForFences waitForFences = nullptr;
};

struct LayerState {
    std::mutex mutex;
    zbc::test::InstanceTable instances;
    zbc::test::DeviceTable<DeviceChain> devices;
    // Fences whose submission went without them: they never signal.
    std::unordered_set<VkFence> heldFences;
};

LayerState& state() {
    // Never destroyed: a held thread is still inside the layer when the
    // process ends.
    static LayerState* layerState = new LayerState;
    return *layerState;
}

bool heldThread() {
    const char* name = std::getenv("ZBC_HELD_FENCE_THREAD");
    const char* trigger = std::getenv("ZBC_HELD_FENCE_TRIGGER");
    if (name == nullptr || trigger == nullptr || access(trigger, F_OK) != 0) {
        return false;
    }
    char current[16] = {};
    pthread_getname_np(pthread_self(), current, sizeof(current));
    return std::strcmp(current, name) == 0;
}

VKAPI_ATTR VkResult VKAPI_CALL createInstance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks* allocator,
                                              VkInstance* instance) {
    return state().instances.create(info, allocator, instance);
}

DeviceChain lookUpDeviceChain(VkDevice device, PFN_vkGetDeviceProcAddr nextDevice) {
    DeviceChain next;
    next.getDeviceProcAddr = nextDevice;
    next.queueSubmit = reinterpret_cast<PFN_vkQueueSubmit>(nextDevice(device, "vkQueueSubmit"));
    next.waitForFences = reinterpret_cast<PFN_vkWaitForFences>(nextDevice(device, "vkWaitForFences"));
    return next;
}

VKAPI_ATTR VkResult VKAPI_CALL createDevice(VkPhysicalDevice physicalDevice, const VkDeviceCreateInfo* info,
                                            const VkAllocationCallbacks* allocator, VkDevice* device) {
    return state().devices.create(physicalDevice, info, allocator, device, lookUpDeviceChain);
}

VKAPI_ATTR VkResult VKAPI_CALL queueSubmit(VkQueue queue, uint32_t count, const VkSubmitInfo* submits, VkFence fence) {
    if (fence != VK_NULL_HANDLE && heldThread()) {
        {
            std::lock_guard lock(state().mutex);
            state().heldFences.insert(fence);
        }
        fence = VK_NULL_HANDLE;
    }
    return state().devices.find(queue).queueSubmit(queue, count, submits, fence);
}

VKAPI_ATTR VkResult VKAPI_CALL waitForFences(VkDevice device, uint32_t count, const VkFence* fences, VkBool32 waitAll,
                                             uint64_t timeout) {
    bool held = false;
    {
        std::lock_guard lock(state().mutex);
        for (uint32_t i = 0; i < count; i++) {
            held = held || state().heldFences.count(fences[i]) != 0;
        }
    }
    if (held) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        std::fprintf(stderr, "[held fence] %s waits on a fence that never signals\n", name);
        std::fflush(stderr);
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    return state().devices.find(device).waitForFences(device, count, fences, waitAll, timeout);
}

} // namespace

ZBC_TEST_LAYER_ENTRY_POINTS(
    {"vkQueueSubmit", reinterpret_cast<PFN_vkVoidFunction>(queueSubmit), true},
    {"vkWaitForFences", reinterpret_cast<PFN_vkVoidFunction>(waitForFences), true})
