#include <string>

#include "match_fixture.h"

namespace zbc::test {
namespace {

using namespace match;

constexpr uint32_t shape_left_column = 0x8002FCB0, shape_right_column = 0x8002FD38;
constexpr uint32_t shape_top_row = 0x8002FDB8, shape_bottom_row = 0x8002FE40;
constexpr uint32_t ai_piece_collides = 0x8002FEC0, ai_piece_overhang = 0x8002FFE0;
constexpr uint32_t ai_piece_contacts = 0x8003010C, ai_piece_max_gap = 0x8003026C;
constexpr uint32_t ai_piece_total_gap = 0x800303C8, ai_field_top_occupied = 0x80030508;
constexpr uint32_t ai_placement_search = 0x80030584, ai_pad_driver = 0x800317D0;
constexpr uint32_t grid = 0x800D2FF0;

// Test-owned records: the field, the planning field, the shape tables.
constexpr uint32_t field = 0x80300000, planning = 0x80300400;
constexpr uint32_t kinds = 0x80301000, rotations = 0x80301100, shapes = 0x80301200;
constexpr uint32_t pressed = 0x80302000, held = 0x80302010;

class Planner : public MatchTest {
protected:
    const uint32_t p = player_1;

    Planner() {
        mem.set_u32(p + 0xB0, field);
        mem.set_u32(p + 0x110, planning);
        mem.set_u32(p + 0xDC, kinds);
        mem.set_u32(p + 0xB4, pressed);
        mem.set_u32(p + 0xB8, held);
        empty_field(planning);
        empty_field(field);
    }

