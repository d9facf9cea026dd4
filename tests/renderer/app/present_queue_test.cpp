// The present queue on a real swap chain under the X server, with every
// validation report a failure: which entries are drawn or skipped, the
// producer's wait on a full ring, destruction, and pacing.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/present_queue.h"
#include "present_rig.h"
#include "render/render_target.h"
#include "render/render_target_manager.h"
#include "rhi/vulkan_swap_chain.h"
#include "validation_log.h"

namespace {

using namespace Prism;

// What the draw hook saw: one call per drawn frame, with the time of the
// present before it.
PresentQueue* observedQueue = nullptr;
std::atomic<int> framesDrawn{0};
std::vector<TimePoint> previousPresentTimes;

void observeFrame(RenderCommandList*, RenderFramebuffer*) {
    framesDrawn++;
    previousPresentTimes.push_back(observedQueue->lastPresentTime);
}

static_assert(std::is_same_v<decltype(PresentQueue::lastPresentTime), std::chrono::steady_clock::time_point>,
              "a step of the wall clock must not stall presentation");

class PresentQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        validation = std::make_unique<zbc::test::ValidationLog>();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("Prism present", 0, 0, 320, 240, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_TRUE(rig.open(window)) << "no Vulkan device for the window";
        queue = std::make_unique<PresentQueue>();
        queue->drawHook = observeFrame;
        observedQueue = queue.get();
        framesDrawn = 0;
        previousPresentTimes.clear();
    }

    void TearDown() override {
        queue.reset();
        rig.close();
        SDL_DestroyWindow(window);
        SDL_Quit();
        EXPECT_EQ(validation->reports(), "");
    }

    void start() { queue->setup(rig.externals(shared)); }

    // What the graphics thread does on a screen update. A producer that
    // outlives the fixture's pointer (the queue is being destroyed meanwhile)
    // names its queue.
    static void produce(PresentQueue& target, uint64_t presentId) {
        target.writePresent().presentId = presentId;
        target.advanceWriteCursor();
    }
    void produce(uint64_t presentId) { produce(*queue, presentId); }

    std::unique_ptr<zbc::test::ValidationLog> validation;
    SDL_Window* window = nullptr;
    app_test::PresentRig rig;
    SharedQueueState shared;
    std::unique_ptr<PresentQueue> queue;
};

