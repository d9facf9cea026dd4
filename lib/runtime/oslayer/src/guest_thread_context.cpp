#include "guest_thread_context.h"

#include <sched.h>

namespace oslayer {

int semaphore_spin_count_for(int usable_cores) {
    return usable_cores > 1 ? 10000 : 0;
}

int semaphore_spin_count() {
    static const int spin_count = [] {
        cpu_set_t cores;
        CPU_ZERO(&cores);
        // Unknown affinity: assume another core can answer, as before.
        if (sched_getaffinity(0, sizeof(cores), &cores) != 0) {
            return semaphore_spin_count_for(2);
        }
        return semaphore_spin_count_for(CPU_COUNT(&cores));
    }();
    return spin_count;
}

} // namespace oslayer
