// How the opponent plays its plan through the pad: steering, turning, the
// drop decision against the attacks of the match objects and rings, and the
// request for an even surface.
#include <gtest/gtest.h>

#include <optional>

#include "planning_fixture.h"

namespace zbc::test {
namespace {

using namespace layout;
using namespace opponent_layout;
using namespace planning_layout;

constexpr uint16_t soft = pad_down;
constexpr uint16_t hard = pad_up; // the player's hard-drop button in these tests

class MoveExecution : public PlanningTest {
protected:
    MoveExecution() {
        use_side_buffers();
        seed_rand_to_draw(0);
        mem.set_u8(player1 + ctrl_state, 1);
        mem.set_u8(player1 + cpu_stage, 5);
        mem.set_u8(player2 + state, 1);
        mem.set_u8(play_mode, 3);
        place_piece(player1, square, 5, 0);
        aim(5, 0, 0);
    }

    void aim(int8_t col, int8_t rot, int8_t lines) {
        mem.set_u8(player1 + cpu_target_col, (uint8_t)col);
        mem.set_u8(player1 + cpu_target_rot, (uint8_t)rot);
        mem.set_u8(player1 + cpu_target_lines, (uint8_t)lines);
    }

    uint16_t pressed() const { return mem.u16(pads1); }
    uint16_t held() const { return mem.u16(pads1 + 2); }

    // One frame of the controller; returns the pad it pressed.
    uint16_t frame() {
        set_pads(pads1, 0, 0);
        call(cpu_control, {player1});
        EXPECT_EQ(pressed(), held());
        return pressed();
    }

    // Column heights of the real field, from column 0.
    void plant_heights(const std::vector<int32_t>& heights) {
        for (int32_t c = 0; c < 10; c++) {
            for (int32_t r = 0; r < 18; r++) {
                mem.set_u8(cell(own_field1, r, c), r >= 18 - heights[(size_t)c] ? 8 : 0);
            }
        }
    }

    // Seeds the game's generator so that its next draw is value (below
    // 0x8000): the new state is then (value << 16) - 1.
    void seed_rand_to_draw(uint32_t value) {
        uint32_t inverse = rand_multiplier;
        for (int i = 0; i < 5; i++) {
            inverse *= 2 - rand_multiplier * inverse;
        }
        rand_seed = ((value << 16) - 1 - rand_increment) * inverse;
        mem.set_u32(rand_state, rand_seed);
    }
    // How often the generator drew since it was seeded (0 or 1).
    size_t rand_draws() const {
        const uint32_t state = mem.u32(rand_state);
        return state == rand_seed ? 0 : state == rand_seed * rand_multiplier + rand_increment ? 1 : 2;
    }

