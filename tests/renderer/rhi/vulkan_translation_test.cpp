// The translation tables from the render interface to Vulkan.
#include <gtest/gtest.h>

#include <bit>

#include "rhi/vulkan_translation.h"

namespace {

using namespace Prism;

struct FormatRow {
    RenderFormat format;
    VkFormat vulkan;
    uint32_t size;
};

// Two integer channels of 32 bits translate to their own Vulkan formats.
const FormatRow FormatRows[] = {
    {RenderFormat::UNKNOWN, VK_FORMAT_UNDEFINED, 0},
    {RenderFormat::R32G32B32A32_TYPELESS, VK_FORMAT_R32G32B32A32_SFLOAT, 16},
    {RenderFormat::R32G32B32A32_FLOAT, VK_FORMAT_R32G32B32A32_SFLOAT, 16},
    {RenderFormat::R32G32B32A32_UINT, VK_FORMAT_R32G32B32A32_UINT, 16},
    {RenderFormat::R32G32B32A32_SINT, VK_FORMAT_R32G32B32A32_SINT, 16},
    {RenderFormat::R32G32B32_TYPELESS, VK_FORMAT_R32G32B32_SFLOAT, 12},
    {RenderFormat::R32G32B32_FLOAT, VK_FORMAT_R32G32B32_SFLOAT, 12},
    {RenderFormat::R32G32B32_UINT, VK_FORMAT_R32G32B32_UINT, 12},
    {RenderFormat::R32G32B32_SINT, VK_FORMAT_R32G32B32_SINT, 12},
    {RenderFormat::R16G16B16A16_TYPELESS, VK_FORMAT_R16G16B16A16_SFLOAT, 8},
    {RenderFormat::R16G16B16A16_FLOAT, VK_FORMAT_R16G16B16A16_SFLOAT, 8},
    {RenderFormat::R16G16B16A16_UNORM, VK_FORMAT_R16G16B16A16_UNORM, 8},
    {RenderFormat::R16G16B16A16_UINT, VK_FORMAT_R16G16B16A16_UINT, 8},
    {RenderFormat::R16G16B16A16_SNORM, VK_FORMAT_R16G16B16A16_SNORM, 8},
    {RenderFormat::R16G16B16A16_SINT, VK_FORMAT_R16G16B16A16_SINT, 8},
    {RenderFormat::R32G32_TYPELESS, VK_FORMAT_R32G32_SFLOAT, 8},
    {RenderFormat::R32G32_FLOAT, VK_FORMAT_R32G32_SFLOAT, 8},
    {RenderFormat::R32G32_UINT, VK_FORMAT_R32G32_UINT, 8},
    {RenderFormat::R32G32_SINT, VK_FORMAT_R32G32_SINT, 8},
    {RenderFormat::R8G8B8A8_TYPELESS, VK_FORMAT_R8G8B8A8_UNORM, 4},
    {RenderFormat::R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, 4},
    {RenderFormat::R8G8B8A8_UINT, VK_FORMAT_R8G8B8A8_UINT, 4},
    {RenderFormat::R8G8B8A8_SNORM, VK_FORMAT_R8G8B8A8_SNORM, 4},
    {RenderFormat::R8G8B8A8_SINT, VK_FORMAT_R8G8B8A8_SINT, 4},
    {RenderFormat::B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM, 4},
    {RenderFormat::R16G16_TYPELESS, VK_FORMAT_R16G16_SFLOAT, 4},
    {RenderFormat::R16G16_FLOAT, VK_FORMAT_R16G16_SFLOAT, 4},
    {RenderFormat::R16G16_UNORM, VK_FORMAT_R16G16_UNORM, 4},
    {RenderFormat::R16G16_UINT, VK_FORMAT_R16G16_UINT, 4},
    {RenderFormat::R16G16_SNORM, VK_FORMAT_R16G16_SNORM, 4},
    {RenderFormat::R16G16_SINT, VK_FORMAT_R16G16_SINT, 4},
    {RenderFormat::R32_TYPELESS, VK_FORMAT_R32_SFLOAT, 4},
    {RenderFormat::D32_FLOAT, VK_FORMAT_D32_SFLOAT, 4},
    {RenderFormat::R32_FLOAT, VK_FORMAT_R32_SFLOAT, 4},
    {RenderFormat::R32_UINT, VK_FORMAT_R32_UINT, 4},
    {RenderFormat::R32_SINT, VK_FORMAT_R32_SINT, 4},
    {RenderFormat::R8G8_TYPELESS, VK_FORMAT_R8G8_UNORM, 2},
    {RenderFormat::R8G8_UNORM, VK_FORMAT_R8G8_UNORM, 2},
    {RenderFormat::R8G8_UINT, VK_FORMAT_R8G8_UINT, 2},
    {RenderFormat::R8G8_SNORM, VK_FORMAT_R8G8_SNORM, 2},
    {RenderFormat::R8G8_SINT, VK_FORMAT_R8G8_SINT, 2},
    {RenderFormat::R16_TYPELESS, VK_FORMAT_R16_SFLOAT, 2},
    {RenderFormat::R16_FLOAT, VK_FORMAT_R16_SFLOAT, 2},
    {RenderFormat::D16_UNORM, VK_FORMAT_D16_UNORM, 2},
    {RenderFormat::R16_UNORM, VK_FORMAT_R16_UNORM, 2},
    {RenderFormat::R16_UINT, VK_FORMAT_R16_UINT, 2},
    {RenderFormat::R16_SNORM, VK_FORMAT_R16_SNORM, 2},
    {RenderFormat::R16_SINT, VK_FORMAT_R16_SINT, 2},
    {RenderFormat::R8_TYPELESS, VK_FORMAT_R8_UNORM, 1},
    {RenderFormat::R8_UNORM, VK_FORMAT_R8_UNORM, 1},
    {RenderFormat::R8_UINT, VK_FORMAT_R8_UINT, 1},
    {RenderFormat::R8_SNORM, VK_FORMAT_R8_SNORM, 1},
    {RenderFormat::R8_SINT, VK_FORMAT_R8_SINT, 1},
    {RenderFormat::BC1_TYPELESS, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, 8},
    {RenderFormat::BC1_UNORM, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, 8},
    {RenderFormat::BC1_UNORM_SRGB, VK_FORMAT_BC1_RGBA_SRGB_BLOCK, 8},
    {RenderFormat::BC2_TYPELESS, VK_FORMAT_BC2_UNORM_BLOCK, 16},
    {RenderFormat::BC2_UNORM, VK_FORMAT_BC2_UNORM_BLOCK, 16},
    {RenderFormat::BC2_UNORM_SRGB, VK_FORMAT_BC2_SRGB_BLOCK, 16},
    {RenderFormat::BC3_TYPELESS, VK_FORMAT_BC3_UNORM_BLOCK, 16},
    {RenderFormat::BC3_UNORM, VK_FORMAT_BC3_UNORM_BLOCK, 16},
    {RenderFormat::BC3_UNORM_SRGB, VK_FORMAT_BC3_SRGB_BLOCK, 16},
    {RenderFormat::BC4_TYPELESS, VK_FORMAT_BC4_UNORM_BLOCK, 8},
    {RenderFormat::BC4_UNORM, VK_FORMAT_BC4_UNORM_BLOCK, 8},
    {RenderFormat::BC4_SNORM, VK_FORMAT_BC4_SNORM_BLOCK, 8},
    {RenderFormat::BC5_TYPELESS, VK_FORMAT_BC5_UNORM_BLOCK, 16},
    {RenderFormat::BC5_UNORM, VK_FORMAT_BC5_UNORM_BLOCK, 16},
    {RenderFormat::BC5_SNORM, VK_FORMAT_BC5_SNORM_BLOCK, 16},
    {RenderFormat::BC6H_TYPELESS, VK_FORMAT_BC6H_UFLOAT_BLOCK, 16},
    {RenderFormat::BC6H_UF16, VK_FORMAT_BC6H_UFLOAT_BLOCK, 16},
    {RenderFormat::BC6H_SF16, VK_FORMAT_BC6H_SFLOAT_BLOCK, 16},
    {RenderFormat::BC7_TYPELESS, VK_FORMAT_BC7_UNORM_BLOCK, 16},
    {RenderFormat::BC7_UNORM, VK_FORMAT_BC7_UNORM_BLOCK, 16},
    {RenderFormat::BC7_UNORM_SRGB, VK_FORMAT_BC7_SRGB_BLOCK, 16},
};
static_assert(std::size(FormatRows) == RenderFormatCount);

class FormatTranslation : public ::testing::TestWithParam<FormatRow> {};

TEST_P(FormatTranslation, GivesTheVulkanFormatAndSize) {
    EXPECT_EQ(toVk(GetParam().format), GetParam().vulkan);
    EXPECT_EQ(RenderFormatSize(GetParam().format), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, FormatTranslation, ::testing::ValuesIn(FormatRows),
                         [](const auto& info) { return std::to_string(uint32_t(info.param.format)); });

TEST(FormatTranslation, ValuesPastTheEnumerationAreUndefinedAndSizeless) {
    EXPECT_EQ(toVk(RenderFormat(74)), VK_FORMAT_UNDEFINED);
    EXPECT_EQ(RenderFormatSize(RenderFormat(74)), 0u);
    EXPECT_EQ(toVk(RenderFormat(0xFFFFFFFF)), VK_FORMAT_UNDEFINED);
}

TEST(FormatTranslation, OnlyBlockFormatsAreBlockCompressed) {
    EXPECT_FALSE(RenderFormatIsBlockCompressed(RenderFormat::R8_SINT));
    EXPECT_TRUE(RenderFormatIsBlockCompressed(RenderFormat::BC1_TYPELESS));
    EXPECT_TRUE(RenderFormatIsBlockCompressed(RenderFormat::BC7_UNORM_SRGB));
    EXPECT_FALSE(RenderFormatIsBlockCompressed(RenderFormat(74)));
}

TEST(IndexFormat, ThreeUnsignedFormatsServeAsIndices) {
    EXPECT_EQ(toVkIndexType(RenderFormat::R16_UINT), VK_INDEX_TYPE_UINT16);
    EXPECT_EQ(toVkIndexType(RenderFormat::R32_UINT), VK_INDEX_TYPE_UINT32);
    EXPECT_EQ(toVkIndexType(RenderFormat::R8_UINT), VK_INDEX_TYPE_UINT8_EXT);
    EXPECT_EQ(toVkIndexType(RenderFormat::R32_FLOAT), VK_INDEX_TYPE_NONE_KHR);
}

// An enumeration's table: its Vulkan values from 0 up, then one value past the end.
template <typename Render, typename Vulkan>
void expectTable(const std::vector<Vulkan>& expected, Vulkan pastTheEnd) {
    for (size_t value = 0; value < expected.size(); ++value) {
        EXPECT_EQ(toVk(Render(value)), expected[value]) << "value " << value;
    }
    EXPECT_EQ(toVk(Render(expected.size())), pastTheEnd) << "value " << expected.size();
}

template <typename Vulkan>
constexpr Vulkan Invalid = Vulkan(VulkanInvalidValue);

TEST(EnumerationTranslation, TextureLayouts) {
    expectTable<RenderTextureLayout, VkImageLayout>(
        {VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
         VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
         VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
         VK_IMAGE_LAYOUT_PRESENT_SRC_KHR},
        VK_IMAGE_LAYOUT_UNDEFINED);
}

TEST(EnumerationTranslation, TextureShapes) {
    expectTable<RenderTextureDimension, VkImageType>(
        {Invalid<VkImageType>, VK_IMAGE_TYPE_1D, VK_IMAGE_TYPE_2D, VK_IMAGE_TYPE_3D}, Invalid<VkImageType>);
    expectTable<RenderTextureViewDimension, VkImageViewType>(
        {Invalid<VkImageViewType>, VK_IMAGE_VIEW_TYPE_1D, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_VIEW_TYPE_3D}, Invalid<VkImageViewType>);
    expectTable<RenderTextureArrangement, VkImageTiling>({VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_TILING_LINEAR}, Invalid<VkImageTiling>);
}

TEST(EnumerationTranslation, SwizzlesAboveAlphaAreIdentity) {
    expectTable<RenderSwizzle, VkComponentSwizzle>(
        {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ONE, VK_COMPONENT_SWIZZLE_R,
         VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_B, VK_COMPONENT_SWIZZLE_A},
        VK_COMPONENT_SWIZZLE_IDENTITY);
    EXPECT_EQ(toVk(RenderSwizzle(255)), VK_COMPONENT_SWIZZLE_IDENTITY);
}

TEST(EnumerationTranslation, SamplerValues) {
    expectTable<RenderFilter, VkFilter>({Invalid<VkFilter>, VK_FILTER_NEAREST, VK_FILTER_LINEAR}, Invalid<VkFilter>);
    expectTable<RenderMipmapMode, VkSamplerMipmapMode>(
        {Invalid<VkSamplerMipmapMode>, VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_SAMPLER_MIPMAP_MODE_LINEAR}, Invalid<VkSamplerMipmapMode>);
    expectTable<RenderTextureAddressMode, VkSamplerAddressMode>(
        {Invalid<VkSamplerAddressMode>, VK_SAMPLER_ADDRESS_MODE_REPEAT, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT,
         VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER, VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE},
        Invalid<VkSamplerAddressMode>);
    expectTable<RenderBorderColor, VkBorderColor>(
        {Invalid<VkBorderColor>, VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK, VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK,
         VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE},
        Invalid<VkBorderColor>);
    expectTable<RenderComparisonFunction, VkCompareOp>(
        {Invalid<VkCompareOp>, VK_COMPARE_OP_NEVER, VK_COMPARE_OP_LESS, VK_COMPARE_OP_EQUAL, VK_COMPARE_OP_LESS_OR_EQUAL,
         VK_COMPARE_OP_GREATER, VK_COMPARE_OP_NOT_EQUAL, VK_COMPARE_OP_GREATER_OR_EQUAL, VK_COMPARE_OP_ALWAYS},
        Invalid<VkCompareOp>);
}

TEST(EnumerationTranslation, PipelineValues) {
    expectTable<RenderPrimitiveTopology, VkPrimitiveTopology>(
        {Invalid<VkPrimitiveTopology>, VK_PRIMITIVE_TOPOLOGY_POINT_LIST, VK_PRIMITIVE_TOPOLOGY_LINE_LIST,
         VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN},
        Invalid<VkPrimitiveTopology>);
    expectTable<RenderCullMode, VkCullModeFlags>(
        {VulkanInvalidValue, VK_CULL_MODE_NONE, VK_CULL_MODE_FRONT_BIT, VK_CULL_MODE_BACK_BIT}, VulkanInvalidValue);
    expectTable<RenderBlendOperation, VkBlendOp>(
        {Invalid<VkBlendOp>, VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT, VK_BLEND_OP_REVERSE_SUBTRACT, VK_BLEND_OP_MIN, VK_BLEND_OP_MAX},
        Invalid<VkBlendOp>);
    expectTable<RenderInputSlotClassification, VkVertexInputRate>(
        {Invalid<VkVertexInputRate>, VK_VERTEX_INPUT_RATE_VERTEX, VK_VERTEX_INPUT_RATE_INSTANCE}, Invalid<VkVertexInputRate>);
}

TEST(EnumerationTranslation, BlendFactorsOutsideOneToSeventeenAreInvalid) {
    expectTable<RenderBlend, VkBlendFactor>(
        {Invalid<VkBlendFactor>, VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_SRC_COLOR,
         VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR, VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
         VK_BLEND_FACTOR_DST_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA, VK_BLEND_FACTOR_DST_COLOR,
         VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR, VK_BLEND_FACTOR_SRC_ALPHA_SATURATE, VK_BLEND_FACTOR_CONSTANT_COLOR,
         VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR, VK_BLEND_FACTOR_SRC1_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR,
         VK_BLEND_FACTOR_SRC1_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA},
        Invalid<VkBlendFactor>);
}

TEST(EnumerationTranslation, LogicOperations) {
    expectTable<RenderLogicOperation, VkLogicOp>(
        {Invalid<VkLogicOp>, VK_LOGIC_OP_CLEAR, VK_LOGIC_OP_SET, VK_LOGIC_OP_COPY, VK_LOGIC_OP_COPY_INVERTED,
         VK_LOGIC_OP_NO_OP, VK_LOGIC_OP_INVERT, VK_LOGIC_OP_AND, VK_LOGIC_OP_NAND, VK_LOGIC_OP_OR, VK_LOGIC_OP_NOR,
         VK_LOGIC_OP_XOR, VK_LOGIC_OP_EQUIVALENT, VK_LOGIC_OP_AND_REVERSE, VK_LOGIC_OP_AND_INVERTED,
         VK_LOGIC_OP_OR_REVERSE, VK_LOGIC_OP_OR_INVERTED},
        Invalid<VkLogicOp>);
}

TEST(EnumerationTranslation, DescriptorTypesOfSevenToTenAreStorageBuffers) {
    expectTable<RenderDescriptorRangeType, VkDescriptorType>(
        {Invalid<VkDescriptorType>, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER,
         VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE,
         VK_DESCRIPTOR_TYPE_SAMPLER, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
         VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR},
        Invalid<VkDescriptorType>);
}

TEST(EnumerationTranslation, RayTracingValues) {
    expectTable<RenderAccelerationStructureType, VkAccelerationStructureTypeKHR>(
        {Invalid<VkAccelerationStructureTypeKHR>, VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR,
         VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR},
        Invalid<VkAccelerationStructureTypeKHR>);
    expectTable<RenderRaytracingSymbolType, VkShaderStageFlagBits>(
        {VkShaderStageFlagBits(0), VK_SHADER_STAGE_RAYGEN_BIT_KHR, VK_SHADER_STAGE_MISS_BIT_KHR,
         VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR, VK_SHADER_STAGE_ANY_HIT_BIT_KHR, VK_SHADER_STAGE_INTERSECTION_BIT_KHR,
         VK_SHADER_STAGE_CALLABLE_BIT_KHR},
        VkShaderStageFlagBits(0));
}

struct FlagRow {
    uint32_t render;
    uint32_t vulkan;
};

constexpr uint32_t EveryShaderStage[] = {
    RenderShaderStage::VERTEX, RenderShaderStage::GEOMETRY, RenderShaderStage::PIXEL,
    RenderShaderStage::COMPUTE, RenderShaderStage::RAYGEN, RenderShaderStage::ANY_HIT,
    RenderShaderStage::CLOSEST_HIT, RenderShaderStage::MISS, RenderShaderStage::CALLABLE,
};

// Two stages sharing a Vulkan bit, or a set of stages losing one, would bind
// resources to the wrong shaders without any validation report.
TEST(FlagTranslation, EachShaderStageIsOneVulkanStageOfItsOwn) {
    VkShaderStageFlags seen = 0;
    uint32_t all = 0;
    for (uint32_t stage : EveryShaderStage) {
        VkShaderStageFlags vulkan = toVkShaderStages(stage);
        EXPECT_EQ(std::popcount(vulkan), 1) << std::hex << stage;
        EXPECT_EQ(seen & vulkan, 0u) << std::hex << stage;
        seen |= vulkan;
        all |= stage;
    }
    EXPECT_EQ(toVkShaderStages(all), seen);
}

TEST(FlagTranslation, ShaderStages) {
    const FlagRow rows[] = {
        {RenderShaderStage::VERTEX, VK_SHADER_STAGE_VERTEX_BIT},
        {RenderShaderStage::PIXEL, VK_SHADER_STAGE_FRAGMENT_BIT},
        // The ray stages are not in Vulkan's order: any-hit comes before closest-hit here.
        {RenderShaderStage::ANY_HIT, VK_SHADER_STAGE_ANY_HIT_BIT_KHR},
        {RenderShaderStage::CLOSEST_HIT, VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR},
        {RenderShaderStage::CALLABLE, VK_SHADER_STAGE_CALLABLE_BIT_KHR},
        {RenderShaderStage::VERTEX | RenderShaderStage::PIXEL, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT},
        // Unknown bits (0x100 lies between MISS and CALLABLE) are dropped, alone or beside known ones.
        {0x100, 0},
        {0x100 | RenderShaderStage::COMPUTE, VK_SHADER_STAGE_COMPUTE_BIT},
        {0xFFFFFC00, 0},
    };
    for (const FlagRow& row : rows) {
        EXPECT_EQ(toVkShaderStages(row.render), row.vulkan) << std::hex << row.render;
    }
}

struct BufferUsageRow {
    uint32_t flags;
    RenderHeapType heap;
    VkBufferUsageFlags usage;
};

constexpr VkBufferUsageFlags Address = VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
constexpr VkBufferUsageFlags Src = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
constexpr VkBufferUsageFlags Dst = VK_BUFFER_USAGE_TRANSFER_DST_BIT;

TEST(FlagTranslation, BufferUsageByFlagAndHeap) {
    const BufferUsageRow rows[] = {
        {RenderBufferFlag::VERTEX, RenderHeapType::UNKNOWN, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT},
        {RenderBufferFlag::CONSTANT, RenderHeapType::UNKNOWN, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT},
        {RenderBufferFlag::FORMATTED, RenderHeapType::UNKNOWN, VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT},
        // Whatever the ray-tracing structures read or write is reached by device address.
        {RenderBufferFlag::ACCELERATION_STRUCTURE, RenderHeapType::UNKNOWN, VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR | Address},
        {RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT, RenderHeapType::UNKNOWN,
         VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR | Address},
        {RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH, RenderHeapType::UNKNOWN, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | Address},
        {RenderBufferFlag::SHADER_BINDING_TABLE, RenderHeapType::UNKNOWN, VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR | Address},
        {RenderBufferFlag::VERTEX | RenderBufferFlag::INDEX, RenderHeapType::UNKNOWN,
         VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT},
        {RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED, RenderHeapType::DEFAULT,
         VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT | Src | Dst},
        {RenderBufferFlag::FORMATTED, RenderHeapType::DEFAULT, VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | Src | Dst},
        {RenderBufferFlag::CONSTANT, RenderHeapType::UPLOAD, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | Src},
        {0, RenderHeapType::READBACK, Dst},
        {0, RenderHeapType(4), 0},
        // Unknown bits (0x200 is the first past SHADER_BINDING_TABLE) are dropped.
        {0x200, RenderHeapType::UNKNOWN, 0},
        {0x200 | RenderBufferFlag::INDEX, RenderHeapType::UNKNOWN, VK_BUFFER_USAGE_INDEX_BUFFER_BIT},
    };
    for (const BufferUsageRow& row : rows) {
        EXPECT_EQ(toVkBufferUsage(row.flags, row.heap), row.usage) << std::hex << row.flags << " heap " << uint32_t(row.heap);
    }
}

TEST(FlagTranslation, EveryTextureCanBeCopiedAndSampled) {
    constexpr VkImageUsageFlags always = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    EXPECT_EQ(toVkImageUsage(0), always);
    EXPECT_EQ(toVkImageUsage(RenderTextureFlag::RENDER_TARGET), always | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    EXPECT_EQ(toVkImageUsage(RenderTextureFlag::DEPTH_TARGET), always | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    EXPECT_EQ(toVkImageUsage(RenderTextureFlag::STORAGE), always | VK_IMAGE_USAGE_STORAGE_BIT);
}

TEST(FlagTranslation, DepthTargetsUseTheDepthAspect) {
    EXPECT_EQ(toVkImageAspect(RenderTextureFlag::DEPTH_TARGET), VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT));
    EXPECT_EQ(toVkImageAspect(RenderTextureFlag::RENDER_TARGET), VkImageAspectFlags(VK_IMAGE_ASPECT_COLOR_BIT));
    EXPECT_EQ(toVkImageAspect(0), VkImageAspectFlags(VK_IMAGE_ASPECT_COLOR_BIT));
}

} // namespace
