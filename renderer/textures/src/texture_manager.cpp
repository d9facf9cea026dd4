#include "textures/texture_manager.h"

#include <algorithm>

#include <xxhash.h>

namespace Prism {

namespace {
constexpr uint16_t PaletteStart = 2048;

TMEMByteRange clampToTMEM(uint32_t start, uint32_t size) {
    const uint32_t clampedStart = std::min(start, TMEMBytes);
    const uint32_t clampedSize = std::min(size, TMEMBytes - clampedStart);
    return {uint16_t(clampedStart), uint16_t(clampedSize)};
}
} // namespace

TMEMByteRange paletteRange(uint8_t siz, uint8_t palette) {
    if (siz == 0) {
        return clampToTMEM(PaletteStart + 128u * palette, 256);
    }
    return clampToTMEM(PaletteStart, 2048);
}

uint64_t hashTMEMRange(const uint8_t* tmem, uint16_t start, uint16_t size) {
    const TMEMByteRange range = clampToTMEM(start, size);
    XXH3_state_t* state = XXH3_createState();
    XXH3_64bits_reset(state);
    XXH3_64bits_update(state, tmem + range.start, range.size);
    const uint8_t trailer[4] = {uint8_t(range.start), uint8_t(range.start >> 8), uint8_t(range.size),
                                uint8_t(range.size >> 8)};
    XXH3_64bits_update(state, trailer, sizeof(trailer));
    const uint64_t hash = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    return hash;
}

uint64_t TextureManager::uploadTMEMTile(const uint8_t* tmem, const TileDescriptor& loadTile, TextureCache* textureCache,
                                        uint64_t creationFrame, uint16_t width, uint16_t height, uint32_t tlut) {
    const uint64_t hash = hashTMEM(tmem, loadTile, width, height, int32_t(tlut), LatestTMEMHashVersion);
    if (hashSet.insert(hash).second) {
        textureCache->queueGPUUploadTMEM(hash, creationFrame, tmem, int32_t(TMEMBytes), width, height, tlut, loadTile,
                                         true);
    }
    if (dumpSource.dumping()) {
        dumpTexture(hash, tmem, loadTile, width, height, tlut);
    }
    return hash;
}

uint64_t TextureManager::uploadTMEMRange(const uint8_t* tmem, const TileDescriptor& loadTile,
                                         TextureCache* textureCache, uint64_t creationFrame, uint16_t start,
                                         uint16_t size, uint16_t width, uint16_t height, uint32_t tlut) {
    const uint64_t hash = hashTMEMRange(tmem, start, size);
    if (hashSet.insert(hash).second) {
        textureCache->queueGPUUploadTMEM(hash, creationFrame, tmem, int32_t(TMEMBytes), width, height, 0,
                                         TileDescriptor(), false);
    }
    // Palette ranges have no size of their own and are never dumped.
    const auto inDumpRange = [](uint16_t extent) { return extent >= 1 && extent <= 4096; };
    if (dumpSource.dumping() && inDumpRange(width) && inDumpRange(height)) {
        dumpTexture(hash, tmem, loadTile, width, height, tlut);
    }
    return hash;
}

void TextureManager::uploadEmpty(TextureCache* textureCache, uint64_t creationFrame, uint16_t width, uint16_t height,
                                 uint64_t hash) {
    if (hashSet.insert(hash).second) {
        textureCache->queueGPUUploadTMEM(hash, creationFrame, nullptr, 0, width, height, 0, TileDescriptor(), false);
    }
}

} // namespace Prism
