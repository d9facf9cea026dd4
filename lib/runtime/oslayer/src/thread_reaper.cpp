// Joins and frees the host side of finished guest threads, off the guest
// threads themselves (a host thread cannot join itself).
#include <chrono>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "guest_thread_context.h"
#include "oslayer/threads.h"
#include "recomp/game.h"
#include "recomp/host_thread.h"

namespace oslayer {

namespace {

struct ThreadReaper {
    moodycamel::BlockingConcurrentQueue<GuestThreadContext*> finished;
    recomp::HostThread thread;
};

ThreadReaper& thread_reaper() {
    // Never destroyed: guest threads may still hand over contexts while the
    // process exits.
    static ThreadReaper* reaper = new ThreadReaper();
    return *reaper;
}

void reaper_loop() {
    ThreadReaper& reaper = thread_reaper();
    // Stops with the rest of the layer's host threads once the program ends.
    while (!recomp::is_exit_requested()) {
        GuestThreadContext* context = nullptr;
        if (reaper.finished.wait_dequeue_timed(context, std::chrono::milliseconds(10))) {
            context->host_thread.join();
            delete context;
        }
    }
}

} // namespace

void hand_to_thread_reaper(GuestThreadContext* context) {
    thread_reaper().finished.enqueue(context);
}

void start_thread_reaper() {
    thread_reaper().thread = recomp::start_host_thread("Thread Reaper", reaper_loop);
}

void join_thread_cleaner() {
    ThreadReaper& reaper = thread_reaper();
    if (reaper.thread.joinable()) {
        reaper.thread.join();
    }
}

} // namespace oslayer
