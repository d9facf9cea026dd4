#include "gpumemory/allocator.h"

#include <algorithm>
#include <bit>
#include <map>
#include <mutex>
#include <type_traits>
#include <vector>

namespace gpumemory {

namespace {

constexpr VkDeviceSize SmallHeapLimit = 1ull << 30;

VkDeviceSize alignUp(VkDeviceSize value, VkDeviceSize alignment) {
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

// Free ranges of a block kept by offset, so neighbours merge on free.
class FreeListSpace {
public:
    explicit FreeListSpace(VkDeviceSize size) { freeRanges[0] = size; }

    bool allocate(VkDeviceSize size, VkDeviceSize alignment, VkDeviceSize* offset) {
        for (auto it = freeRanges.begin(); it != freeRanges.end(); ++it) {
            VkDeviceSize start = it->first;
            VkDeviceSize end = start + it->second;
            VkDeviceSize aligned = alignUp(start, alignment);
            if (aligned + size > end) {
                continue;
            }
            freeRanges.erase(it);
            if (aligned > start) {
                freeRanges[start] = aligned - start;
            }
            if (aligned + size < end) {
                freeRanges[aligned + size] = end - aligned - size;
            }
            *offset = aligned;
            return true;
        }
        return false;
    }

    void free(VkDeviceSize offset, VkDeviceSize size) {
        auto next = freeRanges.lower_bound(offset);
        if (next != freeRanges.end() && offset + size == next->first) {
            size += next->second;
            next = freeRanges.erase(next);
        }
        if (next != freeRanges.begin()) {
            auto previous = std::prev(next);
            if (previous->first + previous->second == offset) {
                previous->second += size;
                return;
            }
        }
        freeRanges[offset] = size;
    }

private:
    std::map<VkDeviceSize, VkDeviceSize> freeRanges;
};

// Allocations follow each other; freeing the newest one gives its space back,
// and an empty block starts again from offset 0.
class LinearSpace {
public:
    explicit LinearSpace(VkDeviceSize size) : capacity(size) {}

    bool allocate(VkDeviceSize size, VkDeviceSize alignment, VkDeviceSize* offset) {
        VkDeviceSize aligned = alignUp(top, alignment);
        if (aligned + size > capacity) {
            return false;
        }
        *offset = aligned;
        top = aligned + size;
        ++liveCount;
        return true;
    }

    void free(VkDeviceSize offset, VkDeviceSize size) {
        --liveCount;
        if (liveCount == 0) {
            top = 0;
        } else if (offset + size == top) {
            top = offset;
        }
    }

private:
    VkDeviceSize capacity;
    VkDeviceSize top = 0;
    uint32_t liveCount = 0;
};

template <typename Handle, typename CreateInfo>
struct ResourceFunctions {
    VkResult(VKAPI_PTR* create)(VkDevice, const CreateInfo*, const VkAllocationCallbacks*, Handle*);
    void(VKAPI_PTR* getRequirements)(VkDevice, Handle, VkMemoryRequirements*);
    VkResult(VKAPI_PTR* bind)(VkDevice, Handle, VkDeviceMemory, VkDeviceSize);
    void(VKAPI_PTR* destroy)(VkDevice, Handle, const VkAllocationCallbacks*);
};

} // namespace

struct Block {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    uint32_t memoryType = 0;
    uint32_t allocationCount = 0;
    bool linear = false;
    FreeListSpace freeList;
    LinearSpace linearSpace;

    // Vulkan wants the block's memory externally synchronised while it is
    // mapped, so binding a resource to it takes the same lock as mapping.
    std::mutex mapAndBindMutex;
    uint32_t mapCount = 0;
    uint8_t* mapped = nullptr;

    Block(VkDeviceSize size, uint32_t memoryType, bool linear)
        : size(size), memoryType(memoryType), linear(linear), freeList(size), linearSpace(size) {}

