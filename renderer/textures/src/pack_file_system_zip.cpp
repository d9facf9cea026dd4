#include "textures/pack_file_system_zip.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "recomp/log_text.h"

namespace Prism {

namespace {

using EntryMap = std::unordered_map<std::string, FileSystemZip::Entry>;

class FileSystemZipIterator : public FileSystemIteratorImplementation {
public:
    explicit FileSystemZipIterator(EntryMap::const_iterator position) : position(position) {}

    const std::string& operator*() override { return position->first; }
    void operator++() override { ++position; }
    bool operator==(const FileSystemIteratorImplementation& other) const override {
        return position == static_cast<const FileSystemZipIterator&>(other).position;
    }

private:
    // The table never changes after the archive is opened, so its end stays
    // valid for the shared end position.
    EntryMap::const_iterator position;
};

std::optional<FileSystemZip::Method> mapMethod(uint16_t method) {
    switch (static_cast<zip::Method>(method)) {
    case zip::Method::Stored:
        return FileSystemZip::Method::Stored;
    case zip::Method::Deflate:
        return FileSystemZip::Method::Deflate;
    case zip::Method::Zstd:
        return FileSystemZip::Method::Zstd;
    }
    return std::nullopt;
}

} // namespace

std::unique_ptr<PackFileSystem> FileSystemZip::create(const std::filesystem::path& zipPath, const std::string& basePath,
                                                      uint64_t maxFileSize) {
    auto fileSystem = std::make_unique<FileSystemZip>(zipPath, basePath, maxFileSize);
    if (!fileSystem->isOpen()) {
        return nullptr;
    }
    return fileSystem;
}

FileSystemZip::FileSystemZip(const std::filesystem::path& zipPath, const std::string& basePath, uint64_t maxFileSize)
    : zipPath(zipPath), basePath(basePath.empty() ? std::string() : basePath + "/") {
    if (!file.open(zipPath)) {
        // The text names the archive's path.
        std::fprintf(stderr, "%s.\n", recomp::log_text(file.error()).c_str());
        return;
    }
    reader = zip::Reader::open_memory(file.bytes());
    opened = reader != nullptr;
    size_t skipped = 0;
    if (opened) {
        for (size_t i = 0; i < reader->entries().size(); ++i) {
            const zip::Entry& entry = reader->entries()[i];
            if (entry.is_directory()) {
                continue;
            }
            std::string name = entry.name;
            std::replace(name.begin(), name.end(), '\\', '/');
            if (!this->basePath.empty()) {
                if (!name.starts_with(this->basePath)) {
                    continue;
                }
                name.erase(0, this->basePath.size());
            }
            const std::optional<Method> method = mapMethod(entry.method);
            if (!method) {
                continue;
            }
            // Judged once here, so that no read sets room aside for what an
            // archive merely declares.
            if (reader->check(i) != zip::ExtractResult::Good || entry.uncompressed_size > maxFileSize) {
                skipped++;
                continue;
            }
            // A later entry of the same name replaces an earlier one.
            entries[name] = Entry{i, entry.compressed_size, entry.uncompressed_size, *method};
        }
    }
    if (skipped != 0) {
        std::fprintf(stderr, "[WARN] %zu damaged or oversized files of the texture pack %s were skipped.\n", skipped,
                     recomp::log_text(zipPath.string()).c_str());
    }
    endIterator = std::make_shared<FileSystemZipIterator>(entries.cend());
}

FileSystemIterator FileSystemZip::begin() const {
    return FileSystemIterator(std::make_shared<FileSystemZipIterator>(entries.cbegin()));
}

FileSystemIterator FileSystemZip::end() const {
    return FileSystemIterator(endIterator);
}

bool FileSystemZip::load(const std::string& path, uint8_t* data, size_t size) const {
    const auto found = entries.find(path);
    if (found == entries.end()) {
        return false;
    }
    if (size < found->second.uncompressedSize) {
        return reader->extract_prefix(found->second.readerIndex, {data, size}) == zip::ExtractResult::Good;
    }
    return reader->extract(found->second.readerIndex, {data, size}) == zip::ExtractResult::Good;
}

size_t FileSystemZip::getSize(const std::string& path) const {
    const auto found = entries.find(path);
    return found == entries.end() ? 0 : static_cast<size_t>(found->second.uncompressedSize);
}

bool FileSystemZip::exists(const std::string& path) const {
    return entries.contains(path);
}

} // namespace Prism
