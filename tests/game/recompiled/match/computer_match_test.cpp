// A whole match of two computer players on the real routines and the
// synthetic cartridge: the match screen starts from its first phase, loads
// its stage, plays the stage's own opening show, ramps the speeds, plays
// until one side tops out and hands the winner over to the results. Every
// table it reads comes from the cartridge, and nothing may warn.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cartridge_boot.h"
#include "match_fixture.h"
#include "oslayer/message_queues.h"

namespace zbc::test {
namespace {

using namespace match;

constexpr uint32_t match_screen = 2;
constexpr uint32_t results_phase = 5;

// The pad records the boot wires into the players.
constexpr uint32_t pads_pressed = 0x800CD4B0, pads_held = 0x800D2FB0;
constexpr uint32_t rand_state = 0x800CCB30;
constexpr uint32_t obj_sprite_count = 0x801D4470;
constexpr uint32_t cells_done = 0x801D7B95;

class ComputerMatch : public GameOsTest {
protected:
    int frames = 0;
    int opening_frames = 0;
    uint32_t handed_over_winner = 0;
    int handed_over_frame = -1;
    std::string warnings;
    // The game's own display lists that the frames called.
    std::set<uint32_t> called_lists;

    uint8_t u8(uint32_t a) { return recomp::guest_read_u8(rdram(), a); }
    uint32_t u32(uint32_t a) { return recomp::guest_read_u32(rdram(), a); }
    void set_u8(uint32_t a, uint8_t v) { recomp::guest_write_u8(rdram(), a, v); }
    void set_u16(uint32_t a, uint16_t v) { recomp::guest_write_u16(rdram(), a, v); }
    void set_u32(uint32_t a, uint32_t v) { recomp::guest_write_u32(rdram(), a, v); }

    // The state the boot and the menus leave for a match of two computers.
    ComputerMatch() {
        load_cartridge(rdram(), cartridge::build_cartridge());
        call(game_state_init);
        // The button configuration of both sides: up drops, A and B turn.
        for (uint32_t i = 0; i < 2; i++) {
            set_u16(0x801CCDA0 + 6 * i, 0x0800);
            set_u16(0x801CCDA2 + 6 * i, 0x8000);
            set_u16(0x801CCDA4 + 6 * i, 0x4000);
        }
        // Characters 2 and 1; both sides computers, each with its own level,
        // in stage 4; the game is on.
        set_u8(player_choices, 0x21);
        set_u8(match_stage, 4);
        set_u8(player_1 + 0x05, 0x80);
        set_u8(player_2 + 0x05, 0x81);
        set_u8(player_1 + 0x74, 1);
        set_u8(player_2 + 0x74, 2);
        set_u8(player_1 + 0x60, 6);
        set_u8(player_2 + 0x60, 7);
        set_u8(game_active, 1);
        set_u8(level_setting, 2);
        set_u32(reference_player, player_1);
        for (uint32_t i = 0; i < 2; i++) {
            set_u32(players()[i] + 0xB4, pads_pressed + 6 * i);
            set_u32(players()[i] + 0xB8, pads_held + 6 * i);
        }
        // Player 2 plays the well builder: it looks at player 1's choice.
        set_u8(player_1 + 0x75, 2);
        set_u32(rand_state, 20240611);
    }

    static const std::array<uint32_t, 2>& players() {
        static const std::array<uint32_t, 2> records = {player_1, player_2};
        return records;
    }

    // Runs frames of the match screen as the draw task runs them, until the
    // results take over or the frame limit.
    void play(int limit) {
        testing::internal::CaptureStderr();
        os.run_guest_program([&] {
            oslayer::osCreateMesgQueue(rdram(), 0x800E4800, 0x800E7758, 1);
            set_u8(screen_id, match_screen);
            set_u8(screen_phase, 0);
            for (; frames < limit && handed_over_frame < 0; frames++) {
                set_u32(dl_head, display_list);
                set_u32(obj_sprite_count, 0);
                set_u16(frame_count, (uint16_t)(frames + 1));
                call(0x8000705C); // screen_draw
                for (const DisplayCommand& c : read_display_list(rdram(), display_list, u32(dl_head))) {
                    if (c.w0 == 0x06000000 && c.w1 >= 0x80000400 && c.w1 < 0x80100400) {
                        called_lists.insert(c.w1);
                    }
                }
                if (u8(cells_done) != 0) {
                    opening_frames++;
                }
                if (u8(screen_phase) == results_phase) {
                    handed_over_frame = frames;
                    handed_over_winner = u32(result_player);
                }
            }
        });
        warnings = testing::internal::GetCapturedStderr();
    }

