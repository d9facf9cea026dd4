#include "frontend/address_space_limit.h"

#include <sched.h>
#include <sys/resource.h>

#include <cstdio>

#include "frontend/file_size_limit.h"
#include "recomp/guest_memory.h"

namespace zbc {

namespace {

constexpr uint64_t mib = 1ull << 20;

// Measured with the CPU driver at the peak of play: 7.7 GiB with 2
// processors, 8.3 to 8.7 GiB with 8 (the most on a busy machine, where more
// threads meet in the C library's heap and it gives them more arenas), of
// which 4 GiB are the game's memory and about 540 MiB the device memory's
// mappings. Besides a thread per processor, the driver and the program run
// about fifty threads, each with a stack of 8 MiB, and the C library gives
// busy threads heap arenas of 64 MiB each. The figures below round that up.
constexpr uint64_t code_and_heaps = 3328 * mib;
constexpr uint64_t per_processor = 128 * mib;

} // namespace

uint64_t program_address_space_need(unsigned processors) {
    return recomp::guest_reservation_size + recomp::guest_guard_size + renderer_device_memory_need() +
           code_and_heaps + uint64_t(processors) * per_processor;
}

unsigned processors_to_run_on() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) {
        return 1;
    }
    return unsigned(CPU_COUNT(&set));
}

bool make_room_for_the_programs_address_space(unsigned processors) {
    const uint64_t need = program_address_space_need(processors);
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || !limit_below(limit.rlim_cur, need)) {
        return true;
    }
    if (limit_below(limit.rlim_max, need)) {
        std::fprintf(stderr,
                     "The address-space limit (ulimit -v) is %llu KiB, and the program needs %llu KiB of address "
                     "space: 4 GiB for the game's memory, the rest for the renderer and its Vulkan driver. Raise the "
                     "limit (ulimit -v unlimited) and start again.\n",
                     (unsigned long long)(limit.rlim_max / 1024), (unsigned long long)(need / 1024));
        return false;
    }
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_AS, &limit);
    return true;
}

} // namespace zbc
