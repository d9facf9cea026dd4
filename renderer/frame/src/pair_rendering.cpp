// Render to RAM: at the full sync the frame state renders the frame's
// framebuffer pairs itself, on the graphics thread, and writes their images
// back into RDRAM before the display list returns, so that the game finds the
// pixels it reads back with the CPU. Runs of pairs are rendered and written
// back before a pair that must see them in RDRAM replays its texture loads.
#include <algorithm>
#include <functional>

#include "frame/buffer_uploader.h"
#include "frame/state.h"
#include "frame_helpers.h"
#include "hle/rsp_processor.h"
#include "render/framebuffer_renderer.h"
#include "render/raster_shader_cache.h"
#include "render/rdp_mode_bits.h"
#include "render/render_worker.h"
#include "textures/texture_cache.h"

namespace Prism {

// What one pair draws into: its framebuffers, their targets and the pixel
// rows it covers.
struct State::PairTargets {
    Framebuffer* color = nullptr;
    Framebuffer* depth = nullptr;
    RenderTarget* colorTarget = nullptr;
    RenderTarget* depthTarget = nullptr;
    uint32_t rows = 0;
    uint32_t colorTop = 0;
    uint32_t drawnWidth = 0;
    uint32_t depthWidth = 0;
    uint32_t depthTop = 0;
    uint32_t depthBottom = 0;
};

namespace {

constexpr std::array<float, 4> NativeScale = {1.0f, 1.0f, 0.0f, 0.0f};

RenderTargetKey colorKey(const Framebuffer& framebuffer) {
    return RenderTargetKey(framebuffer.addressStart, framebuffer.width, framebuffer.siz, RenderTargetUsage::Color);
}

RenderTargetKey depthKey(const Framebuffer& framebuffer) {
    return RenderTargetKey(framebuffer.addressStart, framebuffer.width, framebuffer.siz, RenderTargetUsage::Depth);
}

} // namespace

bool State::canRenderPairs(bool gpu) const {
    return gpu && framebufferRenderer != nullptr && rspProcessor != nullptr && renderFramebufferManager != nullptr &&
           externals.textureCache != nullptr && externals.rasterShaderCache != nullptr &&
           externals.bufferUploaders[2] != nullptr && externals.shaderLibrary != nullptr;
}

bool State::pairTargets(FramebufferPair& pair, PairTargets& t) {
    t = PairTargets();
    // A zero-width image has no pixels to draw into, whatever its draw area.
    if (pair.colorDrawArea.isEmpty() || pair.colorWidth == 0) {
        return false;
    }
    t.rows = pixelEdge(pair.colorDrawArea.bottom(true));
    t.colorTop = pixelEdge(pair.colorDrawArea.top(false));
    t.drawnWidth = t.rows <= 1 ? std::min<uint32_t>(pair.colorWidth, pixelEdge(pair.colorDrawArea.right(true)))
                               : pair.colorWidth;
    t.color = framebufferManager.getOrCreate(pair.colorAddress, pair.colorSiz, pair.colorWidth, t.rows);
    t.colorTarget = renderTargetManager.get(colorKey(*t.color));
    if (pair.depthRead != 0 || pair.depthWrite != 0) {
        if (!pair.depthDrawArea.isEmpty()) {
            t.depthTop = pixelEdge(pair.depthDrawArea.top(false));
            t.depthBottom = pixelEdge(pair.depthDrawArea.bottom(true));
            t.depthWidth = t.depthBottom <= 1
                               ? std::min<uint32_t>(pair.colorWidth, pixelEdge(pair.depthDrawArea.right(true)))
                               : pair.colorWidth;
        }
        t.depth = framebufferManager.getOrCreate(pair.depthAddress, DepthSiz, pair.colorWidth, t.rows);
        t.depth->usedAsDepth = true;
        t.depthTarget = renderTargetManager.get(depthKey(*t.depth));
    }
    return true;
}

// Every target the frame's pairs draw into is sized before anything is recorded.
void State::sizePairTargets(Workload& workload) {
    RenderWorker* worker = externals.framebufferGraphicsWorker;
    PairRendering& r = pairRendering;
    r.resizedTargets.clear();
    r.targetCouples.clear();
    PairTargets t;
    for (uint32_t i = 0; i < workload.framebufferPairCount; i++) {
        if (!pairTargets(workload.framebufferPairs[i], t)) {
            continue;
        }
        uint32_t width = std::max(t.colorTarget->width, t.color->width);
        uint32_t height = std::max(t.colorTarget->height, t.rows);
        if (t.depthTarget != nullptr) {
            width = std::max(width, t.depthTarget->width);
            height = std::max(height, t.depthTarget->height);
        }
        t.color->ramConverter.rotateReadbacks();
        if (t.depth != nullptr) {
            t.depth->ramConverter.rotateReadbacks();
        }
        // A rebuilt target has lost its pixels: its rows come from RDRAM again.
        if (growTarget(worker, t.colorTarget, width, height, r.resizedTargets)) {
            t.color->appliedRows = 0;
        }
        RenderTarget* depthTarget = t.depthTarget;
        if (depthTarget == nullptr) {
            if (dummyDepthTarget == nullptr) {
                dummyDepthTarget = std::make_unique<RenderTarget>(0, uint32_t(RenderTargetUsage::Depth),
                                                                  renderTargetManager.multisampling,
                                                                  renderTargetManager.usesHDR);
                dummyDepthTarget->setupDepth(worker, width, height);
            }
            depthTarget = dummyDepthTarget.get();
        }
        if (growTarget(worker, depthTarget, width, height, r.resizedTargets) && t.depth != nullptr) {
            t.depth->appliedRows = 0;
        }
        r.targetCouples.emplace_back(t.colorTarget, depthTarget);
    }
    // A colour target can have grown for a later pair: its depth follows.
    for (auto& [colorTarget, depthTarget] : r.targetCouples) {
        growTarget(worker, depthTarget, colorTarget->width, colorTarget->height, r.resizedTargets);
    }
    for (RenderTarget* target : r.resizedTargets) {
        renderFramebufferManager->destroyAllWithRenderTarget(target);
    }
    r.resizedTargets.clear();
}

void State::beginPairBatch(Workload& workload) {
    RenderWorker* worker = externals.framebufferGraphicsWorker;
    framebufferStorage.resetUsage();
    worker->commandList->begin();
    framebufferManager.resetReinterpretSets();
    framebufferRenderer->resetFramebuffers(worker, false, renderTargetManager.multisampling, workload.extendedFactor);
}

void State::renderFrameToRAM(Workload& workload, bool gpu) {
    const bool copyWithGPU = externals.emulatorConfig == nullptr || externals.emulatorConfig->framebuffer.copyWithGPU;
    // Without copies on the GPU, a pair can only read what earlier pairs
    // drew once it is in RDRAM.
    auto markSyncs = [&](uint32_t i) {
        if (!copyWithGPU) {
            workload.framebufferPairs[i].syncRequired = i != 0 ? 1 : 0;
        }
        return workload.framebufferPairs[i].syncRequired != 0;
    };
    if (!canRenderPairs(gpu)) {
        // Without a GPU (the display-list tests) nothing is rendered here.
        for (uint32_t i = 0; i < workload.framebufferPairCount; i++) {
            markSyncs(i);
        }
        resolveFrameTextures(workload, gpu);
        ramWritesCheckPending = true;
        return;
    }

    PairRendering& r = pairRendering;
    r.workload = &workload;
    r.firstUnrendered = 0;
    r.vertexWorkScheduled = false;
    RSPProcessor::PrepareParams prepare;
    prepare.drawData = &workload.drawData;
    prepare.drawBuffers = &workload.drawBuffers;
    prepare.outputBuffers = &workload.outputBuffers;
    prepare.prevFrameWeight = 0.0f;
    prepare.curFrameWeight = 1.0f;
    rspProcessor->prepare(prepare);

    r.loadCursor = uint32_t(workload.range(DrawDataRangeIndex::LoadOperations).start);
    r.tileCursor = uint32_t(workload.range(DrawDataRangeIndex::RDPTiles).start);
    r.tileUploadFirst = r.tileCursor;
    workload.commitDrawDataRanges();
    externals.rasterShaderCache->getShaderUber()->waitForPipelineCreation();
    sizePairTargets(workload);

    TextureCache& textureCache = *externals.textureCache;
    const uint64_t textureLock = textureCache.incrementLock();
    beginPairBatch(workload);
    for (uint32_t i = 0; i < workload.framebufferPairCount; i++) {
        if (markSyncs(i)) {
            renderFramebufferPairs(i);
            beginPairBatch(workload);
        }
        loadTextures(workload, workload.framebufferPairs[i], r.loadCursor, r.tileCursor);
    }
    renderFramebufferPairs(workload.framebufferPairCount);
    evictTextures();
    textureCache.decrementLock(textureLock);
    // What the GPU left in RDRAM is not a CPU write.
    framebufferManager.hashFramebuffers(RDRAMMemory{rdram, rdramBytes});
    framebufferRenderer->advanceFrame();
    ramWritesCheckPending = true;
    r.workload = nullptr;
}

void State::renderFramebufferPairs(uint32_t end) {
    PairRendering& r = pairRendering;
    // Only the full sync renders pairs, on a command list it has begun.
    if (r.workload == nullptr) {
        return;
    }
    Workload& workload = *r.workload;
    RenderWorker* worker = externals.framebufferGraphicsWorker;
    const ShaderLibrary* shaderLibrary = externals.shaderLibrary;
    TextureCache& textureCache = *externals.textureCache;
    end = std::min(end, workload.framebufferPairCount);
    const uint32_t first = std::min(r.firstUnrendered, end);

    for (uint32_t i = first; i < end; i++) {
        const FramebufferPair& pair = workload.framebufferPairs[i];
        framebufferManager.prepareOperations(worker, pair.operations, NativeScale, &renderTargetManager, shaderLibrary,
                                             r.resizedTargets);
        framebufferManager.prepareOperations(worker, pair.endOperations, NativeScale, &renderTargetManager, shaderLibrary,
                                             r.resizedTargets);
    }
    if (!r.resizedTargets.empty()) {
        for (auto& [colorTarget, depthTarget] : r.targetCouples) {
            growTarget(worker, depthTarget, colorTarget->width, colorTarget->height, r.resizedTargets);
        }
        for (RenderTarget* target : r.resizedTargets) {
            renderFramebufferManager->destroyAllWithRenderTarget(target);
        }
        r.resizedTargets.clear();
    }

    PairTargets t;
    for (uint32_t i = first; i < end; i++) {
        FramebufferPair& pair = workload.framebufferPairs[i];
        if (!pairTargets(pair, t)) {
            continue;
        }
        RenderFramebufferKey key;
        key.colorTargetKey = colorKey(*t.color);
        RenderTarget* depthTarget = t.depthTarget;
        if (depthTarget != nullptr) {
            key.depthTargetKey = depthKey(*t.depth);
        } else {
            depthTarget = dummyDepthTarget.get();
        }
        FramebufferRenderer::AddFramebufferParams params;
        params.worker = worker;
        params.entry = &renderFramebufferManager->get(key, t.colorTarget, depthTarget);
        params.workload = &workload;
        params.framebufferPairIndex = i;
        params.nativeWidth = pair.colorWidth;
        params.targetWidth = pair.colorWidth;
        params.targetHeight = t.rows;
        params.rasterShaderCache = externals.rasterShaderCache;
        params.baseAspectRatio = 1.0f;
        params.targetAspectRatio = 1.0f;
        params.extendedAspectFactor = 0.0f;
        params.horizontalMisalignment = 0.0f;
        params.ubershadersOnly = false;
        params.fixRectLR = false;
        if (externals.emulatorConfig != nullptr) {
            params.postBlendNoise = externals.emulatorConfig->dither.postBlendNoise;
            params.postBlendNoiseNegative = externals.emulatorConfig->dither.postBlendNoiseNegative;
        }
        params.drawCallLimit = UINT32_MAX;
        framebufferRenderer->addFramebuffer(params);
    }

    textureCache.waitForGPUUploads();
    framebufferRenderer->updateTextureCache(textureCache);

    thread_local std::vector<BufferUploader*> uploaders;
    uploaders.clear();
    std::vector<GPUTile>& gpuTiles = workload.drawData.gpuTiles;
    const uint32_t tileEnd = uint32_t(std::min<uint64_t>(r.tileCursor, gpuTiles.size()));
    if (r.tileUploadFirst < tileEnd) {
        const uint32_t count = tileEnd - r.tileUploadFirst;
        framebufferRenderer->updateGPUTiles(workload.drawData.callTiles.data() + r.tileUploadFirst, count,
                                            gpuTiles.data() + r.tileUploadFirst, framebufferManager, textureCache,
                                            workload.submissionFrame);
        thread_local std::vector<BufferUploader::Upload> tileUploads(1);
        BufferUploader::Upload& upload = tileUploads[0];
        upload.data = gpuTiles.data();
        upload.rangeStart = r.tileUploadFirst;
        upload.rangeEnd = tileEnd;
        upload.stride = sizeof(GPUTile);
        upload.usage = RenderBufferFlag::STORAGE;
        upload.destination = &workload.drawBuffers.workloadPairs[0];
        externals.bufferUploaders[2]->submit(worker, tileUploads);
        r.tileUploadFirst = tileEnd;
        uploaders.push_back(externals.bufferUploaders[2]);
    }
    const bool firstBatch = !r.vertexWorkScheduled;
    std::function<void()> rspWork;
    if (firstBatch) {
        // The draw data the full sync handed to the first two uploaders is
        // copied, and the vertices processed, with the first batch.
        uploaders.push_back(externals.bufferUploaders[0]);
        uploaders.push_back(externals.bufferUploaders[1]);
        // Two pointers, which the function keeps without a heap allocation.
        OutputBuffers* outputs = &workload.outputBuffers;
        rspWork = [this, outputs] {
            rspProcessor->recordCommandList(externals.framebufferGraphicsWorker, externals.shaderLibrary, outputs);
        };
        r.vertexWorkScheduled = true;
    }
    framebufferRenderer->endFramebuffers(worker, &workload.drawBuffers, &workload.outputBuffers);
    framebufferRenderer->recordSetup(worker, uploaders, rspWork, nullptr);

    uint32_t recordIndex = 0;
    for (uint32_t i = first; i < end; i++) {
        drawPair(workload, i, recordIndex);
    }

    worker->commandList->end();
    framebufferRenderer->waitForUploaders();
    worker->execute();
    worker->wait();
    syncRenderedPairs(workload, first, end);
    r.firstUnrendered = end;
}

// Brings the framebuffer's own earlier pixels into the target (from the
// target that drew it last, or from RDRAM), then records the pair's draws
// and the readback of what they drew.
void State::drawPair(Workload& workload, uint32_t pairIndex, uint32_t& recordIndex) {
    RenderWorker* worker = externals.framebufferGraphicsWorker;
    const ShaderLibrary* shaderLibrary = externals.shaderLibrary;
    TextureCache* textureCache = externals.textureCache;
    FramebufferPair& pair = workload.framebufferPairs[pairIndex];
    framebufferManager.recordOperations(worker, &workload.framebufferStorage, &workload.ramStore, shaderLibrary,
                                        textureCache, pair.operations, &renderTargetManager, NativeScale, pairIndex,
                                        workload.submissionFrame);
    PairTargets t;
    if (pairTargets(pair, t)) {
        // Returns whether RDRAM rows were drawn into the target.
        auto bringUpToDate = [&](Framebuffer& framebuffer, RenderTarget* target, RenderTargetUsage usage, bool clear,
                                 bool fromOtherWriter, uint32_t address, uint8_t fmt) {
            bool copied = false;
            if (!clear && fromOtherWriter) {
                RenderTarget* writer = renderTargetManager.get(RenderTargetKey(
                    framebuffer.addressStart, framebuffer.width, framebuffer.siz, RenderTargetUsage(framebuffer.lastWriterUsage)));
                if (writer != nullptr && writer != target && !writer->isEmpty()) {
                    const FixedRect& rect = framebuffer.modifiedRect;
                    if (!rect.isNull()) {
                        target->copyFromTarget(worker, writer, uint32_t(std::max(0, rect.left(false))),
                                               uint32_t(std::max(0, rect.top(false))),
                                               uint32_t(std::max(0, rect.width(false, true))),
                                               uint32_t(std::max(0, rect.height(false, true))), shaderLibrary);
                    }
                    framebuffer.clearModified();
                    copied = true;
                }
            }
            if (clear) {
                framebuffer.clearModified();
            }
            if (!copied && (clear || framebuffer.appliedRows == 0)) {
                if (usage == RenderTargetUsage::Color) {
                    target->clearColor(worker);
                } else {
                    target->clearDepth(worker);
                }
                framebuffer.appliedRows = 0;
            }
            bool changesDrawn = false;
            if (framebuffer.height > framebuffer.appliedRows) {
                const uint32_t firstRow = framebuffer.appliedRows;
                const uint32_t rowCount = framebuffer.height - firstRow;
                const uint64_t rowBytes = framebuffer.imageRowBytes(pair.colorWidth);
                const uint64_t start = uint64_t(address) + rowBytes * firstRow;
                // The game's image may run past the end of RDRAM: only what lies in it is read.
                const RDRAMRange range = RDRAMRange::clip(start, rowBytes * rowCount, rdramBytes);
                if (start <= UINT32_MAX) {
                    workload.ramStore.add(pairIndex, uint32_t(start), range.size() != 0 ? rdram + range.start : nullptr,
                                          uint32_t(range.size()));
                }
                FramebufferChange* change =
                    framebuffer.changesFromStore(worker, workload.ramStore, framebufferStorage, usage, fmt, pairIndex,
                                                 firstRow, rowCount, shaderLibrary);
                if (change != nullptr) {
                    target->copyFromChanges(worker, *change, framebuffer.width, rowCount, firstRow, shaderLibrary);
                    changesDrawn = true;
                }
                framebuffer.appliedRows = framebuffer.height;
            }
            return changesDrawn;
        };

        Framebuffer& color = *t.color;
        bringUpToDate(color, t.colorTarget, RenderTargetUsage::Color, pair.colorClear != 0,
                      color.lastWriterDiffers(uint32_t(RenderTargetUsage::Color)) && !color.usedAsDepth,
                      pair.colorAddress, pair.colorFmt);
        bool depthTouched = false;
        if (t.depth != nullptr) {
            Framebuffer& depth = *t.depth;
            depthTouched = depth.lastWriterUsage == uint32_t(RenderTargetUsage::Color);
            if (bringUpToDate(depth, t.depthTarget, RenderTargetUsage::Depth, pair.depthClear != 0,
                              depth.lastWriterDiffers(uint32_t(RenderTargetUsage::Depth)), pair.depthAddress,
                              Framebuffer::DepthFormat)) {
                depthTouched = true;
            }
        }

        framebufferRenderer->recordFramebuffer(worker, recordIndex++);
        RenderTextureBarrier barriers[2];
        uint32_t barrierCount = 0;
        for (RenderTarget* target : {t.colorTarget, t.depthTarget}) {
            if (target != nullptr && target->texture != nullptr) {
                barriers[barrierCount++] = RenderTextureBarrier{target->texture.get(), RenderTextureLayout::SHADER_READ};
            }
        }
        worker->commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, barrierCount);

        framebufferManager.nextModifiedStamp();
        color.modifiedRect.merge(pair.colorDrawArea);
        color.lastWriterUsage = uint32_t(RenderTargetUsage::Color);
        if ((depthTouched || pair.depthWrite != 0) && t.depth != nullptr && t.depthWidth != 0) {
            t.depth->modifiedRect.merge(pair.depthDrawArea);
            t.depth->lastWriterUsage = uint32_t(RenderTargetUsage::Depth);
        }

        color.readbackTarget(worker, t.colorTarget, t.drawnWidth, t.colorTop, t.rows, pair.colorFmt, readbackSequence++,
                             shaderLibrary);
        if (t.depthWidth != 0) {
            t.depth->readbackTarget(worker, t.depthTarget, t.depthWidth, t.depthTop, t.depthBottom, Framebuffer::DepthFormat,
                                    readbackSequence++, shaderLibrary);
        }
    }
    framebufferManager.recordOperations(worker, &workload.framebufferStorage, &workload.ramStore, shaderLibrary,
                                        textureCache, pair.endOperations, &renderTargetManager, NativeScale, pairIndex,
                                        workload.submissionFrame);
}

// Once the GPU has run the batch: the read-back rows go to the game's images
// in RDRAM, in the order they were recorded.
void State::syncRenderedPairs(Workload& workload, uint32_t first, uint32_t end) {
    const RDRAMMemory memory{rdram, rdramBytes};
    PairTargets t;
    for (uint32_t i = first; i < end; i++) {
        if (!pairTargets(workload.framebufferPairs[i], t)) {
            continue;
        }
        t.color->writeReadbackToRAM(memory, t.drawnWidth, t.colorTop, std::min(t.color->height, t.rows));
        if (t.depthWidth != 0) {
            t.depth->writeReadbackToRAM(memory, t.depthWidth, t.depthTop, t.depthBottom);
        }
    }
}

} // namespace Prism
