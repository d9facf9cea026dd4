#include "rhi/vulkan_swap_chain.h"

#include <SDL.h>
#include <SDL_vulkan.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "rhi/device_memory_file.h"
#include "rhi/vulkan_objects.h"
#include "rhi/vulkan_translation.h"
#include "rhi/window_system.h"

namespace Prism {

namespace {

thread_local std::vector<VkSemaphore> presentWaitSemaphores;

} // namespace

uint32_t swapChainTextureCount(uint32_t requested, uint32_t minImageCount, uint32_t maxImageCount) {
    uint32_t count = std::max(requested, minImageCount);
    if (maxImageCount != 0) {
        count = std::min(count, std::max(minImageCount, maxImageCount));
    }
    return count;
}

VkCompositeAlphaFlagBitsKHR chooseCompositeAlpha(VkCompositeAlphaFlagsKHR supported) {
    if ((supported & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) != 0) {
        return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    }
    if ((supported & VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR) != 0) {
        return VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    }
    return VkCompositeAlphaFlagBitsKHR(0);
}

uint32_t refreshRateFromCycle(uint64_t refreshDurationNanoseconds) {
    if (refreshDurationNanoseconds == 0) {
        return 0;
    }
    return uint32_t(std::llround(1000000000.0 / double(refreshDurationNanoseconds)));
}

std::unique_ptr<RenderSwapChain> VulkanCommandQueue::createSwapChain(RenderWindow window, uint32_t textureCount, RenderFormat format) {
    return std::make_unique<VulkanSwapChain>(this, window, textureCount, format);
}

VulkanSwapChain::VulkanSwapChain(VulkanCommandQueue* commandQueue, RenderWindow renderWindow, uint32_t textureCount,
                                 RenderFormat format)
    : commandQueue(commandQueue), renderWindow(renderWindow), textureCount(textureCount), format(format) {
    VulkanDevice* device = commandQueue->device;
    VkInstance instance = device->renderInterface->instance;
    if (SDL_Vulkan_CreateSurface(renderWindow, instance, &surface) != SDL_TRUE) {
        surface = VK_NULL_HANDLE;
        if (!noteWindowGone()) {
            fprintf(stderr, "SDL_Vulkan_CreateSurface failed with error %s.\n", SDL_GetError());
        }
        return;
    }

    VkBool32 presentSupported = VK_FALSE;
    VkResult result = vkGetPhysicalDeviceSurfaceSupportKHR(device->physicalDevice, commandQueue->familyIndex, surface, &presentSupported);
    if (result != VK_SUCCESS) {
        if (!noteSurfaceLost(result) && !noteWindowGone()) {
            reportVulkanFailure("vkGetPhysicalDeviceSurfaceSupportKHR", result);
        }
        return;
    }
    if (!presentSupported) {
        if (!noteWindowGone()) {
            fprintf(stderr, "Command queue does not support present.\n");
        }
        return;
    }

    VkSurfaceCapabilitiesKHR surfaceCapabilities{};
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, surface, &surfaceCapabilities);
    compositeAlpha = chooseCompositeAlpha(surfaceCapabilities.supportedCompositeAlpha);
    if (compositeAlpha == 0) {
        if (!noteWindowGone()) {
            fprintf(stderr, "No known supported alpha compositing mode\n");
        }
        return;
    }
    this->textureCount = swapChainTextureCount(textureCount, surfaceCapabilities.minImageCount, surfaceCapabilities.maxImageCount);

