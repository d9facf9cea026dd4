// A swap chain on an SDL window adopted by the renderer: acquire, clear and
// present cycles, resizes, a window without area, and a screenshot of the
// window taken from the X server.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/application_window.h"
#include "file_size_limit.h"
#include "hang_guard.h"
#include "rhi/device_memory_file.h"
#include "rhi/vulkan_swap_chain.h"
#include "validation_log.h"

// Xlib's macros (None, Bool, ...) clash with names of the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// A window minimised to nothing: SDL never makes an X window of no area, so
// the swap chain's size query is answered here while the flag is set and
// passed on to SDL otherwise.
namespace {
bool windowReportsNoArea = false;
}

extern "C" void SDL_GetWindowSize(SDL_Window* window, int* w, int* h) {
    if (windowReportsNoArea) {
        *w = 0;
        *h = 0;
        return;
    }
    using Query = void (*)(SDL_Window*, int*, int*);
    static Query real = reinterpret_cast<Query>(dlsym(RTLD_NEXT, "SDL_GetWindowSize"));
    real(window, w, h);
}

namespace {

using namespace Prism;

class NoFilter : public ApplicationWindow::Listener {
public:
    bool usesEventFilter() override { return false; }
    bool filterEvent(SDL_Event*) override { return false; }
};

constexpr RenderColor ClearColor{1.0f, 0.2f, 0.6f, 1.0f};
constexpr unsigned long ClearPixel = 0xFF3399;

// The colour of one pixel of the window as the X server holds it.
unsigned long windowPixel(SDL_Window* window, int x, int y) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        ADD_FAILURE() << "not an X11 window: " << SDL_GetError();
        return 0;
    }
    Display* display = info.info.x11.display;
    XSync(display, False);
    XImage* image = XGetImage(display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        ADD_FAILURE() << "XGetImage failed";
        return 0;
    }
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

class SwapChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        validation = std::make_unique<zbc::test::ValidationLog>();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("Prism", 0, 0, 320, 240, SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        pumpEvents();
        appWindow.setup(window, &listener, 0);
        ASSERT_EQ(appWindow.windowHandle, window);

        renderInterface = createVulkanInterface(appWindow.windowHandle);
        ASSERT_NE(renderInterface, nullptr);
        if (zbc::test::ValidationLog::layerRequested()) {
            ASSERT_TRUE(validation->opened()) << "the validation layer was requested but did not load";
        }
        device = renderInterface->createDevice();
        ASSERT_NE(device, nullptr);
        queue = device->createCommandQueue(RenderCommandListType::DIRECT);
        commandList = queue->createCommandList(RenderCommandListType::DIRECT);
        fence = device->createCommandFence();
        acquired = device->createCommandSemaphore();
    }

    void TearDown() override {
        if (device != nullptr) {
            vkDeviceWaitIdle(static_cast<VulkanDevice*>(device.get())->vk);
        }
        framebuffers.clear();
        rendered.clear();
        swapChain.reset();
        acquired.reset();
        fence.reset();
        commandList.reset();
        queue.reset();
        device.reset();
        renderInterface.reset();
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_Quit();
        windowReportsNoArea = false;
        EXPECT_EQ(validation->reports(), "");
    }

    static void pumpEvents() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
    }

    // One framebuffer and one render-finished semaphore per swap-chain texture.
    void rebuildTargets() {
        vkDeviceWaitIdle(static_cast<VulkanDevice*>(device.get())->vk);
        framebuffers.clear();
        rendered.clear();
        for (uint32_t i = 0; i < swapChain->getTextureCount(); i++) {
            const RenderTexture* texture = swapChain->getTexture(i);
            RenderFramebufferDesc desc;
            desc.colorAttachments = &texture;
            desc.colorAttachmentsCount = 1;
            framebuffers.push_back(device->createFramebuffer(desc));
            rendered.push_back(device->createCommandSemaphore());
        }
    }

    void clearAndPresent() {
        uint32_t index = 0;
        ASSERT_TRUE(swapChain->acquireTexture(acquired.get(), &index));
        ASSERT_LT(index, framebuffers.size());
        RenderTexture* texture = swapChain->getTexture(index);
        commandList->begin();
        RenderTextureBarrier toTarget{texture, RenderTextureLayout::COLOR_WRITE};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
        commandList->setFramebuffer(framebuffers[index].get());
        commandList->clearColor(0, ClearColor);
        RenderTextureBarrier toPresent{texture, RenderTextureLayout::PRESENT};
        commandList->barriers(RenderBarrierStage::NONE, nullptr, 0, &toPresent, 1);
        commandList->end();
        const RenderCommandList* lists[] = {commandList.get()};
        RenderCommandSemaphore* waits[] = {acquired.get()};
        RenderCommandSemaphore* signals[] = {rendered[index].get()};
        queue->executeCommandLists(lists, 1, waits, 1, signals, 1, fence.get());
        queue->waitForCommandFence(fence.get());
        EXPECT_TRUE(swapChain->present(index, signals, 1));
    }

    // The X server shows a present some time after it was queued, and only
    // once the window is mapped; keep presenting until the picture arrives.
    // Only the hang guard ends a wait for a picture that never comes.
    unsigned long settledPixel(int x, int y) {
        unsigned long pixel = 0;
        zbc::test::eventually(
            [&] {
                vkDeviceWaitIdle(static_cast<VulkanDevice*>(device.get())->vk);
                pixel = windowPixel(window, x, y);
                if (pixel == ClearPixel || HasFailure()) {
                    return true;
                }
                pumpEvents();
                clearAndPresent();
                return false;
            },
            std::chrono::milliseconds(20));
        return pixel;
    }

    std::unique_ptr<zbc::test::ValidationLog> validation;
    SDL_Window* window = nullptr;
    NoFilter listener;
    ApplicationWindow appWindow;
    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> commandList;
    std::unique_ptr<RenderCommandFence> fence;
    std::unique_ptr<RenderCommandSemaphore> acquired;
    std::unique_ptr<RenderSwapChain> swapChain;
    std::vector<std::unique_ptr<RenderFramebuffer>> framebuffers;
    std::vector<std::unique_ptr<RenderCommandSemaphore>> rendered;
};

