// One frame of play, the lock with its scoring and attacks, and the sequence
// after a lock.
#include <gtest/gtest.h>

#include <algorithm>

#include "gameplay_fixture.h"

namespace zbc::test {
namespace {

using namespace layout;

// What the rumble request and the four-row effect start leave (one byte per
// side; the effect's words per side).
constexpr uint32_t rumble_request = 0x801D2088;
constexpr uint32_t four_row_effect_on = 0x800C49B5, four_row_effect_y = 0x800C49BC;

class PieceControl : public GameplayTest {
protected:
    PieceControl() {
        mem.set_u8(player1 + state, 1);
        mem.set_u32(player1 + fall_countdown, 1000);
        mem.set_u32(player1 + fall_interval, 1000);
        mem.set_u32(player1 + lock_timer, 60);
        mem.set_u8(player1 + speed_set, 1);
        GuestTable(rdram(), pieces_per_level).u8(12).u8(10);
        GuestTable(rdram(), thresholds + 11).u8(50).u8(60).u8(70);
        GuestTable(rdram(), clear_sounds).u8(61).u8(62).u8(63).u8(0);
        GuestTable(rdram(), big_clear_sounds).u8(64).u8(65).u8(66);
        GuestTable(rdram(), reactions).u8(21).u8(22).u8(23).u8(24).u8(25).u8(26).u8(27).u8(28).u8(29);
        // Strengths of speed set 1: 0x40 + time level x 5 + rows - 1, and
        // the other tables apart by 0x20.
        for (uint32_t i = 0; i < 20; i++) {
            mem.set_u8(strength_type0 + 20 + i, (uint8_t)(0x40 + i));
            mem.set_u8(strength_human + 20 + i, (uint8_t)(0x60 + i));
            mem.set_u8(strength_computer + 20 + i, (uint8_t)(0x80 + i));
        }
        mem.set_u8(character1 + 3, 0xEE);
        mem.set_u8(character2 + 3, 0xEE);
    }

    void frame(uint16_t pressed = 0, uint16_t held = 0) {
        set_pads(pads1, pressed, held);
        call(player_control, {player1});
    }
};

TEST_F(PieceControl, LeftAndRightTogetherCancelWithoutATest) {
    // The square already overlaps a cell: a collision test would record a
    // blocked direction.
    place_piece(player1, 1, 4, 5);
    mem.set_u8(cell(field1, 5, 4), 8);
    frame(pad_left | pad_right, 0);
    EXPECT_EQ(mem.s32(player1 + column), 4);
    EXPECT_EQ(mem.s32(player1 + blocked_dir), 0);
    frame(pad_left, 0);
    EXPECT_EQ(mem.s32(player1 + blocked_dir), 0x200);
}

TEST_F(PieceControl, AWallBlocksTheMoveAndRecordsItsDirection) {
    const struct {
        const char* name;
        int32_t column;
        uint16_t button;
        int32_t to;
        int32_t blocked;
    } cases[] = {
        {"LeftWallWithL", 0, pad_left | 0x0020, 0, 0x200},
        {"RightWall", 8, pad_right, 8, 0x100},
        {"FreeLeft", 3, pad_left, 2, 0},
        {"FreeRight", 3, pad_right, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        place_piece(player1, 1, c.column, 5);
        mem.set_u32(player1 + blocked_dir, 0);
        frame(c.button, 0);
        EXPECT_EQ(mem.s32(player1 + column), c.to);
        EXPECT_EQ(mem.s32(player1 + row), 5);
        EXPECT_EQ(mem.s32(player1 + blocked_dir), c.blocked);
    }
}

TEST_F(PieceControl, SoftDropOntoTheStackUndoesTheFramesMove) {
    place_piece(player1, 1, 3, 16);
    mem.set_u8(player1 + fresh, 1);
    frame(pad_right, pad_down);
    EXPECT_EQ(mem.s32(player1 + column), 3);
    EXPECT_EQ(mem.s32(player1 + row), 16);
    EXPECT_EQ(mem.u8(player1 + fresh), 1);

    place_piece(player1, 1, 3, 10);
    mem.set_u32(player1 + fall_countdown, 7);
    frame(pad_right, pad_down);
    EXPECT_EQ(mem.s32(player1 + column), 4);
    EXPECT_EQ(mem.s32(player1 + row), 11);
    EXPECT_EQ(mem.s32(player1 + fall_countdown), 1000 - 1); // reset, then this frame's gravity tick
    EXPECT_EQ(mem.u8(player1 + fresh), 0);
}

TEST_F(PieceControl, BothRotateButtonsHeldDoNothing) {
    place_piece(player1, 0, 4, 5);
    mem.set_u8(player1 + fresh, 1);
    frame(pad_a, pad_a | pad_b);
    EXPECT_EQ(mem.u8(player1 + rotation), 0);
    EXPECT_TRUE(sounds().empty());
    frame(pad_a, pad_a);
    EXPECT_EQ(mem.u8(player1 + rotation), 1);
    frame(pad_b, pad_b);
    EXPECT_EQ(mem.u8(player1 + rotation), 0);
    frame(pad_b, pad_b);
    EXPECT_EQ(mem.u8(player1 + rotation), 3);
    frame(pad_b, pad_a | pad_b);
    EXPECT_EQ(mem.u8(player1 + rotation), 3);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{0, 0, 0}));
}

TEST_F(PieceControl, KickOfThreeColumnsRightMovesTwoLeft) {
    // Upright at column 9; lying down it covers columns 8 to 11, and 10 and
    // 11 are the wall: offsets +1 and +2.
    place_piece(player1, 0, 9, 5);
    mem.set_u8(player1 + fresh, 1);
    frame(pad_a, pad_a);
    EXPECT_EQ(mem.u8(player1 + rotation), 1);
    EXPECT_EQ(mem.s32(player1 + column), 7);
    EXPECT_EQ(mem.s32(player1 + row), 5);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{0}));
}

