// Joins and frees the host side of finished guest threads, off the guest
// threads themselves (a host thread cannot join itself).
#include <atomic>
#include <chrono>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "guest_thread_context.h"
#include "oslayer/threads.h"

namespace oslayer {

namespace {

struct ThreadReaper {
    moodycamel::BlockingConcurrentQueue<GuestThreadContext*> finished;
    std::thread thread;
    std::atomic<bool> stop_requested{false};
};

ThreadReaper& thread_reaper() {
    // Never destroyed: guest threads may still hand over contexts while the
    // process exits.
    static ThreadReaper* reaper = new ThreadReaper{};
    return *reaper;
}

void reaper_loop() {
    ThreadReaper& reaper = thread_reaper();
    while (!reaper.stop_requested.load()) {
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
    thread_reaper().thread = std::thread(reaper_loop);
}

void join_thread_cleaner() {
    ThreadReaper& reaper = thread_reaper();
    reaper.stop_requested.store(true);
    if (reaper.thread.joinable()) {
        reaper.thread.join();
    }
}

} // namespace oslayer
