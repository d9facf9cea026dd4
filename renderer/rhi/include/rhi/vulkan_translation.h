// Translation of the render interface's vocabulary into Vulkan values. Values
// outside an enumeration give Vulkan's invalid value 0x7FFFFFFF unless a
// function says otherwise.
#pragma once

#include <volk.h>

#include "rhi/render_types.h"

namespace Prism {

constexpr uint32_t VulkanInvalidValue = 0x7FFFFFFF;

// UNDEFINED for UNKNOWN and for values outside the enumeration.
VkFormat toVk(RenderFormat format);
// UNDEFINED outside 1 to 10.
VkImageLayout toVk(RenderTextureLayout layout);
VkImageType toVk(RenderTextureDimension dimension);
VkImageViewType toVk(RenderTextureViewDimension dimension);
VkImageTiling toVk(RenderTextureArrangement arrangement);
// IDENTITY for anything above A.
VkComponentSwizzle toVk(RenderSwizzle swizzle);
VkFilter toVk(RenderFilter filter);
VkSamplerMipmapMode toVk(RenderMipmapMode mode);
VkSamplerAddressMode toVk(RenderTextureAddressMode mode);
VkBorderColor toVk(RenderBorderColor color);
VkCompareOp toVk(RenderComparisonFunction function);
VkPrimitiveTopology toVk(RenderPrimitiveTopology topology);
VkCullModeFlags toVk(RenderCullMode mode);
VkBlendOp toVk(RenderBlendOperation operation);
VkBlendFactor toVk(RenderBlend blend);
VkLogicOp toVk(RenderLogicOperation operation);
VkVertexInputRate toVk(RenderInputSlotClassification classification);
VkDescriptorType toVk(RenderDescriptorRangeType type);
VkAccelerationStructureTypeKHR toVk(RenderAccelerationStructureType type);
// No stage bit (0) outside the enumeration.
VkShaderStageFlagBits toVk(RenderRaytracingSymbolType type);
// 8- and 16-bit and 32-bit unsigned formats; VK_INDEX_TYPE_NONE_KHR otherwise.
VkIndexType toVkIndexType(RenderFormat format);

VkShaderStageFlags toVkShaderStages(uint32_t renderShaderStages);
VkBufferUsageFlags toVkBufferUsage(uint32_t renderBufferFlags, RenderHeapType heapType);
VkImageUsageFlags toVkImageUsage(uint32_t renderTextureFlags);
VkImageAspectFlags toVkImageAspect(uint32_t renderTextureFlags);

} // namespace Prism
