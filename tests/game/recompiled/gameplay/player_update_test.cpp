// The per-frame player step, its state handlers, danger effects, rumble
// requests and the computer's adaptive level.
#include <gtest/gtest.h>

#include "gameplay_fixture.h"
#include "zbc/game/functions.h"

namespace zbc::test {
namespace {

using namespace layout;

constexpr uint32_t state_table = 0x80081554;
constexpr uint32_t player_update = 0x80012DF0, player_state_lost = 0x80013B14;
constexpr uint32_t player_state_entry_delay = 0x80013FB0, player_state_pressure = 0x8001403C;
constexpr uint32_t computer_level_adjust = 0x80017064;
constexpr uint32_t rumble_frames = 0x801D2088;
constexpr uint32_t computer_level = 0x5C, work_offset = 0xE4, delay = 0x28;
constexpr uint32_t level_thresholds = 0x8007C064, level_speed_limits = 0x8007C1F4;
constexpr uint32_t player_state_start = 0x8001317C, player_state_rising_rows = 0x800144C0;
constexpr uint32_t player_danger_pulse = 0x80016A10, player_danger_sound = 0x80016E1C;
constexpr uint32_t screen_sub_phase = 0x801D7B72, match_freeze = 0x801D7B7F;
constexpr uint32_t round_counter = 0x801D7B97, round_wins_needed = 0x801D2077, rumble_enable_mask = 0x801D2071;
constexpr uint32_t story_match = 0x801D7B98, winner_record_a = 0x801D7BB4, winner_record_b = 0x801D7BBC;
constexpr uint32_t no_rumble[3] = {0x801D2081, 0x801D7B89, 0x801D7B9C};
// The six stages' play-time records (hours, minutes, seconds, frames), the
// one of the stage in play_mode taking the match clock.
constexpr uint32_t play_time_records = 0x801D7B50, clock_hours = 0x801D7BA5;
// The effect-object pool: 96 records of 56 bytes, taken when the first byte is 0.
constexpr uint32_t fx_objects = 0x801D55A0, fx_object_size = 56, fx_object_count = 96;
constexpr uint32_t computer_tables[3] = {0x80081574, 0x80081590, 0x800815AC};
constexpr uint32_t computer_table_index = 0x801D7B9A, computer_table_option = 0x801D2076;
constexpr uint32_t computer_table_choice = 0x801D7BAA, soft_drop_patterns = 0x8007C0D4;
constexpr uint32_t speed_level_caps = 0x8007C60C, clock_frames = 0x801D7B80;
constexpr uint32_t win_streak = 0x68, match_wins = 0x77, round_wins = 0x78, opponent_mode = 0x75;
constexpr uint32_t danger_level = 0x6A, effect_step = 0x59;

class PlayerUpdate : public GameplayTest {
protected:
    PlayerUpdate() {
        GuestTable table(rdram(), state_table);
        for (uint32_t handler : {0x8001317Cu, player_control, player_after_lock, player_state_lost,
                                 player_state_entry_delay, 0x80014034u, player_state_pressure, 0x800144C0u}) {
            table.u32(handler);
        }
        mem.set_u32(player1 + fall_countdown, 1000);
        mem.set_u32(player1 + fall_interval, 1000);
        mem.set_u32(player1 + lock_timer, 60);
        GuestTable(rdram(), pieces_per_level).u8(12).u8(10);
    }

