// The host reservation that holds guest memory.
#pragma once

#include <cstdint>

namespace recomp {

constexpr uint64_t guest_reservation_size = 0x100000000ull; // 4 GiB of address space
constexpr uint64_t guest_accessible_size = 0x20000000ull;   // the first 512 MiB are usable

// True when all count bytes from guest address vram lie in the usable part of
// guest memory (0x80000000 to 0x9FFFFFFF); every other address of the
// reservation faults.
constexpr bool guest_range_usable(uint32_t vram, uint64_t count) {
    const uint64_t offset = (uint64_t)((int64_t)(int32_t)vram + 0x80000000ll);
    return offset <= guest_accessible_size && count <= guest_accessible_size - offset;
}

// Reserves 4 GiB with no access and makes the first 512 MiB readable and
// writable (zero-filled). Returns null on failure.
uint8_t* reserve_guest_memory();
// Releases the whole reservation; false on failure.
bool release_guest_memory(uint8_t* rdram);

} // namespace recomp
