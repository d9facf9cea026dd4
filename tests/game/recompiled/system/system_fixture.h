// The system layer's routines on the real OS layer, with the guest addresses
// of the records they keep and helpers that drive them as the game does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fake_mod_context.h"
#include "game_fixture.h"
#include "guest_table.h"
#include "oslayer/message_queues.h"
#include "oslayer/threads.h"
#include "recomp/game.h"
#include "zbc/game/functions.h"

namespace zbc::test {

constexpr uint32_t scheduler_record = 0x800CCE30;
constexpr uint32_t root_task_vram = 0x80000C50;
constexpr uint32_t connected_mask = 0x801D2087;
constexpr uint32_t task_slot_record(uint32_t slot) { return 0x800E4818 + 84 * slot; }
constexpr uint32_t frame_desc_record(uint32_t index) { return 0x800CCB48 + 24 * index; }

// Guest addresses for task entries that tests install as fakes.
constexpr uint32_t test_entry(uint32_t n) { return 0x80190000 + 0x10 * n; }

class SystemTest : public GameOsTest {
protected:
    // Counts the game as started, so that the VI Thread keeps the game's
    // video state instead of showing dummy frames. Call before the program.
    void count_game_as_started() {
        install_fake_mod_context();
        recomp::GameRecord record;
        record.game_id = "zbc.test";
        record.display_name = "System layer test";
        record.entry_vram = (int32_t)0x80000400;
        record.entry_function = game_entry;
        recomp::register_game(record);
        recomp::start_game("zbc.test", "");
    }

    // For a guest program of the lowest priority that stands in for the idle
    // thread: delivers external messages (the SP and DP events of finished
    // tasks) and lets every thread they wake run, until the condition holds.
    void settle_until(const std::function<bool()>& condition) {
        while (!condition()) {
            oslayer::idle_wait_blocking(rdram());
        }
    }

    // The retrace event as the VI Thread sends it to the scheduler.
    void retrace() { oslayer::osSendMesg(rdram(), scheduler_record + 0x74, 666, 0); }

    uint16_t slot_state(uint32_t slot) { return recomp::guest_read_u16(rdram(), task_slot_record(slot)); }

    // Calls a translated routine on the calling guest thread's own context,
    // as the task entries of the game do.
    static void call_from_guest(recomp_func_t* routine, uint8_t* rdram, recomp_context* ctx, uint32_t a0 = 0,
                                uint32_t a1 = 0) {
        ctx->r4 = (gpr)(int32_t)a0;
        ctx->r5 = (gpr)(int32_t)a1;
        routine(rdram, ctx);
    }
};

} // namespace zbc::test
