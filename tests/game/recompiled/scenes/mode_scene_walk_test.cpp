// The mode scenes run frame by frame over stand-ins for everything they call:
// each walks its phases to its hand-over, the intro routes by skip or finish,
// and the scenes' own tails (the flash masks, the zoom layers, the pan).
#include "match/match_fixture.h"
#include "scenes/scene_framework.h"

namespace zbc::test {
namespace {

namespace sc = zbc::game::scenes;
using WalkLog = std::vector<std::string>;

constexpr uint32_t intro_at = 0x80045554, short_at = 0x80045C48, long_at = 0x800460B0, black_at = 0x80046B58;
constexpr uint32_t pan_at = 0x8004737C, zoom_at = 0x800479FC, flash_at = 0x80048218, final_at = 0x8004881C;
constexpr uint32_t step_count_tables[] = {0x8008B93C, 0x8008B958, 0x8008B95C, 0x8008B960,
                                          0x8008B964, 0x8008B968, 0x8008B96C, 0x8008B980};
constexpr uint32_t scenes_in_table_order[] = {intro_at, short_at, long_at, black_at, pan_at, zoom_at, flash_at, final_at};

constexpr uint32_t walk_window = 0x800DBD60;
constexpr uint8_t own_screen = 0x33;
constexpr uint32_t flash_on = 0x8008B970, flash_count = 0x800C4A21, flash_masks = 0x8008B974;
constexpr uint32_t sprites_shown = 0x800C4A1F, after_skip = 0x800C4A20;

uint32_t step_count_table(uint32_t scene) {
    for (size_t i = 0; i < std::size(scenes_in_table_order); i++) {
        if (scenes_in_table_order[i] == scene) {
            return step_count_tables[i];
        }
    }
    return 0;
}

// Every routine a scene calls stands in: transitions finish at once, a dialog
// ends in the frame it is stepped, nobody holds L or R and the scene is
// neither left nor paused.
class SceneWalk : public GameTest {
protected:
    CallLog log{rdram()};
    int held_phase = 0;
    uint32_t held_buttons = 0; // L/R held while the dialog of this phase runs
    bool dialogs_end = true;
    int talk_length = 1; // frames a dialog runs before it ends
    int talk_frame = 0;
    std::vector<int> talk_phases;

    SceneWalk() {
        for (uint32_t c = 0; c < 4; c++) {
            // Every character's first steps: 10 + rule; no palette animation, no music.
            mem.set_u32(sc::first_steps + 4 * c, 0x80380000 + 0x40 * c);
            for (uint32_t rule = 0; rule < 8; rule++) {
                mem.set_u16(0x80380000 + 0x40 * c + 2 * rule, (uint16_t)(10 + rule));
            }
            mem.set_u32(sc::step_pal_anims + 4 * c, 0x80381000);
            mem.set_u32(sc::step_music + 4 * c, 0x80381000);
        }
        mem.set_u8(sc::match_rule, 3);
        mem.set_u8(sc::player_1, 1);
        mem.set_u32(sc::dialog_window, walk_window);
        auto done = [](uint8_t*, recomp_context* c) { c->r2 = 1; };
        log.spy(0x8002CFB8, "wipe_step_fast", 1, done);
        log.spy(0x8002D378, "fade_white_step", 1, done);
        log.spy(0x8002D0D4, "fade_black_step", 1, done);
        log.spy(0x80008CDC, "scene_leave_step", 0, [](uint8_t*, recomp_context* c) { c->r2 = 0; });
        log.spy(0x8000B840, "human_buttons_held", 0, [this](uint8_t*, recomp_context* c) {
            c->r2 = talk_phases.empty() || talk_phases.back() != held_phase ? 0 : held_buttons;
        });
        auto talk = [this](uint8_t*, recomp_context*) {
            uint8_t phase = mem.u8(sc::screen_phase);
            if (talk_phases.empty() || talk_phases.back() != phase) {
                talk_phases.push_back(phase);
                talk_frame = 0;
            }
            talk_frame++;
            mem.set_u16(sc::dialog_done, dialogs_end && talk_frame >= talk_length ? 1 : 0);
        };
        log.spy(0x80044B18, "dialog_step", 0, talk);
        log.spy(0x80044C7C, "dialog_step_auto", 0, talk);
        log.spy(0x800449C0, "dialog_start", 0, [this](uint8_t*, recomp_context*) {
            mem.set_u16(sc::dialog_done, 0);
            mem.set_u16(sc::dialog_wait, 0);
        });
        log.spy(0x80043F0C, "scene_bg_load");
        log.spy(0x8000BB3C, "scene_records_clear");
        log.spy(0x80031BEC, "sprite_objects_clear");
        log.spy(0x80016AB4, "player_init", 1);
        log.spy(0x800064C0, "sound_play", 1);
        log.spy(0x80017D38, "bg_object_queue", 1);
        log.spy(0x800346F4, "blink_phase", 0, [](uint8_t*, recomp_context* c) { c->r2 = 7; });
        for (uint32_t quiet : {0x80053390u, 0x80017760u, 0x80066D30u, 0x80006D98u, 0x800440FCu, 0x80040558u,
                               0x80006944u, 0x800067C8u, 0x800535B0u, 0x8004114Cu, 0x800448B0u, 0x80051D6Cu,
                               0x800533F0u, 0x80044D6Cu, 0x80044224u, 0x80044378u, 0x800444F4u, 0x80040438u,
                               0x800404F4u, 0x8001D670u, 0x80006708u, 0x800067B0u}) {
            install_entry_fake(quiet);
        }
    }

