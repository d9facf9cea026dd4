// What the menu pages and the band scene read from the game's data: the
// button page's masks, the band scene's windows and how far the line-up's
// icons grow while their character is pointed at.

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
}

} // namespace zbc::cartridge
