// Ray tracing pipelines: shader groups and program names, and a launch through
// the shader binding table.
#include "command_spy.h"
#include "vulkan_fixture.h"
#include "zbc_rhi_test_shaders_shaders.h"

namespace {

using namespace Prism;
using zbc::test::CommandSpy;
using zbc::test::VulkanCommandTest;

class VulkanRaytracingTest : public VulkanCommandTest {
protected:
    void SetUp() override {
        VulkanCommandTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        rayGenShader = shader(zbc::rhi_shaders::launch_ids_rgen);
        missShader = shader(zbc::rhi_shaders::nothing_rmiss);
        closestHitShader = shader(zbc::rhi_shaders::nothing_rchit);
        setDesc.descriptorRanges = &range;
        setDesc.descriptorRangesCount = 1;
        layout = createPipelineLayout(nullptr, &setDesc);
    }

    void TearDown() override {
        layout.reset();
        closestHitShader.reset();
        missShader.reset();
        rayGenShader.reset();
        VulkanCommandTest::TearDown();
    }

    // One library per shader module: raygen, miss and closest hit, and one hit group.
    std::unique_ptr<RenderPipeline> createPipeline() {
        return createPipeline(rayGenShader.get(), closestHitShader.get(), layout.get());
    }

    std::unique_ptr<RenderPipeline> createPipeline(const RenderShader* rayGenModule, const RenderShader* closestHitModule,
                                                   const RenderPipelineLayout* pipelineLayout) {
        const RenderRaytracingPipelineLibrarySymbol rayGen{"main", RenderRaytracingSymbolType::RAYGEN, "RayGen"};
        const RenderRaytracingPipelineLibrarySymbol miss{"main", RenderRaytracingSymbolType::MISS, "Miss"};
        const RenderRaytracingPipelineLibrarySymbol closestHit{"main", RenderRaytracingSymbolType::CLOSEST_HIT, "ClosestHit"};
        const RenderRaytracingPipelineLibrary libraries[] = {
            {rayGenModule, &rayGen, 1}, {missShader.get(), &miss, 1}, {closestHitModule, &closestHit, 1}};
        const RenderRaytracingPipelineHitGroup hitGroup{"HitGroup", "ClosestHit", nullptr, nullptr};
        RenderRaytracingPipelineDesc desc;
        desc.libraries = libraries;
        desc.librariesCount = 3;
        desc.hitGroups = &hitGroup;
        desc.hitGroupsCount = 1;
        desc.pipelineLayout = pipelineLayout;
        desc.maxRecursionDepth = 1;
        return device->createRaytracingPipeline(desc, nullptr);
    }

