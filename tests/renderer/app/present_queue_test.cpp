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
