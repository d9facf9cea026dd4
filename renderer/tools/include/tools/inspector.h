// The overlay layer of the developer tools: owns the Dear ImGui context and
// the plot context, feeds them the SDL window's input and records the finished
// UI into the present's command list. Exists only in developer mode, between
// two presses of F1, owned by the present queue.
//
// Locks: the present queue's inspector mutex is always taken before
// frameMutex. frameMutex is held from newFrame to endFrame and inside draw, so
// the present thread only ever draws a complete UI frame.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <volk.h>

#include "rhi/render_interface.h"

union SDL_Event;
struct SDL_Window;

namespace Prism {

// The Vulkan objects made for the ImGui Vulkan back end, destroyed together.
struct InspectorVulkanObjects {
    VkDevice device = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
};

class Inspector {
public:
    static constexpr uint32_t GraphicsAPIVulkan = 1;

    RenderDevice* device = nullptr;
    RenderSwapChain* swapChain = nullptr;
    int32_t graphicsAPI = 0;
    SDL_Window* sdlWindow = nullptr;
    std::unique_ptr<InspectorVulkanObjects> vulkanObjects;
    std::mutex frameMutex;

    // ImGui keeps only a pointer to the settings file's name, so the text
    // lives for the whole run and is replaced, never freed.
    static std::string iniFilename;

    Inspector() = default;
    ~Inspector();
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    void setup(RenderDevice* device, RenderSwapChain* swapChain, int32_t graphicsAPI, SDL_Window* window);
    void setIniFilename(const std::string& path);
    void newFrame();
    void endFrame();
    void draw(RenderCommandList* commandList);
    // True when ImGui takes the event: it wants the keyboard for key events,
    // the mouse for mouse events; false for any other event.
    bool handleEvent(const SDL_Event* event);
    void shutdown();

    // The ImGui Vulkan back end's loader: the instance-level entry point of
    // the instance that userData points at.
    static PFN_vkVoidFunction loadVulkanFunction(const char* name, void* userData);
    // Prints "ImGui Vulkan Backend failed with error code 0x%X.\n" for a
    // failure and carries on.
    static void checkVulkanResult(VkResult result);
    static void releaseDescriptorPool(std::unique_ptr<InspectorVulkanObjects> objects);

private:
    bool contextsCreated = false;
    bool shutDown = false;
};

} // namespace Prism
