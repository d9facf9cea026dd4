#include "rom_builder.h"

#include <xxhash.h>

#include <algorithm>
#include <utility>

#include "temp_dir.h"

namespace zbc::test {

namespace {

constexpr size_t header_name_offset = 0x20;
constexpr size_t header_name_field = 20;
constexpr size_t payload_offset = 0x40;

std::vector<uint8_t> padded_to_words(std::vector<uint8_t> image) {
    image.resize((image.size() + 3) / 4 * 4, 0);
    return image;
}

} // namespace

RomBuilder::RomBuilder(size_t size, uint8_t seed) : image_(std::max<size_t>(size, 4), 0) {
    image_[0] = 0x80;
    image_[1] = 0x37;
    image_[2] = 0x12;
    image_[3] = 0x40;
    for (size_t i = payload_offset; i < image_.size(); i++) {
        image_[i] = (uint8_t)(i * 7 + seed * 31 + (i >> 8));
    }
    image_.resize(size);
}

RomBuilder& RomBuilder::header_name(const std::string& name) {
    std::string field = name;
    if (field.size() < header_name_field) {
        field.resize(header_name_field, ' ');
    }
    if (image_.size() < header_name_offset + field.size()) {
        image_.resize(header_name_offset + field.size(), 0);
    }
    std::copy(field.begin(), field.end(), image_.begin() + header_name_offset);
    return *this;
}

RomBuilder& RomBuilder::bytes_at(size_t offset, std::initializer_list<uint8_t> bytes) {
    if (image_.size() < offset + bytes.size()) {
        image_.resize(offset + bytes.size(), 0);
    }
    std::copy(bytes.begin(), bytes.end(), image_.begin() + (std::ptrdiff_t)offset);
    return *this;
}

RomBuilder& RomBuilder::word_at(size_t offset, uint32_t value) {
    return bytes_at(offset, {(uint8_t)(value >> 24), (uint8_t)(value >> 16), (uint8_t)(value >> 8), (uint8_t)value});
}

RomBuilder& RomBuilder::resize(size_t size) {
    image_.resize(size, 0);
    return *this;
}

std::vector<uint8_t> RomBuilder::in_byte_order(recomp::RomByteOrder order) const {
    if (order == recomp::RomByteOrder::big_endian) {
        return image_;
    }
    std::vector<uint8_t> out = padded_to_words(image_);
    for (size_t i = 0; i < out.size(); i += 4) {
        if (order == recomp::RomByteOrder::word_swapped) {
            std::reverse(out.begin() + (std::ptrdiff_t)i, out.begin() + (std::ptrdiff_t)i + 4);
        } else {
            std::swap(out[i], out[i + 1]);
            std::swap(out[i + 2], out[i + 3]);
        }
    }
    return out;
}

std::vector<uint8_t> RomBuilder::normalised() const {
    return padded_to_words(image_);
}

uint64_t RomBuilder::expected_hash() const {
    std::vector<uint8_t> image = normalised();
    return XXH3_64bits(image.data(), image.size());
}

std::filesystem::path RomBuilder::write(const std::filesystem::path& path, recomp::RomByteOrder order) const {
    write_file(path, in_byte_order(order));
    return path;
}

} // namespace zbc::test
