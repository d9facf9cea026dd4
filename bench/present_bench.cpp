// The present loop's own cost, the baseline every later frame is measured
// against: one screen update at a time goes through the present queue, which
// clears a 1280 x 720 swap-chain image to black and presents it. Needs an X
// server (Xvfb) and the machine's Vulkan driver (lavapipe in CI).
#include <SDL.h>

#include <memory>

#include <benchmark/benchmark.h>

#include "app/application_window.h"
#include "app/present_queue.h"
#include "render/render_worker.h"

namespace {

using namespace Prism;

class NoEventFilter : public ApplicationWindow::Listener {
public:
    bool usesEventFilter() override { return false; }
    bool filterEvent(SDL_Event*) override { return false; }
};

void BM_PresentLoop1280x720(benchmark::State& state) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no X server for the window");
        return;
    }
    SDL_Window* window = SDL_CreateWindow("Prism present bench", 0, 0, 1280, 720, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
    NoEventFilter listener;
    ApplicationWindow appWindow;
    appWindow.setup(window, &listener, 0);
    std::unique_ptr<RenderInterface> renderInterface = window != nullptr ? createVulkanInterface(window) : nullptr;
    std::unique_ptr<RenderDevice> device = renderInterface != nullptr ? renderInterface->createDevice() : nullptr;
    if (device == nullptr) {
        state.SkipWithError("no Vulkan device for the window");
    } else {
        auto worker = std::make_unique<RenderWorker>(device.get(), "Present Graphics", RenderCommandListType::DIRECT);
        auto swapChain = worker->commandQueue->createSwapChain(window, 2, RenderFormat::B8G8R8A8_UNORM);
        SharedQueueState shared;
        auto queue = std::make_unique<PresentQueue>();
        PresentQueueExternals externals;
        externals.appWindow = &appWindow;
        externals.device = device.get();
        externals.swapChain = swapChain.get();
        externals.presentGraphicsWorker = worker.get();
        externals.sharedQueueState = &shared;
        queue->setup(externals);
        uint64_t presentId = 0;
        for (auto _ : state) {
            queue->writePresent().presentId = ++presentId;
            queue->advanceWriteCursor();
            queue->waitForPresentId(presentId);
        }
        queue->waitForIdle();
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        queue.reset();
        swapChain.reset();
        worker.reset();
    }
    device.reset();
    renderInterface.reset();
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
    SDL_Quit();
}
BENCHMARK(BM_PresentLoop1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
