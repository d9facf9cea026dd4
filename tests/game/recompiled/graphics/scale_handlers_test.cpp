#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "death.h"
#include "stage_layer_fixture.h"

namespace {

using namespace zbc::test;
using namespace zbc::test::layers;
namespace st = zbc::test::stage;
using ::testing::ElementsAre;

class ScaleLayers : public StageLayerTest {
protected:
    // The small sheet in place of the stage picture; format and place kept.
    void expect_sheet(uint32_t actor) {
        EXPECT_EQ(mem.u8(actor + st::draw_kind), 2);
        EXPECT_EQ(mem.u8(actor + st::alpha), 185);
        EXPECT_EQ(mem.u32(actor + st::tlut), stage_sheet_tlut);
        EXPECT_EQ(mem.u32(actor + st::imagePtr), stage_sheet);
        EXPECT_EQ(mem.u16(actor + st::imageW), sheet_width << 2);
        EXPECT_EQ(mem.u16(actor + st::imageH), sheet_height << 2);
        EXPECT_EQ(mem.u8(actor + st::imageSiz), 0);
        EXPECT_EQ(mem.u8(actor + st::imageFmt), 2);
        EXPECT_EQ(mem.u16(actor + st::imageX), 0x1234);
    }

    uint32_t sheet_layer(uint8_t layer_kind) {
        uint32_t actor = make_layer(layer_kind);
        mem.set_u8(actor + st::imageFmt, 2);
        mem.set_u16(actor + st::imageX, 0x1234);
        return actor;
    }

    // Calls the handler n times and lists x after each call.
    std::vector<int32_t> x_trace(uint32_t handler, uint32_t actor, uint32_t n) {
        std::vector<int32_t> trace;
        for (uint32_t i = 0; i < n; i++) {
            run(handler, actor);
            trace.push_back(x_of(actor));
        }
        return trace;
    }

    // The drop, growth and fall of the drop handlers, up to the landing call.
    void drop_to_landing(uint32_t handler, uint32_t actor) {
        run(handler, actor);
        EXPECT_EQ(state_of(actor), 1);
        EXPECT_EQ(sx_of(actor), 0.7f);
        EXPECT_EQ(y_of(actor), -160);
        EXPECT_EQ(run_through_state(handler, actor), 51u) << "3 pixels a frame from -160 to -7";
        EXPECT_EQ(y_of(actor), -7);
        EXPECT_EQ(run_through_state(handler, actor), 3u) << "0.7 grows by 0.125 past 1.0";
        EXPECT_EQ(sx_of(actor), 1.0f);
        EXPECT_EQ(sy_of(actor), 1.0f);
        EXPECT_EQ(mem.f32(actor + pos_x), 0.0f);
        mem.set_u32(bg_shake_timer, 0);
        run(handler, actor);
        run(handler, actor);
        EXPECT_EQ(y_of(actor), -1) << "falls 2, then 4";
        EXPECT_EQ(state_of(actor), 3);
        EXPECT_TRUE(sound.requests().empty());
        run(handler, actor);
    }

