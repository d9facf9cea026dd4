// What the scenes' pause overlay reads: its still text, the five letters
// that shuffle and wave, their places, and the shuffle's offsets and rows.
#include <array>

#include "cartridge.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

constexpr uint32_t still_text = 0x800ADC60, letters = 0x800ADC68, letter_x = 0x800ADC80, wave_y = 0x800ADCA8;
constexpr uint32_t shuffle_offsets = 0x8008B92C, shuffle_rows = 0x8008B8FC;

} // namespace

void plant_pause_overlay(Cartridge& rom) {
    rom.code_bytes(still_text, as_bytes_with_nul("PAUSED"));
    // "PAUSE" a letter a string, 16 pixels apart across the middle box.
    const char word[] = "PAUSE";
    for (uint32_t i = 0; i < 5; i++) {
        rom.code_u8(letters + 4 * i, (uint8_t)word[i]);
        put_double(rom, letter_x + 8 * i, 120.0 + 16 * i);
    }
    put_double(rom, wave_y, 112.0);
    // The letters move out 3 pixels a step, up to 36, and back.
    for (uint32_t k = 0; k < 13; k++) {
        rom.code_u8(shuffle_offsets + k, (uint8_t)(3 * k));
    }
    // Rows: spread apart, all together, a bulge in the middle and the ends
    // against the middle, each out to the right and then to the left.
    const std::array<std::array<int8_t, 5>, 4> factors = {{
        {-2, -1, 0, 1, 2},
        {1, 1, 1, 1, 1},
        {0, 1, 2, 1, 0},
        {2, 0, -2, 0, 2},
    }};
    for (uint32_t r = 0; r < 8; r++) {
        rom.code_u8(shuffle_rows + 6 * r, (uint8_t)(r % 2 == 0));
        for (uint32_t i = 0; i < 5; i++) {
            rom.code_u8(shuffle_rows + 6 * r + 1 + i, (uint8_t)factors[r / 2][i]);
        }
    }
}

} // namespace zbc::cartridge
