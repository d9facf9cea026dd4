#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "float_conversion.h"
#include "graphics_fixture.h"
#include "hle_replay.h"

namespace {

using namespace zbc::test;
using ::testing::ElementsAre;

constexpr uint32_t texture = 0x80321000;

class ScaledSprites : public GameTest {
protected:
    FakeCartridge cartridge;
    // 0: two tiles across with an origin, 1: one tile over two rows.
    SpriteBankFixture bank{rdram(), cartridge, {{2, 2, 1, 5, 10, 0}, {2, 1, 2, 5}}};

    ScaledSprites() {
        plant_sprite_constants(rdram());
        mem.set_u32(gfx::dl_head, gfx::display_list);
        mem.set_u32(gfx::drawlist_sp, gfx::drawlist_sp);
        mem.set_u32(gfx::palette_slot, 5);
        mem.set_u32(gfx::tlut_loaded, 5);
        mem.set_u32(gfx::stream_ptr, gfx::image_ram);
    }

    uint32_t scaled_entry(uint32_t image, int32_t x, int32_t y, float sx, float sy, bool flip_x = false) {
        uint32_t e = gfx::entry(0);
        bank.entry(e, image, x, y);
        mem.set_f32(e + 0x10, sx);
        mem.set_f32(e + 0x14, sy);
        mem.set_u16(e + 4, flip_x);
        return e;
    }

    void draw_tile(float x, float y, uint32_t e) {
        recomp_context ctx = make_call_context(rdram(), {0, 0, texture, e});
        ctx.f12.fl = x;
        ctx.f14.fl = y;
        find_function_for_vram((int32_t)gfx::sprite_tile_draw_scaled)(rdram(), &ctx);
    }

    std::vector<TextureRectangle> rectangles() { return texture_rectangles(drawn(rdram())); }
};

TEST_F(ScaledSprites, AMirroredFrameStepsRightToLeftByTheScaledWidth) {
    uint32_t e = scaled_entry(0, 200, 50, 1.5f, 1.0f, true);
    call(gfx::sprite_frame_draw_scaled, {e, gfx::frame_infos});
    std::vector<TextureRectangle> r = rectangles();
    ASSERT_EQ(r.size(), 2u);
    // x + origin_x * sx - w = 200 + 15 - 96 = 119, then 96 to the left.
    EXPECT_EQ(r[0].x, 119 * 4);
    EXPECT_EQ(r[1].x, 23 * 4);
    EXPECT_EQ(r[0].x_end - r[0].x, 384);
    EXPECT_EQ(r[0].y, 50 * 4);
    EXPECT_EQ(r[0].y_end, 50 * 4 + 256);
    EXPECT_EQ(r[0].s, 63 * 32);
    EXPECT_EQ(r[0].dsdx, game_trunc(-1.0 / 1.5 * 1024.0));
    EXPECT_EQ(r[0].dtdy, 1024);
    EXPECT_THAT(tile_textures(drawn(rdram())), ElementsAre(gfx::image_ram, gfx::image_ram + tile));
    // Interpreted by the renderer's 2D table: both rectangles drawn, both tiles loaded.
    const HLEReplay replay = replay_display_list(rdram(), gfx::display_list, mem.u32(gfx::dl_head));
    EXPECT_TRUE(replay.unknown.empty());
    EXPECT_EQ(replay.drawCalls, 2u);
    EXPECT_GE(replay.loads, 2u);
}

TEST_F(ScaledSprites, TheFrameLoopKeepsTheFractionWhileEachTileStartsOnAWholePixel) {
    // x0 = 10 - 3 * 1.1 = 6.7, the next column at 6.7 + 70.4 = 77.1.
    uint32_t e = scaled_entry(0, 10, 0, 1.1f, 1.0f);
    mem.set_u16(gfx::frame_infos + 4, 3);
    call(gfx::sprite_frame_draw_scaled, {e, gfx::frame_infos});
    std::vector<TextureRectangle> r = rectangles();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].x, 6 * 4);
    EXPECT_EQ(r[1].x, 77 * 4);
}

TEST_F(ScaledSprites, RowsAdvanceByTheScaledHeightEvenWhenARowIsCulled) {
    // Rows 128 pixels apart from y = -200: the first ends above the screen.
    uint32_t e = scaled_entry(1, 0, -200, 2.0f, 2.0f);
    call(gfx::sprite_frame_draw_scaled, {e, gfx::frame_infos + 8});
    std::vector<TextureRectangle> r = rectangles();
    ASSERT_EQ(r.size(), 1u);
    // The second row at y = -72: 36 texel rows clipped, 28 shown.
    EXPECT_EQ(r[0].y, 0);
    EXPECT_EQ(r[0].t, 36 * 32);
    EXPECT_EQ(r[0].y_end, 28 * 4 * 2);
    EXPECT_THAT(tile_textures(drawn(rdram())), ElementsAre(gfx::image_ram + tile));
}

