// A short game of one player: a fixed piece sequence and a pad script, with
// the field checked after every lock.
#include <gtest/gtest.h>

#include "gameplay_fixture.h"

namespace zbc::test {
namespace {

using namespace layout;

class ScriptedGame : public GameplayTest {
protected:
    ScriptedGame() {
        mem.set_u8(player1 + speed_set, 1);
        GuestTable(rdram(), pieces_per_level).u8(12).u8(10);
        for (uint32_t level = 0; level < 18; level++) {
            mem.set_u8(fall_intervals + 18 + level, 30);
        }
        GuestTable(rdram(), thresholds + 11).u8(50);
        GuestTable(rdram(), clear_sounds).u8(61).u8(62).u8(63);
    }

    static uint16_t button(char c) {
        switch (c) {
        case 'L': return pad_left;
        case 'R': return pad_right;
        case 'A': return pad_a;
        case 'U': return pad_up;
        default: return 0;
        }
    }
};

TEST_F(ScriptedGame, FivePiecesOneClear) {
    // Kinds in order, and what the player does with each: one button per
    // frame from the piece's first frame ('.' nothing), then nothing.
    const std::vector<uint8_t> kinds = {2, 2, 1, 0, 0, 1, 1};
    const std::vector<std::string> script = {"LU", "RRRU", "RRRRU", "ALLLLU", "L"};
    const std::vector<std::string> after_each_lock = {
        "..........\n"
        "..........\n"
        "..........\n"
        "3333......\n",

        "..........\n"
        "..........\n"
        "..........\n"
        "33333333..\n",

        "..........\n"
        "..........\n"
        "........22\n"
        "**********\n",

        "..........\n"
        "..........\n"
        "..........\n"
        "1111....22\n",

        // Left to fall on its own, it locks on the floor by the timer.
        "....1.....\n"
        "....1.....\n"
        "....1.....\n"
        "11111...22\n",
    };

    // The first two kinds wait as the next pieces; every later one is fed to
    // the shared next kind through the forced-next byte as it is consumed.
    mem.set_u8(player1 + next_kind, kinds[0]);
    mem.set_u8(shared_next_kind, kinds[1]);
    size_t fed = 2;
    mem.set_u8(player1 + forced_next, (uint8_t)(kinds[fed] + 1));
    mem.set_u8(player1 + state, 4);

    std::vector<std::string> pictures;
    size_t piece_frame = 0;
    int frames = 0;
    for (; frames < 1000; frames++) {
        if (mem.u8(player1 + forced_next) == 0 && fed + 1 < kinds.size()) {
            fed++;
            mem.set_u8(player1 + forced_next, (uint8_t)(kinds[fed] + 1));
        }
        uint8_t now = mem.u8(player1 + state);
        if (now == 1) {
            const std::string& moves = script[pictures.size()];
            uint16_t b = piece_frame < moves.size() ? button(moves[piece_frame]) : 0;
            set_pads(pads1, b, b);
            call(player_control, {player1});
            piece_frame++;
            if (mem.u8(player1 + state) != 1) {
                pictures.push_back(picture(field1, 14));
                piece_frame = 0;
            }
        } else if (now == 2) {
            call(player_after_lock, {player1});
        } else if (now == 4) {
            // Stands in for the entry delay of the state machine.
            if (pictures.size() == script.size()) {
                break;
            }
            mem.set_u8(player1 + state, 1);
            call(piece_spawn, {player1});
        } else {
            FAIL() << "unexpected state " << (int)now;
        }
    }
    EXPECT_EQ(pictures, after_each_lock);
    EXPECT_GT(frames, 300);
    EXPECT_EQ(mem.s32(player1 + score), 100);
    EXPECT_EQ(mem.u16(player1 + piece_count), 5);
    EXPECT_EQ(mem.u16(player1 + rows_cleared), 1);
}

} // namespace
} // namespace zbc::test
