#include "textures/replacement_map.h"

#include <xxhash.h>

#include "textures/texture_map.h"

namespace Prism {

ReplacementMap::~ReplacementMap() {
    for (auto& [key, loaded] : loadedTextures) {
        delete loaded.texture;
    }
    for (auto& [path, lowMip] : lowMipCacheTextures) {
        delete lowMip.texture;
    }
}

uint64_t ReplacementMap::pathKey(uint32_t fileSystemIndex, const std::string& relativePath) {
    const uint8_t index[4] = {uint8_t(fileSystemIndex), uint8_t(fileSystemIndex >> 8), uint8_t(fileSystemIndex >> 16),
                              uint8_t(fileSystemIndex >> 24)};
    XXH3_state_t* state = XXH3_createState();
    XXH3_64bits_reset(state);
    XXH3_64bits_update(state, index, sizeof(index));
    XXH3_64bits_update(state, relativePath.data(), relativePath.size());
    const uint64_t key = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    return key;
}

Texture* ReplacementMap::getFromRelativePath(uint32_t fileSystemIndex, const std::string& relativePath) const {
    const auto found = loadedTextures.find(pathKey(fileSystemIndex, relativePath));
    return found == loadedTextures.end() ? nullptr : found->second.texture;
}

Texture* ReplacementMap::addLoadedTexture(Texture* texture, uint32_t fileSystemIndex, const std::string& relativePath,
                                          bool pooled) {
    const auto [it, inserted] = loadedTextures.try_emplace(pathKey(fileSystemIndex, relativePath));
    LoadedReplacement& record = it->second;
    if (!inserted) {
        return record.texture;
    }

    record.fileSystemIndex = fileSystemIndex;
    record.relativePath = relativePath;
    record.texture = texture;
    record.references = 0;
    record.unreferencedIterator = unreferencedTextures.end();
    if (pooled) {
        unreferencedTextures.push_front(texture);
        record.unreferencedIterator = unreferencedTextures.begin();
        loadedByTexture[texture] = &record;
        cachedPoolBytes += texture->memorySize;
    }
    return texture;
}

uint32_t ReplacementMap::addReference(Texture* texture) {
    const auto found = loadedByTexture.find(texture);
    if (found == loadedByTexture.end()) {
        return 0;
    }
    LoadedReplacement& record = *found->second;
    if (record.references == 0) {
        unreferencedTextures.erase(record.unreferencedIterator);
        record.unreferencedIterator = unreferencedTextures.end();
        usedPoolBytes += texture->memorySize;
    }
    return ++record.references;
}

void ReplacementMap::removeReference(Texture* texture) {
    const auto found = loadedByTexture.find(texture);
    if (found == loadedByTexture.end() || found->second->references == 0) {
        return;
    }
    LoadedReplacement& record = *found->second;
    if (--record.references == 0) {
        unreferencedTextures.push_front(texture);
        record.unreferencedIterator = unreferencedTextures.begin();
        usedPoolBytes -= texture->memorySize;
    }
}

bool ReplacementMap::isPooled(const Texture* texture) const { return loadedByTexture.contains(texture); }

uint32_t ReplacementMap::referenceCount(const Texture* texture) const {
    const auto found = loadedByTexture.find(texture);
    return found == loadedByTexture.end() ? 0 : found->second->references;
}

void ReplacementMap::evict(std::vector<Texture*>& evicted) {
    // Preloaded, low-mip and referenced textures are never in the list; when
    // they alone exceed the limit the list empties and the pool stays above it.
    while (poolLimit < cachedPoolBytes && !unreferencedTextures.empty()) {
        Texture* texture = unreferencedTextures.back();
        unreferencedTextures.pop_back();
        evicted.push_back(texture);
        const auto found = loadedByTexture.find(texture);
        const LoadedReplacement& record = *found->second;
        // The file can be streamed again.
        if (record.fileSystemIndex < requestedPaths.size()) {
            requestedPaths[record.fileSystemIndex].erase(record.relativePath);
        }
        const uint64_t key = pathKey(record.fileSystemIndex, record.relativePath);
        loadedByTexture.erase(found);
        loadedTextures.erase(key);
        cachedPoolBytes -= texture->memorySize;
    }
}

void ReplacementMap::clear(std::vector<Texture*>& evicted) {
    for (auto& [key, loaded] : loadedTextures) {
        evicted.push_back(loaded.texture);
    }
    for (auto& [path, lowMip] : lowMipCacheTextures) {
        evicted.push_back(lowMip.texture);
    }
    loadedTextures.clear();
    loadedByTexture.clear();
    unreferencedTextures.clear();
    lowMipCacheTextures.clear();
    replacementDirectories.clear();
    hashVersions.clear();
    pendingStreamChecks.clear();
    fileSystemHashVersions.clear();
    fileSystems.clear();
    resolvedPathMaps.clear();
    db = ReplacementDatabase();
    singleDirectoryLoaded = false;
    usedPoolBytes = 0;
    cachedPoolBytes = 0;
    generation++;
}

void ReplacementMap::removeUnusedEntriesFromDatabase() {
    std::vector<ReplacementTexture> kept;
    for (const ReplacementTexture& texture : db.textures) {
        bool keep = !texture.path.empty();
        if (!keep && !resolvedPathMaps.empty()) {
            const auto found = resolvedPathMaps[0].find(ReplacementDatabase::stringToHash(texture.hashes.prism));
            keep = found != resolvedPathMaps[0].end() && !found->second.relativePath.empty();
        }
        if (keep) {
            kept.push_back(texture);
        }
    }
    db.textures = std::move(kept);
    db.buildHashMap();
}

} // namespace Prism
