// The frame state's framebuffer manager and the operations it queues before
// and after framebuffer pairs. Holds only what the frame state and the RDP ask
// of it so far: no framebuffer is tracked yet, so no load finds one, no TMEM
// range comes from one and no tile copy is ever made (tileCopies stays empty
// until the manager creates them; the framebuffer renderer already reads it).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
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
    uint32_t address = 0;
    uint8_t siz = 0;
    uint16_t width = 0;
    uint32_t height = 0;
    uint64_t modificationStamp = 0;

    uint32_t imageRowBytes() const { return (uint32_t(width) << siz) / 2; }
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

    std::vector<Framebuffer> framebuffers;
    std::unordered_map<uint64_t, TileCopy> tileCopies;
};

} // namespace Prism
