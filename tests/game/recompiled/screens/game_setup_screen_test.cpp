// The game set-up screen (screen 10): its phases one by one, its pauses,
// the level page's choices, the rounds page and the ways out. Every routine
// it calls is a recording stand-in.
#include <functional>

#include "death.h"
#include "main_menu_fixture.h"

namespace zbc::test::menu {
namespace {

constexpr uint32_t setup_screen = 0x8000E7EC;

// Callees beyond the main menu's.
constexpr uint32_t lineup_run = 0x800354C0, lineup_sprites_setup = 0x8003389C, blink_phase = 0x800346F4;
constexpr uint32_t screen_images_load = 0x80054350, screen_image_draw = 0x80055A1C;
constexpr uint32_t match_round_setup = 0x80008A1C, players_set_level = 0x8000C1F4, demo_match_setup = 0x8002CAB4;
constexpr uint32_t menu_palettes_set = 0x800440C4, level_sprites_init = 0x80042954, level_sprites = 0x80042BA8;
constexpr uint32_t rounds_sprites_init = 0x800437FC, rounds_sprites = 0x80043CF4;

constexpr uint32_t lineup_flag = 0x800C3F58, setup_return_flag = 0x801D7BA4, leaving_player = 0x801D7BBC;
constexpr uint32_t result_player = 0x801D7BB4, reference_player = 0x801D7BB8, demo_match_flag = 0x801D7B9C;
constexpr uint32_t rounds_to_win = 0x801D2077, join_flags = 0x801D2071, demo_index = 0x801D5584;
constexpr uint32_t lineup_pick = 0x800E515C, level_tables = 0x8007F1D8, player_1_variant = 0x801D25FA;
constexpr uint32_t rounds_images = 0x8007F557, rounds_text = 0x800ACDE8;
constexpr uint32_t aux_step(uint32_t object) { return 0x801D8590 + 52 * object + 1; }

constexpr uint32_t level_table = 0x80370000;

namespace rec {
constexpr uint32_t active = 0x00, side = 0x05, level_chosen = 0x48, pick_confirmed = 0x53, level = 0x56,
                   new_game_counter = 0x68, story = 0x6D, level_choice = 0x75;
} // namespace rec

class SetupScreen : public GameTest {
public:
    std::map<uint32_t, FakeFunction*> fakes;
    FakeFunction* wipe;
    FakeFunction* sound_centre;
    FakeFunction* sound_side;

    SetupScreen() {
        for (uint32_t vram :
             {scene_leave_step, sprite_objects_clear, scene_pools_reset, palette_copy, bg_object_init, s2d_bg_init,
              bg_object_queue, rom_dma_read, text_draw_big, drawlist_flush, music_play, music_fade_out_fast,
              lineup_run, lineup_sprites_setup, blink_phase, screen_images_load, screen_image_draw,
              match_round_setup, players_set_level, demo_match_setup, menu_palettes_set, level_sprites_init,
              level_sprites, two_way_sprites_init, menu_sprites_init, rounds_sprites_init, rounds_sprites}) {
            fakes[vram] = &install_entry_fake(vram);
        }
        fakes[scene_leave_step]->returns(0);
        fakes[blink_phase]->returns((uint32_t)-2);
        wipe = &install_entry_fake(wipe_step_fast);
        wipe->returns(1);
        sound_centre = &install_entry_fake(sound_play);
        sound_side = &install_entry_fake(sound_play_side);
        mem.set_u32(dl_head, display_list);
        mem.set_u8(player_1, 1);
        mem.set_u32(level_tables + 4 * 2, level_table);
        mem.set_u8(option_level, 2);
        GuestTable(rdram(), level_table).u8(11).u8(21).u8(12).u8(22).u8(13).u8(23);
        mem.set_u8(rounds_to_win, 2);
        mem.set_u32(leaving_player, player_1);
        mem.set_u16(screen_countdown, 60);
    }

