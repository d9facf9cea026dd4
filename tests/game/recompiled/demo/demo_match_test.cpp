// A demo script played on the real gameplay core: the player's per-frame
// update calls the script machine as the computer's controller, and the
// script's lesson, reveal, tap and drop leave a field checked as a picture.
#include <gtest/gtest.h>

#include "demo_fixture.h"

namespace zbc::test {
namespace {

using namespace layout;
using namespace demo_layout;

constexpr uint32_t player_update = 0x80012DF0;
constexpr uint32_t state_table = 0x80081554;
constexpr uint32_t computer_table = 0x80081574, computer_table_index = 0x801D7B9A;
constexpr uint32_t soft_drop_patterns = 0x8007C0D4;

class DemoMatch : public DemoTest {
protected:
    DemoMatch() {
        GuestTable table(rdram(), state_table);
        for (uint32_t handler : {0x8001317Cu, player_control, player_after_lock, 0x80013B14u, 0x80013FB0u,
                                 0x80014034u, 0x8001403Cu, 0x800144C0u}) {
            table.u32(handler);
        }
        mem.set_u32(computer_table, demo_script_control);
        mem.set_u8(computer_table_index, 0);
        mem.fill(soft_drop_patterns, 32, 1);
        mem.fill(thresholds, 33, 50); // no pressure after a lock
        mem.set_u16(taps_left + 14, pad_left);
        mem.set_u8(player1 + flags, 0x80);
        mem.set_u8(player1 + in_play, 1);
        mem.set_u8(player1 + ctrl_state, 0);
        mem.set_u8(player1 + demo_script, 0);
        mem.set_u8(player1 + state, 5); // idle until the first lesson restarts it
        mem.set_u8(player2 + state, 5); // the other side stands idle
    }
};

TEST_F(DemoMatch, TheScriptPlaysALessonToItsFirstClear) {
    // The lesson (rows 16-17 full but for column 4, the upright bar in
    // play), the reveal, one tap left, and down held until the next piece.
    script(0, 0, {SETUP_01, REVEAL, TAP, 7, 1, 1, DROP_TO_SPAWN, IDLE});
    int frames = 0;
    for (; frames < 400 && !(op(player1) == IDLE && pc(player1) == 8); frames++) {
        call(player_update, {player1});
    }
    ASSERT_LT(frames, 400);
    EXPECT_EQ(picture(field1, 12),
              "..........\n"
              "..........\n"
              "..........\n"
              "..........\n"
              "....1.....\n"
              "....1.....\n");
    EXPECT_EQ(mem.u16(player1 + rows_cleared), 2);
    // The next piece came in play; the drop saw it a frame later, after
    // holding down once more, so the piece is one row below its spawn row.
    EXPECT_EQ(mem.u8(player1 + state), 1);
    EXPECT_EQ(mem.s32(player1 + row), 2);
}

} // namespace
} // namespace zbc::test