    struct Walk {
        std::vector<int> talks;
        uint8_t last_phase = 0, screen = own_screen, steps_left = 0;
        size_t steps_loaded = 0, player_inits = 0;
        int frames = 0;
    };

    // The calls of each frame, with the phase the frame began in.
    struct Frame {
        uint8_t phase;
        WalkLog calls;
    };
    std::vector<Frame> frames;

    Walk walk(uint32_t scene, uint8_t character, uint8_t steps) {
        mem.set_u8(step_count_table(scene) + character, steps);
        mem.set_u8(sc::char_select, (uint8_t)(character << 4));
        mem.set_u8(sc::screen_id, own_screen);
        mem.set_u8(sc::screen_phase, 0);
        talk_phases.clear();
        frames.clear();
        log.take();
        Walk w;
        WalkLog calls;
        for (; w.frames < 2000 && mem.u8(sc::screen_id) == own_screen; w.frames++) {
            w.last_phase = mem.u8(sc::screen_phase);
            call(scene);
            frames.push_back({w.last_phase, log.take()});
            calls.insert(calls.end(), frames.back().calls.begin(), frames.back().calls.end());
        }
        w.talks = talk_phases;
        w.screen = mem.u8(sc::screen_id);
        w.steps_left = mem.u8(sc::scene_steps_left);
        w.steps_loaded = (size_t)std::count(calls.begin(), calls.end(), "scene_bg_load");
        w.player_inits = (size_t)std::count_if(calls.begin(), calls.end(),
                                               [](const std::string& s) { return s.rfind("player_init", 0) == 0; });
        return w;
    }
};

TEST_F(SceneWalk, EverySceneWalksToItsHandOverForEachStepCount) {
    const struct {
        const char* name;
        uint32_t scene;
        uint8_t character, steps;
        uint8_t screen, last_phase;
        std::vector<int> talks;
        size_t steps_loaded;
        uint8_t steps_left;
    } cases[] = {
        {"intro, one step", intro_at, 0, 1, 1, 3, {2}, 1, 0},
        {"intro, two steps", intro_at, 1, 2, 1, 6, {2, 5}, 2, 1},
        {"intro, no step count runs two", intro_at, 2, 0, 1, 6, {2, 5}, 2, 255},
        {"intro, three steps runs two", intro_at, 3, 3, 1, 6, {2, 5}, 2, 2},
        {"short", short_at, 2, 1, 2, 3, {2}, 1, 0},
        {"short, a count of 5", short_at, 0, 5, 2, 3, {2}, 1, 4},
        {"long, two steps", long_at, 0, 2, 2, 6, {2, 5}, 2, 0},
        {"long, three steps", long_at, 2, 3, 2, 15, {2, 5, 8, 11, 14}, 5, 255},
        {"long, one step", long_at, 1, 1, 2, 15, {2, 5, 8, 11, 14}, 5, 253},
        {"black, two steps", black_at, 1, 2, 2, 6, {2, 5}, 2, 0},
        {"black, three steps", black_at, 2, 3, 2, 9, {2, 5, 8}, 3, 0},
        {"black, four steps", black_at, 1, 4, 2, 12, {2, 5, 8, 11}, 4, 0},
        {"pan, two steps", pan_at, 1, 2, 2, 6, {2, 5}, 2, 0},
        {"pan, three steps", pan_at, 3, 3, 2, 9, {2, 5, 8}, 3, 0},
        {"zoom, two steps", zoom_at, 0, 2, 2, 6, {2, 5}, 2, 0},
        {"zoom, four steps", zoom_at, 0, 4, 2, 12, {2, 5, 8, 11}, 4, 0},
        {"zoom, three steps runs four", zoom_at, 1, 3, 2, 12, {2, 5, 8, 11}, 4, 255},
        {"flash", flash_at, 2, 1, 2, 3, {2}, 1, 0},
        {"final, character 0", final_at, 0, 4, 12, 12, {2, 8, 11}, 4, 0},
        {"final, character 3", final_at, 3, 4, 12, 12, {2, 8, 11}, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Walk w = walk(c.scene, c.character, c.steps);
        EXPECT_EQ(w.screen, c.screen);
        EXPECT_EQ(mem.u8(sc::screen_phase), 0);
        EXPECT_EQ(w.last_phase, c.last_phase);
        EXPECT_EQ(w.talks, c.talks);
        EXPECT_EQ(w.steps_loaded, c.steps_loaded);
        EXPECT_EQ(w.steps_left, c.steps_left);
        EXPECT_EQ(w.player_inits, c.screen == 2 ? 2u : 0u);
        EXPECT_EQ(mem.u8(sc::scene_char), c.character);
    }
}

TEST_F(SceneWalk, ASceneStartsOnTheFirstStepOfItsRule) {
    walk(short_at, 2, 1);
    EXPECT_EQ(mem.u8(sc::scene_step), 13);
    walk(intro_at, 2, 1);
    EXPECT_EQ(mem.u8(sc::scene_step), 10);
}

TEST_F(SceneWalk, TheIntroRoutesBySkipOrFinish) {
    const uint32_t player_2_seen = sc::player_2 + 0x6D, player_1_seen = sc::player_1 + 0x6D;
    const struct {
        const char* name;
        uint32_t skip_phase, buttons;
        uint8_t steps;
        uint8_t screen, last_phase, music_keep, skipped;
        std::vector<int> talks;
    } cases[] = {
        {"finished", 0, 0, 2, 1, 6, 1, 0, {2, 5}},
        {"finished after one step", 0, 0, 1, 1, 3, 1, 0, {2}},
        {"L in the first dialog", 2, 0x20, 2, 2, 6, 0, 1, {2}},
        {"R in the second dialog", 5, 0x10, 2, 2, 6, 0, 1, {2, 5}},
        {"L in the only dialog", 2, 0x20, 1, 2, 6, 0, 1, {2}},
        {"another button is no skip", 2, 0x0F, 1, 1, 3, 1, 0, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        held_phase = c.skip_phase;
        held_buttons = c.buttons;
        mem.set_u8(sc::scene_music_keep, 1);
        mem.set_u8(sc::scene_skipped, 1);
        mem.set_u16(0x801D7B74, 0x4444);
        mem.set_u8(player_1_seen, 0);
        mem.set_u8(player_2_seen, 0);
        mem.set_u8(sc::player_2, 0);
        Walk w = walk(intro_at, 2, c.steps);
        EXPECT_EQ(w.screen, c.screen);
        EXPECT_EQ(w.last_phase, c.last_phase);
        EXPECT_EQ(w.talks, c.talks);
        EXPECT_EQ(w.player_inits, c.screen == 2 ? 2u : 0u);
        EXPECT_EQ(mem.u8(sc::scene_music_keep), c.music_keep);
        EXPECT_EQ(mem.u8(sc::scene_skipped), c.skipped);
        EXPECT_EQ(mem.u16(0x801D7B74), 0);
        EXPECT_EQ(mem.u8(player_1_seen), 1);
        EXPECT_EQ(mem.u8(player_2_seen), 0) << "player 2 has not joined";
    }
}

// The second picture of character 2 sits at (112, 24); the first step of
// character 1 closes with the black fade.
TEST_F(SceneWalk, TheIntroPlacesCharacterTwosSecondPictureAndFadesCharacterOneToBlack) {
    for (uint8_t character : {1, 2}) {
        mem.set_u16(sc::scene_bg + 0x04, 0x0BAD);
        walk(intro_at, character, 2);
        EXPECT_EQ(mem.s16(sc::scene_bg + 0x04), character == 2 ? 0x1C0 : 0x0BAD);
        if (character == 2) {
            EXPECT_EQ(mem.s16(sc::scene_bg + 0x0C), 0x60);
        }
    }
    mem.set_u8(sc::screen_phase, 3);
    mem.set_u8(sc::scene_steps_left, 2);
    mem.set_u8(sc::scene_char, 1);
    mem.set_u8(sc::char_select, 0x10);
    mem.set_u8(sc::screen_id, own_screen);
    log.take();
    call(intro_at);
    WalkLog calls = log.take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "fade_black_step(0)"), calls.end());
}

// In the flash scene the extra picture blinks over the background by the mask
// of the frame, from mask 11 down to mask 0 as the flash goes on.
TEST_F(SceneWalk, TheFlashMasksPickTheExtraPictureOrTheBackground) {
    // Mask 7 is negative: it is extended with its sign.
    const uint8_t masks[12] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x03, 0x06, 0x0C, 0x18};
    for (uint32_t i = 0; i < 12; i++) {
        mem.set_u8(flash_masks + i, masks[i]);
    }
    const struct {
        uint8_t on, count_before;
        uint16_t frame_counter;
        uint8_t count_after;
        bool extra;
    } cases[] = {
        {1, 0, 0x0007, 1, true},    // mask 11 (0x18)
        {1, 0, 0x0008, 1, false},
        {1, 10, 0x0004, 11, false}, // mask 10 (0x0C)
        {1, 10, 0x0013, 11, true},
        {1, 119, 0x0002, 120, true}, // mask 0 (0x01)
        {1, 119, 0x0003, 120, false},
        {1, 120, 0x0002, 120, true},  // the count stops at 120
        {1, 109, 0x0001, 110, true},  // mask 1 (0x02)
        {1, 110, 0x0001, 111, false}, // mask 0 from 111 on
        {1, 44, 0x0100, 45, false},   // mask 7: 0xFFFFFF80 meets bit 8
        {1, 44, 0x0040, 45, true},
        {0, 44, 0x0000, 44, false},   // no flash: the background, and no counting
        {1, 200, 0x0004, 200, false}, // a count past 120 reads 8 bytes before the masks
        {1, 200, 0x0002, 200, true},
    };
    mem.set_u8(flash_masks - 8, 0x05);
    mem.set_u8(sc::screen_phase, 9); // past the last phase: the tail alone
    mem.set_u8(sc::screen_id, own_screen);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.count_before << " " << c.frame_counter);
        mem.set_u8(flash_on, c.on);
        mem.set_u8(flash_count, c.count_before);
        mem.set_u16(sc::draw_frame_counter, c.frame_counter);
        log.take();
        call(flash_at);
        WalkLog calls = log.take();
        WalkLog queued;
        for (const auto& s : calls) {
            if (s.rfind("bg_object_queue", 0) == 0 || s.rfind("sound_play", 0) == 0) {
                queued.push_back(s);
            }
        }
        EXPECT_EQ(queued, c.extra ? (WalkLog{"bg_object_queue(801D6B10)", "bg_object_queue(801D6B80)", "sound_play(18)"})
                                  : (WalkLog{"bg_object_queue(801D6B10)", "bg_object_queue(801D6AA0)"}));
        EXPECT_EQ(mem.u8(flash_count), c.count_after);
    }
}

