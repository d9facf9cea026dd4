// The workload ring, its two threads and the per-workload configuration.
#include "frame/workload_queue.h"

#include <algorithm>
#include <cmath>

#include "app/present_queue.h"
#include "frame/buffer_uploader.h"
#include "hle/rsp_processor.h"
#include "recomp/host_thread.h"
#include "render/framebuffer_renderer.h"
#include "render/render_target_manager.h"
#include "render/render_worker.h"
#include "render/shader_library.h"

namespace Prism {

namespace {

constexpr int32_t nextSlot(int32_t slot) { return (slot + 1) & int32_t(WorkloadQueue::WorkloadCount - 1); }

bool (*idleWorkEnds)() = nullptr;

} // namespace

void setIdleWorkEnds(bool (*programEnds)()) {
    idleWorkEnds = programEnds;
}

void computeWorkloadConfiguration(const WorkloadSettingsInput& input, WorkloadConfiguration& configuration) {
    const UserConfiguration& uc = *input.userConfig;
    const bool sizeKnown = input.swapChainWidth != 0 && input.swapChainHeight != 0;

    configuration.baseAspectRatio = BaseAspectRatio;
    switch (uc.aspectRatio) {
    case AspectRatio::Expand:
        configuration.targetAspectRatio =
            sizeKnown ? std::max(BaseAspectRatio, float(input.swapChainWidth) / float(input.swapChainHeight))
                      : BaseAspectRatio;
        break;
    case AspectRatio::Manual:
        configuration.targetAspectRatio = float(uc.aspectTarget);
        break;
    default:
        configuration.targetAspectRatio = BaseAspectRatio;
        break;
    }

    switch (uc.extAspectRatio) {
    case AspectRatio::Expand:
        configuration.extendedAspectFactor = 1.0f;
        break;
    case AspectRatio::Manual: {
        const float wanted = float(uc.extAspectTarget) - BaseAspectRatio;
        const float available = configuration.targetAspectRatio - BaseAspectRatio;
        configuration.extendedAspectFactor =
            (sizeKnown && wanted > 0.0f && available > 0.0f) ? std::clamp(wanted / available, 0.0f, 1.0f) : 0.0f;
        break;
    }
    default:
        configuration.extendedAspectFactor = 0.0f;
        break;
    }

    float multiplier = 1.0f;
    switch (uc.resolution) {
    case Resolution::WindowIntegerScale:
        // The console draws 240 lines; a partly filled multiple still counts.
        multiplier = input.swapChainHeight != 0 ? float(std::max(1u, (input.swapChainHeight + 239) / 240)) : 1.0f;
        break;
    case Resolution::Manual:
        multiplier = float(uc.resolutionMultiplier);
        break;
    default:
        break;
    }

    configuration.aspectRatioScale = configuration.targetAspectRatio / BaseAspectRatio;
    configuration.resolutionScale = {configuration.aspectRatioScale * multiplier, multiplier, 0.0f, 0.0f};
    configuration.downsampleMultiplier = uc.downsampleMultiplier;
    configuration.targetRefreshRate = targetRateFor(uc, input.displayRefreshRate);
    configuration.fixRectLR = input.enhancementConfig->rect.fixRectLR;
    configuration.postBlendNoise = input.emulatorConfig->dither.postBlendNoise;
    configuration.postBlendNoiseNegative = input.emulatorConfig->dither.postBlendNoiseNegative;
}

WorkloadQueue::WorkloadQueue() {
    for (Workload& workload : workloads) {
        workload.reset();
    }
}

WorkloadQueue::~WorkloadQueue() {
    stop();
    sharedDepthTarget.reset();
    interpolationProcessor.reset();
    rspProcessor.reset();
    projectionStage.uploader.reset();
    worldStage.uploader.reset();
    tileStage.uploader.reset();
    renderFramebufferManager.reset();
    framebufferRenderer.reset();
}

void WorkloadQueue::stop() {
    running = false;
    {
        // Taken so that a waiter between its check and its wait still hears this.
        std::lock_guard cursorLock(cursorMutex);
    }
    cursorCondition.notify_all();
    {
        std::lock_guard idleLock(idleMutex);
    }
    idleCondition.notify_all();
    if (workloadThread != nullptr) {
        workloadThread->join();
        workloadThread.reset();
    }
    if (idleThread != nullptr) {
        idleThread->join();
        idleThread.reset();
    }
    {
        std::lock_guard idLock(workloadIdMutex);
    }
    workloadIdCondition.notify_all();
}

void WorkloadQueue::setup(const WorkloadQueueExternals& newExternals) {
    externals = newExternals;
    rspProcessor = std::make_unique<RSPProcessor>(externals.device);
    interpolationProcessor = std::make_unique<InterpolationProcessor>(externals.device);
    framebufferRenderer = std::make_unique<FramebufferRenderer>(externals.worker, externals.shaderLibrary);
    renderFramebufferManager = std::make_unique<RenderFramebufferManager>(externals.device);
    projectionStage.setup(externals.worker->device);
    worldStage.setup(externals.worker->device);
    tileStage.setup(externals.worker->device);
    running = true;
    workloadThread = std::make_unique<recomp::HostThread>(
        recomp::start_host_thread("Prism Workload", &WorkloadQueue::threadLoop, this));
    idleThread = std::make_unique<recomp::HostThread>(
        recomp::start_host_thread("Prism Idle", &WorkloadQueue::idleThreadLoop, this));
}

void WorkloadQueue::advanceWriteCursor() {
    std::unique_lock lock(cursorMutex);
    const int32_t next = nextSlot(writeCursor);
    // The releasing side signals cursorCondition; a stopped thread never
    // releases, so the wait ends with running as well.
    cursorCondition.wait(lock, [&] { return releaseCursor != next || !running; });
    writeCursor = next;
    lock.unlock();
    cursorCondition.notify_all();
}

uint32_t WorkloadQueue::previousWriteCursor() const {
    return writeCursor > 0 ? uint32_t(writeCursor - 1) : WorkloadCount - 1;
}

void WorkloadQueue::skipToLatest() {
    {
        std::lock_guard lock(cursorMutex);
        processCursor = int32_t(previousWriteCursor());
    }
    cursorCondition.notify_all();
}

void WorkloadQueue::waitForIdle() {
    std::lock_guard lock(processingMutex);
}

void WorkloadQueue::waitForWorkloadId(uint64_t id) {
    std::unique_lock lock(workloadIdMutex);
    workloadIdCondition.wait(lock, [&] { return !running || id <= processedWorkloadId; });
}

void WorkloadQueue::releaseRenderTargets() {
    if (renderFramebufferManager != nullptr) {
        renderFramebufferManager->destroyAll();
    }
    sharedDepthTarget.reset();
    if (framebufferRenderer != nullptr) {
        framebufferRenderer->resetDummyTargets();
    }
}

void WorkloadQueue::reset() {
    for (Workload& workload : workloads) {
        workload.reset();
    }
    std::lock_guard cursorLock(cursorMutex);
    processCursor = 0;
    writeCursor = 0;
    releaseCursor = 3;
    std::lock_guard idLock(workloadIdMutex);
    processedWorkloadId = 0;
    lastPresentId = 0;
}

void WorkloadQueue::threadLoop() {
    setCurrentThreadName("Prism Workload");
    WorkloadConfiguration configuration;
    while (running) {
        int32_t slot = -1;
        {
            std::unique_lock lock(cursorMutex);
            cursorCondition.wait(lock, [&] { return !running || processCursor != writeCursor; });
            if (running) {
                slot = processCursor;
                processCursor = nextSlot(processCursor);
            }
        }
        if (slot < 0) {
            continue;
        }

        std::unique_lock processingLock(processingMutex);
        Workload& workload = workloads[slot];
        if (externals.presentQueue != nullptr) {
            externals.presentQueue->waitForPresentId(workload.presentId);
        }
        if (!running) {
            continue;
        }

        workloadProfiler.start();
        updateConfiguration(configuration);
        renderWorkload(uint32_t(slot), configuration);

        SharedQueueState& q = *externals.sharedQueueState;
        {
            std::lock_guard configLock(q.mutex);
            if (q.userConfigChanged) {
                q.userConfigChanged = false;
                q.userConfigApplied = true;
            }
        }

        if (workload.repeat == 0) {
            {
                std::lock_guard lock(cursorMutex);
                releaseCursor = nextSlot(releaseCursor);
            }
            cursorCondition.notify_all();
        }
        workloadProfiler.end();
        workloadProfiler.log();
        workloadProfiler.reset();
    }
}

void WorkloadQueue::updateConfiguration(WorkloadConfiguration& configuration) {
    SharedQueueState& q = *externals.sharedQueueState;
    std::unique_lock configLock(q.mutex);
    const bool resized = q.swapChainSizeChanged;
    q.swapChainSizeChanged = false;

    WorkloadSettingsInput input;
    input.userConfig = &q.userConfig;
    input.enhancementConfig = &q.enhancementConfig;
    input.emulatorConfig = &q.emulatorConfig;
    input.swapChainWidth = q.swapChainWidth;
    input.swapChainHeight = q.swapChainHeight;
    input.displayRefreshRate = q.displayRefreshRate;
    computeWorkloadConfiguration(input, configuration);
    q.resolutionScale[0] = configuration.resolutionScale[0];
    q.resolutionScale[1] = configuration.resolutionScale[1];
    q.targetRate = configuration.targetRefreshRate;

    if (q.rebuildRenderTargets || resized) {
        // Frames already handed to the present thread still show these targets.
        q.waitForPresentedFrames(configLock);
        std::lock_guard resourceLock(q.resourceMutex);
        if (renderFramebufferManager != nullptr) {
            renderFramebufferManager->destroyAll();
        }
        if (q.renderTargetManager != nullptr) {
            q.renderTargetManager->destroyAll();
        }
        if (q.framebufferManager != nullptr) {
            q.framebufferManager->clearTileCopies();
        }
        q.rebuildRenderTargets = false;
        q.interpolationTargets.clear();
    }

    if (q.userConfigChanged) {
        {
            std::lock_guard idleLock(idleMutex);
            idleActive = q.userConfig.idleWorkActive;
        }
        idleCondition.notify_all();
    }
}

void WorkloadQueue::idleThreadLoop() {
    setCurrentThreadName("Prism Idle");
    RenderCommandList* commandList = externals.worker->commandList.get();
    while (running) {
        {
            std::unique_lock idleLock(idleMutex);
            idleCondition.wait(idleLock, [&] { return !running || idleActive; });
        }
        if (!running || (idleWorkEnds != nullptr && idleWorkEnds())) {
            break;
        }
        // A workload always wins: the idle dispatch never waits for the GPU.
        std::unique_lock gpuLock(gpuMutex, std::try_to_lock);
        if (gpuLock.owns_lock()) {
            const LibraryPipeline& idle = externals.shaderLibrary->idle;
            commandList->begin();
            commandList->setPipeline(idle.pipeline.get());
            commandList->setComputePipelineLayout(idle.pipelineLayout.get());
            commandList->dispatch(1, 1, 1);
            commandList->end();
            externals.worker->execute();
            externals.worker->wait();
            idleDispatchCount++;
            gpuLock.unlock();
        }
        sleepMilliseconds(1);
    }
}

} // namespace Prism
