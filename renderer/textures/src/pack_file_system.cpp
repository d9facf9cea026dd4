#include "textures/pack_file_system.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <new>
#include <system_error>
#include <utility>

#include <sys/stat.h>

#include "recomp/log_text.h"

namespace Prism {

namespace {

// Walks a pack folder depth first with a folder iterator per level, rather
// than the library's recursive one, which ends the whole walk at the first
// entry or sub-folder it cannot examine.
class FileSystemDirectoryIterator : public FileSystemIteratorImplementation {
public:
    FileSystemDirectoryIterator() = default;
    // Raises the library's error when the pack folder itself cannot be read.
    explicit FileSystemDirectoryIterator(const std::filesystem::path& basePath) : basePath(basePath) {
        struct stat info {};
        if (::stat(basePath.c_str(), &info) == 0) {
            visitedFolders.insert({info.st_dev, info.st_ino});
        }
        folders.push_back({basePath, std::filesystem::directory_iterator(basePath)});
        settle();
    }

    const std::string& operator*() override {
        if (!currentPathValid) {
            currentPath = std::filesystem::relative(folders.back().entries->path(), basePath).string();
            currentPathValid = true;
        }
        return currentPath;
    }

    void operator++() override {
        currentPathValid = false;
        step();
        settle();
    }

    bool operator==(const FileSystemIteratorImplementation& other) const override {
        // A finished walk has no folder left, so it equals the end.
        const auto& otherWalk = static_cast<const FileSystemDirectoryIterator&>(other);
        return this == &otherWalk || (folders.empty() && otherWalk.folders.empty());
    }

private:
    // Moves the innermost folder's iterator past its current entry; a folder
    // whose reading fails midway is left with what was read of it.
    void step() {
        Folder& folder = folders.back();
        std::error_code error;
        folder.entries.increment(error);
        if (error) {
            fprintf(stderr, "[WARN] The rest of the texture pack folder %s was skipped: %s.\n",
                    recomp::log_text(folder.path.string()).c_str(), error.message().c_str());
            folder.entries = std::filesystem::directory_iterator();
        }
    }

    // Advances to the next regular file, or link to one, entering folders
    // (not links to them) as they come.
    void settle() {
        while (!folders.empty()) {
            if (folders.back().entries == std::filesystem::directory_iterator()) {
                folders.pop_back();
                continue;
            }
            const std::filesystem::directory_entry& entry = *folders.back().entries;
            std::error_code error;
            const bool link = entry.is_symlink(error);
            const bool folder = !error && !link && entry.is_directory(error);
            const bool regular = !error && !folder && entry.is_regular_file(error);
            // A link to nothing is no file, and says nothing worth a line.
            if (error && error != std::errc::no_such_file_or_directory) {
                fprintf(stderr, "[WARN] The texture pack entry %s was skipped: %s.\n",
                        recomp::log_text(entry.path().string()).c_str(), error.message().c_str());
            }
            if (regular) {
                return;
            }
            const std::filesystem::path path = entry.path();
            step();
            if (folder) {
                enter(path);
            }
        }
    }

    void enter(const std::filesystem::path& path) {
        // A folder reached again (a mount of a folder inside itself) would
        // make the walk endless.
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && !visitedFolders.insert({info.st_dev, info.st_ino}).second) {
            return;
        }
        std::error_code error;
        std::filesystem::directory_iterator entries(path, error);
        if (error) {
            fprintf(stderr, "[WARN] The texture pack folder %s was skipped: %s.\n",
                    recomp::log_text(path.string()).c_str(), error.message().c_str());
            return;
        }
        folders.push_back({path, std::move(entries)});
    }

    struct Folder {
        std::filesystem::path path;
        std::filesystem::directory_iterator entries;
    };
    // The folders being walked, outermost first; each iterator stands on the
    // entry to look at next, the innermost one on the current file.
    std::vector<Folder> folders;
    std::set<std::pair<dev_t, ino_t>> visitedFolders;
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
        reportOnce(path, "[WARN] The texture pack file ",
                   " is larger than " + std::to_string(maxSize) + " bytes and was skipped.\n");
        return false;
    }
    try {
        data.resize(size);
        return load(path, data.data(), size);
    } catch (const std::bad_alloc&) {
        reportOnce(path, "[WARN] No memory for the " + std::to_string(size) + " bytes of the texture pack file ",
                   "; it was skipped.\n");
        return false;
    }
}

void PackFileSystem::reportOnce(const std::string& path, const std::string& before, const std::string& after) const {
    {
        std::lock_guard<std::mutex> lock(reportedMutex);
        if (!reportedPaths.insert(path).second) {
            return;
        }
    }
    fputs((before + recomp::log_text(path) + after).c_str(), stderr);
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
