// The present loop's own cost, the baseline every later frame is measured
// against: one screen update at a time goes through the present queue, which
// clears a 1280 x 720 swap-chain image to black and presents it. Needs an X
// server (Xvfb) and the machine's Vulkan driver (lavapipe in CI).
#include <SDL.h>

#include <memory>

#include <benchmark/benchmark.h>

#include "app/present_queue.h"
#include "present_rig.h"

namespace {

using namespace Prism;

void BM_PresentLoop1280x720(benchmark::State& state) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no X server for the window");
        return;
    }
    SDL_Window* window = SDL_CreateWindow("Prism present bench", 0, 0, 1280, 720, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
    app_test::PresentRig rig;
    if (!rig.open(window)) {
        state.SkipWithError("no Vulkan device for the window");
    } else {
        SharedQueueState shared;
        auto queue = std::make_unique<PresentQueue>();
        queue->setup(rig.externals(shared));
        uint64_t presentId = 0;
        for (auto _ : state) {
            queue->writePresent().presentId = ++presentId;
            queue->advanceWriteCursor();
            queue->waitForPresentId(presentId);
        }
        queue->waitForIdle();
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        queue.reset();
    }
    rig.close();
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
    SDL_Quit();
}
BENCHMARK(BM_PresentLoop1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