    static std::vector<int32_t> squash_cycle_x() {
        std::vector<int32_t> x = {5, 4, 3, 2, 1, 10};
        for (int32_t c = 9; c >= 1; c--) x.push_back(c);
        x.push_back(8);
        for (int32_t c = 7; c >= 1; c--) x.push_back(c);
        x.push_back(4);
        for (int32_t c = 3; c >= 0; c--) x.push_back(c);
        return x;
    }
};

TEST_F(ScaleLayers, DropLandsWithAShakeAndASoundThenRunsTheSquashCycle) {
    uint32_t actor = make_layer(5, 1);
    drop_to_landing(drop, actor);
    EXPECT_EQ(state_of(actor), 4);
    EXPECT_EQ(x_of(actor), 6);
    EXPECT_EQ(y_of(actor), 0);
    EXPECT_EQ(mem.u32(bg_shake_timer), 30u);
    EXPECT_THAT(sound.requests(), ElementsAre(side_sound(37, 1)));
    // The frame lies x scaled pixels off its place during the cycle.
    EXPECT_EQ(mem.s16(actor + st::frameX), (246 + 3 + 6) << 2);

    EXPECT_EQ(x_trace(drop, actor, 28), squash_cycle_x());
    EXPECT_EQ(state_of(actor), 8);
    EXPECT_EQ(sx_of(actor), 1.0f);
    EXPECT_EQ(sy_of(actor), 1.0f);
    for (uint8_t intro : {2, 0, 2}) {
        mem.set_u8(stage_intro, intro);
        run(drop, actor);
        EXPECT_TRUE(active_of(actor));
    }
    mem.set_u8(stage_intro, 1);
    run(drop, actor);
    EXPECT_FALSE(active_of(actor));
}

TEST_F(ScaleLayers, TheSquashPhasesWidenAndNarrowByTheirOwnSteps) {
    uint32_t actor = make_layer(5);
    drop_to_landing(drop, actor);
    // Phase 1 by 0.01 wider and lower, phase 2 by 0.02 back.
    run(drop, actor);
    EXPECT_NEAR(sx_of(actor), 1.01f, 1e-5);
    EXPECT_NEAR(sy_of(actor), 0.99f, 1e-5);
    x_trace(drop, actor, 5);
    EXPECT_EQ(state_of(actor), 5);
    run(drop, actor);
    EXPECT_NEAR(sx_of(actor), 1.06f - 0.02f, 1e-5);
    x_trace(drop, actor, 9);
    run(drop, actor);
    EXPECT_NEAR(sx_of(actor), 1.06f - 0.2f + 0.03f, 1e-5);
    x_trace(drop, actor, 7);
    run(drop, actor);
    EXPECT_NEAR(sx_of(actor), 1.06f - 0.2f + 0.24f - 0.04f, 1e-5);
}

TEST_F(ScaleLayers, FollowCopiesTheLeadersScalesOnceThereIsALeader) {
    uint32_t actor = sheet_layer(5);
    mem.set_u32(stage_leader, 0x80123450);
    run(follow, actor);
    expect_sheet(actor);
    EXPECT_EQ(mem.u32(stage_leader), 0u);
    EXPECT_EQ(state_of(actor), 1);
    run(follow, actor);
    EXPECT_EQ(state_of(actor), 1);
    uint32_t leader_actor = gfx::actor_p2(9);
    mem.set_f32(leader_actor + st::scale_x, 0.75f);
    mem.set_f32(leader_actor + st::scale_y, 0.375f);
    mem.set_u32(stage_leader, leader_actor);
    run(follow, actor);
    EXPECT_EQ(state_of(actor), 2);
    EXPECT_EQ(sx_of(actor), 1.0f);
    for (float s : {0.75f, 1.5f}) {
        mem.set_f32(leader_actor + st::scale_x, s);
        run(follow, actor);
        EXPECT_EQ(sx_of(actor), s);
        EXPECT_EQ(sy_of(actor), 0.375f);
        EXPECT_EQ(mem.u16(actor + st::frameW), (uint16_t)((int)(21 * s) << 2));
    }
}

TEST_F(ScaleLayers, GrowFollowsTheSignalAndEndsAtExactlyOne) {
    uint32_t actor = sheet_layer(5);
    run(grow, actor);
    expect_sheet(actor);
    EXPECT_EQ(signal(), -230);
    EXPECT_EQ(sx_of(actor), 0.5f);
    const struct {
        int16_t signal;
        float scale;
        uint8_t state;
    } steps[] = {{-230, 0.5f, 1}, {-130, 0.75f, 1}, {-1, (float)(229 * 0.0025 + 0.5), 1}, {0, 1.0f, 2}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.signal);
        mem.set_u16(stage_signal, (uint16_t)s.signal);
        run(grow, actor);
        EXPECT_EQ(sx_of(actor), s.scale);
        EXPECT_EQ(sy_of(actor), s.scale);
        EXPECT_EQ(state_of(actor), s.state);
    }
    mem.set_u16(stage_signal, (uint16_t)-100);
    run(grow, actor);
    EXPECT_EQ(sx_of(actor), 1.0f) << "a final state";
}

TEST_F(ScaleLayers, SheetShowsAStillPictureOfTheSmallSheet) {
    uint32_t actor = sheet_layer(5);
    run(sheet, actor);
    expect_sheet(actor);
    EXPECT_EQ(state_of(actor), 1);
    mem.set_u8(actor + st::alpha, 9);
    mark_frame(actor);
    run(sheet, actor);
    EXPECT_EQ(mem.u8(actor + st::alpha), 9);
    EXPECT_TRUE(placed(actor));
}