TEST_F(SceneWalk, TheFlashSceneClearsItsFlashAndLoadsTheExtraPictureAtSetUp) {
    mem.set_u8(flash_on, 1);
    mem.set_u8(flash_count, 50);
    mem.set_u8(sc::screen_id, own_screen);
    mem.set_u8(sc::screen_phase, 0);
    mem.set_u8(sc::char_select, 0x20);
    log.spy(0x80044224, "scene_extra_load", 1);
    log.spy(0x800440FC, "scene_palettes_set");
    log.spy(0x80006D98, "rom_dma_read", 1);
    log.take();
    call(flash_at);
    WalkLog calls = log.take();
    auto at = [&](const std::string& name) { return std::find(calls.begin(), calls.end(), name) - calls.begin(); };
    EXPECT_LT(at("rom_dma_read(000FE140)"), at("scene_extra_load(0)"));
    EXPECT_LT(at("scene_extra_load(0)"), at("scene_palettes_set"));
    EXPECT_EQ(mem.u8(flash_on), 0);
    EXPECT_EQ(mem.u8(flash_count), 0);
    // The end of the dialog and the skip both play 7, then 5.
    for (uint32_t buttons : {0u, 0x20u}) {
        mem.set_u8(sc::screen_phase, 2);
        held_phase = 2;
        held_buttons = buttons;
        dialogs_end = buttons == 0;
        log.take();
        call(flash_at);
        WalkLog sounds;
        for (const auto& s : log.take()) {
            if (s.rfind("sound_play", 0) == 0) {
                sounds.push_back(s);
            }
        }
        EXPECT_EQ(sounds, (WalkLog{"sound_play(7)", "sound_play(5)"}));
        EXPECT_EQ(mem.u8(sc::screen_phase), 3);
    }
}