    void frame(uint32_t p, uint16_t pressed, uint16_t held) {
        set_pads(p == player1 ? pads1 : pads2, pressed, held);
        call(player_update, {p});
    }
};

TEST_F(PlayerUpdate, HoldingLeftMovesOnTheFirstFrameThenFromTheTenthOn) {
    mem.set_u8(player1 + state, 1);
    place_piece(player1, 1, 6, 8);
    std::vector<int> moved_on;
    for (int f = 1; f <= 12; f++) {
        int32_t before = mem.s32(player1 + column);
        frame(player1, f == 1 ? pad_left : 0, pad_left);
        if (mem.s32(player1 + column) != before) {
            moved_on.push_back(f);
        }
    }
    EXPECT_EQ(moved_on, (std::vector<int>{1, 10, 11, 12}));
}

TEST_F(PlayerUpdate, EntryDelayIsThirtyFramesOrFifteenWithDownHeld) {
    for (uint16_t held : {uint16_t{0}, pad_down}) {
        mem.set_u8(player1 + state, 4);
        mem.set_u8(player1 + sub_state, 0);
        set_pads(pads1, 0, held);
        call(player_state_entry_delay, {player1});
        EXPECT_EQ(mem.s32(player1 + delay), 30);
        int frames = 0;
        while (mem.u8(player1 + state) == 4 && frames < 100) {
            call(player_state_entry_delay, {player1});
            frames++;
        }
        EXPECT_EQ(frames, held != 0 ? 15 : 30);
        EXPECT_EQ(mem.u8(player1 + state), 1);
    }
}

TEST_F(PlayerUpdate, AToppedOutOpponentStopsEveryHandlerButTypeTwos) {
    for (uint8_t type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        mem.set_u8(player1 + player_type, type);
        mem.set_u8(player1 + state, 4);
        mem.set_u8(player1 + sub_state, 0);
        mem.set_u8(player2 + state, 3);
        frame(player1, 0, 0);
        EXPECT_EQ(mem.u8(player1 + sub_state), type == 2 ? 1 : 0);
    }
}

TEST_F(PlayerUpdate, TopOutColoursRowsFromTheFloorUpInNineteenFrames) {
    mem.set_u8(player1 + state, 3);
    plant_bottom(field1, {"1.2.3.4.5."});
    mem.set_u8(cell(field1, 0, 9), 6);
    uint32_t hidden = field1 + 2 * 18 + 7;
    mem.set_u8(hidden, 5);
    for (int f = 1; f <= 18; f++) {
        call(player_state_lost, {player1});
    }
    EXPECT_EQ(mem.u8(cell(field1, 0, 9)), 6);
    EXPECT_EQ(mem.u8(player1 + sub_state), 1);
    EXPECT_EQ(picture(field1, 17), "#.#.#.#.#.\n");
    EXPECT_EQ(mem.u8(cell(field1, 18, 0)), 8); // the floor row
    call(player_state_lost, {player1});
    EXPECT_EQ(mem.u8(cell(field1, 0, 9)), 8);
    EXPECT_EQ(mem.u8(hidden), 5);
    EXPECT_EQ(mem.u8(player1 + sub_state), 3);
    EXPECT_EQ(mem.u8(player1 + in_play), 255);
    EXPECT_EQ(mem.u8(rumble_frames), 3);
    EXPECT_EQ(mem.u8(rumble_frames + 1), 3);
}

TEST_F(PlayerUpdate, TwoRumblesOfAHundredFramesStopAtOneHundredTwenty) {
    mem.set_u8(match_option, 1);
    mem.set_u8(player2 + flags, 1);
    call_function(rdram(), ::player_rumble, {player2, 100});
    EXPECT_EQ(mem.u8(rumble_frames + 1), 0xE4);
    call_function(rdram(), ::player_rumble, {player2, 100});
    EXPECT_EQ(mem.u8(rumble_frames + 1), 0xF8);
    EXPECT_EQ(mem.u8(rumble_frames), 0);
}

TEST_F(PlayerUpdate, PressureOnAnEmptyShortestColumnRemovesNothingAndGoesOn) {
    plant_bottom(field1, {"###.######", "###.######"});
    mem.set_u8(player1 + state, 6);
    mem.set_u8(player1 + sub_state, 3);
    call(player_state_pressure, {player1});
    EXPECT_EQ(mem.u32(player1 + work_offset), 3u);
    call(player_state_pressure, {player1});
    EXPECT_EQ(mem.u8(player1 + sub_state), 5);
    EXPECT_EQ(picture(field1, 16), "###.######\n###.######\n");
}

TEST_F(PlayerUpdate, PressureTakesTheShortestColumnsBottomRun) {
    plant_bottom(field1, {"#####.####", "##########", "##########"});
    mem.set_u8(player1 + state, 6);
    mem.set_u8(player1 + sub_state, 3);
    call(player_state_pressure, {player1});
    EXPECT_EQ(mem.u32(player1 + work_offset), 5u);
    call(player_state_pressure, {player1});
    EXPECT_EQ(mem.u8(player1 + sub_state), 4);
    call(player_state_pressure, {player1});
    EXPECT_EQ(mem.u8(player1 + sub_state), 5);
    EXPECT_EQ(picture(field1, 15), "#####.####\n#####.####\n#####.####\n");
}

TEST_F(PlayerUpdate, PressureClearsTheHiddenRowsThenClosesOneHoleEveryFourFrames) {
    // Hidden rows full of 9s, column 0 with holes under its cells, column
    // 3 with one hole under a cell.
    for (uint32_t r = 0; r < 6; r++) {
        for (uint32_t c = 4; c < 14; c++) {
            mem.set_u8(field1 + r * 18 + c, 9);
        }
    }
    plant_bottom(field1, {"1.........", "..........", "2..4......", "..........", "..........", "3........."});
    mem.set_u8(player1 + state, 6);
    mem.set_u8(player1 + sub_state, 0);
    mem.set_u8(player1 + level_base, 2);
    mem.set_u8(player1 + level_base_next, 5);
    mem.set_u8(player1 + meter, 9);
    mem.set_u16(frame_counter, 2);
    call(player_state_pressure, {player1});
    EXPECT_EQ(mem.u8(player1 + sub_state), 1);
    EXPECT_EQ(mem.s8(player1 + level_base), 5);
    EXPECT_EQ(mem.u8(player1 + level_base_next), 4);
    EXPECT_EQ(mem.u8(character1 + 3), 11);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{38}));
    for (uint32_t r = 0; r < 6; r++) {
        EXPECT_EQ(mem.u8(field1 + r * 18 + 4), 0) << "field row " << r;
        EXPECT_EQ(mem.u8(field1 + r * 18 + 13), 0) << "field row " << r;
    }

    std::vector<std::string> after_each_move;
    std::vector<int> move_frames;
    int frame = 0;
    for (; frame < 60 && mem.u8(player1 + sub_state) != 3; frame++) {
        uint8_t before = mem.u8(player1 + sub_state);
        call(player_state_pressure, {player1});
        if (before == 1 && mem.u8(player1 + sub_state) == 2) {
            EXPECT_EQ(mem.s32(player1 + delay), 3);
            EXPECT_EQ(mem.s8(player1 + shake), -4);
            after_each_move.push_back(picture(field1, 11));
            move_frames.push_back(frame);
        }
    }
    EXPECT_EQ(move_frames, (std::vector<int>{0, 4, 8, 12, 16, 20}));
    EXPECT_EQ(frame, 25);
    EXPECT_EQ(mem.s8(player1 + shake), 0);
    EXPECT_EQ(mem.u8(player1 + meter), 0);
    const std::vector<std::string> expected = {
        "..........\n"
        "..........\n"
        "1.........\n"
        "2..4......\n"
        "..........\n"
        "..........\n"
        "3.........\n",
        "..........\n"
        "..........\n"
        "..........\n"
        "1..4......\n"
        "2.........\n"
        "..........\n"
        "3.........\n",
        "..........\n"
        "..........\n"
        "..........\n"
        "...4......\n"
        "1.........\n"
        "2.........\n"
        "3.........\n",
        "..........\n"
        "..........\n"
        "..........\n"
        "..........\n"
        "1..4......\n"
        "2.........\n"
        "3.........\n",
        "..........\n"
        "..........\n"
        "..........\n"
        "..........\n"
        "1.........\n"
        "2..4......\n"
        "3.........\n",
        "..........\n"
        "..........\n"
        "..........\n"
        "..........\n"
        "1.........\n"
        "2.........\n"
        "3..4......\n",
    };
    EXPECT_EQ(after_each_move, expected);
    EXPECT_EQ(picture(field1, 0).substr(0, 11), "..........\n"); // nothing came down from the hidden rows

    // A column full down to a hole at the bottom moves whole: the top row
    // takes the cleared hidden row above it.
    empty_field(field1);
    for (int32_t v = 0; v < 17; v++) {
        mem.set_u8(cell(field1, v, 9), (uint8_t)(1 + v % 7));
    }
    mem.set_u8(player1 + sub_state, 1);
    call(player_state_pressure, {player1});
    EXPECT_EQ(mem.u8(cell(field1, 0, 9)), 0);
    EXPECT_EQ(mem.u8(cell(field1, 1, 9)), 1);
    EXPECT_EQ(mem.u8(cell(field1, 17, 9)), 1 + 16 % 7);