    const RenderDescriptorRange range{RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 1, 0};
    RenderDescriptorSetDesc setDesc;
    std::unique_ptr<RenderShader> rayGenShader;
    std::unique_ptr<RenderShader> missShader;
    std::unique_ptr<RenderShader> closestHitShader;
    std::unique_ptr<RenderPipelineLayout> layout;
};

TEST_F(VulkanRaytracingTest, GeneralGroupsComeFirstThenHitGroups) {
    if (!device->getCapabilities()->raytracing) {
        GTEST_SKIP() << "the device has no ray tracing";
    }
    auto pipeline = createPipeline();
    const auto& vulkanPipeline = *static_cast<VulkanRaytracingPipeline*>(pipeline.get());
    ASSERT_NE(vulkanPipeline.vk, VK_NULL_HANDLE);
    EXPECT_EQ(vulkanPipeline.groupCount, 3u);
    EXPECT_EQ(vulkanPipeline.descriptorSetCount, 1u);
    EXPECT_EQ(pipeline->getProgram("RayGen"), 0u);
    EXPECT_EQ(pipeline->getProgram("Miss"), 1u);
    EXPECT_EQ(pipeline->getProgram("HitGroup"), 2u);
}

TEST_F(VulkanRaytracingTest, TraceRaysLaunchesTheRayGenerationProgramOfTheTable) {
    if (!device->getCapabilities()->raytracing) {
        GTEST_SKIP() << "the device has no ray tracing";
    }
    auto pipeline = createPipeline();
    RenderShaderBindingGroups groups;
    groups.rayGen = {pipeline->getProgram("RayGen")};
    groups.miss = {pipeline->getProgram("Miss")};
    groups.hitGroup = {pipeline->getProgram("HitGroup")};
    RenderShaderBindingTableInfo table;
    device->fillShaderBindingTableInfo(table, groups, pipeline.get());
    ASSERT_FALSE(table.tableBufferData.empty());
    auto tableBuffer = uploadBuffer(table.tableBufferData, RenderBufferFlag::SHADER_BINDING_TABLE);

    constexpr uint32_t width = 4;
    constexpr uint32_t height = 2;
    auto output = createBuffer(width * height * 4, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE);
    auto readback = createBuffer(width * height * 4, RenderHeapType::READBACK);
    auto set = device->createDescriptorSet(setDesc);
    set->setBuffer(0, output.get());
    submit([&](RenderCommandList& commands) {
        RenderBufferBarrier toShader{output.get()};
        commands.barriers(RenderBarrierStage::COMPUTE, &toShader, 1, nullptr, 0);
        commands.setPipeline(pipeline.get());
        commands.setRaytracingPipelineLayout(layout.get());
        commands.setRaytracingDescriptorSet(set.get(), 0);
        commands.traceRays(width, height, 1, {tableBuffer.get(), 0}, table.groups);
        RenderBufferBarrier toCopy[] = {{output.get()}, {readback.get()}};
        commands.barriers(RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
        commands.copyBuffer(readback.get(), output.get());
        barrierToHost(commands, readback.get());
    });
    std::vector<uint32_t> values = read<uint32_t>(*readback, width * height);
    for (uint32_t i = 0; i < width * height; ++i) {
        EXPECT_EQ(values[i], i * 3 + 1) << "launch " << i;
    }
}

// A bottom-level structure of two meshes (the second indexed) under one
// instance; rays through a 4 x 4 grid report which mesh they hit.
TEST_F(VulkanRaytracingTest, RaysFindEveryMeshOfABuiltStructure) {
    if (!device->getCapabilities()->raytracing) {
        GTEST_SKIP() << "the device has no ray tracing";
    }
    constexpr uint32_t AsInput = RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT;
    // Launch points sit at 1/8, 3/8, 5/8 and 7/8: the first mesh holds those with
    // x + y < 0.9, the second those with x + y > 1.3, and the band between misses.
    auto firstVertices = uploadBuffer(std::vector<float>{0, 0, 0, 0.9f, 0, 0, 0, 0.9f, 0}, AsInput);
    auto secondVertices = uploadBuffer(std::vector<float>{1, 0.3f, 0, 1, 1, 0, 0.3f, 1, 0}, AsInput);
    auto secondIndices = uploadBuffer(std::vector<uint16_t>{0, 1, 2, 0}, AsInput);
    RenderBottomLevelASMesh meshes[2];
    meshes[0].vertexBuffer = {firstVertices.get(), 0};
    meshes[0].vertexFormat = RenderFormat::R32G32B32_FLOAT;
    meshes[0].vertexCount = 3;
    meshes[0].vertexStride = 12;
    meshes[0].isOpaque = true;
    meshes[1] = meshes[0];
    meshes[1].vertexBuffer = {secondVertices.get(), 0};
    meshes[1].indexBuffer = {secondIndices.get(), 0};
    meshes[1].indexFormat = RenderFormat::R16_UINT;
    meshes[1].indexCount = 3;
    RenderBottomLevelASBuildInfo bottomInfo;
    device->fillBottomLevelASBuildInfo(bottomInfo, meshes, 2, false, true);
    EXPECT_EQ(bottomInfo.meshPrimitiveCounts, (std::vector<uint32_t>{1, 1}));

    auto bottomBuffer = createBuffer(bottomInfo.accelerationStructureSize, RenderHeapType::DEFAULT, RenderBufferFlag::ACCELERATION_STRUCTURE);
    auto bottomScratch = createBuffer(bottomInfo.scratchSize, RenderHeapType::DEFAULT, RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH);
    auto bottom = device->createAccelerationStructure(
        {RenderAccelerationStructureType::BOTTOM_LEVEL, {bottomBuffer.get(), 0}, bottomInfo.accelerationStructureSize});

    RenderTopLevelASInstance instance;
    instance.bottomLevelAS = bottom.get();
    instance.instanceMask = 0xFF;
    instance.transform[0][0] = instance.transform[1][1] = instance.transform[2][2] = 1.0f;
    RenderTopLevelASBuildInfo topInfo;
    device->fillTopLevelASBuildInfo(topInfo, &instance, 1, false, true);
    auto instances = uploadBuffer(topInfo.instancesBufferData, AsInput);
    auto topBuffer = createBuffer(topInfo.accelerationStructureSize, RenderHeapType::DEFAULT, RenderBufferFlag::ACCELERATION_STRUCTURE);
    auto topScratch = createBuffer(topInfo.scratchSize, RenderHeapType::DEFAULT, RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH);
    auto top = device->createAccelerationStructure(
        {RenderAccelerationStructureType::TOP_LEVEL, {topBuffer.get(), 0}, topInfo.accelerationStructureSize});

    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 1, 0},
                                            {RenderDescriptorRangeType::ACCELERATION_STRUCTURE, 1, 1}};
    RenderDescriptorSetDesc traceSetDesc;
    traceSetDesc.descriptorRanges = ranges;
    traceSetDesc.descriptorRangesCount = 2;
    auto traceLayout = createPipelineLayout(nullptr, &traceSetDesc);
    auto traceShader = shader(zbc::rhi_shaders::trace_grid_rgen);
    auto geometryShader = shader(zbc::rhi_shaders::geometry_index_rchit);
    auto pipeline = createPipeline(traceShader.get(), geometryShader.get(), traceLayout.get());
    RenderShaderBindingGroups groups;
    groups.rayGen = {pipeline->getProgram("RayGen")};
    groups.miss = {pipeline->getProgram("Miss")};
    groups.hitGroup = {pipeline->getProgram("HitGroup")};
    RenderShaderBindingTableInfo table;
    device->fillShaderBindingTableInfo(table, groups, pipeline.get());
    auto tableBuffer = uploadBuffer(table.tableBufferData, RenderBufferFlag::SHADER_BINDING_TABLE);

