// The program as users run it, with a test game in place of the translated
// one: its main thread waits for retrace messages and says when the first
// arrives, then shows its two framebuffers in turn, one at every retrace.
#include <cstdio>

#include "test_program.h"

using namespace zbc::test_program;

RECOMP_FUNC void smoke_main_thread(uint8_t* rdram, recomp_context*) {
    listen_to_retraces(rdram);
    wait_for_retrace(rdram);
    std::printf("[smoke] VI tick\n");
    std::fflush(stdout);
    show_frames_forever(rdram);
}

int main(int argc, char** argv) { run(argc, argv, game_entry<smoke_main_thread>); }
