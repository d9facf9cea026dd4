// The scripted figures of the story scenes on the synthetic cartridge: a
// step is loaded and played as a mode scene plays it (its dialog, its
// figures and their shades, the message window and the sprite list, frame
// by frame, all the game's own routines) until the last page is confirmed.
// The scripts come through the character's routine, its dispatcher and the
// dispatcher's table at the stage; the turns, the walks and what is queued
// are the cartridge's.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cartridge_screens.h"

namespace zbc::test {
namespace {

constexpr uint32_t msg_windows_reset = 0x80053390, msg_windows_run = 0x800533F0, drawlist_flush = 0x80051D6C;
constexpr uint32_t dialog_start = 0x800449C0, dialog_step = 0x80044B18;
constexpr uint32_t sprite_objects_clear = 0x80031BEC, scene_sprites_setup = 0x80040558,
                   scene_sprites_run = 0x8004114C;

constexpr uint32_t screen_id = 0x801D7B70, match_stage = 0x801D7B85, player_choices = 0x801D7B8B;
constexpr uint32_t player_1 = 0x801D25A0, scene_char = 0x801D6AC9, scene_step = 0x801D6ACB;
constexpr uint32_t pad_0_pressed = 0x800CCC38;
constexpr uint32_t scene_signal = 0x800DBC4E, scene_cue = 0x800DBC50;
constexpr uint32_t text_done = 0x800D2FAC, pager_on = 0x800D2FAE, last_page_seen = 0x8008B970;
constexpr uint32_t figure_counts = 0x80088F00, figure_rows = 0x800890E0, dialogs = 0x80089608;

constexpr uint32_t scene_objects = 0x801D8590, object_bytes = 52;
constexpr uint32_t o_step = 1, o_kind = 6, o_x = 0x14, o_y = 0x18;
uint32_t scene_object(uint32_t k) {
    return scene_objects + object_bytes * k;
}

// The frame's sprite list before it is drawn: the entries' addresses on the
// list's stack, the first pushed highest.
constexpr uint32_t list_stack_top = 0x800CA19C, list_count = 0x800CA1A0;
constexpr uint32_t sprite_banks = 0x8009E664, bank_count = 64;

struct Queued {
    int bank = -1, image = -1;
    int32_t x, y;
    uint32_t translucent, alpha;
};

// What a scene step is to show: the character, the screen and the stage it
// is played at, its step; for characters whose rows the cartridge leaves to
// pose figures, the scripted row and page count the test writes in; the
// turns as "k<kinds> <cue>" (the kinds whose script step moved on in the
// frame the cue rose) and where each walker ends.
struct ScriptedCase {
    const char* name;
    uint8_t character, screen, stage, step;
    std::vector<uint8_t> written_kinds;
    uint8_t written_pages;
    std::vector<std::string> turns;
    std::vector<std::pair<uint8_t, int32_t>> ends; // kind, x once the text is confirmed
    // The closing speeches raise the flag by which the flash scene flashes.
    bool last_page_seen = false;
    // Figures held in a fixed pose: the images of the posed entry and of
    // the entry after it, shown in the call the entry's hold runs out.
    std::vector<std::pair<uint8_t, std::vector<int>>> poses = {};
};

void PrintTo(const ScriptedCase& c, std::ostream* out) {
    *out << c.name;
}

// The bank the scene's figures of a kind show: the kind's bank list at bank
// choice 2 (4 for a posed figure) or, for still pictures, the bank of image
// selector 2 or 3.
int figure_bank(uint8_t kind, bool posed) {
    if (kind == 20) {
        return 46;
    }
    if (kind == 21) {
        return 47;
    }
    return (int)(8 * kind + (posed ? 4 : 2)) % 64;
}

class ScriptedSceneSteps : public CartridgeScreens, public testing::WithParamInterface<ScriptedCase> {
protected:
    std::vector<std::string> turns;
    std::vector<Queued> last_frame;
    int frames = 0;

    Queued decode(uint32_t entry) {
        Queued q{-1, -1, (int32_t)u32(entry + 8), (int32_t)u32(entry + 12), u32(entry + 32), u32(entry + 36)};
        const uint32_t descriptor = u32(entry);
        for (uint32_t b = 0; b < bank_count; b++) {
            const uint32_t images = u32(sprite_banks + 16 * b + 12);
            if (descriptor >= images && descriptor < images + 8 * 64 && (descriptor - images) % 8 == 0) {
                q.bank = (int)b;
                q.image = (int)((descriptor - images) / 8);
            }
        }
        return q;
    }

