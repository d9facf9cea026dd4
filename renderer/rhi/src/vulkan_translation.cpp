#include "rhi/vulkan_translation.h"

#include <iterator>

namespace Prism {

namespace {

struct FormatRow {
    VkFormat vulkan;
    uint32_t size;
};

// Indexed by RenderFormat; the size is per texel, or per 4x4 block for BC.
// TYPELESS values take the float format of their family (UNORM for the 8-bit
// and block-compressed families).
constexpr FormatRow FormatTable[] = {
    {VK_FORMAT_UNDEFINED, 0},
    {VK_FORMAT_R32G32B32A32_SFLOAT, 16},
    {VK_FORMAT_R32G32B32A32_SFLOAT, 16},
    {VK_FORMAT_R32G32B32A32_UINT, 16},
    {VK_FORMAT_R32G32B32A32_SINT, 16},
    {VK_FORMAT_R32G32B32_SFLOAT, 12},
    {VK_FORMAT_R32G32B32_SFLOAT, 12},
    {VK_FORMAT_R32G32B32_UINT, 12},
    {VK_FORMAT_R32G32B32_SINT, 12},
    {VK_FORMAT_R16G16B16A16_SFLOAT, 8},
    {VK_FORMAT_R16G16B16A16_SFLOAT, 8},
    {VK_FORMAT_R16G16B16A16_UNORM, 8},
    {VK_FORMAT_R16G16B16A16_UINT, 8},
    {VK_FORMAT_R16G16B16A16_SNORM, 8},
    {VK_FORMAT_R16G16B16A16_SINT, 8},
    {VK_FORMAT_R32G32_SFLOAT, 8},
    {VK_FORMAT_R32G32_SFLOAT, 8},
    {VK_FORMAT_R32G32_UINT, 8},
    {VK_FORMAT_R32G32_SINT, 8},
    {VK_FORMAT_R8G8B8A8_UNORM, 4},
    {VK_FORMAT_R8G8B8A8_UNORM, 4},
    {VK_FORMAT_R8G8B8A8_UINT, 4},
    {VK_FORMAT_R8G8B8A8_SNORM, 4},
    {VK_FORMAT_R8G8B8A8_SINT, 4},
    {VK_FORMAT_B8G8R8A8_UNORM, 4},
    {VK_FORMAT_R16G16_SFLOAT, 4},
    {VK_FORMAT_R16G16_SFLOAT, 4},
    {VK_FORMAT_R16G16_UNORM, 4},
    {VK_FORMAT_R16G16_UINT, 4},
    {VK_FORMAT_R16G16_SNORM, 4},
    {VK_FORMAT_R16G16_SINT, 4},
    {VK_FORMAT_R32_SFLOAT, 4},
    {VK_FORMAT_D32_SFLOAT, 4},
    {VK_FORMAT_R32_SFLOAT, 4},
    {VK_FORMAT_R32_UINT, 4},
    {VK_FORMAT_R32_SINT, 4},
    {VK_FORMAT_R8G8_UNORM, 2},
    {VK_FORMAT_R8G8_UNORM, 2},
    {VK_FORMAT_R8G8_UINT, 2},
    {VK_FORMAT_R8G8_SNORM, 2},
    {VK_FORMAT_R8G8_SINT, 2},
    {VK_FORMAT_R16_SFLOAT, 2},
    {VK_FORMAT_R16_SFLOAT, 2},
    {VK_FORMAT_D16_UNORM, 2},
    {VK_FORMAT_R16_UNORM, 2},
    {VK_FORMAT_R16_UINT, 2},
    {VK_FORMAT_R16_SNORM, 2},
    {VK_FORMAT_R16_SINT, 2},
    {VK_FORMAT_R8_UNORM, 1},
    {VK_FORMAT_R8_UNORM, 1},
    {VK_FORMAT_R8_UINT, 1},
    {VK_FORMAT_R8_SNORM, 1},
    {VK_FORMAT_R8_SINT, 1},
    {VK_FORMAT_BC1_RGBA_UNORM_BLOCK, 8},
    {VK_FORMAT_BC1_RGBA_UNORM_BLOCK, 8},
    {VK_FORMAT_BC1_RGBA_SRGB_BLOCK, 8},
    {VK_FORMAT_BC2_UNORM_BLOCK, 16},
    {VK_FORMAT_BC2_UNORM_BLOCK, 16},
    {VK_FORMAT_BC2_SRGB_BLOCK, 16},
    {VK_FORMAT_BC3_UNORM_BLOCK, 16},
    {VK_FORMAT_BC3_UNORM_BLOCK, 16},
    {VK_FORMAT_BC3_SRGB_BLOCK, 16},
    {VK_FORMAT_BC4_UNORM_BLOCK, 8},
    {VK_FORMAT_BC4_UNORM_BLOCK, 8},
    {VK_FORMAT_BC4_SNORM_BLOCK, 8},
    {VK_FORMAT_BC5_UNORM_BLOCK, 16},
    {VK_FORMAT_BC5_UNORM_BLOCK, 16},
    {VK_FORMAT_BC5_SNORM_BLOCK, 16},
    {VK_FORMAT_BC6H_UFLOAT_BLOCK, 16},
    {VK_FORMAT_BC6H_UFLOAT_BLOCK, 16},
    {VK_FORMAT_BC6H_SFLOAT_BLOCK, 16},
    {VK_FORMAT_BC7_UNORM_BLOCK, 16},
    {VK_FORMAT_BC7_UNORM_BLOCK, 16},
    {VK_FORMAT_BC7_SRGB_BLOCK, 16},
};
static_assert(std::size(FormatTable) == RenderFormatCount);

// Looks a value up in a table indexed by the enumeration's value.
template <typename Vulkan, size_t N, typename Render>
Vulkan lookup(const Vulkan (&table)[N], Render value, Vulkan fallback = Vulkan(VulkanInvalidValue)) {
    auto index = static_cast<uint32_t>(value);
    return index < N ? table[index] : fallback;
}

constexpr auto Invalid = VulkanInvalidValue;

constexpr VkImageLayout LayoutTable[] = {
    VK_IMAGE_LAYOUT_UNDEFINED,
    VK_IMAGE_LAYOUT_GENERAL,
    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
    VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
    VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
    VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL,
    VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
    VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
    VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
    VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
    VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
};

constexpr VkImageType ImageTypeTable[] = {VkImageType(Invalid), VK_IMAGE_TYPE_1D, VK_IMAGE_TYPE_2D, VK_IMAGE_TYPE_3D};
constexpr VkImageViewType ViewTypeTable[] = {VkImageViewType(Invalid), VK_IMAGE_VIEW_TYPE_1D, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_VIEW_TYPE_3D};
constexpr VkImageTiling TilingTable[] = {VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_TILING_LINEAR};
constexpr VkComponentSwizzle SwizzleTable[] = {
    VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ONE, VK_COMPONENT_SWIZZLE_R,
    VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_B, VK_COMPONENT_SWIZZLE_A,
};
constexpr VkFilter FilterTable[] = {VkFilter(Invalid), VK_FILTER_NEAREST, VK_FILTER_LINEAR};
constexpr VkSamplerMipmapMode MipmapTable[] = {VkSamplerMipmapMode(Invalid), VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_SAMPLER_MIPMAP_MODE_LINEAR};
constexpr VkSamplerAddressMode AddressTable[] = {
    VkSamplerAddressMode(Invalid), VK_SAMPLER_ADDRESS_MODE_REPEAT, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT,
    VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER, VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE,
};
constexpr VkBorderColor BorderTable[] = {
    VkBorderColor(Invalid), VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK, VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK,
    VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE,
};
constexpr VkCompareOp CompareTable[] = {
    VkCompareOp(Invalid), VK_COMPARE_OP_NEVER, VK_COMPARE_OP_LESS, VK_COMPARE_OP_EQUAL, VK_COMPARE_OP_LESS_OR_EQUAL,
    VK_COMPARE_OP_GREATER, VK_COMPARE_OP_NOT_EQUAL, VK_COMPARE_OP_GREATER_OR_EQUAL, VK_COMPARE_OP_ALWAYS,
};
constexpr VkPrimitiveTopology TopologyTable[] = {
    VkPrimitiveTopology(Invalid), VK_PRIMITIVE_TOPOLOGY_POINT_LIST, VK_PRIMITIVE_TOPOLOGY_LINE_LIST,
    VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN,
};
constexpr VkCullModeFlags CullTable[] = {Invalid, VK_CULL_MODE_NONE, VK_CULL_MODE_FRONT_BIT, VK_CULL_MODE_BACK_BIT};
constexpr VkBlendOp BlendOpTable[] = {
    VkBlendOp(Invalid), VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT, VK_BLEND_OP_REVERSE_SUBTRACT, VK_BLEND_OP_MIN, VK_BLEND_OP_MAX,
};
constexpr VkBlendFactor BlendTable[] = {
    VkBlendFactor(Invalid),
    VK_BLEND_FACTOR_ZERO,
    VK_BLEND_FACTOR_ONE,
    VK_BLEND_FACTOR_SRC_COLOR,
    VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
    VK_BLEND_FACTOR_SRC_ALPHA,
    VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
    VK_BLEND_FACTOR_DST_ALPHA,
    VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
    VK_BLEND_FACTOR_DST_COLOR,
    VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
    VK_BLEND_FACTOR_SRC_ALPHA_SATURATE,
    VK_BLEND_FACTOR_CONSTANT_COLOR,
    VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR,
    VK_BLEND_FACTOR_SRC1_COLOR,
    VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR,
    VK_BLEND_FACTOR_SRC1_ALPHA,
    VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA,
};
constexpr VkLogicOp LogicTable[] = {
    VkLogicOp(Invalid), VK_LOGIC_OP_CLEAR, VK_LOGIC_OP_SET, VK_LOGIC_OP_COPY, VK_LOGIC_OP_COPY_INVERTED,
    VK_LOGIC_OP_NO_OP, VK_LOGIC_OP_INVERT, VK_LOGIC_OP_AND, VK_LOGIC_OP_NAND, VK_LOGIC_OP_OR, VK_LOGIC_OP_NOR,
    VK_LOGIC_OP_XOR, VK_LOGIC_OP_EQUIVALENT, VK_LOGIC_OP_AND_REVERSE, VK_LOGIC_OP_AND_INVERTED,
    VK_LOGIC_OP_OR_REVERSE, VK_LOGIC_OP_OR_INVERTED,
};
constexpr VkVertexInputRate InputRateTable[] = {VkVertexInputRate(Invalid), VK_VERTEX_INPUT_RATE_VERTEX, VK_VERTEX_INPUT_RATE_INSTANCE};
constexpr VkDescriptorType DescriptorTable[] = {
    VkDescriptorType(Invalid),
    VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,
    VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER,
    VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER,
    VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,
    VK_DESCRIPTOR_TYPE_STORAGE_IMAGE,
    VK_DESCRIPTOR_TYPE_SAMPLER,
    VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
    VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
    VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
    VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
    VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR,
};
constexpr VkAccelerationStructureTypeKHR StructureTable[] = {
    VkAccelerationStructureTypeKHR(Invalid), VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR,
    VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR,
};
constexpr VkShaderStageFlagBits SymbolStageTable[] = {
    VkShaderStageFlagBits(0), VK_SHADER_STAGE_RAYGEN_BIT_KHR, VK_SHADER_STAGE_MISS_BIT_KHR,
    VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR, VK_SHADER_STAGE_ANY_HIT_BIT_KHR, VK_SHADER_STAGE_INTERSECTION_BIT_KHR,
    VK_SHADER_STAGE_CALLABLE_BIT_KHR,
};

struct FlagRow {
    uint32_t renderBit;
    uint32_t vulkanBits;
};

// FORMATTED together with STORAGE also gives a storage texel buffer; see
// toVkBufferUsage.
constexpr FlagRow BufferFlagTable[] = {
    {RenderBufferFlag::VERTEX, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT},
    {RenderBufferFlag::INDEX, VK_BUFFER_USAGE_INDEX_BUFFER_BIT},
    {RenderBufferFlag::STORAGE, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT},
    {RenderBufferFlag::CONSTANT, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT},
    {RenderBufferFlag::FORMATTED, VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT},
    {RenderBufferFlag::ACCELERATION_STRUCTURE, VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT},
    {RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT, VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT},
    {RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT},
    {RenderBufferFlag::SHADER_BINDING_TABLE, VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT},
};

constexpr VkBufferUsageFlags HeapTransferTable[] = {
    0,
    VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
    VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
    VK_BUFFER_USAGE_TRANSFER_DST_BIT,
};

constexpr FlagRow TextureFlagTable[] = {
    {RenderTextureFlag::RENDER_TARGET, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT},
    {RenderTextureFlag::DEPTH_TARGET, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT},
    {RenderTextureFlag::STORAGE, VK_IMAGE_USAGE_STORAGE_BIT},
};

constexpr FlagRow ShaderStageTable[] = {
    {RenderShaderStage::VERTEX, VK_SHADER_STAGE_VERTEX_BIT},
    {RenderShaderStage::GEOMETRY, VK_SHADER_STAGE_GEOMETRY_BIT},
    {RenderShaderStage::PIXEL, VK_SHADER_STAGE_FRAGMENT_BIT},
    {RenderShaderStage::COMPUTE, VK_SHADER_STAGE_COMPUTE_BIT},
    {RenderShaderStage::RAYGEN, VK_SHADER_STAGE_RAYGEN_BIT_KHR},
    {RenderShaderStage::ANY_HIT, VK_SHADER_STAGE_ANY_HIT_BIT_KHR},
    {RenderShaderStage::CLOSEST_HIT, VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR},
    {RenderShaderStage::MISS, VK_SHADER_STAGE_MISS_BIT_KHR},
    {RenderShaderStage::CALLABLE, VK_SHADER_STAGE_CALLABLE_BIT_KHR},
};

template <size_t N>
uint32_t translateFlags(const FlagRow (&table)[N], uint32_t flags) {
    uint32_t result = 0;
    for (const FlagRow& row : table) {
        if ((flags & row.renderBit) != 0) {
            result |= row.vulkanBits;
        }
    }
    return result;
}

} // namespace

uint32_t RenderFormatSize(RenderFormat format) {
    auto index = static_cast<uint32_t>(format);
    return index < RenderFormatCount ? FormatTable[index].size : 0;
}

bool RenderFormatIsBlockCompressed(RenderFormat format) {
    return format >= RenderFormat::BC1_TYPELESS && format <= RenderFormat::BC7_UNORM_SRGB;
}

VkFormat toVk(RenderFormat format) {
    auto index = static_cast<uint32_t>(format);
    return index < RenderFormatCount ? FormatTable[index].vulkan : VK_FORMAT_UNDEFINED;
}

VkImageLayout toVk(RenderTextureLayout layout) { return lookup(LayoutTable, layout, VK_IMAGE_LAYOUT_UNDEFINED); }
VkImageType toVk(RenderTextureDimension dimension) { return lookup(ImageTypeTable, dimension); }
VkImageViewType toVk(RenderTextureViewDimension dimension) { return lookup(ViewTypeTable, dimension); }
VkImageTiling toVk(RenderTextureArrangement arrangement) { return lookup(TilingTable, arrangement); }
VkComponentSwizzle toVk(RenderSwizzle swizzle) { return lookup(SwizzleTable, swizzle, VK_COMPONENT_SWIZZLE_IDENTITY); }
VkFilter toVk(RenderFilter filter) { return lookup(FilterTable, filter); }
VkSamplerMipmapMode toVk(RenderMipmapMode mode) { return lookup(MipmapTable, mode); }
VkSamplerAddressMode toVk(RenderTextureAddressMode mode) { return lookup(AddressTable, mode); }
VkBorderColor toVk(RenderBorderColor color) { return lookup(BorderTable, color); }
VkCompareOp toVk(RenderComparisonFunction function) { return lookup(CompareTable, function); }
VkPrimitiveTopology toVk(RenderPrimitiveTopology topology) { return lookup(TopologyTable, topology); }
VkCullModeFlags toVk(RenderCullMode mode) { return lookup(CullTable, mode); }
VkBlendOp toVk(RenderBlendOperation operation) { return lookup(BlendOpTable, operation); }
VkBlendFactor toVk(RenderBlend blend) { return lookup(BlendTable, blend); }
VkLogicOp toVk(RenderLogicOperation operation) { return lookup(LogicTable, operation); }
VkVertexInputRate toVk(RenderInputSlotClassification classification) { return lookup(InputRateTable, classification); }
VkDescriptorType toVk(RenderDescriptorRangeType type) { return lookup(DescriptorTable, type); }
VkAccelerationStructureTypeKHR toVk(RenderAccelerationStructureType type) { return lookup(StructureTable, type); }
VkShaderStageFlagBits toVk(RenderRaytracingSymbolType type) { return lookup(SymbolStageTable, type, VkShaderStageFlagBits(0)); }

VkIndexType toVkIndexType(RenderFormat format) {
    switch (format) {
    case RenderFormat::R16_UINT: return VK_INDEX_TYPE_UINT16;
    case RenderFormat::R32_UINT: return VK_INDEX_TYPE_UINT32;
    case RenderFormat::R8_UINT: return VK_INDEX_TYPE_UINT8_EXT;
    default: return VK_INDEX_TYPE_NONE_KHR;
    }
}

VkShaderStageFlags toVkShaderStages(uint32_t renderShaderStages) {
    return translateFlags(ShaderStageTable, renderShaderStages);
}

VkBufferUsageFlags toVkBufferUsage(uint32_t renderBufferFlags, RenderHeapType heapType) {
    VkBufferUsageFlags usage = translateFlags(BufferFlagTable, renderBufferFlags);
    constexpr uint32_t storageFormatted = RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED;
    if ((renderBufferFlags & storageFormatted) == storageFormatted) {
        usage |= VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
    }
    return usage | lookup(HeapTransferTable, heapType, VkBufferUsageFlags(0));
}

VkImageUsageFlags toVkImageUsage(uint32_t renderTextureFlags) {
    return translateFlags(TextureFlagTable, renderTextureFlags) | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
           VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
}

VkImageAspectFlags toVkImageAspect(uint32_t renderTextureFlags) {
    return (renderTextureFlags & RenderTextureFlag::DEPTH_TARGET) != 0 ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

} // namespace Prism
