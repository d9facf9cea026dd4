// The falling piece: overlap and writing, spawning, the next piece, the fall
// speed and the preview.
#include <algorithm>
#include <ostream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "death.h"
#include "gameplay_fixture.h"

namespace zbc::test {
namespace {

using namespace layout;

class Pieces : public GameplayTest {
protected:
    Pieces() {
        // Distribution row of play mode 1: kinds 0 to 2 in an uneven pattern.
        for (uint32_t c = 0; c < 32; c++) {
            mem.set_u8(distribution + c, (uint8_t)((c * c + c / 3) % 3));
        }
        mem.set_u32(rand_state, 0xBEEF);
        mem.set_u8(player1 + speed_set, 1);
        mem.set_u8(player2 + speed_set, 1);
        GuestTable(rdram(), pieces_per_level).u8(12).u8(10);
        // Speed set 1: level n falls every 30 - n frames.
        for (uint32_t level = 0; level < 18; level++) {
            mem.set_u8(fall_intervals + 18 + level, (uint8_t)(30 - level));
        }
    }
};

TEST_F(Pieces, HiddenRowsNeverCollideAndAreNeverWritten) {
    // Kind 0 upright covers grid rows 0 to 3 of its centre column: at row -4
    // its top cell lies in field row 0.
    place_piece(player1, 0, 3, -4);
    uint32_t field_row0 = field1 + 0 * 18 + 4 + 3;
    mem.set_u8(field_row0, 9);
    EXPECT_EQ(v0(call(piece_collides, {player1, 0x80360000, 0x80360004})), 0u);
    mem.set_u8(cell(field1, -5, 3), 9);
    mem.set_u32(0x80360000, 100);
    mem.set_u32(0x80360004, 100);
    EXPECT_EQ(v0(call(piece_collides, {player1, 0x80360000, 0x80360004})), 1u);
    EXPECT_EQ(mem.s32(0x80360000), 100); // column offset 0
    EXPECT_EQ(mem.s32(0x80360004), 99);  // row offset -1

    mem.set_u8(cell(field1, -5, 3), 0);
    mem.set_u8(field_row0, 0);
    call(piece_write_field, {player1});
    EXPECT_EQ(mem.u8(field_row0), 0);
    EXPECT_EQ(mem.u8(cell(field1, -5, 3)), 1);
    EXPECT_EQ(mem.u8(cell(field1, -3, 3)), 1);
    EXPECT_EQ(mem.u8(cell(field1, -2, 3)), 0);
}

TEST_F(Pieces, RestingTestsOneRowLowerWithoutMoving) {
    place_piece(player1, 1, 4, 15); // the square covers visible rows 15 and 16
    EXPECT_EQ(v0(call(piece_resting, {player1})), 0u);
    place_piece(player1, 1, 4, 16);
    EXPECT_EQ(v0(call(piece_resting, {player1})), 1u); // the floor
    EXPECT_EQ(mem.s32(player1 + row), 16);
    EXPECT_EQ(v0(call(piece_bottom_row, {player1})), 17u);
    place_piece(player1, 0, 4, -6);
    EXPECT_EQ(v0(call(piece_bottom_row, {player1})), 0u); // -7 is negative
}

TEST_F(Pieces, SpawnMakesTheNextPieceCurrent) {
    mem.set_u8(player1 + next_kind, 0x82);
    mem.set_u32(player1 + next_shape_table, normal_shapes);
    mem.set_u32(player1 + lock_timer, 3);
    mem.set_u8(player1 + rotation, 2);
    mem.set_u32(player1 + ai_buttons, 0xFFFF);
    mem.set_u32(player1 + blocked_dir, 0x300);
    mem.set_u8(player1 + ai_state, 9);
    call(piece_spawn, {player1});
    EXPECT_EQ(mem.s8(player1 + kind), 2);
    EXPECT_EQ(mem.s32(player1 + column), 0 - 1 + 4); // spawn bytes of kind 2: -1, 3
    EXPECT_EQ(mem.s32(player1 + row), 3);
    EXPECT_EQ(mem.s32(player1 + lock_timer), 60);
    EXPECT_EQ(mem.u8(player1 + rotation), 0);
    EXPECT_EQ(mem.u8(player1 + fresh), 1);
    EXPECT_EQ(mem.u8(player1 + piece_visible), 1);
    EXPECT_EQ(mem.u32(player1 + ai_buttons), 0u);
    EXPECT_EQ(mem.u32(player1 + blocked_dir), 0u);
    EXPECT_EQ(mem.u8(player1 + ai_state), 0);
    EXPECT_EQ(mem.s32(player1 + fall_interval), 30);
    EXPECT_EQ(mem.s32(player1 + fall_countdown), 30);
    EXPECT_EQ(mem.s8(player1 + state), 0); // room to spawn
}

// The order in which pieces are handed out does not depend on which player
// asks first: both draw from one shared sequence.
TEST_F(Pieces, TwoPlayersDrawFromOneSharedSequence) {
    auto hand_out = [&](const std::vector<uint32_t>& order) {
        mem.set_u32(rand_state, 0xBEEF);
        mem.set_u8(shared_next_kind, 1);
        std::vector<uint32_t> kinds;
        for (uint32_t p : order) {
            call(piece_generate_next, {p});
            kinds.push_back(mem.u8(p + next_kind));
        }
        return kinds;
    };
    std::vector<uint32_t> first = hand_out({player1, player2, player1, player2, player1, player2, player1, player2});
    std::vector<uint32_t> second = hand_out({player2, player1, player2, player1, player2, player1, player2, player1});
    EXPECT_EQ(first, second);
    EXPECT_EQ(first[0], 1u);
    // Not a constant: the rolls reach the table.
    EXPECT_NE(std::count(first.begin(), first.end(), first[0]), (long)first.size());
    // Each player, asked alone, would get the same kinds in the same order.
    std::vector<uint32_t> alone = hand_out({player1, player1, player1, player1, player1, player1, player1, player1});
    EXPECT_EQ(alone, first);
}

TEST_F(Pieces, ForcedKindZeroAndForcedNext) {
    mem.set_u8(forced_kind_zero_count, 2);
    mem.set_u8(shared_next_kind, 2);
    call(piece_generate_next, {player1});
    EXPECT_EQ(mem.u8(player1 + next_kind), 2);
    EXPECT_EQ(mem.u8(shared_next_kind), 0);
    EXPECT_EQ(mem.u8(forced_kind_zero_count), 1);
    EXPECT_EQ(mem.u32(rand_state), 0xBEEFu); // no roll

    mem.set_u8(player1 + forced_next, 1 + 2);
    show_second(actor_list_p1, true);
    call(piece_generate_next, {player1});
    EXPECT_EQ(mem.u8(shared_next_kind), 2);
    EXPECT_EQ(mem.u8(player1 + forced_next), 0);
    EXPECT_EQ(told(actor_list_p1), 0x80u | 10);
    EXPECT_EQ(second(actor_list_p1), 0u);

    // Another type only clears the forced kind.
    mem.set_u8(player2 + player_type, 1);
    mem.set_u8(player2 + forced_next, 1 + 2);
    mem.set_u8(forced_kind_zero_count, 3);
    uint8_t before = mem.u8(shared_next_kind);
    call(piece_generate_next, {player2});
    EXPECT_EQ(mem.u8(player2 + next_kind), before);
    EXPECT_EQ(mem.u8(forced_kind_zero_count), 3);
    EXPECT_EQ(mem.u8(player2 + forced_next), 0);
}

TEST_F(Pieces, AttackItemBecomesASpecialPieceWithItsFlag) {
    mem.set_u8(shared_next_kind, 2);
    call(attack_queue_push, {player1, 0x85});
    show_second(actor_list_p1, true);
    recomp_context ctx = call(piece_generate_next, {player1});
    EXPECT_EQ(v0(ctx), 1u);
    EXPECT_EQ(mem.u8(player1 + next_kind), 0x84);
    EXPECT_EQ(mem.u32(player1 + next_shape_table), special_shapes);
    EXPECT_EQ(mem.u8(shared_next_kind), 2);
    EXPECT_EQ(told(actor_list_p1), 0x80u | 10);
    EXPECT_EQ(second(actor_list_p1), 0u);

    call(attack_queue_push, {player1, 1}); // special kind 0 announces itself
    call(piece_generate_next, {player1});
    EXPECT_EQ(mem.u8(player1 + next_kind), 0);
    EXPECT_EQ(told(actor_list_p1), 0x80u | 9);
    EXPECT_EQ(second(actor_list_p1), 1u);
}

TEST_F(Pieces, ARowReceiverGoesToRisingRows) {
    mem.set_u8(player1 + player_type, 1);
    mem.set_u8(player1 + state, 1);
    mem.set_u8(shared_next_kind, 2);
    call(attack_queue_push, {player1, 3});
    // Shown, so that the end of a second piece would show as well.
    show_second(actor_list_p1, true);
    EXPECT_EQ(v0(call(piece_generate_next, {player1})), 0u);
    EXPECT_EQ(mem.u8(player1 + rows_to_rise), 3);
    EXPECT_EQ(mem.s8(player1 + state), 7);
    EXPECT_EQ(mem.u8(player1 + piece_visible), 0);
    EXPECT_EQ(mem.u8(player1 + next_kind), 2);
    EXPECT_NE(mem.u32(rand_state), 0xBEEFu);
    EXPECT_EQ(told(actor_list_p1), no_event);
    EXPECT_EQ(second(actor_list_p1), 1u);
}

TEST_F(Pieces, TheRollReadsThePlayModesRowOfTheDistribution) {
    // Every byte of the four rows distinct, the unused 32nd byte too.
    for (uint32_t i = 0; i < 4 * 32; i++) {
        mem.set_u8(distribution + i, (uint8_t)(i + 1));
    }
    const struct {
        uint8_t mode;
        uint32_t row;
    } cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 0}, {7, 2}, {0, 3}};
    uint32_t seed = 0x1234567;
    mem.set_u32(rand_state, seed);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        mem.set_u8(play_mode, c.mode);
        for (int draw = 0; draw < 12; draw++) {
            uint32_t expected = c.row * 32 + next_rand(seed) % 31 + 1;
            call(piece_generate_next, {player2});
            ASSERT_EQ(mem.u8(shared_next_kind), expected) << draw;
        }
    }
}

