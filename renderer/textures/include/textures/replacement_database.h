// A texture pack's database: replacement textures keyed by the hash of the
// texture they replace, with pack-wide defaults and wildcard filters that
// choose each file's load operation and shift; and the matching of a
// database against the files of one pack.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "textures/pack_file_system.h"

namespace Prism {

extern const std::string ReplacementDatabaseFilename;
extern const std::string ReplacementLowMipCacheFilename;
// The largest database and low-mip cache a pack may carry; a larger one is
// skipped like a damaged one. Both are read whole, and the database's parsed
// form takes several times its size.
inline constexpr uint64_t ReplacementDatabaseMaxSize = uint64_t(256) << 20;
inline constexpr uint64_t ReplacementLowMipCacheMaxSize = uint64_t(1) << 30;
extern const std::string ReplacementPackExtension;
// In lookup priority order.
extern const std::vector<std::string> ReplacementKnownExtensions;

enum class ReplacementAutoPath : uint32_t { Prism = 0, Rice = 1 };
enum class ReplacementOperation : uint32_t { Preload = 0, Stream = 1, Stall = 2, Auto = 3 };
enum class ReplacementShift : uint32_t { None = 0, Half = 1, Auto = 2 };

struct ReplacementConfiguration {
    ReplacementAutoPath autoPath = ReplacementAutoPath::Prism;
    ReplacementOperation defaultOperation = ReplacementOperation::Stream;
    ReplacementShift defaultShift = ReplacementShift::Half;
    uint32_t configurationVersion = 3;
    uint32_t hashVersion = 5;
};

struct ReplacementHashes {
    std::string prism; // 16 lower-case hexadecimal digits
    std::string rice;  // compared exactly
};

struct ReplacementTexture {
    // Relative to the pack root, with or without its extension; empty when
    // the file is found by the auto-path scheme.
    std::string path;
    ReplacementHashes hashes;
    ReplacementOperation operation = ReplacementOperation::Auto;
    ReplacementShift shift = ReplacementShift::Auto;
};

struct ReplacementOperationFilter {
    std::string wildcard;
    ReplacementOperation operation = ReplacementOperation::Stream;
};

struct ReplacementShiftFilter {
    std::string wildcard;
    ReplacementShift shift = ReplacementShift::Half;
};

struct ResolvedPath {
    uint32_t fileSystemIndex = 0;
    uint64_t hash = 0;
    std::string relativePath;
    ReplacementOperation resolvedOperation = ReplacementOperation::Auto;
    ReplacementOperation operation = ReplacementOperation::Auto;
    ReplacementShift resolvedShift = ReplacementShift::Auto;
    ReplacementShift shift = ReplacementShift::Auto;
};

using ResolvedPathMap = std::unordered_map<uint64_t, ResolvedPath>;

struct ReplacementDatabase {
    ReplacementConfiguration config;
    std::vector<ReplacementTexture> textures;
    std::vector<ReplacementOperationFilter> operationFilters;
    std::vector<ReplacementShiftFilter> shiftFilters;
    // Carried from reading to writing.
    std::vector<std::string> extraFiles;
    // Every non-empty prism text's value to the last entry that holds it.
    std::unordered_map<uint64_t, uint32_t> textureIndexByHash;

    ReplacementTexture getReplacement(uint64_t hash) const;
    ReplacementTexture getReplacement(const std::string& hash) const;
    uint32_t addReplacement(const ReplacementTexture& texture);
    void changeReplacement(const std::string& oldHash, const ReplacementTexture& texture);
    void buildHashMap();
    ReplacementOperation filterOperation(const std::string& path) const;
    ReplacementShift filterShift(const std::string& path) const;
    ReplacementOperation resolveOperation(const std::string& path, ReplacementOperation operation) const;
    ReplacementShift resolveShift(const std::string& path, ReplacementShift shift) const;
    void resolveOperations(ResolvedPathMap& resolvedPathMap) const;
    void resolveShifts(ResolvedPathMap& resolvedPathMap) const;
    // Adds a record for every entry whose file the pack holds; the first
    // entry of a hash wins. False when the pack cannot be walked at all (the
    // caller reports the pack as failed); what a folder pack's walk cannot
    // examine inside it, it skips and names itself.
    bool resolvePaths(const PackFileSystem& fileSystem, uint32_t fileSystemIndex, ResolvedPathMap& resolvedPathMap,
                      bool onlyDDS, std::vector<uint64_t>* hashesMissing = nullptr,
                      std::set<std::string>* pathsToPreload = nullptr) const;

    static uint64_t stringToHash(const std::string& text);
    static std::string hashToString(uint64_t hash);
    static std::string hashToString(uint32_t hash);
    static std::string toLower(std::string text);
    static std::string removeKnownExtension(const std::string& path);
    static bool endsWith(const std::string& text, const std::string& suffix);
    static bool isKnownExtension(const std::string& text);
};

// Whether the wildcard matches the whole path: '?' any one character, '*'
// any run of characters; case-sensitive.
bool matchWildcard(const std::string& path, const std::string& wildcard);

// The database file's JSON form. Reading assumes defaults for missing keys
// and raises nlohmann::json::type_error for a member of the wrong type.
void to_json(nlohmann::json& j, const ReplacementDatabase& database);
void from_json(const nlohmann::json& j, ReplacementDatabase& database);

} // namespace Prism