// Character 1's first picture pans left half a pixel a frame down to -208
// pixels while the first dialog runs.
TEST_F(SceneWalk, ThePanMovesCharacterOnesFirstPictureToItsLimit) {
    dialogs_end = false;
    for (uint8_t character : {1, 2}) {
        mem.set_u8(sc::scene_char, character);
        mem.set_u8(sc::screen_id, own_screen);
        mem.set_u8(sc::screen_phase, 2);
        mem.set_u16(sc::scene_bg + 0x04, (uint16_t)-0x33C);
        for (int16_t x : {-0x33E, -0x340, -0x340}) {
            call(pan_at);
            EXPECT_EQ(mem.s16(sc::scene_bg + 0x04), character == 1 ? x : -0x33C);
        }
    }
}

TEST_F(SceneWalk, TheZoomTailShowsTheLayersAndTheFigures) {
    log.spy(0x800444F4, "zoom_layer_step", 1);
    log.spy(0x8004114C, "scene_sprites_run", 2);
    log.spy(0x80051D6C, "drawlist_flush");
    const struct {
        const char* name;
        uint8_t character, phase, shown, skipped;
        bool layers, figures;
    } cases[] = {
        {"character 0 in phase 4", 0, 4, 1, 0, true, true},
        {"character 0 in phase 9, figures hidden", 0, 9, 0, 0, true, false},
        {"character 0 in phase 3", 0, 3, 1, 0, false, true},
        {"character 0 in phase 10", 0, 10, 1, 0, false, true},
        {"character 1 in phase 5", 1, 5, 1, 0, false, true},
        {"phase 12 after a skip", 0, 12, 1, 1, true, true},
        {"phase 12 without a skip", 0, 12, 1, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mem.set_u8(sc::scene_char, c.character);
        mem.set_u8(sc::screen_id, own_screen);
        mem.set_u8(sprites_shown, c.shown);
        mem.set_u8(after_skip, c.skipped);
        mem.set_u8(sc::screen_phase, c.phase);
        dialogs_end = false;
        held_phase = 0;
        // No transition finishes, so the phase stays.
        log.spy(0x8002CFB8, "wipe_step_fast", 1, [](uint8_t*, recomp_context* r) { r->r2 = 0; });
        log.spy(0x8002D0D4, "fade_black_step", 1, [](uint8_t*, recomp_context* r) { r->r2 = 0; });
        log.take();
        call(zoom_at);
        WalkLog calls = log.take();
        WalkLog drawn;
        for (const auto& s : calls) {
            if (s.rfind("bg_object_queue", 0) == 0 || s.rfind("zoom", 0) == 0 || s.rfind("scene_sprites", 0) == 0 ||
                s == "drawlist_flush") {
                drawn.push_back(s);
            }
        }
        WalkLog expected;
        if (c.figures) {
            expected.push_back("scene_sprites_run(" + std::to_string(c.character) + ", 0)");
        }
        expected.push_back("bg_object_queue(801D6AA0)");
        if (c.layers) {
            expected.insert(expected.end(), {"zoom_layer_step(2)", "zoom_layer_step(3)", "bg_object_queue(801D6B80)",
                                             "bg_object_queue(801D6BF0)"});
        }
        expected.insert(expected.end(), {"bg_object_queue(801D6B10)", "drawlist_flush"});
        EXPECT_EQ(drawn, expected);
    }
}

TEST_F(SceneWalk, TheZoomScenesFiguresShowOnceAPictureOpensAndHideAtEachStepChange) {
    log.spy(0x80044378, "zoom_layer_init", 2);
    mem.set_u8(sprites_shown, 1);
    mem.set_u8(after_skip, 1);
    Walk w = walk(zoom_at, 0, 4);
    EXPECT_EQ(w.screen, 2);
    mem.set_u8(sc::screen_id, own_screen);
    mem.set_u8(sc::screen_phase, 0);
    log.take();
    call(zoom_at);
    EXPECT_EQ(mem.u8(sprites_shown), 0);
    EXPECT_EQ(mem.u8(after_skip), 0);
    call(zoom_at); // phase 1 opens
    EXPECT_EQ(mem.u8(sprites_shown), 1);
    call(zoom_at); // phase 2 talks
    call(zoom_at); // phase 3: the step change with character 0's layers
    WalkLog calls = log.take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "zoom_layer_init(2, 0)"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "zoom_layer_init(3, 1)"), calls.end());
    EXPECT_EQ(mem.u8(sprites_shown), 0);
    // A skip from phase 5 by character 0 keeps the layers for the last phase.
    mem.set_u8(sc::screen_phase, 5);
    held_phase = 5;
    held_buttons = 0x10;
    dialogs_end = false;
    call(zoom_at);
    EXPECT_EQ(mem.u8(sc::screen_phase), 12);
    EXPECT_EQ(mem.u8(after_skip), 1);
}