    uint32_t surfaceFormatCount = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &surfaceFormatCount, nullptr);
    std::vector<VkSurfaceFormatKHR> surfaceFormats(surfaceFormatCount);
    vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &surfaceFormatCount, surfaceFormats.data());
    uint32_t presentModeCount = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(device->physicalDevice, surface, &presentModeCount, nullptr);
    std::vector<VkPresentModeKHR> presentModes(presentModeCount);
    vkGetPhysicalDeviceSurfacePresentModesKHR(device->physicalDevice, surface, &presentModeCount, presentModes.data());
    immediatePresentModeSupported =
        std::find(presentModes.begin(), presentModes.end(), VK_PRESENT_MODE_IMMEDIATE_KHR) != presentModes.end();

    VkFormat wanted = toVk(format);
    auto match = std::find_if(surfaceFormats.begin(), surfaceFormats.end(),
                              [wanted](const VkSurfaceFormatKHR& entry) { return entry.format == wanted; });
    if (match == surfaceFormats.end()) {
        if (!noteWindowGone()) {
            fprintf(stderr, "No compatible surface formats were found.\n");
        }
        return;
    }
    surfaceFormat = *match;
    requestedPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    commandQueue->swapChains.insert(this);
}

VulkanSwapChain::~VulkanSwapChain() {
    releaseSwapchain();
    if (surface != VK_NULL_HANDLE) {
        vkDestroySurfaceKHR(commandQueue->device->renderInterface->instance, surface, nullptr);
    }
    commandQueue->swapChains.erase(this);
}

void VulkanSwapChain::releaseSwapchain() {
    // The wrappers destroy their views and leave the images to the swapchain.
    textures.clear();
    if (vk != VK_NULL_HANDLE) {
        vkDestroySwapchainKHR(commandQueue->device->vk, vk, nullptr);
        vk = VK_NULL_HANDLE;
    }
}

void VulkanSwapChain::windowSize(uint32_t& windowWidth, uint32_t& windowHeight) const {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(renderWindow, &w, &h);
    windowWidth = uint32_t(std::max(w, 0));
    windowHeight = uint32_t(std::max(h, 0));
}

void VulkanSwapChain::setSizeGrowth(uint64_t (*growth)(void* context, uint32_t width, uint32_t height), void* context) {
    sizeGrowth = growth;
    sizeGrowthContext = context;
}

// The size the last chain was made at stays the window's: the window system
// is asked for it once per size it refused, and the user is told once. The
// chain is left as it is; presents wait until the window is back at its size
// and a chain is made for it (one the window outgrew meanwhile is out of date).
bool VulkanSwapChain::admitSizeInPlay(uint32_t windowWidth, uint32_t windowHeight, uint64_t imageBytes) {
    const bool sizeChanges = windowWidth != createInfo.imageExtent.width || windowHeight != createInfo.imageExtent.height;
    const uint64_t growth = sizeChanges && sizeGrowth != nullptr ? sizeGrowth(sizeGrowthContext, windowWidth, windowHeight) : 0;
    uint64_t limit = 0;
    uint64_t need = 0;
    if (fileSizeLimitAdmits(imageBytes + growth, limit, need)) {
        refusedWidth = 0;
        refusedHeight = 0;
        return true;
    }
    const VkExtent2D kept = createInfo.imageExtent;
    if (!refusalSaid) {
        refusalSaid = true;
        std::fputs(windowSizeRefusedLine(windowWidth, windowHeight, limit, need, kept.width, kept.height).c_str(), stderr);
    }
    if (windowWidth != refusedWidth || windowHeight != refusedHeight) {
        refusedWidth = windowWidth;
        refusedHeight = windowHeight;
        windowSystemResize(renderWindow, kept.width, kept.height);
    }
    return false;
}

