// The next-piece preview on the synthetic cartridge, through the game's own
// centre-panel routine: every normal piece is drawn in the middle of the
// preview box, whatever its shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cartridge_boot.h"
#include "display_list.h"
#include "game_fixture.h"

namespace zbc::test {
namespace {

constexpr uint32_t preview_draw_clock = 0x80010014, preview_next_kind = 0x801D7B7C;
constexpr uint32_t preview_player1 = 0x801D25A0, preview_dl_head = 0x800D2FE4, preview_dl = 0x80400000;

class CartridgePreview : public GameTest, public testing::WithParamInterface<uint8_t> {
protected:
    CartridgePreview() { load_cartridge(rdram(), cartridge::build_cartridge()); }
};

TEST_P(CartridgePreview, ThePieceStandsInTheMiddleOfTheBox) {
    mem.set_u8(preview_player1 + 0x4A, 1);
    mem.set_u8(preview_next_kind, GetParam());
    mem.set_u32(preview_dl_head, preview_dl);
    call(preview_draw_clock);
    int64_t left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
    int cells = 0;
    for (const TextureRectangle& r :
         texture_rectangles(read_display_list(rdram(), preview_dl, mem.u32(preview_dl_head)))) {
        if (r.dsdx != 0x666) {
            continue;
        }
        cells++;
        left = std::min(left, r.x);
        right = std::max(right, r.x_end);
        top = std::min(top, r.y);
        bottom = std::max(bottom, r.y_end);
    }
    ASSERT_EQ(cells, 4) << "a normal piece has four cells";
    // The box's 25 cells run from (148, 72) to (173, 97): its middle is
    // (160.5, 84.5), in quarter pixels (642, 338); a piece's middle may lie
    // half a cell off it.
    EXPECT_NEAR((double)(left + right) / 2, 642.0, 10.0);
    EXPECT_NEAR((double)(top + bottom) / 2, 338.0, 10.0);
}

INSTANTIATE_TEST_SUITE_P(EveryNormalPiece, CartridgePreview, testing::Range<uint8_t>(0, 7),
                         [](const testing::TestParamInfo<uint8_t>& info) {
                             return "Piece" + std::to_string(info.param);
                         });

} // namespace
} // namespace zbc::test
