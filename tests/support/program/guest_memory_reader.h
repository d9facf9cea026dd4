// Reads the guest memory of a running program from outside, without any help
// from the program: the runtime's 4 GiB reservation is found in
// /proc/<pid>/maps (anonymous mappings spanning exactly 4 GiB whose first
// 512 MiB are readable and writable) and recognised by the boot words the
// runtime writes before the game runs; values are then read through
// /proc/<pid>/mem in the guest's own layout (words in host order at their
// address, a byte at address XOR 3, a halfword at address XOR 2).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace zbc::test {

class GuestMemoryReader {
public:
    explicit GuestMemoryReader(pid_t pid) : pid_(pid) {}

    // Looks for the reservation once the game has booted; true when found.
    bool find();
    bool found() const { return base_ != 0; }
    uint64_t base() const { return base_; }

    // Nothing when the reservation is unknown or the read fails (the
    // program has ended).
    std::optional<uint8_t> u8(uint32_t vram) const;
    std::optional<uint16_t> u16(uint32_t vram) const;
    std::optional<uint32_t> u32(uint32_t vram) const;
    // Copies count bytes in guest order (as the game reads them with byte loads).
    std::optional<std::string> bytes(uint32_t vram, uint32_t count) const;

private:
    bool read(uint64_t host, void* out, size_t size) const;
    uint64_t host_address(uint32_t vram) const { return base_ + uint64_t(int64_t(int32_t(vram)) + 0x80000000); }

    pid_t pid_;
    uint64_t base_ = 0;
};

} // namespace zbc::test
