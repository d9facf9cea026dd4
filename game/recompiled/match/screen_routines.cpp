// Small routines the match-family screens share: the copy of the shown
// picture, the reset of a scene's actors and backgrounds, one palette from the
// ROM, a darkening rectangle and sprite palettes into the sprite list's slots.
#include "match/match_state.h"

using namespace zbc::game;
using namespace zbc::game::match;

namespace {

constexpr uint32_t framebuffers = 0x8036A000;
constexpr uint32_t framebuffer_size = 153600;
constexpr uint32_t picture_save_buffer = 0x80173A40;

struct RecordRun {
    uint32_t start;
    uint32_t bytes;
};
constexpr RecordRun scene_records[] = {
    {actor_lists[0], actor_count * actor_size},
    {actor_lists[1], actor_count * actor_size},
    {0x801D20A8, actor_size},
    {0x801D89A0, actor_size},
    {0x801D9908, 2 * actor_size},
    {0x801D53C0, 4 * actor_size},
};

constexpr uint32_t rom_palettes = 0x12FC80;
constexpr uint32_t palette_bytes = 32;

constexpr uint32_t darken_list = 0x80086D70;
constexpr uint32_t set_prim_color = 0xFA000000;
// A fill of the whole 320 x 240 screen.
constexpr uint32_t fill_screen_0 = 0xF65003C0, fill_screen_1 = 0x00000000;

constexpr uint32_t palette_sets = 0x8007F40C;
constexpr uint32_t sprite_palette_slots = 0x801CD0B0;

} // namespace

RECOMP_FUNC void screen_copy_to_buffer(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    uint32_t source = framebuffers + framebuffer_size * MEM_WU(gfx_frame_index, 0);
    if (!recomp::guest_range_usable(source, framebuffer_size)) [[unlikely]] {
        stray_pointer(source, gfx_frame_index, __func__, __FILE__, __LINE__);
    }
    for (uint32_t offset = framebuffer_size; offset != 0; offset -= 8) {
        MEM_W(picture_save_buffer, offset - 8) = MEM_W(source, offset - 8);
        MEM_W(picture_save_buffer, offset - 4) = MEM_W(source, offset - 4);
    }
}

RECOMP_FUNC void scene_records_clear(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    for (const RecordRun& run : scene_records) {
        for (uint32_t offset = 0; offset < run.bytes; offset++) {
            MEM_BU(run.start, offset) = 0;
        }
    }
}

RECOMP_FUNC void palette_load_rom(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t destination = arg0(ctx);
    uint32_t number = arg1(ctx);
    call_routine(rom_dma_read, rdram, ctx, rom_palettes + palette_bytes * number, destination, palette_bytes);
}

RECOMP_FUNC void screen_darken(uint8_t* rdram, recomp_context* ctx) {
    uint32_t alpha = arg0(ctx) & 0xFF;
    append_command(rdram, 0x06000000, darken_list);
    append_command(rdram, set_prim_color, alpha);
    append_command(rdram, fill_screen_0, fill_screen_1);
    set_result(ctx, MEM_WU(gfx_dl_head, 0));
}

RECOMP_FUNC void sprite_palette_set(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    int32_t set = (int8_t)arg0(ctx), first = (int8_t)arg1(ctx), slot = (int8_t)arg2(ctx), count = (int8_t)arg3(ctx);
    uint32_t source = MEM_WU(palette_sets + (uint32_t)(4 * set), 0) + (uint32_t)(palette_bytes * first);
    call_routine(palette_copy, rdram, ctx, source, sprite_palette_slots + (uint32_t)(palette_bytes * slot),
                 (uint32_t)count);
}
