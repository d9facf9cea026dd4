// What the present thread works with, on a window the caller made and keeps:
// the application window over it, a Vulkan device on the window's driver, the
// present worker and a two-image swap chain. They go in the reverse order.
#pragma once

#include <SDL.h>

#include <memory>

#include "app/application_window.h"
#include "app/present_queue.h"
#include "render/render_worker.h"

namespace app_test {

class NoEventFilter : public Prism::ApplicationWindow::Listener {
public:
    bool usesEventFilter() override { return false; }
    bool filterEvent(SDL_Event*) override { return false; }
};

struct PresentRig {
    // False when there is no window or the machine gives no Vulkan device
    // for it.
    bool open(SDL_Window* window) {
        appWindow.setup(window, &listener, 0);
        renderInterface = window != nullptr ? Prism::createVulkanInterface(window) : nullptr;
        device = renderInterface != nullptr ? renderInterface->createDevice() : nullptr;
        if (device == nullptr) {
            return false;
        }
        worker = std::make_unique<Prism::RenderWorker>(device.get(), "Present Graphics",
                                                       Prism::RenderCommandListType::DIRECT);
        swapChain = worker->commandQueue->createSwapChain(window, 2, Prism::RenderFormat::B8G8R8A8_UNORM);
        return true;
    }

    // What a present queue on the rig is set up with; the shader library is
    // left to the caller.
    Prism::PresentQueueExternals externals(Prism::SharedQueueState& shared) {
        Prism::PresentQueueExternals result;
        result.appWindow = &appWindow;
        result.device = device.get();
        result.swapChain = swapChain.get();
        result.presentGraphicsWorker = worker.get();
        result.sharedQueueState = &shared;
        return result;
    }

    // Whatever was made on the device must be gone first.
    void close() {
        swapChain.reset();
        worker.reset();
        device.reset();
        renderInterface.reset();
    }

    NoEventFilter listener;
    Prism::ApplicationWindow appWindow;
    std::unique_ptr<Prism::RenderInterface> renderInterface;
    std::unique_ptr<Prism::RenderDevice> device;
    std::unique_ptr<Prism::RenderWorker> worker;
    std::unique_ptr<Prism::RenderSwapChain> swapChain;
};

} // namespace app_test