    // Without a level to hand over the base stays.
    mem.set_u8(player1 + sub_state, 0);
    mem.set_u8(player1 + level_base_next, 0);
    call(player_state_pressure, {player1});
    EXPECT_EQ(mem.s8(player1 + level_base), 5);
    EXPECT_EQ(mem.u8(player1 + level_base_next), 0);
}

TEST_F(PlayerUpdate, CButtonsAndAWithBToggle) {
    const struct {
        const char* name;
        uint16_t pressed;
        uint8_t flags, type;
        bool c, ab;
    } cases[] = {
        {"CUp", 0x0008, 0, 0, true, false},
        {"CRight", 0x0001, 0, 0, true, false},
        {"LIsNoCButton", 0x0020, 0, 0, false, false},
        {"AAndBOfAType2Human", 0xC000, 0, 2, false, true},
        {"AAndBWithCDown", 0xC004, 0, 2, true, true},
        {"AAloneOfAType2Human", 0x8000, 0, 2, false, false},
        {"AAndBOfAType0Human", 0xC000, 0, 0, false, false},
        {"AAndBOfAType2Computer", 0xC000, 0x80, 2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mem.set_u8(player1 + state, 5);
        mem.set_u8(player1 + flags, c.flags);
        mem.set_u8(player1 + player_type, c.type);
        mem.set_u8(player1 + 0x69, 0);
        mem.set_u8(player1 + 0x62, 0);
        mem.set_u8(player2 + show_next, 1);
        for (int press = 1; press <= 2; press++) {
            frame(player1, c.pressed, c.pressed);
            bool odd = press == 1;
            EXPECT_EQ(mem.u8(player1 + 0x69), c.c && odd ? 1 : 0) << press;
            EXPECT_EQ(mem.u8(player1 + 0x62), c.ab && odd ? 1 : 0) << press;
            EXPECT_EQ(mem.u8(player2 + show_next), c.ab && odd ? 0 : 1) << press;
        }
    }
}

TEST_F(PlayerUpdate, AnOddMeterDrainsToZero) {
    mem.set_u8(player1 + state, 6);
    mem.set_u8(player1 + sub_state, 1);
    mem.set_u8(player1 + meter, 5);
    std::vector<int> meters;
    while (mem.u8(player1 + sub_state) == 1 && meters.size() < 10) {
        call(player_state_pressure, {player1});
        meters.push_back(mem.u8(player1 + meter));
    }
    EXPECT_EQ(meters, (std::vector<int>{3, 1, 0}));
    EXPECT_EQ(mem.u8(player1 + sub_state), 3);
}

TEST_F(PlayerUpdate, ComputerLevelFollowsTheHumansPerformance) {
    const struct {
        int16_t clears;
        int8_t level;
        bool counters_cleared;
    } cases[] = {{100, 4, true}, {150, 4, true}, {20, 2, true}, {-5, 2, true}, {50, 3, false}, {21, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clears);
        mem.set_u8(match_option, 1);
        mem.set_u8(play_mode, 4);
        mem.set_u8(0x801D7B80, 1);
        mem.set_u8(player2 + flags, 0x81);
        mem.set_u8(player2 + computer_level, 3);
        mem.set_u16(player1 + 0x94, 100);
        GuestTable(rdram(), level_thresholds + 12).u16(100).u16(20);
        for (uint32_t i = 0; i < 9; i++) {
            mem.set_u8(level_speed_limits + i, 0x80);
        }
        mem.set_u16(player1 + perf, (uint16_t)c.clears);
        call(computer_level_adjust, {player1});
        EXPECT_EQ((int8_t)mem.u8(player2 + computer_level), c.level);
        EXPECT_EQ(mem.u16(player1 + perf), c.counters_cleared ? 0 : (uint16_t)c.clears);
    }
}

// The computer's level after one adjustment, a row per step and bound.
// Player 1 is the human, player 2 the computer. Level L's bounds are
// 100 + 10L and -50 - 10L; caps by mode 7, 6, 5, 4, 6; the floors of mode 4
// by minute 0, 1, 0, 3, 5 (mode 5's are all 7); bonus step k adds k + 1 and
// waits 10 + k minutes' worth of frames; the computer falls every 20 frames.
TEST_F(PlayerUpdate, ComputerLevelAdjustmentTable) {
    struct Case {
        const char* name;
        uint8_t mode = 4, frames = 5, seconds = 5, minutes = 0;
        std::vector<int16_t> counters = {0, 0, 0, 0, 0, 0};
        int8_t level = 3;
        int16_t countdown = 100;
        uint8_t step = 2, boost_used = 0, saved_level = 1;
        uint32_t strong = 0;
        int8_t speed_limit = -128;
        // Expected.
        int8_t to_level = 3;
        int16_t to_sum = 0;
        bool cleared = false;
        int16_t to_countdown = 99;
        uint8_t to_step = 2, to_bonus = 0xEE, to_boost_used = 0, to_saved_level = 1;
    };
    const std::vector<int16_t> mixed = {5, -3, 7, -1, 2, 3};
    const Case cases[] = {
        {.name = "Mode4SumsAllSix", .counters = mixed, .to_sum = 13},
        {.name = "Mode4FrameZeroCountsAPieceAfterTheCopies", .frames = 0, .counters = mixed, .to_sum = 13},
        {.name = "Mode1SumsPositivesAndTenSixths", .mode = 1, .counters = mixed, .to_level = 2, .to_sum = 44,
         .to_countdown = 100},
        {.name = "Mode2SumsInTheFirstMinute", .mode = 2, .counters = mixed, .to_sum = 44, .to_countdown = 100},
        {.name = "Mode3DropsANegativeSixth", .mode = 3, .counters = {5, -3, 7, -1, 2, -3}, .to_sum = 14,
         .to_countdown = 100},
        {.name = "Mode3AfterTheFirstMinuteSumsNothing", .mode = 3, .minutes = 1, .counters = mixed},
        {.name = "Mode0SumsNothing", .mode = 0, .counters = mixed, .to_countdown = 100},
        {.name = "SumAtTheUpperBoundRaises", .counters = {130, 0, 0, 0, 0, 0}, .to_level = 4, .cleared = true},
        {.name = "SumBelowTheUpperBound", .counters = {129, 0, 0, 0, 0, 0}, .to_sum = 129},
        {.name = "SumAtTheLowerBoundLowers", .counters = {-80, 0, 0, 0, 0, 0}, .to_level = 2, .cleared = true},
        {.name = "SumAboveTheLowerBound", .counters = {-79, 0, 0, 0, 0, 0}, .to_sum = -79},
        {.name = "RaiseStopsAt8", .counters = {200, 0, 0, 0, 0, 0}, .level = 8, .to_level = 8, .cleared = true},
        {.name = "LowerStopsAt0", .counters = {-60, 0, 0, 0, 0, 0}, .level = 0, .to_level = 0, .cleared = true},
        {.name = "MinuteOneSecondZeroCostsFour", .seconds = 0, .minutes = 1, .level = 7, .to_level = 3},
        {.name = "MinuteOneSecondOneCostsNothing", .seconds = 1, .minutes = 1, .level = 7, .to_level = 7},
        {.name = "Mode2Cap", .mode = 2, .level = 7, .to_level = 5, .to_countdown = 100},
        {.name = "Mode3HasNoCap", .mode = 3, .level = 7, .to_level = 7, .to_countdown = 100},
        {.name = "FloorOfMinuteThree", .minutes = 3, .level = 1, .to_level = 3},
        {.name = "FloorFromMinuteFourOn", .minutes = 6, .level = 1, .to_level = 5},
        {.name = "PeriodicBonus", .countdown = 1, .boost_used = 1, .to_level = 6, .to_countdown = 720, .to_step = 3,
         .to_bonus = 3},
        {.name = "BonusAtCountdownZero", .countdown = 0, .to_level = 6, .to_countdown = 720, .to_step = 3,
         .to_bonus = 3},
        {.name = "BonusAtANegativeCountdown", .countdown = -5, .to_level = 6, .to_countdown = 720, .to_step = 3,
         .to_bonus = 3},
        {.name = "NoBonusAtCountdownTwo", .countdown = 2, .to_countdown = 1},
        {.name = "BonusStepNineGoesToTen", .countdown = 1, .step = 9, .to_level = 8, .to_countdown = 60 * 19,
         .to_step = 10, .to_bonus = 10},
        {.name = "BonusStepStaysAtTen", .level = 1, .countdown = 1, .step = 10, .to_level = 8, .to_countdown = 60 * 20,
         .to_step = 10, .to_bonus = 11},
        {.name = "BoostAtThreeStrongItems", .strong = 3, .to_level = 6, .to_boost_used = 1, .to_saved_level = 3},
        {.name = "NoBoostAtTwoStrongItems", .strong = 2},
        {.name = "BoostEndsWithTheQueue", .boost_used = 1, .saved_level = 1, .to_level = 1},
        {.name = "BoostHoldsWhileItemsRemain", .boost_used = 1, .saved_level = 1, .strong = 1, .to_boost_used = 1},
        {.name = "SpeedCheckAtTheLimit", .speed_limit = 20, .to_level = 4},
        {.name = "SpeedCheckBelowTheLimit", .speed_limit = 19},
        {.name = "SpeedCheckStopsAt8", .level = 8, .speed_limit = 20, .to_level = 8},
    };
    mem.set_u8(match_option, 1);
    mem.set_u8(player2 + flags, 0x81);
    mem.set_u8(player2 + speed_set, 1);
    mem.set_u8(fall_intervals + 18, 20);
    for (int32_t level = 0; level <= 8; level++) {
        GuestTable(rdram(), level_thresholds + 4 * (uint32_t)level)
            .u16((uint16_t)(100 + 10 * level))
            .u16((uint16_t)(-50 - 10 * level));
    }
    GuestTable caps(rdram(), 0x8007C086);
    for (uint8_t cap : {7, 6, 5, 4, 6}) {
        caps.u8(cap).u8(0xEE);
    }
    mem.fill(0x8007C093, 5 * 6, 0);
    GuestTable(rdram(), 0x8007C093 + 5 * 4).u8(0).u8(1).u8(0).u8(3).u8(5).u8(7).u8(7).u8(7).u8(7).u8(7);
    for (uint32_t k = 0; k <= 10; k++) {
        GuestTable(rdram(), 0x8007C0BC + 2 * k).u8((uint8_t)(k + 1)).u8((uint8_t)(10 + k));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mem.set_u8(play_mode, c.mode);
        mem.set_u8(0x801D7B80, c.frames);
        mem.set_u8(clock_seconds, c.seconds);
        mem.set_u8(clock_minutes, c.minutes);
        for (uint32_t i = 0; i < 6; i++) {
            mem.set_u16(player1 + perf + 2 * i, (uint16_t)c.counters[i]);
        }
        mem.set_u16(player1 + 0x92, 0x7777);
        mem.set_u16(player1 + 0x94, (uint16_t)c.countdown);
        mem.set_u8(player1 + 0x5E, c.step);
        mem.set_u8(player2 + computer_level, (uint8_t)c.level);
        mem.set_u8(player2 + 0x5F, 0xEE);
        mem.set_u8(player2 + 0x61, c.boost_used);
        mem.set_u8(player2 + 0x60, c.saved_level);
        mem.set_u8(player2 + attack_head, 0);
        mem.set_u8(player2 + attack_tail, (uint8_t)c.strong);
        for (uint32_t i = 0; i < 16; i++) {
            mem.set_u8(player2 + attack_items + i, 35);
        }
        for (uint32_t level = 0; level < 9; level++) {
            mem.set_u8(level_speed_limits + level, (uint8_t)c.speed_limit);
        }
        call(computer_level_adjust, {player1});
        EXPECT_EQ((int8_t)mem.u8(player2 + computer_level), c.to_level);
        EXPECT_EQ(mem.s16(player1 + 0x92), c.cleared ? 0 : c.to_sum);
        // The piece counter (+0x90) loses one on frame 0 of modes above 3,
        // after the sum took its copy.
        int16_t pieces_after = (int16_t)(c.counters[5] - (c.mode > 3 && c.frames == 0 ? 1 : 0));
        for (uint32_t i = 0; i < 6; i++) {
            EXPECT_EQ(mem.s16(player1 + perf + 2 * i), c.cleared ? 0 : (i == 5 ? pieces_after : c.counters[i]))
                << "counter " << i;
        }
        EXPECT_EQ(mem.s16(player1 + 0x94), c.to_countdown);
        EXPECT_EQ(mem.u8(player1 + 0x5E), c.to_step);
        EXPECT_EQ(mem.u8(player2 + 0x5F), c.to_bonus);
        EXPECT_EQ(mem.u8(player2 + 0x61), c.to_boost_used);
        EXPECT_EQ(mem.u8(player2 + 0x60), c.to_saved_level);
    }
}

TEST_F(PlayerUpdate, WithoutTheMatchOptionTheLevelsAreFixed) {
    mem.set_u8(play_mode, 4);
    call(computer_level_adjust, {player1});
    EXPECT_EQ(mem.u8(player1 + computer_level), 6);
    EXPECT_EQ(mem.u8(player2 + computer_level), 8);
}


TEST_F(PlayerUpdate, RoundStartInitialisesThenWaitsForScreenPhaseFour) {
    const struct {
        uint8_t flags;
        uint8_t type;
        uint8_t mode;
        int8_t state_after_init;
        uint8_t shown_after_start;
    } cases[] = {
        {0x00, 0, 1, 0, 1}, {0x80, 1, 1, 0, 1}, {0x80, 2, 1, 5, 1}, {0x00, 2, 1, 0, 1}, {0x00, 0, 7, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << (int)c.flags << " type " << (int)c.type << " mode "
                                        << (int)c.mode);
        empty_field(field1);
        mem.set_u8(play_mode, c.mode);
        mem.set_u8(screen_phase, 3);
        mem.set_u8(player1 + flags, c.flags);
        mem.set_u8(player1 + player_type, c.type);
        mem.set_u8(player1 + state, 0);
        mem.set_u8(player1 + sub_state, 0);
        mem.set_u8(player1 + in_play, 7);
        mem.set_u8(player1 + show_next, 0);
        mem.set_u8(player1 + piece_visible, 0);
        call(player_state_start, {player1});
        EXPECT_EQ(mem.u8(player1 + sub_state), 1);
        EXPECT_EQ(mem.u8(player1 + in_play), 0);
        EXPECT_EQ(mem.s8(player1 + state), c.state_after_init);
        bool resting = c.state_after_init == 5;
        EXPECT_EQ(mem.u8(player1 + show_next), resting ? 1 : 0);
        EXPECT_EQ(mem.u8(cell(field1, 9, 4)), resting ? 8 : 0);
        if (resting) {
            continue;
        }
        call(player_state_start, {player1});
        EXPECT_EQ(mem.s8(player1 + state), 0) << "screen phase 3 still waits";
        mem.set_u8(screen_phase, 4);
        mem.set_u8(player1 + sub_state_aux, 9);
        call(player_state_start, {player1});
        EXPECT_EQ(mem.s8(player1 + state), 1);
        EXPECT_EQ(mem.u8(player1 + sub_state), 0);
        EXPECT_EQ(mem.u8(player1 + sub_state_aux), 0);
        EXPECT_EQ(mem.u8(player1 + in_play), 1);
        EXPECT_EQ(mem.u8(player1 + show_next), c.shown_after_start);
        EXPECT_EQ(mem.u8(player1 + piece_visible), c.shown_after_start);
    }
}

TEST_F(PlayerUpdate, RisingRowsClimbOneEverySixFramesWithTheLastHoleKept) {
    show_danger(actor_list_p1, true); // so that the danger check's end shows
    mem.set_u8(player1 + player_type, 1);
    mem.set_u8(player1 + state, 7);
    mem.set_u8(player1 + sub_state, 0);
    mem.set_u8(player1 + rows_to_rise, 3);
    plant_bottom(field1, {"#.#####.##"});
    place_piece(player1, 1, 6, 2);
    std::vector<int> risen_on;
    for (int f = 1; f <= 20 && mem.s8(player1 + state) == 7; f++) {
        size_t before = sound.call_count();
        call(player_state_rising_rows, {player1});
        if (sound.call_count() != before) {
            EXPECT_EQ(sound.calls().back().a0, 42u);
            risen_on.push_back(f);
        }
    }
    EXPECT_EQ(risen_on, (std::vector<int>{2, 8, 14}));
    // The garbage hole is the last empty cell of the scan: the bottom row's
    // rightmost gap, which each garbage row passes on to the next.
    EXPECT_EQ(picture(field1, 13), "..........\n#.#####.##\n???????.??\n???????.??\n???????.??\n");
    for (int32_t k : {0, 6, 8, 9}) {
        EXPECT_EQ(mem.u8(cell(field1, 17, k)), 16);
    }
    EXPECT_EQ(mem.s8(player1 + state), 1);
    EXPECT_EQ(mem.u8(player1 + sub_state), 0);
    EXPECT_EQ(mem.u8(player1 + piece_visible), 1);
    // The danger check ran: the characters shown in danger are told it is over.
    EXPECT_EQ(told(actor_list_p1), 0x80u | 8);
    EXPECT_EQ(danger(actor_list_p1), 0u);
    EXPECT_EQ(told(actor_list_p2), no_event);
}

TEST_F(PlayerUpdate, ARisingRowUnderThePieceTopsItOut) {
    mem.set_u8(player1 + player_type, 1);
    mem.set_u8(player1 + state, 7);
    mem.set_u8(player1 + sub_state, 1);
    mem.set_u8(player1 + rows_to_rise, 1);
    place_piece(player1, 1, 3, 16);
    call(player_state_rising_rows, {player1});
    EXPECT_EQ(mem.s8(player1 + state), 3);
}

TEST_F(PlayerUpdate, DangerPulseFollowsTheMeterAndTheFrameCounter) {
    const struct {
        uint8_t meter;
        uint8_t pulse;
        uint16_t frame;
        uint8_t expected;
    } cases[] = {
        {13, 100, 0x20, 128}, {14, 100, 0x20, 105}, {14, 100, 0x1F, 95}, {20, 206, 0x3F, 208},
        {20, 50, 0x40, 48},   {0, 77, 0x00, 128},
    };
    GuestTable(rdram(), thresholds + 2 * 11 + 3).u8(20);
    mem.set_u8(player1 + speed_set, 2);
    mem.set_u8(player1 + meter_step, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "meter " << (int)c.meter << " pulse " << (int)c.pulse);
        mem.set_u8(player1 + meter, c.meter);
        mem.set_u8(player1 + danger_pulse, c.pulse);
        mem.set_u16(frame_counter, c.frame);
        call(player_danger_pulse, {player1});
        EXPECT_EQ(mem.u8(player1 + danger_pulse), c.expected);
    }
}

