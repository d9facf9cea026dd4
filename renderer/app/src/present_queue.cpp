#include "app/present_queue.h"

#include <algorithm>
#include <cmath>

#include "app/application_window.h"
#include "app/present_probe.h"
#include "recomp/host_thread.h"
#include "tools/inspector.h"
#include "frame/workload_queue.h"
#include "render/render_target.h"
#include "render/render_target_manager.h"
#include "render/render_worker.h"

namespace Prism {

namespace {

constexpr uint32_t UnknownRate = 0xFFFFFFFF;
constexpr RenderColor OpaqueBlack{0.0f, 0.0f, 0.0f, 1.0f};

} // namespace

uint64_t targetGrowthAtScale(uint64_t targetBytes, const float (&scale)[2], const std::array<float, 4>& newScale) {
    const double area = double(scale[0]) * double(scale[1]);
    const double newArea = double(newScale[0]) * double(newScale[1]);
    if (area <= 0.0 || newArea <= area) {
        return 0;
    }
    return uint64_t(std::ceil(double(targetBytes) * (newArea / area))) - targetBytes;
}

PresentQueue::~PresentQueue() {
    {
        std::lock_guard lock(cursorMutex);
        running = false;
    }
    cursorCondition.notify_all();
    if (presentThread.joinable()) {
        presentThread.join();
    }
    {
        std::lock_guard lock(presentIdMutex);
    }
    presentIdCondition.notify_all();
    {
        std::lock_guard lock(inspectorMutex);
        if (inspector != nullptr) {
            inspector->shutdown();
            inspector.reset();
        }
    }
    viRenderer.reset();
    acquireSemaphore.reset();
    drawSemaphores.clear();
    swapChainFramebuffers.clear();
}

void PresentQueue::setup(const PresentQueueExternals& externals) {
    ext = externals;
    ext.swapChain->setSizeGrowth(&PresentQueue::targetGrowthForWindow, this);
    viRenderer = std::make_unique<VIRenderer>();
    running = true;
    presentThread = recomp::start_host_thread("Prism Present", &PresentQueue::threadLoop, this);
}

uint64_t PresentQueue::targetGrowthForWindow(void* context, uint32_t width, uint32_t height) {
    SharedQueueState& shared = *static_cast<PresentQueue*>(context)->ext.sharedQueueState;
    WorkloadConfiguration resized;
    float scale[2] = {};
    {
        std::lock_guard lock(shared.mutex);
        WorkloadSettingsInput input;
        input.userConfig = &shared.userConfig;
        input.enhancementConfig = &shared.enhancementConfig;
        input.emulatorConfig = &shared.emulatorConfig;
        input.swapChainWidth = width;
        input.swapChainHeight = height;
        input.displayRefreshRate = shared.displayRefreshRate;
        computeWorkloadConfiguration(input, resized);
        scale[0] = shared.resolutionScale[0];
        scale[1] = shared.resolutionScale[1];
    }
    // The workload thread makes targets while it renders and drops them
    // under the resource lock.
    uint64_t targetBytes = 0;
    {
        std::lock_guard renderLock(shared.renderMutex);
        std::lock_guard resourceLock(shared.resourceMutex);
        if (shared.renderTargetManager != nullptr) {
            for (const auto& entry : shared.renderTargetManager->targets) {
                targetBytes += entry.second->textureBytes();
            }
        }
        for (const std::unique_ptr<RenderTarget>& target : shared.interpolationTargets) {
            targetBytes += target->textureBytes();
        }
    }
    return targetGrowthAtScale(targetBytes, scale, resized.resolutionScale);
}

void PresentQueue::publishPresentId(uint64_t id) {
    {
        std::lock_guard lock(presentIdMutex);
        presentId = id;
    }
    presentIdCondition.notify_all();
}

void PresentQueue::markProgressFinished() {
    SharedQueueState& shared = *ext.sharedQueueState;
    {
        std::lock_guard lock(shared.progressMutex);
        PresentProgress& progress = shared.presentProgress[shared.presentProgressIndex];
        progress.presentedFrames = progress.totalFrames;
    }
    shared.progressCondition.notify_all();
}

void PresentQueue::refreshRate(uint32_t lastSwapChainRate) {
    ext.appWindow->detectRefreshRate();
    std::lock_guard lock(ext.sharedQueueState->mutex);
    ext.sharedQueueState->displayRefreshRate = std::min(ext.appWindow->getRefreshRate(), lastSwapChainRate);
}

void PresentQueue::threadLoop() {
    setCurrentThreadName("Prism Present");
    RenderDevice* device = ext.device;
    RenderSwapChain* swapChain = ext.swapChain;
    RenderWorker* worker = ext.presentGraphicsWorker;
    SharedQueueState& shared = *ext.sharedQueueState;
    acquireSemaphore = device->createCommandSemaphore();
    presentWaitSupported = device->getCapabilities()->presentWait;
    const bool displayTiming = device->getCapabilities()->displayTiming;
    bool swapChainValid = !swapChain->needsResize();
    uint32_t lastSwapChainRate = UnknownRate;

    while (running) {
        uint32_t index = 0;
        bool skip = false;
        {
            std::unique_lock lock(cursorMutex);
            cursorCondition.wait(lock, [this] { return presentCursor != writeCursor || !running; });
            if (!running) {
                break;
            }
            index = presentCursor;
            presentCursor = (index + 1) & (PresentCount - 1);
            // A newer entry is already waiting: this one would only delay it.
            skip = presentCursor != writeCursor;
        }

        std::unique_lock presentLock(presentMutex);
        const Present& entry = presents[index];
        // A lost surface makes every entry a skipped one; rebuilding the
        // chain for it would only fail again.
        if (swapChain->isSurfaceLost()) {
            swapChainValid = false;
        } else if (swapChain->needsResize() || !swapChainValid) {
            worker->commandList->begin();
            worker->commandList->end();
            worker->execute();
            worker->wait();
            swapChainValid = swapChain->resize();
            swapChainFramebuffers.clear();
            drawSemaphores.clear();
            presentWaitSupported = device->getCapabilities()->presentWait;
            if (swapChainValid) {
                std::lock_guard lock(shared.mutex);
                shared.storeSwapChainSize(swapChain->getWidth(), swapChain->getHeight());
            }
            refreshRate(lastSwapChainRate);
        } else if (ext.appWindow->detectWindowMoved()) {
            refreshRate(lastSwapChainRate);
        }

        if (displayTiming) {
            uint32_t rate = swapChain->getRefreshRate();
            if (rate == 0) {
                rate = UnknownRate;
            }
            if (rate != lastSwapChainRate) {
                std::lock_guard lock(shared.mutex);
                shared.displayRefreshRate = std::min(ext.appWindow->getRefreshRate(), rate);
                lastSwapChainRate = rate;
            }
        }

        if (!skip) {
            // A minimised window has an empty swap chain.
            skip = swapChain->isEmpty();
        }

        // The workload must be drawn before it is shown.
        if (ext.workloadQueue != nullptr) {
            ext.workloadQueue->waitForWorkloadId(entry.workloadId);
        }

        if (!running) {
            break;
        }

        if (skip) {
            // The CPU's drawing the entry carries is in no later entry.
            if (!entry.framebufferOperations.empty()) {
                std::lock_guard renderLock(shared.renderMutex);
                std::lock_guard resourceLock(shared.resourceMutex);
                performFramebufferOperations(entry);
            }
            markProgressFinished();
            publishPresentId(entry.presentId);
        } else {
            present(entry, swapChainValid);
        }

        if (!entry.paused) {
            releaseFramebufferOperations(presents[index]);
            {
                std::lock_guard lock(cursorMutex);
                releaseCursor = (releaseCursor + 1) & (PresentCount - 1);
            }
            cursorCondition.notify_all();
        }
    }

    // Leaves no signalled semaphore behind: an acquired image is moved to its
    // write layout by a submission that waits on it, and never presented.
    if (!swapChain->isEmpty()) {
        uint32_t textureIndex = 0;
        if (swapChain->acquireTexture(acquireSemaphore.get(), &textureIndex)) {
            RenderCommandList* commandList = worker->commandList.get();
            commandList->begin();
            RenderTextureBarrier toWrite{swapChain->getTexture(textureIndex), RenderTextureLayout::COLOR_WRITE};
            commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toWrite, 1);
            commandList->end();
            const RenderCommandList* lists[] = {commandList};
            RenderCommandSemaphore* waits[] = {acquireSemaphore.get()};
            worker->commandQueue->executeCommandLists(lists, 1, waits, 1, nullptr, 0, worker->commandFence.get());
            worker->wait();
        }
    }
}