TEST_F(PieceControl, KickTable) {
    // Kind 0 stands in grid column 2 and lies across columns 1 to 4; kind 2
    // lies across columns 0 to 3 and stands in column 2 (rows 0 to 3).
    const struct {
        const char* name;
        uint8_t kind;
        uint8_t from;
        int32_t column;
        int32_t row;
        std::vector<std::pair<int32_t, int32_t>> blocks; // visible row, column
        uint16_t button;
        int32_t to_column;
        int32_t to_row;
    } cases[] = {
        {"LeftWallMinusThreeMovesTwoRight", 2, 1, 0, 5, {}, pad_a, 2, 5},
        {"MostlyRightMovesOneLeft", 0, 0, 5, 5, {{5, 7}}, pad_a, 4, 5},
        {"MostlyAboveMovesDownOne", 2, 0, 4, 5, {{3, 4}}, pad_a, 4, 6},
        {"EvenTurningRightMovesRight", 2, 0, 4, 5, {{5, 4}}, pad_a, 5, 5},
        {"EvenTurningLeftMovesLeft", 2, 2, 4, 5, {{5, 4}}, pad_b, 3, 5},
        {"EvenAboveTurningRightMovesLeft", 3, 0, 4, 5, {{4, 3}}, pad_a, 3, 5},
        {"EvenAboveTurningLeftMovesRight", 3, 2, 4, 5, {{4, 3}}, pad_b, 5, 5},
        {"MostlyBelowMovesUpOne", 3, 0, 4, 5, {{7, 4}}, pad_a, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        empty_field(field1);
        for (const auto& [v, k] : c.blocks) {
            mem.set_u8(cell(field1, v, k), 8);
        }
        place_piece(player1, (int8_t)c.kind, c.column, c.row, c.from);
        mem.set_u8(player1 + fresh, 1);
        frame(c.button, c.button);
        EXPECT_EQ(mem.s32(player1 + column), c.to_column);
        EXPECT_EQ(mem.s32(player1 + row), c.to_row);
        EXPECT_NE(mem.u8(player1 + rotation), c.from);
    }
}

TEST_F(PieceControl, AKickThatStillOverlapsRestoresThePiece) {
    place_piece(player1, 0, 9, 5);
    mem.set_u8(player1 + fresh, 1);
    mem.set_u8(cell(field1, 5, 6), 8);
    frame(pad_a, pad_a);
    EXPECT_EQ(mem.u8(player1 + rotation), 0);
    EXPECT_EQ(mem.s32(player1 + column), 9);
    EXPECT_EQ(mem.s32(player1 + row), 5);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{0}));
}

TEST_F(PieceControl, LocksOnTheThirtiethRestingFrame) {
    place_piece(player1, 1, 4, 16);
    int lock_frame = 0;
    for (int f = 1; f <= 40 && lock_frame == 0; f++) {
        frame();
        if (mem.u8(player1 + state) != 1) {
            lock_frame = f;
        }
    }
    EXPECT_EQ(lock_frame, 30);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{1, 9}));
    EXPECT_EQ(mem.u8(player1 + state), 4); // no rows: entry delay
    EXPECT_EQ(mem.u8(cell(field1, 17, 5)), 2);
    EXPECT_EQ(mem.u16(player1 + piece_count), 1);
    EXPECT_EQ(mem.s16(player1 + 0x8C), -3);
    EXPECT_EQ(mem.s16(player1 + 0x90), 2);
}

TEST_F(PieceControl, TheLockTimerIsNotResetInTheAir) {
    place_piece(player1, 1, 4, 16);
    for (int f = 0; f < 20; f++) {
        frame();
    }
    EXPECT_EQ(mem.s32(player1 + lock_timer), 20);
    place_piece(player1, 1, 4, 10); // lifted: the timer stays
    frame();
    EXPECT_EQ(mem.s32(player1 + lock_timer), 20);
    EXPECT_EQ(mem.s32(player1 + grounded), 0);
}

TEST_F(PieceControl, HardDropLocksInTheSameFrame) {
    place_piece(player1, 1, 4, 2);
    mem.set_u8(player1 + fresh, 1);
    frame(pad_up, pad_up);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{1, 9}));
    EXPECT_EQ(mem.s32(player1 + row), 16);
    EXPECT_EQ(mem.u8(cell(field1, 16, 4)), 2);
    EXPECT_EQ(mem.u8(cell(field1, 17, 5)), 2);
    EXPECT_EQ(mem.u8(player1 + hard_dropped), 0);
    EXPECT_EQ(mem.s16(player1 + 0x8C), 0); // a hard drop costs nothing
    EXPECT_EQ(mem.u8(player1 + state), 4);
}

TEST_F(PieceControl, HardDropOverAFieldWithoutFloorStopsBelowIt) {
    // A field with nothing but empty memory below its playable rows.
    uint32_t floorless = 0x80400000;
    empty_field(floorless);
    for (uint32_t r = 24; r < 28; r++) {
        for (uint32_t c = 4; c < 14; c++) {
            mem.set_u8(floorless + r * 18 + c, 0);
        }
    }
    mem.set_u32(player1 + field, floorless);
    place_piece(player1, 1, 4, 2);
    mem.set_u8(player1 + fresh, 1);
    frame(pad_up, pad_up);
    EXPECT_EQ(mem.s32(player1 + row), 20);
}

