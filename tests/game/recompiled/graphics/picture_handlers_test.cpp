#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "stage_layer_fixture.h"

namespace {

using namespace zbc::test;
using namespace zbc::test::layers;
namespace st = zbc::test::stage;
using ::testing::ElementsAre;

constexpr uint32_t cutin_lists = 0x80081720, flash_first = 0x80081734, flash_lists = 0x8008173D;
constexpr uint32_t cutin_short_lists = 0x8008174C, timed_pairs = 0x80081758, fade_lists = 0x80081774;
constexpr uint32_t faller_sequences = 0x80081784, faller_slots = 0x800817A4;

class PictureLayers : public StageLayerTest {
protected:
    void expect_large_picture(uint32_t actor, uint16_t w, uint16_t h, uint8_t draw_kind, uint8_t layer) {
        EXPECT_EQ(mem.u16(actor + st::imageW), w);
        EXPECT_EQ(mem.u16(actor + st::imageH), h);
        EXPECT_EQ(mem.u32(actor + st::imagePtr), stage_bg_image);
        EXPECT_EQ(mem.u32(actor + st::tlut), stage_bg_tlut);
        EXPECT_EQ(mem.u8(actor + st::draw_kind), draw_kind);
        EXPECT_EQ(mem.u8(actor + st::layer), layer);
    }

