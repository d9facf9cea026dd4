// What the versus menu's handicap page reads: the places of the two
// characters, the seven item pictures and the two level markers, the
// markers' steps on the scale, and the scale's strings.
#include "cartridge.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

constexpr uint32_t marker_x = 0x80089308, marker_y = 0x80089310, character_places = 0x80089338;
constexpr uint32_t item_entries = 0x80089348, marker_entries = 0x80089364, item_places = 0x8008936C;
constexpr uint32_t marker_places = 0x800893A4;
constexpr uint32_t scale_end = 0x800ADC08, scale_step = 0x800ADC0C, scale_middle = 0x800ADC10;
constexpr uint32_t scale_offsets = 0x800ADC18, zero_text = 0x800ADC38, number_format = 0x800ADC3C;

} // namespace

void plant_handicap_page(Cartridge& rom) {
    // The characters stand left and right of the middle; the markers run
    // up a scale of seven steps 16 pixels apart beside them.
    put_words(rom, character_places, {80, 150, 240, 150});
    put_words(rom, marker_x, {124, 284});
    for (uint32_t step = 0; step < 7; step++) {
        rom.code_u32(marker_y + 4 * step, 184 - 16 * step);
    }
    // Items 0..6 show the menu's picture records 0..6 in a row along the
    // bottom; the markers records 6 and 7 (the hands).
    for (uint32_t n = 0; n < 7; n++) {
        rom.code_u32(item_entries + 4 * n, n);
        put_words(rom, item_places + 8 * n, {40 + 40 * n, 216});
    }
    put_words(rom, marker_entries, {6, 7});
    put_words(rom, marker_places, {124, 136, 284, 136});
    // The scale reads "I . O . I"; level 0 is "0".
    rom.code_bytes(scale_end, as_bytes_with_nul("I"));
    rom.code_bytes(scale_step, as_bytes_with_nul("."));
    rom.code_bytes(scale_middle, as_bytes_with_nul("O"));
    // The scale routine nothing calls: its parts 26 and 13 pixels left of
    // the centre, at the centre and 13 either side.
    put_double(rom, scale_offsets, 26.0);
    put_double(rom, scale_offsets + 8, 13.0);
    put_double(rom, scale_offsets + 16, 0.0);
    put_double(rom, scale_offsets + 24, 13.0);
    rom.code_bytes(zero_text, as_bytes_with_nul("0"));
    rom.code_bytes(number_format, as_bytes_with_nul("%d"));
}

} // namespace zbc::cartridge
