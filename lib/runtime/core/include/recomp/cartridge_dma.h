// Cartridge DMA: the PI engine's transfers between the cartridge bus (ROM
// image and SRAM window) and guest memory, each done at once on the calling
// guest thread and followed by its completion message.
#pragma once

#include <cstdint>

#include "recomp.h"

namespace recomp {

constexpr uint32_t dma_direction_read = 0;

// The PI DMA core. physical_address is already masked to the cartridge bus.
void do_dma(uint8_t* rdram, uint32_t mq, gpr ram_address, uint32_t physical_address, uint32_t count,
            uint32_t direction);

// Copies count bytes of the ROM image from offset into guest memory. Bytes
// past the end of the image read as zero, with one warning.
void read_rom_to_rdram(uint8_t* rdram, gpr ram_address, uint32_t offset, uint32_t count);

} // namespace recomp

// The SDK's DMA starts: a0 I/O message, a1 priority, a2 direction, a3 device
// address, then RAM address, size and queue at sp + 16, 20, 24.
extern "C" void osPiStartDma_recomp(uint8_t* rdram, recomp_context* ctx);
// a0 PI handle, a1 I/O message record, a2 direction.
extern "C" void osEPiStartDma_recomp(uint8_t* rdram, recomp_context* ctx);