// The long scene resets its transition after each dialog of its first
// steps: the wipe for character 0, the white fade for the others.
TEST_F(SceneWalk, TheLongSceneResetsItsTransitionAfterADialog) {
    for (uint8_t character : {0, 2}) {
        mem.set_u8(sc::scene_char, character);
        mem.set_u8(sc::screen_id, own_screen);
        mem.set_u8(sc::screen_phase, 2);
        log.take();
        call(long_at);
        WalkLog calls = log.take();
        auto sound = std::find(calls.begin(), calls.end(), "sound_play(7)");
        ASSERT_NE(sound, calls.end());
        EXPECT_EQ(*(sound + 1), character == 0 ? "wipe_step_fast(3)" : "fade_white_step(3)");
        EXPECT_EQ(mem.u8(sc::screen_phase), 3);
    }
}

// In the black scene's third dialog a skip by character 1 first stops the
// sound effects.
TEST_F(SceneWalk, TheBlackScenesThirdDialogStopsTheEffectsOnASkip) {
    log.spy(0x80006708, "sound_stop_effects");
    held_phase = 8;
    held_buttons = 0x20;
    dialogs_end = false;
    for (uint8_t character : {1, 0}) {
        mem.set_u8(sc::scene_char, character);
        mem.set_u8(sc::screen_id, own_screen);
        mem.set_u8(sc::screen_phase, 8);
        log.take();
        call(black_at);
        WalkLog calls = log.take();
        bool stopped = std::find(calls.begin(), calls.end(), "sound_stop_effects") != calls.end();
        EXPECT_EQ(stopped, character == 1);
        EXPECT_EQ(mem.u8(sc::screen_phase), 12);
    }
}

