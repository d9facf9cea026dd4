// The frame state's gate to the texture cache: hashes texture memory the way
// the cache and texture packs key textures, and queues each new hash once.
// Only the frame-state thread calls it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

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

// What the frame state lends the texture dumps: its dump folder (dumping is
// on while it is not empty), RDRAM and the RDP's last load per TMEM word.
struct TextureDumpSource {
    const std::filesystem::path* folder = nullptr;
    const uint8_t* rdram = nullptr;
    uint64_t rdramSize = 0;
    const std::vector<LoadOperation>* loadOperationsByTMEM = nullptr;

    bool dumping() const { return folder != nullptr && !folder->empty(); }
};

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
    void uploadEmpty(TextureCache* textureCache, uint64_t creationFrame, uint16_t width, uint16_t height,
                     uint64_t hash);
    // Writes the texture's TMEM, its tile and, where its loads are known, the
    // RDRAM image and palette they read, to files named by the hash; once per
    // hash, whatever the folder. Files that cannot be written are skipped.
    void dumpTexture(uint64_t hash, const uint8_t* tmem, const TileDescriptor& loadTile, uint16_t width,
                     uint16_t height, uint32_t tlut);

    TextureDumpSource dumpSource;

    // Hashes queued to the cache and not evicted since.
    std::set<uint64_t> hashSet;
    std::set<uint64_t> dumpedHashSet;
};

// The JSON forms of the dump files; the readers take a missing key as 0.
nlohmann::json loadTileToJson(const TileDescriptor& tile);
TileDescriptor loadTileFromJson(const nlohmann::json& j);
nlohmann::json textureImageToJson(const TextureImage& image);
TextureImage textureImageFromJson(const nlohmann::json& j);

// The hash uploadTMEMRange gives the range.
uint64_t hashTMEMRange(const uint8_t* tmem, uint16_t start, uint16_t size);

} // namespace Prism
