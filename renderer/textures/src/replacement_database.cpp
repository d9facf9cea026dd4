#include "textures/replacement_database.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace Prism {

const std::string ReplacementDatabaseFilename = "prism.json";
const std::string ReplacementLowMipCacheFilename = "prism-low-mip-cache.bin";
const std::string ReplacementPackExtension = ".ptz";
const std::vector<std::string> ReplacementKnownExtensions = {".dds", ".png"};

namespace {

std::string forwardSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The auto-path key of a pack file, or nothing when the scheme ignores it.
std::optional<std::string> autoPathKey(ReplacementAutoPath autoPath, const std::string& relativePath) {
    const std::filesystem::path path(relativePath);
    if (!ReplacementDatabase::isKnownExtension(ReplacementDatabase::toLower(path.extension().string()))) {
        return std::nullopt;
    }
    const std::string fileName = path.filename().string();
    if (autoPath == ReplacementAutoPath::Rice) {
        const size_t hashMark = fileName.find('#');
        const size_t underscore = fileName.rfind('_');
        if (hashMark == std::string::npos || underscore == std::string::npos || underscore <= hashMark) {
            return std::nullopt;
        }
        return ReplacementDatabase::toLower(fileName.substr(hashMark + 1, underscore - hashMark - 1));
    }
    return ReplacementDatabase::toLower(fileName.substr(0, fileName.find('.')));
}

} // namespace

bool matchWildcard(const std::string& path, const std::string& wildcard) {
    size_t p = 0;
    size_t w = 0;
    std::optional<size_t> star;
    size_t starPath = 0;
    while (p < path.size()) {
        // A '*' in the path meets a '*' of the wildcard as a plain character.
        if (w < wildcard.size() && (wildcard[w] == '?' || wildcard[w] == path[p])) {
            ++p;
            ++w;
        } else if (w < wildcard.size() && wildcard[w] == '*') {
            star = w;
            starPath = p;
            ++w;
        } else if (star) {
            w = *star + 1;
            p = ++starPath;
        } else {
            return false;
        }
    }
    while (w < wildcard.size() && wildcard[w] == '*') {
        ++w;
    }
    return w == wildcard.size();
}

ReplacementTexture ReplacementDatabase::getReplacement(uint64_t hash) const {
    const auto found = textureIndexByHash.find(hash);
    return found == textureIndexByHash.end() ? ReplacementTexture() : textures[found->second];
}

ReplacementTexture ReplacementDatabase::getReplacement(const std::string& hash) const {
    return getReplacement(stringToHash(hash));
}

uint32_t ReplacementDatabase::addReplacement(const ReplacementTexture& texture) {
    const uint64_t hash = stringToHash(texture.hashes.prism);
    const auto found = textureIndexByHash.find(hash);
    if (found != textureIndexByHash.end()) {
        textures[found->second] = texture;
        return found->second;
    }
    const uint32_t index = static_cast<uint32_t>(textures.size());
    textureIndexByHash[hash] = index;
    textures.push_back(texture);
    return index;
}

void ReplacementDatabase::changeReplacement(const std::string& oldHash, const ReplacementTexture& texture) {
    const uint64_t oldValue = stringToHash(oldHash);
    const auto found = textureIndexByHash.find(oldValue);
    if (found == textureIndexByHash.end()) {
        return;
    }
    const uint32_t index = found->second;
    textures[index] = texture;
    const uint64_t newValue = stringToHash(texture.hashes.prism);
    textureIndexByHash[newValue] = index;
    if (newValue != oldValue) {
        textureIndexByHash.erase(oldValue);
    }
}

void ReplacementDatabase::buildHashMap() {
    textureIndexByHash.clear();
    for (uint32_t i = 0; i < textures.size(); ++i) {
        if (!textures[i].hashes.prism.empty()) {
            textureIndexByHash[stringToHash(textures[i].hashes.prism)] = i;
        }
    }
}

ReplacementOperation ReplacementDatabase::filterOperation(const std::string& path) const {
    ReplacementOperation operation = config.defaultOperation;
    for (const ReplacementOperationFilter& filter : operationFilters) {
        if (matchWildcard(path, filter.wildcard)) {
            operation = filter.operation;
        }
    }
    return operation;
}

ReplacementShift ReplacementDatabase::filterShift(const std::string& path) const {
    ReplacementShift shift = config.defaultShift;
    for (const ReplacementShiftFilter& filter : shiftFilters) {
        if (matchWildcard(path, filter.wildcard)) {
            shift = filter.shift;
        }
    }
    return shift;
}

