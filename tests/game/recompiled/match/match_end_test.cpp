#include "death.h"
#include "match_fixture.h"

namespace zbc::test {
namespace {

using namespace match;

constexpr uint32_t rand_state = 0x800CCB30;
constexpr uint32_t opponent_lists = 0x80087E64;

// A seed whose next draw of the game's generator gives stage n (1..6).
uint32_t seed_drawing(uint32_t n) {
    for (uint32_t seed = 1;; seed++) {
        uint32_t state = seed * 1103515245u + 12345u;
        if ((((state + 1) >> 16) & 0x7FFF) % 6 + 1 == n) {
            return seed;
        }
    }
}

class StageChoice : public MatchTest {
protected:
    StageChoice() {
        mem.set_u32(player_1 + 0xD0, player_2);
        mem.set_u32(player_2 + 0xD0, player_1);
        mem.set_u32(reference_player, player_1);
        // Character lists: pair n of list c holds kind 0x80 + 16c + n, set 0x20 + 16c + n.
        for (uint32_t c = 0; c < 16; c++) {
            uint32_t list = 0x80380000 + 0x40 * c;
            mem.set_u32(opponent_lists + 4 * c, list);
            for (uint32_t n = 1; n <= 7; n++) {
                mem.set_u8(list + 2 * n - 2, (uint8_t)(0x80 + 16 * c + n));
                mem.set_u8(list + 2 * n - 1, (uint8_t)(0x20 + 16 * c + n));
            }
        }
    }
    void history(std::initializer_list<uint8_t> stages) {
        uint32_t i = 0;
        for (uint8_t s : stages) {
            mem.set_u8(stage_history + i++, s);
        }
    }
    std::vector<uint8_t> history() {
        return {mem.u8(stage_history), mem.u8(stage_history + 1), mem.u8(stage_history + 2),
                mem.u8(stage_history + 3)};
    }
};

TEST_F(StageChoice, TheDrawSkipsTheLastThreeStagesAndWrapsAfterSix) {
    const struct {
        uint8_t special, mode_flag;
        uint32_t draw;
        std::vector<uint8_t> before, after;
    } cases[] = {
        {1, 0, 2, {2, 3, 4, 9}, {5, 2, 3, 4}},
        {0, 1, 6, {6, 1, 5, 9}, {2, 6, 1, 5}},
        {1, 0, 3, {1, 2, 6, 3}, {3, 1, 2, 6}}, // the fourth entry is not compared
        {1, 1, 1, {0, 0, 0, 0}, {1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.draw);
        mem.set_u8(menu_special_flag, c.special);
        mem.set_u8(match_mode_flag, c.mode_flag);
        mem.set_u32(rand_state, seed_drawing(c.draw));
        history({c.before[0], c.before[1], c.before[2], c.before[3]});
        // Both active and no mode flag after the draw: the character is the set.
        mem.set_u8(player_1, 1);
        mem.set_u8(player_2, 1);
        call(stage_choose);
        EXPECT_EQ(mem.u8(match_stage), c.after[0]);
        EXPECT_EQ(history(), c.after);
    }
}

TEST_F(StageChoice, NoDrawOutsideTheSpecialAndModeGames) {
    mem.set_u8(match_stage, 4);
    history({1, 2, 3, 4});
    mem.set_u32(rand_state, 77);
    mem.set_u8(menu_special_flag, 2);
    mem.set_u8(player_1, 1);
    mem.set_u8(player_2, 1);
    call(stage_choose);
    EXPECT_EQ(mem.u8(match_stage), 4);
    EXPECT_EQ(history(), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(mem.u32(rand_state), 77u);
}

TEST_F(StageChoice, TheReferenceSideChoosesTheCharacterAndItsOpponentList) {
    mem.set_u8(player_choices, 0x3A); // high nibble 3, low nibble 10
    mem.set_u8(match_stage, 2);
    const struct {
        uint8_t active_1, active_2, mode_flag, side_1, side_2;
        uint32_t reference;
        uint32_t character;
        bool from_list;
    } cases[] = {
        {1, 1, 0, 0, 1, player_1, 3, false},  // both play: the reference side's character is the set
        {1, 1, 0, 0, 1, player_2, 10, false},
        {1, 1, 1, 0x81, 0, player_2, 10, true}, // mode flag: player 1's side
        {1, 0, 0, 0x80, 1, player_2, 3, true},   // one side: its own
        {0, 1, 0, 0, 0x81, player_1, 10, true},
        {0, 0, 0, 1, 0, player_1, 3, true},     // nobody: player 2's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.active_1 << (int)c.active_2 << (int)c.mode_flag << " "
                                        << c.character);
        mem.set_u8(player_1, c.active_1);
        mem.set_u8(player_2, c.active_2);
        mem.set_u8(match_mode_flag, c.mode_flag);
        mem.set_u8(player_1 + 5, c.side_1);
        mem.set_u8(player_2 + 5, c.side_2);
        mem.set_u32(reference_player, c.reference);
        // The mode game draws its stage: it draws 2 here.
        mem.set_u32(rand_state, seed_drawing(2));
        history({0, 0, 0, 0});
        mem.set_u8(match_stage, 2);
        uint32_t result = v0(call(stage_choose));
        if (c.from_list) {
            EXPECT_EQ(result, (uint32_t)(int32_t)(int8_t)(0x80 + 16 * c.character + 2));
            EXPECT_EQ(mem.u8(stage_set), 0x20 + 16 * c.character + 2);
        } else {
            EXPECT_EQ(result, c.character);
            EXPECT_EQ(mem.u8(stage_set), c.character);
        }
    }
}

using StageChoiceDeathTest = StageChoice;

TEST_F(StageChoiceDeathTest, ANullReferencePlayerEndsTheProgramByName) {
    mem.set_u8(player_1, 1);
    mem.set_u8(player_2, 1);
    mem.set_u32(reference_player, 0);
    EXPECT_EXIT(call(stage_choose), ::testing::ExitedWithCode(1),
                fatal_error_pattern("`stage_choose`: guest pointer 0x00000000 read from 0x801D7BB8 lies outside "
                                    "guest memory",
                                    "stage_choose", "match_end.cpp"));
}

TEST_F(StageChoiceDeathTest, ANullOpponentListEndsTheProgramByName) {
    mem.set_u8(player_1, 1);
    mem.set_u8(match_stage, 3);
    mem.set_u8(player_choices, 0x50);
    mem.set_u32(opponent_lists + 4 * 5, 0);
    EXPECT_EXIT(call(stage_choose), ::testing::ExitedWithCode(1),
                fatal_error_pattern("`stage_choose`: guest pointer 0x00000000 read from 0x80087E78 lies outside "
                                    "guest memory",
                                    "stage_choose", "match_end.cpp"));
}

class PlayTime : public MatchTest {};

TEST_F(PlayTime, PlayTimeAddCarriesIntoTheStagesRecordAndCapsTheHours) {
    struct Time {
        uint8_t hours, minutes, seconds, frames;
    };
    const struct {
        uint8_t stage;
        Time record, clock, expected;
    } cases[] = {
        {1, {0, 59, 59, 59}, {0, 0, 0, 1}, {1, 0, 0, 0}},
        {6, {0, 10, 20, 30}, {2, 30, 40, 50}, {2, 41, 1, 20}},
        {3, {98, 59, 59, 59}, {1, 0, 0, 1}, {99, 0, 0, 0}},
        {2, {99, 0, 0, 0}, {99, 0, 0, 0}, {99, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        mem.fill(play_time_records - 4, 36, 0xAB);
        uint32_t r = play_time_records + 4 * (c.stage - 1u);
        mem.set_u8(r + 0, c.record.hours);
        mem.set_u8(r + 1, c.record.minutes);
        mem.set_u8(r + 2, c.record.seconds);
        mem.set_u8(r + 3, c.record.frames);
        mem.set_u8(match_clock[3], c.clock.hours);
        mem.set_u8(match_clock[2], c.clock.minutes);
        mem.set_u8(match_clock[1], c.clock.seconds);
        mem.set_u8(match_clock[0], c.clock.frames);
        mem.set_u8(match_stage, c.stage);
        call(play_time_add);
        EXPECT_EQ(mem.u8(r + 0), c.expected.hours);
        EXPECT_EQ(mem.u8(r + 1), c.expected.minutes);
        EXPECT_EQ(mem.u8(r + 2), c.expected.seconds);
        EXPECT_EQ(mem.u8(r + 3), c.expected.frames);
        for (uint32_t a = play_time_records - 4; a < play_time_records + 32; a++) {
            if (a < r || a >= r + 4) {
                ASSERT_EQ(mem.u8(a), 0xAB) << std::hex << a;
            }
        }
    }
}

// The game indexes the six records by the stage without a bound; a stage
// outside 1..6 must not add into the total and the screen state after them.
TEST_F(PlayTime, AStageOutsideOneToSixWritesNoRecord) {
    mem.set_u8(match_clock[0], 5);
    for (uint8_t stage : {0, 7, 8, 12, 255}) {
        SCOPED_TRACE(stage);
        mem.fill(play_time_records - 0x40, 0x180, 0xAB);
        mem.set_u8(match_clock[0], 5);
        mem.set_u8(match_stage, stage);
        call(play_time_add);
        for (uint32_t a = play_time_records - 0x40; a < play_time_records + 0x140; a++) {
            if (a != match_clock[0] && a != match_stage) {
                ASSERT_EQ(mem.u8(a), 0xAB) << std::hex << a;
            }
        }
    }
}

// The match's end after the closing wipe: a fixture with the wipe about to
// close, player 1 the result and reference player.
class MatchEnd : public MatchTest {
protected:
    FakeFunction* music = nullptr;

    MatchEnd() {
        plant_speed_table();
        music = &install_entry_fake(music_fade_out_fast);
        prepare();
    }

    // The state at the end of a match, set anew for each case of a table.
    void prepare() {
        mem.set_f32(0x80086D58, 160.0f);
        mem.set_f32(0x80086D5C, 160.0f);
        mem.set_f32(wipe_top, 120.0f);
        mem.set_f32(0x80086D64, 120.0f);
        mem.set_u32(player_1 + 0xD0, player_2);
        mem.set_u32(player_2 + 0xD0, player_1);
        mem.set_u32(result_player, player_1);
        mem.set_u32(reference_player, player_1);
        mem.set_u8(player_1 + 5, 0x00);
        mem.set_u8(player_2 + 5, 0x81);
        for (uint32_t p : {player_1, player_2}) {
            mem.set_u8(p + 0x01, 1);
            mem.set_u8(p + 0x00, 1);
            mem.set_u32(p + 0x104, p == player_1 ? 500 : 600);
            mem.set_u32(p + 0x108, p == player_1 ? 300 : 400);
            mem.set_u8(p + 0x74, p == player_1 ? 4 : 8);
            mem.set_u8(p + 0x64, 6);
            mem.set_u8(p + 0x65, p == player_1 ? 3 : 9);
            mem.set_u8(p + 0x66, 0x99);
        }
        mem.set_u8(screen_id, 2);
        mem.set_u8(screen_phase, 6);
        mem.set_u8(match_stage, 3);
        mem.set_u8(game_active, 1);
        for (uint32_t list : actor_lists) {
            for (uint32_t i = 0; i < 35; i++) {
                mem.set_u8(list + 112 * i + 0x28, 1);
                mem.set_u8(list + 112 * i + 0x29, 5);
            }
        }
    }

    bool actors_cleared() {
        for (uint32_t list : actor_lists) {
            for (uint32_t i = 0; i < 35; i++) {
                if (mem.u8(list + 112 * i + 0x28) != 0 || mem.u8(list + 112 * i + 0x29) != 5) {
                    return false;
                }
            }
        }
        return true;
    }

    void expect_screen(uint8_t id) {
        EXPECT_EQ(mem.u8(screen_id), id);
        EXPECT_EQ(mem.u8(screen_phase), 0);
        // The common end of every decision.
        EXPECT_EQ(mem.u8(player_1 + 1), 0);
        EXPECT_EQ(mem.u8(player_2 + 1), 0);
        EXPECT_EQ(music->call_count(), 1u);
    }
};

TEST_F(MatchEnd, NothingHappensWhileLeavingOrBeforeTheWipeHasClosed) {
    mem.set_u8(scene_exit_flag, 1);
    call(match_end_step);
    EXPECT_EQ(mem.u8(screen_phase), 7);
    EXPECT_EQ(mem.u8(screen_id), 2);
    EXPECT_EQ(mem.u8(player_1 + 1), 1);

    mem.set_u8(scene_exit_flag, 0);
    mem.set_u8(screen_phase, 6);
    mem.set_f32(wipe_top, -192.0f);
    mem.set_u8(white_level, 100);
    call(match_end_step);
    EXPECT_EQ(mem.u8(white_level), 0) << "the fades are cleared every frame";
    EXPECT_EQ(mem.u8(screen_id), 2);
    EXPECT_EQ(mem.u8(screen_phase), 6);
    EXPECT_EQ(mem.u8(player_1 + 1), 1);
    EXPECT_EQ(music->call_count(), 0u);
}

TEST_F(MatchEnd, TheDemoOfTheSetUpScreenEndsOnScreen15AtStageOne) {
    mem.set_u8(demo_match_flag, 1);
    mem.set_u8(demo_index, 2);
    mem.set_u8(match_stage, 1);
    call(match_end_step);
    expect_screen(15);
    EXPECT_EQ(mem.u8(demo_match_flag), 0);
    EXPECT_EQ(mem.u8(demo_index), 0);
    EXPECT_FALSE(actors_cleared());
}

TEST_F(MatchEnd, TheDemoAtAnotherStageRestartsTheGameAtStageOne) {
    mem.set_u8(demo_match_flag, 1);
    mem.set_u8(match_stage, 4);
    mem.set_u8(player_1 + 5, 0x80);
    mem.set_u8(saved_choices, 0x57);
    call(match_end_step);
    expect_screen(3);
    EXPECT_TRUE(actors_cleared());
    EXPECT_EQ(mem.u32(player_1 + 0x104), 0u);
    EXPECT_EQ(mem.u8(player_1 + 5), 0x00);
    EXPECT_EQ(mem.u8(player_1 + 0x64), 2);
    EXPECT_EQ(mem.u8(player_1 + 0x65), 2);
    EXPECT_EQ(mem.u8(player_1 + 0x66), speed_value(4, 2));
    EXPECT_EQ(mem.u8(match_stage), 1);
    EXPECT_EQ(mem.u8(player_choices), 0x57);
    EXPECT_EQ(mem.u8(demo_match_flag), 1);
}

TEST_F(MatchEnd, AHumanWhoLostInTheModeWithContinuesGoesToScreen7) {
    mem.set_u8(match_outcome, 0x81);
    mem.set_u8(continue_allowed, 1);
    mem.set_u8(match_mode_flag, 1);
    call(match_end_step);
    expect_screen(7);
    EXPECT_EQ(mem.u32(player_2 + 0x104), 600u);
}

TEST_F(MatchEnd, AHumanWhoLostRetriesTheMatchWithTheScoresOfItsStart) {
    const struct {
        uint8_t continues, mode_flag;
        uint32_t reference;
    } cases[] = {{0, 1, player_1}, {1, 0, player_1}, {0, 0, player_2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.continues << (int)c.mode_flag << " " << std::hex << c.reference);
        prepare();
        mem.set_u8(match_outcome, 0x81);
        mem.set_u8(continue_allowed, c.continues);
        mem.set_u8(match_mode_flag, c.mode_flag);
        mem.set_u32(reference_player, c.reference);
        mem.set_u8(player_1 + 0x6D, 4);
        mem.set_u8(level_setting, 2);
        mem.set_u8(player_1 + 0x56, 1);
        mem.set_u8(player_2 + 0x56, 5);
        mem.set_u8(player_1 + 1, 1);
        mem.set_u8(match_stage, 3);
        mem.set_u32(player_2 + 0x104, 600);
        mem.set_u32(player_2 + 0x108, 400);
        mem.set_u8(player_2, 1);
        size_t music_before = music->call_count();
        call(match_end_step);
        EXPECT_EQ(mem.u8(screen_id), 3);
        EXPECT_EQ(music->call_count() - music_before, 1u);
        EXPECT_EQ(mem.u8(player_1 + 0x74), 6) << "levels set for a new match: 1 - 2 + 7";
        EXPECT_EQ(mem.u8(player_2 + 0x74), 10);
        bool reference = c.reference == player_1;
        EXPECT_EQ(mem.u8(match_stage), reference ? 1 : 3);
        EXPECT_EQ(mem.u8(player_1 + 0x6D), reference ? 0 : 4);
        // The opponent leaves with nothing; the human starts from its match-start score.
        EXPECT_EQ(mem.u8(player_2), 0);
        EXPECT_EQ(mem.u32(player_2 + 0x104), 0u);
        EXPECT_EQ(mem.u32(player_2 + 0x108), 0u);
        EXPECT_EQ(mem.u32(player_1 + 0x104), 300u);
        EXPECT_EQ(mem.u8(player_1 + 0x64), 3);
        EXPECT_EQ(mem.u8(player_1 + 0x66), speed_value(6, 3));
        EXPECT_EQ(mem.u8(player_2 + 0x64), 6) << "the computer side keeps its speed";
        EXPECT_EQ(mem.u8(player_2 + 0x66), 0x99);
    }
}

TEST_F(MatchEnd, AComputerResultAfterAHumanLossChooses15Or17Or7) {
    const struct {
        uint8_t continues, special, screen;
        uint32_t score;
        uint32_t best_before, best_after;
    } cases[] = {
        {0, 1, 15, 600, 3, 3},
        {1, 1, 17, 600, 3, 9},
        {1, 1, 17, 600, 0xFFFFFFF0, 0xFFFFFFF0}, // compared unsigned
        {1, 0, 7, 0, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.continues << (int)c.special << " " << c.best_before);
        prepare();
        size_t music_before = music->call_count();
        mem.set_u32(result_player, player_2);
        mem.set_u8(match_outcome, 0x81);
        mem.set_u8(continue_allowed, c.continues);
        mem.set_u8(menu_special_flag, c.special);
        mem.set_u32(player_2 + 0x104, 600);
        mem.set_u8(player_1 + 0x73, 9);
        mem.set_u32(player_1 + 0xA8, c.best_before);
        mem.set_u8(player_1 + 1, 1);
        mem.set_u8(player_2 + 1, 1);
        call(match_end_step);
        EXPECT_EQ(mem.u8(screen_id), c.screen);
        EXPECT_EQ(mem.u8(screen_phase), 0);
        EXPECT_EQ(mem.u32(player_2 + 0x104), c.score);
        EXPECT_EQ(mem.u32(player_1 + 0xA8), c.best_after);
        EXPECT_EQ(mem.u8(player_1 + 1), 0);
        EXPECT_EQ(mem.u8(player_2 + 1), 0);
        EXPECT_EQ(music->call_count() - music_before, 1u);
    }
}

TEST_F(MatchEnd, AWinAdvancesTheStageAndAddsThePlayTime) {
    const struct {
        uint8_t stage, next, screen, cleared;
        int8_t column_before, column_after;
    } cases[] = {
        {3, 4, 3, 0, 2, 1},
        {3, 4, 3, 0, 0, 0},
        {5, 6, 3, 0, 2, 0}, // stage 6 resets the column
        {6, 7, 9, 1, 2, 1}, // all stages won
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        prepare();
        mem.set_u8(all_stages_cleared, 0);
        mem.set_u8(match_stage, c.stage);
        mem.set_u8(stage_column, (uint8_t)c.column_before);
        mem.set_u8(match_clock[0], 7);
        mem.fill(play_time_records, 24, 0);
        call(match_end_step);
        EXPECT_EQ(mem.u8(screen_id), c.screen);
        EXPECT_EQ(mem.u8(match_stage), c.next);
        EXPECT_EQ(mem.u8(all_stages_cleared), c.cleared);
        EXPECT_EQ(mem.s8(stage_column), c.column_after);
        EXPECT_EQ(mem.u8(player_1 + 0x4E), c.next);
        EXPECT_EQ(mem.u32(player_2 + 0x104), 0u);
        EXPECT_EQ(mem.u32(player_1 + 0x104), 500u);
        EXPECT_TRUE(actors_cleared());
        EXPECT_EQ(mem.u8(play_time_records + 4 * (c.stage - 1u) + 3), 7) << "the stage's time was added";
    }
}

TEST_F(MatchEnd, TheDemoStageAddsNoPlayTime) {
    mem.set_u8(match_stage, 7);
    mem.set_u8(match_clock[0], 7);
    mem.fill(play_time_records, 0x20, 0);
    call(match_end_step);
    for (uint32_t i = 0; i < 0x20; i++) {
        EXPECT_EQ(mem.u8(play_time_records + i), 0) << i;
    }
    EXPECT_EQ(mem.u8(screen_id), 9);
}

TEST_F(MatchEnd, ASpecialWinCountsTheRoundAndScores) {
    const struct {
        uint8_t wins, rounds;
        int8_t variant;
        uint32_t score, counter;
        uint8_t wins_after, rounds_after;
        uint32_t score_after, counter_after;
    } cases[] = {
        {0, 0, 0, 500, 5, 1, 0, 501, 6},
        {5, 2, 0, 500, 5, 0, 3, 501, 6},       // a sixth win starts the next round
        {5, 8, 0, 500, 5, 5, 8, 501, 6},       // at the last round the counters stay
        {1, 0, 2, 500, 998, 2, 0, 500, 999},   // variant 2 scores nothing
        {1, 0, 0, 999999999, 999, 2, 0, 999999999, 999},
        {1, 0, 0, 0x80000000, 0xFFFFFFFF, 2, 0, 999999999, 0xFFFFFFFF}, // compared unsigned
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.wins << " " << (int)c.rounds << " " << c.score);
        prepare();
        mem.set_u8(menu_special_flag, 1);
        mem.set_u8(match_stage, 4);
        mem.set_u8(special_wins, c.wins);
        mem.set_u8(special_rounds, c.rounds);
        mem.set_u8(player_1 + 0x5A, (uint8_t)c.variant);
        mem.set_u32(player_1 + 0x104, c.score);
        mem.set_u32(player_1 + 0xA0, c.counter);
        mem.set_u8(player_1 + 0x73, 12);
        mem.set_u32(player_1 + 0xA8, 11);
        mem.set_u8(stage_column, 1);
        call(match_end_step);
        EXPECT_EQ(mem.u8(screen_id), 3);
        EXPECT_EQ(mem.u8(match_stage), 4);
        EXPECT_EQ(mem.u8(special_wins), c.wins_after);
        EXPECT_EQ(mem.u8(special_rounds), c.rounds_after);
        EXPECT_EQ(mem.u32(player_1 + 0x104), c.score_after);
        EXPECT_EQ(mem.u32(player_1 + 0xA0), c.counter_after);
        EXPECT_EQ(mem.u32(player_1 + 0xA8), 12u);
        EXPECT_EQ(mem.u8(stage_column), 0);
        EXPECT_EQ(mem.u8(player_1 + 0x4E), 4);
    }
}

TEST_F(MatchEnd, WithoutAGameTheMusicIsLeftAlone) {
    mem.set_u8(game_active, 0);
    call(match_end_step);
    EXPECT_EQ(music->call_count(), 0u);
    EXPECT_EQ(mem.u8(player_1 + 1), 0);
    EXPECT_EQ(mem.u8(player_2 + 1), 0);
}

using MatchEndDeathTest = MatchEnd;

TEST_F(MatchEndDeathTest, ANullResultPlayerEndsTheProgramByName) {
    mem.set_u32(result_player, 0);
    EXPECT_EXIT(call(match_end_step), ::testing::ExitedWithCode(1),
                fatal_error_pattern("`match_end_step`: guest pointer 0x00000000 read from 0x801D7BB4 lies outside "
                                    "guest memory",
                                    "match_end_step", "match_end.cpp"));
}

TEST_F(MatchEndDeathTest, ANullOpponentOfTheResultPlayerEndsTheProgramByName) {
    mem.set_u32(player_1 + 0xD0, 0);
    EXPECT_EXIT(call(match_end_step), ::testing::ExitedWithCode(1),
                fatal_error_pattern("`match_end_step`: guest pointer 0x00000000 read from 0x801D2670 lies outside "
                                    "guest memory",
                                    "match_end_step", "match_end.cpp"));
}

} // namespace
} // namespace zbc::test
