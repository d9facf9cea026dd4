#include "bps_builder.h"

#include <zlib.h>

namespace zbc::test {

namespace {

void append_le32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back((uint8_t)(value >> shift));
    }
}

} // namespace

uint32_t crc32_of(const std::vector<uint8_t>& bytes) {
    return (uint32_t)crc32(crc32(0, Z_NULL, 0), bytes.data(), (uInt)bytes.size());
}

BpsBuilder::BpsBuilder(uint64_t source_size, uint64_t target_size, uint64_t metadata_size) {
    body_ = {'B', 'P', 'S', '1'};
    number(source_size);
    number(target_size);
    number(metadata_size);
    body_.insert(body_.end(), metadata_size, 'm');
}

void BpsBuilder::number(uint64_t value) {
    for (;;) {
        const uint8_t low = value & 0x7F;
        value >>= 7;
        if (value == 0) {
            body_.push_back(0x80 | low);
            return;
        }
        body_.push_back(low);
        value--;
    }
}

void BpsBuilder::action(uint64_t kind, uint64_t length) {
    number(((length - 1) << 2) | kind);
}

BpsBuilder& BpsBuilder::source_read(uint64_t length) {
    action(0, length);
    return *this;
}

BpsBuilder& BpsBuilder::target_read(const std::vector<uint8_t>& bytes) {
    action(1, bytes.size());
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    return *this;
}

BpsBuilder& BpsBuilder::source_copy(uint64_t length, int64_t offset_step) {
    action(2, length);
    number(offset_step < 0 ? ((uint64_t)-offset_step << 1) | 1 : (uint64_t)offset_step << 1);
    return *this;
}

BpsBuilder& BpsBuilder::target_copy(uint64_t length, int64_t offset_step) {
    action(3, length);
    number(offset_step < 0 ? ((uint64_t)-offset_step << 1) | 1 : (uint64_t)offset_step << 1);
    return *this;
}

std::vector<uint8_t> BpsBuilder::bytes(const std::vector<uint8_t>& source, const std::vector<uint8_t>& target,
                                       uint32_t target_crc_xor) const {
    std::vector<uint8_t> patch = body_;
    append_le32(patch, crc32_of(source));
    append_le32(patch, crc32_of(target) ^ target_crc_xor);
    append_le32(patch, crc32_of(patch));
    return patch;
}

} // namespace zbc::test
