// The Vulkan interface and device on the machine's driver.
#include <set>
#include <string>

#include "vulkan_fixture.h"

namespace {

using zbc::test::VulkanTest;

std::set<std::string> deviceExtensions(VkPhysicalDevice physicalDevice) {
    uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> extensions(count);
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &count, extensions.data());
    std::set<std::string> names;
    for (const auto& extension : extensions) {
        names.insert(extension.extensionName);
    }
    return names;
}

TEST_F(VulkanTest, InterfaceReportsSpirvShaders) {
    EXPECT_EQ(renderInterface->getCapabilities()->shaderFormat, Prism::RenderShaderFormat::SPIRV);
}

TEST_F(VulkanTest, CapabilitiesSayWhatTheDeviceOffers) {
    const Prism::RenderDeviceCapabilities& capabilities = *device->getCapabilities();
    std::set<std::string> offered = deviceExtensions(vulkan->physicalDevice);
    auto has = [&](const char* name) { return offered.count(name) != 0; };

    EXPECT_TRUE(capabilities.descriptorIndexing);
    EXPECT_TRUE(capabilities.scalarBlockLayout);
    EXPECT_EQ(capabilities.raytracing, has(VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME));
    EXPECT_FALSE(capabilities.raytracingStateUpdate);
    EXPECT_EQ(capabilities.sampleLocations,
              has(VK_EXT_SAMPLE_LOCATIONS_EXTENSION_NAME) && vulkan->physicalDeviceProperties.vendorID != 0x8086);
    EXPECT_EQ(capabilities.displayTiming, has(VK_GOOGLE_DISPLAY_TIMING_EXTENSION_NAME));
    bool presentWait = false;
    if (has(VK_KHR_PRESENT_WAIT_EXTENSION_NAME) && has(VK_KHR_PRESENT_ID_EXTENSION_NAME)) {
        VkPhysicalDevicePresentWaitFeaturesKHR waitFeatures{};
        waitFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR;
        VkPhysicalDevicePresentIdFeaturesKHR idFeatures{};
        idFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR;
        idFeatures.pNext = &waitFeatures;
        VkPhysicalDeviceFeatures2 features{};
        features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
        features.pNext = &idFeatures;
        vkGetPhysicalDeviceFeatures2(vulkan->physicalDevice, &features);
        presentWait = idFeatures.presentId && waitFeatures.presentWait;
    }
    EXPECT_EQ(capabilities.presentWait, presentWait);
    EXPECT_EQ(capabilities.maxTextureSize, vulkan->physicalDeviceProperties.limits.maxImageDimension2D);
    EXPECT_EQ(vulkan->loadStoreOpNoneSupported, has(VK_EXT_LOAD_STORE_OP_NONE_EXTENSION_NAME));
}

TEST_F(VulkanTest, DescriptionNamesTheChosenDevice) {
    const Prism::RenderDeviceDescription& description = *device->getDescription();
    EXPECT_EQ(description.name, std::string(vulkan->physicalDeviceProperties.deviceName));
    EXPECT_EQ(description.vendor, vulkan->physicalDeviceProperties.vendorID);
    EXPECT_EQ(description.driverVersion, vulkan->physicalDeviceProperties.driverVersion);

    VkPhysicalDeviceMemoryProperties memory{};
    vkGetPhysicalDeviceMemoryProperties(vulkan->physicalDevice, &memory);
    EXPECT_EQ(description.dedicatedVideoMemory, Prism::largestDeviceLocalHeap(memory));
    EXPECT_GT(description.dedicatedVideoMemory, 0u);
    EXPECT_EQ(device->getCapabilities()->preferHDR, description.dedicatedVideoMemory > 0x20000000);
}

TEST_F(VulkanTest, QueuesExistForEveryCommandListType) {
    for (uint32_t family : vulkan->queueFamilyIndices) {
        ASSERT_LT(family, vulkan->queueFamilies.size());
        const auto& queues = vulkan->queueFamilies[family].queues;
        ASSERT_FALSE(queues.empty());
        EXPECT_LE(queues.size(), 4u);
        for (const auto& queue : queues) {
            EXPECT_NE(queue.vk, VK_NULL_HANDLE);
        }
    }
}

// The type picks one of three queue families; any other value gets nothing.
TEST_F(VulkanTest, QueuesAndListsOfUnknownTypesAreRefused) {
    using Prism::RenderCommandListType;
    auto queue = device->createCommandQueue(RenderCommandListType::DIRECT);
    for (uint32_t type : {0u, 4u, 0xFFFFFFFFu}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(device->createCommandQueue(RenderCommandListType(type)), nullptr);
        EXPECT_EQ(queue->createCommandList(RenderCommandListType(type)), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Unknown command queue type " + std::to_string(type) + ".\nUnknown command list type " + std::to_string(type) + ".\n");
    }
    EXPECT_NE(queue->createCommandList(RenderCommandListType::COPY), nullptr);
}

TEST_F(VulkanTest, DepthFormatsReportDepthSampleCounts) {
    const VkPhysicalDeviceLimits& limits = vulkan->physicalDeviceProperties.limits;
    EXPECT_EQ(device->getSupportedSampleCounts(Prism::RenderFormat::D16_UNORM), limits.framebufferDepthSampleCounts);
    EXPECT_EQ(device->getSupportedSampleCounts(Prism::RenderFormat::D32_FLOAT), limits.framebufferDepthSampleCounts);
    EXPECT_EQ(device->getSupportedSampleCounts(Prism::RenderFormat::R8G8B8A8_UNORM), limits.framebufferColorSampleCounts);
}

} // namespace

namespace {

// The fixture's check is only as good as the log it reads: a plainly invalid
// call must show up there.
TEST(ValidationLog, CatchesAnInvalidCall) {
    if (!zbc::test::ValidationLog::layerRequested()) {
        GTEST_SKIP() << "the validation layer is not requested";
    }
    zbc::test::ValidationLog validation;
    auto renderInterface = Prism::createVulkanInterface(nullptr);
    ASSERT_NE(renderInterface, nullptr);
    auto device = renderInterface->createDevice();
    ASSERT_NE(device, nullptr);
    auto* vulkan = static_cast<Prism::VulkanDevice*>(device.get());
    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = 0;
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    if (vkCreateBuffer(vulkan->vk, &bufferInfo, nullptr, &buffer) == VK_SUCCESS) {
        vkDestroyBuffer(vulkan->vk, buffer, nullptr);
    }
    device.reset();
    renderInterface.reset();
    EXPECT_NE(validation.reports().find("VUID-VkBufferCreateInfo-size"), std::string::npos) << validation.reports();
}

} // namespace

namespace {

// Restores an environment variable when the test ends.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name(name) {
        const char* old = getenv(name);
        hadValue = old != nullptr;
        oldValue = hadValue ? old : "";
        setenv(name, value, 1);
    }
    ~ScopedEnvironment() {
        if (hadValue) {
            setenv(name, oldValue.c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

private:
    const char* name;
    bool hadValue = false;
    std::string oldValue;
};

// Without a driver nothing offers the surface extension: the interface says
// which required names are missing and is not made.
TEST(VulkanInterfaceFailure, WithoutADriverThereIsNoInterface) {
    ScopedEnvironment drivers("VK_ICD_FILENAMES", "/nonexistent/zbc_icd.json");
    testing::internal::CaptureStderr();
    auto renderInterface = Prism::createVulkanInterface(nullptr);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(renderInterface, nullptr);
    EXPECT_EQ(printed,
              "Missing required extension: VK_KHR_surface.\n"
              "Unable to create instance. Required extensions are missing.\n");
}

} // namespace
