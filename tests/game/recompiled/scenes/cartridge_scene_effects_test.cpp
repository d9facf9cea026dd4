// The story scenes' effect figures, the final scene's spiral sprites and the
// picture strip on the synthetic cartridge, through the game's own routines:
// each effect step queues its parts round their type's place with the
// type's animation, character 0's effects wait for the scripts' cue, the
// scenes before a match show them, the spirals turn in along their paths
// and the strip draws its picture's four pieces. Nothing may warn.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cartridge_screens.h"

namespace zbc::test {
namespace {

constexpr uint32_t scene_sprites_setup = 0x80040558, scene_sprites_run = 0x8004114C;
constexpr uint32_t spiral_sprites_init = 0x80040438, spiral_sprites_run = 0x800404F4;
constexpr uint32_t sprite_objects_clear = 0x80031BEC, drawlist_init = 0x80051C30;
constexpr uint32_t mode_scene_final = 0x8004881C, strip_image_draw = 0x8002C150;

constexpr uint32_t scene_char = 0x801D6AC9, scene_step = 0x801D6ACB, scene_bg_frame_x = 0x801D6AA4;
constexpr uint32_t effect_cue = 0x800DBC4E, effect_bg_shift = 0x800C49E2;
constexpr uint32_t screen_id = 0x801D7B70, screen_phase = 0x801D7B71, match_rule = 0x801D7B85;
constexpr uint32_t char_select = 0x801D7B8B, player_1 = 0x801D25A0;
constexpr uint32_t pad_1_pressed = 0x800CCC38;
constexpr uint32_t dl_head = 0x800D2FE4, display_list = 0x80400000;

constexpr uint32_t object(uint32_t k) { return 0x801D8590 + 52 * k; }
constexpr uint32_t o_active = 0, o_state = 1, o_timer = 4, o_anim = 5, o_x = 0x14, o_y = 0x18;
constexpr uint32_t first_part = 8;

// The draw list of the frame: its count and the copy in slot n.
constexpr uint32_t drawlist_count = 0x800CA1A0, drawlist_entries = 0x800C9770;
constexpr uint32_t frame_index = 0x800CCB40;

// Image selector 3's bank, which every effect part and spiral sprite shows.
constexpr uint32_t effects_bank_selector = 0x800870F0 + 3, sprite_banks = 0x8009E664;

// What the cartridge plants (its README lists these): the types' places,
// the nine part offsets and the animations' images and holds.
constexpr std::pair<int32_t, int32_t> type_places[11] = {{160, 48},  {64, 56},   {256, 56}, {96, 120},
                                                         {160, 112}, {224, 112}, {64, 120}, {48, 64},
                                                         {128, 72},  {192, 72},  {272, 120}};
constexpr std::pair<int32_t, int32_t> part_offsets[9] = {{48, 0},    {34, 34}, {0, 48},   {-34, 34}, {-48, 0},
                                                         {-34, -34}, {0, -48}, {34, -34}, {0, 0}};
int animation_image(int type, int k) { return 5 * type + k; }
int animation_frames(int type) { return 4 + type % 4; }

class CartridgeSceneEffects : public CartridgeScreens {
protected:
    int32_t s32(uint32_t at) { return (int32_t)u32(at); }

    uint32_t image_desc(int image) {
        const uint32_t bank = u8(effects_bank_selector);
        return u32(sprite_banks + 16 * bank + 12) + 8 * (uint32_t)image;
    }
    uint32_t queued(uint32_t n) { return drawlist_entries + 1240 * u32(frame_index) + 40 * n; }

    // The step of a character as a scene loads it.
    void load_step(uint8_t c, uint8_t s) {
        set_u8(scene_char, c);
        set_u8(scene_step, s);
        call(sprite_objects_clear);
        call(scene_sprites_setup, {c, s});
    }
    // One frame of the step's figures in a fresh draw list.
    void run_step(uint8_t c, uint8_t s) {
        call(drawlist_init);
        call(scene_sprites_run, {c, s});
    }
};

// Figure 2 of character 0 (image selector 2) stands here.
constexpr std::pair<int32_t, int32_t> figure_2_place = {248, 84};
// Type 7 moves with the background, here placed as character 2's intro
// places it for its second step.
constexpr uint16_t background_x = 0x1C0;
constexpr int32_t background_shift = 112;

struct EffectStep {
    uint8_t character, step;
    uint16_t cue; // the scripts' cue halfword, as the step needs it to show
    int type, parts, divisor;
    bool round_figure_2 = false;

