// The program as users run it, with a test game in place of the translated
// one: its main thread waits for retrace messages and says when the first
// arrives, then shows its two framebuffers in turn, one at every retrace.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "recomp/save_storage.h"
#include "test_program.h"

using namespace zbc::test_program;

constexpr uint32_t save_source = 0x80650000;

// With ZBC_SMOKE_SAVE set, its text goes into the save at offset 0 after the
// first tick, as an SRAM transfer does.
RECOMP_FUNC void smoke_main_thread(uint8_t* rdram, recomp_context*) {
    listen_to_retraces(rdram);
    wait_for_retrace(rdram);
    if (const char* text = std::getenv("ZBC_SMOKE_SAVE")) {
        const uint32_t count = (uint32_t)std::strlen(text);
        recomp::guest_write_bytes(rdram, save_source, reinterpret_cast<const uint8_t*>(text), count);
        recomp::save_write_rdram(rdram, (gpr)(int64_t)(int32_t)save_source, 0, count);
    }
    std::printf("[smoke] VI tick\n");
    std::fflush(stdout);
    show_frames_forever(rdram);
}

int main(int argc, char** argv) { run(argc, argv, game_entry<smoke_main_thread>); }