    // The rects shown after each of n calls.
    std::vector<uint16_t> rect_trace(uint32_t handler, uint32_t actor, uint32_t n) {
        std::vector<uint16_t> rects;
        for (uint32_t i = 0; i < n; i++) {
            run(handler, actor);
            rects.push_back(rect_of(actor));
        }
        return rects;
    }
};

TEST_F(PictureLayers, ACutInIsNotPlacedWhileItWaitsNorOnTheCallThatSwitchesItsPicture) {
    GuestTable(rdram(), cutin_lists + 6 * 2).u8(51).u8(52).u8(53).u8(0);
    // Rect 51 lies off the left edge: a placement would hide it.
    Rect r = {1, 2, 30, 20, 100, -50};
    plant_rect(51, r);
    uint32_t actor = make_layer(5, 0, 2, 1);
    for (int i = 0; i < 50; i++) {
        mark_frame(actor);
        run(cutin, actor);
        EXPECT_FALSE(placed(actor)) << i;
        EXPECT_EQ(state_of(actor), 1);
    }
    run(cutin, actor);
    EXPECT_EQ(state_of(actor), 2);
    // The frame is layer_rect_set's, and the reset's visible flag stands.
    EXPECT_EQ(mem.s16(actor + st::frameX), (74 - r.dx - r.w) * 4);
    EXPECT_EQ(mem.s16(actor + st::frameY), r.dy * 4 + 864);
    EXPECT_EQ(mem.u16(actor + st::frameW), r.w * 4);
    EXPECT_EQ(mem.u8(actor + st::visible), 1);
    expect_large_picture(actor, 1856, 960, 2, 2);
    EXPECT_EQ(rect_of(actor), 51);
    run(cutin, actor);
    EXPECT_EQ(mem.u8(actor + st::visible), 0) << "placed from the first call of state 2 on";
}

TEST_F(PictureLayers, ACutInPlaysItsListEndsTheMainPartAndFadesOutOverAHundredAndTwentyFrames) {
    GuestTable(rdram(), cutin_lists + 6 * 1).u8(51).u8(52).u8(53).u8(0);
    uint32_t actor = make_layer(5, 1, 1, 1);
    for (int i = 0; i < 51; i++) {
        run(cutin, actor);
    }
    expect_large_picture(actor, 1856, 960, 1, 1);
    EXPECT_EQ(rect_trace(cutin, actor, 8), (std::vector<uint16_t>{51, 51, 51, 52, 52, 52, 52, 53}));
    EXPECT_EQ(mem.u8(stage_cue), 0);
    EXPECT_TRUE(sound.requests().empty());
    EXPECT_EQ(run_through_state(cutin, actor), 4u);
    EXPECT_THAT(sound.requests(), ElementsAre(side_sound(64, 1), side_sound(30, 1)));
    EXPECT_EQ(mem.u8(stage_intro), 1);
    EXPECT_EQ(mem.u8(stage_cue), 1);
    for (int i = 0; i < 119; i++) {
        run(cutin, actor);
        ASSERT_TRUE(active_of(actor)) << i;
        EXPECT_EQ(alpha_of(actor), std::max(5, 255 - 5 * (i + 1)));
    }
    EXPECT_EQ(mem.u8(stage_intro), 1);
    run(cutin, actor);
    EXPECT_FALSE(active_of(actor));
    EXPECT_EQ(mem.u8(stage_intro), 0);
    // Past its states it does nothing, not even a placement.
    mem.set_u8(actor + st::state, 4);
    mark_frame(actor);
    run(cutin, actor);
    EXPECT_FALSE(placed(actor));
}

TEST_F(PictureLayers, ACutInShowsItsFirstEntryUntestedAndSlotZeroIsTranslucentOnLayerOne) {
    GuestTable(rdram(), cutin_lists).u8(0).u8(54).u8(0);
    uint32_t actor = make_layer(5, 0, 0, 9);
    for (int i = 0; i < 51; i++) {
        run(cutin, actor);
    }
    EXPECT_EQ(rect_of(actor), 0);
    expect_large_picture(actor, 1856, 960, 2, 1);
    EXPECT_EQ(rect_trace(cutin, actor, 4).back(), 54);
}

TEST_F(PictureLayers, AShortCutInStartsAfterFourFramesAndLeavesSixtyAfterItsList) {
    GuestTable(rdram(), cutin_short_lists + 5 * 1).u8(61).u8(62).u8(0);
    // Rect 61 lies off the right edge: a placement would hide it.
    plant_rect(61, {1, 2, 30, 20, 100, -50});
    uint32_t actor = make_layer(5, 1, 1, 1);
    for (int i = 0; i < 4; i++) {
        mark_frame(actor);
        run(cutin_short, actor);
        EXPECT_FALSE(placed(actor)) << i;
    }
    run(cutin_short, actor);
    EXPECT_EQ(state_of(actor), 2);
    EXPECT_EQ(mem.u8(actor + st::visible), 1);
    EXPECT_EQ(rect_of(actor), 61);
    expect_large_picture(actor, 1312, 1828, 2, 2);
    EXPECT_EQ(rect_trace(cutin_short, actor, 4).back(), 62);
    EXPECT_EQ(run_through_state(cutin_short, actor), 4u);
    EXPECT_THAT(sound.requests(), ElementsAre(side_sound(64, 1), side_sound(30, 1)));
    EXPECT_EQ(mem.u8(stage_intro), 1);
    EXPECT_EQ(mem.u8(stage_cue), 1);
    EXPECT_EQ(run_through_state(cutin_short, actor), 60u);
    EXPECT_EQ(mem.u8(stage_intro), 0);
}

TEST_F(PictureLayers, AFlashRunsItsAlphaStepsAndSlotsTwoToFourPlayAList) {
    mem.set_u8(flash_first + 4, 71);
    mem.set_u8(flash_first + 0, 75);
    mem.set_u8(flash_lists + 4, 72);
    mem.set_u8(flash_lists + 3 + 4, 73);
    mem.set_u8(flash_lists + 6 + 4, 0);
    for (int32_t slot : {4, 0}) {
        SCOPED_TRACE(slot);
        mem.set_u8(stage_intro, 2);
        uint32_t actor = make_layer(5, 0, slot, 1);
        run(flash, actor);
        expect_large_picture(actor, 1312, 1828, 2, 1);
        EXPECT_EQ(alpha_of(actor), 0);
        EXPECT_EQ(rect_of(actor), slot == 4 ? 71 : 75);
        std::vector<uint8_t> ends;
        for (int state = 1; state <= 6; state++) {
            run_through_state(flash, actor);
            ends.push_back(alpha_of(actor));
        }
        EXPECT_THAT(ends, ElementsAre(160, 40, 210, 140, 210, 140));
        EXPECT_EQ(run_through_state(flash, actor), 11u) << "up by 10 to 240, then 255";
        EXPECT_EQ(alpha_of(actor), 255);
        if (slot == 4) {
            EXPECT_EQ(state_of(actor), 8);
            EXPECT_THAT(rect_trace(flash, actor, 8), ElementsAre(71, 71, 71, 72, 72, 72, 72, 73));
            EXPECT_EQ(run_through_state(flash, actor), 4u);
            for (uint32_t i = 0; i < 2; i++) {
                uint32_t child = gfx::actor_p1(8 + i);
                EXPECT_TRUE(active_of(child));
                EXPECT_EQ(mem.u8(child + st::kind), 41);
                EXPECT_EQ(mem.u32(child + st::param1), i);
            }
        }
        EXPECT_EQ(state_of(actor), 9);
        for (uint8_t intro : {2, 0}) {
            mem.set_u8(stage_intro, intro);
            run(flash, actor);
            EXPECT_EQ(state_of(actor), 9);
        }
        mem.set_u8(stage_intro, 1);
        run(flash, actor);
        EXPECT_EQ(state_of(actor), 10);
        EXPECT_TRUE(active_of(actor));
        run(flash, actor);
        EXPECT_FALSE(active_of(actor));
    }
}

TEST_F(PictureLayers, AStretchComesIntoShapeEndsTheMainPartAndReleasesAKindFifteenLayer) {
    uint32_t actor = make_layer(5, 1, 6, 9);
    run(stretch, actor);
    expect_large_picture(actor, 1632, 896, 1, 1);
    EXPECT_EQ(rect_of(actor), 2);
    EXPECT_EQ(sx_of(actor), 1.19f);
    EXPECT_EQ(sy_of(actor), 0.81f);
    EXPECT_EQ(run_through_state(stretch, actor), 4u);
    EXPECT_EQ(sx_of(actor), 1.0f);
    EXPECT_EQ(sy_of(actor), 1.0f);
    EXPECT_EQ(mem.u8(stage_intro), 1);
    EXPECT_EQ(run_through_state(stretch, actor), 60u);
    EXPECT_EQ(y_of(actor), -100);
    EXPECT_EQ(mem.u8(gfx::actor_p2(8) + st::kind), 15);
    EXPECT_TRUE(active_of(gfx::actor_p2(8)));
    run(stretch, actor);
    EXPECT_FALSE(active_of(actor));
}

TEST_F(PictureLayers, ARiseClimbsFourPixelsAFrameAndLeavesBelowTwenty) {
    uint32_t actor = make_layer(5, 0, 0, 9);
    run(rise, actor);
    expect_large_picture(actor, 1632, 896, 1, 1);
    EXPECT_EQ(rect_of(actor), 3);
    EXPECT_EQ(y_of(actor), 90);
    for (int32_t y = 86; y >= 20; y -= 4) {
        run(rise, actor);
        EXPECT_EQ(y_of(actor), y);
        EXPECT_TRUE(active_of(actor));
    }
    run(rise, actor);
    EXPECT_EQ(y_of(actor), 18);
    EXPECT_FALSE(active_of(actor));
}

TEST_F(PictureLayers, TwoRectsShowFourFramesEachThenEndTheShow) {
    uint32_t actor = make_layer(5, 0, 0, 9);
    run(two_rects, actor);
    expect_large_picture(actor, 1632, 896, 1, 1);
    EXPECT_THAT(rect_trace(two_rects, actor, 8), ElementsAre(5, 5, 5, 4, 4, 4, 4, 4));
    EXPECT_EQ(state_of(actor), 3);
    EXPECT_EQ(mem.u8(stage_intro), 0);
    run(two_rects, actor);
    EXPECT_FALSE(active_of(actor));
}

TEST_F(PictureLayers, TimedRectsCueAtOnceEndTheMainPartAtStepTenAndSpawnAtEleven) {
    GuestTable pairs(rdram(), timed_pairs);
    for (uint8_t s = 0; s < 11; s++) {
        pairs.u8((uint8_t)(2 + s % 2)).u8((uint8_t)(30 + s));
    }
    pairs.u8(0).u8(45);
    uint32_t actor = make_layer(5, 1, 0, 9);
    run(timed_rects, actor);
    expect_large_picture(actor, 1536, 820, 1, 2);
    EXPECT_EQ(rect_of(actor), 12);
    EXPECT_EQ(mem.u8(stage_cue), 1);
    std::vector<uint16_t> steps;
    std::vector<uint8_t> intro_at_step;
    int32_t shown = 12;
    for (int i = 0; i < 100 && state_of(actor) == 1; i++) {
        run(timed_rects, actor);
        if (rect_of(actor) != shown) {
            shown = rect_of(actor);
            steps.push_back((uint16_t)shown);
            intro_at_step.push_back(mem.u8(stage_intro));
            EXPECT_EQ(active_of(gfx::actor_p2(8)), shown == 45);
        }
    }
    EXPECT_THAT(steps, ElementsAre(30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 45));
    EXPECT_THAT(intro_at_step, ElementsAre(2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1));
    EXPECT_EQ(countdown_of(actor), 0);
    EXPECT_EQ(state_of(actor), 2);
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(mem.u8(gfx::actor_p2(8 + i) + st::kind), 20);
        EXPECT_EQ(mem.u32(gfx::actor_p2(8 + i) + st::param1), i);
    }
    run(timed_rects, actor);
    EXPECT_FALSE(active_of(actor));
}

