// The computer player: its field scans, its placement planner and the
// buttons it presses, and a computer playing a game on the real routines.
#include <gtest/gtest.h>

#include "gameplay_fixture.h"

namespace zbc::test {
namespace computer_player_test {
namespace {

using namespace layout;

// Field scans.
constexpr uint32_t ai_profile_fit = 0x8001F4E0, profile_compare = 0x8001F778, cmp_not_equal = 0x8001F7FC;
constexpr uint32_t cmp_less = 0x8001F808, piece_bottom_profile = 0x8001F810, field_surface_profile = 0x8001F8B4;
constexpr uint32_t piece_width = 0x8001F9A8, piece_left_offset = 0x8001FA18;
constexpr uint32_t kind0_coming = 0x80020818, piece_contact_count = 0x80020874;
constexpr uint32_t field_deepest_well = 0x80020954, field_top_clearance = 0x80020A38;
constexpr uint32_t field_bumpiness = 0x80020A8C, field_holes = 0x80020B20, field_clear_full_rows = 0x80020BDC;
constexpr uint32_t piece_slide_left = 0x80020D90, attack_incoming = 0x80020E30;
constexpr uint32_t kind_landing_threshold = 0x80020EB4, field_left_well = 0x80021FFC;
constexpr uint32_t piece_in_spawn_zone = 0x800220C4;
// Planner and input.
constexpr uint32_t ai_a_dispatch = 0x8001FAD0, ai_a_reset = 0x8001FB34, ai_a_evaluate = 0x8001FC30;
constexpr uint32_t ai_a_choose = 0x800201C8, ai_a_steer = 0x80020684;
constexpr uint32_t ai_b_reset = 0x80020F94, ai_b_evaluate = 0x80021088, ai_b_choose = 0x800215A4;
constexpr uint32_t ai_b_dispatch = 0x80020F30, ai_b_steer = 0x80021D20;
constexpr uint32_t family_a_routines = 0x800822F0, family_b_routines = 0x80082310;
// The player update's tables.
constexpr uint32_t player_update = 0x80012DF0, state_table = 0x80081554, computer_routines = 0x80081574;
constexpr uint32_t soft_drop_patterns = 0x8007C0D4;

// Computer-player bytes of the record.
constexpr uint32_t ai_target_rot = 0x11D, ai_pick_well = 0x120, ai_pick_rows = 0x121;
constexpr uint32_t ai_min_holes = 0x123, ai_best_holes = 0x124, ai_best_bump = 0x125, ai_best_rows = 0x126;
constexpr uint32_t ai_max_landing = 0x127, ai_best_landing = 0x128, ai_best_contact = 0x129;
constexpr uint32_t ai_pick_reason = 0x12C;
constexpr uint32_t ai_b_well_mode = 0x80021F00;
constexpr uint32_t average_height = 0x38;
constexpr uint32_t candidates1 = 0x801CDEE0, candidate_count1 = 0x801CDED4;
constexpr uint32_t candidates2 = 0x801CDEE0 + 0x200;
constexpr uint32_t match_objects = 0x801D7BD0;
constexpr uint32_t table_option = 0x801D2076, table_index = 0x801D7B9A;

constexpr uint32_t scratch = 0x80360000; // arrays passed to the scans

class ComputerPlayer : public GameplayTest {
protected:
    ComputerPlayer() {
        empty_field(copy1);
        empty_field(copy2);
    }

    int32_t scan(uint32_t routine, uint32_t p = layout::player1, uint32_t a1 = 0) {
        return (int32_t)call(routine, {p, a1}).r2;
    }

    // Plants one candidate record of player 1.
    void candidate(uint32_t index, uint8_t rotation, uint8_t column, uint8_t bumpiness, uint8_t rows, uint8_t holes,
                   uint8_t landing, uint8_t well = 0, uint8_t contact = 0) {
        GuestTable(rdram(), candidates1 + 8 * index)
            .u8(rotation)
            .u8(column)
            .u8(bumpiness)
            .u8(rows)
            .u8(holes)
            .u8(landing)
            .u8(well)
            .u8(contact);
    }

    // Every playable cell of the field grey.
    void fill_playable(uint32_t field_address) {
        for (uint32_t r = 0; r < 24; r++) {
            for (uint32_t c = 4; c < 14; c++) {
                mem.set_u8(field_address + r * 18 + c, 8);
            }
        }
    }

    void reset_candidates(uint32_t reset_routine) { call(reset_routine, {player1}); }

    // The work field made a copy of the working field, as the planner does.
    void ai_field_copy_now() { mem.write_be_bytes(copy1, mem.read_be_bytes(field1, 504)); }

