// The opponent's work fields: row copies, full rows, the straight drop, the
// simulated placement and the overlap tests.
#include <gtest/gtest.h>

#include "opponent_fixture.h"

namespace zbc::test {
namespace {

using namespace layout;
using namespace opponent_layout;

class WorkFields : public OpponentTest {};

struct RowCopyCase {
    const char* name;
    int32_t first;
    int32_t last;
    int32_t copied_first; // no row copied when copied_first > copied_last
    int32_t copied_last;
};

class RowCopies : public WorkFields, public ::testing::WithParamInterface<RowCopyCase> {};

TEST_P(RowCopies, CopyOnlyTheClampedRowsAndNeverTheWalls) {
    const RowCopyCase& c = GetParam();
    fill_numbered(fields[0]);
    std::vector<uint8_t> walls_before = bytes(fields[2], 504);
    call(cpu_copy_rows, {2, 0, (uint32_t)c.first, (uint32_t)c.last});
    for (int32_t r = -6; r < 18; r++) {
        bool copied = r >= c.copied_first && r <= c.copied_last;
        EXPECT_EQ(row_bytes(fields[2], r), copied ? row_bytes(fields[0], r) : std::vector<uint8_t>(10, 0))
            << "row " << r;
    }
    // Walls and floor rows stay as they were.
    std::vector<uint8_t> after = bytes(fields[2], 504);
    for (uint32_t at = 0; at < 504; at++) {
        uint32_t row = at / 18, column = at % 18;
        if (row >= 24 || column < 4 || column > 13) {
            EXPECT_EQ(after[at], walls_before[at]) << "byte " << at;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, RowCopies,
                         ::testing::Values(RowCopyCase{"BeyondBothEnds", -8, 20, -6, 17},
                                           RowCopyCase{"Reversed", 5, 3, 1, 0},
                                           RowCopyCase{"Inside", 3, 5, 3, 5},
                                           RowCopyCase{"OneRow", 17, 17, 17, 17}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkFields, PieceAreaCopyRestoresTheCellsUnderTheGrid) {
    fill_numbered(fields[0]);
    fill_playable(fields[1], 0);
    place_piece(player1, square, 3, 10);
    call(cpu_copy_piece_area, {player1, 1, 0});
    for (int32_t r = -6; r < 18; r++) {
        for (int32_t c = 0; c < 10; c++) {
            bool under = r >= 8 && r <= 12 && c >= 1 && c <= 5;
            EXPECT_EQ(mem.u8(cell(fields[1], r, c)), under ? mem.u8(cell(fields[0], r, c)) : 0)
                << r << "," << c;
        }
    }
}

TEST_F(WorkFields, MarkingWithoutFullRowsLeavesRemovalACopy) {
    fill_numbered(fields[0]);
    set_row(fields[0], 3, "####.#####");
    // Flags of an earlier marking must not survive into this one.
    for (uint32_t i = 0; i < 24; i++) {
        mem.set_u16(cpu_row_full + 2 * i, 1);
    }
    set_row(fields[0], 12, "..........");
    EXPECT_EQ(v0(call(cpu_mark_full_rows, {0, 3, 12})), 8u); // rows 4 to 11 of the numbered fill
    set_row(fields[0], 4, "#.########");
    set_row(fields[0], 11, "#########.");
    for (int32_t r = 5; r <= 10; r++) {
        set_row(fields[0], r, ".#########");
    }
    EXPECT_EQ(v0(call(cpu_mark_full_rows, {0, 3, 12})), 0u);
    for (int32_t r = -6; r < 18; r++) {
        EXPECT_EQ(mem.s16(cpu_row_full + 2 * (uint32_t)(r + 6)), 0) << "row " << r;
    }
    call(cpu_remove_full_rows, {2, 0});
    for (int32_t r = -6; r < 18; r++) {
        EXPECT_EQ(row_bytes(fields[2], r), row_bytes(fields[0], r)) << "row " << r;
    }
}

TEST_F(WorkFields, FlagsDescribeOnlyTheLatestMarking) {
    set_row(fields[0], 16, "##########");
    set_row(fields[0], 17, "##########");
    EXPECT_EQ(v0(call(cpu_mark_full_rows, {0, 12, 20})), 2u);
    EXPECT_EQ(mem.s16(cpu_row_full + 2 * (16 + 6)), 1);
    EXPECT_EQ(v0(call(cpu_mark_full_rows, {0, (uint32_t)-8, 2})), 0u);
    EXPECT_EQ(mem.s16(cpu_row_full + 2 * (16 + 6)), 0);
    EXPECT_EQ(mem.s16(cpu_row_full + 2 * (17 + 6)), 0);
}

TEST_F(WorkFields, RemovingTheTwoBottomRowsMovesTheRestDownByTwo) {
    fill_numbered(fields[0]);
    set_row(fields[0], 16, "##########");
    set_row(fields[0], 17, "##########");
    set_row(fields[0], 15, "#.#.#.#.#.");
    std::vector<uint8_t> source = bytes(fields[0], 504);
    EXPECT_EQ(v0(call(cpu_mark_full_rows, {0, 15, 17})), 2u);
    fill_numbered(fields[2]);
    call(cpu_remove_full_rows, {2, 0});
    for (int32_t r = -4; r < 18; r++) {
        EXPECT_EQ(row_bytes(fields[2], r), row_bytes(fields[0], r - 2)) << "row " << r;
    }
    EXPECT_EQ(row_bytes(fields[2], -6), std::vector<uint8_t>(10, 0));
    EXPECT_EQ(row_bytes(fields[2], -5), std::vector<uint8_t>(10, 0));
    EXPECT_EQ(bytes(fields[0], 504), source);
}

TEST_F(WorkFields, DropRestsOnTheFloor) {
    place_piece(player1, square, 3, 0);
    call(cpu_drop_write, {player1, 2});
    EXPECT_EQ(mem.s32(player1 + row), 16);
    EXPECT_EQ(picture(fields[2], 15), "..........\n...11.....\n...11.....\n");
}

TEST_F(WorkFields, APieceThatMeetsTheStackAtItsStartIsWrittenAboveIt) {
    set_row(fields[2], 11, "#.........");
    place_piece(player1, square, 0, 10); // lowest cells on row 11
    call(cpu_drop_write, {player1, 2});
    EXPECT_EQ(mem.s32(player1 + row), 9);
    EXPECT_EQ(picture(fields[2], 8), "..........\n11........\n11........\n#.........\n" + empty_rows(6));
}

TEST_F(WorkFields, DropTestsOnlyTheLowestCellOfEachColumn) {
    // The stick's middle cell starts on the filled cell of row 5; only its
    // lowest cell is tested, so it falls through to the floor.
    set_row(fields[2], 5, "...#......");
    place_piece(player1, stick, 3, 5); // rows 4 to 6, column 3
    call(cpu_drop_write, {player1, 2});
    EXPECT_EQ(mem.s32(player1 + row), 16);
    EXPECT_EQ(picture(fields[2], 5), "...#......\n" + empty_rows(9) + "...4......\n...4......\n...4......\n");
}

TEST_F(WorkFields, AFieldWithoutFloorEndsTheDropAtItsLastRow) {
    // Scratch field 2 lies right in front of scratch field 3.
    for (uint32_t at = 24 * 18; at < 504; at++) {
        mem.set_u8(fields[2] + at, 0);
    }
    std::vector<uint8_t> next_field = bytes(fields[3], 504);
    place_piece(player1, square, 3, 0);
    call(cpu_drop_write, {player1, 2});
    EXPECT_EQ(mem.s32(player1 + row), 20); // cells on field rows 26 and 27
    EXPECT_EQ(mem.u8(fields[2] + 27 * 18 + 7), 1);
    EXPECT_EQ(bytes(fields[3], 504), next_field);
}

TEST_F(WorkFields, AShapeWithoutCellsIsNotDropped) {
    place_piece(player1, no_cells, 3, 0);
    std::vector<uint8_t> before = bytes(fields[2], 504);
    call(cpu_drop_write, {player1, 2});
    EXPECT_EQ(mem.s32(player1 + row), 0);
    EXPECT_EQ(bytes(fields[2], 504), before);
}

TEST_F(WorkFields, SimulateLeavesTheResultInDestinationAndFieldFourAndRestoresThePiece) {
    set_row(fields[0], 17, "##..######");
    set_row(fields[0], 16, "#.........");
    std::vector<uint8_t> real = bytes(fields[0], 504);
    place_piece(player1, square, 7, 1, 3);
    set_candidate(candidate, 0, 2, 0);
    call(cpu_simulate, {player1, candidate, 1, 0});
    // Row 17 was completed and removed; row 16 with the square's upper half
    // came down.
    EXPECT_EQ(picture(fields[1], 16), "..........\n#.11......\n");
    EXPECT_EQ(picture(fields[4], -6), picture(fields[1], -6));
    EXPECT_EQ(bytes(fields[0], 504), real);
    EXPECT_EQ(mem.s32(player1 + column), 7);
    EXPECT_EQ(mem.s32(player1 + row), 1);
    EXPECT_EQ(mem.u8(player1 + rotation), 3);
    EXPECT_EQ(mem.u32(player1 + field), field1);
}

TEST_F(WorkFields, SimulateMarksTheRowsDownToTwoBelowWhereThePieceRests) {
    // The pole rests on rows 13 to 17 and completes only its lowest row.
    set_row(fields[0], 17, "#####.####");
    place_piece(player1, pole, 1, 0);
    set_candidate(candidate, 0, 5, 0);
    call(cpu_simulate, {player1, candidate, 1, 0});
    EXPECT_EQ(picture(fields[1], 13), "..........\n.....5....\n.....5....\n.....5....\n.....5....\n");
    EXPECT_EQ(picture(fields[4], -6), picture(fields[1], -6));
}

TEST_F(WorkFields, SimulateWithoutFullRowsCopiesIntoFieldFour) {
    fill_numbered(fields[4]);
    set_row(fields[0], 17, "#.........");
    set_candidate(candidate, 0, 5, 0);
    place_piece(player1, square, 0, 0);
    mem.set_u32(player1 + field, 0x80370000);
    call(cpu_simulate, {player1, candidate, 2, 0});
    EXPECT_EQ(picture(fields[2], 15), "..........\n.....11...\n#....11...\n");
    EXPECT_EQ(picture(fields[4], -6), picture(fields[2], -6));
    EXPECT_EQ(mem.u32(player1 + field), 0x80370000u);
}

TEST_F(WorkFields, OverlapTestsAgreeAndSumTheOffsets) {
    place_piece(player1, ell, 4, 10); // cells (1,2) (2,2) (3,2) (3,3): rows 9 to 11
    EXPECT_EQ(v0(call(cpu_collides, {player1, 2})), 0u);
    EXPECT_EQ(v0(call(cpu_collides_cols, {player1, 2, 0})), 0u);
    EXPECT_EQ(v0(call(cpu_collides_cols, {player1, 2, 1})), 0u);
    mem.set_u32(sums, 7);
    mem.set_u32(sums + 4, 9);
    EXPECT_EQ(v0(call(cpu_overlap_sums, {player1, sums, sums + 4, 2})), 0u);
    EXPECT_EQ(mem.s32(sums), 7);
    EXPECT_EQ(mem.s32(sums + 4), 9);

    set_row(fields[2], 11, "....##....");
    set_row(fields[2], 9, "....#.....");
    EXPECT_EQ(v0(call(cpu_collides, {player1, 2})), 1u);
    EXPECT_EQ(v0(call(cpu_collides_cols, {player1, 2, 0})), 1u);
    EXPECT_EQ(v0(call(cpu_collides_cols, {player1, 2, 1})), 1u);
    EXPECT_EQ(v0(call(cpu_overlap_sums, {player1, sums, sums + 4, 2})), 1u);
    // Overlapping cells (1, 2), (3, 2) and (3, 3).
    EXPECT_EQ(mem.s32(sums), 7 + 0 + 0 + 1);
    EXPECT_EQ(mem.s32(sums + 4), 9 - 1 + 1 + 1);
}

// Every cell of the grid is tested, by all three tests, whichever order
// they take.
TEST_F(WorkFields, AnOverlapInAnySingleGridCellIsFound) {
    for (int32_t i = 0; i < 5; i++) {
        for (int32_t j = 0; j < 5; j++) {
            SCOPED_TRACE(testing::Message() << "grid row " << i << ", column " << j);
            fill_playable(fields[2], 0);
            place_piece(player1, full_grid, 4, 10);
            mem.set_u8(cell(fields[2], 10 + i - 2, 4 + j - 2), 8);
            EXPECT_EQ(v0(call(cpu_collides, {player1, 2})), 1u);
            EXPECT_EQ(v0(call(cpu_collides_cols, {player1, 2, 0})), 1u);
            EXPECT_EQ(v0(call(cpu_collides_cols, {player1, 2, 1})), 1u);
            mem.set_u32(sums, 0);
            mem.set_u32(sums + 4, 0);
            EXPECT_EQ(v0(call(cpu_overlap_sums, {player1, sums, sums + 4, 2})), 1u);
            EXPECT_EQ(mem.s32(sums), j - 2);
            EXPECT_EQ(mem.s32(sums + 4), i - 2);
        }
    }
}

TEST_F(WorkFields, CellsAboveTheFieldCountAsFilled) {
    // The stick's top cell at row -7 lies in front of the field.
    place_piece(player1, stick, 3, -6);
    mem.set_u32(sums, 0);
    mem.set_u32(sums + 4, 0);
    EXPECT_EQ(v0(call(cpu_collides, {player1, 2})), 1u);
    EXPECT_EQ(v0(call(cpu_overlap_sums, {player1, sums, sums + 4, 2})), 1u);
    EXPECT_EQ(mem.s32(sums + 4), -1);
    place_piece(player1, stick, 3, -5); // rows -6 to -4: inside
    EXPECT_EQ(v0(call(cpu_collides, {player1, 2})), 0u);
}

} // namespace
} // namespace zbc::test
