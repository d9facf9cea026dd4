// Guest threads: every guest thread runs on a host thread of its own, but
// exactly one of them runs guest code at a time. A switch happens only inside
// an OS call of the running thread; the others wait on their semaphores.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "oslayer/guest_records.h"

namespace oslayer {

// Raised on the host thread of a destroyed guest thread to unwind its
// translated code; caught only where the thread's entry was called.
class thread_terminated : public std::exception {};

// The id of the run queue among thread lists; every other list is named by the
// guest address of its head word.
constexpr GuestAddress run_queue = 0xFFFFFFFFu;

// Console calls. A thread argument of 0 means the calling guest thread.
void osCreateThread(uint8_t* rdram, GuestAddress thread, int32_t id, GuestAddress entry, uint32_t argument,
                    GuestAddress stack_pointer, int32_t priority);
void osStartThread(uint8_t* rdram, GuestAddress thread);
void osStopThread(uint8_t* rdram, GuestAddress thread);
void osDestroyThread(uint8_t* rdram, GuestAddress thread);
void osSetThreadPri(uint8_t* rdram, GuestAddress thread, int32_t priority);
int32_t osGetThreadPri(uint8_t* rdram, GuestAddress thread);
int32_t osGetThreadId(uint8_t* rdram, GuestAddress thread);

// Priority-ordered thread lists in guest memory (the run queue's head is a
// host variable). Only the running guest thread touches them.
void thread_list_insert(uint8_t* rdram, GuestAddress list, GuestAddress thread);
GuestAddress thread_list_take_first(uint8_t* rdram, GuestAddress list);
bool thread_list_unlink(uint8_t* rdram, GuestAddress list, GuestAddress thread);
bool thread_list_is_empty(uint8_t* rdram, GuestAddress list);
GuestAddress thread_list_first(uint8_t* rdram, GuestAddress list);

// Switching, always between guest threads; the caller is the running one.
void make_ready(uint8_t* rdram, GuestAddress thread);
void preempt_if_needed(uint8_t* rdram);
void switch_to_thread(uint8_t* rdram, GuestAddress thread);
void park_current_thread(uint8_t* rdram);
void resume_next_ready(uint8_t* rdram);
void block_current_thread(uint8_t* rdram);
void yield_to_thread(uint8_t* rdram, GuestAddress thread);
void idle_wait_blocking(uint8_t* rdram);
void idle_wait_1ms(uint8_t* rdram);

// The guest thread this host thread runs (0 on every other host thread), and
// whether this host thread may touch guest OS records directly.
GuestAddress current_guest_thread();
bool runs_guest_code();
// Marks the Game Start Thread: it runs guest code without being a guest thread.
void mark_start_thread();
bool is_start_thread();
// Ends the program with a fatal error naming the call when the calling host
// thread runs no guest thread (the Game Start Thread, an event thread).
void require_guest_thread(const char* call);

// Names the calling host thread; the platform keeps the first 15 characters.
void set_native_thread_name(const std::string& name);
// The priority request the layer's host threads make; no effect on Linux.
void set_thread_priority_hint(int level);

// The thread that joins and frees the host side of finished guest threads.
void start_thread_reaper();
void join_thread_cleaner();

} // namespace oslayer
