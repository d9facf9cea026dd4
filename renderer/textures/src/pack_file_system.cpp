#include "textures/pack_file_system.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <new>
#include <system_error>

namespace Prism {

namespace {

class FileSystemDirectoryIterator : public FileSystemIteratorImplementation {
public:
    FileSystemDirectoryIterator() = default;
    explicit FileSystemDirectoryIterator(const std::filesystem::path& basePath) : walker(basePath), basePath(basePath) {
        skipToRegularFile();
    }

    const std::string& operator*() override {
        if (!currentPathValid) {
            currentPath = std::filesystem::relative(walker->path(), basePath).string();
            currentPathValid = true;
        }
        return currentPath;
    }

    void operator++() override {
        currentPathValid = false;
        ++walker;
        skipToRegularFile();
    }

    bool operator==(const FileSystemIteratorImplementation& other) const override {
        // A finished walker has no shared state left, so it equals the end.
        return walker == static_cast<const FileSystemDirectoryIterator&>(other).walker;
    }

private:
    // The entry's test follows links: a link to a regular file counts as one;
    // links to folders, folders and special files do not.
    void skipToRegularFile() {
        while (walker != std::filesystem::recursive_directory_iterator() && !walker->is_regular_file()) {
            ++walker;
        }
    }

    std::filesystem::recursive_directory_iterator walker;
    std::filesystem::path basePath;
    std::string currentPath;
    bool currentPathValid = false;
};

bool climbsOut(const std::filesystem::path& relative) {
    const std::filesystem::path normal = relative.lexically_normal();
    return !normal.empty() && *normal.begin() == "..";
}

} // namespace

bool PackFileSystem::load(const std::string& path, std::vector<uint8_t>& data, uint64_t maxSize) const {
    const size_t size = getSize(path);
    if (size == 0) {
        return false;
    }
    if (size > maxSize) {
        fprintf(stderr, "[WARN] The texture pack file %s is larger than %" PRIu64 " bytes and was skipped.\n",
                path.c_str(), maxSize);
        return false;
    }
    try {
        data.resize(size);
        return load(path, data.data(), size);
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "[WARN] No memory for the %zu bytes of the texture pack file %s; it was skipped.\n", size,
                path.c_str());
        return false;
    }
}

std::unique_ptr<PackFileSystem> FileSystemDirectory::create(const std::filesystem::path& basePath) {
    std::error_code error;
    if (!std::filesystem::exists(basePath, error)) {
        return nullptr;
    }
    return std::make_unique<FileSystemDirectory>(basePath);
}

FileSystemDirectory::FileSystemDirectory(std::filesystem::path basePath)
    : basePath(std::move(basePath)), endIterator(std::make_shared<FileSystemDirectoryIterator>()) {
    std::error_code error;
    canonicalBasePath = std::filesystem::canonical(this->basePath, error);
    if (error) {
        canonicalBasePath.clear();
    }
}

FileSystemIterator FileSystemDirectory::begin() const {
    return FileSystemIterator(std::make_shared<FileSystemDirectoryIterator>(basePath));
}

FileSystemIterator FileSystemDirectory::end() const {
    return FileSystemIterator(endIterator);
}

bool FileSystemDirectory::join(const std::string& path, std::filesystem::path& joined) const {
    const std::filesystem::path relative(path);
    if (relative.is_absolute() || relative.has_root_name() || climbsOut(relative)) {
        return false;
    }
    joined = basePath / relative;
    return true;
}

bool FileSystemDirectory::resolve(const std::string& path, std::filesystem::path& resolved) const {
    std::filesystem::path joined;
    if (canonicalBasePath.empty() || !join(path, joined)) {
        return false;
    }
    // A link inside the pack may lead anywhere; what it leads to decides.
    std::error_code error;
    resolved = std::filesystem::canonical(joined, error);
    if (error) {
        return false;
    }
    const auto [baseEnd, resolvedAt] =
        std::mismatch(canonicalBasePath.begin(), canonicalBasePath.end(), resolved.begin(), resolved.end());
    return baseEnd == canonicalBasePath.end();
}

bool FileSystemDirectory::load(const std::string& path, uint8_t* data, size_t size) const {
    std::filesystem::path resolved;
    if (!resolve(path, resolved)) {
        return false;
    }
    // The resolved path is opened, so a link changed after the check is not followed.
    std::ifstream stream(resolved, std::ios::binary);
    if (!stream.is_open()) {
        return false;
    }
    stream.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(size));
    return !stream.bad();
}

size_t FileSystemDirectory::getSize(const std::string& path) const {
    std::filesystem::path resolved;
    if (!resolve(path, resolved)) {
        return 0;
    }
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(resolved, error);
    return error ? 0 : static_cast<size_t>(size);
}

bool FileSystemDirectory::exists(const std::string& path) const {
    // Resolving needs every component to exist; one that cannot be examined
    // counts as missing rather than ending the caller.
    std::filesystem::path resolved;
    return !path.empty() && resolve(path, resolved);
}

std::string FileSystemDirectory::makeCanonical(const std::string& path) const {
    std::filesystem::path resolved;
    if (!resolve(path, resolved)) {
        return {};
    }
    return resolved.lexically_relative(canonicalBasePath).string();
}

} // namespace Prism
