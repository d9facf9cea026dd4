// The effect spawners, the field line sweep with its bars, and the marker.
#include <algorithm>
#include <cmath>

#include "match_fixture.h"

namespace zbc::test {
namespace {

using namespace match;

constexpr uint32_t fx_spawn_kind2 = 0x8002A840, fx_spawn_kind6 = 0x8002C0C4, fx_spawn_pair = 0x8002BD30;
constexpr uint32_t fx_kind0_update = 0x80029530, fx_line_update = 0x80029560, fx_marker_update = 0x80029BA4;
constexpr uint32_t fx_line_draw = 0x80029CC8, fx_bar_update = 0x80029FA0, fx_bar_draw = 0x8002A0F4;
constexpr uint32_t fx_objs_update = 0x800114F8;
constexpr uint32_t fx_update_table = 0x80081398, kind0_variants = 0x80082B90;
constexpr uint32_t fx_pool = 0x801D55A0, chain_ready = 0x80102000;
constexpr uint32_t obj_sprite_count = 0x801D4470;
constexpr uint32_t bar_colours = 0x8007BFC8;

constexpr uint32_t fx_record(uint32_t i) { return fx_pool + 56 * i; }

// Record fields.
constexpr uint32_t kind = 1, state = 2, substate = 3, variant = 5, image = 6, layer = 8;
constexpr uint32_t x = 0x0C, y = 0x10, w18 = 0x18, w1C = 0x1C, w20 = 0x20, w24 = 0x24, w28 = 0x28, w2C = 0x2C,
                   w30 = 0x30, w34 = 0x34;
// Player fields of the sweep.
constexpr uint32_t progress = 0x59, column = 0x64, height = 0x66, level = 0x74;

class EffectObjects : public MatchTest {
protected:
    FakeFunction& sounds = install_entry_fake(sound_play_side);

    EffectObjects() {
        for (uint32_t p : {player_1, player_2}) {
            mem.set_u32(p + 0xB0, p == player_1 ? 0x80300000 : 0x80300200);
            mem.set_u32(p + 0xD0, p == player_1 ? player_2 : player_1);
        }
        mem.set_u8(player_1 + 0x05, 0x80);
        mem.set_u8(player_2 + 0x05, 0x81);
    }

    void fill_pool(uint32_t free_records) {
        for (uint32_t i = 0; i < 96 - free_records; i++) {
            mem.set_u8(fx_record(i), 1);
        }
    }

    // The line's height table value T of a player at level 5, column 3.
    void set_height_target(uint32_t p, uint8_t target) {
        mem.set_u8(p + level, 5);
        mem.set_u8(p + column, 3);
        mem.set_u8(speed_table + 11 * 5 + 3, target);
    }

    uint32_t new_line(uint32_t side) {
        uint32_t line = fx_record(0);
        mem.set_u8(line, 1);
        mem.set_u8(line + kind, 0);
        mem.set_u8(line + variant, 0);
        mem.set_u32(line + w18, side);
        return line;
    }

    std::vector<uint32_t> records_of_kind(uint8_t k) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < 96; i++) {
            if (mem.u8(fx_record(i)) != 0 && mem.u8(fx_record(i) + kind) == k) {
                out.push_back(fx_record(i));
            }
        }
        return out;
    }
};

// --- Spawners ---

TEST_F(EffectObjects, TheTextSpawnerSignExtendsItsByteArguments) {
    fill_pool(95);
    uint32_t record = fx_record(1);
    mem.set_u8(record + state, 7);
    mem.set_u8(record + substate, 5);
    mem.set_u8(chain_ready, 1);
    call(fx_spawn_kind2, {0x80380000, (uint32_t)-5, 100, 0x1FF, 0x180});
    EXPECT_EQ(mem.u8(record), 1);
    EXPECT_EQ(mem.u8(record + kind), 2);
    EXPECT_EQ(mem.u8(record + state), 0);
    EXPECT_EQ(mem.u8(record + substate), 0);
    EXPECT_EQ(mem.u32(record + w18), 0x80380000u);
    EXPECT_EQ(mem.f32(record + x), -5.0f);
    EXPECT_EQ(mem.f32(record + y), 100.0f);
    EXPECT_EQ(mem.s32(record + w28), -1);
    EXPECT_EQ(mem.s32(record + w30), -128);
    EXPECT_EQ(mem.u8(chain_ready), 0);
}

