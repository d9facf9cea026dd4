// Screen updates on their way to the window: a ring of four entries filled on
// the graphics thread and drawn, paced and presented by the "Prism Present"
// thread, which also keeps the swap chain in step with the window.
//
// The producer side is inline: the frame state, a layer below the queue's own
// thread code, fills the ring.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/shared_queue_state.h"
#include "app/timing.h"
#include "frame/framebuffer_manager.h"
#include "frame/vi.h"
#include "frame/vi_renderer.h"
#include "recomp/host_thread.h"
#include "rhi/render_interface.h"
#include "tools/inspector.h"

namespace Prism {

class RenderTarget;

// What targets that take targetBytes at one resolution scale would add to
// the device's memory at another: grown by the ratio of the scales' areas,
// less what they take now, which their rebuild frees first; nothing when
// they do not grow.
uint64_t targetGrowthAtScale(uint64_t targetBytes, const float (&scale)[2], const std::array<float, 4>& newScale);

// Called for every drawn frame inside its command list, after the picture and
// before the inspector.
using RenderHookDraw = void (*)(RenderCommandList* commandList, RenderFramebuffer* framebuffer);

class PresentQueue {
public:
    static constexpr uint32_t PresentCount = 4;

    struct Present {
        VI screenVI;
        std::vector<uint8_t> ramSnapshot;
        std::vector<FramebufferOperation> framebufferOperations;
        uint32_t debuggerFramebufferAddress = 0;
        bool debuggerFramebufferSet = false;
        bool paused = false;
        uint64_t presentId = 0;
        uint64_t workloadId = 0;
    };

    PresentQueue() = default;
    // Wakes and joins the present thread, then releases what it drew with.
    ~PresentQueue();
    PresentQueue(const PresentQueue&) = delete;
    PresentQueue& operator=(const PresentQueue&) = delete;

    void setup(const PresentQueueExternals& externals);
    // Present thread, holding the shared render and resource locks: the
    // render target that shows what the entry's VI registers show, null when
    // the screen is blank or no drawn target holds the picture. Records the
    // registers in the queue's VI history.
    RenderTarget* chooseSource(const Present& entry, PresentationMode mode);
    // Set by chooseSource: the framebuffer shown is one the last workload
    // drew, so the frames interpolated for it are shown as well.
    bool sourceFromWorkload = false;
    // The guest address of the framebuffer chooseSource showed; 0 for none.
    uint32_t shownAddress = 0;
    // Present thread, holding the shared render and resource locks: runs the
    // entry's framebuffer operations on the shared framebuffers' targets.
    void performFramebufferOperations(const Present& entry);
    // The entry the producer fills next.
    Present& writePresent() { return presents[writeCursor]; }
    // Blocks while the ring is full, until the present thread releases an
    // entry or stops.
    void advanceWriteCursor() {
        {
            std::unique_lock lock(cursorMutex);
            // Sleeps rather than spins: a CPU Vulkan driver needs every core it can get.
            cursorCondition.wait(lock, [this] { return !ringFull() || !running; });
            writeCursor = (writeCursor + 1) & (PresentCount - 1);
        }
        cursorCondition.notify_all();
    }
    void skipToLatest() {
        {
            std::lock_guard lock(cursorMutex);
            presentCursor = previousWriteCursor();
        }
        cursorCondition.notify_all();
    }
    uint32_t previousWriteCursor() const { return (writeCursor + PresentCount - 1) & (PresentCount - 1); }
    // Returns once no entry is being presented.
    void waitForIdle() { std::lock_guard lock(presentMutex); }
    void waitForPresentId(uint64_t id) {
        std::unique_lock lock(presentIdMutex);
        presentIdCondition.wait(lock, [&] { return presentId >= id || !running; });
    }

    PresentQueueExternals ext;
    std::array<Present, PresentCount> presents;
    uint32_t presentCursor = 0;
    uint32_t writeCursor = 0;
    uint32_t releaseCursor = 0;
    std::mutex cursorMutex;
    std::condition_variable cursorCondition;
    uint64_t presentId = 0;
    std::mutex presentIdMutex;
    std::condition_variable presentIdCondition;
    recomp::HostThread presentThread;
    std::atomic<bool> running{false};
    std::mutex presentMutex;
    std::mutex inspectorMutex;
    std::unique_ptr<Inspector> inspector;
    std::atomic<bool> presentFromRAM{false};
    // Changes of framebuffers the CPU wrote between frames, which the entries'
    // operations draw; the frame state fills it under storageMutex.
    FramebufferStorageMap framebufferStorage;
    std::mutex storageMutex;
    std::unique_ptr<VIRenderer> viRenderer;
    // The last register sets presented, kept apart from the frame state's.
    VIHistory viHistory;
    RenderHookDraw drawHook = nullptr;
    std::vector<std::unique_ptr<RenderFramebuffer>> swapChainFramebuffers;
    std::unique_ptr<RenderCommandSemaphore> acquireSemaphore;
    // One per swap-chain texture: a present may still wait on the previous
    // image's semaphore when the next submission would signal it again.
    std::vector<std::unique_ptr<RenderCommandSemaphore>> drawSemaphores;
    ProfilingTimer presentProfiler{120};
    // Steady-clock time of the last present; none before the first.
    TimePoint lastPresentTime{};
    bool presentWaitSupported = false;

private:
    // Given to the swap chain: what the window-sized targets would add at the
    // resolution a window of the size gives (present thread).
    static uint64_t targetGrowthForWindow(void* context, uint32_t width, uint32_t height);
    void threadLoop();
    void refreshRate(uint32_t lastSwapChainRate);
    void present(const Present& entry, bool& swapChainValid);
    // Once the entry is done: its storage goes back to the pool.
    void releaseFramebufferOperations(Present& entry);
    void drawFrame(const Present& entry, RenderTarget* source, uint32_t filtering, uint32_t textureIndex);
    // Whether the framebuffer was on screen under one of the last register
    // sets presented, with the same display area as vi.
    bool shownBefore(const Framebuffer& framebuffer, const VI& vi) const;
    void ensureSwapChainFramebuffers();
    void markProgressFinished();
    void publishPresentId(uint64_t id);
    void pace();
    bool ringFull() const { return ((writeCursor + 1) & (PresentCount - 1)) == releaseCursor; }
};

} // namespace Prism