TEST_F(PlayerUpdate, DangerSoundsFollowTheSmallestClearanceEvery128Frames) {
    const struct {
        uint16_t frame;
        int8_t state;
        int32_t clearance;
        uint8_t level;
        uint8_t expected_level;
        std::vector<uint32_t> sounds;
    } cases[] = {
        {0x80, 1, 1, 0, 2, {53}}, {0x80, 1, 0, 2, 2, {}},   {0x100, 1, 5, 0, 1, {40}}, {0x80, 1, 5, 2, 1, {40}},
        {0x80, 1, 6, 1, 0, {54}}, {0x80, 1, 6, 0, 0, {}},   {0x80, 1, 2, 1, 1, {}},    {0x81, 1, 1, 0, 0, {}},
        {0xC0, 1, 1, 0, 0, {}},   {0x80, 3, 1, 0, 0, {}},   {0x80, 5, 1, 0, 0, {}},    {0x80, 4, 1, 0, 2, {53}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frame << " state " << (int)c.state << " clearance "
                                        << c.clearance << " level " << (int)c.level);
        empty_field(field1);
        mem.set_u8(cell(field1, c.clearance, 6), 8);
        mem.set_u16(frame_counter, c.frame);
        mem.set_u8(player1 + state, (uint8_t)c.state);
        mem.set_u8(player1 + danger_level, c.level);
        size_t before = sound.call_count();
        call(player_danger_sound, {player1});
        EXPECT_EQ(mem.u8(player1 + danger_level), c.expected_level);
        std::vector<uint32_t> played;
        for (size_t i = before; i < sound.call_count(); i++) {
            played.push_back(sound.calls()[i].a0);
        }
        EXPECT_EQ(played, c.sounds);
    }
}

