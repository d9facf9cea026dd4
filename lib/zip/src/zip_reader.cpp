#include "zip/zip_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>

#include <zlib.h>
#include <zstd.h>

namespace zip {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // False unless all of [offset, offset + length) lies in the source and was read.
    virtual bool read(uint64_t offset, size_t length, uint8_t* out) = 0;
    // The bytes in place when the source is memory, else null.
    virtual const uint8_t* view(uint64_t offset, size_t length) const = 0;

    bool contains(uint64_t offset, uint64_t length) const {
        return offset <= size() && length <= size() - offset;
    }
};

namespace {

constexpr uint32_t end_of_central_directory_signature = 0x06054B50;
constexpr uint32_t zip64_locator_signature = 0x07064B50;
constexpr uint32_t central_header_signature = 0x02014B50;
constexpr uint32_t local_header_signature = 0x04034B50;
constexpr size_t end_of_central_directory_size = 22;
constexpr size_t zip64_locator_size = 20;
constexpr size_t central_header_size = 46;
constexpr size_t local_header_size = 30;
constexpr size_t max_comment_size = 0xFFFF;
constexpr uint16_t flag_encrypted = 1u << 0;
// Compressed data is read from files in pieces of this size.
constexpr size_t file_chunk_size = 64 * 1024;

// The most bytes one byte of a method's data can decode to. Deflate's
// longest match (258 bytes) costs at least two bits; a zstd block holds at
// most 128 KiB, and a repeated byte costs it a 3-byte header and the byte.
uint64_t largest_ratio(Method method) {
    switch (method) {
    case Method::Deflate:
        return 258 * 8 / 2;
    case Method::Zstd:
        return 128 * 1024 / 4;
    case Method::Stored:
        break;
    }
    return 1;
}

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t size() const override { return bytes_.size(); }
    bool read(uint64_t offset, size_t length, uint8_t* out) override {
        if (!contains(offset, length)) {
            return false;
        }
        if (length != 0) {
            std::memcpy(out, bytes_.data() + offset, length);
        }
        return true;
    }
    const uint8_t* view(uint64_t offset, size_t length) const override {
        return contains(offset, length) ? bytes_.data() + offset : nullptr;
    }

private:
    std::span<const uint8_t> bytes_;
};

class FileSource final : public ByteSource {
public:
    FileSource(std::FILE* file, uint64_t size) : file_(file), size_(size) {}
    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, size_t length, uint8_t* out) override {
        if (!contains(offset, length) || offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
            return false;
        }
        if (length == 0) {
            return true;
        }
        if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
            return false;
        }
        return std::fread(out, 1, length, file_) == length;
    }
    const uint8_t* view(uint64_t, size_t) const override { return nullptr; }

private:
    std::FILE* file_;
    uint64_t size_;
};

// Hands [offset, offset + length) of the source to the consumer in pieces:
// memory in one piece, files through a bounded buffer. False when a read
// fails or the consumer returns false.
bool for_each_piece(ByteSource& source, uint64_t offset, uint64_t length,
                    const std::function<bool(const uint8_t*, size_t)>& consumer) {
    if (!source.contains(offset, length)) {
        return false;
    }
    if (const uint8_t* in_place = source.view(offset, length); in_place != nullptr || length == 0) {
        return consumer(in_place, length);
    }
    std::vector<uint8_t> buffer(std::min<uint64_t>(length, file_chunk_size));
    while (length > 0) {
        size_t piece = std::min<uint64_t>(length, buffer.size());
        if (!source.read(offset, piece, buffer.data()) || !consumer(buffer.data(), piece)) {
            return false;
        }
        offset += piece;
        length -= piece;
    }
    return true;
}

// Output of a decoder: the destination, then one probe byte that exists only
// to notice data that decode to more than the stated size.
struct BoundedOutput {
    uint8_t* data;
    size_t size;
    uint8_t probe = 0;
};

