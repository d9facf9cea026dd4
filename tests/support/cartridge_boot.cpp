#include "cartridge_boot.h"

#include <vector>

#include "recomp.h"
#include "recomp/rom_image.h"

namespace zbc::test {

void load_cartridge(uint8_t* rdram, const cartridge::Cartridge& rom) {
    using cartridge::Cartridge;
    for (uint32_t offset = 0; offset < Cartridge::boot_copy_size; offset += 4) {
        recomp::guest_write_u32(rdram, Cartridge::code_vram + offset, rom.read_u32(Cartridge::code_rom + offset));
    }
    std::vector<uint8_t> image = rom.image();
    recomp::set_rom_contents(std::move(image));
}

} // namespace zbc::test