TEST_F(PictureLayers, TimedRectsHoldEachPictureForItsDuration) {
    GuestTable(rdram(), timed_pairs).u8(3).u8(30).u8(1).u8(31).u8(0).u8(32);
    uint32_t actor = make_layer(5, 1, 0, 9);
    run(timed_rects, actor);
    EXPECT_THAT(rect_trace(timed_rects, actor, 8), ElementsAre(12, 12, 12, 30, 30, 30, 31, 32));
}

TEST_F(PictureLayers, ARectFadeSoundsAtBothEndsOfItsListThenFadesAndEndsTheShow) {
    GuestTable(rdram(), fade_lists + 4 * 1).u8(81).u8(82).u8(0);
    uint32_t actor = make_layer(5, 1, 1, 9);
    run(rect_fade, actor);
    expect_large_picture(actor, 1536, 820, 2, 2);
    EXPECT_THAT(sound.requests(), ElementsAre(side_sound(64, 1)));
    EXPECT_THAT(rect_trace(rect_fade, actor, 8), ElementsAre(81, 81, 81, 82, 82, 82, 82, 82));
    EXPECT_EQ(state_of(actor), 2);
    EXPECT_THAT(sound.requests(), ElementsAre(side_sound(64, 1), side_sound(64, 1)));
    EXPECT_EQ(run_through_state(rect_fade, actor), 26u);
    EXPECT_EQ(alpha_of(actor), 5);
    EXPECT_EQ(mem.u8(stage_intro), 0);
}

