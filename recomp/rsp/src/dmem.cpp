#include "rsp/dmem.h"

#include <algorithm>
#include <cstring>

#include "recomp.h"

namespace rsp {

namespace {

uint32_t dma_guest_start(uint32_t guest_address) {
    return 0x80000000u + (guest_address & 0xFFFFF8u);
}

// DMEM and guest memory share the word-swapped layout, so a transfer that
// starts on a DMEM word and does not wrap copies whole words as they are; the
// rest goes byte by byte. The commands' length fields keep every transfer
// below 64 KiB, inside the accessible guest range from any 24-bit address.
template <bool ToDmem>
void dma(uint8_t* rdram, uint32_t dmem_address, uint32_t guest_address, uint32_t length_minus_one) {
    if (length_minus_one == 0xFFFFFFFFu) {
        return;
    }
    const uint64_t length = (uint64_t)length_minus_one + 1;
    const uint32_t guest = dma_guest_start(guest_address);
    const uint32_t dmem = dmem_address & dmem_mask;
    uint64_t done = 0;
    if ((dmem & 3) == 0) {
        const uint64_t words = std::min<uint64_t>(length, dmem_size - dmem) & ~(uint64_t)3;
        uint8_t* host_guest = recomp::guest_host_address(rdram, guest);
        if constexpr (ToDmem) {
            std::memcpy(rsp_dmem + dmem, host_guest, words);
        } else {
            std::memcpy(host_guest, rsp_dmem + dmem, words);
        }
        done = words;
    }
    for (uint64_t i = done; i < length; i++) {
        if constexpr (ToDmem) {
            dmem_byte(dmem + (uint32_t)i) = recomp::guest_read_u8(rdram, guest + (uint32_t)i);
        } else {
            recomp::guest_write_u8(rdram, guest + (uint32_t)i, dmem_byte(dmem + (uint32_t)i));
        }
    }
}

} // namespace

void dma_read(uint8_t* rdram, uint32_t dmem_address, uint32_t guest_address, uint32_t length_minus_one) {
    dma<true>(rdram, dmem_address, guest_address, length_minus_one);
}

void dma_write(uint8_t* rdram, uint32_t dmem_address, uint32_t guest_address, uint32_t length_minus_one) {
    dma<false>(rdram, dmem_address, guest_address, length_minus_one);
}

} // namespace rsp
