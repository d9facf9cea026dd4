// The DMA engine between the RSP's data memory and guest memory; the memory
// and its scalar accessors are the runtime's (recomp/rsp_dmem.h).
#pragma once

#include <cstdint>

#include "recomp/rsp_dmem.h"
#include "rsp/rsp.h"

namespace rsp {

// A length register of 0xFFFFFFFF transfers nothing; otherwise length + 1
// bytes move. The guest address is physical: cut to 24 bits and aligned down
// to 8, always in KSEG0. The DMEM address is not aligned.
void dma_read(uint8_t* rdram, uint32_t dmem_address, uint32_t guest_address, uint32_t length_minus_one);
void dma_write(uint8_t* rdram, uint32_t dmem_address, uint32_t guest_address, uint32_t length_minus_one);

} // namespace rsp