void PresentQueue::ensureSwapChainFramebuffers() {
    RenderSwapChain* swapChain = ext.swapChain;
    if (swapChainFramebuffers.size() == swapChain->getTextureCount()) {
        return;
    }
    swapChainFramebuffers.clear();
    drawSemaphores.clear();
    for (uint32_t i = 0; i < swapChain->getTextureCount(); i++) {
        const RenderTexture* texture = swapChain->getTexture(i);
        RenderFramebufferDesc desc;
        desc.colorAttachments = &texture;
        desc.colorAttachmentsCount = 1;
        swapChainFramebuffers.push_back(ext.device->createFramebuffer(desc));
        drawSemaphores.push_back(ext.device->createCommandSemaphore());
    }
}

void PresentQueue::pace() {
    uint32_t targetRate = 0;
    uint32_t sourceRate = 0;
    {
        std::lock_guard lock(ext.sharedQueueState->mutex);
        targetRate = ext.sharedQueueState->targetRate;
        sourceRate = ext.sharedQueueState->sourceRate;
    }
    if (lastPresentTime == TimePoint{} || sourceRate >= targetRate) {
        return;
    }
    const auto interval = std::chrono::nanoseconds(1000000000u / targetRate);
    sleepPreciseUntil(lastPresentTime + interval);
}

