#include "cartridge.h"

#include <xxhash.h>

#include <algorithm>
#include <stdexcept>

namespace zbc::cartridge {

namespace {

constexpr uint32_t header_name_offset = 0x20;
constexpr char header_name[] = "ZORVANE BLOKKO      ";
constexpr uint32_t free_code_start = 0x800E7CF0;
// The boot copy's last 0x2EC0 bytes are the start of the menu band picture
// (ROM 0xFE140), which the boot copies along: the free room ends there.
constexpr uint32_t free_code_end = Cartridge::code_vram + 0xFE140 - Cartridge::code_rom;
// Past every fixed ROM address of the game's tables, fonts and sounds.
constexpr uint32_t free_rom_start = 0x800000;

} // namespace

Cartridge::Cartridge(size_t size) : image_(size, 0), next_free_(free_rom_start), next_free_code_(free_code_start) {
    const uint8_t magic[] = {0x80, 0x37, 0x12, 0x40};
    put_bytes(0, magic);
    for (uint32_t i = 0; i + 1 < sizeof header_name; i++) {
        put_u8(header_name_offset + i, (uint8_t)header_name[i]);
    }
}

void Cartridge::put_u8(uint32_t rom, uint8_t value) {
    if (rom >= image_.size()) {
        throw std::out_of_range("ROM offset " + std::to_string(rom) + " lies past the image");
    }
    image_[rom] = value;
}

void Cartridge::put_u16(uint32_t rom, uint16_t value) {
    put_u8(rom, (uint8_t)(value >> 8));
    put_u8(rom + 1, (uint8_t)value);
}

void Cartridge::put_u32(uint32_t rom, uint32_t value) {
    put_u16(rom, (uint16_t)(value >> 16));
    put_u16(rom + 2, (uint16_t)value);
}

void Cartridge::put_bytes(uint32_t rom, std::span<const uint8_t> bytes) {
    if ((uint64_t)rom + bytes.size() > image_.size()) {
        throw std::out_of_range("ROM range at " + std::to_string(rom) + " lies past the image");
    }
    std::copy(bytes.begin(), bytes.end(), image_.begin() + rom);
}

uint32_t Cartridge::rom_of_vram(uint32_t vram) {
    if (vram < code_vram || vram - code_vram >= boot_copy_size) {
        throw std::out_of_range("guest address " + std::to_string(vram) + " lies outside the boot copy");
    }
    return vram - code_vram + code_rom;
}

uint32_t Cartridge::allocate(size_t size, uint32_t alignment) {
    uint32_t start = (next_free_ + alignment - 1) / alignment * alignment;
    if ((uint64_t)start + size > image_.size()) {
        throw std::length_error("the cartridge image is full");
    }
    next_free_ = start + (uint32_t)size;
    return start;
}

uint32_t Cartridge::code_allocate(size_t size, uint32_t alignment) {
    uint32_t start = (next_free_code_ + alignment - 1) / alignment * alignment;
    if ((uint64_t)start + size > free_code_end) {
        throw std::length_error("the free room of the boot copy is full");
    }
    next_free_code_ = start + (uint32_t)size;
    return start;
}

uint32_t Cartridge::code_string(std::string_view text) {
    uint32_t vram = code_allocate(text.size() + 1, 4);
    code_bytes(vram, std::span<const uint8_t>((const uint8_t*)text.data(), text.size()));
    code_u8(vram + (uint32_t)text.size(), 0);
    return vram;
}

uint32_t Cartridge::read_u32(uint32_t rom) const {
    if ((uint64_t)rom + 4 > image_.size()) {
        throw std::out_of_range("ROM offset " + std::to_string(rom) + " lies past the image");
    }
    return (uint32_t)image_[rom] << 24 | (uint32_t)image_[rom + 1] << 16 | (uint32_t)image_[rom + 2] << 8 |
           image_[rom + 3];
}

uint64_t cartridge_hash(const Cartridge& rom) {
    return XXH3_64bits(rom.image().data(), rom.image().size());
}

} // namespace zbc::cartridge