    static constexpr uint32_t rand_state = 0x800CCB30;
    static constexpr uint32_t rand_multiplier = 1103515245u, rand_increment = 12345u;
    uint32_t rand_seed = 0;
};

// Turning in the target column: a press changes the rotation by one in the
// next frame, as the player's control does.
struct TurnCase {
    int8_t target;
    uint32_t presses;
    uint16_t button;
};

class Turning : public MoveExecution, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(Turning, ReachesTheTargetRotationWithTheTableButton) {
    const TurnCase& c = GetParam();
    aim(5, c.target, 0);
    uint32_t presses = 0;
    for (int f = 0; f < 6 && mem.u8(player1 + cpu_in_place) == 0; f++) {
        uint16_t pad = frame();
        if (mem.u8(player1 + cpu_in_place) != 0) {
            break;
        }
        EXPECT_EQ(pad, c.button) << "frame " << f;
        int32_t step = (pad & pad_a) != 0 ? 1 : ((pad & pad_b) != 0 ? -1 : 0);
        mem.set_u8(player1 + rotation, (uint8_t)((mem.u8(player1 + rotation) + step + 4) % 4));
        presses++;
    }
    EXPECT_EQ(mem.u8(player1 + cpu_in_place), 1);
    EXPECT_EQ(mem.u8(player1 + rotation), c.target);
    EXPECT_EQ(presses, c.presses);
}

INSTANTIATE_TEST_SUITE_P(Targets, Turning,
                         ::testing::Values(TurnCase{0, 0, 0}, TurnCase{1, 1, pad_a}, TurnCase{2, 2, pad_a},
                                           TurnCase{3, 1, pad_b}),
                         [](const auto& info) { return "Rotation" + std::to_string(info.param.target); });

TEST_F(MoveExecution, ARotatedPieceAimedAtRotationZeroGetsNoButtonAndIsNeverInPlace) {
    mem.set_u8(player1 + rotation, 2);
    for (int f = 0; f < 4; f++) {
        EXPECT_EQ(frame(), 0) << "frame " << f;
        EXPECT_EQ(mem.u8(player1 + cpu_in_place), 0);
    }
}

TEST_F(MoveExecution, WithoutAChoiceThePadKeepsTheControllerWord) {
    mem.set_u8(player1 + cpu_target_rot, 0xFF);
    mem.set_u32(player1 + ai_buttons, 0x12340200);
    EXPECT_EQ(frame(), pad_left);
    EXPECT_EQ(mem.u32(player1 + ai_buttons), 0x12340200u);
}

struct SteerCase {
    const char* name;
    int8_t target_col;
    uint8_t rotation;
    int32_t spawn_turn;
    uint16_t pad;
    int32_t spawn_turn_after;
};

class Steering : public MoveExecution, public ::testing::WithParamInterface<SteerCase> {};

TEST_P(Steering, MovesSidewaysFirstAndTurnsOnTheWayOnlyWhenBlocked) {
    const SteerCase& c = GetParam();
    aim(c.target_col, 1, 0);
    mem.set_u8(player1 + rotation, c.rotation);
    mem.set_u32(player1 + blocked_dir, (uint32_t)c.spawn_turn);
    EXPECT_EQ(frame(), c.pad);
    EXPECT_EQ(mem.s32(player1 + blocked_dir), c.spawn_turn_after);
    EXPECT_EQ(mem.u32(player1 + ai_buttons), c.pad);
    EXPECT_EQ(mem.u8(player1 + cpu_in_place), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Steering,
    ::testing::Values(SteerCase{"Left", 3, 0, 0, pad_left, 0}, SteerCase{"Right", 8, 0, 0, pad_right, 0},
                      SteerCase{"LeftAfterABlock", 3, 0, 1, pad_a | pad_left, 0},
                      SteerCase{"RightAfterABlock", 8, 3, 7, pad_a | pad_right, 0},
                      SteerCase{"BlockedButTurned", 3, 1, 1, pad_left, 1},
                      SteerCase{"InColumnTurns", 5, 0, 1, pad_a, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The drop decision once the piece is in place, in the order of its rules.
struct MatchObjectAt {
    uint8_t active;
    uint8_t state;
    bool own;
    float x;
};

struct DropCase {
    const char* name;
    std::vector<MatchObjectAt> objects = {};
    int8_t lines;
    int8_t head = 0;
    int8_t tail = 0;
    std::vector<uint8_t> items = {};
    uint8_t shared = 1;
    bool opponent_ring = false;
    uint32_t rand = 0;
    uint8_t side = 0;
    uint8_t opponent_state = 1;
    int32_t look_pending = 0;
    uint16_t pad = soft;
    uint8_t forced_next = 1; // 1 before the call
    std::optional<size_t> rand_calls = std::nullopt;
    // The waiting-attack test answers 1 whatever the ring holds: the game's
    // own never does at a spread of exactly 4, which its & 12 rules out.
    bool waiting_answers = false;
};

void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.name;
}

class DropDecision : public MoveExecution, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropDecision, FollowsTheFirstRuleThatApplies) {
    const DropCase& c = GetParam();
    for (size_t k = 0; k < c.objects.size(); k++) {
        const MatchObjectAt& o = c.objects[k];
        plant_match_object((uint32_t)k, o.active, o.state, o.own ? player1 : player2, o.x);
    }
    aim(5, 0, c.lines);
    mem.set_u8(player1 + flags, c.side);
    std::vector<uint8_t> items = c.items;
    items.resize(16, 0);
    for (uint32_t k = 0; k < 16; k++) {
        mem.set_u8(player1 + attack_items + k, items[k]);
    }
    set_ring(player1, c.head, c.tail);
    set_ring(player2, 2, c.opponent_ring ? 3 : 2);
    mem.set_u8(shared_next_kind, c.shared);
    mem.set_u8(player2 + state, c.opponent_state);
    mem.set_u32(cpu_look_pending, (uint32_t)c.look_pending);
    mem.set_u8(player1 + forced_next, 1);
    seed_rand_to_draw(c.rand);
    if (c.waiting_answers) {
        install_entry_fake(0x80020E30).returns(1);
    }

    EXPECT_EQ(frame(), c.pad);
    EXPECT_EQ(mem.u8(player1 + cpu_in_place), 1);
    EXPECT_EQ(mem.u8(player1 + forced_next), c.forced_next);
    if (c.rand_calls) {
        EXPECT_EQ(rand_draws(), *c.rand_calls);
    }
}

const MatchObjectAt flying{1, 1, true, 100.0f};
const MatchObjectAt waiting{1, 2, true, 250.0f};

INSTANTIATE_TEST_SUITE_P(
    Rules, DropDecision,
    ::testing::Values(
        DropCase{.name = "FlyingAttackWithClearsHardDrops", .objects = {flying}, .lines = 1, .pad = hard},
        DropCase{.name = "FlyingAttackWithoutClearsSoftDrops", .objects = {flying}, .lines = 0},
        DropCase{.name = "FlyingAttackFoundAfterOthers",
                 .objects = {{1, 1, true, 300.0f}, {1, 3, true, 100.0f}, {0, 1, true, 100.0f},
                             {1, 1, false, 100.0f}, {1, 2, true, 205.0f}},
                 .lines = 2,
                 .pad = hard},
        DropCase{.name = "RightSideFlyingAbove114", .objects = {{1, 1, true, 114.5f}}, .lines = 1, .side = 1,
                 .pad = hard},
        DropCase{.name = "RightSideAt114HoldsForTheWaitingAttack",
                 .objects = {{1, 1, true, 114.0f}},
                 .lines = 1,
                 .side = 1,
                 .pad = 0,
                 .forced_next = 0},
        DropCase{.name = "CalmLastItemSoftDropsEvenWithAnEmptyRing",
                 .lines = 0,
                 .head = 5,
                 .tail = 5,
                 .items = {0, 0, 0, 0, 0x80 | 33},
                 .shared = 0,
                 .rand_calls = 0},
        DropCase{.name = "LastItemBeforeTailZeroIsSlot15",
                 .lines = 0,
                 .items = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32},
                 .shared = 0,
                 .rand_calls = 0},
        DropCase{.name = "Item35IsNotCalm",
                 .lines = 0,
                 .head = 5,
                 .tail = 5,
                 .items = {0, 0, 0, 0, 35},
                 .shared = 0,
                 .pad = hard},
        DropCase{.name = "WaitingAttackWithClearsHolds", .objects = {waiting}, .lines = 2, .pad = 0,
                 .forced_next = 0},
        DropCase{.name = "WaitingAttackWithoutClearsSoftDrops", .objects = {waiting}, .lines = 0},
        // 1 - 14 is -13: the waiting test's (tail - head) & 12 is 0, but
        // the indices are 13 apart as plain numbers.
        DropCase{.name = "SpreadIsTakenWithoutWrapping",
                 .objects = {waiting},
                 .lines = 2,
                 .head = 14,
                 .tail = 1,
                 .items = {1}},
        DropCase{.name = "WaitingAttackWithThreeQueuedHolds",
                 .objects = {waiting},
                 .lines = 2,
                 .head = 0,
                 .tail = 3,
                 .items = {1, 1, 1},
                 .pad = 0,
                 .forced_next = 0},
        DropCase{.name = "WaitingAttackFourApartHolds",
                 .lines = 1,
                 .head = 0,
                 .tail = 4,
                 .items = {1, 1, 1, 1},
                 .pad = 0,
                 .forced_next = 0,
                 .waiting_answers = true},
        DropCase{.name = "MoreThanFourApartSoftDrops", .lines = 1, .head = 0, .tail = 5, .items = {1, 1, 1, 1, 1},
                 .opponent_ring = true},
        DropCase{.name = "SharedKindZeroDraw19HardDrops", .lines = 0, .shared = 0x80, .rand = 19, .pad = hard,
                 .rand_calls = 1},
        DropCase{.name = "SharedKindZeroDraw20Waits", .lines = 0, .shared = 0, .rand = 20, .pad = 0,
                 .rand_calls = 1},
        DropCase{.name = "SharedKindZeroDrawIsTakenModulo32", .lines = 0, .shared = 0, .rand = 51, .pad = hard},
        DropCase{.name = "SharedKindZeroDraw63Waits", .lines = 0, .shared = 0, .rand = 63, .pad = 0},
        DropCase{.name = "SharedKindZeroWithItemsSkipsTheDraw", .lines = 0, .head = 0, .tail = 1, .items = {1},
                 .shared = 0, .rand_calls = 0},
        DropCase{.name = "OpponentRingAndOneLineHolds", .lines = 1, .opponent_ring = true, .pad = 0,
                 .forced_next = 0},
        DropCase{.name = "OpponentRingAndTwoLinesSoftDrops", .lines = 2, .opponent_ring = true},
        DropCase{.name = "OtherwiseSoftDrop", .lines = 1, .rand_calls = 0},
        DropCase{.name = "AloneWaitsForTheLookAhead", .objects = {flying}, .lines = 1, .opponent_state = 0,
                 .look_pending = 1, .pad = 0},
        DropCase{.name = "AloneSoftDropsOnceTheLookAheadIsDone", .objects = {flying}, .lines = 1, .shared = 0,
                 .opponent_state = 0, .rand_calls = 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Match rules 0 to 2 turn a hard drop into D-pad down in both halfwords.
class MatchRule : public MoveExecution, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(MatchRule, DecidesWhetherAHardDropReachesThePad) {
    uint8_t rule = GetParam();
    mem.set_u8(play_mode, rule);
    mem.set_u8(shared_next_kind, 0);
    uint16_t expected = rule <= 2 ? soft : hard;
    EXPECT_EQ(frame(), expected);
    EXPECT_EQ(held(), expected);
    EXPECT_EQ(mem.u32(player1 + ai_buttons), hard);
}

INSTANTIATE_TEST_SUITE_P(Rules, MatchRule, ::testing::Values(0, 1, 2, 3, 7));

TEST_F(MoveExecution, ASoftDropInMatchRuleOneStaysASoftDrop) {
    mem.set_u8(play_mode, 1);
    EXPECT_EQ(frame(), soft);
    EXPECT_EQ(held(), soft);
}

// The surface check asks for kind 0 next when one column stands out.
struct SurfaceCase {
    const char* name;
    std::vector<int32_t> heights;
    bool ring_empty;
    uint8_t forced_before;
    uint8_t forced_after;
};

class Surface : public MoveExecution, public ::testing::WithParamInterface<SurfaceCase> {};

TEST_P(Surface, AnUnevenSurfaceWithAnEmptyRingSetsForcedNext) {
    const SurfaceCase& c = GetParam();
    plant_heights(c.heights);
    set_ring(player1, 0, c.ring_empty ? 0 : 1, {1});
    mem.set_u8(player1 + forced_next, c.forced_before);
    call(cpu_check_surface, {player1});
    EXPECT_EQ(mem.u8(player1 + forced_next), c.forced_after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Surface,
    ::testing::Values(SurfaceCase{"ColumnOneLowBetweenTens", {10, 2, 10, 10, 10, 10, 10, 10, 10, 10}, true, 0, 1},
                      SurfaceCase{"NotWithItemsInTheRing", {10, 2, 10, 10, 10, 10, 10, 10, 10, 10}, false, 0, 0},
                      SurfaceCase{"APendingRequestStays", {10, 2, 10, 10, 10, 10, 10, 10, 10, 10}, true, 3, 3},
                      SurfaceCase{"InnerStepsOfSixCount", {0, 0, 0, 0, 6, 0, 0, 0, 0, 0}, true, 0, 1},
                      SurfaceCase{"InnerStepsOfFiveDoNot", {0, 0, 0, 0, 5, 0, 0, 0, 0, 0}, true, 0, 0},
                      SurfaceCase{"OneSideOnlyDoesNot", {0, 0, 0, 0, 9, 9, 0, 0, 0, 0}, true, 0, 0},
                      SurfaceCase{"LeftEdgeStepOfEight", {8, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, 0, 1},
                      SurfaceCase{"LeftEdgeStepOfSeven", {7, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, 0, 0},
                      SurfaceCase{"InnerColumnEight", {0, 0, 0, 0, 0, 0, 0, 0, 6, 0}, true, 0, 1},
                      SurfaceCase{"RightEdgeStepOfEight", {0, 0, 0, 0, 0, 0, 0, 0, 0, 8}, true, 0, 1},
                      SurfaceCase{"Flat", {4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, true, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MoveExecution, TheSurfaceIsCheckedOnlyOnceThePlanningIsDone) {
    plant_heights({10, 2, 10, 10, 10, 10, 10, 10, 10, 10});
    mem.set_u8(player1 + forced_next, 0);
    mem.set_u8(player1 + cpu_stage, 4);
    mem.set_u32(cpu_look_count, 0);
    mem.set_u32(cpu_next_look_pending, 0);
    frame();
    EXPECT_EQ(mem.u8(player1 + forced_next), 0);
    mem.set_u8(player1 + cpu_stage, 5);
    frame();
    EXPECT_EQ(mem.u8(player1 + forced_next), 1);
    // A second call changes nothing while the request is pending.
    frame();
    EXPECT_EQ(mem.u8(player1 + forced_next), 1);
}

TEST_F(MoveExecution, AttackFlyingAnswersForTheFirstObjectThatMatches) {
    EXPECT_EQ(v0(call(cpu_attack_flying, {player1})), 0u);
    plant_match_object(23, 1, 2, player1, 205.9f);
    EXPECT_EQ(v0(call(cpu_attack_flying, {player1})), 1u);
    EXPECT_EQ(v0(call(cpu_attack_flying, {player2})), 0u);
    mem.set_u8(player1 + flags, 1);
    EXPECT_EQ(v0(call(cpu_attack_flying, {player1})), 1u);
    mem.set_f32(match_objects + 23 * match_object_size + 0x10, 114.0f);
    EXPECT_EQ(v0(call(cpu_attack_flying, {player1})), 0u);
}

} // namespace
} // namespace zbc::test
