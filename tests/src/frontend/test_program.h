// What the test programs share: a test game in place of the translated one,
// laid out above the game's memory, whose entry starts an idle thread that
// starts the game's main thread, and a main thread that ends by showing two
// framebuffers in turn, one at every retrace, as a game does. The synthetic
// ROM's hash comes from the environment, since each test makes its ROM.
#pragma once

#include <cstdlib>

#include "frontend/program_entry.h"
#include "oslayer/errors.h"
#include "oslayer/guest_records.h"
#include "oslayer/message_queues.h"
#include "oslayer/threads.h"
#include "oslayer/video_interface.h"
#include "recomp.h"
#include "recomp/configuration.h"
#include "recomp/sections.h"

namespace zbc::test_program {

inline constexpr uint32_t idle_entry_vram = 0x80600000;
inline constexpr uint32_t main_entry_vram = 0x80600040;
inline constexpr uint32_t idle_thread = 0x80610000;
inline constexpr uint32_t main_thread = 0x80610200;
inline constexpr uint32_t idle_stack_top = 0x80620000;
inline constexpr uint32_t main_stack_top = 0x80630000;
inline constexpr uint32_t vi_queue = 0x80640000;
inline constexpr uint32_t vi_queue_slots = 0x80640020;
inline constexpr uint32_t vi_message_out = 0x80640040;
inline constexpr uint32_t vi_mode = 0x80640100;
inline constexpr uint32_t framebuffers[2] = {0x80700000, 0x80725800};

// The queue that receives a message at every retrace.
inline void listen_to_retraces(uint8_t* rdram) {
    oslayer::osCreateMesgQueue(rdram, vi_queue, vi_queue_slots, 1);
    oslayer::osViSetEvent(vi_queue, 0x1, 1);
}

inline void wait_for_retrace(uint8_t* rdram) {
    oslayer::osRecvMesg(rdram, vi_queue, vi_message_out, oslayer::OS_MESG_BLOCK);
}

// Sets a video mode and swaps the framebuffers at every retrace until the
// program is asked to quit.
[[noreturn]] inline void show_frames_forever(uint8_t* rdram) {
    *oslayer::guest_record<oslayer::OSViMode>(rdram, vi_mode) = oslayer::dummy_vi_mode();
    oslayer::osViSetMode(rdram, vi_mode);
    for (uint32_t tick = 0;; tick++) {
        oslayer::osViSwapBuffer(framebuffers[tick & 1]);
        wait_for_retrace(rdram);
    }
}

inline void idle_thread_main(uint8_t* rdram, recomp_context*) {
    oslayer::osCreateThread(rdram, main_thread, 3, main_entry_vram, 0, main_stack_top, 10);
    oslayer::osStartThread(rdram, main_thread);
    pause_self(rdram);
}

// The game entry: registers the main thread's routine and starts the idle
// thread, which starts it.
template <recomp_func_t* MainThread> void game_entry(uint8_t* rdram, recomp_context*) {
    recomp::add_loaded_function((int32_t)idle_entry_vram, idle_thread_main);
    recomp::add_loaded_function((int32_t)main_entry_vram, MainThread);
    oslayer::osCreateThread(rdram, idle_thread, 1, idle_entry_vram, 0, idle_stack_top, 1);
    oslayer::osStartThread(rdram, idle_thread);
}

// Runs the program with the test game's entry; start stands in for
// recomp::start where a program does more around it.
[[noreturn]] inline void run(int argc, char** argv, recomp_func_t* entry,
                             bool (*start)(const recomp::Configuration&) = recomp::start) {
    const char* hash = std::getenv("ZBC_SMOKE_ROM_HASH");
    uint64_t expected_hash = hash != nullptr ? std::strtoull(hash, nullptr, 16) : 0;
    oslayer::end_program(zbc::run_program(argc, argv, {expected_hash, entry, start}));
}

} // namespace zbc::test_program
