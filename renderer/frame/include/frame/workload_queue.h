// The hand-over point between the frame state, which closes emulated frames
// into workloads on the graphics thread, and the GPU side: a ring of four
// workloads with three cursors, the "Prism Workload" thread that renders every
// closed workload into the render targets of its framebuffer pairs, and the
// "Prism Idle" thread that keeps the GPU busy with an empty dispatch while the
// user configuration's idleWorkActive is on and no workload is rendering.
//
// The ring: the producer fills the workload at writeCursor and hands it over
// with advanceWriteCursor; the workload thread renders the slot at
// processCursor and then releases it (releaseCursor moves on), unless the
// workload was a repeat. The producer never fills the slot at releaseCursor,
// which holds the workload rendered last: at most two handed-over workloads
// wait while a third is filled.
//
// What other threads may call:
// - graphics thread: writeWorkload, advanceWriteCursor, previousWriteCursor,
//   skipToLatest, waitForWorkloadId, waitForIdle;
// - present thread: waitForWorkloadId;
// - application and inspector: waitForIdle, waitForWorkloadId,
//   releaseRenderTargets (with both queues idle), ubershadersOnly and
//   ubershadersVisible.
// processedWorkloadId is the id of the last workload the thread rendered.
//
// A queue that was never set up has no threads: advancing it never waits,
// so the frame state can run display lists without a GPU.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/shared_queue_state.h"
#include "app/timing.h"
#include "frame/frame_matching.h"
#include "frame/frame_pacing.h"
#include "frame/framebuffer.h"
#include "frame/interpolation_stages.h"
#include "frame/workload.h"
#include "recomp/host_thread.h"
#include "render/render_target.h"

namespace Prism {

class BufferUploader;
class FramebufferRenderer;
class RenderFramebufferManager;
class RenderWorker;
class RSPProcessor;

// The settings one workload is rendered with, taken at its start.
struct WorkloadConfiguration {
    // x = aspectRatioScale x s, y = s, where s is the resolution multiplier.
    std::array<float, 4> resolutionScale = {1.0f, 1.0f, 0.0f, 0.0f};
    int32_t downsampleMultiplier = 1;
    float baseAspectRatio = 1.0f;
    float targetAspectRatio = 1.0f;
    float aspectRatioScale = 1.0f;
    float extendedAspectFactor = 1.0f;
    // 0: presented at the game's own rate.
    uint32_t targetRefreshRate = 0;
    bool fixRectLR = false;
    bool postBlendNoise = false;
    bool postBlendNoiseNegative = false;
};

// The console's aspect ratio, 4/3 in single precision.
constexpr float BaseAspectRatio = 4.0f / 3.0f;

// The configuration values of a workload from the user configuration, the
// swap chain's size and the display's refresh rate.
struct WorkloadSettingsInput {
    const UserConfiguration* userConfig = nullptr;
    const EnhancementConfiguration* enhancementConfig = nullptr;
    const EmulatorConfiguration* emulatorConfig = nullptr;
    uint32_t swapChainWidth = 0;
    uint32_t swapChainHeight = 0;
    uint32_t displayRefreshRate = 0;
};
void computeWorkloadConfiguration(const WorkloadSettingsInput& input, WorkloadConfiguration& configuration);

// Asked by the "Prism Idle" thread before each dispatch; true once the
// program ends, and the thread then ends: nothing drawn is shown any more,
// and on a CPU driver each dispatch takes a processor from the end's own
// work. Set once, before the renderer starts; null keeps the idle work going
// until the queue stops.
void setIdleWorkEnds(bool (*programEnds)());

class WorkloadQueue {
public:
    static constexpr uint32_t WorkloadCount = 4;

    WorkloadQueue();
    // Stops and joins both threads, then releases everything.
    ~WorkloadQueue();
    WorkloadQueue(const WorkloadQueue&) = delete;
    WorkloadQueue& operator=(const WorkloadQueue&) = delete;

    // Builds the GPU side on the externals' device and starts both threads.
    void setup(const WorkloadQueueExternals& externals);
    // Ends both threads and releases every waiter; the queue stays readable.
    // A thread that may still be waiting on the queue must be ended after
    // this and before the queue is destroyed.
    void stop();

