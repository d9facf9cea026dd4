// A whole match of two computer players on the real routines and the
// synthetic cartridge: the match screen starts from its first phase, loads
// its stage, plays the stage's own opening show, ramps the speeds, plays
// until one side tops out and hands the winner over to the results. Every
// table it reads comes from the cartridge, and nothing may warn.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cartridge_boot.h"
#include "display_list.h"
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
    // The frame whose display list is kept, its commands in the order the
    // renderer runs them, and player 1's field at that frame.
    int inspected_frame = -1;
    std::vector<DisplayCommand> inspected;
    std::string inspected_field;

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
                if (frames == inspected_frame) {
                    inspected = commands_as_run(display_list, u32(dl_head));
                    inspected_field = picture(player_1);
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

    // The commands of a list as the renderer runs them: a call (kept in the
    // list) runs the guest list it names up to that list's end before the
    // caller goes on; a
    // branch does not come back. A called list that does not end within
    // 256 commands fails the test (the renderer would run on into data).
    std::vector<DisplayCommand> commands_as_run(uint32_t begin, uint32_t end, int depth = 0) {
        std::vector<DisplayCommand> run;
        const bool called = end == 0;
        for (uint32_t at = begin; called ? at < begin + 8 * 256 : at < end; at += 8) {
            const DisplayCommand command = decode_display_command(u32(at), u32(at + 4));
            if (command.opcode == 0xB8) {
                return run;
            }
            if (command.opcode != 0x06) {
                run.push_back(command);
                continue;
            }
            if (depth >= 8) {
                ADD_FAILURE() << "display lists nested too deep at " << std::hex << at;
                return run;
            }
            run.push_back(command);
            const auto inner = commands_as_run((uint32_t)command["address"], 0, depth + 1);
            run.insert(run.end(), inner.begin(), inner.end());
            if (((command.w0 >> 16) & 0xFF) != 0) {
                return run;
            }
        }
        if (called) {
            ADD_FAILURE() << "the display list at " << std::hex << begin << " has no end";
        }
        return run;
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
    EXPECT_EQ(handed_over_frame, 4687);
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
    EXPECT_EQ(opening_frames, 260);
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
    EXPECT_EQ(u8(match_clock[2]) * 60 + u8(match_clock[1]), 73);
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
                                 ".155.2255.\n"
                                 ".145522155\n"
                                 ".1444771??\n"
                                 ".1144471??\n"
                                 ".51664714.\n"
                                 "51166571.4\n"
                                 "77777?.?11\n");
    // The loser's cells all turned grey.
    EXPECT_EQ(picture(player_2), ".##..#.#..\n"
                                 ".##..####.\n"
                                 ".##.#####.\n"
                                 ".########.\n"
                                 ".#####.##.\n"
                                 ".##.##.##.\n"
                                 "##..##.###\n"
                                 "###.##.##.\n"
                                 "###.##.###\n"
                                 "########.#\n"
                                 "########.#\n"
                                 "#########.\n"
                                 "#########.\n"
                                 "#########.\n"
                                 "#########.\n"
                                 "#.#######.\n"
                                 "#######.#.\n"
                                 "#########.\n");
}

// Whether the first cycle's colour takes the texel in: it is one of the
// combiner's inputs a, b, d (code 1) or c (codes 1, texel colour, and 8,
// texel alpha).
bool colour_reads_texel(const DisplayCommand& combine) {
    const uint32_t high = (uint32_t)combine["high"], low = (uint32_t)combine["low"];
    const uint32_t a = (high >> 20) & 0xF, c = (high >> 15) & 0x1F, b = (low >> 28) & 0xF, d = (low >> 15) & 7;
    return a == 1 || b == 1 || c == 1 || c == 8 || d == 1;
}

// Whether the first cycle's colour is the texel as it is: d is the texel and
// the product (a - b) c is zero (c a zero input, or a and b the same).
bool colour_is_texel(const DisplayCommand& combine) {
    const uint32_t high = (uint32_t)combine["high"], low = (uint32_t)combine["low"];
    const uint32_t a = (high >> 20) & 0xF, c = (high >> 15) & 0x1F, b = (low >> 28) & 0xF, d = (low >> 15) & 7;
    const bool a_zero = a >= 8, b_zero = b >= 8;
    return d == 1 && (c >= 16 || a == b || (a_zero && b_zero));
}