TEST_F(Pieces, SpecialKind33AnnouncesItselfLikeKind0) {
    const struct {
        uint8_t item;
        uint8_t next;
        uint32_t event;
    } cases[] = {{34, 33, 9}, {35, 34, 10}, {33, 32, 10}, {1, 0, 9}, {0x80 | 34, 0x80 | 33, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        call(attack_queue_push, {player1, c.item});
        // The characters show the other state, so that the event shows.
        forget_events();
        show_second(actor_list_p1, c.event == 10);
        call(piece_generate_next, {player1});
        EXPECT_EQ(mem.u8(player1 + next_kind), c.next);
        EXPECT_EQ(told(actor_list_p1), 0x80 | c.event);
        EXPECT_EQ(second(actor_list_p1), c.event == 9 ? 1u : 0u);
    }
}

TEST_F(Pieces, AType1PlayerOnlyClearsItsForcedNext) {
    mem.set_u8(player1 + player_type, 1);
    uint32_t seed = 0xBEEF;
    // With an item: rising rows, and the forced kind is dropped.
    call(attack_queue_push, {player1, 2});
    mem.set_u8(player1 + forced_next, 1 + 2);
    uint32_t rolled = mem.u8(distribution + next_rand(seed) % 31);
    call(piece_generate_next, {player1});
    EXPECT_EQ(mem.s8(player1 + state), 7);
    EXPECT_EQ(mem.u8(player1 + forced_next), 0);
    EXPECT_EQ(mem.u8(shared_next_kind), rolled);
    // Without one: a normal piece, the roll stands.
    for (int i = 0; i < 4; i++) {
        mem.set_u8(player1 + forced_next, 1 + 5);
        rolled = mem.u8(distribution + next_rand(seed) % 31);
        call(piece_generate_next, {player1});
        EXPECT_EQ(mem.u8(player1 + forced_next), 0);
        EXPECT_EQ(mem.u8(shared_next_kind), rolled);
    }
}

TEST_F(Pieces, ComputerNeverGetsTheSameStrongPieceFourTimes) {
    mem.set_u8(player1 + flags, 0x80);
    std::vector<uint32_t> kinds;
    for (int i = 0; i < 4; i++) {
        call(attack_queue_push, {player1, 35});
        call(piece_generate_next, {player1});
        kinds.push_back(mem.u8(player1 + next_kind));
    }
    EXPECT_EQ(kinds, (std::vector<uint32_t>{34, 34, 34, 35}));
    EXPECT_EQ(mem.u32(computer_history), 0x22222223u); // bytes 34, 34, 34, 35
    EXPECT_EQ(mem.u8(computer_history_index), 0);
}

TEST_F(Pieces, FirstStepOnTheEleventhFrameThenEveryFourth) {
    for (uint32_t level = 0; level < 18; level++) {
        mem.set_u8(fall_intervals + 18 + level, 3);
    }
    call(piece_spawn, {player1});
    std::vector<int> steps;
    for (int frame = 1; frame <= 23; frame++) {
        if (v0(call(gravity_step, {player1})) != 0) {
            steps.push_back(frame);
            EXPECT_EQ(mem.u8(player1 + fresh), 0);
        }
    }
    EXPECT_EQ(steps, (std::vector<int>{11, 15, 19, 23}));
    EXPECT_EQ(mem.s32(player1 + row), 1 + 4); // spawned at row 1 (kind 0)
}

TEST_F(Pieces, FirstStepOfANewPieceTakesAtLeastElevenFrames) {
    const struct {
        uint8_t interval;
        int32_t countdown;
    } cases[] = {{3, 10}, {9, 10}, {10, 10}, {11, 11}};
    for (const auto& c : cases) {
        mem.set_u8(fall_intervals + 18, c.interval);
        call(piece_spawn, {player1});
        EXPECT_EQ(mem.s32(player1 + fall_countdown), c.countdown) << (int)c.interval;
        EXPECT_EQ(mem.s32(player1 + fall_interval), c.interval) << (int)c.interval;
    }
}

TEST_F(Pieces, FallIntervalByTypeLevelAndClock) {
    // One byte past the table too, where the image holds other data.
    for (uint32_t i = 0; i < 57; i++) {
        mem.set_u8(type2_intervals + i, (uint8_t)(0x40 + i));
    }
    const struct {
        const char* name;
        uint8_t type;
        uint16_t pieces;
        int8_t base;
        uint8_t minutes;
        uint8_t seconds;
        uint8_t set;
        uint16_t rows;
        int32_t interval;
        int32_t level;
    } cases[] = {
        {"Level0", 0, 9, 0, 0, 0, 1, 0, 30, 0},
        {"Level1", 0, 10, 0, 0, 0, 1, 0, 29, 1},
        {"CappedAtNineBeforeThreeMinutes", 0, 200, 0, 2, 59, 1, 0, 21, 9},
        {"SeventeenFromThreeMinutes", 0, 200, 0, 3, 0, 1, 0, 13, 17},
        {"LevelBaseSubtracts", 0, 35, 2, 0, 0, 1, 0, 29, 1},
        {"NegativeLevelIsZero", 1, 5, 3, 0, 0, 1, 0, 30, 0},
        {"Type2At550RowsAndSet10", 2, 0, 0, 0, 0, 10, 550, 0x40 + 55, 0},
        {"Type2At560RowsAndSet10IsZero", 2, 0, 0, 0, 0, 10, 560, 0, 0},
        {"Type2Set1", 2, 0, 0, 0, 0, 1, 25, 0x40 + 47, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mem.set_u8(player1 + player_type, c.type);
        mem.set_u16(player1 + piece_count, c.pieces);
        mem.set_u8(player1 + level_base, (uint8_t)c.base);
        mem.set_u8(clock_minutes, c.minutes);
        mem.set_u8(clock_seconds, c.seconds);
        mem.set_u8(player1 + speed_set, c.set);
        mem.set_u16(player1 + rows_cleared, c.rows);
        EXPECT_EQ((int32_t)v0(call(fall_interval_routine, {player1})), c.interval);
        if (c.type != 2) {
            EXPECT_EQ((int32_t)v0(call(player_speed_level, {player1})), c.level);
        }
    }
}

TEST_F(Pieces, ZeroPiecesPerLevelEndsAtTheRoutinesAddress) {
    mem.set_u8(pieces_per_level + 1, 0);
    const struct {
        uint32_t vram;
        const char* message;
    } cases[] = {
        {fall_interval_routine, "Encountered break at original vram 0x80016138\n"},
        {player_speed_level, "Encountered break at original vram 0x80016068\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                call(c.vram, {player1});
            },
            ::testing::ExitedWithCode(1), exact_message(c.message));
    }
}

TEST_F(Pieces, SpawnIntoTheStackTopsOut) {
    const struct {
        const char* name;
        uint8_t type;
        uint8_t opponent_state;
        uint8_t mode;
        uint8_t state;
        uint8_t own_in_play;
        uint8_t opponent_in_play;
    } cases[] = {
        {"TopsOut", 0, 1, 1, 3, 0, 0},
        {"OpponentToppedOutFirst", 0, 3, 1, 1, 1, 1},
        {"Mode7KeepsBothInPlay", 0, 1, 7, 3, 1, 1},
        {"Type2LeavesTheOpponent", 2, 3, 1, 3, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mem.set_u8(player1 + player_type, c.type);
        mem.set_u8(player1 + state, 1);
        mem.set_u8(player1 + in_play, 1);
        mem.set_u8(player1 + piece_visible, 0);
        mem.set_u8(player2 + state, c.opponent_state);
        mem.set_u8(player2 + in_play, 1);
        mem.set_u8(play_mode, c.mode);
        mem.set_u8(0x801D7B8D, 0);
        place_piece(player1, 1, 4, 2);
        call(piece_spawn_check, {player1});
        EXPECT_EQ(mem.u8(player1 + state), 1); // the field is still empty
        mem.set_u8(cell(field1, 2, 4), 8);
        call(piece_spawn_check, {player1});
        EXPECT_EQ(mem.u8(player1 + state), c.state);
        EXPECT_EQ(mem.u8(player1 + in_play), c.own_in_play);
        EXPECT_EQ(mem.u8(player2 + in_play), c.opponent_in_play);
        EXPECT_EQ(mem.u8(0x801D7B8D), c.state == 3 ? 3 : 0);
        mem.set_u8(cell(field1, 2, 4), 0);
    }
}

TEST_F(Pieces, PreviewDrawsTheNextPieceAsScaledTiles) {
    mem.set_u8(player1 + show_next, 1);
    mem.set_u8(player1 + next_kind, 0x81); // the square, flag bit ignored
    GuestTable(rdram(), preview_tiles + 2 * 2).u8(5).u8(6);
    call(player_draw_next, {player1});
    std::vector<uint32_t> words = display_words();
    const std::vector<uint32_t> setup = {
        0x06000000, 0x80079830, 0xBA000E02, 0x00008000, 0xFD500000, 0x8007F568, 0xF5500000, 0x07000000,
        0xE6000000, 0,          0xF3000000, 0x071FF200, 0xE7000000, 0,          0xF5480800, 0,
        0xF2000000, 0x0007C07C, 0xFD100000, 0x8007F970, 0xE8000000, 0,          0xF5000100, 0x07000000,
        0xE6000000, 0,          0xF0000000, 0x073FC000, 0xE7000000, 0};
    ASSERT_EQ(words.size(), setup.size() + 4 * 6 + 2);
    EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + (long)setup.size()), setup);
    // Cell (2, 2) of the grid: x 99, y 61, 5 x 5 pixels.
    const std::vector<uint32_t> first = {0xE4000000u | (104u * 4 << 12) | 66u * 4, (99u * 4 << 12) | 61u * 4,
                                         0xB4000000u, (5u * 32 << 16) | 6u * 32,
                                         0xB3000000u, 0x06660666u};
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + 30, words.begin() + 36), first);
    // Cell (2, 3): one tile right.
    EXPECT_EQ(words[36 + 1], (104u * 4 << 12) | 61u * 4);
    // Cell (3, 3): one tile right and one down.
    EXPECT_EQ(words[30 + 18 + 1], (104u * 4 << 12) | 66u * 4);
    EXPECT_EQ(words[words.size() - 2], 0xBA000E02u);
    EXPECT_EQ(words.back(), 0u);
}

