// Device choice, queue families and capabilities from synthetic device reports.
#include <gtest/gtest.h>

#include "rhi/vulkan_device.h"

namespace {

using namespace Prism;

struct DeviceChoiceCase {
    const char* name;
    std::vector<VkPhysicalDeviceType> types;
    int chosen;
};

class DeviceChoice : public ::testing::TestWithParam<DeviceChoiceCase> {};

TEST_P(DeviceChoice, HighestScoreFirstListedWins) {
    EXPECT_EQ(choosePhysicalDevice(GetParam().types), GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceChoice,
    ::testing::Values(
        DeviceChoiceCase{"TwoDiscreteTakesTheFirst", {VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU}, 0},
        DeviceChoiceCase{"DiscreteBeatsEarlierIntegrated", {VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU}, 1},
        DeviceChoiceCase{"IntegratedBeatsVirtualAndCpu", {VK_PHYSICAL_DEVICE_TYPE_CPU, VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU, VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU}, 2},
        DeviceChoiceCase{"CpuAloneIsTaken", {VK_PHYSICAL_DEVICE_TYPE_CPU}, 0},
        DeviceChoiceCase{"OtherIsNeverTaken", {VK_PHYSICAL_DEVICE_TYPE_OTHER}, -1},
        DeviceChoiceCase{"UnknownTypesAreSkipped", {VkPhysicalDeviceType(42), VK_PHYSICAL_DEVICE_TYPE_CPU}, 1},
        DeviceChoiceCase{"NoDevices", {}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceScore, FollowsTheDeviceType) {
    EXPECT_EQ(deviceTypeScore(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU), 4);
    EXPECT_EQ(deviceTypeScore(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU), 3);
    EXPECT_EQ(deviceTypeScore(VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU), 2);
    EXPECT_EQ(deviceTypeScore(VK_PHYSICAL_DEVICE_TYPE_CPU), 1);
    EXPECT_EQ(deviceTypeScore(VK_PHYSICAL_DEVICE_TYPE_OTHER), 0);
}

VkQueueFamilyProperties family(VkQueueFlags flags, uint32_t queueCount) {
    VkQueueFamilyProperties properties{};
    properties.queueFlags = flags;
    properties.queueCount = queueCount;
    return properties;
}

constexpr VkQueueFlags Graphics = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;

TEST(QueueFamilyChoice, TransferOnlyFamilyTakesCopies) {
    std::vector<VkQueueFamilyProperties> families = {family(Graphics, 16), family(VK_QUEUE_TRANSFER_BIT, 1)};
    uint32_t chosen[3] = {chooseQueueFamily(families, DirectQueueFlags), chooseQueueFamily(families, ComputeQueueFlags),
                          chooseQueueFamily(families, CopyQueueFlags)};
    EXPECT_EQ(chosen[0], 0u);
    EXPECT_EQ(chosen[1], 0u);
    EXPECT_EQ(chosen[2], 1u);

    std::vector<QueueFamilyRequest> requests = queueFamilyRequests(families, chosen);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].family, 0u);
    EXPECT_EQ(requests[0].queueCount, 4u);
    EXPECT_EQ(requests[1].family, 1u);
    EXPECT_EQ(requests[1].queueCount, 1u);
}

TEST(QueueFamilyChoice, ComputeFamilyTakesComputeLists) {
    std::vector<VkQueueFamilyProperties> families = {family(Graphics, 16), family(VK_QUEUE_TRANSFER_BIT, 1),
                                                     family(VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT, 8)};
    EXPECT_EQ(chooseQueueFamily(families, DirectQueueFlags), 0u);
    EXPECT_EQ(chooseQueueFamily(families, ComputeQueueFlags), 2u);
    EXPECT_EQ(chooseQueueFamily(families, CopyQueueFlags), 1u);
}

TEST(QueueFamilyChoice, EveryFlagBitCountsAndTiesGoToMoreQueuesThenTheEarlier) {
    // The sparse-binding bit makes the first family the larger one.
    std::vector<VkQueueFamilyProperties> families = {family(Graphics | VK_QUEUE_SPARSE_BINDING_BIT, 16), family(Graphics, 1),
                                                     family(Graphics, 2), family(Graphics, 2)};
    EXPECT_EQ(chooseQueueFamily(families, DirectQueueFlags), 2u);
}

TEST(QueueFamilyChoice, NoQualifyingFamilyFallsBackToTheFirst) {
    std::vector<VkQueueFamilyProperties> families = {family(VK_QUEUE_TRANSFER_BIT, 1), family(VK_QUEUE_TRANSFER_BIT, 2)};
    EXPECT_EQ(chooseQueueFamily(families, DirectQueueFlags), 0u);
}

TEST(QueueFamilyChoice, OneFamilyForAllTypesIsRequestedOnce) {
    std::vector<VkQueueFamilyProperties> families = {family(Graphics, 1)};
    uint32_t chosen[3] = {0, 0, 0};
    std::vector<QueueFamilyRequest> requests = queueFamilyRequests(families, chosen);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].queueCount, 1u);
}

