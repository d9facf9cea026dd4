#include "recomp/bps_patch.h"

#include <array>
#include <cstring>
#include <optional>

#include <zlib.h>

namespace recomp::mods {

namespace {

constexpr uint32_t patch_good = 0;
constexpr uint32_t patch_invalid = 1;
constexpr uint32_t patch_wrong_source = 2;
constexpr size_t footer_size = 12;

enum BpsAction : uint64_t { source_read = 0, target_read = 1, source_copy = 2, target_copy = 3 };

class PatchReader {
public:
    explicit PatchReader(std::span<const uint8_t> patch) : patch_(patch) {}

    // Seven bits per byte, lowest group first; the byte with its top bit set
    // ends the number, and each continuation adds the next power of 128.
    std::optional<uint64_t> number() {
        uint64_t value = 0;
        uint64_t shift = 1;
        for (;;) {
            if (position_ >= patch_.size()) {
                return std::nullopt;
            }
            const uint8_t byte = patch_[position_++];
            uint64_t part = 0;
            if (__builtin_mul_overflow((uint64_t)(byte & 0x7F), shift, &part) ||
                __builtin_add_overflow(value, part, &value)) {
                return std::nullopt;
            }
            if ((byte & 0x80) != 0) {
                return value;
            }
            if (__builtin_mul_overflow(shift, uint64_t{128}, &shift) || __builtin_add_overflow(value, shift, &value)) {
                return std::nullopt;
            }
        }
    }

    // Bit 0 the sign, the other bits the magnitude.
    std::optional<int64_t> signed_number() {
        std::optional<uint64_t> raw = number();
        if (!raw) {
            return std::nullopt;
        }
        const int64_t magnitude = (int64_t)(*raw >> 1);
        return (*raw & 1) != 0 ? -magnitude : magnitude;
    }