struct ScaledTileCase {
    const char* name;
    float x, y, sx, sy;
    bool drawn;
    // Quarter pixels, 10.5 texels and 5.10 steps.
    int64_t rx = 0, ry = 0, rx_end = 0, ry_end = 0, s = 0, t = 0, dsdx = 0, dtdy = 0;
};

const ScaledTileCase scaled_tile_cases[] = {
    {"Whole", 20.0f, 30.0f, 2.0f, 2.0f, true, 80, 120, 80 + 512, 120 + 512, 0, 0, 512, 512},
    {"AStartOf10Point7IsPixel10", 10.7f, 0.0f, 1.25f, 1.0f, true, 40, 0, 40 + 320, 256, 0, 0, 819, 1024},
    {"LeftClipStartsAtTheTexelUnderPixelZero", -20.0f, 0.0f, 2.0f, 2.0f, true, 0, 0, 432, 512, 320, 0, 512, 512},
    // s = 2.5 texels, kept whole where the top clip truncates.
    {"LeftClipKeepsTheFraction", -7.5f, 0.0f, 3.0f, 1.0f, true, 0, 0, game_trunc(61.5 * 3 * 4), 256, 80, 0, 341,
     1024},
    {"TopClipTruncatesItsStart", 0.0f, -7.5f, 1.0f, 3.0f, true, 0, 0, 256, 62 * 4 * 3, 0, 80, 1024, 341},
    // At scales of the threshold and above the right clip keeps its fraction
    // (29.5 texels) and the bottom clip truncates (39 texels).
    {"RightClipAtLargeScales", 290.5f, 0.0f, 1.5f, 1.0f, true, 1160, 0, 1160 + 177, 256, 0, 0, 682, 1024},
    {"BottomClipAtLargeScales", 0.0f, 200.5f, 1.0f, 1.5f, true, 0, 800, 256, 800 + 234, 0, 0, 1024, 682},
    // Below the threshold the game takes 320 - sx * x texels.
    {"RightClipAtSmallScales", 300.0f, 0.0f, 0.5f, 1.0f, true, 1200, 0, (1200 + 340) & 0xFFF, 256, 0, 0, 2048, 1024},
    // 270 + 64 x 0.5 = 302 is inside 320: the whole tile.
    {"SmallScaleFitsBeforeTheRightEdge", 270.0f, 0.0f, 0.5f, 1.0f, true, 1080, 0, 1080 + 128, 256, 0, 0, 2048, 1024},
    {"RightOfTheCullEdge", 320.0f, 0.0f, 0.5f, 1.0f, false},
    {"BelowTheCullEdge", 0.0f, 240.0f, 1.0f, 0.5f, false},
    {"EntirelyLeft", -200.0f, 0.0f, 2.0f, 2.0f, false},
    // A zero scale: the steps divide by zero and convert through the defined
    // truncation; a tile left of the screen has no width.
    {"ZeroScale", 10.0f, 0.0f, 0.0f, 1.0f, true, 40, 0, 40, 256, 0, 0,
     (int16_t)(game_trunc(INFINITY) & 0xFFFF), 1024},
    {"ZeroScaleLeftOfTheScreen", -10.0f, 0.0f, 0.0f, 1.0f, false},
};

TEST_F(ScaledSprites, TilesAreSizedClippedAndCulledInFloatingPoint) {
    for (const ScaledTileCase& c : scaled_tile_cases) {
        SCOPED_TRACE(c.name);
        mem.set_u32(gfx::dl_head, gfx::display_list);
        uint32_t e = scaled_entry(0, 0, 0, c.sx, c.sy);
        draw_tile(c.x, c.y, e);
        std::vector<TextureRectangle> r = rectangles();
        if (!c.drawn) {
            EXPECT_TRUE(drawn(rdram()).empty());
            continue;
        }
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(std::vector<int64_t>({r[0].x, r[0].y, r[0].x_end, r[0].y_end, r[0].s, r[0].t, r[0].dsdx, r[0].dtdy}),
                  std::vector<int64_t>({c.rx, c.ry, c.rx_end, c.ry_end, c.s, c.t, c.dsdx, c.dtdy}));
    }
}