// How often a call was made in the frames that began in a phase, and the
// frames (counted from 1 within the phase) it was made in.
struct PhaseCalls {
    size_t frames = 0;
    std::vector<size_t> at;
};

class FinalScene : public SceneWalk {
protected:
    FinalScene() {
        log.spy(0x8001D670, "palette_scale", 2);
        log.spy(0x800448B0, "scene_palette_animate", 1);
        log.spy(0x80006708, "sound_stop_effects");
        log.spy(0x800067B0, "sound_channel_fade_out", 1);
        log.spy(0x80040438, "spiral_sprites_init");
        log.spy(0x800404F4, "spiral_sprites_run");
        log.spy(0x80044224, "scene_extra_load", 1);
        log.spy(0x80008CDC, "scene_leave_step");
        log.spy(0x80044D6C, "scene_pause_run");
        log.spy(0x800533F0, "msg_windows_run");
        mem.set_u8(walk_window + 0x04, 2); // the window is typing
    }
    PhaseCalls in_phase(uint8_t phase, const std::string& name) const {
        PhaseCalls result;
        for (const Frame& f : frames) {
            if (f.phase != phase) {
                continue;
            }
            result.frames++;
            for (const auto& c : f.calls) {
                if (c == name) {
                    result.at.push_back(result.frames);
                }
            }
        }
        return result;
    }
    size_t anywhere(const std::string& name) const {
        size_t n = 0;
        for (const Frame& f : frames) {
            n += (size_t)std::count(f.calls.begin(), f.calls.end(), name);
        }
        return n;
    }
};