    bool allocate(VkDeviceSize allocationSize, VkDeviceSize alignment, VkDeviceSize* offset) {
        bool placed = linear ? linearSpace.allocate(allocationSize, alignment, offset)
                             : freeList.allocate(allocationSize, alignment, offset);
        allocationCount += placed ? 1 : 0;
        return placed;
    }

    void free(VkDeviceSize offset, VkDeviceSize allocationSize) {
        if (linear) {
            linearSpace.free(offset, allocationSize);
        } else {
            freeList.free(offset, allocationSize);
        }
        --allocationCount;
    }
};

struct BlockVector {
    uint32_t memoryType = 0;
    VkDeviceSize blockSize = 0;
    uint32_t minBlockCount = 0;
    uint32_t maxBlockCount = 0;
    bool linear = false;
    std::vector<std::unique_ptr<Block>> blocks;
};

class Pool {
public:
    BlockVector blocks;
};

class Allocation {
public:
    Block* block = nullptr;
    // Null for dedicated memory, which the allocation owns alone.
    BlockVector* owner = nullptr;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
};

struct Allocator::State {
    AllocatorCreateInfo info;
    VkPhysicalDeviceMemoryProperties memoryProperties{};
    VkDeviceSize granularity = 1;
    VkDeviceSize preferredBlockSize = DefaultBlockSize;

    mutable std::mutex mutex;
    std::vector<BlockVector> defaultVectors;
    Statistics statistics;

    const VulkanFunctions& vk() const { return info.functions; }

    VkDeviceSize blockSizeForType(uint32_t memoryType) const {
        VkDeviceSize heapSize = memoryProperties.memoryHeaps[memoryProperties.memoryTypes[memoryType].heapIndex].size;
        return heapSize <= SmallHeapLimit ? std::min(preferredBlockSize, heapSize / 8) : preferredBlockSize;
    }

    VkResult allocateDeviceMemory(VkDeviceSize size, uint32_t memoryType, VkBuffer dedicatedBuffer, VkImage dedicatedImage,
                                  VkDeviceMemory* memory) {
        if (info.admitDeviceMemory != nullptr && !info.admitDeviceMemory(info.admitContext, size)) {
            return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        }
        VkMemoryAllocateInfo allocateInfo{};
        allocateInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocateInfo.allocationSize = size;
        allocateInfo.memoryTypeIndex = memoryType;
        VkMemoryAllocateFlagsInfo flagsInfo{};
        flagsInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO;
        VkMemoryDedicatedAllocateInfo dedicatedInfo{};
        dedicatedInfo.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO;
        if (info.bufferDeviceAddress) {
            flagsInfo.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
            flagsInfo.pNext = allocateInfo.pNext;
            allocateInfo.pNext = &flagsInfo;
        }
        if (dedicatedBuffer != VK_NULL_HANDLE || dedicatedImage != VK_NULL_HANDLE) {
            dedicatedInfo.buffer = dedicatedBuffer;
            dedicatedInfo.image = dedicatedImage;
            dedicatedInfo.pNext = allocateInfo.pNext;
            allocateInfo.pNext = &dedicatedInfo;
        }
        VkResult result = vk().allocateMemory(info.device, &allocateInfo, nullptr, memory);
        if (result == VK_SUCCESS) {
            ++statistics.deviceMemoryCount;
            statistics.deviceMemoryBytes += size;
        }
        return result;
    }

    void freeBlockMemory(Block& block) {
        if (block.mapCount > 0) {
            vk().unmapMemory(info.device, block.memory);
        }
        vk().freeMemory(info.device, block.memory, nullptr);
        --statistics.deviceMemoryCount;
        statistics.deviceMemoryBytes -= block.size;
    }

    void countAllocation(const Allocation& allocation) {
        ++statistics.allocationCount;
        statistics.allocationBytes += allocation.size;
    }

