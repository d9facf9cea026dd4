// The mode scenes' shared routines: the step's background, palettes, dialog
// and music, and the set-up, phase patterns and frame tail of every scene.
#include "match/match_fixture.h"
#include "scenes/scene_framework.h"

namespace zbc::test {
namespace {

namespace sc = zbc::game::scenes;
using Log = std::vector<std::string>;

constexpr uint32_t scene_bg_load_at = 0x80043F0C, scene_palettes_set_at = 0x800440FC;
constexpr uint32_t scene_palette_animate_at = 0x800448B0, dialog_start_at = 0x800449C0;
constexpr uint32_t dialog_step_at = 0x80044B18, dialog_step_auto_at = 0x80044C7C;
constexpr uint32_t scene_music_select_at = 0x80043E9C, scene_sprites_setup_at = 0x80040558;
constexpr uint32_t scene_sprites_run_at = 0x8004114C, scene_pause_run_at = 0x80044D6C;

constexpr uint32_t window = 0x800DBD60;
constexpr uint32_t steps_per_char = 0x80380F00;
constexpr uint8_t character = 2;

// Tables of character 2, each at its own page.
constexpr uint32_t first_steps = 0x80380000, looks = 0x80380100, sizes = 0x80380200, pal_sets = 0x80380300;
constexpr uint32_t pal_counts = 0x80380400, pal_anims = 0x80380500, musics = 0x80380600, dialogs = 0x80380700;
constexpr uint32_t texts = 0x80380800, palettes = 0x80382000;

class SceneFramework : public GameTest {
protected:
    CallLog log{rdram()};
    recomp_context ctx = make_call_context(rdram());

    SceneFramework() {
        mem.set_u8(sc::player_1, 1);
        mem.set_u8(sc::char_select, 0x21);
        mem.set_u8(sc::scene_char, character);
        mem.set_u8(steps_per_char + character, 6);
        const uint32_t tables[][2] = {{sc::first_steps, first_steps}, {sc::step_looks, looks},
                                      {sc::step_sizes, sizes},        {sc::palette_set_starts, pal_sets},
                                      {sc::palette_set_counts, pal_counts}, {sc::step_pal_anims, pal_anims},
                                      {sc::step_music, musics},       {sc::step_dialogs, dialogs},
                                      {sc::message_texts, texts}};
        for (const auto& t : tables) {
            mem.set_u32(t[0] + 4 * character, t[1]);
        }
        // First steps: intro 4, rule 3 gives 9.
        mem.set_u16(first_steps, 4);
        mem.set_u16(first_steps + 2 * 3, 0x0109);
        for (uint32_t i = 0; i < 32; i++) {
            mem.set_u32(texts + 4 * i, 0x80390000 + 0x40 * i);
        }
        mem.set_u32(sc::dialog_window, window);
    }

