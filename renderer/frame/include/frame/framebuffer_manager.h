// The bookkeeping between console framebuffers in emulated memory and the GPU
// images that stand for them: which framebuffers the RDP has drawn, which of
// them the CPU rewrote behind the GPU's back, which texture-memory words were
// loaded from which framebuffer region, and the tile copies and
// reinterpretations through which such textures are sampled from the GPU
// image. The frame state and the workload thread each own one instance.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frame/framebuffer.h"
#include "render/descriptor_sets.h"
#include "render/render_target_manager.h"
#include "rhi/render_interface.h"

namespace Prism {

class TextureCache;

// The framebuffer rectangle a texture load read, in console pixels (x1 and y1
// exclusive).
struct TileRegion {
    uint32_t address = 0;
    uint8_t siz = 0;
    uint8_t fmt = 0;
    uint32_t x0 = 0;
    uint32_t y0 = 0;
    uint32_t x1 = 0;
    uint32_t y1 = 0;
    // Texels per TMEM line of the load.
    uint32_t lineWidth = 0;
    uint32_t ditherPattern = 0;

    bool isEmpty() const { return y1 <= y0 || x1 <= x0; }
    bool operator==(const TileRegion&) const = default;
};

// TMEM words [start, end), in 64-bit words, whose contents came from a framebuffer.
struct TMEMRange {
    uint32_t start = 0;
    uint32_t end = 0;
    // All zero when no region describes the load, or once the range was trimmed.
    TileRegion region;
    uint64_t tileCopyId = 0;
    uint32_t framebufferAddress = 0;
    // The load overlapped the part of the framebuffer drawn in the current frame.
    bool overlapped = false;
};

// A GPU texture holding a framebuffer region at render resolution.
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
    // The manager's frameCounter when the copy was last claimed.
    uint64_t frame = 0;
    bool ulScaleS = true;
    bool ulScaleT = true;
    uint32_t texelShift[2] = {0, 0};
    uint32_t texelMask[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t ditherOffset[2] = {0, 0};
    uint32_t ditherPattern = 0;
    float sampleScale = 1.0f;
    bool colorResized = false;
    bool depthResized = false;
    // Nothing is recorded for this copy: its source is missing.
    bool skip = false;
    std::unique_ptr<RenderFramebuffer> framebuffer;
    // The size last asked of findOrCreateTileCopy, in console pixels rounded up
    // to 32: requests are matched against it, in the same units.
    uint32_t requestWidth = 0;
    uint32_t requestHeight = 0;

    TileCopy() = default;
    TileCopy(TileCopy&&) = default;
    TileCopy& operator=(TileCopy&&) = default;
    // The framebuffer refers to the texture.
    ~TileCopy() {
        framebuffer.reset();
        texture.reset();
    }
};

struct TileCopyMatch {
    uint64_t tileCopyId = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t lineWidth = 0;
    uint8_t siz = 0;
    uint8_t fmt = 0;
    bool reinterpret = false;
    bool overlapped = false;
};

enum class FramebufferOperationType : uint32_t {
    None = 0,
    WriteChanges = 1,
    CreateTileCopy = 2,
    ReinterpretTile = 3,
};

// A plain record; ids and addresses may name objects that no longer exist
// when the operation runs, which every operation tolerates.
struct FramebufferOperation {
    struct WriteChangesData {
        uint32_t address = 0;
        uint64_t storageId = 0;
    };
    struct CreateTileCopyData {
        uint32_t address = 0;
        uint64_t id = 0;
        TileRegion region;
    };
    struct ReinterpretTileData {
        uint64_t srcId = 0;
        uint8_t srcSiz = 0;
        uint8_t srcFmt = 0;
        uint64_t dstId = 0;
        uint8_t dstSiz = 0;
        uint8_t dstFmt = 0;
        uint8_t ulScaleS = 0;
        uint8_t ulScaleT = 0;
        uint32_t texelShift[2] = {};
        uint32_t texelMask[2] = {};
        // 0: no palette.
        uint64_t tlutHash = 0;
        uint32_t tlutFormat = 0;
    };

    FramebufferOperationType type = FramebufferOperationType::None;
    WriteChangesData writeChanges;
    CreateTileCopyData createTileCopy;
    ReinterpretTileData reinterpretTile;
};

FramebufferOperation makeTileCopyOperation(uint64_t id, const TileRegion& region);

// Push constants of the reinterpretation pass.
struct FbReinterpretCB {
    uint32_t resolution[2] = {};
    float sampleScale = 1.0f;
    uint32_t srcSiz = 0;
    uint32_t srcFmt = 0;
    uint32_t dstSiz = 0;
    uint32_t dstFmt = 0;
    uint32_t tlutFormat = 0;
    uint32_t ditherPattern = 0;
    uint32_t ditherRandomSeed = 0;
    uint32_t ditherOffset[2] = {};
    uint32_t usesHDR = 0;
};
static_assert(sizeof(FbReinterpretCB) == 52);

class FramebufferManager {
public:
    using RenderTargetSet = std::unordered_set<RenderTarget*>;

    FramebufferManager() = default;
    ~FramebufferManager();
    FramebufferManager(const FramebufferManager&) = delete;
    FramebufferManager& operator=(const FramebufferManager&) = delete;