TEST_F(EffectObjects, TheBadgeSpawnerTakesTheTemplatesLowByte) {
    mem.set_u8(chain_ready, 1);
    call(fx_spawn_kind6, {12, 34, 0x307});
    uint32_t record = fx_record(0);
    EXPECT_EQ(mem.u8(record + kind), 6);
    EXPECT_EQ(mem.u8(record + image), 7);
    EXPECT_EQ(mem.f32(record + x), 12.0f);
    EXPECT_EQ(mem.f32(record + y), 34.0f);
    EXPECT_EQ(mem.u8(chain_ready), 0);
}

TEST_F(EffectObjects, AFullPoolShowsNothingAndLeavesTheChainReady) {
    fill_pool(0);
    for (uint32_t spawner : {fx_spawn_kind2, fx_spawn_kind6}) {
        mem.set_u8(chain_ready, 1);
        mem.set_u8(fx_record(0) + kind, 0x33);
        call(spawner, {0x80380000, 1, 2, 3, 4});
        EXPECT_EQ(mem.u8(chain_ready), 1);
        EXPECT_EQ(mem.u8(fx_record(0) + kind), 0x33);
    }
}

TEST_F(EffectObjects, ThePairGivesOneBadgeToEachSide) {
    const struct {
        uint32_t free_records;
        size_t badges;
    } cases[] = {{2, 2}, {1, 1}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.free_records);
        mem.fill(fx_pool, 96 * 56, 0);
        fill_pool(c.free_records);
        call(fx_spawn_pair, {player_2});
        std::vector<uint32_t> badges = records_of_kind(5);
        ASSERT_EQ(badges.size(), c.badges);
        if (c.badges >= 1) {
            EXPECT_EQ(mem.u8(badges[0] + variant), 1);
            EXPECT_EQ(mem.u32(badges[0] + w18), 1u); // player 2's side
        }
        if (c.badges == 2) {
            EXPECT_EQ(mem.u8(badges[1] + variant), 0);
            EXPECT_EQ(mem.u32(badges[1] + w18), 0u); // the opponent's
        }
    }
}

// --- The line sweep ---

TEST_F(EffectObjects, TheSweepTakesFortyFramesAndLeavesFortyBars) {
    for (uint32_t side : {0u, 1u}) {
        SCOPED_TRACE(side);
        mem.fill(fx_pool, 96 * 56, 0);
        uint32_t p = side == 0 ? player_1 : player_2;
        set_height_target(p, 40);
        uint32_t line = new_line(side);
        call(fx_line_update, {line}); // set-up
        EXPECT_EQ(mem.f32(line + x), side == 0 ? 34.0f : 286.0f);
        EXPECT_EQ(mem.f32(line + y), 176.0f);
        int fade = 0;
        while (mem.u8(line + state) == 1) {
            call(fx_line_update, {line});
            fade++;
        }
        EXPECT_EQ(fade, 25); // 250 is the first level above 240
        EXPECT_EQ(mem.u32(line + w20), 255u);
        ASSERT_FALSE(sounds.calls().empty());
        EXPECT_EQ(sounds.calls().back().a0, 45u);
        EXPECT_EQ(sounds.calls().back().a1, side);
        int sweep = 0;
        while (mem.u8(line + state) == 2) {
            call(fx_line_update, {line});
            sweep++;
        }
        EXPECT_EQ(sweep, 40);
        EXPECT_EQ(mem.u8(line + state), 3);
        EXPECT_EQ(mem.u32(line + w34), 30u);
        std::vector<uint32_t> bars = records_of_kind(1);
        ASSERT_EQ(bars.size(), 40u);
        EXPECT_EQ(mem.u32(line + w30), 40u);
        // The speed is 2 / 65535 x 65536 pixels a frame.
        double first_x = side == 0 ? 34.0 + 131072.0 / 65535.0 - 2.0 : 286.0 - 131072.0 / 65535.0;
        EXPECT_NEAR(mem.f32(bars[0] + x), first_x, 1e-5);
        EXPECT_EQ(mem.f32(bars[0] + y), 175.0f);
        for (uint32_t k = 0; k < 40; k++) {
            EXPECT_EQ(mem.u32(bars[k] + w24), k);
            EXPECT_EQ(mem.u32(bars[k] + w18), side);
        }
        EXPECT_NEAR(mem.f32(bars[39] + x), side == 0 ? 112.0 : 206.0, 0.01);
    }
}

