// The demo match that the set-up's first level choice (and the attract
// cycle) starts, on the real routines and the synthetic cartridge: both
// sides are computers driven by the cartridge's scripts, which steer and
// drop pieces, prepare a field behind the curtain, show the controller
// diagram and an effect, wait for each other and end the match with the
// left side's win, after a message popup. Nothing may warn on the way.
#include <gtest/gtest.h>

#include <string>

#include "cartridge_screens.h"
#include "match_fixture.h"

namespace zbc::test {
namespace {

using namespace match;

constexpr uint32_t lesson_pads_pressed = 0x800CD4B0, lesson_pads_held = 0x800D2FB0;
constexpr uint32_t match_end_phase = 6;
constexpr uint32_t demo_op = 0x11E, demo_pc = 0x12C, demo_script = 0x123;
constexpr uint8_t hang_opcode = 21;

class DemoLesson : public CartridgeScreens, public testing::WithParamInterface<uint8_t> {
protected:
    int frames = 0;

    // A game is on, as when the set-up's first level choice starts the demo
    // machine's match; the demo number is the parameter.
    DemoLesson() {
        for (uint32_t i = 0; i < 2; i++) {
            const uint32_t player = i == 0 ? player_1 : player_2;
            set_u32(player + 0xB4, lesson_pads_pressed + 6 * i);
            set_u32(player + 0xB8, lesson_pads_held + 6 * i);
        }
        set_u8(game_active, 1);
        set_u8(demo_index, GetParam());
    }

    void play(int limit) {
        play_screens(
            limit, [&] { call(demo_match_setup); },
            [&](int frame) {
                frames = frame;
                return u8(screen_phase) != match_end_phase;
            });
    }
};

TEST_P(DemoLesson, TheScriptsPlayTheLessonToTheLeftSidesWin) {
    play(20000);
    ASSERT_EQ(u8(screen_phase), match_end_phase) << "no end after " << frames << " frames";
    EXPECT_EQ(u8(screen_id), 2);
    EXPECT_EQ(u8(match_stage), 7);
    EXPECT_EQ(u8(player_1 + demo_script), GetParam());
    // The left side won by its script; the right side had run through its
    // own and hangs, which is what the left side waited for.
    EXPECT_EQ(u32(result_player), player_1);
    EXPECT_EQ(u8(player_2 + demo_op), hang_opcode);
    EXPECT_EQ(u32(player_2 + demo_pc), 18u);
    // Every instruction of the left script ran in turn, from its popup and
    // its loop up to the win.
    EXPECT_EQ(u32(player_1 + demo_pc), 45u);
    // The lesson's prepared bottom rows came out from behind the curtain:
    // row 17 of the left field is full but for column 4 and the cells the
    // last pieces filled.
    const uint32_t field = u32(player_1 + 0xB0);
    int filled = 0;
    for (uint32_t c = 0; c < 10; c++) {
        filled += u8(field + 0x70 + 18 * 16 + c) == 11;
    }
    EXPECT_GE(filled, 8);
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

INSTANTIATE_TEST_SUITE_P(EveryDemo, DemoLesson, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<uint8_t>& info) {
                             return "Demo" + std::to_string(info.param);
                         });

} // namespace
} // namespace zbc::test