bool inflate_raw(ByteSource& source, uint64_t offset, uint64_t compressed_size, BoundedOutput out) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return false;
    }
    stream.next_out = out.data;
    stream.avail_out = static_cast<uInt>(out.size);
    bool probing = false;
    int status = Z_OK;
    // One inflate step; false when the data are broken or decode past the stated size.
    auto step = [&]() {
        if (stream.avail_out == 0) {
            if (probing) {
                return false;
            }
            probing = true;
            stream.next_out = &out.probe;
            stream.avail_out = 1;
        }
        status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            return !(probing && stream.avail_out == 0);
        }
        return status == Z_OK && !(probing && stream.avail_out == 0);
    };
    bool good = for_each_piece(source, offset, compressed_size, [&](const uint8_t* piece, size_t length) {
        stream.next_in = const_cast<Bytef*>(piece);
        stream.avail_in = static_cast<uInt>(length);
        while (stream.avail_in > 0 && status != Z_STREAM_END) {
            if (!step()) {
                return false;
            }
        }
        return true;
    });
    // All input is in; what inflate still holds goes out, or the stream is short.
    while (good && status != Z_STREAM_END) {
        uLong produced = stream.total_out;
        good = step() && (status == Z_STREAM_END || stream.total_out != produced);
    }
    good = good && status == Z_STREAM_END && stream.total_out == out.size;
    inflateEnd(&stream);
    return good;
}

bool decompress_zstd(ByteSource& source, uint64_t offset, uint64_t compressed_size, BoundedOutput out) {
    std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context{ZSTD_createDCtx(), ZSTD_freeDCtx};
    if (!context) {
        return false;
    }
    ZSTD_outBuffer output{out.data, out.size, 0};
    ZSTD_outBuffer probe{&out.probe, 1, 0};
    size_t produced = 0;
    size_t remaining_in_frame = 1;
    // One decode call; false when the data are broken or decode past the stated size.
    auto step = [&](ZSTD_inBuffer& input) {
        ZSTD_outBuffer& target = output.pos < output.size ? output : probe;
        remaining_in_frame = ZSTD_decompressStream(context.get(), &target, &input);
        produced = output.pos;
        return !ZSTD_isError(remaining_in_frame) && probe.pos == 0;
    };
    bool good = for_each_piece(source, offset, compressed_size, [&](const uint8_t* piece, size_t length) {
        ZSTD_inBuffer input{piece, length, 0};
        while (input.pos < input.size) {
            if (!step(input)) {
                return false;
            }
        }
        return true;
    });
    // All input is in; flush what the decoder still holds.
    while (good && remaining_in_frame != 0) {
        ZSTD_inBuffer none{nullptr, 0, 0};
        size_t before = output.pos;
        good = step(none) && (remaining_in_frame == 0 || output.pos != before);
    }
    return good && remaining_in_frame == 0 && produced == out.size;
}

// Decoders for a prefix: they stop once the destination is full.
bool inflate_prefix(ByteSource& source, uint64_t offset, uint64_t compressed_size, std::span<uint8_t> out) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return false;
    }
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    int status = Z_OK;
    for_each_piece(source, offset, compressed_size, [&](const uint8_t* piece, size_t length) {
        stream.next_in = const_cast<Bytef*>(piece);
        stream.avail_in = static_cast<uInt>(length);
        while (stream.avail_in > 0 && stream.avail_out > 0 && status == Z_OK) {
            status = inflate(&stream, Z_NO_FLUSH);
        }
        return status == Z_OK && stream.avail_out > 0;
    });
    const bool full = stream.avail_out == 0 && (status == Z_OK || status == Z_STREAM_END);
    inflateEnd(&stream);
    return full;
}

bool decompress_zstd_prefix(ByteSource& source, uint64_t offset, uint64_t compressed_size, std::span<uint8_t> out) {
    std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context{ZSTD_createDCtx(), ZSTD_freeDCtx};
    if (!context) {
        return false;
    }
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    bool broken = false;
    for_each_piece(source, offset, compressed_size, [&](const uint8_t* piece, size_t length) {
        ZSTD_inBuffer input{piece, length, 0};
        while (input.pos < input.size && output.pos < output.size && !broken) {
            broken = ZSTD_isError(ZSTD_decompressStream(context.get(), &output, &input));
        }
        return !broken && output.pos < output.size;
    });
    // All input is in; what the decoder still holds goes out.
    for (size_t before = SIZE_MAX; !broken && output.pos < output.size && output.pos != before;) {
        before = output.pos;
        ZSTD_inBuffer none{nullptr, 0, 0};
        broken = ZSTD_isError(ZSTD_decompressStream(context.get(), &output, &none));
    }
    return !broken && output.pos == output.size;
}

} // namespace