TEST_F(SwapChainTest, ClearsAndPresentsOneHundredTwentyFrames) {
    swapChain = queue->createSwapChain(appWindow.windowHandle, 3, RenderFormat::B8G8R8A8_UNORM);
    EXPECT_TRUE(swapChain->isSetUp());
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_TRUE(swapChain->needsResize());
    ASSERT_TRUE(swapChain->resize());
    EXPECT_FALSE(swapChain->isEmpty());
    EXPECT_FALSE(swapChain->needsResize());
    EXPECT_EQ(swapChain->getWidth(), 320u);
    EXPECT_EQ(swapChain->getHeight(), 240u);
    EXPECT_EQ(swapChain->getTextureCount(), 3u);
    EXPECT_EQ(swapChain->getWindow(), window);
    auto* vulkanSwapChain = static_cast<VulkanSwapChain*>(swapChain.get());
    EXPECT_EQ(vulkanSwapChain->surfaceFormat.format, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_TRUE(swapChain->isVsyncEnabled());

    rebuildTargets();
    for (int frame = 0; frame < 120; frame++) {
        clearAndPresent();
        if (HasFatalFailure()) {
            return;
        }
    }
    EXPECT_EQ(settledPixel(0, 0), ClearPixel);
    EXPECT_EQ(settledPixel(319, 239), ClearPixel);
}

// lavapipe has no display timing; the capability is cleared as well so the
// case holds on a device that has it.
TEST_F(SwapChainTest, RefreshRateIsUnknownWithoutDisplayTiming) {
    swapChain = queue->createSwapChain(window, 3, RenderFormat::B8G8R8A8_UNORM);
    EXPECT_EQ(swapChain->getRefreshRate(), 0u);
    ASSERT_TRUE(swapChain->resize());
    static_cast<VulkanDevice*>(device.get())->capabilities.displayTiming = false;
    EXPECT_EQ(swapChain->getRefreshRate(), 0u);
}

TEST_F(SwapChainTest, AResizeRebuildsTheChainAtTheNewSize) {
    swapChain = queue->createSwapChain(window, 3, RenderFormat::B8G8R8A8_UNORM);
    ASSERT_TRUE(swapChain->resize());
    rebuildTargets();
    clearAndPresent();

    SDL_SetWindowSize(window, 200, 150);
    pumpEvents();
    EXPECT_TRUE(swapChain->needsResize());
    vkDeviceWaitIdle(static_cast<VulkanDevice*>(device.get())->vk);
    framebuffers.clear();
    ASSERT_TRUE(swapChain->resize());
    EXPECT_FALSE(swapChain->needsResize());
    EXPECT_EQ(swapChain->getWidth(), 200u);
    EXPECT_EQ(swapChain->getHeight(), 150u);
    auto* texture = static_cast<VulkanTexture*>(swapChain->getTexture(0));
    EXPECT_EQ(texture->desc.width, 200u);
    EXPECT_NE(texture->imageView, VK_NULL_HANDLE);
    rebuildTargets();
    for (int frame = 0; frame < 4; frame++) {
        clearAndPresent();
    }
    EXPECT_EQ(settledPixel(199, 149), ClearPixel);
}

TEST_F(SwapChainTest, AWindowWithoutAreaIsEmptyAndKeepsItsChain) {
    swapChain = queue->createSwapChain(window, 3, RenderFormat::B8G8R8A8_UNORM);
    ASSERT_TRUE(swapChain->resize());
    VkSwapchainKHR kept = static_cast<VulkanSwapChain*>(swapChain.get())->vk;

    windowReportsNoArea = true;
    EXPECT_TRUE(swapChain->needsResize());
    EXPECT_FALSE(swapChain->resize());
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_EQ(static_cast<VulkanSwapChain*>(swapChain.get())->vk, kept);

    windowReportsNoArea = false;
    EXPECT_TRUE(swapChain->needsResize());
    ASSERT_TRUE(swapChain->resize());
    EXPECT_FALSE(swapChain->isEmpty());
}

// Driver failures in the middle of a rebuild, through the loader's function
// pointers: after one, no swapchain and no texture wrapper may be left over.
PFN_vkCreateSwapchainKHR realCreateSwapchain = nullptr;
PFN_vkGetSwapchainImagesKHR realGetSwapchainImages = nullptr;

VKAPI_ATTR VkResult VKAPI_CALL failingCreateSwapchain(VkDevice, const VkSwapchainCreateInfoKHR*, const VkAllocationCallbacks*,
                                                      VkSwapchainKHR*) {
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

// The count the driver reports, when it reports fewer images than asked for.
uint32_t reportedImageCount = 1;

VKAPI_ATTR VkResult VKAPI_CALL tooFewSwapchainImages(VkDevice device, VkSwapchainKHR swapchain, uint32_t* count, VkImage* images) {
    VkResult result = realGetSwapchainImages(device, swapchain, count, images);
    if (images == nullptr) {
        *count = reportedImageCount;
    }
    return result;
}

// The retired swapchain each creation was handed.
std::vector<VkSwapchainKHR> passedOldSwapchains;

VKAPI_ATTR VkResult VKAPI_CALL recordingCreateSwapchain(VkDevice device, const VkSwapchainCreateInfoKHR* info,
                                                        const VkAllocationCallbacks* allocator, VkSwapchainKHR* created) {
    passedOldSwapchains.push_back(info->oldSwapchain);
    return realCreateSwapchain(device, info, allocator, created);
}

struct LoaderPointers {
    LoaderPointers() {
        realCreateSwapchain = vkCreateSwapchainKHR;
        realGetSwapchainImages = vkGetSwapchainImagesKHR;
    }
    ~LoaderPointers() {
        vkCreateSwapchainKHR = realCreateSwapchain;
        vkGetSwapchainImagesKHR = realGetSwapchainImages;
    }
};

TEST_F(SwapChainTest, AFailedRebuildLeavesNothingStale) {
    swapChain = queue->createSwapChain(window, 3, RenderFormat::B8G8R8A8_UNORM);
    ASSERT_TRUE(swapChain->resize());
    auto* vulkanSwapChain = static_cast<VulkanSwapChain*>(swapChain.get());
    LoaderPointers pointers;
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::string message;
    };
    const Case cases[] = {
        {"creation", [] { vkCreateSwapchainKHR = failingCreateSwapchain; },
         "vkCreateSwapchainKHR failed with error code 0xFFFFFFFE.\n"},
        {"image count",
         [] {
             reportedImageCount = 1;
             vkGetSwapchainImagesKHR = tooFewSwapchainImages;
         },
         "Image count differs from the texture count.\n"},
        {"one image fewer than the texture count",
         [] {
             reportedImageCount = 2;
             vkGetSwapchainImagesKHR = tooFewSwapchainImages;
         },
         "Image count differs from the texture count.\n"},
    };
    for (const Case& c : cases) {
        c.fail();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(swapChain->resize()) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.name;
        EXPECT_EQ(vulkanSwapChain->vk, VK_NULL_HANDLE) << c.name;
        EXPECT_TRUE(vulkanSwapChain->textures.empty()) << c.name;
        EXPECT_EQ(swapChain->getTexture(0), nullptr) << c.name;
        EXPECT_TRUE(swapChain->isEmpty()) << c.name;
        EXPECT_TRUE(swapChain->needsResize()) << c.name;

        vkCreateSwapchainKHR = realCreateSwapchain;
        vkGetSwapchainImagesKHR = realGetSwapchainImages;
        ASSERT_TRUE(swapChain->resize()) << c.name;
        EXPECT_FALSE(swapChain->isEmpty()) << c.name;
    }
    rebuildTargets();
    clearAndPresent();
}

TEST_F(SwapChainTest, ARebuildHandsTheDriverThePreviousSwapchain) {
    swapChain = queue->createSwapChain(window, 3, RenderFormat::B8G8R8A8_UNORM);
    LoaderPointers pointers;
    passedOldSwapchains.clear();
    vkCreateSwapchainKHR = recordingCreateSwapchain;
    ASSERT_TRUE(swapChain->resize());
    VkSwapchainKHR first = static_cast<VulkanSwapChain*>(swapChain.get())->vk;
    ASSERT_TRUE(swapChain->resize());
    ASSERT_EQ(passedOldSwapchains.size(), 2u);
    EXPECT_EQ(passedOldSwapchains[0], VK_NULL_HANDLE);
    EXPECT_EQ(passedOldSwapchains[1], first);
}

TEST_F(SwapChainTest, VsyncCannotBeTurnedOffWithoutImmediatePresents) {
    swapChain = queue->createSwapChain(window, 2, RenderFormat::B8G8R8A8_UNORM);
    ASSERT_TRUE(swapChain->resize());
    auto* vulkanSwapChain = static_cast<VulkanSwapChain*>(swapChain.get());
    swapChain->setVsyncEnabled(false);
    if (vulkanSwapChain->immediatePresentModeSupported) {
        EXPECT_TRUE(swapChain->needsResize());
        ASSERT_TRUE(swapChain->resize());
        EXPECT_FALSE(swapChain->isVsyncEnabled());
    } else {
        EXPECT_FALSE(swapChain->needsResize());
        EXPECT_TRUE(swapChain->isVsyncEnabled());
    }
}

TEST_F(SwapChainTest, AFormatTheSurfaceLacksLeavesAnEmptyChain) {
    testing::internal::CaptureStderr();
    swapChain = queue->createSwapChain(window, 3, RenderFormat::R32G32B32A32_FLOAT);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "No compatible surface formats were found.\n");
    EXPECT_FALSE(swapChain->isSetUp());
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_FALSE(swapChain->resize());
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_EQ(swapChain->getTexture(0), nullptr);
}

