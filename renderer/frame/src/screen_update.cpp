#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "app/present_queue.h"
#include "frame/state.h"
#include "frame/workload_queue.h"

namespace Prism {

void State::updateScreen(const VI& vi, bool presentEarly) {
    PresentQueue& queue = *externals.presentQueue;
    if (debugger.paused && !presentEarly) {
        if (externals.userConfig != nullptr && externals.userConfig->developerMode) {
            inspect();
        }
        replayHeldFrame();
        // The inspector may have let the frame go: then this update goes on
        // as an ordinary one.
        if (debugger.paused) {
            return;
        }
    }

    PresentQueue::Present& entry = queue.writePresent();
    entry.ramSnapshot.clear();
    entry.framebufferOperations.clear();

    // Presenting early, the full sync puts the picture up; VI updates only
    // keep the history, unless the picture is shown straight from RAM.
    const bool presentsEarly = externals.enhancementConfig != nullptr &&
                               externals.enhancementConfig->presentation.mode == PresentationMode::PresentEarly;
    const bool skip = !queue.presentFromRAM && presentsEarly;
    const uint32_t address = vi.framebufferAddress();
    const VISize size = vi.outputSize();
    const uint32_t siz = vi.colorSiz();
    const bool visible = vi.visible();

    bool changed = false;
    if (!presentEarly) {
        changed = vi.differsFrom(lastVI);
        lastVI = vi;
        if (visible) {
            if (!changed) {
                unchangedVICount++;
            } else {
                framebufferChangeTimer.logAndRestart();
                viHistory.push(vi, size.width);
                viHistory.pushCount(unchangedVICount + 1);
                unchangedVICount = 0;
            }
        }
        if (skip) {
            return;
        }
    }

    screenUpdateTimer.start();
    if (!visible) {
        // A blank screen is presented once, when it goes blank.
        if (presentEarly || changed) {
            queuePresent(vi);
        }
        screenUpdateTimer.end();
        return;
    }

    const bool uploaded = uploadWrittenFramebuffer(address, size.width, siz);
    bool ramChanged = false;
    if (siz > 1) {
        // The picture may exist only in RAM: the present side shows it from
        // this copy. The game sets the origin, so the copy stops where RDRAM ends.
        const uint64_t pictureBytes = (uint64_t(size.width) * size.height) << (siz - 1);
        const uint64_t available = address < rdramBytes ? rdramBytes - address : 0;
        const uint64_t copied = std::min(pictureBytes, available);
        entry.ramSnapshot.resize(copied);
        if (copied > 0) {
            std::memcpy(entry.ramSnapshot.data(), rdram + address, copied);
        }
        const uint64_t hash = XXH3_64bits(entry.ramSnapshot.data(), entry.ramSnapshot.size());
        ramChanged = hash != lastRAMFramebufferHash;
        lastRAMFramebufferHash = hash;
    }

    if (presentEarly || changed) {
        queuePresent(vi);
    } else if (uploaded || ramChanged) {
        queuePresent(vi);
        // The CPU drew a new picture into the same framebuffer: for the
        // refresh-rate estimate it counts as a framebuffer change.
        if (ramChanged && !uploaded) {
            viHistory.pushCount(unchangedVICount);
            unchangedVICount = 0;
        }
    }
    screenUpdateTimer.end();
}

void State::presentEarlyIfShown(const Workload& workload) {
    if (externals.presentQueue == nullptr || externals.enhancementConfig == nullptr ||
        externals.presentQueue->presentFromRAM ||
        externals.enhancementConfig->presentation.mode != PresentationMode::PresentEarly) {
        return;
    }
    thread_local std::unordered_set<uint32_t> visited;
    visited.clear();
    // The last pair drawn into an image is the one that finished it.
    for (uint32_t i = workload.framebufferPairCount; i-- > 0;) {
        const FramebufferPair& pair = workload.framebufferPairs[i];
        if (!visited.insert(pair.colorAddress).second || !pair.isDisplayable()) {
            continue;
        }
        for (const VIHistory::Entry& slot : viHistory.entries) {
            const VI& vi = slot.vi;
            if (vi.framebufferAddress() == pair.colorAddress && vi.outputSize().width == pair.colorWidth &&
                vi.colorSiz() == pair.colorSiz) {
                updateScreen(vi, true);
                return;
            }
        }
    }
}

void State::queuePresent(const VI& vi) {
    PresentQueue& queue = *externals.presentQueue;
    PresentQueue::Present& entry = queue.writePresent();
    entry.screenVI = vi;
    entry.presentId = ++presentIdCounter;
    entry.paused = false;
    entry.workloadId = workloadIdCounter;
    entry.debuggerFramebufferAddress = debugger.viewFramebufferAddress;
    entry.debuggerFramebufferSet = debugger.viewFramebufferIndex >= 0;
    queue.advanceWriteCursor();
}

// A framebuffer the GPU drew and the CPU wrote into since: the written pixels
// go into the frame state's target now, and the present entry carries the
// same operation to the present side's target, so that the picture shows the
// CPU's drawing before the next frame is rendered.
bool State::uploadWrittenFramebuffer(uint32_t address, uint32_t width, uint32_t siz) {
    Framebuffer* framebuffer = framebufferManager.find(address);
    RenderWorker* worker = externals.framebufferGraphicsWorker;
    PresentQueue* queue = externals.presentQueue;
    if (framebuffer == nullptr || framebuffer->width != width || framebuffer->siz != siz || worker == nullptr ||
        queue == nullptr || externals.shaderLibrary == nullptr) {
        return false;
    }
    const RDRAMMemory memory{rdram, rdramBytes};
    const RDRAMRange range = RDRAMRange::clip(framebuffer->addressStart, framebuffer->hashedSize, rdramBytes);
    const uint64_t hash = XXH3_64bits(range.size() != 0 ? rdram + range.start : nullptr, size_t(range.size()));
    if (hash == framebuffer->ramHash) {
        return false;
    }

    PresentQueue::Present& entry = queue->writePresent();
    {
        thread_local std::vector<uint32_t> discards;
        thread_local FramebufferManager::RenderTargetSet resizedTargets;
        discards.clear();
        resizedTargets.clear();
        Framebuffer* changed[] = {framebuffer};
        RenderWorkerExecution execution(worker);
        std::lock_guard lock(queue->storageMutex);
        framebufferManager.uploadChangedFramebuffers(worker, changed, 1, queue->framebufferStorage, memory, false,
                                                     entry.framebufferOperations, discards, externals.shaderLibrary);
        framebufferManager.performOperations(worker, &queue->framebufferStorage, nullptr, externals.shaderLibrary,
                                             externals.textureCache, entry.framebufferOperations, &renderTargetManager,
                                             {1.0f, 1.0f, 0.0f, 0.0f}, 0, frameCounter, resizedTargets);
    }
    if (entry.framebufferOperations.empty() ||
        entry.framebufferOperations.front().type != FramebufferOperationType::WriteChanges) {
        entry.framebufferOperations.clear();
        return false;
    }
    framebuffer->ramHash = hash;
    return true;
}

void State::copyDebuggerSettings(Workload& workload) const {
    workload.debuggerSelection[0] = debugger.viewDepthBuffer ? 1 : 0;
    workload.debuggerSelection[1] = debugger.viewFramebufferIndex;
    workload.debuggerSelection[2] = int32_t(debugger.viewFramebufferAddress);
    workload.debuggerSelection[3] = debugger.viewDrawCall;
    workload.interpolationWeight = debugger.interpolationWeight;
    workload.debuggerCamera = debugger.camera;
}

Workload& State::inspectedWorkload() {
    WorkloadQueue& workloads = *externals.workloadQueue;
    return debugger.paused ? workloads.workloads[workloads.previousWriteCursor()] : currentWorkload();
}

void State::replayHeldFrame() {
    WorkloadQueue& workloads = *externals.workloadQueue;
    PresentQueue& presents = *externals.presentQueue;
    // Both threads are done with the frame and idle before it is rewritten.
    workloads.waitForWorkloadId(workloadIdCounter);
    presents.waitForPresentId(presentIdCounter);
    workloads.waitForIdle();
    presents.waitForIdle();

    // The last closed workload is rendered again under a new id, as a repeat
    // that keeps its ring slot.
    Workload& held = workloads.workloads[workloads.previousWriteCursor()];
    held.workloadId = ++workloadIdCounter;
    held.presentId = presentIdCounter;
    copyDebuggerSettings(held);
    held.repeat = 1;

    PresentQueue::Present& entry = presents.presents[presents.previousWriteCursor()];
    entry.presentId = ++presentIdCounter;
    entry.paused = true;
    entry.workloadId = workloadIdCounter;
    entry.debuggerFramebufferAddress = debugger.viewFramebufferAddress;
    entry.debuggerFramebufferSet = debugger.viewFramebufferIndex >= 0;

    workloads.skipToLatest();
    presents.skipToLatest();
}

} // namespace Prism
