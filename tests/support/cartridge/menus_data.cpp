// What the menus' picture sprites read from the game's data: where each page
// puts its pictures and which picture each shows, how far a chosen picture
// grows and how fast, the slide-in sets, and the message prompt's bob.
#include <array>

#include "cartridge.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

// Chosen pictures grow to 1.2 and the others shrink back to 1.0, by 0.02 a
// frame.
constexpr double grow_limit = 1.2, shrink_limit = 1.0, scale_step = 0.02;

struct Place {
    int32_t x, y;
};

void put_places(Cartridge& rom, uint32_t at, std::initializer_list<Place> places) {
    uint32_t k = 0;
    for (const Place& p : places) {
        put_words(rom, at + 8 * k, {(uint32_t)p.x, (uint32_t)p.y});
        k++;
    }
}

void plant_item_scales(Cartridge& rom) {
    // Menu items of kinds 2 and 3, and their shrinking.
    for (uint32_t at : {0x800ADB38u, 0x800ADB48u}) {
        put_double(rom, at, grow_limit);
        put_double(rom, at + 8, scale_step);
    }
    put_double(rom, 0x800ADB58, shrink_limit);
    put_double(rom, 0x800ADB60, scale_step);
    // The two-way page, then the versus page's choosing and moving phases:
    // (grow, shrink) pairs, each a limit and a step.
    for (uint32_t at = 0x800ADB68; at < 0x800ADC08; at += 32) {
        put_double(rom, at, grow_limit);
        put_double(rom, at + 8, scale_step);
        put_double(rom, at + 16, shrink_limit);
        put_double(rom, at + 24, scale_step);
    }
}

void plant_menu_pages(Cartridge& rom) {
    // Each object shows the picture record of its entry (the records' image
    // numbers run 0..7 in turn).
    auto entries = [&rom](uint32_t at, std::initializer_list<uint32_t> records) {
        uint32_t k = 0;
        for (uint32_t e : records) {
            rom.code_u32(at + 4 * k++, e);
        }
    };
    // The player-count page's four pictures beside its items.
    entries(0x800891E4, {0, 1, 2, 3});
    put_places(rom, 0x800891F4, {{40, 70}, {40, 110}, {270, 150}, {270, 190}});
    // The main menu (and its return from the other pages): two pictures,
    // the cursor hand (its picture by whether player 1 has joined), and the
    // hand's place per choice. The two pictures, 64 pixels square, stand
    // below the four items' labels (which end at y 172), clear of every
    // label. The hand bobs with the frame counter; where it points at the
    // first item it stays above that item's label (y 18..89), so the label
    // is compared in a screenshot and only the hand is not.
    entries(0x80089214, {4, 5, 6, 7});
    put_places(rom, 0x80089224, {{80, 206}, {240, 206}, {110, 70}, {110, 140}});
    // The two-way page: a title picture and the two choices.
    entries(0x80089254, {8, 9, 10});
    put_places(rom, 0x80089260, {{160, 50}, {90, 140}, {230, 140}});
    // The versus page: titles, then two rows of three choices; its
    // pictures by who plays.
    entries(0x80089278, {11, 12, 13, 0, 1, 2, 3, 4});
    entries(0x80089298, {5, 6, 7, 8, 9, 10, 11, 12});
    put_places(rom, 0x800892B8,
               {{160, 30}, {160, 210}, {70, 90}, {160, 90}, {250, 90}, {70, 150}, {160, 150}, {250, 150}});
    // Where the chosen and the other pictures move apart to.
    put_places(rom, 0x800892F8, {{160, 120}, {160, 300}});
}

void plant_slide_sets(Cartridge& rom) {
    // Image selectors 0..19: pair index k mod 4, image k; their targets in
    // rows of five.
    for (uint32_t k = 0; k < 20; k++) {
        rom.code_u8(0x800890F0 + 2 * k, (uint8_t)(k % 4));
        rom.code_u8(0x800890F1 + 2 * k, (uint8_t)k);
        put_words(rom, 0x80089134 + 8 * k, {40 + 60 * (k % 5), 50 + 40 * (k / 5)});
    }
    // Four sets of three plain pictures, selectors 4n.., one block each,
    // four palettes of their own.
    for (uint32_t n = 0; n < 4; n++) {
        rom.code_u8(0x80089118 + n, 3);
        for (uint32_t i = 0; i < 3; i++) {
            rom.code_u8(0x8008911C + 6 * n + 1 + i, (uint8_t)(4 * n + i));
            rom.code_u8(0x800891CC + 5 * n + i, 1);
        }
        const uint32_t palettes = rom.code_allocate(32 * 4, 8);
        for (uint32_t p = 0; p < 4; p++) {
            for (uint32_t c = 1; c < 16; c++) {
                rom.code_u16(palettes + 32 * p + 2 * c, palette_colour(5 * n + p + c));
            }
        }
        rom.code_u32(0x8008B3C4 + 4 * n, palettes);
        rom.code_u8(0x8008B3D4 + n, 4);
    }
}

} // namespace

void plant_menu_sprites(Cartridge& rom) {
    plant_item_scales(rom);
    plant_menu_pages(rom);
    plant_slide_sets(rom);
    // The message prompt bobs 3 pixels down and back over 22 frames.
    const int32_t bob[22] = {0, 0, 1, 1, 2, 2, 3, 3, 3, 2, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 22; i++) {
        rom.code_u32(0x800A568C + 4 * i, (uint32_t)bob[i]);
    }
}

} // namespace zbc::cartridge
