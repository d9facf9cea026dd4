// What the character-cell screen reads: its sixteen palettes, the images of
// its tile banks (the text face, one character a tile) and the two pages of
// the notice it prints.
#include <string_view>
#include <vector>

#include "cartridge.h"
#include "font_glyphs.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

constexpr uint32_t tilemap_palettes = 0x80094B18, tilemap_bank_images = 0x80094D18;
constexpr uint32_t notice_page1 = 0x80094D20, notice_page2 = 0x80094D60;
// The bank table holds two words before the first page's list begins, so
// only banks 0 and 1 (characters 0..127) have an image. The two share one
// (the boot copy's room is short): tiles 1..31 are characters 65..95 (the
// letters, bank 1) and tiles 32..63 characters 32..63 (digits and
// punctuation, bank 0), so the pages print capitals, digits and punctuation.
constexpr uint32_t bank_count = 2;
constexpr uint32_t bank_image_size = 2048;

// Tile t: its character in the text face, ink colour 1 with a colour-2
// shadow below and to the right, in its 8x8 cell at (8 (t mod 8), 8 (t / 8))
// of the 64x64 image; 4 bits a texel, the left texel high.
std::vector<uint8_t> bank_image() {
    std::vector<uint8_t> image(bank_image_size);
    auto put = [&image](uint32_t x, uint32_t y, uint8_t colour) {
        uint8_t& byte = image[32 * y + x / 2];
        byte = x % 2 ? (uint8_t)((byte & 0xF0) | colour) : (uint8_t)((byte & 0x0F) | colour << 4);
    };
    for (uint32_t tile = 0; tile < 64; tile++) {
        const std::array<uint8_t, 7> rows = glyph_rows((char)(tile < 32 ? 64 + tile : tile));
        const uint32_t left = 8 * (tile % 8), top = 8 * (tile / 8);
        for (uint32_t pass = 0; pass < 2; pass++) {
            for (uint32_t r = 0; r < 7; r++) {
                for (uint32_t c = 0; c < 5; c++) {
                    if (rows[r] & (0x10 >> c)) {
                        put(left + 1 + c + (pass == 0), top + r + (pass == 0), pass == 0 ? 2 : 1);
                    }
                }
            }
        }
    }
    return image;
}

struct PrintLine {
    int32_t column, row, palette;
    std::string_view text;
};

void plant_print_list(Cartridge& rom, uint32_t at, std::initializer_list<PrintLine> lines) {
    for (const PrintLine& line : lines) {
        put_words(rom, at, {(uint32_t)line.column, (uint32_t)line.row, (uint32_t)line.palette,
                            rom.code_string(line.text)});
        at += 16;
    }
    rom.code_u32(at, (uint32_t)-1);
}

} // namespace

void plant_tilemap(Cartridge& rom) {
    // Palette p: transparent, the wheel's colour p as ink, a dark shadow.
    for (uint32_t p = 0; p < 16; p++) {
        for (uint32_t i = 0; i < 16; i++) {
            const uint16_t colour = i == 0 ? 0 : i == 1 ? palette_colour(p) : rgba5551(24, 24, 40);
            rom.code_u16(tilemap_palettes + 32 * p + 2 * i, colour);
        }
    }
    const uint32_t image = rom.code_allocate(bank_image_size, 8);
    rom.code_bytes(image, bank_image());
    for (uint32_t bank = 0; bank < bank_count; bank++) {
        rom.code_u32(tilemap_bank_images + 4 * bank, image);
    }
    // The first page has room for three lines before the second page's
    // list; the second runs on into the gap before the settings tables.
    plant_print_list(rom, notice_page1,
                     {{10, 4, 1, "ZBC NOTICE PAGE 1"}, {4, 12, 2, "THIS CARTRIDGE IS SYNTHETIC."},
                      {12, 26, 3, "PRESS B: NEXT"}});
    plant_print_list(rom, notice_page2,
                     {{10, 2, 4, "ZBC NOTICE PAGE 2"}, {2, 8, 5, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
                      {2, 10, 6, "0123456789 !?.,:-+*/()"}, {34, 14, 7, "WRAPS AROUND"},
                      {6, 20, 9, "THE END OF THE NOTICE"}});
}

} // namespace zbc::cartridge
