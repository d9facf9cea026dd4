#include "zip_writer.h"

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

namespace zbc::test {

namespace {

void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

std::vector<uint8_t> raw_deflate(const std::vector<uint8_t>& content) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<uint8_t> out(deflateBound(&stream, content.size()));
    stream.next_in = const_cast<Bytef*>(content.data());
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::vector<uint8_t> zstd_frame(const std::vector<uint8_t>& content) {
    std::vector<uint8_t> out(ZSTD_compressBound(content.size()));
    size_t written = ZSTD_compress(out.data(), out.size(), content.data(), content.size(), 3);
    EXPECT_FALSE(ZSTD_isError(written));
    out.resize(written);
    return out;
}

} // namespace

std::vector<uint8_t> to_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

ZipWriterEntry& ZipWriter::add(std::string name, const std::vector<uint8_t>& content, uint16_t method) {
    ZipWriterEntry entry;
    entry.name = std::move(name);
    entry.method = method;
    entry.crc32 = static_cast<uint32_t>(crc32_z(0, content.data(), content.size()));
    entry.uncompressed_size = static_cast<uint32_t>(content.size());
    entry.data = method == zip_deflate ? raw_deflate(content) : method == zip_zstd ? zstd_frame(content) : content;
    entries_.push_back(std::move(entry));
    return entries_.back();
}

ZipWriterEntry& ZipWriter::add(std::string name, std::string_view content, uint16_t method) {
    return add(std::move(name), to_bytes(content), method);
}

ZipWriterEntry& ZipWriter::add_zeros(std::string name, uint64_t size) {
    ZipWriterEntry entry;
    entry.name = std::move(name);
    entry.method = zip_zstd;
    entry.uncompressed_size = static_cast<uint32_t>(size);
    std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> context{ZSTD_createCCtx(), ZSTD_freeCCtx};
    ZSTD_CCtx_setPledgedSrcSize(context.get(), size);
    const std::vector<uint8_t> zeros(64 * 1024);
    std::vector<uint8_t> piece(ZSTD_CStreamOutSize());
    uint64_t left = size;
    bool finished = false;
    while (!finished) {
        size_t take = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
        entry.crc32 = static_cast<uint32_t>(crc32_z(entry.crc32, zeros.data(), take));
        left -= take;
        ZSTD_EndDirective mode = left == 0 ? ZSTD_e_end : ZSTD_e_continue;
        ZSTD_inBuffer input{zeros.data(), take, 0};
        do {
            ZSTD_outBuffer output{piece.data(), piece.size(), 0};
            size_t remaining = ZSTD_compressStream2(context.get(), &output, &input, mode);
            EXPECT_FALSE(ZSTD_isError(remaining));
            entry.data.insert(entry.data.end(), piece.begin(), piece.begin() + output.pos);
            finished = mode == ZSTD_e_end && remaining == 0;
        } while (mode == ZSTD_e_end ? !finished : input.pos < input.size);
    }
    entries_.push_back(std::move(entry));
    return entries_.back();
}

ZipWriterEntry& ZipWriter::add_folder(std::string name) {
    return add(std::move(name) + "/", std::vector<uint8_t>{});
}

std::vector<uint8_t> ZipWriter::bytes() const {
    std::vector<uint8_t> out;
    std::vector<uint32_t> local_offsets;
    for (const ZipWriterEntry& entry : entries_) {
        local_offsets.push_back(static_cast<uint32_t>(out.size()));
        put32(out, 0x04034B50);
        put16(out, 20);
        put16(out, entry.flags);
        put16(out, entry.method);
        put32(out, 0); // time and date
        put32(out, entry.crc32);
        put32(out, static_cast<uint32_t>(entry.data.size()));
        put32(out, entry.uncompressed_size);
        put16(out, static_cast<uint32_t>(entry.name.size()));
        put16(out, 0);
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        out.insert(out.end(), entry.data.begin(), entry.data.end());
    }
    uint32_t directory_offset = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        const ZipWriterEntry& entry = entries_[i];
        put32(out, 0x02014B50);
        put16(out, 0x0314); // made by: Unix, 2.0
        put16(out, 20);
        put16(out, entry.flags);
        put16(out, entry.method);
        put32(out, 0);
        put32(out, entry.crc32);
        put32(out, entry.central_compressed_size.value_or(static_cast<uint32_t>(entry.data.size())));
        put32(out, entry.uncompressed_size);
        put16(out, static_cast<uint32_t>(entry.name.size()));
        put16(out, 0); // extra
        put16(out, 0); // comment
        put16(out, 0); // disk
        put16(out, 0); // internal attributes
        put32(out, 0); // external attributes
        put32(out, entry.central_local_header_offset.value_or(local_offsets[i]));
        out.insert(out.end(), entry.name.begin(), entry.name.end());
    }
    uint32_t directory_size = static_cast<uint32_t>(out.size()) - directory_offset;
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(entries_.size()));
    put16(out, static_cast<uint32_t>(entries_.size()));
    put32(out, directory_size);
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}

} // namespace zbc::test
