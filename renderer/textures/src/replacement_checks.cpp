// Which pack file replaces a cached texture, and how the upload thread
// carries a check out by the entry's load operation; and the run-time edits
// of an entry's operation or shift.
#include <array>

#include "hle/tmem_hash.h"
#include "textures/texture_cache.h"

namespace Prism {

bool TextureCache::hasReplacement(uint64_t hash) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    const std::vector<ResolvedPathMap>& maps = textureMap.replacementMap.resolvedPathMaps;
    for (auto it = maps.rbegin(); it != maps.rend(); ++it) {
        if (it->contains(hash)) {
            return true;
        }
    }
    return false;
}

void TextureCache::queueReplacementCheck(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut,
                                         const TileDescriptor& loadTile, const std::vector<uint8_t>& bytesTMEM,
                                         bool decodeTMEM, std::vector<ResolvedPath>& checks) {
    queueReplacementCheckWithHash(hash, width, height, tlut, loadTile, bytesTMEM, decodeTMEM, checks, 0);
}

void TextureCache::queueReplacementCheckWithHash(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut,
                                                 const TileDescriptor& loadTile, const std::vector<uint8_t>& bytesTMEM,
                                                 bool decodeTMEM, std::vector<ResolvedPath>& checks,
                                                 uint64_t onlyHash) {
    const ReplacementMap& replacementMap = textureMap.replacementMap;
    // The texture's hash as packs of each older version computed it.
    std::array<uint64_t, LatestTMEMHashVersion + 1> versionHashes{};
    for (uint32_t version : replacementMap.hashVersions) {
        if (version > LatestTMEMHashVersion) {
            continue;
        }
        // A rehash needs the whole of texture memory; a texture that kept
        // fewer bytes is known by its own hash only.
        if (version >= LatestTMEMHashVersion || !decodeTMEM || bytesTMEM.size() < TMEMBytes) {
            versionHashes[version] = hash;
        } else {
            versionHashes[version] =
                hashTMEM(bytesTMEM.data(), loadTile, uint16_t(width), uint16_t(height), int32_t(tlut), version);
        }
    }

    for (size_t i = replacementMap.resolvedPathMaps.size(); i-- > 0;) {
        const uint32_t version = i < replacementMap.fileSystemHashVersions.size() ? replacementMap.fileSystemHashVersions[i] : 0;
        const uint64_t versionHash = version <= LatestTMEMHashVersion ? versionHashes[version] : 0;
        if (onlyHash != 0 && onlyHash != versionHash) {
            continue;
        }
        const auto found = replacementMap.resolvedPathMaps[i].find(versionHash);
        if (found != replacementMap.resolvedPathMaps[i].end()) {
            // The pack's record names the texture by the pack's version of
            // its hash; the texture map knows it by its own.
            checks.push_back(found->second);
            checks.back().hash = hash;
            return;
        }
    }
}

void TextureCache::refreshReplacements(bool clearQueued) { refreshReplacementsWithHash(clearQueued, 0); }

void TextureCache::refreshReplacementsWithHash(bool clearQueued, uint64_t hash) {
    {
        std::lock_guard<std::mutex> lock(uploadQueueMutex);
        if (clearQueued) {
            replacementCheckQueue.clear();
        }
        for (size_t i = 0; i < textureMap.textures.size(); i++) {
            const Texture* texture = textureMap.textures[i];
            if (texture == nullptr) {
                continue;
            }
            queueReplacementCheckWithHash(textureMap.hashes[i], texture->width, texture->height, texture->tlut,
                                          texture->loadTile, texture->bytesTMEM, texture->decodeTMEM,
                                          replacementCheckQueue, hash);
        }
    }
    uploadQueueChanged.notify_all();
}

void TextureCache::updateReplacement(uint64_t hash, const ReplacementTexture& texture) {
    ReplacementMap& replacementMap = textureMap.replacementMap;
    replacementMap.db.addReplacement(texture);
    if (replacementMap.resolvedPathMaps.empty()) {
        return;
    }
    const auto found = replacementMap.resolvedPathMaps[0].find(hash);
    if (found == replacementMap.resolvedPathMaps[0].end()) {
        return;
    }
    ResolvedPath& resolved = found->second;
    resolved.operation = texture.operation;
    resolved.shift = texture.shift;
    resolved.resolvedOperation = replacementMap.db.resolveOperation(resolved.relativePath, resolved.operation);
    resolved.resolvedShift = replacementMap.db.resolveShift(resolved.relativePath, resolved.shift);
    refreshReplacementsWithHash(false, hash);
}

void TextureCache::setReplacementOperation(uint64_t hash, ReplacementOperation operation) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    if (!textureMap.replacementMap.singleDirectoryLoaded) {
        return;
    }
    ReplacementTexture texture = textureMap.replacementMap.db.getReplacement(hash);
    if (!texture.hashes.prism.empty()) {
        texture.operation = operation;
        updateReplacement(hash, texture);
    }
}

void TextureCache::setReplacementShift(uint64_t hash, ReplacementShift shift) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    if (!textureMap.replacementMap.singleDirectoryLoaded) {
        return;
    }
    ReplacementTexture texture = textureMap.replacementMap.db.getReplacement(hash);
    if (!texture.hashes.prism.empty()) {
        texture.shift = shift;
        updateReplacement(hash, texture);
    }
}

