// The character-cell screen: a 40 x 30 map of 8x8 tiles over the whole
// screen, filled by printing strings into it and drawn a tile bank at a time,
// and the game task that shows two pages of notice text on it.
#include "graphics/sprite_list.h"

using namespace zbc::game;
using namespace zbc::game::graphics;

namespace {

constexpr uint32_t tilemap_cells = 0x800C8B50;
constexpr uint32_t map_columns = 40, map_rows = 30, cell_count = map_columns * map_rows;
constexpr uint32_t tilemap_unused_word = 0x800C94B0;
constexpr uint32_t tilemap_tlut_loaded = 0x800C94B4;
constexpr uint32_t tilemap_bank_counts = 0x800C94B8, bank_count = 32;

// Game data.
constexpr uint32_t tilemap_palettes = 0x80094B18, palette_size = 32;
constexpr uint32_t tilemap_bank_images = 0x80094D18;
constexpr uint32_t notice_page1 = 0x80094D20, notice_page2 = 0x80094D60;

constexpr uint32_t notice_state = 0x800C9540, notice_timer = 0x800C9548;
constexpr uint32_t notice_unused_words[] = {0x800C9544, 0x800C954C};
constexpr uint32_t pad0_pressed = 0x800CCC38;
constexpr uint16_t button_b = 0x4000;
constexpr int32_t page_frames = 180;

constexpr uint16_t cell_drawn = 0x8000;
constexpr uint32_t cell_edge = 8;
constexpr int32_t none_loaded = -1;

uint32_t cell_address(uint32_t position) {
    return tilemap_cells + 2 * position;
}

void clear_cells(uint8_t* rdram) {
    for (uint32_t p = 0; p < cell_count; p++) {
        MEM_HU(cell_address(p), 0) = 0;
    }
}

uint32_t bank_of(uint16_t cell) {
    return (cell & 0x7FFu) >> 6;
}

} // namespace

RECOMP_FUNC void tilemap_clear_rows(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    clear_cells(rdram);
}

RECOMP_FUNC void tilemap_clear(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    clear_cells(rdram);
}

RECOMP_FUNC void tilemap_render(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    for (uint32_t k = 0; k < bank_count; k++) {
        MEM_W(tilemap_bank_counts + 4 * k, 0) = 0;
    }
    emit(rdram, 0xE7000000, 0x00000000);
    emit(rdram, 0xBA001402, 0x00000000);
    emit(rdram, 0xFCFFFFFF, 0xFFFCF279);
    emit(rdram, 0xBA001301, 0x00000000);
    emit(rdram, 0xB900031D, 0x0F0A7008);
    emit(rdram, 0xBA000E02, 0x00008000);
    for (uint32_t p = 0; p < cell_count; p++) {
        uint16_t cell = MEM_HU(cell_address(p), 0);
        if ((cell & cell_drawn) != 0) {
            uint32_t counter = tilemap_bank_counts + 4 * bank_of(cell);
            MEM_W(counter, 0) = MEM_W(counter, 0) + 1;
        }
    }
    for (uint32_t k = 0; k < bank_count; k++) {
        if (MEM_W(tilemap_bank_counts + 4 * k, 0) == 0) {
            continue;
        }
        MEM_W(tilemap_unused_word, 0) = none_loaded;
        MEM_W(tilemap_tlut_loaded, 0) = none_loaded;
        emit(rdram, 0xFD500000, MEM_WU(tilemap_bank_images + 4 * k, 0));
        emit(rdram, 0xF5500000, 0x07000000);
        emit(rdram, 0xE6000000, 0x00000000);
        emit(rdram, 0xF3000000, 0x073FF200);
        emit(rdram, 0xE7000000, 0x00000000);
        emit(rdram, 0xF5400800, 0x00000000);
        emit(rdram, 0xF2000000, 0x000FC0FC);
        for (uint32_t r = 0; r < map_rows; r++) {
            for (uint32_t c = 0; c < map_columns; c++) {
                uint16_t cell = MEM_HU(cell_address(map_columns * r + c), 0);
                if ((cell & cell_drawn) != 0 && bank_of(cell) == k) {
                    call_routine(tilemap_draw_tile, rdram, ctx, cell & 0x7FFu, (cell >> 11) & 0xFu, cell_edge * c,
                                 cell_edge * r);
                }
            }
        }
    }
}

