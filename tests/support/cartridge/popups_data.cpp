// What the scripted pictures read: the popups' rates, the picture and the
// text of every message, the banners' rectangles and palettes, the
// controller diagram's pictures and the rates of the dropping pictures.
#include <string>
#include <vector>

#include "cartridge.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

constexpr uint32_t message_pictures = 0x8007C6E4, message_texts = 0x80090540;
// The picture bytes run up to the player markers' offsets.
constexpr uint32_t message_count = 0x8007C734 - message_pictures;
constexpr uint32_t banner_rects = 0x800817F4, banner_palettes = 0x8008181C, banner_count = 5;
constexpr uint32_t dpad_pictures = 0x80081838, a_pictures = 0x80081860, b_pictures = 0x80081870;
constexpr uint32_t background_template_count = 24;

void plant_popup_rates(Cartridge& rom) {
    const std::pair<uint32_t, double> rates[] = {
        // Opening: wide from 0.1 to 1.0, on to 1.5 while it grows taller;
        // then tall to 1.5 while it narrows back to 1.0; then down to 1.0.
        {0x800AD2C8, 0.15}, {0x800AD2D0, 1.0}, {0x800AD2D8, 0.1}, {0x800AD2E0, 1.5}, {0x800AD2E8, 0.05},
        {0x800AD2F0, 0.2}, {0x800AD2F8, 1.5}, {0x800AD300, 0.1}, {0x800AD308, 1.0}, {0x800AD310, 0.1},
        {0x800AD318, 1.0},
        // Closing: swells to 1.2, then shrinks by 0.05 as it fades.
        {0x800AD320, 0.05}, {0x800AD328, 1.2}, {0x800AD330, 0.05},
        // The dropping picture falls 4 pixels a frame.
        {0x800AD338, 4.0},
        // The bouncing picture: falls faster by 0.5 up to 8, squashes by 0.1
        // down to 0.6, springs back by 0.1, rises slowing by 0.5 and falls
        // out.
        {0x800AD358, 0.5}, {0x800AD360, 8.0}, {0x800AD368, 0.1}, {0x800AD370, 0.6}, {0x800AD378, 0.1},
        {0x800AD380, 1.0}, {0x800AD388, 0.5}, {0x800AD390, 0.5},
    };
    for (const auto& [vram, value] : rates) {
        put_double(rom, vram, value);
    }
}

// A controller picture: its place in the picture and on the screen.
void put_pad_picture(Cartridge& rom, uint32_t at, uint8_t image_x, uint8_t image_y, uint16_t x, uint16_t y) {
    rom.code_u8(at, image_x);
    rom.code_u8(at + 1, image_y);
    rom.code_u16(at + 4, x);
    rom.code_u16(at + 6, y);
}

// The demo match loads graphics sets 0, 1, 51 and 52, and its popups take
// their palette from 0x8015AD00, which nothing else loads: set 1 brings the
// picture of template 1 (the attract demo's popup, message 1) and that
// palette. Its picture is the continue countdown's, loaded where the
// countdown loads it (the first character's animation buffer, which the
// demo, without characters, leaves alone); its palette lands in RAM between
// the match markers' palette and the banners' palettes that no routine
// names. The set's own rings picture is not shown by anything, so its room
// holds the copy. The palette is the countdown's own, as palette 56 of the
// sets' palettes, which no set or effect reads otherwise: the sets' shared
// palettes run through the twelve wheel colours, so their colour 14 is
// their colour 2, the colour of the digit 1, which vanished into the cells'
// face.
void plant_demo_popup_set(Cartridge& rom) {
    constexpr uint32_t popup_set = 1, popup_palette = 56, popup_palette_ram = 0x8015AD00;
    const uint32_t image = rom.read_u32(Cartridge::rom_of_vram(image_offsets + 4 * popup_set)) + image_base_rom;
    const std::vector<uint8_t> picture(rom.image().begin() + countdown_picture_rom,
                                       rom.image().begin() + countdown_picture_rom + countdown_picture_bytes);
    rom.put_bytes(image, picture);
    const std::vector<uint8_t> palette(rom.image().begin() + countdown_picture_rom + countdown_picture_bytes,
                                       rom.image().begin() + countdown_picture_rom + countdown_picture_bytes +
                                           gfx_palette_bytes);
    rom.put_bytes(gfx_palette_rom + gfx_palette_bytes * popup_palette, palette);
    const uint32_t set = gfx_sets + gfx_set_size * popup_set;
    rom.code_u8(set + 1, popup_palette);
    rom.code_u8(set + 2, 1);
    rom.code_u32(set + 0x0C, countdown_picture_bytes);
    rom.code_u32(set + 0x10, countdown_picture_ram);
    rom.code_u32(set + 0x14, popup_palette_ram);
}

} // namespace

void plant_popups(Cartridge& rom) {
    plant_popup_rates(rom);
    plant_demo_popup_set(rom);
    // Message m shows background template m mod 24 (so the mirrored demo's
    // swaps of 5 and 9, 19 and 21 show other pictures) and says which; the
    // messages of one picture share their text, to spare the boot copy's
    // room.
    uint32_t texts[background_template_count];
    for (uint32_t p = 0; p < background_template_count; p++) {
        texts[p] = rom.code_string("MESSAGE WITH\nPICTURE " + std::to_string(p));
    }
    for (uint32_t m = 0; m < message_count; m++) {
        const uint32_t picture = m % background_template_count;
        rom.code_u8(message_pictures + m, (uint8_t)picture);
        rom.code_u32(message_texts + 4 * m, texts[picture]);
    }
    // Banner b: a 64x12 strip of template 8's picture, one strip lower and
    // one palette further for each banner, stepping down the screen.
    for (uint32_t b = 0; b < banner_count; b++) {
        const uint32_t at = banner_rects + 8 * b;
        rom.code_u8(at, 0);
        rom.code_u8(at + 1, (uint8_t)(12 * b));
        rom.code_u8(at + 2, 64);
        rom.code_u8(at + 3, 12);
        rom.code_u16(at + 4, (uint16_t)(24 + 8 * b));
        rom.code_u16(at + 6, (uint16_t)(40 + 30 * b));
        rom.code_u8(banner_palettes + b, (uint8_t)(1 + b));
    }
    // The controller diagram: 16x16 cells of its picture, the D-pad's five
    // (neutral, up, down, left, right) in the top row, the buttons' in the
    // second.
    for (uint32_t d = 0; d < 5; d++) {
        put_pad_picture(rom, dpad_pictures + 8 * d, (uint8_t)(16 * (d % 4)), (uint8_t)(16 * (d / 4)), 30, 160);
    }
    put_pad_picture(rom, a_pictures, 16, 16, 66, 168);
    put_pad_picture(rom, a_pictures + 8, 32, 16, 66, 168);
    put_pad_picture(rom, b_pictures, 48, 16, 86, 156);
    put_pad_picture(rom, b_pictures + 8, 0, 32, 86, 156);
}

} // namespace zbc::cartridge
