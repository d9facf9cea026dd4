// The gliding text, the wobbling badge and the zoom badge.
#include <bit>

#include "match_fixture.h"

namespace zbc::test {
namespace {

using namespace match;

constexpr uint32_t fx_glide_update = 0x8002AF80, fx_glide_draw = 0x8002B340;
constexpr uint32_t fx_badge_update = 0x8002B3A0, fx_badge_fade_away = 0x8002B574;
constexpr uint32_t fx_badge_shrink_away = 0x8002B5E8, fx_badge_draw = 0x8002B690;
constexpr uint32_t fx_zoom_update = 0x8002BDB0, fx_zoom_draw = 0x8002C0A8;
constexpr uint32_t text_draw_scaled = 0x8004E008;
constexpr uint32_t obj_sprite_from_template = 0x800178E0, objmtx_set_rotation = 0x80018514;

constexpr uint32_t pool = 0x801D55A0, chain_ready = 0x80102000, release_state = 0x801D7B93;
constexpr uint32_t panel_count_shown = 0x801D7B96, obj_sprite_count = 0x801D4470;
constexpr uint32_t held_pad = 0x80382002;
constexpr uint16_t held_a = 0x8000, held_l = 0x0020, held_r = 0x0010;

constexpr uint32_t slot(uint32_t i) { return pool + 56 * i; }

// Record fields.
constexpr uint32_t state = 2, substate = 3, variant = 5, image = 6, alpha = 7, layer = 8, spin = 10;
constexpr uint32_t x = 0x0C, y = 0x10, scale = 0x14, w18 = 0x18, w1C = 0x1C, w20 = 0x20, w24 = 0x24, w28 = 0x28,
                   w2C = 0x2C, w30 = 0x30, w34 = 0x34;

class BadgeEffects : public MatchTest {
protected:
    FakeFunction& sounds = install_entry_fake(sound_play_side);
    uint32_t record = slot(2);

