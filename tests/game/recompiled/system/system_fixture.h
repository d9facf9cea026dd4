// The system layer's routines on the real OS layer, with the guest addresses
// of the records they keep and helpers that drive them as the game does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "guest_table.h"
#include "zbc/game/functions.h"

namespace zbc::test {

constexpr uint32_t scheduler_record = 0x800CCE30;
constexpr uint32_t task_slot_record(uint32_t slot) { return 0x800E4818 + 84 * slot; }
constexpr uint32_t frame_desc_record(uint32_t index) { return 0x800CCB48 + 24 * index; }

// Guest addresses for task entries that tests install as fakes.
constexpr uint32_t test_entry(uint32_t n) { return 0x80190000 + 0x10 * n; }

class SystemTest : public GameOsTest {
protected:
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
