// The program as users run it, with a test game in place of the translated
// one that calls two of the game's own routines, srand (0x8006CEE4) and rand
// (0x8006CEB0), by their guest addresses once the mods are active, and says
// what the game's memory then holds: the random state, rand's result and the
// words a mod may leave at 0x80640080. Then it shows frames like the smoke
// build until it is asked to quit. The synthetic ROM's hash comes from the
// environment, since the test makes the ROM.
#include <cstdio>

#include "test_program.h"

using namespace zbc::test_program;

namespace {

constexpr uint32_t mod_report = 0x80640080;
constexpr uint32_t rand_result = 0x806400C0;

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

    listen_to_retraces(rdram);
    show_frames_forever(rdram);
}

int main(int argc, char** argv) { run(argc, argv, game_entry<mod_program_main_thread>); }