class RoundResult : public PlayerUpdate {
protected:
    RoundResult() {
        mem.set_u8(rumble_enable_mask, 3);
        mem.set_u8(round_wins_needed, 2);
        // A clock of 1:02:03.04 in stage 2's match.
        mem.set_u8(clock_hours, 1);
        mem.set_u8(clock_minutes, 2);
        mem.set_u8(clock_seconds, 3);
        mem.set_u8(clock_frames, 4);
        mem.set_u8(play_mode, 2);
    }
    static constexpr uint32_t stage2_record = play_time_records + 4;
};

TEST_F(RoundResult, TheLosersSubStateThreeSettlesRoundAndMatch) {
    const struct {
        const char* name;
        uint32_t loser;
        bool loser_computer, winner_computer;
        uint8_t winner_round_wins, winner_streak, winner_match_wins;
        uint8_t story, no_rumble_at;
        // Expected.
        uint8_t freeze, phase, sub_phase, round_counter;
        bool winner_recorded;
        uint8_t rumble_mask, streak_after, match_wins_after, round_wins_after;
        bool time_added;
    } cases[] = {
        {"computer lost", layout::player1, true, false, 0, 4, 4, 1, 3, 1, 5, 0, 0, true, 2, 4, 4, 0, false},
        {"computer lost, rumble off", layout::player2, true, true, 0, 4, 4, 0, 1, 1, 5, 0, 0, true, 0, 4, 4, 0, false},
        {"person lost to the computer", layout::player1, false, true, 0, 4, 4, 0, 3, 0x81, 5, 8, 0, true, 2, 4, 4,
         0, false},
        {"person lost to the computer, story", layout::player2, false, true, 0, 4, 4, 1, 3, 0x81, 5, 8, 0, true, 1,
         4, 4, 0, true},
        {"people, round not yet won", layout::player1, false, false, 0, 4, 4, 0, 3, 0x81, 9, 0, 1, false, 3, 4, 4,
         1, false},
        {"people, match won", layout::player1, false, false, 1, 4, 4, 0, 3, 0x81, 5, 8, 0, true, 2, 5, 5, 2, false},
        {"people, match won at 99", layout::player2, false, false, 1, 99, 99, 0, 2, 0x81, 5, 8, 0, true, 0, 99, 99,
         2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t winner = c.loser == layout::player1 ? layout::player2 : layout::player1;
        mem.set_u8(match_freeze, 0);
        mem.set_u8(screen_phase, 4);
        mem.set_u8(screen_sub_phase, 0x33);
        mem.set_u8(round_counter, 0);
        mem.set_u8(rumble_enable_mask, 3);
        mem.set_u32(winner_record_a, 0);
        mem.set_u32(winner_record_b, 0);
        mem.set_u8(story_match, c.story);
        for (uint32_t i = 0; i < 3; i++) {
            mem.set_u8(no_rumble[i], c.no_rumble_at == i ? 1 : 0);
        }
        mem.set_u8(c.loser + flags, (uint8_t)((c.loser == layout::player2 ? 1 : 0) | (c.loser_computer ? 0x80 : 0)));
        mem.set_u8(winner + flags, (uint8_t)((winner == layout::player2 ? 1 : 0) | (c.winner_computer ? 0x80 : 0)));
        mem.set_u8(c.loser + win_streak, 7);
        mem.set_u8(winner + round_wins, c.winner_round_wins);
        mem.set_u8(winner + win_streak, c.winner_streak);
        mem.set_u8(winner + match_wins, c.winner_match_wins);
        mem.set_u8(c.loser + state, 3);
        mem.set_u8(c.loser + sub_state, 3);
        mem.set_u32(stage2_record, 0x0A141E28); // 10:20:30.40
        call(player_state_lost, {c.loser});
        EXPECT_EQ(mem.u8(match_freeze), c.freeze);
        EXPECT_EQ(mem.u8(screen_phase), c.phase);
        EXPECT_EQ(mem.u8(screen_sub_phase), c.sub_phase);
        EXPECT_EQ(mem.u8(round_counter), c.round_counter);
        EXPECT_EQ(mem.u32(winner_record_a), c.winner_recorded ? winner : 0u);
        EXPECT_EQ(mem.u32(winner_record_b), c.winner_recorded ? winner : 0u);
        EXPECT_EQ(mem.u8(c.loser + win_streak), c.winner_recorded ? 0 : 7);
        EXPECT_EQ(mem.u8(rumble_enable_mask), c.rumble_mask);
        EXPECT_EQ(mem.u8(winner + win_streak), c.streak_after);
        EXPECT_EQ(mem.u8(winner + match_wins), c.match_wins_after);
        EXPECT_EQ(mem.u8(winner + round_wins), c.round_wins_after);
        EXPECT_EQ(mem.u32(stage2_record), c.time_added ? 0x0B16212Cu : 0x0A141E28u); // 11:22:33.44
    }
}

TEST_F(PlayerUpdate, TheTimedSpeedUpAddsALevelEveryTwentySecondsFromTheThirdMinute) {
    const struct {
        uint8_t minutes, seconds, frames;
        bool computer;
        uint16_t piece_count;
        int expected_added;
    } cases[] = {
        {3, 0, 0, false, 0, 12},   {3, 20, 0, false, 0, 12},  {4, 40, 0, false, 30, 12}, {3, 10, 0, false, 0, 0},
        {2, 40, 0, false, 0, 0},   {3, 0, 1, false, 0, 0},    {3, 0, 0, true, 0, 0},     {3, 0, 0, false, 60, 0},
        {3, 0, 0, false, 59, 12},
    };
    GuestTable(rdram(), speed_level_caps).u8(5);
    mem.set_u16(frame_counter, 1); // no danger sounds
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.minutes << ":" << (int)c.seconds << "." << (int)c.frames
                                        << " computer " << c.computer << " pieces " << c.piece_count);
        mem.set_u8(clock_minutes, c.minutes);
        mem.set_u8(clock_seconds, c.seconds);
        mem.set_u8(clock_frames, c.frames);
        mem.set_u8(player1 + flags, c.computer ? 0x80 : 0);
        mem.set_u8(player1 + in_play, 0);
        mem.set_u8(player1 + state, 5);
        mem.set_u16(player1 + piece_count, c.piece_count);
        frame(player1, 0, 0);
        EXPECT_EQ(mem.u16(player1 + piece_count), c.piece_count + c.expected_added);
    }
}

