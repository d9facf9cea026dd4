#include "fuzz_support.h"

#include <sys/mman.h>

#include <algorithm>
#include <fstream>

#include "game_fixture.h"
#include "recomp/guest_memory.h"

namespace zbc::test {

FuzzGuestMemory::FuzzGuestMemory() {
    if (mprotect(memory_.rdram(), recomp::guest_reservation_size, PROT_READ | PROT_WRITE) != 0) {
        fuzz_failure("could not open the guest reservation");
    }
}

void FuzzGuestMemory::clear() {
    // Anonymous private pages read as zeros again after this.
    if (madvise(memory_.rdram(), recomp::guest_reservation_size, MADV_DONTNEED) != 0) {
        fuzz_failure("could not clear guest memory");
    }
}

uint8_t FuzzInput::byte() {
    if (bytes_.empty()) {
        return 0;
    }
    uint8_t value = bytes_[0];
    bytes_ = bytes_.subspan(1);
    return value;
}

uint32_t FuzzInput::word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; i++) {
        value = value << 8 | byte();
    }
    return value;
}

std::span<const uint8_t> FuzzInput::bytes(size_t count) {
    std::span<const uint8_t> taken = bytes_.first(std::min(count, bytes_.size()));
    bytes_ = bytes_.subspan(taken.size());
    return taken;
}

std::span<const uint8_t> FuzzInput::rest() {
    return bytes(bytes_.size());
}

void write_seed(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    if (!file) {
        std::fprintf(stderr, "could not write the seed %s\n", path.c_str());
        std::exit(1);
    }
}

FuzzGuestMemory& game_guest_memory() {
    // Never destroyed: the last input may still be running when the fuzzer exits.
    static FuzzGuestMemory* instance = [] {
        auto* memory = new FuzzGuestMemory{};
        load_game_section();
        return memory;
    }();
    return *instance;
}

} // namespace zbc::test