    int8_t target_rotation(uint32_t p = layout::player1) const { return (int8_t)mem.u8(p + ai_target_rot); }
    int8_t target_column(uint32_t p = layout::player1) const { return (int8_t)mem.u8(p + ai_target_x); }
};

// --- Field scans ---

TEST_F(ComputerPlayer, AnEmptyFieldMeasuresClearAndFlat) {
    EXPECT_EQ(scan(field_top_clearance), 18);
    EXPECT_EQ(scan(field_bumpiness), 0);
    EXPECT_EQ(scan(field_holes, player1, 0), 0);
    EXPECT_EQ(scan(field_holes, player1, 1), 0);
    EXPECT_EQ(scan(field_deepest_well), 0);
    EXPECT_EQ(scan(field_left_well), 0);
    EXPECT_EQ(scan(field_clear_full_rows), 0);
    EXPECT_EQ(picture(field1), picture(copy1));
}

TEST_F(ComputerPlayer, TheBottomRowBarOneColumnMakesAWellAgainstTheWall) {
    plant_bottom(copy1, {".#########"});
    EXPECT_EQ(scan(field_deepest_well), 1);
    EXPECT_EQ(scan(field_left_well), 1);
    // The scans of the work field leave the working field alone.
    plant_bottom(field1, {"#########."});
    EXPECT_EQ(scan(field_left_well), 1);
}

TEST_F(ComputerPlayer, WellsAreMeasuredFromTheirTopDownAndTheDeepestWins) {
    plant_bottom(copy1, {"#.##.#....", "#.##.#....", "#.####....", "######...."});
    EXPECT_EQ(scan(field_deepest_well), 3);
    EXPECT_EQ(scan(field_left_well), 0);
    EXPECT_EQ(scan(field_bumpiness), 3 + 3 + 0 + 2 + 2 + 4);
}

TEST_F(ComputerPlayer, ACoveredWellIsNoWell) {
    // Column 0 between the wall and a stack in column 1, under a cell of its
    // own: the scan of the column stops at that cell.
    plant_bottom(copy1, {"#.........", ".#........", ".#........", ".#........", ".#........"});
    EXPECT_EQ(scan(field_deepest_well), 0);
    EXPECT_EQ(scan(field_left_well), 0);
    mem.set_u8(cell(copy1, 13, 0), 0);
    EXPECT_EQ(scan(field_deepest_well), 4);
    EXPECT_EQ(scan(field_left_well), 4);
}

TEST_F(ComputerPlayer, TopClearanceLooksFromFieldRowTwo) {
    const struct {
        std::vector<int32_t> field_rows;
        int32_t expected;
    } cases[] = {
        {{2}, -4}, {{3}, -3}, {{4}, -2}, {{6}, 0}, {{1}, 18}, {{0, 1, 9}, 3}, {{2, 3}, -4}, {{23}, 17},
    };
    for (const auto& c : cases) {
        empty_field(copy1);
        for (int32_t row : c.field_rows) {
            mem.set_u8(copy1 + (uint32_t)(row * 18 + 7), 8);
        }
        EXPECT_EQ(scan(field_top_clearance), c.expected) << "first row " << c.field_rows[0];
    }
}

TEST_F(ComputerPlayer, HolesCountEveryEmptyCellOrEachRunOnce) {
    for (int32_t v : {10, 14}) {
        mem.set_u8(cell(copy1, v, 6), 8);
    }
    EXPECT_EQ(scan(field_holes, player1, 1), 6);
    EXPECT_EQ(scan(field_holes, player1, 0), 2);
    // A column whose top cell is on visible row 17 has none.
    plant_bottom(copy1, {"#........."});
    EXPECT_EQ(scan(field_holes, player1, 1), 6);
}

TEST_F(ComputerPlayer, OnlyTheLowestRunOfCompleteRowsIsRemoved) {
    plant_bottom(field1, {"1111111111", "2222.22222", "3333333333"});
    mem.set_u8(cell(field1, 14, 2), 4);
    EXPECT_EQ(scan(field_clear_full_rows), 2);
    EXPECT_EQ(picture(field1, 14),
              "..........\n"
              "..4.......\n"
              "**********\n"
              "2222.22222\n");
    EXPECT_EQ(mem.u8(cell(field1, 16, 0)), 0x81);
}

TEST_F(ComputerPlayer, ACompleteHiddenRowIsNeitherCountedNorMarked) {
    for (uint32_t c = 4; c < 14; c++) {
        mem.set_u8(field1 + 5 * 18 + c, 6); // field row 5, just above the visible rows
    }
    plant_bottom(field1, {"1111111111"});
    EXPECT_EQ(scan(field_clear_full_rows), 1);
    // It moved down into visible row 0 with the rest, unmarked.
    EXPECT_EQ(picture(field1, 0).substr(0, 11), "6666666666\n");
    EXPECT_EQ(mem.u8(field1 + 5 * 18 + 4), 0);
}

TEST_F(ComputerPlayer, BottomProfilesAreStepsOfTheShapesUnderside) {
    const struct {
        int8_t kind;
        uint8_t rotation;
        std::vector<int32_t> profile;
        int32_t width, left_offset;
    } cases[] = {
        {0, 0, {0}, 1, -2},          {0, 1, {0, 0, 0, 0}, 4, -1}, {1, 0, {0, 0}, 2, -2},
        {3, 1, {0, 3}, 2, -1},       {2, 0, {0, 0, 0, 0}, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << (int)c.kind << " rotation " << (int)c.rotation);
        place_piece(player1, c.kind, 4, 4, c.rotation);
        mem.fill(scratch, 24, 0x77);
        call(piece_bottom_profile, {player1, 0, scratch});
        std::vector<int32_t> profile;
        for (size_t i = 0; i < c.profile.size(); i++) {
            profile.push_back(mem.s32(scratch + 4 * (uint32_t)i));
        }
        EXPECT_EQ(profile, c.profile);
        EXPECT_EQ(mem.u32(scratch + 4 * (uint32_t)c.profile.size()), 0x77777777u) << "one word per column";
        EXPECT_EQ(scan(piece_width), c.width);
        EXPECT_EQ(scan(piece_left_offset), c.left_offset);
    }
}

TEST_F(ComputerPlayer, SurfaceProfilesReadMarkedCellsAsEmpty) {
    plant_bottom(field1, {"..#.......", "..##......"});
    mem.set_u8(cell(field1, 10, 4), 0x83); // a marked cell is no surface
    recomp_context ctx = call(field_surface_profile, {player1, 1, 4, scratch});
    EXPECT_EQ((int32_t)ctx.r2, 18);
    EXPECT_EQ(mem.s32(scratch), 0);
    EXPECT_EQ(mem.s32(scratch + 4), 16 - 18);
    EXPECT_EQ(mem.s32(scratch + 8), 17 - 16);
    EXPECT_EQ(mem.s32(scratch + 12), 18 - 17);
}

TEST_F(ComputerPlayer, ProfileCompareAsksTheComparatorUntilItObjects) {
    FakeFunction& comparator = install_fake(0x80370000);
    comparator.behaves([](uint8_t*, recomp_context* ctx) { ctx->r2 = ctx->r4 == 3 ? 1 : 0; });
    GuestTable(rdram(), scratch).u32(1).u32(2).u32(3).u32(4);
    GuestTable(rdram(), scratch + 0x20).u32(9).u32(9).u32(9).u32(9);
    EXPECT_EQ(call(profile_compare, {scratch, scratch + 0x20, 0, comparator.vram()}).r2, 1);
    EXPECT_EQ(comparator.call_count(), 0u);
    EXPECT_EQ(call(profile_compare, {scratch, scratch + 0x20, 2, comparator.vram()}).r2, 1);
    EXPECT_EQ(call(profile_compare, {scratch, scratch + 0x20, 4, comparator.vram()}).r2, 0);
    EXPECT_EQ(comparator.call_count(), 5u); // stopped at the third pair
    EXPECT_EQ(comparator.calls().back().a1, 9u);
    EXPECT_EQ(call(profile_compare, {scratch, scratch, 4, cmp_not_equal}).r2, 1);
    EXPECT_EQ(call(profile_compare, {scratch, scratch + 0x20, 1, cmp_not_equal}).r2, 0);
    EXPECT_EQ(call(cmp_less, {0xFFFFFFFF, 1}).r2, 1);
    EXPECT_EQ(call(cmp_less, {1, 1}).r2, 0);
}

TEST_F(ComputerPlayer, ContactCountsStackWallsAndFloorBelowAndBeside) {
    const struct {
        int32_t column, row;
        std::vector<std::string> stack;
        int32_t expected;
    } cases[] = {
        {5, 16, {}, 2},                                // a square on the floor
        {0, 16, {}, 4},                                // ... against the left wall
        {5, 15, {"..........", "##########"}, 2},      // on the stack
        {5, 15, {"....#..#..", "##########"}, 4},      // ... between two cells
        {0, -1, {}, 0},                                // rows 0 and above see no sides
        {0, 0, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << "," << c.row);
        empty_field(field1);
        plant_bottom(field1, c.stack);
        place_piece(player1, 1, c.column, c.row);
        EXPECT_EQ(scan(piece_contact_count), c.expected);
    }
}

TEST_F(ComputerPlayer, SlidingLeftStopsAtTheStack) {
    plant_bottom(field1, {"##........"});
    place_piece(player1, 1, 6, 16);
    EXPECT_EQ(scan(piece_slide_left), 2);
    place_piece(player1, 1, 6, 5);
    EXPECT_EQ(scan(piece_slide_left), 0);
}

TEST_F(ComputerPlayer, KindZeroIsComingAsTheNextPieceOrFromTheQueue) {
    const struct {
        uint8_t next;
        std::vector<uint8_t> queue;
        int8_t head;
        int32_t expected;
    } cases[] = {
        {0x80, {}, 0, 1}, {2, {}, 0, 0}, {2, {3, 0x81}, 0, 1}, {2, {3, 2}, 0, 0}, {2, {1, 3}, 15, 1},
    };
    for (const auto& c : cases) {
        mem.set_u8(player1 + next_kind, c.next);
        int8_t tail = c.head;
        for (uint8_t item : c.queue) {
            mem.set_u8(player1 + attack_items + (uint32_t)tail, item);
            tail = (int8_t)((tail + 1) & 15);
        }
        mem.set_u8(player1 + attack_head, (uint8_t)c.head);
        mem.set_u8(player1 + attack_tail, (uint8_t)tail);
        EXPECT_EQ(scan(kind0_coming), c.expected) << (int)c.next << " " << c.queue.size();
    }
    // A tail outside the ring ends the walk after one round.
    mem.set_u8(player1 + attack_tail, 40);
    EXPECT_EQ(scan(kind0_coming), 1);
}

TEST_F(ComputerPlayer, AnAttackIsIncomingWhileTheQueueHasRoom) {
    const struct {
        uint8_t active, kind;
        uint32_t target;
        int8_t queued;
        int32_t expected;
    } cases[] = {
        {1, 1, layout::player1, 0, 1}, {1, 2, layout::player1, 3, 1}, {1, 3, layout::player1, 0, 0},
        {0, 1, layout::player1, 0, 0}, {1, 1, layout::player2, 0, 0}, {1, 1, layout::player1, 4, 0},
    };
    for (const auto& c : cases) {
        uint32_t object = match_objects + 104 * 23;
        mem.set_u8(object, c.active);
        mem.set_u8(object + 1, c.kind);
        mem.set_u32(object + 0x34, c.target);
        mem.set_u8(player1 + attack_head, 14);
        mem.set_u8(player1 + attack_tail, (uint8_t)((14 + c.queued) & 15));
        EXPECT_EQ(scan(attack_incoming), c.expected) << (int)c.kind << " queued " << (int)c.queued;
    }
}

TEST_F(ComputerPlayer, LandingThresholdsByKind) {
    const struct {
        uint32_t table;
        int8_t kind;
        int32_t expected;
    } cases[] = {
        {normal_shapes, 0, 1}, {normal_shapes, 30, 0}, {special_shapes, 0, 1},  {special_shapes, 30, 3},
        {special_shapes, 31, 4}, {special_shapes, 32, 5}, {special_shapes, 33, 18}, {special_shapes, 5, 0},
    };
    for (const auto& c : cases) {
        mem.set_u32(player1 + shape_table, c.table);
        mem.set_u8(player1 + kind, (uint8_t)c.kind);
        EXPECT_EQ(scan(kind_landing_threshold), c.expected) << (int)c.kind;
    }
}

TEST_F(ComputerPlayer, TheSpawnZoneIsTheCentreOfTheTopRows) {
    const struct {
        int32_t row, column;
        uint8_t value;
        int8_t kind;
        int32_t expected;
    } cases[] = {
        {6, 8, 2, 1, 1}, {1, 9, 2, 1, 1}, {0, 8, 2, 1, 0}, {7, 8, 2, 1, 0}, {3, 8, 3, 1, 0}, {3, 10, 2, 1, 0},
        {3, 9, 2, 33, 0}, {3, 8, 2, 33, 1}, {3, 9, 2, 32, 1},
    };
    // Kinds 32 and 33 with the square's grids.
    mem.set_u32(normal_shapes + 4 * 32, mem.u32(normal_shapes + 4 * 1));
    mem.set_u32(normal_shapes + 4 * 33, mem.u32(normal_shapes + 4 * 1));
    for (const auto& c : cases) {
        place_piece(player1, c.kind, 5, 5);
        empty_field(copy1);
        mem.set_u8(copy1 + (uint32_t)(c.row * 18 + c.column), c.value);
        EXPECT_EQ(scan(piece_in_spawn_zone), c.expected) << c.row << "," << c.column;
    }
}

// --- Placement evaluation ---

class Planner : public ComputerPlayer {
protected:
    // Reset, the four rotations and the choice, as on five frames.
    void plan(uint32_t p, bool family_b) {
        call(family_b ? ai_b_reset : ai_a_reset, {p});
        for (int i = 0; i < 4; i++) {
            call(family_b ? ai_b_evaluate : ai_a_evaluate, {p});
        }
        EXPECT_EQ(mem.u8(p + ai_state), 5);
        call(family_b ? ai_b_choose : ai_a_choose, {p});
        EXPECT_EQ(mem.u8(p + ai_state), 6);
    }

