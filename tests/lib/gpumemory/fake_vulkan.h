// A fake Vulkan device for the allocator: memory types and heaps chosen by the
// test, device memory backed by host buffers, and a log of every call.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "gpumemory/allocator.h"

namespace zbc::test {

struct FakeDeviceAllocation {
    VkDeviceSize size = 0;
    uint32_t memoryType = 0;
    VkBuffer dedicatedBuffer = VK_NULL_HANDLE;
    VkImage dedicatedImage = VK_NULL_HANDLE;
    bool deviceAddress = false;
};

struct FakeVulkan {
    VkPhysicalDeviceMemoryProperties memory{};
    VkDeviceSize granularity = 1;
    VkDeviceSize resourceAlignment = 16;
    uint32_t memoryTypeBits = ~0u;
    VkResult allocateResult = VK_SUCCESS;
    VkResult bindResult = VK_SUCCESS;

    std::map<VkDeviceMemory, std::vector<uint8_t>> liveMemory;
    std::vector<FakeDeviceAllocation> allocations;
    std::map<uint64_t, VkDeviceSize> resourceSizes;
    int mapCalls = 0;
    int unmapCalls = 0;
    int createImageCalls = 0;
    int destroyedBuffers = 0;
    uint64_t nextHandle = 1;

    FakeVulkan();
    ~FakeVulkan();
    // Adds a heap and returns its index.
    uint32_t addHeap(VkDeviceSize size, VkMemoryHeapFlags flags);
    uint32_t addType(VkMemoryPropertyFlags flags, uint32_t heap);
    gpumemory::AllocatorCreateInfo allocatorInfo();
};

} // namespace zbc::test
