// The allocator's Vulkan entry points as volk loaded them, for users that open
// Vulkan through volk (the render interface and the allocator's device tests).
#pragma once

#include <volk.h>

#include "gpumemory/allocator.h"

namespace gpumemory {

inline VulkanFunctions volk_functions() {
    VulkanFunctions functions;
    functions.getPhysicalDeviceProperties = vkGetPhysicalDeviceProperties;
    functions.getPhysicalDeviceMemoryProperties = vkGetPhysicalDeviceMemoryProperties;
    functions.allocateMemory = vkAllocateMemory;
    functions.freeMemory = vkFreeMemory;
    functions.mapMemory = vkMapMemory;
    functions.unmapMemory = vkUnmapMemory;
    functions.createBuffer = vkCreateBuffer;
    functions.destroyBuffer = vkDestroyBuffer;
    functions.getBufferMemoryRequirements = vkGetBufferMemoryRequirements;
    functions.bindBufferMemory = vkBindBufferMemory;
    functions.createImage = vkCreateImage;
    functions.destroyImage = vkDestroyImage;
    functions.getImageMemoryRequirements = vkGetImageMemoryRequirements;
    functions.bindImageMemory = vkBindImageMemory;
    return functions;
}

} // namespace gpumemory