    VkResult addBlock(BlockVector& vector, Block** added) {
        if (vector.maxBlockCount != 0 && vector.blocks.size() >= vector.maxBlockCount) {
            return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        }
        auto block = std::make_unique<Block>(vector.blockSize, vector.memoryType, vector.linear);
        VkResult result = allocateDeviceMemory(vector.blockSize, vector.memoryType, VK_NULL_HANDLE, VK_NULL_HANDLE, &block->memory);
        if (result != VK_SUCCESS) {
            return result;
        }
        *added = block.get();
        vector.blocks.push_back(std::move(block));
        return VK_SUCCESS;
    }

    VkResult allocateFromVector(BlockVector& vector, const VkMemoryRequirements& requirements, Allocation** allocation) {
        // Buffers and images may share a block, so every place starts on the
        // device's buffer-image granularity.
        VkDeviceSize alignment = std::max<VkDeviceSize>(requirements.alignment, granularity);
        VkDeviceSize size = alignUp(requirements.size, granularity);
        if (size > vector.blockSize) {
            return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        }
        VkDeviceSize offset = 0;
        Block* chosen = nullptr;
        for (auto& block : vector.blocks) {
            if (block->allocate(size, alignment, &offset)) {
                chosen = block.get();
                break;
            }
        }
        if (chosen == nullptr) {
            VkResult result = addBlock(vector, &chosen);
            if (result != VK_SUCCESS) {
                return result;
            }
            chosen->allocate(size, alignment, &offset);
        }
        auto* placed = new Allocation;
        placed->block = chosen;
        placed->owner = &vector;
        placed->offset = offset;
        placed->size = size;
        countAllocation(*placed);
        *allocation = placed;
        return VK_SUCCESS;
    }

    VkResult allocateDedicated(uint32_t memoryType, const VkMemoryRequirements& requirements, VkBuffer buffer, VkImage image,
                               Allocation** allocation) {
        auto* block = new Block(requirements.size, memoryType, false);
        block->allocationCount = 1;
        VkResult result = allocateDeviceMemory(requirements.size, memoryType, buffer, image, &block->memory);
        if (result != VK_SUCCESS) {
            delete block;
            return result;
        }
        auto* own = new Allocation;
        own->block = block;
        own->size = requirements.size;
        countAllocation(*own);
        *allocation = own;
        return VK_SUCCESS;
    }

    void free(Allocation* allocation) {
        std::lock_guard lock(mutex);
        Block* block = allocation->block;
        BlockVector* vector = allocation->owner;
        --statistics.allocationCount;
        statistics.allocationBytes -= allocation->size;
        if (vector == nullptr) {
            freeBlockMemory(*block);
            delete block;
            delete allocation;
            return;
        }
        block->free(allocation->offset, allocation->size);
        delete allocation;
        if (block->allocationCount != 0 || vector->blocks.size() <= vector->minBlockCount) {
            return;
        }
        // One empty block stays to spare a new device allocation for the next
        // resource; a second one goes back to the driver.
        bool anotherEmpty = std::any_of(vector->blocks.begin(), vector->blocks.end(),
                                        [&](const auto& other) { return other.get() != block && other->allocationCount == 0; });
        if (!anotherEmpty) {
            return;
        }
        auto it = std::find_if(vector->blocks.begin(), vector->blocks.end(), [&](const auto& other) { return other.get() == block; });
        freeBlockMemory(*block);
        vector->blocks.erase(it);
    }

