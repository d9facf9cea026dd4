// One frame of a closed workload on the workload thread: the render targets of
// every framebuffer pair, the emulated memory drawn into them, and the draw
// calls, recorded into the worker's one command list, executed and waited for.
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/present_probe.h"
#include "frame/buffer_uploader.h"
#include "frame/workload_queue.h"
#include "frame_helpers.h"
#include "hle/rsp_processor.h"
#include "render/framebuffer_change.h"
#include "render/framebuffer_renderer.h"
#include "render/raster_shader_cache.h"
#include "render/rdp_mode_bits.h"
#include "render/render_target_manager.h"
#include "render/render_worker.h"
#include "textures/texture_cache.h"

namespace Prism {

// What setupPairTargets works out for one pair.
struct WorkloadQueue::PairTargets {
    std::array<float, 4> scale = {1.0f, 1.0f, 0.0f, 0.0f};
    Framebuffer* colorFramebuffer = nullptr;
    Framebuffer* depthFramebuffer = nullptr;
    RenderTarget* colorTarget = nullptr;
    RenderTarget* depthTarget = nullptr;
    RenderFramebufferKey key;
    uint32_t nativeWidth = 0;
    uint32_t nativeHeight = 0;
    uint32_t scaledWidth = 0;
    uint32_t scaledHeight = 0;
    uint32_t misalignment = 0;
    uint32_t neededWidth = 0;
    uint32_t neededHeight = 0;
};

namespace {

// Frames of more lines than this are the console's high-resolution modes.
constexpr uint32_t HighResolutionRows = 359;
constexpr uint8_t DepthFormat = 5;

bool isDepthAsColor(const FramebufferPair& pair) {
    return (pair.flags & FramebufferPair::DepthAsColorFlag) != 0;
}

void takeFromLastWriter(RenderWorker* worker, Framebuffer& framebuffer, RenderTarget* target,
                        RenderTargetManager& targets, const ShaderLibrary* shaderLibrary) {
    RenderTarget* writer = targets.get(RenderTargetKey(framebuffer.addressStart, framebuffer.width, framebuffer.siz,
                                                       RenderTargetUsage(framebuffer.lastWriterUsage)));
    if (writer != nullptr && writer != target && !writer->isEmpty() && !framebuffer.modifiedRect.isNull()) {
        const FixedRect& r = framebuffer.modifiedRect;
        target->copyFromTarget(worker, writer, uint32_t(std::max(0, r.left(false))), uint32_t(std::max(0, r.top(false))),
                               uint32_t(std::max(0, r.width(false, true))), uint32_t(std::max(0, r.height(false, true))),
                               shaderLibrary);
    }
    framebuffer.clearModified();
}

} // namespace

// Brings the framebuffer's rows past its applied rows from the workload's
// copies of emulated memory into the target; true when a change was drawn.
bool WorkloadQueue::applyStoredRows(RenderWorker* worker, Workload& workload, uint32_t pairIndex, Framebuffer& framebuffer,
                                    RenderTarget* target, RenderTargetUsage usage, uint8_t fmt) {
    if (framebuffer.height <= framebuffer.appliedRows) {
        return false;
    }
    const uint32_t firstRow = framebuffer.appliedRows;
    const uint32_t rows = framebuffer.height - firstRow;
    FramebufferChange* change = framebuffer.changesFromStore(worker, workload.ramStore, framebufferStorage, usage, fmt,
                                                             pairIndex, firstRow, rows, externals.shaderLibrary);
    if (change != nullptr) {
        target->copyFromChanges(worker, *change, framebuffer.width, rows, firstRow, externals.shaderLibrary);
    }
    framebuffer.appliedRows = framebuffer.height;
    return change != nullptr;
}

bool WorkloadQueue::setupPairTargets(Workload& workload, uint32_t pairIndex, const WorkloadConfiguration& configuration,
                                     PairTargets& t) {
    SharedQueueState& q = *externals.sharedQueueState;
    const FramebufferPair& pair = workload.framebufferPairs[pairIndex];
    t = PairTargets();
    t.scale = configuration.resolutionScale;
    // A zero-width image has no pixels to draw into, whatever its draw area.
    if (pair.colorDrawArea.isEmpty() || pair.colorWidth == 0) {
        return false;
    }

    const uint32_t width = pair.colorWidth;
    const uint32_t height = uint32_t(std::max(0, pair.colorDrawArea.bottom(true)));
    int32_t downsample = configuration.downsampleMultiplier;
    if (height > HighResolutionRows && t.scale[1] >= 2.0f) {
        t.scale[0] = std::max(1.0f, t.scale[0] / 2.0f);
        t.scale[1] = std::max(1.0f, t.scale[1] / 2.0f);
        downsample = std::max(1, downsample / 2);
    }

    FramebufferManager& framebuffers = *q.framebufferManager;
    const bool depthAsColor = isDepthAsColor(pair);
    if (pair.depthRead || pair.depthWrite || depthAsColor) {
        t.depthFramebuffer =
            framebuffers.getOrCreate(depthAsColor ? pair.colorAddress : pair.depthAddress, DepthSiz, width, height);
        t.depthFramebuffer->usedAsDepth = true;
    }
    if (!depthAsColor) {
        t.colorFramebuffer = framebuffers.getOrCreate(pair.colorAddress, pair.colorSiz, width, height);
    }

    RenderTargetManager& targets = *q.renderTargetManager;
    if (t.colorFramebuffer != nullptr) {
        const Framebuffer& f = *t.colorFramebuffer;
        t.key.colorTargetKey = RenderTargetKey(f.addressStart, f.width, f.siz, RenderTargetUsage::Color);
        t.colorTarget = targets.get(t.key.colorTargetKey);
        if (t.colorTarget != nullptr && t.colorTarget == currentFrame.interpolationTarget) {
            t.key.interpolationTarget = currentFrame.interpolationTargetNumber;
        }
    }

    RenderTarget::fixResolutionScale(pair.colorWidth, t.scale);
    RenderTarget::computeScaledSize(width, height, t.scale, t.scaledWidth, t.scaledHeight, t.misalignment);
    t.nativeWidth = width;
    t.nativeHeight = height;
    t.neededWidth = t.scaledWidth;
    t.neededHeight = t.scaledHeight;

    if (t.depthFramebuffer != nullptr) {
        const Framebuffer& f = *t.depthFramebuffer;
        t.key.depthTargetKey = RenderTargetKey(f.addressStart, f.width, f.siz, RenderTargetUsage::Depth);
        t.depthTarget = targets.get(t.key.depthTargetKey);
        t.depthTarget->resolutionScale = t.scale;
        t.neededWidth = std::max(t.neededWidth, t.depthTarget->width);
        t.neededHeight = std::max(t.neededHeight, t.depthTarget->height);
    }
    if (t.colorTarget != nullptr) {
        t.neededWidth = std::max(t.neededWidth, t.colorTarget->width);
        t.neededHeight = std::max(t.neededHeight, t.colorTarget->height);
    }

    RenderTarget* main = t.colorTarget != nullptr ? t.colorTarget : t.depthTarget;
    main->downsampleMultiplier = uint32_t(std::max(1, downsample));
    main->resolutionScale = t.scale;
    main->misalignX = t.misalignment;
    main->invMisalignX = t.misalignment != 0 ? uint32_t(lroundf(t.scale[1])) - t.misalignment : 0;
    return true;
}

void WorkloadQueue::processWorkload(FrameMatching& current, const FrameMatching& previous,
                                   const WorkloadConfiguration& configuration, const int32_t debuggerSelection[4],
                                   float frameWeight, float previousFrameWeight, double frameDuration,
                                   WorkloadFrame frame) {
    SharedQueueState& q = *externals.sharedQueueState;
    std::lock_guard renderLock(q.renderMutex);
    rendererProfiler.start();
    currentFrame = frame;
    (void)frameDuration;

    RenderWorker* worker = externals.worker;
    RenderTargetManager& targets = *q.renderTargetManager;
    FramebufferManager& framebuffers = *q.framebufferManager;
    TextureCache& textureCache = *externals.textureCache;
    const ShaderLibrary* shaderLibrary = externals.shaderLibrary;
    const bool previousValid = previous.valid;

    InterpolationStageArgs stageArgs;
    stageArgs.worker = worker;
    stageArgs.workloads = workloads;
    stageArgs.current = &current;
    stageArgs.previous = previousValid ? &previous : nullptr;
    stageArgs.frameWeight = frameWeight;
    stageArgs.previousFrameWeight = previousFrameWeight;
    stageArgs.aspectRatioScale = configuration.aspectRatioScale;
    const bool projectionStageRuns = std::fabs(configuration.aspectRatioScale - 1.0f) > 1e-6f || previousValid ||
                                     current.usesFreeCamera(workloads);
    if (projectionStageRuns) {
        projectionStage.interpolate(stageArgs);
        projectionStage.upload(stageArgs);
    }
    if (previousValid) {
        worldStage.interpolate(stageArgs);
        worldStage.upload(stageArgs);
    }
    if (frame.tilesInterpolated) {
        tileStage.interpolate(stageArgs);
        tileStage.upload(stageArgs);
    }

    framebuffers.resetFrameRows();
    const bool multisampled = q.multisampling.sampleCount > 1;
    const bool overridden = frame.interpolationTarget != nullptr && !multisampled;
    if (overridden) {
        targets.setOverride(frame.displayedKey, frame.interpolationTarget);
    }
    bool firstWorkload = true;

    for (uint32_t slot : current.workloadIndices) {
        Workload& workload = workloads[slot];

        workload.outputBuffers.resetScreenOffsets();
        RSPProcessor::PrepareParams prepare;
        prepare.drawData = &workload.drawData;
        prepare.drawBuffers = &workload.drawBuffers;
        prepare.outputBuffers = &workload.outputBuffers;
        prepare.prevFrameWeight = previousFrameWeight;
        prepare.curFrameWeight = frameWeight;
        rspProcessor->prepare(prepare);
        if (previousValid) {
            workload.outputBuffers.resetWorldOffsets();
            interpolationProcessor->prepare(worker, workload.drawData, workload.drawBuffers, workload.outputBuffers,
                                            previousFrameWeight, frameWeight);
        }

        resizedTargets.clear();
        colorDepthPairs.clear();
        const uint32_t pairCount = debuggerSelection[1] >= 0
                                       ? std::min(uint32_t(debuggerSelection[1]) + 1, workload.framebufferPairCount)
                                       : workload.framebufferPairCount;

        // Every target a pair draws into is sized before anything is recorded.
        PairTargets t;
        for (uint32_t i = 0; i < pairCount; i++) {
            FramebufferPair& pair = workload.framebufferPairs[i];
            if (setupPairTargets(workload, i, configuration, t)) {
                // The frame's uploads and readbacks of the two framebuffers
                // start again from their first images, which are kept.
                if (t.colorFramebuffer != nullptr) {
                    t.colorFramebuffer->ramConverter.rotateReadbacks();
                }
                if (t.depthFramebuffer != nullptr) {
                    t.depthFramebuffer->ramConverter.rotateReadbacks();
                }
                if (t.colorTarget != nullptr && growTarget(worker, t.colorTarget, t.neededWidth, t.neededHeight, resizedTargets)) {
                    t.colorFramebuffer->appliedRows = 0;
                }
                if (t.depthFramebuffer != nullptr) {
                    if (t.colorTarget != nullptr) {
                        colorDepthPairs.emplace_back(t.colorTarget, t.depthTarget);
                    }
                    if (growTarget(worker, t.depthTarget, t.neededWidth, t.neededHeight, resizedTargets)) {
                        t.depthFramebuffer->appliedRows = 0;
                    }
                } else {
                    if (sharedDepthTarget == nullptr) {
                        sharedDepthTarget = std::make_unique<RenderTarget>(0, uint32_t(RenderTargetUsage::Depth),
                                                                           q.multisampling, q.usesHDR);
                        sharedDepthTarget->setupDepth(worker, t.neededWidth, t.neededHeight);
                    }
                    growTarget(worker, sharedDepthTarget.get(), t.neededWidth, t.neededHeight, resizedTargets);
                    colorDepthPairs.emplace_back(t.colorTarget, sharedDepthTarget.get());
                }
            }
            framebuffers.prepareOperations(worker, pair.operations, t.scale, &targets, shaderLibrary, resizedTargets);
            framebuffers.prepareOperations(worker, pair.endOperations, t.scale, &targets, shaderLibrary, resizedTargets);
        }
        // A colour target can have grown for a later pair: its depth follows.
        for (auto& [colorTarget, depthTarget] : colorDepthPairs) {
            growTarget(worker, depthTarget, colorTarget->width, colorTarget->height, resizedTargets);
        }
        for (RenderTarget* target : resizedTargets) {
            renderFramebufferManager->destroyAllWithRenderTarget(target);
        }

        const uint32_t drawCallLimit =
            debuggerSelection[3] >= 0 ? uint32_t(debuggerSelection[3]) + 1 : workload.drawCallCount;
        recordedUploaders.clear();
        const uint64_t textureLock = textureCache.incrementLock();
        framebufferRenderer->updateTextureCache(textureCache);

        for (uint32_t i = 0; i < pairCount; i++) {
            framebuffers.discardFramebuffers(workload.framebufferPairs[i].discards);
        }
        framebufferStorage.resetUsage();
        framebuffers.resetReinterpretSets();
        framebufferRenderer->resetFramebuffers(worker, ubershadersVisible, q.multisampling, workload.extendedFactor);

        uint32_t drawCallsBefore = 0;
        for (uint32_t i = 0; i < pairCount; i++) {
            const FramebufferPair& pair = workload.framebufferPairs[i];
            if (setupPairTargets(workload, i, configuration, t)) {
                RenderTarget* depthTarget = t.depthTarget != nullptr ? t.depthTarget : sharedDepthTarget.get();
                FramebufferRenderer::AddFramebufferParams params;
                params.worker = worker;
                params.entry = &renderFramebufferManager->get(t.key, t.colorTarget, depthTarget);
                params.workload = &workload;
                params.framebufferPairIndex = i;
                params.nativeWidth = t.nativeWidth;
                params.targetWidth = t.scaledWidth;
                params.targetHeight = t.scaledHeight;
                params.rasterShaderCache = externals.rasterShaderCache;
                params.resolutionScale[0] = t.scale[0];
                params.resolutionScale[1] = t.scale[1];
                params.baseAspectRatio = configuration.baseAspectRatio;
                params.targetAspectRatio = configuration.targetAspectRatio;
                params.extendedAspectFactor = configuration.extendedAspectFactor;
                params.horizontalMisalignment =
                    float(t.colorTarget != nullptr ? t.colorTarget->misalignX : t.depthTarget->misalignX);
                params.ubershadersOnly = ubershadersOnly;
                params.fixRectLR = configuration.fixRectLR;
                params.postBlendNoise = configuration.postBlendNoise;
                params.postBlendNoiseNegative = configuration.postBlendNoiseNegative;
                params.drawCallLimit = drawCallsBefore < drawCallLimit ? std::min(pair.drawCallCount, drawCallLimit - drawCallsBefore) : 0;
                framebufferRenderer->addFramebuffer(params);
            }
            drawCallsBefore += pair.drawCallCount;
        }

        std::vector<GPUTile>& gpuTiles = workload.drawData.gpuTiles;
        if (!gpuTiles.empty()) {
            const uint32_t count = uint32_t(std::min(gpuTiles.size(), workload.drawData.callTiles.size()));
            framebufferRenderer->updateGPUTiles(workload.drawData.callTiles.data(), count, gpuTiles.data(), framebuffers,
                                                textureCache, workload.submissionFrame);
            BufferUploader::Upload upload;
            upload.data = gpuTiles.data();
            upload.rangeStart = 0;
            upload.rangeEnd = gpuTiles.size();
            upload.stride = sizeof(GPUTile);
            upload.usage = RenderBufferFlag::STORAGE;
            upload.destination = &workload.drawBuffers.workloadPairs[0];
            externals.tileUploader->submit(worker, {upload});
            recordedUploaders.push_back(externals.tileUploader);
        }
        if (firstWorkload) {
            if (frame.matchingUploaded) {
                recordedUploaders.push_back(externals.matchingUploader);
            }
            if (frame.extraUploaded) {
                recordedUploaders.push_back(externals.extraUploader);
            }
            if (projectionStageRuns) {
                recordedUploaders.push_back(projectionStage.uploader.get());
            }
            if (previousValid) {
                recordedUploaders.push_back(worldStage.uploader.get());
            }
            if (frame.tilesInterpolated && !tileStage.uploads.empty()) {
                recordedUploaders.push_back(tileStage.uploader.get());
            }
            firstWorkload = false;
        }

        std::lock_guard gpuLock(gpuMutex);
        RenderCommandList* commandList = worker->commandList.get();
        commandList->begin();
        framebufferRenderer->endFramebuffers(worker, &workload.drawBuffers, &workload.outputBuffers);
        RSPProcessor* processor = rspProcessor.get();
        InterpolationProcessor* world = interpolationProcessor.get();
        OutputBuffers* outputs = &workload.outputBuffers;
        std::function<void()> worldPass;
        if (previousValid) {
            worldPass = [&] { world->recordCommandList(worker, shaderLibrary, outputs); };
        }
        framebufferRenderer->recordSetup(
            worker, recordedUploaders, [&] { processor->recordCommandList(worker, shaderLibrary, outputs); }, worldPass);

        uint32_t recordIndex = 0;
        for (uint32_t j = 0; j < pairCount; j++) {
            const FramebufferPair& pair = workload.framebufferPairs[j];
            const bool ok = setupPairTargets(workload, j, configuration, t);
            framebuffers.recordOperations(worker, &workload.framebufferStorage, &workload.ramStore, shaderLibrary,
                                          &textureCache, pair.operations, &targets, t.scale, j, workload.submissionFrame);
            if (ok) {
                const bool depthAsColor = isDepthAsColor(pair);
                Framebuffer* color = t.colorFramebuffer;
                if (color != nullptr && t.colorTarget != nullptr) {
                    if (pair.colorClear == 0) {
                        if (color->lastWriterDiffers(uint32_t(RenderTargetUsage::Color)) && !color->usedAsDepth) {
                            takeFromLastWriter(worker, *color, t.colorTarget, targets, shaderLibrary);
                        }
                    } else {
                        color->clearModified();
                        t.colorTarget->clearColor(worker);
                        color->appliedRows = 0;
                    }
                    applyStoredRows(worker, workload, j, *color, t.colorTarget, RenderTargetUsage::Color, pair.colorFmt);
                }

                bool depthChangesDrawn = false;
                bool depthLastWrittenAsColor = false;
                Framebuffer* depth = t.depthFramebuffer;
                if (depth != nullptr) {
                    const bool clear = depthAsColor ? pair.colorClear != 0 : pair.depthClear != 0;
                    const bool lastWrittenAsColor = depth->lastWriterUsage == uint32_t(RenderTargetUsage::Color);
                    if (clear) {
                        depth->clearModified();
                        t.depthTarget->clearDepth(worker);
                        depth->appliedRows = 0;
                    } else if (depth->lastWriterDiffers(uint32_t(RenderTargetUsage::Depth))) {
                        takeFromLastWriter(worker, *depth, t.depthTarget, targets, shaderLibrary);
                    }
                    depthChangesDrawn = applyStoredRows(worker, workload, j, *depth, t.depthTarget,
                                                        RenderTargetUsage::Depth, DepthFormat);
                    depthLastWrittenAsColor = lastWrittenAsColor;
                }

                framebufferRenderer->recordFramebuffer(worker, recordIndex++);
                RenderTextureBarrier barriers[2];
                uint32_t barrierCount = 0;
                for (RenderTarget* target : {t.colorTarget, t.depthTarget}) {
                    if (target != nullptr && target->texture != nullptr) {
                        barriers[barrierCount++] = RenderTextureBarrier{target->texture.get(), RenderTextureLayout::SHADER_READ};
                    }
                }
                commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, barrierCount);
                if (multisampled && frame.interpolationTarget != nullptr && int32_t(j) == frame.displayedPairIndex &&
                    t.colorTarget != nullptr) {
                    frame.interpolationTarget->resize(worker, t.colorTarget->width, t.colorTarget->height);
                    frame.interpolationTarget->resolveFromTarget(worker, t.colorTarget, shaderLibrary);
                }

                const uint64_t stamp = framebuffers.nextModifiedStamp();
                FixedRect depthRect = pair.depthDrawArea;
                if (color != nullptr) {
                    color->modifiedRect.merge(pair.colorDrawArea.scaled(t.scale[0], t.scale[1]));
                    color->lastWriterUsage = uint32_t(RenderTargetUsage::Color);
                    color->fmt = pair.colorFmt;
                    color->modifiedStamp = stamp;
                } else {
                    depthRect = pair.colorDrawArea;
                }
                if (depth != nullptr && !depthRect.isNull() &&
                    (color == nullptr || depthChangesDrawn || depthLastWrittenAsColor || pair.depthWrite != 0)) {
                    depth->modifiedRect.merge(depthRect.scaled(t.scale[0], t.scale[1]));
                    depth->lastWriterUsage = uint32_t(RenderTargetUsage::Depth);
                    depth->fmt = DepthFormat;
                    depth->modifiedStamp = stamp;
                }
            }
            framebuffers.recordOperations(worker, &workload.framebufferStorage, &workload.ramStore, shaderLibrary,
                                          &textureCache, pair.endOperations, &targets, t.scale, j, workload.submissionFrame);
        }

        commandList->end();
        framebufferRenderer->waitForUploaders();
        worker->execute();
        worker->wait();
        textureCache.decrementLock(textureLock);
    }

    if (overridden) {
        targets.removeOverride(frame.displayedKey);
    }
    if (const PresentProbe* probe = getPresentProbe(); probe != nullptr && frame.interpolationTarget == nullptr) {
        for (uint32_t slot : current.workloadIndices) {
            probe->workloadDrawn(workloads[slot].workloadId);
        }
    }
    currentFrame = WorkloadFrame();
    framebufferRenderer->advanceFrame();
    rendererProfiler.end();
    rendererProfiler.log();
    rendererProfiler.reset();
}

} // namespace Prism
