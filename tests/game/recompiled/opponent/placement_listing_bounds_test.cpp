// The bounds of the placement listing's sideways scans. Without them a scan
// slides on for ever rather than answering wrongly, so these cases run under
// a time limit of their own.
#include <gtest/gtest.h>

#include "placement_listing_fixture.h"

namespace zbc::test {
namespace {

using namespace layout;
using namespace opponent_layout;

TEST_F(PlacementListing, AFieldWithoutWallsNeverOverrunsTheList) {
    // Scratch field 2 without walls: the sideways reach runs on across the
    // rows; the entries stop at the list's 40.
    for (uint32_t at = 0; at < 24 * 18; at++) {
        mem.set_u8(fields[2] + at, 0);
    }
    std::vector<uint8_t> next_list = bytes(cpu_cands2, 320);
    list(stick, 5, 2);
    EXPECT_EQ(mem.s32(cpu_cand_count), 40);
    EXPECT_EQ(bytes(cpu_cands2, 320), next_list);
}

TEST_F(PlacementListing, AShapeWithNoCellsEndsItsSidewaysScans) {
    // Nothing ever overlaps such a shape, walls included: the scans stop
    // after the field's cells and the list stays within its 40 entries.
    std::vector<uint8_t> next_list = bytes(cpu_cands2, 320);
    list(no_cells, 5, 2);
    EXPECT_EQ(mem.s32(cpu_cand_count), 40);
    EXPECT_EQ(bytes(cpu_cands2, 320), next_list);
}

} // namespace
} // namespace zbc::test
