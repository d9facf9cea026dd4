// The cartridge image the game reads: the stored ROM, normalised to big-endian
// byte order, or a mod's patched copy of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "recomp.h"

namespace recomp {

// Physical address at which the console sees cartridge byte 0.
constexpr uint32_t cartridge_rom_base = 0x10000000;

// Takes over the vector's contents as the new image and leaves the argument
// empty. Only called before the game runs, so readers take no lock.
void set_rom_contents(std::vector<uint8_t>&& new_rom);
// The current image (empty until a ROM is loaded).
std::span<const uint8_t> get_rom();

// Copies count bytes of the image, starting at the physical cartridge address,
// to guest memory at ram_address in guest byte order. Only bytes that exist in
// the image are copied: a range that starts before the cartridge or runs past
// the end of the image leaves the guest bytes it cannot fill untouched.
// Returns the number of bytes copied.
size_t copy_rom_to_rdram(uint8_t* rdram, gpr ram_address, uint32_t cartridge_address, uint32_t count);

} // namespace recomp
