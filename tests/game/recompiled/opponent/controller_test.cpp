// The controller: the set-up of its first call, the choice between a new plan
// and the stored one, and the field pointers it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "planning_fixture.h"

namespace zbc::test {
namespace {

using namespace layout;
using namespace opponent_layout;
using namespace planning_layout;

class Controller : public PlanningTest {
protected:
    Controller() {
        use_side_buffers();
        mem.set_u8(player2 + state, 1);
        mem.set_u8(player1 + ctrl_state, 1);
        mem.set_u8(player1 + cpu_well_col, 0);
        mem.set_u8(cpu_fields_reload, 0);
        // The square in play at column 5, the bar next, the shared kind 1
        // after it: the pieces a stored plan was made for.
        place_piece(player1, square, 5, 0);
        mem.set_u8(player1 + next_kind, 0x80 | bar);
        mem.set_u32(player1 + next_shape_table, normal_shapes);
        mem.set_u8(cpu_next_kind, square);
        mem.set_u32(cpu_next_shapes, opponent_shapes);
        mem.set_u8(cpu_third_kind, bar);
        mem.set_u32(cpu_third_shapes, normal_shapes);
        mem.set_u8(player1 + cpu_in_place, 1);
        mem.set_u8(player1 + warn_count, 3);
        mem.set_u8(player1 + cpu_warn_seen, 3);
        mem.set_u32(cpu_next_look_pending, 0);
        set_candidate(cpu_next_choice, 1234, 2, 3, 1);
        mem.set_u8(player1 + cpu_stage, 0);
    }

public:
    // For the cases of the tables below.
    GuestMemory& memory() { return mem; }
    void ring(int8_t head, int8_t tail) { set_ring(player1, head, tail); }
    void own_row(int32_t r, const std::string& cells) { set_row(own_field1, r, cells); }
};

TEST_F(Controller, TheFirstCallResetsTheFieldsBeforeAnyPlanning) {
    mem.set_u8(player1 + ctrl_state, 0);
    mem.set_u8(player1 + cpu_stage, 5);
    mem.set_u8(player1 + cpu_target_rot, 0xFF);
    mem.set_u32(player1 + field, 0x80370000);
    fill_playable(own_field1, 8);
    set_row(second_field1, 3, "#.#.#.#.#.");
    call(cpu_control, {player1});
    EXPECT_EQ(mem.u8(player1 + ctrl_state), 1);
    EXPECT_EQ(mem.s8(player1 + cpu_well_col), -1);
    EXPECT_EQ(mem.s8(player1 + cpu_well_top), 0);
    empty_field(fields[2]);
    EXPECT_EQ(bytes(own_field1, 504), bytes(fields[2], 504));
    EXPECT_EQ(bytes(second_field1, 504), bytes(fields[2], 504));
}

TEST_F(Controller, TheReloadFlagCopiesTheWholeFieldIntoTheScratchFieldsOnce) {
    fill_numbered(own_field1);
    fill_playable(scratch3, 0x55);
    mem.set_u8(cpu_fields_reload, 1);
    call(cpu_control, {player1});
    EXPECT_EQ(mem.u8(cpu_fields_reload), 0);
    for (uint32_t scratch : {scratch2, scratch3, scratch4}) {
        EXPECT_EQ(bytes(scratch, 504), bytes(own_field1, 504)) << std::hex << scratch;
    }

    // Without the flag nothing but rows -6..17 of the second field is
    // refreshed.
    fill_playable(scratch3, 0x55);
    empty_field(second_field1);
    mem.set_u8(player1 + cpu_stage, 0);
    mem.set_u8(player1 + cpu_in_place, 0);
    call(cpu_control, {player1});
    EXPECT_EQ(mem.u8(cell(scratch3, 0, 0)), 0x55);
    EXPECT_EQ(bytes(second_field1, 24 * 18), bytes(own_field1, 24 * 18));
}

// Each case breaks one condition of the stored plan, or none.
struct PlanCase {
    const char* name;
    std::function<void(Controller&)> change;
    bool stored;
};

void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.name;
}

class StoredPlan : public Controller, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(StoredPlan, TheStoredPlanIsTakenOnlyWhenEveryConditionHolds) {
    GetParam().change(*this);
    uint8_t warn = mem.u8(player1 + warn_count);
    set_row(second_field1, 9, "#.#.#.#.#.");
    std::vector<uint8_t> second_before = bytes(second_field1, 504);
    // Left over from the previous piece; a new plan starts from none.
    mem.set_u8(player1 + cpu_target_lines, 5);
    call(cpu_control, {player1});
    if (GetParam().stored) {
        // A stored plan copies nothing.
        EXPECT_EQ(bytes(second_field1, 504), second_before);
        EXPECT_EQ(stage(), 3);
        EXPECT_EQ(mem.s32(cpu_next_look_pending), 1);
        EXPECT_EQ(bytes(cpu_choice, 8), bytes(cpu_next_choice, 8));
        EXPECT_EQ(mem.s8(player1 + cpu_target_col), 2);
        EXPECT_EQ(mem.s8(player1 + cpu_target_rot), 3);
        EXPECT_EQ(mem.s8(player1 + cpu_target_lines), 1);
        // Steering starts in the same call: the target lies to the left.
        EXPECT_EQ(mem.u16(pads1), pad_left);
    } else {
        EXPECT_EQ(stage(), 1);
        // A new plan starts from the real field.
        EXPECT_EQ(bytes(second_field1, 504), bytes(own_field1, 504));
        EXPECT_EQ(mem.s8(player1 + cpu_target_rot), -1);
        EXPECT_EQ(mem.s8(player1 + cpu_target_lines), 0);
        EXPECT_GT(mem.s32(cpu_cand_count), 0); // the piece's placements were listed
        EXPECT_EQ(mem.u16(pads1), 0);
    }
    EXPECT_EQ(mem.u8(player1 + cpu_in_place), 0);
    EXPECT_EQ(mem.u8(player1 + cpu_warn_seen), warn);
}

void nothing(Controller&) {}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredPlan,
    ::testing::Values(
        PlanCase{"AllHold", nothing, true},
        PlanCase{"NotInPlace", [](Controller& t) { t.memory().set_u8(player1 + cpu_in_place, 0); }, false},
        PlanCase{"OtherKind", [](Controller& t) { t.memory().set_u8(player1 + kind, bar); }, false},
        PlanCase{"OtherShapes", [](Controller& t) { t.memory().set_u32(player1 + shape_table, normal_shapes); },
                 false},
        PlanCase{"OtherNextKind", [](Controller& t) { t.memory().set_u8(player1 + next_kind, 2); }, false},
        PlanCase{"OtherNextShapes",
                 [](Controller& t) { t.memory().set_u32(player1 + next_shape_table, special_shapes); }, false},
        PlanCase{"WarningFell", [](Controller& t) { t.memory().set_u8(player1 + warn_count, 2); }, false},
        PlanCase{"WarningRose", [](Controller& t) { t.memory().set_u8(player1 + warn_count, 200); }, true},
        // The seen count is a signed byte: 0xFF is below any count.
        PlanCase{"SeenCountIsSigned",
                 [](Controller& t) {
                     t.memory().set_u8(player1 + warn_count, 0);
                     t.memory().set_u8(player1 + cpu_warn_seen, 0xFF);
                 },
                 true},
        PlanCase{"AttackPlanWithEmptyRing", [](Controller& t) { t.memory().set_u8(cpu_next_choice + 7, 1); }, false},
        PlanCase{"AttackPlanWithItems",
                 [](Controller& t) {
                     t.memory().set_u8(cpu_next_choice + 7, 1);
                     t.ring(4, 5);
                 },
                 true},
        PlanCase{"PlanUnfinished", [](Controller& t) { t.memory().set_u32(cpu_next_look_pending, 1); }, false},
        PlanCase{"FieldTallerThan14",
                 [](Controller& t) {
                     t.own_row(2, "#.........");
                 },
                 false},
        PlanCase{"FieldOf14",
                 [](Controller& t) {
                     t.own_row(4, "#.........");
                 },
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Controller, ATallFieldSetsDangerAndChoosesInTheNextFrame) {
    set_row(own_field1, 3, "#.........");
    call(cpu_control, {player1});
    EXPECT_EQ(mem.u8(player1 + cpu_danger), 1);
    EXPECT_EQ(stage(), 1);
    call(cpu_control, {player1});
    EXPECT_EQ(stage(), 3);
    EXPECT_NE(mem.s8(player1 + cpu_target_rot), -1);

    set_row(own_field1, 3, "..........");
    mem.set_u8(player1 + cpu_stage, 0);
    call(cpu_control, {player1});
    EXPECT_EQ(mem.u8(player1 + cpu_danger), 0);
}

// Whatever a stage did with them, every call leaves the player on its own
// side's buffers.
class FieldPointers : public Controller, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(FieldPointers, AreTheSidesOwnBuffersAfterEveryCall) {
    uint32_t side = GetParam();
    uint32_t p = side == 0 ? player1 : player2;
    uint32_t own = side == 0 ? own_field1 : own_field2;
    uint32_t second = side == 0 ? second_field1 : second_field2;
    mem.set_u32(p + shape_table, opponent_shapes);
    mem.set_u32(p + next_shape_table, opponent_shapes);
    mem.set_u8(p + kind, square);
    mem.set_u8(p + next_kind, bar);
    mem.set_u32(p + column, 5);
    mem.set_u32(p + row, 0);
    mem.set_u8(player1 + state, 1);
    std::vector<uint8_t> seen;
    for (int frame = 0; frame < 60; frame++) {
        mem.set_u32(p + field, 0x80370000);
        mem.set_u32(p + field_copy, 0x80370400);
        seen.push_back(stage(p));
        call(cpu_control, {p});
        EXPECT_EQ(mem.u32(p + field), own) << "frame " << frame;
        EXPECT_EQ(mem.u32(p + field_copy), second) << "frame " << frame;
    }
    // The calls went through every stage.
    for (uint8_t s = 0; s <= 5; s++) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), s), seen.end()) << "stage " << (int)s;
    }
}

INSTANTIATE_TEST_SUITE_P(Sides, FieldPointers, ::testing::Values(0u, 1u));

} // namespace
} // namespace zbc::test