Reader::Reader(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}

Reader::~Reader() = default;

std::unique_ptr<Reader> Reader::open_memory(std::span<const uint8_t> archive) {
    std::unique_ptr<Reader> reader{new Reader(std::make_unique<MemorySource>(archive))};
    return reader->read_central_directory() ? std::move(reader) : nullptr;
}

std::unique_ptr<Reader> Reader::open_file(std::FILE* file) {
    if (file == nullptr || fseeko(file, 0, SEEK_END) != 0) {
        return nullptr;
    }
    off_t size = ftello(file);
    if (size < 0) {
        return nullptr;
    }
    std::unique_ptr<Reader> reader{new Reader(std::make_unique<FileSource>(file, static_cast<uint64_t>(size)))};
    return reader->read_central_directory() ? std::move(reader) : nullptr;
}

bool Reader::read_central_directory() {
    // The end record sits at the end, followed only by its comment, so it is
    // searched for backwards through the last 64 KiB.
    uint64_t archive_size = source_->size();
    if (archive_size < end_of_central_directory_size) {
        return false;
    }
    size_t tail_size = std::min<uint64_t>(archive_size, end_of_central_directory_size + max_comment_size);
    uint64_t tail_start = archive_size - tail_size;
    std::vector<uint8_t> tail(tail_size);
    if (!source_->read(tail_start, tail_size, tail.data())) {
        return false;
    }
    std::optional<size_t> end_record;
    for (size_t at = tail_size - end_of_central_directory_size + 1; at-- > 0;) {
        const uint8_t* p = tail.data() + at;
        if (le32(p) == end_of_central_directory_signature &&
            at + end_of_central_directory_size + le16(p + 20) <= tail_size) {
            end_record = at;
            break;
        }
    }
    if (!end_record) {
        return false;
    }
    const uint8_t* end = tail.data() + *end_record;
    uint16_t disk = le16(end + 4);
    uint16_t directory_disk = le16(end + 6);
    uint16_t entries_on_disk = le16(end + 8);
    uint16_t entry_count = le16(end + 10);
    uint32_t directory_size = le32(end + 12);
    uint32_t directory_offset = le32(end + 16);
    // Archives split over several files are not read, nor the 64-bit form,
    // whose end record carries these markers.
    if (disk != 0 || directory_disk != 0 || entries_on_disk != entry_count) {
        return false;
    }
    if (*end_record >= zip64_locator_size &&
        le32(end - zip64_locator_size) == zip64_locator_signature) {
        return false;
    }
    uint64_t end_record_offset = tail_start + *end_record;
    if (directory_offset > end_record_offset || directory_size > end_record_offset - directory_offset) {
        return false;
    }
    std::vector<uint8_t> directory(directory_size);
    if (!source_->read(directory_offset, directory_size, directory.data())) {
        return false;
    }
    entries_.reserve(std::min<size_t>(entry_count, directory_size / central_header_size));
    size_t at = 0;
    for (uint16_t i = 0; i < entry_count; ++i) {
        if (directory_size - at < central_header_size) {
            return false;
        }
        const uint8_t* p = directory.data() + at;
        if (le32(p) != central_header_signature) {
            return false;
        }
        size_t name_length = le16(p + 28);
        size_t record_size = central_header_size + name_length + le16(p + 30) + le16(p + 32);
        if (directory_size - at < record_size) {
            return false;
        }
        Entry entry;
        entry.flags = le16(p + 8);
        entry.method = le16(p + 10);
        entry.crc32 = le32(p + 16);
        entry.compressed_size = le32(p + 20);
        entry.uncompressed_size = le32(p + 24);
        entry.local_header_offset = le32(p + 42);
        entry.name.assign(reinterpret_cast<const char*>(p + central_header_size), name_length);
        constexpr uint32_t zip64_marker = 0xFFFFFFFF;
        if (entry.compressed_size == zip64_marker || entry.uncompressed_size == zip64_marker ||
            entry.local_header_offset == zip64_marker) {
            return false;
        }
        entries_.push_back(std::move(entry));
        at += record_size;
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
        index_by_name_.emplace(entries_[i].name, i);
    }
    return true;
}