    Framebuffer* find(uint32_t address);
    // Never null.
    Framebuffer* getOrCreate(uint32_t address, uint8_t siz, uint32_t width, uint32_t height);
    // Among framebuffers overlapping [start, end), the one with the largest
    // stamp; on equal stamps the one met later.
    Framebuffer* findMostRecentContaining(uint32_t start, uint32_t end);
    void markOverlapping(const Framebuffer& framebuffer, uint32_t start, uint32_t end);
    uint64_t nextModifiedStamp() { return ++stampCounter; }
    void resetFrameRows();
    void hashFramebuffers(const RDRAMMemory& memory);
    void findChangedFramebuffers(const RDRAMMemory& memory, std::vector<Framebuffer*>& changed, bool update);
    void copyRAMToStore(FramebufferRAMStore& ramStore, const RDRAMMemory& memory, uint32_t pairIndex);
    void uploadChangedFramebuffers(RenderWorker* worker, Framebuffer* const* changed, uint32_t changedCount,
                                   FramebufferStorageMap& storageMap, const RDRAMMemory& memory, bool discard,
                                   std::vector<FramebufferOperation>& operations, std::vector<uint32_t>& discards,
                                   const ShaderLibrary* shaderLibrary);
    void discardFramebuffers(const std::vector<uint32_t>& addresses);
    void advanceFrame();
    void resetReinterpretSets() { reinterpretSetCount = 0; }
    void clearTileCopies();

    void prepareOperations(RenderWorker* worker, const std::vector<FramebufferOperation>& operations,
                           const std::array<float, 4>& scale, RenderTargetManager* renderTargetManager,
                           const ShaderLibrary* shaderLibrary, RenderTargetSet& resizedTargets);
    void recordOperations(RenderWorker* worker, FramebufferStorageMap* storageMap, const FramebufferRAMStore* ramStore,
                          const ShaderLibrary* shaderLibrary, TextureCache* textureCache,
                          const std::vector<FramebufferOperation>& operations, RenderTargetManager* renderTargetManager,
                          const std::array<float, 4>& scale, uint32_t pairIndex, uint64_t workloadId);
    void performOperations(RenderWorker* worker, FramebufferStorageMap* storageMap, const FramebufferRAMStore* ramStore,
                           const ShaderLibrary* shaderLibrary, TextureCache* textureCache,
                           const std::vector<FramebufferOperation>& operations, RenderTargetManager* renderTargetManager,
                           const std::array<float, 4>& scale, uint32_t pairIndex, uint64_t workloadId,
                           RenderTargetSet& resizedTargets);
    void recordStorageCopy(RenderWorker* worker, FramebufferStorageMap& storageMap, const FramebufferOperation& operation,
                           RenderTargetManager& renderTargetManager, const ShaderLibrary* shaderLibrary);

    // Texture memory and tile copies. TMEM addresses and sizes are in 64-bit words.
    std::optional<TileRegion> computeTileRegion(const Framebuffer& framebuffer, uint32_t start, uint32_t end,
                                                uint32_t lineWidth, uint32_t tileHeight) const;
    void addTMEMRanges(uint32_t framebufferAddress, uint32_t start, uint32_t size, uint32_t mask, bool upperHalf,
                       bool overlapped, std::vector<TMEMRange*>* out);
    void clearTMEMRange(uint32_t start, uint32_t size, uint32_t mask);
    TileCopyMatch findTMEMTileCopy(uint32_t address, uint32_t lineWidth, uint8_t siz, uint8_t fmt) const;
    uint64_t findOrCreateTileCopy(uint32_t width, uint32_t height);
    static FramebufferOperation makeReinterpretOperation(uint64_t srcId, uint8_t srcSiz, uint8_t srcFmt, uint64_t dstId,
                                                         uint8_t dstSiz, uint8_t dstFmt, bool ulScaleS, bool ulScaleT,
                                                         const uint32_t texelShift[2], const uint32_t texelMask[2],
                                                         uint64_t tlutHash, uint32_t tlutFormat);
    void prepareTileCopy(RenderWorker* worker, const FramebufferOperation& operation, std::array<float, 4> scale,
                         RenderTargetManager& renderTargetManager, RenderTargetSet& resizedTargets);
    void prepareReinterpret(RenderWorker* worker, const FramebufferOperation& operation, bool usesHDR);
    void recordTileCopy(RenderWorker* worker, const FramebufferOperation& operation, const FramebufferRAMStore& ramStore,
                        RenderTargetManager& renderTargetManager, const std::array<float, 4>& scale, uint32_t pairIndex,
                        RenderTargetSet& sampledTargets, const ShaderLibrary* shaderLibrary);
    void recordReinterpret(RenderWorker* worker, const FramebufferOperation& operation, TextureCache* textureCache,
                           const std::array<float, 4>& scale, uint64_t workloadId, bool usesHDR);

    std::unordered_map<uint32_t, Framebuffer> framebuffers;
    // Discarded records with their GPU buffers, taken again by getOrCreate:
    // a framebuffer the CPU-write check discards every frame is created again
    // every frame, which would otherwise allocate afresh each time.
    std::vector<std::unordered_map<uint32_t, Framebuffer>::node_type> spareFramebuffers;
    std::unordered_map<uint64_t, TileCopy> tileCopies;
    std::unique_ptr<RenderTexture> dummyTLUT;
    std::vector<std::unique_ptr<DescriptorSetDefinition>> reinterpretSets;
    uint32_t reinterpretSetCount = 0;
    // Newest first.
    std::list<TMEMRange> tmemRanges;
    FramebufferStorageMap storage;
    uint64_t frameCounter = 0;
    uint64_t stampCounter = 0;

private:
    void recordBatches(RenderWorker* worker, const ShaderLibrary* shaderLibrary);
    void clearTMEMWords(uint32_t start, uint32_t end);
    TileCopy& tileCopyOf(uint64_t id);
    void ensureCopyTexture(RenderWorker* worker, TileCopy& copy, uint32_t width, uint32_t height, bool usesHDR);
};

} // namespace Prism
