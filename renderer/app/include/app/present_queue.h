// Screen updates on their way to the window: a ring of four entries filled on
// the graphics thread and drawn, paced and presented by the "Prism Present"
// thread, which also keeps the swap chain in step with the window.
//
// What the present shows still stands in for the frame state's framebuffers:
// no framebuffer is tracked and no VI renderer exists yet, so every present
// draws opaque black, then the draw hook and the inspector.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/inspector.h"
#include "app/shared_queue_state.h"
#include "app/timing.h"
#include "rhi/render_interface.h"

namespace Prism {

// The 14 VI registers in console order.
enum class VIRegister : uint32_t {
    Status,
    Origin,
    Width,
    InterruptLine,
    CurrentLine,
    Burst,
    VerticalSync,
    HorizontalSync,
    Leap,
    HorizontalStart,
    VerticalStart,
    VerticalBurst,
    XScale,
    YScale,
    Count,
};
using VIRegisterSet = std::array<uint32_t, uint32_t(VIRegister::Count)>;

// Called for every drawn frame inside its command list, after the picture and
// before the inspector.
using RenderHookDraw = void (*)(RenderCommandList* commandList, RenderFramebuffer* framebuffer);

class PresentQueue {
public:
    static constexpr uint32_t PresentCount = 4;

    struct Present {
        VIRegisterSet screenVI{};
        std::vector<uint8_t> ramSnapshot;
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
    // The entry the producer fills next.
    Present& writePresent() { return presents[writeCursor]; }
    // Blocks while the ring is full, until the present thread releases an
    // entry or stops.
    void advanceWriteCursor();
    void skipToLatest();
    uint32_t previousWriteCursor() const { return (writeCursor + PresentCount - 1) & (PresentCount - 1); }
    void waitForIdle();
    void waitForPresentId(uint64_t id);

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
    std::thread presentThread;
    std::atomic<bool> running{false};
    std::mutex presentMutex;
    std::mutex inspectorMutex;
    std::unique_ptr<Inspector> inspector;
    std::atomic<bool> presentFromRAM{false};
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
    void threadLoop();
    void refreshRate(uint32_t lastSwapChainRate);
    void present(const Present& entry, bool& swapChainValid);
    void ensureSwapChainFramebuffers();
    void markProgressFinished();
    void publishPresentId(uint64_t id);
    void pace();
    bool ringFull() const { return ((writeCursor + 1) & (PresentCount - 1)) == releaseCursor; }
};

} // namespace Prism
