#include "recomp/guest_memory.h"

#include <sys/mman.h>

#include <cerrno>

namespace recomp {

uint8_t* reserve_guest_memory(GuestMemoryFailure* failure) {
    void* base = mmap(nullptr, guest_reservation_size + guest_guard_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) {
        if (failure != nullptr) {
            // Nothing of it is backed yet: only a limit on the address space
            // refuses a reservation of this size.
            *failure = {"reserve 4 GiB of address space for the game's memory",
                        "A limit on the program's address space (ulimit -v)", errno};
        }
        return nullptr;
    }
    if (mprotect(base, guest_accessible_size, PROT_READ | PROT_WRITE) != 0) {
        const int error = errno;
        munmap(base, guest_reservation_size + guest_guard_size);
        if (failure != nullptr) {
            *failure = {"make the first 512 MiB of the game's memory readable and writable",
                        "A limit on the program's data size (ulimit -d) or on the memory the system commits", error};
        }
        return nullptr;
    }
    return static_cast<uint8_t*>(base);
}

bool release_guest_memory(uint8_t* rdram) {
    return munmap(rdram, guest_reservation_size + guest_guard_size) == 0;
}

} // namespace recomp
