// The Vulkan swap chain of an SDL window: a surface, a swapchain and one
// texture wrapper per swapchain image (the images belong to the swapchain).
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "rhi/vulkan_commands.h"
#include "rhi/vulkan_resources.h"

namespace Prism {

// The requested count raised to the surface's minimum and lowered to its
// maximum; a maximum of 0 means the surface sets no limit.
uint32_t swapChainTextureCount(uint32_t requested, uint32_t minImageCount, uint32_t maxImageCount);
// Opaque when supported, else inherit; 0 when neither is.
VkCompositeAlphaFlagBitsKHR chooseCompositeAlpha(VkCompositeAlphaFlagsKHR supported);
// A refresh cycle in nanoseconds as whole Hz, rounded to nearest.
uint32_t refreshRateFromCycle(uint64_t refreshDurationNanoseconds);

class VulkanSwapChain : public RenderSwapChain {
public:
    VkSwapchainKHR vk = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VulkanCommandQueue* commandQueue = nullptr;
    RenderWindow renderWindow = nullptr;
    uint32_t textureCount = 0;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t width = 0;
    uint32_t height = 0;
    VkSwapchainCreateInfoKHR createInfo{};
    VkSurfaceFormatKHR surfaceFormat{};
    VkPresentModeKHR presentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkPresentModeKHR requestedPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkCompositeAlphaFlagBitsKHR compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    std::vector<std::unique_ptr<VulkanTexture>> textures;
    uint64_t presentId = 0;
    bool immediatePresentModeSupported = false;
    // Set on the present thread, read by the thread that drives the renderer.
    std::atomic<bool> surfaceLost{false};
    // Once a chain was made, the program is in play: a size the device's
    // memory has no room for is refused rather than the end of the program.
    bool made = false;
    uint64_t (*sizeGrowth)(void* context, uint32_t width, uint32_t height) = nullptr;
    void* sizeGrowthContext = nullptr;
    // The window size last refused, 0 x 0 after a size was admitted.
    uint32_t refusedWidth = 0;
    uint32_t refusedHeight = 0;
    bool refusalSaid = false;

    VulkanSwapChain(VulkanCommandQueue* commandQueue, RenderWindow renderWindow, uint32_t textureCount, RenderFormat format);
    ~VulkanSwapChain() override;
    bool present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount) override;
    void wait() override;
    bool resize() override;
    bool needsResize() const override;
    void setVsyncEnabled(bool vsyncEnabled) override;
    bool isVsyncEnabled() const override;
    uint32_t getWidth() const override;
    uint32_t getHeight() const override;
    RenderTexture* getTexture(uint32_t textureIndex) override;
    uint32_t getTextureCount() const override;
    bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) override;
    RenderWindow getWindow() const override;
    bool isEmpty() const override;
    uint32_t getRefreshRate() const override;
    bool isSurfaceLost() const override;
    bool isSetUp() const override;
    void setSizeGrowth(uint64_t (*growth)(void* context, uint32_t width, uint32_t height), void* context) override;

private:
    // True (and the loss recorded) when result says the surface is gone.
    bool noteSurfaceLost(VkResult result);
    // True (and the loss recorded) when the window system no longer has the
    // window: a set-up step that failed then says nothing.
    bool noteWindowGone();
    void windowSize(uint32_t& windowWidth, uint32_t& windowHeight) const;
    // Whether the device's file has room, under the file-size limit, for the
    // images of a chain of the window's size and what the renderer adds for
    // that size; when not, the refusal is handled (see the definition).
    bool admitSizeInPlay(uint32_t windowWidth, uint32_t windowHeight, uint64_t imageBytes);
    // Destroys the views, then the swapchain; the wrappers go with them.
    void releaseSwapchain();
};

} // namespace Prism
