// The line-clear effects and the counter panels of a match.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "display_list.h"
#include "game_print.h"
#include "gameplay_fixture.h"
#include "zbc/game/functions.h"
#include "hle_replay.h"

namespace zbc::test {
namespace {

using namespace layout;

constexpr uint32_t match_counter_panels = 0x8002DC24, match_fx_reset = 0x8002EA40;
constexpr uint32_t match_fx_burst = 0x8002EC78, match_fx_burst_big = 0x8002F160, match_fx_update = 0x8002F878;
constexpr uint32_t palette_load_rom = 0x8000C4EC, text_draw_big = 0x8004EC44, blink_phase = 0x800346F4;
// The object templates the sprites are copied from (24-byte records by
// template number) and the sine table of the rotation.
constexpr uint32_t sprite_templates = 0x80081C70, tlut_templates = 0x80082150, template_size = 24;
constexpr uint32_t sprite_template_stride = 16; // the image stride, which the drawing leaves as copied
constexpr uint32_t sine_table = 0x800A6360;
constexpr uint32_t object_sprites = 0x801D4580;

constexpr uint32_t panel_count = 0x800C49B0, banner_timer = 0x800C49B2, sound_flags = 0x800C49B4;
constexpr uint32_t four_active = 0x800C49B5, five_active = 0x800C49B6, centre_y = 0x800C49BC;
constexpr uint32_t frames_left = 0x800C49C4, scale = 0x800C49D0, palette_step = 0x800C49D8;
constexpr uint32_t phase = 0x800C49DA;
constexpr uint32_t object_slot = 0x801D4470;
constexpr uint32_t palette0 = 0x80154640;
constexpr uint32_t left_label = 0x80086E68, left_count = 0x80086E6C, left_banner = 0x80086E70;
constexpr uint32_t right_label = 0x80086E74, right_count = 0x80086E78, right_banner = 0x80086E7C;
constexpr uint32_t last_clear_offset = 0x3C;

class MatchEffects : public GameplayTest {
protected:
    MatchEffects()
        : palette(install_entry_fake(palette_load_rom)), text(install_entry_fake(text_draw_big)),
          blink(install_fake(blink_phase)) {
        blink.returns(0);
        // Each sprite template carries its number, so a drawn sprite tells
        // which template it was made from.
        for (uint32_t n = 0; n < 12; n++) {
            mem.set_u16(sprite_templates + template_size * n + sprite_template_stride, (uint16_t)(0x100 + n));
        }
        mem.set_u64(0x800AD7A8, double_bits(10.0));
        mem.set_u64(0x800AD7B0, double_bits(1.0));
        mem.set_u64(0x800AD7B8, double_bits(0.25));
        call(match_fx_reset);
    }

    void start(uint32_t player, int32_t rows, int32_t y) {
        mem.set_u32(player + last_clear_offset, (uint32_t)rows);
        call_function(rdram(), ::match_fx_start, {player, (uint32_t)y});
    }

    // A new frame's object slots and display list, as the frame start gives.
    void new_frame() {
        mem.set_u32(object_slot, 0);
        mem.set_u32(display_list_pointer, display_list);
    }

    // The template number of the sprite in a slot of this frame's array.
    uint32_t sprite_template(uint32_t slot) const {
        return mem.u16(object_sprites + template_size * slot + sprite_template_stride) - 0x100u;
    }