ReplacementOperation ReplacementDatabase::resolveOperation(const std::string& path,
                                                           ReplacementOperation operation) const {
    return operation == ReplacementOperation::Auto ? filterOperation(path) : operation;
}

ReplacementShift ReplacementDatabase::resolveShift(const std::string& path, ReplacementShift shift) const {
    return shift == ReplacementShift::Auto ? filterShift(path) : shift;
}

void ReplacementDatabase::resolveOperations(ResolvedPathMap& resolvedPathMap) const {
    for (auto& [hash, resolved] : resolvedPathMap) {
        resolved.resolvedOperation = resolveOperation(resolved.relativePath, resolved.operation);
    }
}

void ReplacementDatabase::resolveShifts(ResolvedPathMap& resolvedPathMap) const {
    for (auto& [hash, resolved] : resolvedPathMap) {
        resolved.resolvedShift = resolveShift(resolved.relativePath, resolved.shift);
    }
}

bool ReplacementDatabase::resolvePaths(const FileSystem& fileSystem, uint32_t fileSystemIndex,
                                       ResolvedPathMap& resolvedPathMap, bool onlyDDS,
                                       std::vector<uint64_t>* hashesMissing,
                                       std::set<std::string>* pathsToPreload) const {
    // One walk of the pack serves every entry without a path.
    std::unordered_map<std::string, std::string> autoPaths;
    try {
        for (FileSystemIterator it = fileSystem.begin(); !(it == fileSystem.end()); ++it) {
            const std::string& relativePath = *it;
            if (std::optional<std::string> key = autoPathKey(config.autoPath, relativePath)) {
                autoPaths[*key] = forwardSlashes(relativePath);
            }
        }
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }

    for (const ReplacementTexture& texture : textures) {
        uint64_t hash = 0;
        std::string relativePath;
        if (!texture.path.empty()) {
            hash = stringToHash(texture.hashes.prism);
            const std::string base = removeKnownExtension(forwardSlashes(texture.path));
            std::string found;
            std::string foundExtension;
            for (const std::string& extension : ReplacementKnownExtensions) {
                const std::string canonical = fileSystem.makeCanonical(base + extension);
                if (!canonical.empty() && fileSystem.exists(canonical)) {
                    found = canonical;
                    foundExtension = extension;
                    break;
                }
            }
            if (found.empty()) {
                if (hashesMissing != nullptr) {
                    hashesMissing->push_back(hash);
                }
                continue;
            }
            if (onlyDDS && foundExtension == ".png") {
                continue;
            }
            relativePath = forwardSlashes(found);
        } else {
            const std::string& key =
                config.autoPath == ReplacementAutoPath::Rice ? texture.hashes.rice : texture.hashes.prism;
            const auto match = autoPaths.find(key);
            if (match == autoPaths.end()) {
                continue;
            }
            relativePath = match->second;
            hash = stringToHash(texture.hashes.prism);
        }

        if (resolvedPathMap.contains(hash)) {
            continue;
        }
        ResolvedPath resolved;
        resolved.fileSystemIndex = fileSystemIndex;
        resolved.hash = hash;
        resolved.relativePath = relativePath;
        resolved.operation = texture.operation;
        resolved.shift = texture.shift;
        resolved.resolvedOperation = resolveOperation(relativePath, texture.operation);
        resolved.resolvedShift = resolveShift(relativePath, texture.shift);
        if (resolved.resolvedOperation == ReplacementOperation::Preload && pathsToPreload != nullptr) {
            pathsToPreload->insert(relativePath);
        }
        resolvedPathMap.emplace(hash, std::move(resolved));
    }
    return true;
}

uint64_t ReplacementDatabase::stringToHash(const std::string& text) {
    return std::strtoull(text.c_str(), nullptr, 16);
}

std::string ReplacementDatabase::hashToString(uint64_t hash) {
    char text[17];
    std::snprintf(text, sizeof(text), "%016" PRIx64, hash);
    return text;
}

std::string ReplacementDatabase::hashToString(uint32_t hash) {
    char text[9];
    std::snprintf(text, sizeof(text), "%08" PRIx32, hash);
    return text;
}

std::string ReplacementDatabase::toLower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string ReplacementDatabase::removeKnownExtension(const std::string& path) {
    const std::string lower = toLower(path);
    for (const std::string& extension : ReplacementKnownExtensions) {
        if (endsWith(lower, extension)) {
            return path.substr(0, path.size() - extension.size());
        }
    }
    return path;
}

bool ReplacementDatabase::endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool ReplacementDatabase::isKnownExtension(const std::string& text) {
    return std::find(ReplacementKnownExtensions.begin(), ReplacementKnownExtensions.end(), text) !=
           ReplacementKnownExtensions.end();
}

} // namespace Prism