    std::vector<Queued> queued() {
        std::vector<Queued> list;
        for (uint32_t n = 0; n < u32(list_count); n++) {
            list.push_back(decode(u32(list_stack_top - 4 * (n + 1))));
        }
        return list;
    }

    // The scripted row and its pages where the cartridge has pose figures.
    void write_row(const ScriptedCase& c) {
        const uint32_t row = u32(figure_rows + 4 * c.character) + 6 * c.step;
        set_u8(row, 1);
        for (size_t i = 0; i < c.written_kinds.size(); i++) {
            set_u8(row + 1 + (uint32_t)i, c.written_kinds[i]);
        }
        set_u8(u32(figure_counts + 4 * c.character) + c.step, (uint8_t)c.written_kinds.size());
        const uint32_t dialog = u32(dialogs + 4 * c.character) + 8 * c.step;
        set_u16(dialog, 1);
        set_u16(dialog + 2, c.written_pages);
        set_u16(dialog + 4, 0);
    }

    // The step as its scene loads it, then its frames until the last page
    // is confirmed; A is pressed every 40th frame.
    void play(const ScriptedCase& c) {
        set_u8(player_1, 1);
        set_u8(player_choices, (uint8_t)(c.character << 4 | 1));
        set_u8(scene_char, c.character);
        set_u8(scene_step, c.step);
        set_u8(screen_id, c.screen);
        set_u8(match_stage, c.stage);
        if (!c.written_kinds.empty()) {
            write_row(c);
        }
        in_game([&] {
            call(msg_windows_reset);
            call(dialog_start);
            call(sprite_objects_clear);
            call(scene_sprites_setup, {c.character, c.step});
            for (frames = 1; frames <= 4000; frames++) {
                set_u32(0x800D2FE4, 0x80400000);
                set_u32(0x801D4470, 0);
                set_u16(0x801D7BC0, (uint16_t)frames);
                set_u16(pad_0_pressed, frames % 40 == 0 ? 0x8000 : 0);
                uint8_t steps_before[4];
                for (uint32_t i = 0; i < 4; i++) {
                    steps_before[i] = u8(scene_object(i) + o_step);
                }
                const int16_t cue_before = (int16_t)u16(scene_cue);
                call(dialog_step);
                call(scene_sprites_run, {c.character, c.step});
                if (u16(pager_on) != 0) {
                    call(msg_windows_run);
                }
                last_frame = queued();
                call(drawlist_flush);
                if ((int16_t)u16(scene_cue) != cue_before) {
                    std::string kinds;
                    for (uint32_t i = 0; i < 4; i++) {
                        if (u8(scene_object(i) + o_step) != steps_before[i]) {
                            kinds += std::to_string(u8(scene_object(i) + o_kind));
                        }
                    }
                    turns.push_back("k" + kinds + " " + std::to_string((int16_t)u16(scene_cue)));
                }
                if (u16(text_done) == 1) {
                    turns.push_back("done");
                    break;
                }
            }
        });
    }

