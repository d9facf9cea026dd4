#include "frame/framebuffer_manager.h"

#include <algorithm>
#include <cmath>

#include <xxhash.h>

#include "frame_helpers.h"
#include "textures/texture_cache.h"

namespace Prism {

namespace {

constexpr uint32_t MaxCopySize = 16384;
// Tile-copy images are also written by the reinterpretation pass and carry a
// flag the Vulkan interface gives no meaning to.
constexpr uint32_t TileCopyTextureFlags = RenderTextureFlag::RENDER_TARGET | RenderTextureFlag::STORAGE | 0x8;
// The upper half of TMEM, in 64-bit words, where 32-bit RGBA texels keep their second half.
constexpr uint32_t UpperHalfWords = 0x100;

struct TileCopyDraw {
    RenderTexture* source = nullptr;
    RenderTexture* destination = nullptr;
    RenderFramebuffer* framebuffer = nullptr;
    DescriptorSetDefinition* sourceSet = nullptr;
    TextureCopyCB constants;
};

struct ReinterpretDispatch {
    RenderTexture* source = nullptr;
    RenderTexture* destination = nullptr;
    FbReinterpretCB constants;
    DescriptorSetDefinition* set = nullptr;
};

// Per-thread scratch of the operations' second phase.
thread_local std::vector<TileCopyDraw> tileCopyDraws;
thread_local std::vector<ReinterpretDispatch> reinterpretDispatches;
thread_local FramebufferManager::RenderTargetSet sampledTargets;
thread_local std::vector<RenderTextureBarrier> batchBarriers;

uint32_t scaledEdge(uint32_t value, float scale, long low) {
    return uint32_t(std::clamp<long>(lroundf(float(value) * scale), low, MaxCopySize));
}

uint64_t hashOf(const Framebuffer& framebuffer, const RDRAMMemory& memory) {
    const RDRAMRange range = RDRAMRange::clip(framebuffer.addressStart, framebuffer.hashedSize, memory.size);
    return XXH3_64bits(range.size() != 0 ? memory.rdram + range.start : nullptr, size_t(range.size()));
}

} // namespace

FramebufferOperation makeTileCopyOperation(uint64_t id, const TileRegion& region) {
    FramebufferOperation operation;
    operation.type = FramebufferOperationType::CreateTileCopy;
    operation.createTileCopy.address = region.address;
    operation.createTileCopy.id = id;
    operation.createTileCopy.region = region;
    return operation;
}

FramebufferManager::~FramebufferManager() {
    storage.clear();
    tmemRanges.clear();
    reinterpretSets.clear();
    dummyTLUT.reset();
    tileCopies.clear();
    framebuffers.clear();
    spareFramebuffers.clear();
}

Framebuffer* FramebufferManager::find(uint32_t address) {
    auto found = framebuffers.find(address);
    return found != framebuffers.end() ? &found->second : nullptr;
}

Framebuffer* FramebufferManager::getOrCreate(uint32_t address, uint8_t siz, uint32_t width, uint32_t height) {
    auto found = framebuffers.find(address);
    if (found == framebuffers.end()) {
        if (spareFramebuffers.empty()) {
            found = framebuffers.try_emplace(address).first;
        } else {
            auto node = std::move(spareFramebuffers.back());
            spareFramebuffers.pop_back();
            node.key() = address;
            found = framebuffers.insert(std::move(node)).position;
        }
    }
    Framebuffer& framebuffer = found->second;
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
    framebuffer.addressEnd = uint32_t(std::min<uint64_t>(framebuffer.imageEnd(), UINT32_MAX));
    return &framebuffer;
}

Framebuffer* FramebufferManager::findMostRecentContaining(uint32_t start, uint32_t end) {
    Framebuffer* found = nullptr;
    for (auto& [address, framebuffer] : framebuffers) {
        if (framebuffer.addressStart < end && start < framebuffer.imageEnd() &&
            (found == nullptr || framebuffer.modifiedStamp >= found->modifiedStamp)) {
            found = &framebuffer;
        }
    }
    return found;
}

void FramebufferManager::markOverlapping(const Framebuffer& written, uint32_t start, uint32_t end) {
    for (auto& [address, framebuffer] : framebuffers) {
        if (&framebuffer != &written && framebuffer.addressStart < end && start < framebuffer.imageEnd()) {
            framebuffer.overlapped = true;
        }
    }
}

void FramebufferManager::resetFrameRows() {
    for (auto& [address, framebuffer] : framebuffers) {
        framebuffer.frameRows = 0;
        std::fill(std::begin(framebuffer.ditherCounts), std::end(framebuffer.ditherCounts), 0);
    }
}

void FramebufferManager::hashFramebuffers(const RDRAMMemory& memory) {
    for (auto& [address, framebuffer] : framebuffers) {
        if (framebuffer.frameRows != 0 && framebuffer.hashedSize != 0) {
            framebuffer.ramHash = hashOf(framebuffer, memory);
        }
    }
}

void FramebufferManager::findChangedFramebuffers(const RDRAMMemory& memory, std::vector<Framebuffer*>& changed, bool update) {
    changed.clear();
    for (auto& [address, framebuffer] : framebuffers) {
        const uint64_t hash = hashOf(framebuffer, memory);
        if (hash != framebuffer.ramHash) {
            changed.push_back(&framebuffer);
            if (update) {
                framebuffer.ramHash = hash;
            }
        }
    }
}

void FramebufferManager::copyRAMToStore(FramebufferRAMStore& ramStore, const RDRAMMemory& memory, uint32_t pairIndex) {
    for (auto& [address, framebuffer] : framebuffers) {
        const RDRAMRange range = RDRAMRange::clip(framebuffer.addressStart, framebuffer.hashedSize, memory.size);
        ramStore.add(pairIndex, framebuffer.addressStart, range.size() != 0 ? memory.rdram + range.start : nullptr,
                     uint32_t(range.size()));
    }
}

void FramebufferManager::uploadChangedFramebuffers(RenderWorker* worker, Framebuffer* const* changed, uint32_t changedCount,
                                                   FramebufferStorageMap& storageMap, const RDRAMMemory& memory,
                                                   bool discard, std::vector<FramebufferOperation>& operations,
                                                   std::vector<uint32_t>& discards, const ShaderLibrary* shaderLibrary) {
    operations.clear();
    for (uint32_t i = 0; i < changedCount; i++) {
        Framebuffer& framebuffer = *changed[i];
        const uint64_t bytes = uint64_t(framebuffer.imageRowBytes(framebuffer.width)) * framebuffer.height;
        const RDRAMRange range = RDRAMRange::clip(framebuffer.addressStart, bytes, memory.size);
        // An image that does not lie wholly in RDRAM, or one of 4-bit pixels,
        // cannot be converted: it is left to the GPU's copy.
        if (!FramebufferRAMConverter::canConvert(framebuffer.siz) || bytes == 0 || range.size() != bytes) {
            continue;
        }
        const uint32_t usage = framebuffer.fmt == Framebuffer::DepthFormat ? FramebufferChange::Depth : FramebufferChange::Color;
        FramebufferChange& change = storageMap.acquire(worker, usage, framebuffer.width, framebuffer.height, shaderLibrary->usesHDR);
        const uint32_t differing =
            framebuffer.uploadRAM(worker, change, memory.rdram + range.start, 0, framebuffer.height, framebuffer.fmt, true,
                                  shaderLibrary);
        framebuffer.ramChangedBytes += framebuffer.imageRowBytes(differing);
        if (discard && framebuffer.ramChangedBytes >= framebuffer.hashedSize / 4) {
            discards.push_back(framebuffer.addressStart);
        } else {
            FramebufferOperation operation;
            operation.type = FramebufferOperationType::WriteChanges;
            operation.writeChanges.address = framebuffer.addressStart;
            operation.writeChanges.storageId = change.id;
            operations.push_back(operation);
        }
    }
}

void FramebufferManager::discardFramebuffers(const std::vector<uint32_t>& addresses) {
    for (uint32_t address : addresses) {
        auto node = framebuffers.extract(address);
        if (!node.empty()) {
            node.mapped().resetForReuse();
            spareFramebuffers.push_back(std::move(node));
        }
    }
}

void FramebufferManager::advanceFrame() {
    storage.resetUsage();
    frameCounter++;
}

void FramebufferManager::clearTileCopies() {
    tileCopies.clear();
}

void FramebufferManager::prepareOperations(RenderWorker* worker, const std::vector<FramebufferOperation>& operations,
                                           const std::array<float, 4>& scale, RenderTargetManager* renderTargetManager,
                                           const ShaderLibrary* shaderLibrary, RenderTargetSet& resizedTargets) {
    for (const FramebufferOperation& operation : operations) {
        switch (operation.type) {
        case FramebufferOperationType::CreateTileCopy:
            prepareTileCopy(worker, operation, scale, *renderTargetManager, resizedTargets);
            break;
        case FramebufferOperationType::ReinterpretTile:
            prepareReinterpret(worker, operation, shaderLibrary->usesHDR);
            break;
        default:
            break;
        }
    }
}

void FramebufferManager::recordOperations(RenderWorker* worker, FramebufferStorageMap* storageMap,
                                          const FramebufferRAMStore* ramStore, const ShaderLibrary* shaderLibrary,
                                          TextureCache* textureCache, const std::vector<FramebufferOperation>& operations,
                                          RenderTargetManager* renderTargetManager, const std::array<float, 4>& scale,
                                          uint32_t pairIndex, uint64_t workloadId) {
    tileCopyDraws.clear();
    reinterpretDispatches.clear();
    sampledTargets.clear();
    for (const FramebufferOperation& operation : operations) {
        switch (operation.type) {
        case FramebufferOperationType::WriteChanges:
            recordStorageCopy(worker, *storageMap, operation, *renderTargetManager, shaderLibrary);
            break;
        case FramebufferOperationType::CreateTileCopy:
            recordTileCopy(worker, operation, *ramStore, *renderTargetManager, scale, pairIndex, sampledTargets, shaderLibrary);
            break;
        case FramebufferOperationType::ReinterpretTile:
            recordReinterpret(worker, operation, textureCache, scale, workloadId, shaderLibrary->usesHDR);
            break;
        default:
            break;
        }
    }
    recordBatches(worker, shaderLibrary);
}

void FramebufferManager::performOperations(RenderWorker* worker, FramebufferStorageMap* storageMap,
                                           const FramebufferRAMStore* ramStore, const ShaderLibrary* shaderLibrary,
                                           TextureCache* textureCache, const std::vector<FramebufferOperation>& operations,
                                           RenderTargetManager* renderTargetManager, const std::array<float, 4>& scale,
                                           uint32_t pairIndex, uint64_t workloadId, RenderTargetSet& resizedTargets) {
    resetReinterpretSets();
    prepareOperations(worker, operations, scale, renderTargetManager, shaderLibrary, resizedTargets);
    recordOperations(worker, storageMap, ramStore, shaderLibrary, textureCache, operations, renderTargetManager, scale,
                     pairIndex, workloadId);
}

void FramebufferManager::recordStorageCopy(RenderWorker* worker, FramebufferStorageMap& storageMap,
                                           const FramebufferOperation& operation, RenderTargetManager& renderTargetManager,
                                           const ShaderLibrary* shaderLibrary) {
    Framebuffer* framebuffer = find(operation.writeChanges.address);
    if (framebuffer == nullptr || framebuffer->lastWriterUsage == 0) {
        return;
    }
    FramebufferChange* change = storageMap.find(operation.writeChanges.storageId);
    if (change == nullptr) {
        return;
    }
    RenderTarget* target =
        renderTargetManager.get(RenderTargetKey(framebuffer->addressStart, framebuffer->width, framebuffer->siz,
                                                RenderTargetUsage(framebuffer->lastWriterUsage)));
    if (target->isEmpty()) {
        return;
    }
    target->copyFromChanges(worker, *change, framebuffer->width, framebuffer->height, 0, shaderLibrary);
}

std::optional<TileRegion> FramebufferManager::computeTileRegion(const Framebuffer& framebuffer, uint32_t start, uint32_t end,
                                                                uint32_t lineWidth, uint32_t tileHeight) const {
    const uint64_t rowBytes = framebuffer.imageRowBytes(framebuffer.width);
    const uint64_t pixelBytes = (1u << framebuffer.siz) >> 1;
    if (pixelBytes == 0 || rowBytes == 0) {
        return std::nullopt;
    }
    const uint64_t addressStart = framebuffer.addressStart;
    const uint64_t addressEnd = framebuffer.imageEnd();
    // Moved forward by whole rows to the first row inside the framebuffer.
    uint64_t a = start;
    if (a < addressStart) {
        a += (addressStart - a + rowBytes - 1) / rowBytes * rowBytes;
    }
    if (a >= addressEnd || end <= a) {
        return std::nullopt;
    }
    const uint64_t e = std::min<uint64_t>(end, addressEnd);
    const uint64_t offset = a - addressStart;
    if (offset % pixelBytes != 0) {
        return std::nullopt;
    }
    const uint64_t column = offset % rowBytes;
    const uint64_t y0 = offset / rowBytes;
    const uint64_t x0 = column / pixelBytes;
    uint64_t x1 = lineWidth != 0 ? x0 + lineWidth : x0 + (rowBytes - column) / pixelBytes;
    uint64_t y1;
    if (tileHeight != 0) {
        y1 = y0 + tileHeight;
    } else {
        const uint64_t n = end - a;
        if (n < rowBytes) {
            y1 = y0 + 1;
        } else {
            const uint64_t q = n / rowBytes;
            // A load that starts inside a row may cover at most one row.
            if (column != 0 && q > 1) {
                return std::nullopt;
            }
            y1 = y0 + q;
        }
    }
    x1 = std::min<uint64_t>(x1, framebuffer.width);
    y1 = std::min({y1, uint64_t(framebuffer.height), (e - addressStart + rowBytes - 1) / rowBytes});
    if (y1 <= y0 || x1 <= x0) {
        return std::nullopt;
    }
    TileRegion region;
    region.address = framebuffer.addressStart;
    region.siz = framebuffer.siz;
    region.fmt = framebuffer.fmt;
    region.x0 = uint32_t(x0);
    region.y0 = uint32_t(y0);
    region.x1 = uint32_t(x1);
    region.y1 = uint32_t(y1);
    region.lineWidth = lineWidth != 0 ? lineWidth : uint32_t(x1 - x0);
    region.ditherPattern = framebuffer.dominantDitherPattern();
    return region;
}

void FramebufferManager::addTMEMRanges(uint32_t framebufferAddress, uint32_t start, uint32_t size, uint32_t mask,
                                       bool upperHalf, bool overlapped, std::vector<TMEMRange*>* out) {
    if (out != nullptr) {
        out->clear();
    }
    const uint64_t space = uint64_t(mask) + 1;
    const uint64_t s = start & mask;
    const uint64_t e = s + size;
    std::pair<uint64_t, uint64_t> spans[2];
    uint32_t spanCount = 0;
    if (e <= space) {
        spans[spanCount++] = {s, e};
    } else {
        // The load wraps around the end of its TMEM space.
        spans[spanCount++] = {0, std::min(e - space, s)};
        spans[spanCount++] = {s, space};
    }
    for (uint32_t half = 0; half < (upperHalf ? 2u : 1u); half++) {
        const uint32_t shift = half * UpperHalfWords;
        for (uint32_t i = 0; i < spanCount; i++) {
            if (spans[i].second <= spans[i].first) {
                continue;
            }
            TMEMRange range;
            range.start = uint32_t(spans[i].first) + shift;
            range.end = uint32_t(spans[i].second) + shift;
            range.framebufferAddress = framebufferAddress;
            range.overlapped = overlapped;
            tmemRanges.push_front(range);
            if (out != nullptr) {
                out->push_back(&tmemRanges.front());
            }
        }
    }
}

void FramebufferManager::clearTMEMRange(uint32_t start, uint32_t size, uint32_t mask) {
    const uint64_t space = uint64_t(mask) + 1;
    const uint64_t s = start & mask;
    const uint64_t e = s + size;
    if (e > space) {
        clearTMEMWords(uint32_t(s), uint32_t(space));
        clearTMEMWords(0, uint32_t(std::min(e - space, s)));
    } else {
        clearTMEMWords(uint32_t(s), uint32_t(e));
    }
}

void FramebufferManager::clearTMEMWords(uint32_t s, uint32_t e) {
    if (e <= s) {
        return;
    }
    for (auto range = tmemRanges.begin(); range != tmemRanges.end();) {
        const uint32_t a = range->start;
        const uint32_t b = range->end;
        if (!(a < e && s < b)) {
            ++range;
            continue;
        }
        if (s <= a && e >= b) {
            range = tmemRanges.erase(range);
            continue;
        }
        // A trimmed or split range no longer describes the load's region.
        range->region = TileRegion();
        if (s <= a) {
            range->start = e;
        } else if (e >= b) {
            range->end = s;
        } else {
            range->end = s;
            TMEMRange tail = *range;
            tail.start = e;
            tail.end = b;
            tmemRanges.push_back(tail);
        }
        if (range->end <= range->start) {
            range = tmemRanges.erase(range);
        } else {
            ++range;
        }
    }
}

TileCopyMatch FramebufferManager::findTMEMTileCopy(uint32_t address, uint32_t lineWidth, uint8_t siz, uint8_t fmt) const {
    const bool rgba32 = siz == 3 && fmt == 0;
    if (rgba32) {
        // The lower half of TMEM.
        address &= 0xFF;
    }
    TileCopyMatch match;
    bool overlappedSeen = false;
    bool decided = false;
    for (const TMEMRange& range : tmemRanges) {
        if (address < range.start || address >= range.end) {
            continue;
        }
        overlappedSeen = overlappedSeen || range.overlapped;
        if (decided || range.region.isEmpty()) {
            continue;
        }
        decided = true;
        const TileRegion& region = range.region;
        uint64_t width = region.x1 - region.x0;
        const uint32_t rs = region.siz;
        const uint32_t rf = region.fmt;
        const uint64_t rl = region.lineWidth;
        bool matches = false;
        bool reinterpret = false;
        if (rs == 2 && siz == 2 && ((rf == 0 && fmt == Framebuffer::DepthFormat) || (rf == Framebuffer::DepthFormat && fmt == 0))) {
            matches = rl == lineWidth;
        } else if (rl == lineWidth) {
            matches = rs == siz;
            reinterpret = fmt != rf || rs == 1;
        } else if (rs > siz && rl < lineWidth) {
            matches = (rl << (rs - siz)) == lineWidth;
            width <<= (rs - siz);
            reinterpret = true;
        } else if (rs < siz && rl > lineWidth) {
            matches = (uint64_t(lineWidth) << (siz - rs)) == rl;
            width >>= (siz - rs);
            reinterpret = true;
        }
        if (matches && rgba32) {
            // The upper-half twin of the range must still be there.
            matches = std::any_of(tmemRanges.begin(), tmemRanges.end(), [&](const TMEMRange& other) {
                return other.tileCopyId == range.tileCopyId && other.start == range.start + UpperHalfWords &&
                       other.end == range.end + UpperHalfWords;
            });
        }
        if (matches) {
            match.tileCopyId = range.tileCopyId;
            match.width = uint32_t(std::min<uint64_t>(width, UINT32_MAX));
            match.height = region.y1 - region.y0;
            match.lineWidth = lineWidth;
            match.siz = uint8_t(rs);
            match.fmt = uint8_t(rf);
            match.reinterpret = reinterpret;
            match.overlapped = overlappedSeen;
            return match;
        }
    }
    match.overlapped = overlappedSeen;
    return match;
}

uint64_t FramebufferManager::findOrCreateTileCopy(uint32_t width, uint32_t height) {
    const uint32_t w32 = roundUp32(width);
    const uint32_t h32 = roundUp32(height);
    uint64_t largestId = 0;
    for (auto& [id, copy] : tileCopies) {
        largestId = std::max(largestId, id);
        // Requests are compared with the console size each copy was last
        // asked for: its texture is allocated in render pixels, which at a
        // scale above 1 would never equal a request.
        if (copy.frame != frameCounter && copy.requestWidth == w32 && copy.requestHeight == h32) {
            copy.frame = frameCounter;
            copy.width = width;
            copy.height = height;
            return id;
        }
    }
    const uint64_t id = largestId + 1;
    TileCopy& copy = tileCopies[id];
    copy.id = id;
    copy.frame = frameCounter;
    copy.width = width;
    copy.height = height;
    copy.requestWidth = w32;
    copy.requestHeight = h32;
    return id;
}

FramebufferOperation FramebufferManager::makeReinterpretOperation(uint64_t srcId, uint8_t srcSiz, uint8_t srcFmt, uint64_t dstId,
                                                                  uint8_t dstSiz, uint8_t dstFmt, bool ulScaleS, bool ulScaleT,
                                                                  const uint32_t texelShift[2], const uint32_t texelMask[2],
                                                                  uint64_t tlutHash, uint32_t tlutFormat) {
    FramebufferOperation operation;
    operation.type = FramebufferOperationType::ReinterpretTile;
    FramebufferOperation::ReinterpretTileData& data = operation.reinterpretTile;
    data.srcId = srcId;
    data.srcSiz = srcSiz;
    data.srcFmt = srcFmt;
    data.dstId = dstId;
    data.dstSiz = dstSiz;
    data.dstFmt = dstFmt;
    data.ulScaleS = ulScaleS ? 1 : 0;
    data.ulScaleT = ulScaleT ? 1 : 0;
    data.texelShift[0] = texelShift[0];
    data.texelShift[1] = texelShift[1];
    data.texelMask[0] = texelMask[0];
    data.texelMask[1] = texelMask[1];
    data.tlutHash = tlutHash;
    data.tlutFormat = tlutFormat;
    return operation;
}

TileCopy& FramebufferManager::tileCopyOf(uint64_t id) {
    TileCopy& copy = tileCopies[id];
    copy.id = id;
    return copy;
}

void FramebufferManager::ensureCopyTexture(RenderWorker* worker, TileCopy& copy, uint32_t width, uint32_t height, bool usesHDR) {
    if (copy.texture != nullptr && (copy.textureWidth < width || copy.textureHeight < height)) {
        copy.framebuffer.reset();
        copy.texture.reset();
    }
    if (copy.texture == nullptr) {
        copy.textureWidth = roundUp32(width);
        copy.textureHeight = roundUp32(height);
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_2D;
        desc.width = copy.textureWidth;
        desc.height = copy.textureHeight;
        desc.depth = 1;
        desc.mipLevels = 1;
        desc.format = RenderTarget::colorBufferFormat(usesHDR);
        desc.flags = TileCopyTextureFlags;
        desc.committed = false;
        copy.texture = worker->device->createTexture(desc);
        copy.texture->setName("Tile Copy #" + std::to_string(copy.id));
    }
    if (copy.framebuffer == nullptr) {
        const RenderTexture* colors[] = {copy.texture.get()};
        RenderFramebufferDesc desc;
        desc.colorAttachments = colors;
        desc.colorAttachmentsCount = 1;
        copy.framebuffer = worker->device->createFramebuffer(desc);
    }
}

void FramebufferManager::prepareTileCopy(RenderWorker* worker, const FramebufferOperation& operation, std::array<float, 4> scale,
                                         RenderTargetManager& renderTargetManager, RenderTargetSet& resizedTargets) {
    const FramebufferOperation::CreateTileCopyData& data = operation.createTileCopy;
    TileCopy& copy = tileCopyOf(data.id);
    Framebuffer* framebuffer = find(data.address);
    if (framebuffer == nullptr) {
        copy.skip = true;
        return;
    }
    const TileRegion& region = data.region;
    const uint32_t w = scaledEdge(region.x1 - region.x0, scale[0], 1);
    const uint32_t h = scaledEdge(region.y1 - region.y0, scale[1], 1);
    const uint32_t l = scaledEdge(region.x0, scale[0], 0);
    const uint32_t t = scaledEdge(region.y0, scale[1], 0);
    copy.address = data.address;
    copy.width = w;
    copy.height = h;
    copy.left = l;
    copy.top = t;
    copy.ulScaleS = true;
    copy.texelShift[0] = copy.texelShift[1] = 0;
    copy.texelMask[0] = copy.texelMask[1] = 0xFFFFFFFF;
    copy.ditherOffset[0] = l;
    copy.ditherOffset[1] = t;
    copy.ditherPattern = region.ditherPattern;
    copy.colorResized = false;
    copy.depthResized = false;
    copy.skip = false;
    ensureCopyTexture(worker, copy, w, h, renderTargetManager.usesHDR);

    uint32_t scaledWidth = 0;
    uint32_t scaledHeight = 0;
    uint32_t misalignX = 0;
    RenderTarget::computeScaledSize(framebuffer->width, framebuffer->height, scale, scaledWidth, scaledHeight, misalignX);
    RenderTarget* colorTarget = renderTargetManager.get(
        RenderTargetKey(framebuffer->addressStart, framebuffer->width, framebuffer->siz, RenderTargetUsage::Color));
    if (colorTarget->resize(worker, scaledWidth, scaledHeight)) {
        colorTarget->resolutionScale = scale;
        resizedTargets.insert(colorTarget);
        copy.colorResized = true;
    }
    if (framebuffer->usedAsDepth) {
        RenderTarget* depthTarget = renderTargetManager.get(
            RenderTargetKey(framebuffer->addressStart, framebuffer->width, framebuffer->siz, RenderTargetUsage::Depth));
        if (depthTarget->resize(worker, scaledWidth, scaledHeight)) {
            depthTarget->resolutionScale = scale;
            resizedTargets.insert(depthTarget);
            copy.depthResized = true;
        }
    }
}

void FramebufferManager::prepareReinterpret(RenderWorker* worker, const FramebufferOperation& operation, bool usesHDR) {
    const FramebufferOperation::ReinterpretTileData& data = operation.reinterpretTile;
    TileCopy& source = tileCopyOf(data.srcId);
    if (source.texture == nullptr) {
        source.skip = true;
        return;
    }
    source.skip = false;
    uint64_t w = source.width;
    uint64_t h = source.height;
    float sampleScale = 1.0f;
    if (data.srcSiz > data.dstSiz) {
        const uint32_t k = std::min<uint32_t>(data.srcSiz - data.dstSiz, 31);
        w >>= k;
        sampleScale = float(1u << k);
    } else if (data.srcSiz < data.dstSiz) {
        const uint32_t k = std::min<uint32_t>(data.dstSiz - data.srcSiz, 31);
        w <<= k;
        sampleScale = 1.0f / float(1u << k);
    }
    w = std::clamp<uint64_t>(w, 1, MaxCopySize);
    h = std::clamp<uint64_t>(h, 1, MaxCopySize);
    // Copied before the destination is looked up: inserting it may rehash the table.
    const uint32_t ditherOffset[2] = {source.ditherOffset[0], source.ditherOffset[1]};
    const uint32_t ditherPattern = source.ditherPattern;
    TileCopy& destination = tileCopyOf(data.dstId);
    destination.ulScaleS = data.ulScaleS != 0;
    destination.texelShift[0] = data.texelShift[0];
    destination.texelShift[1] = data.texelShift[1];
    destination.texelMask[0] = data.texelMask[0];
    destination.texelMask[1] = data.texelMask[1];
    destination.width = uint32_t(w);
    destination.height = uint32_t(h);
    destination.sampleScale = sampleScale;
    destination.ditherOffset[0] = ditherOffset[0];
    destination.ditherOffset[1] = ditherOffset[1];
    destination.ditherPattern = ditherPattern;
    ensureCopyTexture(worker, destination, uint32_t(w), uint32_t(h), usesHDR);
}

void FramebufferManager::recordTileCopy(RenderWorker* worker, const FramebufferOperation& operation,
                                        const FramebufferRAMStore& ramStore, RenderTargetManager& renderTargetManager,
                                        const std::array<float, 4>&, uint32_t pairIndex, RenderTargetSet& sampled,
                                        const ShaderLibrary* shaderLibrary) {
    const FramebufferOperation::CreateTileCopyData& data = operation.createTileCopy;
    auto found = tileCopies.find(data.id);
    Framebuffer* framebuffer = find(data.address);
    if (found == tileCopies.end() || found->second.skip || found->second.texture == nullptr || framebuffer == nullptr) {
        return;
    }
    TileCopy& copy = found->second;
    RenderTarget* colorTarget = renderTargetManager.get(
        RenderTargetKey(framebuffer->addressStart, framebuffer->width, framebuffer->siz, RenderTargetUsage::Color));
    if (colorTarget->isEmpty()) {
        return;
    }
    if (copy.colorResized) {
        colorTarget->clearColor(worker);
        FramebufferChange* change = framebuffer->changesFromStore(worker, ramStore, storage, RenderTargetUsage::Color,
                                                                  framebuffer->fmt, pairIndex, 0, framebuffer->height,
                                                                  shaderLibrary);
        if (change != nullptr) {
            colorTarget->copyFromChanges(worker, *change, framebuffer->width, framebuffer->height, 0, shaderLibrary);
        }
    }
    if (framebuffer->lastWriterUsage == uint32_t(RenderTargetUsage::Depth)) {
        RenderTarget* depthTarget = renderTargetManager.get(
            RenderTargetKey(framebuffer->addressStart, framebuffer->width, framebuffer->siz, RenderTargetUsage::Depth));
        if (!depthTarget->isEmpty()) {
            if (copy.depthResized) {
                depthTarget->clearDepth(worker);
                FramebufferChange* change = framebuffer->changesFromStore(worker, ramStore, storage, RenderTargetUsage::Depth,
                                                                          Framebuffer::DepthFormat, pairIndex, 0,
                                                                          framebuffer->height, shaderLibrary);
                if (change != nullptr) {
                    depthTarget->copyFromChanges(worker, *change, framebuffer->width, framebuffer->height, 0, shaderLibrary);
                }
            }
            const FixedRect& rect = framebuffer->modifiedRect;
            if (!rect.isNull()) {
                const int32_t left = std::max(rect.left(false), 0);
                const int32_t top = std::max(rect.top(false), 0);
                const int32_t right = rect.right(true);
                const int32_t bottom = rect.bottom(true);
                if (right > left && bottom > top) {
                    colorTarget->copyFromTarget(worker, depthTarget, uint32_t(left), uint32_t(top), uint32_t(right - left),
                                                uint32_t(bottom - top), shaderLibrary);
                }
            }
            framebuffer->clearModified();
        }
    }
    colorTarget->resolveTarget(worker, shaderLibrary);
    sampled.insert(colorTarget);
    if (colorTarget->tileCopySourceSet == nullptr) {
        colorTarget->tileCopySourceSet = std::make_unique<DescriptorSetDefinition>();
        colorTarget->tileCopySourceSet->addRange(RenderDescriptorRangeType::TEXTURE, 1, 1);
        colorTarget->tileCopySourceSet->finish(worker->device);
        colorTarget->tileCopySourceSet->descriptorSet->setTexture(0, colorTarget->getResolvedTexture(),
                                                                  RenderTextureLayout::SHADER_READ,
                                                                  colorTarget->getResolvedTextureView());
    }
    const uint32_t right = std::min(copy.left + copy.width, colorTarget->width);
    const uint32_t bottom = std::min(copy.top + copy.height, colorTarget->height);
    // A region wholly outside the target draws nothing: a viewport of no size is not drawable.
    if (right <= copy.left || bottom <= copy.top) {
        return;
    }
    TileCopyDraw draw;
    draw.source = colorTarget->getResolvedTexture();
    draw.destination = copy.texture.get();
    draw.framebuffer = copy.framebuffer.get();
    draw.sourceSet = colorTarget->tileCopySourceSet.get();
    draw.constants.uvScroll[0] = float(copy.left);
    draw.constants.uvScroll[1] = float(copy.top);
    draw.constants.uvScale[0] = float(right - copy.left);
    draw.constants.uvScale[1] = float(bottom - copy.top);
    tileCopyDraws.push_back(draw);
}

void FramebufferManager::recordReinterpret(RenderWorker* worker, const FramebufferOperation& operation, TextureCache* textureCache,
                                           const std::array<float, 4>&, uint64_t workloadId, bool usesHDR) {
    const FramebufferOperation::ReinterpretTileData& data = operation.reinterpretTile;
    auto source = tileCopies.find(data.srcId);
    auto destination = tileCopies.find(data.dstId);
    if (source == tileCopies.end() || source->second.skip || source->second.texture == nullptr ||
        destination == tileCopies.end() || destination->second.texture == nullptr) {
        return;
    }
    RenderDevice* device = worker->device;
    if (reinterpretSets.size() <= reinterpretSetCount) {
        auto set = std::make_unique<DescriptorSetDefinition>();
        set->addRange(RenderDescriptorRangeType::TEXTURE, 1, 1);
        set->addRange(RenderDescriptorRangeType::TEXTURE, 1, 2);
        set->addRange(RenderDescriptorRangeType::READ_WRITE_TEXTURE, 1, 3);
        set->finish(device);
        reinterpretSets.push_back(std::move(set));
    }
    DescriptorSetDefinition* set = reinterpretSets[reinterpretSetCount].get();
    reinterpretSetCount++;

    RenderTexture* palette = nullptr;
    if (data.tlutHash != 0 && textureCache != nullptr) {
        uint32_t index = 0;
        if (textureCache->useTextureIndex(data.tlutHash, workloadId, index)) {
            Texture* texture = textureCache->getTexture(index);
            if (texture != nullptr) {
                palette = texture->tmem.get();
            }
        }
    }
    // Without a palette, or when the cache holds none for the hash, the pass
    // reads the substitute.
    if (palette == nullptr) {
        if (dummyTLUT == nullptr) {
            RenderTextureDesc desc;
            desc.dimension = RenderTextureDimension::TEXTURE_1D;
            desc.width = 4;
            desc.height = 1;
            desc.depth = 1;
            desc.mipLevels = 1;
            desc.format = RenderFormat::R8_UINT;
            desc.flags = 0;
            dummyTLUT = device->createTexture(desc);
            RenderTextureBarrier barrier{dummyTLUT.get(), RenderTextureLayout::SHADER_READ};
            worker->commandList->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &barrier, 1);
        }
        palette = dummyTLUT.get();
    }
    TileCopy& from = source->second;
    TileCopy& to = destination->second;
    set->descriptorSet->setTexture(0, from.texture.get(), RenderTextureLayout::SHADER_READ);
    set->descriptorSet->setTexture(1, palette, RenderTextureLayout::SHADER_READ);
    set->descriptorSet->setTexture(2, to.texture.get(), RenderTextureLayout::GENERAL);

