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
constexpr uint32_t match_option = 0x801D2074, rumble_frames = 0x801D2088;
constexpr uint32_t computer_level = 0x5C, work_offset = 0xE4, delay = 0x28;
constexpr uint32_t level_thresholds = 0x8007C064, level_speed_limits = 0x8007C1F4;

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

TEST_F(PlayerUpdate, WithoutTheMatchOptionTheLevelsAreFixed) {
    mem.set_u8(play_mode, 4);
    call(computer_level_adjust, {player1});
    EXPECT_EQ(mem.u8(player1 + computer_level), 6);
    EXPECT_EQ(mem.u8(player2 + computer_level), 8);
}

} // namespace
} // namespace zbc::test