TEST_F(ScaleLayers, PopLayersGrowInPlaceAndOnlyTheSpawnerReleasesThree) {
    for (uint32_t handler : {pop_spawn, pop}) {
        SCOPED_TRACE(handler);
        for (uint32_t i = 7; i < 35; i++) {
            mem.set_u8(gfx::actor_p2(i) + st::active, 0);
        }
        uint32_t actor = make_layer(5, 1);
        mem.set_u8(actor + st::imageFmt, 2);
        mem.set_u16(actor + st::imageX, 0x1234);
        run(handler, actor);
        expect_sheet(actor);
        EXPECT_EQ(sx_of(actor), 0.7f);
        EXPECT_EQ(countdown_of(actor), -160);
        EXPECT_EQ(run_through_state(handler, actor), 51u);
        EXPECT_EQ(countdown_of(actor), -7);
        EXPECT_EQ(y_of(actor), 0);
        EXPECT_EQ(run_through_state(handler, actor), 3u);
        EXPECT_EQ(run_through_state(handler, actor), 3u);
        EXPECT_EQ(state_of(actor), 4);
        EXPECT_EQ(countdown_of(actor), 5);
        EXPECT_EQ(y_of(actor), 0);
        EXPECT_EQ(x_of(actor), 0);
        EXPECT_TRUE(sound.requests().empty());
        for (uint32_t i = 0; i < 3; i++) {
            uint32_t child = gfx::actor_p2(8 + i);
            EXPECT_EQ(active_of(child), handler == pop_spawn) << i;
            if (handler == pop_spawn) {
                EXPECT_EQ(mem.u8(child + st::kind), 7);
                EXPECT_EQ(mem.u32(child + st::param0), 1u);
                EXPECT_EQ(mem.u32(child + st::param1), i);
            }
        }
        EXPECT_FALSE(active_of(gfx::actor_p2(11)));
        run(handler, actor);
        EXPECT_EQ(state_of(actor), 4);
    }
}

TEST_F(ScaleLayers, DropBlinkSpawnsInSlotTwoAndBlinksOut) {
    for (int32_t slot : {2, 3}) {
        SCOPED_TRACE(slot);
        for (uint32_t i = 7; i < 35; i++) {
            mem.set_u8(gfx::actor_p1(i) + st::active, 0);
        }
        sound.clear();
        uint32_t actor = make_layer(5, 0, slot);
        run(drop_blink, actor);
        EXPECT_EQ(mem.u8(actor + st::draw_kind), 2);
        EXPECT_EQ(alpha_of(actor), 255);
        mem.set_u8(actor + st::state, 0);
        drop_to_landing(drop_blink, actor);
        EXPECT_THAT(sound.requests(), ElementsAre(side_sound(37, 0)));
        EXPECT_EQ(x_trace(drop_blink, actor, 28), squash_cycle_x());
        EXPECT_EQ(state_of(actor), 8);
        for (uint32_t i = 0; i < 5; i++) {
            uint32_t child = gfx::actor_p1(8 + i);
            EXPECT_EQ(active_of(child), slot == 2) << i;
            if (slot == 2) {
                EXPECT_EQ(mem.u8(child + st::kind), 40);
                EXPECT_EQ(mem.u32(child + st::param1), i);
            }
        }
        std::vector<uint8_t> phase_ends;
        for (int phase = 8; phase <= 13; phase++) {
            run_through_state(drop_blink, actor);
            phase_ends.push_back(alpha_of(actor));
        }
        EXPECT_THAT(phase_ends, ElementsAre(95, 205, 45, 105, 45, 105));
        EXPECT_EQ(run_through_state(drop_blink, actor), 11u) << "down by 10 to 5, freed on the call that finds 5";
        EXPECT_EQ(alpha_of(actor), 5);
        EXPECT_FALSE(active_of(actor));
    }
}