    auto output = createBuffer(16 * 4, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE);
    auto readback = createBuffer(16 * 4, RenderHeapType::READBACK);
    auto set = device->createDescriptorSet(traceSetDesc);
    set->setBuffer(0, output.get());
    set->setAccelerationStructure(1, top.get());
    submit([&](RenderCommandList& commands) {
        // The builds and the launch all run in the compute stages.
        RenderBufferBarrier toBuild[] = {{bottomBuffer.get()}, {bottomScratch.get()}, {topBuffer.get()}, {topScratch.get()}, {output.get()}};
        commands.barriers(RenderBarrierStage::COMPUTE, toBuild, 5, nullptr, 0);
        commands.buildBottomLevelAS(bottom.get(), {bottomScratch.get(), 0}, bottomInfo);
        RenderBufferBarrier built{bottomBuffer.get()};
        commands.barriers(RenderBarrierStage::COMPUTE, &built, 1, nullptr, 0);
        commands.buildTopLevelAS(top.get(), {topScratch.get(), 0}, {instances.get(), 0}, topInfo);
        RenderBufferBarrier topBuilt{topBuffer.get()};
        commands.barriers(RenderBarrierStage::COMPUTE, &topBuilt, 1, nullptr, 0);
        commands.setPipeline(pipeline.get());
        commands.setRaytracingPipelineLayout(traceLayout.get());
        commands.setRaytracingDescriptorSet(set.get(), 0);
        commands.traceRays(4, 4, 1, {tableBuffer.get(), 0}, table.groups);
        RenderBufferBarrier toCopy[] = {{output.get()}, {readback.get()}};
        commands.barriers(RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
        commands.copyBuffer(readback.get(), output.get());
        barrierToHost(commands, readback.get());
    });
    std::vector<uint32_t> values = read<uint32_t>(*readback, 16);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            uint32_t expected = x + y <= 2 ? 1 : (x + y >= 5 ? 2 : 0);
            EXPECT_EQ(values[y * 4 + x], expected) << "ray (" << x << ", " << y << ")";
        }
    }
}

TEST_F(VulkanRaytracingTest, WithoutRayTracingThePipelineKeepsItsProgramsButNoHandle) {
    vulkan->capabilities.raytracing = false;
    testing::internal::CaptureStderr();
    auto pipeline = createPipeline();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vkCreateRayTracingPipelinesKHR failed with error code 0xFFFFFFF9.\n");
    EXPECT_EQ(static_cast<VulkanPipeline*>(pipeline.get())->vk, VK_NULL_HANDLE);
    EXPECT_EQ(pipeline->getProgram("HitGroup"), 2u);
}