    std::vector<std::vector<uint8_t>> recorded(uint32_t list) const {
        std::vector<std::vector<uint8_t>> records;
        for (uint32_t i = 0; i < 64; i++) {
            if (mem.u8(list + 8 * i + 4) != 0xFF) {
                std::vector<uint8_t> record;
                for (uint32_t b = 0; b < 8; b++) {
                    record.push_back(mem.u8(list + 8 * i + b));
                }
                records.push_back(record);
            }
        }
        return records;
    }
};

TEST_F(Planner, NoCandidateLeavesNoTarget) {
    for (bool family_b : {false, true}) {
        fill_playable(field1);
        place_piece(player1, 1, 5, 2);
        plan(player1, family_b);
        EXPECT_TRUE(recorded(candidates1).empty());
        EXPECT_EQ(target_rotation(), -1);
        EXPECT_EQ(mem.u32(candidate_count1), 64u);
        // Steering presses nothing.
        mem.set_u32(player1 + ai_buttons, 0x1234);
        call(family_b ? ai_b_steer : ai_a_steer, {player1});
        EXPECT_EQ(mem.u32(player1 + ai_buttons), 0x1234u);
    }
}

TEST_F(Planner, EvaluationLeavesThePieceAndFieldAsTheyWere) {
    plant_bottom(field1, {"##.#######", "#.########"});
    place_piece(player1, 2, 5, 1, 0);
    std::string before = picture(field1);
    plan(player1, false);
    EXPECT_EQ(picture(field1), before);
    EXPECT_EQ(picture(copy1), before);
    EXPECT_EQ(mem.u32(player1 + field), field1);
    EXPECT_EQ(mem.s32(player1 + column), 5);
    EXPECT_EQ(mem.s32(player1 + row), 1);
    EXPECT_EQ(mem.u8(player1 + rotation), 0);
    // A low field: the fewest holes decide, and of the two standing bars
    // that fill the open gap at column 2 the later rotation wins.
    EXPECT_EQ(target_rotation(), 3);
    EXPECT_EQ(target_column(), 2);
    EXPECT_EQ(mem.s8(player1 + ai_pick_rows), 1);
}

TEST_F(Planner, EachSideRecordsIntoItsOwnList) {
    place_piece(player2, 1, 5, 2);
    call(ai_a_reset, {player1});
    call(ai_a_reset, {player2});
    call(ai_a_evaluate, {player2});
    EXPECT_TRUE(recorded(candidates1).empty());
    EXPECT_FALSE(recorded(candidates2).empty());
    EXPECT_EQ(mem.u32(candidate_count1), 0u);
    EXPECT_EQ(mem.u32(candidate_count1 + 4), recorded(candidates2).size());
    EXPECT_EQ(picture(copy2), picture(field2));
}

TEST_F(Planner, AStrayCountStillAppendsInsideTheList) {
    call(ai_a_reset, {player1});
    call(ai_a_reset, {player2});
    mem.set_u32(candidate_count1, 0x10000001);
    place_piece(player1, 1, 5, 2);
    call(ai_a_evaluate, {player1});
    EXPECT_TRUE(recorded(candidates2).empty());
    EXPECT_NE(mem.u8(candidates1 + 8 + 4), 0xFF);
    EXPECT_LT(mem.u32(candidate_count1), 64u);
}

// The game's shapes all have cells; one without any would never meet the
// wall or the floor, and the slide and the drop stop instead of running on.
TEST_F(Planner, AShapeWithoutCellsEndsTheSlideAndTheDrop) {
    uint32_t rotations = scratch + 0x100, empty_grid = scratch + 0x200;
    mem.fill(empty_grid, 28, 0);
    for (uint32_t r = 0; r < 4; r++) {
        mem.set_u32(rotations + 4 * r, empty_grid);
    }
    mem.set_u32(normal_shapes + 4 * 4, rotations);
    place_piece(player1, 4, 5, 2);
    EXPECT_EQ(scan(piece_slide_left), 5 - 18 + 1);
    mem.set_u32(player1 + column, 5);
    call(ai_a_reset, {player1});
    call(ai_a_evaluate, {player1});
    EXPECT_EQ(mem.u8(player1 + ai_state), 2);
    EXPECT_EQ(mem.s32(player1 + column), 5);
}

TEST_F(Planner, AnAttackRuleTieKeepsTheLaterRecord) {
    reset_candidates(ai_a_reset);
    mem.set_u8(player1 + ai_min_holes, 2);
    mem.set_u8(player1 + kind, 0);
    candidate(0, 0, 3, 5, 0, 2, 10, 7);
    candidate(1, 2, 8, 6, 0, 2, 10); // more bumpy
    candidate(2, 1, 7, 5, 1, 2, 10, 4);
    candidate(3, 3, 2, 5, 0, 3, 10); // more holes
    mem.set_u8(player1 + ai_state, 5);
    call(ai_a_choose, {player1});
    EXPECT_EQ(target_rotation(), 1);
    EXPECT_EQ(target_column(), 7);
    EXPECT_EQ(mem.s8(player1 + ai_pick_well), 4);
    EXPECT_EQ(mem.s8(player1 + ai_pick_rows), 1);
}

TEST_F(Planner, OutsideAttackDeepLandingBeatsHoles) {
    // A high field: no attack; the landing and hole score decides.
    mem.set_u32(player1 + average_height, 12);
    reset_candidates(ai_a_reset);
    mem.set_u8(player1 + kind, 1);
    mem.set_u8(player1 + ai_max_landing, 9);
    candidate(0, 0, 1, 5, 0, 0, 9);
    candidate(1, 0, 2, 5, 0, 3, 12); // 2 x (24 - 3) = 42 > 36
    candidate(2, 0, 3, 5, 0, 5, 12);
    mem.set_u8(player1 + ai_state, 5);
    call(ai_a_choose, {player1});
    EXPECT_EQ(target_column(), 2);
}

TEST_F(Planner, TheBookkeepingAfterAnEvaluation) {
    // The single cell of kind 3 dropped in every column of a field with a
    // gap at column 2 of the bottom row and a hole under column 5.
    plant_bottom(field1, {".....#....", "#....#....", "##.#######"});
    mem.set_u8(cell(field1, 16, 5), 0);
    place_piece(player1, 3, 4, 2, 0);
    call(ai_a_reset, {player1});
    call(ai_a_evaluate, {player1});
    EXPECT_EQ(recorded(candidates1).size(), 10u); // a low field: every placement of no more holes
    EXPECT_EQ(mem.s8(player1 + ai_min_holes), 1);
    EXPECT_EQ(mem.s8(player1 + ai_best_holes), 100);
    EXPECT_EQ(mem.s8(player1 + ai_best_bump), 100);
    EXPECT_EQ(mem.s8(player1 + ai_best_rows), 1);     // column 2 completes the bottom row
    EXPECT_EQ(mem.s8(player1 + ai_max_landing), 17);  // column 2, the only one landing there
    EXPECT_EQ(mem.s8(player1 + ai_best_landing), 0);
    EXPECT_EQ(mem.s8(player1 + ai_best_contact), 3);  // column 2: floor and both sides
}

// Which placements of one rotation family A records, at each rule's bound.
// The field's average height word decides the attack formula with the
// measures of the field itself.
TEST_F(Planner, FamilyARecordsAtEachRulesBound) {
    struct Case {
        const char* name;
        int8_t kind;
        std::vector<std::string> bottom;
        int32_t height = 0;
        int8_t min_holes = 100, best_rows = 0, max_landing = 0, best_contact = 0, best_bump = 100;
        std::vector<int> columns; // recorded
    };
    const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Case cases[] = {
        {.name = "AttackKind14RecordsByHoles", .kind = 14, .bottom = {}, .min_holes = -1, .max_landing = 17,
         .columns = {}},
        {.name = "AttackKind15GoesOn", .kind = 15, .bottom = {}, .min_holes = -1, .max_landing = 17, .columns = all},
        {.name = "RowsMustBeatTheBest", .kind = 3, .bottom = {"#########."}, .height = 20, .best_rows = 1,
         .max_landing = 17, .columns = {}},
        {.name = "RowsAboveTheBest", .kind = 3, .bottom = {"#########."}, .height = 20, .max_landing = 17,
         .columns = {9}},
        {.name = "ContactMustBeatTheBest", .kind = 0, .bottom = {}, .height = 20, .best_contact = 5, .columns = {}},
        // A recorded placement raises the deepest landing, and the rest of
        // the walk goes by landing.
        {.name = "ContactAboveTheBest", .kind = 0, .bottom = {}, .height = 20, .best_contact = 4, .columns = all},
        {.name = "LandingEqualToTheDeepest", .kind = 3, .bottom = {}, .height = 20, .max_landing = 17,
         .best_bump = -1, .columns = all},
        {.name = "LandingAboveTheDeepest", .kind = 3, .bottom = {}, .height = 20, .max_landing = 18,
         .best_bump = -1, .columns = {}},
        {.name = "DeepestAt3GoesToBumpiness", .kind = 3, .bottom = {}, .height = 20, .max_landing = 3,
         .best_bump = 0, .columns = {}},
        {.name = "BumpinessEqualToTheBest", .kind = 3, .bottom = {}, .height = 20, .max_landing = 3,
         .best_bump = 1, .columns = all},
        {.name = "DeepestAt4GoesByLanding", .kind = 3, .bottom = {}, .height = 20, .max_landing = 4,
         .best_bump = 0, .columns = all},
        {.name = "Kind16GoesToBumpiness", .kind = 16, .bottom = {}, .height = 20, .best_bump = 0, .columns = {}},
        {.name = "Kind17GoesByLanding", .kind = 17, .bottom = {}, .height = 20, .best_bump = 0, .columns = all},
    };
    // Kinds 14 to 17 with the single cell of kind 3.
    for (uint32_t k = 14; k <= 17; k++) {
        mem.set_u32(normal_shapes + 4 * k, mem.u32(normal_shapes + 4 * 3));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        empty_field(field1);
        plant_bottom(field1, c.bottom);
        place_piece(player1, c.kind, 4, 2, 0);
        mem.set_u32(player1 + average_height, (uint32_t)c.height);
        mem.set_u8(player1 + next_kind, 1);
        call(ai_a_reset, {player1});
        mem.set_u8(player1 + ai_min_holes, (uint8_t)c.min_holes);
        mem.set_u8(player1 + ai_best_rows, (uint8_t)c.best_rows);
        mem.set_u8(player1 + ai_max_landing, (uint8_t)c.max_landing);
        mem.set_u8(player1 + ai_best_contact, (uint8_t)c.best_contact);
        mem.set_u8(player1 + ai_best_bump, (uint8_t)c.best_bump);
        call(ai_a_evaluate, {player1});
        std::vector<int> columns;
        for (const auto& record : recorded(candidates1)) {
            columns.push_back(record[1]);
        }
        EXPECT_EQ(columns, c.columns);
    }
}

// The attack formula at each of its bounds: C the top clearance, B the
// bumpiness, H the average height, K kind 0 coming. In attack no placement
// here has few enough holes; outside it every one lands deep enough.
TEST_F(Planner, TheAttackFormulasBounds) {
    const struct {
        const char* name;
        std::vector<int> heights;
        int32_t height;
        uint8_t next;
        int32_t clearance, bumpiness;
        bool attack;
    } cases[] = {
        {"Clearance11", {7, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 6, 1, 11, 7, true},
        {"Clearance10", {8, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 6, 1, 10, 8, false},
        {"Bumpiness49", {7, 0, 7, 0, 7, 0, 7, 0, 0, 0}, 6, 1, 11, 49, true},
        {"Bumpiness50", {7, 0, 7, 0, 7, 0, 7, 0, 0, 1}, 6, 1, 11, 50, false},
        {"Height7", {7, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 7, 1, 11, 7, false},
        {"Kind0Clearance8", {10, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 9, 0, 8, 10, true},
        {"Kind0NotComing", {10, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 9, 1, 8, 10, false},
        {"Kind0Clearance7", {11, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 9, 0, 7, 11, false},
        {"Kind0Height10", {10, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10, 0, 8, 10, false},
        {"Kind0Bumpiness69", {10, 0, 10, 0, 10, 0, 10, 1, 1, 1}, 9, 0, 8, 69, true},
        {"Kind0Bumpiness70", {10, 0, 10, 0, 10, 0, 10, 0, 0, 0}, 9, 0, 8, 70, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        empty_field(field1);
        for (int32_t k = 0; k < 10; k++) {
            for (int32_t h = 0; h < c.heights[(size_t)k]; h++) {
                mem.set_u8(cell(field1, 17 - h, k), 8);
            }
        }
        ai_field_copy_now();
        ASSERT_EQ(scan(field_top_clearance), c.clearance);
        ASSERT_EQ(scan(field_bumpiness), c.bumpiness);
        place_piece(player1, 3, 4, 2, 0);
        mem.set_u32(player1 + average_height, (uint32_t)c.height);
        mem.set_u8(player1 + next_kind, c.next);
        call(ai_a_reset, {player1});
        mem.set_u8(player1 + ai_min_holes, 0xFF);
        mem.set_u8(player1 + ai_max_landing, 4);
        call(ai_a_evaluate, {player1});
        EXPECT_EQ(recorded(candidates1).empty(), c.attack);
    }
}

// Family A's choice from planted records: the column it takes.
TEST_F(Planner, FamilyAChoosesAtEachRulesBound) {
    struct Record {
        uint8_t column, bumpiness, rows, holes, landing, contact;
    };
    const struct {
        const char* name;
        int8_t kind;
        int8_t max_landing, min_holes;
        std::vector<Record> records;
        int8_t column; // -1 when none is taken
    } cases[] = {
        {"MoreRowsWinTiesDoNot", 1, 9, 0, {{1, 5, 1, 0, 9, 0}, {2, 5, 1, 0, 9, 0}, {3, 5, 2, 9, 2, 0}, {4, 5, 2, 0, 9, 0}}, 3},
        {"AfterRowsTheRestIsSkipped", 1, 9, 0, {{1, 5, 1, 0, 9, 0}, {2, 0, 0, 0, 17, 9}}, 1},
        {"ContactMustBeatTheBest", 0, 0, 0, {{1, 5, 0, 0, 9, 3}, {2, 5, 0, 0, 9, 3}, {3, 5, 0, 0, 9, 2}}, 1},
        {"ContactAtThresholdGoesByScore", 0, 1, 0, {{1, 5, 0, 0, 9, 3}, {2, 5, 0, 0, 9, 1}}, 2},
        {"LowLandingFewestHolesSmoothest", 1, 3, 2, {{1, 5, 0, 2, 9, 0}, {2, 4, 0, 3, 17, 0}, {3, 5, 0, 2, 1, 0}, {4, 6, 0, 2, 9, 0}}, 3},
        {"Landing4GoesByScore", 1, 4, 2, {{1, 5, 0, 2, 9, 0}, {2, 9, 0, 3, 17, 0}, {3, 5, 0, 2, 1, 0}}, 2},
        {"Kind17GoesByScore", 17, 3, 2, {{1, 5, 0, 2, 9, 0}, {2, 9, 0, 3, 17, 0}, {3, 5, 0, 2, 1, 0}}, 2},
        {"TheScoreStartsFromHoles100", 1, 9, 0, {{1, 5, 0, 20, 5, 0}}, 1},
        {"BelowTheStartingScore", 1, 9, 0, {{1, 5, 0, 150, 0, 0}}, -1},
    };
    mem.set_u32(player1 + average_height, 12); // no attack
    mem.set_u32(normal_shapes + 4 * 17, mem.u32(normal_shapes + 4 * 3));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_candidates(ai_a_reset);
        mem.set_u8(player1 + kind, (uint8_t)c.kind);
        mem.set_u8(player1 + ai_max_landing, (uint8_t)c.max_landing);
        mem.set_u8(player1 + ai_min_holes, (uint8_t)c.min_holes);
        for (size_t i = 0; i < c.records.size(); i++) {
            const Record& r = c.records[i];
            candidate((uint32_t)i, 0, r.column, r.bumpiness, r.rows, r.holes, r.landing, 0, r.contact);
        }
        mem.set_u8(player1 + ai_state, 5);
        call(ai_a_choose, {player1});
        if (c.column < 0) {
            EXPECT_EQ(target_rotation(), -1);
        } else {
            EXPECT_EQ(target_column(), c.column);
        }
    }
}

class WellBuilder : public Planner {
protected:
    void choose() {
        mem.set_u8(player1 + ai_state, 5);
        call(ai_b_choose, {player1});
    }
};

TEST_F(WellBuilder, ABigClearReplacesRuleTwoAndBlocksItAfterwards) {
    // A low empty field: the planner keeps the left column for a big clear.
    mem.set_u8(player1 + kind, 1);
    reset_candidates(ai_b_reset);
    mem.set_u8(player1 + ai_min_holes, 0);
    candidate(0, 0, 3, 4, 0, 0, 15);
    candidate(1, 1, 6, 9, 4, 1, 15);
    candidate(2, 2, 8, 0, 0, 0, 15);
    choose();
    EXPECT_EQ(target_column(), 6);
    EXPECT_EQ(target_rotation(), 1);
    EXPECT_EQ(mem.s32(player1 + ai_pick_reason), 1);
    EXPECT_EQ(mem.s8(player1 + ai_pick_rows), 4);

    // Without the big clear, the smoothest hole-free record is taken by rule 2.
    candidate(1, 1, 6, 9, 0, 1, 15);
    choose();
    EXPECT_EQ(target_column(), 8);
    EXPECT_EQ(mem.s32(player1 + ai_pick_reason), 2);
}

TEST_F(WellBuilder, ALandingInTheBandBlocksTheDepthRuleForTheRest) {
    const struct {
        uint8_t first_landing;
        int8_t expected_rotation;
        int32_t expected_reason;
    } cases[] = {{12, -1, -7}, {10, 3, 5}, {18, 3, 5}};
    // A stack reaching visible row 4: the planner plays for depth, not a well.
    mem.set_u8(cell(copy1, 4, 9), 8);
    mem.set_u8(player1 + kind, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.first_landing);
        reset_candidates(ai_b_reset);
        mem.set_u8(player1 + ai_max_landing, 10);
        mem.set_u32(player1 + ai_pick_reason, (uint32_t)-7);
        // Too many holes for rule 6, but its landing still counts.
        candidate(0, 0, 1, 5, 0, 120, c.first_landing);
        candidate(1, 3, 4, 5, 0, 0, 10);
        choose();
        EXPECT_EQ(target_rotation(), c.expected_rotation);
        EXPECT_EQ(mem.s32(player1 + ai_pick_reason), c.expected_reason);
    }
}

TEST_F(WellBuilder, PlacementsLeftInTheSpawnZoneAreNeverRecorded) {
    // A stack up to visible row 1 with a gap in column 9, and squares that
    // start above it: they all stop in the top rows.
    std::vector<std::string> stack(17, "#########.");
    plant_bottom(field1, stack);
    GuestTable(rdram(), normal_spawn + 2).u8(0).u8(0xFE);
    place_piece(player1, 1, 5, -2);
    call(ai_b_reset, {player1});
    call(ai_b_evaluate, {player1});
    auto records = recorded(candidates1);
    ASSERT_FALSE(records.empty());
    std::vector<int> columns;
    for (const auto& record : records) {
        columns.push_back(record[1]);
    }
    // Column 9 is kicked back to 8; columns 3 to 5 reach into the centre.
    EXPECT_EQ(columns, (std::vector<int>{0, 1, 2, 6, 7, 8, 8}));
}

// --- Input ---

// Which placements of one rotation family B records, at each rule's bound.
// A strong item in the queue turns the well off.
TEST_F(WellBuilder, FamilyBRecordsAtEachRulesBound) {
    struct Case {
        const char* name;
        int8_t kind;
        std::vector<std::string> bottom;
        bool strong = true;
        uint8_t option = 0, level = 0; // the level-3 planner of the second table plays the well column too
        int8_t min_holes = 100, best_rows = 0, max_landing = 0, best_contact = 0;
        std::vector<int> columns; // recorded
    };
    const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Case cases[] = {
        {.name = "WellModeRecordsByHoles", .kind = 3, .bottom = {}, .strong = false, .option = 1, .level = 2,
         .min_holes = 0, .columns = {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {.name = "WellModeOfTheFirstTablesLevel3", .kind = 3, .bottom = {}, .strong = false, .level = 3,
         .min_holes = 0, .columns = {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {.name = "WellModeOfTheLevel3Planner", .kind = 3, .bottom = {}, .strong = false, .option = 1, .level = 3,
         .min_holes = 0, .columns = all},
        {.name = "WellModeTooManyHoles", .kind = 3, .bottom = {}, .strong = false, .min_holes = -1, .columns = {}},
        {.name = "RowsMustBeatTheBest", .kind = 3, .bottom = {"#########."}, .best_rows = 1, .max_landing = 20,
         .columns = {}},
        {.name = "RowsAboveTheBest", .kind = 3, .bottom = {"#########."}, .max_landing = 20, .columns = {9}},
        {.name = "ContactThreeBelowTheBest", .kind = 0, .bottom = {}, .best_contact = 8, .columns = {}},
        {.name = "ContactTwoBelowTheBest", .kind = 0, .bottom = {}, .best_contact = 7, .columns = all},
        {.name = "LandingTwoAboveTheDeepest", .kind = 3, .bottom = {}, .max_landing = 19, .columns = all},
        {.name = "LandingThreeAboveTheDeepest", .kind = 3, .bottom = {}, .max_landing = 20, .columns = {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        empty_field(field1);
        plant_bottom(field1, c.bottom);
        place_piece(player1, c.kind, 4, 2, 0);
        mem.set_u8(player1 + next_kind, 1);
        mem.set_u8(table_option, c.option);
        mem.set_u8(table_index, c.level);
        mem.set_u8(player1 + attack_head, 0);
        mem.set_u8(player1 + attack_tail, 0);
        if (c.strong) {
            call(attack_queue_push, {player1, 35});
        }
        call(ai_b_reset, {player1});
        mem.set_u8(player1 + ai_min_holes, (uint8_t)c.min_holes);
        mem.set_u8(player1 + ai_best_rows, (uint8_t)c.best_rows);
        mem.set_u8(player1 + ai_max_landing, (uint8_t)c.max_landing);
        mem.set_u8(player1 + ai_best_contact, (uint8_t)c.best_contact);
        call(ai_b_evaluate, {player1});
        std::vector<int> columns;
        for (const auto& record : recorded(candidates1)) {
            columns.push_back(record[1]);
        }
        EXPECT_EQ(columns, c.columns);
    }
}

// Family B's choice without the well, from planted records: the record it
// takes and the rule that took it.
TEST_F(WellBuilder, FamilyBChoosesAtEachRulesBound) {
    struct Record {
        uint8_t bumpiness, rows, holes, landing, contact;
    };
    const struct {
        const char* name;
        int8_t kind, max_landing;
        std::vector<Record> records;
        int32_t taken; // the record's index, -1 for none
        int32_t reason;
    } cases[] = {
        {"Rule3MoreRowsWinTiesDoNot", 1, 9, {{5, 1, 0, 9, 0}, {5, 1, 0, 9, 0}, {5, 0, 0, 9, 9}}, 0, 3},
        {"Rule4ThenRule8", 0, 0, {{5, 0, 0, 10, 2}, {5, 0, 0, 10, 3}, {5, 0, 0, 10, 3}, {5, 0, 0, 9, 9}}, 1, 8},
        {"Rule4KeepsTheMostContact", 0, 0, {{5, 0, 0, 10, 6}, {5, 0, 0, 11, 4}, {5, 0, 0, 11, 5}}, 1, 4},
        // The contact gate skips the record: it does not fall through to
        // rule 6, which would take this landing and these holes.
        {"ContactGateSkips", 0, 0, {{5, 0, 9, 10, 6}, {5, 0, 0, 12, 3}}, 0, 4},
        {"ContactGatePasses", 0, 0, {{5, 0, 9, 10, 6}, {5, 0, 0, 12, 4}}, 1, 4},
        {"Rule6LandingBandLow", 3, 0, {{5, 0, 7, 11, 0}}, 0, 6},
        {"Rule6LandingBandHigh", 3, 0, {{5, 0, 7, 17, 0}}, 0, 6},
        {"Landing18IsOutsideEveryRule", 3, 18, {{5, 0, 7, 18, 0}}, -1, -7},
        {"Rule5OneAboveTheDeepest", 3, 8, {{5, 0, 7, 7, 0}}, 0, 5},
        {"Rule5TwoAboveTheDeepest", 3, 8, {{5, 0, 7, 6, 0}}, -1, -7},
        {"Rule5NoSlackAtLanding3", 3, 4, {{5, 0, 7, 3, 0}}, -1, -7},
        {"Rule5Kind1HasThreeRowsSlack", 1, 9, {{5, 0, 7, 6, 0}}, 0, 5},
        {"Rule5Kind2HasThreeRowsSlack", 2, 9, {{5, 0, 7, 6, 0}}, 0, 5},
        {"Rule5EqualHolesNeedFourLessBumps", 1, 8, {{10, 0, 2, 8, 0}, {7, 0, 2, 8, 0}, {6, 0, 2, 8, 0}}, 2, 5},
        {"Rule5EqualHolesNeedTheDeepestLanding", 1, 8, {{10, 0, 2, 8, 0}, {0, 0, 2, 7, 0}}, 0, 5},
        {"Rule5KeepsTheSmallerBumps", 1, 8, {{10, 0, 5, 8, 0}, {20, 0, 4, 8, 0}, {7, 0, 4, 8, 0}}, 1, 5},
    };
    for (uint32_t k = 1; k <= 3; k++) {
        ASSERT_NE(mem.u32(normal_shapes + 4 * k), 0u);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mem.set_u8(player1 + attack_head, 0);
        mem.set_u8(player1 + attack_tail, 0);
        call(attack_queue_push, {player1, 35}); // no well
        reset_candidates(ai_b_reset);
        mem.set_u8(player1 + kind, (uint8_t)c.kind);
        mem.set_u8(player1 + ai_max_landing, (uint8_t)c.max_landing);
        mem.set_u32(player1 + ai_pick_reason, (uint32_t)-7);
        for (size_t i = 0; i < c.records.size(); i++) {
            const Record& r = c.records[i];
            candidate((uint32_t)i, (uint8_t)i, (uint8_t)(10 + i), r.bumpiness, r.rows, r.holes, r.landing, 0, r.contact);
        }
        choose();
        EXPECT_EQ(target_rotation(), c.taken < 0 ? -1 : c.taken);
        if (c.taken >= 0) {
            EXPECT_EQ(target_column(), 10 + c.taken);
        }
        EXPECT_EQ(mem.s32(player1 + ai_pick_reason), c.reason);
    }
}

// When the planner keeps the left column as a well: column heights,
// the kind, the next kind and the queue at each bound.
TEST_F(WellBuilder, WellModeAtEachBound) {
    const struct {
        const char* name;
        int8_t kind;
        uint8_t next;
        int left_well, tallest; // column 1's height makes the well; column 5 is the tallest elsewhere
        bool strong;
        int32_t expected;
    } cases[] = {
        {"LowKindClearance5", 1, 1, 0, 13, false, 1},
        {"LowKindClearance4", 1, 1, 0, 14, false, 0},
        {"Kind30", 30, 1, 0, 13, false, 1},
        {"Kind31Clearance12", 31, 1, 0, 6, false, 1},
        {"Kind31Clearance11", 31, 1, 0, 7, false, 0},
        {"Kind32Clearance12", 32, 1, 0, 6, false, 1},
        {"Kind33NeedsAWell", 33, 1, 0, 0, false, 0},
        {"StrongAttacksQueued", 1, 1, 0, 0, true, 0},
        {"Kind0WithAWellOf3", 0, 1, 3, 0, false, 1},
        {"Kind0WithAWellOf4", 0, 0, 4, 0, false, 0},
        {"DeepWellAndKind0Next", 1, 0, 4, 0, true, 1},
        {"WellOf3", 1, 0, 3, 0, true, 0},
        {"Kind0NotNext", 1, 1, 4, 0, true, 0},
        {"DeepWellClearance7", 1, 0, 4, 11, true, 1},
        {"DeepWellClearance6", 1, 0, 4, 12, true, 0},
        {"Kind33WithKind33Next", 33, 33, 4, 0, false, 0},
        {"Kind33WithKind32Next", 33, 32, 4, 0, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        empty_field(copy1);
        for (int h = 0; h < c.left_well; h++) {
            mem.set_u8(cell(copy1, 17 - h, 1), 8);
        }
        for (int h = 0; h < c.tallest; h++) {
            mem.set_u8(cell(copy1, 17 - h, 5), 8);
        }
        mem.set_u8(player1 + kind, (uint8_t)c.kind);
        mem.set_u8(player1 + next_kind, c.next);
        mem.set_u8(player1 + attack_head, 0);
        mem.set_u8(player1 + attack_tail, 0);
        if (c.strong) {
            call(attack_queue_push, {player1, 35});
        }
        if (c.kind == 33) {
            call(attack_queue_push, {player1, 1}); // kind 0 comes from the queue
        }
        EXPECT_EQ(scan(ai_b_well_mode), c.expected);
    }
}

class Steering : public ComputerPlayer {
protected:
    Steering() {
        mem.set_u8(player2 + state, 1);
        place_piece(player1, 1, 5, 4, 0);
        mem.set_u8(player1 + next_kind, 2);
        mem.set_u8(shared_next_kind, 3);
    }

    void target(int8_t column, int8_t rotation_value, int8_t well = 0, int8_t rows = 0) {
        mem.set_u8(player1 + ai_target_x, (uint8_t)column);
        mem.set_u8(player1 + ai_target_rot, (uint8_t)rotation_value);
        mem.set_u8(player1 + ai_pick_well, (uint8_t)well);
        mem.set_u8(player1 + ai_pick_rows, (uint8_t)rows);
        mem.set_u8(player2 + forced_next, 0);
    }

    uint32_t steer(uint32_t routine = ai_a_steer) {
        call(routine, {player1});
        return mem.u32(player1 + ai_buttons);
    }
};

TEST_F(Steering, OverTheTargetTheComputerTurnsAndDrops) {
    const struct {
        const char* name;
        int8_t target_rotation, well;
        uint8_t rotation, opponent_state, shared_next;
        uint32_t expected;
        uint8_t forced;
    } cases[] = {
        {"right rotation", 0, 0, 0, 1, 3, pad_down, 0},
        {"wrong rotation", 1, 0, 0, 1, 3, pad_a | pad_down, 0},
        {"deep well, wrong rotation", 1, 4, 0, 1, 0, pad_a, 1},
        {"deep well, bar not next", 0, 4, 0, 1, 3, 0, 1},
        {"deep well, bar next", 0, 4, 0, 1, 0, pad_up, 0},
        {"well of three", 0, 3, 0, 1, 0, pad_down, 0},
        {"opponent in state 0", 1, 4, 0, 0, 0, pad_a | pad_down, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        target(5, c.target_rotation, c.well);
        mem.set_u8(player1 + rotation, c.rotation);
        mem.set_u8(player2 + state, c.opponent_state);
        mem.set_u8(shared_next_kind, c.shared_next);
        EXPECT_EQ(steer(), c.expected);
        EXPECT_EQ(mem.u8(player2 + forced_next), c.forced);
    }
}

TEST_F(Steering, NoDeepWellDropWhileAttacksAreQueuedOrTheBarIsNow) {
    for (int variant = 0; variant < 3; variant++) {
        target(5, 0, 4);
        mem.set_u8(shared_next_kind, 0);
        mem.set_u8(player1 + attack_tail, variant == 0 ? 1 : 0);
        mem.set_u8(player1 + kind, variant == 1 ? 0 : 1);
        mem.set_u8(player1 + next_kind, variant == 2 ? 0x80 : 2);
        EXPECT_EQ(steer(), pad_down) << variant;
    }
}

TEST_F(Steering, AnIncomingAttackHoldsAClearingPieceBack) {
    uint32_t object = match_objects;
    mem.set_u8(object, 1);
    mem.set_u8(object + 1, 1);
    mem.set_u32(object + 0x34, player1);
    target(5, 1, 0, 2);
    EXPECT_EQ(steer(), pad_a);
    target(5, 1, 0, 0);
    EXPECT_EQ(steer(), pad_a | pad_down);
    // Family B waits only as the level-3 planner of the alternative table.
    target(5, 1, 0, 2);
    EXPECT_EQ(steer(ai_b_steer), pad_a | pad_down);
    mem.set_u8(table_option, 1);
    mem.set_u8(table_index, 3);
    EXPECT_EQ(steer(ai_b_steer), pad_a);
}

TEST_F(Steering, FamilyBSoftDropsOverAWellUnlessItIsTheLevelThreePlanner) {
    target(5, 0, 4);
    EXPECT_EQ(steer(ai_b_steer), pad_down);
    EXPECT_EQ(mem.u8(player2 + forced_next), 1);
    target(5, 0, 4);
    mem.set_u8(table_option, 1);
    mem.set_u8(table_index, 3);
    EXPECT_EQ(steer(ai_b_steer), 0u);
    EXPECT_EQ(mem.u8(player2 + forced_next), 1);
}

TEST_F(Steering, SidewaysTowardsTheTargetOrTurnWhenBlocked) {
    const struct {
        int8_t target_column, target_rotation;
        int32_t blocked;
        uint32_t expected;
        int32_t blocked_after;
    } cases[] = {
        {2, 0, 0, pad_left, 0},          {8, 0, 0, pad_right, 0},          {2, 1, 0, pad_left, 0},
        {2, 1, pad_left, pad_a, 0},      {8, 1, pad_right, pad_a, 0},      {2, 0, pad_left, pad_left, pad_left},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.target_column << " rotation " << (int)c.target_rotation << " blocked "
                                        << c.blocked);
        target(c.target_column, c.target_rotation);
        mem.set_u32(player1 + blocked_dir, (uint32_t)c.blocked);
        EXPECT_EQ(steer(), c.expected);
        EXPECT_EQ(mem.s32(player1 + blocked_dir), c.blocked_after);
    }
}

TEST_F(Steering, TheDispatchersRunTheStatesRoutineAndPressTheirButtons) {
    const struct {
        uint32_t dispatcher, routines;
    } families[] = {{ai_a_dispatch, family_a_routines}, {ai_b_dispatch, family_b_routines}};
    for (const auto& family : families) {
        SCOPED_TRACE(family.dispatcher);
        FakeFunction& routine = install_fake(0x80370100 + (family.routines & 0xFF));
        routine.behaves([](uint8_t* rdram, recomp_context* ctx) {
            recomp::guest_write_u32(rdram, (uint32_t)ctx->r4 + 0x114, 0x12345);
        });
        mem.set_u32(family.routines + 4 * 6, routine.vram());
        mem.set_u8(player1 + ai_state, 6);
        set_pads(pads1, 7, 7);
        mem.set_u8(player1 + state, 4);
        call(family.dispatcher, {player1});
        EXPECT_EQ(routine.call_count(), 0u);
        EXPECT_EQ(mem.u16(pads1), 7);
        mem.set_u8(player1 + state, 1);
        call(family.dispatcher, {player1});
        ASSERT_EQ(routine.call_count(), 1u);
        EXPECT_EQ(routine.calls()[0].a0, player1);
        EXPECT_EQ(mem.u16(pads1), 0x2345);
        EXPECT_EQ(mem.u16(pads1 + 2), 0x2345);
    }
}

TEST_F(Steering, ProfileFitOnAnEmptyFieldTakesTheLastFlatRotationAtTheRight) {
    // Kind 3: a single cell in rotations 0 and 2, a stepped shape in 1 and 3.
    place_piece(player1, 3, 4, 2, 0);
    call(ai_profile_fit, {player1});
    EXPECT_EQ(mem.u8(player1 + ai_target_x), 1); // evaluated
    EXPECT_EQ((int8_t)mem.u8(player1 + ai_state), 2);
    EXPECT_EQ(mem.u8(player1 + ai_pick_well), 9);
    EXPECT_EQ(mem.u8(player1 + rotation), 0);
    EXPECT_EQ(mem.u16(pads1), pad_a);
    EXPECT_EQ(mem.u16(pads1 + 2), pad_a);
    mem.set_u8(player1 + rotation, 2);
    call(ai_profile_fit, {player1});
    EXPECT_EQ(mem.u16(pads1), pad_right);
    mem.set_u32(player1 + column, 9);
    call(ai_profile_fit, {player1});
    EXPECT_EQ(mem.u16(pads1), pad_down);
    mem.set_u32(player1 + column, 11);
    mem.set_u32(player1 + blocked_dir, pad_right);
    call(ai_profile_fit, {player1});
    EXPECT_EQ(mem.u16(pads1), pad_left | pad_down);
}

TEST_F(Steering, ProfileFitWithoutAFitHugsTheLeftWall) {
    // A surface of alternating heights: the square's flat underside fits nowhere.
    plant_bottom(field1, {"#.#.#.#.#.", "##########"});
    for (int32_t k = 0; k < 10; k += 2) {
        mem.set_u8(cell(field1, 15, k), 8);
    }
    place_piece(player1, 1, 4, 2, 0);
    call(ai_profile_fit, {player1});
    EXPECT_EQ((int8_t)mem.u8(player1 + ai_state), -1);
    EXPECT_EQ(mem.u16(pads1), pad_left); // column 0 + offset -2 + 2
    // Later frames keep no saved rotation: they write rotation 0.
    mem.set_u8(player1 + rotation, 2);
    call(ai_profile_fit, {player1});
    EXPECT_EQ(mem.u8(player1 + rotation), 0);
    // Only left and right count as a blocked move.
    mem.set_u32(player1 + blocked_dir, 0x0400);
    call(ai_profile_fit, {player1});
    EXPECT_EQ(mem.u16(pads1), pad_left);
    mem.set_u32(player1 + blocked_dir, 0x0200);
    call(ai_profile_fit, {player1});
    EXPECT_EQ(mem.u16(pads1), pad_left | pad_down);
}

// --- A computer playing on the real routines ---

class ComputerGame : public ComputerPlayer {
protected:
    ComputerGame() {
        GuestTable states(rdram(), state_table);
        for (uint32_t handler : {0x8001317Cu, player_control, player_after_lock, 0x80013B14u, 0x80013FB0u,
                                 0x80014034u, 0x8001403Cu, 0x800144C0u}) {
            states.u32(handler);
        }
        GuestTable family(rdram(), family_a_routines);
        for (uint32_t routine : {ai_a_reset, ai_a_evaluate, ai_a_evaluate, ai_a_evaluate, ai_a_evaluate,
                                 ai_a_choose, ai_a_steer, ai_a_steer}) {
            family.u32(routine);
        }
        GuestTable well_builder(rdram(), family_b_routines);
        for (uint32_t routine : {ai_b_reset, ai_b_evaluate, ai_b_evaluate, ai_b_evaluate, ai_b_evaluate,
                                 ai_b_choose, ai_b_steer, ai_b_steer}) {
            well_builder.u32(routine);
        }
        mem.set_u32(computer_routines, ai_a_dispatch);
        mem.fill(soft_drop_patterns, 9 * 32, 1);
        mem.set_u8(player2 + flags, 0x81);
        mem.set_u8(player2 + in_play, 1);
        mem.set_u8(player2 + speed_set, 1);
        mem.set_u8(player1 + state, 5);
        GuestTable(rdram(), pieces_per_level).u8(12).u8(10);
        for (uint32_t level = 0; level < 18; level++) {
            mem.set_u8(fall_intervals + 18 + level, 20);
        }
        GuestTable(rdram(), thresholds + 11).u8(200);
        GuestTable(rdram(), clear_sounds).u8(61).u8(62).u8(63);
    }

    // Player 2 plays fifty pieces of a fixed sequence of kinds; every piece
    // locks where its planner aimed it and the computer never tops out.
    void play_fifty_pieces();

    // True when the active piece of player 2 lies on an occupied cell.
    bool piece_overlaps() const {
        uint32_t table = mem.u32(player2 + shape_table);
        uint32_t rotations = mem.u32(table + 4 * mem.u8(player2 + kind));
        uint32_t grid = mem.u32(rotations + 4 * mem.u8(player2 + rotation));
        int32_t x = mem.s32(player2 + column), y = mem.s32(player2 + row);
        for (int32_t r = 0; r < 5; r++) {
            for (int32_t c = 0; c < 5; c++) {
                if (mem.u8(grid + (uint32_t)(r * 5 + c)) != 0 && y + r - 2 >= -5 &&
                    mem.u8(field2 + (uint32_t)(18 * (y + r + 4) + x + c + 2)) != 0) {
                    return true;
                }
            }
        }
        return false;
    }
};

void ComputerGame::play_fifty_pieces() {
    const std::vector<uint8_t> kinds = {0, 1, 2, 1, 2, 0, 1, 1, 2, 0};
    mem.set_u8(player2 + next_kind, kinds[0]);
    mem.set_u8(shared_next_kind, kinds[1]);
    size_t fed = 2;
    mem.set_u8(player2 + forced_next, (uint8_t)(kinds[fed % kinds.size()] + 1));
    mem.set_u8(player2 + state, 4);

    int locked = 0, aimed = 0, frames = 0;
    for (; frames < 20000 && locked < 50; frames++) {
        if (mem.u8(player2 + forced_next) == 0) {
            fed++;
            mem.set_u8(player2 + forced_next, (uint8_t)(kinds[fed % kinds.size()] + 1));
        }
        mem.set_u16(frame_counter, (uint16_t)frames);
        int8_t before = (int8_t)mem.u8(player2 + state);
        int32_t target_column_now = target_column(player2);
        int8_t target_rotation_now = target_rotation(player2);
        int32_t column_now = mem.s32(player2 + column);
        uint8_t rotation_now = mem.u8(player2 + rotation);
        call(player_update, {player2});
        int8_t after = (int8_t)mem.u8(player2 + state);
        ASSERT_NE(after, 3) << "topped out after " << locked << " pieces";
        if (after == 1) {
            ASSERT_FALSE(piece_overlaps()) << "frame " << frames;
        }
        if (before == 1 && after != 1) {
            locked++;
            // The piece locks where the planner meant it to.
            if (target_rotation_now != -1 && mem.u8(player2 + ai_state) == 6) {
                EXPECT_EQ(column_now, target_column_now) << "piece " << locked;
                EXPECT_EQ(rotation_now, (uint8_t)target_rotation_now) << "piece " << locked;
                aimed++;
            }
        }
    }
    EXPECT_EQ(locked, 50);
    EXPECT_EQ(aimed, 50);
    EXPECT_GT(mem.u16(player2 + rows_cleared), 5);
}

TEST_F(ComputerGame, TheComputerPlaysFiftyPiecesOfAFixedSequence) {
    play_fifty_pieces();
}

TEST_F(ComputerGame, TheWellBuilderPlaysFiftyPiecesOfAFixedSequence) {
    mem.set_u32(computer_routines, ai_b_dispatch);
    play_fifty_pieces();
}

} // namespace
} // namespace computer_player_test
} // namespace zbc::test
