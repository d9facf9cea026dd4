// The two image sets of the other screens and the menus: runs of 16-colour
// pictures read from the ROM into the shared picture buffer, each drawn with
// its palette as one clipped texture rectangle.
#include <algorithm>
#include <iterator>

#include "screens/texture_rectangle.h"

#include "zbc/game/functions.h"

using namespace zbc::game;
using zbc::game::match::append_command;
using zbc::game::screens::append_texture_rectangle;
using zbc::game::screens::screen_height;
using zbc::game::screens::screen_width;

namespace {

constexpr uint32_t image_buffer = 0x80173A40;
// The glyph buffer of the alternative large text; the first set's loader puts
// it behind the pictures.
constexpr uint32_t text_big_buf = 0x800E491C;

struct ImageSet {
    uint32_t first_rom;
    uint32_t piece_sizes;
    uint32_t piece_count;
    uint32_t offsets;
    uint32_t descriptors;
    uint32_t palettes;
};
constexpr ImageSet screen_set{0x6D33B0, 0x800A5764, 28, 0x800A56F0, 0x800A57D4, 0x800A5980};
constexpr ImageSet page_set{0x6D6CB0, 0x800A5C78, 14, 0x800A5C40, 0x800A5CAC, 0x800A5C00};
constexpr uint32_t highlight_palette = 0x800A5A40;
constexpr uint32_t descriptor_bytes = 12, palette_bytes = 32;

// A load block moves at most 2048 16-bit words: a larger picture loads only
// its first 8,192 texels, as on the console.
constexpr int32_t largest_load_index = 2047;

constexpr uint32_t pipe_sync = 0xE7000000, tile_sync = 0xE8000000, load_sync = 0xE6000000;
constexpr uint32_t load_block = 0xF3000000, set_tile_ci4 = 0xF5400000, tile_size = 0xF2000000;

// The fixed commands before the palette, between it and the picture, and
// before the load block.
constexpr uint32_t render_state[][2] = {
    {pipe_sync, 0},
    {0xBA001402, 0},          // one-cycle mode
    {0xFCFFFFFF, 0xFFFCF279}, // texel 0's colour and alpha in both cycles
    {0xBA001301, 0},          // no perspective correction
    {0xB900031D, 0x0F0A7008}, // render mode
    {0xBA000E02, 0x00008000}, // lookup through an RGBA16 palette
};
constexpr uint32_t palette_image = 0xFD100000;
constexpr uint32_t palette_load[][2] = {
    {tile_sync, 0},
    {0xF5000100, 0x07000000}, // tile 7 on the palette area
    {load_sync, 0},
    {0xF0000000, 0x0703C000}, // 16 colours
    {pipe_sync, 0},
};
constexpr uint32_t picture_image = 0xFD500000;
constexpr uint32_t block_tile[][2] = {
    {0xF5500000, 0x07000000},
    {load_sync, 0},
};

void images_load(uint8_t* rdram, recomp_context* ctx, const ImageSet& set) {
    uint32_t destination = image_buffer;
    uint32_t rom = set.first_rom;
    for (uint32_t piece = 0; piece < set.piece_count; piece++) {
        uint32_t size = MEM_WU(set.piece_sizes + 4 * piece, 0);
        call_routine(rom_dma_read, rdram, ctx, rom, destination, size);
        rom += size;
        destination += size;
    }
    if (&set == &screen_set) {
        MEM_W(text_big_buf, 0) = (int32_t)destination;
    }
}

void commands(uint8_t* rdram, const uint32_t (*words)[2], size_t count) {
    for (size_t i = 0; i < count; i++) {
        append_command(rdram, words[i][0], words[i][1]);
    }
}

void image_draw(uint8_t* rdram, recomp_context* ctx, const ImageSet& set, bool lit, recomp_func_t* rectangle) {
    uint32_t n = arg0(ctx);
    int32_t x = (int32_t)arg1(ctx), y = (int32_t)arg2(ctx);
    uint32_t descriptor = set.descriptors + descriptor_bytes * n;
    int32_t width = MEM_W(descriptor, 0), height = MEM_W(descriptor, 4), palette = MEM_W(descriptor, 8);
    if (x >= screen_width || y >= screen_height || add32(x, width) <= 0 || add32(y, height) <= 0) {
        return;
    }
    commands(rdram, render_state, std::size(render_state));
    append_command(rdram, palette_image,
                   lit ? highlight_palette : set.palettes + palette_bytes * (uint32_t)palette);
    commands(rdram, palette_load, std::size(palette_load));
    append_command(rdram, picture_image, image_buffer + MEM_WU(set.offsets + 4 * n, 0));
    commands(rdram, block_tile, std::size(block_tile));

    int32_t load_index = std::min(((int32_t)((uint32_t)mul32(width, height) + 3) >> 2) - 1, largest_load_index);
    int32_t q = width / 16;
    int32_t dxt = q > 0 ? (2047 + q) / q : 2048;
    int32_t line = ((width >> 1) + 7) >> 3;
    append_command(rdram, load_block, 0x07000000 | (uint32_t)load_index << 12 | ((uint32_t)dxt & 0xFFF));
    append_command(rdram, pipe_sync, 0);
    append_command(rdram, set_tile_ci4 | (uint32_t)line << 9, 0);
    append_command(rdram, tile_size, ((uint32_t)(mul32(width, 4) - 4) & 0xFFF) << 12 |
                                          ((uint32_t)(mul32(height, 4) - 4) & 0xFFF));
    call_routine(rectangle, rdram, ctx, (uint32_t)x, (uint32_t)y, (uint32_t)width, (uint32_t)height);
}

} // namespace

RECOMP_FUNC void text_big_buffer_set(uint8_t* rdram, recomp_context*) {
    MEM_W(text_big_buf, 0) = (int32_t)image_buffer;
}

RECOMP_FUNC void screen_images_load(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    images_load(rdram, ctx, screen_set);
}

RECOMP_FUNC void page_images_load(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    images_load(rdram, ctx, page_set);
}

RECOMP_FUNC void screen_image_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    image_draw(rdram, ctx, screen_set, false, screen_texrect);
}

RECOMP_FUNC void screen_image_draw_lit(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    image_draw(rdram, ctx, screen_set, true, screen_texrect);
}

RECOMP_FUNC void page_image_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    image_draw(rdram, ctx, page_set, false, page_texrect);
}

RECOMP_FUNC void screen_texrect(uint8_t* rdram, recomp_context* ctx) {
    append_texture_rectangle(rdram, (int32_t)arg0(ctx), (int32_t)arg1(ctx), (int32_t)arg2(ctx), (int32_t)arg3(ctx));
}

RECOMP_FUNC void page_texrect(uint8_t* rdram, recomp_context* ctx) {
    append_texture_rectangle(rdram, (int32_t)arg0(ctx), (int32_t)arg1(ctx), (int32_t)arg2(ctx), (int32_t)arg3(ctx));
}
