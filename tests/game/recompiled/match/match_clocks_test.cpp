#include "match_fixture.h"

namespace zbc::test {
namespace {

using namespace match;

// Frames of a badge-clock second for badge minutes 0, 1, 2 and 3 on.
constexpr int32_t badge_frames[4] = {3, 5, 7, 9};

struct Clock {
    uint8_t frames, seconds, minutes, hours;
    bool operator==(const Clock&) const = default;
};

void PrintTo(const Clock& c, std::ostream* os) {
    *os << (int)c.hours << ":" << (int)c.minutes << ":" << (int)c.seconds << "." << (int)c.frames;
}

class MatchClocks : public MatchTest {
protected:
    MatchClocks() {
        GuestTable table(rdram(), badge_second_frames);
        for (int32_t frames : badge_frames) {
            table.u32((uint32_t)frames);
        }
        mem.set_u8(player_1 + 1, 1);
        mem.set_u8(player_2 + 1, 1);
        mem.set_u8(match_stage, 3);
    }

    void set_clock(const uint32_t (&clock)[4], Clock value) {
        mem.set_u8(clock[0], value.frames);
        mem.set_u8(clock[1], value.seconds);
        mem.set_u8(clock[2], value.minutes);
        mem.set_u8(clock[3], value.hours);
    }
    Clock clock(const uint32_t (&clock)[4]) {
        return {mem.u8(clock[0]), mem.u8(clock[1]), mem.u8(clock[2]), mem.u8(clock[3])};
    }
    void tick(int times = 1) {
        for (int i = 0; i < times; i++) {
            call(match_clocks_tick);
        }
    }
};

TEST_F(MatchClocks, TheClocksRunOnlyForTheSidesInPlay) {
    // A: player 1 playing, B: player 2 playing, Ma, Mb: that side plays alone.
    for (int row = 0; row < 16; row++) {
        bool a = row & 8, b = row & 4, ma = row & 2, mb = row & 1;
        SCOPED_TRACE(row);
        // Not playing is 0 or negative; playing alone is variant 2 only.
        mem.set_u8(player_1 + 1, a ? 1 : (row % 3 == 0 ? 0 : 0x80));
        mem.set_u8(player_2 + 1, b ? 0x7F : (row % 3 == 0 ? 0xFF : 0));
        mem.set_u8(player_1 + 0x5A, ma ? 2 : (row % 2 ? 1 : 0x82));
        mem.set_u8(player_2 + 0x5A, mb ? 2 : 3);
        set_clock(match_clock, {10, 0, 0, 0});
        set_clock(badge_clock, {1, 0, 0, 0});
        tick();
        bool runs = (a && (b || ma)) || (mb && b);
        EXPECT_EQ(mem.u8(match_clock[0]), runs ? 11 : 10);
        EXPECT_EQ(mem.u8(badge_clock[0]), runs ? 2 : 1);
    }
}

TEST_F(MatchClocks, APauseOrTheDemoMatchStopsBothClocks) {
    const struct {
        uint8_t pause, stage;
        bool runs;
    } cases[] = {{0, 3, true}, {1, 3, false}, {2, 3, false}, {0x80, 3, false}, {0, 7, false}, {0, 6, true},
                 {0, 8, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.pause << " " << (int)c.stage);
        mem.set_u8(pause_flag, c.pause);
        mem.set_u8(match_stage, c.stage);
        set_clock(match_clock, {0, 0, 0, 0});
        set_clock(badge_clock, {0, 0, 0, 0});
        tick();
        EXPECT_EQ(mem.u8(match_clock[0]), c.runs ? 1 : 0);
        EXPECT_EQ(mem.u8(badge_clock[0]), c.runs ? 1 : 0);
    }
}

TEST_F(MatchClocks, TheMatchClockCountsSixtyFramesASecondAndCarries) {
    const struct {
        Clock before, after;
    } cases[] = {
        {{58, 0, 0, 0}, {59, 0, 0, 0}},     {{59, 0, 0, 0}, {0, 1, 0, 0}},
        {{59, 59, 0, 0}, {0, 0, 1, 0}},     {{59, 59, 59, 0}, {0, 0, 0, 1}},
        {{59, 59, 59, 98}, {0, 0, 0, 99}},  {{59, 59, 58, 99}, {0, 0, 59, 99}},
        {{59, 59, 59, 99}, {0, 59, 59, 99}}, {{59, 58, 59, 99}, {0, 59, 59, 99}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.before));
        set_clock(match_clock, c.before);
        tick();
        EXPECT_EQ(clock(match_clock), c.after);
    }
}

TEST_F(MatchClocks, TheBadgeClockSecondLastsTheTablesFramesForItsMinute) {
    const struct {
        uint8_t minutes;
        int32_t frames;
    } cases[] = {{0, 3}, {1, 5}, {2, 7}, {3, 9}, {40, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        set_clock(badge_clock, {0, 10, c.minutes, 0});
        tick(c.frames - 1);
        EXPECT_EQ(clock(badge_clock), (Clock{(uint8_t)(c.frames - 1), 10, c.minutes, 0}));
        tick();
        EXPECT_EQ(clock(badge_clock), (Clock{0, 11, c.minutes, 0}));
    }
}

TEST_F(MatchClocks, ABadgeFrameCountPastTheTableValueRunsOnThrough255) {
    // Minute 0 takes 3 frames; from 10 the count wraps and comes round to 3.
    set_clock(badge_clock, {10, 0, 0, 0});
    tick(245);
    EXPECT_EQ(clock(badge_clock), (Clock{255, 0, 0, 0}));
    tick(3);
    EXPECT_EQ(clock(badge_clock), (Clock{2, 0, 0, 0}));
    tick();
    EXPECT_EQ(clock(badge_clock), (Clock{0, 1, 0, 0}));
}

TEST_F(MatchClocks, TheBadgeClockCarriesAndStopsAt99_59_59) {
    // The rare-roll flag shares the word the cap is read from (its low half);
    // the match sets it in real play.
    constexpr uint32_t rare_roll_flag = 0x801D7BAA;
    const struct {
        Clock before, after;
        uint8_t rare_roll = 0;
    } cases[] = {
        {{8, 59, 3, 0}, {0, 0, 4, 0}},        {{8, 59, 59, 0}, {0, 0, 0, 1}},
        {{8, 59, 59, 98}, {0, 0, 0, 99}},     {{8, 59, 58, 99}, {0, 0, 59, 99}},
        {{8, 59, 59, 99}, {0, 59, 59, 99}},   {{8, 58, 59, 99}, {0, 59, 59, 99}},
        {{8, 59, 59, 99}, {0, 59, 59, 99}, 1}, {{8, 59, 59, 98}, {0, 0, 0, 99}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.before) + (c.rare_roll ? " rare roll" : ""));
        mem.set_u8(rare_roll_flag, c.rare_roll);
        set_clock(badge_clock, c.before);
        tick();
        EXPECT_EQ(clock(badge_clock), c.after);
    }
}

} // namespace
} // namespace zbc::test
