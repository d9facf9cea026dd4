#include "frame/framebuffer_manager.h"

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
    for (const Framebuffer& framebuffer : framebuffers) {
        const uint64_t framebufferEnd = uint64_t(framebuffer.address) + uint64_t(framebuffer.imageRowBytes()) * framebuffer.height;
        if (framebuffer.address <= start && end <= framebufferEnd &&
            (found == nullptr || framebuffer.modificationStamp > found->modificationStamp)) {
            found = &framebuffer;
        }
    }
    return found;
}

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
