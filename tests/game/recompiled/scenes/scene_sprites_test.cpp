// The figures of the mode scenes: which of the 20 objects a step sets up,
// the order they are run in, the portraits' slide and bob, the shades, the
// effect parts' walk and the spiral sprites.
#include <cmath>
#include <limits>

#include "match/match_fixture.h"
#include "scenes/scene_framework.h"

namespace zbc::test {
namespace {

namespace sc = zbc::game::scenes;
using SpriteLog = std::vector<std::string>;

constexpr uint32_t setup_at = 0x80040558, run_at = 0x8004114C, portrait_at = 0x8003F804;
constexpr uint32_t shade_at = 0x8003FBBC, effect_at = 0x8003FCD4, spiral_at = 0x8004014C;
constexpr uint32_t spirals_init_at = 0x80040438, spirals_run_at = 0x800404F4;

constexpr uint32_t object(uint32_t k) { return 0x801D8590 + 52 * k; }
constexpr uint32_t entry(uint32_t k) { return object(k) + 0x0C; }
// Object fields.
constexpr uint32_t f_active = 0, f_state = 1, f_image_sel = 2, f_index = 3, f_timer = 4, f_anim = 5, f_kind = 6;
constexpr uint32_t f_tick = 7, f_frame = 8, f_x = 0x14, f_y = 0x18, f_scale_x = 0x1C, f_scale_y = 0x20;
constexpr uint32_t f_preloaded = 0x24, f_image_ram = 0x28, f_translucent = 0x2C, f_alpha = 0x30;

constexpr uint8_t c = 1, s = 4;
constexpr uint32_t counts = 0x80380000, rows = 0x80380100, portraits = 0x80380200, speakers = 0x80380300;
constexpr uint32_t animations = 0x80380400;
constexpr int32_t home_x = 40, base_y = 150, speak_x = 60;

class SceneSprites : public GameTest {
protected:
    CallLog log{rdram()};

    SceneSprites() {
        mem.set_u8(sc::scene_char, c);
        mem.set_u8(sc::scene_step, s);
        for (uint32_t ch = 0; ch < 4; ch++) {
            mem.set_u32(0x80088F00 + 4 * ch, counts);
            mem.set_u32(0x800890E0 + 4 * ch, rows);
            mem.set_u32(0x800888B4 + 4 * ch, portraits);
            mem.set_u32(0x80088D44 + 4 * ch, speakers);
        }
        mem.set_u8(0x80088D4E + 22, 2);
        mem.set_u8(0x80088D4E + 23, 3);
        mem.set_u8(0x800891E0 + c, 0x7F);
        for (uint32_t i = 0; i < 8; i++) {
            mem.set_u8(0x800870F0 + i, (uint8_t)(40 + i));
            mem.set_u16(0x800885D4 + 2 * i, (uint16_t)(200 + i));
        }
        mem.set_u32(0x80088D54, home_x);
        mem.set_u32(0x80088D58, base_y);
        mem.set_u32(0x80088D5C, speak_x);
        for (uint32_t a = 0; a < 12; a++) {
            mem.set_u32(0x80088E3C + 4 * a, animations + 0x20 * a);
        }
    }