TEST_F(EffectObjects, ABarThatFindsNoRecordIsNotCounted) {
    set_height_target(player_1, 40);
    uint32_t line = new_line(0);
    mem.set_u8(line + state, 2);
    mem.set_u32(line + w24, 0x20000);
    mem.set_u32(line + w34, 0);
    mem.set_f32(line + x, 50.0f);
    fill_pool(0);
    call(fx_line_update, {line});
    EXPECT_EQ(mem.u32(line + w30), 0u);
    EXPECT_EQ(mem.u32(line + w34), 0u);
}

TEST_F(EffectObjects, TheRowsAboveTheLineAreClearedOnceTheBarsAreDone) {
    const struct {
        uint8_t target;
        int rows;
    } cases[] = {{150, 0}, {144, 0}, {136, 1}, {64, 10}, {0, 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        for (uint32_t i = 0; i < 28 * 18; i++) {
            mem.set_u8(0x80300000 + i, 8);
        }
        set_height_target(player_1, c.target);
        uint32_t line = new_line(0);
        mem.set_u8(line + state, 4);
        mem.set_u8(player_1 + progress, 40);
        call(fx_line_update, {line});
        EXPECT_EQ(mem.u8(line + state), 4); // the bars are not done yet
        mem.set_u8(player_1 + progress, 41);
        call(fx_line_update, {line});
        EXPECT_EQ(mem.u8(line + state), 5);
        int cleared = 0;
        for (uint32_t r = 6; r < 24; r++) {
            bool empty = true;
            for (uint32_t col = 4; col < 14; col++) {
                empty = empty && mem.u8(0x80300000 + 18 * r + col) == 0;
            }
            cleared += empty;
            // The walls stay.
            EXPECT_EQ(mem.u8(0x80300000 + 18 * r + 3), 8);
            EXPECT_EQ(mem.u8(0x80300000 + 18 * r + 14), 8);
        }
        EXPECT_EQ(cleared, c.rows);
        EXPECT_EQ(mem.u8(0x80300000 + 18 * 24 + 4), 8); // the floor row stays
    }
}

TEST_F(EffectObjects, ABarReachesTheTopOnItsThirtySecondGrowFrame) {
    uint32_t bar = fx_record(3);
    mem.set_u8(bar, 1);
    mem.set_u8(bar + kind, 1);
    mem.set_u32(bar + w18, 1);
    mem.set_f32(bar + y, 200.0f);
    mem.set_u8(player_2 + progress, 7);
    call(fx_bar_update, {bar});
    int frames = 0;
    while (mem.u8(bar + state) == 1 && frames < 100) {
        call(fx_bar_update, {bar});
        frames++;
        if (frames == 31) {
            EXPECT_EQ(mem.u32(bar + w20), 496u);
        }
    }
    EXPECT_EQ(frames, 32);
    EXPECT_EQ(mem.u32(bar + w20), 512u);
    EXPECT_EQ(mem.u8(player_2 + progress), 8);
    EXPECT_EQ(mem.f32(bar + y), 200.0f);
    // It waits for the upright line, then rises out of the field.
    call(fx_bar_update, {bar});
    EXPECT_EQ(mem.u8(bar + state), 2);
    mem.set_u8(player_2 + progress, 100);
    call(fx_bar_update, {bar});
    int rising = 0;
    while (mem.u8(bar + state) == 3) {
        call(fx_bar_update, {bar});
        rising++;
    }
    EXPECT_EQ(rising, 16); // (200 - 72) / 8
    EXPECT_EQ(mem.u32(bar + w20), 0u);
    call(fx_bar_update, {bar});
    EXPECT_EQ(mem.u8(bar), 0);
}

// The whole line through the effect walker: the bars count the player's
// progress byte up to 41, the line turns upright (100), rises, flies to its
// place (101), follows the player's height and fades away.
TEST_F(EffectObjects, TheLineRunsToItsPlaceAndFadesAway) {
    mem.set_u32(fx_update_table + 0, fx_kind0_update);
    mem.set_u32(fx_update_table + 4, fx_bar_update);
    mem.set_u32(kind0_variants, fx_line_update);
    set_height_target(player_1, 40);
    mem.set_u8(player_1 + progress, 1);
    mem.set_u8(player_1 + height, 30);
    uint32_t line = new_line(0);
    std::vector<int> seen_at(256, -1);
    int frame = 0;
    for (; frame < 400 && mem.u8(line) != 0; frame++) {
        mem.set_u16(frame_count, (uint16_t)frame);
        call(fx_objs_update);
        int8_t now = mem.s8(player_1 + progress);
        if (seen_at[(uint8_t)now] < 0) {
            seen_at[(uint8_t)now] = frame;
        }
        if (mem.u8(line + state) == 8 && frame > 0 && mem.u8(player_1 + height) != 40) {
            mem.set_u8(player_1 + height, 40); // the height reaches the line's
        }
    }
    EXPECT_EQ(mem.u8(line), 0);
    EXPECT_GE(seen_at[41], 0);
    EXPECT_GT(seen_at[100], seen_at[41]);
    EXPECT_GT(seen_at[101], seen_at[100]);
    // Rising from 176 to 72 takes 13 frames, flying 32.
    EXPECT_EQ(seen_at[101] - seen_at[100], 13 + 32);
    EXPECT_TRUE(records_of_kind(1).empty());
    ASSERT_EQ(sounds.call_count(), 2u);
    EXPECT_EQ(sounds.calls()[1].a0, 50u);
}

TEST_F(EffectObjects, FollowingTheHeightStopsWhenTheOpponentLoses) {
    const struct {
        uint8_t column, opponent_state, height;
        uint8_t state_after, column_after;
    } cases[] = {
        {1, 3, 20, 9, 1}, // the column never goes below 1
        {2, 3, 20, 9, 1},
        {4, 3, 20, 9, 3},
        {4, 2, 20, 8, 4},
        {4, 2, 40, 9, 4}, // the height reached the table's value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + " " + std::to_string(c.opponent_state));
        mem.set_u8(player_1 + level, 5);
        mem.set_u8(player_1 + column, c.column);
        mem.set_u8(speed_table + 11 * 5 + c.column, 40);
        mem.set_u8(player_1 + height, c.height);
        mem.set_u8(player_2 + 0x02, c.opponent_state);
        uint32_t line = new_line(0);
        mem.set_u8(line + state, 8);
        call(fx_line_update, {line});
        EXPECT_EQ(mem.f32(line + y), 216.0f - c.height);
        EXPECT_EQ(mem.u8(line + state), c.state_after);
        EXPECT_EQ(mem.u8(player_1 + column), c.column_after);
    }
}

TEST_F(EffectObjects, TheLineFadesOutTenAStepAndIsFreedAtNineteenOrLess) {
    uint32_t line = new_line(0);
    mem.set_u8(line + state, 9);
    mem.set_u32(line + w20, 255);
    int steps = 0;
    while (mem.u8(line) != 0) {
        call(fx_line_update, {line});
        steps++;
        if (steps == 23) {
            EXPECT_EQ(mem.u8(line + 0x23), 25);
        }
    }
    EXPECT_EQ(steps, 24);
}

TEST_F(EffectObjects, TheLineDrawsItsSpriteWithFourteenCommandPairs) {
    FakeFunction& from_template = install_entry_fake(0x800178E0);
    FakeFunction& rotation = install_entry_fake(0x80018514);
    mem.set_u32(frame_index, 1);
    mem.set_u32(obj_sprite_count, 5);
    uint32_t line = new_line(1);
    mem.set_f32(line + x, 100.75f);
    mem.set_f32(line + y, 72.5f);
    mem.set_u32(line + w1C, 0x1234);
    mem.set_u32(line + w20, 0x1C8);
    mem.set_u32(line + w2C, 4);
    call(fx_line_draw, {line});
    const uint32_t offset = 1824 + 24 * 5;
    const uint32_t sprite = 0x801D4580 + offset, matrix = 0x801D1230 + offset, image = 0x801D8AC0 + offset,
                   palette = 0x801D26E0 + offset;
    ASSERT_EQ(from_template.call_count(), 1u);
    EXPECT_EQ(from_template.calls()[0].a0, 4u);
    EXPECT_EQ(from_template.calls()[0].a1, sprite);
    EXPECT_EQ(from_template.calls()[0].a2, matrix);
    EXPECT_EQ(from_template.calls()[0].a3, image);
    EXPECT_EQ(from_template.calls()[0].stack_arg(rdram(), 0), palette);
    ASSERT_EQ(rotation.call_count(), 1u);
    EXPECT_EQ(rotation.calls()[0].a0, matrix);
    EXPECT_EQ(rotation.calls()[0].a1, 0x1234u);
    EXPECT_EQ(mem.u16(sprite + 18), 0);
    EXPECT_EQ(mem.s16(matrix + 16), 400);
    EXPECT_EQ(mem.s16(matrix + 18), 288);
    EXPECT_EQ(mem.u32(obj_sprite_count), 6u);
    const std::vector<uint32_t> expected = {
        0xBA001402, 0,          0x06000000, 0x80079870, 0xB1000000, 2,          0xFC119623, 0xFF2FFFFF,
        0xFA000000, 0xFFFFFFC8, 0xB900031D, 0x00404240, 0xBA000E02, 0x00008000, 0xC1000017, palette,
        0xC1000017, image,      0x05170000, matrix,     0x04000000, sprite,     0xBA000E02, 0,
        0x06000000, 0x800797B0, 0x06000000, 0x800797A8};
    std::vector<uint32_t> words;
    for (uint32_t at = display_list; at < mem.u32(dl_head); at += 4) {
        words.push_back(mem.u32(at));
    }
    EXPECT_EQ(words, expected);

    // Without the blink the sprite reads its image two units on; with 76
    // sprites queued nothing is drawn.
    mem.set_u32(line + w2C, 0);
    call(fx_line_draw, {line});
    EXPECT_EQ(mem.u16(sprite + 24 + 18), 2);
    mem.set_u32(obj_sprite_count, 76);
    uint32_t head = mem.u32(dl_head);
    call(fx_line_draw, {line});
    EXPECT_EQ(mem.u32(dl_head), head);
    EXPECT_EQ(mem.u32(obj_sprite_count), 76u);
}

TEST_F(EffectObjects, ABarIsAFillRectangleInTheColourOfItsPhase) {
    for (uint32_t k = 0; k < 16; k++) {
        mem.set_u32(bar_colours + 4 * k, 0xC0100000 + k);
    }
    mem.set_u16(frame_count, 14);
    uint32_t bar = fx_record(2);
    mem.set_f32(bar + x, 50.5f);
    mem.set_f32(bar + y, 200.25f);
    mem.set_u32(bar + w20, 101);
    mem.set_u32(bar + w24, 3);
    call(fx_bar_draw, {bar});
    std::vector<uint32_t> words;
    for (uint32_t at = display_list; at < mem.u32(dl_head); at += 4) {
        words.push_back(mem.u32(at));
    }
    const std::vector<uint32_t> expected = {0x06000000, 0x80079830, 0xBA001402, 0x00300000, 0xF7000000,
                                            0xC0100001, 0xF6000000 | 52u << 14 | 200u << 2, 50u << 14 | 175u << 2};
    EXPECT_EQ(words, expected);
}

TEST_F(EffectObjects, AMarkerFadesInHoldsFadesOutAndIsFreed) {
    mem.set_u32(fx_update_table, fx_kind0_update);
    mem.set_u32(kind0_variants + 4, fx_marker_update);
    uint32_t marker = fx_record(0);
    mem.set_u8(marker, 1);
    mem.set_u8(marker + variant, 1);
    mem.set_u32(marker + w34, 30);
    mem.set_f32(marker + y, 100.0f);
    std::vector<int> states;
    int frame = 0;
    for (; frame < 200 && mem.u8(marker) != 0; frame++) {
        mem.set_u16(frame_count, (uint16_t)frame);
        call(fx_kind0_update, {marker});
        states.push_back(mem.u8(marker + state));
    }
    EXPECT_EQ(mem.u8(marker + layer), 1);
    auto count = [&](int s) { return (int)std::count(states.begin(), states.end(), s); };
    // One set-up call, 24 fade-in steps (the 24th reaches 240), 30 held
    // frames, 24 fade-out steps (15 is the first level below 20), then the free.
    EXPECT_EQ(count(1), 24);
    EXPECT_EQ(count(2), 30);
    EXPECT_EQ(count(3), 24);
    EXPECT_EQ(frame, 1 + 24 + 30 + 24 + 1);
    // It bobbed a pixel a frame: down while bit 3 of the frame count is
    // clear, up while it is set.
    float expected_y = 100.0f;
    for (int f = 0; f < frame; f++) {
        expected_y += (f & 8) != 0 ? 1.0f : -1.0f;
    }
    EXPECT_EQ(mem.f32(marker + y), expected_y);
}

} // namespace
} // namespace zbc::test
