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

#include "test_layer_link.h"

namespace {

struct DeviceChain {
    PFN_vkGetDeviceProcAddr getDeviceProcAddr = nullptr;
};

struct LayerState {
    zbc::test::InstanceTable instances;
    zbc::test::DeviceTable<DeviceChain> devices;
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
    return state().devices.create(physicalDevice, info, allocator, device,
                                  [](VkDevice, PFN_vkGetDeviceProcAddr nextDevice) { return DeviceChain{nextDevice}; });
}

} // namespace

ZBC_TEST_LAYER_ENTRY_POINTS()