// a0 tile and bank bits, a1 palette, a2 x, a3 y.
RECOMP_FUNC void tilemap_draw_tile(uint8_t* rdram, recomp_context* ctx) {
    uint32_t t = arg0(ctx), palette = arg1(ctx), x = arg2(ctx), y = arg3(ctx);
    if ((int32_t)palette != MEM_W(tilemap_tlut_loaded, 0)) {
        MEM_W(tilemap_tlut_loaded, 0) = (int32_t)palette;
        emit(rdram, 0xFD100000, tilemap_palettes + palette_size * palette);
        emit(rdram, 0xE8000000, 0x00000000);
        emit(rdram, 0xF5000100, 0x07000000);
        emit(rdram, 0xE6000000, 0x00000000);
        emit(rdram, 0xF0000000, 0x0703C000);
        emit(rdram, 0xE7000000, 0x00000000);
    }
    emit(rdram, 0xE4000000 | ((x + 8) * 4 & 0xFFC) << 12 | ((y + 8) * 4 & 0xFFC),
         (x << 14 & 0xFFC000) | (y * 4 & 0xFFC));
    emit(rdram, 0xB4000000, (t & 7) << 24 | (t & 0x38) << 5);
    emit(rdram, 0xB3000000, 0x04000400);
}

// a0 string, a1 column, a2 row, a3 palette. Characters that fall outside the
// map are dropped, and the string is read to its end.
RECOMP_FUNC void tilemap_print(uint8_t* rdram, recomp_context* ctx) {
    uint32_t string = arg0(ctx), palette = arg3(ctx);
    // As an unsigned number, a position before the map is past its end.
    uint32_t position = map_columns * arg2(ctx) + arg1(ctx);
    for (uint32_t i = 0;; i++, position++) {
        uint8_t c = MEM_BU(string + i, 0);
        if (c == 0) {
            return;
        }
        if (position < cell_count) {
            MEM_HU(cell_address(position), 0) = c == ' ' ? 0 : (uint16_t)(cell_drawn | palette << 11 | c);
        }
    }
}

// a0 print list: records of column, row, palette and string, up to a
// column of -1.
RECOMP_FUNC void tilemap_print_list(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    for (uint32_t record = arg0(ctx); MEM_W(record, 0) != -1; record += 16) {
        call_routine(tilemap_print, rdram, ctx, MEM_WU(record, 12), MEM_WU(record, 0), MEM_WU(record, 4),
                     MEM_WU(record, 8));
    }
}

RECOMP_FUNC void tilemap_notice_task(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    call_routine(tilemap_clear_rows, rdram, ctx);
    MEM_W(notice_state, 0) = 0;
    MEM_W(notice_timer, 0) = 0;
    for (uint32_t word : notice_unused_words) {
        MEM_W(word, 0) = 0;
    }
    for (;;) {
        switch (MEM_W(notice_state, 0)) {
        case 0:
            MEM_W(notice_state, 0) = 1;
            call_routine(tilemap_print_list, rdram, ctx, notice_page1);
            MEM_W(notice_timer, 0) = page_frames;
            break;
        case 1:
        case 3: {
            int32_t timer = MEM_W(notice_timer, 0) - 1;
            MEM_W(notice_timer, 0) = timer;
            if (timer == 0 || (MEM_HU(pad0_pressed, 0) & button_b) != 0) {
                MEM_W(notice_state, 0) = MEM_W(notice_state, 0) + 1;
            }
            break;
        }
        case 2:
            MEM_W(notice_state, 0) = 3;
            call_routine(tilemap_clear, rdram, ctx);
            call_routine(tilemap_print_list, rdram, ctx, notice_page2);
            MEM_W(notice_timer, 0) = page_frames;
            break;
        case 4:
            call_routine(tilemap_clear, rdram, ctx);
            return;
        default:
            break;
        }
        call_routine(tilemap_render, rdram, ctx);
        call_routine(task_yield, rdram, ctx, 1);
    }
}