TEST_F(PieceControl, HardDropButtonRules) {
    const struct {
        const char* name;
        uint16_t mask;
        uint16_t pressed;
        uint16_t held;
        uint32_t result;
    } cases[] = {
        {"UpAlone", pad_up, pad_up, pad_up, 1},
        {"UpWithADiagonal", pad_up, pad_up | pad_left, pad_up | pad_left, 0},
        {"UpNotHeld", pad_up, pad_up, 0, 0},
        {"UpWithAButton", pad_up, pad_up | pad_a, pad_up | pad_a, 1},
        {"OtherMaskIsAnd", 0x2010, 0x2011, 0, 0x2010},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mem.set_u16(player1 + hard_drop_mask, c.mask);
        set_pads(pads1, c.pressed, c.held);
        EXPECT_EQ(v0(call(hard_drop_pressed, {player1})), c.result);
    }
}

TEST_F(PieceControl, AFreshPieceNeverLocks) {
    place_piece(player1, 1, 4, 16);
    mem.set_u8(player1 + fresh, 1);
    for (int f = 0; f < 100; f++) {
        frame();
    }
    EXPECT_EQ(mem.u8(player1 + state), 1);
    EXPECT_EQ(mem.s32(player1 + grounded), 0);
    EXPECT_TRUE(sounds().empty());
}

TEST_F(PieceControl, ARestingPieceGoesToPressureWhenTheMeterIsFull) {
    mem.set_u8(player1 + meter, 50);
    place_piece(player1, 1, 4, 16);
    mem.set_u32(player1 + lock_timer, 2);
    frame();
    EXPECT_EQ(mem.u8(player1 + state), 6);
    EXPECT_EQ(mem.u8(player1 + sub_state), 0);
}

TEST_F(PieceControl, AHardDropStandsWhenGravityStepsOnTheSameFrame) {
    place_piece(player1, 1, 4, 2);
    mem.set_u8(player1 + fresh, 1);
    mem.set_u32(player1 + fall_countdown, 0); // gravity steps this frame, into the floor
    frame(pad_up, pad_up);
    EXPECT_EQ(mem.s32(player1 + row), 16);
    EXPECT_EQ(mem.u8(cell(field1, 17, 5)), 2);
    EXPECT_EQ(mem.u8(player1 + state), 4);
}

TEST_F(PieceControl, AFailedKickKeepsTheFramesGravityStep) {
    // As in the kick that still overlaps, but gravity moves the piece down
    // one row first: the failed rotation goes back to the row after it.
    place_piece(player1, 0, 9, 5);
    mem.set_u8(player1 + fresh, 1);
    mem.set_u8(cell(field1, 6, 6), 8);
    mem.set_u32(player1 + fall_countdown, 0);
    frame(pad_a, pad_a);
    EXPECT_EQ(mem.u8(player1 + rotation), 0);
    EXPECT_EQ(mem.s32(player1 + column), 9);
    EXPECT_EQ(mem.s32(player1 + row), 6);
}

TEST_F(PieceControl, KickOfThreeRowsDownMovesTwoUp) {
    // Kind 4 turns from its centre cell into a column of grid rows 2 to 4;
    // cells at offsets +1 and +2 below the centre overlap: X = 0, Y = 3.
    plant_shape_table(normal_shapes,
                      {{"..1....1....1....1.......", "...........1111.........."},
                       {"............22...22......"},
                       {"..........3333...........", "..3....3....3....3......."},
                       {"............4............", "......4.....4.........4.."},
                       {"............6............", "............6....6....6.."}});
    place_piece(player1, 4, 4, 5);
    mem.set_u8(player1 + fresh, 1);
    mem.set_u8(cell(field1, 6, 4), 8);
    mem.set_u8(cell(field1, 7, 4), 8);
    frame(pad_a, pad_a);
    EXPECT_EQ(mem.u8(player1 + rotation), 1);
    EXPECT_EQ(mem.s32(player1 + column), 4);
    EXPECT_EQ(mem.s32(player1 + row), 3);
}

TEST_F(PieceControl, ASpecialPieceLandsWithItsOwnSound) {
    mem.set_u32(player1 + shape_table, special_shapes);
    place_piece(player1, 0, 4, 17);
    for (int f = 0; f < 3; f++) {
        frame();
    }
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{4}));
    EXPECT_EQ(mem.s32(player1 + grounded), 1);
}

