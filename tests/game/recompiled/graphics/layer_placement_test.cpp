#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "death.h"
#include "stage_layer_fixture.h"

namespace {

using namespace zbc::test;
using namespace zbc::test::layers;
namespace st = zbc::test::stage;

constexpr uint32_t placed_rect = 40;

class LayerPlacement : public StageLayerTest {};

TEST_F(LayerPlacement, ThePictureIsSizedAndMovedFromItsSidesAnchor) {
    const struct {
        const char* name;
        uint8_t kind;
        int32_t side;
        uint16_t flip;
        float sx, sy;
        int32_t x, y;
        Rect rect;
        int32_t frame_x, frame_y, frame_w, frame_h;
        uint8_t visible;
        uint16_t scale_w, scale_h;
    } cases[] = {
        {"UnitScalesOnSideOne", 5, 1, 0, 1.0f, 1.0f, 0, 0, {0, 0, 32, 16, 10, -20}, 256 << 2, 196 << 2, 32 << 2,
         16 << 2, 1, 0x400, 0x400},
        {"MirroredOnSideZero", 5, 0, 1, 1.0f, 1.0f, 0, 0, {0, 0, 32, 16, 10, -20}, 32 << 2, 196 << 2, 32 << 2, 16 << 2,
         1, 0x400, 0x400},
        {"ScalesAndOffsets", 5, 0, 0, 2.0f, 0.5f, 3, 4, {0, 0, 32, 16, 10, -20}, 100 << 2, 208 << 2, 64 << 2, 8 << 2,
         1, 0x200, 0x800},
        {"MirroredScalesAndOffsets", 5, 1, 1, 2.0f, 1.0f, 3, 0, {0, 0, 32, 16, 10, -20}, 156 << 2, 196 << 2, 64 << 2,
         16 << 2, 1, 0x200, 0x400},
        {"LeftEdgePast316IsHidden", 5, 1, 0, 1.0f, 1.0f, 0, 0, {0, 0, 32, 16, 71, -20}, 317 << 2, 196 << 2, 32 << 2,
         16 << 2, 0, 0x400, 0x400},
        {"LeftEdgeAt316IsShown", 5, 1, 0, 1.0f, 1.0f, 0, 0, {0, 0, 32, 16, 70, -20}, 316 << 2, 196 << 2, 32 << 2,
         16 << 2, 1, 0x400, 0x400},
        {"RightEdgeAt3IsHidden", 5, 0, 0, 1.0f, 1.0f, 0, 0, {0, 0, 32, 16, -103, -20}, -29 * 4, 196 << 2, 32 << 2,
         16 << 2, 0, 0x400, 0x400},
        {"RightEdgeAt4IsShown", 5, 0, 0, 1.0f, 1.0f, 0, 0, {0, 0, 32, 16, -102, -20}, -28 * 4, 196 << 2, 32 << 2,
         16 << 2, 1, 0x400, 0x400},
        {"TopAt237IsHidden", 5, 1, 0, 1.0f, 1.0f, 0, 0, {0, 0, 32, 16, 10, 21}, 256 << 2, 948, 32 << 2, 16 << 2, 0,
         0x400, 0x400},
        {"TopAt236IsShown", 5, 1, 0, 1.0f, 1.0f, 0, 0, {0, 0, 32, 16, 10, 20}, 256 << 2, 944, 32 << 2, 16 << 2, 1,
         0x400, 0x400},
        {"BottomAt3IsHidden", 5, 1, 0, 1.0f, 1.0f, 0, 0, {0, 0, 32, 16, 10, -229}, 256 << 2, -13 * 4, 32 << 2, 16 << 2,
         0, 0x400, 0x400},
        {"BottomAt4IsShown", 5, 1, 0, 1.0f, 1.0f, 0, 0, {0, 0, 32, 16, 10, -228}, 256 << 2, -12 * 4, 32 << 2, 16 << 2,
         1, 0x400, 0x400},
        {"SpecialKindKeepsItsHeight", 12, 1, 0, 1.0f, 0.5f, 0, -20, {0, 0, 32, 40, 10, -40}, 256 << 2, 166 << 2,
         32 << 2, 40 << 2, 1, 0x400, 0x1234},
        {"SpecialKindAtUnitScale", 13, 1, 0, 1.0f, 1.0f, 0, -20, {0, 0, 32, 40, 10, -40}, 256 << 2, 156 << 2, 32 << 2,
         40 << 2, 1, 0x400, 0x1234},
        {"SpecialKind26", 26, 1, 0, 1.0f, 0.5f, 0, -20, {0, 0, 32, 40, 10, -40}, 256 << 2, 166 << 2, 32 << 2, 40 << 2,
         1, 0x400, 0x1234},
        {"SpecialKind27", 27, 1, 0, 1.0f, 0.5f, 0, -20, {0, 0, 32, 40, 10, -40}, 256 << 2, 166 << 2, 32 << 2, 40 << 2,
         1, 0x400, 0x1234},
        {"Kind14IsNotSpecial", 14, 1, 0, 1.0f, 0.5f, 0, -20, {0, 0, 32, 40, 10, -40}, 256 << 2, 186 << 2, 32 << 2,
         20 << 2, 1, 0x400, 0x800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plant_rect(placed_rect, c.rect);
        uint32_t actor = make_layer(c.kind, c.side, 0, placed_rect);
        mem.set_u16(actor + st::imageFlip, c.flip);
        mem.set_f32(actor + st::scale_x, c.sx);
        mem.set_f32(actor + st::scale_y, c.sy);
        mem.set_u32(actor + st::param3, (uint32_t)c.x);
        mem.set_u32(actor + st::param2, (uint32_t)c.y);
        mem.set_u16(actor + st::scaleH, 0x1234);
        mem.set_u8(actor + st::visible, c.visible ? 0 : 1);
        call(layer_rect_place, {actor});
        EXPECT_EQ(mem.s16(actor + st::frameX), c.frame_x);
        EXPECT_EQ(mem.s16(actor + st::frameY), c.frame_y);
        EXPECT_EQ(mem.u16(actor + st::frameW), c.frame_w);
        EXPECT_EQ(mem.u16(actor + st::frameH), c.frame_h);
        EXPECT_EQ(mem.u8(actor + st::visible), c.visible);
        EXPECT_EQ(mem.u16(actor + st::scaleW), c.scale_w);
        EXPECT_EQ(mem.u16(actor + st::scaleH), c.scale_h);
    }
}

TEST_F(LayerPlacement, SetMakesARectCurrentWithoutItsScalesOrOffsets) {
    plant_rect(placed_rect, {11, 13, 20, 9, 5, -7});
    const struct {
        int32_t side;
        uint16_t flip;
        int32_t frame_x;
    } cases[] = {{0, 1, 49 << 2}, {0, 0, 79 << 2}, {1, 0, 251 << 2}, {1, 1, 221 << 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side * 2 + c.flip);
        uint32_t actor = make_layer(5, c.side, 0, 3);
        mem.set_u16(actor + st::imageFlip, c.flip);
        mem.set_f32(actor + st::scale_x, 2.0f);
        mem.set_f32(actor + st::scale_y, 0.5f);
        mem.set_u32(actor + st::param3, 9);
        mem.set_u32(actor + st::param2, 9);
        call(layer_rect_set, {actor, placed_rect});
        EXPECT_EQ(mem.u16(actor + st::frame), placed_rect);
        EXPECT_EQ(mem.u16(actor + st::imageX), 11 << 5);
        EXPECT_EQ(mem.u16(actor + st::imageY), 13 << 5);
        EXPECT_EQ(mem.s16(actor + st::frameX), c.frame_x);
        EXPECT_EQ(mem.s16(actor + st::frameY), (-7 << 2) + 864);
        EXPECT_EQ(mem.u16(actor + st::frameW), 20 << 2);
        EXPECT_EQ(mem.u16(actor + st::frameH), 9 << 2);
    }
}

TEST_F(LayerPlacement, ResetMakesAFullScreenObjectOfTheStageImage) {
    for (int32_t side : {0, 1}) {
        SCOPED_TRACE(side);
        uint32_t actor = make_layer(5, side, 0, 3);
        for (uint32_t offset = 0; offset < 0x28; offset++) {
            mem.set_u8(actor + offset, (uint8_t)(0x90 + offset));
        }
        mem.set_u8(actor + st::draw_kind, 2);
        mem.set_u8(actor + st::alpha, 7);
        mem.set_u8(actor + st::layer, 3);
        mem.set_u8(actor + st::visible, 0);
        mem.set_f32(actor + st::scale_x, 3.0f);
        mem.set_f32(actor + st::scale_y, 4.0f);
        mem.set_u32(actor + st::param2, 5);
        mem.set_u32(actor + st::param3, 6);
        call(layer_reset, {actor});
        EXPECT_EQ(mem.u8(actor + st::alpha), 255);
        EXPECT_EQ(mem.u8(actor + st::layer), 1);
        EXPECT_EQ(mem.u8(actor + st::visible), 1);
        EXPECT_EQ(mem.u32(actor + st::tlut), stage_bg_tlut);
        EXPECT_EQ(mem.u16(actor + st::imageX), 0);
        EXPECT_EQ(mem.u16(actor + st::imageY), 0);
        EXPECT_EQ(mem.u16(actor + st::frameX), 0);
        EXPECT_EQ(mem.u16(actor + st::frameY), 0);
        EXPECT_EQ(mem.u16(actor + st::imageW), 0x500);
        EXPECT_EQ(mem.u16(actor + st::frameW), 0x500);
        EXPECT_EQ(mem.u16(actor + st::imageH), 0x3C0);
        EXPECT_EQ(mem.u16(actor + st::frameH), 0x3C0);
        EXPECT_EQ(mem.u16(actor + imageLoad), 0xFFF4);
        EXPECT_EQ(mem.u32(actor + st::imagePtr), stage_bg_image);
        EXPECT_EQ(mem.u8(actor + st::imageFmt), 2);
        EXPECT_EQ(mem.u8(actor + st::imageSiz), 1);
        EXPECT_EQ(mem.u16(actor + st::imagePal), 0);
        EXPECT_EQ(mem.u16(actor + st::imageFlip), side == 0 ? 1 : 0);
        EXPECT_EQ(mem.u16(actor + st::scaleW), 0x400);
        EXPECT_EQ(mem.u16(actor + st::scaleH), 0x400);
        EXPECT_EQ(mem.u32(actor + st::imageYorig), 0u);
        EXPECT_EQ(mem.u32(actor + st::param2), 0u);
        EXPECT_EQ(mem.u32(actor + st::param3), 0u);
        EXPECT_EQ(mem.f32(actor + st::scale_x), 1.0f);
        EXPECT_EQ(mem.f32(actor + st::scale_y), 1.0f);
        EXPECT_EQ(mem.u8(actor + st::draw_kind), 2);
    }
}

TEST_F(LayerPlacement, ACopyModeResetKeepsTextureFieldsOfTheSixteenBitScreen) {
    uint32_t actor = make_layer(5, 1, 0, 3);
    mem.set_u8(actor + st::draw_kind, 0);
    call(layer_reset, {actor});
    // The same full-screen 16-bit object, set up by the background routine.
    uint32_t reference = gfx::actor_p1(20);
    mem.set_u8(reference + st::draw_kind, 0);
    call(gfx::bg_object_init, {reference});
    EXPECT_EQ(mem.u8(reference + st::imageSiz), 2);
    for (uint32_t offset = 0x1C; offset < 0x28; offset++) {
        EXPECT_EQ(mem.u8(actor + offset), mem.u8(reference + offset)) << offset;
    }
    EXPECT_NE(mem.u32(actor + 0x1C), 0x04000400u);
    EXPECT_EQ(mem.u8(actor + st::imageSiz), 1);
    EXPECT_EQ(mem.u32(actor + st::imagePtr), stage_bg_image);
}

TEST_F(LayerPlacement, FreeClearsFourBytesAndKeepsTheRest) {
    uint32_t actor = gfx::actor_p2(12);
    for (uint32_t offset = 0; offset < 112; offset++) {
        mem.set_u8(actor + offset, (uint8_t)(0x40 + offset));
    }
    call(actor_free, {actor});
    for (uint32_t offset = 0; offset < 112; offset++) {
        bool cleared = offset == st::active || offset == st::state || offset == substate || offset == st::visible;
        EXPECT_EQ(mem.u8(actor + offset), cleared ? 0 : 0x40 + offset) << offset;
    }
}

TEST_F(LayerPlacement, ASpawnWithTheListFullCreatesNothingAndTheParentGoesOn) {
    for (bool full : {false, true}) {
        SCOPED_TRACE(full);
        for (uint32_t i = 7; i < 35; i++) {
            mem.set_u8(gfx::actor_p2(i) + st::active, 0);
            mem.set_u8(gfx::actor_p2(i) + st::kind, 0);
            mem.set_u32(gfx::actor_p2(i) + st::param1, 0x55);
        }
        uint32_t parent = make_layer(5, 1, 3, 2, 7);
        for (uint32_t i = 8; full && i < 35; i++) {
            mem.set_u8(gfx::actor_p2(i) + st::active, 1);
        }
        // The stretch's hold ends in a spawn of one kind 15 layer.
        mem.set_u8(parent + st::state, 2);
        mem.set_u32(parent + st::anim_gate, 1);
        run(stretch, parent);
        EXPECT_EQ(state_of(parent), 3);
        uint32_t child = gfx::actor_p2(8);
        if (full) {
            EXPECT_EQ(mem.u8(child + st::kind), 0x00);
            continue;
        }
        EXPECT_EQ(mem.u8(child + st::active), 1);
        EXPECT_EQ(mem.u8(child + st::kind), 15);
        EXPECT_EQ(mem.u8(child + st::state), 0);
        EXPECT_EQ(mem.u32(child + st::param0), 1u);
        EXPECT_EQ(mem.u32(child + st::param1), 0x55u) << "no child number";
        EXPECT_FALSE(active_of(gfx::actor_p2(9)));
    }
}

using LayerPlacementDeathTest = LayerPlacement;

TEST_F(LayerPlacementDeathTest, ARectOutsideGuestMemoryEndsTheProgramWithItsAddress) {
    mem.set_u32(rect_tables + 4 * st::stage_number, 0x9FFFFFF8);
    uint32_t actor = make_layer(5, 0, 0, 0);
    EXPECT_EXIT(call(layer_rect_place, {actor}), ::testing::ExitedWithCode(1),
                ::testing::HasSubstr("stage rect 0 at 0x9FFFFFF8 lies outside guest memory"));
}

} // namespace