    void spy_step_loads() {
        log.spy(scene_bg_load_at, "scene_bg_load");
        log.spy(0x80053390, "msg_windows_reset");
        log.spy(dialog_start_at, "dialog_start");
        log.spy(0x80017760, "bg_object_init", 1);
        log.spy(0x80066D30, "s2d_bg_init", 1);
        log.spy(0x80006D98, "rom_dma_read", 3);
        log.spy(scene_palettes_set_at, "scene_palettes_set");
        log.spy(0x80031BEC, "sprite_objects_clear");
        log.spy(scene_sprites_setup_at, "scene_sprites_setup", 2);
        log.spy(0x80006944, "music_stop");
        log.spy(0x800067C8, "music_play", 1);
        log.spy(0x800535B0, "msg_window_clear", 1);
        log.spy(0x80016AB4, "player_init", 1);
    }
    // The transition steps, finished when `done` says so.
    void spy_transitions(bool done) {
        transitions_done = done;
        if (transitions_spied) {
            return;
        }
        transitions_spied = true;
        auto result = [this](uint8_t*, recomp_context* c) { c->r2 = transitions_done ? 1 : 0; };
        log.spy(0x8002CFB8, "wipe_step_fast", 1, result);
        log.spy(0x8002D378, "fade_white_step", 1, result);
        log.spy(0x8002D0D4, "fade_black_step", 1, result);
    }
    bool transitions_spied = false, transitions_done = false;
    void set_step(uint8_t step) { mem.set_u8(sc::scene_step, step); }
};

TEST_F(SceneFramework, SetUpLoadsTheFirstStepInOrder) {
    spy_step_loads();
    spy_transitions(false);
    mem.set_u8(musics + 9, 4);
    mem.set_u8(sc::scene_music, 9);
    sc::setup_scene(rdram(), &ctx, steps_per_char, 3);
    EXPECT_EQ(log.take(), (Log{"scene_bg_load", "msg_windows_reset", "dialog_start", "bg_object_init(801D6B10)",
                               "s2d_bg_init(801D6B10)", "rom_dma_read(000FE140, 80128A40, 61440)",
                               "scene_palettes_set", "sprite_objects_clear", "scene_sprites_setup(2, 9)",
                               "music_stop", "music_play(3)", "wipe_step_fast(2)", "fade_white_step(3)",
                               "fade_black_step(3)"}));
    EXPECT_EQ(mem.u8(sc::scene_input_block), 1);
    EXPECT_EQ(mem.u8(sc::players_hold), 3);
    EXPECT_EQ(mem.u8(sc::screen_phase), 1);
    EXPECT_EQ(mem.u8(sc::scene_steps_left), 6);
    EXPECT_EQ(mem.u8(sc::scene_step), 9);
    EXPECT_EQ(mem.s8(sc::scene_music), 4);
    EXPECT_EQ(mem.u16(sc::scene_panel + 0x0A), 0x180); // imageH
    EXPECT_EQ(mem.u16(sc::scene_panel + 0x0E), 0x180); // frameH
    EXPECT_EQ(mem.u16(sc::scene_panel + 0x0C), 0x280); // frameY
    EXPECT_EQ(mem.u32(sc::scene_panel + 0x10), 0x80128A40u);
}

TEST_F(SceneFramework, TheIntroSetsThePanelUpFirstAndAStepWithoutMusicKeepsItPlaying) {
    spy_step_loads();
    mem.set_u8(sc::scene_music, 9);
    sc::setup_begin(rdram(), steps_per_char, 0);
    sc::setup_load(rdram(), &ctx, true);
    sc::setup_music(rdram(), &ctx);
    EXPECT_EQ(log.take(), (Log{"scene_bg_load", "bg_object_init(801D6B10)", "s2d_bg_init(801D6B10)",
                               "rom_dma_read(000FE140, 80128A40, 61440)", "msg_windows_reset", "dialog_start",
                               "scene_palettes_set", "sprite_objects_clear", "scene_sprites_setup(2, 4)"}));
    EXPECT_EQ(mem.s8(sc::scene_music), 0);
}

TEST_F(SceneFramework, TheSceneIsForPlayerTwoWhenPlayerOneIsAbsent) {
    mem.set_u8(sc::player_1, 0);
    mem.set_u8(sc::char_select, 0x3A);
    EXPECT_EQ(sc::scene_character(rdram()), 0x0A);
    EXPECT_EQ(sc::scene_pad(rdram()), 1u);
    mem.set_u8(sc::player_1, 1);
    EXPECT_EQ(sc::scene_character(rdram()), 3);
    EXPECT_EQ(sc::scene_pad(rdram()), 0u);
}

TEST_F(SceneFramework, TheBackgroundIsPlacedByItsPaletteSetAndLoadedFromTheImageTable) {
    const struct {
        const char* name;
        uint8_t c, s;
        int16_t set;
        int16_t x, y;
    } cases[] = {
        {"default palettes", 2, 5, 0, 0, -320},
        {"own palettes", 2, 5, 3, -32, -32},
        {"character 0, step 1", 0, 1, 0, -32, -32},
        {"character 0, step 2", 0, 2, 0, 0, -320},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.take();
        log.spy(0x80017760, "bg_object_init", 1);
        log.spy(0x80066D30, "s2d_bg_init", 1);
        FakeFunction& load = log.spy(0x80053078, "rom_load_compressed", 4);
        mem.set_u8(sc::scene_char, c.c);
        set_step(c.s);
        mem.set_u32(sc::step_looks + 4 * c.c, looks);
        mem.set_u32(sc::step_sizes + 4 * c.c, sizes);
        mem.set_u16(looks + 4 * c.s, (uint16_t)c.set);
        mem.set_u16(looks + 4 * c.s + 2, 6);
        mem.set_u32(sizes + 8 * c.s, 304);
        mem.set_u32(sizes + 8 * c.s + 4, 232);
        mem.set_u32(0x80079A30 + 12 * 6, 0x00234560);
        mem.set_u32(0x80079A30 + 12 * 6 + 4, 0x4321);
        mem.set_u32(0x80079A30 + 12 * 6 + 8, 0x11D00);
        mem.set_u32(sc::scene_pal_frame, 7);
        mem.set_u32(sc::scene_pal_tick, 3);
        call(scene_bg_load_at);
        EXPECT_EQ(log.take(), (Log{"bg_object_init(801D6AA0)", "s2d_bg_init(801D6AA0)",
                                   "rom_load_compressed(00234560, 801CDCC8, 80103040, 17185)"}));
        ASSERT_EQ(load.call_count(), 1u);
        EXPECT_EQ(load.calls()[0].stack_arg(rdram(), 0), 0x11D00u);
        EXPECT_EQ(mem.s16(sc::scene_bg + 0x04), c.x);
        EXPECT_EQ(mem.s16(sc::scene_bg + 0x0C), c.y);
        EXPECT_EQ(mem.u16(sc::scene_bg + 0x02), 4 * 304);
        EXPECT_EQ(mem.u16(sc::scene_bg + 0x06), 4 * 304);
        EXPECT_EQ(mem.u16(sc::scene_bg + 0x0A), 4 * 232);
        EXPECT_EQ(mem.u16(sc::scene_bg + 0x0E), 4 * 232);
        EXPECT_EQ(mem.u8(sc::scene_bg + 0x16), 2);
        EXPECT_EQ(mem.u8(sc::scene_bg + 0x17), 1);
        EXPECT_EQ(mem.u32(sc::scene_bg + 0x30), 0x801CDCC8u);
        EXPECT_EQ(mem.u32(sc::scene_pal_frame), 0u);
        EXPECT_EQ(mem.u32(sc::scene_pal_tick), 0u);
    }
}

TEST_F(SceneFramework, PalettesComeFromTheDefaultsOrTheStepsSetAtTheAnimationFrame) {
    log.spy(0x8005334C, "palette_copy", 3);
    mem.set_u32(0x80089CB0, 0x80381000);
    set_step(4);
    mem.set_u16(looks + 4 * 4, 0);
    call(scene_palettes_set_at);
    mem.set_u16(looks + 4 * 4, 3);
    mem.set_u32(pal_sets + 4 * 2, palettes);
    mem.set_u8(pal_counts + 2, 5);
    mem.set_u32(sc::scene_pal_frame, 3);
    call(scene_palettes_set_at);
    EXPECT_EQ(log.take(), (Log{"palette_copy(80381000, 801CCDB0, 7)", "palette_copy(80382060, 801CCDB0, 5)"}));
}

TEST_F(SceneFramework, ThePaletteAnimationAdvancesEveryFifthFrameLoopingOrHolding) {
    log.spy(scene_palettes_set_at, "scene_palettes_set");
    set_step(2);
    mem.set_u16(pal_anims + 2 * 2, 6);
    mem.set_u16(0x8008B844 + 4 * 6, 3);
    mem.set_u16(0x8008B846 + 4 * 6, 5);
    mem.set_u32(sc::scene_pal_frame, 4);
    for (int i = 0; i < 4; i++) {
        call(scene_palette_animate_at, {0});
    }
    EXPECT_EQ(mem.s32(sc::scene_pal_frame), 4);
    EXPECT_TRUE(log.take().empty());
    call(scene_palette_animate_at, {0});
    EXPECT_EQ(mem.s32(sc::scene_pal_frame), 5);
    EXPECT_EQ(log.take(), Log{"scene_palettes_set"});
    for (int i = 0; i < 5; i++) {
        call(scene_palette_animate_at, {0x100}); // only the low byte counts: loop
    }
    EXPECT_EQ(mem.s32(sc::scene_pal_frame), 3);

    mem.set_u32(sc::scene_pal_frame, 30);
    for (int i = 0; i < 10; i++) {
        call(scene_palette_animate_at, {1});
    }
    EXPECT_EQ(mem.s32(sc::scene_pal_frame), 31);
    for (int i = 0; i < 5; i++) {
        call(scene_palette_animate_at, {1});
    }
    EXPECT_EQ(mem.s32(sc::scene_pal_frame), 31);
    EXPECT_EQ(log.take().size(), 4u);

    mem.set_u16(pal_anims + 2 * 2, 0);
    mem.set_u32(sc::scene_pal_tick, 2);
    call(scene_palette_animate_at, {0});
    EXPECT_EQ(mem.s32(sc::scene_pal_tick), 2);
}

class SceneDialog : public SceneFramework {
protected:
    SceneDialog() {
        log.spy(0x8005357C, "msg_window_alloc", 0, [](uint8_t*, recomp_context* c) { c->r2 = window; });
        set_step(3);
        // Step 3: not scripted, 3 messages from message 10.
        GuestTable(rdram(), dialogs + 8 * 3).u16(0).u16(3).u16(10).u16(0x7777);
    }
    void press(uint32_t pad, uint16_t buttons) { mem.set_u16(0x800CCC38 + 6 * pad, buttons); }
    void finish_text() { mem.set_u32(window + 0x68, 1); }
};

TEST_F(SceneDialog, StartOpensTheWindowOnTheFirstMessage) {
    mem.set_u32(window + 0x6C, 1);
    mem.set_u8(window + 0x04, 5);
    mem.set_u8(window + 0x05, 6);
    mem.set_u8(window + 0x06, 7);
    mem.set_u16(sc::dialog_open, 1);
    call(dialog_start_at);
    EXPECT_EQ(mem.s16(sc::dialog_left), 3);
    EXPECT_EQ(mem.s16(sc::dialog_first), 10);
    EXPECT_EQ(mem.s16(sc::dialog_index), 10);
    EXPECT_EQ(mem.s16(sc::dialog_open), 0);
    EXPECT_EQ(mem.u8(window), 1);
    EXPECT_EQ(mem.s32(window + 0x08), 70);
    EXPECT_EQ(mem.s32(window + 0x0C), 168);
    EXPECT_EQ(mem.u32(window + 0x14), 0x80390000u + 0x40 * 10);
    EXPECT_EQ(mem.u16(window + 0x66), 1);
    EXPECT_EQ(mem.u32(window + 0x6C), 0u);
    EXPECT_EQ(mem.u8(window + 0x04) | mem.u8(window + 0x05) | mem.u8(window + 0x06), 0);

    mem.set_u8(sc::match_rule, 7);
    call(dialog_start_at);
    EXPECT_EQ(mem.u16(window + 0x66), 0);

    // No messages: no window is asked for.
    log.take();
    GuestTable(rdram(), dialogs + 8 * 3).u16(1).u16(0).u16(4);
    call(dialog_start_at);
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(mem.s16(sc::dialog_scripted), 1);
}

TEST_F(SceneDialog, AFinishedTextMovesOnToTheNextMessage) {
    call(dialog_start_at);
    call(dialog_step_at);
    EXPECT_EQ(mem.s16(sc::dialog_open), 1);
    EXPECT_EQ(mem.s16(sc::dialog_index), 10);
    finish_text();
    mem.set_u32(window + 0x6C, 1);
    mem.set_u8(window + 0x05, 4);
    call(dialog_step_at);
    EXPECT_EQ(mem.s16(sc::dialog_index), 11);
    EXPECT_EQ(mem.s16(sc::dialog_left), 2);
    EXPECT_EQ(mem.u32(window + 0x14), 0x80390000u + 0x40 * 11);
    EXPECT_EQ(mem.u32(window + 0x68), 0u);
    EXPECT_EQ(mem.u32(window + 0x6C), 0u);
    EXPECT_EQ(mem.u8(window + 0x05), 0);
    EXPECT_EQ(mem.s16(sc::dialog_done), 0);
}

TEST_F(SceneDialog, TheLastMessageStays120FramesOrUntilAOrB) {
    for (uint16_t button : {0, 0x8000, 0x4000}) {
        SCOPED_TRACE(button);
        call(dialog_start_at);
        mem.set_u16(sc::dialog_left, 1);
        finish_text();
        int frames = 0;
        while (mem.s16(sc::dialog_done) == 0 && frames < 200) {
            if (frames == 30) {
                press(0, button);
            }
            call(dialog_step_at);
            frames++;
        }
        EXPECT_EQ(frames, button == 0 ? 121 : 31);
        EXPECT_EQ(mem.s16(sc::dialog_wait), 0);
        EXPECT_EQ(mem.u32(window + 0x6C), button == 0 ? 0u : 1u);
        press(0, 0);
        mem.set_u32(window + 0x6C, 0);
    }
}

TEST_F(SceneDialog, AOrBSetsTheAdvanceSignalFromThePadOfThePlayerTheSceneIsFor) {
    call(dialog_start_at);
    mem.set_u8(sc::player_1, 0);
    press(0, 0xC000);
    call(dialog_step_at);
    EXPECT_EQ(mem.u32(window + 0x6C), 0u);
    press(1, 0x4000);
    call(dialog_step_at);
    EXPECT_EQ(mem.u32(window + 0x6C), 1u);
    // A scripted step still takes the signal but leaves its messages alone.
    mem.set_u32(window + 0x6C, 0);
    mem.set_u16(sc::dialog_scripted, 1);
    mem.set_u16(sc::dialog_open, 0);
    finish_text();
    call(dialog_step_at);
    EXPECT_EQ(mem.u32(window + 0x6C), 1u);
    EXPECT_EQ(mem.s16(sc::dialog_open), 0);
    EXPECT_EQ(mem.s16(sc::dialog_index), 10);
}

TEST_F(SceneDialog, TheAutomaticStepEndsTheLastMessageAtOnceAndReadsNoPad) {
    call(dialog_start_at);
    press(0, 0xC000);
    finish_text();
    call(dialog_step_auto_at);
    EXPECT_EQ(mem.s16(sc::dialog_index), 11);
    EXPECT_EQ(mem.u32(window + 0x6C), 0u);
    mem.set_u16(sc::dialog_left, 1);
    mem.set_u16(sc::dialog_wait, 50);
    finish_text();
    call(dialog_step_auto_at);
    EXPECT_EQ(mem.s16(sc::dialog_done), 1);
    EXPECT_EQ(mem.s16(sc::dialog_wait), 0);
}

TEST_F(SceneFramework, StepMusicChangesOnlyWhenItDiffersAndNoMusicIsAPlainStop) {
    log.spy(0x80006944, "music_stop");
    log.spy(0x800067C8, "music_play", 1);
    const struct {
        int8_t playing, step_byte;
        Log calls;
        int8_t after;
    } cases[] = {
        {5, 5, {}, 5},
        {5, 8, {"music_stop", "music_play(7)"}, 8},
        {0, 1, {"music_stop", "music_play(0)"}, 1},
        {5, 0, {"music_stop"}, 0},
        {0, 0, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.playing << " -> " << (int)c.step_byte);
        mem.set_u8(sc::scene_music, (uint8_t)c.playing);
        mem.set_u8(musics + 7, (uint8_t)c.step_byte);
        call(scene_music_select_at, {0x100 | character, 0x200 | 7});
        EXPECT_EQ(log.take(), c.calls);
        EXPECT_EQ(mem.s8(sc::scene_music), c.after);
    }
}

class ScenePhases : public SceneFramework {
protected:
    ScenePhases() {
        spy_step_loads();
        mem.set_u8(sc::screen_phase, 4);
        mem.set_u8(sc::scene_steps_left, 3);
        set_step(5);
        mem.set_u8(musics + 6, 2);
        mem.set_u8(sc::scene_music, 2);
    }
};

TEST_F(ScenePhases, APhaseDoesNothingElseWhileTheSceneIsLeftOrPaused) {
    const struct {
        uint32_t leaving;
        uint8_t paused;
        bool held;
    } cases[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}, {2, 0, false}};
    for (const auto& c : cases) {
        log.spy(0x80008CDC, "scene_leave_step", 0, [&](uint8_t*, recomp_context* r) { r->r2 = c.leaving; });
        mem.set_u8(sc::pause_flag, c.paused);
        EXPECT_EQ(sc::phase_held(rdram(), &ctx), c.held) << c.leaving << " " << (int)c.paused;
    }
}

TEST_F(ScenePhases, InTransitionsOpenTheInputWhenDone) {
    const struct {
        sc::Transition kind;
        const char* call;
    } kinds[] = {{sc::Transition::wipe, "wipe_step_fast(1)"},
                 {sc::Transition::black, "fade_black_step(1)"},
                 {sc::Transition::white, "fade_white_step(1)"}};
    for (bool done : {false, true}) {
        for (const auto& k : kinds) {
            spy_transitions(done);
            mem.set_u8(sc::scene_input_block, 1);
            mem.set_u8(sc::screen_phase, 4);
            sc::phase_in(rdram(), &ctx, k.kind);
            EXPECT_EQ(log.take(), Log{k.call});
            EXPECT_EQ(mem.u8(sc::scene_input_block), done ? 0 : 1);
            EXPECT_EQ(mem.u8(sc::screen_phase), done ? 5 : 4);
        }
    }
    spy_transitions(true);
    sc::phase_open(rdram(), &ctx);
    EXPECT_EQ(log.take(), Log{"wipe_step_fast(1)"});
}

TEST_F(ScenePhases, TalkMovesOnWhenTheDialogEndsAndJumpsOnLOrR) {
    const struct {
        const char* name;
        int16_t done;
        uint32_t held;
        uint8_t phase;
        int sounds;
    } cases[] = {
        {"reading", 0, 0x0F, 4, 0},
        {"dialog done", 1, 0, 5, 1},
        {"L held", 0, 0x20, 9, 1},
        {"R held", 0, 0x10, 9, 1},
        {"both in one frame", 1, 0x10, 9, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.spy(dialog_step_at, "dialog_step", 0, [&](uint8_t* r, recomp_context*) {
            recomp::guest_write_u16(r, sc::dialog_done, (uint16_t)c.done);
        });
        log.spy(0x8000B840, "human_buttons_held", 0, [&](uint8_t*, recomp_context* r) { r->r2 = c.held; });
        log.spy(0x800064C0, "sound_play", 1);
        mem.set_u8(sc::screen_phase, 4);
        mem.set_u8(sc::scene_input_block, 0);
        sc::phase_talk(rdram(), &ctx, 9);
        Log expected{"dialog_step"};
        if (c.done) {
            expected.push_back("sound_play(7)");
        }
        expected.push_back("human_buttons_held");
        if (c.held & 0x30) {
            expected.push_back("sound_play(7)");
        }
        EXPECT_EQ(log.take(), expected);
        EXPECT_EQ(mem.u8(sc::screen_phase), c.phase);
        EXPECT_EQ(mem.u8(sc::scene_input_block), c.sounds > 0 ? 1 : 0);
    }
}

TEST_F(ScenePhases, NextClosesTheStepAndLoadsTheFollowingOne) {
    spy_transitions(false);
    sc::phase_next(rdram(), &ctx, sc::Transition::black);
    EXPECT_EQ(log.take(), Log{"fade_black_step(0)"});
    EXPECT_EQ(mem.u8(sc::screen_phase), 4);

    spy_transitions(true);
    sc::phase_next(rdram(), &ctx, sc::Transition::black);
    EXPECT_EQ(log.take(), (Log{"fade_black_step(0)", "msg_window_clear(800DBD60)", "scene_bg_load", "dialog_start",
                               "scene_palettes_set", "sprite_objects_clear", "scene_sprites_setup(2, 6)"}));
    EXPECT_EQ(mem.u8(sc::screen_phase), 5);
    EXPECT_EQ(mem.u8(sc::scene_steps_left), 2);
    EXPECT_EQ(mem.u8(sc::scene_step), 6);
}

TEST_F(ScenePhases, NextOrEndHandsOverWhenNoStepIsLeft) {
    spy_transitions(true);
    mem.set_u8(musics + 6, 3);
    sc::phase_next_or_end(rdram(), &ctx, sc::Transition::white);
    EXPECT_EQ(log.take(), (Log{"fade_white_step(0)", "msg_window_clear(800DBD60)", "scene_bg_load", "dialog_start",
                               "scene_palettes_set", "sprite_objects_clear", "scene_sprites_setup(2, 6)",
                               "music_stop", "music_play(2)"}));
    EXPECT_EQ(mem.u8(sc::scene_steps_left), 2);
    EXPECT_EQ(mem.u8(sc::screen_phase), 5);

    mem.set_u8(sc::scene_steps_left, 1);
    mem.set_u8(sc::screen_id, 7);
    mem.set_u8(sc::result_byte, 9);
    sc::phase_next_or_end(rdram(), &ctx, sc::Transition::wipe);
    EXPECT_EQ(log.take(), (Log{"wipe_step_fast(0)", "msg_window_clear(800DBD60)", "sprite_objects_clear",
                               "player_init(801D25A0)", "player_init(801D79F0)"}));
    EXPECT_EQ(mem.u8(sc::scene_steps_left), 0);
    EXPECT_EQ(mem.u8(sc::screen_id), 2);
    EXPECT_EQ(mem.u8(sc::screen_phase), 0);
    EXPECT_EQ(mem.u8(sc::result_byte), 0);
}

TEST_F(ScenePhases, EndHandsOverOnceTheTransitionIsOver) {
    spy_transitions(false);
    sc::phase_end(rdram(), &ctx, sc::Transition::black);
    EXPECT_EQ(log.take(), Log{"fade_black_step(0)"});
    spy_transitions(true);
    sc::phase_end(rdram(), &ctx, sc::Transition::black);
    EXPECT_EQ(log.take(), (Log{"fade_black_step(0)", "msg_window_clear(800DBD60)", "sprite_objects_clear",
                               "player_init(801D25A0)", "player_init(801D79F0)"}));
    EXPECT_EQ(mem.u8(sc::screen_id), 2);
    EXPECT_EQ(mem.u8(sc::scene_steps_left), 3);
}

TEST_F(SceneFramework, TheTailQueuesThePicturesInTheOrderOfThePaletteAnimation) {
    log.spy(scene_sprites_run_at, "scene_sprites_run", 2);
    log.spy(scene_palette_animate_at, "scene_palette_animate", 1);
    log.spy(0x80017D38, "bg_object_queue", 1);
    log.spy(0x80051D6C, "drawlist_flush");
    log.spy(0x800533F0, "msg_windows_run");
    log.spy(scene_pause_run_at, "scene_pause_run");
    set_step(6);
    mem.set_u8(sc::screen_id, 3);
    const struct {
        const char* name;
        int16_t animation;
        uint8_t exit, paused, screen;
        int16_t open;
        Log calls;
    } cases[] = {
        {"still palettes",
         0, 0, 0, 3, 1,
         {"scene_sprites_run(2, 6)", "scene_palette_animate(0)", "bg_object_queue(801D6B10)",
          "bg_object_queue(801D6AA0)", "drawlist_flush", "msg_windows_run", "scene_pause_run"}},
        {"animated palettes",
         4, 0, 0, 3, 1,
         {"scene_sprites_run(2, 6)", "scene_palette_animate(0)", "bg_object_queue(801D6B10)", "drawlist_flush",
          "bg_object_queue(801D6AA0)", "msg_windows_run", "scene_pause_run"}},
        {"leaving",
         0, 1, 0, 3, 0,
         {"scene_palette_animate(0)", "bg_object_queue(801D6B10)", "bg_object_queue(801D6AA0)", "drawlist_flush",
          "scene_pause_run"}},
        {"paused",
         0, 0, 1, 3, 1,
         {"scene_palette_animate(0)", "bg_object_queue(801D6B10)", "bg_object_queue(801D6AA0)", "drawlist_flush",
          "scene_pause_run"}},
        {"handed over",
         0, 0, 0, 2, 1,
         {"scene_palette_animate(0)", "bg_object_queue(801D6B10)", "bg_object_queue(801D6AA0)", "drawlist_flush",
          "msg_windows_run", "scene_pause_run"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mem.set_u16(pal_anims + 2 * 6, (uint16_t)c.animation);
        mem.set_u8(sc::scene_exit, c.exit);
        mem.set_u8(sc::pause_flag, c.paused);
        mem.set_u8(sc::screen_id, c.screen);
        mem.set_u16(sc::dialog_open, (uint16_t)c.open);
        sc::frame_tail(rdram(), &ctx, 2);
        EXPECT_EQ(log.take(), c.calls);
    }
}

class SceneLayers : public SceneFramework {
protected:
    static constexpr uint32_t layer3 = 0x801D6BF0;
    void set_double(uint32_t at, double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        mem.set_u64(at, bits);
    }
};

TEST_F(SceneLayers, AnExtraPictureIsPlacedAndLoadedFromItsTables) {
    log.spy(0x80017760, "bg_object_init", 1);
    log.spy(0x80066D30, "s2d_bg_init", 1);
    FakeFunction& load = log.spy(0x80053078, "rom_load_compressed", 4);
    mem.set_u8(0x8008B8B4 + 2, 11);
    GuestTable(rdram(), 0x8008B8B8 + 16).u32(96).u32(40);
    GuestTable(rdram(), 0x8008B8D8 + 16).u32(24).u32(0xFFFFFFFE);
    GuestTable(rdram(), 0x80079A30 + 12 * 11).u32(0x00345670).u32(0x1234).u32(0x0F00);
    call(0x80044224, {2});
    EXPECT_EQ(log.take(), (Log{"bg_object_init(801D6B80)", "s2d_bg_init(801D6B80)",
                               "rom_load_compressed(00345670, 801CDAC8, 8014E240, 4660)"}));
    EXPECT_EQ(load.calls()[0].stack_arg(rdram(), 0), 0x0F00u);
    EXPECT_EQ(mem.s16(sc::scene_extra + 0x04), 96);
    EXPECT_EQ(mem.s16(sc::scene_extra + 0x0C), -8);
    EXPECT_EQ(mem.u16(sc::scene_extra + 0x02), 384);
    EXPECT_EQ(mem.u16(sc::scene_extra + 0x0E), 160);
    EXPECT_EQ(mem.u32(sc::scene_extra + 0x10), 0x8014E240u);
    EXPECT_EQ(mem.u32(sc::scene_extra + 0x30), 0x801CDAC8u);
}

TEST_F(SceneLayers, AZoomLayerLoadsItsPictureUnlessKept) {
    log.spy(0x80017760, "bg_object_init", 1);
    log.spy(0x80053078, "rom_load_compressed", 4);
    GuestTable(rdram(), 0x80079A30 + 12 * 32).u32(0x00456780).u32(0x2000).u32(0xD200);
    call(0x80044378, {3, 0x100});
    EXPECT_EQ(log.take(), (Log{"bg_object_init(801D6BF0)", "rom_load_compressed(00456780, 801CDAC8, 8014E240, 8192)"}));
    EXPECT_EQ(mem.u8(layer3 + 0x2A), 2);
    EXPECT_EQ(mem.u8(layer3 + 0x2F), 40);
    EXPECT_EQ(mem.u16(layer3 + 0x02), 0x500);
    EXPECT_EQ(mem.u16(layer3 + 0x0A), 0x2A0);
    EXPECT_EQ(mem.s16(layer3 + 0x0C), -32);
    EXPECT_EQ(mem.u16(layer3 + 0x1C), 0x2AA);
    EXPECT_EQ(mem.u16(layer3 + 0x1E), 0x400);
    EXPECT_EQ(mem.u8(layer3 + 0x2C), 0);
    call(0x80044378, {3, 1});
    EXPECT_EQ(log.take(), Log{"bg_object_init(801D6BF0)"});
    EXPECT_EQ(mem.u8(layer3 + 0x2C), 1);
}

TEST_F(SceneLayers, AZoomLayerPulsesBetweenItsLimits) {
    set_double(0x800ADC50, 1.75);
    set_double(0x800ADC58, 1.0 / 64);
    set_double(0x800ADC40, 1.5);
    set_double(0x800ADC48, 1.0 / 64);
    mem.set_u8(layer3 + 0x2B, 0);
    mem.set_u8(layer3 + 0x2C, 0);
    mem.set_u8(0x800C4A11, 7);
    call(0x800444F4, {3});
    EXPECT_EQ(mem.u8(layer3 + 0x2B), 1);
    EXPECT_EQ(mem.f32(0x800C49F4), 1.5f);
    EXPECT_EQ(mem.f32(0x800C49FC), 1.5f);
    EXPECT_EQ(mem.u8(0x800C4A11), 0);
    EXPECT_EQ(mem.s16(layer3 + 0x04), 0);
    EXPECT_EQ(mem.s16(layer3 + 0x0C), -32);
    EXPECT_EQ(mem.u16(layer3 + 0x1C), 682);
    for (int i = 0; i < 16; i++) {
        call(0x800444F4, {3});
        EXPECT_EQ(mem.s32(0x800C4A04), i < 10 ? 0 : 1) << i;
    }
    EXPECT_EQ(mem.f32(0x800C49F4), 1.75f);
    EXPECT_EQ(mem.s16(layer3 + 0x04), 4);
    EXPECT_EQ(mem.u16(layer3 + 0x1C), 585);
    EXPECT_EQ(mem.u8(0x800C4A11), 5);
    call(0x800444F4, {3});
    EXPECT_EQ(mem.u8(layer3 + 0x2C), 1);
    EXPECT_EQ(mem.u8(0x800C4A11), 0);
    EXPECT_EQ(mem.f32(0x800C49F4), 1.75f);
    for (int i = 0; i < 16; i++) {
        call(0x800444F4, {3});
        EXPECT_EQ(mem.s32(0x800C4A04), i < 10 ? 1 : 0) << i;
    }
    EXPECT_EQ(mem.f32(0x800C49F4), 1.5f);
    EXPECT_EQ(mem.f32(0x800C49FC), 1.5f);
    call(0x800444F4, {3});
    EXPECT_EQ(mem.u8(layer3 + 0x2C), 0);
    // Layer 2 keeps its own counters.
    EXPECT_EQ(mem.s32(0x800C4A00), 0);
}

} // namespace
} // namespace zbc::test
