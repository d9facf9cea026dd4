// The host reservation that holds guest memory.
#pragma once

#include <cstdint>

namespace recomp {

constexpr uint64_t guest_reservation_size = 0x100000000ull; // 4 GiB of address space
constexpr uint64_t guest_accessible_size = 0x20000000ull;   // the first 512 MiB are usable
// Inaccessible address space kept right after the reservation: a host access
// of several bytes at the last guest addresses (or a copy running past them)
// faults there instead of reaching whatever the system mapped next.
constexpr uint64_t guest_guard_size = 0x10000ull;

// True when all count bytes from guest address vram lie in the usable part of
// guest memory (0x80000000 to 0x9FFFFFFF); every other address of the
// reservation faults.
constexpr bool guest_range_usable(uint32_t vram, uint64_t count) {
    const uint64_t offset = (uint64_t)((int64_t)(int32_t)vram + 0x80000000ll);
    return offset <= guest_accessible_size && count <= guest_accessible_size - offset;
}

// Why reserve_guest_memory failed.
struct GuestMemoryFailure {
    // What could not be done ("reserve ..."), and the kind of limit that can
    // refuse it.
    const char* step = "";
    const char* limit = "";
    // The system's error number.
    int error = 0;
};

// Reserves 4 GiB and the guard after them with no access and makes the first
// 512 MiB readable and writable (zero-filled). Returns null on failure, and
// then fills failure when one is given.
uint8_t* reserve_guest_memory(GuestMemoryFailure* failure = nullptr);
// Makes a fault inside the reservation at rdram, or in its guard, end the
// program through the OS layer's fatal error with a message naming the guest
// address (and the host function, when the executable exports its name):
// a bad guest pointer from game data must not look like a crash of ours.
// Faults elsewhere go to the handler that was there before (a sanitizer's)
// or take their default action. One reservation is watched at a time.
void install_guest_fault_handler(uint8_t* rdram);
// Releases the whole reservation and its guard; false on failure.
bool release_guest_memory(uint8_t* rdram);

} // namespace recomp
