#include "flow_fixture.h"

namespace zbc::test {
namespace {

using namespace flow;

constexpr uint32_t panel_ranking = 0x80002774, name_is_listed = 0x80003578;
constexpr uint32_t ranking_tables = 0x801D0B90;
constexpr uint32_t ranking_entry(uint32_t t, uint32_t k) { return ranking_tables + 0xA0 * t + 0x10 * k; }
constexpr uint32_t name_letters = 0x8007DE50, name_block_list = 0x8007C88C, name_list_end = 0x800AC788;
constexpr uint32_t replacement_name = 0x800AC780, blank_name = 0x800AC784;
constexpr uint32_t play_time_records = 0x801D7B50, ranking_rank = 0x801D7BA0, scene_extra_hold = 0x801D7B94;
constexpr uint32_t frame_counter = 0x801D7BC0, name_repeat = 0x800B17C0;
constexpr uint32_t p_letter = 0x0C, p_rank = 0x0D, p_name = 0x10, p_cursor = 0x15;
constexpr uint16_t right = 0x0100, left = 0x0200;
// The letter of index i.
constexpr uint8_t letter(uint32_t i) { return (uint8_t)('A' + i); }

class Ranking : public FlowTest {
protected:
    Ranking() {
        set_u8(panels[0] + p_side, 0);
        mem.set_u32(panels[0] + p_player, player_1);
        for (uint32_t i = 0; i < 49; i++) {
            set_u8(name_letters + i, letter(i));
        }
        // Table 0: scores 1000, 900, ... 100, names "N0".."N9", bytes 5..7
        // marked by rank.
        for (uint32_t k = 0; k < 10; k++) {
            uint32_t e = ranking_entry(0, k);
            for (uint32_t b = 0; b < 8; b++) {
                set_u8(e + b, (uint8_t)(0x10 * k + b));
            }
            mem.set_u32(e + 8, 1000 - 100 * k);
            mem.write_cstring(e + 12, "N" + std::to_string(k));
        }
        mem.write_be_bytes(play_time_records, {1, 2, 3, 4});
        mem.set_u8(player_1 + 0x75, 0x75);
        mem.write_cstring(name_list_end, "END");
        mem.write_cstring(0x80390100, "BAD");
        mem.write_cstring(0x80390110, "XYZ");
        mem.set_u32(name_block_list, 0x80390100);
        mem.set_u32(name_block_list + 4, 0x80390110);
        mem.set_u32(name_block_list + 8, name_list_end);
        mem.write_cstring(replacement_name, "RPL");
        mem.write_cstring(blank_name, "___");
        mem.set_u16(frame_counter, 0x04); // the letter shows
    }