// What the chain's owner reports the renderer would add for a new size.
uint64_t reportedGrowth = 0;

uint64_t reportGrowth(void*, uint32_t, uint32_t) {
    return reportedGrowth;
}

struct InPlayResize {
    const char* name;
    // The room under the file-size limit beside the device's file, in KiB.
    uint64_t roomKiB;
    uint64_t growthKiB;
    bool admitted;
};

// Once its chain was made the program is in play. On the CPU driver, whose
// one file holds the device's memory, a window enlarged from 320x240 to
// 640x480 (three images of 1200 KiB) beyond the room the file-size limit
// leaves, counting the images and what the renderer reports it would add, is
// refused rather than the end of the program: the chain stays, the window is
// put back to the chain's size and one line says so, once; back at that
// size, the chain is made again. A size the room holds is made.
TEST_F(SwapChainTest, ASizeTheFileSizeLimitLeavesNoRoomForKeepsTheChainAndTheWindowInPlay) {
    if (!static_cast<VulkanDevice*>(device.get())->memoryInFile) {
        GTEST_SKIP() << "the device is a GPU, which keeps its memory in no file";
    }
    swapChain = queue->createSwapChain(window, 3, RenderFormat::B8G8R8A8_UNORM);
    ASSERT_TRUE(swapChain->resize());
    swapChain->setSizeGrowth(reportGrowth, nullptr);
    const InPlayResize cases[] = {
        {"the images pass the limit", 3000, 0, false},
        {"the images fit, not beside the renderer's growth", 5000, 2048, false},
        {"the images and the growth fit", 6000, 2048, true},
    };
    bool said = false;
    for (const InPlayResize& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t file = largestMemoryFileSize();
        zbc::test::FileSizeLimit limit{file + c.roomKiB * 1024};
        reportedGrowth = c.growthKiB * 1024;
        const VkSwapchainKHR before = static_cast<VulkanSwapChain*>(swapChain.get())->vk;
        SDL_SetWindowSize(window, 640, 480);
        pumpEvents();
        ASSERT_TRUE(swapChain->needsResize());
        vkDeviceWaitIdle(static_cast<VulkanDevice*>(device.get())->vk);
        testing::internal::CaptureStderr();
        const bool resized = swapChain->resize();
        const std::string line = testing::internal::GetCapturedStderr();
        EXPECT_EQ(resized, c.admitted);
        if (c.admitted) {
            EXPECT_EQ(line, "");
            EXPECT_EQ(swapChain->getWidth(), 640u);
            continue;
        }
        const uint64_t images = uint64_t(swapChain->getTextureCount()) * 640 * 480 * 4;
        EXPECT_EQ(line, said ? "" : windowSizeRefusedLine(640, 480, file + c.roomKiB * 1024, file + images + reportedGrowth,
                                                          320, 240));
        said = true;
        EXPECT_EQ(static_cast<VulkanSwapChain*>(swapChain.get())->vk, before);
        EXPECT_EQ(swapChain->getWidth(), 320u);
        EXPECT_FALSE(swapChain->isEmpty());
        int width = 0;
        int height = 0;
        EXPECT_TRUE(zbc::test::eventually([&] {
            pumpEvents();
            SDL_GetWindowSize(window, &width, &height);
            return width == 320 && height == 240;
        })) << width << "x" << height;
        ASSERT_TRUE(swapChain->resize());
        EXPECT_EQ(swapChain->getWidth(), 320u);
    }
    EXPECT_TRUE(said);
    rebuildTargets();
    clearAndPresent();
}

