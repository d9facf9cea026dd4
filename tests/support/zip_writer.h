// Builds small zip archives in memory for tests: stored, deflate and zstd
// entries, with every central-directory field open to tampering before the
// archive is laid out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zbc::test {

constexpr uint16_t zip_stored = 0;
constexpr uint16_t zip_deflate = 8;
constexpr uint16_t zip_zstd = 93;

struct ZipWriterEntry {
    std::string name;
    uint16_t method = zip_stored;
    uint16_t flags = 0;
    uint32_t crc32 = 0;
    uint32_t uncompressed_size = 0;
    // The bytes written after the local header, already compressed.
    std::vector<uint8_t> data;
    // Written in the central directory in place of the real values when set.
    std::optional<uint32_t> central_compressed_size;
    std::optional<uint32_t> central_local_header_offset;
};

class ZipWriter {
public:
    // Compresses the content with the method and records its CRC-32 and size.
    ZipWriterEntry& add(std::string name, const std::vector<uint8_t>& content, uint16_t method = zip_stored);
    ZipWriterEntry& add(std::string name, std::string_view content, uint16_t method = zip_stored);
    // An entry of that many zero bytes, compressed with zstd piece by piece,
    // so that a large file costs no large buffer.
    ZipWriterEntry& add_zeros(std::string name, uint64_t size);
    // A folder entry ("name/").
    ZipWriterEntry& add_folder(std::string name);
    std::vector<ZipWriterEntry>& entries() { return entries_; }
    // Local headers with data, the central directory, the end record.
    std::vector<uint8_t> bytes() const;

private:
    std::vector<ZipWriterEntry> entries_;
};

std::vector<uint8_t> to_bytes(std::string_view text);

} // namespace zbc::test