class ComputerControl : public PlayerUpdate {
protected:
    ComputerControl() {
        for (uint32_t t = 0; t < 3; t++) {
            routines[t] = &install_fake(0x80390000 + 0x10 * t);
            mem.set_u32(computer_tables[t] + 4 * 3, routines[t]->vram());
        }
        mem.set_u8(computer_table_index, 3);
        mem.set_u8(player2 + flags, 0x81);
        mem.set_u8(player2 + in_play, 1);
        mem.set_u8(player2 + state, 5);
        mem.set_u16(frame_counter, 1);
    }

    // The table whose routine ran since the counts of before, -1 for none.
    int table_called(const std::vector<size_t>& before) const {
        int called = -1;
        for (int t = 0; t < 3; t++) {
            size_t count = routines[t]->call_count();
            if (count != before[(size_t)t]) {
                EXPECT_EQ(called, -1) << "two routines ran";
                EXPECT_EQ(count, before[(size_t)t] + 1);
                called = t;
                EXPECT_EQ(routines[t]->calls().back().a0, layout::player2);
            }
        }
        return called;
    }

    std::vector<size_t> counts() const {
        return {routines[0]->call_count(), routines[1]->call_count(), routines[2]->call_count()};
    }

    FakeFunction* routines[3];
};

TEST_F(ComputerControl, TheRoutineTableFollowsTheMatchOptions) {
    const struct {
        uint8_t option, opponent_mode, table_option, table_choice;
        int table;
    } cases[] = {
        {0, 2, 1, 1, 0}, {1, 2, 0, 0, 1}, {1, 0, 0, 1, 2}, {1, 1, 1, 0, 0}, {1, 0, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << (int)c.option << " opponent mode " << (int)c.opponent_mode
                                        << " table option " << (int)c.table_option << " choice "
                                        << (int)c.table_choice);
        std::vector<size_t> before = counts();
        mem.set_u8(match_option, c.option);
        mem.set_u8(player1 + opponent_mode, c.opponent_mode);
        mem.set_u8(computer_table_option, c.table_option);
        mem.set_u8(computer_table_choice, c.table_choice);
        call(player_update, {player2});
        EXPECT_EQ(table_called(before), c.table);
    }
}

