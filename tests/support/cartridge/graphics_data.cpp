// The graphics every screen shares: the two fonts and their palettes, the
// sprite palettes, the sprite banks with their compressed frames, the
// numbered graphics sets and the background and object templates.
#include <array>
#include <string>
#include <vector>

#include "cartridge.h"
#include "font_glyphs.h"
#include "lz16_encoder.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

constexpr uint32_t font8_image = 0x800918D8, font8_palettes = 0x800938E0;
constexpr uint32_t font16_rom = 0x6CBBB0;
constexpr uint32_t text_constants = 0x800AE850;
constexpr uint32_t sprite_palettes_initial = 0x800A4D90, initial_palette_count = 48;
constexpr uint32_t sprite_banks = 0x8009E664, bank_frames = 8, bank_images = 64;
constexpr uint32_t obj_sprites = 0x80081C70, obj_mtxs = 0x80081E08, obj_images = 0x80081FB8, obj_tluts = 0x80082150;
constexpr uint32_t obj_template_count = 17;

// The 8x8 font: each glyph's 5x7 face at column 1, row 0, in colour 1 with
// a colour-2 shadow one texel right and down.
void plant_font8(Cartridge& rom) {
    for (uint32_t code = 1; code < 256; code++) {
        const std::array<uint8_t, 7> rows = glyph_rows((char)code);
        for (uint32_t r = 0; r < 8; r++) {
            uint32_t word = 0;
            for (uint32_t x = 0; x < 8; x++) {
                const bool ink = r < 7 && x >= 1 && x <= 5 && (rows[r] >> (5 - x) & 1);
                const bool shadow = r >= 1 && x >= 2 && x <= 6 && (rows[r - 1] >> (6 - x) & 1);
                const uint32_t texel = ink ? 1 : shadow ? 2 : 0;
                word |= texel << (28 - 4 * x);
            }
            rom.code_u32(font8_image + 512 * (code >> 4) + 4 * (code & 15) + 64 * r, word);
        }
    }
    for (uint32_t p = 0; p < 16; p++) {
        for (uint32_t i = 0; i < 16; i++) {
            const uint16_t colour = i == 0 ? 0 : i == 1 ? palette_colour(p) : rgba5551(16, 16, 24);
            rom.code_u16(font8_palettes + 32 * p + 2 * i, colour);
        }
    }
}

// The 16x16 font's palettes (21 of them; 20 is the highlight) and its
// one-character strings: the digits, then the letters.
void plant_font16_tables(Cartridge& rom) {
    constexpr uint32_t font16_palettes = 0x800A5198, char_strings = 0x80093AE0;
    for (uint32_t p = 0; p < 21; p++) {
        for (uint32_t i = 0; i < 16; i++) {
            const uint16_t ink = p == 20 ? rgba5551(255, 255, 0) : palette_colour(p);
            rom.code_u16(font16_palettes + 32 * p + 2 * i, i == 0 ? 0 : i == 1 ? ink : rgba5551(32, 32, 32));
        }
    }
    const std::string characters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (uint32_t k = 0; k < characters.size(); k++) {
        rom.code_u8(char_strings + 2 * k, (uint8_t)characters[k]);
    }
}

// A 16x16 glyph of 4-bit texels (8 bytes a row): the face of c doubled in
// both directions, one row down, in colour 1.
std::vector<uint8_t> doubled_glyph(char c) {
    const std::array<uint8_t, 7> rows = glyph_rows(c);
    std::vector<uint8_t> glyph(128);
    for (uint32_t r = 1; r < 14; r++) {
        for (uint32_t x = 2; x < 12; x++) {
            if (rows[r / 2] >> (5 - x / 2) & 1) {
                glyph[8 * r + x / 2] |= (uint8_t)(1 << (x % 2 == 0 ? 4 : 0));
            }
        }
    }
    return glyph;
}

// The 16x16 font in the ROM, from code 32.
void plant_font16(Cartridge& rom) {
    for (uint32_t code = 32; code < 256; code++) {
        rom.put_bytes(font16_rom + 128 * (code - 32), doubled_glyph((char)code));
    }
}

// The message windows' font: glyph g is the character g + 16, drawn like
// the 16x16 font; its palettes, and the prompt's bob.
void plant_message_font(Cartridge& rom) {
    constexpr uint32_t msg_font_rom = 0x6C43B0, msg_palettes = 0x800A5440, prompt_bob = 0x800A568C;
    for (uint32_t g = 0; g < 240; g++) {
        rom.put_bytes(msg_font_rom + 128 * g, doubled_glyph((char)(g + 16)));
    }
    rom.code_u32(0x800A5680, 0);
    rom.code_u32(0x800A5684, 0);
    for (uint32_t p = 0; p < 16; p++) {
        for (uint32_t i = 0; i < 16; i++) {
            rom.code_u16(msg_palettes + 32 * p + 2 * i, i == 0 ? 0 : palette_colour(p + i - 1));
        }
    }
    const int32_t bob[22] = {0, 0, -1, -1, -2, -2, -3, -3, -2, -2, -1, -1, 0, 0, 1, 1, 2, 2, 1, 1, 0, 0};
    for (uint32_t f = 0; f < 22; f++) {
        rom.code_u32(prompt_bob + 4 * f, (uint32_t)bob[f]);
    }
}

