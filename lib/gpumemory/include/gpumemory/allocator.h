// GPU memory for the renderer: memory types chosen by usage, small resources
// placed in shared blocks of device memory, pools with their own block rules,
// dedicated allocations, and host mappings counted per block.
//
// Vulkan is reached only through the function table given at creation, so the
// allocator works with whatever loader the caller uses.
#pragma once

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>

namespace gpumemory {

struct VulkanFunctions {
    PFN_vkGetPhysicalDeviceProperties getPhysicalDeviceProperties = nullptr;
    PFN_vkGetPhysicalDeviceMemoryProperties getPhysicalDeviceMemoryProperties = nullptr;
    PFN_vkAllocateMemory allocateMemory = nullptr;
    PFN_vkFreeMemory freeMemory = nullptr;
    PFN_vkMapMemory mapMemory = nullptr;
    PFN_vkUnmapMemory unmapMemory = nullptr;
    PFN_vkCreateBuffer createBuffer = nullptr;
    PFN_vkDestroyBuffer destroyBuffer = nullptr;
    PFN_vkGetBufferMemoryRequirements getBufferMemoryRequirements = nullptr;
    PFN_vkBindBufferMemory bindBufferMemory = nullptr;
    PFN_vkCreateImage createImage = nullptr;
    PFN_vkDestroyImage destroyImage = nullptr;
    PFN_vkGetImageMemoryRequirements getImageMemoryRequirements = nullptr;
    PFN_vkBindImageMemory bindImageMemory = nullptr;
};

// The size of the shared blocks of device memory on a heap larger than 1 GiB.
inline constexpr VkDeviceSize DefaultBlockSize = 256ull << 20;

struct AllocatorCreateInfo {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VulkanFunctions functions;
    // Every device allocation may back buffers read through device addresses.
    bool bufferDeviceAddress = false;
    // Size of the shared blocks; 0 takes the default (256 MiB, or an eighth of
    // a heap of 1 GiB or less).
    VkDeviceSize preferredBlockSize = 0;
    // Asked before every new piece of device memory (a shared block, or
    // memory of a resource's own) with its size; false refuses it with
    // VK_ERROR_OUT_OF_DEVICE_MEMORY. Unset, every piece goes to the driver.
    bool (*admitDeviceMemory)(void* context, VkDeviceSize size) = nullptr;
    void* admitContext = nullptr;
};

// Unset: only the property flags below decide. Auto: the resource's usage
// decides too (a buffer used only as a copy source prefers memory close to the
// host when it is written by the host).
enum class MemoryUsage : uint8_t { Unset, Auto };

// Host-visible allocations are always coherent: callers map and write without
// flushing.
enum class HostAccess : uint8_t { None, SequentialWrite, RandomAccess };

class Pool;
class Allocation;

struct AllocationCreateInfo {
    MemoryUsage usage = MemoryUsage::Unset;
    HostAccess hostAccess = HostAccess::None;
    VkMemoryPropertyFlags requiredFlags = 0;
    VkMemoryPropertyFlags preferredFlags = 0;
    // Memory of its own instead of a place in a shared block.
    bool dedicated = false;
    Pool* pool = nullptr;
};

struct AllocationInfo {
    uint32_t memoryType = 0;
    VkDeviceMemory deviceMemory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
};

// What the allocator holds now: device memory (shared blocks, empty ones
// included, and dedicated memory) and the resources placed in it.
struct Statistics {
    uint32_t deviceMemoryCount = 0;
    VkDeviceSize deviceMemoryBytes = 0;
    uint32_t allocationCount = 0;
    VkDeviceSize allocationBytes = 0;
};

struct PoolCreateInfo {
    uint32_t memoryTypeIndex = 0;
    // 0 takes the allocator's block size.
    VkDeviceSize blockSize = 0;
    // Blocks made at creation and kept for the pool's life.
    uint32_t minBlockCount = 0;
    // 0 means no limit.
    uint32_t maxBlockCount = 0;
    // Allocations follow each other in a block; space comes back only when
    // the last one of a block is freed, or when the whole block empties.
    bool linear = false;
};

class Allocator {
public:
    static VkResult create(const AllocatorCreateInfo& info, std::unique_ptr<Allocator>& allocator);
    ~Allocator();
    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;

    const VkPhysicalDeviceMemoryProperties& memoryProperties() const;
    VkDeviceSize blockSize() const;

    // VK_ERROR_FEATURE_NOT_PRESENT when no allowed type has the required flags.
    VkResult findMemoryTypeIndex(uint32_t memoryTypeBits, const AllocationCreateInfo& info, uint32_t* memoryTypeIndex) const;

    VkResult createPool(const PoolCreateInfo& info, Pool** pool);
    // Every allocation of the pool must be freed first.
    void destroyPool(Pool* pool);

    // minAlignment raises the buffer's own alignment requirement (0: none).
    VkResult createBuffer(const VkBufferCreateInfo& bufferInfo, const AllocationCreateInfo& info, VkDeviceSize minAlignment,
                          VkBuffer* buffer, Allocation** allocation, AllocationInfo* allocationInfo);
    void destroyBuffer(VkBuffer buffer, Allocation* allocation);

    // An image without texels or mip levels is refused with VK_ERROR_INITIALIZATION_FAILED.
    VkResult createImage(const VkImageCreateInfo& imageInfo, const AllocationCreateInfo& info,
                         VkImage* image, Allocation** allocation, AllocationInfo* allocationInfo);
    void destroyImage(VkImage image, Allocation* allocation);

    // The host address of the allocation's first byte. Maps of one block nest:
    // the block stays mapped until its last unmap. Memory the host cannot see
    // is refused with VK_ERROR_MEMORY_MAP_FAILED and a null address.
    VkResult map(Allocation* allocation, void** data);
    void unmap(Allocation* allocation);

    AllocationInfo allocationInfo(const Allocation* allocation) const;
    // Device allocations alive now, shared blocks and dedicated memory alike.
    uint32_t deviceMemoryCount() const;
    Statistics statistics() const;

private:
    struct State;
    explicit Allocator(std::unique_ptr<State> state);
    std::unique_ptr<State> state;
};

} // namespace gpumemory