TEST_F(ScaledSprites, AScaledTileLoadsItsPaletteAndTileLikeAnUnscaledOne) {
    mem.set_u32(gfx::tlut_loaded, 0xFFFFFFFF);
    uint32_t e = scaled_entry(0, 0, 0, 2.0f, 2.0f);
    draw_tile(0.0f, 0.0f, e);
    std::vector<std::string> names = command_names(drawn(rdram()));
    EXPECT_THAT(names, ElementsAre("texture_image", "tile_sync", "set_tile", "load_sync", "load_palette", "pipe_sync",
                                   "texture_image", "set_tile", "load_sync", "load_block", "pipe_sync", "set_tile",
                                   "tile_size", "combine", "set_other_mode_l", "texture_rectangle",
                                   "texture_coordinates", "texture_steps"));
    EXPECT_EQ(mem.u32(gfx::tlut_loaded), 5u);
}

TEST_F(ScaledSprites, TheFlushComparesTheScalesWithTheGamesUnitScale) {
    // With the unit scale at 2.0, an entry at scale 2 takes the unscaled path.
    GuestTable(rdram(), gfx::unit_scale_preloaded).u64(double_bits(2.0));
    uint32_t e = scaled_entry(0, 20, 0, 2.0f, 2.0f);
    mem.set_u32(e + 0x18, 1);
    mem.set_u32(e + 0x1C, gfx::image_ram);
    call(gfx::drawlist_push, {e});
    call(gfx::drawlist_flush);
    std::vector<TextureRectangle> r = rectangles();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].x_end - r[0].x, 256);

    // At scale 1.5 the same entry is drawn scaled.
    mem.set_f32(e + 0x10, 1.5f);
    mem.set_u32(gfx::dl_head, gfx::display_list);
    call(gfx::drawlist_push, {e});
    call(gfx::drawlist_flush);
    r = rectangles();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].x_end - r[0].x, 384);
    EXPECT_EQ(r[0].dsdx, 682);
}

// The same draws with a value of its own at every constant, so that a
// constant read from a neighbour's address shows. The expectations follow
// the steps of the tile draw with these values.
struct DistinctTileCase {
    const char* name;
    float x, y, sx, sy;
    bool flip_x, flip_y;
    bool drawn;
    int64_t rx = 0, ry = 0, rx_end = 0, ry_end = 0, s = 0, t = 0, dsdx = 0, dtdy = 0;
};

// Thresholds 1.0 (x) and 1.5 (y); fits 60/300 and 66 x sx/310 across,
// 58/230 and 67 x sy/236 down; clipped tiles 62 and 61 texels; cull edges
// 296 and 220; sizes x 3; steps 0.5/2048 and 0.25/4096, mirrored -0.75/1000
// and -0.5/3000 from texel 59 and 57; positions x 5, texels x 16.
const DistinctTileCase distinct_tile_cases[] = {
    {"WholeAtLargeScales", 20.0f, 30.0f, 1.0f, 2.0f, false, false, true, 100, 150, 292, 534, 0, 0, 1024, 512},
    {"RightClipAtLargeScales", 250.0f, 0.0f, 1.25f, 1.5f, false, false, true, 1250, 0, 1437, 288, 0, 0, 819, 682},
    {"InsideTheLargeXFit", 239.5f, 0.0f, 1.0f, 2.0f, false, false, true, 1195, 0, 1387, 384, 0, 0, 1024, 512},
    {"PastTheLargeXFit", 240.5f, 0.0f, 1.0f, 2.0f, false, false, true, 1200, 0, 1378, 384, 0, 0, 1024, 512},
    {"InsideTheSmallXFit", 276.5f, 0.0f, 0.5f, 1.0f, false, false, true, 1380, 0, 1476, 192, 0, 0, 2048, 1024},
    {"PastTheSmallXFit", 277.5f, 0.0f, 0.5f, 1.0f, false, false, true, 1385, 0, 1641, 192, 0, 0, 2048, 1024},
    {"SmallScaleFitTest", 270.0f, 0.0f, 0.5f, 1.0f, false, false, true, 1350, 0, 1446, 192, 0, 0, 2048, 1024},
    {"LeftClip", -20.0f, 0.0f, 2.0f, 2.0f, false, false, true, 0, 0, 312, 384, 160, 0, 512, 512},
    {"TopClip", 0.0f, -7.5f, 1.0f, 3.0f, false, false, true, 0, 0, 192, 531, 0, 40, 1024, 341},
    {"BottomClipAtLargeScales", 0.0f, 200.5f, 1.0f, 1.5f, false, false, true, 0, 1000, 192, 1130, 0, 0, 1024, 682},
    {"InsideTheLargeYFit", 0.0f, 171.5f, 1.0f, 2.0f, false, false, true, 0, 855, 192, 1239, 0, 0, 1024, 512},
    {"PastTheLargeYFit", 0.0f, 172.5f, 1.0f, 2.0f, false, false, true, 0, 860, 192, 1202, 0, 0, 1024, 512},
    {"InsideTheSmallYFit", 0.0f, 168.5f, 1.0f, 1.0f, false, false, true, 0, 840, 192, 1032, 0, 0, 1024, 1024},
    {"PastTheSmallYFit", 0.0f, 169.5f, 1.0f, 1.0f, false, false, true, 0, 845, 192, 1043, 0, 0, 1024, 1024},
    {"JustLeftOfTheCullEdge", 295.0f, 0.0f, 1.0f, 2.0f, false, false, true, 1475, 0, 1490, 384, 0, 0, 1024, 512},
    {"AtTheCullEdge", 296.0f, 0.0f, 1.0f, 2.0f, false, false, false},
    {"JustAboveTheBottomCullEdge", 0.0f, 219.0f, 1.0f, 1.0f, false, false, true, 0, 1095, 192, 1146, 0, 0, 1024, 1024},
    {"AtTheBottomCullEdge", 0.0f, 220.0f, 1.0f, 1.0f, false, false, false},
    {"Mirrored", 20.0f, 0.0f, 1.0f, 1.25f, true, true, true, 100, 0, 292, 240, 944, 912, -750, -1200},
    {"MirroredClips", -20.0f, -7.5f, 2.0f, 3.0f, true, true, true, 0, 0, 312, 531, 784, 872, -375, -500},
};

