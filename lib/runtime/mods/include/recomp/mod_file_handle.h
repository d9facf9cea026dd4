// Read access to one mod package, a zip archive or a plain folder, so that
// the manifest reader, discovery and activation never know which it is.
// Names inside a package are '/'-separated and compared exactly.
//
// Files are read whole, and each kind of file the mod system reads has a
// size it may not exceed: a package cannot make the host allocate more than
// that, whatever its archive or file system claims.
//
// A handle has no lock: the mod system uses it only under the runtime's mod
// context mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "recomp/mod_open_error.h"

namespace zip {
class Reader;
}

namespace recomp::mods {

// The largest file of this name that a package may hand out.
uint64_t max_mod_file_size(std::string_view filepath);

class ModFileHandle {
public:
    virtual ~ModFileHandle() = default;
    // The whole file; exists is false, and the result empty, when it could
    // not be read in full (missing, damaged, larger than its kind allows).
    // For a file the package holds but that could not be read, failure says
    // why, as the rest of a sentence that starts with the file's name ("is too
    // large: ..." or "could not be read: ..."); otherwise it is empty.
    virtual std::vector<char> read_file(const std::string& filepath, bool& exists, std::string& failure) = 0;
    std::vector<char> read_file(const std::string& filepath, bool& exists) {
        std::string failure;
        return read_file(filepath, exists, failure);
    }
    // Whether the package holds a file of that name (a folder does not count;
    // a zip entry counts even when it cannot be extracted).
    virtual bool file_exists(const std::string& filepath) = 0;
};

class ZipModFileHandle final : public ModFileHandle {
public:
    // error: Good, FileError (cannot be opened for reading) or InvalidZip.
    ZipModFileHandle(const std::filesystem::path& path, ModOpenError& error);
    // The bytes stay the caller's and must outlive the handle. error: Good or InvalidZip.
    ZipModFileHandle(const uint8_t* data, size_t size, ModOpenError& error);
    ~ZipModFileHandle() override;
    ZipModFileHandle(const ZipModFileHandle&) = delete;
    ZipModFileHandle& operator=(const ZipModFileHandle&) = delete;

    using ModFileHandle::read_file;
    std::vector<char> read_file(const std::string& filepath, bool& exists, std::string& failure) override;
    bool file_exists(const std::string& filepath) override;

    std::FILE* zip_file = nullptr;
    std::unique_ptr<zip::Reader> archive;
};

class LooseModFileHandle final : public ModFileHandle {
public:
    // Never fails: discovery has already found the path to be a folder.
    LooseModFileHandle(const std::filesystem::path& path, ModOpenError& error);

    using ModFileHandle::read_file;
    std::vector<char> read_file(const std::string& filepath, bool& exists, std::string& failure) override;
    bool file_exists(const std::string& filepath) override;

    std::filesystem::path root_path;
};

} // namespace recomp::mods