    FakeFunction& palette;
    FakeFunction& text;
    FakeFunction& blink;
};

TEST_F(MatchEffects, AFiveRowClearStopsARunningFourRowEffect) {
    start(player1, 4, 100);
    EXPECT_EQ(mem.u8(four_active), 1);
    EXPECT_EQ(mem.s32(centre_y), 116);
    for (int i = 0; i < 5; i++) {
        new_frame();
        call(match_fx_burst, {0});
    }
    EXPECT_EQ(mem.s32(frames_left), 75);
    start(player1, 5, 100);
    EXPECT_EQ(mem.u8(four_active), 0);
    EXPECT_EQ(mem.u8(five_active), 1);
    EXPECT_EQ(mem.s32(frames_left), 140);
    EXPECT_EQ(mem.f32(scale), 4.0f);
    EXPECT_EQ(mem.s32(centre_y), 110);
    new_frame();
    call(match_fx_update);
    // Only the 5-row burst draws: 22 sparks of 14 commands.
    EXPECT_EQ(mem.u32(object_slot), 22u);
    std::vector<DisplayCommand> commands = read_display_list(rdram(), display_list, mem.u32(display_list_pointer));
    ASSERT_EQ(commands.size(), 22u * 14u);
    EXPECT_EQ(sprite_template(21), 9u);
    // The renderer's 2D table knows every command of the burst.
    const HLEReplay replay = replay_display_list(rdram(), display_list, mem.u32(display_list_pointer));
    EXPECT_TRUE(replay.unknown.empty());
    EXPECT_EQ(replay.commands, 22u * 14u);
}

TEST_F(MatchEffects, TheFourRowEffectChangesPaletteAtFortyEightAndThirty) {
    start(player1, 4, 100);
    ASSERT_EQ(palette.call_count(), 1u);
    EXPECT_EQ(palette.calls()[0].a0, palette0);
    EXPECT_EQ(palette.calls()[0].a1, 35u);
    std::vector<std::pair<int32_t, uint32_t>> changes; // frames left, palette entry
    std::vector<std::pair<int32_t, int>> phases;
    int last_phase = 0;
    while (mem.u8(four_active) != 0) {
        new_frame();
        size_t before = palette.call_count();
        call(match_fx_burst, {0});
        int32_t frames = mem.s32(frames_left);
        if (palette.call_count() != before) {
            changes.emplace_back(frames, palette.calls().back().a1);
        }
        if (mem.u8(phase) != last_phase) {
            last_phase = mem.u8(phase);
            phases.emplace_back(frames, last_phase);
        }
    }
    EXPECT_EQ(changes, (std::vector<std::pair<int32_t, uint32_t>>{{48, 35}, {30, 36}}));
    EXPECT_EQ(phases, (std::vector<std::pair<int32_t, int>>{{48, 1}, {30, 2}}));
    EXPECT_EQ(mem.u8(palette_step), 2);
    EXPECT_EQ(mem.s32(frames_left), 0);
}

TEST_F(MatchEffects, TurningSparksCloseInAndTurn) {
    // A quarter turn per unit of angle: at d = 2 the offset turns a
    // quarter; at d = 10 it is scaled by 10 / 4 and turns 60 quarters, back
    // where it started.
    mem.set_f32(0x80087038, 1.5707964f);
    mem.set_u32(0x80086FA0, 60);
    // The sine routines' constants: Taylor's, pi split in two.
    for (uint32_t base : {0x800AF018u, 0x800AEF58u}) {
        GuestTable(rdram(), base)
            .u64(double_bits(-1.0 / 6))
            .u64(double_bits(1.0 / 120))
            .u64(double_bits(-1.0 / 5040))
            .u64(double_bits(1.0 / 362880))
            .u64(double_bits(1 / M_PI))
            .u64(double_bits((double)(float)M_PI))
            .u64(double_bits(M_PI - (double)(float)M_PI))
            .u64(0)
            .u64(double_bits(0.5))
            .u64(double_bits(0.5));
    }
    mem.set_f32(0x80086E80, 4.2f);
    mem.set_f32(0x80086E84, 2.2f);
    mem.set_f32(0x80086E88, -1.3f);
    mem.set_f32(0x80086E8C, 3.7f);
    start(player1, 4, 100); // centre y 116
    auto sprite_at = [&](uint32_t slot) {
        uint32_t matrix = 0x801D1230 + 24 * slot;
        return std::pair<int32_t, int32_t>{(int16_t)mem.u16(matrix + 0x10) / 4, (int16_t)mem.u16(matrix + 0x12) / 4};
    };
    std::map<int32_t, std::pair<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>>> at;
    while (mem.s32(frames_left) > 49) {
        new_frame();
        call(match_fx_burst, {0});
        at[mem.s32(frames_left)] = {sprite_at(0), sprite_at(1)};
    }
    using Point = std::pair<int32_t, int32_t>;
    EXPECT_EQ(at[58].first, (Point{60 + 10, 116 + 5}));  // (10.5, 5.5)
    EXPECT_EQ(at[58].second, (Point{60 - 3, 116 + 9})); // (-3.25, 9.25)
    EXPECT_EQ(at[52].first, (Point{60 + 4, 116 + 2}));  // d = 4: 24 quarters, the offset as it is
    EXPECT_EQ(at[50].first, (Point{60 - 2, 116 + 4}));  // (-2.2, 4.2)
    EXPECT_EQ(at[50].second, (Point{60 - 3, 116 - 1})); // (-3.7, -1.3)
    EXPECT_EQ(mem.u8(phase), 0);
}

TEST_F(MatchEffects, ResetWritesOnlyTheEffectBytes) {
    mem.fill(0x800C49B0, 0x30, 0xEE);
    call(match_fx_reset);
    for (uint32_t address = 0x800C49B0; address < 0x800C49E0; address++) {
        uint8_t expected = 0xEE;
        if ((address >= 0x800C49B5 && address <= 0x800C49B8) || (address >= 0x800C49BC && address <= 0x800C49CB) ||
            (address >= 0x800C49D8 && address <= 0x800C49DD)) {
            expected = 0;
        } else if (address == 0x800C49CC || address == 0x800C49CD) {
            expected = 255;
        } else if (address >= 0x800C49D0 && address <= 0x800C49D7) {
            continue; // the scales
        }
        EXPECT_EQ(mem.u8(address), expected) << std::hex << address;
    }
    EXPECT_EQ(mem.f32(0x800C49D0), 1.0f);
    EXPECT_EQ(mem.f32(0x800C49D4), 1.0f);
}

TEST_F(MatchEffects, AnEffectSpriteIsCentredScaledAndQueued) {
    new_frame();
    mem.set_u32(0x800CCB40, 1); // the second frame's arrays
    mem.set_u32(object_slot, 3);
    mem.set_u16(sprite_templates + template_size * 7 + 4, 32 << 5);  // 32 pixels wide
    mem.set_u16(sprite_templates + template_size * 7 + 12, 16 << 5); // 16 high
    mem.set_u32(tlut_templates + template_size * 7, 0x7107E117);
    // The rotation's sine and cosine of angle 0x1234.
    mem.set_u16(sine_table + 2 * 0x123, 0x1111);
    mem.set_u16(sine_table + 2 * (0x3FF - 0x123), 0x2222);
    mem.set_u32(0x80086FA8 + 4 * 5, 0x80400000);
    recomp_context ctx = make_call_context(rdram(), {7, 5, 100, 50, float_bits(2.0f), 0x1234, 0x80, 1});
    ::fx_sprite_draw(rdram(), &ctx);
    uint32_t offset = 24 * 3 + 0x720;
    uint32_t sprite = 0x801D4580 + offset, matrix = 0x801D1230 + offset;
    uint32_t image = 0x801D8AC0 + offset, palette_record = 0x801D26E0 + offset;
    EXPECT_EQ(mem.u16(sprite + sprite_template_stride), 0x107u);
    EXPECT_EQ(mem.u32(palette_record), 0x7107E117u); // the template's palette record came through the stack
    EXPECT_EQ(mem.u32(image + 4), 0x80400000u);
    EXPECT_EQ(mem.u32(palette_record + 4), 0x80154660u);
    EXPECT_EQ(mem.u16(sprite + 2), 512);
    EXPECT_EQ(mem.u16(sprite + 10), 512);
    EXPECT_EQ((int16_t)mem.u16(sprite + 0), -32 * 4);
    EXPECT_EQ((int16_t)mem.u16(sprite + 8), -16 * 4);
    EXPECT_EQ(mem.s32(matrix + 0), 2 * 0x2222); // cos, sin, -sin, cos of 0x1234
    EXPECT_EQ(mem.s32(matrix + 4), -2 * 0x1111);
    EXPECT_EQ(mem.s32(matrix + 8), 2 * 0x1111);
    EXPECT_EQ(mem.s32(matrix + 12), 2 * 0x2222);
    EXPECT_EQ(mem.u16(matrix + 0x10), 400);
    EXPECT_EQ(mem.u16(matrix + 0x12), 200);
    EXPECT_EQ(mem.u32(object_slot), 4u);
    std::vector<DisplayCommand> commands = read_display_list(rdram(), display_list, mem.u32(display_list_pointer));
    ASSERT_EQ(commands.size(), 14u);
    EXPECT_EQ(commands[4]["a"], 0x80);
    EXPECT_EQ(commands[7]["address"], palette_record);
    EXPECT_EQ(commands[8]["address"], image);
    EXPECT_EQ(commands[9]["address"], matrix);
    EXPECT_EQ(commands[10]["address"], sprite);
}

// The 5-row effect over its 140 frames: turning sparks, still sparks, the
// two rising sprites, then sparks flying outward, each phase with its palette.
TEST_F(MatchEffects, TheFiveRowEffectRunsItsFourPhases) {
    mem.set_u64(0x800AD7C0, double_bits(1.0));  // shrink floor
    mem.set_u64(0x800AD7C8, double_bits(0.25)); // shrink
    mem.set_u64(0x800AD7D0, double_bits(0.5));  // growth
    mem.set_u64(0x800AD7D8, double_bits(2.0));  // spread
    mem.set_u32(0x80086FA0, 60);                // centre x of player index 0
    for (uint32_t i = 0; i < 22; i++) {
        mem.set_f32(0x80086EF0 + 8 * i, 1.5f + (float)i);
        mem.set_f32(0x80086EF0 + 8 * i + 4, -2.0f);
    }
    start(player1, 5, 100);
    ASSERT_EQ(mem.s32(centre_y), 110);
    std::vector<std::pair<int32_t, int>> phases;          // frames left, phase
    std::vector<std::pair<int32_t, uint32_t>> palettes;   // frames left, palette entry
    std::vector<std::pair<int32_t, uint32_t>> templates_; // frames left, first template of the frame
    std::map<int32_t, float> scales;
    std::map<int32_t, std::pair<int32_t, int32_t>> first_sprite; // frames left: x, y of slot 0
    std::map<int32_t, std::pair<int32_t, int32_t>> second_sprite;
    std::map<int32_t, uint32_t> second_template;
    int last_phase = 0;
    uint32_t last_template = 0;
    while (mem.u8(five_active) != 0) {
        new_frame();
        size_t palettes_before = palette.call_count();
        call(match_fx_burst_big, {0});
        int32_t frames = mem.s32(frames_left);
        if (palette.call_count() != palettes_before) {
            palettes.emplace_back(frames, palette.calls().back().a1);
        }
        if (mem.u8(phase) != last_phase) {
            last_phase = mem.u8(phase);
            phases.emplace_back(frames, last_phase);
        }
        ASSERT_GT(mem.u32(object_slot), 0u);
        uint32_t first_template = sprite_template(0);
        if (first_template != last_template) {
            last_template = first_template;
            templates_.emplace_back(frames, first_template);
        }
        scales[frames] = mem.f32(scale);
        uint32_t matrix = 0x801D1230;
        first_sprite[frames] = {(int16_t)mem.u16(matrix + 0x10) / 4, (int16_t)mem.u16(matrix + 0x12) / 4};
        second_sprite[frames] = {(int16_t)mem.u16(matrix + 24 + 0x10) / 4, (int16_t)mem.u16(matrix + 24 + 0x12) / 4};
        second_template[frames] = sprite_template(1);
    }
    EXPECT_EQ(phases, (std::vector<std::pair<int32_t, int>>{{108, 1}, {90, 2}, {60, 3}}));
    EXPECT_EQ(palettes, (std::vector<std::pair<int32_t, uint32_t>>{{108, 35}, {90, 36}, {60, 35}}));
    EXPECT_EQ(mem.u8(palette_step), 2);
    EXPECT_EQ(templates_, (std::vector<std::pair<int32_t, uint32_t>>{{139, 9}, {90, 10}, {60, 9}}));
    EXPECT_EQ(sprite_template(mem.u32(object_slot) - 1), 9u);
    // The scale shrinks to 1.0, then grows back while below 4.0.
    EXPECT_EQ(scales[139], 3.75f);
    EXPECT_EQ(scales[128], 1.0f);
    EXPECT_EQ(scales[61], 1.0f);
    EXPECT_EQ(scales[58], 2.5f);
    EXPECT_EQ(scales[54], 4.0f);
    EXPECT_EQ(scales[0], 4.0f);
    // Still sparks at their offsets; the rising pair 20 left of the centre
    // (its partner 16 right), climbing one pixel a frame from where it was.
    EXPECT_EQ(first_sprite[100], (std::pair<int32_t, int32_t>{61, 108}));
    EXPECT_EQ(first_sprite[90], (std::pair<int32_t, int32_t>{40, 110}));
    EXPECT_EQ(first_sprite[61], (std::pair<int32_t, int32_t>{40, 81}));
    EXPECT_EQ(second_sprite[90], (std::pair<int32_t, int32_t>{76, 110}));
    EXPECT_EQ(second_sprite[61], (std::pair<int32_t, int32_t>{76, 81}));
    EXPECT_EQ(second_template[90], 11u);
    EXPECT_EQ(mem.s32(centre_y), 80);
    // Outward sparks: offset x (60 - frames) / 2 + 2.
    EXPECT_EQ(first_sprite[50], (std::pair<int32_t, int32_t>{60 + 10, 80 - 14}));
    EXPECT_EQ(first_sprite[0], (std::pair<int32_t, int32_t>{60 + 48, 80 - 64}));
    EXPECT_EQ(mem.s32(frames_left), 0);
}

// Sprite positions are 32-bit sums and quarter pixels of whatever the
// effect constants hold: a spark offset at the top of the 32-bit range past
// its centre, or a scale that makes the sprite's half size overflow, wraps.
TEST_F(MatchEffects, SparkPositionsAndSpriteSizesWrapAtThirtyTwoBits) {
    mem.set_u64(0x800AD7C0, double_bits(1.0));
    mem.set_u64(0x800AD7C8, double_bits(0.25));
    mem.set_u64(0x800AD7D0, double_bits(0.5));
    mem.set_u64(0x800AD7D8, double_bits(2.0));
    mem.set_u32(0x80086FA0, 1000);
    mem.set_f32(0x80086EF0, 2147483520.0f);
    mem.set_f32(0x80086EF0 + 4, -2.0f);
    start(player1, 5, 100);
    while (mem.s32(frames_left) > 100) {
        new_frame();
        call(match_fx_burst_big, {0});
    }
    // Still sparks: x = 2147483520 + 1000 wraps, then 4 x that to 3488.
    EXPECT_EQ(mem.u16(0x801D1230 + 0x10), 3488);

    new_frame();
    recomp_context ctx = make_call_context(rdram(), {7, 5, 0x40000001, 0xC0000002, float_bits(1e30f), 0, 0x80, 1});
    // Template 7: a sprite 32 wide and 16 high.
    mem.set_u16(sprite_templates + template_size * 7 + 4, 32 << 5);
    mem.set_u16(sprite_templates + template_size * 7 + 12, 16 << 5);
    ::fx_sprite_draw(rdram(), &ctx);
    uint32_t sprite = 0x801D4580, matrix = 0x801D1230;
    EXPECT_EQ(mem.u16(sprite + 0), 0);
    EXPECT_EQ(mem.u16(sprite + 8), 0);
    EXPECT_EQ(mem.u16(matrix + 0x10), 4);
    EXPECT_EQ(mem.u16(matrix + 0x12), 8);
}

// The game never runs past the 76 slots of a frame; debug builds catch a
// caller that would.
TEST_F(MatchEffects, ASlotPastTheLastStopsDebugBuilds) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out";
#else
    new_frame();
    mem.set_u32(object_slot, 76);
    recomp_context ctx = make_call_context(rdram(), {7, 0, 0, 0, float_bits(1.0f), 0, 0xFF, 0});
    EXPECT_DEATH(::fx_sprite_draw(rdram(), &ctx), "slot < object_slots");
#endif
}

class CounterPanels : public MatchEffects {
protected:
    CounterPanels() {
        mem.set_u8(match_option, 1);
        mem.set_u8(screen_phase, 2);
        call(match_counter_panels);
        mem.set_u8(screen_phase, 3);
        mem.write_cstring(0x800AD774, "CB");
        mem.write_cstring(0x800AD778, "%d");
        plant_print_tables(mem);
        mem.write_cstring(0x800A8270, "0123456789abcdef"); // plain digits, for readable texts
        mem.set_u8(0x800AD75D + 4, 2);
        mem.write_cstring(0x80086DF0 + 40, "GREAT");
        // The numbers are formatted into a buffer on the guest stack: read
        // each text when it is drawn.
        text.behaves([this](uint8_t*, recomp_context* ctx) { texts_.push_back(mem.read_cstring((uint32_t)ctx->r4)); });
    }