// In the middle of the match player 1's stack stands and a piece falls in
// each field. Each settled cell is a rectangle of the cell texture on player
// 1's side, and every rectangle of the cell or the piece texture in the two
// fields (the stacks, the pieces in play and their landing shadows) is drawn
// in a mode that shows the texture (not a fill, a combiner that takes the
// texel in) and starts at a texel whose colour is seen (not transparent).
// The stacks and pieces set no colour of their own after the set-up list
// they call, whatever was drawn before them: they show the texel as it is;
// only the shadow tints it with the primitive colour it sets.
TEST_F(ComputerMatch, TheStacksAndPiecesAreDrawnFromTheirTextures) {
    constexpr uint32_t cell_texture = 0x8007F568, piece_texture = 0x8007FA48;
    inspected_frame = 3000;
    play(inspected_frame + 1);
    ASSERT_FALSE(inspected.empty());
    const size_t cells = inspected_field.size() - (size_t)std::count(inspected_field.begin(), inspected_field.end(), '.') -
                         (size_t)std::count(inspected_field.begin(), inspected_field.end(), '\n');
    ASSERT_GT(cells, 0u) << inspected_field;
    uint32_t image = 0, loaded = 0, tlut = 0, cycle = 0;
    const DisplayCommand* combiner = nullptr;
    size_t player_1_cells = 0, piece_cells = 0;
    bool tinted = false;
    for (size_t i = 0; i + 1 < inspected.size(); i++) {
        const DisplayCommand& command = inspected[i];
        if (command.opcode == 0x06) {
            tinted = false;
        } else if (command.opcode == 0xFA) {
            tinted = true;
        } else if (command.opcode == 0xFD) {
            image = (uint32_t)command["address"];
        } else if (command.opcode == 0xF3) {
            loaded = image;
        } else if (command.opcode == 0xF0) {
            tlut = image;
        } else if (command.opcode == 0xFC) {
            combiner = &command;
        } else if (command.opcode == 0xBA && command["shift"] == 20) {
            cycle = ((uint32_t)command["value"] >> 20) & 3;
        }
        // The piece may stand above the visible rows (from y 56); the next
        // piece shown over the field (above y 72) is not a cell of it.
        const int64_t top = loaded == piece_texture ? 56 : 72;
        const bool in_a_field = command.opcode == 0xE4 && command["yl"] >= 4 * top && command["yh"] <= 4 * 216 &&
                                ((command["xl"] >= 4 * 34 && command["xh"] <= 4 * 114) ||
                                 (command["xl"] >= 4 * 206 && command["xh"] <= 4 * 286));
        if (!in_a_field || (loaded != cell_texture && loaded != piece_texture)) {
            continue;
        }
        (loaded == piece_texture ? piece_cells : player_1_cells) += loaded == piece_texture || command["xh"] <= 4 * 114;
        EXPECT_NE(cycle, 3u) << "a cell drawn in fill mode";
        ASSERT_NE(combiner, nullptr) << "a cell drawn with no combiner set";
        EXPECT_TRUE(tinted ? colour_reads_texel(*combiner) : colour_is_texel(*combiner))
            << std::hex << "a cell of the texture " << loaded << " drawn with the combiner " << combiner->w0 << " "
            << combiner->w1;
        // The texel in the middle of the cell's 8x8 picture, looked up in
        // the palette loaded with it.
        const uint32_t st = inspected[i + 1].w1;
        const uint32_t s = (uint32_t)(int16_t)(st >> 16) / 32 + 4, t = (uint32_t)(int16_t)(st & 0xFFFF) / 32 + 4;
        const uint32_t colour = recomp::guest_read_u16(rdram(), tlut + 2 * u8(loaded + 32 * t + s));
        EXPECT_TRUE((colour & 1) != 0 && colour != 1)
            << std::hex << "a cell of the texture " << loaded << " at texel " << std::dec << s << "," << t
            << " shows the colour " << std::hex << colour;
    }
    EXPECT_EQ(player_1_cells, cells) << inspected_field;
    EXPECT_GT(piece_cells, 0u);
}

} // namespace
} // namespace zbc::test