std::optional<size_t> Reader::find(std::string_view name) const {
    auto found = index_by_name_.find(name);
    if (found == index_by_name_.end()) {
        return std::nullopt;
    }
    return found->second;
}

ExtractResult Reader::check(size_t index) const {
    uint64_t data_offset = 0;
    return locate(index, data_offset);
}

ExtractResult Reader::locate(size_t index, uint64_t& data_offset) const {
    if (index >= entries_.size()) {
        return ExtractResult::NoSuchEntry;
    }
    const Entry& entry = entries_[index];
    auto method = static_cast<Method>(entry.method);
    if ((entry.flags & flag_encrypted) != 0 ||
        (method != Method::Stored && method != Method::Deflate && method != Method::Zstd)) {
        return ExtractResult::Unsupported;
    }
    std::array<uint8_t, local_header_size> header;
    if (!source_->read(entry.local_header_offset, header.size(), header.data()) ||
        le32(header.data()) != local_header_signature) {
        return ExtractResult::BadLocation;
    }
    data_offset = entry.local_header_offset + local_header_size + le16(&header[26]) + le16(&header[28]);
    if (!source_->contains(data_offset, entry.compressed_size)) {
        return ExtractResult::BadLocation;
    }
    // Both sizes are 32-bit, so the product cannot overflow.
    if (method == Method::Stored ? entry.compressed_size != entry.uncompressed_size
                                 : entry.uncompressed_size > entry.compressed_size * largest_ratio(method)) {
        return ExtractResult::BadData;
    }
    return ExtractResult::Good;
}

ExtractResult Reader::extract(size_t index, std::span<uint8_t> destination) const {
    if (index >= entries_.size()) {
        return ExtractResult::NoSuchEntry;
    }
    const Entry& entry = entries_[index];
    if (destination.size() < entry.uncompressed_size) {
        return ExtractResult::BufferTooSmall;
    }
    uint64_t data_offset = 0;
    if (ExtractResult located = locate(index, data_offset); located != ExtractResult::Good) {
        return located;
    }
    auto method = static_cast<Method>(entry.method);
    BoundedOutput output{destination.data(), static_cast<size_t>(entry.uncompressed_size)};
    bool decoded = false;
    switch (method) {
    case Method::Stored:
        decoded = source_->read(data_offset, output.size, output.data);
        break;
    case Method::Deflate:
        decoded = inflate_raw(*source_, data_offset, entry.compressed_size, output);
        break;
    case Method::Zstd:
        decoded = decompress_zstd(*source_, data_offset, entry.compressed_size, output);
        break;
    }
    if (!decoded) {
        return ExtractResult::BadData;
    }
    uint32_t crc = static_cast<uint32_t>(crc32_z(crc32_z(0, nullptr, 0), destination.data(), output.size));
    return crc == entry.crc32 ? ExtractResult::Good : ExtractResult::CrcMismatch;
}

ExtractResult Reader::extract_prefix(size_t index, std::span<uint8_t> destination) const {
    uint64_t data_offset = 0;
    if (ExtractResult located = locate(index, data_offset); located != ExtractResult::Good) {
        return located;
    }
    const Entry& entry = entries_[index];
    if (destination.size() > entry.uncompressed_size) {
        return ExtractResult::BadData;
    }
    bool decoded = false;
    switch (static_cast<Method>(entry.method)) {
    case Method::Stored:
        decoded = source_->read(data_offset, destination.size(), destination.data());
        break;
    case Method::Deflate:
        decoded = inflate_prefix(*source_, data_offset, entry.compressed_size, destination);
        break;
    case Method::Zstd:
        decoded = decompress_zstd_prefix(*source_, data_offset, entry.compressed_size, destination);
        break;
    }
    return decoded ? ExtractResult::Good : ExtractResult::BadData;
}

} // namespace zip