TEST_F(PieceControl, LockCountersStopAtTheirCaps) {
    // Speed set 1 has 10 pieces per level: the count stops at
    // 10 x (level base + 10); the soft-drop counter stops at -10000.
    const struct {
        const char* name;
        int8_t level_base;
        uint16_t pieces;
        int16_t soft;
        uint16_t to_pieces;
        int16_t to_soft;
    } cases[] = {
        {"BelowTheCap", 0, 99, -9998, 100, -10000},
        {"AtTheCap", 0, 100, -10000, 100, -10000},
        {"RaisedByTheLevelBase", 2, 119, -5, 120, -8},
        {"AtTheRaisedCap", 2, 120, -9997, 120, -10000},
        {"LoweredByANegativeBase", -1, 90, 0, 90, -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        empty_field(field1);
        mem.set_u8(player1 + state, 1);
        mem.set_u8(player1 + level_base, (uint8_t)c.level_base);
        mem.set_u16(player1 + piece_count, c.pieces);
        mem.set_u16(player1 + 0x8C, (uint16_t)c.soft);
        place_piece(player1, 1, 4, 16);
        mem.set_u8(player1 + fresh, 0);
        mem.set_u32(player1 + lock_timer, 2);
        frame();
        EXPECT_EQ(mem.u8(player1 + state), 4);
        EXPECT_EQ(mem.u16(player1 + piece_count), c.to_pieces);
        EXPECT_EQ(mem.s16(player1 + 0x8C), c.to_soft);
    }
}

class Lock : public PieceControl {
protected:
    void complete_row(uint32_t field, int32_t v) {
        for (int32_t k = 0; k < 10; k++) {
            mem.set_u8(cell(field, v, k), 3);
        }
    }
};

TEST_F(Lock, SingleClearWithAnEmptyQueueSendsAnAttackButNoReactions) {
    show_danger(actor_list_p1, true); // so that the danger check's end shows
    complete_row(field1, 17);
    mem.set_u8(lock_clock_minutes, 2);
    mem.set_u8(lock_clock_seconds, 30);
    EXPECT_EQ(v0(call(player_lock, {player1})), 1u);
    EXPECT_EQ(mem.u8(player1 + state), 2);
    EXPECT_EQ(mem.u8(cell(field1, 17, 0)), 0x83);
    EXPECT_EQ(mem.u8(player1 + time_level), 2);
    EXPECT_EQ(mem.u8(character1 + 3), 0xEE);
    EXPECT_EQ(mem.u8(character2 + 3), 0xEE);
    // Only the danger check's: the characters shown in danger are told it is over.
    EXPECT_EQ(told(actor_list_p1), 0x80u | 8);
    EXPECT_EQ(danger(actor_list_p1), 0u);
    EXPECT_EQ(told(actor_list_p2), no_event);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{61}));

    const struct {
        uint32_t offset;
        uint32_t value;
    } object[] = {{0, 1}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {7, 2}, {8, 1}, {12, 1}, {13, 0x40 + 10 + 1}};
    for (const auto& o : object) {
        EXPECT_EQ(mem.u8(attack_object + o.offset), o.value) << o.offset;
    }
    EXPECT_EQ(mem.f32(attack_object + 0x10), 74.0f);
    EXPECT_EQ(mem.f32(attack_object + 0x14), 17.0f * 8 + 72);
    EXPECT_EQ(mem.u32(attack_object + 0x34), player2);
}

TEST_F(Lock, TwoSingleClearsScore100Then200) {
    mem.set_u32(player1 + score, 0);
    complete_row(field1, 17);
    call(player_lock, {player1});
    EXPECT_EQ(mem.s32(player1 + score), 100);
    EXPECT_EQ(mem.s32(player1 + score_multiplier), 2);
    complete_row(field1, 16);
    mem.set_u8(cell(field1, 17, 3), 0);
    call(player_lock, {player1});
    EXPECT_EQ(mem.s32(player1 + score), 300);
    EXPECT_EQ(mem.s32(player1 + score_multiplier), 4);
    EXPECT_EQ(mem.u8(player1 + combo), 2);
    EXPECT_EQ(mem.u8(player1 + best_combo), 2);
    EXPECT_EQ(mem.u16(player1 + clear_counts), 2);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{61, 62}));
    // A lock without rows ends the streak.
    empty_field(field1);
    EXPECT_EQ(v0(call(player_lock, {player1})), 0u);
    EXPECT_EQ(mem.s32(player1 + score_multiplier), 1);
    EXPECT_EQ(mem.u8(player1 + combo), 0);
}

TEST_F(Lock, ReactionsWhenTheQueueHoldsItems) {
    show_danger(actor_list_p1, true); // so that the danger check's end shows
    mem.set_u8(player1 + flags, 0);
    mem.set_u8(player2 + flags, 0x81); // a computer receiver on the right
    call(attack_queue_push, {player1, 2});
    complete_row(field1, 17);
    complete_row(field1, 16);
    EXPECT_EQ(v0(call(player_lock, {player1})), 2u);
    EXPECT_EQ(mem.u8(character1 + 3), 21);
    EXPECT_EQ(mem.u8(character2 + 3), 22);
    // The danger check's, then the sender's reaction; the receiver's reaches
    // the opponent's own list.
    EXPECT_EQ(danger(actor_list_p1), 0u);
    EXPECT_EQ(told(actor_list_p1), 0x80u | 23);
    EXPECT_EQ(told(actor_list_p2), 0x80u | 2);
    EXPECT_EQ(mem.s32(player1 + score), 250);
    EXPECT_EQ(mem.u8(attack_object + 12), 0x40 + 1); // two rows: the strength itself
    EXPECT_EQ(mem.u8(attack_object + 13), 0);

    // A sender of another type reads the receiver's table.
    mem.set_u8(player1 + player_type, 1);
    empty_field(field1);
    complete_row(field1, 17);
    complete_row(field1, 16);
    call(player_lock, {player1});
    // The first attack object is still taken: the next record carries this one.
    constexpr uint32_t next_attack_object = attack_object + 104;
    EXPECT_EQ(mem.u8(next_attack_object + 12), 0x80 + 1 + 1); // combo 2 adds one
}

TEST_F(Lock, ASingleClearReactsWhenTheQueueHoldsItems) {
    show_danger(actor_list_p1, true); // so that the danger check's end shows
    call(attack_queue_push, {player1, 2});
    complete_row(field1, 17);
    EXPECT_EQ(v0(call(player_lock, {player1})), 1u);
    EXPECT_EQ(mem.u8(character1 + 3), 21);
    EXPECT_EQ(danger(actor_list_p1), 0u);
    EXPECT_EQ(told(actor_list_p1), 0x80u | 23);
    EXPECT_EQ(told(actor_list_p2), 0x80u | 2);
}

