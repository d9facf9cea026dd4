// The story pager, the white flash, the dispatchers and the frame step every
// scene script ends with.
#include "death.h"
#include "scene_replay.h"

namespace zbc::test::scenes {
namespace {

constexpr uint32_t story_page_step_on_cue = 0x80035908, scene_white_flash = 0x80035984;
constexpr uint32_t dispatch_a = 0x80035A20, dispatch_b = 0x80038FD0, dispatch_c = 0x8003B518, dispatch_d = 0x8003D600;

class StoryPager : public SceneTest {
protected:
    // A text of `pages` pages whose page on screen is finished, the pager on.
    void finished_page(uint32_t pages) {
        open_story(pages);
        mem.set_u16(story_pager_on, 1);
        mem.set_u32(window + window_page_finished, 1);
    }

    int16_t step_pager(uint16_t port_0 = 0, uint16_t port_1 = 0) {
        mem.set_u16(pad_pressed(0), port_0);
        mem.set_u16(pad_pressed(1), port_1);
        call(story_page_step);
        return (int16_t)mem.u16(scene_page_result);
    }
};

TEST_F(StoryPager, TheLastPageIsDoneOnTheHundredAndTwentyFirstCallThenWaitsAgain) {
    finished_page(1);
    for (int call_no = 1; call_no <= 120; call_no++) {
        ASSERT_EQ(step_pager(), 2) << call_no;
        ASSERT_EQ(mem.u16(story_text_done), 0) << call_no;
    }
    EXPECT_EQ(step_pager(), 2);
    EXPECT_EQ(mem.u16(story_text_done), 1);
    EXPECT_EQ(mem.u16(story_page_wait), 0);
    EXPECT_EQ(step_pager(), 2);
    EXPECT_EQ(mem.u16(story_text_done), 0) << "done lasts one call";
    EXPECT_EQ(mem.u16(story_page_wait), 1);
}

TEST_F(StoryPager, AOrBOnTheChosenPadConfirmsTheLastPageAtOnce) {
    struct Case {
        uint8_t player_1_takes_part;
        uint16_t port_0, port_1;
        bool done;
    };
    const Case cases[] = {
        {1, 0x8000, 0, true},  {1, 0x4000, 0, true},   {1, 0, 0x8000, false}, {1, 0x1000, 0, false},
        {0, 0, 0x4000, true},  {0, 0x8000, 0, false},  {0, 0, 0x8000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << +c.player_1_takes_part << " " << c.port_0 << " " << c.port_1);
        finished_page(1);
        mem.set_u16(story_page_wait, 5);
        mem.set_u8(player_1, c.player_1_takes_part);
        EXPECT_EQ(step_pager(c.port_0, c.port_1), 2);
        EXPECT_EQ(mem.u16(story_text_done), c.done ? 1 : 0);
        EXPECT_EQ(mem.u16(story_page_wait), c.done ? 0 : 6);
    }
}

TEST_F(StoryPager, AThreePageTextTurnsTwoPagesThenWaitsOnTheLast) {
    finished_page(3);
    for (uint32_t index = 1; index <= 2; index++) {
        SCOPED_TRACE(index);
        mem.set_u32(window + window_page_finished, 1);
        mem.set_u32(window + window_hurry, 1);
        mem.set_u16(story_page_wait, 9);
        for (uint32_t b = 4; b <= 6; b++) {
            mem.set_u8(window + b, 0x5A);
        }
        EXPECT_EQ(step_pager(), 1);
        EXPECT_EQ(mem.u16(story_page_index), index);
        EXPECT_EQ(mem.u16(story_pages_left), 3 - index);
        EXPECT_EQ(mem.u16(story_page_wait), 0);
        EXPECT_EQ(mem.u32(window + window_text), page_text(index));
        EXPECT_EQ(mem.u32(window + window_page_finished), 0u);
        EXPECT_EQ(mem.u32(window + window_hurry), 0u);
        for (uint32_t b = 4; b <= 6; b++) {
            EXPECT_EQ(mem.u8(window + b), 0) << b;
        }
        EXPECT_EQ(step_pager(), 0) << "the new page is still typing";
    }
    mem.set_u32(window + window_page_finished, 1);
    EXPECT_EQ(step_pager(), 2);
}

TEST_F(StoryPager, WithThePagerOffOrThePageTypingNothingHappens) {
    finished_page(3);
    mem.set_u16(story_pager_on, 0);
    mem.set_u16(story_text_done, 1);
    mem.set_u16(scene_page_result, 1);
    EXPECT_EQ(step_pager(0x8000), 0);
    EXPECT_EQ(mem.u16(story_text_done), 0);
    EXPECT_EQ(mem.u32(window + window_text), page_text(0));
    EXPECT_EQ(mem.u16(story_pages_left), 3);

    mem.set_u16(story_pager_on, 1);
    mem.set_u32(window + window_page_finished, 0);
    EXPECT_EQ(step_pager(0x8000), 0);
    EXPECT_EQ(mem.u16(story_pages_left), 3);
}

TEST_F(StoryPager, OnItsCueALoadedPageMovesTheSpeakerAndTheCueOn) {
    finished_page(3);
    mem.set_u16(scene_cue, 4);
    mem.set_u8(object(0) + field::step, 2);
    call(story_page_step_on_cue, {object(0), 0xFFFF0003}); // only the low half counts
    EXPECT_EQ(mem.u16(story_pages_left), 3) << "not this cue";
    call(story_page_step_on_cue, {object(0), 4});
    EXPECT_EQ(mem.u8(object(0) + field::step), 3);
    EXPECT_EQ(mem.u16(scene_cue), 5);
    EXPECT_EQ(mem.u16(scene_page_result), 0);
    EXPECT_EQ(mem.u16(story_page_index), 1);
    // The last page reports 2, which moves nothing on.
    finished_page(1);
    mem.set_u16(scene_cue, 5);
    call(story_page_step_on_cue, {object(0), 5});
    EXPECT_EQ(mem.u8(object(0) + field::step), 3);
    EXPECT_EQ(mem.u16(scene_cue), 5);
    EXPECT_EQ(mem.u16(scene_page_result), 2);
}

TEST_F(SceneTest, TheWhiteFlashLightsOneFrameInEight) {
    struct Case {
        uint32_t flag;
        uint16_t frame_count;
        uint32_t mode;
    };
    const Case cases[] = {{1, 7, 2}, {1, 0x1F, 2}, {1, 6, 3}, {1, 8, 3}, {0, 7, 3}, {0x100, 7, 3}};
    for (const Case& c : cases) {
        mem.set_u16(draw_frame_count, c.frame_count);
        call(scene_white_flash, {c.flag});
        EXPECT_EQ(white->calls().back().a0, c.mode) << c.flag << " at " << c.frame_count;
    }
}

TEST_F(SceneTest, DispatchersRunTheStagesScriptWithTheSameObject) {
    constexpr uint32_t routines = 0x80390000;
    std::vector<FakeFunction*> scripts;
    for (uint32_t k = 0; k < 12; k++) {
        scripts.push_back(&install_fake(routines + 16 * k));
    }
    // Entry e of dispatcher t's table names stand-in (t + e) mod 12.
    struct Table {
        uint32_t dispatcher, table, first_routine;
    };
    const Table tables[] = {{dispatch_a, 0x80088198, 0}, {dispatch_b, 0x800882E8, 1}, {dispatch_c, 0x800883C8, 2},
                            {dispatch_d, 0x800884F0, 3}};
    for (const Table& t : tables) {
        for (uint32_t e = 0; e < 8; e++) {
            mem.set_u32(t.table + 4 * e, routines + 16 * ((t.first_routine + e) % 12));
        }
    }
    struct Case {
        uint32_t dispatcher;
        uint8_t screen, stage;
        uint32_t routine;
    };
    const Case cases[] = {
        {dispatch_a, 3, 2, 2},  {dispatch_a, 7, 5, 5},  {dispatch_a, 8, 5, 0}, {dispatch_a, 12, 5, 7},
        {dispatch_a, 9, 2, 7},  {dispatch_b, 8, 2, 3},  {dispatch_b, 12, 6, 7}, {dispatch_c, 12, 3, 5},
        {dispatch_d, 8, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.dispatcher << std::dec << " screen " << +c.screen
                                        << " stage " << +c.stage);
        mem.set_u8(screen_id, c.screen);
        mem.set_u8(match_stage, c.stage);
        std::vector<size_t> before;
        for (FakeFunction* s : scripts) {
            before.push_back(s->call_count());
        }
        call(c.dispatcher, {object(3)});
        for (uint32_t k = 0; k < scripts.size(); k++) {
            EXPECT_EQ(scripts[k]->call_count() - before[k], k == c.routine ? 1u : 0u) << "routine " << k;
        }
        ASSERT_FALSE(scripts[c.routine]->calls().empty());
        EXPECT_EQ(scripts[c.routine]->calls().back().a0, object(3));
    }
}

// The frame step, seen through an idle step of a script: kind 1 of the short
// walk at step 2 animates from slot 1 and does nothing else.
class FrameStep : public SceneTest {
protected:
    static constexpr uint32_t idle_script = 0x800361B8;
    static constexpr uint32_t kind = 1, slot = 1;