class FallerLayers : public PictureLayers {
protected:
    static constexpr uint32_t seed = 0x12345678;

    FallerLayers() {
        GuestTable(rdram(), faller_slots + 2 * 3).u8(2).u8((uint8_t)-40);
        GuestTable(rdram(), faller_sequences + 3 * 2).u8(91).u8(92).u8(93);
        mem.set_u32(rand_state, seed);
    }

    // The game's generator, written out: the bits of the new state plus one.
    static std::vector<uint32_t> rand_values(uint32_t state, int n) {
        std::vector<uint32_t> values;
        for (int i = 0; i < n; i++) {
            state = state * 1103515245u + 12345u;
            values.push_back(((state + 1) >> 16) & 0x7FFF);
        }
        return values;
    }
};

TEST_F(FallerLayers, AFallerWaitsItsRandomDelaysAndFallsFasterAndFasterOffTheScreen) {
    std::vector<uint32_t> r = rand_values(seed, 2);
    int32_t first_delay = (int32_t)(r[0] % 60) + 1, second_delay = (int32_t)(r[1] % 8) + 4;
    uint32_t actor = make_layer(24, 0, 3, 9);
    run(faller, actor);
    expect_large_picture(actor, 2400, 908, 1, 1);
    EXPECT_EQ(y_of(actor), -40);
    EXPECT_EQ(rect_of(actor), 91);
    EXPECT_EQ(countdown_of(actor), first_delay);
    EXPECT_EQ(run_through_state(faller, actor), (uint32_t)first_delay);
    EXPECT_EQ(countdown_of(actor), second_delay);
    EXPECT_EQ(rect_of(actor), 92);
    EXPECT_EQ(mem.u8(actor + st::layer), 2);

    int32_t k = 0;
    while (state_of(actor) == 2 && k < 100) {
        bool below = mem.s16(actor + st::frameY) > 883;
        run(faller, actor);
        k++;
        EXPECT_EQ(state_of(actor), below ? 3 : 2) << k;
        EXPECT_EQ(y_of(actor), k * (k + 1) / 2 - 40) << k;
        EXPECT_EQ(rect_of(actor), k >= second_delay ? 93 : 92) << k;
    }
    // Rect 93 stands 123 pixels above the base line: past the bottom once y
    // is 128, after 18 calls, and the call after that sees it.
    EXPECT_EQ(k, 19);
    EXPECT_TRUE(active_of(actor));
    mem.set_u16(stage_signal, 7);
    run(faller, actor);
    EXPECT_FALSE(active_of(actor));
    EXPECT_EQ(signal(), 8);
    EXPECT_EQ(mem.u8(stage_intro), 2);
}