// A preview cell as the list draws it: its upper left pixel and the texel
// its tile starts at; every cell is 5 x 5 pixels.
struct PreviewCell {
    uint32_t x, y, s, t;
    bool operator==(const PreviewCell&) const = default;
};

void PrintTo(const PreviewCell& c, std::ostream* out) {
    *out << "(" << c.x << ", " << c.y << ") texel (" << c.s << ", " << c.t << ")";
}

// The texture rectangles between the preview's set-up (30 words) and its
// closing word, six words each.
std::vector<PreviewCell> preview_cells(const std::vector<uint32_t>& words) {
    std::vector<PreviewCell> cells;
    for (size_t k = 30; k + 6 <= words.size() && words[k] >> 24 == 0xE4; k += 6) {
        const uint32_t right = words[k] >> 12 & 0xFFF, bottom = words[k] & 0xFFF;
        const uint32_t left = words[k + 1] >> 12 & 0xFFF, top = words[k + 1] & 0xFFF;
        EXPECT_EQ(right - left, 5u * 4) << "cell " << cells.size();
        EXPECT_EQ(bottom - top, 5u * 4) << "cell " << cells.size();
        cells.push_back({left / 4, top / 4, (words[k + 3] >> 16) / 32, (words[k + 3] & 0xFFFF) / 32});
    }
    return cells;
}