    // 28 rows of 18: walls of 0x80 left, right and below the playable rows.
    void empty_field(uint32_t at) {
        for (uint32_t row = 0; row < 28; row++) {
            for (uint32_t column = 0; column < 18; column++) {
                bool wall = row >= 24 || column < 4 || column >= 14;
                mem.set_u8(at + 18 * row + column, wall ? 0x80 : 0);
            }
        }
    }
    // Rows from the first visible one, columns from the first playable one.
    void fill(uint32_t at, int row, int column, uint8_t value = 1) {
        mem.set_u8(at + 112 + (uint32_t)(18 * row + column), value);
    }
    // Rows of the 5 x 5 grid as text, '#' filled.
    void set_grid(std::initializer_list<const char*> rows) {
        int r = 0;
        for (int i = 0; i < 25; i++) {
            mem.set_u16(grid + 2 * i, 0);
        }
        for (const char* row : rows) {
            for (int c = 0; row[c] != 0; c++) {
                mem.set_u16(grid + 2 * (5 * r + c), row[c] == '#' ? 0xFFFF : 0);
            }
            r++;
        }
    }
    // A shape table entry for kind k, rotation t.
    void shape(uint32_t kind, uint32_t rotation, std::initializer_list<const char*> rows) {
        mem.set_u32(kinds + 4 * kind, rotations + 0x20 * kind);
        uint32_t g = shapes + 0x100 * kind + 0x20 * rotation;
        mem.set_u32(rotations + 0x20 * kind + 4 * rotation, g);
        mem.fill(g, 25, 0);
        int r = 0;
        for (const char* row : rows) {
            for (int c = 0; row[c] != 0; c++) {
                mem.set_u8(g + (uint32_t)(5 * r + c), row[c] == '#' ? 0xFF : 0);
            }
            r++;
        }
    }
    uint32_t probe(uint32_t vram, std::initializer_list<uint32_t> args) { return v0(call(vram, args)); }
};

TEST_F(Planner, ShapeProbesFindTheEdgesOfTheGrid) {
    const struct {
        std::initializer_list<const char*> rows;
        uint32_t left, right, top, bottom;
    } cases[] = {
        {{}, 0, 0, 0, 0},
        {{"#....", ".....", ".....", ".....", "....#"}, 0, 4, 0, 4},
        {{".....", "..#..", "..#..", ".##.."}, 1, 2, 1, 3},
        {{".....", ".....", ".....", ".....", "...#."}, 3, 3, 4, 4},
        {{"....#"}, 4, 4, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows.size());
        set_grid(c.rows);
        EXPECT_EQ(probe(shape_left_column, {}), c.left);
        EXPECT_EQ(probe(shape_right_column, {}), c.right);
        EXPECT_EQ(probe(shape_top_row, {}), c.top);
        EXPECT_EQ(probe(shape_bottom_row, {}), c.bottom);
    }
}

TEST_F(Planner, CollidesAndContactsPlaceTheBoxWithItsBottomRowAtY) {
    set_grid({".....", ".#...", ".##.."}); // box columns 1..2, rows 1..2
    fill(planning, 12, 4);
    const struct {
        uint32_t x, y, top;
        uint32_t collides, contacts;
    } cases[] = {
        {3, 11, 1, 0, 1}, // the right cell rests on (12, 4)
        {3, 12, 1, 1, 0}, // the right cell lands on it
        {2, 11, 1, 0, 0},
        {4, 11, 1, 0, 1}, // now the left cells rest on it
        {3, 11, 2, 0, 1}, // the box's bottom row alone
        {0, 18, 1, 1, 3}, // in the wall row below the visible rows
        {0, 17, 1, 0, 2}, // both bottom cells on the wall
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.top);
        EXPECT_EQ(probe(ai_piece_collides, {p, c.x, c.y, 1, 2, c.top, 2}), c.collides);
        EXPECT_EQ(probe(ai_piece_contacts, {p, c.x, c.y, 1, 2, c.top, 2}), c.contacts);
    }
}

TEST_F(Planner, ACollisionTestWithItsRowsReversedFindsNothing) {
    set_grid({"#####", "#####", "#####", "#####", "#####"});
    for (int r = 0; r < 18; r++) {
        for (int c = 0; c < 10; c++) {
            fill(planning, r, c);
        }
    }
    EXPECT_EQ(probe(ai_piece_collides, {p, 2, 5, 0, 4, 3, 2}), 0u);
    EXPECT_EQ(probe(ai_piece_contacts, {p, 2, 5, 0, 4, 3, 2}), 0u);
    EXPECT_EQ(probe(ai_piece_collides, {p, 2, 5, 0, 4, 2, 2}), 1u);
}

TEST_F(Planner, OverhangLooksAboveEachColumnsLowestCell) {
    set_grid({".#...", ".#...", ".##.."}); // columns 1..2; lowest rows 2 and 2
    fill(planning, 3, 5);
    // Box at x 4, bottom row 2 at y 8: column 1 -> field column 4, column 2 -> 5.
    EXPECT_EQ(probe(ai_piece_overhang, {p, 4, 8, 1, 2, 2}), 1u) << "(3, 5) is above the right column";
    EXPECT_EQ(probe(ai_piece_overhang, {p, 5, 8, 1, 2, 2}), 1u) << "now above the left column";
    EXPECT_EQ(probe(ai_piece_overhang, {p, 6, 8, 1, 2, 2}), 0u);
    EXPECT_EQ(probe(ai_piece_overhang, {p, 4, 2, 1, 2, 2}), 0u) << "the cell is below the piece";
    EXPECT_EQ(probe(ai_piece_overhang, {p, 4, 3, 1, 2, 2}), 1u) << "at the piece's own bottom row";
    EXPECT_EQ(probe(ai_piece_overhang, {p, 4, 8, 2, 1, 2}), 0u) << "no columns";
}

TEST_F(Planner, GapsCountDownToTheFirstBlockOrTheLastVisibleRow) {
    set_grid({".....", ".....", ".....", "##...", "#...."}); // column 0 lowest row 4, column 1 row 3
    fill(planning, 12, 0);
    // Box x 0, rB 4, at y 5: column 0 counts from row 6, column 1 from row 5.
    EXPECT_EQ(probe(ai_piece_max_gap, {p, 0, 5, 0, 1, 4}), 13u) << "column 1: rows 5 to 17";
    EXPECT_EQ(probe(ai_piece_total_gap, {p, 0, 5, 0, 1, 4}), 6u + 13u) << "column 0: rows 6 to 11";
    // The count stops at row 17 although the rows below are empty.
    empty_field(planning);
    for (int c = 0; c < 18; c++) {
        mem.set_u8(planning + 18 * 24 + (uint32_t)c, 0);
    }
    EXPECT_EQ(probe(ai_piece_max_gap, {p, 0, 15, 0, 1, 4}), 3u) << "column 1 from 15: rows 15, 16, 17";
    EXPECT_EQ(probe(ai_piece_total_gap, {p, 0, 15, 0, 1, 4}), 5u);
    EXPECT_EQ(probe(ai_piece_max_gap, {p, 0, 17, 0, 1, 4}), 1u) << "column 0 starts past row 17";
    EXPECT_EQ(probe(ai_piece_total_gap, {p, 0, 17, 0, 1, 4}), 1u);
    EXPECT_EQ(probe(ai_piece_max_gap, {p, 0, 17, 1, 0, 4}), 0u) << "no columns";
}

TEST_F(Planner, TopOccupiedLooksAtTheTopEightRowsOnly) {
    EXPECT_EQ(probe(ai_field_top_occupied, {p}), 0u);
    fill(planning, 8, 0);
    fill(planning, 17, 9);
    EXPECT_EQ(probe(ai_field_top_occupied, {p}), 0u);
    fill(planning, 7, 9);
    EXPECT_EQ(probe(ai_field_top_occupied, {p}), 1u);
    empty_field(planning);
    fill(planning, 0, 0);
    EXPECT_EQ(probe(ai_field_top_occupied, {p}), 1u);
    empty_field(planning);
    fill(planning, 3, 10); // the right wall's column
    fill(planning, 3, -1);
    EXPECT_EQ(probe(ai_field_top_occupied, {p}), 0u);
}

// Searches with kind 0 (accept if better) from rotation 0.
class PlacementSearch : public Planner {
protected:
    void search() {
        mem.set_u8(p + 0x54, 0);
        mem.set_u8(p + 0x55, 0);
        mem.set_u8(p + 0x4C, 0);
        mem.set_u8(p + 0x120, 0);
        mem.set_u8(p + 0x121, 0);
        mem.set_u8(p + 0x122, 0);
        call(ai_placement_search, {p});
    }
    int target_column() { return mem.s8(p + 0x122); }
    int target_turns() { return mem.u8(p + 0x121); }
    int best() { return mem.u8(p + 0x120); }
};

TEST_F(PlacementSearch, OnAnEmptyFieldTheFirstFlatPlacementWins) {
    for (uint32_t t = 0; t < 4; t++) {
        shape(0, t, {".....", ".....", ".##..", ".##.."}); // a 2 x 2 block, columns 1..2
    }
    search();
    EXPECT_EQ(best(), 2) << "two cells on the floor";
    EXPECT_EQ(target_column(), 0 + 2 - 1) << "the first column, the grid centre two right of it, less L";
    EXPECT_EQ(target_turns(), 0);
}

TEST_F(PlacementSearch, MoreContactsWinThenTheSmallerGapThenTheEarlierCandidate) {
    // A single cell, and on rotation 1 a vertical pair, which does no better.
    for (uint32_t t = 0; t < 4; t++) {
        shape(0, t, {"#"});
    }
    shape(0, 1, {"#", "#"});
    fill(planning, 17, 0);
    fill(planning, 17, 1);
    fill(planning, 16, 1);
    search();
    EXPECT_EQ(best(), 1);
    EXPECT_EQ(target_turns(), 0) << "equal contacts and gaps: the earlier rotation stays";
    EXPECT_EQ(target_column(), 2 + 2) << "the first column on the floor of row 17";

    // A slot one row deep at columns 6 and 7: a horizontal pair on rotation 2
    // rests on two blocks there and beats the single cell.
    shape(0, 2, {"##"});
    empty_field(planning);
    fill(planning, 17, 6);
    fill(planning, 17, 7);
    for (int c = 0; c < 10; c++) {
        if (c != 6 && c != 7) {
            fill(planning, 17, c);
            fill(planning, 16, c);
        }
    }
    search();
    EXPECT_EQ(best(), 2);
    EXPECT_EQ(target_turns(), 2);
    EXPECT_EQ(target_column(), 6 + 2);
}

TEST_F(PlacementSearch, TheSmallerGapBreaksATieOfContactsAndEqualGapsKeepTheEarlier) {
    for (uint32_t t = 0; t < 4; t++) {
        shape(0, t, {"##"});
    }
    // Rows 14 to 17 filled but two slots of width 2 at columns 0 and 4, each
    // with a hole under one cell: two deep under column 0, one or two deep
    // under column 5. Both slots give one contact.
    const struct {
        bool deep_right;
        int column;
    } cases[] = {{false, 4 + 2}, {true, 0 + 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deep_right);
        empty_field(planning);
        for (int r = 14; r < 18; r++) {
            for (int col = 0; col < 10; col++) {
                fill(planning, r, col);
            }
        }
        for (int col : {0, 1, 4, 5}) {
            fill(planning, 14, col, 0);
            fill(planning, 15, col, 0);
        }
        fill(planning, 16, 0, 0);
        fill(planning, 17, 0, 0);
        fill(planning, 16, 5, 0);
        if (c.deep_right) {
            fill(planning, 17, 5, 0);
        }
        search();
        EXPECT_EQ(best(), 1);
        EXPECT_EQ(target_column(), c.column);
        EXPECT_EQ(target_turns(), 0) << "later rotations tie";
    }
}

TEST_F(PlacementSearch, APlacementUnderAnOverhangIsNeverChosen) {
    for (uint32_t t = 0; t < 4; t++) {
        shape(0, t, {"#"});
    }
    // A pocket at column 3 down to the floor, roofed at row 10: it is the only
    // place on the lowest row, and it lies under the roof.
    for (int r = 11; r < 18; r++) {
        fill(planning, r, 2);
        fill(planning, r, 4);
    }
    fill(planning, 10, 3);
    for (int c = 5; c < 10; c++) {
        fill(planning, 17, c);
    }
    fill(planning, 17, 0);
    fill(planning, 17, 1);
    search();
    EXPECT_NE(target_column(), 3 + 2);
    EXPECT_EQ(best(), 1);
}

TEST_F(Planner, PadDriverPlansMovesRotatesAndDropsWritingBothPads) {
    for (uint32_t t = 0; t < 4; t++) {
        shape(3, t, {".....", ".....", ".##..", ".##.."});
    }
    // Row 17 filled but the two right-most columns: the block goes there.
    for (int c = 0; c < 8; c++) {
        fill(field, 17, c);
    }
    mem.set_u8(p + 0x54, 3);
    mem.set_u8(p + 0x55, 0x80);
    mem.set_u8(p + 0x4C, 0);
    mem.set_u16(p + 0x82, 0x0008);
    mem.set_u32(p + 0x18, 6);
    mem.set_u8(p + 0x11F, 0);
    std::vector<std::string> steps;
    auto step = [&] {
        mem.set_u16(pressed, 0xEEEE);
        mem.set_u16(held, 0xDDDD);
        call(ai_pad_driver, {p});
        EXPECT_EQ(mem.u16(pressed), mem.u16(held)) << "both halfwords get the same value";
        steps.push_back(std::to_string(mem.u8(p + 0x11F)) + ":" + std::to_string(mem.u16(pressed)));
    };
    step();
    EXPECT_EQ(mem.u8(planning + 112 + 18 * 17 + 7), 1) << "the field was copied for planning";
    EXPECT_EQ(mem.s16(grid + 2 * (5 * 2 + 1)), -1) << "the grid, sign-extended";
    EXPECT_EQ(mem.s8(p + 0x122), 8 + 2 - 1);
    mem.set_u8(p + 0x121, 2); // ask for two turns
    step();                     // 1: target 9 is beyond 6: no coarse move
    step();                     // 2: rotate
    mem.set_u8(p + 0x4C, 1);
    step();
    mem.set_u8(p + 0x4C, 2);
    step(); // 2 -> 3
    step(); // 3: right
    mem.set_u32(p + 0x18, 9);
    step(); // 3 -> 4
    step(); // 4: down
    step();
    EXPECT_EQ(steps, (std::vector<std::string>{"1:0", "2:0", "2:8", "2:8", "3:0", "3:256", "4:0", "4:1024",
                                               "4:1024"}));
    EXPECT_EQ(mem.s8(p + 0x122), 0);
    EXPECT_EQ(mem.u8(p + 0x121), 0);
    for (uint8_t idle : {5, 9, 0x80}) {
        mem.set_u8(p + 0x11F, idle);
        step();
        EXPECT_EQ(mem.u16(pressed), 0) << (int)idle;
    }
}

TEST_F(Planner, PadDriverMovesWithinColumnsTwoToSixFirst) {
    const struct {
        int32_t x;
        int8_t target;
        uint16_t pad;
        uint8_t step_after;
    } cases[] = {
        {4, 6, 0x0100, 1}, {4, 7, 0, 2}, {4, 8, 0, 2}, {6, 2, 0x0200, 1}, {6, 1, 0, 2}, {5, 5, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << (int)c.target);
        mem.set_u8(p + 0x11F, 1);
        mem.set_u32(p + 0x18, (uint32_t)c.x);
        mem.set_u8(p + 0x122, (uint8_t)c.target);
        call(ai_pad_driver, {p});
        EXPECT_EQ(mem.u16(pressed), c.pad);
        EXPECT_EQ(mem.u16(held), c.pad);
        EXPECT_EQ(mem.u8(p + 0x11F), c.step_after);
    }
}

} // namespace
} // namespace zbc::test
