#include "frontend/file_size_limit.h"

#include <sys/resource.h>
#include <volk.h>

#include <cstdio>
#include <vector>

#include "gpumemory/allocator.h"
#include "rhi/device_memory_file.h"
#include "rhi/vulkan_device.h"

namespace zbc {

namespace {

// The renderer's targets: in its window, two colour targets of 8 bytes a
// pixel and one of 4, beside the swap chain's three images of 4; at the
// console's resolution, two of 8 and one of 4.
constexpr uint64_t window_bytes_per_pixel = 8 + 8 + 4 + 3 * 4;
constexpr uint64_t console_bytes_per_pixel = 8 + 8 + 4;
constexpr uint64_t console_pixels = 320 * 240;
// The window the targets are counted for: a common full screen, which F11
// gives any window. The renderer keeps a window at its size when the limit
// has no room for a larger one.
constexpr uint64_t full_screen_pixels = 1920 * 1080;

} // namespace

bool limit_below(uint64_t limit, uint64_t need) {
    return limit != RLIM_INFINITY && limit < need;
}

uint64_t renderer_device_memory_need() {
    // The window's targets twice: a resize makes the new ones before the old
    // ones go, and the driver's file keeps the room the old ones took.
    return 2 * gpumemory::DefaultBlockSize + 2 * full_screen_pixels * window_bytes_per_pixel +
           console_pixels * console_bytes_per_pixel;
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
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || !limit_below(limit.rlim_cur, need)) {
        return true;
    }
    if (limit_below(limit.rlim_max, need) && device_keeps_memory_in_files()) {
        std::fputs(Prism::fileSizeLimitLine(limit.rlim_max, need).c_str(), stderr);
        return false;
    }
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
    return true;
}

} // namespace zbc