    void at_phase(uint8_t phase) {
        mem.set_u8(screen_id, 10);
        mem.set_u8(screen_phase, phase);
    }
    void two_players() {
        mem.set_u8(player_2, 1);
        mem.set_u8(player_2 + rec::side, 1);
        mem.set_u8(menu_players, 1);
    }
    void frame(uint16_t port_0 = 0, uint16_t port_1 = 0) {
        mem.set_u16(pad_pressed(0), port_0);
        mem.set_u16(pad_pressed(1), port_1);
        call(setup_screen);
        mem.set_u16(pad_pressed(0), 0);
        mem.set_u16(pad_pressed(1), 0);
    }
    uint8_t phase() { return mem.u8(screen_phase); }
    uint8_t screen() { return mem.u8(screen_id); }
    size_t calls_of(uint32_t vram) { return fakes.at(vram)->call_count(); }
    std::vector<uint32_t> centred_sounds() {
        std::vector<uint32_t> ids;
        for (const RecordedCall& c : sound_centre->calls()) {
            ids.push_back(c.a0);
        }
        return ids;
    }
    GuestMemory& memory() { return mem; }
};

struct Press {
    uint16_t port_0 = 0, port_1 = 0;
};

// A row starts at a phase, prepares the state, plays frames with port 0's
// and port 1's buttons, and names the screen and phase it lands on.
struct PhaseCase {
    const char* name;
    uint8_t phase;
    void (*prepare)(SetupScreen&);
    std::vector<Press> frames;
    uint8_t screen, landed;
    void (*check)(SetupScreen&);
};

void PrintTo(const PhaseCase& c, std::ostream* out) {
    *out << c.name;
}

void none(SetupScreen&) {}
void two(SetupScreen& t) {
    t.two_players();
}
void last_frame(SetupScreen& t) {
    t.memory().set_u16(screen_countdown, 1);
}
void back_accepted(SetupScreen& t) {
    t.memory().set_u8(menu_back_flag, 1);
}
void back_flagged(SetupScreen& t) {
    EXPECT_EQ(t.memory().u8(menu_back_flag), 1);
}

const PhaseCase phase_cases[] = {
    {"Entry", 0, none, {{}}, 10, 1, [](SetupScreen& t) { EXPECT_EQ(t.calls_of(lineup_sprites_setup), 1u); }},
    {"OpenedOntoTheLineUp", 1, [](SetupScreen& t) { t.memory().set_u8(lineup_flag, 1); }, {{}}, 10, 2, none},
    {"OpenedOntoTheRoundsPage", 1, [](SetupScreen& t) { t.memory().set_u8(setup_return_flag, 1); }, {{}}, 10, 10,
     [](SetupScreen& t) {
         EXPECT_EQ(t.calls_of(screen_images_load), 1u);
         EXPECT_EQ(t.calls_of(rounds_sprites_init), 1u);
     }},
    {"OpenedOntoTheLevelPage", 1, none, {{}}, 10, 6,
     [](SetupScreen& t) {
         EXPECT_EQ(t.calls_of(level_sprites_init), 1u);
         EXPECT_EQ(t.memory().u16(screen_countdown), 60);
     }},
    {"TheWipeStillOpening", 1, [](SetupScreen& t) { t.wipe->returns(0); }, {{}}, 10, 1, none},
    {"APickOnTheCharacterPage", 3, [](SetupScreen& t) { t.memory().set_u16(menu_cursor, 1); }, {{}}, 10, 4,
     [](SetupScreen& t) {
         EXPECT_EQ(t.memory().u16(screen_countdown), 120);
         EXPECT_EQ(t.memory().u8(wipe_active), 3);
     }},
    {"BOnTheCharacterPage", 3, none, {{pad::b}}, 10, 4, back_flagged},
    {"BOnTheCharacterPageOfAConfirmedPlayer", 3, [](SetupScreen& t) { t.memory().set_u8(aux_step(0), 1); },
     {{pad::b}}, 10, 3, none},
    {"TwoPicksOnTheCharacterPage", 3,
     [](SetupScreen& t) {
         t.two_players();
         t.memory().set_u16(menu_cursor, 2);
     },
     {{}}, 10, 4, none},
    {"OneOfTwoPicks", 3,
     [](SetupScreen& t) {
         t.two_players();
         t.memory().set_u16(menu_cursor, 1);
     },
     {{}}, 10, 3, none},
    {"PlayerTwoGoingBack", 3, two, {{0, pad::b}}, 10, 4, back_flagged},
    {"PlayerTwoConfirmedCannotGoBack", 3,
     [](SetupScreen& t) {
         t.two_players();
         t.memory().set_u8(aux_step(2), 1);
     },
     {{0, pad::b}}, 10, 3, none},
    {"BackToTheMainMenusPlayerCount", 4, back_accepted, {{}}, 11, 1,
     [](SetupScreen& t) { EXPECT_EQ(t.calls_of(menu_sprites_init), 1u); }},
    {"BackToTheMainMenusTwoWayPage", 4,
     [](SetupScreen& t) {
         back_accepted(t);
         t.memory().set_u8(menu_special_flag, 1);
     },
     {{}}, 11, 13,
     [](SetupScreen& t) {
         EXPECT_EQ(t.calls_of(two_way_sprites_init), 1u);
         EXPECT_EQ(t.memory().u8(menu_special_flag), 0);
     }},
    {"TheWaitAfterTwoPicksOfOnePlayer", 4,
     [](SetupScreen& t) {
         t.two_players();
         t.memory().set_u8(menu_players, 0);
         last_frame(t);
     },
     {{}}, 10, 13, none},
    {"TheLineUpLeavesForTheLevelPage", 5, last_frame, {{}}, 10, 6,
     [](SetupScreen& t) { EXPECT_EQ(t.calls_of(level_sprites_init), 1u); }},
    {"TheLineUpLeavesForTheRoundsPage", 5,
     [](SetupScreen& t) {
         t.two_players();
         last_frame(t);
     },
     {{}}, 10, 10, [](SetupScreen& t) { EXPECT_EQ(t.calls_of(rounds_sprites_init), 1u); }},
    {"TheLevelPauseEnds", 6, last_frame, {{}}, 10, 7,
     [](SetupScreen& t) { EXPECT_EQ(t.memory().u16(menu_cursor), 1); }},
    {"AOnTheLevelPage", 7, none, {{pad::a}}, 10, 8,
     [](SetupScreen& t) { EXPECT_EQ(t.calls_of(players_set_level), 1u); }},
    {"BOnTheLevelPage", 7, none, {{pad::b}}, 10, 8, back_flagged},
    {"BAfterTheLevelPageRestarts", 8,
     [](SetupScreen& t) {
         back_accepted(t);
         t.memory().set_u8(menu_players, 1);
         t.memory().set_u8(player_1 + rec::level_chosen, 1);
     },
     {{}}, 10, 0,
     [](SetupScreen& t) {
         EXPECT_EQ(t.memory().u8(menu_players), 0);
         EXPECT_EQ(t.memory().u8(player_1 + rec::level_chosen), 0);
     }},
    {"TheWaitAfterTheLevelPage", 8, last_frame, {{}}, 10, 9, none},
    {"OnToTheStory", 9,
     [](SetupScreen& t) {
         t.memory().set_u8(player_1_variant, 1);
         t.memory().set_u8(player_1 + rec::story, 1);
     },
     {{}}, 1, 0, none},
    {"OnToAMatch", 9,
     [](SetupScreen& t) {
         t.memory().set_u8(player_1_variant, 0);
         t.memory().set_u16(menu_cursor, 2);
     },
     {{}}, 8, 0, [](SetupScreen& t) { EXPECT_EQ(t.calls_of(demo_match_setup), 0u); }},
    {"TheSpecialMenuPlaysAtOnce", 9, [](SetupScreen& t) { t.memory().set_u8(menu_special_flag, 1); }, {{}}, 2, 0,
     none},
    {"TheRoundsPauseEnds", 10, last_frame, {{}}, 10, 11, none},
    {"BothReadyOnTheRoundsPage", 11,
     [](SetupScreen& t) {
         t.two_players();
         t.memory().set_u16(menu_cursor, 2);
     },
     {{}}, 10, 12,
     [](SetupScreen& t) {
         EXPECT_EQ(t.calls_of(match_round_setup), 1u);
         EXPECT_EQ(t.memory().u8(join_flags), 3);
         EXPECT_EQ(t.memory().u8(join_flags + 1), 3);
         EXPECT_EQ(t.memory().u8(match_mode_flag), 1);
         EXPECT_EQ(t.memory().u16(screen_countdown), 120);
     }},
    {"BOnTheRoundsPage", 11, two, {{0, pad::b}}, 10, 12, back_flagged},
    {"BOnTheRoundsPageOfAPlayerWithAPick", 11,
     [](SetupScreen& t) {
         t.two_players();
         t.memory().set_u8(lineup_pick + 1, 2);
     },
     {{0, pad::b}}, 10, 11, none},
    {"BOnTheRoundsPageAfterAMatchSeries", 11,
     [](SetupScreen& t) {
         t.two_players();
         t.memory().set_u8(setup_return_flag, 1);
     },
     {{pad::b}}, 10, 11, none},
    {"BAfterTheRoundsPageRestarts", 12,
     [](SetupScreen& t) {
         back_accepted(t);
         t.memory().set_u8(setup_return_flag, 1);
     },
     {{}}, 10, 0, [](SetupScreen& t) { EXPECT_EQ(t.memory().u8(setup_return_flag), 0); }},
    {"TheWaitAfterTheRoundsPage", 12, last_frame, {{}}, 10, 13,
     [](SetupScreen& t) { EXPECT_EQ(t.calls_of(players_set_level), 1u); }},
    {"OnToTheTwoPlayerMatch", 13, [](SetupScreen& t) { t.memory().set_u8(setup_return_flag, 1); }, {{}}, 2, 0,
     [](SetupScreen& t) {
         EXPECT_EQ(t.memory().u8(setup_return_flag), 0);
         EXPECT_EQ(t.calls_of(music_fade_out_fast), 1u);
     }},
    {"ALeaveRequestStopsThePhase", 7, [](SetupScreen& t) { t.fakes[scene_leave_step]->returns(1); }, {{pad::a}}, 10,
     7, none},
};

class SetupScreenPhases : public SetupScreen, public ::testing::WithParamInterface<PhaseCase> {};

TEST_P(SetupScreenPhases, LandWhereTheTableSays) {
    const PhaseCase& c = GetParam();
    at_phase(c.phase);
    c.prepare(*this);
    for (const Press& p : c.frames) {
        frame(p.port_0, p.port_1);
    }
    EXPECT_EQ(screen(), c.screen);
    EXPECT_EQ(phase(), c.landed);
    c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Rows, SetupScreenPhases, ::testing::ValuesIn(phase_cases),
                         [](const ::testing::TestParamInfo<PhaseCase>& info) { return std::string(info.param.name); });

class SetupScreenTest : public SetupScreen {};

// The pauses of phases 2, 5, 6 and 10 last 60 frames and end at once on L or
// R; the waits of phases 4, 8 and 12 last their frames whatever is pressed.
TEST_F(SetupScreenTest, PausesLastTheirFramesAndOnlySomeEndOnLOrR) {
    struct Case {
        uint8_t phase;
        bool two;
        int16_t frames;
        bool skippable;
    };
    const Case cases[] = {{2, false, 60, true}, {5, false, 60, true}, {6, false, 60, true}, {10, true, 60, true},
                          {4, false, 120, false}, {8, false, 60, false}, {12, true, 60, false}};
    for (const Case& c : cases) {
        for (bool skip : {false, true}) {
            SCOPED_TRACE(testing::Message() << "phase " << +c.phase << (skip ? " with L" : ""));
            mem.set_u8(player_2, 0);
            mem.set_u8(menu_players, 0);
            mem.set_u8(menu_back_flag, 0);
            mem.set_u8(menu_skip_flag, 0);
            if (c.two) {
                two_players();
            }
            at_phase(c.phase);
            mem.set_u16(screen_countdown, (uint16_t)c.frames);
            if (skip) {
                frame(pad::l, pad::r);
                EXPECT_EQ(phase() != c.phase, c.skippable);
                continue;
            }
            for (int16_t n = 1; n < c.frames; n++) {
                frame();
            }
            ASSERT_EQ(phase(), c.phase);
            frame();
            EXPECT_NE(phase(), c.phase);
        }
    }
}

TEST_F(SetupScreenTest, TheLevelChoicesStoreTheLevelsOfBothPlayers) {
    struct Case {
        const char* name;
        uint8_t variant, special;
        std::vector<uint16_t> moves;
        uint8_t chooser_level, other_level, choice, set_level_mode;
    };
    const Case cases[] = {
        {"first variant, choice 0: the computer match", 0, 0, {}, 12, 22, 1, 2},
        {"first variant, choice 1", 0, 0, {pad::right}, 12, 22, 1, 0},
        {"first variant, choice 2 by wrapping left", 0, 0, {pad::left}, 13, 23, 2, 0},
        {"second variant, choice 0", 1, 0, {}, 11, 21, 0, 0},
        {"third variant, choice 0", 2, 0, {}, 11, 21, 0, 0},
        {"first variant on the special menu", 0, 1, {}, 11, 21, 0, 0},
        {"wrapping right from 2 to 0", 1, 0, {pad::right, pad::right, pad::right}, 11, 21, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        at_phase(7);
        mem.set_u16(menu_cursor, 0);
        mem.set_u8(player_1_variant, c.variant);
        mem.set_u8(menu_special_flag, c.special);
        for (uint16_t move : c.moves) {
            frame(move);
        }
        size_t before = fakes[players_set_level]->call_count();
        frame(pad::a);
        EXPECT_EQ(mem.u8(player_1 + rec::level), c.chooser_level);
        EXPECT_EQ(mem.u8(player_2 + rec::level), c.other_level);
        EXPECT_EQ(mem.u8(player_1 + rec::level_choice), c.choice);
        EXPECT_EQ(mem.u8(player_1 + rec::level_chosen), 1);
        ASSERT_EQ(fakes[players_set_level]->call_count(), before + 1);
        EXPECT_EQ(fakes[players_set_level]->calls().back().a0, c.set_level_mode);
        EXPECT_EQ(sound_side->calls().back().a0, 15u);
    }
}

TEST_F(SetupScreenTest, ThePlayerTwoChooserGivesPlayerOneTheOtherLevel) {
    mem.set_u8(player_1, 0);
    at_phase(7);
    mem.set_u8(player_1_variant, 1);
    mem.set_u16(menu_cursor, 1);
    frame(0, pad::a);
    EXPECT_EQ(mem.u8(player_2 + rec::level), 12);
    EXPECT_EQ(mem.u8(player_1 + rec::level), 22);
}

TEST_F(SetupScreenTest, TheFirstVariantsChoiceZeroLeavesForAComputerOnlyMatch) {
    at_phase(7);
    mem.set_u8(player_1_variant, 0);
    frame(pad::a);
    mem.set_u16(screen_countdown, 1);
    frame();
    ASSERT_EQ(phase(), 9);
    mem.set_u8(player_1 + rec::new_game_counter, 7);
    mem.set_u8(player_2 + rec::new_game_counter, 7);
    frame();
    EXPECT_EQ(calls_of(demo_match_setup), 1u);
    EXPECT_EQ(mem.u8(demo_match_flag), 1);
    EXPECT_EQ(mem.u8(demo_index), 3);
    EXPECT_EQ(mem.u8(player_1 + rec::new_game_counter), 0);
    EXPECT_EQ(mem.u8(player_2 + rec::new_game_counter), 0);
    EXPECT_EQ(calls_of(music_fade_out_fast), 1u);
    // Player 2 alone: demo 4; other variants go the same way.
    mem.set_u8(player_1, 0);
    mem.set_u8(player_1_variant, 3);
    mem.set_u16(menu_cursor, 2);
    at_phase(9);
    frame();
    EXPECT_EQ(mem.u8(demo_index), 4);
    EXPECT_EQ(calls_of(demo_match_setup), 2u);
}

TEST_F(SetupScreenTest, RoundsToWinStaysBetweenOneAndThree) {
    two_players();
    at_phase(11);
    struct Step {
        uint16_t port_0, port_1;
        uint8_t rounds;
    };
    const Step steps[] = {{pad::right, 0, 3}, {0, pad::right, 3}, {pad::left, 0, 2}, {0, pad::left, 1},
                          {pad::left, pad::left, 1}, {pad::left, pad::right, 2}};
    for (const Step& s : steps) {
        frame(s.port_0, s.port_1);
        EXPECT_EQ(mem.u8(rounds_to_win), s.rounds);
    }
    mem.set_u8(menu_special_flag, 1);
    frame(pad::right);
    EXPECT_EQ(mem.u8(rounds_to_win), 2) << "the special menu keeps it";
}

TEST_F(SetupScreenTest, TheRoundsPageShowsTheRoundsWithTheBlinkingImage) {
    two_players();
    at_phase(11);
    mem.set_u8(rounds_images + 2, 44);
    frame();
    const RecordedCall& text = fakes[text_draw_big]->calls().back();
    EXPECT_EQ(text.a0, rounds_text);
    EXPECT_EQ((int32_t)text.a1, 80);
    EXPECT_EQ((int32_t)text.a2, 205);
    EXPECT_EQ(text.a3, 4u);
    const RecordedCall& image = fakes[screen_image_draw]->calls().back();
    EXPECT_EQ(image.a0, 44u);
    EXPECT_EQ((int32_t)image.a1, 232);
    EXPECT_EQ((int32_t)image.a2, 190);
    mem.set_u8(menu_special_flag, 1);
    frame();
    EXPECT_EQ(fakes[text_draw_big]->call_count(), 1u);
    mem.set_u8(menu_special_flag, 0);
    at_phase(13);
    wipe->returns(0);
    frame();
    EXPECT_EQ(fakes[text_draw_big]->call_count(), 1u) << "only on pages 11 and 12";
}

TEST_F(SetupScreenTest, EachPhaseRunsItsSprites) {
    struct Case {
        uint8_t phase;
        bool two;
        uint32_t sprites;
    };
    const Case cases[] = {{2, false, lineup_run}, {5, false, lineup_run},  {6, false, level_sprites},
                          {9, false, level_sprites}, {10, true, rounds_sprites}, {13, false, lineup_run}};
    for (const Case& c : cases) {
        SCOPED_TRACE(+c.phase);
        mem.set_u8(menu_players, c.two ? 1 : 0);
        wipe->returns(0);
        at_phase(c.phase);
        mem.set_u16(screen_countdown, 50);
        size_t before = fakes[c.sprites]->call_count();
        frame();
        EXPECT_EQ(fakes[c.sprites]->call_count(), before + 1);
    }
    EXPECT_EQ(calls_of(drawlist_flush), 6u);
    EXPECT_EQ(calls_of(bg_object_queue), 6u * 4);
}

TEST_F(SetupScreenTest, EntryDecidesTheLineUp) {
    struct Case {
        const char* name;
        uint8_t p1, p2, confirmed, level_chosen, same_result, setup_return;
        uint8_t lineup;
    };
    const Case cases[] = {
        {"a new single player", 1, 0, 0, 0, 0, 0, 1},
        {"a confirmed single player who chose no level", 1, 0, 1, 0, 0, 0, 0},
        {"a confirmed single player who chose a level", 1, 0, 1, 1, 0, 0, 1},
        {"the same result player, confirmed", 1, 0, 1, 1, 1, 0, 0},
        {"the same result player, not confirmed", 1, 0, 0, 0, 1, 0, 1},
        {"player 2 alone, confirmed", 0, 1, 1, 0, 0, 0, 0},
        {"two players", 1, 1, 1, 0, 0, 0, 1},
        {"two players back from a series", 1, 1, 0, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mem.set_u8(player_1, c.p1);
        mem.set_u8(player_2, c.p2);
        uint32_t human = c.p1 != 0 ? player_1 : player_2;
        mem.set_u8(player_1 + rec::pick_confirmed, 0);
        mem.set_u8(player_2 + rec::pick_confirmed, 0);
        mem.set_u8(human + rec::pick_confirmed, c.confirmed);
        mem.set_u8(human + rec::level_chosen, c.level_chosen);
        mem.set_u32(result_player, c.same_result ? human : player_2);
        mem.set_u32(reference_player, c.same_result ? human : 0);
        mem.set_u8(setup_return_flag, c.setup_return);
        size_t before = calls_of(lineup_sprites_setup);
        at_phase(0);
        frame();
        EXPECT_EQ(mem.u8(lineup_flag), c.lineup);
        EXPECT_EQ(calls_of(lineup_sprites_setup) - before, c.lineup);
    }
}

TEST_F(SetupScreenTest, EntryFromTheMainMenuKeepsItsBackgroundsAndMusic) {
    at_phase(0);
    mem.set_u8(menu_handoff, 1);
    mem.set_u8(menu_skip_flag, 1);
    mem.set_u8(menu_players, 1);
    frame();
    EXPECT_EQ(calls_of(music_play), 0u);
    EXPECT_EQ(calls_of(bg_object_init), 0u);
    EXPECT_EQ(mem.u8(menu_skip_flag), 1);
    EXPECT_EQ(mem.u8(menu_handoff), 0);
    EXPECT_EQ(mem.u32(screen_countdown), 0x003C0000u);
    EXPECT_EQ(mem.u8(wipe_active), 3);
    EXPECT_EQ(fakes[menu_palettes_set]->calls().at(0).a0, 0u);
    EXPECT_EQ(fakes[palette_copy]->calls().at(0).a2, 11u);
    EXPECT_TRUE(centred_sounds().empty()) << "the wipe reported open";
    // Coming back from a match rebuilds them and restarts the music.
    at_phase(0);
    mem.set_u8(menu_players, 0);
    wipe->returns(0);
    frame();
    ASSERT_EQ(calls_of(music_play), 1u);
    EXPECT_EQ(fakes[music_play]->calls()[0].a0, 2u);
    EXPECT_EQ(calls_of(bg_object_init), 4u);
    EXPECT_EQ(calls_of(rom_dma_read), 3u);
    EXPECT_EQ(mem.u8(menu_skip_flag), 0);
    EXPECT_EQ(mem.u8(wipe_active), 0);
    EXPECT_EQ(centred_sounds(), std::vector<uint32_t>{7});
}

TEST_F(SetupScreenTest, GoingBackMakesTheOtherRecordTheComputers) {
    struct Case {
        uint8_t leaving_side;
        uint32_t computer;
        uint8_t side;
    };
    for (const Case& c : {Case{1, player_1, 0x80}, Case{0, player_2, 0x81}}) {
        mem.set_u8(player_1, 1);
        mem.set_u8(player_2, 1);
        mem.set_u8(player_2 + rec::side, c.leaving_side);
        mem.set_u32(leaving_player, player_2);
        mem.set_u8(player_1 + rec::pick_confirmed, 1);
        mem.set_u8(player_2 + rec::pick_confirmed, 1);
        mem.set_u8(menu_back_flag, 1);
        mem.set_u8(menu_players, 1);
        at_phase(4);
        frame();
        EXPECT_EQ(mem.u8(c.computer + rec::active), 0);
        EXPECT_EQ(mem.u8(c.computer + rec::side), c.side);
        EXPECT_EQ(mem.u8(player_1 + rec::pick_confirmed), 0);
        EXPECT_EQ(mem.u8(player_2 + rec::pick_confirmed), 0);
        EXPECT_EQ(mem.u8(menu_players), 0);
        EXPECT_EQ(mem.u32(screen_countdown), 0u);
        EXPECT_EQ(mem.u8(menu_item_palette), 11);
    }
}

using SetupScreenDeathTest = SetupScreenTest;

TEST_F(SetupScreenDeathTest, GoingBackWithoutTheLeavingPlayersRecordEndsTheProgramByName) {
    mem.set_u32(leaving_player, 0);
    mem.set_u8(menu_back_flag, 1);
    at_phase(4);
    EXPECT_EXIT(frame(), ::testing::ExitedWithCode(1),
                fatal_error_pattern("`func_8000E7EC`: guest pointer 0x00000000 read from 0x801D7BBC lies outside "
                                    "guest memory",
                                    "func_8000E7EC", "game_setup_screen.cpp"));
}

} // namespace
} // namespace zbc::test::menu
