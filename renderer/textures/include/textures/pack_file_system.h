// The read-only file system through which texture packs are read, so the pack
// loader, path resolution and the streaming and upload threads never care
// whether a pack is a folder or a zip archive. Paths are '/'-separated texts
// relative to the pack root, compared byte for byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Prism {

class FileSystemIteratorImplementation {
public:
    virtual ~FileSystemIteratorImplementation() = default;
    // The current file's path relative to the root; valid until the next increment.
    virtual const std::string& operator*() = 0;
    virtual void operator++() = 0;
    // Only ever given another implementation of the same class.
    virtual bool operator==(const FileSystemIteratorImplementation& other) const = 0;
};

class FileSystemIterator {
public:
    FileSystemIterator() = default;
    explicit FileSystemIterator(std::shared_ptr<FileSystemIteratorImplementation> implementation)
        : implementation(std::move(implementation)) {}

    const std::string& operator*() const { return **implementation; }
    FileSystemIterator& operator++() {
        ++*implementation;
        return *this;
    }
    bool operator==(const FileSystemIterator& other) const { return *implementation == *other.implementation; }

private:
    std::shared_ptr<FileSystemIteratorImplementation> implementation;
};

// Named apart from the per-user path helpers of namespace Prism::FileSystem,
// which the frame state sees together with this.
class PackFileSystem {
public:
    virtual ~PackFileSystem() = default;
    // A walk of a folder pack raises std::filesystem::filesystem_error when
    // the pack's own folder cannot be opened.
    virtual FileSystemIterator begin() const = 0;
    virtual FileSystemIterator end() const = 0;
    // Reads the file's first `size` bytes into `data`; a file shorter than
    // that leaves the rest of `data` as it was (take the size from getSize).
    virtual bool load(const std::string& path, uint8_t* data, size_t size) const = 0;
    // 0 on any error.
    virtual size_t getSize(const std::string& path) const = 0;
    virtual bool exists(const std::string& path) const = 0;
    // The form a database keeps as a file's resolved path; empty on any error.
    virtual std::string makeCanonical(const std::string& path) const = 0;

    // True when a non-empty file was read; the vector then holds exactly the
    // file. A pack's file is the user's, so its size alone never decides an
    // allocation: a file larger than maxSize, or one whose room cannot be
    // allocated, is not read and one warning line names it.
    bool load(const std::string& path, std::vector<uint8_t>& data, uint64_t maxSize) const;

    // Prints the line about a file of the pack, before + its path + after,
    // unless one was printed for it already: a file that fails is asked for
    // again with each use of its texture, and the log must not grow with
    // play. The path is the pack's own text, so it is printed escaped.
    void reportOnce(const std::string& path, const std::string& before, const std::string& after) const;

private:
    mutable std::mutex reportedMutex;
    mutable std::set<std::string> reportedPaths;
};

// A pack that is a folder on disk. Paths never leave the folder: absolute
// paths, paths that climb out with "..", and paths that resolve outside it
// through a link (to a file or a folder elsewhere) are refused by every read.
// The walk lists regular files and links to them; it enters no link to a
// folder and no folder twice. An entry it cannot examine (a link loop, say)
// or a sub-folder it cannot read is skipped with one line naming it, and the
// walk goes on.
class FileSystemDirectory : public PackFileSystem {
public:
    // Null when the folder does not exist.
    static std::unique_ptr<PackFileSystem> create(const std::filesystem::path& basePath);

    explicit FileSystemDirectory(std::filesystem::path basePath);
    FileSystemIterator begin() const override;
    FileSystemIterator end() const override;
    bool load(const std::string& path, uint8_t* data, size_t size) const override;
    size_t getSize(const std::string& path) const override;
    bool exists(const std::string& path) const override;
    std::string makeCanonical(const std::string& path) const override;
    using PackFileSystem::load;

private:
    // The joined path, or nothing when the relative path would leave the folder.
    bool join(const std::string& path, std::filesystem::path& joined) const;
    // The existing file or folder the path names with every link resolved, or
    // nothing when there is none inside the pack folder.
    bool resolve(const std::string& path, std::filesystem::path& resolved) const;

    std::filesystem::path basePath;
    // basePath with every link resolved; empty when that failed, and then
    // nothing resolves.
    std::filesystem::path canonicalBasePath;
    std::shared_ptr<FileSystemIteratorImplementation> endIterator;
};

} // namespace Prism
