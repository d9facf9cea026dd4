#include "tools/inspector.h"

#include <SDL.h>

#include <cstdio>

#include "gizmo/gizmo.h"
#include "imgui_platform/imgui_compat.h"
#include "imgui_platform/sdl_backend.h"
#include "imgui_platform/vulkan_backend.h"
#include "lineplot/line_plot.h"
#include "rhi/vulkan_commands.h"
#include "rhi/vulkan_descriptors.h"
#include "rhi/vulkan_device.h"
#include "rhi/vulkan_pipelines.h"
#include "rhi/vulkan_swap_chain.h"
#include "rhi/vulkan_translation.h"

namespace Prism {

std::string Inspector::iniFilename;

namespace {

// Releases a partly built record if setup is left by an exception.
struct VulkanObjectsGuard {
    std::unique_ptr<InspectorVulkanObjects>& objects;
    bool done = false;
    ~VulkanObjectsGuard() {
        if (!done && objects != nullptr) {
            Inspector::releaseDescriptorPool(std::move(objects));
        }
    }
};

} // namespace

Inspector::~Inspector() { shutdown(); }

void Inspector::setup(RenderDevice* renderDevice, RenderSwapChain* renderSwapChain, int32_t api, SDL_Window* window) {
    device = renderDevice;
    swapChain = renderSwapChain;
    graphicsAPI = api;
    sdlWindow = window;
    vulkanObjects.reset();

    ImGuiCompat::checkVersion();
    ImGui::CreateContext();
    LinePlot::createContext();
    contextsCreated = true;
    ImGui::StyleColorsDark();

    if (sdlWindow != nullptr) {
        ImGuiSDL::initForVulkan(sdlWindow);
    }

    if (graphicsAPI == int32_t(GraphicsAPIVulkan)) {
        auto* vulkanDevice = static_cast<VulkanDevice*>(device);
        auto* vulkanSwapChain = static_cast<VulkanSwapChain*>(swapChain);
        VkInstance* instance = &vulkanDevice->renderInterface->instance;
        ImGuiVulkan::loadFunctions(&Inspector::loadVulkanFunction, instance);

        if (vulkanObjects != nullptr) {
            releaseDescriptorPool(std::move(vulkanObjects));
        }
        vulkanObjects = std::make_unique<InspectorVulkanObjects>();
        VulkanObjectsGuard guard{vulkanObjects};
        vulkanObjects->device = vulkanDevice->vk;
        const VkFormat colorFormat = toVk(vulkanSwapChain->format);
        vulkanObjects->renderPass = createRenderPass(vulkanDevice, &colorFormat, 1, VK_FORMAT_UNDEFINED, VK_SAMPLE_COUNT_1_BIT);
        vulkanObjects->descriptorPool = createDescriptorPool(vulkanDevice, {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1}});

        VulkanCommandQueue* queue = vulkanSwapChain->commandQueue;
        ImGuiVulkan::InitInfo info;
        info.instance = *instance;
        info.physicalDevice = vulkanDevice->physicalDevice;
        info.device = vulkanDevice->vk;
        info.queueFamily = queue->familyIndex;
        info.queue = queue->queue->vk;
        info.queueMutex = queue->queue->mutex.get();
        info.descriptorPool = vulkanObjects->descriptorPool;
        info.renderPass = vulkanObjects->renderPass;
        info.minImageCount = 2;
        info.imageCount = 2;
        info.checkResult = &Inspector::checkVulkanResult;
        ImGuiVulkan::init(info);
        guard.done = true;
    }
}

void Inspector::setIniFilename(const std::string& path) {
    iniFilename = path;
    ImGui::GetIO().IniFilename = iniFilename.c_str();
}

void Inspector::newFrame() {
    frameMutex.lock();
    if (sdlWindow != nullptr) {
        ImGuiSDL::newFrame();
    }
    if (graphicsAPI == int32_t(GraphicsAPIVulkan)) {
        ImGuiVulkan::newFrame();
    }
    ImGuiCompat::newFrame();
    Gizmo::newFrame();
}

void Inspector::endFrame() {
    ImGui::Render();
    Gizmo::endFrame();
    frameMutex.unlock();
}

void Inspector::draw(RenderCommandList* commandList) {
    std::lock_guard lock(frameMutex);
    ImDrawData* drawData = ImGui::GetDrawData();
    if (drawData != nullptr && graphicsAPI == int32_t(GraphicsAPIVulkan)) {
        auto* vulkanList = static_cast<VulkanCommandList*>(commandList);
        // The caller has set the swap chain's framebuffer; its render pass
        // opens with the first thing drawn into it.
        vulkanList->checkActiveRenderPass();
        ImGuiVulkan::renderDrawData(drawData, vulkanList->vk);
    }
}

bool Inspector::handleEvent(const SDL_Event* event) {
    // Without a window the SDL2 back end was never set up: nothing takes the
    // event.
    if (sdlWindow == nullptr || !ImGuiSDL::processEvent(event)) {
        return false;
    }
    const ImGuiIO& io = ImGui::GetIO();
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return io.WantCaptureKeyboard;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        return io.WantCaptureMouse;
    default:
        return false;
    }
}

void Inspector::shutdown() {
    if (shutDown || !contextsCreated) {
        return;
    }
    shutDown = true;
    if (graphicsAPI == int32_t(GraphicsAPIVulkan)) {
        ImGuiVulkan::shutdown();
        releaseDescriptorPool(std::move(vulkanObjects));
    }
    if (sdlWindow != nullptr) {
        ImGuiSDL::shutdown();
    }
    LinePlot::destroyContext();
    ImGui::DestroyContext();
}

PFN_vkVoidFunction Inspector::loadVulkanFunction(const char* name, void* userData) {
    return vkGetInstanceProcAddr(*static_cast<VkInstance*>(userData), name);
}

void Inspector::checkVulkanResult(VkResult result) {
    if (result != VK_SUCCESS) {
        fprintf(stderr, "ImGui Vulkan Backend failed with error code 0x%X.\n", uint32_t(result));
    }
}

void Inspector::releaseDescriptorPool(std::unique_ptr<InspectorVulkanObjects> objects) {
    if (objects == nullptr) {
        return;
    }
    if (objects->renderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(objects->device, objects->renderPass, nullptr);
    }
    if (objects->descriptorPool != VK_NULL_HANDLE) {
        vkDestroyDescriptorPool(objects->device, objects->descriptorPool, nullptr);
    }
}

} // namespace Prism
