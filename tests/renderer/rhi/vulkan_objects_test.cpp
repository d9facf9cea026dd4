// Shaders, samplers, fences, semaphores and acceleration structures the device
// builds itself, on the machine's driver.
#include "rhi/vulkan_objects.h"
#include "rhi/vulkan_pipelines.h"
#include "rhi/vulkan_resources.h"
#include "vulkan_fixture.h"

namespace {

using namespace Prism;
using zbc::test::VulkanTest;

// An empty compute shader: local size 1 x 1 x 1, entry point "main".
const uint32_t EmptyComputeShader[] = {
    0x07230203, 0x00010500, 0x000d000b, 0x0000000a, 0x00000000, 0x00020011, 0x00000001, 0x0006000b,
    0x00000001, 0x4c534c47, 0x6474732e, 0x3035342e, 0x00000000, 0x0003000e, 0x00000000, 0x00000001,
    0x0005000f, 0x00000005, 0x00000004, 0x6e69616d, 0x00000000, 0x00060010, 0x00000004, 0x00000011,
    0x00000001, 0x00000001, 0x00000001, 0x00040047, 0x00000009, 0x0000000b, 0x00000019, 0x00020013,
    0x00000002, 0x00030021, 0x00000003, 0x00000002, 0x00040015, 0x00000006, 0x00000020, 0x00000000,
    0x00040017, 0x00000007, 0x00000006, 0x00000003, 0x0004002b, 0x00000006, 0x00000008, 0x00000001,
    0x0006002c, 0x00000007, 0x00000009, 0x00000008, 0x00000008, 0x00000008, 0x00050036, 0x00000002,
    0x00000004, 0x00000000, 0x00000003, 0x000200f8, 0x00000005, 0x000100fd, 0x00010038,
};

TEST_F(VulkanTest, ShaderKeepsItsEntryPointAndFormat) {
    auto named = device->createShader(EmptyComputeShader, sizeof(EmptyComputeShader), "main", RenderShaderFormat::SPIRV);
    auto* shader = static_cast<VulkanShader*>(named.get());
    EXPECT_NE(shader->vk, VK_NULL_HANDLE);
    EXPECT_EQ(shader->entryPointName, "main");
    EXPECT_EQ(shader->format, RenderShaderFormat::SPIRV);

    auto unnamed = device->createShader(EmptyComputeShader, sizeof(EmptyComputeShader), nullptr, RenderShaderFormat::SPIRV);
    EXPECT_NE(static_cast<VulkanShader*>(unnamed.get())->vk, VK_NULL_HANDLE);
    EXPECT_EQ(static_cast<VulkanShader*>(unnamed.get())->entryPointName, "");
}

TEST_F(VulkanTest, SamplersOfEveryAddressModeAndBorder) {
    // MIRROR_ONCE (mode 5) is valid because the device switches on the
    // mirror-clamp extension where it is offered; validation checks it.
    for (uint32_t mode = 1; mode <= 5; ++mode) {
        RenderSamplerDesc desc;
        desc.addressU = desc.addressV = desc.addressW = RenderTextureAddressMode(mode);
        desc.borderColor = RenderBorderColor(1 + mode % 3);
        desc.comparisonEnabled = mode % 2 == 0;
        desc.comparisonFunc = RenderComparisonFunction(mode + 3);
        auto sampler = device->createSampler(desc);
        EXPECT_NE(static_cast<VulkanSampler*>(sampler.get())->vk, VK_NULL_HANDLE) << "address mode " << mode;
    }
}

TEST_F(VulkanTest, FenceStartsUnsignalledAndSemaphoreExists) {
    auto fence = device->createCommandFence();
    VkFence vkFence = static_cast<VulkanCommandFence*>(fence.get())->vk;
    ASSERT_NE(vkFence, VK_NULL_HANDLE);
    EXPECT_EQ(vkGetFenceStatus(vulkan->vk, vkFence), VK_NOT_READY);
    auto semaphore = device->createCommandSemaphore();
    EXPECT_NE(static_cast<VulkanCommandSemaphore*>(semaphore.get())->vk, VK_NULL_HANDLE);
}

// Vulkan takes no 8-bit indices in acceleration structures: such a mesh is
// left out with one warning, and the rest is built as if it were not there.
TEST_F(VulkanTest, EightBitIndexedMeshIsLeftOutOfTheBottomLevel) {
    if (!device->getCapabilities()->raytracing) {
        GTEST_SKIP() << "the device offers no ray tracing";
    }
    RenderBufferDesc bufferDesc;
    bufferDesc.size = 9 * 12;
    bufferDesc.heapType = RenderHeapType::DEFAULT;
    bufferDesc.flags = RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT;
    auto vertices = device->createBuffer(bufferDesc);
    auto indices = device->createBuffer(bufferDesc);

    RenderBottomLevelASMesh byteIndexed;
    byteIndexed.indexBuffer.ref = indices.get();
    byteIndexed.indexFormat = RenderFormat::R8_UINT;
    byteIndexed.indexCount = 6;
    byteIndexed.vertexBuffer.ref = vertices.get();
    byteIndexed.vertexFormat = RenderFormat::R32G32B32_FLOAT;
    byteIndexed.vertexCount = 9;
    byteIndexed.vertexStride = 12;
    RenderBottomLevelASMesh plain = byteIndexed;
    plain.indexBuffer.ref = nullptr;
    RenderBottomLevelASMesh shortIndexed = byteIndexed;
    shortIndexed.indexFormat = RenderFormat::R16_UINT;
    const RenderBottomLevelASMesh meshes[] = {byteIndexed, plain, shortIndexed};

    RenderBottomLevelASBuildInfo buildInfo;
    ::testing::internal::CaptureStderr();
    device->fillBottomLevelASBuildInfo(buildInfo, meshes, 3, false, true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[WARN] Bottom-level mesh 0 has 8-bit indices, which acceleration structures do not take; it is left out.\n");
    EXPECT_EQ(buildInfo.meshCount, 2u);
    EXPECT_EQ(buildInfo.primitiveCount, 3u + 2u);
    EXPECT_EQ(buildInfo.meshPrimitiveCounts, (std::vector<uint32_t>{3, 2}));
    ASSERT_EQ(buildInfo.buildData.size(), 2 * sizeof(VkAccelerationStructureGeometryKHR));
    const auto* geometries = reinterpret_cast<const VkAccelerationStructureGeometryKHR*>(buildInfo.buildData.data());
    EXPECT_EQ(geometries[0].geometry.triangles.indexType, VK_INDEX_TYPE_NONE_KHR);
    EXPECT_EQ(geometries[1].geometry.triangles.indexType, VK_INDEX_TYPE_UINT16);
    EXPECT_GT(buildInfo.accelerationStructureSize, 0u);

    // A lone 8-bit mesh leaves nothing to build.
    ::testing::internal::CaptureStderr();
    device->fillBottomLevelASBuildInfo(buildInfo, meshes, 1, false, true);
    EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(buildInfo.meshCount, 0u);
    EXPECT_EQ(buildInfo.primitiveCount, 0u);
    EXPECT_TRUE(buildInfo.buildData.empty());
    EXPECT_EQ(buildInfo.accelerationStructureSize, 0u);
}

TEST_F(VulkanTest, AccelerationStructuresWhereTheDeviceOffersRayTracing) {
    if (!device->getCapabilities()->raytracing) {
        GTEST_SKIP() << "the device offers no ray tracing";
    }
    RenderBufferDesc vertexDesc;
    vertexDesc.size = 9 * 12;
    vertexDesc.heapType = RenderHeapType::DEFAULT;
    vertexDesc.flags = RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT;
    auto vertices = device->createBuffer(vertexDesc);

    RenderBottomLevelASMesh mesh;
    mesh.vertexBuffer.ref = vertices.get();
    mesh.vertexFormat = RenderFormat::R32G32B32_FLOAT;
    mesh.vertexCount = 9;
    mesh.vertexStride = 12;
    mesh.isOpaque = true;
    RenderBottomLevelASBuildInfo buildInfo;
    device->fillBottomLevelASBuildInfo(buildInfo, &mesh, 1, false, true);
    EXPECT_EQ(buildInfo.meshCount, 1u);
    EXPECT_EQ(buildInfo.primitiveCount, 3u);
    EXPECT_TRUE(buildInfo.preferFastTrace);
    EXPECT_GT(buildInfo.accelerationStructureSize, 0u);
    EXPECT_EQ(buildInfo.accelerationStructureSize % 256, 0u);
    EXPECT_EQ(buildInfo.scratchSize % 256, 0u);
    const auto* geometry = reinterpret_cast<const VkAccelerationStructureGeometryKHR*>(buildInfo.buildData.data());
    EXPECT_EQ(geometry->geometry.triangles.maxVertex, 8u);
    EXPECT_EQ(geometry->geometry.triangles.indexType, VK_INDEX_TYPE_NONE_KHR);
    EXPECT_EQ(geometry->flags, VkGeometryFlagsKHR(VK_GEOMETRY_OPAQUE_BIT_KHR | VK_GEOMETRY_NO_DUPLICATE_ANY_HIT_INVOCATION_BIT_KHR));

    RenderBufferDesc storageDesc;
    storageDesc.size = buildInfo.accelerationStructureSize;
    storageDesc.heapType = RenderHeapType::DEFAULT;
    storageDesc.flags = RenderBufferFlag::ACCELERATION_STRUCTURE;
    auto storage = device->createBuffer(storageDesc);
    RenderAccelerationStructureDesc structureDesc;
    structureDesc.type = RenderAccelerationStructureType::BOTTOM_LEVEL;
    structureDesc.buffer.ref = storage.get();
    structureDesc.size = buildInfo.accelerationStructureSize;
    auto structure = device->createAccelerationStructure(structureDesc);
    auto* vulkanStructure = static_cast<VulkanAccelerationStructure*>(structure.get());
    EXPECT_NE(vulkanStructure->vk, VK_NULL_HANDLE);
    EXPECT_EQ(vulkanStructure->type, RenderAccelerationStructureType::BOTTOM_LEVEL);

    RenderTopLevelASInstance instance;
    instance.bottomLevelAS = structure.get();
    instance.instanceID = 0x1234567;
    instance.instanceMask = 0xFF;
    instance.flags = 1;
    instance.transform[0][0] = instance.transform[1][1] = instance.transform[2][2] = 1.0f;
    RenderTopLevelASBuildInfo topInfo;
    {
        // The instance must carry the address Vulkan gives the structure, which
        // need not be its buffer's: a stand-in address shows where it came from.
        static VkAccelerationStructureKHR askedFor = VK_NULL_HANDLE;
        PFN_vkGetAccelerationStructureDeviceAddressKHR real = vkGetAccelerationStructureDeviceAddressKHR;
        vkGetAccelerationStructureDeviceAddressKHR = [](VkDevice, const VkAccelerationStructureDeviceAddressInfoKHR* info) {
            askedFor = info->accelerationStructure;
            return VkDeviceAddress(0x5A5A0000);
        };
        device->fillTopLevelASBuildInfo(topInfo, &instance, 1, true, false);
        vkGetAccelerationStructureDeviceAddressKHR = real;
        EXPECT_EQ(askedFor, vulkanStructure->vk);
    }
    ASSERT_EQ(topInfo.instancesBufferData.size(), 64u);
    const auto* record = reinterpret_cast<const VkAccelerationStructureInstanceKHR*>(topInfo.instancesBufferData.data());
    EXPECT_EQ(record->instanceCustomIndex, 0x234567u);
    EXPECT_EQ(record->mask, 0xFFu);
    EXPECT_EQ(record->flags, 1u);
    EXPECT_EQ(record->accelerationStructureReference, 0x5A5A0000u);
    EXPECT_EQ(topInfo.instanceCount, 1u);
    EXPECT_GT(topInfo.accelerationStructureSize, 0u);
    EXPECT_EQ(topInfo.accelerationStructureSize % 256, 0u);
}

TEST_F(VulkanTest, ShaderBindingTableBuffersKeepTheGroupBaseAlignment) {
    if (!device->getCapabilities()->raytracing) {
        GTEST_SKIP() << "the device offers no ray tracing";
    }
    uint32_t alignment = vulkan->rtPipelineProperties.shaderGroupBaseAlignment;
    ASSERT_GT(alignment, 0u);
    RenderBufferDesc filler;
    filler.size = 4;
    filler.heapType = RenderHeapType::UPLOAD;
    auto first = device->createBuffer(filler);
    RenderBufferDesc tableDesc;
    tableDesc.size = 256;
    tableDesc.heapType = RenderHeapType::UPLOAD;
    tableDesc.flags = RenderBufferFlag::SHADER_BINDING_TABLE;
    auto table = device->createBuffer(tableDesc);
    EXPECT_EQ(static_cast<VulkanBuffer*>(table.get())->allocationInfo.offset % alignment, 0u);
}

// A device without ray tracing never loaded those entry points: the helpers
// report and give nothing instead of calling them.
TEST_F(VulkanTest, WithoutRayTracingTheHelpersReportAndGiveNothing) {
    vulkan->capabilities.raytracing = false;
    RenderAccelerationStructureDesc desc;
    desc.type = RenderAccelerationStructureType::TOP_LEVEL;
    desc.size = 256;
    RenderBottomLevelASMesh mesh;
    mesh.vertexCount = 3;
    RenderBottomLevelASBuildInfo bottom;
    bottom.meshCount = 7;
    RenderTopLevelASBuildInfo top;
    top.instanceCount = 7;
    RenderShaderBindingTableInfo table;
    VulkanRaytracingPipeline pipeline(vulkan);

    testing::internal::CaptureStderr();
    auto structure = device->createAccelerationStructure(desc);
    device->fillBottomLevelASBuildInfo(bottom, &mesh, 1, false, false);
    device->fillTopLevelASBuildInfo(top, nullptr, 0, false, false);
    device->fillShaderBindingTableInfo(table, RenderShaderBindingGroups{}, &pipeline);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vkCreateAccelerationStructureKHR failed with error code 0xFFFFFFF9.\n"
              "vkGetAccelerationStructureBuildSizesKHR failed with error code 0xFFFFFFF9.\n"
              "vkGetAccelerationStructureBuildSizesKHR failed with error code 0xFFFFFFF9.\n"
              "vkGetRayTracingShaderGroupHandlesKHR failed with error code 0xFFFFFFF9.\n");
    EXPECT_EQ(static_cast<VulkanAccelerationStructure*>(structure.get())->vk, VK_NULL_HANDLE);
    EXPECT_EQ(bottom.meshCount, 0u);
    EXPECT_EQ(top.instanceCount, 0u);
    EXPECT_TRUE(table.tableBufferData.empty());
}

TEST_F(VulkanTest, PipelinesWithoutProgramsAnswerZero) {
    VulkanPipeline compute(vulkan, RenderPipelineType::COMPUTE);
    EXPECT_EQ(compute.getProgram("anything"), 0u);
    VulkanRaytracingPipeline raytracing(vulkan);
    raytracing.programs["hitGroup"] = 2;
    EXPECT_EQ(raytracing.getProgram("hitGroup"), 2u);
}

} // namespace
