#include "match_fixture.h"

namespace zbc::test {
namespace {

using namespace match;

class MatchStateInit : public MatchTest {
protected:
    FakeFunction* options = nullptr;
    MatchStateInit() { options = &install_entry_fake(options_apply); }
};

struct Range {
    uint32_t start, end;
};
// The four blocks and the two player records.
constexpr Range init_cleared[] = {{0x801D2070, 0x801D20A8}, {0x801D7B30, 0x801D7B50}, {0x801D5580, 0x801D5594},
                                  {0x801D7B70, 0x801D7BC4}, {player_1, player_1 + 316}, {player_2, player_2 + 316}};

TEST_F(MatchStateInit, GameStateInitClearsExactlyItsBlocksAndLinksThePlayers) {
    // Every byte around the blocks is marked; the play-time records too.
    for (const Range& r : init_cleared) {
        mem.fill(r.start - 0x40, r.end - r.start + 0x80, 0xA5);
    }
    mem.fill(0x801D7B50, 0x20, 0x5A);
    uint8_t options_saw_side = 0xFF;
    options->behaves([&](uint8_t* rdram, recomp_context*) {
        options_saw_side = recomp::guest_read_u8(rdram, player_2 + 5);
    });
    call(game_state_init);

    auto cleared = [](uint32_t a) {
        for (const Range& r : init_cleared) {
            if (a >= r.start && a < r.end) {
                return true;
            }
        }
        return false;
    };
    struct Word {
        uint32_t at, value;
    };
    const Word links[] = {
        {player_1 + 0xB0, 0x801CE2E0}, {player_2 + 0xB0, 0x801CD8C0}, {player_1 + 0x110, 0x801BCB38},
        {player_2 + 0x110, 0x801D0E10}, {player_1 + 0xB4, 0x800CD4B0}, {player_2 + 0xB4, 0x800CD4B6},
        {player_1 + 0xB8, 0x800D2FB0}, {player_2 + 0xB8, 0x800D2FB6}, {player_1 + 0xD0, player_2},
        {player_2 + 0xD0, player_1},   {player_1 + 0xD4, 0x801D4478}, {player_2 + 0xD4, 0x801D44AC},
        {player_1 + 0xD8, 0x801D55A0}, {player_2 + 0xD8, 0x801D55D8},
    };
    auto expected_byte = [&](uint32_t a) -> uint8_t {
        for (const Word& w : links) {
            if (a >= w.at && a < w.at + 4) {
                return (uint8_t)(w.value >> (8 * (3 - (a - w.at))));
            }
        }
        if (a == 0x801D7B40 || a == 0x801D7B41 || a == player_2 + 5) {
            return 1;
        }
        if (a >= 0x801D7B50 && a < 0x801D7B70) {
            return 0x5A;
        }
        return cleared(a) ? 0 : 0xA5;
    };
    for (const Range& r : init_cleared) {
        for (uint32_t a = r.start - 0x40; a < r.end + 0x40; a++) {
            ASSERT_EQ(mem.u8(a), expected_byte(a)) << std::hex << a;
        }
    }
    EXPECT_EQ(options->call_count(), 1u);
    EXPECT_EQ(options_saw_side, 1) << "the options are applied to the linked players";
}

TEST_F(MatchStateInit, GameStateInitResetsTheSpriteDrawList) {
    mem.set_u32(0x800CA1A0, 7);
    call(game_state_init);
    EXPECT_EQ(mem.u32(0x800CA1A0), 0u) << "drawlist_init ran";
}

TEST_F(MatchStateInit, PlayersSetLevelByMode) {
    const struct {
        uint32_t mode;
        uint8_t setting, choice_1, choice_2;
        uint8_t level_1, level_2;
    } cases[] = {
        {0, 0, 9, 3, 10, 10},  // 16 and 10: both capped or at the top
        {0, 4, 2, 6, 5, 9},    // 2 - 4 + 7, 6 - 4 + 7
        {0, 4, 0, 3, 3, 6},
        {0, 3, 3, 4, 7, 8},
        {0, 9, 1, 0, 10, 10},  // below 0 wraps and is capped too
        {1, 0, 9, 9, 7, 7},
        {1, 4, 0, 0, 3, 3},
        {1, 8, 0, 0, 10, 10},  // 7 - 8 wraps
        {3, 2, 0, 0, 5, 5},
        {2, 0, 9, 9, 5, 5},
        {2, 4, 0, 0, 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << (int)c.setting << " " << (int)c.choice_1);
        mem.set_u8(level_setting, c.setting);
        mem.set_u8(player_1 + 0x56, c.choice_1);
        mem.set_u8(player_2 + 0x56, c.choice_2);
        call(players_set_level, {c.mode});
        EXPECT_EQ(mem.u8(player_1 + 0x74), c.level_1);
        EXPECT_EQ(mem.u8(player_2 + 0x74), c.level_2);
    }
}

TEST_F(MatchStateInit, NewGameResetClearsTheGameAndSetsTheLevels) {
    for (uint32_t a : {0x801D7B7Eu, 0x801D7B7Fu, 0x801D7B83u, 0x801D7BA1u, 0x801D7BA2u, 0x801D7B7Du}) {
        mem.set_u8(a, 0x33);
    }
    mem.set_u8(0x801D7B80, 0x44); // a neighbour that stays
    mem.set_u32(0x801D89E4, 0x12345678);
    mem.set_u8(level_setting, 1);
    for (uint8_t flag : {0, 1}) {
        SCOPED_TRACE(flag);
        mem.set_u8(match_mode_flag, flag);
        for (uint32_t p : {player_1, player_2}) {
            mem.set_u8(p + 0x56, 2);
            mem.set_u8(p + 0x68, 9);
            mem.set_u32(p + 0x104, 1234);
            mem.set_u32(p + 0x108, 777);
        }
        call(match_new_game_reset);
        for (uint32_t a : {0x801D7B7Eu, 0x801D7B7Fu, 0x801D7B83u, 0x801D7BA1u, 0x801D7BA2u, 0x801D7B7Du}) {
            EXPECT_EQ(mem.u8(a), 0) << std::hex << a;
        }
        EXPECT_EQ(mem.u8(0x801D7B80), 0x44);
        EXPECT_EQ(mem.u32(0x801D89E4), 0u);
        for (uint32_t p : {player_1, player_2}) {
            EXPECT_EQ(mem.u8(p + 0x74), 8);
            EXPECT_EQ(mem.u8(p + 0x68), flag == 0 ? 0 : 9);
            EXPECT_EQ(mem.u32(p + 0x104), 0u);
            EXPECT_EQ(mem.u32(p + 0x108), 777u);
        }
    }
}

TEST_F(MatchStateInit, HandlerIndexSelectReadsTheStageRowOrTheSpecialCounter) {
    for (uint32_t i = 0; i < 32; i++) {
        mem.set_u8(0x8007C049 + i, (uint8_t)(0x40 + i));
    }
    mem.set_u8(special_wins, 0x3C);
    const struct {
        uint8_t special, stage;
        int8_t column;
        uint8_t expected;
    } cases[] = {
        {0, 2, 0, 0x46}, {0, 2, 2, 0x48}, {0, 3, 1, 0x4A},
        {0, 3, -1, 0x48}, // the previous stage's last column
        {0, 0, 0, 0x40},  {1, 3, 1, 0x3C}, {2, 3, 1, 0x4A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.special << " " << (int)c.stage << " " << (int)c.column);
        mem.set_u8(menu_special_flag, c.special);
        mem.set_u8(match_stage, c.stage);
        mem.set_u8(stage_column, (uint8_t)c.column);
        mem.set_u8(handler_index, 0xEE);
        EXPECT_EQ(v0(call(handler_index_select)), c.expected);
        EXPECT_EQ(mem.u8(handler_index), c.expected);
    }
}

TEST_F(MatchStateInit, PlayerSpeedResetStartsAtStepTwoOfItsLevel) {
    plant_speed_table();
    mem.set_u8(player_2 + 0x74, 6);
    mem.set_u8(player_2 + 0x64, 9);
    mem.set_u8(player_2 + 0x65, 8);
    call(player_speed_reset, {player_2});
    EXPECT_EQ(mem.u8(player_2 + 0x64), 2);
    EXPECT_EQ(mem.u8(player_2 + 0x65), 2);
    EXPECT_EQ(mem.u8(player_2 + 0x66), speed_value(6, 2));
}

} // namespace
} // namespace zbc::test
