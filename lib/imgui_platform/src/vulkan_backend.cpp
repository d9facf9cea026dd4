#include "imgui_platform/vulkan_backend.h"

#include <imgui.h>
#include <imgui_impl_vulkan.h>

namespace ImGuiVulkan {

namespace {

struct BackendState {
    InitInfo info;
    bool fontsUploaded = false;
};

BackendState* state = nullptr;

void check(VkResult result) {
    if (state != nullptr && state->info.checkResult != nullptr) {
        state->info.checkResult(result);
    }
}

// Records the atlas copy on a one-time command buffer and waits for it; the
// staging objects are released at once.
bool uploadFonts(const InitInfo& info) {
    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    poolInfo.queueFamilyIndex = info.queueFamily;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkResult result = vkCreateCommandPool(info.device, &poolInfo, nullptr, &pool);
    check(result);
    if (result != VK_SUCCESS) {
        return false;
    }
    VkCommandBufferAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocateInfo.commandPool = pool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    result = vkAllocateCommandBuffers(info.device, &allocateInfo, &commandBuffer);
    check(result);
    bool uploaded = false;
    if (result == VK_SUCCESS) {
        VkCommandBufferBeginInfo beginInfo{};
        beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        check(vkBeginCommandBuffer(commandBuffer, &beginInfo));
        ImGui_ImplVulkan_CreateFontsTexture(commandBuffer);
        check(vkEndCommandBuffer(commandBuffer));
        VkSubmitInfo submitInfo{};
        submitInfo.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submitInfo.commandBufferCount = 1;
        submitInfo.pCommandBuffers = &commandBuffer;
        {
            std::unique_lock<std::mutex> lock;
            if (info.queueMutex != nullptr) {
                lock = std::unique_lock(*info.queueMutex);
            }
            result = vkQueueSubmit(info.queue, 1, &submitInfo, VK_NULL_HANDLE);
            check(result);
            if (result == VK_SUCCESS) {
                result = vkQueueWaitIdle(info.queue);
                check(result);
            }
        }
        uploaded = result == VK_SUCCESS;
        ImGui_ImplVulkan_DestroyFontUploadObjects();
    }
    vkDestroyCommandPool(info.device, pool, nullptr);
    return uploaded;
}

} // namespace

bool loadFunctions(Loader loader, void* userData) { return ImGui_ImplVulkan_LoadFunctions(loader, userData); }

bool init(const InitInfo& info) {
    delete state;
    state = new BackendState{info, false};
    ImGui_ImplVulkan_InitInfo backendInfo{};
    backendInfo.Instance = info.instance;
    backendInfo.PhysicalDevice = info.physicalDevice;
    backendInfo.Device = info.device;
    backendInfo.QueueFamily = info.queueFamily;
    backendInfo.Queue = info.queue;
    backendInfo.PipelineCache = info.pipelineCache;
    backendInfo.DescriptorPool = info.descriptorPool;
    backendInfo.Subpass = info.subpass;
    backendInfo.MinImageCount = info.minImageCount;
    backendInfo.ImageCount = info.imageCount;
    backendInfo.MSAASamples = info.msaaSamples;
    backendInfo.Allocator = nullptr;
    backendInfo.CheckVkResultFn = info.checkResult;
    return ImGui_ImplVulkan_Init(&backendInfo, info.renderPass);
}

void newFrame() {
    ImGui_ImplVulkan_NewFrame();
    if (state != nullptr && !state->fontsUploaded) {
        state->fontsUploaded = uploadFonts(state->info);
    }
}

void renderDrawData(ImDrawData* drawData, VkCommandBuffer commandBuffer) {
    ImGui_ImplVulkan_RenderDrawData(drawData, commandBuffer);
}

void shutdown() {
    ImGui_ImplVulkan_Shutdown();
    delete state;
    state = nullptr;
}

} // namespace ImGuiVulkan
