// The Vulkan interface for an SDL window: the window's surface extensions are
// required on top of the interface's own.
#include <SDL.h>
#include <SDL_vulkan.h>
#include <gtest/gtest.h>

#include "rhi/vulkan_device.h"
#include "validation_log.h"

namespace {

TEST(VulkanWindow, InterfaceAndDeviceForAWindow) {
    zbc::test::ValidationLog validation;
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("Prism", 0, 0, 64, 64, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        auto renderInterface = Prism::createVulkanInterface(window);
        ASSERT_NE(renderInterface, nullptr);
        VkSurfaceKHR surface = VK_NULL_HANDLE;
        VkInstance instance = static_cast<Prism::VulkanInterface*>(renderInterface.get())->instance;
        // SDL can make a surface only when its extensions were enabled.
        ASSERT_EQ(SDL_Vulkan_CreateSurface(window, instance, &surface), SDL_TRUE) << SDL_GetError();
        vkDestroySurfaceKHR(instance, surface, nullptr);
        EXPECT_NE(renderInterface->createDevice(), nullptr);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    EXPECT_EQ(validation.reports(), "");
}

} // namespace
