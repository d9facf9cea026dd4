// The table of every texture that draw calls can sample: texture hash to a
// small, stable index, with per-index arrays that the framebuffer renderer
// copies once per frame and binds by index. Only touched under the texture
// cache's textureMapMutex; no operation locks by itself.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "hle/rdp.h"
#include "rhi/render_interface.h"
#include "textures/replacement_map.h"

namespace Prism {

// One cached or replacement texture; owned through plain pointers by the
// texture map or the replacement map and deleted explicitly by them.
struct Texture {
    // Frame at which the upload was queued; 0 for replacements.
    uint64_t creationFrame = 0;
    // What the shaders sample: the decoded RGBA texture, or a replacement's image.
    std::unique_ptr<RenderTexture> texture;
    // One-dimensional copy of the raw texture-memory bytes; null for replacements.
    std::unique_ptr<RenderTexture> tmem;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t width = 0;
    uint32_t height = 0;
    // 0 without palette, 0x8000 for RGBA16 and 0xC000 for IA16 palettes.
    uint32_t tlut = 0;
    TileDescriptor loadTile;
    uint32_t mipmaps = 1;
    uint64_t memorySize = 0;
    // Kept for the developer tools.
    std::vector<uint8_t> bytesTMEM;
    bool decodeTMEM = false;
};

class TextureMap {
public:
    struct UseNode {
        uint32_t index = 0;
        uint64_t frame = 0;
    };
    using UseList = std::list<UseNode>;

    // The shortest and the longest time, in frames, a texture stays unsampled
    // before eviction.
    static constexpr uint64_t MinimumEvictionAge = 8;
    static constexpr uint64_t MaximumEvictionAge = 128;

    TextureMap() = default;
    ~TextureMap();
    TextureMap(const TextureMap&) = delete;
    TextureMap& operator=(const TextureMap&) = delete;

    void add(uint64_t hash, uint64_t creationFrame, Texture* texture);
    void setReplacement(uint64_t hash, Texture* replacement, bool halfShift, bool referenced);
    void clearReplacements();
    bool useTexture(uint64_t hash, uint64_t submissionFrame, uint32_t& textureIndex, std::array<float, 2>& textureScale,
                    std::array<float, 3>& textureDimensions, bool& textureReplaced, bool& hasMipmaps, bool& halfShift);
    bool useTextureIndex(uint64_t hash, uint64_t submissionFrame, uint32_t& textureIndex);
    Texture* getTexture(uint32_t index) const;
    uint32_t getMaxIndex() const { return uint32_t(textures.size()); }
    bool evict(uint64_t submissionFrame, std::vector<uint64_t>& evictedHashes);

    std::unordered_map<uint64_t, uint32_t> hashMap;
    std::vector<Texture*> textures;
    std::vector<std::array<float, 3>> textureDimensions;
    std::vector<Texture*> replacements;
    std::vector<std::array<float, 3>> replacementDimensions;
    std::vector<bool> replacementHalfShift;
    std::vector<bool> replacementReferenced;
    std::vector<std::array<float, 2>> textureScales;
    std::vector<uint64_t> hashes;
    // A stack: the last freed index is reused first.
    std::vector<uint32_t> freeIndices;
    std::vector<uint32_t> versions;
    std::vector<uint64_t> creationFrames;
    uint32_t globalVersion = 0;
    // Front: most recently used.
    UseList useList;
    std::vector<UseList::iterator> useListIterators;
    // Deleted once no user holds the cache's lock.
    std::vector<Texture*> evictedTextures;
    ReplacementMap replacementMap;
    // The application's key handler flips it without the texture-map mutex
    // while other threads read it under the mutex.
    std::atomic<bool> replacementsEnabled{true};
    // The most indices the map hands out: the descriptor arrays that bind
    // the textures by index hold no more. A texture that finds none free is
    // refused, and its hash is reported by the next evict, so that it is
    // queued again once eviction made room.
    uint32_t indexLimit = UINT32_MAX;
    std::vector<uint64_t> refusedHashes;
    bool fullReported = false;

private:
    void markUsed(uint32_t index, uint64_t frame);
    void evictIndex(uint32_t index, std::vector<uint64_t>& evictedHashes);
};

} // namespace Prism