// Four rows score 3000 times the multiplier, which a long streak takes to
// 2^20: far past 32 bits, and the sum is held at the cap.
TEST_F(Lock, AFourRowClearAtTheTopMultiplierScoresUpToTheCap) {
    const struct {
        int32_t before;
        int32_t multiplier;
        int32_t after;
    } cases[] = {
        {7, 0x100000, 999999999},
        {999990000, 3, 999999000},
        {999990000, 4, 999999999},
        {0, 0x80000, 999999999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.multiplier);
        empty_field(field1);
        for (int32_t v = 14; v < 18; v++) {
            complete_row(field1, v);
        }
        mem.set_u32(player1 + score, (uint32_t)c.before);
        mem.set_u32(player1 + score_multiplier, (uint32_t)c.multiplier);
        EXPECT_EQ(v0(call(player_lock, {player1})), 4u);
        EXPECT_EQ(mem.s32(player1 + score), c.after);
        EXPECT_EQ(mem.s32(player1 + score_multiplier), std::min(2 * c.multiplier, 0x100000));
    }
}

TEST_F(Lock, FourRowsShakeTheOpponentAndStartTheEffect) {
    for (int32_t v = 14; v < 18; v++) {
        complete_row(field1, v);
    }
    mem.set_u8(player1 + 0x6F, 2);
    mem.set_u8(match_option, 1); // rumble on
    EXPECT_EQ(v0(call(player_lock, {player1})), 4u);
    EXPECT_EQ(mem.s32(player1 + score), 3000);
    EXPECT_EQ(mem.s8(player2 + flicker), 30);
    EXPECT_EQ(mem.u32(0x801D89E4), 60u);
    // The opponent (side 1) rumbles for 60 frames.
    EXPECT_EQ(mem.u8(rumble_request), 0);
    EXPECT_EQ(mem.u8(rumble_request + 1), 0x80 | 60);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{66}));
    EXPECT_EQ(mem.u8(player1 + 0x6F), 0);
    // The four-row effect of side 0 starts 16 below the top cleared row's line.
    EXPECT_EQ(mem.u8(four_row_effect_on), 1);
    EXPECT_EQ(mem.s32(four_row_effect_y), int32_t((14 * 8 + 72) & 0xF8) + 16);
    EXPECT_EQ(effect_palette.call_count(), 1u);
    EXPECT_EQ(mem.u8(0x801D9930 + 3), 1);
    EXPECT_EQ(mem.u32(0x801D9930 + 0x20), 4u);
    EXPECT_EQ(mem.u32(0x801D9930 + 0x24), 17u);
    EXPECT_EQ(mem.u8(character1 + 3), 24); // reactions of category 3
}

