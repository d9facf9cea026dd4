// The planning stages: choosing at once or after the look-ahead, the frames
// the look-ahead takes, ties, and the plan for the next piece.
#include <gtest/gtest.h>

#include "planning_fixture.h"

namespace zbc::test {
namespace {

using namespace layout;
using namespace opponent_layout;
using namespace planning_layout;

class PlanningStages : public PlanningTest {
protected:
    PlanningStages() {
        // The special table gets a second kind for the attack ring's pieces.
        plant_shape_table(special_shapes, {{"............5............"}, {"...........55............"}});
    }

    // What stage 0 does for a new plan: the second field made equal to the
    // real one and the piece's placements listed on it.
    void list_piece(uint8_t piece, uint8_t next, int32_t x = 5, int32_t y = 0) {
        place_piece(player1, (int8_t)piece, x, y);
        mem.set_u8(player1 + next_kind, next);
        call(cpu_copy_rows, {1, 0, (uint32_t)-6, 17});
        call(cpu_list_placements, {player1, cpu_cands, 1});
        mem.set_u8(player1 + cpu_target_rot, 0xFF);
    }

    void plant_both(int32_t r, const std::string& cells) {
        set_row(fields[0], r, cells);
        set_row(fields[1], r, cells);
    }

    uint32_t count() const { return mem.u32(cpu_cand_count); }
};

TEST_F(PlanningStages, AFourRowClearChoosesInStageOne) {
    for (int32_t r = 14; r <= 17; r++) {
        plant_both(r, "#########.");
    }
    list_piece(bar, square);
    call(cpu_stage_rate, {player1});
    EXPECT_EQ(stage(), 3);
    EXPECT_EQ(mem.s32(cpu_look_pending), 0);
    EXPECT_EQ(mem.s8(player1 + cpu_target_col), 9);
    EXPECT_EQ(mem.s8(player1 + cpu_target_rot), 1);
    EXPECT_EQ(mem.s8(player1 + cpu_target_lines), 4);
    EXPECT_EQ(mem.s8(cpu_choice + 4), 9);
    EXPECT_EQ(mem.u8(cpu_choice + 5), 1);
    // Every rating took its drop back out of the base field.
    EXPECT_EQ(bytes(fields[1], 504), bytes(fields[0], 504));
}

struct DangerCase {
    const char* name;
    uint8_t danger;
    uint8_t expected_stage;
    bool chosen;
};

class DangerChoice : public PlanningStages, public ::testing::WithParamInterface<DangerCase> {};

TEST_P(DangerChoice, DangerChoosesInStageOneWithoutClears) {
    // Equal bonuses: the square at either edge scores the same, better than
    // anywhere in between, and the first listed of the two is chosen.
    for (int32_t x = -2; x <= 11; x++) {
        mem.set_u8(cpu_column_bonus + (uint32_t)x, 3);
    }
    mem.set_u8(player1 + cpu_danger, GetParam().danger);
    list_piece(square, square);
    ASSERT_EQ(count(), 9u);
    call(cpu_stage_rate, {player1});
    EXPECT_EQ(stage(), GetParam().expected_stage);
    EXPECT_EQ(candidate_score(cpu_cands, 0), candidate_score(cpu_cands, 8));
    if (GetParam().chosen) {
        EXPECT_EQ(mem.s8(player1 + cpu_target_rot), 0);
        EXPECT_EQ(mem.s8(player1 + cpu_target_col), 0);
    } else {
        EXPECT_EQ(mem.s8(player1 + cpu_target_rot), -1);
        EXPECT_EQ(mem.s32(cpu_look_pending), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DangerChoice,
                         ::testing::Values(DangerCase{"Danger", 1, 3, true}, DangerCase{"NoDanger", 0, 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlanningStages, TheLookAheadTakesOneFrameMoreThanThePlacements) {
    list_piece(square, square);
    uint32_t n = count();
    ASSERT_EQ(n, 9u);
    call(cpu_stage_rate, {player1});
    uint32_t frames = 1;
    while (stage() == 2 && frames < 100) {
        EXPECT_EQ(mem.s8(player1 + cpu_target_rot), -1) << "frame " << frames;
        EXPECT_EQ(mem.s32(cpu_look_index), (int32_t)frames - 1);
        call(cpu_stage_look, {player1});
        frames++;
    }
    EXPECT_EQ(frames, n + 1);
    EXPECT_EQ(stage(), 3);
    EXPECT_EQ(mem.s32(cpu_look_pending), 0);
    EXPECT_NE(mem.s8(player1 + cpu_target_rot), -1);
    // The piece is back where it was, on the real field.
    EXPECT_EQ(mem.s32(player1 + column), 5);
    EXPECT_EQ(mem.s32(player1 + row), 0);
    EXPECT_EQ(mem.u8(player1 + kind), square);
    EXPECT_EQ(mem.u32(player1 + field), fields[0]);
}

TEST_F(PlanningStages, EqualCombinedScoresChooseTheFirstListed) {
    mem.set_u32(cpu_look_pending, 0);
    mem.set_u32(cpu_look_count, 4);
    // Three equal combined scores; the best own score is another entry's.
    const int16_t scores[4][2] = {{10, 0}, {40, 120}, {100, 60}, {70, 90}};
    for (uint32_t k = 0; k < 4; k++) {
        set_candidate(cpu_cands + 8 * k, scores[k][0], (int8_t)(2 + k), (uint8_t)k, (uint8_t)k);
        mem.set_u16(cpu_cands + 8 * k + 2, (uint16_t)scores[k][1]);
    }
    call(cpu_stage_look, {player1});
    EXPECT_EQ(candidate_look(cpu_cands, 0), 10);
    EXPECT_EQ(candidate_look(cpu_cands, 1), 160);
    EXPECT_EQ(candidate_look(cpu_cands, 2), 160);
    EXPECT_EQ(candidate_look(cpu_cands, 3), 160);
    EXPECT_EQ(mem.s8(player1 + cpu_target_col), 3);
    EXPECT_EQ(mem.s8(player1 + cpu_target_rot), 1);
    EXPECT_EQ(mem.s8(player1 + cpu_target_lines), 1);
    EXPECT_EQ(mem.s8(cpu_choice + 4), 3);
}

// Fields that score the minimum: a follow-up's score is then its column
// bonus above -30000, and the look is half the best of them.
struct HalvedLookCase {
    const char* name;
    int8_t bonus; // of every column; 0: the fixture's, which grows to the right
    int16_t best;
    int16_t look;
};

class HalvedLook : public PlanningStages, public ::testing::WithParamInterface<HalvedLookCase> {
protected:
    void at_the_minimum() {
        for (int32_t d = 0; d < 32; d++) {
            mem.set_u16(cpu_step_penalty + 2 * (uint32_t)d, (uint16_t)(int16_t)-5000);
        }
        if (GetParam().bonus != 0) {
            for (int32_t x = -2; x <= 11; x++) {
                mem.set_u8(cpu_column_bonus + (uint32_t)x, (uint8_t)GetParam().bonus);
            }
        }
    }

    void expect_look(int8_t first_column) {
        const HalvedLookCase& c = GetParam();
        ASSERT_GT(count(), 0u);
        int16_t best = -30000;
        for (uint32_t k = 0; k < count(); k++) {
            int32_t bonus = c.bonus != 0 ? c.bonus : column_bonus(candidate_col(cpu_cands2, k));
            EXPECT_EQ(candidate_score(cpu_cands2, k), std::max(-30000, bonus - 30000)) << k;
            best = std::max(best, candidate_score(cpu_cands2, k));
        }
        EXPECT_EQ(best, c.best);
        EXPECT_EQ(candidate_col(cpu_cands2, 0), first_column);
        EXPECT_EQ(candidate_look(cpu_cands, 0), c.look) << "half the best, rounded toward zero";
    }
};

TEST_P(HalvedLook, StageTwoLooksAtTheNextPiece) {
    at_the_minimum();
    // The next piece a single cell, which reaches columns 0 to 9.
    list_piece(square, single_cell);
    call(cpu_stage_rate, {player1});
    ASSERT_EQ(stage(), 2);
    call(cpu_stage_look, {player1});
    expect_look(0);
    EXPECT_EQ(mem.s32(cpu_look_index), 1);
}

TEST_P(HalvedLook, StageFourLooksAtThePieceAfterNext) {
    at_the_minimum();
    list_piece(square, square);
    set_candidate(cpu_choice, 0, 4, 0);
    // The piece after next comes from the ring: the special table's single
    // cell, which reaches columns 0 to 9.
    set_ring(player1, 0, 1, {1});
    call(cpu_stage_next, {player1});
    ASSERT_EQ(stage(), 4);
    call(cpu_stage_next_look, {player1});
    expect_look(0);
    EXPECT_EQ(mem.s32(cpu_look_index), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, HalvedLook,
                         ::testing::Values(HalvedLookCase{"AllAtTheMinimum", -5, -30000, -15000},
                                           HalvedLookCase{"OddBest", 1, -29999, -14999},
                                           HalvedLookCase{"BestAtTheRight", 0, -29909, -14954}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlanningStages, APlacementWithoutFollowUpsGetsTheLowestLook) {
    // The next piece is the pole, five rows tall: after a square it fits
    // nowhere in the three rows left free.
    for (int32_t r = -3; r <= 17; r++) {
        plant_both(r, r == -3 ? "##.......#" : "#########.");
    }
    list_piece(square, pole, 5, -5);
    call(cpu_stage_rate, {player1});
    ASSERT_EQ(stage(), 2);
    mem.set_u16(cpu_cands2, 0x1234); // what an earlier listing left there
    call(cpu_stage_look, {player1});
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(candidate_look(cpu_cands, 0), -15000);
}

TEST_F(PlanningStages, NoPlacementForThePieceInPlayMakesNoChoice) {
    fill_playable(fields[0], 8);
    list_piece(ell, square);
    ASSERT_EQ(count(), 0u);
    call(cpu_stage_rate, {player1});
    EXPECT_EQ(stage(), 5);
    EXPECT_EQ(mem.s8(player1 + cpu_target_rot), -1);
}

TEST_F(PlanningStages, StageThreeRecordsThePiecesOfThePlan) {
    list_piece(square, bar);
    set_candidate(cpu_choice, 0, 4, 0);
    mem.set_u8(shared_next_kind, 0x82);
    call(cpu_stage_next, {player1});
    EXPECT_EQ(stage(), 4);
    EXPECT_EQ(mem.s32(cpu_next_look_pending), 1);
    EXPECT_EQ(mem.s32(cpu_look_count), 17); // the lying bar at 7 columns, the standing one at 10
    EXPECT_EQ(mem.u32(cpu_next_shapes), opponent_shapes);
    EXPECT_EQ(mem.u8(cpu_next_kind), bar);
    EXPECT_EQ(mem.u32(cpu_third_shapes), normal_shapes);
    EXPECT_EQ(mem.u8(cpu_third_kind), 2);
    // The square sits in columns 4 and 5 of field 1 and of field 4.
    EXPECT_EQ(mem.u8(cell(fields[1], 17, 4)), 1);
    EXPECT_EQ(mem.u8(cell(fields[4], 16, 5)), 1);
    EXPECT_EQ(bytes(fields[1], 504), bytes(fields[4], 504));
    EXPECT_EQ(mem.u8(player1 + kind), square);
    EXPECT_EQ(mem.u32(player1 + shape_table), opponent_shapes);
}

TEST_F(PlanningStages, StageThreeTakesThePieceAfterNextFromTheAttackRing) {
    list_piece(square, bar);
    set_candidate(cpu_choice, 0, 4, 0);
    set_ring(player1, 3, 5, {0, 0, 0, 0x82, 0x81});
    call(cpu_stage_next, {player1});
    EXPECT_EQ(mem.u32(cpu_third_shapes), special_shapes);
    EXPECT_EQ(mem.u8(cpu_third_kind), 1);
}

TEST_F(PlanningStages, AFourRowClearOfTheNextPieceStoresThePlanAtOnce) {
    for (int32_t r = 14; r <= 17; r++) {
        plant_both(r, "#########.");
    }
    list_piece(square, bar);
    set_candidate(cpu_choice, 0, 0, 0);
    call(cpu_stage_next, {player1});
    EXPECT_EQ(stage(), 5);
    EXPECT_EQ(mem.s32(cpu_next_look_pending), 0);
    EXPECT_EQ(mem.s8(cpu_next_choice + 4), 9);
    EXPECT_EQ(mem.u8(cpu_next_choice + 5), 1);
    EXPECT_EQ(mem.u8(cpu_next_choice + 6), 4);
}

// A placement that completes rows while the attack ring holds items is worth
// 50 per row and 100 more, and is marked as an attack, in the rating of the
// piece in play (stage 1) and of the next piece (stage 3) alike.
struct RingBonusCase {
    const char* name;
    int stage;
    int32_t rows;
};

class RingBonus : public PlanningStages, public ::testing::WithParamInterface<RingBonusCase> {
protected:
    struct Rated {
        int16_t score;
        uint8_t lines;
        uint8_t attack;
    };

    std::vector<Rated> rate(bool ring) {
        const RingBonusCase& c = GetParam();
        for (uint32_t at = cpu_cands; at < cpu_cands + 320; at++) {
            mem.set_u8(at, 0xEE);
        }
        set_ring(player1, ring ? 3 : 0, ring ? 5 : 0, {0, 0, 0, 2, 3});
        if (c.stage == 1) {
            list_piece(bar, square);
            call(cpu_stage_rate, {player1});
        } else {
            list_piece(square, bar);
            set_candidate(cpu_choice, 0, 0, 0);
            call(cpu_stage_next, {player1});
        }
        std::vector<Rated> out;
        for (uint32_t k = 0; k < count(); k++) {
            out.push_back({candidate_score(cpu_cands, k), candidate_lines(cpu_cands, k), mem.u8(cpu_cands + 8 * k + 7)});
        }
        return out;
    }
};

TEST_P(RingBonus, ClearsAnsweringTheRingScoreMore) {
    const RingBonusCase& c = GetParam();
    for (int32_t r = 18 - c.rows; r <= 17; r++) {
        plant_both(r, "#########.");
    }
    std::vector<Rated> without = rate(false);
    std::vector<Rated> with = rate(true);
    ASSERT_EQ(with.size(), without.size());
    bool clears = false;
    for (size_t k = 0; k < with.size(); k++) {
        SCOPED_TRACE(k);
        uint8_t lines = without[k].lines;
        ASSERT_EQ(with[k].lines, lines);
        clears = clears || lines == c.rows;
        EXPECT_EQ(with[k].score - without[k].score, lines > 0 ? 50 * lines + 100 : 0);
        EXPECT_EQ(without[k].attack, lines > 0 ? 0 : 0xEE);
        EXPECT_EQ(with[k].attack, lines > 0 ? 1 : 0xEE);
    }
    EXPECT_TRUE(clears) << "some placement completes all the planted rows";
}

INSTANTIATE_TEST_SUITE_P(Cases, RingBonus,
                         ::testing::Values(RingBonusCase{"InPlayOneRow", 1, 1}, RingBonusCase{"InPlayThreeRows", 1, 3},
                                           RingBonusCase{"InPlayFourRows", 1, 4}, RingBonusCase{"NextTwoRows", 3, 2},
                                           RingBonusCase{"NextFourRows", 3, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// A follow-up of the look-ahead counts only clears of more than three rows:
// 50 per row and 10000 more. The piece in play, a single cell, goes on top of
// column 0; the next piece, a bar, stands in the gap at column 9.
struct FollowUpCase {
    int32_t rows;
    int16_t score;
};

class FollowUpBonus : public PlanningStages, public ::testing::WithParamInterface<FollowUpCase> {};

TEST_P(FollowUpBonus, OnlyBigClearsOfAFollowUpEarnTheBonus) {
    const FollowUpCase& c = GetParam();
    for (int32_t r = 18 - c.rows; r <= 17; r++) {
        plant_both(r, "#########.");
    }
    list_piece(single_cell, bar);
    call(cpu_stage_rate, {player1});
    ASSERT_EQ(stage(), 2);
    ASSERT_EQ(candidate_col(cpu_cands, 0), 0);
    call(cpu_stage_look, {player1});
    int32_t found = -1;
    for (uint32_t k = 0; k < count(); k++) {
        if (candidate_col(cpu_cands2, k) == 9 && candidate_rot(cpu_cands2, k) == 1) {
            found = (int32_t)k;
        }
    }
    ASSERT_GE(found, 0);
    EXPECT_EQ(candidate_lines(cpu_cands2, (uint32_t)found), c.rows);
    // Left after the clear: the single cell at row 17 of column 0 (with the
    // top of the bar beside it at column 9 when only three rows went), so
    // the field scores the step terms of those columns alone.
    EXPECT_EQ(candidate_score(cpu_cands2, (uint32_t)found), c.score);
    if (c.rows == 4) {
        EXPECT_EQ(candidate_look(cpu_cands, 0), c.score / 2) << "the clear is the best follow-up";
    }
}

// Column 9's bonus 91; three rows: 2 * step(1) + 7 * step(0) = 5; four rows:
// step(1) + 8 * step(0) = 25, and 50 * 4 + 10000.
INSTANTIATE_TEST_SUITE_P(Rows, FollowUpBonus, ::testing::Values(FollowUpCase{3, 91 + 5}, FollowUpCase{4, 91 + 25 + 10200}),
                         [](const auto& info) { return std::to_string(info.param.rows) + "Rows"; });

// Stage 3 drops the next piece's placements from its spawn row, wherever the
// piece in play is. A roof over columns 0 to 4 at row 5 tells the rows apart.
TEST_F(PlanningStages, StageThreeRatesFromTheSpawnRow) {
    plant_both(5, "#####.....");
    auto rate_next_from = [&](int32_t piece_row) {
        list_piece(square, square, 7, piece_row);
        set_candidate(cpu_choice, 0, 7, 0);
        call(cpu_stage_next, {player1});
        std::vector<std::pair<int16_t, uint8_t>> rated;
        for (uint32_t k = 0; k < count(); k++) {
            rated.push_back({candidate_score(cpu_cands, k), candidate_lines(cpu_cands, k)});
        }
        EXPECT_EQ(mem.s32(player1 + row), piece_row);
        return rated;
    };
    std::vector<std::pair<int16_t, uint8_t>> from_spawn = rate_next_from(0);
    ASSERT_EQ(from_spawn.size(), 9u);
    EXPECT_EQ(rate_next_from(10), from_spawn);
}

// Stage 4 checks in every frame whether the piece after next is still the
// one its look-ahead works for; a different piece starts it over.
struct ThirdPieceCase {
    const char* name;
    bool ring_at_stage_three;
    uint8_t shared_now;
    int8_t tail_now;   // the ring's head is 0
    uint8_t head_item; // item at the ring's head now
    uint32_t expected_table;
    uint8_t expected_kind;
    bool restarts;
};

class ThirdPiece : public PlanningStages, public ::testing::WithParamInterface<ThirdPieceCase> {};

TEST_P(ThirdPiece, StageFourRestartsWhenThePieceAfterNextChanges) {
    const ThirdPieceCase& c = GetParam();
    list_piece(square, bar);
    set_candidate(cpu_choice, 0, 4, 0);
    mem.set_u8(shared_next_kind, 1);
    set_ring(player1, 0, c.ring_at_stage_three ? 1 : 0, {1});
    call(cpu_stage_next, {player1});
    ASSERT_EQ(stage(), 4);
    call(cpu_stage_next_look, {player1});
    call(cpu_stage_next_look, {player1});
    ASSERT_EQ(mem.s32(cpu_look_index), 2);

    mem.set_u8(shared_next_kind, c.shared_now);
    set_ring(player1, 0, c.tail_now, {c.head_item});
    call(cpu_stage_next_look, {player1});
    EXPECT_EQ(mem.u32(cpu_third_shapes), c.expected_table);
    EXPECT_EQ(mem.u8(cpu_third_kind), c.expected_kind);
    EXPECT_EQ(mem.s32(cpu_look_index), c.restarts ? 1 : 3);
    EXPECT_EQ(stage(), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThirdPiece,
    ::testing::Values(ThirdPieceCase{"SharedKindUnchanged", false, 0x81, 0, 1, 0x8007CC0C, 1, false},
                      ThirdPieceCase{"SharedKindChanged", false, 2, 0, 1, 0x8007CC0C, 2, true},
                      ThirdPieceCase{"RingFilled", false, 1, 1, 2, 0x8007DB20, 1, true},
                      ThirdPieceCase{"RingEmptied", true, 0x82, 0, 1, 0x8007CC0C, 2, true},
                      ThirdPieceCase{"RingHeadUnchanged", true, 3, 1, 0x81, 0x8007DB20, 0, false},
                      ThirdPieceCase{"RingHeadChanged", true, 1, 1, 2, 0x8007DB20, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlanningStages, TheNextPiecesPlanComesOneFrameAfterItsPlacements) {
    list_piece(square, bar);
    set_candidate(cpu_choice, 0, 4, 0);
    call(cpu_stage_next, {player1});
    uint32_t m = (uint32_t)mem.s32(cpu_look_count);
    uint32_t frames = 0;
    while (stage() == 4 && frames < 100) {
        call(cpu_stage_next_look, {player1});
        frames++;
    }
    EXPECT_EQ(frames, m);
    EXPECT_EQ(stage(), 5);
    EXPECT_EQ(mem.s32(cpu_next_look_pending), 0);
    // The stored plan is the entry with the best combined score, the first
    // of equal ones.
    uint32_t best = 0;
    for (uint32_t k = 1; k < m; k++) {
        if (candidate_look(cpu_cands, k) > candidate_look(cpu_cands, best)) {
            best = k;
        }
    }
    EXPECT_EQ(bytes(cpu_next_choice, 8), bytes(cpu_cands + 8 * best, 8));
    EXPECT_EQ(mem.u32(player1 + field), fields[0]);
    EXPECT_EQ(mem.u32(player1 + field_copy), fields[1]);
}

} // namespace
} // namespace zbc::test