    // The visible rows of a player's field: '.' empty, '#' grey, a digit
    // the piece kind's value, '*' a row marked complete.
    std::string picture(uint32_t record) {
        uint32_t field = u32(record + 0xB0);
        std::string text;
        for (uint32_t r = 6; r < 24; r++) {
            for (uint32_t c = 4; c < 14; c++) {
                uint8_t v = u8(field + 18 * r + c);
                text += v == 0 ? '.' : v == 8 ? '#' : (v & 0x80) ? '*' : v < 8 ? (char)('0' + v) : '?';
            }
            text += '\n';
        }
        return text;
    }
};

TEST_F(ComputerMatch, TwoComputersPlayToTheResults) {
    play(20000);
    ASSERT_GE(handed_over_frame, 0) << "no result after " << frames << " frames";
    // Player 2 topped out: its state routine handed player 1 over to the
    // results tally, which takes over from the next frame on.
    EXPECT_EQ(handed_over_winner, player_1);
    EXPECT_EQ(u8(screen_id), match_screen);
    EXPECT_EQ(u8(screen_phase), results_phase);
    EXPECT_EQ(u8(screen_step), 0);
    EXPECT_EQ(u8(match_outcome), 1); // a computer lost
    EXPECT_EQ(u8(player_2 + 0x02), 3);
    EXPECT_EQ(handed_over_frame, 4432);
    // The top-out put the two wobbling badges up: the loser's own over its
    // field (side 1), the other over the winner's.
    std::vector<std::pair<uint8_t, uint32_t>> badges;
    for (uint32_t i = 0; i < 96; i++) {
        uint32_t record = 0x801D55A0 + 56 * i;
        if (u8(record) != 0 && u8(record + 1) == 5) {
            badges.push_back({u8(record + 5), u32(record + 0x18)});
        }
    }
    EXPECT_EQ(badges, (std::vector<std::pair<uint8_t, uint32_t>>{{1, 1}, {0, 0}}));
    // The opening: the stage's cells played until its show was over and
    // then flew back in.
    EXPECT_EQ(opening_frames, 104);
    EXPECT_EQ(u8(match_variant), 0);
    EXPECT_EQ(u8(cells_done), 0);
    // Every load found its table and its data: nothing was refused, read
    // past the cartridge or overran.
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
    // Every list of the game's data that a frame called is one: it ends
    // within a few commands, none of them empty; the attack queues' set-up list among them.
    EXPECT_TRUE(called_lists.count(0x80079830));
    for (uint32_t list : called_lists) {
        const std::vector<DisplayCommand> commands = read_display_list(rdram(), list, list + 8 * 16);
        // Commands up to the end, none of them an empty word.
        bool ends = false;
        for (size_t i = 0; i < commands.size() && !ends && commands[i].w0 != 0; i++) {
            ends = commands[i].w0 >> 24 == 0xB8;
        }
        EXPECT_TRUE(ends) << "the list at " << std::hex << list << " has no end";
    }
    // The clock ran while both sides played; the attacks reached player 1,
    // whose field holds the special pieces they brought ('?').
    EXPECT_EQ(u8(match_clock[2]) * 60 + u8(match_clock[1]), 71);
    EXPECT_EQ(picture(player_1), "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 "........77\n"
                                 "........37\n"
                                 "..?.....37\n"
                                 "..?...?335\n"
                                 "..?.???755\n"
                                 ".554122761\n");
    // The loser's cells all turned grey.
    EXPECT_EQ(picture(player_2), "..........\n"
                                 ".....#....\n"
                                 "....######\n"
                                 "#.#.######\n"
                                 "#.########\n"
                                 "#.##.##.##\n"
                                 "#.########\n"
                                 "##.#######\n"
                                 ".#.#######\n"
                                 "##.#######\n"
                                 ".#########\n"
                                 ".#########\n"
                                 "##.#######\n"
                                 "#########.\n"
                                 ".#########\n"
                                 ".#########\n"
                                 ".#########\n"
                                 "#########.\n");
}

} // namespace
} // namespace zbc::test