std::vector<size_t> every(size_t first, size_t step, size_t last) {
    std::vector<size_t> out;
    for (size_t i = first; i <= last; i += step) {
        out.push_back(i);
    }
    return out;
}

TEST_F(FinalScene, CharacterZerosTimeline) {
    talk_length = 60;
    // Neither the scene-exit flag nor the pause stop the final scene.
    mem.set_u8(sc::scene_exit, 1);
    mem.set_u8(sc::pause_flag, 1);
    mem.set_u8(sc::scene_input_block, 0x55);
    Walk w = walk(final_at, 0, 4);
    EXPECT_EQ(w.screen, 12);
    EXPECT_EQ(anywhere("scene_leave_step"), 0u);
    EXPECT_EQ(anywhere("scene_pause_run"), 0u);
    EXPECT_EQ(mem.u8(0x801D7BA1), 1);
    EXPECT_EQ(mem.s32(sc::scene_pal_frame), 16);

    // The timed picture: 240 frames, a white flash every 17, sound 62 once.
    EXPECT_EQ(in_phase(5, "fade_white_step(2)").frames, 241u);
    EXPECT_EQ(in_phase(5, "fade_white_step(2)").at, every(17, 17, 241));
    EXPECT_EQ(in_phase(5, "sound_play(62)").at, std::vector<size_t>{1});
    EXPECT_EQ(in_phase(5, "fade_white_step(3)").at.size(), 242u) << "every frame, and once more at its end";
    EXPECT_EQ(in_phase(5, "sound_stop_effects").at, std::vector<size_t>{241});
    EXPECT_EQ(in_phase(5, "palette_scale(801CDAC8, 3F666666)").at.size(), 0u);
    EXPECT_EQ(in_phase(5, "scene_palette_animate(1)").at.size(), 0u);

    // The spiral dialog: sound 63, the fade-out once the window has typed 40
    // frames, a flash every 41 frames, the background swaying by blink_phase.
    EXPECT_EQ(in_phase(7, "spiral_sprites_init").at, std::vector<size_t>{1});
    EXPECT_EQ(in_phase(8, "sound_play(63)").at, std::vector<size_t>{1});
    EXPECT_EQ(in_phase(8, "sound_channel_fade_out(8)").at, every(40, 1, 60));
    EXPECT_EQ(in_phase(8, "fade_white_step(2)").at, std::vector<size_t>{41});
    EXPECT_EQ(in_phase(8, "spiral_sprites_run").at, every(1, 1, 59));
    EXPECT_EQ(in_phase(8, "sound_stop_effects").at, std::vector<size_t>{60});
    EXPECT_EQ(mem.s32(0x800C4A24), 0x1C0);
    EXPECT_EQ(mem.s16(sc::scene_bg + 0x04), 0x1C0 + 4 * (7 / 2));
    EXPECT_EQ(mem.s16(sc::scene_bg + 0x0C), 0x38);
    EXPECT_EQ(in_phase(3, "scene_extra_load(0)").at.size(), 0u);
    EXPECT_EQ(anywhere("bg_object_queue(801D6B80)"), 0u);
    EXPECT_EQ(anywhere("msg_windows_run"), 0u) << "the stand-in dialog never opens the window";
}

