// What the playfield and field-frame drawings read of the player records, and
// the display-list words they share: the frame set-up list, the texture
// rectangle and the 8-bit colour-indexed texture loads.
#pragma once

#include <cstdint>

#include "graphics/sprite_list.h"

namespace zbc::game::graphics {

// The player records, by the guest offsets of the fields the drawings read.
namespace player {
constexpr uint32_t one = 0x801D25A0, two = 0x801D79F0;
constexpr int32_t flags = 0x05;
constexpr int32_t marked_shift = 0x08;
constexpr int32_t field_scale = 0x10;
constexpr int32_t piece_x = 0x18;
constexpr int32_t piece_y = 0x1C;
constexpr int32_t rotation = 0x4C;
constexpr int32_t kind = 0x54;
constexpr int32_t field_offset_y = 0x58;
constexpr int32_t wall_shortening = 0x66;
constexpr int32_t clear_stage = 0x6B;
constexpr int32_t overlay_level = 0x6C;
constexpr int32_t field = 0xB0;
constexpr int32_t shapes = 0xDC;
constexpr uint8_t right_side = 0x01;
} // namespace player

// The cells' pictures: the normal cell texture with its palette, and per
// picture number k the texel column and row of its 8x8 picture at entry k - 1.
constexpr uint32_t normal_cell_image = 0x8007F568;
constexpr uint32_t normal_cell_tlut = 0x8007F970;
constexpr uint32_t cell_texel_table = 0x8007C20C;

struct CellTexels {
    int32_t s, t;
};

inline CellTexels cell_texels(uint8_t* rdram, int32_t picture) {
    uint32_t entry = cell_texel_table + 2 * (uint32_t)(picture - 1);
    return {MEM_B(entry, 0), MEM_B(entry, 1)};
}

// The static display list of the game data that prepares every field drawing.
constexpr uint32_t field_setup_list = 0x80079830;

// The field's left edge on the screen for the player's side.
inline int32_t field_left(const uint8_t* rdram, uint32_t p) {
    return (MEM_BU(p, player::flags) & player::right_side) != 0 ? 206 : 34;
}

inline void emit_field_setup(uint8_t* rdram) {
    emit(rdram, 0x06000000, field_setup_list);
}

// Texture lookup through the palette in RGBA16 colours, and back to none.
inline void emit_tlut_mode_rgba16(uint8_t* rdram) {
    emit(rdram, 0xBA000E02, 0x00008000);
}
inline void emit_tlut_mode_off(uint8_t* rdram) {
    emit(rdram, 0xBA000E02, 0x00000000);
}

// The 256-colour palette into the upper half of texture memory.
inline void emit_palette_load(uint8_t* rdram, uint32_t tlut) {
    emit(rdram, 0xFD100000, tlut);
    emit(rdram, 0xE8000000, 0x00000000);
    emit(rdram, 0xF5000100, 0x07000000);
    emit(rdram, 0xE6000000, 0x00000000);
    emit(rdram, 0xF0000000, 0x073FC000);
    emit(rdram, 0xE7000000, 0x00000000);
}

// An 8-bit colour-indexed image loaded as one block of 16-bit texels into
// tile 0, then its palette: the 13 commands of every cell and piece texture.
inline void emit_ci8_texture(uint8_t* rdram, uint32_t image, uint32_t load_block, uint32_t tile_size,
                             uint32_t tlut) {
    emit(rdram, 0xFD500000, image);
    emit(rdram, 0xF5500000, 0x07000000);
    emit(rdram, 0xE6000000, 0x00000000);
    emit(rdram, 0xF3000000, load_block);
    emit(rdram, 0xE7000000, 0x00000000);
    emit(rdram, 0xF5480800, 0x00000000);
    emit(rdram, 0xF2000000, tile_size);
    emit_palette_load(rdram, tlut);
}

// A texture rectangle of tile 0 from corner words already in quarter pixels,
// its texture start word (s, t in 10.5) and its step word (dsdx, dtdy in 5.10).
inline void emit_texture_rectangle(uint8_t* rdram, uint32_t right4, uint32_t bottom4, uint32_t left4,
                                   uint32_t top4, uint32_t start, uint32_t steps) {
    emit(rdram, 0xE4000000 | right4 << 12 | bottom4, left4 << 12 | top4);
    emit(rdram, 0xB4000000, start);
    emit(rdram, 0xB3000000, steps);
}

// One texel per pixel both ways.
constexpr uint32_t unit_steps = 0x04000400;

// The texture start word of a cell picture whose texel column and row are s, t.
inline uint32_t texel_start(int32_t s, int32_t t) {
    return (uint32_t)(s * 32) << 16 | ((uint32_t)(t * 32) & 0xFFFF);
}

// Wrapping 32-bit arithmetic, as the console's registers do it.
inline int32_t wrap_add(int32_t a, int32_t b) {
    return (int32_t)((uint32_t)a + (uint32_t)b);
}
inline int32_t wrap_mul(int32_t a, int32_t b) {
    return (int32_t)((uint32_t)a * (uint32_t)b);
}

} // namespace zbc::game::graphics
