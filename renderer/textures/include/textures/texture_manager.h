// The frame state's gate to the texture cache: hashes texture memory the way
// the cache and texture packs key textures, and queues each new hash once.
// Only the frame-state thread calls it.
#pragma once

#include <cstdint>
#include <set>

#include "hle/rdp.h"
#include "hle/tmem_hash.h"
#include "textures/texture_cache.h"

namespace Prism {

// A byte range of texture memory.
struct TMEMByteRange {
    uint16_t start = 0;
    uint16_t size = 0;
};

// The palette area of a paletted tile: the whole upper half for 8-bit
// textures, 256 bytes from 2048 + 128 x palette for 4-bit ones, cut at the end
// of texture memory (palettes 14 and 15 would reach past it).
TMEMByteRange paletteRange(uint8_t siz, uint8_t palette);

class TextureManager {
public:
    // tmem holds TMEMBytes bytes. Returns the texture's hash.
    uint64_t uploadTMEMTile(const uint8_t* tmem, const TileDescriptor& loadTile, TextureCache* textureCache,
                            uint64_t creationFrame, uint16_t width, uint16_t height, uint32_t tlut);
    // The hash of a byte range the shaders read undecoded; the whole of
    // texture memory is uploaded. A range past the end of texture memory is
    // cut at its end.
    uint64_t uploadTMEMRange(const uint8_t* tmem, const TileDescriptor& loadTile, TextureCache* textureCache,
                             uint64_t creationFrame, uint16_t start, uint16_t size, uint16_t width, uint16_t height,
                             uint32_t tlut);
    // Registers a texture whose hash the caller computed from RDRAM, so that a
    // texture pack can still replace it.
    void uploadEmpty(TextureCache* textureCache, uint64_t creationFrame, uint16_t width, uint16_t height, uint64_t hash);

    // Hashes queued to the cache and not evicted since.
    std::set<uint64_t> hashSet;
    std::set<uint64_t> dumpedHashSet;
};

// The hash uploadTMEMRange gives the range.
uint64_t hashTMEMRange(const uint8_t* tmem, uint16_t start, uint16_t size);

} // namespace Prism
