// Loading texture packs (folders and zip archives) into the replacement map,
// unloading them, and editing and saving the one folder pack that can be
// edited.
#include <algorithm>
#include <cstdio>
#include <new>
#include <set>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "recomp/crash_safe_file.h"
#include "recomp/log_text.h"
#include "textures/pack_file_system_zip.h"
#include "textures/texture_cache.h"

namespace Prism {

namespace {

namespace fs = std::filesystem;

// The TMEM hash version the cache computes; newer packs replace nothing.
constexpr uint32_t SupportedHashVersion = 5;

enum class SourceType { Zip, Directory, Unknown };

SourceType sourceType(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A path that cannot be examined is no more usable than one that is missing.
    if (error) {
        return SourceType::Unknown;
    }
    if (fs::is_regular_file(status)) {
        return SourceType::Zip;
    }
    if (fs::is_directory(status)) {
        return SourceType::Directory;
    }
    return SourceType::Unknown;
}

} // namespace

bool TextureCache::loadReplacementDirectory(const ReplacementDirectory& directory) {
    return loadReplacementDirectories({directory});
}

bool TextureCache::loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories) {
    clearReplacementDirectories();

    std::lock_guard<std::mutex> lock(textureMapMutex);
    // A check pass between the unload and this lock may have queued a stream
    // request; no stream thread may read the file systems while they change.
    waitForStreamThreads(true);
    ReplacementMap& replacementMap = textureMap.replacementMap;
    replacementMap.replacementDirectories = directories;

    std::vector<std::unique_ptr<PackFileSystem>> fileSystems;
    bool singleDirectory = false;
    const uint64_t packFileMaxSize =
        std::max({replacementFileMaxSize(copyWorker->device), ReplacementDatabaseMaxSize, ReplacementLowMipCacheMaxSize});
    for (const ReplacementDirectory& directory : directories) {
        std::unique_ptr<PackFileSystem> fileSystem;
        switch (sourceType(directory.dirOrZipPath)) {
        case SourceType::Zip:
            fileSystem = FileSystemZip::create(directory.dirOrZipPath, directory.zipBasePath, packFileMaxSize);
            if (fileSystem == nullptr) {
                fprintf(stderr, "Failed to load file system as a pack for replacements.\n");
                return false;
            }
            break;
        case SourceType::Directory:
            fileSystem = FileSystemDirectory::create(directory.dirOrZipPath);
            if (fileSystem == nullptr) {
                fprintf(stderr, "Failed to load file system as a directory for replacements.\n");
                return false;
            }
            singleDirectory = directories.size() == 1;
            break;
        case SourceType::Unknown:
            fprintf(stderr, "Failed to identify what type of filesystem the path is.\n");
            return false;
        }
        fileSystems.push_back(std::move(fileSystem));
    }

    const size_t count = fileSystems.size();
    std::vector<ResolvedPathMap> resolvedPathMaps(count);
    std::vector<uint32_t> hashVersions(count, 0);
    std::vector<std::set<std::string>> preloadPaths(count);
    std::set<uint32_t> versionsInUse;
    replacementMap.singleDirectoryLoaded = singleDirectory;

    // Later sources first: the first low-mip texture of a path stays.
    std::vector<uint8_t> databaseBytes;
    std::vector<uint8_t> lowMipBytes;
    std::vector<std::unique_ptr<RenderBuffer>> stagingBuffers;
    uint64_t lowMipBytesTotal = 0;
    loaderCommandList->begin();
    for (size_t i = count; i-- > 0;) {
        const PackFileSystem& fileSystem = *fileSystems[i];
        if (fileSystem.load(ReplacementDatabaseFilename, databaseBytes, ReplacementDatabaseMaxSize)) {
            ReplacementDatabase database;
            bool parsed = true;
            try {
                database = nlohmann::json::parse(databaseBytes).get<ReplacementDatabase>();
            } catch (const nlohmann::json::exception& error) {
                fprintf(stderr, "JSON parsing error: %s\n", recomp::log_text(error.what()).c_str());
                parsed = false;
            } catch (const std::bad_alloc&) {
                fprintf(stderr, "[WARN] No memory to parse the texture pack's %s; it was skipped.\n",
                        ReplacementDatabaseFilename.c_str());
                parsed = false;
            }
            if (parsed && database.config.hashVersion <= SupportedHashVersion) {
                if (!database.resolvePaths(fileSystem, uint32_t(i), resolvedPathMaps[i], false, nullptr,
                                           &preloadPaths[i])) {
                    // A folder of the pack cannot be walked: the pack replaces nothing.
                    fprintf(stderr, "Failed to load file system as a directory for replacements.\n");
                    resolvedPathMaps[i].clear();
                    preloadPaths[i].clear();
                }
                hashVersions[i] = database.config.hashVersion;
                versionsInUse.insert(database.config.hashVersion);
                if (singleDirectory) {
                    replacementMap.db = std::move(database);
                }
            }
        }

        if (fileSystem.load(ReplacementLowMipCacheFilename, lowMipBytes, ReplacementLowMipCacheMaxSize)) {
            stagingBuffers.emplace_back();
            if (!loadLowMipCache(copyWorker->device, loaderCommandList.get(), lowMipBytes.data(), lowMipBytes.size(),
                                 stagingBuffers.back(), replacementMap.lowMipCacheTextures, lowMipBytesTotal)) {
                fprintf(stderr, "Failed to load low mip cache.\n");
            }
        }
    }
    loaderCommandList->end();
    if (!replacementMap.lowMipCacheTextures.empty()) {
        const RenderCommandList* lists[] = {loaderCommandList.get()};
        copyWorker->commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, loaderCommandFence.get());
        copyWorker->commandQueue->waitForCommandFence(loaderCommandFence.get());
        replacementMap.usedPoolBytes += lowMipBytesTotal;
        replacementMap.cachedPoolBytes += lowMipBytesTotal;
    }
    stagingBuffers.clear();

    replacementMap.hashVersions.assign(versionsInUse.begin(), versionsInUse.end());
    replacementMap.fileSystems = std::move(fileSystems);
    replacementMap.resolvedPathMaps = std::move(resolvedPathMaps);
    replacementMap.fileSystemHashVersions = std::move(hashVersions);
    replacementMap.requestedPaths = preloadPaths;
    replacementMap.pendingStreamChecks.assign(count, {});

    bool pushed = false;
    {
        std::lock_guard<std::mutex> streamLock(streamQueueMutex);
        for (size_t i = 0; i < count; i++) {
            for (const std::string& path : preloadPaths[i]) {
                streamQueue.push_back({uint32_t(i), path, true});
                pushed = true;
            }
        }
    }
    if (pushed) {
        streamQueueChanged.notify_all();
        waitForStreamThreads(false);
    }

    refreshReplacements(true);
    return true;
}