// The tile packed two texels a byte, the first in the high nibble.
std::vector<uint8_t> sprite_tile(uint32_t bank, uint32_t frame) {
    const std::vector<uint8_t> indices = sprite_tile_indices(bank, frame);
    std::vector<uint8_t> tile(indices.size() / 2);
    for (size_t i = 0; i < indices.size(); i++) {
        tile[i / 2] |= (uint8_t)(indices[i] << (i % 2 == 0 ? 4 : 0));
    }
    return tile;
}

// Bank b: eight one-tile frames (each its own pattern and palette slot) in
// the ROM, and 64 images that run through them.
void plant_sprite_banks(Cartridge& rom) {
    for (uint32_t bank = 0; bank < sprite_bank_count; bank++) {
        std::vector<uint8_t> frames;
        const uint32_t offsets = rom.code_allocate(4 * (bank_frames + 1), 4);
        for (uint32_t f = 0; f < bank_frames; f++) {
            rom.code_u32(offsets + 4 * f, (uint32_t)frames.size());
            std::vector<uint8_t> frame = lz16_compressed(sprite_tile(bank, f));
            frames.insert(frames.end(), frame.begin(), frame.end());
        }
        rom.code_u32(offsets + 4 * bank_frames, (uint32_t)frames.size());
        const uint32_t rom_base = rom.allocate(frames.size(), 16);
        rom.put_bytes(rom_base, frames);

        const uint32_t infos = rom.code_allocate(8 * bank_frames, 4);
        for (uint32_t f = 0; f < bank_frames; f++) {
            rom.code_u8(infos + 8 * f, 1);
            rom.code_u8(infos + 8 * f + 1, 1);
            rom.code_u8(infos + 8 * f + 2, 1);
            rom.code_u8(infos + 8 * f + 3, (uint8_t)sprite_frame_palette(bank, f));
            rom.code_u16(infos + 8 * f + 4, 32);
            rom.code_u16(infos + 8 * f + 6, 32);
        }
        const uint32_t images = rom.code_allocate(8 * bank_images, 4);
        for (uint32_t i = 0; i < bank_images; i++) {
            rom.code_u32(images + 8 * i, bank);
            rom.code_u8(images + 8 * i + 7, (uint8_t)(i % bank_frames));
        }
        const uint32_t record = sprite_banks + 16 * bank;
        rom.code_u32(record, rom_base);
        rom.code_u32(record + 4, offsets);
        rom.code_u32(record + 8, infos);
        rom.code_u32(record + 12, images);
    }
}

// A 64x64 8-bit picture: rings around the centre in colours of its own.
std::vector<uint8_t> set_picture(uint32_t n) {
    std::vector<uint8_t> picture(gfx_set_image_size);
    for (uint32_t y = 0; y < 64; y++) {
        for (uint32_t x = 0; x < 64; x++) {
            const int dx = (int)x - 32, dy = (int)y - 32;
            const uint32_t ring = (uint32_t)(dx * dx + dy * dy) / (40 + 8 * (n % 5));
            picture[64 * y + x] = (uint8_t)((ring + n) % 16);
        }
    }
    return picture;
}

void plant_graphics_sets(Cartridge& rom) {
    // The palettes of the sets, 32 bytes each.
    for (uint32_t p = 0; p < gfx_palette_count; p++) {
        for (uint32_t i = 0; i < 16; i++) {
            rom.put_u16(gfx_palette_rom + gfx_palette_bytes * p + 2 * i, i == 0 ? 0 : palette_colour(p + i));
        }
    }
    for (uint32_t n = 0; n < gfx_set_count; n++) {
        const uint32_t image_rom = rom.allocate(gfx_set_image_size, 16);
        rom.put_bytes(image_rom, set_picture(n));
        rom.code_u32(image_offsets + 4 * n, image_rom - image_base_rom);
        const uint32_t set = gfx_sets + gfx_set_size * n;
        rom.code_u8(set, (uint8_t)n);
        rom.code_u8(set + 1, (uint8_t)(n % 10));
        rom.code_u8(set + 2, 16);
        rom.code_u32(set + 0x0C, gfx_set_image_size);
        rom.code_u32(set + 0x10, gfx_set_ram(n));
        rom.code_u32(set + 0x14, gfx_set_ram(n) + gfx_set_image_size);
    }
}

