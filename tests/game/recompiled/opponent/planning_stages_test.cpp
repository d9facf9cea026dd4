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
    mem.set_u32(cpu_look_count, 3);
    const int16_t scores[3][2] = {{10, 0}, {100, 50}, {50, 100}};
    for (uint32_t k = 0; k < 3; k++) {
        set_candidate(cpu_cands + 8 * k, scores[k][0], (int8_t)(2 + k), (uint8_t)k, (uint8_t)k);
        mem.set_u16(cpu_cands + 8 * k + 2, (uint16_t)scores[k][1]);
    }
    call(cpu_stage_look, {player1});
    EXPECT_EQ(candidate_look(cpu_cands, 0), 10);
    EXPECT_EQ(candidate_look(cpu_cands, 1), 150);
    EXPECT_EQ(candidate_look(cpu_cands, 2), 150);
    EXPECT_EQ(mem.s8(player1 + cpu_target_col), 3);
    EXPECT_EQ(mem.s8(player1 + cpu_target_rot), 1);
    EXPECT_EQ(mem.s8(player1 + cpu_target_lines), 1);
    EXPECT_EQ(mem.s8(cpu_choice + 4), 3);
}

TEST_F(PlanningStages, FollowUpsAllAtTheMinimumGiveLookMinus15000) {
    for (int32_t d = 0; d < 32; d++) {
        mem.set_u16(cpu_step_penalty + 2 * (uint32_t)d, (uint16_t)(int16_t)-5000);
    }
    for (int32_t x = -2; x <= 11; x++) {
        mem.set_u8(cpu_column_bonus + (uint32_t)x, (uint8_t)(int8_t)-5);
    }
    list_piece(square, bar);
    call(cpu_stage_rate, {player1});
    ASSERT_EQ(stage(), 2);
    call(cpu_stage_look, {player1});
    ASSERT_GT(count(), 0u);
    for (uint32_t k = 0; k < count(); k++) {
        EXPECT_EQ(candidate_score(cpu_cands2, k), -30000) << k;
    }
    EXPECT_EQ(candidate_look(cpu_cands, 0), -15000);
    EXPECT_EQ(mem.s32(cpu_look_index), 1);
}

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