    size_t position() const { return position_; }
    bool skip(uint64_t count) {
        if (count > patch_.size() - position_) {
            return false;
        }
        position_ += count;
        return true;
    }

private:
    std::span<const uint8_t> patch_;
    size_t position_ = 4;
};

uint32_t read_le32(const uint8_t* bytes) {
    return (uint32_t)bytes[0] | ((uint32_t)bytes[1] << 8) | ((uint32_t)bytes[2] << 16) | ((uint32_t)bytes[3] << 24);
}

uint32_t crc32_of(std::span<const uint8_t> bytes) {
    uLong crc = crc32(0, Z_NULL, 0);
    // zlib takes the length as a 32-bit count.
    while (!bytes.empty()) {
        const size_t chunk = std::min<size_t>(bytes.size(), 1u << 30);
        crc = crc32(crc, bytes.data(), (uInt)chunk);
        bytes = bytes.subspan(chunk);
    }
    return (uint32_t)crc;
}

// Adds a signed step to an offset; nothing when the sum leaves int64.
std::optional<int64_t> step_offset(int64_t offset, std::optional<int64_t> step) {
    int64_t result = 0;
    if (!step || __builtin_add_overflow(offset, *step, &result)) {
        return std::nullopt;
    }
    return result;
}

constexpr std::array<const char*, 12> rejection_reasons{
    "it was applied",
    "it is not a BPS patch",
    "its header is damaged",
    "it was made for a ROM of another size",
    "it would make an image larger than a cartridge holds",
    "it copies from outside the ROM, the patch or its own output",
    "it produces more than the image size it declares",
    "it produces less than the image size it declares",
    "its actions run into its checksums",
    "it was made for another ROM (the ROM's checksum differs)",
    "its result does not match its checksum",
    "it is damaged (its own checksum differs)",
};

} // namespace

const char* bps_rejection_reason(BpsRejection rejection) {
    const size_t index = (size_t)rejection;
    return index < rejection_reasons.size() ? rejection_reasons[index] : "unknown reason";
}

uint32_t patch_rom_bps(std::span<const uint8_t> source, std::span<const uint8_t> patch, std::vector<uint8_t>& target) {
    BpsRejection ignored = BpsRejection::none;
    return patch_rom_bps(source, patch, target, ignored);
}

uint32_t patch_rom_bps(std::span<const uint8_t> source, std::span<const uint8_t> patch, std::vector<uint8_t>& target,
                       BpsRejection& rejection) {
    rejection = BpsRejection::none;
    auto refuse = [&](BpsRejection why) {
        rejection = why;
        return why == BpsRejection::other_source_size ? patch_wrong_source : patch_invalid;
    };
    if (patch.size() <= 3 || std::memcmp(patch.data(), "BPS1", 4) != 0) {
        return refuse(BpsRejection::not_bps);
    }
    PatchReader reader{patch};
    std::optional<uint64_t> source_size = reader.number();
    if (!source_size || reader.position() >= patch.size()) {
        return refuse(BpsRejection::damaged_header);
    }
    std::optional<uint64_t> target_size = reader.number();
    if (!target_size || reader.position() >= patch.size()) {
        return refuse(BpsRejection::damaged_header);
    }
    std::optional<uint64_t> metadata_size = reader.number();
    // The footer must follow the header whole before anything reads it.
    if (!metadata_size || !reader.skip(*metadata_size) || patch.size() - reader.position() < footer_size) {
        return refuse(BpsRejection::damaged_header);
    }
    if (*source_size != source.size()) {
        return refuse(BpsRejection::other_source_size);
    }
    // The declared size bounds the output, so a patch cannot make the host
    // allocate more than a cartridge holds.
    if (*target_size > max_patched_rom_size) {
        return refuse(BpsRejection::target_too_large);
    }

    std::vector<uint8_t> output;
    output.reserve(*target_size);
    const size_t footer = patch.size() - footer_size;
    int64_t source_offset = 0;
    int64_t target_offset = 0;
    while (reader.position() < footer) {
        std::optional<uint64_t> command = reader.number();
        if (!command) {
            return refuse(BpsRejection::actions_past_checksums);
        }
        const uint64_t length = (*command >> 2) + 1;
        if (length > *target_size - output.size()) {
            return refuse(BpsRejection::more_than_declared);
        }
        switch (*command & 3) {
            case source_read: {
                const size_t at = output.size();
                if (length > source.size() || at > source.size() - length) {
                    return refuse(BpsRejection::copy_outside_range);
                }
                output.insert(output.end(), source.begin() + at, source.begin() + at + length);
                break;
            }
            case target_read: {
                const size_t at = reader.position();
                if (!reader.skip(length)) {
                    return refuse(BpsRejection::copy_outside_range);
                }
                output.insert(output.end(), patch.begin() + at, patch.begin() + at + length);
                break;
            }
            case source_copy: {
                std::optional<int64_t> offset = step_offset(source_offset, reader.signed_number());
                if (!offset || *offset < 0 || (uint64_t)*offset > source.size() ||
                    length > source.size() - (uint64_t)*offset) {
                    return refuse(BpsRejection::copy_outside_range);
                }
                output.insert(output.end(), source.begin() + *offset, source.begin() + *offset + length);
                source_offset = *offset + (int64_t)length;
                break;
            }
            case target_copy: {
                std::optional<int64_t> offset = step_offset(target_offset, reader.signed_number());
                if (!offset || *offset < 0 || (uint64_t)*offset >= output.size()) {
                    return refuse(BpsRejection::copy_outside_range);
                }
                // Byte by byte: a range that overlaps its own end repeats.
                size_t from = (size_t)*offset;
                for (uint64_t i = 0; i < length; ++i) {
                    output.push_back(output[from++]);
                }
                target_offset = (int64_t)from;
                break;
            }
        }
    }
    // A patch that stops short of the size it declares would pass its own
    // checksums and leave a shorter image for every later cartridge read.
    if (reader.position() != footer) {
        return refuse(BpsRejection::actions_past_checksums);
    }
    if (output.size() != *target_size) {
        return refuse(BpsRejection::less_than_declared);
    }
    const uint8_t* checksums = patch.data() + footer;
    if (read_le32(checksums) != crc32_of(source)) {
        return refuse(BpsRejection::source_checksum);
    }
    if (read_le32(checksums + 4) != crc32_of(output)) {
        return refuse(BpsRejection::target_checksum);
    }
    if (read_le32(checksums + 8) != crc32_of(patch.first(patch.size() - 4))) {
        return refuse(BpsRejection::patch_checksum);
    }
    target = std::move(output);
    return patch_good;
}

} // namespace recomp::mods
