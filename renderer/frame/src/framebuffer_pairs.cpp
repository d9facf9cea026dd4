// Closing framebuffer pairs: the framebuffer manager learns which RDRAM the
// GPU is about to draw, how far and in which format, so that the CPU-write
// check, readbacks and texture loads from framebuffers know what the GPU owns.
#include <algorithm>

#include "frame/state.h"
#include "frame_helpers.h"
#include "render/framebuffer_renderer.h"
#include "render/raster_shader_cache.h"
#include "render/rdp_mode_bits.h"

namespace Prism {

namespace {

// The GPU is about to own bytes [start, start + bytes) of the framebuffer's
// memory: what the CPU changed before no longer counts, the hash covers at
// least them, and every other framebuffer there is overdrawn.
void markDrawn(FramebufferManager& manager, Framebuffer& framebuffer, uint64_t bytes, uint8_t fmt, uint64_t stamp) {
    const int64_t changed = int64_t(int32_t(framebuffer.ramChangedBytes)) - int64_t(bytes);
    framebuffer.ramChangedBytes = changed < 0 ? 0 : uint32_t(changed);
    framebuffer.hashedSize = uint32_t(std::max<uint64_t>(framebuffer.hashedSize, std::min<uint64_t>(bytes, UINT32_MAX)));
    framebuffer.modifiedStamp = stamp;
    framebuffer.fmt = fmt;
    const uint64_t end = std::min<uint64_t>(uint64_t(framebuffer.addressStart) + bytes, UINT32_MAX);
    manager.markOverlapping(framebuffer, framebuffer.addressStart, uint32_t(end));
}

} // namespace

void State::endFramebufferPair(uint32_t reason) {
    Workload& workload = currentWorkload();
    if (workload.closedPairCount >= workload.framebufferPairCount) {
        return;
    }
    const uint32_t pairIndex = workload.currentFramebufferPairIndex();
    FramebufferPair& pair = workload.framebufferPairs[pairIndex];
    pair.flushReason = reason;
    movePendingOperations(pair);
    // A record reused from an earlier frame keeps its flags until set here.
    pair.colorClear = 0;
    pair.depthClear = 0;

    if (!pair.colorDrawArea.isEmpty()) {
        const uint32_t rows = pixelEdge(pair.colorDrawArea.bottom(true));
        // A pair drawn only on its first row owns only the drawn part of it.
        const uint32_t drawnWidth =
            rows <= 1 ? std::min<uint32_t>(pair.colorWidth, pixelEdge(pair.colorDrawArea.right(true))) : pair.colorWidth;
        Framebuffer& color = *framebufferManager.getOrCreate(pair.colorAddress, pair.colorSiz, pair.colorWidth, rows);
        pair.colorClear = (color.widthChanged || color.sizChanged || color.overlapped) ? 1 : 0;
        color.clearChangeFlags();
        color.addDitherCounts(pair.ditherCounts);
        if (color.usedAsDepth && pair.fillRectanglesOnly != 0 && pair.colorSiz == DepthSiz) {
            pair.flags |= FramebufferPair::DepthAsColorFlag;
        }

        Framebuffer* depth = nullptr;
        uint32_t depthWidth = 0;
        if (pair.depthRead != 0 || pair.depthWrite != 0) {
            if (!pair.depthDrawArea.isNull()) {
                depthWidth = rows <= 1 ? std::min<uint32_t>(pair.colorWidth, pixelEdge(pair.depthDrawArea.right(true)))
                                       : pair.colorWidth;
            }
            depth = framebufferManager.getOrCreate(pair.depthAddress, DepthSiz, pair.colorWidth, rows);
            pair.depthClear = (depth->widthChanged || depth->sizChanged || depth->overlapped) ? 1 : 0;
            depth->clearChangeFlags();
            // Every earlier pair that only filled this image was clearing the depth buffer.
            for (uint32_t q = pairIndex; q-- > 0;) {
                FramebufferPair& earlier = workload.framebufferPairs[q];
                if (earlier.fillRectanglesOnly != 0 && earlier.colorAddress == pair.depthAddress &&
                    earlier.colorSiz == DepthSiz) {
                    earlier.flags |= FramebufferPair::DepthAsColorFlag;
                    depth->usedAsDepth = true;
                }
            }
        }
        if (pair.colorClear != 0 || pair.depthClear != 0) {
            pair.syncRequired = 1;
        }

        const uint64_t stamp = framebufferManager.nextModifiedStamp();
        markDrawn(framebufferManager, color, uint64_t(color.imageRowBytes(drawnWidth)) * color.height, pair.colorFmt, stamp);
        if (pair.depthWrite != 0 && depth != nullptr && depthWidth != 0) {
            markDrawn(framebufferManager, *depth, uint64_t(depth->imageRowBytes(depthWidth)) * depth->height,
                      Framebuffer::DepthFormat, stamp);
        }
    }

    pair.displayListAddress = displayListAddress;
    pair.displayListCounter = displayListCounter;
    // The next primitive starts a new pair.
    rdp->colorImageChanged = true;
    rdp->depthImageChanged = true;
    workload.closedPairCount++;
}

void State::updateMultisampling() {
    RenderDevice* device = externals.device;
    const uint32_t sampleCount = externals.userConfig != nullptr ? externals.userConfig->msaaSampleCount() : 1;
    const bool sampleLocations = device != nullptr && device->getCapabilities()->sampleLocations;
    applyMultisampling(RasterShader::multisamplingPattern(sampleCount, sampleLocations));
}

void State::applyMultisampling(const RenderMultisampling& multisampling) {
    // Framebuffers refer to the targets: they go first.
    if (renderFramebufferManager != nullptr) {
        renderFramebufferManager->destroyAll();
    }
    renderTargetManager.destroyAll();
    renderTargetManager.setMultisampling(multisampling);
    dummyDepthTarget.reset();
    if (framebufferRenderer != nullptr) {
        framebufferRenderer->resetDummyTargets();
    }
    updateMultisamplingIndex(multisampling.sampleCount);
}

} // namespace Prism
