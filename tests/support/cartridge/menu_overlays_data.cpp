// What the menu pages, the band scene and the scenes' pause read from the
// game's data: the button page's masks, the band scene's windows, how far
// the line-up's icons grow while their character is pointed at, the versus
// handicap page's places, pictures and scale texts, and the pause overlay's
// texts, letter places and letter shuffle.
#include <array>

#include "cartridge.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

// The line-up's icons: the upper row grows to 1.3 by 0.05 a frame and the
// lower one to 1.5 by 0.1 while their character is pointed at; the others
// shrink back to 1.0 by 0.05 (the step is added, so it is negative).
void plant_lineup_scales(Cartridge& rom) {
    put_double(rom, 0x800AD800, 1.3);
    put_double(rom, 0x800AD808, 0.05);
    put_double(rom, 0x800AD810, 1.5);
    put_double(rom, 0x800AD818, 0.1);
    put_double(rom, 0x800AD820, 1.0);
    put_double(rom, 0x800AD828, -0.05);
}

void put_word_pairs(Cartridge& rom, uint32_t at, std::initializer_list<std::array<int32_t, 2>> pairs) {
    for (const auto& [x, y] : pairs) {
        put_words(rom, at, {(uint32_t)x, (uint32_t)y});
        at += 8;
    }
}

// The versus handicap page: each player's character stands at its side, the
// seven item pictures (picture records 0..6) in a row at the top, and each
// player's marker (records 7 and 8) on a seven-step scale beside its
// character, step 0 at the bottom; the scale reads "- = + = -" and the
// offset is written as "0" or "%d".
void plant_versus_handicap(Cartridge& rom) {
    put_words(rom, 0x80089308, {100, 220});
    for (uint32_t step = 0; step < 7; step++) {
        rom.code_u32(0x80089310 + 4 * step, 200 - 16 * step);
    }
    put_word_pairs(rom, 0x80089338, {{60, 150}, {260, 150}});
    for (uint32_t n = 0; n < 7; n++) {
        rom.code_u32(0x80089348 + 4 * n, n);
        put_word_pairs(rom, 0x8008936C + 8 * n, {{40 + 40 * (int32_t)n, 40}});
    }
    put_words(rom, 0x80089364, {7, 8});
    put_word_pairs(rom, 0x800893A4, {{100, 152}, {220, 152}});
    rom.code_bytes(0x800ADC08, as_bytes_with_nul("-"));
    rom.code_bytes(0x800ADC0C, as_bytes_with_nul("="));
    rom.code_bytes(0x800ADC10, as_bytes_with_nul("+"));
    // The unused scale routine's offsets from its centre.
    put_double(rom, 0x800ADC18, 52.0);
    put_double(rom, 0x800ADC20, 39.0);
    put_double(rom, 0x800ADC28, 26.0);
    put_double(rom, 0x800ADC30, 13.0);
    rom.code_bytes(0x800ADC38, as_bytes_with_nul("0"));
    rom.code_bytes(0x800ADC3C, as_bytes_with_nul("%d"));
}

// The pause overlay: "PAUSE" while still, then its letters one by one,
// 16 pixels apart from x 120, shuffled out along thirteen offsets by eight
// rows of factors, then waving about y 112.
void plant_pause_overlay(Cartridge& rom) {
    rom.code_bytes(0x800ADC60, as_bytes_with_nul("PAUSE"));
    const char letters[] = "PAUSE";
    for (uint32_t i = 0; i < 5; i++) {
        rom.code_bytes(0x800ADC68 + 4 * i, as_bytes_with_nul(std::string_view(&letters[i], 1)));
        put_double(rom, 0x800ADC80 + 8 * i, 120.0 + 16.0 * i);
    }
    put_double(rom, 0x800ADCA8, 112.0);
    const std::array<uint8_t, 13> offsets = {0, 1, 3, 5, 8, 11, 14, 17, 20, 23, 26, 28, 30};
    rom.code_bytes(0x8008B92C, offsets);
    // Each row: its direction, then the factor of each letter.
    const int8_t rows[8][6] = {{1, -2, -1, 0, 1, 2}, {0, -2, -1, 0, 1, 2}, {1, 1, 1, 1, 1, 1},  {0, 1, 1, 1, 1, 1},
                               {1, -1, 1, -1, 1, -1}, {1, 2, 0, 0, 0, -2}, {0, 0, 1, 2, 1, 0}, {1, 3, 2, 1, 2, 3}};
    for (uint32_t r = 0; r < 8; r++) {
        for (uint32_t k = 0; k < 6; k++) {
            rom.code_u8(0x8008B8FC + 6 * r + k, (uint8_t)rows[r][k]);
        }
    }
}

// The button page's five choices, in the order of their names "A", "B",
// "C UP", "C DOWN", "Z": the controller's masks of those buttons.
void plant_button_masks(Cartridge& rom) {
    const uint16_t masks[5] = {0x8000, 0x4000, 0x0008, 0x0004, 0x2000};
    for (uint32_t k = 0; k < 5; k++) {
        rom.code_u16(0x8007F420 + 2 * k, masks[k]);
    }
}

// The scrolling band scene's four message windows, one under the other
// between the bands, each with a text of its own.
void plant_band_scene_windows(Cartridge& rom) {
    const char* texts[4] = {"ZORVANE BLOKKO", "CRUCIBLES", "A SYNTHETIC", "CARTRIDGE"};
    for (uint32_t i = 0; i < 4; i++) {
        put_words(rom, 0x80087040 + 8 * i, {24 + 16 * i, 56 + 34 * i});
        rom.code_u32(0x8008F2C4 + 4 * i, rom.code_string(texts[i]));
    }
}

} // namespace

void plant_menu_overlays(Cartridge& rom) {
    plant_button_masks(rom);
    plant_band_scene_windows(rom);
    plant_lineup_scales(rom);
    plant_versus_handicap(rom);
    plant_pause_overlay(rom);
}

} // namespace zbc::cartridge