// Targets grow with the area of the resolution scale; what they take now,
// their rebuild frees first; a scale no larger adds nothing.
TEST(TargetGrowthAtScale, IsTheTargetsGrownByTheRatioOfTheScalesAreasLessWhatTheyTakeNow) {
    struct Case {
        const char* name;
        uint64_t targetBytes;
        float scale[2];
        std::array<float, 4> newScale;
        uint64_t growth;
    };
    const Case cases[] = {
        {"three times as wide and as tall", 1000, {3.0f, 3.0f}, {9.0f, 9.0f, 0.0f, 0.0f}, 8000},
        {"the aspect's scale counts", 1200, {4.0f, 3.0f}, {8.0f, 6.0f, 0.0f, 0.0f}, 3600},
        {"the same scale", 1000, {3.0f, 3.0f}, {3.0f, 3.0f, 0.0f, 0.0f}, 0},
        {"a smaller scale", 1000, {5.0f, 5.0f}, {3.0f, 3.0f, 0.0f, 0.0f}, 0},
        {"no targets", 0, {3.0f, 3.0f}, {9.0f, 9.0f, 0.0f, 0.0f}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(targetGrowthAtScale(c.targetBytes, c.scale, c.newScale), c.growth) << c.name;
    }
}

// The present queue tells the swap chain what the window-sized targets would
// add at a new window size: the targets there are (both kinds the workload
// thread keeps, every sample and the resolved copy), grown to the resolution
// scale the size gives. At 720 lines the scale is 3, at 1440 lines 6.
TEST_F(PresentQueueTest, TellsTheSwapChainWhatTheTargetsWouldAddAtANewWindowSize) {
    RenderTargetManager targets;
    RenderMultisampling fourSamples;
    fourSamples.sampleCount = 4;
    auto color = std::make_unique<RenderTarget>(0x100000, uint32_t(RenderTargetUsage::Color), fourSamples, false);
    color->setupColor(rig.worker.get(), 960, 720);
    targets.targets[1] = std::move(color);
    auto interpolated = std::make_unique<RenderTarget>(0x200000, uint32_t(RenderTargetUsage::Color),
                                                       RenderMultisampling(), false);
    interpolated->setupColor(rig.worker.get(), 960, 720);
    shared.interpolationTargets.push_back(std::move(interpolated));
    shared.renderTargetManager = &targets;
    shared.resolutionScale[0] = 3.0f;
    shared.resolutionScale[1] = 3.0f;
    start();
    auto* chain = static_cast<VulkanSwapChain*>(rig.swapChain.get());
    ASSERT_NE(chain->sizeGrowth, nullptr);
    const uint64_t targetBytes = uint64_t(960) * 720 * 4 * (4 + 1 + 1);
    EXPECT_EQ(chain->sizeGrowth(chain->sizeGrowthContext, 1920, 1440), 3 * targetBytes);
    EXPECT_EQ(chain->sizeGrowth(chain->sizeGrowthContext, 960, 720), 0u);
    queue.reset();
    shared.interpolationTargets.clear();
}

TEST_F(PresentQueueTest, TwoEntriesQueuedBeforeTheThreadWakesDrawOnlyTheSecond) {
    {
        std::lock_guard lock(shared.progressMutex);
        shared.presentProgress[0].totalFrames = 3;
    }
    produce(1);
    produce(2);
    start();
    queue->waitForPresentId(2);
    queue->waitForIdle();
    EXPECT_EQ(framesDrawn.load(), 1);
    std::lock_guard lock(shared.progressMutex);
    EXPECT_EQ(shared.presentProgress[0].presentedFrames, 3u);
}

TEST_F(PresentQueueTest, TheProducerWaitsOnTheFourthEntryUntilThePresentThreadReleasesOne) {
    start();
    std::atomic<int> advanced{0};
    std::unique_lock stall(queue->presentMutex);
    std::thread producer([&] {
        for (uint64_t id = 1; id <= 4; id++) {
            produce(id);
            advanced++;
        }
    });
    // Three entries fit; the fourth waits for the stalled present thread.
    while (advanced.load() < 3) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(advanced.load(), 3);
    stall.unlock();
    producer.join();
    EXPECT_EQ(advanced.load(), 4);
    queue->waitForPresentId(4);
}

TEST_F(PresentQueueTest, DestructionWakesTheWaitingThreadAndJoinsItWithoutPresenting) {
    start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.reset();
    EXPECT_EQ(framesDrawn.load(), 0);
}

TEST_F(PresentQueueTest, AProducerWaitingOnAFullRingIsReleasedByDestruction) {
    start();
    std::unique_lock stall(queue->presentMutex);
    // The destroyer empties the fixture's pointer before the destructor runs.
    PresentQueue& target = *queue;
    std::atomic<int> advanced{0};
    std::atomic<bool> returned{false};
    std::thread producer([&] {
        for (uint64_t id = 1; id <= 4; id++) {
            produce(target, id);
            advanced++;
        }
        returned = true;
    });
    while (advanced.load() < 3) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());
    // The destructor stops the queue before it joins the present thread,
    // which still waits for this lock.
    std::thread destroyer([&] { queue.reset(); });
    while (!returned.load()) {
        std::this_thread::yield();
    }
    stall.unlock();
    destroyer.join();
    producer.join();
}

// The pacing lower bound is exact: presents are timed on the steady clock and
// a sleep only ever lasts longer, so the tolerance is 0 ns.
TEST_F(PresentQueueTest, AtASixtyHertzTargetPresentsAreAtLeastASixtiethOfASecondApart) {
    {
        std::lock_guard lock(shared.mutex);
        shared.targetRate = 60;
        shared.sourceRate = 20;
    }
    start();
    constexpr uint64_t Presents = 8;
    for (uint64_t id = 1; id <= Presents; id++) {
        produce(id);
        queue->waitForPresentId(id);
    }
    queue->waitForIdle();
    ASSERT_EQ(framesDrawn.load(), int(Presents));
    // The first frame has no present before it.
    for (size_t i = 2; i < previousPresentTimes.size(); i++) {
        const auto gap = std::chrono::duration_cast<std::chrono::nanoseconds>(previousPresentTimes[i] - previousPresentTimes[i - 1]);
        EXPECT_GE(gap.count(), 16666666) << "present " << i;
    }
}

} // namespace