void PresentQueue::performFramebufferOperations(const Present& entry) {
    SharedQueueState& shared = *ext.sharedQueueState;
    if (entry.framebufferOperations.empty() || shared.framebufferManager == nullptr || shared.renderTargetManager == nullptr) {
        return;
    }
    thread_local FramebufferManager::RenderTargetSet resizedTargets;
    resizedTargets.clear();
    std::lock_guard storageLock(storageMutex);
    RenderWorkerExecution execution(ext.presentGraphicsWorker);
    shared.framebufferManager->performOperations(ext.presentGraphicsWorker, &framebufferStorage, nullptr, ext.shaderLibrary,
                                                 nullptr, entry.framebufferOperations, shared.renderTargetManager,
                                                 {1.0f, 1.0f, 0.0f, 0.0f}, 0, entry.workloadId, resizedTargets);
}

void PresentQueue::releaseFramebufferOperations(Present& entry) {
    if (entry.framebufferOperations.empty()) {
        return;
    }
    std::lock_guard storageLock(storageMutex);
    const FramebufferOperation& first = entry.framebufferOperations.front();
    if (first.type == FramebufferOperationType::WriteChanges) {
        framebufferStorage.markUnused(first.writeChanges.storageId);
    }
    entry.framebufferOperations.clear();
}

RenderTarget* PresentQueue::chooseSource(const Present& entry, PresentationMode mode) {
    SharedQueueState& shared = *ext.sharedQueueState;
    const VI& vi = entry.screenVI;
    sourceFromWorkload = false;
    shownAddress = 0;
    if (!vi.visible() || shared.framebufferManager == nullptr || shared.renderTargetManager == nullptr) {
        return nullptr;
    }
    FramebufferManager& framebuffers = *shared.framebufferManager;
    Framebuffer* shown = nullptr;
    if (!presentFromRAM) {
        Framebuffer* candidate = framebuffers.find(vi.framebufferAddress());
        if (candidate != nullptr && entry.debuggerFramebufferSet) {
            if (Framebuffer* selected = framebuffers.find(entry.debuggerFramebufferAddress); selected != nullptr) {
                candidate = selected;
            }
        }
        shown = candidate;
        // The framebuffers the last workload drew: the first that qualifies is
        // shown with the frames interpolated for it. Skipping the console's
        // buffering, one the VI showed before goes up at once.
        const bool skipBuffering = mode == PresentationMode::SkipBuffering && !entry.debuggerFramebufferSet;
        if (candidate != nullptr) {
            std::lock_guard listLock(shared.framebufferListMutex);
            for (uint32_t address : shared.workloadFramebuffers) {
                Framebuffer* drawn = framebuffers.find(address);
                if (drawn == nullptr) {
                    continue;
                }
                drawn->displayed = false;
                if ((skipBuffering && shownBefore(*drawn, vi)) || drawn == candidate) {
                    drawn->displayed = true;
                    shown = drawn;
                    sourceFromWorkload = true;
                    break;
                }
            }
        }
    }

    uint32_t shownWidth = vi.outputSize().width;
    RenderTarget* source = nullptr;
    if (shown != nullptr) {
        shownAddress = shown->addressStart;
        shownWidth = shown->width;
        const RenderTargetKey key(shown->addressStart, shown->width, shown->siz, RenderTargetUsage::Color);
        source = shared.renderTargetManager->get(key, true);
        if (source->isEmpty()) {
            source = nullptr;
        }
    }
    // Showing a framebuffer straight from guest memory waits for the
    // conversion of guest memory into textures: until then it shows black.

    if (!entry.paused && vi.differsFrom(viHistory.current().vi)) {
        viHistory.push(vi, shownWidth);
    }
    return source;
}

