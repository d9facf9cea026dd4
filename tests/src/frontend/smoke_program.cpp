// The program as users run it, with a test game in place of the translated
// one: its entry runs a guest thread that waits for retrace messages and says
// when the first arrives, then sets a video mode and shows its two
// framebuffers in turn, one at every retrace, as a game does. The synthetic ROM's hash comes from the environment,
// since the test makes the ROM.
#include <cstdio>
#include <cstdlib>

#include "frontend/program_entry.h"
#include "oslayer/errors.h"
#include "oslayer/guest_records.h"
#include "oslayer/message_queues.h"
#include "oslayer/threads.h"
#include "oslayer/video_interface.h"
#include "recomp/configuration.h"
#include "recomp/sections.h"

namespace {

constexpr uint32_t idle_entry_vram = 0x80600000;
constexpr uint32_t main_entry_vram = 0x80600040;
constexpr uint32_t idle_thread = 0x80610000;
constexpr uint32_t main_thread = 0x80610200;
constexpr uint32_t idle_stack_top = 0x80620000;
constexpr uint32_t main_stack_top = 0x80630000;
constexpr uint32_t vi_queue = 0x80640000;
constexpr uint32_t vi_queue_slots = 0x80640020;
constexpr uint32_t vi_message_out = 0x80640040;
constexpr uint32_t vi_mode = 0x80640100;
constexpr uint32_t framebuffers[2] = {0x80700000, 0x80725800};

} // namespace

RECOMP_FUNC void smoke_main_thread(uint8_t* rdram, recomp_context*) {
    oslayer::osCreateMesgQueue(rdram, vi_queue, vi_queue_slots, 1);
    oslayer::osViSetEvent(vi_queue, 0x1, 1);
    oslayer::osRecvMesg(rdram, vi_queue, vi_message_out, oslayer::OS_MESG_BLOCK);
    std::printf("[smoke] VI tick\n");
    std::fflush(stdout);
    *oslayer::guest_record<oslayer::OSViMode>(rdram, vi_mode) = oslayer::dummy_vi_mode();
    oslayer::osViSetMode(rdram, vi_mode);
    for (uint32_t tick = 0;; tick++) {
        oslayer::osViSwapBuffer(framebuffers[tick & 1]);
        oslayer::osRecvMesg(rdram, vi_queue, vi_message_out, oslayer::OS_MESG_BLOCK);
    }
}

RECOMP_FUNC void smoke_idle_thread(uint8_t* rdram, recomp_context*) {
    oslayer::osCreateThread(rdram, main_thread, 3, main_entry_vram, 0, main_stack_top, 10);
    oslayer::osStartThread(rdram, main_thread);
    pause_self(rdram);
}

RECOMP_FUNC void smoke_entry(uint8_t* rdram, recomp_context*) {
    recomp::add_loaded_function((int32_t)idle_entry_vram, smoke_idle_thread);
    recomp::add_loaded_function((int32_t)main_entry_vram, smoke_main_thread);
    oslayer::osCreateThread(rdram, idle_thread, 1, idle_entry_vram, 0, idle_stack_top, 1);
    oslayer::osStartThread(rdram, idle_thread);
}

int main(int argc, char** argv) {
    const char* hash = std::getenv("ZBC_SMOKE_ROM_HASH");
    uint64_t expected_hash = hash != nullptr ? std::strtoull(hash, nullptr, 16) : 0;
    oslayer::end_program(zbc::run_program(argc, argv, {expected_hash, smoke_entry, recomp::start}));
}
