#include <algorithm>

#include "screens_fixture.h"

namespace zbc::test {
namespace {

using namespace match;
using namespace screens;
using Log = std::vector<std::string>;

constexpr uint32_t swing_sprites_init = 0x8000BC4C, swing_sprite_step = 0x8000BD10, drop_sprite_step = 0x8000BD60;
constexpr uint32_t swing_screen_slide = 0x80007C48, swing_screen_drop = 0x80008034;
constexpr uint32_t swing_screen_timed = 0x80008888, leave_to_records = 0x80007F48;
constexpr uint32_t sprite(uint32_t i) { return 0x801D2120 + 144 * i; }
constexpr uint32_t slide_speed = 0x801D6AD4;

class SwingScreens : public ScreensTest {
protected:
    SwingScreens() {
        spy_common();
        log.spy(objmtx_set_rotation, "rotate", 2);
        log.spy(obj_sprite_queue, "sprite", 1);
        log.spy(obj_sprite_from_template, "sprite_template", 4);
        log.spy(pad_latch, "pad_latch");
        log.spy(game_rand, "rand", 0, [this](uint8_t*, recomp_context* ctx) {
            ctx->r2 = (gpr)(int32_t)rolls[roll_index++ % rolls.size()];
        });
        plant_players();
        const int8_t phases[8] = {0, 1, 2, 3, -1, -2, 9, 5};
        for (uint32_t i = 0; i < 8; i++) {
            mem.set_u8(0x8007F1A4 + i, (uint8_t)phases[i]);
            mem.set_u8(0x8007F14C + i, (uint8_t)(200 + i));
            mem.set_u8(0x8007F154 + i, (uint8_t)(int8_t)(-3 - (int)i));
            mem.set_u8(0x8007F15C + i, (uint8_t)(int8_t)(11 + i));
        }
        set_double(0x800ACD28, 0.75);
        set_double(0x800ACD30, 4.5);
        set_double(0x800ACD38, 1.5);
        set_double(0x800ACD40, 0.5);
        set_double(0x800ACA90, 0.5);
        set_double(0x800ACA98, 7.25);
    }
    void set_double(uint32_t at, double value) {
        uint64_t bits = double_bits(value);
        mem.set_u32(at, (uint32_t)(bits >> 32));
        mem.set_u32(at + 4, (uint32_t)bits);
    }
    float f32(uint32_t at) {
        uint32_t bits = mem.u32(at);
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    void set_f32(uint32_t at, float value) { mem.set_u32(at, float_bits(value)); }
    static size_t count(const Log& calls, const std::string& prefix) {
        return (size_t)std::count_if(calls.begin(), calls.end(),
                                     [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }

    std::vector<int32_t> rolls = {1234};
    size_t roll_index = 0;
};

TEST_F(SwingScreens, InitGivesEachSpriteItsPointOfTheSwing) {
    rolls = {1234, 0, 999, 1000, 7, 2500, 42, 1499};
    call(swing_sprites_init);
    const int32_t phases[8] = {0, 1, 2, 3, -1, -2, 9, 5};
    for (uint32_t i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        int32_t speed = rolls[i] % 1000 + 500;
        EXPECT_EQ((int32_t)mem.u32(sprite(i) + 0x84), speed);
        EXPECT_EQ((int32_t)mem.u32(sprite(i) + 0x70), speed * phases[i]);
        EXPECT_EQ((int32_t)mem.u32(sprite(i) + 0x80), 10 - phases[i]);
    }
}

TEST_F(SwingScreens, SwingReversesEveryTenFrames) {
    uint32_t a = sprite(2);
    mem.set_u32(a + 0x80, 10);
    mem.set_u32(a + 0x84, 600);
    mem.set_u32(a + 0x70, 0);
    std::vector<int32_t> angles;
    for (int frame = 0; frame < 40; frame++) {
        call(swing_sprite_step, {a});
        angles.push_back((int32_t)mem.u32(a + 0x70));
    }
    EXPECT_EQ(angles[8], 9 * 600);
    EXPECT_EQ(angles[9], 8 * 600);
    EXPECT_EQ(angles[18], -600);
    EXPECT_EQ(angles[19], 0);
    EXPECT_EQ(angles[39], 0);
    EXPECT_EQ(angles[28], 9 * 600);
    Log calls = log.take();
    ASSERT_EQ(calls.size(), 40u);
    EXPECT_EQ(calls[0], "rotate(801D2258, 600)");
    EXPECT_EQ(calls[9], "rotate(801D2258, 4800)");
}

TEST_F(SwingScreens, DropStartsWaitsAndFalls) {
    uint32_t a = sprite(1);
    mem.set_u8(a + 0x60, 0);
    mem.set_u16(a + 0x2A, 0x1234);
    set_f32(a + 0x68, 9.0f);
    mem.set_u32(a + 0x74, 77);
    call(drop_sprite_step, {a});
    EXPECT_EQ(mem.u8(a + 0x60), 1);
    EXPECT_EQ((int16_t)mem.u16(a + 0x2A), -192);
    EXPECT_EQ(f32(a + 0x68), 0.0f);
    EXPECT_EQ(mem.u32(a + 0x74), 0u);
    Log calls = log.take();
    EXPECT_EQ(count(calls, "rand"), 8u);
    EXPECT_EQ(calls.back().rfind("rotate(801D21C8", 0), 0u) << calls.back();

    mem.set_u32(a + 0x7C, 2);
    call(drop_sprite_step, {a});
    EXPECT_EQ(mem.u8(a + 0x60), 1);
    EXPECT_EQ(mem.u32(a + 0x7C), 1u);
    call(drop_sprite_step, {a});
    EXPECT_EQ(mem.u8(a + 0x60), 2);
    EXPECT_EQ(mem.u32(a + 0x7C), 0u);
    EXPECT_EQ(count(log.take(), "rotate"), 2u);

    mem.set_u8(a + 0x60, 3);
    mem.set_u16(a + 0x2A, 40);
    call(drop_sprite_step, {a});
    EXPECT_EQ(mem.u16(a + 0x2A), 40);
    EXPECT_EQ(log.take().size(), 1u);
}

TEST_F(SwingScreens, FallLandsBouncesAndRests) {
    const struct {
        float speed;
        int16_t y;
        int32_t floor;
        float speed_after;
        int16_t y_after;
        int32_t floor_after;
        uint16_t landed, rested;
    } cases[] = {
        {3.9f, 100 * 4, 50, 4.0f, 104 * 4, 50, 0, 0},          // limited to 4 pixels a frame
        {1.0f, 401, 50, 1.75f, 101 * 4, 50, 0, 0},             // fraction bits dropped
        {3.0f, 105 * 4, 10, -1.875f, 106 * 4, 33 + 32, 1, 0},  // lands and bounces
        {0.5f, 105 * 4, 10, 1.25f, 106 * 4, 33 + 32, 1, 1},    // lands and rests
        {0.75f, 105 * 4, 10, 1.5f, 106 * 4, 33 + 32, 1, 1},    // rests at the resting speed itself
        {0.0f, 105 * 4, 10, 0.75f, 105 * 4, 10, 0, 0},         // below a pixel
        {-1.875f, 106 * 4, 65, -1.125f, 105 * 4, 65, 0, 0},    // going up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        uint32_t a = sprite(4);
        mem.set_u8(a + 0x60, 2);
        set_f32(a + 0x68, c.speed);
        mem.set_u16(a + 0x2A, (uint16_t)c.y);
        mem.set_u32(a + 0x74, (uint32_t)c.floor);
        mem.set_u32(a + 0x78, 33);
        mem.set_u16(landing_signal, 0);
        mem.set_u16(rest_signal, 0);
        call(drop_sprite_step, {a});
        EXPECT_EQ(f32(a + 0x68), c.speed_after);
        EXPECT_EQ((int16_t)mem.u16(a + 0x2A), c.y_after);
        EXPECT_EQ((int32_t)mem.u32(a + 0x74), c.floor_after);
        EXPECT_EQ(mem.u16(landing_signal), c.landed);
        EXPECT_EQ(mem.u16(rest_signal), c.rested);
    }
}

TEST_F(SwingScreens, LeaveToRecordsChoosesThePageByModeAndVariant) {
    const struct {
        uint8_t special;
        int8_t variant, page;
    } cases[] = {{0, 0, 0}, {0, 1, 1}, {0, 2, 9}, {1, 0, 3}, {1, 2, 2}, {1, 1, 9}, {2, 0, 9}, {0, -1, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.special << " " << (int)c.variant);
        mem.set_u8(records_page, 9);
        mem.set_u8(menu_special_flag, c.special);
        mem.set_u32(result_player, player_2);
        mem.set_u8(player_2 + 0x5A, (uint8_t)c.variant);
        mem.set_u8(player_1 + 0x5A, 5);
        mem.set_u8(draw_path, 1);
        mem.set_u8(sub_screen_id, 4);
        mem.set_u16(screen_id, 0x0F03);
        mem.set_u8(wipe_active, 3);
        mem.set_u8(match_mode_flag, 1);
        mem.set_u32(0x801D7BBC, 0x12345678);
        mem.set_u8(game_active, 1);
        mem.set_u8(0x801D7B4D, 0);
        call(leave_to_records);
        EXPECT_EQ((int8_t)mem.u8(records_page), c.page);
        EXPECT_EQ(mem.u8(draw_path), 0);
        EXPECT_EQ(mem.u8(sub_screen_id), 0);
        EXPECT_EQ(mem.u8(other_screen_id), 6);
        EXPECT_EQ(mem.u8(0x801D7B4D), 1);
        EXPECT_EQ(mem.u16(screen_id), 0);
        EXPECT_EQ(mem.u8(wipe_active), 0);
        EXPECT_EQ(mem.u8(menu_special_flag), 0);
        EXPECT_EQ(mem.u8(match_mode_flag), 0);
        EXPECT_EQ(mem.u32(0x801D7BBC), 0u);
        EXPECT_EQ(mem.u8(player_1 + 0x5A), 0);
        EXPECT_EQ(mem.u8(player_2 + 0x5A), 0);
        EXPECT_EQ(mem.u8(game_active), 0);
    }
}

TEST_F(SwingScreens, ResultScreensRefuseAMissingResultPlayer) {
    mem.set_u32(result_player, 0);
    EXPECT_DEATH(call(leave_to_records), "leave_to_records");
    mem.set_u8(screen_phase, 4);
    EXPECT_DEATH(call(swing_screen_slide), "swing_screen_slide");
}

TEST_F(SwingScreens, SlideScreenRunsItsPhases) {
    mem.set_u32(result_player, player_2);
    mem.set_u8(screen_id, 3);
    mem.set_u8(screen_phase, 0);
    mem.set_u8(all_stages_cleared, 1);
    mem.set_u16(rest_signal, 1);
    call(swing_screen_slide);
    Log calls = log.take();
    EXPECT_EQ(Log(calls.begin(), calls.begin() + 3), (Log{"pad_latch", "dma(0011D1E0, 80128A40, 9344)",
                                                          "sprite_template(0, 801D2120, 801D2138, 801D2150)"}));
    auto after_load = std::find(calls.begin(), calls.end(), "stop_effects");
    ASSERT_NE(after_load, calls.end());
    EXPECT_EQ(Log(after_load, after_load + 5), (Log{"stop_effects", "music(13)", "white(3)", "black(3)", "wipe(1)"}));
    EXPECT_EQ(count(calls, "sprite("), 8u);
    EXPECT_EQ(count(calls, "bg_queue"), 3u);
    EXPECT_EQ(mem.u8(screen_phase), 1);
    EXPECT_EQ(mem.u16(rest_signal), 0);
    EXPECT_EQ(mem.u8(all_stages_cleared), 0);
    // The loader's placement, before the first drop step moves it.
    EXPECT_EQ(mem.u16(sprite(2) + 0x28), 4 * (72 + 202));
    EXPECT_EQ(mem.u32(sprite(2) + 0x34), 0x80128A40u + 1168 * 5);
    EXPECT_EQ(mem.u32(sprite(2) + 0x4C), 0x80128A40u + 1168 * 5 + 0x480);
    EXPECT_EQ((int32_t)mem.u32(sprite(2) + 0x78), -5);
    EXPECT_EQ(mem.u32(sprite(2) + 0x7C), 13u);

    wipe_result = 1;
    call(swing_screen_slide);
    EXPECT_EQ(mem.u8(screen_phase), 2);
    set_f32(slide_speed, 3.0f);
    mem.set_u16(landing_signal, 1);
    call(swing_screen_slide);
    EXPECT_EQ(mem.u8(screen_phase), 3);
    EXPECT_EQ(f32(slide_speed), 0.0f);
    mem.set_u16(landing_signal, 0);
    for (uint32_t i = 0; i < 8; i++) {
        mem.set_u8(sprite(i) + 0x60, 3); // resting, so the frames below only swing
    }
    call(swing_screen_slide);
    EXPECT_EQ(mem.u8(screen_phase), 3);
    mem.set_u16(landing_signal, 1);
    call(swing_screen_slide);
    EXPECT_EQ(mem.u8(screen_phase), 4);

    // The slide, each layer stopping at 240.
    mem.set_u16(layer(0) + 0x0C, 238 * 4);
    mem.set_u16(layer(1) + 0x0C, 100 * 4 + 3);
    set_f32(slide_speed, 1.0f);
    mem.set_u16(rest_signal, 0);
    call(swing_screen_slide);
    EXPECT_EQ(f32(slide_speed), 1.5f);
    EXPECT_EQ(mem.u16(layer(0) + 0x0C), 239 * 4);
    EXPECT_EQ(mem.u16(layer(1) + 0x0C), 101 * 4);
    set_f32(slide_speed, 7.0f);
    call(swing_screen_slide);
    EXPECT_EQ(f32(slide_speed), 8.0f);
    EXPECT_EQ(mem.u16(layer(0) + 0x0C), 240 * 4);
    EXPECT_EQ(mem.u16(layer(1) + 0x0C), 109 * 4);
    EXPECT_EQ(mem.u8(screen_phase), 4);
    log.take();

    // Start held on the opponent's pad skips, still drawing the frame.
    mem.set_u32(result_player, player_1);
    mem.set_u16(0x80382006, 0x1000);
    call(swing_screen_slide);
    EXPECT_EQ(mem.u8(screen_id), 15);
    EXPECT_EQ(mem.u8(screen_phase), 1);
    EXPECT_EQ(count(log.take(), "sprite("), 8u);

    mem.set_u8(screen_id, 3);
    mem.set_u8(screen_phase, 4);
    mem.set_u16(0x80382006, 0xEFFF);
    mem.set_u16(0x80382002, 0x1000); // the result player's own Start does not count
    mem.set_u16(rest_signal, 1);
    call(swing_screen_slide);
    EXPECT_EQ(mem.u8(screen_id), 3);
    EXPECT_EQ(mem.u8(screen_phase), 5);
    EXPECT_EQ(mem.u16(screen_countdown), 120);

    mem.set_u8(flow_text_busy, 1);
    call(swing_screen_slide);
    EXPECT_EQ(mem.u8(screen_phase), 5);
    mem.set_u8(flow_text_busy, 0);
    call(swing_screen_slide);
    EXPECT_EQ(mem.u8(screen_phase), 6);
    mem.set_u16(screen_countdown, 2);
    call(swing_screen_slide);
    EXPECT_EQ(mem.u8(screen_phase), 6);
    call(swing_screen_slide);
    EXPECT_EQ(mem.u8(screen_phase), 7);
    wipe_result = 0;
    call(swing_screen_slide);
    EXPECT_EQ(mem.u8(other_screen_id), 0);
    wipe_result = 1;
    call(swing_screen_slide);
    EXPECT_EQ(mem.u8(other_screen_id), 6);
    EXPECT_EQ(mem.u16(screen_id), 0);
}

TEST_F(SwingScreens, DropScreenSkipsOnAnyButtonWithoutDrawing) {
    mem.set_u8(screen_phase, 0);
    mem.set_u16(rest_signal, 1);
    call(swing_screen_drop);
    Log calls = log.take();
    auto bg = std::find(calls.begin(), calls.end(), "match_bg_load");
    ASSERT_NE(bg, calls.end());
    EXPECT_EQ(Log(bg, bg + 7), (Log{"match_bg_load", "palette_scale(801CDCC8, 3F000000)", "stop_effects",
                                    "music(13)", "white(3)", "black(3)", "wipe(1)"}));
    EXPECT_EQ(mem.u8(screen_phase), 1);

    for (uint32_t pad : {0x800DC760u, 0x800DC766u}) {
        mem.set_u16(0x800DC760, 0);
        mem.set_u16(0x800DC766, 0);
        mem.set_u16(pad, 0x0001);
        mem.set_u8(screen_id, 4);
        mem.set_u8(screen_phase, 2);
        call(swing_screen_drop);
        EXPECT_EQ(mem.u8(screen_id), 15);
        EXPECT_EQ(mem.u8(screen_phase), 1);
        EXPECT_EQ(log.take(), Log{});
    }
    mem.set_u16(0x800DC760, 0);
    mem.set_u16(0x800DC766, 0);
    mem.set_u8(screen_id, 4);
    mem.set_u8(screen_phase, 2);
    mem.set_u16(rest_signal, 0);
    call(swing_screen_drop);
    EXPECT_EQ(mem.u8(screen_phase), 2);
    calls = log.take();
    EXPECT_EQ(count(calls, "bg_queue"), 1u);
    EXPECT_EQ(count(calls, "sprite("), 8u);
    mem.set_u16(rest_signal, 1);
    call(swing_screen_drop);
    EXPECT_EQ(mem.u8(screen_phase), 3);
    EXPECT_EQ(mem.u16(screen_countdown), 120);
    call(swing_screen_drop);
    EXPECT_EQ(mem.u8(screen_phase), 4);
    mem.set_u16(screen_countdown, 1);
    call(swing_screen_drop);
    EXPECT_EQ(mem.u8(screen_phase), 5);
    wipe_result = 1;
    mem.set_u32(result_player, player_1);
    call(swing_screen_drop);
    EXPECT_EQ(mem.u8(other_screen_id), 6);
}

TEST_F(SwingScreens, TimedScreenPlaysItsMusicAndOnlySwings) {
    for (uint8_t cleared : {0, 1}) {
        SCOPED_TRACE((int)cleared);
        mem.set_u8(screen_phase, 0);
        mem.set_u8(all_stages_cleared, cleared);
        roll_index = 0;
        call(swing_screen_timed);
        Log calls = log.take();
        EXPECT_EQ(calls[0], "stop_effects");
        EXPECT_EQ(calls[1], cleared ? "music(14)" : "music(13)");
        EXPECT_EQ(count(calls, "rand"), 8u);
        EXPECT_EQ(count(calls, "rotate"), 8u);
        EXPECT_EQ(count(calls, "sprite("), 8u);
        EXPECT_EQ(count(calls, "wipe(1)"), 1u);
        EXPECT_EQ(mem.u8(all_stages_cleared), 0);
        EXPECT_EQ(mem.u8(screen_phase), 2);
        EXPECT_EQ(mem.u16(screen_countdown), 120);
    }
    wipe_result = 1;
    call(swing_screen_timed);
    EXPECT_EQ(mem.u8(screen_phase), 3);
    mem.set_u8(flow_text_busy, 2);
    call(swing_screen_timed);
    EXPECT_EQ(mem.u8(screen_phase), 3);
    mem.set_u8(flow_text_busy, 0);
    call(swing_screen_timed);
    mem.set_u16(screen_countdown, 1);
    call(swing_screen_timed);
    EXPECT_EQ(mem.u8(screen_phase), 5);
    mem.set_u32(result_player, player_1);
    call(swing_screen_timed);
    EXPECT_EQ(mem.u8(other_screen_id), 6);
}

} // namespace
} // namespace zbc::test
