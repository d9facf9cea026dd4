// The Vulkan interface for an SDL window: the window's surface extensions are
// required on top of the interface's own.
#include <SDL.h>
#include <SDL_vulkan.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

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

struct SwapChainLimitCase {
    const char* name;
    // The hard file-size limit.
    uint64_t limitBytes;
    // Whether the chain is made, and the run ends with status 0.
    bool made;
};

void PrintTo(const SwapChainLimitCase& c, std::ostream* os) {
    *os << c.name;
}

// Under the case's hard file-size limit, makes the swap chain of a 640x480
// window, whose three images of 1200 KiB the driver gives device memory of
// their own; ends with status 0 once it is made.
[[noreturn]] void makeASwapChainUnderAFileSizeLimit(uint64_t limitBytes) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{limitBytes, limitBytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    SDL_Init(SDL_INIT_VIDEO);
    SDL_Window* window = SDL_CreateWindow("Prism", 0, 0, 640, 480, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
    std::unique_ptr<Prism::RenderInterface> renderInterface = Prism::createVulkanInterface(window);
    std::unique_ptr<Prism::RenderDevice> device = renderInterface->createDevice();
    std::unique_ptr<Prism::RenderCommandQueue> queue = device->createCommandQueue(Prism::RenderCommandListType::DIRECT);
    std::unique_ptr<Prism::RenderSwapChain> swapChain =
        queue->createSwapChain(window, 3, Prism::RenderFormat::B8G8R8A8_UNORM);
    std::_Exit(swapChain->resize() && swapChain->getTextureCount() == 3 ? 0 : 2);
}

class SwapChainUnderAFileSizeLimit : public ::testing::TestWithParam<SwapChainLimitCase> {};

// On the CPU driver, which keeps device memory in one file, the start's swap
// chain whose three images would take the file past the file-size limit ends
// the program before it is made, with the limit's line and status 1.
TEST_P(SwapChainUnderAFileSizeLimit, IsMadeOrEndsTheProgramWithItsLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    {
        std::unique_ptr<Prism::RenderInterface> renderInterface = Prism::createVulkanInterface(nullptr);
        std::unique_ptr<Prism::RenderDevice> device = renderInterface->createDevice();
        ASSERT_NE(device, nullptr);
        if (static_cast<Prism::VulkanDevice*>(device.get())->physicalDeviceProperties.deviceType !=
            VK_PHYSICAL_DEVICE_TYPE_CPU) {
            GTEST_SKIP() << "the device is a GPU, which keeps its memory in no file";
        }
    }
    const SwapChainLimitCase& c = GetParam();
    if (c.made) {
        EXPECT_EXIT(makeASwapChainUnderAFileSizeLimit(c.limitBytes), testing::ExitedWithCode(0), "");
        return;
    }
    EXPECT_EXIT(makeASwapChainUnderAFileSizeLimit(c.limitBytes), testing::ExitedWithCode(1),
                "^The file-size limit \\(ulimit -f\\) is " + std::to_string(c.limitBytes / 1024) +
                    " KiB, and the renderer needs 3600 KiB of device memory, which the CPU Vulkan driver keeps in one "
                    "file\\. Raise the limit \\(ulimit -f unlimited\\) and start again\\.\n$");
}

INSTANTIATE_TEST_SUITE_P(Limits, SwapChainUnderAFileSizeLimit, ::testing::Values(
    SwapChainLimitCase{"below one image", 1u << 20, false},
    SwapChainLimitCase{"between one image and three", 2u << 20, false},
    SwapChainLimitCase{"above three images", 4u << 20, true}));

} // namespace
