// The game's own display lists rendered end to end on the machine's Vulkan
// driver: what the playfield and sprite routines write goes through the
// renderer's 2D table, the full sync and the workload thread, and the
// validation layer has nothing to say about any of it.
#include <gtest/gtest.h>

#include "graphics_fixture.h"
#include "hle_render.h"
#include "playfield_fixture.h"

namespace rendered_lists {

using namespace zbc::test;

void expectRenderedCleanly(const HLERender& render, uint32_t drawCalls) {
    ASSERT_TRUE(render.deviceCreated);
    EXPECT_EQ(render.drawCalls, drawCalls);
    EXPECT_EQ(render.processedWorkloadId, 1u);
    EXPECT_TRUE(render.targetDrawn);
    EXPECT_EQ(render.validationReports, "");
}

class RenderedPlayfield : public PlayfieldTest {};

TEST_F(RenderedPlayfield, SettledCellsAndAFullRowRender) {
    set_cell(field::player1, 23, 0, 1);
    set_cell(field::player1, 23, 9, 2);
    fill_row(field::player1, 21, 3);
    draw(field::player_draw_field, field::player1);
    expectRenderedCleanly(render_display_list(rdram(), gfx::display_list, mem.u32(gfx::dl_head)), 12);
}

constexpr uint32_t SpriteTexture = 0x80321000;

class RenderedSprites : public GameTest {
protected:
    FakeCartridge cartridge;
    SpriteBankFixture bank{rdram(), cartridge, {{2, 2, 1, 5, 10, 0}, {2, 1, 2, 5}}};

    RenderedSprites() {
        plant_sprite_constants(rdram());
        mem.set_u32(gfx::dl_head, gfx::display_list);
        mem.set_u32(gfx::drawlist_sp, gfx::drawlist_sp);
        mem.set_u32(gfx::palette_slot, 5);
        mem.set_u32(gfx::tlut_loaded, 5);
        mem.set_u32(gfx::stream_ptr, gfx::image_ram);
    }
};

TEST_F(RenderedSprites, AMirroredScaledFrameRenders) {
    const uint32_t e = gfx::entry(0);
    bank.entry(e, 0, 200, 50);
    mem.set_f32(e + 0x10, 1.5f);
    mem.set_f32(e + 0x14, 1.0f);
    mem.set_u16(e + 4, 1);
    call(gfx::sprite_frame_draw_scaled, {e, gfx::frame_infos});
    expectRenderedCleanly(render_display_list(rdram(), gfx::display_list, mem.u32(gfx::dl_head)), 2);
}

} // namespace rendered_lists
