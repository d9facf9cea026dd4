// The low-mip cache of a texture pack ("prism-low-mip-cache.bin"): small
// versions of the pack's replacement images, stored ready for upload as a
// sequence of records with no file header. This program only reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rhi/render_types.h"

namespace Prism {

inline constexpr uint32_t LowMipCacheMagic = 0x434D4F4C; // "LOMC"
inline constexpr uint32_t LowMipCacheLatestVersion = 3;
inline constexpr uint32_t LowMipCacheHeaderBytes = 28;
// Every level's bytes start on a multiple of this from the start of the file.
inline constexpr uint64_t LowMipCacheLevelAlignment = 512;

struct LowMipLevel {
    // File offset of the level's bytes.
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // Texels from one row to the next, as the copy needs it.
    uint32_t rowWidth = 0;
};

struct LowMipRecord {
    // '/'-separated, relative to the pack root.
    std::string path;
    uint32_t width = 0;
    uint32_t height = 0;
    RenderFormat format = RenderFormat::UNKNOWN;
    std::vector<LowMipLevel> levels;
    // The record cannot make a usable texture (no levels, no render format,
    // an empty size or one beyond the device); it is passed over.
    bool unusable = false;
};

// Reads every record. False when one is not valid: a wrong magic, a version
// above the latest, or anything (header, arrays, path, levels, or the rows a
// level's copy reads) that does not lie inside the file.
bool parseLowMipCache(const uint8_t* bytes, size_t size, uint64_t maxTextureSize, std::vector<LowMipRecord>& records);

} // namespace Prism