// Rays cannot be traced inside a render pass: the one a clear opened is closed first.
TEST_F(VulkanRaytracingTest, TraceRaysClosesTheOpenRenderPass) {
    if (!device->getCapabilities()->raytracing) {
        GTEST_SKIP() << "the device has no ray tracing";
    }
    auto pipeline = createPipeline();
    RenderShaderBindingGroups groups;
    groups.rayGen = {pipeline->getProgram("RayGen")};
    groups.miss = {pipeline->getProgram("Miss")};
    groups.hitGroup = {pipeline->getProgram("HitGroup")};
    RenderShaderBindingTableInfo table;
    device->fillShaderBindingTableInfo(table, groups, pipeline.get());
    auto tableBuffer = uploadBuffer(table.tableBufferData, RenderBufferFlag::SHADER_BINDING_TABLE);
    auto output = createBuffer(4 * 4, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE);
    auto set = device->createDescriptorSet(setDesc);
    set->setBuffer(0, output.get());
    RenderTextureDesc targetDesc;
    targetDesc.dimension = RenderTextureDimension::TEXTURE_2D;
    targetDesc.width = 4;
    targetDesc.height = 4;
    targetDesc.format = RenderFormat::R8G8B8A8_UNORM;
    targetDesc.flags = RenderTextureFlag::RENDER_TARGET;
    auto target = device->createTexture(targetDesc);
    const RenderTexture* attachments[] = {target.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = attachments;
    framebufferDesc.colorAttachmentsCount = 1;
    auto framebuffer = device->createFramebuffer(framebufferDesc);
    CommandSpy spy;
    submit([&](RenderCommandList& commands) {
        RenderBufferBarrier toShader{output.get()};
        RenderTextureBarrier toTarget{target.get(), RenderTextureLayout::COLOR_WRITE};
        commands.barriers(RenderBarrierStage::COMPUTE | RenderBarrierStage::GRAPHICS, &toShader, 1, &toTarget, 1);
        commands.setFramebuffer(framebuffer.get());
        commands.clearColor(0, {0, 0, 0, 1});
        commands.setPipeline(pipeline.get());
        commands.setRaytracingPipelineLayout(layout.get());
        commands.setRaytracingDescriptorSet(set.get(), 0);
        commands.traceRays(4, 1, 1, {tableBuffer.get(), 0}, table.groups);
        EXPECT_EQ(spy.renderPassesEnded, 1);
        EXPECT_EQ(vulkanList().activeRenderPass, VK_NULL_HANDLE);
    });
    EXPECT_EQ(spy.renderPassesBegun, 1);
}

TEST_F(VulkanRaytracingTest, GroupIndicesPastThePipelineGiveNoTable) {
    if (!device->getCapabilities()->raytracing) {
        GTEST_SKIP() << "the device has no ray tracing";
    }
    auto pipeline = createPipeline();
    RenderShaderBindingGroups groups;
    groups.rayGen = {0};
    groups.hitGroup = {2, 3};
    RenderShaderBindingTableInfo table;
    table.tableBufferData.assign(16, 0xEE);
    testing::internal::CaptureStderr();
    device->fillShaderBindingTableInfo(table, groups, pipeline.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Shader group index 3 is outside the pipeline's 3 groups.\n");
    EXPECT_TRUE(table.tableBufferData.empty());
    EXPECT_EQ(table.groups.rayGen.size, 0u);
}

// Without ray tracing the recording entry points were never loaded: the
// recording calls report and record nothing.
TEST_F(VulkanCommandTest, WithoutRayTracingTheRecordingCallsReportAndRecordNothing) {
    vulkan->capabilities.raytracing = false;
    static int calls = 0;
    calls = 0;
    PFN_vkCmdTraceRaysKHR traceRays = vkCmdTraceRaysKHR;
    PFN_vkCmdBuildAccelerationStructuresKHR buildStructures = vkCmdBuildAccelerationStructuresKHR;
    vkCmdTraceRaysKHR = [](VkCommandBuffer, const VkStridedDeviceAddressRegionKHR*, const VkStridedDeviceAddressRegionKHR*,
                           const VkStridedDeviceAddressRegionKHR*, const VkStridedDeviceAddressRegionKHR*, uint32_t, uint32_t,
                           uint32_t) { ++calls; };
    vkCmdBuildAccelerationStructuresKHR = [](VkCommandBuffer, uint32_t, const VkAccelerationStructureBuildGeometryInfoKHR*,
                                             const VkAccelerationStructureBuildRangeInfoKHR* const*) { ++calls; };
    auto buffer = createBuffer(256, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE);
    testing::internal::CaptureStderr();
    auto structure = device->createAccelerationStructure({RenderAccelerationStructureType::TOP_LEVEL, {buffer.get(), 0}, 256});
    submit([&](RenderCommandList& commands) {
        commands.traceRays(4, 4, 1, {buffer.get(), 0}, RenderShaderBindingGroupsInfo{});
        commands.buildBottomLevelAS(structure.get(), {buffer.get(), 0}, RenderBottomLevelASBuildInfo{});
        commands.buildTopLevelAS(structure.get(), {buffer.get(), 0}, {buffer.get(), 0}, RenderTopLevelASBuildInfo{});
    });
    std::string reports = testing::internal::GetCapturedStderr();
    vkCmdTraceRaysKHR = traceRays;
    vkCmdBuildAccelerationStructuresKHR = buildStructures;
    EXPECT_EQ(reports,
              "vkCreateAccelerationStructureKHR failed with error code 0xFFFFFFF9.\n"
              "vkCmdTraceRaysKHR failed with error code 0xFFFFFFF9.\n"
              "vkCmdBuildAccelerationStructuresKHR failed with error code 0xFFFFFFF9.\n"
              "vkCmdBuildAccelerationStructuresKHR failed with error code 0xFFFFFFF9.\n");
    EXPECT_EQ(calls, 0);
}

} // namespace