TEST_F(FinalScene, TheOtherCharactersTimeline) {
    Walk w = walk(final_at, 3, 4);
    EXPECT_EQ(w.screen, 12);
    // The extra picture of the character, shown while the tail finds the
    // scene in phases 4 to 6: from the frame its step is loaded to the frame
    // the next one is.
    EXPECT_EQ(in_phase(3, "scene_extra_load(3)").at, std::vector<size_t>{1});
    EXPECT_EQ(in_phase(3, "fade_white_step(3)").at, std::vector<size_t>{1});
    for (uint8_t phase : {3, 4, 5}) {
        EXPECT_EQ(in_phase(phase, "bg_object_queue(801D6B80)").at.size(), in_phase(phase, "x").frames) << (int)phase;
    }
    EXPECT_EQ(in_phase(6, "bg_object_queue(801D6B80)").at.size(), 0u);
    EXPECT_EQ(in_phase(2, "bg_object_queue(801D6B80)").at.size(), 0u);
    // The picture darkens every 10 frames from 70 to 140; the palettes hold
    // after 60 frames, with sound 61 once.
    EXPECT_EQ(in_phase(5, "palette_scale(801CDAC8, 3F666666)").at, every(70, 10, 140));
    EXPECT_EQ(in_phase(5, "scene_palette_animate(1)").at, every(61, 1, 241));
    EXPECT_EQ(in_phase(5, "scene_palette_animate(0)").at, every(1, 1, 60));
    EXPECT_EQ(in_phase(5, "sound_play(61)").at, std::vector<size_t>{61});
    EXPECT_EQ(in_phase(5, "sound_play(62)").at.size(), 0u);
    EXPECT_EQ(in_phase(5, "fade_white_step(2)").at.size(), 0u);
    EXPECT_EQ(in_phase(5, "sound_stop_effects").at.size(), 0u);
    EXPECT_EQ(anywhere("spiral_sprites_init"), 0u);
    EXPECT_EQ(in_phase(8, "sound_play(63)").at.size(), 0u);
    EXPECT_EQ(anywhere("fade_black_step(0)"), 0u) << "character 3 uses the wipe";
}

TEST_F(FinalScene, TransitionsByCharacter) {
    const struct {
        uint8_t character;
        const char* out;
    } cases[] = {{0, "fade_white_step(0)"}, {1, "fade_black_step(0)"}, {2, "wipe_step_fast(0)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        walk(final_at, c.character, 4);
        EXPECT_EQ(in_phase(3, c.out).at, std::vector<size_t>{1});
        EXPECT_EQ(in_phase(6, c.out).at, std::vector<size_t>{1});
        EXPECT_EQ(in_phase(9, c.out).at, std::vector<size_t>{1});
        EXPECT_EQ(in_phase(12, "wipe_step_fast(0)").at, std::vector<size_t>{1});
    }
}

TEST_F(FinalScene, TheLastDialogWaitsForTheExtraPictureHold) {
    mem.set_u8(sc::screen_id, own_screen);
    mem.set_u8(sc::scene_char, 2);
    mem.set_u8(0x801D7B94, 1);
    mem.set_u8(sc::screen_phase, 11);
    call(final_at);
    EXPECT_EQ(mem.u8(sc::screen_phase), 11);
    mem.set_u8(0x801D7B94, 0);
    call(final_at);
    EXPECT_EQ(mem.u8(sc::screen_phase), 12);
}

} // namespace
} // namespace zbc::test