    VkResult chooseMemoryType(uint32_t memoryTypeBits, const AllocationCreateInfo& create, VkBufferUsageFlags bufferUsage,
                              uint32_t* memoryType) const {
        VkMemoryPropertyFlags required = create.requiredFlags;
        VkMemoryPropertyFlags preferred = create.preferredFlags;
        VkMemoryPropertyFlags notPreferred = 0;
        if (create.hostAccess != HostAccess::None) {
            required |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        }
        if (create.hostAccess == HostAccess::RandomAccess) {
            preferred |= VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
        } else if (create.hostAccess == HostAccess::SequentialWrite) {
            notPreferred |= VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
        }
        if (create.usage == MemoryUsage::Auto) {
            bool stagingOnly = (bufferUsage & ~VkBufferUsageFlags(VK_BUFFER_USAGE_TRANSFER_SRC_BIT)) == 0;
            if (create.hostAccess == HostAccess::None) {
                preferred |= VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
            } else if (stagingOnly) {
                notPreferred |= VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
            }
        }
        int bestCost = -1;
        for (uint32_t i = 0; i < memoryProperties.memoryTypeCount; ++i) {
            VkMemoryPropertyFlags flags = memoryProperties.memoryTypes[i].propertyFlags;
            if ((memoryTypeBits & (1u << i)) == 0 || (flags & required) != required) {
                continue;
            }
            // Protected memory only when asked for: the host can never map it.
            if ((flags & VK_MEMORY_PROPERTY_PROTECTED_BIT) != 0 && (required & VK_MEMORY_PROPERTY_PROTECTED_BIT) == 0) {
                continue;
            }
            int cost = std::popcount(preferred & ~flags) + std::popcount(notPreferred & flags);
            if (bestCost < 0 || cost < bestCost) {
                bestCost = cost;
                *memoryType = i;
            }
        }
        return bestCost < 0 ? VK_ERROR_FEATURE_NOT_PRESENT : VK_SUCCESS;
    }

    // Buffers and images alike: create, place, bind, and undo every step on failure.
    template <typename Handle, typename CreateInfo>
    VkResult createResource(const ResourceFunctions<Handle, CreateInfo>& functions, const CreateInfo& createInfo,
                            const AllocationCreateInfo& create, VkDeviceSize minAlignment, VkBufferUsageFlags bufferUsage,
                            Handle* handle, Allocation** allocation) {
        VkDevice device = info.device;
        VkResult result = functions.create(device, &createInfo, nullptr, handle);
        if (result != VK_SUCCESS) {
            *handle = VK_NULL_HANDLE;
            return result;
        }
        VkMemoryRequirements requirements{};
        functions.getRequirements(device, *handle, &requirements);
        requirements.alignment = std::max(requirements.alignment, minAlignment);
        VkBuffer dedicatedBuffer = VK_NULL_HANDLE;
        VkImage dedicatedImage = VK_NULL_HANDLE;
        if constexpr (std::is_same_v<Handle, VkBuffer>) {
            dedicatedBuffer = *handle;
        } else {
            dedicatedImage = *handle;
        }
        result = allocate(requirements, create, bufferUsage, dedicatedBuffer, dedicatedImage, allocation);
        if (result == VK_SUCCESS) {
            Block& block = *(*allocation)->block;
            std::unique_lock lock(block.mapAndBindMutex);
            result = functions.bind(device, *handle, block.memory, (*allocation)->offset);
            lock.unlock();
            if (result != VK_SUCCESS) {
                free(*allocation);
            }
        }
        if (result != VK_SUCCESS) {
            functions.destroy(device, *handle, nullptr);
            *handle = VK_NULL_HANDLE;
            *allocation = nullptr;
        }
        return result;
    }

    BlockVector& vectorFor(const AllocationCreateInfo& create, uint32_t memoryType) {
        return create.pool != nullptr ? create.pool->blocks : defaultVectors[memoryType];
    }

