// The test menu's pages for the display: four colour ramps drawn as filled
// bars, and a textured grid over the whole screen with its border drawn a
// second time in another texture.
#include "testmenu/test_menu.h"

using namespace zbc::game;
using namespace zbc::game::testmenu;

namespace {

// A game list that sets up fill or copy drawing for both pages.
constexpr uint32_t page_setup_list = 0x80091278;
constexpr uint32_t display_list_call = 0x06000000;

// Colour bars: 32 bars 8 pixels wide a ramp, from x 40.
constexpr uint32_t set_primitive_colour = 0xFA000000, fill_rectangle = 0xF6000000;
constexpr uint32_t bars_per_ramp = 32, bar_width = 8, bars_left = 40;

struct Ramp {
    // Shifts of the colour channels the ramp lights.
    uint32_t channels;
    uint32_t top, bottom;
};
constexpr uint32_t red = 1, green = 2, blue = 4;
constexpr Ramp ramps[] = {
    {red, 50, 90},
    {green, 90, 130},
    {blue, 130, 170},
    {red | green | blue, 170, 210},
};

struct PlacedString {
    uint32_t string;
    int32_t x, y;
};
constexpr PlacedString colour_bar_strings[] = {
    {0x800AE2E4, 110, 30}, {0x800AE7AC, 40, 40},  {0x800AE7FC, 288, 40},  {0x800AE800, 30, 70},
    {0x800AE804, 30, 110}, {0x800AE808, 30, 150}, {0x800AE80C, 30, 190}, {0x800AE368, 90, 210},
};

// Grid: 16 x 16 cells of a 16-bit texture over 320 x 240.
constexpr uint32_t grid_texture = 0x800913F8, border_texture = 0x80091600;
constexpr uint32_t grid_rows = 15, grid_columns = 20, cell_quarters = 64;
constexpr uint32_t grid_labels = 0x8009116C, grid_label_positions = 0x80091800, grid_label_count = 2;

constexpr uint32_t texture_load[][2] = {
    {0xF5100000, 0x07000000}, {0xE6000000, 0x00000000}, {0xF3000000, 0x070FF200}, {0xE7000000, 0x00000000},
    {0xF5100800, 0x00000000}, {0xF2000000, 0x0003C03C},
};

void load_texture(uint8_t* rdram, uint32_t image) {
    emit(rdram, 0xFD100000, image);
    for (const auto& command : texture_load) {
        emit(rdram, command[0], command[1]);
    }
}

void draw_cell(uint8_t* rdram, uint32_t row, uint32_t column) {
    uint32_t right = ((column + 1) * cell_quarters) & 0xFC0;
    emit(rdram, 0xE4000000 | (right << 12) | ((row + 1) * cell_quarters),
         (column * cell_quarters) << 12 | (row * cell_quarters));
    emit(rdram, 0xB4000000, 0x00000000);
    emit(rdram, 0xB3000000, 0x04000400);
}

} // namespace

RECOMP_FUNC void test_colour_bars_page(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    emit(rdram, display_list_call, page_setup_list);
    for (const Ramp& ramp : ramps) {
        for (uint32_t i = 0; i < bars_per_ramp; i++) {
            uint32_t level = bar_width * i;
            uint32_t colour = 0xFF;
            if ((ramp.channels & red) != 0) {
                colour |= level << 24;
            }
            if ((ramp.channels & green) != 0) {
                colour |= level << 16;
            }
            if ((ramp.channels & blue) != 0) {
                colour |= level << 8;
            }
            uint32_t left = bars_left + bar_width * i;
            emit(rdram, set_primitive_colour, colour);
            emit(rdram, fill_rectangle | ((left + bar_width) << 14) | (ramp.bottom * 4), (left << 14) | (ramp.top * 4));
        }
    }
    for (const PlacedString& s : colour_bar_strings) {
        draw_text(rdram, ctx, s.string, s.x, s.y);
    }
}

RECOMP_FUNC void test_grid_page(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    emit(rdram, display_list_call, page_setup_list);
    emit(rdram, 0xFCFFFFFF, 0xFFFCF279);
    load_texture(rdram, grid_texture);
    for (uint32_t row = 0; row < grid_rows; row++) {
        for (uint32_t column = 0; column < grid_columns; column++) {
            draw_cell(rdram, row, column);
        }
    }
    load_texture(rdram, border_texture);
    for (uint32_t row = 0; row < grid_rows; row++) {
        for (uint32_t column = 0; column < grid_columns; column++) {
            if (row == 0 || row == grid_rows - 1 || column == 0 || column == grid_columns - 1) {
                draw_cell(rdram, row, column);
            }
        }
    }
    draw_labels(rdram, ctx, grid_labels, grid_label_positions, grid_label_count);
}