    // Runs frames with player 1's streak at combo; the texts of each frame.
    std::vector<std::vector<std::string>> frames(int count, uint8_t combo) {
        std::vector<std::vector<std::string>> drawn;
        mem.set_u8(player1 + layout::combo, combo);
        for (int i = 0; i < count; i++) {
            texts_.clear();
            call(match_counter_panels);
            drawn.push_back(texts_);
        }
        return drawn;
    }

    std::vector<std::string> texts_;
};

TEST_F(CounterPanels, AStreakOfFourEndsWithASixtyFrameBanner) {
    auto in2 = frames(20, 2);
    EXPECT_EQ(mem.s8(panel_count), 2);
    EXPECT_EQ(mem.s32(left_label), 137);
    EXPECT_EQ(in2.back(), (std::vector<std::string>{"CB", "2"}));
    auto in3 = frames(1, 3);
    // The count slides in anew, with the previous number standing beside it.
    EXPECT_EQ(in3[0], (std::vector<std::string>{"CB", "2", "3"}));
    EXPECT_EQ(text.calls().back().a3, 3u);
    frames(20, 3);
    frames(20, 4);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{29, 29, 29}));
    EXPECT_EQ(mem.s32(left_banner), -32);

    mem.set_u8(player1 + layout::combo, 0);
    int timed = 0, frame_count = 0;
    bool banner_drawn = false;
    while (mem.s8(panel_count) != 0 && frame_count < 200) {
        auto texts = frames(1, 0)[0];
        banner_drawn |= std::find(texts.begin(), texts.end(), "GREAT") != texts.end();
        if (mem.s8(banner_timer) > 0) {
            timed++;
        }
        frame_count++;
    }
    EXPECT_TRUE(banner_drawn);
    EXPECT_EQ(timed, 60);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{29, 29, 29, 39}));
    EXPECT_EQ(mem.s32(left_banner), -32);
    EXPECT_EQ(mem.s32(left_label), -32);
    EXPECT_EQ(mem.u8(sound_flags), 0);
    EXPECT_TRUE(frames(1, 0)[0].empty());
}