TEST_F(FallerLayers, TheThirtiethFallerToLeaveEndsTheShow) {
    const struct {
        int16_t before;
        uint8_t intro;
    } cases[] = {{28, 2}, {29, 0}, {40, 0}, {-3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        mem.set_u8(stage_intro, 2);
        mem.set_u16(stage_signal, (uint16_t)c.before);
        uint32_t actor = make_layer(24, 0, 3, 9);
        mem.set_u8(actor + st::state, 3);
        run(faller, actor);
        EXPECT_EQ(signal(), c.before + 1);
        EXPECT_EQ(mem.u8(stage_intro), c.intro);
        EXPECT_FALSE(active_of(actor));
    }
}

} // namespace

namespace {

using namespace zbc::test;
using namespace zbc::test::layers;
namespace st = zbc::test::stage;

class PictureLayerBounds : public StageLayerTest {};

TEST_F(PictureLayerBounds, OnlySlotsZeroAndOneOfAFlashSkipTheRectList) {
    for (int32_t slot = 0; slot < 6; slot++) {
        SCOPED_TRACE(slot);
        uint32_t actor = make_layer(5, 0, slot);
        mem.set_u8(actor + st::state, 7);
        mem.set_u8(actor + st::alpha, 240);
        run(flash, actor);
        EXPECT_EQ(alpha_of(actor), 255);
        EXPECT_EQ(state_of(actor), slot < 2 ? 9 : 8);
    }
}

TEST_F(PictureLayerBounds, ARectFadeEndsTheShowAtTenAndBelow) {
    const struct {
        uint8_t alpha;
        bool freed;
    } cases[] = {{11, false}, {10, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.alpha);
        mem.set_u8(stage_intro, 2);
        uint32_t actor = make_layer(5, 0, 0);
        mem.set_u8(actor + st::state, 2);
        mem.set_u8(actor + st::alpha, c.alpha);
        run(rect_fade, actor);
        EXPECT_EQ(active_of(actor), !c.freed);
        EXPECT_EQ(mem.u8(stage_intro), c.freed ? 0 : 2);
    }
}

} // namespace
