// A texture pack that is one zip archive (usually ".ptz"), mapped once and
// read in place. A folder inside the archive can be the pack's root.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "textures/pack_file_system.h"
#include "zip/mapped_file.h"
#include "zip/zip_reader.h"

namespace Prism {

class FileSystemZip : public PackFileSystem {
public:
    enum class Method { Stored, Deflate, Zstd };

    struct Entry {
        // The entry's index in the archive reader, which checks every offset
        // and size against the archive before it reads.
        size_t readerIndex = 0;
        uint64_t compressedSize = 0;
        uint64_t uncompressedSize = 0;
        Method method = Method::Stored;
    };

    // basePath: the folder inside the archive that becomes the root, without
    // a trailing '/'; empty for the archive's own root. Null unless the
    // archive's central directory was read completely. Entries that cannot
    // be read as they are declared (data outside the archive, sizes no
    // archiver writes) or that would decode to more than maxFileSize bytes
    // are left out of the pack, with one line for all of them.
    static std::unique_ptr<PackFileSystem> create(const std::filesystem::path& zipPath, const std::string& basePath,
                                                  uint64_t maxFileSize = UINT64_MAX);

    FileSystemZip(const std::filesystem::path& zipPath, const std::string& basePath,
                  uint64_t maxFileSize = UINT64_MAX);
    bool isOpen() const { return opened; }

    FileSystemIterator begin() const override;
    FileSystemIterator end() const override;
    // Fails for a missing name and data that do not lie inside the archive
    // or do not decode to exactly the file's size. A buffer smaller than the
    // file gets the file's first bytes, decoding no more than those (and
    // unchecked, as the checksum covers the whole file).
    bool load(const std::string& path, uint8_t* data, size_t size) const override;
    size_t getSize(const std::string& path) const override;
    bool exists(const std::string& path) const override;
    // Names are already canonical: the name itself.
    std::string makeCanonical(const std::string& path) const override { return path; }
    using PackFileSystem::load;

private:
    std::unordered_map<std::string, Entry> entries;
    std::shared_ptr<FileSystemIteratorImplementation> endIterator;
    std::filesystem::path zipPath;
    zip::MappedFile file;
    std::unique_ptr<zip::Reader> reader;
    std::string basePath;
    bool opened = false;
};

} // namespace Prism