class DistinctConstants : public ScaledSprites {
protected:
    DistinctConstants() {
        const double values[] = {48.0,  1.0,  60.0, 300.0, 62.0,  66.0,   310.0, 1.5,   58.0,  230.0,
                                 61.0,  67.0, 236.0, 296.0, 220.0, 3.0,   0.5,   2048.0, -0.75, 1000.0,
                                 59.0,  0.25, 4096.0, -0.5, 3000.0, 57.0, 5.0,   16.0};
        GuestTable table(rdram(), gfx::scaled_constants);
        for (double value : values) {
            table.u64(double_bits(value));
        }
    }
};

TEST_F(DistinctConstants, EachConstantPlaysItsOwnPart) {
    for (const DistinctTileCase& c : distinct_tile_cases) {
        SCOPED_TRACE(c.name);
        mem.set_u32(gfx::dl_head, gfx::display_list);
        uint32_t e = scaled_entry(0, 0, 0, c.sx, c.sy, c.flip_x);
        mem.set_u16(e + 6, c.flip_y);
        draw_tile(c.x, c.y, e);
        std::vector<TextureRectangle> r = rectangles();
        if (!c.drawn) {
            EXPECT_TRUE(drawn(rdram()).empty());
            continue;
        }
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(std::vector<int64_t>({r[0].x, r[0].y, r[0].x_end, r[0].y_end, r[0].s, r[0].t, r[0].dsdx, r[0].dtdy}),
                  std::vector<int64_t>({c.rx, c.ry, c.rx_end, c.ry_end, c.s, c.t, c.dsdx, c.dtdy}));
    }
}

TEST_F(DistinctConstants, TheFrameStepsByTheTileStepConstant) {
    // 48 x 1.25 = 60 pixels per column from 100 - 10 x 1.25 = 87.5.
    uint32_t e = scaled_entry(0, 100, 50, 1.25f, 1.5f);
    call(gfx::sprite_frame_draw_scaled, {e, gfx::frame_infos});
    std::vector<TextureRectangle> r = rectangles();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].x, 87 * 5);
    EXPECT_EQ(r[1].x, 147 * 5);
}

// Top to bottom: the first row starts at y + origin_y x sy - h and the rows
// step up by h = 64 x sy.
TEST_F(ScaledSprites, AFrameFlippedTopToBottomStepsItsRowsUpward) {
    mem.set_u16(gfx::frame_infos + 8 + 6, 6); // frame 1: one column, two rows
    uint32_t e = scaled_entry(1, 100, 150, 1.0f, 1.5f);
    mem.set_u16(e + 6, 1);
    call(gfx::sprite_frame_draw_scaled, {e, gfx::frame_infos + 8});
    std::vector<TextureRectangle> r = rectangles();
    ASSERT_EQ(r.size(), 2u);
    // 150 + 9 - 96 = 63, then 63 - 96 = -33: clipped by 22 texel rows.
    EXPECT_EQ(std::vector<int64_t>({r[0].y, r[0].y_end, r[0].t, r[0].dtdy}),
              std::vector<int64_t>({63 * 4, 63 * 4 + 384, 63 * 32, game_trunc(-1.0 / 1.5 * 1024.0)}));
    EXPECT_EQ(std::vector<int64_t>({r[1].y, r[1].y_end, r[1].t}), std::vector<int64_t>({0, 42 * 6, 41 * 32}));
    EXPECT_THAT(tile_textures(drawn(rdram())), ElementsAre(gfx::image_ram, gfx::image_ram + tile));
}

} // namespace
