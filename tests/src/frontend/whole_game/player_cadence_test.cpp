#include "whole_game/player_cadence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace zbc::test::whole_game {
namespace {

using std::chrono::milliseconds;

// The pauses lie between the shortest and the longest and spread over all of
// that span, so that a press falls anywhere in a frame of a few a second;
// one seed draws the same pauses again.
TEST(PlayerCadence, PausesSpreadOverTheirWholeSpanAndRepeatWithTheirSeed) {
    PlayerCadence cadence(7), again(7);
    constexpr int draws = 400;
    std::vector<int> per_tenth(10, 0);
    const milliseconds span = PlayerCadence::longest_pause - PlayerCadence::shortest_pause;
    for (int i = 0; i < draws; i++) {
        const milliseconds pause = cadence.pause();
        ASSERT_GE(pause, PlayerCadence::shortest_pause);
        ASSERT_LE(pause, PlayerCadence::longest_pause);
        EXPECT_EQ(again.pause(), pause) << "draw " << i;
        per_tenth[std::min<size_t>(9, size_t((pause - PlayerCadence::shortest_pause) * 10 / span))]++;
    }
    for (int tenth = 0; tenth < 10; tenth++) {
        EXPECT_GT(per_tenth[tenth], draws / 40) << "tenth " << tenth << " of the span";
    }
}

TEST(PlayerCadence, TapsAreShortAndLongInTurn) {
    PlayerCadence cadence(1);
    EXPECT_EQ(cadence.tap_length(), PlayerCadence::short_tap);
    EXPECT_EQ(cadence.tap_length(), PlayerCadence::long_tap);
    EXPECT_EQ(cadence.tap_length(), PlayerCadence::short_tap);
}

TEST(PlayerCadence, ATapIsDescribedByItsKeyNumberLengthMomentAndFrames) {
    const PlayerTap tap{"Down", 3, milliseconds(150), milliseconds(12345), 456, 457};
    EXPECT_EQ(describe(tap), "Down tap 3 (150 ms, down 12.345 s into the taps, the game's frames 456 to 457)");
}

} // namespace
} // namespace zbc::test::whole_game
