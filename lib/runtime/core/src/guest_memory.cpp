#include "recomp/guest_memory.h"

#include <sys/mman.h>

namespace recomp {

uint8_t* reserve_guest_memory() {
    void* base = mmap(nullptr, guest_reservation_size + guest_guard_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) {
        return nullptr;
    }
    if (mprotect(base, guest_accessible_size, PROT_READ | PROT_WRITE) != 0) {
        munmap(base, guest_reservation_size + guest_guard_size);
        return nullptr;
    }
    return static_cast<uint8_t*>(base);
}

bool release_guest_memory(uint8_t* rdram) {
    return munmap(rdram, guest_reservation_size + guest_guard_size) == 0;
}

} // namespace recomp
