// The textures the playfields are drawn with: the settled cells, the piece in
// play with its landing shadow, and the rows marked complete, and the set-up
// list their routines call first. Every texture
// holds the same sixteen bevelled 8x8 squares, one per cell value, so that a
// cell's tile origin finds its square in any of them; their palettes set the
// look.
#include <cstdint>
#include <functional>

#include "cartridge.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

constexpr uint32_t cell_origins = 0x8007C20A; // entry v - 1 from 0x8007C20C
constexpr uint32_t cell_texture = 0x8007F568, cell_palette = 0x8007F970;
constexpr uint32_t piece_texture = 0x8007FA48, piece_palette = 0x80080050;
constexpr uint32_t piece_flash = 0x800813D0, ghost_flash = 0x800813D8;
constexpr uint32_t marked_images = 0x800813E0, marked_palettes = 0x800813EC;
constexpr uint32_t setup_list = 0x80079830;

// Texel rows below the sixteen squares where the piece texture keeps the
// lit squares of the values 8 to 15, the colours of the special pieces.
constexpr uint32_t lit_rows = 32;

// Squares of `count` values from 32-texel-wide 8-bit image row `row`: value v
// at texel (8 (v % 4), row + 8 (v / 4)), its texels colour first + 3 v + shade
// (0 the dark lower-right edge, 1 the face, 2 the light upper-left edge).
void plant_squares(Cartridge& rom, uint32_t image, uint32_t row, uint32_t count, uint32_t first) {
    for (uint32_t v = 0; v < count; v++) {
        for (uint32_t y = 0; y < 8; y++) {
            for (uint32_t x = 0; x < 8; x++) {
                const uint32_t shade = x == 0 || y == 0 ? 2 : x == 7 || y == 7 ? 0 : 1;
                rom.code_u8(image + 32 * (row + 8 * (v / 4) + y) + 8 * (v % 4) + x, (uint8_t)(first + 3 * v + shade));
            }
        }
    }
}

// Palette entries first .. first + 3 count - 1 of the squares: per value
// the dark edge, the face colour face(v) and the white edge.
void plant_square_colours(Cartridge& rom, uint32_t palette, uint32_t first, uint32_t count,
                          const std::function<uint16_t(uint32_t)>& face) {
    for (uint32_t v = 0; v < count; v++) {
        rom.code_u16(palette + 2 * (first + 3 * v), rgba5551(24, 24, 24));
        rom.code_u16(palette + 2 * (first + 3 * v + 1), face(v));
        rom.code_u16(palette + 2 * (first + 3 * v + 2), rgba5551(255, 255, 255));
    }
}

// The wheel's colours, grey for value 8 (the cells of a lost field).
uint16_t cell_colour(uint32_t v) { return palette_colour(v == 8 ? 10 : v); }

// A colour halfway to white.
uint16_t lit(uint16_t colour) {
    const auto half = [&](uint32_t shift) { return (((colour >> shift) & 31) + 31) / 2 << 3; };
    return rgba5551(half(11), half(6), half(1));
}

} // namespace

void plant_field_textures(Cartridge& rom) {
    // The routines that call this list before their rectangles set at most
    // the palette mode and a colour of their own, so the list sets the rest:
    // left to the last draw's state, the cells took its combiner (the field
    // overlay's texel times a dim primitive colour) and came out dark.
    put_words(rom, setup_list,
              {
                  0xE7000000, 0,          // pipe sync
                  0xBA001402, 0,          // one-cycle mode
                  0xBA000C02, 0,          // point sampling: the squares' edges stay sharp
                  0xFCFFFFFF, 0xFFFCF279, // combiner: colour and alpha of the texel
                  0xB900031D, 0x0F0A4000, // render mode: an opaque surface
                  0xB8000000, 0,          // end
              });

    for (uint32_t v = 0; v < 16; v++) {
        rom.code_u8(cell_origins + 2 * v, (uint8_t)(8 * (v % 4)));
        rom.code_u8(cell_origins + 2 * v + 1, (uint8_t)(8 * (v / 4)));
    }
    plant_squares(rom, cell_texture, 0, 16, 0);
    plant_square_colours(rom, cell_palette, 0, 16, cell_colour);

    // The piece in play and its shadow: the same squares; the special pieces
    // (values 9 to 15) flash to their lit squares for half of every 32
    // frames, the shadow in the other half.
    plant_squares(rom, piece_texture, 0, 16, 0);
    plant_squares(rom, piece_texture, lit_rows, 8, 48);
    plant_square_colours(rom, piece_palette, 0, 16, cell_colour);
    plant_square_colours(rom, piece_palette, 48, 8, [](uint32_t u) { return lit(cell_colour(8 + u)); });
    for (uint32_t f = 0; f < 8; f++) {
        rom.code_u8(piece_flash + f, (uint8_t)(f < 4 ? 0 : lit_rows - 16));
        rom.code_u8(ghost_flash + f, (uint8_t)(f < 4 ? lit_rows - 16 : 0));
    }

    // Behind the stacks: a dark well with the lines between the cells. The
    // field's rectangle starts 4 texels into the picture, so the lines lie
    // at texel columns 4 and 12 + 8k and rows 8k.
    for (uint32_t t = 0; t < 32; t++) {
        for (uint32_t s = 0; s < 32; s++) {
            const bool line = s % 8 == 4 || t % 8 == 0;
            rom.put_u16(well_picture_rom + 2 * (32 * t + s), line ? rgba5551(112, 128, 192) : rgba5551(32, 40, 80));
        }
    }

    // Rows marked complete: one picture of the squares; its palette turns
    // the faces white, then yellow, then grey as the clear goes on.
    const uint32_t marked = rom.code_allocate(32 * 32, 8);
    plant_squares(rom, marked, 0, 16, 0);
    const uint16_t faces[3] = {rgba5551(255, 255, 255), rgba5551(255, 240, 64), rgba5551(128, 128, 128)};
    for (uint32_t g = 0; g < 3; g++) {
        const uint32_t palette = rom.code_allocate(2 * 256, 8);
        plant_square_colours(rom, palette, 0, 16, [&](uint32_t) { return faces[g]; });
        rom.code_u32(marked_images + 4 * g, marked);
        rom.code_u32(marked_palettes + 4 * g, palette);
    }
}

} // namespace zbc::cartridge
