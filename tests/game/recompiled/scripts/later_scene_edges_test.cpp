// The later scene scripts' own edge cases: posed characters, still images,
// the rules some scripts add to the frame step, and the kinds they do not
// list.
#include "scene_replay.h"

namespace zbc::test::scenes {
namespace {

constexpr uint32_t posed_scenes = 0x80037E34, last_page_scene = 0x80038474, rising_scene = 0x800389E8;
constexpr uint32_t signal_scene = 0x8003A71C, closing_b = 0x8003B120, closing_c = 0x8003D208;
constexpr uint32_t still_scene_c = 0x8003C1DC, still_scene_d = 0x8003E5DC;
constexpr uint32_t dialogue_c = 0x8003B8D0, walk_off_c = 0x8003CA7C, pair_d = 0x8003D9B8;
constexpr uint32_t conversation_d = 0x8003DFC4, turn_end_d = 0x8003EBB4;
constexpr uint32_t two_walk_left = 0x8003B54C, two_walk_right = 0x8003BE08;
constexpr uint32_t sprite_palette_sets = 0x80089C98, sprite_kind_banks = 0x800870F0;
constexpr uint32_t rising_counter = 0x800C49E0;

// Posed characters and palette copies.

TEST_F(SceneScript, APosedSetUpCopiesThePaletteOfSetFourBeforeLoadingAndHoldsItsEntry) {
    mem.set_u32(sprite_palette_sets + 4 * 4, 0x80390000);
    data({{0x8008829C, 77}, {0x800882A0, 66}});
    // Entry 21 of the posed animation is held 0 calls, entry 22 is an image.
    std::vector<Entry> list(21, Entry{5, 0, 1});
    list.push_back({0, 0, 21});
    list.push_back({0, 0, 22});
    list.push_back({0, 1, 0xFFFF});
    plant_list(1, 10, list);
    character(posed_scenes, 17, 1, 1, 0);
    in_anim(10);
    size_t loads_before_copy = 99;
    palettes->behaves([this, &loads_before_copy](uint8_t*, recomp_context*) { loads_before_copy = dma->call_count(); });
    run();
    EXPECT_EQ(loads_before_copy, 0u) << "the palette first, then the block";
    ASSERT_EQ(palettes->call_count(), 1u);
    EXPECT_EQ(palettes->calls()[0].a0, 0x80390000u + 32);
    EXPECT_EQ(palettes->calls()[0].a1, 0x801CCDB0u + 32);
    EXPECT_EQ(palettes->calls()[0].a2, 1u);
    ASSERT_EQ(dma->call_count(), 1u);
    EXPECT_EQ(dma->calls()[0].a1, slot_buffer(1));
    EXPECT_EQ(mem.u8(object(0) + field::sub), 4);
    EXPECT_EQ(wanted(), 10);
    EXPECT_EQ(x(), 77);
    EXPECT_EQ(step(), 1);
    // Set back to 21 before every step, which moves on at once: entry 22.
    for (int i = 0; i < 3; i++) {
        run();
        EXPECT_EQ(shown(), 22u);
        EXPECT_EQ(frame_index(), 22);
    }
}

TEST_F(SceneScript, AFixedPoseShowsItsEntryForItsHoldThenTheNextOnce) {
    std::vector<Entry> list(9, Entry{0, 0, 1});
    list.push_back({2, 0, 90});
    list.push_back({0, 0, 100});
    list.push_back({0, 1, 0xFFFF});
    plant_list(5, 9, list);
    character(closing_b, 1, 5, 2, 1);
    in_anim(9);
    std::vector<uint32_t> images;
    for (int i = 0; i < 8; i++) {
        run();
        images.push_back(shown());
    }
    EXPECT_EQ(images, (std::vector<uint32_t>{90, 90, 100, 90, 90, 100, 90, 90}));
}

TEST_F(SceneScript, AnimationNineMovesOnEveryCallWhereTheScriptSaysSo) {
    struct Case {
        uint32_t script;
        uint8_t variant, kind, slot, step;
        bool fixed_pose;
    };
    // Entry 10 an image, or a jump back to entry 8.
    for (bool entry_10_jumps : {false, true}) {
        for (const Case& c : {Case{closing_c, 1, 5, 1, 2, true}, Case{walk_off_c, 10, 2, 0, 3, false}}) {
            SCOPED_TRACE(testing::Message() << std::hex << c.script << (entry_10_jumps ? " jump" : ""));
            std::vector<Entry> list(8, Entry{3, 0, 1});
            list.push_back({5, 0, 80});
            list.push_back({5, 0, 90});
            list.push_back(entry_10_jumps ? Entry{0, 1, 0xFFFE} : Entry{5, 0, 100});
            list.push_back({5, 0, 110});
            list.push_back({0, 1, 0xFFFC});
            plant_list(c.kind, 9, list);
            character(c.script, c.variant, c.kind, c.slot, c.step);
            in_anim(9);
            mem.set_u16(object(0) + field::frame, 9);
            std::vector<uint32_t> images;
            for (int i = 0; i < 3; i++) {
                run();
                images.push_back(shown());
            }
            std::vector<uint32_t> expected;
            if (c.fixed_pose) {
                expected.assign(3, entry_10_jumps ? 80u : 100u);
            } else if (entry_10_jumps) {
                expected = {80, 90, 80};
            } else {
                expected = {100, 110, 80};
            }
            EXPECT_EQ(images, expected);
            EXPECT_EQ(mem.u8(object(0) + field::frame_timer), 0);
        }
    }
}

TEST_F(SceneScript, TheRisingImageWaitsForTheSignalThenSoundsAndRises) {
    data({{0x800882E0, 150}, {0x800882E4, 103}, {0x800882E8, 100}});
    mem.set_u8(sprite_kind_banks + 3, 57);
    character(rising_scene, 1, 21, no_block, 0);
    mem.set_u8(object(0) + field::sub, 3);
    mem.set_u8(rising_counter, 9);
    run(5);
    EXPECT_EQ(set_image->call_count(), 0u) << "not drawn before the signal";
    EXPECT_EQ(mem.u8(rising_counter), 0);
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(dma->call_count(), 0u);
    mem.set_u16(scene_signal, 1);
    std::vector<int32_t> ys;
    std::vector<uint16_t> sounding_calls;
    for (uint16_t n = 0; n < 42; n++) {
        mem.set_u16(draw_frame_count, n);
        size_t before = sound->call_count();
        run();
        if (sound->call_count() != before) {
            sounding_calls.push_back((uint16_t)(n + 1));
        }
        ys.push_back(mem.s32(object(0) + field::y));
    }
    EXPECT_EQ(sounding_calls, (std::vector<uint16_t>{21, 42})) << "sound 18 every 21 calls";
    EXPECT_EQ(sound->calls()[0].a0, 18u);
    EXPECT_EQ((std::vector<int32_t>(ys.begin(), ys.begin() + 8)),
              (std::vector<int32_t>{103, 103, 102, 101, 101, 101, 100, 100}));
    EXPECT_EQ(shown(), 8u);
    EXPECT_EQ(set_image->calls().back().a1, 57u);
    EXPECT_EQ(mem.s32(object(0) + field::x), 150);
}

TEST_F(SceneScript, AnEarlyConfirmEndsTheRisingSceneWithoutAFlash) {
    character(rising_scene, 1, 6, 2, 3);
    last_page_on_cue(3);
    mem.set_u16(draw_frame_count, 7);
    run(10);
    EXPECT_EQ(signal(), 1);
    run(1, 0x4000);
    EXPECT_EQ(flashes, 0u);
    EXPECT_EQ(step(), 4);
    EXPECT_EQ(signal(), 1) << "the image keeps rising";
}

TEST_F(SceneScript, VariantFourteenLeavesTwoPixelsACallAndIsDrawnPastTheEdge) {
    character(posed_scenes, 14, 4, 1, 3);
    mem.set_u16(scene_signal, 1);
    mem.set_u32(object(0) + field::x, -98);
    std::vector<int32_t> drawn_x;
    push->behaves([&drawn_x](uint8_t* rdram, recomp_context* ctx) {
        drawn_x.push_back((int32_t)recomp::guest_read_u32(rdram, (uint32_t)ctx->r4 + 8));
    });
    run(3);
    EXPECT_EQ(drawn_x, (std::vector<int32_t>{-100, -100, -100}));
    EXPECT_EQ(step(), 4);
}

// The rules some scripts add where a frame list takes a jump.

struct JumpRule {
    const char* name;
    uint32_t script;
    uint8_t variant, kind, slot, step;
    uint8_t ends_in;       // 16: keeps playing
    int16_t flip_after;
    int16_t signal_after;
    // After the call: 0 where the animation switched (the switch starts the
    // new one over, whether or not the jump was taken), 1 where the jump was
    // added, 2 where the index stays on the jump entry.
    int16_t frame_after;
};

const JumpRule jump_rules[] = {
    {"variant 14 kind 4 walks off and signals", posed_scenes, 14, 4, 1, 4, 13, 0, 1, 0},
    {"signal scene kind 5", signal_scene, 13, 5, 3, 4, 15, 0, 0, 0},
    {"signal scene kind 0", signal_scene, 12, 0, 1, 3, 15, 0, 0, 0},
    {"still picture kind 2 under flag 8", still_scene_c, 8, 2, 0, 4, 13, 1, 0, 0},
    {"still picture kind 2 under flag 9", still_scene_c, 9, 2, 0, 6, 13, 1, 0, 0},
    {"walk-off kind 5 under flag 11", walk_off_c, 11, 5, 2, 2, 15, 0, 0, 0},
    {"walk-off kind 5 under flag 12 keeps turning", walk_off_c, 12, 5, 2, 2, 16, 1, 0, 1},
    {"turn end flag 10: no jump, walk, signal 2", turn_end_d, 10, 5, 2, 5, 13, 1, 2, 0},
    {"turn end flag 11: no jump, talk", turn_end_d, 11, 5, 2, 4, 15, 0, 0, 0},
    {"turn end of another kind jumps", turn_end_d, 10, 3, 0, 4, 16, 1, 0, 1},
};

TEST_F(SceneScript, TheTurnAnimationEndsAtItsFirstJumpWhereTheScriptSays) {
    for (const JumpRule& r : jump_rules) {
        SCOPED_TRACE(r.name);
        plant_list(r.kind, 16, {{1, 0, 160}, {0, 0, 161}, {0, 1, 0xFFFF}});
        character(r.script, r.variant, r.kind, r.slot, r.step);
        in_anim(16);
        mem.set_u16(object(0) + field::frame, 0);
        mem.set_u8(object(0) + field::frame_timer, 0);
        mem.set_u16(object(0) + field::flip_x, 1);
        mem.set_u16(scene_signal, 0);
        run(2);
        ASSERT_EQ(wanted(), 16);
        EXPECT_EQ(shown(), 161u);
        run();
        EXPECT_EQ(anim(), r.ends_in);
        EXPECT_EQ(mem.u16(object(0) + field::flip_x), (uint16_t)r.flip_after);
        EXPECT_EQ(signal(), r.signal_after);
        if (r.ends_in != 16) {
            // The switching call shows entry 0 of the turn's list.
            EXPECT_EQ(shown(), 160u);
        }
        EXPECT_EQ(frame_index(), r.frame_after);
    }
}

// One store of the timer and the signal together.

TEST_F(SceneScript, TheTimerAndTheSignalChangeInOneStore) {
    struct Case {
        const char* name;
        uint32_t script;
        uint8_t variant, kind, slot, step;
        int16_t signal_before;
        int16_t timer_after, signal_after;
    };
    const Case cases[] = {
        {"signal scene kind 6", signal_scene, 13, 6, 2, 2, 1, 0, 2},
        {"walk-off kind 5 (two halves)", walk_off_c, 10, 5, 2, 2, 0, 0, 1},
        {"variant 14 kind 4 clears the timer", posed_scenes, 14, 4, 1, 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        character(c.script, c.variant, c.kind, c.slot, c.step);
        open_story(3);
        mem.set_u32(window + window_page_finished, 1);
        mem.set_u16(scene_timer, 7);
        mem.set_u16(scene_signal, (uint16_t)c.signal_before);
        run();
        EXPECT_EQ(timer(), c.timer_after);
        EXPECT_EQ(signal(), c.signal_after);
        EXPECT_EQ(step(), c.step + 1);
    }
}

// Still pictures.

TEST_F(SceneScript, AStillPictureShowsImage12OfItsBankFromItsFirstCall) {
    struct Case {
        uint32_t script;
        uint8_t variant;
        uint32_t x_word;
    };
    for (const Case& c : {Case{still_scene_d, 9, 0x80088574}, Case{turn_end_d, 10, 0x800885B4}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.script);
        data({{c.x_word, 140}, {c.x_word + 4, 60}});
        mem.set_u8(sprite_kind_banks + 1, 0xF3);
        character(c.script, c.variant, 20, no_block, 0);
        mem.set_u8(object(0) + field::sub, 1);
        mem.set_u16(object(0) + field::flip_x, 1);
        size_t before = set_image->call_count();
        run();
        EXPECT_EQ(set_image->call_count(), before + 1);
        EXPECT_EQ(shown(), 12u);
        EXPECT_EQ(set_image->calls().back().a1, 0xFFFFFFF3u) << "the bank byte is signed";
        EXPECT_EQ(mem.f32(object(0) + 0x1C), 1.0f);
        EXPECT_EQ(mem.u16(object(0) + field::flip_x), 1);
        mem.set_u32(object(0) + field::x, 5);
        run(3);
        EXPECT_EQ(shown(), 12u);
        EXPECT_EQ(x(), 5) << "placed only at step 0";
        EXPECT_EQ(dma->call_count(), 0u);
    }
}

// Kinds and flag bytes a script does not list get no frame step.

TEST_F(SceneScript, AnUnlistedKindOrFlagGetsNoFrameStep) {
    struct Case {
        uint32_t script;
        uint8_t variant, kind;
    };
    const Case cases[] = {
        {signal_scene, 12, 6},   {signal_scene, 14, 1},   {closing_b, 1, 3},      {closing_c, 1, 0},
        {0x8003F490, 1, 1},      {walk_off_c, 10, 6},     {walk_off_c, 3, 4},     {pair_d, 5, 3},
        {pair_d, 3, 2},          {dialogue_c, 4, 1},      {conversation_d, 6, 3}, {conversation_d, 5, 0},
        {turn_end_d, 11, 4},     {turn_end_d, 12, 3},     {still_scene_c, 8, 4},  {still_scene_d, 8, 3},
        {posed_scenes, 15, 0},   {last_page_scene, 1, 2}, {rising_scene, 1, 5},   {two_walk_left, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.script << std::dec << " flag " << +c.variant << " kind "
                                        << +c.kind);
        character(c.script, c.variant, c.kind, 0, 0);
        in_anim(3);
        run();
        EXPECT_EQ(set_image->call_count(), 0u);
        EXPECT_EQ(dma->call_count(), 0u);
        EXPECT_EQ(step(), 0);
        EXPECT_EQ(frame_index(), 0);
    }
}

// The signal scene.

TEST_F(SceneScript, TheDriftingCharacterStopsOnceLeftOfMinus49) {
    character(signal_scene, 12, 4, 2, 1);
    mem.set_u32(object(0) + field::x, -49);
    run(3);
    EXPECT_EQ(x(), -51);
    mem.set_u32(object(0) + field::x, -50);
    run(3);
    EXPECT_EQ(x(), -50);
    EXPECT_EQ(step(), 1);
}

TEST_F(SceneScript, WalksThatEndOnTheMarkMoveOnWithoutMoving) {
    struct Case {
        const char* name;
        uint32_t script;
        uint8_t variant, kind, slot, step;
        uint32_t mark_word;
        int32_t mark, start;
        std::vector<int32_t> xs; // after each call
        uint8_t step_after;
    };
    const Case cases[] = {
        {"signal scene kind 5 at its mark", signal_scene, 12, 5, 3, 3, 0x800883A4, 20, 20, {20}, 4},
        {"signal scene kind 5 past its mark", signal_scene, 12, 5, 3, 3, 0x800883A4, 20, 15, {15}, 4},
        {"signal scene kind 1 one short", signal_scene, 13, 1, 0, 1, 0x80088398, 20, 19, {20, 20}, 2},
        {"walk-off kind 4 one above", walk_off_c, 10, 4, 1, 1, 0x800884B4, 20, 21, {18, 18}, 1},
        {"turn end kind 4 one below", turn_end_d, 10, 4, 1, 1, 0x80088594, 20, 19, {22, 22}, 1},
        {"two characters, starting left of the mark", two_walk_left, 1, 2, 0, 1, 0x800883F4, 20, 18, {18}, 2},
        {"two characters, three short", two_walk_right, 1, 2, 0, 1, 0x8008842C, 20, 17, {18, 19, 20, 20}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        character(c.script, c.variant, c.kind, c.slot, c.step);
        data({{c.mark_word, c.mark}});
        mem.set_u32(object(0) + field::x, (uint32_t)c.start);
        std::vector<int32_t> xs;
        for (size_t i = 0; i < c.xs.size(); i++) {
            EXPECT_EQ(step(), c.step) << "before call " << i;
            run();
            xs.push_back(x());
        }
        EXPECT_EQ(xs, c.xs);
        EXPECT_EQ(step(), c.step_after);
    }
}

TEST_F(SceneScript, TheSignalSceneWaitsForBothTheSignalAndTheCue) {
    character(signal_scene, 13, 1, 0, 2);
    open_story(3);
    mem.set_u32(window + window_page_finished, 1);
    mem.set_u16(story_pager_on, 1);
    mem.set_u16(scene_cue, 2);
    mem.set_u16(scene_signal, 1);
    run();
    EXPECT_EQ(mem.u16(story_page_index), 0);
    EXPECT_EQ(step(), 2);
    mem.set_u16(scene_signal, 2);
    run();
    EXPECT_EQ(mem.u16(story_page_index), 1);
    EXPECT_EQ(step(), 3);
    EXPECT_EQ(mem.u16(scene_cue), 3);
}

// The closing scenes.

TEST_F(SceneScript, TheClosingSpeakerMarksALastPageAnotherLeftOnItsResult) {
    character(closing_c, 1, 2, 0, 1);
    mem.set_u16(scene_cue, 1);
    mem.set_u16(scene_page_result, 2);
    run();
    EXPECT_EQ(mem.u8(story_last_page_seen), 1);
    mem.set_u8(story_last_page_seen, 0);
    mem.set_u16(scene_page_result, 1);
    run();
    EXPECT_EQ(mem.u8(story_last_page_seen), 0);
}

TEST_F(SceneScript, TheClosingSpeakersOneFinishedPageMarksItBeforeTheReaderConfirms) {
    character(0x8003F490, 1, 3, 0, 1);
    last_page_on_cue(1);
    run();
    EXPECT_EQ(mem.u8(story_last_page_seen), 1);
    EXPECT_EQ(mem.u16(story_text_done), 0);
    EXPECT_EQ(step(), 1);
}

// The still-picture scenes.

TEST_F(SceneScript, TheLeavingSpeakerTurnsPagesBeforeItMovesAndStopsPastMinus99) {
    character(still_scene_c, 8, 2, 0, 3);
    last_page_on_cue(2);
    mem.set_u32(object(0) + field::x, -99);
    run();
    EXPECT_EQ(x(), -100);
    EXPECT_EQ(mem.u16(scene_page_result), 2) << "the page step came first";
    run(2);
    EXPECT_EQ(x(), -100);
    EXPECT_EQ(step(), 3);
}

TEST_F(SceneScript, VariantNineWalksOnlyOnceThePageIsFinished) {
    character(still_scene_c, 9, 2, 0, 2);
    data({{0x80088454, 10}});
    open_story(3);
    mem.set_u32(object(0) + field::x, 20);
    mem.set_u16(scene_signal, 5);
    run(4);
    EXPECT_EQ(x(), 20);
    mem.set_u32(window + window_page_finished, 1);
    run(10);
    EXPECT_EQ(x(), 10);
    EXPECT_EQ(music->call_count(), 0u);
    run();
    EXPECT_EQ(music->call_count(), 1u);
    EXPECT_EQ(signal(), 1);
    EXPECT_EQ(step(), 3);
}

TEST_F(SceneScript, VariantNineKeepsAskingForTheTalkAnimation) {
    character(still_scene_c, 9, 2, 0, 5);
    for (int i = 0; i < 3; i++) {
        mem.set_u8(object(0) + field::wanted_anim, 13);
        run();
        EXPECT_EQ(wanted(), 15);
    }
    EXPECT_EQ(step(), 5);
}

TEST_F(SceneScript, TheLastTurnRunsRightOnTheLastPageUnlessItLoadedAPage) {
    data({{0x8008848C, 24}});
    character(still_scene_c, 9, 4, 1, 4);
    open_story(3);
    mem.set_u16(story_pager_on, 1);
    mem.set_u32(window + window_page_finished, 1);
    mem.set_u16(scene_cue, 5);
    mem.set_u32(object(0) + field::x, 20);
    run();
    EXPECT_EQ(step(), 5) << "a loaded page";
    EXPECT_EQ(x(), 20);

    character(still_scene_c, 9, 4, 1, 4);
    last_page_on_cue(5);
    mem.set_u32(object(0) + field::x, 20);
    run();
    EXPECT_EQ(x(), 22);
    EXPECT_EQ(wanted(), 13);
    run();
    EXPECT_EQ(x(), 24);
    run();
    EXPECT_EQ(x(), 24);
    EXPECT_EQ(wanted(), 18);
    EXPECT_EQ(step(), 4);
}

TEST_F(SceneScript, ThePictureSceneChangesTheMusicOnlyInTheFirstSignalledCall) {
    character(still_scene_d, 9, 4, 1, 1);
    data({{0x8008856C, 100}});
    mem.set_u8(scene_music_pending, 1);
    run(3);
    EXPECT_EQ(music->call_count(), 0u);
    mem.set_u16(scene_signal, 1);
    run(3);
    EXPECT_EQ(music->call_count(), 1u);
    EXPECT_EQ(x(), 3);
    // Not at all when the scene owes none.
    character(still_scene_d, 9, 4, 1, 1);
    mem.set_u8(scene_music_pending, 0);
    run();
    EXPECT_EQ(music->call_count(), 1u);
}

// The dialogue scenes.

TEST_F(SceneScript, AnyFlagButTheFirstVariantsPlaysTheSecond) {
    for (uint8_t flag : {0, 7, 200}) {
        SCOPED_TRACE(+flag);
        character(dialogue_c, flag, 1, 1, 0);
        run();
        EXPECT_EQ(step(), 1) << "kind 1 is listed only in the second variant";
    }
    for (uint8_t flag : {0, 11, 12}) {
        SCOPED_TRACE(+flag);
        character(walk_off_c, flag, 6, 3, 0);
        run();
        EXPECT_EQ(step(), 1);
    }
    for (uint8_t flag : {1, 99}) {
        character(two_walk_right, flag, 0, 1, 0);
        run();
        EXPECT_EQ(step(), 1);
    }
}

TEST_F(SceneScript, TheWalkOffSpeakerWaitsForTheSignalEvenOnItsCue) {
    character(walk_off_c, 10, 2, 0, 1);
    open_story(3);
    mem.set_u16(story_pager_on, 1);
    mem.set_u32(window + window_page_finished, 1);
    mem.set_u16(scene_cue, 1);
    run(3);
    EXPECT_EQ(mem.u16(story_page_index), 0);
    mem.set_u16(scene_signal, 1);
    run();
    EXPECT_EQ(mem.u16(story_page_index), 1);
    EXPECT_EQ(step(), 2);
}

TEST_F(SceneScript, TheLastWalkerMovesOnlyOnSignalTwoAndStopsWithoutMoving) {
    character(turn_end_d, 10, 5, 2, 4);
    data({{0x80088594, 24}});
    mem.set_u32(object(0) + field::x, 20);
    mem.set_u16(scene_signal, 1);
    run(2);
    EXPECT_EQ(x(), 20);
    mem.set_u16(scene_signal, 2);
    run(2);
    EXPECT_EQ(x(), 24);
    EXPECT_EQ(step(), 4);
    run();
    EXPECT_EQ(x(), 24);
    EXPECT_EQ(step(), 5);
}

TEST_F(SceneScript, TheSecondSpeakerTakesTheTalkAnimationAndItsTurnInOneCall) {
    character(turn_end_d, 11, 6, 1, 2);
    open_story(3);
    mem.set_u16(story_pager_on, 1);
    mem.set_u32(window + window_page_finished, 1);
    mem.set_u16(scene_cue, 4);
    mem.set_u16(scene_signal, 1);
    run();
    EXPECT_EQ(wanted(), 15);
    EXPECT_EQ(step(), 4);
    // Without the signal, the turn alone.
    character(turn_end_d, 11, 6, 1, 2);
    open_story(3);
    mem.set_u16(story_pager_on, 1);
    mem.set_u32(window + window_page_finished, 1);
    mem.set_u16(scene_cue, 4);
    mem.set_u16(scene_signal, 0);
    run();
    EXPECT_EQ(step(), 3);
}

} // namespace
} // namespace zbc::test::scenes
