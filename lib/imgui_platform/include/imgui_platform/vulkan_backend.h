// The ImGui Vulkan back end as later releases present it: one record of
// settings that includes the render pass, and a font atlas that is uploaded
// by the back end itself on its first frame. Entry points come from the
// loader given to loadFunctions; nothing here calls the Vulkan loader's
// exports.
#pragma once

#include <volk.h>

#include <mutex>

struct ImDrawData;

namespace ImGuiVulkan {

struct InitInfo {
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    uint32_t queueFamily = 0;
    VkQueue queue = VK_NULL_HANDLE;
    // Taken around every use of the queue, which other threads submit to.
    std::mutex* queueMutex = nullptr;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    uint32_t minImageCount = 2;
    uint32_t imageCount = 2;
    VkSampleCountFlagBits msaaSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;
    uint32_t subpass = 0;
    void (*checkResult)(VkResult result) = nullptr;
};

using Loader = PFN_vkVoidFunction (*)(const char* name, void* userData);

bool loadFunctions(Loader loader, void* userData);
bool init(const InitInfo& info);
// Uploads the font atlas the first time, on a command buffer of its own
// submitted to the queue and waited for.
void newFrame();
void renderDrawData(ImDrawData* drawData, VkCommandBuffer commandBuffer);
void shutdown();

} // namespace ImGuiVulkan
