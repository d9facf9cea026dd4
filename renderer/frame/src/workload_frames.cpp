// The frames of one workload on the workload thread: the matching of its
// transforms with the previous workload's, the framebuffer it displays, how
// many frames it is shown as, and the hand-over of interpolated frames to the
// present thread through the present progress records.
#include <algorithm>

#include "app/present_queue.h"
#include "frame/workload_queue.h"
#include "render/render_target_manager.h"

namespace Prism {

namespace {

// Scratch of the workload thread, emptied per workload.
thread_local std::vector<uint32_t> visitedColorAddresses;

} // namespace

void WorkloadQueue::findDisplayedFramebuffer(const Workload& workload, WorkloadFrame& frame) {
    SharedQueueState& q = *externals.sharedQueueState;
    std::lock_guard resourceLock(q.resourceMutex);
    std::lock_guard listLock(q.framebufferListMutex);
    q.workloadFramebuffers.clear();
    q.workloadFramebufferSet.clear();
    visitedColorAddresses.clear();
    frame.displayedKey = RenderTargetKey();
    frame.displayedPairIndex = -1;
    bool found = false;
    for (uint32_t i = workload.framebufferPairCount; i-- > 0;) {
        const FramebufferPair& pair = workload.framebufferPairs[i];
        if (pair.colorDrawArea.isEmpty() ||
            std::find(visitedColorAddresses.begin(), visitedColorAddresses.end(), pair.colorAddress) !=
                visitedColorAddresses.end()) {
            continue;
        }
        visitedColorAddresses.push_back(pair.colorAddress);
        if (!pair.isDisplayable()) {
            continue;
        }
        q.workloadFramebuffers.push_back(pair.colorAddress);
        q.workloadFramebufferSet.insert(pair.colorAddress);
        if (!found && q.framebufferManager != nullptr) {
            const Framebuffer* framebuffer = q.framebufferManager->find(pair.colorAddress);
            if (framebuffer != nullptr && framebuffer->displayed) {
                frame.displayedKey = RenderTargetKey(pair.colorAddress, pair.colorWidth, pair.colorSiz, RenderTargetUsage::Color);
                frame.displayedPairIndex = int32_t(i);
                found = true;
            }
        }
    }
}

void WorkloadQueue::renderWorkload(uint32_t slot, const WorkloadConfiguration& configuration) {
    const Timestamp workloadStart;
    SharedQueueState& q = *externals.sharedQueueState;
    Workload& workload = workloads[slot];

    // Frame matching records: a repeat of the matched frame keeps both.
    FrameMatching& currentBefore = frameMatchings[currentMatchingIndex];
    const bool keep = workload.repeat != 0 &&
                      (currentBefore.workloadIndices.empty() || currentBefore.workloadIndices.front() == slot);
    if (!keep) {
        previousMatchingIndex = currentMatchingIndex;
        currentMatchingIndex = 1 - currentMatchingIndex;
    }
    FrameMatching& current = frameMatchings[currentMatchingIndex];
    FrameMatching& previous = frameMatchings[previousMatchingIndex];
    const uint32_t slots[] = {slot};
    current.reset(workloads, slots);

    WorkloadFrame frame;
    findDisplayedFramebuffer(workload, frame);
    const bool displayed = frame.displayedPairIndex >= 0;

    const uint32_t targetRate = configuration.targetRefreshRate;
    if (targetRate != 0) {
        matchingProfiler.start();
        matchFrameTransforms(current, externals.worker, workloads, previous, externals.matchingUploader,
                             frame.matchingUploaded, frame.tilesInterpolated);
        matchingProfiler.end();
        matchingProfiler.log();
        matchingProfiler.reset();
    }
    const PacingDecision decision =
        decideFrames(pacing, workload.viRate, targetRate, workload.repeat != 0, displayed);
    const uint32_t refreshRate = uint32_t(std::max(workload.viRate, 0));

    // Present progress: a new present takes the other record, so that the
    // present thread may still show the frames of the one before.
    {
        std::lock_guard configLock(q.mutex);
        q.sourceRate = refreshRate;
    }
    bool newPresent = false;
    if (workload.presentId != lastPresentId) {
        {
            std::lock_guard progressLock(q.progressMutex);
            q.presentProgressIndex ^= 1u;
        }
        lastPresentId = workload.presentId;
        newPresent = true;
    } else if (decision.interpolate) {
        std::unique_lock progressLock(q.progressMutex);
        q.progressCondition.wait(progressLock, [&] {
            const PresentProgress& progress = q.presentProgress[q.presentProgressIndex];
            return !(progress.presentedFrames > 0 && progress.presentedFrames < progress.readyFrames) || !running;
        });
    }
    const uint32_t progressIndex = q.presentProgressIndex;
    {
        std::lock_guard progressLock(q.progressMutex);
        PresentProgress& progress = q.presentProgress[progressIndex];
        progress.finished = false;
        progress.presentedFrames = 0;
        progress.readyFrames = 0;
        progress.totalFrames = decision.frameCount;
    }

    const bool multisampled = q.multisampling.sampleCount > 1;
    if (decision.interpolate) {
        const uint32_t needed = multisampled ? decision.frameCount : decision.frameCount - 1;
        std::lock_guard resourceLock(q.resourceMutex);
        RenderMultisampling singleSample;
        singleSample.sampleCount = 1;
        while (q.interpolationTargets.size() < needed) {
            q.interpolationTargets.push_back(std::make_unique<RenderTarget>(
                frame.displayedKey.address, uint32_t(RenderTargetUsage::Color), singleSample, q.usesHDR));
        }
    }

    FrameLoopInput input;
    input.decision = decision;
    input.refreshRate = refreshRate;
    input.targetRate = targetRate;
    input.multisampled = multisampled;
    input.repeat = workload.repeat != 0;
    input.repeatWeight = workload.interpolationWeight;

    FrameLoopHooks hooks;
    hooks.elapsedMicroseconds = [&] { return workloadStart.elapsedMicroseconds(); };
    hooks.waitForTarget = [&](uint32_t j) {
        if (!newPresent) {
            return false;
        }
        const uint32_t before = progressIndex ^ 1u;
        std::unique_lock progressLock(q.progressMutex);
        const auto targetFree = [&] {
            const PresentProgress& progress = q.presentProgress[before];
            return progress.readyFrames <= j || progress.presentedFrames > j || !running;
        };
        if (targetFree()) {
            return false;
        }
        q.progressCondition.wait(progressLock, targetFree);
        return true;
    };
    hooks.render = [&](uint32_t, float previousFrameWeight, float frameWeight, uint32_t target) {
        WorkloadFrame drawn = frame;
        if (target != 0) {
            std::lock_guard resourceLock(q.resourceMutex);
            drawn.interpolationTarget = q.interpolationTargets[target - 1].get();
            drawn.interpolationTargetNumber = target;
        }
        processWorkload(current, previous, configuration, workload.debuggerSelection, frameWeight, previousFrameWeight,
                        decision.frameDuration, drawn);
    };
    hooks.publish = [&] {
        {
            std::lock_guard lock(workloadIdMutex);
            processedWorkloadId = workload.workloadId;
        }
        workloadIdCondition.notify_all();
    };
    hooks.newerWorkloadWaiting = [&] {
        std::lock_guard lock(cursorMutex);
        return processCursor != writeCursor;
    };
    hooks.handOver = [&](bool skipped) {
        {
            std::lock_guard progressLock(q.progressMutex);
            PresentProgress& progress = q.presentProgress[progressIndex];
            progress.readyFrames++;
            progress.finished = skipped;
        }
        q.progressCondition.notify_all();
    };
    hooks.markSkipped = [&] {
        {
            std::lock_guard progressLock(q.progressMutex);
            q.presentProgress[progressIndex].finished = true;
        }
        q.progressCondition.notify_all();
    };
    runFrameLoop(pacing, input, hooks);
    if (multisampled && !decision.interpolate) {
        // The present thread waits for a target on every multisampled frame:
        // none is coming, the framebuffer's own target is the frame.
        hooks.markSkipped();
    }
}

} // namespace Prism