    VkResult allocate(const VkMemoryRequirements& requirements, const AllocationCreateInfo& create, VkBufferUsageFlags bufferUsage,
                      VkBuffer buffer, VkImage image, Allocation** allocation) {
        uint32_t memoryType = 0;
        if (create.pool != nullptr) {
            memoryType = create.pool->blocks.memoryType;
            if ((requirements.memoryTypeBits & (1u << memoryType)) == 0) {
                return VK_ERROR_FEATURE_NOT_PRESENT;
            }
        } else {
            VkResult result = chooseMemoryType(requirements.memoryTypeBits, create, bufferUsage, &memoryType);
            if (result != VK_SUCCESS) {
                return result;
            }
        }
        std::lock_guard lock(mutex);
        BlockVector& vector = vectorFor(create, memoryType);
        // A resource larger than half a shared block gets memory of its own;
        // a pool keeps to its blocks.
        bool large = create.pool == nullptr && requirements.size > vector.blockSize / 2;
        if (create.dedicated || large) {
            return allocateDedicated(memoryType, requirements, buffer, image, allocation);
        }
        return allocateFromVector(vector, requirements, allocation);
    }
};

Allocator::Allocator(std::unique_ptr<State> state) : state(std::move(state)) {}

VkResult Allocator::create(const AllocatorCreateInfo& info, std::unique_ptr<Allocator>& allocator) {
    auto state = std::make_unique<State>();
    state->info = info;
    if (info.preferredBlockSize != 0) {
        state->preferredBlockSize = info.preferredBlockSize;
    }
    VkPhysicalDeviceProperties properties{};
    info.functions.getPhysicalDeviceProperties(info.physicalDevice, &properties);
    state->granularity = std::max<VkDeviceSize>(1, properties.limits.bufferImageGranularity);
    info.functions.getPhysicalDeviceMemoryProperties(info.physicalDevice, &state->memoryProperties);
    state->defaultVectors.resize(state->memoryProperties.memoryTypeCount);
    for (uint32_t i = 0; i < state->memoryProperties.memoryTypeCount; ++i) {
        state->defaultVectors[i].memoryType = i;
        state->defaultVectors[i].blockSize = state->blockSizeForType(i);
    }
    allocator.reset(new Allocator(std::move(state)));
    return VK_SUCCESS;
}

Allocator::~Allocator() {
    for (auto& vector : state->defaultVectors) {
        for (auto& block : vector.blocks) {
            state->freeBlockMemory(*block);
        }
    }
}

const VkPhysicalDeviceMemoryProperties& Allocator::memoryProperties() const {
    return state->memoryProperties;
}

VkDeviceSize Allocator::blockSize() const {
    return state->preferredBlockSize;
}

VkResult Allocator::findMemoryTypeIndex(uint32_t memoryTypeBits, const AllocationCreateInfo& info, uint32_t* memoryTypeIndex) const {
    return state->chooseMemoryType(memoryTypeBits, info, 0, memoryTypeIndex);
}

VkResult Allocator::createPool(const PoolCreateInfo& info, Pool** pool) {
    if (info.memoryTypeIndex >= state->memoryProperties.memoryTypeCount ||
        (info.maxBlockCount != 0 && info.minBlockCount > info.maxBlockCount)) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    auto created = std::make_unique<Pool>();
    BlockVector& blocks = created->blocks;
    blocks.memoryType = info.memoryTypeIndex;
    blocks.blockSize = info.blockSize != 0 ? info.blockSize : state->blockSizeForType(info.memoryTypeIndex);
    blocks.minBlockCount = info.minBlockCount;
    blocks.maxBlockCount = info.maxBlockCount;
    blocks.linear = info.linear;
    std::lock_guard lock(state->mutex);
    for (uint32_t i = 0; i < info.minBlockCount; ++i) {
        Block* added = nullptr;
        VkResult result = state->addBlock(blocks, &added);
        if (result != VK_SUCCESS) {
            for (auto& block : blocks.blocks) {
                state->freeBlockMemory(*block);
            }
            return result;
        }
    }
    *pool = created.release();
    return VK_SUCCESS;
}

void Allocator::destroyPool(Pool* pool) {
    if (pool == nullptr) {
        return;
    }
    std::lock_guard lock(state->mutex);
    for (auto& block : pool->blocks.blocks) {
        state->freeBlockMemory(*block);
    }
    delete pool;
}


VkResult Allocator::createBuffer(const VkBufferCreateInfo& bufferInfo, const AllocationCreateInfo& info, VkDeviceSize minAlignment,
                                 VkBuffer* buffer, Allocation** allocation, AllocationInfo* allocationInfo) {
    *buffer = VK_NULL_HANDLE;
    *allocation = nullptr;
    if (bufferInfo.size == 0) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    const VulkanFunctions& vk = state->vk();
    ResourceFunctions<VkBuffer, VkBufferCreateInfo> functions{vk.createBuffer, vk.getBufferMemoryRequirements, vk.bindBufferMemory,
                                                              vk.destroyBuffer};
    VkResult result = state->createResource(functions, bufferInfo, info, minAlignment, bufferInfo.usage, buffer, allocation);
    if (result == VK_SUCCESS && allocationInfo != nullptr) {
        *allocationInfo = this->allocationInfo(*allocation);
    }
    return result;
}

void Allocator::destroyBuffer(VkBuffer buffer, Allocation* allocation) {
    if (buffer != VK_NULL_HANDLE) {
        state->vk().destroyBuffer(state->info.device, buffer, nullptr);
    }
    if (allocation != nullptr) {
        state->free(allocation);
    }
}

VkResult Allocator::createImage(const VkImageCreateInfo& imageInfo, const AllocationCreateInfo& info,
                                VkImage* image, Allocation** allocation, AllocationInfo* allocationInfo) {
    *image = VK_NULL_HANDLE;
    *allocation = nullptr;
    if (imageInfo.extent.width == 0 || imageInfo.extent.height == 0 || imageInfo.extent.depth == 0 ||
        imageInfo.mipLevels == 0 || imageInfo.arrayLayers == 0) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    const VulkanFunctions& vk = state->vk();
    ResourceFunctions<VkImage, VkImageCreateInfo> functions{vk.createImage, vk.getImageMemoryRequirements, vk.bindImageMemory,
                                                            vk.destroyImage};
    VkResult result = state->createResource(functions, imageInfo, info, 0, 0, image, allocation);
    if (result == VK_SUCCESS && allocationInfo != nullptr) {
        *allocationInfo = this->allocationInfo(*allocation);
    }
    return result;
}

void Allocator::destroyImage(VkImage image, Allocation* allocation) {
    if (image != VK_NULL_HANDLE) {
        state->vk().destroyImage(state->info.device, image, nullptr);
    }
    if (allocation != nullptr) {
        state->free(allocation);
    }
}

VkResult Allocator::map(Allocation* allocation, void** data) {
    Block& block = *allocation->block;
    // Vulkan can map only host-visible memory.
    VkMemoryPropertyFlags flags = state->memoryProperties.memoryTypes[block.memoryType].propertyFlags;
    if ((flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) == 0) {
        *data = nullptr;
        return VK_ERROR_MEMORY_MAP_FAILED;
    }
    std::lock_guard lock(block.mapAndBindMutex);
    if (block.mapCount == 0) {
        void* mapped = nullptr;
        VkResult result = state->vk().mapMemory(state->info.device, block.memory, 0, VK_WHOLE_SIZE, 0, &mapped);
        if (result != VK_SUCCESS) {
            *data = nullptr;
            return result;
        }
        block.mapped = static_cast<uint8_t*>(mapped);
    }
    ++block.mapCount;
    *data = block.mapped + allocation->offset;
    return VK_SUCCESS;
}

void Allocator::unmap(Allocation* allocation) {
    Block& block = *allocation->block;
    std::lock_guard lock(block.mapAndBindMutex);
    if (block.mapCount == 0) {
        return;
    }
    --block.mapCount;
    if (block.mapCount == 0) {
        state->vk().unmapMemory(state->info.device, block.memory);
        block.mapped = nullptr;
    }
}

AllocationInfo Allocator::allocationInfo(const Allocation* allocation) const {
    AllocationInfo info;
    info.memoryType = allocation->block->memoryType;
    info.deviceMemory = allocation->block->memory;
    info.offset = allocation->offset;
    info.size = allocation->size;
    return info;
}

uint32_t Allocator::deviceMemoryCount() const {
    std::lock_guard lock(state->mutex);
    return state->statistics.deviceMemoryCount;
}

Statistics Allocator::statistics() const {
    std::lock_guard lock(state->mutex);
    return state->statistics;
}

} // namespace gpumemory