TEST_F(CounterPanels, AStreakEndingAtTwoShowsNoBanner) {
    frames(20, 2);
    auto out = frames(40, 0);
    for (const auto& texts : out) {
        EXPECT_EQ(std::find(texts.begin(), texts.end(), "GREAT"), texts.end());
    }
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{29}));
    EXPECT_EQ(mem.s32(left_label), -32);
    EXPECT_EQ(mem.s32(left_banner), -32);
    EXPECT_TRUE(out.back().empty());
}

TEST_F(CounterPanels, TheRightPanelComesInToItsOwnSide) {
    mem.set_u8(player2 + layout::combo, 2);
    frames(20, 0);
    EXPECT_EQ(mem.s32(right_label), 182);
    EXPECT_EQ(mem.s32(right_count), 182);
    EXPECT_EQ(sound.calls().back().a1, 1u);
}

TEST_F(CounterPanels, TwoDigitCountsStandFurtherLeft) {
    frames(20, 9);
    texts_.clear();
    size_t before = text.call_count();
    frames(1, 10);
    // Label, the previous number (one digit) and the new count sliding in.
    ASSERT_EQ(text.call_count(), before + 3);
    const RecordedCall& previous = text.calls()[before + 1];
    const RecordedCall& count = text.calls()[before + 2];
    EXPECT_EQ(previous.a1, 129u);
    EXPECT_EQ(previous.a3, 4u); // 9 mod 5
    EXPECT_EQ((int32_t)count.a1, 1 - 16);
    EXPECT_EQ(count.a3, 0u); // 10 mod 5
    before = text.call_count();
    auto twelve = frames(1, 12);
    EXPECT_EQ(twelve[0], (std::vector<std::string>{"CB", "11", "12"}));
    EXPECT_EQ(text.calls()[before + 1].a1, 121u);
    EXPECT_EQ(text.calls()[before + 1].a3, 1u);
    EXPECT_EQ((int32_t)text.calls()[before + 2].a1, 1 - 16);
    EXPECT_EQ(text.calls()[before + 2].a3, 2u);
}