    BadgeEffects() {
        plant_effect_state_tables(rdram());
        mem.set_u32(result_player, player_1);
        mem.set_u32(player_1 + 0xB8, held_pad);
        mem.set_u8(player_1 + 0x05, 1);
        mem.set_u8(record, 1);
    }
    void hold(uint16_t buttons) { mem.set_u16(held_pad, buttons); }
    void update(uint32_t routine, uint32_t r) { call(routine, {r}); }
};

// --- The gliding text ---

TEST_F(BadgeEffects, AGlideLandsExactlyOnItsTargetOnThe32ndFrame) {
    mem.set_u8(record + 1, 4);
    mem.set_f32(record + x, 34.0f);
    mem.set_f32(record + y, 100.0f);
    mem.set_u32(record + w24, 58);
    mem.set_u32(record + w28, 80);
    update(fx_glide_update, record); // aim
    EXPECT_EQ(mem.s32(record + w2C), 24 * 2048);
    EXPECT_EQ(mem.s32(record + w30), -20 * 2048);
    EXPECT_EQ(mem.u32(record + w34), 32u);
    float expected = 34.0f;
    for (int frame = 1; frame <= 31; frame++) {
        update(fx_glide_update, record);
        expected = (float)((double)expected + 24.0 * 2048.0 / 65535.0);
        ASSERT_EQ(mem.f32(record + x), expected) << frame;
    }
    EXPECT_GT(mem.f32(record + x), 57.25f);
    EXPECT_EQ(mem.u8(record + state), 1);
    update(fx_glide_update, record);
    EXPECT_EQ(mem.f32(record + x), 58.0f);
    EXPECT_EQ(mem.f32(record + y), 80.0f);
    EXPECT_EQ(mem.u8(record + state), 2);
    update(fx_glide_update, record); // it rests
    EXPECT_EQ(mem.f32(record + x), 58.0f);
    EXPECT_EQ(mem.u8(record + state), 2);
}

TEST_F(BadgeEffects, ALinkedGlideWaitsForItsLineAndFollowsItOntoIt) {
    const struct {
        uint16_t held;
        int frames;
    } cases[] = {{0, 31}, {held_a, 20}, {held_l, 15}, {held_r, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        hold(c.held);
        uint32_t line = slot(7);
        mem.set_f32(line + x, 206.0f);
        mem.set_f32(line + y, 184.0f);
        mem.set_u32(line + w1C, 0);
        mem.set_u8(record + 1, 4);
        mem.set_u8(record + variant, 1);
        mem.set_u8(record + state, 0);
        mem.set_u8(record + layer, 9);
        mem.set_f32(record + x, 148.0f);
        mem.set_f32(record + y, 129.0f);
        mem.set_u32(record + w24, line);
        mem.set_u8(panel_count_shown, 1);
        update(fx_glide_update, record);
        EXPECT_EQ(mem.u8(record + state), 0); // 184 is not yet in view
        // The line keeps scrolling up by two pixels a frame.
        mem.set_f32(line + y, 183.5f);
        update(fx_glide_update, record);
        EXPECT_EQ(mem.u8(record + state), 1);
        EXPECT_EQ(mem.u32(record + w34), 64u);
        EXPECT_EQ(mem.u8(panel_count_shown), 0);
        EXPECT_EQ(mem.u8(record + layer), 0);
        int frames = 0;
        while (mem.u8(record + state) == 1 && frames < 100) {
            mem.set_f32(line + y, mem.f32(line + y) - 2.0f);
            update(fx_glide_update, record);
            frames++;
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(mem.f32(record + x), 206.0f);
        EXPECT_EQ(mem.f32(record + y), (float)(int)mem.f32(line + y));
        EXPECT_EQ(mem.u32(line + w1C), 4u);
        update(fx_glide_update, record); // then it is freed
        EXPECT_EQ(mem.u8(record), 0);
        mem.set_u8(record, 1);
    }
}

TEST_F(BadgeEffects, AGlidingTextDrawsItsTextAtNaturalSize) {
    FakeFunction& draw = install_entry_fake(text_draw_scaled);
    mem.set_u32(record + w20, 0x801BC720);
    mem.set_f32(record + x, 57.9f);
    mem.set_f32(record + y, 104.0f);
    mem.set_u32(record + w1C, 4);
    mem.set_u32(record + w18, 0x1FF);
    call(fx_glide_draw, {record});
    ASSERT_EQ(draw.call_count(), 1u);
    const RecordedCall& c = draw.calls()[0];
    EXPECT_EQ(c.a0, 0x801BC720u);
    EXPECT_EQ(c.a1, 57u);
    EXPECT_EQ(c.a2, 104u);
    EXPECT_EQ(c.a3, 4u);
    EXPECT_EQ(std::bit_cast<float>(c.stack_arg(rdram(), 0)), 1.0f);
    EXPECT_EQ(std::bit_cast<float>(c.stack_arg(rdram(), 1)), 1.0f);
    EXPECT_EQ(c.stack_arg(rdram(), 2), 0xFFu);
}

// --- The wobbling badge ---

class WobblingBadge : public BadgeEffects {
protected:
    WobblingBadge() {
        mem.set_u64(0x800AD6A0, double_bits(0.125)); // zoom step
        mem.set_u64(0x800AD6A8, double_bits(1.0));   // zoom end
        mem.set_u64(0x800AD6B0, double_bits(0.5));   // fade drift, variant 0
        mem.set_u64(0x800AD6B8, double_bits(0.25));  // fade drift, variant 1
        mem.set_u64(0x800AD6C0, double_bits(2.0));   // shrink drift, variant 0
        mem.set_u64(0x800AD6C8, double_bits(1.5));   // shrink drift, variant 1
        mem.set_u64(0x800AD6D0, double_bits(0.0625)); // shrink step
        mem.set_u64(0x800AD6D8, double_bits(0.5));   // shrink end
        mem.set_u8(record + 1, 5);
    }
};

TEST_F(WobblingBadge, ItZoomsInAndWobblesTenDampedSwings) {
    mem.set_u8(record + variant, 1);
    mem.set_u32(record + w18, 1);
    update(fx_badge_update, record);
    EXPECT_EQ(mem.f32(record + x), 246.0f);
    EXPECT_EQ(mem.f32(record + y), 144.0f);
    EXPECT_EQ(mem.f32(record + scale), 2.0f);
    EXPECT_EQ(mem.u8(record + image), 6);
    EXPECT_EQ(mem.u8(record + layer), 1);
    int zoom = 0;
    while (mem.u8(record + state) == 1) {
        update(fx_badge_update, record);
        zoom++;
        EXPECT_EQ(mem.u8(record + alpha), 8 * zoom);
    }
    EXPECT_EQ(zoom, 8); // 2.0 - 8 x 0.125 reaches 1.0
    EXPECT_EQ(mem.u16(record + spin), (uint16_t)(8 * 2047));
    EXPECT_EQ(mem.u32(record + w1C), 8u);
    EXPECT_EQ(mem.f32(record + scale), 1.0f);

    mem.set_u16(record + spin, 0);
    std::vector<int32_t> speeds;
    int wobble = 0;
    while (mem.u8(record + state) == 2 && wobble < 100) {
        if (wobble % 5 == 0) {
            speeds.push_back(mem.s32(record + w20));
        }
        update(fx_badge_update, record);
        wobble++;
        if (wobble == 1) {
            EXPECT_EQ(mem.u16(record + spin), 1820);
        }
    }
    EXPECT_EQ(wobble, 50);
    EXPECT_EQ(speeds, (std::vector<int32_t>{10, -10, 8, -8, 6, -6, 4, -4, 2, -2}));
    EXPECT_EQ(mem.u16(record + spin), 0);
    EXPECT_EQ(mem.s32(record + w20), 0);
    EXPECT_EQ(mem.u32(record + w1C), 8u); // the offset keeps the zoom's count
}

TEST_F(WobblingBadge, TheAlphaJumpsFromAbove240To255) {
    mem.set_u8(record + state, 1);
    mem.set_f32(record + scale, 2.0f);
    mem.set_u8(record + alpha, 232);
    std::vector<int> alphas;
    for (int k = 0; k < 3; k++) {
        update(fx_badge_update, record);
        alphas.push_back(mem.u8(record + alpha));
    }
    EXPECT_EQ(alphas, (std::vector<int>{240, 248, 255}));
}

TEST_F(WobblingBadge, TheFadeAwayTakes62FramesAndDriftsByVariant) {
    for (uint8_t v : {0, 1}) {
        SCOPED_TRACE(v);
        mem.set_u8(record, 1);
        mem.set_u8(record + variant, v);
        mem.set_u8(record + state, 3);
        mem.set_u8(record + alpha, 255);
        mem.set_f32(record + y, 144.0f);
        int frames = 0;
        while (mem.u8(record + state) == 3) {
            update(fx_badge_update, record);
            frames++;
        }
        EXPECT_EQ(frames, 62);
        EXPECT_EQ(mem.u8(record + alpha), 0);
        EXPECT_EQ(mem.u8(record + state), 5);
        EXPECT_EQ(mem.f32(record + y), v == 1 ? 144.0f + 62 * 0.25f : 144.0f - 62 * 0.5f);
        update(fx_badge_update, record);
        EXPECT_EQ(mem.u8(record), 0);
    }
}

TEST_F(WobblingBadge, TheShrinkAwayDriftsByVariantUntilTheScaleIsSmall) {
    for (uint8_t v : {0, 1}) {
        SCOPED_TRACE(v);
        mem.set_u8(record + variant, v);
        mem.set_u8(record + state, 4);
        mem.set_f32(record + scale, 1.0f);
        mem.set_f32(record + y, 144.0f);
        int frames = 0;
        while (mem.u8(record + state) == 4) {
            call(fx_badge_shrink_away, {record});
            frames++;
        }
        EXPECT_EQ(frames, 9); // 1.0 - 9 x 0.0625 is the first scale below 0.5
        EXPECT_EQ(mem.f32(record + y), v == 1 ? 144.0f + 9 * 1.5f : 144.0f - 9 * 2.0f);
    }
}

// The draws of both badges: template records from the game's template with
// the image's size in 10.5, placed and scaled by the record.
class BadgeDraws : public WobblingBadge {
protected:
    FakeFunction& from_template = install_entry_fake(obj_sprite_from_template);
    FakeFunction& rotation = install_entry_fake(objmtx_set_rotation);
    static constexpr uint32_t sprite = 0x801D4580 + 24 * 3, matrix = 0x801D1230 + 24 * 3;

    BadgeDraws() {
        mem.set_u32(obj_sprite_count, 3);
        from_template.behaves([](uint8_t* rdram, recomp_context* ctx) {
            recomp::guest_write_u16(rdram, (uint32_t)ctx->r5 + 4, 40 << 5);  // width 40
            recomp::guest_write_u16(rdram, (uint32_t)ctx->r5 + 12, 24 << 5); // height 24
        });
        mem.set_u8(record + image, 6);
        mem.set_f32(record + x, 74.5f);
        mem.set_f32(record + y, 144.0f);
        mem.set_u16(record + spin, 0x1234);
        mem.set_u8(record + alpha, 0x9C);
    }
    std::vector<uint32_t> words() {
        std::vector<uint32_t> out;
        for (uint32_t at = display_list; at < mem.u32(dl_head); at += 4) {
            out.push_back(mem.u32(at));
        }
        return out;
    }
};

TEST_F(BadgeDraws, TheWobblingBadgeIsOffsetByItsZoomFrames) {
    mem.set_f32(record + scale, 1.5f);
    mem.set_u32(record + w1C, 8);
    call(fx_badge_draw, {record});
    ASSERT_EQ(from_template.call_count(), 1u);
    EXPECT_EQ(from_template.calls()[0].a0, 6u);
    EXPECT_EQ(mem.s16(sprite + 0), -12 * 4);
    EXPECT_EQ(mem.s16(sprite + 8), -18 * 4);
    EXPECT_EQ(mem.s16(sprite + 2), 682);
    EXPECT_EQ(mem.s16(sprite + 10), 682);
    ASSERT_EQ(rotation.call_count(), 1u);
    EXPECT_EQ(rotation.calls()[0].a1, 0x1234u);
    EXPECT_EQ(mem.s16(matrix + 16), 74 * 4);
    EXPECT_EQ(mem.s16(matrix + 18), 144 * 4);
    std::vector<uint32_t> list = words();
    ASSERT_EQ(list.size(), 28u);
    EXPECT_EQ(list[9], 0xFFFFFF9Cu);
    EXPECT_EQ(mem.u32(obj_sprite_count), 4u);
}

TEST_F(BadgeDraws, TheZoomBadgeIsCentredAtEveryScale) {
    mem.set_f32(record + scale, 5.0f);
    call(fx_zoom_draw, {record});
    EXPECT_EQ(mem.s16(sprite + 0), -100 * 4);
    EXPECT_EQ(mem.s16(sprite + 8), -60 * 4);
    EXPECT_EQ(mem.s16(sprite + 2), 204);
    // The first blow-up step's scale leaves the scale fields at 0.
    mem.set_u32(obj_sprite_count, 3);
    mem.set_f32(record + scale, 3933.0f);
    call(fx_zoom_draw, {record});
    EXPECT_EQ(mem.s16(sprite + 2), 0);
    EXPECT_EQ(mem.s16(sprite + 10), 0);
    // With 76 sprites queued nothing is drawn.
    mem.set_u32(obj_sprite_count, 76);
    uint32_t head = mem.u32(dl_head);
    call(fx_zoom_draw, {record});
    EXPECT_EQ(mem.u32(dl_head), head);
}

// --- The zoom badge ---

class ZoomBadge : public BadgeEffects {
protected:
    ZoomBadge() {
        mem.set_u64(0x800AD6E0, double_bits(1.0));
        mem.set_u64(0x800AD6E8, double_bits(1.0));
        mem.set_u8(record + 1, 6);
    }
};

TEST_F(ZoomBadge, ItDropsInFadingInAndClicksWhenItLands) {
    update(fx_zoom_update, record);
    EXPECT_EQ(mem.f32(record + scale), 5.0f);
    std::vector<int> alphas = {mem.u8(record + alpha)};
    int frames = 0;
    while (mem.u8(record + state) == 0 && frames < 40) {
        update(fx_zoom_update, record);
        alphas.push_back(mem.u8(record + alpha));
        frames++;
    }
    EXPECT_EQ(alphas, (std::vector<int>{0, 42, 84, 126, 168, 210, 252, 255}));
    EXPECT_EQ(mem.f32(record + scale), 1.0f);
    EXPECT_EQ(mem.u32(record + w2C), 120u);
    EXPECT_EQ(mem.u8(chain_ready), 1);
    ASSERT_EQ(sounds.call_count(), 1u);
    EXPECT_EQ(sounds.calls()[0].a0, 41u);
    EXPECT_EQ(sounds.calls()[0].a1, 1u);
}

TEST_F(ZoomBadge, LOrRInTheFirstFrameLandsItWithoutALandingClick) {
    update(fx_zoom_update, record);
    hold(held_r);
    update(fx_zoom_update, record);
    EXPECT_EQ(mem.f32(record + scale), 1.0f);
    EXPECT_EQ(mem.u8(record + alpha), 255);
    // Settled in the same frame: the one click is the settle's.
    EXPECT_EQ(mem.u8(record + state), 1);
    EXPECT_EQ(sounds.call_count(), 1u);
}

TEST_F(ZoomBadge, TheBlowUpFadesInSixStepsOrTwoAndReleasesTheTally) {
    const struct {
        uint16_t held;
        std::vector<int> alphas;
        float first_scale;
    } cases[] = {{0, {213, 171, 129, 87, 45, 0}, 3933.0f}, {held_a, {129, 0}, 11797.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        hold(c.held);
        mem.set_u8(record, 1);
        mem.set_u8(record + state, 1);
        mem.set_u8(release_state, 0);
        update(fx_zoom_update, record);
        EXPECT_EQ(mem.u8(record + state), 1);
        mem.set_u8(release_state, 1);
        update(fx_zoom_update, record);
        EXPECT_EQ(mem.u8(record + state), 2);
        mem.set_u8(record + alpha, 255);
        mem.set_f32(record + scale, 1.0f);
        update(fx_zoom_update, record); // substate 0
        std::vector<int> alphas;
        while (mem.u8(record + substate) == 1) {
            update(fx_zoom_update, record);
            alphas.push_back(mem.u8(record + alpha));
            if (alphas.size() == 1) {
                EXPECT_EQ(mem.f32(record + scale), c.first_scale);
            }
        }
        EXPECT_EQ(alphas, c.alphas);
        update(fx_zoom_update, record);
        EXPECT_EQ(mem.u8(record), 0);
        EXPECT_EQ(mem.u8(release_state), 2);
    }
}

} // namespace
} // namespace zbc::test