TEST(QueueAssignment, FewestAssignedFirstAndOneMutexPerQueue) {
    VulkanQueueFamily queues;
    queues.queues.resize(2);
    auto* a = reinterpret_cast<VulkanCommandQueue*>(0x10);
    auto* b = reinterpret_cast<VulkanCommandQueue*>(0x20);
    auto* c = reinterpret_cast<VulkanCommandQueue*>(0x30);
    EXPECT_EQ(queues.add(a), 0u);
    EXPECT_EQ(queues.add(b), 1u);
    EXPECT_EQ(queues.add(c), 0u);
    std::mutex* shared = queues.queues[0].mutex.get();
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(queues.queues[1].mutex.get(), shared);

    queues.remove(a, 0);
    queues.remove(c, 0);
    EXPECT_TRUE(queues.queues[0].commandQueues.empty());
    EXPECT_EQ(queues.queues[0].mutex.get(), shared);
}

VulkanDeviceReport fullReport() {
    VulkanDeviceReport report;
    report.supportedOptionalExtensions = OptionalDeviceExtensions;
    report.vendorId = 0x10DE;
    report.descriptorBindingPartiallyBound = true;
    report.descriptorBindingVariableDescriptorCount = true;
    report.runtimeDescriptorArray = true;
    report.scalarBlockLayout = true;
    report.presentId = true;
    report.presentWait = true;
    report.maxImageDimension2D = 16384;
    report.maxPerStageDescriptorSampledImages = 500000;
    report.maxDescriptorSetSampledImages = 700000;
    report.dedicatedVideoMemory = 8ull << 30;
    return report;
}

TEST(DeviceCapabilities, AFullDeviceOffersEverything) {
    RenderDeviceCapabilities capabilities = deviceCapabilities(fullReport());
    EXPECT_TRUE(capabilities.raytracing);
    EXPECT_FALSE(capabilities.raytracingStateUpdate);
    EXPECT_TRUE(capabilities.sampleLocations);
    EXPECT_TRUE(capabilities.descriptorIndexing);
    EXPECT_TRUE(capabilities.scalarBlockLayout);
    EXPECT_TRUE(capabilities.presentWait);
    EXPECT_TRUE(capabilities.displayTiming);
    EXPECT_EQ(capabilities.maxTextureSize, 16384u);
    EXPECT_TRUE(capabilities.preferHDR);
}

TEST(DeviceCapabilities, IntelDevicesNeverUseSampleLocations) {
    VulkanDeviceReport report = fullReport();
    report.vendorId = IntelVendorId;
    EXPECT_FALSE(deviceCapabilities(report).sampleLocations);
}

TEST(DeviceCapabilities, MissingOptionalPartsSwitchTheirCapabilityOff) {
    VulkanDeviceReport report = fullReport();
    report.supportedOptionalExtensions.clear();
    report.runtimeDescriptorArray = false;
    report.presentWait = false;
    RenderDeviceCapabilities capabilities = deviceCapabilities(report);
    EXPECT_FALSE(capabilities.raytracing);
    EXPECT_FALSE(capabilities.sampleLocations);
    EXPECT_FALSE(capabilities.displayTiming);
    EXPECT_FALSE(capabilities.descriptorIndexing);
    EXPECT_FALSE(capabilities.presentWait);
    EXPECT_TRUE(capabilities.scalarBlockLayout);
}

TEST(DeviceCapabilities, HDRNeedsMoreThan512MiBOfDeviceMemory) {
    VulkanDeviceReport report = fullReport();
    report.dedicatedVideoMemory = 0x20000000;
    EXPECT_FALSE(deviceCapabilities(report).preferHDR);
    report.dedicatedVideoMemory = 0x20000001;
    EXPECT_TRUE(deviceCapabilities(report).preferHDR);
}

TEST(DeviceCapabilities, SampledTexturesAreTheSmallerOfTheStageAndSetLimits) {
    VulkanDeviceReport report = fullReport();
    EXPECT_EQ(deviceCapabilities(report).maxSampledTextures, 500000u);
    report.maxDescriptorSetSampledImages = 4000;
    EXPECT_EQ(deviceCapabilities(report).maxSampledTextures, 4000u);
}

TEST(DeviceMemory, LargestDeviceLocalHeapCounts) {
    VkPhysicalDeviceMemoryProperties memory{};
    memory.memoryHeapCount = 3;
    memory.memoryHeaps[0] = {16ull << 30, 0};
    memory.memoryHeaps[1] = {256ull << 20, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    memory.memoryHeaps[2] = {4ull << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    EXPECT_EQ(largestDeviceLocalHeap(memory), 4ull << 30);
    memory.memoryHeapCount = 1;
    EXPECT_EQ(largestDeviceLocalHeap(memory), 0u);
}

TEST(ExtensionCheck, EveryMissingNameIsPrintedBeforeTheSummary) {
    std::unordered_set<std::string> offered = {"VK_KHR_swapchain", "VK_KHR_present_id"};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(reportMissingExtensions({"VK_KHR_swapchain", "VK_EXT_scalar_block_layout", "VK_EXT_descriptor_indexing"}, offered,
                                        "Unable to create device. Required extensions are missing.\n"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Missing required extension: VK_EXT_descriptor_indexing.\n"
              "Missing required extension: VK_EXT_scalar_block_layout.\n"
              "Unable to create device. Required extensions are missing.\n");
}

TEST(ExtensionCheck, NothingIsPrintedWhenAllAreOffered) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(reportMissingExtensions({"VK_KHR_surface"}, {"VK_KHR_surface", "VK_KHR_xlib_surface"}, "unused\n"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