TEST_F(ScaleLayers, LanderDropsFiftyEightFramesWithTheSignalFollowingIt) {
    uint32_t actor = make_layer(5, 1);
    run(lander, actor);
    EXPECT_EQ(y_of(actor), -230);
    EXPECT_EQ(run_through_state(lander, actor), 40u);
    std::vector<int16_t> signals, expected;
    for (int16_t v = -226; v <= -2; v += 4) expected.push_back(v);
    expected.push_back(0);
    while (state_of(actor) == 2 && signals.size() < 100) {
        EXPECT_TRUE(sound.requests().empty());
        run(lander, actor);
        signals.push_back(signal());
    }
    EXPECT_EQ(signals.size(), 58u);
    EXPECT_EQ(signals, expected);
    EXPECT_EQ(y_of(actor), 0);
    EXPECT_THAT(sound.requests(), ElementsAre(side_sound(37, 1)));

    mem.set_u16(stage_signal, 77);
    EXPECT_EQ(run_through_state(lander, actor), 2u);
    EXPECT_EQ(sx_of(actor), 1.25f);
    EXPECT_EQ(sy_of(actor), 0.75f);
    EXPECT_EQ(run_through_state(lander, actor), 2u);
    EXPECT_EQ(sx_of(actor), 1.375f);
    // Past the split width: only kind 12 splits.
    EXPECT_EQ(run_through_state(lander, actor), 3u);
    EXPECT_EQ(sx_of(actor), 1.0f);
    EXPECT_EQ(sy_of(actor), 1.0f);
    EXPECT_EQ(mem.u8(stage_cue), 1);
    EXPECT_EQ(signal(), 77);
    EXPECT_EQ(state_of(actor), 6);
    for (uint8_t intro : {2, 1}) {
        mem.set_u8(stage_intro, intro);
        run(lander, actor);
        EXPECT_TRUE(active_of(actor));
    }
    mem.set_u8(stage_intro, 0);
    run(lander, actor);
    EXPECT_FALSE(active_of(actor));
}

TEST_F(ScaleLayers, ALanderOfKindTwelveSplitsIntoKindsThirteenAndFourteen) {
    uint32_t actor = make_layer(12, 1);
    mem.set_u8(actor + st::state, 5);
    mem.set_f32(actor + st::scale_x, 1.375f);
    for (uint32_t i = 8; i < 11; i++) {
        mem.set_u32(gfx::actor_p2(i) + st::param1, 0x66);
    }
    run(lander, actor);
    EXPECT_TRUE(active_of(actor));
    mark_frame(actor);
    run(lander, actor);
    EXPECT_FALSE(active_of(actor));
    EXPECT_FALSE(placed(actor)) << "returns without a placement";
    EXPECT_EQ(mem.u8(stage_cue), 0);
    for (uint32_t i = 0; i < 2; i++) {
        uint32_t child = gfx::actor_p2(8 + i);
        EXPECT_TRUE(active_of(child));
        EXPECT_EQ(mem.u8(child + st::kind), 13 + i);
        EXPECT_EQ(mem.u32(child + st::param0), 1u);
        EXPECT_EQ(mem.u32(child + st::param1), 0x66u);
    }
    EXPECT_FALSE(active_of(gfx::actor_p2(10)));
}

TEST_F(ScaleLayers, BounceWaitsAtEightThenSquashesAndSpringsBack) {
    uint32_t actor = make_layer(5);
    mem.set_u16(stage_signal, 5);
    run(bounce, actor);
    EXPECT_EQ(signal(), 0);
    EXPECT_EQ(mem.f32(actor + pos_y), 8.0f);
    for (int16_t s : {0, 1, 3}) {
        mem.set_u16(stage_signal, (uint16_t)s);
        run(bounce, actor);
        EXPECT_EQ(state_of(actor), 1);
        EXPECT_EQ(y_of(actor), 8);
    }
    mem.set_u16(stage_signal, 2);
    run(bounce, actor);
    EXPECT_EQ(state_of(actor), 2);
    std::vector<int32_t> ys;
    for (int i = 0; i < 4; i++) {
        run(bounce, actor);
        ys.push_back(y_of(actor));
        if (i == 1) {
            EXPECT_EQ(state_of(actor), 3);
            EXPECT_EQ(mem.f32(actor + pos_y), 4.0f);
            EXPECT_EQ(sy_of(actor), 0.875f);
            EXPECT_EQ(sx_of(actor), 1.125f);
        }
    }
    EXPECT_THAT(ys, ElementsAre(5, 3, 1, 0));
    EXPECT_EQ(state_of(actor), 4);
    EXPECT_EQ(mem.f32(actor + pos_y), 0.0f);
    EXPECT_EQ(sx_of(actor), 1.0f);
    run(bounce, actor);
    EXPECT_TRUE(active_of(actor));
    mem.set_u8(stage_intro, 1);
    run(bounce, actor);
    EXPECT_FALSE(active_of(actor));
}