    // The workload the frame state fills.
    Workload& writeWorkload() { return workloads[writeCursor]; }
    // Hands the filled workload over. Blocks while the next slot is the one
    // being released, until the thread releases it or stops.
    void advanceWriteCursor();
    // The slot handed over last.
    uint32_t previousWriteCursor() const;
    // Has the workload handed over last rendered again, as a repeat.
    void skipToLatest();
    // Returns once no workload is being rendered.
    void waitForIdle();
    // Returns once a workload with at least this id has been rendered, or
    // when the thread stops.
    void waitForWorkloadId(uint64_t id);
    // After an antialiasing change, with both queues idle.
    void releaseRenderTargets();
    void reset();

    WorkloadQueueExternals externals;
    std::array<Workload, WorkloadCount> workloads;
    int32_t processCursor = 0;
    int32_t writeCursor = 0;
    int32_t releaseCursor = 3;
    std::mutex cursorMutex;
    std::condition_variable cursorCondition;
    uint64_t processedWorkloadId = 0;
    uint64_t lastPresentId = 0;
    std::mutex workloadIdMutex;
    std::condition_variable workloadIdCondition;
    std::unique_ptr<recomp::HostThread> workloadThread;
    std::unique_ptr<recomp::HostThread> idleThread;
    bool idleActive = false;
    std::mutex idleMutex;
    std::condition_variable idleCondition;
    std::mutex gpuMutex;
    std::mutex processingMutex;
    std::atomic<bool> running{false};
    std::atomic<bool> ubershadersOnly{false};
    std::atomic<bool> ubershadersVisible{false};
    std::unique_ptr<FramebufferRenderer> framebufferRenderer;
    std::unique_ptr<RenderFramebufferManager> renderFramebufferManager;
    ProjectionStage projectionStage;
    WorldStage worldStage;
    TileStage tileStage;
    std::unique_ptr<RSPProcessor> rspProcessor;
    std::unique_ptr<InterpolationProcessor> interpolationProcessor;
    std::unique_ptr<RenderTarget> sharedDepthTarget;
    FramebufferStorageMap framebufferStorage;
    ProfilingTimer rendererProfiler{120};
    ProfilingTimer matchingProfiler{120};
    ProfilingTimer workloadProfiler{120};
    std::array<FrameMatching, 2> frameMatchings;
    uint32_t previousMatchingIndex = 1;
    uint32_t currentMatchingIndex = 0;
    // Dispatches recorded by the idle thread; read by tests and the inspector.
    std::atomic<uint64_t> idleDispatchCount{0};

    // Internal to the workload thread.
    void threadLoop();
    void idleThreadLoop();
    void updateConfiguration(WorkloadConfiguration& configuration);
    void processWorkload(FrameMatching& current, const FrameMatching& previous,
                         const WorkloadConfiguration& configuration, const int32_t debuggerSelection[4],
                         float frameWeight, float previousFrameWeight, double frameDuration, WorkloadFrame frame);
    // How many frames the thread shows for one workload, and how they reach
    // the present thread.
    void renderWorkload(uint32_t slot, const WorkloadConfiguration& configuration);
    // The thread's pacing; tests read it between workloads.
    FramePacing pacing;

private:
    struct PairTargets;
    bool applyStoredRows(RenderWorker* worker, Workload& workload, uint32_t pairIndex, Framebuffer& framebuffer,
                         RenderTarget* target, RenderTargetUsage usage, uint8_t fmt);
    bool setupPairTargets(Workload& workload, uint32_t pairIndex, const WorkloadConfiguration& configuration,
                          PairTargets& targets);
    void findDisplayedFramebuffer(const Workload& workload, WorkloadFrame& frame);

    // The frame processWorkload draws.
    WorkloadFrame currentFrame;
    // Scratch of the workload thread, emptied per workload.
    std::unordered_set<RenderTarget*> resizedTargets;
    std::vector<std::pair<RenderTarget*, RenderTarget*>> colorDepthPairs;
    std::vector<BufferUploader*> recordedUploaders;
};

} // namespace Prism