bool VulkanSwapChain::resize() {
    uint32_t windowWidth = 0;
    uint32_t windowHeight = 0;
    windowSize(windowWidth, windowHeight);
    // A minimised window keeps its chain until it has an area again.
    if (windowWidth == 0 || windowHeight == 0) {
        width = windowWidth;
        height = windowHeight;
        return false;
    }
    // A chain that failed to set up has nothing to build with, and a lost
    // surface never comes back.
    if (!isSetUp() || surfaceLost) {
        width = windowWidth;
        height = windowHeight;
        return false;
    }
    // The driver gives the images device memory of their own. The start
    // cannot go on without them; in play the window goes back to the size
    // its chain has.
    if (commandQueue->device->memoryInFile) {
        const uint64_t imageBytes = uint64_t(textureCount) * windowWidth * windowHeight * RenderFormatSize(format);
        if (!made) {
            endUnlessTheFileSizeLimitAdmits(imageBytes);
        } else if (!admitSizeInPlay(windowWidth, windowHeight, imageBytes)) {
            return false;
        }
    }
    width = windowWidth;
    height = windowHeight;
    VkDevice device = commandQueue->device->vk;
    // The views go first; the images stay with the old swapchain until it is replaced.
    textures.clear();

    createInfo = {};
    createInfo.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    createInfo.surface = surface;
    createInfo.minImageCount = textureCount;
    createInfo.imageFormat = surfaceFormat.format;
    createInfo.imageColorSpace = surfaceFormat.colorSpace;
    createInfo.imageExtent = {width, height};
    createInfo.imageArrayLayers = 1;
    createInfo.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    createInfo.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    createInfo.preTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    createInfo.compositeAlpha = compositeAlpha;
    createInfo.presentMode = requestedPresentMode;
    createInfo.clipped = VK_TRUE;
    createInfo.oldSwapchain = vk;

    VkSwapchainKHR created = VK_NULL_HANDLE;
    VkResult result = vkCreateSwapchainKHR(device, &createInfo, nullptr, &created);
    // The old swapchain is retired even when the new one fails: it goes either way.
    if (vk != VK_NULL_HANDLE) {
        vkDestroySwapchainKHR(device, vk, nullptr);
        vk = VK_NULL_HANDLE;
    }
    if (result != VK_SUCCESS) {
        // The owner tells the user about a lost window once; this would be
        // said at every retry.
        if (!noteSurfaceLost(result)) {
            reportVulkanFailure("vkCreateSwapchainKHR", result);
        }
        return false;
    }
    vk = created;
    made = true;
    presentMode = requestedPresentMode;

    uint32_t imageCount = 0;
    vkGetSwapchainImagesKHR(device, vk, &imageCount, nullptr);
    if (imageCount < textureCount) {
        releaseSwapchain();
        fprintf(stderr, "Image count differs from the texture count.\n");
        return false;
    }
    textureCount = imageCount;

    std::vector<VkImage> images(imageCount);
    result = vkGetSwapchainImagesKHR(device, vk, &imageCount, images.data());
    if (result != VK_SUCCESS) {
        releaseSwapchain();
        reportVulkanFailure("vkGetSwapchainImagesKHR", result);
        return false;
    }

    textures.resize(imageCount);
    for (uint32_t i = 0; i < imageCount; i++) {
        auto texture = std::make_unique<VulkanTexture>(commandQueue->device, images[i]);
        texture->desc.dimension = RenderTextureDimension::TEXTURE_2D;
        texture->desc.width = width;
        texture->desc.height = height;
        texture->desc.depth = 1;
        texture->desc.mipLevels = 1;
        texture->desc.format = format;
        texture->desc.flags = RenderTextureFlag::RENDER_TARGET;
        texture->imageFormat = surfaceFormat.format;
        texture->imageSubresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        texture->createImageView();
        textures[i] = std::move(texture);
    }
    return true;
}

bool VulkanSwapChain::present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount) {
    presentWaitSemaphores.clear();
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        presentWaitSemaphores.push_back(static_cast<VulkanCommandSemaphore*>(waitSemaphores[i])->vk);
    }
    VkPresentInfoKHR presentInfo{};
    presentInfo.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    presentInfo.waitSemaphoreCount = waitSemaphoreCount;
    presentInfo.pWaitSemaphores = waitSemaphoreCount > 0 ? presentWaitSemaphores.data() : nullptr;
    presentInfo.swapchainCount = 1;
    presentInfo.pSwapchains = &vk;
    presentInfo.pImageIndices = &textureIndex;

    VkPresentIdKHR presentIdInfo{};
    if (commandQueue->device->capabilities.presentWait) {
        presentId++;
        presentIdInfo.sType = VK_STRUCTURE_TYPE_PRESENT_ID_KHR;
        presentIdInfo.swapchainCount = 1;
        presentIdInfo.pPresentIds = &presentId;
        presentInfo.pNext = &presentIdInfo;
    }

    VkResult result;
    {
        std::lock_guard lock(*commandQueue->queue->mutex);
        result = vkQueuePresentKHR(commandQueue->queue->vk, &presentInfo);
    }
    noteSurfaceLost(result);
    return result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR;
}

