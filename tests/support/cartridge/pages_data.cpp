// What the page screen and the slideshow read: which picture of the image
// table each page and each slide shows and its size, the number of caption
// lines of every page with their places and texts, and the slideshow's first
// set.
#include <string>

#include "cartridge.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

constexpr uint32_t page_count = 26, max_lines = 6;
constexpr uint32_t page_pictures = 0x80090860, page_picture_sizes = 0x8009087C;
constexpr uint32_t page_line_counts = 0x80090968, page_line_places = 0x80090984, page_captions = 0x80090FCC;
constexpr uint32_t slideshow_set = 0x80091040, slideshow_pictures = 0x80091044, slideshow_sizes = 0x80091050;
constexpr uint32_t slide_count = 10;

struct Size {
    uint32_t w, h;
};

// The pictures the image table holds (entry 7 is empty): the stages'
// match backgrounds 0..6 and the scenes' pictures 8..27 are full screens,
// 28..31 quarter screens and 32 the zoom layers' band.
Size picture_size(uint32_t entry) {
    if (entry >= 28 && entry <= 31) {
        return {160, 120};
    }
    return entry == 32 ? Size{320, 168} : Size{320, 240};
}

// Page p's picture: the band and the four small pictures first, then the
// full screens in turn, so that each page shows one of its own.
uint32_t page_picture_entry(uint32_t p) {
    constexpr uint8_t entries[page_count] = {32, 28, 29, 30, 31, 0,  1,  2,  3,  4,  5,  6,  8,
                                             9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    return entries[p];
}

} // namespace

void plant_pages(Cartridge& rom) {
    // Line 0 names the page; the other lines share their texts.
    uint32_t line_texts[max_lines];
    for (uint32_t k = 1; k < max_lines; k++) {
        line_texts[k] = rom.code_string("LINE " + std::to_string(k));
    }
    for (uint32_t p = 0; p < page_count; p++) {
        const uint32_t entry = page_picture_entry(p);
        const Size size = picture_size(entry);
        rom.code_u8(page_pictures + p, (uint8_t)entry);
        put_words(rom, page_picture_sizes + 8 * p, {size.w, size.h});
        // Page p has 1 + p mod 6 caption lines, stepping right and down the
        // darkened band between the bars.
        const uint32_t lines = 1 + p % max_lines;
        rom.code_u8(page_line_counts + p, (uint8_t)lines);
        const uint32_t captions = rom.code_allocate(4 * lines, 4);
        for (uint32_t k = 0; k < max_lines; k++) {
            put_words(rom, page_line_places + 48 * p + 8 * k, {16 + 16 * (k % 2), 44 + 26 * k});
            if (k < lines) {
                rom.code_u32(captions + 4 * k, k == 0 ? rom.code_string("PAGE " + std::to_string(p)) : line_texts[k]);
            }
        }
        rom.code_u32(page_captions + 4 * p, captions);
    }
    // Slide p shows scene picture 9 + 2p, each full screen and of its own.
    rom.code_u8(slideshow_set, 0);
    for (uint32_t p = 0; p < slide_count; p++) {
        const uint32_t entry = 9 + 2 * p;
        const Size size = picture_size(entry);
        rom.code_u8(slideshow_pictures + p, (uint8_t)entry);
        put_words(rom, slideshow_sizes + 8 * p, {size.w, size.h});
    }
}

} // namespace zbc::cartridge