TEST_F(CounterPanels, TheCountSoundOnlyInScreenPhaseThree) {
    mem.set_u8(screen_phase, 4);
    frames(20, 2);
    frames(1, 3);
    EXPECT_EQ(mem.s8(panel_count), 3);
    EXPECT_EQ(mem.s32(left_label), 137);
    EXPECT_TRUE(sounds().empty());
}

TEST_F(CounterPanels, PanelsSlideAFifthOfTheWayEachFrame) {
    mem.set_u8(player2 + layout::combo, 2);
    std::vector<int32_t> left, right;
    for (int i = 0; i < 5; i++) {
        frames(1, 2);
        left.push_back(mem.s32(left_label));
        right.push_back(mem.s32(right_label));
    }
    EXPECT_EQ(left, (std::vector<int32_t>{1, 28, 49, 66, 80}));
    EXPECT_EQ(right, (std::vector<int32_t>{318, 291, 270, 253, 239}));
    frames(30, 2);
    mem.set_u8(player2 + layout::combo, 0);
    left.clear();
    right.clear();
    for (int i = 0; i < 3; i++) {
        frames(1, 0);
        left.push_back(mem.s32(left_label));
        right.push_back(mem.s32(right_label));
    }
    EXPECT_EQ(left, (std::vector<int32_t>{104, 77, 56}));
    EXPECT_EQ(right, (std::vector<int32_t>{216, 243, 264}));
}

