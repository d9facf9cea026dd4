// The framebuffer manager (one for the frame state, one for the workload
// thread) and the operations queued before and after framebuffer pairs.
// Holds only what its callers ask of it so far: framebuffers are known by
// address with their extent and last writer, but no load finds one, no TMEM
// range comes from one, no tile copy is ever made (tileCopies stays empty
// until the manager creates them; the framebuffer renderer already reads it)
// and the queued operations record nothing yet.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/fixed_rect.h"
#include "rhi/render_interface.h"

namespace Prism {

enum class FramebufferOperationType : uint32_t {
    None = 0,
    WriteChanges = 1,
    CreateTileCopy = 2,
    ReinterpretTile = 3,
};

struct FramebufferOperation {
    FramebufferOperationType type = FramebufferOperationType::None;
    uint64_t tileCopyId = 0;
    FixedRect region;
};

// A tile copy of the given region into the copy target with this id.
FramebufferOperation makeTileCopyOperation(uint64_t id, const FixedRect& region);

// An emulated framebuffer: a render target in guest memory.
struct Framebuffer {
    uint32_t addressStart = 0;
    uint32_t addressEnd = 0;
    uint8_t siz = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // The most rows asked for since the last per-frame reset.
    uint32_t frameRows = 0;
    // Rows of emulated memory already drawn into the render target.
    uint32_t appliedRows = 0;
    // Drawn by the GPU since the last writer reset, in render-target pixels.
    FixedRect modifiedRect;
    // 5 when last drawn as depth.
    uint8_t fmt = 0;
    // A RenderTargetUsage; 0 none.
    uint32_t lastWriterUsage = 0;
    uint64_t modifiedStamp = 0;
    uint32_t ditherCounts[4] = {};
    bool widthChanged = false;
    bool sizChanged = false;
    bool usedAsDepth = false;

    uint32_t imageRowBytes() const { return (width << siz) / 2; }
    void clearModified() {
        lastWriterUsage = 0;
        modifiedRect.reset();
    }
    bool lastWriterDiffers(uint32_t usage) const { return lastWriterUsage != 0 && lastWriterUsage != usage; }
};

// Whether the texels a tile reads from TMEM were loaded from a framebuffer,
// and the tile copy that stands for them. width 0: no copy.
struct TileCopyMatch {
    bool overlapped = false;
    bool reinterpret = false;
    uint64_t tileCopyId = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t siz = 0;
    uint8_t fmt = 0;
};

// A GPU copy of a framebuffer region that tiles sample as a texture.
struct TileCopy {
    uint64_t id = 0;
    std::unique_ptr<RenderTexture> texture;
    // Allocated size, multiples of 32.
    uint32_t textureWidth = 0;
    uint32_t textureHeight = 0;
    uint32_t address = 0;
    // The region in the render target, in render pixels.
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t frame = 0;
    // Whether the GPU tile scales its upper-left coordinate in S and in T.
    bool ulScaleS = false;
    bool ulScaleT = true;
    uint32_t texelShift[2] = {};
    uint32_t texelMask[2] = {};
    uint32_t ditherOffset[2] = {};
    uint32_t ditherPattern = 0;
    float sampleScale = 1.0f;
    bool colorResized = false;
    bool depthResized = false;
    bool skip = false;
    std::unique_ptr<RenderFramebuffer> framebuffer;
};

class RenderTargetManager;
class RenderTarget;
class RenderWorker;
class ShaderLibrary;
class TextureCache;
struct RAMStore;

class FramebufferManager {
public:
    TileCopyMatch findTMEMTileCopy(uint16_t tmemAddress, uint16_t lineWidth, uint8_t siz, uint8_t fmt) const;
    // Among the framebuffers whose memory covers [start, end), the one written
    // last; null when none does.
    const Framebuffer* findMostRecentContaining(uint32_t start, uint32_t end) const;
    bool computeTileRegion(const Framebuffer& framebuffer, uint32_t start, uint32_t end, uint32_t texelPitch,
                           uint32_t rows, FixedRect& region, bool rgba32) const;
    void clearTMEMRange(uint32_t tmemStart, uint32_t words, uint32_t mask);
    // With a list, the indices of the new ranges are appended to it.
    void addTMEMRanges(uint32_t framebufferAddress, uint32_t tmemStart, uint32_t words, uint32_t mask, bool rgba32,
                       bool overlaps, std::vector<uint32_t>* ranges);
    uint64_t findOrCreateTileCopy(uint32_t width, uint32_t height);
    void assignTileCopy(const std::vector<uint32_t>& ranges, uint64_t id, const FixedRect& region);

    // The framebuffer at the address, created on first use. A new width or
    // pixel size takes the new row count and forgets the applied rows; else
    // the larger row count of this frame stays.
    Framebuffer* getOrCreate(uint32_t address, uint8_t siz, uint32_t width, uint32_t height);
    Framebuffer* find(uint32_t address);
    // 1, 2, 3, ... over the manager's life.
    uint64_t nextModifiedStamp() { return ++stampCounter; }
    void resetFrameRows();
    // Addresses the manager does not hold are skipped.
    void discardFramebuffers(const std::vector<uint32_t>& addresses);
    void resetReinterpretSets() { reinterpretSetCount = 0; }
    void clearTileCopies() { tileCopies.clear(); }
    // The two phases of a pair's queued operations on the workload thread:
    // sizing every target they need, then recording them. No operation is
    // queued with anything to record yet, so both only walk the list.
    void prepareOperations(RenderWorker* worker, const std::vector<FramebufferOperation>& operations,
                           const std::array<float, 4>& scale, RenderTargetManager* renderTargetManager,
                           const ShaderLibrary* shaderLibrary, std::unordered_set<RenderTarget*>& resizedTargets);
    void recordOperations(RenderWorker* worker, RAMStore* ramStore, const ShaderLibrary* shaderLibrary,
                          TextureCache* textureCache, const std::vector<FramebufferOperation>& operations,
                          RenderTargetManager* renderTargetManager, const std::array<float, 4>& scale,
                          uint32_t pairIndex, uint64_t workloadId);

    // Keyed by addressStart; records stay where they are while others come and go.
    std::unordered_map<uint32_t, Framebuffer> framebuffers;
    std::unordered_map<uint64_t, TileCopy> tileCopies;
    uint64_t stampCounter = 0;
    uint32_t reinterpretSetCount = 0;
};

} // namespace Prism
