// Ray tracing pipelines: shader groups and program names, and a launch through
// the shader binding table.
#include "vulkan_fixture.h"
#include "zbc_rhi_test_shaders_shaders.h"

namespace {

using namespace Prism;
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
        RenderPipelineLayoutDesc layoutDesc;
        layoutDesc.descriptorSetDescs = &setDesc;
        layoutDesc.descriptorSetDescsCount = 1;
        layout = device->createPipelineLayout(layoutDesc);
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
        const RenderRaytracingPipelineLibrarySymbol rayGen{"main", RenderRaytracingSymbolType::RAYGEN, "RayGen"};
        const RenderRaytracingPipelineLibrarySymbol miss{"main", RenderRaytracingSymbolType::MISS, "Miss"};
        const RenderRaytracingPipelineLibrarySymbol closestHit{"main", RenderRaytracingSymbolType::CLOSEST_HIT, "ClosestHit"};
        const RenderRaytracingPipelineLibrary libraries[] = {
            {rayGenShader.get(), &rayGen, 1}, {missShader.get(), &miss, 1}, {closestHitShader.get(), &closestHit, 1}};
        const RenderRaytracingPipelineHitGroup hitGroup{"HitGroup", "ClosestHit", nullptr, nullptr};
        RenderRaytracingPipelineDesc desc;
        desc.libraries = libraries;
        desc.librariesCount = 3;
        desc.hitGroups = &hitGroup;
        desc.hitGroupsCount = 1;
        desc.pipelineLayout = layout.get();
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
        RenderBufferBarrier toCopy{output.get()};
        commands.barriers(RenderBarrierStage::COPY, &toCopy, 1, nullptr, 0);
        commands.copyBuffer(readback.get(), output.get());
    });
    std::vector<uint32_t> values = read<uint32_t>(*readback, width * height);
    for (uint32_t i = 0; i < width * height; ++i) {
        EXPECT_EQ(values[i], i * 3 + 1) << "launch " << i;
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

} // namespace