TEST_F(ComputerControl, OnlyAComputerInPlayRunsItsRoutine) {
    for (uint8_t in_play_value : {0, 255}) {
        mem.set_u8(player2 + in_play, in_play_value);
        call(player_update, {player2});
    }
    mem.set_u8(player2 + flags, 0x01);
    mem.set_u8(player2 + in_play, 1);
    call(player_update, {player2});
    EXPECT_EQ(table_called({0, 0, 0}), -1);
}

TEST_F(ComputerControl, PadsAreClearedAndTheLevelAdjustedOutsideTheSpecialMode) {
    for (uint8_t mode : {1, 7}) {
        SCOPED_TRACE((int)mode);
        mem.set_u8(play_mode, mode);
        mem.set_u8(player2 + computer_level, 3);
        set_pads(pads2, 0x0030, 0x0030);
        call(player_update, {player2});
        uint16_t expected = mode == 7 ? 0x0030 : 0;
        EXPECT_EQ(mem.u16(pads2), expected);
        EXPECT_EQ(mem.u16(pads2 + 2), expected);
        // Without the match option the adjustment fixes the computer's level at 8.
        EXPECT_EQ(mem.u8(player2 + computer_level), mode == 7 ? 3 : 8);
    }
}

TEST_F(ComputerControl, TheSoftDropPatternHoldsBackDownAlone) {
    const struct {
        uint8_t pattern;
        uint16_t pressed, held;
        uint16_t pressed_after, held_after;
    } cases[] = {
        {0, pad_down, pad_down, 0, 0},
        {0, pad_down, pad_down | pad_left, 0, pad_down | pad_left},
        {0, pad_down | pad_a, pad_down, pad_down | pad_a, 0},
        {1, pad_down, pad_down, pad_down, pad_down},
    };
    mem.set_u8(match_option, 0); // the computer's level is then 8
    mem.set_u16(frame_counter, 0x55); // byte 21 of the row, where 4 bits would give 5
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pattern " << (int)c.pattern << " pressed " << c.pressed << " held "
                                        << c.held);
        for (uint32_t level = 0; level < 9; level++) {
            mem.set_u8(soft_drop_patterns + level * 32 + 21, level == 8 ? c.pattern : (uint8_t)(1 - c.pattern));
            mem.set_u8(soft_drop_patterns + level * 32 + 5, (uint8_t)(1 - c.pattern));
        }
        routines[0]->behaves([&](uint8_t* rdram, recomp_context*) {
            recomp::guest_write_u16(rdram, pads2, c.pressed);
            recomp::guest_write_u16(rdram, pads2 + 2, c.held);
        });
        call(player_update, {player2});
        EXPECT_EQ(mem.u16(pads2), c.pressed_after);
        EXPECT_EQ(mem.u16(pads2 + 2), c.held_after);
    }
}