// One lock per row: rows cleared by side, clock and the counters' starting
// values, with every value the lock writes. Speed set 1's strengths are
// 0x40 + time level x 5 + rows - 1.
TEST_F(Lock, RowsSideClockAndCapsTable) {
    struct Case {
        const char* name;
        int32_t rows = 1;
        uint8_t side = 0;
        uint8_t minutes = 0, seconds = 0;
        bool queued = false; // an item in the sender's queue
        int32_t score = 0, multiplier = 1;
        uint16_t rows_cleared = 0;
        int32_t total = 0;
        uint16_t counter = 0; // the clear counter of this many rows
        int16_t perf_clears = 0, perf_combo = 0;
        uint8_t combo = 0;
        // Expected.
        int32_t to_score = 0, to_multiplier = 2;
        uint16_t to_rows_cleared = 0;
        int32_t to_total = 0;
        uint16_t to_counter = 1;
        int16_t to_perf_clears = 0, to_perf_combo = 0;
        uint8_t to_combo = 1, to_time_level = 0;
        uint8_t reaction = 0xEE, opponent_reaction = 0xEE;
        bool any_reaction = false; // six rows have no category of their own
        int8_t flicker = 0;
        std::vector<uint32_t> sounds;
        uint8_t amount = 0, special = 0;
    };
    const Case cases[] = {
        {.name = "OneRowFirstMinute", .seconds = 59, .to_score = 100, .to_rows_cleared = 1, .to_total = 1,
         .to_perf_clears = 5, .sounds = {61}, .special = 0x40 + 1},
        {.name = "OneRowRightSideMinuteThree", .side = 1, .minutes = 2, .seconds = 60, .multiplier = 4,
         .to_score = 400, .to_multiplier = 8, .to_rows_cleared = 1, .to_total = 1, .to_perf_clears = 5,
         .to_time_level = 3, .sounds = {61}, .amount = 2, .special = 0x40 + 15 + 1},
        {.name = "MinuteFourCountsAsThree", .minutes = 4, .to_score = 100, .to_rows_cleared = 1, .to_total = 1,
         .to_perf_clears = 5, .to_time_level = 3, .sounds = {61}, .amount = 2, .special = 0x40 + 15 + 1},
        {.name = "TwoRowsMinuteOneInAStreak", .rows = 2, .minutes = 1, .combo = 1, .to_score = 250,
         .to_rows_cleared = 2, .to_total = 2, .to_perf_clears = 10, .to_combo = 2, .to_time_level = 1,
         .reaction = 21, .opponent_reaction = 22, .sounds = {61}, .amount = 0x40 + 5 + 1 + 1},
        {.name = "ThreeRowsMinuteTwo", .rows = 3, .minutes = 2, .to_score = 750, .to_rows_cleared = 3, .to_total = 3,
         .to_perf_clears = 15, .to_time_level = 2, .reaction = 21, .opponent_reaction = 22, .sounds = {61},
         .amount = 0x40 + 10 + 2},
        {.name = "FourRowsRightSideAtTheScoreCap", .rows = 4, .side = 1, .score = 999998000,
         .perf_clears = 9950, .to_score = 999999999, .to_rows_cleared = 4, .to_total = 4,
         .to_perf_clears = 10000, .reaction = 24, .opponent_reaction = 25, .flicker = 30, .sounds = {64},
         .amount = 0x40 + 3},
        {.name = "FiveRows", .rows = 5, .score = 7, .multiplier = 2, .to_score = 10007, .to_multiplier = 4,
         .to_rows_cleared = 5, .to_total = 5, .to_perf_clears = 150, .reaction = 27, .opponent_reaction = 28,
         .flicker = 60, .sounds = {5}, .amount = 0x40 + 4},
        {.name = "FiveRowsAtTheCaps", .rows = 5, .side = 1, .rows_cleared = 9998, .total = 99998, .counter = 9998,
         .perf_clears = 9900, .to_score = 5000, .to_rows_cleared = 9999, .to_total = 99999, .to_counter = 9999,
         .to_perf_clears = 10000, .reaction = 27, .opponent_reaction = 28, .flicker = 60, .sounds = {5},
         .amount = 0x40 + 4},
        {.name = "CounterStopsAt9999", .rows = 2, .counter = 9999, .to_score = 250, .to_rows_cleared = 2,
         .to_total = 2, .to_counter = 9999, .to_perf_clears = 10, .reaction = 21, .opponent_reaction = 22,
         .sounds = {61}, .amount = 0x40 + 1},
        {.name = "RowsClearedAndMultiplierAtTheirCaps", .multiplier = 0x100000, .rows_cleared = 9999, .total = 5,
         .perf_clears = 9999, .to_score = 100 * 0x100000, .to_multiplier = 0x100000, .to_rows_cleared = 9999,
         .to_total = 6, .to_perf_clears = 10004, .sounds = {61}, .special = 0x40 + 1},
        {.name = "MultiplierReachesItsCap", .multiplier = 0x80000, .to_score = 100 * 0x80000,
         .to_multiplier = 0x100000, .to_rows_cleared = 1, .to_total = 1, .to_perf_clears = 5, .sounds = {61},
         .special = 0x40 + 1},
        {.name = "SixRowsSkipTheTable", .rows = 6, .score = 3, .rows_cleared = 8, .total = 9, .to_score = 3,
         .to_rows_cleared = 8, .to_total = 9, .to_counter = 0, .any_reaction = true, .sounds = {}, .amount = 0x40 + 5},
        {.name = "ComboOfFour", .combo = 3, .to_score = 100, .to_rows_cleared = 1, .to_total = 1, .to_perf_clears = 5,
         .to_perf_combo = 200, .to_combo = 4, .sounds = {61}, .amount = 1, .special = 0x40 + 1},
        {.name = "ComboOfFive", .combo = 4, .to_score = 100, .to_rows_cleared = 1, .to_total = 1, .to_perf_clears = 5,
         .to_perf_combo = 300, .to_combo = 5, .reaction = 11, .sounds = {61}, .amount = 1, .special = 0x40 + 1},
        {.name = "ComboOfSix", .combo = 5, .to_score = 100, .to_rows_cleared = 1, .to_total = 1, .to_perf_clears = 5,
         .to_perf_combo = 400, .to_combo = 6, .reaction = 11, .sounds = {61}, .amount = 1, .special = 0x40 + 1},
        {.name = "ComboOfSeven", .combo = 6, .to_score = 100, .to_rows_cleared = 1, .to_total = 1, .to_perf_clears = 5,
         .to_perf_combo = 600, .to_combo = 7, .reaction = 11, .sounds = {61}, .amount = 1, .special = 0x40 + 1},
        {.name = "ComboBonusAndComboAtTheirCaps", .perf_combo = 9900, .combo = 99, .to_score = 100,
         .to_rows_cleared = 1, .to_total = 1, .to_perf_clears = 5, .to_perf_combo = 10000, .to_combo = 99,
         .reaction = 11, .sounds = {61}, .amount = 1, .special = 0x40 + 1},
        {.name = "AQueuedItemMakesOneRowReact", .queued = true, .to_score = 100, .to_rows_cleared = 1, .to_total = 1,
         .to_perf_clears = 5, .reaction = 21, .opponent_reaction = 22, .sounds = {61}, .special = 0x40 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        empty_field(field1);
        size_t sounds_before = sound.call_count();
        mem.fill(0x801D9930, 2 * 112, 0);
        mem.fill(attack_object, 0x38, 0xEE);
        mem.set_u8(attack_object, 0); // free, so the pool hands it out again
        mem.set_u8(player1 + flags, c.side);
        mem.set_u8(character1 + 3, 0xEE);
        mem.set_u8(character2 + 3, 0xEE);
        mem.set_u8(player2 + flicker, 0);
        mem.set_u8(player1 + attack_head, 0);
        mem.set_u8(player1 + attack_tail, c.queued ? 1 : 0);
        mem.set_u8(player1 + sub_state, 9);
        mem.set_u8(player1 + sub_state_aux, 9);
        mem.set_u8(player1 + clear_flash, 9);
        mem.set_u8(lock_clock_minutes, c.minutes);
        mem.set_u8(lock_clock_seconds, c.seconds);
        mem.set_u32(player1 + score, (uint32_t)c.score);
        mem.set_u32(player1 + score_multiplier, (uint32_t)c.multiplier);
        mem.set_u16(player1 + rows_cleared, c.rows_cleared);
        mem.set_u32(player1 + total_rows, (uint32_t)c.total);
        mem.fill(player1 + clear_counts, 10, 0);
        uint32_t counter = player1 + clear_counts + 2 * (uint32_t)(std::min(c.rows, 5) - 1);
        mem.set_u16(counter, c.rows <= 5 ? c.counter : 0);
        mem.set_u16(player1 + perf, (uint16_t)c.perf_clears);
        mem.set_u16(player1 + perf + 2, (uint16_t)c.perf_combo);
        mem.set_u8(player1 + combo, c.combo);
        mem.set_u8(player1 + 0x6E, 0); // the sound steps
        mem.set_u8(player1 + 0x6F, 0);
        for (int32_t v = 18 - c.rows; v < 18; v++) {
            complete_row(field1, v);
        }
        int32_t top = 18 - c.rows;

        EXPECT_EQ(v0(call(player_lock, {player1})), (uint32_t)c.rows);
        EXPECT_EQ(mem.u8(player1 + state), 2);
        EXPECT_EQ(mem.u8(player1 + sub_state), 0);
        EXPECT_EQ(mem.u8(player1 + sub_state_aux), 0);
        EXPECT_EQ(mem.u8(player1 + clear_flash), 0);
        EXPECT_EQ(mem.s32(player1 + last_clear), c.rows);
        EXPECT_EQ(mem.s32(player1 + score), c.to_score);
        EXPECT_EQ(mem.s32(player1 + score_multiplier), c.to_multiplier);
        EXPECT_EQ(mem.u16(player1 + rows_cleared), c.to_rows_cleared);
        EXPECT_EQ(mem.s32(player1 + total_rows), c.to_total);
        EXPECT_EQ(mem.u16(counter), c.to_counter);
        for (int32_t n = 1; n <= 5; n++) {
            if (n != c.rows) {
                EXPECT_EQ(mem.u16(player1 + clear_counts + 2 * (uint32_t)(n - 1)), 0) << n << "-row counter";
            }
        }
        EXPECT_EQ(mem.s16(player1 + perf), c.to_perf_clears);
        EXPECT_EQ(mem.s16(player1 + perf + 2), c.to_perf_combo);
        EXPECT_EQ(mem.u8(player1 + combo), c.to_combo);
        EXPECT_EQ(mem.u8(player1 + time_level), c.to_time_level);
        if (!c.any_reaction) {
            EXPECT_EQ(mem.u8(character1 + 3), c.reaction);
            EXPECT_EQ(mem.u8(character2 + 3), c.opponent_reaction);
        }
        EXPECT_EQ(mem.s8(player2 + flicker), c.flicker);
        std::vector<uint32_t> played = sounds();
        EXPECT_EQ(std::vector<uint32_t>(played.begin() + (long)sounds_before, played.end()), c.sounds);
        uint32_t record = 0x801D9930 + 112 * c.side;
        EXPECT_EQ(mem.u8(record + 3), c.rows > 3 ? 1 : 0);
        EXPECT_EQ(mem.u32(record + 0x1C), c.rows > 3 ? c.side : 0u);
        EXPECT_EQ(mem.u32(record + 0x20), c.rows > 3 ? (uint32_t)c.rows : 0u);
        EXPECT_EQ(mem.u32(record + 0x24), c.rows > 3 ? 17u : 0u);
        EXPECT_EQ(mem.f32(attack_object + 0x10), c.side == 1 ? 246.0f : 74.0f);
        EXPECT_EQ(mem.f32(attack_object + 0x14), (float)(top * 8 + 72));
        EXPECT_EQ(mem.u8(attack_object + 7), c.to_time_level);
        EXPECT_EQ(mem.u8(attack_object + 8), (uint8_t)c.rows);
        EXPECT_EQ(mem.u8(attack_object + 12), c.amount);
        EXPECT_EQ(mem.u8(attack_object + 13), c.special);
    }
}

TEST_F(Lock, FieldRowZeroIsNeverAClear) {
    for (uint32_t c = 4; c < 14; c++) {
        mem.set_u8(field1 + c, 3); // field row 0, above the visible rows
    }
    complete_row(field1, 17);
    EXPECT_EQ(v0(call(player_lock, {player1})), 1u);
    EXPECT_EQ(mem.u8(field1 + 4), 3);
    EXPECT_EQ(mem.u8(cell(field1, 17, 0)), 0x83);
}

class AfterLock : public PieceControl {};

TEST_F(AfterLock, RowsGoOnTheThirteenthFlashFrameThenOnePerFrame) {
    for (int32_t k = 0; k < 10; k++) {
        mem.set_u8(cell(field1, 17, k), 0x83);
        mem.set_u8(cell(field1, 15, k), 0x83);
    }
    mem.set_u8(cell(field1, 16, 2), 5);
    mem.set_u8(player1 + state, 2);
    mem.set_u8(player1 + sub_state, 0);
    call(player_after_lock, {player1});
    EXPECT_EQ(mem.u8(player1 + sub_state), 1);
    int removed_on = 0;
    for (int f = 1; f <= 13 && removed_on == 0; f++) {
        call(player_after_lock, {player1});
        if (mem.u8(player1 + sub_state) == 2) {
            removed_on = f;
        }
    }
    EXPECT_EQ(removed_on, 13);
    EXPECT_EQ(mem.u8(cell(field1, 17, 0)), 0x40); // the lower row waits
    call(player_after_lock, {player1});
    EXPECT_EQ(picture(field1, 16), "..........\n..5.......\n");
    call(player_after_lock, {player1});
    EXPECT_EQ(mem.u8(player1 + sub_state), 3);
    // The field is not empty: no bonus, sound 43, then a new piece.
    call(player_after_lock, {player1});
    EXPECT_EQ(mem.u8(player1 + sub_state), 5);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{43}));
    EXPECT_EQ(mem.u8(first_free_actor_p1 + 0x29), 0); // no bonus actor
    mem.set_u8(player1 + next_kind, 1);
    call(player_after_lock, {player1});
    EXPECT_EQ(mem.u8(player1 + state), 1);
    EXPECT_EQ(mem.u8(player1 + sub_state), 0);
    EXPECT_EQ(mem.s8(player1 + kind), 1);
}

