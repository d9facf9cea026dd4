#include "recomp/rom_image.h"

#include <algorithm>
#include <utility>

namespace recomp {

namespace {

std::vector<uint8_t> rom_image;

} // namespace

void set_rom_contents(std::vector<uint8_t>&& new_rom) {
    rom_image = std::move(new_rom);
    new_rom.clear();
}

std::span<const uint8_t> get_rom() {
    return rom_image;
}

size_t copy_rom_to_rdram(uint8_t* rdram, gpr ram_address, uint32_t cartridge_address, uint32_t count) {
    if (cartridge_address < cartridge_rom_base) {
        return 0;
    }
    size_t offset = cartridge_address - cartridge_rom_base;
    if (offset >= rom_image.size()) {
        return 0;
    }
    size_t copied = std::min<size_t>(count, rom_image.size() - offset);
    guest_write_bytes(rdram, (uint32_t)ram_address, rom_image.data() + offset, copied);
    return copied;
}

} // namespace recomp