bool PresentQueue::shownBefore(const Framebuffer& framebuffer, const VI& vi) const {
    for (const VIHistory::Entry& slot : viHistory.entries) {
        if (slot.vi.framebufferAddress() == framebuffer.addressStart && slot.value == framebuffer.width &&
            slot.vi.colorSiz() == framebuffer.siz && slot.vi.sameDisplayArea(vi)) {
            return true;
        }
    }
    return false;
}

void PresentQueue::present(const Present& entry, bool& swapChainValid) {
    RenderSwapChain* swapChain = ext.swapChain;
    SharedQueueState& shared = *ext.sharedQueueState;
    PresentationMode mode = PresentationMode::Console;
    uint32_t filtering = 0;
    {
        std::lock_guard lock(shared.mutex);
        mode = shared.enhancementConfig.presentation.mode;
        filtering = uint32_t(shared.userConfig.filtering);
    }
    ensureSwapChainFramebuffers();
    uint32_t progressIndex = 0;
    {
        std::lock_guard progressLock(shared.progressMutex);
        progressIndex = shared.presentProgressIndex;
    }
    const bool multisampled = shared.multisampling.sampleCount > 1;

    // The workload thread draws into the targets under the render lock and
    // drops them under the resource lock: the present holds both until its
    // frame has been drawn.
    std::unique_lock renderLock(shared.renderMutex);
    std::unique_lock resourceLock(shared.resourceMutex);
    performFramebufferOperations(entry);
    RenderTarget* shownSource = chooseSource(entry, mode);
    const PresentProbe* probe = getPresentProbe();
    if (probe != nullptr) {
        probe->picked(entry.presentId, shownSource != nullptr ? shownAddress : 0);
    }
    uint32_t frames = 1;
    std::unique_lock framebufferLock(shared.framebufferPresentMutex, std::defer_lock);
    if (sourceFromWorkload) {
        std::lock_guard progressLock(shared.progressMutex);
        frames = std::max(shared.presentProgress[progressIndex].totalFrames, 1u);
    } else {
        framebufferLock.lock();
    }

    for (uint32_t i = 0; i < frames; i++) {
        RenderTarget* source = shownSource;
        const bool interpolated = i > 0 || multisampled;
        if (sourceFromWorkload && interpolated) {
            // Frame i shows the interpolation target the workload thread
            // hands over as its (i)th, or (i + 1)th with multisampling.
            const uint32_t ready = multisampled ? i + 1 : i;
            resourceLock.unlock();
            renderLock.unlock();
            bool exists = false;
            {
                std::unique_lock progressLock(shared.progressMutex);
                shared.progressCondition.wait(progressLock, [&] {
                    const PresentProgress& progress = shared.presentProgress[progressIndex];
                    return progress.readyFrames >= ready || progress.finished || !running;
                });
                exists = shared.presentProgress[progressIndex].readyFrames >= ready;
            }
            // A multisampled workload that did not interpolate hands over no
            // target: its one frame is the framebuffer's own, resolved when drawn.
            if (!exists && (i > 0 || !running)) {
                // Fewer frames were made than planned.
                break;
            }
            renderLock.lock();
            resourceLock.lock();
            const uint32_t number = ready - 1;
            if (exists) {
                source = number < shared.interpolationTargets.size() ? shared.interpolationTargets[number].get() : nullptr;
            }
            if (source != nullptr && source->isEmpty()) {
                source = nullptr;
            }
        }

        uint32_t textureIndex = 0;
        bool acquired = false;
        if (swapChainValid) {
            acquired = swapChain->acquireTexture(acquireSemaphore.get(), &textureIndex);
            swapChainValid = acquired;
        }
        if (acquired) {
            drawFrame(entry, source, filtering, textureIndex);
        }
        if (framebufferLock.owns_lock()) {
            framebufferLock.unlock();
        }

        if (sourceFromWorkload && interpolated) {
            {
                std::lock_guard progressLock(shared.progressMutex);
                shared.presentProgress[progressIndex].presentedFrames++;
            }
            shared.progressCondition.notify_all();
        } else if (!sourceFromWorkload) {
            // A single-frame present counts as all frames of the progress record.
            markProgressFinished();
        }
        if (i == 0) {
            publishPresentId(entry.presentId);
        }

        if (acquired && swapChainValid) {
            // The next frame's target may still be drawn meanwhile.
            resourceLock.unlock();
            renderLock.unlock();
            pace();
            if (presentWaitSupported) {
                swapChain->wait();
            }
            lastPresentTime = currentTime();
            RenderCommandSemaphore* waits[] = {drawSemaphores[textureIndex].get()};
            if (probe != nullptr) {
                probe->handing(entry.presentId, i, textureIndex, false);
            }
            swapChainValid = swapChain->present(textureIndex, waits, 1);
            if (probe != nullptr) {
                probe->handing(entry.presentId, i, textureIndex, true);
            }
            presentProfiler.logAndRestart();
            renderLock.lock();
            resourceLock.lock();
        }
    }
}

