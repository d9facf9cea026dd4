#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "stage_layer_fixture.h"

namespace {

using namespace zbc::test;
using namespace zbc::test::layers;
namespace st = zbc::test::stage;
using ::testing::ElementsAre;

constexpr uint32_t countdown_lists = 0x8008177C, leader_list = 0x800817C4;

class FigureLayers : public StageLayerTest {
protected:
    // x and the rect shown after each call while the layer walks.
    struct WalkStep {
        int32_t x;
        uint16_t rect;
        bool operator==(const WalkStep&) const = default;
    };

    std::vector<WalkStep> walk_trace(uint32_t handler, uint32_t actor) {
        std::vector<WalkStep> trace;
        while (state_of(actor) == 3 && trace.size() < 40) {
            run(handler, actor);
            trace.push_back({x_of(actor), rect_of(actor)});
        }
        return trace;
    }

    static std::vector<WalkStep> expected_walk(int32_t direction, uint16_t turned, uint16_t stepping) {
        std::vector<WalkStep> trace;
        for (int32_t d = 1; d <= 17; d++) {
            trace.push_back({direction * d, d >= 6 ? stepping : turned});
        }
        return trace;
    }
};

TEST_F(FigureLayers, WalkersTurnWalkSeventeenPixelsAndRiseOut) {
    const struct {
        uint32_t handler;
        int32_t slot;
        int32_t direction;
        uint16_t turned, stepping;
    } cases[] = {{walk, 5, -1, 14, 5}, {walk, 0, 1, 15, 6}, {walk, 4, 1, 15, 6},
                 {walk_out, 5, -1, 9, 9}, {walk_out, 1, 1, 10, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        uint32_t actor = make_layer(5, 0, c.slot, 2);
        mem.set_f32(actor + pos_x, 3.5f);
        run(c.handler, actor);
        EXPECT_EQ(run_through_state(c.handler, actor), 51u);
        EXPECT_EQ(run_through_state(c.handler, actor), 3u);
        EXPECT_EQ(rect_of(actor), c.turned);
        EXPECT_EQ(mem.f32(actor + pos_x), 3.5f) << "no reset of the fall speed";
        EXPECT_EQ(walk_trace(c.handler, actor), expected_walk(c.direction, c.turned, c.stepping));
        EXPECT_EQ(state_of(actor), 4);
        EXPECT_EQ(y_of(actor), -7);
        EXPECT_EQ(run_through_state(c.handler, actor), 44u);
        EXPECT_EQ(y_of(actor), -51);
        EXPECT_TRUE(active_of(actor));
        run(c.handler, actor);
        EXPECT_FALSE(active_of(actor));
    }
}

TEST_F(FigureLayers, FadeInWaitsForTheCueThenFadesInNineteenCalls) {
    uint32_t actor = make_layer(5);
    run(fade_in, actor);
    EXPECT_EQ(mem.u32(actor + st::imagePtr), stage_sheet);
    EXPECT_EQ(alpha_of(actor), 0);
    for (int i = 0; i < 200; i++) {
        run(fade_in, actor);
    }
    EXPECT_EQ(state_of(actor), 1) << "no layer set the cue";
    mem.set_u8(stage_cue, 1);
    run(fade_in, actor);
    EXPECT_EQ(state_of(actor), 2);
    EXPECT_EQ(run_through_state(fade_in, actor), 19u);
    EXPECT_EQ(alpha_of(actor), 185);
    EXPECT_EQ(state_of(actor), 3);
}

TEST_F(FigureLayers, FadeInsFourthStateRebuildsTheLayerShowingRectTwentyThree) {
    for (int32_t side : {0, 1}) {
        SCOPED_TRACE(side);
        uint32_t actor = make_layer(32, side, 0, 0);
        mem.set_u8(actor + st::draw_kind, 0);
        mem.set_u8(actor + st::state, 4);
        mem.set_f32(actor + st::scale_x, 3.0f);
        run(fade_in, actor);
        EXPECT_EQ(state_of(actor), 3);
        EXPECT_EQ(rect_of(actor), 23);
        EXPECT_EQ(alpha_of(actor), 185);
        EXPECT_EQ(mem.u8(actor + st::draw_kind), 2);
        EXPECT_EQ(mem.u32(actor + st::imagePtr), stage_sheet);
        EXPECT_EQ(mem.u32(actor + st::tlut), stage_sheet_tlut);
        EXPECT_EQ(mem.u8(actor + st::imageSiz), 0);
        EXPECT_EQ(mem.u8(actor + st::imageFmt), 2);
        EXPECT_EQ(mem.u16(actor + st::imageX), (3 * 23 + 1) << 5);
        EXPECT_EQ(mem.u16(actor + st::imageFlip), side == 0 ? 1 : 0);
        EXPECT_EQ(sx_of(actor), 1.0f);
        EXPECT_EQ(mem.u16(actor + st::frameW), (20 + 23) << 2);
    }
}

TEST_F(FigureLayers, DescendStartsOnSignalOneAndPublishesTwoOnArrival) {
    const struct {
        uint8_t kind;
        bool sounds;
        bool releases;
    } cases[] = {{17, true, false}, {18, false, true}, {5, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        sound.clear();
        mem.set_u8(stage_intro, 2);
        for (uint32_t i = 8; i < 35; i++) {
            mem.set_u8(gfx::actor_p2(i) + st::active, 0);
        }
        mem.set_u16(stage_signal, 0);
        uint32_t actor = make_layer(c.kind, 1, 0, 2);
        for (int i = 0; i < 3; i++) {
            run(descend, actor);
            EXPECT_EQ(state_of(actor), 0);
            EXPECT_EQ(y_of(actor), 232);
        }
        mem.set_u16(stage_signal, 1);
        run(descend, actor);
        EXPECT_EQ(state_of(actor), 1);
        std::vector<int32_t> ys;
        while (state_of(actor) < 3 && ys.size() < 20) {
            run(descend, actor);
            ys.push_back(y_of(actor));
        }
        EXPECT_THAT(ys, ElementsAre(200, 168, 136, 104, 72, 40, 8, 8));
        EXPECT_EQ(signal(), 2);
        run(descend, actor);
        EXPECT_EQ(y_of(actor), 3) << "the squash";
        EXPECT_EQ(state_of(actor), 4);
        EXPECT_EQ(run_through_state(descend, actor), 2u);
        EXPECT_EQ(mem.f32(actor + pos_y), 0.0f);
        if (c.sounds) {
            EXPECT_THAT(sound.requests(), ElementsAre(side_sound(21, 1), side_sound(28, 1)));
        } else {
            EXPECT_TRUE(sound.requests().empty());
        }
        if (c.releases) {
            EXPECT_EQ(state_of(actor), 6);
            EXPECT_EQ(rect_of(actor), 10);
            EXPECT_EQ(run_through_state(descend, actor), 4u);
            EXPECT_EQ(rect_of(actor), 11);
            uint32_t child = gfx::actor_p2(8);
            EXPECT_TRUE(active_of(child));
            EXPECT_EQ(mem.u8(child + st::kind), 19);
            EXPECT_EQ(mem.u32(child + st::param0), 1u);
        } else {
            EXPECT_FALSE(active_of(gfx::actor_p2(8)));
            EXPECT_EQ(rect_of(actor), 2);
        }
        EXPECT_EQ(state_of(actor), 5);
        for (uint8_t intro : {2, 0}) {
            mem.set_u8(stage_intro, intro);
            for (int i = 0; i < 20; i++) {
                run(descend, actor);
            }
            EXPECT_TRUE(active_of(actor));
        }
        mem.set_u8(stage_intro, 1);
        run(descend, actor);
        EXPECT_FALSE(active_of(actor));
    }
}

class CountdownLayers : public FigureLayers {
protected:
    CountdownLayers() {
        // Kind 21 reads the even bytes, the other kinds the odd ones.
        GuestTable(rdram(), countdown_lists).u8(21).u8(31).u8(0).u8(32).u8(99).u8(0);
    }
};

TEST_F(CountdownLayers, KindTwentyThreeShowsItsPictureNinetyFiveFramesAndLeavesUnplaced) {
    uint32_t actor = make_layer(23, 0, 0, 4);
    for (int i = 0; i < 95; i++) {
        run(countdown_layer, actor);
        EXPECT_TRUE(active_of(actor)) << i;
    }
    mark_frame(actor);
    run(countdown_layer, actor);
    EXPECT_FALSE(active_of(actor));
    EXPECT_FALSE(placed(actor));
    EXPECT_EQ(rect_of(actor), 4);
    EXPECT_EQ(mem.u8(stage_intro), 2);
    EXPECT_EQ(mem.u8(stage_cue), 0);
}

TEST_F(CountdownLayers, ItsKindChoosesTheListAndKindTwentyTwoReleasesFifteenFallers) {
    const struct {
        uint8_t kind;
        std::vector<uint16_t> rects;
        bool releases;
    } cases[] = {{21, {21}, false}, {22, {31, 32}, true}, {25, {31, 32}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        sound.clear();
        mem.set_u8(stage_intro, 2);
        mem.set_u8(stage_cue, 0);
        mem.set_u16(stage_signal, 44);
        for (uint32_t i = 7; i < 35; i++) {
            mem.set_u8(gfx::actor_p2(i) + st::active, 0);
        }
        uint32_t actor = make_layer(c.kind, 1, 0, 4);
        for (int i = 0; i < 95; i++) {
            run(countdown_layer, actor);
        }
        std::vector<uint16_t> shown;
        for (int i = 0; i < 100 && state_of(actor) == 1; i++) {
            mark_frame(actor);
            run(countdown_layer, actor);
            if (i % 8 == 0 && state_of(actor) == 1) {
                shown.push_back(rect_of(actor));
                EXPECT_EQ(mem.u8(stage_intro), 2);
            }
        }
        EXPECT_EQ(shown, c.rects);
        EXPECT_EQ(state_of(actor), 2);
        EXPECT_FALSE(placed(actor)) << "the call that ends the list returns";
        EXPECT_EQ(mem.u8(stage_intro), 1);
        EXPECT_EQ(mem.u8(stage_cue), 0);
        run(countdown_layer, actor);
        EXPECT_EQ(mem.u8(stage_cue), 1);
        if (!c.releases) {
            EXPECT_FALSE(active_of(actor));
            EXPECT_TRUE(sound.requests().empty());
            EXPECT_EQ(signal(), 44);
            continue;
        }
        EXPECT_THAT(sound.requests(), ElementsAre(side_sound(31, 1)));
        EXPECT_EQ(signal(), 0);
        // The first faller takes the record just freed.
        for (uint32_t i = 0; i < 15; i++) {
            uint32_t child = gfx::actor_p2(7 + i);
            EXPECT_TRUE(active_of(child)) << i;
            EXPECT_EQ(mem.u8(child + st::kind), 24);
            EXPECT_EQ(mem.u8(child + st::state), 0);
            EXPECT_EQ(mem.u32(child + st::param1), i);
        }
        EXPECT_FALSE(active_of(gfx::actor_p2(22)));
    }
}

class LeaderLayers : public FigureLayers {
protected:
    LeaderLayers() { GuestTable(rdram(), leader_list).u8(41).u8(42).u8(0); }

    // From the set-up to the end of the scale bounce.
    void lead_to_rest(uint32_t actor) {
        run(leader, actor);
        EXPECT_EQ(mem.u32(stage_leader), actor);
        EXPECT_EQ(sx_of(actor), 0.7f);
        EXPECT_EQ(sy_of(actor), 0.35f);
        EXPECT_EQ(run_through_state(leader, actor), 40u);
        std::vector<int32_t> shake;
        while (state_of(actor) == 2 && shake.size() < 40) {
            run(leader, actor);
            shake.push_back(x_of(actor));
        }
        std::vector<int32_t> expected;
        for (int32_t c = 30; c >= 1; c--) {
            expected.push_back((c >= 28 || (c >= 20 && c <= 23) || (c >= 12 && c <= 15) || (c >= 4 && c <= 7)) ? 2
                                                                                                              : 0);
        }
        EXPECT_EQ(shake, expected);
        EXPECT_EQ(run_through_state(leader, actor), 6u);
        EXPECT_NEAR(sx_of(actor), 0.7 + 6 * 0.0625, 1e-6);
        EXPECT_EQ(run_through_state(leader, actor), 4u);
        EXPECT_EQ(run_through_state(leader, actor), 3u);
        EXPECT_EQ(sx_of(actor), 1.0f);
        EXPECT_EQ(sy_of(actor), 1.0f);
    }
};

TEST_F(LeaderLayers, KindTwentyEightPlaysItsListEndsTheMainPartAndFadesOut) {
    uint32_t actor = make_layer(28, 1);
    lead_to_rest(actor);
    EXPECT_EQ(state_of(actor), 7);
    run(leader, actor);
    EXPECT_EQ(mem.u8(actor + st::draw_kind), 2);
    EXPECT_EQ(alpha_of(actor), 255);
    EXPECT_EQ(run_through_state(leader, actor), 15u);
    EXPECT_THAT(sound.requests(), ElementsAre(side_sound(64, 1), side_sound(30, 1)));
    EXPECT_EQ(mem.u8(stage_intro), 1);
    EXPECT_EQ(mem.u8(stage_cue), 1);
    EXPECT_EQ(rect_of(actor), 42);
    EXPECT_EQ(run_through_state(leader, actor), 51u);
    EXPECT_FALSE(active_of(actor));
    EXPECT_EQ(mem.u8(stage_intro), 0);
}

TEST_F(LeaderLayers, KindTwentyEightShowsEachRectForFiveFrames) {
    uint32_t actor = make_layer(28);
    mem.set_u8(actor + st::state, 7);
    run(leader, actor);
    std::vector<uint16_t> rects;
    for (int i = 0; i < 10; i++) {
        run(leader, actor);
        rects.push_back(rect_of(actor));
    }
    EXPECT_THAT(rects, ElementsAre(1, 1, 1, 1, 41, 41, 41, 41, 41, 42));
}

TEST_F(LeaderLayers, OtherKindsLeaveOrWaitForTheMainPartsEnd) {
    const struct {
        uint8_t kind;
        bool freed_at_rest;
        bool freed_at_intro;
    } cases[] = {{27, true, false}, {26, false, true}, {5, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        mem.set_u8(stage_intro, 2);
        uint32_t actor = make_layer(c.kind);
        lead_to_rest(actor);
        EXPECT_EQ(active_of(actor), !c.freed_at_rest);
        if (c.freed_at_rest) {
            continue;
        }
        EXPECT_EQ(state_of(actor), 6);
        for (uint8_t intro : {2, 0}) {
            mem.set_u8(stage_intro, intro);
            run(leader, actor);
            EXPECT_EQ(state_of(actor), 6);
        }
        mem.set_u8(stage_intro, 1);
        run(leader, actor);
        EXPECT_EQ(active_of(actor), !c.freed_at_intro);
        if (c.freed_at_intro) {
            continue;
        }
        EXPECT_EQ(state_of(actor), 9);
        EXPECT_EQ(mem.u8(actor + st::draw_kind), 2);
        EXPECT_EQ(alpha_of(actor), 255);
        EXPECT_EQ(run_through_state(leader, actor), 51u);
        EXPECT_EQ(mem.u8(stage_intro), 0);
        EXPECT_TRUE(sound.requests().empty());
    }
}

} // namespace
