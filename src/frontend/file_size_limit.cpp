#include "frontend/file_size_limit.h"

#include <sys/resource.h>
#include <volk.h>

#include <cstdio>
#include <vector>

#include "gpumemory/allocator.h"
#include "rhi/vulkan_device.h"

namespace zbc {

namespace {

// Measured with the CPU driver: its file reached 527 to 533 MiB in one run
// and 552 MiB after a minute of play in a 1920x1080 screen, 512 MiB of that
// the two blocks. Render targets (two colour, one depth) and three swap-chain
// images of a 1920x1080 window take 44 MiB; the allowance rounds that up.
constexpr uint64_t render_target_allowance = 48ull << 20;

bool below(rlim_t limit, uint64_t need) {
    return limit != RLIM_INFINITY && limit < need;
}

} // namespace

uint64_t renderer_device_memory_need() {
    return 2 * gpumemory::DefaultBlockSize + render_target_allowance;
}

bool renderer_device_keeps_memory_in_files() {
    if (volkInitialize() != VK_SUCCESS) {
        return false;
    }
    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.apiVersion = VK_API_VERSION_1_2;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &application;
    VkInstance instance = VK_NULL_HANDLE;
    if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) {
        return false;
    }
    volkLoadInstance(instance);
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(instance, &count, devices.data());
    std::vector<VkPhysicalDeviceType> types;
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(device, &properties);
        types.push_back(properties.deviceType);
    }
    vkDestroyInstance(instance, nullptr);
    const int chosen = Prism::choosePhysicalDevice(types);
    return chosen >= 0 && types[size_t(chosen)] == VK_PHYSICAL_DEVICE_TYPE_CPU;
}

bool make_room_for_the_renderers_files(bool (*device_keeps_memory_in_files)()) {
    const uint64_t need = renderer_device_memory_need();
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || !below(limit.rlim_cur, need)) {
        return true;
    }
    if (below(limit.rlim_max, need) && device_keeps_memory_in_files()) {
        std::fprintf(stderr,
                     "The file-size limit (ulimit -f) is %llu KiB, and the renderer needs %llu KiB of device memory, "
                     "which the CPU Vulkan driver keeps in one file. Raise the limit (ulimit -f unlimited) and start "
                     "again.\n",
                     (unsigned long long)(limit.rlim_max / 1024), (unsigned long long)(need / 1024));
        return false;
    }
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
    return true;
}

} // namespace zbc