TEST_F(ScaleLayers, TimerKindsSlideJumpAndFadeOut) {
    const struct {
        uint8_t kind;
        uint8_t layer;
        int32_t y_after_wait, y_at_signal_two;
    } cases[] = {{29, 3, 8, 8}, {31, 1, 0, 100}, {30, 3, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        mem.set_u16(stage_signal, 0);
        mem.set_u8(stage_intro, 2);
        uint32_t actor = make_layer(c.kind);
        run(timer, actor);
        EXPECT_EQ(mem.u8(actor + st::draw_kind), 2);
        EXPECT_EQ(alpha_of(actor), 255);
        EXPECT_EQ(mem.u8(actor + st::layer), c.layer);
        EXPECT_EQ(run_through_state(timer, actor), 30u);
        EXPECT_EQ(signal(), 0);
        EXPECT_EQ(run_through_state(timer, actor), 8u);
        EXPECT_EQ(signal(), 1);
        EXPECT_EQ(y_of(actor), c.y_after_wait);
        run(timer, actor);
        EXPECT_EQ(y_of(actor), c.y_after_wait);
        mem.set_u16(stage_signal, 2);
        run(timer, actor);
        EXPECT_EQ(y_of(actor), c.y_at_signal_two);
        EXPECT_EQ(state_of(actor), 3);
        mem.set_u8(stage_intro, 1);
        run(timer, actor);
        EXPECT_EQ(state_of(actor), 4);
        EXPECT_EQ(run_through_state(timer, actor), 26u) << "255 down by 10 to 5, then freed";
    }
}

using ScaleLayersDeathTest = ScaleLayers;

TEST_F(ScaleLayersDeathTest, ALeaderWordOutsideGuestMemoryEndsTheProgram) {
    uint32_t actor = make_layer(5);
    mem.set_u8(actor + st::state, 2);
    mem.set_u32(stage_leader, 0x00001000);
    EXPECT_EXIT(run(follow, actor), ::testing::ExitedWithCode(1),
                ::testing::HasSubstr("stage leader 0x00001000 lies outside guest memory"));
}

} // namespace

namespace {

using namespace zbc::test;
using namespace zbc::test::layers;
namespace st = zbc::test::stage;

class ScaleLayerBounds : public StageLayerTest {};

TEST_F(ScaleLayerBounds, AFadeOutByTenFreesAtTenAndBelow) {
    const struct {
        uint8_t alpha;
        bool freed;
        uint8_t after;
    } cases[] = {{11, false, 1}, {10, true, 10}, {3, true, 3}, {200, false, 190}};
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.alpha);
        uint32_t actor = make_layer(29);
        mem.set_u8(actor + st::state, 4);
        mem.set_u8(actor + st::alpha, c.alpha);
        run(timer, actor);
        EXPECT_EQ(active_of(actor), !c.freed);
        EXPECT_EQ(alpha_of(actor), c.after);
    }
}

TEST_F(ScaleLayerBounds, TheLanderLandsOnTheCallThatReachesZero) {
    const struct {
        int32_t y_before;
        int32_t y_after;
        uint8_t state;
    } cases[] = {{-5, -1, 2}, {-4, 0, 3}, {-1, 0, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y_before);
        sound.clear();
        uint32_t actor = make_layer(5);
        mem.set_u8(actor + st::state, 2);
        mem.set_u32(actor + st::param2, (uint32_t)c.y_before);
        run(lander, actor);
        EXPECT_EQ(y_of(actor), c.y_after);
        EXPECT_EQ(signal(), c.y_after);
        EXPECT_EQ(state_of(actor), c.state);
        EXPECT_EQ(sound.requests().size(), c.state == 3 ? 1u : 0u);
    }
}

} // namespace
