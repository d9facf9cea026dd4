#include "lz16_encoder.h"

#include <algorithm>

namespace zbc::test {

namespace {

constexpr size_t max_distance = 0x7FF;
constexpr size_t max_short_length = 31;
constexpr size_t max_long_length = 0xFFFF;

// Collects items and writes each group's control unit in front of them.
class GroupWriter {
public:
    void literal(uint16_t unit) { add(false, {unit}); }
    void reference(size_t distance, size_t length) {
        if (length <= max_short_length) {
            add(true, {(uint16_t)(length << 11 | distance)});
        } else {
            add(true, {(uint16_t)distance, (uint16_t)length});
        }
    }
    std::vector<uint16_t> finish() {
        add(true, {0, 0});
        return std::move(out_);
    }

private:
    void add(bool is_reference, std::initializer_list<uint16_t> item) {
        if (items_ == 16) {
            items_ = 0;
        }
        if (items_ == 0) {
            control_at_ = out_.size();
            out_.push_back(0);
        }
        if (is_reference) {
            out_[control_at_] |= (uint16_t)(0x8000 >> items_);
        }
        out_.insert(out_.end(), item);
        items_++;
    }

    std::vector<uint16_t> out_;
    size_t control_at_ = 0;
    int items_ = 0;
};

} // namespace

std::vector<uint16_t> lz16_compress(std::span<const uint16_t> units) {
    GroupWriter writer;
    size_t at = 0;
    while (at < units.size()) {
        size_t best_length = 0, best_distance = 0;
        for (size_t distance = 1; distance <= std::min(max_distance, at); distance++) {
            size_t length = 0;
            // The copy may overlap what it writes, as the decoder copies unit by unit.
            while (at + length < units.size() && length < max_long_length &&
                   units[at + length] == units[at + length - distance]) {
                length++;
            }
            if (length > best_length) {
                best_length = length;
                best_distance = distance;
            }
        }
        if (best_length >= 2) {
            writer.reference(best_distance, best_length);
            at += best_length;
        } else {
            writer.literal(units[at]);
            at++;
        }
    }
    return writer.finish();
}

std::vector<uint8_t> lz16_bytes(std::span<const uint16_t> units) {
    std::vector<uint8_t> bytes;
    for (uint16_t unit : units) {
        bytes.push_back((uint8_t)(unit >> 8));
        bytes.push_back((uint8_t)unit);
    }
    return bytes;
}

std::vector<uint16_t> lz16_units(std::span<const uint8_t> bytes) {
    std::vector<uint16_t> units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back((uint16_t)(bytes[i] << 8 | bytes[i + 1]));
    }
    return units;
}

} // namespace zbc::test
