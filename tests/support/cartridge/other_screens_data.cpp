// What three of the other screens read from the game's data: the motion of
// the five-picture spiral, the scrolling banner's script, phase routines,
// palette and pictures, and the picture story's captions.
#include <array>
#include <numbers>
#include <string>

#include "cartridge.h"
#include "font_glyphs.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

// The spiral's items close in by 4 pixels a frame (64 frames from 256) while
// their angle turns by 6 degrees a frame, on an ellipse three quarters as
// tall as it is wide.
void plant_spiral(Cartridge& rom) {
    put_double(rom, 0x800AECF0, 4.0);
    put_double(rom, 0x800AECF8, 6.0);
    put_double(rom, 0x800AED00, std::numbers::pi / 180.0);
    put_double(rom, 0x800AED08, 0.75);
}

constexpr uint32_t banner_script = 0x800A5F10, banner_phases = 0x800A5F70, banner_palette = 0x800A5F7C;
constexpr uint32_t banner_pictures_rom = 0x6EC900, banner_picture_count = 16;
constexpr uint8_t banner_gap = 254, banner_end = 255;
constexpr uint8_t picture_frame = 13, picture_ink = 14, picture_shadow = 15;

// Picture n of the banner, 32x32 texels of 4 bits of which the banner shows
// the left 27 columns: a face of wheel colour n inside a dark frame, with its
// number written doubled in white.
uint8_t banner_texel(uint32_t n, uint32_t x, uint32_t y) {
    if (x == 0 || y == 0 || x == 26 || y == 31) {
        return picture_frame;
    }
    const char digits[2] = {(char)('0' + n / 10), (char)('0' + n % 10)};
    for (uint32_t d = 0; d < 2; d++) {
        const uint32_t left = 3 + 11 * d, top = 9;
        auto ink = [&](uint32_t tx, uint32_t ty) {
            return tx >= left && ty >= top && tx < left + 10 && ty < top + 14 &&
                   (glyph_rows(digits[d])[(ty - top) / 2] >> (4 - (tx - left) / 2) & 1) != 0;
        };
        if (ink(x, y)) {
            return picture_ink;
        }
        if (x > 0 && y > 0 && ink(x - 1, y - 1)) {
            return picture_shadow;
        }
    }
    return (uint8_t)(1 + n % 12);
}

// The banner: sixteen pictures in three groups (six, six, four) with one
// gap between groups, then the end mark.
void plant_picture_banner(Cartridge& rom) {
    const std::array<uint8_t, 19> script = {0, 1, 2,  3,  4,  5,  banner_gap, 6,  7,         8,
                                            9, 10, 11, banner_gap, 12, 13, 14, 15, banner_end};
    rom.code_bytes(banner_script, script);
    // The phases: load and place, scroll, free.
    put_words(rom, banner_phases, {0x8005798C, 0x800579F0, 0x80057A38});
    for (uint32_t i = 1; i <= 12; i++) {
        rom.code_u16(banner_palette + 2 * i, palette_colour(i - 1));
    }
    rom.code_u16(banner_palette + 2 * picture_frame, rgba5551(32, 32, 40));
    rom.code_u16(banner_palette + 2 * picture_ink, rgba5551(255, 255, 255));
    rom.code_u16(banner_palette + 2 * picture_shadow, rgba5551(0, 0, 0));
    for (uint32_t n = 0; n < banner_picture_count; n++) {
        const uint32_t at = banner_pictures_rom + 512 * n;
        for (uint32_t y = 0; y < 32; y++) {
            for (uint32_t x = 0; x < 32; x += 2) {
                rom.put_u8(at + 16 * y + x / 2, (uint8_t)(banner_texel(n, x, y) << 4 | banner_texel(n, x + 1, y)));
            }
        }
    }
}

// The picture story's 26 pages: page p has 1 + p mod 6 caption lines, the
// first "PAGE p", the others "LINE k"; every page has a list of six so
// that any line count up to the six the screen can place finds its text.
// No page starts a sprite script.
void plant_picture_story(Cartridge& rom) {
    constexpr uint32_t pages = 26, lines = 6;
    std::array<uint32_t, lines> line_texts{};
    for (uint32_t k = 1; k < lines; k++) {
        line_texts[k] = rom.code_string("LINE " + std::to_string(k));
    }
    for (uint32_t p = 0; p < pages; p++) {
        rom.code_u8(0x80090968 + p, (uint8_t)(1 + p % lines));
        const uint32_t list = rom.code_allocate(4 * lines, 4);
        rom.code_u32(list, rom.code_string("PAGE " + std::to_string(p)));
        for (uint32_t k = 1; k < lines; k++) {
            rom.code_u32(list + 4 * k, line_texts[k]);
        }
        rom.code_u32(0x80090FCC + 4 * p, list);
    }
}

} // namespace

void plant_other_screens(Cartridge& rom) {
    plant_spiral(rom);
    plant_picture_banner(rom);
    plant_picture_story(rom);
}

} // namespace zbc::cartridge