// SDL keeps asking things of its window after another client destroyed it;
// Xlib's default handler would end the test for the failed requests.
int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

// Another X client destroys the window before its chain is made: the driver
// fails the surface for the missing window, and the chain reports its
// surface lost without a word, for its owner to tell the user about the
// window once. A window that is still there gets the failure's line (the
// surface format case above).
TEST_F(SwapChainTest, AWindowDestroyedBeforeItsSurfaceLeavesALostChainThatSaysNothing) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWindowWMInfo(window, &info), SDL_TRUE) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    const XErrorHandler previous = XSetErrorHandler(ignoreXErrors);
    Display* other = XOpenDisplay(DisplayString(info.info.x11.display));
    ASSERT_NE(other, nullptr);
    XDestroyWindow(other, info.info.x11.window);
    XCloseDisplay(other);

    testing::internal::CaptureStderr();
    swapChain = queue->createSwapChain(window, 3, RenderFormat::B8G8R8A8_UNORM);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(swapChain->isSurfaceLost());
    EXPECT_FALSE(swapChain->isSetUp());
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_FALSE(swapChain->resize());

    swapChain.reset();
    SDL_DestroyWindow(window);
    window = nullptr;
    XSync(info.info.x11.display, False);
    XSetErrorHandler(previous);
}

} // namespace