// Background template t shows the picture of graphics set 20 + t, 64x64,
// at a place of its own. The match's player markers take the size and
// format of theirs (marker_bg_template) but their picture and palette from
// what the match loads (marker_picture_bytes, 16 colours): only the top 16
// rows, which those bytes hold. With all 64 the markers showed 3 KiB past
// the load, and 240 colours past the palette, of whatever an earlier screen
// had left there, so a match looked as the screens before it had gone.
void plant_bg_templates(Cartridge& rom) {
    for (uint32_t t = 0; t < bg_template_count; t++) {
        const uint32_t at = bg_templates + bg_template_bytes * t;
        const uint16_t rows = t == marker_bg_template ? marker_picture_bytes / 64 : 64;
        rom.code_u16(at + 0x00, 0);
        rom.code_u16(at + 0x02, 64 << 2);
        rom.code_u16(at + 0x04, (uint16_t)((16 + 48 * (t % 6)) << 2));
        rom.code_u16(at + 0x06, 64 << 2);
        rom.code_u16(at + 0x08, 0);
        rom.code_u16(at + 0x0A, (uint16_t)(rows << 2));
        rom.code_u16(at + 0x0C, (uint16_t)((16 + 56 * (t / 6)) << 2));
        rom.code_u16(at + 0x0E, (uint16_t)(rows << 2));
        rom.code_u32(at + 0x10, gfx_set_ram(bg_template_set(t)));
        rom.code_u16(at + 0x14, 0xFFF4);
        rom.code_u8(at + 0x16, 2);
        rom.code_u8(at + 0x17, 1);
        rom.code_u16(at + 0x1C, 0x400);
        rom.code_u16(at + 0x1E, 0x400);
    }
}

// Object template n: a 32x32 8-bit sprite of graphics set 40 + n at the
// screen centre, unrotated, with its image and palette loads.
void plant_obj_templates(Cartridge& rom) {
    for (uint32_t n = 0; n < obj_template_count; n++) {
        const uint32_t image = gfx_set_ram(obj_template_set(n));
        const uint32_t sprite = obj_sprites + 24 * n, mtx = obj_mtxs + 24 * n;
        const uint32_t load = obj_images + 24 * n, tlut = obj_tluts + 24 * n;
        rom.code_u16(sprite + 0x00, (uint16_t)(-16 << 2));
        rom.code_u16(sprite + 0x02, 0x400);
        rom.code_u16(sprite + 0x04, 32 << 5);
        rom.code_u16(sprite + 0x08, (uint16_t)(-16 << 2));
        rom.code_u16(sprite + 0x0A, 0x400);
        rom.code_u16(sprite + 0x0C, 32 << 5);
        rom.code_u16(sprite + 0x10, 32 / 8);
        rom.code_u16(sprite + 0x12, 0);
        rom.code_u8(sprite + 0x14, 2);
        rom.code_u8(sprite + 0x15, 1);
        rom.code_u32(mtx + 0x00, 0x10000);
        rom.code_u32(mtx + 0x0C, 0x10000);
        rom.code_u16(mtx + 0x10, 160 << 2);
        rom.code_u16(mtx + 0x12, 120 << 2);
        rom.code_u16(mtx + 0x14, 0x400);
        rom.code_u16(mtx + 0x16, 0x400);
        // Load a block of the image (32x32 bytes) into texture memory at 0.
        rom.code_u32(load + 0x00, 0x00001033);
        rom.code_u32(load + 0x04, image);
        rom.code_u16(load + 0x08, 0);
        rom.code_u16(load + 0x0A, 32 * 32 / 8 - 1);
        rom.code_u16(load + 0x0C, 0x800 / (32 / 8));
        rom.code_u32(load + 0x10, 0);
        rom.code_u32(load + 0x14, 0xFFFFFFFF);
        // Load its 256 colours to the upper half of texture memory.
        rom.code_u32(tlut + 0x00, 0x00000030);
        rom.code_u32(tlut + 0x04, image + gfx_set_image_size);
        rom.code_u16(tlut + 0x08, 256);
        rom.code_u16(tlut + 0x0A, 255);
        rom.code_u32(tlut + 0x10, 0);
        rom.code_u32(tlut + 0x14, 0xFFFFFFFF);
    }
}

} // namespace

void put_double(Cartridge& rom, uint32_t vram, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    rom.code_u32(vram, (uint32_t)(bits >> 32));
    rom.code_u32(vram + 4, (uint32_t)bits);
}

