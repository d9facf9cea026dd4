#include "fake_vulkan.h"

namespace zbc::test {

namespace {

FakeVulkan* current = nullptr;

template <typename Handle>
Handle newHandle() {
    return reinterpret_cast<Handle>(current->nextHandle++);
}

uint64_t key(const void* handle) {
    return reinterpret_cast<uint64_t>(handle);
}

VKAPI_ATTR void VKAPI_CALL getProperties(VkPhysicalDevice, VkPhysicalDeviceProperties* properties) {
    *properties = {};
    properties->limits.bufferImageGranularity = current->granularity;
}

VKAPI_ATTR void VKAPI_CALL getMemoryProperties(VkPhysicalDevice, VkPhysicalDeviceMemoryProperties* properties) {
    *properties = current->memory;
}

VKAPI_ATTR VkResult VKAPI_CALL allocateMemory(VkDevice, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks*, VkDeviceMemory* memory) {
    if (current->allocateResult != VK_SUCCESS) {
        return current->allocateResult;
    }
    FakeDeviceAllocation allocation;
    allocation.size = info->allocationSize;
    allocation.memoryType = info->memoryTypeIndex;
    for (auto* next = static_cast<const VkBaseInStructure*>(info->pNext); next != nullptr; next = next->pNext) {
        if (next->sType == VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO) {
            auto* dedicated = reinterpret_cast<const VkMemoryDedicatedAllocateInfo*>(next);
            allocation.dedicatedBuffer = dedicated->buffer;
            allocation.dedicatedImage = dedicated->image;
        } else if (next->sType == VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO) {
            auto* flags = reinterpret_cast<const VkMemoryAllocateFlagsInfo*>(next);
            allocation.deviceAddress = (flags->flags & VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT) != 0;
        }
    }
    current->allocations.push_back(allocation);
    *memory = newHandle<VkDeviceMemory>();
    current->liveMemory[*memory].resize(info->allocationSize);
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL freeMemory(VkDevice, VkDeviceMemory memory, const VkAllocationCallbacks*) {
    current->liveMemory.erase(memory);
}

VKAPI_ATTR VkResult VKAPI_CALL mapMemory(VkDevice, VkDeviceMemory memory, VkDeviceSize offset, VkDeviceSize, VkMemoryMapFlags, void** data) {
    ++current->mapCalls;
    *data = current->liveMemory.at(memory).data() + offset;
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL unmapMemory(VkDevice, VkDeviceMemory) {
    ++current->unmapCalls;
}

VKAPI_ATTR VkResult VKAPI_CALL createBuffer(VkDevice, const VkBufferCreateInfo* info, const VkAllocationCallbacks*, VkBuffer* buffer) {
    *buffer = newHandle<VkBuffer>();
    current->resourceSizes[key(*buffer)] = info->size;
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL destroyBuffer(VkDevice, VkBuffer buffer, const VkAllocationCallbacks*) {
    current->resourceSizes.erase(key(buffer));
    ++current->destroyedBuffers;
}

VKAPI_ATTR void VKAPI_CALL getBufferRequirements(VkDevice, VkBuffer buffer, VkMemoryRequirements* requirements) {
    requirements->size = current->resourceSizes.at(key(buffer));
    requirements->alignment = current->resourceAlignment;
    requirements->memoryTypeBits = current->memoryTypeBits;
}

VKAPI_ATTR VkResult VKAPI_CALL bindBuffer(VkDevice, VkBuffer, VkDeviceMemory, VkDeviceSize) {
    return current->bindResult;
}

VKAPI_ATTR VkResult VKAPI_CALL createImage(VkDevice, const VkImageCreateInfo* info, const VkAllocationCallbacks*, VkImage* image) {
    ++current->createImageCalls;
    *image = newHandle<VkImage>();
    current->resourceSizes[key(*image)] = VkDeviceSize(info->extent.width) * info->extent.height * info->extent.depth * 4;
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL destroyImage(VkDevice, VkImage image, const VkAllocationCallbacks*) {
    current->resourceSizes.erase(key(image));
}

VKAPI_ATTR void VKAPI_CALL getImageRequirements(VkDevice, VkImage image, VkMemoryRequirements* requirements) {
    requirements->size = current->resourceSizes.at(key(image));
    requirements->alignment = current->resourceAlignment;
    requirements->memoryTypeBits = current->memoryTypeBits;
}

VKAPI_ATTR VkResult VKAPI_CALL bindImage(VkDevice, VkImage, VkDeviceMemory, VkDeviceSize) {
    return current->bindResult;
}

} // namespace

FakeVulkan::FakeVulkan() {
    current = this;
}

FakeVulkan::~FakeVulkan() {
    current = nullptr;
}

uint32_t FakeVulkan::addHeap(VkDeviceSize size, VkMemoryHeapFlags flags) {
    memory.memoryHeaps[memory.memoryHeapCount] = {size, flags};
    return memory.memoryHeapCount++;
}

uint32_t FakeVulkan::addType(VkMemoryPropertyFlags flags, uint32_t heap) {
    memory.memoryTypes[memory.memoryTypeCount] = {flags, heap};
    return memory.memoryTypeCount++;
}

gpumemory::AllocatorCreateInfo FakeVulkan::allocatorInfo() {
    gpumemory::AllocatorCreateInfo info;
    info.physicalDevice = reinterpret_cast<VkPhysicalDevice>(uintptr_t(0x1000));
    info.device = reinterpret_cast<VkDevice>(uintptr_t(0x2000));
    gpumemory::VulkanFunctions& vk = info.functions;
    vk.getPhysicalDeviceProperties = getProperties;
    vk.getPhysicalDeviceMemoryProperties = getMemoryProperties;
    vk.allocateMemory = allocateMemory;
    vk.freeMemory = freeMemory;
    vk.mapMemory = mapMemory;
    vk.unmapMemory = unmapMemory;
    vk.createBuffer = createBuffer;
    vk.destroyBuffer = destroyBuffer;
    vk.getBufferMemoryRequirements = getBufferRequirements;
    vk.bindBufferMemory = bindBuffer;
    vk.createImage = createImage;
    vk.destroyImage = destroyImage;
    vk.getImageMemoryRequirements = getImageRequirements;
    vk.bindImageMemory = bindImage;
    return info;
}

} // namespace zbc::test
