// The story scenes before a match on the real routines and the synthetic
// cartridge: the set-up sends a player who has not seen the intro to screen
// 8, whose intro scene hands over to screen 1, where the scene of the match
// rule plays its steps and hands over to the match. The player reads each
// message and presses A; nothing may warn on the way.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "cartridge.h"
#include "cartridge_screens.h"
#include "match_fixture.h"

namespace zbc::test {
namespace {

using namespace match;

constexpr uint32_t pad_1_pressed = 0x800CCC38;
constexpr uint32_t scene_step = 0x801D6ACB, scene_music = 0x8008B8B0;
constexpr uint32_t dialog_index = 0x800D2FA8, dialog_window = 0x800D5030;
constexpr uint32_t intro_seen = 0x6D;
constexpr uint32_t slot_buffer_2 = 0x8014F040, cells_palette = 0x8014F360;

// One message on screen: the screen showing it, the scene's step and the
// message's text.
using Shown = std::tuple<int, int, std::string>;

// The steps the play reaches whose figures are scripted, and their pages.
int scripted_pages(uint8_t character, int step) {
    const struct {
        uint8_t character;
        int step, pages;
    } scripted[] = {{1, 0, 7}, {1, 4, 2}, {1, 8, 6}, {1, 9, 6}, {1, 12, 3}, {1, 16, 1}, {1, 20, 4}, {1, 24, 3},
                    {3, 4, 7}, {3, 8, 4}, {3, 12, 4}, {3, 20, 4}, {3, 24, 1}};
    for (const auto& s : scripted) {
        if (s.character == character && s.step == step) {
            return s.pages;
        }
    }
    return 0;
}

struct SceneRoute {
    uint8_t character;
    uint8_t rule;
    std::vector<int> intro_steps;
    std::vector<int> rule_steps;
    int music; // the rule scene's music number plus one
    // Whether the route's scenes leave a character's animation block in slot
    // buffer 2, whose palette the match's cells then take.
    bool block_in_slot_2;
};

void PrintTo(const SceneRoute& route, std::ostream* out) {
    *out << "character " << (int)route.character << ", rule " << (int)route.rule;
}

class StoryScenes : public CartridgeScreens, public testing::WithParamInterface<SceneRoute> {
protected:
    std::vector<Shown> shown;
    std::vector<int> screens;

    std::string guest_string(uint32_t at) {
        std::string text;
        for (char c; (c = (char)u8(at)) != 0 && text.size() < 80; at++) {
            text += c;
        }
        return text;
    }

    StoryScenes() { one_player_against_the_computer(GetParam().character, GetParam().rule); }

    // Runs the screens from the intro on, as the draw task runs them, until
    // the match takes over; A is pressed every 40th frame.
    void play(int limit) {
        std::tuple<int, int, int> last_message{-1, -1, -1};
        int on_screen = 8;
        play_screens(
            limit,
            [&] {
                select_screen(8);
                screens.push_back(8);
            },
            [&](int frame) {
                on_screen = u8(screen_id);
                set_u16(pad_1_pressed, frame % 40 == 39 ? 0x8000 : 0);
                return on_screen != match_screen;
            },
            [&](int) {
                // A new message: its text before the window types it away.
                const uint32_t window = u32(dialog_window);
                const std::tuple<int, int, int> message{on_screen, u8(scene_step), (int16_t)u16(dialog_index)};
                if (window != 0 && message != last_message && on_screen == u8(screen_id)) {
                    shown.emplace_back(on_screen, u8(scene_step), guest_string(u32(window + 0x14)));
                    last_message = message;
                }
                if (u8(screen_id) != screens.back()) {
                    screens.push_back(u8(screen_id));
                }
            });
    }

    static constexpr int match_screen = 2;