class PressureEnd : public PlayerUpdate {
protected:
    PressureEnd() {
        mem.set_u8(player1 + state, 6);
        mem.set_u8(player1 + speed_set, 1);
        mem.set_u8(player1 + meter_step, 4);
        GuestTable(rdram(), thresholds + 11 + 4).u8(30).u8(40);
    }

    void step() { call(player_state_pressure, {player1}); }
};

TEST_F(PressureEnd, AFreeEffectObjectIsStartedOnTheOwnSide) {
    // Records 0 and 1 are taken: record 2 is the first free one; then none is.
    const uint32_t free_record = fx_objects + 2 * fx_object_size;
    mem.set_u8(fx_objects, 1);
    mem.set_u8(fx_objects + fx_object_size, 1);
    for (uint32_t object : {free_record, 0u}) {
        SCOPED_TRACE(object);
        mem.set_u8(player1 + flags, 0);
        mem.set_u8(player2 + flags, 1);
        mem.set_u8(player2 + sub_state, 5);
        mem.set_u8(player2 + state, 6);
        mem.set_u8(player2 + clear_flash, 9);
        mem.set_u8(player2 + effect_step, 0);
        if (object == 0) {
            for (uint32_t i = 0; i < fx_object_count; i++) {
                mem.set_u8(fx_objects + fx_object_size * i, 0xEE);
            }
        }
        call(player_state_pressure, {player2});
        EXPECT_EQ(mem.u8(player2 + sub_state), 6);
        EXPECT_EQ(mem.u8(player2 + clear_flash), 0);
        if (object != 0) {
            EXPECT_EQ(mem.u8(object + 0), 1);
            EXPECT_EQ(mem.u8(object + 1), 0);
            EXPECT_EQ(mem.u8(object + 5), 0);
            EXPECT_EQ(mem.u32(object + 0x18), 1u);
            EXPECT_EQ(mem.u8(player2 + effect_step), 1);
        } else {
            EXPECT_EQ(mem.u8(free_record), 0xEE);
            EXPECT_EQ(mem.u8(player2 + effect_step), 0);
        }
    }
}

TEST_F(PressureEnd, TheSequenceWaitsForTheEffectObjectThenFillsTheMeterLimit) {
    mem.set_u8(player1 + sub_state, 6);
    mem.set_u8(player1 + effect_step, 40);
    step();
    EXPECT_EQ(mem.u8(player1 + sub_state), 6);
    mem.set_u8(player1 + effect_step, 41);
    step();
    EXPECT_EQ(mem.u8(player1 + sub_state), 7);
    step();
    EXPECT_EQ(mem.u8(player1 + sub_state), 8);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{16}));
    mem.set_f32(player1 + meter_scale, 3.5f);
    mem.set_u8(player1 + effect_step, 100);
    step();
    EXPECT_EQ(mem.u8(player1 + sub_state), 8);
    EXPECT_EQ(mem.f32(player1 + meter_scale), 3.5f);
    mem.set_u8(player1 + effect_step, 101);
    step();
    EXPECT_EQ(mem.u8(player1 + sub_state), 9);
    EXPECT_EQ(mem.f32(player1 + meter_scale), 1.0f);
    EXPECT_EQ(mem.u8(player1 + meter_step), 5); // 30 < 40: the next step
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{16, 18}));

    // The limit counts up to the new threshold, then the after-lock state takes over.
    mem.set_u8(player1 + meter_limit, 37);
    mem.set_u16(player1 + piece_count, 12);
    mem.set_u8(player1 + sub_state_aux, 4);
    mem.set_u32(player1 + last_clear, 3);
    int frames = 0;
    while (mem.s8(player1 + state) == 6 && frames < 10) {
        step();
        frames++;
    }
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(mem.u8(player1 + meter_limit), 40);
    EXPECT_EQ(mem.s8(player1 + state), 2);
    EXPECT_EQ(mem.u8(player1 + sub_state), 0);
    EXPECT_EQ(mem.u8(player1 + sub_state_aux), 0);
    EXPECT_EQ(mem.u32(player1 + last_clear), 0u);
    EXPECT_EQ(mem.u16(player1 + piece_count), 40);
    EXPECT_EQ(mem.u8(forced_kind_zero_count), 5);
}

TEST_F(PressureEnd, TheMeterStepStaysAtTheTopOfItsRowAndPieceCountsAboveFortyStay) {
    GuestTable(rdram(), thresholds + 11 + 4).u8(40).u8(40);
    mem.set_u8(player1 + sub_state, 8);
    mem.set_u8(player1 + effect_step, 101);
    step();
    EXPECT_EQ(mem.u8(player1 + meter_step), 4);
    EXPECT_TRUE(sounds().empty());
    mem.set_u8(player1 + meter_limit, 40);
    mem.set_u16(player1 + piece_count, 77);
    step();
    EXPECT_EQ(mem.s8(player1 + state), 2);
    EXPECT_EQ(mem.u16(player1 + piece_count), 77);
}

TEST_F(PressureEnd, SubStatesFromTenOnDoNothing) {
    mem.set_u8(player1 + sub_state, 10);
    mem.set_u8(player1 + meter_limit, 3);
    step();
    EXPECT_EQ(mem.u8(player1 + sub_state), 10);
    EXPECT_EQ(mem.u8(player1 + meter_limit), 3);
    EXPECT_EQ(mem.s8(player1 + state), 6);
}

} // namespace
} // namespace zbc::test
