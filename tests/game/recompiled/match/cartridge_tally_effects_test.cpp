// The results tally's effects on the synthetic cartridge, through the game's
// own update routines: a typed text's characters and a dropped badge land at
// their natural size and settle, letting the tally go on; a wobbling badge
// zooms in to its natural size, swings, and leaves drifting away from the
// field's middle.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cartridge_boot.h"
#include "game_fixture.h"

namespace zbc::test {
namespace {

constexpr uint32_t fx_record = 0x801D55A0;
constexpr uint32_t text_update = 0x8002A220, badge_update = 0x8002B3A0, zoom_update = 0x8002BDB0;
constexpr uint32_t fx_chain_ready = 0x80102000, result_player = 0x801D7BB4, player_1 = 0x801D25A0;
constexpr uint32_t held_buttons = 0x80390000, text = 0x80390010, char_records = 0x801BCD30;

class CartridgeTallyEffects : public GameTest {
protected:
    CartridgeTallyEffects() {
        load_cartridge(rdram(), cartridge::build_cartridge());
        // The effects read the result player's held buttons: none.
        mem.set_u32(result_player, player_1);
        mem.set_u32(player_1 + 0xB8, held_buttons);
        mem.set_u16(held_buttons, 0);
        mem.fill(fx_record, 56, 0);
        mem.set_u8(fx_record + 0, 1);
    }
    int8_t state() { return (int8_t)mem.u8(fx_record + 2); }
    // Runs the update until the state leaves `from` or `limit` frames have
    // passed; returns the frames run.
    int run_while_in(uint32_t update, int8_t from, int limit) {
        int frames = 0;
        while (state() == from && mem.u8(fx_record) != 0 && frames < limit) {
            call(update, {fx_record});
            frames++;
        }
        return frames;
    }
};

TEST_F(CartridgeTallyEffects, TypedCharactersLandAtTheirOwnSizeAndTheTextSettles) {
    mem.write_cstring(text, "WIN");
    mem.set_u8(fx_record + 1, 2);
    mem.set_u32(fx_record + 0x18, text);
    mem.set_u8(fx_chain_ready, 0);
    // After one set-up frame the first character shows in the 12th frame and
    // each next one 6 frames later; the last lands seven frames after it
    // shows.
    const int frames = run_while_in(text_update, 0, 200);
    ASSERT_EQ(state(), 1) << "the text never settled";
    EXPECT_EQ(frames, 1 + 12 + 6 + 6 + 7);
    EXPECT_EQ(mem.u8(fx_chain_ready), 1);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(mem.f32(char_records + 8 * i), 1.0f) << "character " << i;
        EXPECT_EQ(mem.u8(char_records + 8 * i + 4), 255) << "character " << i;
    }
}

TEST_F(CartridgeTallyEffects, ADroppedBadgeLandsAtItsOwnSizeAndSettles) {
    mem.set_u8(fx_record + 1, 6);
    mem.set_u8(fx_chain_ready, 0);
    const int frames = run_while_in(zoom_update, 0, 200);
    ASSERT_EQ(state(), 1) << "the badge never settled";
    // One set-up frame, then 5.0 down by 0.6 to below 1.0 in seven.
    EXPECT_EQ(frames, 1 + 7);
    EXPECT_EQ(mem.f32(fx_record + 0x14), 1.0f);
    EXPECT_EQ(mem.u8(fx_record + 7), 255);
    EXPECT_EQ(mem.u8(fx_chain_ready), 1);
}

struct BadgeSide {
    uint8_t variant;
    // How far the badge drifts down each frame while it fades away and while
    // it shrinks away (up when negative).
    float fade_drift, shrink_drift;
};

void PrintTo(const BadgeSide& side, std::ostream* out) {
    *out << "variant " << (int)side.variant;
}

class CartridgeWobblingBadges : public CartridgeTallyEffects, public testing::WithParamInterface<BadgeSide> {};

TEST_P(CartridgeWobblingBadges, ZoomsInSwingsAndFadesAwayDrifting) {
    const BadgeSide& row = GetParam();
    mem.set_u8(fx_record + 1, 5);
    mem.set_u8(fx_record + 5, row.variant);
    mem.set_u32(fx_record + 0x18, 1);
    ASSERT_EQ(run_while_in(badge_update, 0, 1), 1);
    // From twice its size to its own in 16 frames.
    EXPECT_EQ(run_while_in(badge_update, 1, 200), 16);
    EXPECT_EQ(mem.f32(fx_record + 0x14), 1.0f);
    EXPECT_EQ(run_while_in(badge_update, 2, 200), 50);
    ASSERT_EQ(state(), 3) << "the badge fades away next";
    const float y = mem.f32(fx_record + 0x10);
    call(badge_update, {fx_record});
    call(badge_update, {fx_record});
    EXPECT_FLOAT_EQ(mem.f32(fx_record + 0x10), y + 2 * row.fade_drift);
    // It fades out in 62 frames and is freed.
    for (int frame = 0; frame < 100 && mem.u8(fx_record) != 0; frame++) {
        call(badge_update, {fx_record});
    }
    EXPECT_EQ(mem.u8(fx_record), 0) << "the badge was never freed";
}

TEST_P(CartridgeWobblingBadges, ShrinksAwayDriftingUntilItIsTooSmall) {
    const BadgeSide& row = GetParam();
    mem.set_u8(fx_record + 1, 5);
    mem.set_u8(fx_record + 5, row.variant);
    mem.set_u8(fx_record + 2, 4);
    mem.set_f32(fx_record + 0x10, 144.0f);
    mem.set_f32(fx_record + 0x14, 1.0f);
    call(badge_update, {fx_record});
    EXPECT_NEAR(mem.f32(fx_record + 0x14), 0.95f, 1e-6f);
    EXPECT_FLOAT_EQ(mem.f32(fx_record + 0x10), 144.0f + row.shrink_drift);
    // Down by 0.05 a frame to below 0.1: eighteen more frames.
    const int frames = run_while_in(badge_update, 4, 200);
    EXPECT_EQ(state(), 5);
    EXPECT_GE(frames, 17);
    EXPECT_LE(frames, 18);
    EXPECT_LT(mem.f32(fx_record + 0x14), 0.1f);
}

INSTANTIATE_TEST_SUITE_P(BothBadges, CartridgeWobblingBadges,
                         testing::Values(BadgeSide{0, -0.5f, -1.0f}, BadgeSide{1, 0.75f, 1.5f}),
                         [](const testing::TestParamInfo<BadgeSide>& info) {
                             return info.param.variant == 0 ? std::string("Opponents") : std::string("Own");
                         });

TEST_F(CartridgeTallyEffects, TheTallyTypesItsScriptsAndAwardsTheMultipliedBonus) {
    constexpr uint32_t player_2 = 0x801D79F0, fields = 0x80391000, pressed = 0x80390004;
    constexpr uint32_t results_tally_step = 0x8000A778, fx_objs_update = 0x800114F8;
    // Three of the first count, one of the second, five in the list, after
    // a match of 1:10, both fields empty.
    for (uint32_t player : {player_1, player_2}) {
        mem.set_u32(player + 0xB0, player == player_1 ? fields : fields + 0x200);
        mem.set_u32(player + 0xB4, pressed);
        mem.set_u32(player + 0xB8, held_buttons);
    }
    mem.fill(fields, 0x400, 0);
    mem.set_u16(pressed, 0);
    mem.set_u32(player_1 + 0xD0, player_2);
    mem.set_u8(player_1 + 0x70, 3);
    mem.set_u8(player_1 + 0x71, 1);
    mem.set_u8(player_1 + 0x73, 5);
    mem.set_u32(player_1 + 0x104, 1000);
    mem.set_u8(0x801D7B82, 1);
    mem.set_u8(0x801D7B81, 10);
    mem.fill(fx_record, 56, 0);
    mem.set_u8(0x801D7B72, 0);
    mem.set_u8(0x801D7B71, 5);
    int frames = 0;
    for (; mem.u8(0x801D7B71) != 6 && frames < 5000; frames++) {
        call(results_tally_step);
        call(fx_objs_update);
    }
    ASSERT_EQ(mem.u8(0x801D7B71), 6) << "the tally never ended, in step " << (int)mem.u8(0x801D7B72);
    // 100000 for the second count, 3000 for the first, 4000 for a time
    // between 60 and 89 seconds, times the factor 3 of a count of five.
    EXPECT_EQ(mem.u32(player_1 + 0x104), 1000u + (100000 + 3000 + 4000) * 3);
    EXPECT_EQ(mem.read_cstring(0x80102001), "321000");
    EXPECT_EQ(mem.read_cstring(0x801D0B80), "       *3");
    EXPECT_EQ(mem.read_cstring(0x801BCB30), "TIMES");
    EXPECT_EQ(mem.read_cstring(0x801D1218), "4000");
}

} // namespace
} // namespace zbc::test
