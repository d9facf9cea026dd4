// Runs game routines on the synthetic cartridge without booting: the boot
// copy of the game's data goes into guest memory as the boot would copy it,
// and the image becomes the ROM that cartridge DMA reads.
#pragma once

#include <cstdint>

#include "cartridge.h"

namespace zbc::test {

void load_cartridge(uint8_t* rdram, const cartridge::Cartridge& rom);

} // namespace zbc::test