    std::pair<int32_t, int32_t> centre() const {
        if (round_figure_2) {
            return figure_2_place;
        }
        const auto [x, y] = type_places[type];
        return {x + (type == 7 ? background_shift : 0), y};
    }
};

void PrintTo(const EffectStep& e, std::ostream* out) {
    *out << "character " << (int)e.character << ", step " << (int)e.step;
}

class EffectSteps : public CartridgeSceneEffects, public testing::WithParamInterface<EffectStep> {};

// Every frame the parts are the first entries queued, in order: part j at
// the centre plus the offset of its place (j, one further for each loop of
// the animation), divided by the type's divisor, showing the animation's
// image of the frame.
TEST_P(EffectSteps, QueueEachPartAtItsPlaceWithItsAnimationsImages) {
    const EffectStep& e = GetParam();
    int checked = 0;
    in_game([&] {
        // The background as character 2's intro leaves it for its second step.
        set_u16(scene_bg_frame_x, background_x);
        set_u16(effect_cue, e.cue);
        load_step(e.character, e.step);
        for (int frame = 0; frame < 200; frame++) {
            run_step(e.character, e.step);
            // Effects of type 0 and 3 of character 0 follow figure 2, which
            // is placed after them: from the second frame on.
            if (frame == 0) {
                continue;
            }
            ASSERT_GE(u32(drawlist_count), (uint32_t)e.parts) << "frame " << frame;
            const int length = animation_frames(e.type);
            const int loops = frame / (3 * length);
            for (int j = 0; j < e.parts; j++) {
                SCOPED_TRACE("frame " + std::to_string(frame) + ", part " + std::to_string(j));
                const auto [ox, oy] = part_offsets[(j + loops) % 9];
                EXPECT_EQ(s32(queued((uint32_t)j) + 0x08), e.centre().first + ox / e.divisor);
                EXPECT_EQ(s32(queued((uint32_t)j) + 0x0C), e.centre().second + oy / e.divisor);
                EXPECT_EQ(u32(queued((uint32_t)j)), image_desc(animation_image(e.type, frame / length % 3)));
                checked++;
            }
        }
        // No more parts than the type has.
        EXPECT_EQ(u8(object(first_part + (uint32_t)e.parts) + o_active), e.parts < 7 ? 0 : 1);
    });
    EXPECT_EQ(checked, 199 * e.parts);
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

// Every step with an effect that the cartridge plants.
INSTANTIATE_TEST_SUITE_P(
    EveryPlantedEffect, EffectSteps,
    testing::Values(EffectStep{0, 0, 0, 0, 2, 1, true}, EffectStep{0, 1, 0, 1, 3, 2}, EffectStep{0, 3, 3, 2, 4, 2},
                    EffectStep{0, 4, 0, 3, 5, 1, true}, EffectStep{0, 5, 3, 4, 6, 3}, EffectStep{0, 8, 0, 5, 7, 3},
                    EffectStep{0, 18, 1, 10, 6, 3}, EffectStep{2, 0, 0, 6, 2, 3}, EffectStep{2, 1, 0, 7, 3, 3},
                    EffectStep{2, 4, 0, 8, 4, 3}, EffectStep{2, 8, 0, 9, 5, 1}, EffectStep{2, 12, 0, 0, 2, 1},
                    EffectStep{2, 16, 0, 3, 5, 1}),
    [](const testing::TestParamInfo<EffectStep>& info) {
        return "Character" + std::to_string(info.param.character) + "Step" + std::to_string(info.param.step);
    });

struct CueCase {
    uint8_t step;
    uint16_t cue;
    bool shown;
};

// Character 0's effects of steps 3 and 5 show only while the character
// scripts' cue is 3, that of step 18 only while it is not 0.
TEST_F(CartridgeSceneEffects, CharacterZerosEffectsWaitForTheScriptsCue) {
    const CueCase cases[] = {{3, 0, false}, {3, 1, false},  {3, 3, true},  {5, 2, false}, {5, 3, true},
                             {5, 4, false}, {18, 0, false}, {18, 1, true}, {18, 3, true}};
    in_game([&] {
        for (const CueCase& k : cases) {
            SCOPED_TRACE("step " + std::to_string(k.step) + ", cue " + std::to_string(k.cue));
            set_u16(effect_cue, k.cue);
            load_step(0, k.step);
            for (int frame = 0; frame < 3; frame++) {
                run_step(0, k.step);
            }
            // A part that showed has left its first state and is the first
            // entry queued.
            EXPECT_EQ(u8(object(first_part) + o_state), k.shown ? 1 : 0);
            EXPECT_EQ(u8(object(first_part) + o_active), 1);
            const uint32_t first = u32(queued(0));
            EXPECT_EQ(first >= image_desc(0) && first < image_desc(64), k.shown);
        }
    });
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

using SeenEffects = std::map<std::pair<int, int>, std::set<int>>;

struct SceneRoute {
    uint8_t character;
    SeenEffects types; // by screen and step
};

void PrintTo(const SceneRoute& route, std::ostream* out) { *out << "character " << (int)route.character; }

class ScenesBeforeAMatch : public CartridgeSceneEffects, public testing::WithParamInterface<SceneRoute> {
protected:
    ScenesBeforeAMatch() { one_player_against_the_computer(GetParam().character, 1); }
};

// The intro (screen 8) and the rule-1 scene (screen 1) that run before a
// match show the effects of their steps, read with A every 40th frame.
TEST_P(ScenesBeforeAMatch, ShowTheEffectsOfTheirSteps) {
    SeenEffects seen;
    std::set<int32_t> shifts;
    int on_screen = 8;
    play_screens(
        6000, [&] { select_screen(8); },
        [&](int frame) {
            on_screen = u8(screen_id);
            set_u16(pad_1_pressed, frame % 40 == 39 ? 0x8000 : 0);
            return on_screen != 2;
        },
        [&](int) {
            if (u8(screen_id) != on_screen) {
                return;
            }
            // Parts that showed this frame have left their first state.
            for (uint32_t k = first_part; k < 15; k++) {
                if (u8(object(k) + o_active) != 0 && u8(object(k) + o_state) != 0) {
                    seen[{on_screen, u8(scene_step)}].insert(u8(object(k) + o_anim));
                }
            }
            if (u8(object(first_part) + o_anim) == 7 && u8(object(first_part) + o_state) != 0) {
                shifts.insert((int16_t)u16(effect_bg_shift));
            }
        });
    EXPECT_EQ(u8(screen_id), 2);
    EXPECT_EQ(seen, GetParam().types);
    if (GetParam().character == 2) {
        // Type 7 moved with the intro's second picture, placed 112 pixels on.
        EXPECT_EQ(shifts, (std::set<int32_t>{112}));
    }
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

INSTANTIATE_TEST_SUITE_P(CharactersZeroAndTwo, ScenesBeforeAMatch,
                         testing::Values(SceneRoute{0, {{{8, 0}, {0}}, {{8, 1}, {1}}, {{1, 4}, {3}}}},
                                         SceneRoute{2, {{{8, 0}, {6}}, {{8, 1}, {7}}, {{1, 4}, {8}}}}),
                         [](const testing::TestParamInfo<SceneRoute>& info) {
                             return "Character" + std::to_string(info.param.character);
                         });

// Spiral sprite of path p, countdown T: (8 + p) T / 20 pixels from (160, 60)
// at 45 p + 4 T degrees.
std::pair<double, double> spiral_place(int p, int countdown) {
    const double pi = 3.14159265358979323846;
    const double radius = (8.0 + p) * countdown / 20.0, angle = (45.0 * p + 4.0 * countdown) * pi / 180.0;
    return {160.0 + radius * std::cos(angle), 60.0 + radius * std::sin(angle)};
}

// The eight spiral sprites turn in along their paths, and those above y 141
// are queued with the images of animation 0.
TEST_F(CartridgeSceneEffects, TheSpiralSpritesFollowTheirPlantedPaths) {
    int compared = 0, queued_sprites = 0;
    in_game([&] {
        call(sprite_objects_clear);
        call(spiral_sprites_init);
        // Until the countdown reaches 120, when the first six spawn others
        // over objects 8..13.
        for (int frame = 0; frame < 119; frame++) {
            call(drawlist_init);
            call(spiral_sprites_run);
            const int countdown = 239 - frame;
            uint32_t n = 0;
            for (int p = 0; p < 8; p++) {
                SCOPED_TRACE("frame " + std::to_string(frame) + ", path " + std::to_string(p));
                const uint32_t sprite = object(1 + (uint32_t)p);
                const auto [x, y] = spiral_place(p, countdown);
                // Truncated from single precision: within a pixel.
                EXPECT_NEAR(s32(sprite + o_x), x, 1.01);
                EXPECT_NEAR(s32(sprite + o_y), y, 1.01);
                compared++;
                if (s32(sprite + o_y) < 141) {
                    EXPECT_EQ(s32(queued(n) + 0x08), s32(sprite + o_x));
                    EXPECT_EQ(s32(queued(n) + 0x0C), s32(sprite + o_y));
                    const uint32_t image = u32(queued(n));
                    EXPECT_TRUE(image == image_desc(animation_image(0, 0)) ||
                                image == image_desc(animation_image(0, 1)) ||
                                image == image_desc(animation_image(0, 2)))
                        << std::hex << image;
                    n++;
                }
            }
            EXPECT_EQ(u32(drawlist_count), n);
            queued_sprites += (int)n;
        }
    });
    EXPECT_EQ(compared, 119 * 8);
    // Some of each frame's sprites are hidden below y 141, most are not.
    EXPECT_GT(queued_sprites, 119 * 4);
    EXPECT_LT(queued_sprites, 119 * 8);
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

// The final scene of character 0 plays its four steps on its own (its
// dialog advances by itself), turns the spirals in its third step (phase 8)
// and hands over to screen 12.
TEST_F(CartridgeSceneEffects, TheFinalSceneRunsItsSpiralsAndEnds) {
    set_u8(char_select, 0x01);
    set_u8(match_rule, 1);
    set_u8(player_1 + 0x00, 1);
    frame_routine = mode_scene_final;
    std::map<int, int> spiral_frames; // by the phase the frame began in
    int phase = 0;
    uint8_t countdown = 0;
    play_screens(
        4000, [&] { select_screen(20); },
        [&](int) {
            phase = u8(screen_phase);
            countdown = u8(object(1) + o_timer);
            return u8(screen_id) != 12;
        },
        [&](int) {
            // The first spiral sprite counted down.
            if (u8(object(1) + o_active) != 0 && u8(object(1) + o_timer) + 1 == countdown) {
                spiral_frames[phase]++;
            }
        });
    EXPECT_EQ(u8(screen_id), 12);
    ASSERT_EQ(spiral_frames.size(), 1u);
    EXPECT_EQ(spiral_frames.begin()->first, 8);
    EXPECT_GT(spiral_frames.begin()->second, 30);
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

// Picture n of the strip shows the pieces n, n + 1, ... round the four: each
// a 16x16 face of its own colour in a dark frame with its letter in white.
TEST_F(CartridgeSceneEffects, TheStripDrawsTheFourPiecesOfEachPicture) {
    std::vector<std::vector<uint32_t>> pieces(4);
    in_game([&] {
        for (uint32_t n = 0; n < 4; n++) {
            set_u32(dl_head, display_list);
            call(strip_image_draw, {100, 30, n});
            ASSERT_EQ(u32(dl_head), display_list + 8 + 4 * 80);
            for (uint32_t i = 0; i < 4; i++) {
                const uint32_t load = display_list + 8 + 80 * i;
                ASSERT_EQ(u32(load), 0xFD100000u);
                pieces[n].push_back(u32(load + 4));
            }
        }
    });
    for (uint32_t n = 1; n < 4; n++) {
        for (uint32_t i = 0; i < 4; i++) {
            EXPECT_EQ(pieces[n][i], pieces[0][(n + i) % 4]) << "picture " << n << ", piece " << i;
        }
    }
    std::set<uint16_t> faces;
    for (uint32_t k = 0; k < 4; k++) {
        SCOPED_TRACE("piece " + std::to_string(k));
        const uint32_t image = pieces[0][k];
        auto texel = [&](uint32_t x, uint32_t y) { return u16(image + 2 * (16 * y + x)); };
        // Pieces lie in whole 512-byte images of their own.
        for (uint32_t other = 0; other < k; other++) {
            const uint32_t distance = image > pieces[0][other] ? image - pieces[0][other] : pieces[0][other] - image;
            EXPECT_GE(distance, 512u);
        }
        EXPECT_EQ(texel(0, 0), texel(15, 15));
        EXPECT_EQ(texel(0, 0), texel(7, 0));
        faces.insert(texel(2, 2));
        int white = 0;
        for (uint32_t y = 0; y < 16; y++) {
            for (uint32_t x = 0; x < 16; x++) {
                white += texel(x, y) == 0xFFFF ? 1 : 0;
            }
        }
        EXPECT_GE(white, 10) << "the letter";
    }
    EXPECT_EQ(faces.size(), 4u);
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

} // namespace
} // namespace zbc::test
