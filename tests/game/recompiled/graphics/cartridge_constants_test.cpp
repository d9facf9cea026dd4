// The constants of the cartridge that the sprite list and the screen wipe
// compute with, through the game's own routines: a sprite of scale 1 takes
// the unscaled path and others the scaled one, each covering its scaled
// frame with unit texture steps divided by the scale; the wipe starts open,
// closes in 39 steps with its side edges meeting at the centre, and opens
// again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cartridge_boot.h"
#include "display_list.h"
#include "game_fixture.h"

namespace zbc::test {
namespace {

constexpr uint32_t drawlist_init = 0x80051C30, drawlist_push = 0x80051C7C, drawlist_flush = 0x80051D6C;
constexpr uint32_t sprite_set_image = 0x80053234;
constexpr uint32_t wipe_step = 0x8002CCB0, wipe_draw = 0x8002D634;
constexpr uint32_t dl_pointer = 0x800D2FE4, list_buffer = 0x80400000;
constexpr uint32_t wipe_edges = 0x80086D58;
constexpr uint32_t entry = 0x80390000, frame_ram = 0x80398000;

uint32_t float_bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

class CartridgeConstants : public GameTest {
protected:
    CartridgeConstants() { load_cartridge(rdram(), cartridge::build_cartridge()); }

    float edge(uint32_t k) {
        const uint32_t bits = mem.u32(wipe_edges + 4 * k);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    std::vector<DisplayCommand> drawn_since(uint32_t begin) {
        return read_display_list(rdram(), begin, mem.u32(dl_pointer));
    }
};

struct SpriteScale {
    float scale;
    // The frame's one tile in quarter pixels, and the texture steps in 5.10.
    int64_t x, x_end, dsdx;
};

class CartridgeSpriteScales : public CartridgeConstants, public testing::WithParamInterface<SpriteScale> {};

TEST_P(CartridgeSpriteScales, AFrameCoversItsScaledSizeAroundItsOrigin) {
    const SpriteScale& row = GetParam();
    mem.set_u32(dl_pointer, list_buffer);
    call(drawlist_init);
    // Image 2 of bank 3, decompressed beforehand, at (100, 80); the frame is
    // one 64x64 tile with its origin at (32, 32).
    call(sprite_set_image, {entry, 3, 2});
    mem.set_u32(entry + 0x08, 100);
    mem.set_u32(entry + 0x0C, 80);
    mem.set_u32(entry + 0x10, float_bits(row.scale));
    mem.set_u32(entry + 0x14, float_bits(row.scale));
    mem.set_u32(entry + 0x18, 1);
    mem.set_u32(entry + 0x1C, frame_ram);
    call(drawlist_push, {entry});
    call(drawlist_flush);
    const std::vector<TextureRectangle> rectangles = texture_rectangles(drawn_since(list_buffer));
    ASSERT_EQ(rectangles.size(), 1u);
    EXPECT_EQ(rectangles[0].x, row.x);
    EXPECT_EQ(rectangles[0].x_end, row.x_end);
    EXPECT_EQ(rectangles[0].y, row.x - 80);
    EXPECT_EQ(rectangles[0].y_end, row.x_end - 80);
    EXPECT_EQ(rectangles[0].dsdx, row.dsdx);
    EXPECT_EQ(rectangles[0].dtdy, row.dsdx);
}

INSTANTIATE_TEST_SUITE_P(UnitAndScaled, CartridgeSpriteScales,
                         testing::Values(SpriteScale{1.0f, 4 * 68, 4 * 132, 0x400},
                                         SpriteScale{2.0f, 4 * 36, 4 * 164, 0x200},
                                         SpriteScale{0.5f, 4 * 84, 4 * 116, 0x800}),
                         [](const testing::TestParamInfo<SpriteScale>& info) {
                             return "Scale" + std::to_string((int)(info.param.scale * 100)) + "Percent";
                         });

TEST_F(CartridgeConstants, TheWipeStartsOpenClosesOnTheCentreAndOpensAgain) {
    mem.set_u32(dl_pointer, list_buffer);
    call(wipe_draw);
    EXPECT_EQ(mem.u32(dl_pointer), list_buffer) << "an open wipe draws nothing";
    int steps = 1;
    while (call(wipe_step, {0}).r2 == 0 && steps < 100) {
        steps++;
    }
    EXPECT_EQ(steps, 40);
    EXPECT_NEAR(edge(0), 160.0f, 0.01f);
    EXPECT_NEAR(edge(1), 160.0f, 0.01f);
    EXPECT_EQ(edge(2), 120.0f);
    EXPECT_EQ(edge(3), 120.0f);
    // Closed: four black rectangles meet at the centre and cover the screen.
    call(wipe_draw);
    const std::vector<FillRectangle> covers = fill_rectangles(drawn_since(list_buffer));
    ASSERT_EQ(covers.size(), 4u);
    EXPECT_EQ(covers[0], (FillRectangle{0, 0, 4 * 320, 4 * 120}));
    EXPECT_EQ(covers[3], (FillRectangle{0, 4 * 120, 4 * 320, 4 * 240}));
    steps = 1;
    while (call(wipe_step, {1}).r2 == 0 && steps < 100) {
        steps++;
    }
    EXPECT_EQ(steps, 40);
    EXPECT_NEAR(edge(0), -256.0f, 0.01f);
    EXPECT_NEAR(edge(1), 576.0f, 0.01f);
}

} // namespace
} // namespace zbc::test
