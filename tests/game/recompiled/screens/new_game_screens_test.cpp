#include <algorithm>

#include "screens_fixture.h"

namespace zbc::test {
namespace {

using namespace match;
using namespace screens;
using Log = std::vector<std::string>;

class NewGameScreens : public ScreensTest {
protected:
    NewGameScreens() {
        spy_common();
        log.spy(match_new_game_reset, "new_game_reset");
        log.spy(match_fx_reset, "fx_reset");
        log.spy(player_speed_reset, "speed_reset", 1);
        log.spy(players_set_control, "set_control");
        log.spy(handler_index_select, "handler_select");
        log.spy(game_sprintf, "sprintf", 3, [this](uint8_t*, recomp_context* ctx) {
            mem.set_u8((uint32_t)ctx->r4, (uint8_t)('0' + (uint32_t)ctx->r6));
            mem.set_u8((uint32_t)ctx->r4 + 1, 0);
        });
        log.spy(text_draw_big, "big", 4);
        log.spy(game_rand, "rand", 0, [this](uint8_t*, recomp_context* ctx) { ctx->r2 = (gpr)(int32_t)roll; });
        plant_players();
    }
    int32_t roll = 0;
};

TEST_F(NewGameScreens, NewGameResetsBothPlayersAndLoadsTheScreenData) {
    for (uint32_t record : {player_1, player_2}) {
        mem.fill(record, 0x104, 0xA5);
        mem.set_u8(record + 0x74, record == player_1 ? 3 : 7);
    }
    for (uint32_t level = 0; level <= 10; level++) {
        mem.set_u8(0x8007C66A + 11 * level, (uint8_t)(0x40 + level));
    }
    mem.fill(0x801D7B50, 24, 0x66);
    mem.fill(0x801D7BAC, 4, 1);
    mem.set_u32(result_player, player_1);
    mem.set_u32(reference_player, player_2);
    mem.set_u32(stage6_count, 9);
    mem.set_u8(match_counter, 0x83);
    mem.set_u8(stage_column, 2);
    mem.set_u8(game_active, 1);
    mem.set_u8(match_stage, 4);
    mem.set_u8(screen_phase, 5);
    mem.fill(0x801D8A10, 112, 0);

    call(new_game_screen);

    EXPECT_EQ(log.take(), (Log{"new_game_reset", "dma(00131230, 80280000, 4096)", "dma(00132230, 80287800, 2048)",
                               "dma(00132A30, 80281000, 2048)", "dma(0011AB40, 801CE4E0, 9856)",
                               "dma(0011D1C0, 8019D040, 32)", "bg_template(801D8A10, 2)", "wipe(2)", "white(3)",
                               "black(3)", "fx_reset"}));
    EXPECT_EQ(mem.u8(0x801D8A10 + 0x2A), 2);
    EXPECT_EQ(mem.u32(0x801D8A10 + 0x30), 0x8019D040u);
    EXPECT_EQ(mem.u8(screen_id), 11);
    EXPECT_EQ(mem.u8(screen_phase), 0);
    EXPECT_EQ(mem.u8(records_mark), 255);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(mem.u8(0x801D7BAC + i), 255);
    }
    EXPECT_EQ(mem.u8(stage_column), 0);
    EXPECT_EQ(mem.u8(match_counter), 0);
    EXPECT_EQ(mem.u32(stage6_count), 0u);
    EXPECT_EQ(mem.u32(result_player), 0u);
    EXPECT_EQ(mem.u32(reference_player), 0u);
    EXPECT_EQ(mem.u8(special_wins), 0);
    EXPECT_EQ(mem.u8(special_rounds), 3);
    EXPECT_EQ(mem.u8(match_stage), 1);
    for (uint32_t i = 0; i < 24; i++) {
        EXPECT_EQ(mem.u8(0x801D7B50 + i), 0) << i;
    }
    for (uint32_t record : {player_1, player_2}) {
        SCOPED_TRACE(record);
        for (uint32_t cleared : {0x48u, 0x53u, 0x56u, 0x6Du, 0x96u, 0x97u}) {
            EXPECT_EQ(mem.u8(record + cleared), 0) << cleared;
        }
        for (uint32_t i = 0x98; i < 0xB0; i++) {
            EXPECT_EQ(mem.u8(record + i), 0) << i;
        }
        EXPECT_EQ(mem.u8(record + 0x95), 0xA5);
        EXPECT_EQ(mem.u8(record + 0x69), 1);
        EXPECT_EQ(mem.u8(record + 0x64), 2);
        EXPECT_EQ(mem.u8(record + 0x65), 2);
        EXPECT_EQ(mem.u8(record + 0x66), record == player_1 ? 0x43 : 0x47);
        EXPECT_EQ(mem.u8(record + 0x4E), 1);
        EXPECT_EQ(mem.u8(record + 0x4D), 0xA5);
    }
}

TEST_F(NewGameScreens, NewGameOutsideTheMenuGoesToTheMatchAndKeepsTheDemoStage) {
    mem.set_u8(game_active, 2);
    mem.set_u8(match_stage, 7);
    mem.set_u8(player_1 + 0x4E, 7);
    call(new_game_screen);
    EXPECT_EQ(mem.u8(screen_id), 2);
    EXPECT_EQ(mem.u8(match_stage), 7);
    EXPECT_EQ(mem.u8(player_1 + 0x4E), 7);
}

TEST_F(NewGameScreens, MatchResetPicksTheMatchOrTheSetUpOfASeries) {
    for (uint8_t series : {0, 1}) {
        SCOPED_TRACE(series);
        mem.set_u8(match_mode_flag, series);
        mem.set_u8(series_restart, 0);
        mem.set_u8(screen_phase, 4);
        call(match_reset_screen);
        EXPECT_EQ(log.take(), (Log{"speed_reset(801D25A0)", "speed_reset(801D79F0)", "new_game_reset"}));
        EXPECT_EQ(mem.u8(screen_id), series ? 10 : 2);
        EXPECT_EQ(mem.u8(screen_phase), 0);
        EXPECT_EQ(mem.u8(series_restart), series);
    }
}

TEST_F(NewGameScreens, CountdownSetsUpAndOpens) {
    mem.set_u8(screen_phase, 0);
    call(countdown_screen);
    EXPECT_EQ(log.take(), (Log{"dma(0011F660, 8012AEC0, 2592)", "music(5)", "bg_template(801D6AA0, 1)",
                               "bg_template(801D6B10, 3)", "match_bg_load", "palette_scale(801CDCC8, 3F000000)",
                               "wipe(2)", "white(3)", "black(3)", "bg_queue(801D89A0)", "bg_queue(801D6AA0)",
                               "bg_queue(801D6B10)"}));
    EXPECT_EQ(mem.u32(layer(0) + 0x30), 0x8012B8C0u);
    EXPECT_EQ(mem.u32(layer(1) + 0x30), 0x8012B8C0u);
    EXPECT_EQ(mem.u8(screen_phase), 1);

    mem.set_u8(opened_wipe_state, 0x5C);
    call(countdown_screen);
    EXPECT_EQ(mem.u8(screen_phase), 1);
    wipe_result = 1;
    call(countdown_screen);
    EXPECT_EQ(mem.u8(screen_phase), 2);
    EXPECT_EQ(mem.u8(wipe_active), 0x5C);
}

TEST_F(NewGameScreens, CountdownWaitsForAJoinOrTheEnd) {
    struct Case {
        uint8_t joined, expired, series;
        uint8_t id, phase;
        Log calls;
    } cases[] = {
        {0, 0, 0, 12, 2, {}},
        {2, 1, 0, 12, 3, {"set_control", "music_fade"}},
        {1, 0, 1, 12, 3, {"music_fade"}},
        {0, 1, 0, 14, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.joined << " " << (int)c.expired << " " << (int)c.series);
        mem.set_u8(screen_id, 12);
        mem.set_u8(screen_phase, 2);
        mem.set_u8(join_flags, c.joined);
        mem.set_u8(countdown_expired, c.expired);
        mem.set_u8(match_mode_flag, c.series);
        mem.set_u32(result_player, player_2);
        mem.set_u8(player_1, 1);
        mem.set_u8(player_2, 1);
        mem.set_u8(player_1 + 0x77, 3);
        mem.set_u8(player_2 + 0x77, 4);
        mem.set_u8(match_counter, 0x85);
        mem.set_u32(stage6_count, 2);
        call(countdown_screen);
        Log calls = log.take();
        Log phase_calls(calls.begin(), std::find(calls.begin(), calls.end(), "bg_queue(801D89A0)"));
        EXPECT_EQ(phase_calls, c.calls);
        EXPECT_EQ(mem.u8(screen_id), c.id);
        EXPECT_EQ(mem.u8(screen_phase), c.phase);
        bool ended = c.id == 14;
        EXPECT_EQ(mem.u8(match_counter), ended ? 0 : 0x85);
        EXPECT_EQ(mem.u32(stage6_count), ended ? 0u : 2u);
        EXPECT_EQ(mem.u8(player_1), ended ? 0 : 1); // the opponent of the result player
        EXPECT_EQ(mem.u8(player_2), 1);
        EXPECT_EQ(mem.u8(player_1 + 0x77), ended ? 0 : 3);
        EXPECT_EQ(mem.u8(player_2 + 0x77), ended ? 0 : 4);
    }
}

TEST_F(NewGameScreens, CountdownRefusesAMissingResultPlayer) {
    mem.set_u8(screen_phase, 2);
    mem.set_u8(join_flags, 0);
    mem.set_u8(countdown_expired, 1);
    mem.set_u32(result_player, 0);
    EXPECT_DEATH(call(countdown_screen), "countdown_screen");
}

TEST_F(NewGameScreens, CountdownClosesToScreen13AndRaisesTheColumnByStageRolls) {
    struct Case {
        uint8_t stage;
        int32_t passed, roll;
        int8_t column_before, column_after;
        bool rolled;
    } cases[] = {
        {3, 0, 0, 0, 1, false},   {3, 0, 0, 2, 2, false},   {6, 0, 3, 0, 1, true},   {6, 0, 4, 0, 0, true},
        {6, 0, 35, 1, 2, true},   {6, 1, 15, 0, 1, true},   {6, 1, 16, 0, 0, true},  {6, 1, 48, 1, 1, true},
        {6, 2, 31, 1, 2, false},  {6, 5, 31, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.stage << " " << c.passed << " " << c.roll);
        mem.set_u8(screen_id, 12);
        mem.set_u8(screen_phase, 3);
        mem.set_u8(match_stage, c.stage);
        mem.set_u32(stage6_count, (uint32_t)c.passed);
        mem.set_u8(stage_column, (uint8_t)c.column_before);
        mem.set_u8(match_counter, 0x04);
        roll = c.roll;
        wipe_result = 0;
        call(countdown_screen);
        EXPECT_EQ(mem.u8(screen_id), 12);
        log.take();
        wipe_result = 1;
        call(countdown_screen);
        Log calls = log.take();
        Log expected = {"wipe(0)"};
        if (c.rolled) {
            expected.push_back("rand");
        }
        expected.insert(expected.end(), {"handler_select", "music_fade"});
        EXPECT_EQ(Log(calls.begin(), calls.end() - 3), expected);
        EXPECT_EQ(mem.u8(screen_id), 13);
        EXPECT_EQ(mem.u8(screen_phase), 3);
        EXPECT_EQ((int8_t)mem.u8(stage_column), c.column_after);
        EXPECT_EQ(mem.u8(match_counter), 0x85);
        EXPECT_EQ(mem.u32(stage6_count), (uint32_t)(c.stage == 6 ? c.passed + 1 : c.passed));
    }
}

TEST_F(NewGameScreens, CountdownShowsTheLastDigitAndTheSeriesWins) {
    const struct {
        uint8_t digit, wins_1, wins_2;
    } cases[] = {{0, 0, 2}, {7, 1, 9}, {10, 2, 1}, {123, 5, 0}, {255, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.digit);
        mem.set_u8(screen_phase, 4);
        mem.set_u8(countdown_digit, c.digit);
        mem.set_u16(layer(1), 0xFFFF);
        mem.set_u8(match_mode_flag, 1);
        mem.set_u8(player_1 + 0x77, c.wins_1);
        mem.set_u8(player_2 + 0x77, c.wins_2);
        call(countdown_screen);
        EXPECT_EQ(mem.u16(layer(1)), (uint16_t)((c.digit % 10) << 9));
        Log calls = log.take();
        ASSERT_EQ(calls.size(), 9u);
        auto label = [](uint8_t wins) { return wins < 2 ? std::string("800ACA4C") : std::string("800ACA50"); };
        auto ends_with = [](const std::string& text, const std::string& tail) {
            return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
        };
        EXPECT_TRUE(ends_with(calls[3], "800ACA48, " + std::to_string(c.wins_1) + ")")) << calls[3];
        EXPECT_TRUE(ends_with(calls[4], ", 22, 32, 4)")) << calls[4];
        EXPECT_TRUE(ends_with(calls[6], "800ACA48, " + std::to_string(c.wins_2) + ")")) << calls[6];
        EXPECT_TRUE(ends_with(calls[7], ", 202, 32, 4)")) << calls[7];
        EXPECT_EQ(calls[5], "big(" + label(c.wins_1) + ", 54, 32, 0)");
        EXPECT_EQ(calls[8], "big(" + label(c.wins_2) + ", 234, 32, 0)");
    }
    mem.set_u8(match_mode_flag, 0);
    call(countdown_screen);
    EXPECT_EQ(log.take().size(), 3u);
}

} // namespace
} // namespace zbc::test
