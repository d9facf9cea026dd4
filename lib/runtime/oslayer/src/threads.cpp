#include "oslayer/threads.h"

#include <cstdio>
#include <exception>
#include <sys/prctl.h>

#include "guest_thread_context.h"
#include "oslayer/callbacks.h"
#include "oslayer/errors.h"
#include "oslayer/message_queues.h"
#include "recomp/game.h"
#include "recomp/host_thread.h"
#include "recomp/log_text.h"
#include "recomp/thread_entry.h"

namespace oslayer {

namespace {

// Touched only by the running guest thread.
GuestAddress run_queue_head = 0;

thread_local GuestAddress this_guest_thread = 0;
// Kept apart from the record: a destroyer may clear the record's context field
// before this thread has even started waiting on it.
thread_local GuestThreadContext* this_thread_context = nullptr;
thread_local bool this_runs_guest_code = false;
thread_local bool this_is_start_thread = false;

OSThread* thread_record(uint8_t* rdram, GuestAddress thread) {
    return guest_record<OSThread>(rdram, thread);
}

// The console calls' thread argument: 0 names the calling guest thread, which
// a host thread that runs none does not have.
GuestAddress thread_or_self(GuestAddress thread, const char* call) {
    if (thread != 0) {
        return thread;
    }
    require_guest_thread(call);
    return this_guest_thread;
}

// A thread can be started while it is created or stopped: in no list, not
// the caller, not finished. Anything else would link it into a second list.
bool is_stopped(uint8_t* rdram, GuestAddress thread) {
    const OSThread* record = thread_record(rdram, thread);
    return record->queue == 0 && thread != this_guest_thread && record->context != nullptr &&
           !record->context->on_processor;
}

// Lets the thread run; the calling guest thread, if any, gives the processor
// away first and parks or ends right after.
void hand_processor_to(GuestThreadContext* next) {
    if (this_thread_context != nullptr) {
        this_thread_context->on_processor = false;
    }
    next->on_processor = true;
    next->running.signal();
}

GuestAddress read_list_head(uint8_t* rdram, GuestAddress list) {
    return list == run_queue ? run_queue_head : recomp::guest_read_u32(rdram, list);
}

void write_list_head(uint8_t* rdram, GuestAddress list, GuestAddress thread) {
    if (list == run_queue) {
        run_queue_head = thread;
    } else {
        recomp::guest_write_u32(rdram, list, thread);
    }
}

// Gives the processor to the first ready thread when it outranks the caller;
// the caller goes back to the run queue ahead of its equals.
void yield_to_higher_priority(uint8_t* rdram) {
    if (thread_list_is_empty(rdram, run_queue)) {
        return;
    }
    GuestAddress self = this_guest_thread;
    GuestAddress first = thread_list_first(rdram, run_queue);
    if (thread_record(rdram, self)->priority >= thread_record(rdram, first)->priority) {
        return;
    }
    thread_list_take_first(rdram, run_queue);
    make_ready(rdram, self);
    switch_to_thread(rdram, first);
}

std::string default_thread_name(const OSThread* record) {
    return "Game Thread " + std::to_string(record->id);
}

void guest_thread_host_entry(uint8_t* rdram, GuestAddress thread, GuestAddress entry, uint32_t argument,
                             GuestThreadContext* context);

} // namespace

void thread_list_insert(uint8_t* rdram, GuestAddress list, GuestAddress thread) {
    OSThread* newcomer = thread_record(rdram, thread);
    GuestAddress previous = 0;
    GuestAddress current = read_list_head(rdram, list);
    // Strictly greater: a newcomer goes ahead of every thread of its own
    // priority, so among equals the most recently inserted comes out first.
    while (current != 0 && thread_record(rdram, current)->priority > newcomer->priority) {
        previous = current;
        current = thread_record(rdram, current)->next;
    }
    newcomer->next = current;
    if (previous == 0) {
        write_list_head(rdram, list, thread);
    } else {
        thread_record(rdram, previous)->next = thread;
    }
    newcomer->queue = list;
}

GuestAddress thread_list_take_first(uint8_t* rdram, GuestAddress list) {
    GuestAddress first = read_list_head(rdram, list);
    if (first == 0) {
        return 0;
    }
    OSThread* record = thread_record(rdram, first);
    write_list_head(rdram, list, record->next);
    record->queue = 0;
    return first;
}

bool thread_list_unlink(uint8_t* rdram, GuestAddress list, GuestAddress thread) {
    GuestAddress previous = 0;
    GuestAddress current = read_list_head(rdram, list);
    while (current != 0) {
        OSThread* record = thread_record(rdram, current);
        if (current == thread) {
            if (previous == 0) {
                write_list_head(rdram, list, record->next);
            } else {
                thread_record(rdram, previous)->next = record->next;
            }
            record->next = 0;
            return true;
        }
        previous = current;
        current = record->next;
    }
    return false;
}

bool thread_list_is_empty(uint8_t* rdram, GuestAddress list) {
    return read_list_head(rdram, list) == 0;
}

GuestAddress thread_list_first(uint8_t* rdram, GuestAddress list) {
    return read_list_head(rdram, list);
}

void make_ready(uint8_t* rdram, GuestAddress thread) {
    thread_record(rdram, thread)->state = 1;
    thread_list_insert(rdram, run_queue, thread);
}

void preempt_if_needed(uint8_t* rdram) {
    // The Game Start Thread runs guest code without being a guest thread: it
    // cannot be made ready, so it keeps running.
    if (this_guest_thread == 0) {
        return;
    }
    yield_to_higher_priority(rdram);
}

void switch_to_thread(uint8_t* rdram, GuestAddress thread) {
    hand_processor_to(thread_record(rdram, thread)->context);
    park_current_thread(rdram);
}

void park_current_thread(uint8_t*) {
    this_thread_context->running.wait();
    // Told through the context, not the record: the destroyer may already be
    // creating another thread in that record.
    if (this_thread_context->destroyed) {
        throw thread_terminated{};
    }
}

void resume_next_ready(uint8_t* rdram) {
    if (thread_list_is_empty(rdram, run_queue)) {
        // A quit stops the threads that make others ready (the retrace, the
        // events): a guest that runs dry while the program ends is not stuck,
        // and the caller waits there until the end.
        if (recomp::is_exit_requested()) {
            return;
        }
        fatal_error("No threads left to run!", __FILE__, __LINE__, "resume_next_ready");
    }
    GuestAddress next = thread_list_take_first(rdram, run_queue);
    hand_processor_to(thread_record(rdram, next)->context);
}

void block_current_thread(uint8_t* rdram) {
    resume_next_ready(rdram);
    park_current_thread(rdram);
}

void yield_to_thread(uint8_t* rdram, GuestAddress thread) {
    make_ready(rdram, this_guest_thread);
    switch_to_thread(rdram, thread);
}

void idle_wait_blocking(uint8_t* rdram) {
    wait_external_message(rdram);
    yield_to_higher_priority(rdram);
}

void idle_wait_1ms(uint8_t* rdram) {
    wait_external_message_timed(rdram, 1);
    yield_to_higher_priority(rdram);
}

GuestAddress current_guest_thread() { return this_guest_thread; }
bool runs_guest_code() { return this_runs_guest_code; }
bool is_start_thread() { return this_is_start_thread; }

void require_guest_thread(const char* call) {
    if (this_guest_thread == 0) {
        fatal_error(std::string(call) + " needs a guest thread, but was called on a host thread that runs none",
                    __FILE__, __LINE__, call);
    }
}

void mark_start_thread() {
    this_runs_guest_code = true;
    this_is_start_thread = true;
}

void set_native_thread_name(const std::string& name) {
    prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
}

void set_thread_priority_hint(int) {}

void osCreateThread(uint8_t* rdram, GuestAddress thread, int32_t id, GuestAddress entry, uint32_t argument,
                    GuestAddress stack_pointer, int32_t priority) {
    OSThread* record = thread_record(rdram, thread);
    record->priority = priority;
    record->start_stack_pointer = stack_pointer - 16;
    record->id = id;
    record->next = 0;
    record->queue = 0;
    record->state = 0;
    auto* context = new GuestThreadContext{};
    record->context = context;
    context->host_thread =
        recomp::start_host_thread("Guest Thread", guest_thread_host_entry, rdram, thread, entry, argument, context);
    context->initialized.wait();
}

void osStartThread(uint8_t* rdram, GuestAddress thread) {
    if (!is_stopped(rdram, thread)) {
        std::fprintf(stderr, "[WARN] osStartThread ignored: thread 0x%08X is ready, waiting, running or finished\n",
                     thread);
        return;
    }
    if (this_guest_thread != 0) {
        make_ready(rdram, thread);
        preempt_if_needed(rdram);
        return;
    }
    // The Game Start Thread starting the game's first thread: it runs at once,
    // without passing through the run queue.
    OSThread* record = thread_record(rdram, thread);
    record->state = 1;
    hand_processor_to(record->context);
}

void osStopThread(uint8_t* rdram, GuestAddress thread) {
    if (thread_or_self(thread, "osStopThread") != this_guest_thread) {
        return;
    }
    resume_next_ready(rdram);
    park_current_thread(rdram);
}

void osDestroyThread(uint8_t* rdram, GuestAddress thread) {
    // On the Game Start Thread, 0 ends the boot code, which catches this.
    if (thread == 0 || thread == this_guest_thread) {
        throw thread_terminated{};
    }
    OSThread* record = thread_record(rdram, thread);
    if (record->state != 0 && record->queue != 0) {
        thread_list_unlink(rdram, record->queue, thread);
    }
    if (record->context != nullptr) {
        GuestThreadContext* context = record->context;
        record->context = nullptr;
        // It wakes, sees itself destroyed and unwinds; we keep running.
        context->destroyed = true;
        context->running.signal();
    }
}

void osSetThreadPri(uint8_t* rdram, GuestAddress thread, int32_t priority) {
    GuestAddress target = thread_or_self(thread, "osSetThreadPri");
    OSThread* record = thread_record(rdram, target);
    if (record->priority == priority) {
        return;
    }
    record->priority = priority;
    // The running thread is in no list; a waiting one moves to its new place.
    if (target != this_guest_thread && record->state != 0 && record->queue != 0) {
        GuestAddress list = record->queue;
        thread_list_unlink(rdram, list, target);
        thread_list_insert(rdram, list, target);
    }
    preempt_if_needed(rdram);
}

int32_t osGetThreadPri(uint8_t* rdram, GuestAddress thread) {
    return thread_record(rdram, thread_or_self(thread, "osGetThreadPri"))->priority;
}

int32_t osGetThreadId(uint8_t* rdram, GuestAddress thread) {
    return thread_record(rdram, thread_or_self(thread, "osGetThreadId"))->id;
}

namespace {

void guest_thread_host_entry(uint8_t* rdram, GuestAddress thread, GuestAddress entry, uint32_t argument,
                             GuestThreadContext* context) {
    this_guest_thread = thread;
    this_thread_context = context;
    this_runs_guest_code = true;
    OSThread* record = thread_record(rdram, thread);
    auto name_callback = threads_callbacks().get_game_thread_name;
    set_native_thread_name(name_callback != nullptr ? name_callback(record) : default_thread_name(record));
    context->initialized.signal();

    try {
        park_current_thread(rdram);
    } catch (const thread_terminated&) {
    }
    // A thread destroyed by another skips its entry without resuming anyone:
    // the destroyer is still running, and may already reuse the record.
    if (!context->destroyed) {
        try {
            recomp::run_thread_entry(rdram, (int32_t)entry, (int32_t)record->start_stack_pointer, (int32_t)argument);
        } catch (const thread_terminated&) {
        } catch (const std::exception& error) {
            // While the program ends, the game selection is already gone and
            // a thread started now has nothing to run; otherwise nothing can
            // recover, and the user learns why before the program ends.
            if (!recomp::is_exit_requested()) {
                // The text may quote a path or a name that came from a file.
                fatal_error("A game thread stopped with an error: " + recomp::log_text(error.what()), __FILE__,
                            __LINE__, "guest_thread_host_entry");
            }
        }
        if (!context->destroyed) {
            record->context = nullptr;
            resume_next_ready(rdram);
        }
    }
    hand_to_thread_reaper(context);
}

} // namespace

} // namespace oslayer

// The idle loop of a guest thread that has nothing left to do; translated code
// calls it for a jump-to-self loop.
extern "C" void pause_self(uint8_t* rdram) {
    for (;;) {
        oslayer::idle_wait_blocking(rdram);
    }
}
