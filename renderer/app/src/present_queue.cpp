#include "app/present_queue.h"

#include <algorithm>

#include "app/application_window.h"
#include "render/render_worker.h"

namespace Prism {

namespace {

constexpr uint32_t UnknownRate = 0xFFFFFFFF;
constexpr RenderColor OpaqueBlack{0.0f, 0.0f, 0.0f, 1.0f};

} // namespace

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
    viRenderer = std::make_unique<VIRenderer>();
    running = true;
    presentThread = std::thread(&PresentQueue::threadLoop, this);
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
        if (swapChain->needsResize() || !swapChainValid) {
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

        // The workload queue's threads do not exist yet, so every workload
        // counts as drawn.

        if (!running) {
            break;
        }

        if (skip) {
            markProgressFinished();
            publishPresentId(entry.presentId);
        } else {
            present(entry, swapChainValid);
        }

        if (!entry.paused) {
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

void PresentQueue::present(const Present& entry, bool& swapChainValid) {
    RenderSwapChain* swapChain = ext.swapChain;
    RenderWorker* worker = ext.presentGraphicsWorker;
    ensureSwapChainFramebuffers();

    // The picture itself: none can be chosen until framebuffers are tracked,
    // so the frame is opaque black, and exactly one frame is presented.
    std::unique_lock framebufferLock(ext.sharedQueueState->framebufferPresentMutex);
    uint32_t textureIndex = 0;
    bool acquired = false;
    if (swapChainValid) {
        acquired = swapChain->acquireTexture(acquireSemaphore.get(), &textureIndex);
        swapChainValid = acquired;
    }
    if (acquired) {
        RenderTexture* texture = swapChain->getTexture(textureIndex);
        RenderFramebuffer* framebuffer = swapChainFramebuffers[textureIndex].get();
        RenderCommandList* commandList = worker->commandList.get();
        commandList->begin();
        RenderTextureBarrier toWrite{texture, RenderTextureLayout::COLOR_WRITE};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toWrite, 1);
        commandList->setFramebuffer(framebuffer);
        commandList->clearColor(0, OpaqueBlack);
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
    framebufferLock.unlock();

    // A single-frame present counts as all frames of the progress record.
    markProgressFinished();
    publishPresentId(entry.presentId);

    if (acquired && swapChainValid) {
        pace();
        if (presentWaitSupported) {
            swapChain->wait();
        }
        lastPresentTime = currentTime();
        RenderCommandSemaphore* waits[] = {drawSemaphores[textureIndex].get()};
        swapChainValid = swapChain->present(textureIndex, waits, 1);
        presentProfiler.logAndRestart();
    }
}

} // namespace Prism