TEST_F(AfterLock, AnEmptyFieldEarnsTheBonus) {
    mem.set_u8(match_option, 1); // rumble on
    mem.set_u8(player1 + state, 2);
    mem.set_u8(player1 + sub_state, 3);
    mem.set_u8(player1 + meter_step, 2);
    mem.set_u8(player1 + meter_limit, 62);
    mem.set_u8(player1 + meter, 3);
    const uint32_t spawned_actor = first_free_actor_p1;
    call(player_after_lock, {player1});
    EXPECT_EQ(mem.u8(player1 + sub_state), 4);
    EXPECT_EQ(mem.u8(character1 + 3), 11);
    EXPECT_EQ(mem.u8(player1 + 0x71), 1);
    EXPECT_EQ(mem.u32(player1 + 0xAC), 1u);
    EXPECT_EQ(mem.u8(player1 + meter_step), 1);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{19})); // 62 is above threshold 60
    EXPECT_EQ(mem.u8(rumble_request), 0x80 | 30);
    EXPECT_EQ(mem.u8(spawned_actor + 0x28), 1);
    EXPECT_EQ(mem.u8(spawned_actor + 0x29), 42);
    EXPECT_EQ(mem.u8(spawned_actor + 0x2B), 0);
    EXPECT_EQ(mem.u32(spawned_actor + 0x44), 0u);
    // The limit counts down to the threshold, the meter with it.
    call(player_after_lock, {player1});
    call(player_after_lock, {player1});
    EXPECT_EQ(mem.u8(player1 + meter_limit), 60);
    EXPECT_EQ(mem.u8(player1 + meter), 1);
    call(player_after_lock, {player1});
    EXPECT_EQ(mem.u8(player1 + sub_state), 5);
}