    void figures(uint8_t step, uint8_t kind, std::vector<int8_t> values) {
        mem.set_u8(counts + step, (uint8_t)values.size());
        mem.set_u8(rows + 6 * step, kind);
        for (size_t i = 0; i < values.size(); i++) {
            mem.set_u8(rows + 6 * step + 1 + (uint32_t)i, (uint8_t)values[i]);
        }
    }
    void portrait_list(uint8_t step, std::vector<uint16_t> values) {
        mem.set_u16(portraits + 10 * step, (uint16_t)values.size());
        for (size_t i = 0; i < values.size(); i++) {
            mem.set_u16(portraits + 10 * step + 2 + 2 * (uint32_t)i, values[i]);
        }
    }
    void activate(uint32_t k, uint8_t state, uint8_t kind) {
        mem.set_u8(object(k) + f_active, 1);
        mem.set_u8(object(k) + f_state, state);
        mem.set_u8(object(k) + f_kind, kind);
    }
    int32_t x(uint32_t k) { return mem.s32(entry(k) + 0x08); }
    int32_t y(uint32_t k) { return mem.s32(entry(k) + 0x0C); }
    void spy_queueing() {
        log.spy(0x80053234, "sprite_set_image", 3);
        log.spy(0x80053254, "sprite_load_image", 3);
        log.spy(0x80051C7C, "drawlist_push", 1);
    }
};

struct Role {
    uint32_t k;
    uint8_t image_sel, index, anim, kind;
};

TEST_F(SceneSprites, SetUpGivesEachObjectItsRole) {
    log.spy(0x8005334C, "palette_copy", 3);
    log.spy(0x8000C704, "sprite_palette_set", 4);
    figures(s, 1, {3, 20, 21, 9, 23});
    portrait_list(s, {0x0103, 0x0205});
    // Leftovers of an earlier step that the set-up must reset.
    mem.set_u8(object(0) + f_state, 3);
    mem.set_u16(object(0) + f_frame, 9);
    mem.set_u32(entry(0) + 0x08, 77);
    mem.set_u32(object(0) + f_translucent, 1);
    call(setup_at, {0xFF00 | c, 0xFF00 | s});

    const Role roles[] = {
        {0, 2, 0, 5, 3},  {1, 2, 0, 5, 20}, {2, 3, 0, 5, 21}, {4, 2, 0, 0, 3},  {5, 2, 0, 0, 20}, {8, 3, 0, 1, 1},
        {9, 3, 1, 1, 1},  {10, 3, 2, 1, 1}, {15, 2, 1, 0, 3}, {16, 2, 1, 0, 5}, {19, 2, 0, 0, 7},
    };
    std::vector<uint32_t> active;
    for (uint32_t k = 0; k < 20; k++) {
        if (mem.u8(object(k)) != 0) {
            active.push_back(k);
        }
    }
    EXPECT_EQ(active, (std::vector<uint32_t>{0, 1, 2, 4, 5, 8, 9, 10, 15, 16, 19}));
    for (const Role& r : roles) {
        SCOPED_TRACE(r.k);
        EXPECT_EQ(mem.u8(object(r.k) + f_state), 0);
        EXPECT_EQ(mem.u8(object(r.k) + f_image_sel), r.image_sel);
        EXPECT_EQ(mem.u8(object(r.k) + f_index), r.index);
        EXPECT_EQ(mem.u8(object(r.k) + f_anim), r.anim);
        EXPECT_EQ(mem.u8(object(r.k) + f_kind), r.kind);
        EXPECT_EQ(mem.s16(object(r.k) + f_frame), 0);
        EXPECT_EQ(x(r.k), 0);
        EXPECT_EQ(mem.f32(object(r.k) + f_scale_x), 1.0f);
        EXPECT_EQ(mem.f32(object(r.k) + f_scale_y), 1.0f);
        EXPECT_EQ(mem.u32(object(r.k) + f_translucent), 0u);
    }
    SpriteLog expected{"palette_copy(8008B2F4, 801CCEB0, 1)"};
    for (int i = 0; i < 5; i++) {
        expected.push_back("palette_copy(8008A394, 801CCED0, 1)");
    }
    expected.push_back("sprite_palette_set(0, 0, 0, 11)");
    EXPECT_EQ(log.take(), expected);
}

TEST_F(SceneSprites, PoseFiguresAndEffectsWithoutShadesAndTheBrightPaletteOfStep18) {
    log.spy(0x8005334C, "palette_copy", 3);
    log.spy(0x8000C704, "sprite_palette_set", 4);
    mem.set_u8(sc::scene_char, 0);
    figures(18, 0, {5, 22, 40});
    portrait_list(18, {});
    call(setup_at, {0, 18});
    EXPECT_EQ(mem.u8(object(0) + f_image_sel), 5);
    EXPECT_EQ(mem.u8(object(0) + f_kind), 0);
    EXPECT_EQ(mem.u8(object(0) + f_anim), 0);
    for (uint32_t k : {1u, 2u, 4u, 10u, 15u}) {
        EXPECT_EQ(mem.u8(object(k)), 0) << k;
    }
    EXPECT_EQ(mem.u8(object(8) + f_anim), 0);
    EXPECT_EQ(mem.u8(object(9) + f_index), 1);
    EXPECT_EQ(log.take(), (SpriteLog{"palette_copy(8008A3B4, 801CCED0, 1)", "palette_copy(8008A3B4, 801CCED0, 1)",
                                     "palette_copy(8008A3B4, 801CCED0, 1)", "sprite_palette_set(0, 0, 0, 11)"}));
}

TEST_F(SceneSprites, RunUpdatesEffectsFiguresShadesPortraitsAndTheMarkerInOrder) {
    log.spy(effect_at, "effect_part_update", 1);
    log.spy(shade_at, "portrait_shade_update", 2);
    log.spy(portrait_at, "portrait_update", 1);
    log.spy(0x800356BC, "sprite_object_pose_draw", 1);
    log.spy(0x800359CC, "figure_script_draw", 1);
    figures(s, 1, {3, 23, 2});
    portrait_list(s, {0x0103});
    activate(0, 1, 3);
    mem.set_u8(object(0) + f_anim, 5);
    activate(2, 1, 2);
    call(run_at, {c, s});
    EXPECT_EQ(log.take(), (SpriteLog{"effect_part_update(801D8730)", "effect_part_update(801D8764)",
                                     "effect_part_update(801D8798)", "figure_script_draw(801D8590)",
                                     "sprite_object_pose_draw(801D85F8)", "portrait_shade_update(801D8660, 0)",
                                     "portrait_shade_update(801D86C8, 2)", "portrait_update(801D889C)",
                                     "portrait_update(801D896C)"}));
    // Row kind 0 has no shades; the marker is hidden in its step.
    figures(s, 0, {3});
    mem.set_u8(0x800891E0 + c, s);
    mem.set_u8(object(0) + f_anim, 0);
    call(run_at, {c, s});
    EXPECT_EQ(log.take(), (SpriteLog{"sprite_object_pose_draw(801D8590)", "portrait_update(801D889C)"}));
}

class ScenePortraits : public SceneSprites {
protected:
    ScenePortraits() {
        spy_queueing();
        mem.set_u16(sc::dialog_first, 20);
        mem.set_u16(sc::dialog_index, 21);
        mem.set_u16(speakers + 2 * (8 * s + 1), 3);
        activate(15, 0, 3);
        mem.set_u8(object(15) + f_image_sel, 2);
        mem.set_u8(object(15) + f_index, c);
        activate(16, 0, 5);
        mem.set_u8(object(16) + f_index, c);
    }
};

TEST_F(ScenePortraits, TheSpeakerSlidesToItsPlaceAndBobsTheOthersGoHome) {
    call(portrait_at, {object(15)});
    EXPECT_EQ(x(15), home_x);
    EXPECT_EQ(y(15), base_y);
    EXPECT_EQ(mem.s16(object(15) + f_frame), 203);
    EXPECT_EQ(mem.u32(object(15) + f_alpha), 255u);
    EXPECT_EQ(log.take(), (SpriteLog{"sprite_load_image(801D88A8, 42, 203)", "drawlist_push(801D88A8)"}));
    EXPECT_EQ(mem.u32(object(15) + f_preloaded), 1u);
    EXPECT_EQ(mem.u32(object(15) + f_image_ram), 0x80199040u - 0x810 * 4);

    mem.set_u16(sc::draw_frame_counter, 7);
    std::vector<int32_t> xs;
    for (int i = 0; i < 5; i++) {
        call(portrait_at, {object(15)});
        xs.push_back(x(15));
        EXPECT_EQ(y(15), i < 4 ? base_y : base_y + 3);
    }
    EXPECT_EQ(xs, (std::vector<int32_t>{45, 50, 55, 60, 60}));

    const struct {
        uint16_t counter;
        int32_t bob;
    } bobs[] = {{0, 0}, {3, 1}, {7, 3}, {8, 3}, {13, 1}, {15, 0}, {16, 0}, {19, -1}, {23, -3},
                {24, -3}, {29, -1}, {31, 0}, {32 + 7, 3}};
    for (const auto& b : bobs) {
        mem.set_u16(sc::draw_frame_counter, b.counter);
        call(portrait_at, {object(15)});
        EXPECT_EQ(y(15), base_y + b.bob) << b.counter;
    }

    // Once another speaks, it slides home.
    mem.set_u16(speakers + 2 * (8 * s + 1), 5);
    xs.clear();
    for (int i = 0; i < 5; i++) {
        call(portrait_at, {object(15)});
        xs.push_back(x(15));
        EXPECT_EQ(y(15), base_y);
    }
    EXPECT_EQ(xs, (std::vector<int32_t>{55, 50, 45, 40, 40}));
    call(portrait_at, {object(16)});
    mem.set_u32(entry(16) + 0x08, 43);
    call(portrait_at, {object(16)});
    EXPECT_EQ(x(16), 48);
}

TEST_F(ScenePortraits, TheMarkedVariantStaysTranslucentInItsPlace) {
    activate(19, 0, 7);
    mem.set_u16(speakers + 2 * (8 * s + 1), 7);
    for (int i = 0; i < 3; i++) {
        call(portrait_at, {object(19)});
        EXPECT_EQ(x(19), 160);
        EXPECT_EQ(y(19), 196);
        EXPECT_EQ(mem.u32(object(19) + f_translucent), 1u);
        EXPECT_EQ(mem.u32(object(19) + f_alpha), 196u);
    }
    EXPECT_EQ(mem.u32(object(19) + f_image_ram), 0x80193790u);
    // Inactive: nothing.
    log.take();
    mem.set_u8(object(19), 0);
    call(portrait_at, {object(19)});
    EXPECT_TRUE(log.take().empty());
}

TEST_F(ScenePortraits, FixedPosesAreSetOnce) {
    const struct {
        uint8_t state;
        int32_t x, y;
        float sx, sy;
    } poses[] = {{2, 160, 205, 1.0f, 0.75f}, {3, 11, 12, 0.4f, 1.1f}, {4, 11, 12, 0.4f, 1.1f},
                 {5, 160, 128, 0.9f, 2.8f},  {6, 160, 146, 1.0f, 1.5f}, {7, 220, 130, 0.5f, 1.5f},
                 {8, 11, 12, 0.25f, 0.25f},  {9, 11, 12, 0.25f, 0.25f}};
    for (const auto& p : poses) {
        SCOPED_TRACE((int)p.state);
        activate(15, p.state, 3);
        mem.set_u32(entry(15) + 0x08, 11);
        mem.set_u32(entry(15) + 0x0C, 12);
        mem.set_f32(object(15) + f_scale_x, 0.25f);
        mem.set_f32(object(15) + f_scale_y, 0.25f);
        mem.set_u16(object(15) + f_frame, 0);
        call(portrait_at, {object(15)});
        EXPECT_EQ(x(15), p.x);
        EXPECT_EQ(y(15), p.y);
        EXPECT_EQ(mem.f32(object(15) + f_scale_x), p.sx);
        EXPECT_EQ(mem.f32(object(15) + f_scale_y), p.sy);
        EXPECT_EQ(mem.u8(object(15) + f_state), p.state < 8 ? 9 : p.state);
        EXPECT_EQ(mem.s16(object(15) + f_frame), p.state < 8 ? 203 : 0);
    }
}

TEST_F(SceneSprites, ShadesFollowTheirFigureWithAFrameByKind) {
    spy_queueing();
    const struct {
        uint8_t kind;
        int16_t frame;
    } cases[] = {{0, 8}, {2, 8}, {3, 9}, {4, 9}, {5, 10}, {6, 10}, {20, 11}, {9, 42}};
    mem.set_u32(entry(1) + 0x08, 123);
    mem.set_u32(entry(1) + 0x0C, 45);
    for (const auto& k : cases) {
        SCOPED_TRACE((int)k.kind);
        activate(5, 0, k.kind);
        mem.set_u8(object(5) + f_image_sel, 2);
        mem.set_u16(object(5) + f_frame, 42);
        call(shade_at, {object(5), 1});
        EXPECT_EQ(mem.s16(object(5) + f_frame), k.frame);
        EXPECT_EQ(x(5), 123);
        EXPECT_EQ(y(5), 45);
        EXPECT_EQ(mem.u32(object(5) + f_translucent), 1u);
        EXPECT_EQ(mem.u32(object(5) + f_alpha), 128u);
        EXPECT_EQ(mem.u8(object(5) + f_state), 1);
        EXPECT_EQ(log.take(), (SpriteLog{"sprite_set_image(801D86A0, 42, " + std::to_string(k.frame) + ")",
                                         "drawlist_push(801D86A0)"}));
    }
}

class SceneEffects : public SceneSprites {
protected:
    SceneEffects() {
        spy_queueing();
        for (uint32_t t = 0; t < 12; t++) {
            mem.set_u32(0x80088D70 + 8 * t, 100 + t);
            mem.set_u32(0x80088D74 + 8 * t, 50 + t);
            // Two images, the first held one frame more, then the end mark.
            GuestTable(rdram(), animations + 0x20 * t).u8(1).u8(0).u16(300 + t).u8(0).u8(0).u16(400 + t).u8(0).u8(1);
        }
        // A tenth offset, past the nine a part walks through.
        for (uint32_t p = 0; p < 10; p++) {
            mem.set_u32(0x80088DC8 + 8 * p, 30 * p);
            mem.set_u32(0x80088DCC + 8 * p, (uint32_t)(-7 * (int32_t)p));
        }
    }
    void part(uint8_t t, uint8_t p, uint8_t kind) {
        activate(8, 0, kind);
        mem.set_u8(object(8) + f_image_sel, 3);
        mem.set_u8(object(8) + f_anim, t);
        mem.set_u8(object(8) + f_index, p);
        mem.set_u16(object(8) + f_frame, 0);
        mem.set_u8(object(8) + f_tick, 0);
        mem.set_u32(entry(8) + 0x08, 1111);
        mem.set_u32(entry(8) + 0x0C, 2222);
    }
};

TEST_F(SceneEffects, PartsArePlacedByTheirEffectType) {
    mem.set_u32(entry(2) + 0x08, 70);
    mem.set_u32(entry(2) + 0x0C, 80);
    mem.set_u16(sc::scene_bg + 0x04, 0xFFE0);
    const struct {
        uint8_t t, kind;
        int32_t x, y;
    } cases[] = {
        {0, 0, 70 + 60, 80 - 14},        {3, 0, 70 + 60, 80 - 14},    {0, 2, 100 + 60, 50 - 14},
        {3, 2, 103 + 60, 53 - 14},       {1, 2, 101 + 30, 51 - 7},    {2, 2, 102 + 30, 52 - 7},
        {4, 2, 104 + 20, 54 - 4},        {5, 2, 105 + 20, 55 - 4},    {6, 2, 106 + 20, 56 - 4},
        {8, 2, 108 + 20, 58 - 4},        {10, 2, 110 + 20, 60 - 4},   {7, 2, 107 + 20 - 8, 57 - 4},
        {9, 2, 109 + 60, 59 - 14},       {11, 2, 1111, 2222},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE((int)k.t);
        part(k.t, 2, k.kind);
        call(effect_at, {object(8)});
        EXPECT_EQ(x(8), k.x);
        EXPECT_EQ(y(8), k.y);
        EXPECT_EQ(log.take(), (SpriteLog{"sprite_set_image(801D873C, 43, " + std::to_string(300 + k.t) + ")",
                                         "drawlist_push(801D873C)"}));
    }
    EXPECT_EQ(mem.s16(0x800C49E2), -8);
}

TEST_F(SceneEffects, APartWalksThroughTheNineOffsetsOneLoopEach) {
    part(9, 0, 2);
    std::vector<int32_t> xs;
    std::vector<std::string> images;
    for (int i = 0; i < 3 * 10; i++) {
        call(effect_at, {object(8)});
        if (i % 3 == 0) {
            xs.push_back(x(8));
        }
    }
    EXPECT_EQ(xs, (std::vector<int32_t>{109, 139, 169, 199, 229, 259, 289, 319, 349, 109}));
    SpriteLog first_loop(log.take());
    first_loop.resize(6);
    EXPECT_EQ(first_loop, (SpriteLog{"sprite_set_image(801D873C, 43, 309)", "drawlist_push(801D873C)",
                                     "sprite_set_image(801D873C, 43, 309)", "drawlist_push(801D873C)",
                                     "sprite_set_image(801D873C, 43, 409)", "drawlist_push(801D873C)"}));
}

TEST_F(SceneEffects, TheCharacterScriptsGateCharacterZerosEffects) {
    const struct {
        uint8_t step;
        int16_t gate;
        bool shown;
    } cases[] = {{3, 2, false}, {3, 3, true}, {5, 0, false}, {5, 3, true}, {18, 0, false},
                 {18, 1, true}, {4, 0, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << (int)k.step << " " << k.gate);
        mem.set_u8(sc::scene_step, k.step);
        mem.set_u16(0x800DBC4E, (uint16_t)k.gate);
        part(9, 0, 0);
        call(effect_at, {object(8)});
        EXPECT_EQ(log.take().size(), k.shown ? 2u : 0u);
        // Another character's effects are never gated.
        part(9, 0, 1);
        call(effect_at, {object(8)});
        EXPECT_EQ(log.take().size(), 2u);
    }
}

class SceneSpirals : public SceneSprites {
protected:
    SceneSpirals() {
        spy_queueing();
        GuestTable(rdram(), animations).u8(0).u8(0).u16(500).u8(0).u8(0).u16(501).u8(0).u8(1);
        for (uint32_t p = 0; p < 8; p++) {
            mem.set_f32(0x80088E68 + 8 * p, 20.0f);
            mem.set_f32(0x80088E6C + 8 * p, -20.0f);
        }
        mem.set_f32(0x80088E68 + 8 * 4, 40.0f);
        mem.set_f32(0x80088E6C + 8 * 4, -10.0f);
    }
    void spiral(uint32_t k, uint8_t index, uint8_t timer) {
        activate(k, 1, 0);
        mem.set_u8(object(k) + f_image_sel, 3);
        mem.set_u8(object(k) + f_index, index);
        mem.set_u8(object(k) + f_timer, timer);
    }
};

TEST_F(SceneSpirals, InitStartsEightSpiralsOnTheirPaths) {
    log.spy(0x8005334C, "palette_copy", 3);
    call(spirals_init_at);
    for (uint32_t k = 1; k <= 8; k++) {
        EXPECT_EQ(mem.u8(object(k)), 1);
        EXPECT_EQ(mem.u8(object(k) + f_index), k - 1);
        EXPECT_EQ(mem.u8(object(k) + f_image_sel), 3);
        EXPECT_EQ(mem.u8(object(k) + f_kind), 0);
    }
    EXPECT_EQ(mem.u8(object(9)), 0);
    EXPECT_EQ(log.take(), SpriteLog{"palette_copy(8008A394, 801CCED0, 1)"});
    // The first update starts the countdown.
    call(spiral_at, {object(1)});
    EXPECT_EQ(mem.u8(object(1) + f_timer), 239);
    EXPECT_EQ(mem.u8(object(1) + f_state), 1);
}

TEST_F(SceneSpirals, PositionsTurnAboutTheCentreAsTheRadiusShrinks) {
    const struct {
        float angle_factor;
        uint8_t timer;
        float fx, fy;
        int32_t x, y;
    } cases[] = {
        {0.0f, 101, 20.0f, -20.0f, 160 + 100, 60 - 100},
        {0.0f, 41, 20.0f, -20.0f, 160 + 40, 60 - 40},
        // A quarter turn: x = 160 + 31.5, y = 60 + 31.5.
        {(float)(M_PI / 2 / (4 * 21)), 22, 30.0f, -30.0f, 191, 91},
        // Half a turn: x = 160 - 31.5, y = 60 + 31.5.
        {(float)(M_PI / (4 * 30)), 31, 21.0f, -21.0f, 128, 91},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE((int)k.timer);
        mem.set_f32(0x80088EA8, k.angle_factor);
        mem.set_f32(0x80088E68 + 8 * 2, k.fx);
        mem.set_f32(0x80088E6C + 8 * 2, k.fy);
        spiral(3, 2, k.timer);
        call(spiral_at, {object(3)});
        EXPECT_EQ(x(3), k.x);
        EXPECT_EQ(y(3), k.y);
    }
}

TEST_F(SceneSpirals, OnlySpritesAbove141AreDrawnAndTheCountdownRestarts) {
    mem.set_f32(0x80088EA8, 0.0f);
    spiral(2, 1, 150);
    call(spiral_at, {object(2)});
    EXPECT_EQ(y(2), 60 - 149);
    EXPECT_EQ(log.take(), (SpriteLog{"sprite_set_image(801D8604, 43, 500)", "drawlist_push(801D8604)"}));
    call(spiral_at, {object(2)});
    call(spiral_at, {object(2)});
    EXPECT_EQ(log.take(), (SpriteLog{"sprite_set_image(801D8604, 43, 501)", "drawlist_push(801D8604)",
                                     "sprite_set_image(801D8604, 43, 500)", "drawlist_push(801D8604)"}));
    // Below: not drawn, the animation stands.
    mem.set_f32(0x80088E6C + 8 * 1, 20.0f);
    mem.set_u16(object(2) + f_frame, 1);
    call(spiral_at, {object(2)});
    EXPECT_GE(y(2), 141);
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(mem.s16(object(2) + f_frame), 1);
    // Boundaries of the visible band: y 140 drawn, 141 not (path y factor 20 from timer + 1).
    for (uint8_t t : {81, 82}) {
        spiral(2, 1, t);
        call(spiral_at, {object(2)});
        EXPECT_EQ(log.take().size(), t == 81 ? 2u : 0u) << (int)t;
    }
    spiral(2, 1, 0);
    call(spiral_at, {object(2)});
    EXPECT_EQ(mem.u8(object(2) + f_timer), 240);
}

TEST_F(SceneSpirals, SpawnedSpritesKeepTheirPathInsideTheTable) {
    mem.set_f32(0x80088EA8, 0.0f);
    spiral(1, 0, 121);
    spiral(7, 6, 121);
    call(spiral_at, {object(1)});
    call(spiral_at, {object(7)});
    EXPECT_EQ(mem.u8(object(8)), 1);
    EXPECT_EQ(mem.u8(object(8) + f_state), 0);
    EXPECT_EQ(mem.u8(object(8) + f_index), 0xC4);
    EXPECT_EQ(mem.u8(object(8) + f_image_sel), 3);
    EXPECT_EQ(mem.u8(object(14)), 0);
    // Not at 120 on the way down only: 121 -> 120 spawns, 120 -> 119 does not.
    mem.set_u8(object(8), 0);
    call(spiral_at, {object(1)});
    EXPECT_EQ(mem.u8(object(8)), 0);

    // 0xC4 reads path 4.
    call(spiral_at, {object(8)});
    EXPECT_EQ(mem.u8(object(8)), 0);
    mem.set_u8(object(8), 1);
    call(spiral_at, {object(8)});
    EXPECT_EQ(x(8), 160 + 2 * 239);
    EXPECT_EQ(y(8), 60 - 239 / 2);

    // A path of NaN or infinity gives the defined out-of-range value.
    mem.set_u32(0x80088E68 + 8 * 5, 0x7FC00000);
    mem.set_f32(0x80088E6C + 8 * 5, std::numeric_limits<float>::infinity());
    spiral(4, 5, 60);
    call(spiral_at, {object(4)});
    EXPECT_EQ(x(4), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(y(4), std::numeric_limits<int32_t>::min());
}

TEST_F(SceneSpirals, EachOfTheFirstSixPathsSpawnsIntoItsOwnObject) {
    mem.set_f32(0x80088EA8, 0.0f);
    for (uint8_t index = 0; index < 8; index++) {
        SCOPED_TRACE((int)index);
        for (uint32_t k = 1; k <= 14; k++) {
            mem.set_u8(object(k), 0);
        }
        spiral(1, index, 121);
        call(spiral_at, {object(1)});
        for (uint32_t k = 2; k <= 14; k++) {
            const bool spawned = index < 6 && k == 8u + index;
            EXPECT_EQ(mem.u8(object(k)), spawned ? 1 : 0) << "object " << k;
            if (spawned) {
                EXPECT_EQ(mem.u8(object(k) + f_index), object(1) & 0xFF);
                EXPECT_EQ(mem.u8(object(k) + f_image_sel), 3);
            }
        }
    }
}

TEST_F(SceneSpirals, RunUpdatesObjectsOneToFourteen) {
    log.spy(spiral_at, "spiral_sprite_update", 1);
    call(spirals_run_at);
    SpriteLog expected;
    for (uint32_t k = 1; k <= 14; k++) {
        char text[48];
        std::snprintf(text, sizeof(text), "spiral_sprite_update(%08X)", object(k));
        expected.push_back(text);
    }
    EXPECT_EQ(log.take(), expected);
}

} // namespace
} // namespace zbc::test