void put_floats(Cartridge& rom, uint32_t vram, float x, float y) {
    uint32_t bits[2];
    std::memcpy(&bits[0], &x, 4);
    std::memcpy(&bits[1], &y, 4);
    rom.code_u32(vram, bits[0]);
    rom.code_u32(vram + 4, bits[1]);
}

void put_words(Cartridge& rom, uint32_t vram, std::initializer_list<uint32_t> words) {
    for (uint32_t word : words) {
        rom.code_u32(vram, word);
        vram += 4;
    }
}

std::vector<uint8_t> lz16_compressed(const std::vector<uint8_t>& bytes) {
    std::vector<uint16_t> units(bytes.size() / 2);
    for (size_t i = 0; i < units.size(); i++) {
        units[i] = (uint16_t)(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    }
    return test::lz16_bytes(test::lz16_compress(units));
}

void plant_image_table_picture(Cartridge& rom, uint32_t entry, const std::vector<uint8_t>& pixels, uint32_t shift) {
    std::vector<uint8_t> head(512);
    for (uint32_t i = 1; i < 256; i++) {
        const uint16_t colour = palette_colour(i + shift);
        head[2 * i] = (uint8_t)(colour >> 8);
        head[2 * i + 1] = (uint8_t)colour;
    }
    const std::vector<uint8_t> compressed = lz16_compressed(pixels);
    const uint32_t at = rom.allocate(512 + compressed.size(), 16);
    rom.put_bytes(at, head);
    rom.put_bytes(at + 512, compressed);
    put_words(rom, 0x80079A30 + 12 * entry, {at, (uint32_t)compressed.size(), (uint32_t)pixels.size()});
}

// A 64x64 tile: a border, both diagonals, a band at a height of its own,
// so that each frame shows which one it is, and a square in the upper left
// corner in the border's colour, so that a tile drawn mirrored either way
// shows another picture than one drawn as it is.
std::vector<uint8_t> sprite_tile_indices(uint32_t bank, uint32_t frame) {
    constexpr uint32_t edge = sprite_tile_edge, mark = 16;
    std::vector<uint8_t> tile(edge * edge);
    for (uint32_t y = 0; y < edge; y++) {
        for (uint32_t x = 0; x < edge; x++) {
            uint8_t texel = 0;
            if (x == 0 || y == 0 || x == edge - 1 || y == edge - 1 || (x < mark && y < mark)) {
                texel = 1;
            } else if (x == y || x + y == edge - 1) {
                texel = 2;
            } else if (y / 8 == frame % 8) {
                texel = (uint8_t)(3 + bank % 13);
            }
            tile[edge * y + x] = texel;
        }
    }
    return tile;
}

uint32_t sprite_frame_palette(uint32_t bank, uint32_t frame) {
    return bank == effect_sprite_bank ? effect_palette_first + frame % 3 : (bank + frame) % initial_palette_count;
}

uint16_t rgba5551(uint32_t r, uint32_t g, uint32_t b) {
    return (uint16_t)((r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | 1);
}

uint16_t palette_colour(uint32_t n) {
    // Hues around the colour wheel, bright enough to tell apart.
    static const uint8_t hues[12][3] = {{255, 64, 64},  {255, 160, 32}, {240, 240, 48}, {96, 224, 64},
                                        {48, 208, 160}, {64, 200, 255}, {72, 96, 255},  {168, 80, 255},
                                        {240, 72, 200}, {255, 255, 255}, {160, 160, 160}, {120, 72, 40}};
    const uint8_t* hue = hues[n % 12];
    return rgba5551(hue[0], hue[1], hue[2]);
}

uint32_t gfx_set_ram(uint32_t n) { return gfx_sets_ram + 0x2000 * n; }
uint32_t bg_template_set(uint32_t t) { return 20 + t % 38; }
uint32_t obj_template_set(uint32_t n) { return 40 + n % 18; }

void plant_graphics(Cartridge& rom) {
    plant_font8(rom);
    // The initial sprite palettes; the last sixteen of them are the 16x16
    // font's first palettes, planted after them.
    for (uint32_t p = 0; p < initial_palette_count; p++) {
        for (uint32_t i = 0; i < 16; i++) {
            rom.code_u16(sprite_palettes_initial + 32 * p + 2 * i, i == 0 ? 0 : palette_colour(p + i));
        }
    }
    plant_font16(rom);
    plant_font16_tables(rom);
    plant_message_font(rom);
    // The scaled text's step numerator, glyph height and fixed-point factor.
    put_double(rom, text_constants, 1.0);
    put_double(rom, text_constants + 8, 8.0);
    put_double(rom, text_constants + 16, 1024.0);
    plant_sprite_banks(rom);
    plant_graphics_sets(rom);
    plant_bg_templates(rom);
    plant_obj_templates(rom);
}

} // namespace zbc::cartridge