TEST_F(AfterLock, TheEmptyFieldBonusStopsAtItsCapsAndFloor) {
    const struct {
        const char* name;
        uint8_t side;
        uint8_t step, count;
        int32_t total;
        uint8_t to_step, to_count;
        int32_t to_total;
    } cases[] = {
        {"BelowTheCaps", 1, 3, 254, 998, 2, 255, 999},
        {"AtTheCaps", 0, 1, 255, 999, 1, 255, 999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The side's own list hands out its first free record.
        const uint32_t spawned_actor = c.side == 0 ? first_free_actor_p1 : first_free_actor_p2;
        mem.set_u8(player1 + flags, c.side);
        mem.set_u8(player1 + state, 2);
        mem.set_u8(player1 + sub_state, 3);
        mem.set_u8(player1 + meter_step, c.step);
        mem.set_u8(player1 + 0x71, c.count);
        mem.set_u32(player1 + 0xAC, (uint32_t)c.total);
        mem.fill(spawned_actor, 0x48, 0xEE);
        mem.set_u8(spawned_actor + 0x28, 0); // free
        call(player_after_lock, {player1});
        EXPECT_EQ(mem.u8(player1 + sub_state), 4);
        EXPECT_EQ(mem.u8(player1 + meter_step), c.to_step);
        EXPECT_EQ(mem.u8(player1 + 0x71), c.to_count);
        EXPECT_EQ(mem.s32(player1 + 0xAC), c.to_total);
        EXPECT_EQ(mem.u8(spawned_actor + 0x28), 1);
        EXPECT_EQ(mem.u32(spawned_actor + 0x44), c.side);
    }
}

TEST_F(AfterLock, TheHoleScoreOfAHumanAddsTenWhateverTheHoles) {
    // Column 0 has holes under its top cell: the weight that would count
    // them is never set, so the counter grows by 10 all the same.
    plant_bottom(field1, {"1.........", "..........", "1........."});
    const struct {
        const char* name;
        uint8_t flags;
        int16_t to_holes;
    } cases[] = {
        {"Human", 0, 25 + 10},
        {"ComputerSkipsIt", 0x80, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mem.set_u8(player1 + flags, c.flags);
        mem.set_u16(player1 + 0x8E, 25);
        mem.set_u8(player1 + state, 2);
        mem.set_u8(player1 + sub_state, 2);
        call(player_after_lock, {player1});
        EXPECT_EQ(mem.u8(player1 + sub_state), 3);
        EXPECT_EQ(mem.s16(player1 + 0x8E), c.to_holes);
    }
    mem.set_u16(player1 + 0x8E, (uint16_t)-7);
    call(field_hole_score, {player1});
    EXPECT_EQ(mem.s16(player1 + 0x8E), 3);
}

} // namespace
} // namespace zbc::test