TEST_F(CounterPanels, TheDemoMatchStopsThePanelsOnlyWhenBothPlayersAreComputers) {
    mem.set_u8(0x801D7B9C, 1);
    mem.set_u8(player2 + flags, 0x81);
    frames(20, 2);
    EXPECT_EQ(mem.s8(panel_count), 2);
    EXPECT_EQ(mem.s32(left_label), 137);
    mem.set_u8(player1 + flags, 0x80);
    frames(1, 3);
    EXPECT_EQ(mem.s8(panel_count), 2);
    EXPECT_EQ(mem.s32(left_label), 137);
}

TEST_F(CounterPanels, AScreenPhaseBelowThreeResetsBothPanels) {
    frames(20, 2);
    mem.set_u8(player2 + layout::combo, 5);
    frames(3, 4);
    mem.set_u8(banner_timer + 1, 7);
    mem.set_u8(sound_flags, 0x11);
    mem.set_u8(screen_phase, 2);
    size_t texts_before = text.call_count();
    call(match_counter_panels);
    EXPECT_EQ(text.call_count(), texts_before);
    for (uint32_t address : {left_label, left_count, left_banner}) {
        EXPECT_EQ(mem.s32(address), -32);
    }
    for (uint32_t address : {right_label, right_count, right_banner}) {
        EXPECT_EQ(mem.s32(address), 352);
    }
    EXPECT_EQ(mem.u16(panel_count), 0);
    EXPECT_EQ(mem.u16(banner_timer), 0);
    EXPECT_EQ(mem.u8(sound_flags), 0);
}

} // namespace
} // namespace zbc::test
