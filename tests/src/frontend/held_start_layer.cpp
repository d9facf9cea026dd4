// A Vulkan layer that stops the program's start at one step, so that a test
// can act on the window at that moment. ZBC_HELD_START names the step:
// "surface" holds the creation of the window's surface, "pipelines" every
// pipeline creation (the longest part of the start), until the file named in
// ZBC_HELD_START_RELEASE exists (for ever without one); "refused-surface"
// fails the surface's creation as a driver that cannot present to the window
// would. It says on standard error when it holds or refuses. Everything else
// passes through.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "test_layer_link.h"

namespace {

using zbc::test::dispatchKey;

// vkCreateXlibSurfaceKHR and vkCreateXcbSurfaceKHR differ only in the type
// their create info points at, which passes through untouched.
using CreateSurface = VkResult(VKAPI_PTR*)(VkInstance, const void*, const VkAllocationCallbacks*, VkSurfaceKHR*);

struct DeviceChain {
    PFN_vkGetDeviceProcAddr getDeviceProcAddr = nullptr;
    PFN_vkCreateGraphicsPipelines createGraphicsPipelines = nullptr;
    PFN_vkCreateComputePipelines createComputePipelines = nullptr;
};

struct InstanceChain {
    CreateSurface createXlibSurface = nullptr;
    CreateSurface createXcbSurface = nullptr;
};

struct LayerState {
    std::mutex mutex;
    zbc::test::InstanceTable instances;
    std::unordered_map<void*, InstanceChain> instanceChains;
    zbc::test::DeviceTable<DeviceChain> devices;
    bool holdSaid = false;
};

LayerState& state() {
    // Never destroyed: a held thread is still inside the layer when the
    // process ends.
    static LayerState* layerState = new LayerState;
    return *layerState;
}

bool stepIs(const char* step) {
    const char* configured = std::getenv("ZBC_HELD_START");
    return configured != nullptr && std::strcmp(configured, step) == 0;
}

// Waits while the step is held; the first waiting thread says so.
void holdAt(const char* step) {
    if (!stepIs(step)) {
        return;
    }
    {
        std::lock_guard lock(state().mutex);
        if (!state().holdSaid) {
            state().holdSaid = true;
            std::fprintf(stderr, "[held start] %s creation waits\n", step);
            std::fflush(stderr);
        }
    }
    const char* release = std::getenv("ZBC_HELD_START_RELEASE");
    while (release == nullptr || access(release, F_OK) != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

constexpr char createXlibSurfaceName[] = "vkCreateXlibSurfaceKHR";
constexpr char createXcbSurfaceName[] = "vkCreateXcbSurfaceKHR";

// The next layer's surface functions are looked up while the instance is
// made: asked later with the instance, the lookup leads back to this layer.
VKAPI_ATTR VkResult VKAPI_CALL createInstance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks* allocator,
                                              VkInstance* instance) {
    const VkResult result = state().instances.create(info, allocator, instance);
    if (result == VK_SUCCESS) {
        PFN_vkGetInstanceProcAddr next = state().instances.next(*instance);
        InstanceChain chain;
        chain.createXlibSurface = reinterpret_cast<CreateSurface>(next(*instance, createXlibSurfaceName));
        chain.createXcbSurface = reinterpret_cast<CreateSurface>(next(*instance, createXcbSurfaceName));
        std::lock_guard lock(state().mutex);
        state().instanceChains[dispatchKey(*instance)] = chain;
    }
    return result;
}

template <const char* Name>
VKAPI_ATTR VkResult VKAPI_CALL createSurface(VkInstance instance, const void* info,
                                             const VkAllocationCallbacks* allocator, VkSurfaceKHR* surface) {
    if (stepIs("refused-surface")) {
        std::fprintf(stderr, "[held start] %s refused\n", Name);
        std::fflush(stderr);
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    holdAt("surface");
    InstanceChain chain;
    {
        std::lock_guard lock(state().mutex);
        chain = state().instanceChains[dispatchKey(instance)];
    }
    CreateSurface create = Name == createXlibSurfaceName ? chain.createXlibSurface : chain.createXcbSurface;
    return create != nullptr ? create(instance, info, allocator, surface) : VK_ERROR_EXTENSION_NOT_PRESENT;
}

DeviceChain lookUpDeviceChain(VkDevice device, PFN_vkGetDeviceProcAddr nextDevice) {
    DeviceChain next;
    next.getDeviceProcAddr = nextDevice;
    next.createGraphicsPipelines =
        reinterpret_cast<PFN_vkCreateGraphicsPipelines>(nextDevice(device, "vkCreateGraphicsPipelines"));
    next.createComputePipelines =
        reinterpret_cast<PFN_vkCreateComputePipelines>(nextDevice(device, "vkCreateComputePipelines"));
    return next;
}

VKAPI_ATTR VkResult VKAPI_CALL createDevice(VkPhysicalDevice physicalDevice, const VkDeviceCreateInfo* info,
                                            const VkAllocationCallbacks* allocator, VkDevice* device) {
    return state().devices.create(physicalDevice, info, allocator, device, lookUpDeviceChain);
}

VKAPI_ATTR VkResult VKAPI_CALL createGraphicsPipelines(VkDevice device, VkPipelineCache cache, uint32_t count,
                                                       const VkGraphicsPipelineCreateInfo* infos,
                                                       const VkAllocationCallbacks* allocator, VkPipeline* pipelines) {
    holdAt("pipelines");
    return state().devices.find(device).createGraphicsPipelines(device, cache, count, infos, allocator, pipelines);
}

VKAPI_ATTR VkResult VKAPI_CALL createComputePipelines(VkDevice device, VkPipelineCache cache, uint32_t count,
                                                      const VkComputePipelineCreateInfo* infos,
                                                      const VkAllocationCallbacks* allocator, VkPipeline* pipelines) {
    holdAt("pipelines");
    return state().devices.find(device).createComputePipelines(device, cache, count, infos, allocator, pipelines);
}

} // namespace

ZBC_TEST_LAYER_ENTRY_POINTS(
    {createXlibSurfaceName, reinterpret_cast<PFN_vkVoidFunction>(createSurface<createXlibSurfaceName>), false},
    {createXcbSurfaceName, reinterpret_cast<PFN_vkVoidFunction>(createSurface<createXcbSurfaceName>), false},
    {"vkCreateGraphicsPipelines", reinterpret_cast<PFN_vkVoidFunction>(createGraphicsPipelines), true},
    {"vkCreateComputePipelines", reinterpret_cast<PFN_vkVoidFunction>(createComputePipelines), true})
