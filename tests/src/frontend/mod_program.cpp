// The program as users run it, with a test game in place of the translated
// one that calls two of the game's own routines, srand (0x8006CEE4) and rand
// (0x8006CEB0), by their guest addresses once the mods are active, and says
// what the game's memory then holds: the random state, rand's result and the
// words a mod may leave at 0x80640080. Then it shows frames like the smoke
// build until it is asked to quit. The synthetic ROM's hash comes from the
// environment, since the test makes the ROM.
#include <cstdio>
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
constexpr uint32_t mod_report = 0x80640080;
constexpr uint32_t rand_result = 0x806400C0;
constexpr uint32_t vi_mode = 0x80640100;
constexpr uint32_t framebuffers[2] = {0x80700000, 0x80725800};

constexpr uint32_t game_srand_vram = 0x8006CEE4;
constexpr uint32_t game_rand_vram = 0x8006CEB0;
constexpr uint32_t rand_state = 0x800CCB30;
constexpr uint32_t seed = 0x00C0FFEE;

} // namespace

RECOMP_FUNC void mod_program_main_thread(uint8_t* rdram, recomp_context* ctx) {
    // The game's routines run on this thread's own stack, as its calls would.
    recomp_context call = *ctx;
    call.r4 = (gpr)(int32_t)seed;
    LOOKUP_FUNC(game_srand_vram)(rdram, &call);
    call = *ctx;
    LOOKUP_FUNC(game_rand_vram)(rdram, &call);
    recomp::guest_write_u32(rdram, rand_result, (uint32_t)call.r2);

    std::printf("[mod program] state %08X rand %08X\n", recomp::guest_read_u32(rdram, rand_state),
                recomp::guest_read_u32(rdram, rand_result));
    std::printf("[mod program] report %08X %08X %08X %08X\n", recomp::guest_read_u32(rdram, mod_report),
                recomp::guest_read_u32(rdram, mod_report + 4), recomp::guest_read_u32(rdram, mod_report + 8),
                recomp::guest_read_u32(rdram, mod_report + 12));
    std::printf("[mod program] placed %08X\n", recomp::guest_read_u32(rdram, mod_report + 16));
    std::printf("[mod program] done\n");
    std::fflush(stdout);

    oslayer::osCreateMesgQueue(rdram, vi_queue, vi_queue_slots, 1);
    oslayer::osViSetEvent(vi_queue, 0x1, 1);
    *oslayer::guest_record<oslayer::OSViMode>(rdram, vi_mode) = oslayer::dummy_vi_mode();
    oslayer::osViSetMode(rdram, vi_mode);
    for (uint32_t tick = 0;; tick++) {
        oslayer::osViSwapBuffer(framebuffers[tick & 1]);
        oslayer::osRecvMesg(rdram, vi_queue, vi_message_out, oslayer::OS_MESG_BLOCK);
    }
}

RECOMP_FUNC void mod_program_idle_thread(uint8_t* rdram, recomp_context*) {
    oslayer::osCreateThread(rdram, main_thread, 3, main_entry_vram, 0, main_stack_top, 10);
    oslayer::osStartThread(rdram, main_thread);
    pause_self(rdram);
}

RECOMP_FUNC void mod_program_entry(uint8_t* rdram, recomp_context*) {
    recomp::add_loaded_function((int32_t)idle_entry_vram, mod_program_idle_thread);
    recomp::add_loaded_function((int32_t)main_entry_vram, mod_program_main_thread);
    oslayer::osCreateThread(rdram, idle_thread, 1, idle_entry_vram, 0, idle_stack_top, 1);
    oslayer::osStartThread(rdram, idle_thread);
}

int main(int argc, char** argv) {
    const char* hash = std::getenv("ZBC_SMOKE_ROM_HASH");
    uint64_t expected_hash = hash != nullptr ? std::strtoull(hash, nullptr, 16) : 0;
    oslayer::end_program(zbc::run_program(argc, argv, {expected_hash, mod_program_entry, recomp::start}));
}