void PresentQueue::drawFrame(const Present& entry, RenderTarget* source, uint32_t filtering, uint32_t textureIndex) {
    RenderSwapChain* swapChain = ext.swapChain;
    RenderWorker* worker = ext.presentGraphicsWorker;
    {
        RenderTexture* texture = swapChain->getTexture(textureIndex);
        RenderFramebuffer* framebuffer = swapChainFramebuffers[textureIndex].get();
        RenderCommandList* commandList = worker->commandList.get();
        commandList->begin();
        const RenderTexture* sourceTexture = nullptr;
        if (source != nullptr) {
            if (source->downsampleMultiplier > 1) {
                source->downsampleTarget(worker, ext.shaderLibrary);
                sourceTexture = source->downsampledTexture.get();
            } else {
                source->resolveTarget(worker, ext.shaderLibrary);
                sourceTexture = source->getResolvedTexture();
            }
        }
        RenderTextureBarrier toWrite{texture, RenderTextureLayout::COLOR_WRITE};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toWrite, 1);
        if (sourceTexture != nullptr) {
            RenderTextureBarrier toRead{const_cast<RenderTexture*>(sourceTexture), RenderTextureLayout::SHADER_READ};
            commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
        }
        commandList->setFramebuffer(framebuffer);
        commandList->clearColor(0, OpaqueBlack);
        if (sourceTexture != nullptr) {
            const uint32_t divisor = std::max(source->downsampleMultiplier, 1u);
            VIRenderParams params;
            params.device = ext.device;
            params.commandList = commandList;
            params.texture = sourceTexture;
            params.swapChain = swapChain;
            params.shaderLibrary = ext.shaderLibrary;
            params.resolutionScale = source->resolutionScale;
            params.downsampleMultiplier = divisor;
            params.textureWidth = source->width / divisor;
            params.textureHeight = source->height / divisor;
            params.filtering = filtering;
            params.vi = entry.screenVI;
            viRenderer->render(params);
        }
        if (drawHook != nullptr) {
            drawHook(commandList, framebuffer);
        }
        std::unique_lock inspectorLock(inspectorMutex);
        if (inspector != nullptr) {
            inspector->draw(commandList);
        }
        RenderTextureBarrier toPresent{texture, RenderTextureLayout::PRESENT};
        commandList->barriers(RenderBarrierStage::NONE, nullptr, 0, &toPresent, 1);
        commandList->end();
        const RenderCommandList* lists[] = {commandList};
        RenderCommandSemaphore* waits[] = {acquireSemaphore.get()};
        RenderCommandSemaphore* signals[] = {drawSemaphores[textureIndex].get()};
        worker->commandQueue->executeCommandLists(lists, 1, waits, 1, signals, 1, worker->commandFence.get());
        worker->wait();
    }
}

} // namespace Prism
