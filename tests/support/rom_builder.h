// Synthetic cartridge images: the header magic, an internal name at 0x20 and a
// payload, written out in any of the three byte orders that dumps come in.
// The builder is independent of the runtime's import code, so it can serve as
// the reference for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "recomp/rom_import.h"

namespace zbc::test {

class RomBuilder {
public:
    // A big-endian image of this many bytes: the magic 80 37 12 40, a blank
    // header, then a payload pattern that differs for every seed.
    explicit RomBuilder(size_t size = 0x2000, uint8_t seed = 1);

    // The internal name at 0x20, padded with spaces to the header's 20 bytes
    // (a longer name is written whole).
    RomBuilder& header_name(const std::string& name);
    // Bytes at an offset of the big-endian image; the image grows to hold them.
    RomBuilder& bytes_at(size_t offset, std::initializer_list<uint8_t> bytes);
    // A 32-bit big-endian word at a ROM offset.
    RomBuilder& word_at(size_t offset, uint32_t value);
    // A word of the game's code area at the guest address where the boot
    // copies it (ROM offset 0x1000 lands at 0x80000400).
    RomBuilder& code_word(uint32_t vram, uint32_t value) { return word_at(vram - 0x80000400u + 0x1000u, value); }
    // Cuts or extends (with zeros) the image to exactly this many bytes.
    RomBuilder& resize(size_t size);

    // The big-endian image, exactly as long as built (.z64).
    const std::vector<uint8_t>& big_endian() const { return image_; }
    // The image in a byte order; the swapped orders are first padded to a
    // multiple of 4, as dumps of them always are. Word-swapped is every 4-byte
    // group reversed, byte-swapped (.v64) every 2-byte pair swapped.
    std::vector<uint8_t> in_byte_order(recomp::RomByteOrder order) const;
    // The normalised image as the runtime stores it: big-endian, zero-padded
    // to a multiple of 4.
    std::vector<uint8_t> normalised() const;
    // XXH3-64 (seed 0) of normalised(): the expected_rom_hash for this image.
    uint64_t expected_hash() const;

    // Writes the image in a byte order to a file and returns its path.
    std::filesystem::path write(const std::filesystem::path& path,
                                recomp::RomByteOrder order = recomp::RomByteOrder::big_endian) const;

private:
    std::vector<uint8_t> image_;
};

} // namespace zbc::test
