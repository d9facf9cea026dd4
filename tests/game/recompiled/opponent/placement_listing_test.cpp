// The placements the opponent lists for a piece.
#include <cstdio>

#include <gtest/gtest.h>

#include "death.h"
#include "placement_listing_fixture.h"

namespace zbc::test {
namespace {

using namespace layout;
using namespace opponent_layout;

TEST_F(PlacementListing, EqualShapePointersListOneRotation) {
    std::vector<Listed> got = list(square, 4, 0);
    EXPECT_EQ(got, columns(0, 8, 0));
    EXPECT_LE(got.size(), 10u);
}

TEST_F(PlacementListing, RotationsAreListedInOrderAndLeftToRight) {
    std::vector<Listed> expected = columns(2, 8, 0); // lying: grid columns 0 to 3
    std::vector<Listed> standing = columns(0, 9, 1);
    expected.insert(expected.end(), standing.begin(), standing.end());
    EXPECT_EQ(list(bar, 5, 2), expected);
}

TEST_F(PlacementListing, FourDistinctRotationsAreAllListed) {
    std::vector<Listed> got = list(ell, 5, 2);
    std::vector<Listed> expected = columns(0, 8, 0);
    for (const auto& part : {columns(1, 8, 1), columns(1, 9, 2), columns(1, 8, 3)}) {
        expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(got, expected);
}

TEST_F(PlacementListing, ThePieceAndTheFieldPointerComeBack) {
    mem.set_u32(player1 + field, 0x80370000);
    list(ell, 5, 2, 2, 3);
    EXPECT_EQ(mem.s32(player1 + column), 5);
    EXPECT_EQ(mem.s32(player1 + row), 2);
    EXPECT_EQ(mem.u8(player1 + rotation), 3);
    EXPECT_EQ(mem.u32(player1 + field), fields[0]);
}

TEST_F(PlacementListing, SidewaysReachStopsAtTheStackOnTheStartRow) {
    set_row(fields[2], 2, "#......#..");
    // The standing bar covers rows 0 to 3; the lying one row 2 only.
    std::vector<Listed> expected = columns(3, 5, 0);
    std::vector<Listed> standing = columns(1, 6, 1);
    expected.insert(expected.end(), standing.begin(), standing.end());
    EXPECT_EQ(list(bar, 5, 2), expected);
}

TEST_F(PlacementListing, APieceThatFitsNowhereListsNothing) {
    fill_playable(fields[2], 8);
    EXPECT_EQ(list(ell, 5, 2), std::vector<Listed>{});
    EXPECT_EQ(mem.s32(cpu_cand_count), 0);
}

TEST_F(PlacementListing, TwoColumnKindAlwaysListsColumnsTwoAndSeven) {
    fill_playable(fields[2], 8);
    mem.set_u32(cpu_cand_count, 9);
    std::vector<Listed> got = list(0x80 | two_columns, 5, 2, 2, 1);
    EXPECT_EQ(got, (std::vector<Listed>{{2, 0, 0}, {7, 0, 0}}));
    // This kind leaves the field pointer at the listed field.
    EXPECT_EQ(mem.u32(player1 + field), fields[2]);
}

TEST_F(PlacementListing, SpecialBarMarksOnlyItsFirstColumnFourPlacement) {
    std::vector<Listed> got = list(special_bar, 5, 2);
    std::vector<Listed> expected = columns(2, 8, 0);
    std::vector<Listed> standing = columns(0, 9, 1);
    expected.insert(expected.end(), standing.begin(), standing.end());
    expected[2].score = -1000; // rotation 0, column 4
    EXPECT_EQ(got, expected);
}

using PlacementListingDeathTest = PlacementListing;

// The kind table and the kind's shape list are followed without a test: one
// outside guest memory ends the program in the listing's name.
TEST_F(PlacementListingDeathTest, AKindTableOutsideGuestMemoryEndsTheProgramNamingTheListing) {
    constexpr uint32_t table = 0x80339000;
    const struct {
        const char* name;
        uint32_t kind_table;
        uint8_t kind;
        uint32_t pointer, read_from;
    } cases[] = {
        {"no kind table", 0, ell, 0, player1 + shape_table},
        {"no shapes for the kind", table, ell, 0, table + 4 * ell},
        {"a shape list past guest memory", table, stick, 0x9FFFFFF8, table + 4 * stick},
        {"a kind byte with bit 7 below the table's start", 0x80000000, 0x80 | ell, 0x80000000,
         player1 + shape_table},
    };
    mem.set_u32(table + 4 * stick, 0x9FFFFFF8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        place_piece(player1, (int8_t)c.kind, 5, 2, 0);
        mem.set_u32(player1 + shape_table, c.kind_table);
        char message[128];
        std::snprintf(message, sizeof(message),
                      "`cpu_list_placements`: guest pointer 0x%08X read from 0x%08X lies outside guest memory",
                      c.pointer, c.read_from);
        EXPECT_EXIT(call(cpu_list_placements, {player1, cpu_cands, 2}), ::testing::ExitedWithCode(1),
                    fatal_error_pattern(message, "cpu_list_placements", "placement_listing.cpp"));
    }
}

// How a rotated piece that overlaps is moved once before it is given up: the
// sums of the column and row offsets of its overlapping cells choose the
// move. Every case's field is filled except the free cells of the piece at
// its start and at the one place the move should take it, so only that
// place fits and nothing beside it does.
struct KickCase {
    const char* name;
    uint8_t piece;
    int32_t x;
    int32_t y;
    std::vector<std::pair<int32_t, int32_t>> overlap; // (row, column) cells under the start position
    int32_t dx;                                      // expected sums, checked on the start position
    int32_t dy;
    std::vector<std::pair<int32_t, int32_t>> moved_to; // (x, y) of the only place listed; empty: given up
    std::vector<std::pair<int32_t, int32_t>> also_free = {}; // (row, column) cells where a wrong move would fit
};

class Kicks : public PlacementListing, public ::testing::WithParamInterface<KickCase> {
protected:
    std::vector<std::pair<int32_t, int32_t>> piece_cells(uint8_t piece, int32_t x, int32_t y) {
        uint32_t rotations = mem.u32(opponent_shapes + 4u * piece);
        uint32_t grid = mem.u32(rotations);
        std::vector<std::pair<int32_t, int32_t>> cells;
        for (int32_t i = 0; i < 5; i++) {
            for (int32_t j = 0; j < 5; j++) {
                if (mem.u8(grid + (uint32_t)(i * 5 + j)) != 0) {
                    cells.push_back({y + i - 2, x + j - 2});
                }
            }
        }
        return cells;
    }
};

TEST_P(Kicks, MovesOnceByTheOverlapSums) {
    const KickCase& c = GetParam();
    fill_playable(fields[2], 8);
    auto free_cells = piece_cells(c.piece, c.x, c.y);
    for (const auto& [x, y] : c.moved_to) {
        auto more = piece_cells(c.piece, x, y);
        free_cells.insert(free_cells.end(), more.begin(), more.end());
    }
    free_cells.insert(free_cells.end(), c.also_free.begin(), c.also_free.end());
    for (const auto& [r, col] : free_cells) {
        mem.set_u8(cell(fields[2], r, col), 0);
    }
    for (const auto& [r, col] : c.overlap) {
        mem.set_u8(cell(fields[2], r, col), 8);
    }

    place_piece(player1, (int8_t)c.piece, c.x, c.y);
    mem.set_u32(sums, 0);
    mem.set_u32(sums + 4, 0);
    ASSERT_EQ(v0(call(cpu_overlap_sums, {player1, sums, sums + 4, 2})), 1u);
    ASSERT_EQ(mem.s32(sums), c.dx);
    ASSERT_EQ(mem.s32(sums + 4), c.dy);

    std::vector<Listed> expected;
    for (const auto& [x, y] : c.moved_to) {
        expected.push_back({x, 0, column_bonus(x)});
    }
    EXPECT_EQ(list(c.piece, c.x, c.y), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Kicks,
    ::testing::Values(
        KickCase{"LeftColumnTwoRight", stick_left, 5, 10, {{9, 4}, {10, 4}, {11, 4}}, -3, 0, {{7, 10}}},
        KickCase{"RightColumnTwoLeft", stick_right, 5, 10, {{9, 6}, {10, 6}, {11, 6}}, 3, 0, {{3, 10}}},
        KickCase{"BelowByThreeTwoUp", pole, 5, 10, {{11, 5}, {12, 5}}, 0, 3, {{5, 8}}},
        // The two-cell moves need the other sum at exactly 0.
        KickCase{"BelowByThreeButAsideOneUp", hook_down, 5, 10, {{11, 6}, {12, 5}}, 1, 3, {{5, 9}}},
        KickCase{"LeftByThreeButBelowOneRight", hook_left, 5, 10, {{10, 4}, {11, 3}}, -3, 1, {{6, 10}}},
        KickCase{"MostlyRightOneLeft", short_bar, 5, 10, {{10, 6}}, 1, 0, {{4, 10}}},
        KickCase{"MostlyLeftOneRight", short_bar, 5, 10, {{10, 4}}, -1, 0, {{6, 10}}},
        KickCase{"MostlyBelowOneUp", stick, 5, 10, {{11, 5}}, 0, 1, {{5, 9}}},
        KickCase{"MostlyAboveGivenUp", stick, 5, 10, {{9, 5}}, 0, -1, {}, {{12, 5}, {13, 5}}},
        KickCase{"DiagonalOneRight", diagonal, 5, 10, {{9, 4}}, -1, -1, {{6, 10}}},
        KickCase{"BalancedOneRight", stick, 5, 10, {{9, 5}, {11, 5}}, 0, 0, {{6, 10}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zbc::test