    FrameStep() {
        mem.set_u8(object(0) + field::active, 1);
        mem.set_u8(object(0) + field::side, 1);
        mem.set_u8(object(0) + field::kind, kind);
        mem.set_u8(object(0) + field::step, 2);
    }

    // The kind's block in its slot, as its set-up would have loaded it.
    void load_slot() {
        for (uint32_t i = 0; i < slot_size; i += 4) {
            mem.set_u32(slot_buffer(slot) + i, mem.u32(rom_mirror + slot_size * kind + i));
        }
    }

    void anim(uint8_t current, uint8_t wanted) {
        mem.set_u8(object(0) + field::anim, current);
        mem.set_u8(object(0) + field::wanted_anim, wanted);
    }

    std::vector<uint32_t> images(int calls) {
        std::vector<uint32_t> shown;
        for (int i = 0; i < calls; i++) {
            call(idle_script, {object(0)});
            shown.push_back(set_image->calls().back().a2);
        }
        return shown;
    }
};

TEST_F(FrameStep, HoldZeroChangesTheEntryEveryCallAndAJumpOfMinusThreeGoesBackThree) {
    plant_list(kind, 5, {{0, 0, 10}, {0, 0, 11}, {0, 0, 12}, {0, 1, 0xFFFD}});
    load_slot();
    anim(5, 5);
    EXPECT_EQ(images(6), (std::vector<uint32_t>{11, 12, 10, 11, 12, 10}));
    // The bank and the entry the image went to.
    EXPECT_EQ(set_image->calls().back().a0, object(0) + 0x0C);
    EXPECT_EQ(set_image->calls().back().a1, 40u + kind);
    EXPECT_EQ(push->calls().back().a0, object(0) + 0x0C);
}

TEST_F(FrameStep, AnEntryIsShownHoldPlusOneCalls) {
    plant_list(kind, 5, {{2, 0, 10}, {1, 0, 11}, {0, 1, 0xFFFE}});
    load_slot();
    anim(5, 5);
    EXPECT_EQ(images(7), (std::vector<uint32_t>{10, 10, 11, 11, 10, 10, 10}));
}

TEST_F(FrameStep, TheSwitchingCallShowsEntryZeroOfTheAnimationItLeaves) {
    plant_list(kind, 5, {{3, 0, 10}, {3, 0, 11}, {0, 1, 0xFFFE}});
    load_slot();
    // anim 6 is the standard list: image 106 held 3 calls.
    anim(5, 6);
    mem.set_u16(object(0) + field::frame, 1);
    mem.set_u8(object(0) + field::frame_timer, 1);
    mem.set_u32(object(0) + 0x1C, 0);
    mem.set_u32(object(0) + 0x24, 1);
    EXPECT_EQ(images(4), (std::vector<uint32_t>{10, 106, 106, 106}));
    EXPECT_EQ(mem.u8(object(0) + field::anim), 6);
    EXPECT_EQ(mem.u32(object(0) + 0x1C), 0x3F800000u);
    EXPECT_EQ(mem.u32(object(0) + 0x20), 0x3F800000u);
    EXPECT_EQ(mem.u32(object(0) + 0x24), 0u);
    // The switching call counted the first of entry 0's three calls.
    EXPECT_EQ(images(1), (std::vector<uint32_t>{106}));
}

// The rules some scripts add where a jump is taken: animation 16 of one kind
// ends in another animation, facing left.
TEST_F(SceneTest, AJumpInTheTurnAnimationEndsItWhereTheScriptSays) {
    struct Case {
        uint32_t script;
        uint8_t variant, kind, slot, idle_step, ends_in;
    };
    const Case cases[] = {
        {0x80035A88, 1, 5, 2, 5, 14},
        {0x80036524, 8, 0, 0, 3, 15},
        {0x80037744, 11, 0, 0, 4, 15},
        {0x80039F9C, 11, 0, 1, 3, 15},
        // Another kind keeps playing it.
        {0x80035A88, 1, 4, 3, 4, 16},
        {0x80039F9C, 11, 5, 3, 5, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.script);
        for (uint32_t i = 0; i < slot_size; i += 4) {
            mem.set_u32(slot_buffer(c.slot) + i, mem.u32(rom_mirror + slot_size * c.kind + i));
        }
        mem.set_u8(object(0) + field::active, 1);
        mem.set_u8(object(0) + field::side, c.variant);
        mem.set_u8(object(0) + field::kind, c.kind);
        mem.set_u8(object(0) + field::step, c.idle_step);
        mem.set_u8(object(0) + field::anim, 16);
        mem.set_u8(object(0) + field::wanted_anim, 16);
        mem.set_u16(object(0) + field::frame, 0);
        mem.set_u8(object(0) + field::frame_timer, 0);
        mem.set_u16(object(0) + field::flip_x, 1);
        // The standard entry is held three calls, then the jump comes.
        for (int i = 0; i < 2; i++) {
            call(c.script, {object(0)});
        }
        EXPECT_EQ(mem.u8(object(0) + field::wanted_anim), 16);
        EXPECT_EQ(mem.u16(object(0) + field::flip_x), 1);
        call(c.script, {object(0)});
        EXPECT_EQ(mem.u8(object(0) + field::anim), c.ends_in);
        EXPECT_EQ(mem.u16(object(0) + field::flip_x), c.ends_in == 16 ? 1 : 0);
    }
}

using StoryPagerDeathTest = StoryPager;

TEST_F(StoryPagerDeathTest, NoStoryWindowEndsTheProgramNamingThePager) {
    finished_page(2);
    mem.set_u32(story_window, 0);
    EXPECT_EXIT(call(story_page_step), ::testing::ExitedWithCode(1),
                fatal_error_pattern("`story_page_step`: guest pointer 0x00000000 read from 0x800D5030 lies outside "
                                    "guest memory",
                                    "story_page_step", "scene_script.cpp"));
}

TEST_F(StoryPagerDeathTest, NoStoryWindowEndsTheProgramNamingTheScriptThatWaitsOnIt) {
    stage({"", 0x80037744, 13, {{0, 0}}, {}, 3, {}, 3, 0, {}});
    mem.set_u8(object(0) + field::step, 3);
    mem.set_u32(story_window, 0);
    EXPECT_EXIT(call(0x80037744, {object(0)}), ::testing::ExitedWithCode(1),
                fatal_error_pattern("`scene_script_80037744`: guest pointer 0x00000000 read from 0x800D5030 lies "
                                    "outside guest memory",
                                    "scene_script_80037744", "scene_script.cpp"));
}

} // namespace
} // namespace zbc::test::scenes