void TextureCache::setDefaultOperation(ReplacementOperation operation) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    ReplacementMap& replacementMap = textureMap.replacementMap;
    if (!replacementMap.singleDirectoryLoaded) {
        return;
    }
    replacementMap.db.config.defaultOperation = operation;
    if (!replacementMap.resolvedPathMaps.empty()) {
        replacementMap.db.resolveOperations(replacementMap.resolvedPathMaps[0]);
    }
    refreshReplacements(false);
}

void TextureCache::setDefaultShift(ReplacementShift shift) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    ReplacementMap& replacementMap = textureMap.replacementMap;
    if (!replacementMap.singleDirectoryLoaded) {
        return;
    }
    replacementMap.db.config.defaultShift = shift;
    if (!replacementMap.resolvedPathMaps.empty()) {
        replacementMap.db.resolveShifts(replacementMap.resolvedPathMaps[0]);
    }
    refreshReplacements(false);
}

void TextureCache::removeUnusedEntriesFromDatabase() {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    if (textureMap.replacementMap.singleDirectoryLoaded) {
        textureMap.replacementMap.removeUnusedEntriesFromDatabase();
    }
}

void TextureCache::pushStreamRequest(const StreamRequest& request) {
    {
        std::lock_guard<std::mutex> lock(streamQueueMutex);
        streamQueue.push_back(request);
    }
    streamQueueChanged.notify_all();
}

void TextureCache::checkReplacements(const std::vector<TextureUpload>& uploads, std::vector<ResolvedPath>& checks,
                                     std::vector<StreamResult>& results, RenderCommandList* copyList,
                                     std::vector<RenderTextureBarrier>& finalBarriers,
                                     std::vector<Assignment>& assignments) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    ReplacementMap& replacementMap = textureMap.replacementMap;
    checkPassGeneration = replacementMap.generation;

    for (StreamResult& result : results) {
        const uint32_t index = result.fileSystemIndex;
        // A result of packs that were unloaded since its request has no place.
        if (index >= replacementMap.fileSystems.size()) {
            textureMap.evictedTextures.push_back(result.texture);
            continue;
        }
        Texture* recorded = replacementMap.addLoadedTexture(result.texture, index, result.relativePath, !result.preload);
        if (recorded != result.texture) {
            // The file was loaded twice; slots may already hold the first texture.
            textureMap.evictedTextures.push_back(result.texture);
        } else {
            if (result.preload) {
                replacementMap.usedPoolBytes += recorded->memorySize;
                replacementMap.cachedPoolBytes += recorded->memorySize;
            }
            finalBarriers.push_back({recorded->texture.get(), RenderTextureLayout::SHADER_READ});
        }
        if (index < replacementMap.pendingStreamChecks.size()) {
            auto& pending = replacementMap.pendingStreamChecks[index];
            const auto range = pending.equal_range(result.relativePath);
            for (auto it = range.first; it != range.second; ++it) {
                checks.push_back(std::move(it->second));
            }
            pending.erase(range.first, range.second);
        }
    }

    for (const TextureUpload& upload : uploads) {
        queueReplacementCheck(upload.hash, upload.width, upload.height, upload.tlut, upload.loadTile, upload.bytesTMEM,
                              upload.decodeTMEM, checks);
    }

    for (const ResolvedPath& check : checks) {
        const uint32_t index = check.fileSystemIndex;
        if (index >= replacementMap.fileSystems.size()) {
            continue;
        }
        const bool halfShift = check.resolvedShift == ReplacementShift::Half;
        const bool referenced = check.resolvedOperation != ReplacementOperation::Preload;
        if (Texture* loaded = replacementMap.getFromRelativePath(index, check.relativePath)) {
            assignments.push_back({check.hash, loaded, halfShift, referenced});
            continue;
        }

        if (check.resolvedOperation == ReplacementOperation::Stream) {
            LowMipTexture* lowMip = nullptr;
            const auto found = replacementMap.lowMipCacheTextures.find(check.relativePath);
            if (found != replacementMap.lowMipCacheTextures.end()) {
                lowMip = &found->second;
                if (!lowMip->transitioned) {
                    finalBarriers.push_back({lowMip->texture->texture.get(), RenderTextureLayout::SHADER_READ});
                    lowMip->transitioned = true;
                }
            }
            if (index < replacementMap.requestedPaths.size() &&
                replacementMap.requestedPaths[index].insert(check.relativePath).second) {
                pushStreamRequest({index, check.relativePath, false});
            }
            if (index < replacementMap.pendingStreamChecks.size()) {
                replacementMap.pendingStreamChecks[index].emplace(check.relativePath, check);
            }
            if (lowMip != nullptr) {
                assignments.push_back({check.hash, lowMip->texture, halfShift, false});
            }
            continue;
        }

        // Preload (a file the load did not deliver), stall, or an auto left
        // unresolved: read and decode it now.
        std::vector<uint8_t> bytes;
        if (!readReplacementFile(*replacementMap.fileSystems[index], check.relativePath, copyWorker->device, bytes)) {
            continue;
        }
        replacementUploadBuffers.emplace_back();
        Texture* texture =
            loadTextureFromBytes(copyWorker->device, copyList, bytes, replacementUploadBuffers.back());
        if (texture == nullptr) {
            continue;
        }
        replacementMap.addLoadedTexture(texture, index, check.relativePath, true);
        finalBarriers.push_back({texture->texture.get(), RenderTextureLayout::SHADER_READ});
        assignments.push_back({check.hash, texture, halfShift, referenced});
    }
}

} // namespace Prism