struct PreviewCase {
    const char* name;
    uint32_t player;
    uint8_t next_kind;
    bool special_table;
    int8_t shake;
    // The piece after next (the shared next kind) and the piece in play.
    uint8_t after_next, in_play;
    std::vector<PreviewCell> cells;
};

// Each cell value has a tile of its own (value v at texel (8v, 8v + 1)), the
// shared next kind (the piece after next) and the piece in play are kinds
// whose shapes differ from the next one's, so a preview of the wrong kind,
// the wrong tile or a cell moved by a row shows.
TEST_F(Pieces, PreviewCellsAreTheNextKindsGridInItsOwnTiles) {
    for (uint32_t v = 1; v <= 5; v++) {
        GuestTable(rdram(), preview_tiles + 2 * v).u8((uint8_t)(8 * v)).u8((uint8_t)(8 * v + 1));
    }
    const auto tile = [](uint32_t x, uint32_t y, uint32_t v) { return PreviewCell{x, y, 8 * v, 8 * v + 1}; };
    const PreviewCase cases[] = {
        // Kind 1, the square, at grid rows 2 and 3, columns 2 and 3; the flag
        // bit of a special piece's announcement is no part of the kind.
        {"SquareOnTheLeft", player1, 0x81, false, 0, 3, 2,
         {tile(99, 61, 2), tile(104, 61, 2), tile(99, 66, 2), tile(104, 66, 2)}},
        // Kind 3: one centre cell of value 4; the right box starts at 206.
        {"CentreCellOnTheRight", player2, 3, false, 0, 2, 1, {tile(216, 61, 4)}},
        // Kind 2: a bar across grid row 2, columns 0 to 3, raised by the shake.
        {"BarRaisedByTheShake", player1, 2, false, -3, 3, 1,
         {tile(89, 58, 3), tile(94, 58, 3), tile(99, 58, 3), tile(104, 58, 3)}},
        // Kind 0: the upright bar, rotation 0 whatever the piece's rotation.
        {"UprightBarInItsFirstRotation", player2, 0, false, 0, 3, 1,
         {tile(216, 51, 1), tile(216, 56, 1), tile(216, 61, 1), tile(216, 66, 1)}},
        // Kind 0 of the special table, which has no other kind: its one
        // centre cell of value 5.
        {"SpecialTable", player1, 0, true, 0, 0, 0, {tile(99, 61, 5)}},
    };
    for (const PreviewCase& c : cases) {
        SCOPED_TRACE(c.name);
        mem.set_u32(display_list_pointer, display_list);
        mem.set_u8(c.player + show_next, 1);
        mem.set_u8(c.player + next_kind, c.next_kind);
        mem.set_u32(c.player + next_shape_table, c.special_table ? special_shapes : normal_shapes);
        mem.set_u8(c.player + shake, (uint8_t)c.shake);
        mem.set_u8(c.player + rotation, 1);
        mem.set_u8(c.player + kind, c.in_play);
        mem.set_u8(shared_next_kind, c.after_next);
        call(player_draw_next, {c.player});
        EXPECT_THAT(preview_cells(display_words()), ::testing::ElementsAreArray(c.cells));
    }
}

TEST_F(Pieces, PreviewOfTheRightSideFollowsTheShake) {
    mem.set_u8(player2 + show_next, 1);
    mem.set_u8(player2 + next_kind, 1);
    mem.set_u8(player2 + shake, 0xFC);
    call(player_draw_next, {player2});
    EXPECT_EQ(display_words()[31], (216u * 4 << 12) | 57u * 4);
}

TEST_F(Pieces, NoPreviewWhenHiddenOrForAType2Computer) {
    mem.set_u8(player1 + next_kind, 1);
    call(player_draw_next, {player1});
    mem.set_u8(player2 + show_next, 1);
    mem.set_u8(player2 + next_kind, 1);
    mem.set_u8(player2 + player_type, 2);
    mem.set_u8(player2 + flags, 0x81);
    call(player_draw_next, {player2});
    EXPECT_TRUE(display_words().empty());
}

} // namespace
} // namespace zbc::test