    // The messages of a step, as the cartridge words them: the pages its
    // scripted figures speak, or one or two lines of its own.
    static std::vector<Shown> messages(int screen, uint8_t character, const std::vector<int>& steps) {
        std::vector<Shown> lines;
        for (int s : steps) {
            if (int pages = scripted_pages(character, s); pages != 0) {
                for (int k = 1; k <= pages; k++) {
                    lines.emplace_back(screen, s,
                                       "SCRIPTED SCENE\nPAGE " + std::to_string(k) + " OF " + std::to_string(pages));
                }
                continue;
            }
            for (int k = 0; k < 1 + s % 2; k++) {
                lines.emplace_back(screen, s,
                                   "PLAYER " + std::to_string(character + 1) + " SCENE\nSTEP " + std::to_string(s) +
                                       ", LINE " + std::to_string(k + 1));
            }
        }
        return lines;
    }
};

TEST_P(StoryScenes, TheIntroAndTheRuleSceneLeadIntoTheMatch) {
    const SceneRoute& route = GetParam();
    play(6000);
    EXPECT_EQ(screens, (std::vector<int>{8, 1, match_screen}));
    // Every message of every step was shown in turn.
    std::vector<Shown> expected = messages(8, route.character, route.intro_steps);
    const std::vector<Shown> rule_lines = messages(1, route.character, route.rule_steps);
    expected.insert(expected.end(), rule_lines.begin(), rule_lines.end());
    EXPECT_EQ(shown, expected);
    // The intro marked the player as having seen it; the rule scene's music
    // plays on into the match.
    EXPECT_EQ(u8(player_1 + intro_seen), 1);
    EXPECT_EQ(u8(scene_music), route.music);
    EXPECT_EQ(u8(screen_phase), 0);
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
    // The match's cells take their 256 colours from slot buffer 2: where the
    // scenes left a character's animation block there (this test starts
    // after the line-up, which puts one there in play), the cartridge's
    // palette, whatever kind the block was.
    ASSERT_EQ(u32(slot_buffer_2) != 0, route.block_in_slot_2) << "slot buffer 2 starts with " << u32(slot_buffer_2);
    if (!route.block_in_slot_2) {
        return;
    }
    std::vector<uint16_t> cells, chosen;
    for (uint32_t i = 0; i < cartridge::cell_palette_colours; i++) {
        cells.push_back(u16(cells_palette + 2 * i));
        chosen.push_back(cartridge::cell_palette_colour(i));
    }
    EXPECT_EQ(cells, chosen);
}

// One row per rule scene, with characters that take each scene's own
// branches (the long scene's five steps for character 0, the pan and the
// black fades for character 1, the zoom layers for character 0), and every
// rule scene of characters 1 and 3, whose scripted figures play some steps
// (character 3's in rule 2 and character 1's in rule 3 change the music,
// which the next step's music replaces).
INSTANTIATE_TEST_SUITE_P(
    EveryRuleScene, StoryScenes,
    testing::Values(SceneRoute{2, 1, {0, 1}, {4}, 1 + 16 + 3, false},
                    SceneRoute{0, 2, {0, 1}, {8, 9, 10, 11, 12}, 1 + 16 + 3, false},
                    SceneRoute{1, 3, {0, 1}, {12, 13}, 1 + 16 + 0, true},
                    SceneRoute{1, 4, {0, 1}, {16, 17, 18}, 1 + 16 + 1, true},
                    SceneRoute{0, 5, {0, 1}, {20, 21, 22, 23}, 1 + 16 + 1, true},
                    SceneRoute{3, 6, {0}, {24}, 1 + 16 + 1, true},
                    SceneRoute{1, 1, {0, 1}, {4}, 1 + 16 + 2, true},
                    SceneRoute{1, 2, {0, 1}, {8, 9}, 1 + 16 + 3, true},
                    SceneRoute{1, 5, {0, 1}, {20, 21}, 1 + 16 + 2, true},
                    SceneRoute{1, 6, {0, 1}, {24}, 1 + 16 + 3, true},
                    SceneRoute{3, 1, {0}, {4}, 1 + 16 + 0, false},
                    SceneRoute{3, 2, {0}, {8, 9}, 1 + 16 + 1, true},
                    SceneRoute{3, 3, {0}, {12, 13, 14, 15}, 1 + 16 + 2, false},
                    SceneRoute{3, 5, {0}, {20, 21}, 1 + 16 + 0, false}),
    [](const testing::TestParamInfo<SceneRoute>& info) {
        return "Character" + std::to_string(info.param.character) + "Rule" + std::to_string(info.param.rule);
    });

} // namespace
} // namespace zbc::test
