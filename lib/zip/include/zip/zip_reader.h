// Reads zip archives: the central directory once at open, then entries by
// exact name, inflated (deflate), decompressed (zstd, method 93) or copied
// (stored) into a caller's buffer and checked against their CRC-32.
//
// Every offset and size read from the archive is checked against the archive
// before it is used, so a damaged or hostile archive gives an error, never a
// read outside it or an allocation it alone decides.
//
// Not safe for concurrent use when it reads a standard I/O file (one shared
// file position); over memory, extraction may run on several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zip {

enum class Method : uint16_t {
    Stored = 0,
    Deflate = 8,
    Zstd = 93,
};

// One file or folder as the central directory describes it. The name is kept
// exactly as stored: no separator or case is changed.
struct Entry {
    std::string name;
    uint16_t method = 0;
    uint16_t flags = 0;
    uint32_t crc32 = 0;
    uint64_t compressed_size = 0;
    uint64_t uncompressed_size = 0;
    uint64_t local_header_offset = 0;

    // Folders are stored as names ending in '/'.
    bool is_directory() const { return !name.empty() && name.back() == '/'; }
};

enum class ExtractResult {
    Good,
    NoSuchEntry,
    BufferTooSmall,
    // An encrypted entry or a method other than stored, deflate and zstd.
    Unsupported,
    // The local header or the data do not lie inside the archive, or the
    // local header signature is wrong.
    BadLocation,
    // The data decode to another size than the central directory states, or
    // do not decode at all.
    BadData,
    CrcMismatch,
};

// Where the archive's bytes come from (a standard I/O file or memory).
class ByteSource;

class Reader {
public:
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Null when the bytes are not a readable zip archive. The bytes stay the
    // caller's and must outlive the reader.
    static std::unique_ptr<Reader> open_memory(std::span<const uint8_t> archive);
    // Null when the file is not a readable zip archive. The file stays the
    // caller's: it is read from, never closed, and must outlive the reader.
    static std::unique_ptr<Reader> open_file(std::FILE* file);

    // Entries in central-directory order.
    const std::vector<Entry>& entries() const { return entries_; }
    // The first entry whose whole stored name equals the name, byte for byte.
    std::optional<size_t> find(std::string_view name) const;
    // What can be told of an entry without decoding it: Unsupported, or
    // BadLocation for a local header or data outside the archive, or BadData
    // for sizes no archiver writes (stored sizes that differ, an uncompressed
    // size beyond what the method can reach from the compressed one). Good
    // promises nothing about the data, but lets a caller size a buffer by
    // the entry without trusting an archive to decide the allocation alone.
    ExtractResult check(size_t index) const;
    // Writes exactly the entry's uncompressed size at the start of the
    // destination, which may be larger. On failure the destination may hold
    // partial data.
    ExtractResult extract(size_t index, std::span<uint8_t> destination) const;
    // Writes the entry's first destination.size() bytes, decoding no more of
    // it than that takes: a header can be judged before an entry is read
    // whole. The CRC covers the whole entry, so it is not checked; BadData
    // when the entry is shorter than the destination or does not decode.
    ExtractResult extract_prefix(size_t index, std::span<uint8_t> destination) const;

private:
    explicit Reader(std::unique_ptr<ByteSource> source);
    bool read_central_directory();
    // check, and where the entry's data start when it is Good.
    ExtractResult locate(size_t index, uint64_t& data_offset) const;

    std::unique_ptr<ByteSource> source_;
    std::vector<Entry> entries_;
    std::unordered_map<std::string_view, size_t> index_by_name_;
};

} // namespace zip