void VulkanSwapChain::wait() {
    // Never the last present: the one before it, so one frame stays queued.
    if (commandQueue->device->capabilities.presentWait && presentId > 1) {
        vkWaitForPresentKHR(commandQueue->device->vk, vk, presentId - 1, 100000000);
    }
}

bool VulkanSwapChain::needsResize() const {
    uint32_t windowWidth = 0;
    uint32_t windowHeight = 0;
    windowSize(windowWidth, windowHeight);
    return vk == VK_NULL_HANDLE || windowWidth != width || windowHeight != height || requestedPresentMode != presentMode;
}

void VulkanSwapChain::setVsyncEnabled(bool vsyncEnabled) {
    if (immediatePresentModeSupported) {
        requestedPresentMode = vsyncEnabled ? VK_PRESENT_MODE_FIFO_KHR : VK_PRESENT_MODE_IMMEDIATE_KHR;
    }
}

bool VulkanSwapChain::isVsyncEnabled() const { return presentMode == VK_PRESENT_MODE_FIFO_KHR; }

uint32_t VulkanSwapChain::getWidth() const { return width; }

uint32_t VulkanSwapChain::getHeight() const { return height; }

RenderTexture* VulkanSwapChain::getTexture(uint32_t textureIndex) {
    // A failed resize leaves no wrappers behind the count it reports.
    return textureIndex < textures.size() ? textures[textureIndex].get() : nullptr;
}

uint32_t VulkanSwapChain::getTextureCount() const { return textureCount; }

bool VulkanSwapChain::acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) {
    VkSemaphore semaphore = static_cast<VulkanCommandSemaphore*>(signalSemaphore)->vk;
    VkResult result = vkAcquireNextImageKHR(commandQueue->device->vk, vk, UINT64_MAX, semaphore, VK_NULL_HANDLE, textureIndex);
    noteSurfaceLost(result);
    return result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR;
}

RenderWindow VulkanSwapChain::getWindow() const { return renderWindow; }

bool VulkanSwapChain::isEmpty() const { return surfaceLost || vk == VK_NULL_HANDLE || width == 0 || height == 0; }

bool VulkanSwapChain::isSurfaceLost() const { return surfaceLost; }

// The surface's format is the last thing the constructor settles.
bool VulkanSwapChain::isSetUp() const { return surfaceFormat.format != VK_FORMAT_UNDEFINED; }

bool VulkanSwapChain::noteSurfaceLost(VkResult result) {
    if (result != VK_ERROR_SURFACE_LOST_KHR) {
        return false;
    }
    surfaceLost = true;
    return true;
}

// A window that another program destroyed during the set-up takes the
// surface with it, and the driver then fails whatever it is asked (an Xlib
// surface for a missing window comes back as out of host memory): that is
// the owner's lost window, to be told once, not a fault of the chain.
bool VulkanSwapChain::noteWindowGone() {
    if (windowSystemHas(renderWindow)) {
        return false;
    }
    surfaceLost = true;
    return true;
}

uint32_t VulkanSwapChain::getRefreshRate() const {
    // Without display timing the entry point is not loaded: the rate is
    // unknown (0), as it is without a swapchain to ask about.
    if (!commandQueue->device->capabilities.displayTiming || vk == VK_NULL_HANDLE) {
        return 0;
    }
    VkRefreshCycleDurationGOOGLE duration{};
    VkResult result = vkGetRefreshCycleDurationGOOGLE(commandQueue->device->vk, vk, &duration);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkGetRefreshCycleDurationGOOGLE", result);
        return 0;
    }
    return refreshRateFromCycle(duration.refreshDuration);
}

} // namespace Prism
