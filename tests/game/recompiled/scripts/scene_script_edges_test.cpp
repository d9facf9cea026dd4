// The scene scripts' own edge cases: one character at a chosen step, called
// frame by frame.
#include "scene_replay.h"

namespace zbc::test::scenes {
namespace {

constexpr uint32_t three_variants = 0x80036524, four_walkers = 0x80035A88, short_walk = 0x800361B8;
constexpr uint32_t variants_6_8 = 0x800398DC, variants_11_13 = 0x80037744, four_kinds = 0x80039F9C;
constexpr uint32_t pair_dialogue = 0x80039004, variants_9_10 = 0x80037144, variants_4_5 = 0x80039384;

// Kinds and variant bytes a script does not list get no frame step, and no
// action either; only the four walkers' scene steps kinds 1 to 3 on slot 0.
TEST_F(SceneScript, TheFirstScenesStepOnlyTheKindsTheyList) {
    struct Case {
        uint32_t script;
        uint8_t variant, kind;
        bool stepped;
    };
    const Case cases[] = {
        {four_walkers, 1, 7, false},   {four_walkers, 1, 2, true},     {short_walk, 1, 2, false},
        {pair_dialogue, 1, 0, false},  {three_variants, 4, 3, false},  {three_variants, 6, 3, false},
        {three_variants, 8, 1, false}, {three_variants, 5, 0, false},  {variants_9_10, 9, 2, false},
        {variants_9_10, 10, 3, false}, {variants_4_5, 4, 0, false},    {variants_4_5, 5, 2, false},
        {variants_6_8, 6, 3, false},   {variants_6_8, 8, 2, false},    {variants_11_13, 11, 4, false},
        {variants_11_13, 13, 2, false}, {variants_11_13, 12, 0, false}, {four_kinds, 11, 2, false},
        {four_kinds, 12, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.script << std::dec << " variant " << +c.variant << " kind "
                                        << +c.kind);
        character(c.script, c.variant, c.kind, 0, 0);
        in_anim(3);
        const size_t images_before = set_image->call_count(), loads_before = dma->call_count();
        run();
        EXPECT_EQ(set_image->call_count(), images_before + (c.stepped ? 1 : 0));
        EXPECT_EQ(dma->call_count(), loads_before);
        EXPECT_EQ(step(), 0);
    }
}

// Scene script with three variants.

TEST_F(SceneScript, TheTimerOfVariantFourSignalsOnTheCallAfterItReached120) {
    character(three_variants, 4, 1, 1, 2);
    run(120);
    EXPECT_EQ(timer(), 120);
    EXPECT_EQ(signal(), 0);
    EXPECT_EQ(step(), 2);
    run();
    EXPECT_EQ(signal(), 1);
    EXPECT_EQ(timer(), 0);
    EXPECT_EQ(step(), 3);
}

TEST_F(SceneScript, TheMusicChangesOnceAsTheSecondWalkerStarts) {
    character(three_variants, 4, 6, 2, 1);
    data({{0x8008821C, 100}});
    mem.set_u8(scene_music_pending, 1);
    mem.set_u16(scene_signal, 1);
    mem.set_u32(object(0) + field::x, 10);
    run();
    EXPECT_EQ(music->call_count(), 1u);
    EXPECT_EQ(music->calls()[0].a0, 5u);
    EXPECT_EQ(mem.u8(scene_music_pending), 0);
    EXPECT_EQ(mem.u8(scene_music_no), 6);
    run(5);
    EXPECT_EQ(music->call_count(), 1u);
    EXPECT_EQ(x(), 16);
}

TEST_F(SceneScript, TheSecondWalkerSignalsTwoInTheCallItsXBecomes41) {
    character(three_variants, 4, 6, 2, 1);
    data({{0x8008821C, 100}});
    mem.set_u16(scene_signal, 1);
    mem.set_u32(object(0) + field::x, 39);
    run();
    EXPECT_EQ(x(), 40);
    EXPECT_EQ(signal(), 1);
    run();
    EXPECT_EQ(x(), 41);
    EXPECT_EQ(signal(), 2);
}

TEST_F(SceneScript, TheWhiteFlashComesAfterSixtyFinishedCalls) {
    character(three_variants, 4, 6, 2, 4);
    last_page_on_cue(6);
    mem.set_u16(draw_frame_count, 7); // every call a flash frame once flashing
    run(60);
    EXPECT_EQ(flashes, 0u);
    EXPECT_EQ(timer(), 60);
    EXPECT_EQ(white->call_count(), 0u);
    run();
    EXPECT_EQ(flashes, 1u);
    EXPECT_EQ(step(), 4);
    EXPECT_EQ(signal(), 3);
}

TEST_F(SceneScript, AnEarlyConfirmEndsTheFinaleWithoutAFlash) {
    character(three_variants, 4, 6, 2, 4);
    last_page_on_cue(6);
    mem.set_u16(draw_frame_count, 7);
    run(10);
    run(1, 0x8000);
    EXPECT_EQ(flashes, 0u);
    ASSERT_EQ(white->call_count(), 1u);
    EXPECT_EQ(white->calls()[0].a0, 3u) << "the white cleared";
    EXPECT_EQ(step(), 5);
}

TEST_F(SceneScript, VariantEightAsksForTheTalkAnimationEveryCallOfItsTurns) {
    struct Case {
        uint8_t kind, slot, step;
    };
    for (const Case& c : {Case{0, 0, 2}, Case{3, 1, 4}}) {
        character(three_variants, 8, c.kind, c.slot, c.step);
        for (int i = 0; i < 3; i++) {
            mem.set_u8(object(0) + field::wanted_anim, 16);
            run();
            EXPECT_EQ(mem.u8(object(0) + field::wanted_anim), 15) << +c.kind;
        }
    }
}

TEST_F(SceneScript, VariantSixGoesOnWithVariantEightsStepOfTheKind) {
    // Step 1 turns the pager on; the same call then runs variant 8's step 2
    // of kind 0, which asks for the talk animation.
    character(three_variants, 6, 0, 0, 1);
    mem.set_u8(object(0) + field::wanted_anim, 16);
    run();
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(mem.u8(object(0) + field::wanted_anim), 15);
    // Kinds variant 8 does not list go on into nothing.
    character(three_variants, 6, 6, 2, 1);
    mem.set_u8(object(0) + field::wanted_anim, 16);
    run();
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(mem.u8(object(0) + field::wanted_anim), 16);
}

// Walk-on dialogue scene scripts.

TEST_F(SceneScript, SoundFiftyOneFollowsSixtyCallsOfTheWaitAndTheSignalIsUpFromTheFirst) {
    character(four_walkers, 1, 0, 0, 4);
    run();
    EXPECT_EQ(signal(), 1);
    run(59);
    EXPECT_EQ(sound->call_count(), 0u);
    EXPECT_EQ(timer(), 60);
    run();
    ASSERT_EQ(sound->call_count(), 1u);
    EXPECT_EQ(sound->calls()[0].a0, 51u);
    EXPECT_EQ(timer(), 0);
    EXPECT_EQ(step(), 5);
}

TEST_F(SceneScript, TheFirstToLeaveSignalsTwoAtXNineBeforeMoving) {
    character(four_walkers, 1, 6, 1, 3);
    mem.set_u16(scene_signal, 1);
    mem.set_u32(object(0) + field::x, 10);
    run();
    EXPECT_EQ(x(), 9);
    EXPECT_EQ(signal(), 1);
    EXPECT_EQ(mem.u8(object(0) + field::wanted_anim), 13);
    EXPECT_EQ(mem.u16(object(0) + field::flip_x), 0);
    run();
    EXPECT_EQ(signal(), 2);
    EXPECT_EQ(x(), 8);
}

TEST_F(SceneScript, AnExitEndsInTheCallThatFindsXBelowMinus99AndDrawsItThere) {
    character(four_walkers, 1, 4, 3, 3);
    mem.set_u16(scene_signal, 2);
    mem.set_u32(object(0) + field::x, -99);
    std::vector<int32_t> drawn_x;
    push->behaves([&drawn_x](uint8_t* rdram, recomp_context* ctx) {
        drawn_x.push_back((int32_t)recomp::guest_read_u32(rdram, (uint32_t)ctx->r4 + 8));
    });
    run();
    EXPECT_EQ(x(), -100);
    EXPECT_EQ(step(), 3);
    run();
    EXPECT_EQ(x(), -100);
    EXPECT_EQ(step(), 4);
    EXPECT_EQ(drawn_x, (std::vector<int32_t>{-100, -100}));
}

TEST_F(SceneScript, TheShortWalkTurnsThePagerOnHalfwayRoundedTowardZero) {
    character(short_walk, 1, 0, 0, 1);
    data({{0x800881F8, 101}});
    mem.set_u32(object(0) + field::x, 49);
    run();
    EXPECT_EQ(x(), 50);
    EXPECT_EQ(mem.u16(story_pager_on), 0);
    run();
    EXPECT_EQ(mem.u16(story_pager_on), 1);
    EXPECT_EQ(mem.u16(scene_cue), 1);
    EXPECT_EQ(step(), 2);
}

TEST_F(SceneScript, TheShortWalkSpeaksItsTurnWhileStillWalking) {
    character(short_walk, 1, 0, 0, 2);
    data({{0x800881F8, 20}});
    open_story(3);
    mem.set_u16(story_pager_on, 1);
    mem.set_u32(window + window_page_finished, 1);
    mem.set_u16(scene_cue, 2);
    run();
    EXPECT_EQ(x(), 1);
    EXPECT_EQ(mem.u16(scene_cue), 3);
    EXPECT_EQ(step(), 3);
}

// Variant dialogue scene scripts.

TEST_F(SceneScript, VariantEightTurnsThePagerOnOnlyOnceItsWalkHasEnded) {
    character(variants_6_8, 8, 1, 0, 1);
    data({{0x8008834C, 40}});
    mem.set_u32(object(0) + field::x, 43);
    run(3);
    EXPECT_EQ(x(), 40);
    EXPECT_EQ(mem.u16(scene_cue), 0);
    run();
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(mem.u16(scene_cue), 0);
    run();
    EXPECT_EQ(mem.u16(scene_cue), 1);
    EXPECT_EQ(mem.u16(story_pager_on), 1);
}

TEST_F(SceneScript, SoundSixtyPlaysOnceHoweverLongTheLastPageShows) {
    character(variants_6_8, 8, 1, 0, 6);
    last_page_on_cue(7);
    run(100);
    ASSERT_EQ(sound->call_count(), 1u);
    EXPECT_EQ(sound->calls()[0].a0, 60u);
    EXPECT_EQ(signal(), 1);
}

// Scene scripts with a music change.

TEST_F(SceneScript, TheFourKindsSceneCountsOnlyFinishedPageCalls) {
    character(four_kinds, 11, 1, 0, 2);
    mem.set_u8(scene_music_pending, 1);
    open_story(3);
    run(30); // the page still typing
    EXPECT_EQ(timer(), 0);
    mem.set_u32(window + window_page_finished, 1);
    run(60);
    EXPECT_EQ(music->call_count(), 0u);
    run();
    EXPECT_EQ(music->call_count(), 1u) << "the 61st finished call";
    run(59);
    EXPECT_EQ(signal(), 0);
    EXPECT_EQ(music->call_count(), 1u);
    run();
    EXPECT_EQ(signal(), 1) << "the 121st finished call";
    EXPECT_EQ(timer(), 0);
    EXPECT_EQ(step(), 3);
}

TEST_F(SceneScript, VariantThirteenChangesTheMusicWhateverIsPending) {
    character(variants_11_13, 13, 0, 0, 3);
    open_story(3);
    mem.set_u8(scene_music_pending, 0);
    run();
    EXPECT_EQ(music->call_count(), 0u) << "the page is still typing";
    mem.set_u32(window + window_page_finished, 1);
    run();
    ASSERT_EQ(music->call_count(), 1u);
    EXPECT_EQ(mem.u8(scene_music_no), 6);
    EXPECT_EQ(signal(), 1);
    EXPECT_EQ(step(), 4);
}

TEST_F(SceneScript, TheLastWalkerSignalsTwoInEveryCallPastThirtyButNotOnArrival) {
    character(four_kinds, 11, 5, 3, 1);
    data({{0x80088378, 33}});
    mem.set_u16(scene_signal, 1);
    mem.set_u32(object(0) + field::x, 29);
    struct Call {
        int32_t x;
        int16_t signal;
    };
    const Call calls[] = {{30, 1}, {31, 2}, {32, 2}, {33, 2}, {33, 1}};
    for (const Call& c : calls) {
        mem.set_u16(scene_signal, 1);
        run();
        EXPECT_EQ(x(), c.x);
        EXPECT_EQ(signal(), c.signal) << "at x " << c.x;
    }
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(mem.u8(object(0) + field::wanted_anim), 15);
}

} // namespace
} // namespace zbc::test::scenes
