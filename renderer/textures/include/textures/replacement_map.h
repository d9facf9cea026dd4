// The run-time side of the loaded texture packs: their file systems, which
// file of which pack replaces which hash, the replacement textures already
// loaded with their reference counts and eviction order, the low-mip
// textures, the bookkeeping of streaming and the pool's byte counters. It is
// the last member of the texture map and, like it, only touched under the
// texture cache's textureMapMutex.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "textures/pack_file_system.h"
#include "textures/replacement_database.h"

namespace Prism {

struct Texture;

// One pack source: a folder, or a zip file with the folder inside it that
// acts as the pack's root (empty for the archive's root).
struct ReplacementDirectory {
    std::filesystem::path dirOrZipPath;
    std::string zipBasePath;
};

struct LoadedReplacement {
    uint32_t fileSystemIndex = 0;
    std::string relativePath;
    Texture* texture = nullptr;
    // Texture-map slots that hold the texture with a reference.
    uint32_t references = 0;
    // Its node in unreferencedTextures; the list's end while referenced or not pooled.
    std::list<Texture*>::iterator unreferencedIterator;
};

struct LowMipTexture {
    Texture* texture = nullptr;
    // The barrier that makes it readable by shaders has been recorded.
    bool transitioned = false;
};

struct StreamRequest {
    uint32_t fileSystemIndex = 0;
    std::string relativePath;
    // Queued by the load of the pack rather than by a check.
    bool preload = false;
};

struct StreamResult {
    Texture* texture = nullptr;
    uint32_t fileSystemIndex = 0;
    std::string relativePath;
    bool preload = false;
};

class ReplacementMap {
public:
    ReplacementMap() = default;
    ~ReplacementMap();
    ReplacementMap(const ReplacementMap&) = delete;
    ReplacementMap& operator=(const ReplacementMap&) = delete;

    static uint64_t pathKey(uint32_t fileSystemIndex, const std::string& relativePath);
    Texture* getFromRelativePath(uint32_t fileSystemIndex, const std::string& relativePath) const;
    // Records the texture under its path and returns the texture recorded
    // there. A path already recorded keeps its texture: the caller then owns
    // the new one and must retire it, since slots may hold the old one.
    // A pooled texture grows cachedPoolBytes; the caller counts one that is not.
    Texture* addLoadedTexture(Texture* texture, uint32_t fileSystemIndex, const std::string& relativePath, bool pooled);
    // Only pooled textures are counted; 0 for any other.
    uint32_t addReference(Texture* texture);
    void removeReference(Texture* texture);
    bool isPooled(const Texture* texture) const;
    uint32_t referenceCount(const Texture* texture) const;
    // Keeps the pool within poolLimit by retiring the longest-unreferenced textures.
    void evict(std::vector<Texture*>& evicted);
    // Hands every texture to `evicted` and forgets the packs; poolLimit stays.
    void clear(std::vector<Texture*>& evicted);
    void removeUnusedEntriesFromDatabase();

    std::unordered_map<uint64_t, LoadedReplacement> loadedTextures;
    std::unordered_map<const Texture*, LoadedReplacement*> loadedByTexture;
    // Front: the latest to lose its last reference.
    std::list<Texture*> unreferencedTextures;
    // Ascending.
    std::vector<uint32_t> hashVersions;
    std::unordered_map<std::string, LowMipTexture> lowMipCacheTextures;
    std::vector<std::unique_ptr<PackFileSystem>> fileSystems;
    std::vector<ResolvedPathMap> resolvedPathMaps;
    std::vector<uint32_t> fileSystemHashVersions;
    std::vector<std::set<std::string>> requestedPaths;
    std::vector<std::multimap<std::string, ResolvedPath>> pendingStreamChecks;
    std::vector<ReplacementDirectory> replacementDirectories;
    uint64_t usedPoolBytes = 0;
    uint64_t cachedPoolBytes = 0;
    uint64_t poolLimit = 0;
    ReplacementDatabase db;
    bool singleDirectoryLoaded = false;
    // Counts the clears, so that a pass whose checks ran against packs that
    // were unloaded since applies none of their textures.
    uint64_t generation = 0;
};

} // namespace Prism
