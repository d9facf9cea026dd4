#include "frame/framebuffer_manager.h"

#include <algorithm>

namespace Prism {

FramebufferOperation makeTileCopyOperation(uint64_t id, const FixedRect& region) {
    FramebufferOperation operation;
    operation.type = FramebufferOperationType::CreateTileCopy;
    operation.tileCopyId = id;
    operation.region = region;
    return operation;
}

TileCopyMatch FramebufferManager::findTMEMTileCopy(uint16_t, uint16_t, uint8_t, uint8_t) const {
    return TileCopyMatch();
}

const Framebuffer* FramebufferManager::findMostRecentContaining(uint32_t start, uint32_t end) const {
    const Framebuffer* found = nullptr;
    for (const auto& [address, framebuffer] : framebuffers) {
        const uint64_t framebufferEnd = uint64_t(address) + uint64_t(framebuffer.imageRowBytes()) * framebuffer.height;
        if (address <= start && end <= framebufferEnd &&
            (found == nullptr || framebuffer.modifiedStamp > found->modifiedStamp)) {
            found = &framebuffer;
        }
    }
    return found;
}

Framebuffer* FramebufferManager::getOrCreate(uint32_t address, uint8_t siz, uint32_t width, uint32_t height) {
    Framebuffer& framebuffer = framebuffers[address];
    framebuffer.widthChanged = framebuffer.width != width;
    framebuffer.sizChanged = framebuffer.siz != siz;
    if (framebuffer.widthChanged || framebuffer.sizChanged) {
        framebuffer.frameRows = height;
        framebuffer.appliedRows = 0;
    } else {
        framebuffer.frameRows = std::max(framebuffer.frameRows, height);
    }
    framebuffer.siz = siz;
    framebuffer.addressStart = address;
    framebuffer.width = width;
    framebuffer.height = framebuffer.frameRows;
    framebuffer.addressEnd = uint32_t(address + uint64_t(framebuffer.imageRowBytes()) * framebuffer.height);
    return &framebuffer;
}

Framebuffer* FramebufferManager::find(uint32_t address) {
    auto found = framebuffers.find(address);
    return found != framebuffers.end() ? &found->second : nullptr;
}

void FramebufferManager::resetFrameRows() {
    for (auto& [address, framebuffer] : framebuffers) {
        framebuffer.frameRows = 0;
        std::fill(std::begin(framebuffer.ditherCounts), std::end(framebuffer.ditherCounts), 0u);
    }
}

void FramebufferManager::discardFramebuffers(const std::vector<uint32_t>& addresses) {
    for (uint32_t address : addresses) {
        framebuffers.erase(address);
    }
}

void FramebufferManager::prepareOperations(RenderWorker*, const std::vector<FramebufferOperation>&,
                                           const std::array<float, 4>&, RenderTargetManager*, const ShaderLibrary*,
                                           std::unordered_set<RenderTarget*>&) {}

void FramebufferManager::recordOperations(RenderWorker*, RAMStore*, const ShaderLibrary*, TextureCache*,
                                          const std::vector<FramebufferOperation>&, RenderTargetManager*,
                                          const std::array<float, 4>&, uint32_t, uint64_t) {}

// No tile copies are made yet: no region is representable.
bool FramebufferManager::computeTileRegion(const Framebuffer&, uint32_t, uint32_t, uint32_t, uint32_t, FixedRect&,
                                           bool) const {
    return false;
}

void FramebufferManager::clearTMEMRange(uint32_t, uint32_t, uint32_t) {}

void FramebufferManager::addTMEMRanges(uint32_t, uint32_t, uint32_t, uint32_t, bool, bool, std::vector<uint32_t>*) {}

uint64_t FramebufferManager::findOrCreateTileCopy(uint32_t, uint32_t) { return 0; }

void FramebufferManager::assignTileCopy(const std::vector<uint32_t>&, uint64_t, const FixedRect&) {}

} // namespace Prism