    ReinterpretDispatch dispatch;
    dispatch.source = from.texture.get();
    dispatch.destination = to.texture.get();
    dispatch.set = set;
    FbReinterpretCB& constants = dispatch.constants;
    constants.resolution[0] = to.width;
    constants.resolution[1] = to.height;
    constants.sampleScale = to.sampleScale;
    constants.srcSiz = data.srcSiz;
    constants.srcFmt = data.srcFmt;
    constants.dstSiz = data.dstSiz;
    constants.dstFmt = data.dstFmt;
    constants.tlutFormat = data.tlutHash != 0 ? data.tlutFormat + 1 : 0;
    constants.ditherPattern = to.ditherPattern;
    constants.ditherRandomSeed = uint32_t(data.dstId) + uint32_t(stampCounter);
    constants.ditherOffset[0] = to.ditherOffset[0];
    constants.ditherOffset[1] = to.ditherOffset[1];
    constants.usesHDR = usesHDR ? 1 : 0;
    reinterpretDispatches.push_back(dispatch);
}

void FramebufferManager::recordBatches(RenderWorker* worker, const ShaderLibrary* shaderLibrary) {
    RenderCommandList* list = worker->commandList.get();
    if (!tileCopyDraws.empty()) {
        batchBarriers.clear();
        for (const TileCopyDraw& draw : tileCopyDraws) {
            batchBarriers.push_back({draw.destination, RenderTextureLayout::COLOR_WRITE});
        }
        for (RenderTarget* target : sampledTargets) {
            batchBarriers.push_back({target->getResolvedTexture(), RenderTextureLayout::SHADER_READ});
        }
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, batchBarriers.data(), uint32_t(batchBarriers.size()));
        list->setPipeline(shaderLibrary->textureCopy.pipeline.get());
        list->setGraphicsPipelineLayout(shaderLibrary->textureCopy.pipelineLayout.get());
        list->setVertexBuffers(0, nullptr, 0);
        const DescriptorSetDefinition* boundSet = nullptr;
        for (const TileCopyDraw& draw : tileCopyDraws) {
            list->setFramebuffer(draw.framebuffer);
            RenderViewport viewport{0.0f, 0.0f, draw.constants.uvScale[0], draw.constants.uvScale[1], 0.0f, 1.0f};
            list->setViewports(&viewport, 1);
            RenderRect scissor{0, 0, int32_t(lroundf(draw.constants.uvScale[0])), int32_t(lroundf(draw.constants.uvScale[1]))};
            list->setScissors(&scissor, 1);
            if (draw.sourceSet != boundSet) {
                list->setGraphicsDescriptorSet(draw.sourceSet->descriptorSet.get(), 0);
                boundSet = draw.sourceSet;
            }
            list->setGraphicsPushConstants(0, &draw.constants);
            list->drawInstanced(3, 1, 0, 0);
        }
        batchBarriers.clear();
        for (const TileCopyDraw& draw : tileCopyDraws) {
            batchBarriers.push_back({draw.destination, RenderTextureLayout::SHADER_READ});
        }
        list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0, batchBarriers.data(),
                       uint32_t(batchBarriers.size()));
    }
    if (!reinterpretDispatches.empty()) {
        batchBarriers.clear();
        for (const ReinterpretDispatch& dispatch : reinterpretDispatches) {
            batchBarriers.push_back({dispatch.destination, RenderTextureLayout::GENERAL});
        }
        list->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, batchBarriers.data(), uint32_t(batchBarriers.size()));
        list->setPipeline(shaderLibrary->fbReinterpret.pipeline.get());
        list->setComputePipelineLayout(shaderLibrary->fbReinterpret.pipelineLayout.get());
        for (const ReinterpretDispatch& dispatch : reinterpretDispatches) {
            list->setComputeDescriptorSet(dispatch.set->descriptorSet.get(), 0);
            list->setComputePushConstants(0, &dispatch.constants);
            list->dispatch((dispatch.constants.resolution[0] + 7) >> 3, (dispatch.constants.resolution[1] + 7) >> 3, 1);
        }
        batchBarriers.clear();
        for (const ReinterpretDispatch& dispatch : reinterpretDispatches) {
            batchBarriers.push_back({dispatch.destination, RenderTextureLayout::SHADER_READ});
        }
        list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0, batchBarriers.data(),
                       uint32_t(batchBarriers.size()));
    }
}

} // namespace Prism