void TextureCache::clearReplacementDirectories() {
    waitForStreamThreads(true);
    resetStreamTimes();

    std::lock_guard<std::mutex> lock(textureMapMutex);
    // No check pass can queue a request while the mutex is held; one queued
    // since the first wait is dropped before the file systems go, and its
    // result with the others.
    waitForStreamThreads(true);
    {
        std::lock_guard<std::mutex> queueLock(uploadQueueMutex);
        for (StreamResult& result : streamResultQueue) {
            delete result.texture;
        }
        streamResultQueue.clear();
    }
    ReplacementMap& replacementMap = textureMap.replacementMap;
    replacementMap.requestedPaths.clear();
    replacementMap.pendingStreamChecks.clear();
    textureMap.clearReplacements();
    replacementMap.clear(textureMap.evictedTextures);
}

bool TextureCache::addReplacement(uint64_t hash, const std::string& relativePath, ReplacementShift shift) {
    waitForStreamThreads(false);
    waitForGPUUploads();

    std::lock_guard<std::mutex> lock(textureMapMutex);
    ReplacementMap& replacementMap = textureMap.replacementMap;
    if (!replacementMap.singleDirectoryLoaded || replacementMap.fileSystems.empty()) {
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!readReplacementFile(*replacementMap.fileSystems[0], relativePath, copyWorker->device, bytes)) {
        return false;
    }

    std::string normalised = relativePath;
    std::replace(normalised.begin(), normalised.end(), '\\', '/');

    Texture* texture = replacementMap.getFromRelativePath(0, normalised);
    const bool decoded = texture == nullptr;
    if (decoded) {
        std::unique_ptr<RenderBuffer> stagingBuffer;
        loaderCommandList->begin();
        texture = loadTextureFromBytes(copyWorker->device, loaderCommandList.get(), bytes, stagingBuffer);
        loaderCommandList->end();
        if (texture != nullptr) {
            const RenderCommandList* lists[] = {loaderCommandList.get()};
            copyWorker->commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, loaderCommandFence.get());
            copyWorker->commandQueue->waitForCommandFence(loaderCommandFence.get());
        }
    }
    if (texture == nullptr) {
        return false;
    }

    ReplacementTexture entry;
    entry.path = ReplacementDatabase::removeKnownExtension(normalised);
    entry.hashes.prism = ReplacementDatabase::hashToString(hash);
    entry.operation = ReplacementOperation::Auto;
    entry.shift = shift;
    replacementMap.db.addReplacement(entry);

    // The filters see the path without its extension here, unlike at load time.
    ResolvedPath resolved;
    resolved.fileSystemIndex = 0;
    resolved.hash = hash;
    resolved.relativePath = normalised;
    resolved.operation = entry.operation;
    resolved.shift = entry.shift;
    resolved.resolvedOperation = replacementMap.db.resolveOperation(entry.path, entry.operation);
    resolved.resolvedShift = replacementMap.db.resolveShift(entry.path, entry.shift);
    replacementMap.resolvedPathMaps[0][hash] = resolved;

    {
        std::lock_guard<std::mutex> queueLock(uploadQueueMutex);
        if (decoded) {
            // The upload thread records it in the pool, then applies it.
            streamResultQueue.push_back({texture, 0, normalised, false});
            replacementMap.pendingStreamChecks[0].emplace(normalised, resolved);
        } else {
            replacementCheckQueue.push_back(resolved);
        }
    }
    uploadQueueChanged.notify_all();
    return true;
}

bool TextureCache::saveReplacementDatabase() {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    const ReplacementMap& replacementMap = textureMap.replacementMap;
    if (!replacementMap.singleDirectoryLoaded || replacementMap.replacementDirectories.empty()) {
        return false;
    }

    const fs::path target = replacementMap.replacementDirectories[0].dirOrZipPath / ReplacementDatabaseFilename;
    std::string text;
    try {
        text = nlohmann::json(replacementMap.db).dump(4) + "\n";
    } catch (const nlohmann::json::exception& error) {
        fprintf(stderr, "JSON writing error: %s\n", error.what());
        return false;
    }

    // Written as ".new" and renamed over the database, with the previous
    // database kept as ".old": the database never goes missing, and a save
    // cut short leaves it whole.
    std::error_code error;
    if (!recomp::write_output(target, text, error, recomp::new_and_old_companions) ||
        !recomp::finalize_file_output(target, error, recomp::new_and_old_companions)) {
        fprintf(stderr, "Could not save the texture pack database %s: %s\n", recomp::log_text(target.string()).c_str(),
                error.message().c_str());
        return false;
    }
    return true;
}

} // namespace Prism