    void score(uint32_t value) { mem.set_u32(player_1 + 0x104, value); }
    void step() { call(panel_ranking, {panels[0]}); }
    void keys(uint16_t pressed, uint16_t held = 0) {
        mem.set_u16(pad_pressed(0), pressed);
        mem.set_u16(pad_held(0), held);
    }
    uint32_t entry_score(uint32_t k) { return mem.u32(ranking_entry(0, k) + 8); }
    std::string entry_name(uint32_t t, uint32_t k) { return mem.read_cstring(ranking_entry(t, k) + 12); }
    std::string panel_name() { return mem.read_cstring(panels[0] + p_name, 4); }
    uint8_t cursor() { return u8(panels[0] + p_cursor); }
    // Types one letter by index at the cursor, from letter 0.
    void type(uint32_t index) {
        set_u8(panels[0] + p_letter, 0);
        for (uint32_t i = 1; i < index; i++) {
            keys(right);
            step();
        }
        keys(index == 0 ? 0x8000 : (uint16_t)(right | 0x8000));
        step();
        keys(0);
    }
};

TEST_F(Ranking, AnEqualScoreRanksBelowTheOneListedAndTheRestMoveDown) {
    score(700);
    step();
    EXPECT_EQ(u8(panels[0] + p_rank), 4);
    EXPECT_EQ(u8(ranking_rank), 4);
    const uint32_t expected_scores[] = {1000, 900, 800, 700, 700, 600, 500, 400, 300, 200};
    for (uint32_t k = 0; k < 10; k++) {
        EXPECT_EQ(entry_score(k), expected_scores[k]) << k;
        for (uint32_t b = 5; b < 8; b++) {
            EXPECT_EQ(u8(ranking_entry(0, k) + b), 0x10 * k + b) << "bytes 5 to 7 stay, rank " << k;
        }
    }
    EXPECT_EQ(entry_name(0, 5), "N4");
    EXPECT_EQ(entry_name(0, 9), "N8");
    EXPECT_EQ(u8(ranking_entry(0, 5) + 4), 0x44) << "bytes 0 to 4 move with the entry";
    EXPECT_EQ(mem.read_be_bytes(ranking_entry(0, 4), 5), (std::vector<uint8_t>{1, 2, 3, 4, 0x75}));
    EXPECT_EQ(u8(panels[0] + p_substate), 1);
    EXPECT_EQ(u8(panels[0] + p_display), 6);
    EXPECT_EQ(mem.s16(panels[0] + p_count), 3600);
    EXPECT_EQ(u8(scene_extra_hold), 1);
}

TEST_F(Ranking, TheTenthRankIsReplacedWithoutAShiftAndALowerScoreDoesNotRank) {
    score(150);
    step();
    EXPECT_EQ(u8(panels[0] + p_rank), 9);
    EXPECT_EQ(entry_score(8), 200u);
    EXPECT_EQ(entry_score(9), 150u);
    EXPECT_EQ(entry_name(0, 8), "N8");

    set_u8(panels[0] + p_substate, 0);
    set_u8(panels[0] + p_state, 3);
    set_u8(panel_hold, 3);
    score(150); // equal to the last entry now
    step();
    EXPECT_EQ(u8(panels[0] + p_state), 4);
    EXPECT_EQ(u8(panels[0] + p_substate), 0);
    EXPECT_EQ(u8(panel_hold), 1) << "ANDed with the side bit";
    EXPECT_EQ(entry_score(9), 150u);
}

TEST_F(Ranking, ScoresCompareUnsigned) {
    score(0x80000000);
    step();
    EXPECT_EQ(u8(panels[0] + p_rank), 0);
}

TEST_F(Ranking, TheTableFollowsTheMenuModeAndThePlayerType) {
    const struct {
        uint8_t menu, type;
        uint32_t table;
    } cases[] = {{0, 1, 1}, {0, 0, 0}, {0, 2, 0}, {1, 0, 3}, {1, 2, 2}, {1, 1, 0}, {2, 1, 0}};
    for (const auto& c : cases) {
        mem.fill(ranking_tables, 4 * 0xA0, 0);
        set_u8(menu_mode_flag, c.menu);
        mem.set_u8(player_1 + 0x5A, c.type);
        set_u8(panels[0] + p_substate, 0);
        score(5);
        step();
        for (uint32_t t = 0; t < 4; t++) {
            EXPECT_EQ(mem.u32(ranking_entry(t, 0) + 8), t == c.table ? 5u : 0u) << (int)c.menu << " " << (int)c.type;
        }
    }
}

TEST_F(Ranking, TheLinesTableKeepsLinesAndLevelsInTheMinutesByte) {
    set_u8(menu_mode_flag, 1);
    mem.set_u8(player_1 + 0x5A, 2);
    const struct {
        uint16_t lines;
        uint8_t level;
        uint8_t expected;
    } cases[] = {{123, 7, 27}, {0, 10, 0}, {2000, 0, 99}, {489, 0, 98}, {490, 0, 99}};
    for (const auto& c : cases) {
        mem.fill(ranking_tables + 2 * 0xA0, 0xA0, 0);
        mem.set_u16(player_1 + 0x7E, c.lines);
        mem.set_u8(player_1 + 0x74, c.level);
        set_u8(panels[0] + p_substate, 0);
        score(5);
        step();
        EXPECT_EQ(u8(ranking_entry(2, 0) + 1), c.expected) << c.lines << " " << (int)c.level;
    }
}

class NameEntry : public Ranking {
protected:
    NameEntry() {
        score(950);
        step(); // rank 1
    }
};

TEST_F(NameEntry, LettersWrapBothWaysAndConfirmWithTheirSounds) {
    keys(left);
    step();
    EXPECT_EQ(u8(panels[0] + p_letter), 48);
    keys(right);
    step();
    EXPECT_EQ(u8(panels[0] + p_letter), 0);
    EXPECT_EQ(sound.requests(), (std::vector<SoundRequest>{{SoundRoutine::sound_play_side, 46, 0},
                                                           {SoundRoutine::sound_play_side, 46, 0}}));
    sound.clear();
    type(2);
    EXPECT_EQ(cursor(), 1);
    EXPECT_EQ(u8(panels[0] + p_name), letter(2));
    EXPECT_EQ(sound.requests().back(), (SoundRequest{SoundRoutine::sound_play_side, 47, 0}));
    type(3);
    EXPECT_EQ(sound.requests().back(), (SoundRequest{SoundRoutine::sound_play_side, 48, 0}));
    EXPECT_EQ(u8(panels[0] + p_name + 1), letter(3));
    EXPECT_EQ(u8(panels[0] + p_letter), 3) << "the letter stays for the next position";
}

TEST_F(NameEntry, TheCurrentLetterBlinks) {
    set_u8(panels[0] + p_letter, 5);
    mem.set_u16(frame_counter, 0x30);
    step();
    EXPECT_EQ(u8(panels[0] + p_name), ' ');
    mem.set_u16(frame_counter, 0x08);
    step();
    EXPECT_EQ(u8(panels[0] + p_name), letter(5));
}

TEST_F(NameEntry, HeldLeftOrRightRepeatsEveryEighthFrameFromTheSixteenth) {
    keys(right, right);
    step();
    for (int frame = 2; frame <= 24; frame++) {
        keys(0, right);
        step();
        uint8_t expected = frame < 16 ? 1 : frame < 24 ? 2 : 3;
        ASSERT_EQ(u8(panels[0] + p_letter), expected) << frame;
    }
    EXPECT_EQ(mem.u32(name_repeat), 24u);
    keys(0);
    step();
    EXPECT_EQ(mem.u32(name_repeat), 0u);
}

TEST_F(NameEntry, TheFourthPositionTakesOnlyBackOrEnd) {
    type(1);
    type(2);
    type(3);
    EXPECT_EQ(cursor(), 3);
    EXPECT_EQ(u8(panels[0] + p_letter), 48) << "the cursor reached 3";
    const struct {
        uint8_t letter;
        uint16_t key;
        uint8_t expected;
    } cases[] = {{48, right, 47}, {47, right, 48}, {0, 0, 47}, {10, 0, 48}, {11, 0, 47}};
    for (const auto& c : cases) {
        set_u8(panels[0] + p_letter, c.letter);
        keys(c.key);
        step();
        EXPECT_EQ(u8(panels[0] + p_letter), c.expected) << (int)c.letter;
    }
    keys(0);
    set_u8(panels[0] + p_letter, 47);
    keys(0x8000);
    step();
    EXPECT_EQ(cursor(), 2) << "back";
    EXPECT_EQ(u8(panels[0] + p_name + 3), 0);
}

TEST_F(NameEntry, BackAtTheFirstPositionStaysThere) {
    set_u8(panels[0] + p_letter, 47);
    keys(0x8000);
    step();
    EXPECT_EQ(cursor(), 0);
    EXPECT_EQ(u8(panels[0] + p_substate), 1);
    type(4);
    keys(0x4000); // B takes it back
    step();
    EXPECT_EQ(cursor(), 0);
    EXPECT_EQ(sound.requests().back(), (SoundRequest{SoundRoutine::sound_play_side, 10, 0}));
}

TEST_F(NameEntry, EndFinishesTheNameAtOnce) {
    type(7);
    set_u8(panels[0] + p_letter, 48);
    sound.clear();
    keys(0x8000);
    step();
    EXPECT_EQ(u8(panels[0] + p_substate), 2);
    EXPECT_EQ(mem.s16(panels[0] + p_count), 180);
    EXPECT_EQ(cursor(), 4);
    EXPECT_EQ(panel_name(), std::string(1, (char)letter(7)));
    EXPECT_EQ(entry_name(0, 1), panel_name());
    EXPECT_EQ(sound.requests(), (std::vector<SoundRequest>{{SoundRoutine::sound_play_side, 65, 0}}));
}

TEST_F(NameEntry, TheTimeoutKeepsTheConfirmedLetters) {
    type(0);
    type(1);
    set_u8(panels[0] + p_letter, 9);
    mem.set_u16(panels[0] + p_count, 2);
    step();
    EXPECT_EQ(u8(panels[0] + p_substate), 1);
    EXPECT_EQ(u8(panels[0] + p_name + 2), letter(9)) << "blinking";
    step();
    EXPECT_EQ(u8(panels[0] + p_substate), 2);
    EXPECT_EQ(panel_name(), "AB");
    EXPECT_EQ(entry_name(0, 1), "AB");
}

TEST_F(NameEntry, ANameOnTheListIsReplaced) {
    type(1);
    type(0);
    type(3);
    EXPECT_EQ(panel_name().substr(0, 3), "BAD");
    keys(0x8000);
    step();
    EXPECT_EQ(u8(panels[0] + p_substate), 2);
    EXPECT_EQ(panel_name(), "RPL");
    EXPECT_EQ(entry_name(0, 1), "RPL");
}

TEST_F(NameEntry, TheResultBlinksAndEndsWithStartOrAfterItsTime) {
    type(24);
    set_u8(panels[0] + p_letter, 48);
    keys(0x8000);
    step();
    ASSERT_EQ(u8(panels[0] + p_substate), 2);
    keys(0);
    mem.set_u16(frame_counter, 0x10);
    step();
    EXPECT_EQ(panel_name(), "___");
    mem.set_u16(frame_counter, 0x04);
    step();
    EXPECT_EQ(panel_name(), std::string(1, (char)letter(24)));
    for (int i = 0; i < 177; i++) {
        step();
    }
    EXPECT_EQ(u8(panels[0] + p_substate), 2);
    set_u8(panel_hold, 2);
    step();
    EXPECT_EQ(u8(panels[0] + p_state), 4) << "after 180 frames";
    EXPECT_EQ(u8(scene_extra_hold), 0);
    EXPECT_EQ(u8(panel_hold), 0);

    set_u8(panels[0] + p_state, 3);
    set_u8(panels[0] + p_substate, 2);
    mem.set_u16(panels[0] + p_count, 100);
    keys(0x1000);
    step();
    EXPECT_EQ(u8(panels[0] + p_state), 4) << "Start";
}

TEST_F(Ranking, NameIsListedStopsAtTheEndMarker) {
    const struct {
        const char* name;
        uint32_t listed;
    } cases[] = {{"BAD", 1}, {"XYZ", 1}, {"END", 0}, {"ABC", 0}, {"", 0}};
    for (const auto& c : cases) {
        mem.write_cstring(0x80390200, c.name);
        EXPECT_EQ(v0(call(name_is_listed, {0x80390200})), c.listed) << c.name;
    }
}

} // namespace
} // namespace zbc::test
