// The opponent's judgement: field scores, score adjustments, the kept well and
// the saturating sum.
#include <gtest/gtest.h>

#include "opponent_fixture.h"

namespace zbc::test {
namespace {

using namespace layout;
using namespace opponent_layout;

class FieldEvaluation : public OpponentTest {
protected:
    int32_t eval(uint32_t index) { return (int32_t)v0(call(cpu_field_eval, {player1, index})); }
};

TEST_F(FieldEvaluation, EmptyFieldScoresNineFlatSteps) {
    mem.set_u8(player1 + cpu_max_height, 9);
    mem.set_u32(player1 + cpu_holes, 9);
    mem.set_u8(player1 + cpu_spawn_blocked, 1);
    EXPECT_EQ(eval(2), 9 * step_penalty(0));
    EXPECT_EQ(mem.s8(player1 + cpu_max_height), 0);
    EXPECT_EQ(mem.s32(player1 + cpu_holes), 0);
    EXPECT_EQ(mem.u8(player1 + cpu_spawn_blocked), 0);
}

TEST_F(FieldEvaluation, OneCellOnTheBottomRowIsOneStep) {
    set_row(fields[2], 17, "#.........");
    EXPECT_EQ(eval(2), step_penalty(1) + 8 * step_penalty(0));
    EXPECT_EQ(mem.s8(player1 + cpu_max_height), 1);
    EXPECT_EQ(mem.s32(player1 + cpu_holes), 0);
}

TEST_F(FieldEvaluation, EmptyCellsBelowTheTopOfAColumnAreHoles) {
    set_row(fields[2], 5, "..#.......");
    set_row(fields[2], 17, "..#.......");
    EXPECT_EQ(eval(2), -45 * 11 + 2 * step_penalty(13) + 7 * step_penalty(0));
    EXPECT_EQ(mem.s8(player1 + cpu_max_height), 13);
    EXPECT_EQ(mem.s32(player1 + cpu_holes), 11);
}

TEST_F(FieldEvaluation, TheTopRowCountsTwentyFour) {
    set_row(fields[2], -6, ".........#");
    eval(2);
    EXPECT_EQ(mem.s8(player1 + cpu_max_height), 24);
    EXPECT_EQ(mem.s32(player1 + cpu_holes), 23);
}

struct SpawnCase {
    const char* name;
    int32_t row;
    int32_t column;
    int32_t cost;
};

class SpawnArea : public FieldEvaluation, public ::testing::WithParamInterface<SpawnCase> {};

TEST_P(SpawnArea, AFilledSpawnCellCostsItsTermAndBlocks) {
    const SpawnCase& c = GetParam();
    mem.set_u8(cell(fields[2], c.row, c.column), 8);
    int32_t height = 18 - c.row;
    int32_t steps = (c.column == 0 || c.column == 9) ? 1 : 2;
    EXPECT_EQ(eval(2), -45 * (17 - c.row) + steps * step_penalty(height) + (9 - steps) * step_penalty(0) + c.cost);
    EXPECT_EQ(mem.u8(player1 + cpu_spawn_blocked), c.cost != 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cells, SpawnArea,
                         ::testing::Values(SpawnCase{"Row0Column3", 0, 3, -1000}, SpawnCase{"Row0Column4", 0, 4, -2500},
                                           SpawnCase{"Row0Column5", 0, 5, -2000}, SpawnCase{"Row0Column6", 0, 6, -1000},
                                           SpawnCase{"Row1Column3", 1, 3, -100}, SpawnCase{"Row1Column4", 1, 4, -250},
                                           SpawnCase{"Row1Column5", 1, 5, -200}, SpawnCase{"Row1Column6", 1, 6, -100},
                                           SpawnCase{"Row1Column7", 1, 7, 0}, SpawnCase{"Row0Column2", 0, 2, 0},
                                           SpawnCase{"Row2Column4", 2, 4, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FieldEvaluation, ScoresStayWithinThirtyThousand) {
    mem.set_u16(cpu_step_penalty, 20000);
    EXPECT_EQ(eval(2), 30000);
    mem.set_u16(cpu_step_penalty, (uint16_t)-20000);
    EXPECT_EQ(eval(2), -30000);
}

TEST_F(FieldEvaluation, FirstWellAfterSetUpIsTheLeftColumnWithoutLooking) {
    set_row(fields[0], 17, "#########.");
    mem.set_u8(player1 + cpu_well_col, 0xFF);
    call(cpu_find_well, {player1});
    EXPECT_EQ(mem.s8(player1 + cpu_well_col), 0);
    EXPECT_EQ(mem.s8(player1 + cpu_well_top), 18);
}

TEST_F(FieldEvaluation, WellIsTheLowestSurfaceAndTheEarliestOnATie) {
    set_row(fields[0], 17, "#########.");
    set_row(fields[0], 16, "#.#######.");
    call(cpu_find_well, {player1});
    EXPECT_EQ(mem.s8(player1 + cpu_well_col), 9);
    EXPECT_EQ(mem.s8(player1 + cpu_well_top), 18);

    set_row(fields[0], 17, "#.#######.");
    call(cpu_find_well, {player1});
    EXPECT_EQ(mem.s8(player1 + cpu_well_col), 1);
    EXPECT_EQ(mem.s8(player1 + cpu_well_top), 18);

    set_row(fields[0], 17, "##########");
    set_row(fields[0], 16, "#########.");
    call(cpu_find_well, {player1});
    EXPECT_EQ(mem.s8(player1 + cpu_well_col), 9);
    EXPECT_EQ(mem.s8(player1 + cpu_well_top), 17);
}

TEST_F(FieldEvaluation, WellIsCoveredByAFilledCellAboveItsTop) {
    mem.set_u8(player1 + cpu_well_col, 3);
    mem.set_u8(player1 + cpu_well_top, 10);
    mem.set_u8(cell(fields[2], 10, 3), 8);
    EXPECT_EQ(v0(call(cpu_well_covered, {player1, 2})), 0u);
    mem.set_u8(cell(fields[2], 9, 4), 8);
    EXPECT_EQ(v0(call(cpu_well_covered, {player1, 2})), 0u);
    mem.set_u8(cell(fields[2], -6, 3), 8);
    EXPECT_EQ(v0(call(cpu_well_covered, {player1, 2})), 1u);
    mem.set_u8(player1 + cpu_well_col, 0xFF);
    EXPECT_EQ(v0(call(cpu_well_covered, {player1, 2})), 0u);
}

struct AdjustCase {
    const char* name;
    uint8_t kind;
    uint8_t next;
    bool completed;
    uint8_t lines;
    int8_t max_height;
    uint8_t spawn_blocked;
    int32_t average_height;
    uint8_t level;
    bool covered;
    int16_t start;
    int16_t expected;
};

class AdjustScore : public FieldEvaluation, public ::testing::WithParamInterface<AdjustCase> {};

TEST_P(AdjustScore, AdjustsByTheRules) {
    const AdjustCase& c = GetParam();
    mem.set_u8(player1 + kind, c.kind);
    mem.set_u8(player1 + next_kind, c.next);
    mem.set_u8(player1 + cpu_max_height, (uint8_t)c.max_height);
    mem.set_u8(player1 + cpu_spawn_blocked, c.spawn_blocked);
    mem.set_u32(player1 + average_height, (uint32_t)c.average_height);
    mem.set_u8(cpu_level, c.level);
    mem.set_u8(player1 + cpu_well_col, 3);
    mem.set_u8(player1 + cpu_well_top, 12);
    if (c.covered) {
        mem.set_u8(cell(fields[3], 4, 3), 8);
    }
    set_candidate(candidate, c.start, 5, 1, c.lines);
    call(cpu_adjust_score, {player1, candidate, c.completed ? 1u : 0u, 3});
    EXPECT_EQ(mem.s16(candidate), c.expected);
}

// Kinds 30 to 33 are special; bit 7 of a kind is not part of it.
INSTANTIATE_TEST_SUITE_P(
    Rules, AdjustScore,
    ::testing::Values(
        AdjustCase{"SpecialPairClearing", 30, 0x80 | 33, true, 2, 20, 1, 10, 0, false, 100, 100 + 3100},
        AdjustCase{"TallClearing", 1, 2, true, 2, 18, 1, 10, 0, false, 100, 100 + 2000 + 3000 - 180},
        AdjustCase{"LowClearing", 1, 2, true, 2, 17, 1, 10, 0, false, 100, 100},
        AdjustCase{"OneSpecialOnlyClearingTall", 31, 2, true, 1, 20, 1, 10, 0, false, 0, 1000 + 3000 - 200},
        AdjustCase{"SpecialPairNotClearing", 32, 31, false, 0, 5, 1, 10, 0, false, 100, 100 - 1500},
        AdjustCase{"PlainNotClearing", 1, 2, false, 0, 5, 1, 10, 0, false, 100, 100},
        AdjustCase{"ClearingWrapsAtSixteenBits", 1, 2, true, 2, 18, 1, 10, 0, false, 30000, -30716},
        AdjustCase{"CoveredWell", 1, 2, false, 0, 5, 0, 6, 4, true, 100, 100 - 10000},
        AdjustCase{"CoveredWellTwoLines", 1, 2, true, 2, 18, 0, 6, 4, true, 0, 4820 - 10000},
        AdjustCase{"CoveredWellKindThirty", 30, 2, false, 0, 5, 0, 6, 4, true, 100, 100 - 10000},
        AdjustCase{"CoveredWellThreeLines", 1, 2, true, 3, 18, 0, 6, 4, true, 0, 5820},
        AdjustCase{"WellOpen", 1, 2, false, 0, 5, 0, 6, 4, false, 100, 100},
        AdjustCase{"WellOtherLevel", 1, 2, false, 0, 5, 0, 6, 3, true, 100, 100},
        AdjustCase{"WellTallAverage", 1, 2, false, 0, 5, 0, 7, 4, true, 100, 100},
        AdjustCase{"WellSpawnBlocked", 1, 2, false, 0, 5, 1, 6, 4, true, 100, 100},
        AdjustCase{"WellSpecialKind", 31, 2, false, 0, 5, 0, 6, 4, true, 100, 100},
        AdjustCase{"WellSpecialNext", 1, 31, false, 0, 5, 0, 6, 4, true, 100, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FieldEvaluation, AttackSpanAnswersZeroEvenOnARingItNeverCloses) {
    mem.set_u8(player1 + attack_head, 3);
    mem.set_u8(player1 + attack_tail, 20);
    EXPECT_EQ(v0(call(cpu_attack_span, {player1})), 0u);
}

} // namespace
} // namespace zbc::test
