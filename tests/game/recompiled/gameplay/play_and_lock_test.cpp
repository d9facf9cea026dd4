// One frame of play, the lock with its scoring and attacks, and the sequence
// after a lock.
#include <gtest/gtest.h>

#include "gameplay_fixture.h"

namespace zbc::test {
namespace {

using namespace layout;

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

class Lock : public PieceControl {
protected:
    void complete_row(uint32_t field, int32_t v) {
        for (int32_t k = 0; k < 10; k++) {
            mem.set_u8(cell(field, v, k), 3);
        }
    }
};

TEST_F(Lock, SingleClearWithAnEmptyQueueSendsAnAttackButNoReactions) {
    complete_row(field1, 17);
    mem.set_u8(lock_clock_minutes, 2);
    mem.set_u8(lock_clock_seconds, 30);
    EXPECT_EQ(v0(call(player_lock, {player1})), 1u);
    EXPECT_EQ(mem.u8(player1 + state), 2);
    EXPECT_EQ(mem.u8(cell(field1, 17, 0)), 0x83);
    EXPECT_EQ(mem.u8(player1 + time_level), 2);
    EXPECT_EQ(mem.u8(character1 + 3), 0xEE);
    EXPECT_EQ(mem.u8(character2 + 3), 0xEE);
    ASSERT_EQ(event.call_count(), 1u); // only the danger check's
    EXPECT_EQ(event.calls()[0].a1, 8u);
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
    mem.set_u8(player1 + flags, 0);
    mem.set_u8(player2 + flags, 0x81); // a computer receiver on the right
    call(attack_queue_push, {player1, 2});
    complete_row(field1, 17);
    complete_row(field1, 16);
    EXPECT_EQ(v0(call(player_lock, {player1})), 2u);
    EXPECT_EQ(mem.u8(character1 + 3), 21);
    EXPECT_EQ(mem.u8(character2 + 3), 22);
    ASSERT_EQ(event.call_count(), 3u);
    EXPECT_EQ(event.calls()[1].a0, 1u);
    EXPECT_EQ(event.calls()[1].a1, 23u);
    EXPECT_EQ(event.calls()[2].a0, 0u); // the opponent's own list
    EXPECT_EQ(event.calls()[2].a1, 2u);
    EXPECT_EQ(mem.s32(player1 + score), 250);
    EXPECT_EQ(mem.u8(attack_object + 12), 0x40 + 1); // two rows: the strength itself
    EXPECT_EQ(mem.u8(attack_object + 13), 0);

    // A sender of another type reads the receiver's table.
    mem.set_u8(player1 + player_type, 1);
    empty_field(field1);
    complete_row(field1, 17);
    complete_row(field1, 16);
    call(player_lock, {player1});
    EXPECT_EQ(mem.u8(attack_object + 12), 0x80 + 1 + 1); // combo 2 adds one
}

TEST_F(Lock, ASingleClearReactsWhenTheQueueHoldsItems) {
    call(attack_queue_push, {player1, 2});
    complete_row(field1, 17);
    EXPECT_EQ(v0(call(player_lock, {player1})), 1u);
    EXPECT_EQ(mem.u8(character1 + 3), 21);
    EXPECT_EQ(event.call_count(), 3u);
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
    EXPECT_EQ(v0(call(player_lock, {player1})), 4u);
    EXPECT_EQ(mem.s32(player1 + score), 3000);
    EXPECT_EQ(mem.s8(player2 + flicker), 30);
    EXPECT_EQ(mem.u32(0x801D89E4), 60u);
    ASSERT_EQ(rumble.call_count(), 1u);
    EXPECT_EQ(rumble.calls()[0].a0, player2);
    EXPECT_EQ(rumble.calls()[0].a1, 60u);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{66}));
    EXPECT_EQ(mem.u8(player1 + 0x6F), 0);
    ASSERT_EQ(match_fx.call_count(), 1u);
    EXPECT_EQ(match_fx.calls()[0].a1, (14u * 8 + 72) & 0xF8);
    EXPECT_EQ(mem.u8(0x801D9930 + 3), 1);
    EXPECT_EQ(mem.u32(0x801D9930 + 0x20), 4u);
    EXPECT_EQ(mem.u32(0x801D9930 + 0x24), 17u);
    EXPECT_EQ(mem.u8(character1 + 3), 24); // reactions of category 3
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
    EXPECT_EQ(actor.call_count(), 0u);
    mem.set_u8(player1 + next_kind, 1);
    call(player_after_lock, {player1});
    EXPECT_EQ(mem.u8(player1 + state), 1);
    EXPECT_EQ(mem.u8(player1 + sub_state), 0);
    EXPECT_EQ(mem.s8(player1 + kind), 1);
}

TEST_F(AfterLock, AnEmptyFieldEarnsTheBonus) {
    mem.set_u8(player1 + state, 2);
    mem.set_u8(player1 + sub_state, 3);
    mem.set_u8(player1 + meter_step, 2);
    mem.set_u8(player1 + meter_limit, 62);
    mem.set_u8(player1 + meter, 3);
    uint32_t spawned_actor = 0x80370000;
    actor.returns(spawned_actor);
    call(player_after_lock, {player1});
    EXPECT_EQ(mem.u8(player1 + sub_state), 4);
    EXPECT_EQ(mem.u8(character1 + 3), 11);
    EXPECT_EQ(mem.u8(player1 + 0x71), 1);
    EXPECT_EQ(mem.u32(player1 + 0xAC), 1u);
    EXPECT_EQ(mem.u8(player1 + meter_step), 1);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{19})); // 62 is above threshold 60
    ASSERT_EQ(rumble.call_count(), 1u);
    EXPECT_EQ(rumble.calls()[0].a1, 30u);
    EXPECT_EQ(mem.u8(spawned_actor + 0x29), 42);
    // The limit counts down to the threshold, the meter with it.
    call(player_after_lock, {player1});
    call(player_after_lock, {player1});
    EXPECT_EQ(mem.u8(player1 + meter_limit), 60);
    EXPECT_EQ(mem.u8(player1 + meter), 1);
    call(player_after_lock, {player1});
    EXPECT_EQ(mem.u8(player1 + sub_state), 5);
}

} // namespace
} // namespace zbc::test
