// How the computer opponent's level follows the person's play on the
// synthetic cartridge, through the game's own adjustment: the sums that
// raise and lower it, each mode's cap and floor, the timed bonus, the boost
// under a full queue and the step up at fast falls.
#include <gtest/gtest.h>

#include "cartridge_boot.h"
#include "gameplay_fixture.h"

namespace zbc::test {
namespace {

using namespace layout;

constexpr uint32_t computer_level_adjust = 0x80017064;
constexpr uint32_t computer_level = 0x5C, level_step = 0x5E, level_bonus = 0x5F, saved_level = 0x60;
constexpr uint32_t boost_used = 0x61, bonus_countdown = 0x94;
constexpr uint32_t clock_frame = 0x801D7B80, level_forced = 0x801D7B98;

class CartridgeComputerLevel : public GameplayTest {
protected:
    CartridgeComputerLevel() {
        load_cartridge(rdram(), cartridge::build_cartridge());
        mem.set_u8(match_option, 1);
        mem.set_u8(level_forced, 0);
        mem.set_u8(player2 + flags, 0x81);
        mem.set_u8(player2 + speed_set, 0);
        // Not yet due: the timed bonus only counts down.
        mem.set_u16(player1 + bonus_countdown, 100);
    }

    void clock(uint8_t minutes, uint8_t seconds = 30, uint8_t frame = 1) {
        mem.set_u8(clock_frame, frame);
        mem.set_u8(clock_seconds, seconds);
        mem.set_u8(clock_minutes, minutes);
    }

    int8_t adjusted(uint8_t mode, int8_t level) {
        mem.set_u8(play_mode, mode);
        mem.set_u8(player2 + computer_level, (uint8_t)level);
        call(computer_level_adjust, {player1});
        return mem.s8(player2 + computer_level);
    }
};

TEST_F(CartridgeComputerLevel, ThePersonsPlayRaisesAndLowersIt) {
    const struct {
        const char* name;
        uint8_t mode;
        int8_t level;
        uint32_t counter;
        int16_t value;
        int8_t to;
    } cases[] = {
        {"ClearsReachTheRaise", 2, 3, perf, 600, 4},
        {"JustShortOfTheRaise", 2, 3, perf, 599, 3},
        {"LocksCountTenfold", 1, 0, perf + 10, 30, 1},
        {"SoftLocksLowerIt", 5, 4, perf + 6, -300, 3},
        {"JustAboveTheLowering", 5, 4, perf + 6, -299, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock(0);
        mem.fill(player1 + perf, 14, 0);
        mem.set_u16(player1 + c.counter, (uint16_t)c.value);
        EXPECT_EQ(adjusted(c.mode, c.level), c.to);
        // A change starts the count anew.
        EXPECT_EQ(mem.s16(player1 + c.counter), c.to == c.level ? c.value : 0);
    }
}

TEST_F(CartridgeComputerLevel, EachModeHasItsCapAndItsFloorByMinute) {
    const struct {
        const char* name;
        uint8_t mode, minutes;
        int8_t level, to;
    } cases[] = {
        {"ModeTwoCapsAtFive", 2, 0, 7, 5},      {"ModeOneCapsAtTwo", 1, 0, 6, 2},
        {"ModeZeroUncapped", 0, 0, 7, 7},       {"ModeTwoFloorAtMinuteThree", 2, 3, 0, 2},
        {"ModeThreeFloorLater", 3, 4, 1, 4},    {"ModeSixFloorFromTheStart", 6, 0, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock(c.minutes);
        mem.fill(player1 + perf, 14, 0);
        EXPECT_EQ(adjusted(c.mode, c.level), c.to);
    }
}

TEST_F(CartridgeComputerLevel, TheTimedBonusGrowsWithEachStep) {
    clock(1);
    const struct {
        uint8_t step;
        int8_t to;
        uint8_t bonus;
        uint16_t countdown;
    } steps[] = {{0, 3, 1, 60 * 30}, {4, 4, 2, 60 * 22}, {10, 5, 3, 60 * 10}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        mem.set_u8(player1 + level_step, s.step);
        mem.set_u16(player1 + bonus_countdown, 1);
        EXPECT_EQ(adjusted(2, 2), s.to);
        EXPECT_EQ(mem.u8(player2 + level_bonus), s.bonus);
        EXPECT_EQ(mem.u16(player1 + bonus_countdown), s.countdown);
    }
}

TEST_F(CartridgeComputerLevel, AFullQueueBoostsItToTheModesCap) {
    clock(0);
    for (int i = 0; i < 3; i++) {
        call(attack_queue_push, {player2, 35});
    }
    EXPECT_EQ(adjusted(4, 2), 7);
    EXPECT_EQ(mem.u8(player2 + boost_used), 1);
    EXPECT_EQ(mem.s8(player2 + saved_level), 2);
}

TEST_F(CartridgeComputerLevel, FastFallsRaiseItOneLevel) {
    // Speed set 4 falls a row in 10 frames at speed level 13 and in 12 at
    // level 12; level 5 goes up at 10 frames or fewer.
    clock(3);
    mem.set_u8(player2 + speed_set, 4);
    const struct {
        uint16_t pieces;
        int8_t to;
    } cases[] = {{130, 6}, {120, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pieces);
        mem.set_u16(player2 + piece_count, c.pieces);
        EXPECT_EQ(adjusted(3, 5), c.to);
    }
}

} // namespace
} // namespace zbc::test
