// The host side of one guest thread.
#pragma once

#include <atomic>

// The semaphore header needs the queue header before it.
#include <concurrentqueue/blockingconcurrentqueue.h>

#include "recomp/host_thread.h"

namespace oslayer {

// Spins before blocking where another core can answer: a switch usually wakes
// the target within microseconds. With one usable core the spin only delays
// the thread that would answer, so it blocks at once.
int semaphore_spin_count_for(int usable_cores);
// For this process's usable cores, counted once.
int semaphore_spin_count();

struct GuestThreadContext {
    recomp::HostThread host_thread;
    // Posted to let the guest thread run.
    moodycamel::LightweightSemaphore running{0, semaphore_spin_count()};
    // Posted once by the new host thread when it is ready.
    moodycamel::LightweightSemaphore initialized{0, semaphore_spin_count()};
    // Set by another thread's osDestroyThread before it posts running; the
    // record's context field cannot tell, since the record may be reused.
    std::atomic<bool> destroyed{false};
    // Set when the thread is given the processor and cleared when it gives
    // it away, before the next one is let run. A running thread is in no list,
    // and only this tells a host thread (which is no guest thread) that it
    // must not be started again.
    std::atomic<bool> on_processor{false};
};

// Passes a finished thread's context to the reaper, which joins and frees it.
void hand_to_thread_reaper(GuestThreadContext* context);

} // namespace oslayer