    std::optional<Queued> queued_at(int32_t x, int32_t y, int bank, bool translucent) const {
        for (const Queued& q : last_frame) {
            if (q.x == x && q.y == y && q.bank == bank && (q.translucent != 0) == translucent) {
                return q;
            }
        }
        return std::nullopt;
    }
};

TEST_P(ScriptedSceneSteps, TheFiguresPlayTheirTurnsToTheConfirmedLastPage) {
    const ScriptedCase& c = GetParam();
    play(c);
    EXPECT_EQ(turns, c.turns);
    EXPECT_EQ(u8(last_page_seen), c.last_page_seen ? 1 : 0);
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;

    // In the last frame every figure and its shade were queued where the
    // figure stands: the figure with its kind's bank, the shade translucent
    // in the bank of image selector 2, its frame by the figure's kind.
    std::vector<uint8_t> kinds;
    for (uint32_t i = 0; i < 4 && u8(scene_object(i)) != 0; i++) {
        const uint32_t figure = scene_object(i);
        const uint8_t kind = u8(figure + o_kind);
        kinds.push_back(kind);
        const int32_t x = (int32_t)u32(figure + o_x), y = (int32_t)u32(figure + o_y);
        SCOPED_TRACE(testing::Message() << "figure " << i << " of kind " << (int)kind);
        const bool posed = u8(figure + 2) == 4;
        if (kind != 21 || u16(scene_signal) != 0) {
            const std::optional<Queued> figure_shown = queued_at(x, y, figure_bank(kind, posed), false);
            ASSERT_TRUE(figure_shown.has_value());
            for (const auto& [posed_kind, images] : c.poses) {
                if (posed_kind == kind) {
                    EXPECT_NE(std::find(images.begin(), images.end(), figure_shown->image), images.end())
                        << "image " << figure_shown->image;
                }
            }
        }
        if (kind == 20) {
            // The still picture's palette, in sprite slot 8.
            EXPECT_NE(u16(0x801CCEB0 + 2), 0);
        }
        if (kind == 21) {
            continue;
        }
        const uint32_t shade = scene_object(4 + i);
        EXPECT_EQ((int32_t)u32(shade + o_x), x);
        EXPECT_EQ((int32_t)u32(shade + o_y), y);
        const std::optional<Queued> shown = queued_at(x, y, 46, true);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->image, kind == 20 ? 11 : kind <= 2 ? 8 : kind <= 4 ? 9 : 10);
        EXPECT_EQ(shown->alpha, 128u);
    }
    EXPECT_FALSE(kinds.empty());
    for (const auto& [kind, x] : c.ends) {
        bool found = false;
        for (uint32_t i = 0; i < kinds.size(); i++) {
            if (kinds[i] == kind) {
                found = true;
                EXPECT_EQ((int32_t)u32(scene_object(i) + o_x), x) << "kind " << (int)kind;
            }
        }
        EXPECT_TRUE(found) << "kind " << (int)kind;
    }
    // Every sprite of the scene is an image of the cartridge's banks.
    for (const Queued& q : last_frame) {
        EXPECT_GE(q.bank, 0);
        EXPECT_LT(q.image, 64);
    }
}

using Turns = std::vector<std::string>;

// Character 1's scenes come through table a, character 3's through table d
// (the cartridge's rows); characters 0 and 2 show pose figures on the
// cartridge, so their cases write a scripted row to reach tables b and c
// (as does the one case of a step character 1 shows in a pose).
const ScriptedCase scripted_cases[] = {
    {"IntroFourWalkers", 1, 8, 1, 0, {}, 0,
     Turns{"k6 1", "k0 2", "k4 3", "k5 4", "k6 5", "k0 6", "k0 7", "done"},
     {{0, 250}, {6, -100}}},
    {"RuleOneShortWalk", 1, 1, 1, 4, {}, 0, Turns{"k0 1", "k1 2", "done"}, {{0, 180}, {1, 250}}},
    {"RuleTwoVariantNine", 1, 1, 2, 8, {}, 0, Turns{"k3 1", "k0 2", "k3 3", "k0 4", "k3 5", "k0 6", "done"}, {}},
    {"RuleTwoVariantTen", 1, 1, 2, 9, {}, 0, Turns{"k0 1", "k2 2", "k0 3", "k2 4", "k0 5", "k2 6", "done"}, {}},
    {"RuleThreeWalkInWithMusic", 1, 1, 3, 12, {}, 0, Turns{"k0 1", "k0 2", "k4 3", "done"}, {{0, 100}, {4, 230}}},
    {"RuleFourPosedFigure", 1, 1, 4, 16, {}, 0, Turns{"k5 1", "done"}, {{1, 280}}, false, {{1, {21, 22}}}},
    {"RuleFiveComesBack", 1, 1, 5, 20, {}, 0, Turns{"k5 1", "k6 2", "k0 3", "k6 4", "done"}, {{6, 270}}, true,
     {{1, {21, 22}}, {5, {9, 10}}}},
    {"RuleSixRisingPicture", 1, 1, 6, 24, {}, 0, Turns{"k6 1", "k0 2", "k6 3", "done"}, {{21, 190}}, false,
     {{1, {21, 22}}, {6, {15, 8}}}},
    {"LaterScreensVariantFour", 1, 12, 1, 3, {}, 0,
     Turns{"k0 1", "k1 2", "k0 3", "k6 4", "k1 5", "k6 6", "done"}, {{6, 140}, {4, 200}}},
    {"LaterScreensVariantSix", 1, 12, 1, 5, {}, 0, Turns{"k0 1", "done"}, {}},
    {"DemoStageVariantEight", 1, 1, 7, 7, {}, 0, Turns{"k3 1", "k0 2", "k3 3", "k0 4", "k3 5", "done"}, {}},
    {"TableDStageZeroVariantThree", 3, 1, 0, 2, {}, 0, Turns{"k1 1", "k3 2", "done"}, {}},
    {"TableDStageZeroVariantFour", 3, 1, 0, 3, {}, 0, Turns{"k3 1", "k3 2", "k2 3", "k3 4", "done"}, {{3, 90}, {2, 230}}},
    {"TableDRuleOneSevenTurns", 3, 1, 1, 4, {}, 0,
     Turns{"k3 1", "k2 2", "k3 3", "k3 4", "k2 5", "k2 6", "k3 7", "done"}, {}},
    {"TableDVariantSeven", 3, 1, 1, 6, {}, 0, Turns{"k0 1", "k3 2", "k0 3", "k0 4", "k3 5", "k0 6", "k0 7", "done"}, {}},
    {"TableDRuleTwoStillPicture", 3, 1, 2, 8, {}, 0, Turns{"k3 1", "k5 2", "k3 3", "k4 4", "done"}, {{5, 80}, {4, 170}, {20, 160}}},
    {"TableDStageFourVariantEleven", 3, 1, 4, 10, {}, 0, Turns{"k5 1", "k6 2", "k3 3", "k5 4", "k6 5", "done"}, {{3, 70}}},
    {"TableDRuleThreePair", 3, 1, 3, 12, {}, 0, Turns{"k3 1", "k1 2", "k3 3", "k1 4", "done"}, {}},
    {"TableDRuleSixClosing", 3, 1, 6, 24, {}, 0, Turns{"k6 1", "done"}, {}, true, {{5, {9, 10}}}},
    {"TableBStageOnePair", 0, 1, 1, 4, {1, 2}, 4, Turns{"k1 1", "k2 2", "k1 3", "k2 4", "done"}, {}},
    {"TableBStageFourWalkersAndMusic", 0, 1, 4, 10, {1, 0, 4, 5}, 7,
     Turns{"k1 1", "k5 2", "k4 3", "k0 4", "k4 5", "k5 6", "k4 7", "done"}, {{5, 130}}},
    {"TableBStageTwoVariantFour", 0, 1, 2, 3, {1, 2}, 2, Turns{"k2 1", "k1 2", "done"}, {}},
    {"TableBStageTwoVariantFive", 0, 1, 2, 4, {1, 0}, 6,
     Turns{"k1 1", "k0 2", "k1 3", "k0 4", "k1 5", "k0 6", "done"}, {}},
    {"TableBStageThreeWalkersFromTheRight", 0, 1, 3, 7, {1, 3, 0}, 7,
     Turns{"k1 1", "k3 2", "k1 3", "k3 4", "k1 5", "k3 6", "k1 7", "done"}, {{1, 250}, {0, 170}}},
    {"TableBStageFiveSignals", 0, 1, 5, 12, {1, 0, 5, 6}, 5, Turns{"k5 1", "k6 2", "k1 3", "k5 4", "k6 5", "done"},
     {{1, 290}, {0, 100}}},
    {"TableBStageSixClosing", 0, 1, 6, 4, {1, 0, 5, 6}, 1, Turns{"k6 1", "done"}, {}, true, {{5, {9, 10}}}},
    {"TableCStageTwoVariantFour", 2, 1, 2, 3, {2, 3}, 5, Turns{"k3 1", "k2 2", "k3 3", "k2 4", "k3 5", "done"}, {}},
    {"TableCStageThreeWalkOnFromTheLeft", 2, 1, 3, 4, {2, 0}, 4, Turns{"k2 1", "k0 2", "k2 3", "k0 4", "done"},
     {{2, 110}}},
    {"TableCStageFiveVariantTen", 2, 1, 5, 9, {2, 4, 5}, 2, Turns{"k5 1", "k2 2", "done"}, {}},
    {"TableCStageSixClosing", 2, 1, 6, 4, {2, 5, 6}, 2, Turns{"k5 1", "k6 2", "done"}, {}, true, {{5, {10}}}},
    {"TableAStageFourVariantFourteen", 1, 1, 4, 13, {0, 4}, 2, Turns{"k4 1", "k0 2", "done"}, {}},
    {"TableCStageOneWalkOn", 2, 1, 1, 4, {2, 3}, 3, Turns{"k2 1", "k3 2", "k2 3", "done"}, {{2, 230}}},
    {"TableCStageFourVariantNine", 2, 1, 4, 8, {2, 4, 5}, 5, Turns{"k2 1", "k5 2", "k4 3", "k2 4", "k4 5", "done"},
     {{5, 60}, {2, 220}}},
};

INSTANTIATE_TEST_SUITE_P(CartridgeScenes, ScriptedSceneSteps, testing::ValuesIn(scripted_cases),
                         [](const testing::TestParamInfo<ScriptedCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zbc::test
