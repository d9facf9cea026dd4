// Text in the game's two fonts. Strings of the 8x8 font are copied glyph by
// glyph into a per-frame store, one 4-byte-wide slot per character, so that a
// whole string loads into texture memory as one block and draws as a few
// texture rectangles. Glyphs of the 16x16 font are read from the ROM into
// slots of their own and drawn one rectangle each. Every store has a budget
// per frame; a string that would reach it is dropped whole.
#include <cstring>

#include "graphics/sprite_list.h"

using namespace zbc::game;
using namespace zbc::game::graphics;

namespace {

// One family of glyph slots: where its frame halves start, its budget and its
// three counter words (next free slot, first slot and end of the string being
// drawn).
struct GlyphSet {
    uint32_t budget;
    uint32_t count, first, end;
};

constexpr GlyphSet small_text = {256, 0x800C8B00, 0x800C8B04, 0x800C8B08};
constexpr GlyphSet page_text = {1200, 0x800C8B0C, 0x800C8B10, 0x800C8B14};
constexpr GlyphSet big_text = {96, 0x800C8B30, 0x800C8B34, 0x800C8B38};
constexpr GlyphSet big_alt_text = {128, 0x800C8B3C, 0x800C8B40, 0x800C8B44};

constexpr uint32_t text_scale_x = 0x800C8B18, text_scale_y = 0x800C8B1C, text_level = 0x800C8B20;

// The 8x8 font: a 128x128 image of 4-bit texels, 64 bytes a row, and its 16
// palettes of 16 colours.
constexpr uint32_t font8_image = 0x800918D8;
constexpr uint32_t font8_palettes = 0x800938E0;
constexpr uint32_t glyph_store_halves = 0x800C4B00, glyph_store_half_size = 0x2000;
constexpr uint32_t page_store_first = 0x80173A40, page_store_second = 0x8017D040;

// The 16x16 font stays in the ROM, 128 bytes a glyph from code 32 on.
constexpr uint32_t font16_rom = 0x6CBBB0;
constexpr uint32_t font16_first_code = 32;
constexpr uint32_t big_glyph_bytes = 128;
constexpr uint32_t font16_palettes = 0x800A5198;
constexpr uint32_t big_store_halves = 0x80281800, big_store_half_size = 0x3000;
constexpr uint32_t text_big_alt_buffer = 0x800E491C;
constexpr uint32_t big_alt_second_half = 0x4000;
constexpr uint32_t text_char_strings = 0x80093AE0;

// The game's double constants of the scaled runs: the numerator of the
// texture steps, the glyph height and the steps' fixed-point factor.
constexpr uint32_t scaled_step_numerator = 0x800AE850;
constexpr uint32_t scaled_glyph_height = 0x800AE858;
constexpr uint32_t scaled_step_factor = 0x800AE860;

constexpr uint32_t glyph_edge = 8, glyphs_per_group = 8;
constexpr uint32_t largest_block_lrs = 2047;

uint32_t frame_half(uint8_t* rdram) {
    return MEM_WU(gfx_frame_index, 0);
}

uint32_t small_store(uint8_t* rdram) {
    return glyph_store_halves + glyph_store_half_size * frame_half(rdram);
}

uint32_t page_store(uint8_t* rdram) {
    return frame_half(rdram) == 0 ? page_store_first : page_store_second;
}

uint32_t big_store(uint8_t* rdram) {
    return big_store_halves + big_store_half_size * frame_half(rdram);
}

uint32_t big_alt_store(uint8_t* rdram) {
    return MEM_WU(text_big_alt_buffer, 0) + (frame_half(rdram) == 1 ? big_alt_second_half : 0);
}

// Copies every glyph of the string into the set's slots; false when the
// string would reach the budget, and then the count is as before.
bool collect_glyphs(uint8_t* rdram, recomp_context* ctx, uint32_t string, const GlyphSet& set,
                    recomp_func_t* load_glyph) {
    if (MEM_BU(string, 0) == 0) {
        return false;
    }
    uint32_t first = MEM_WU(set.count, 0);
    MEM_W(set.first, 0) = (int32_t)first;
    for (uint32_t i = 0;; i++) {
        uint8_t code = MEM_BU(string, i);
        if (code == 0) {
            break;
        }
        call_routine(load_glyph, rdram, ctx, code, MEM_WU(set.count, 0));
        uint32_t count = MEM_WU(set.count, 0) + 1;
        if (count == set.budget) {
            MEM_W(set.count, 0) = (int32_t)first;
            return false;
        }
        MEM_W(set.count, 0) = (int32_t)count;
    }
    MEM_W(set.end, 0) = MEM_W(set.count, 0);
    return true;
}

// The eight texel rows of a glyph of the 8x8 font into a slot of a store.
void copy_small_glyph(uint8_t* rdram, uint32_t store, uint32_t code, uint32_t slot) {
    uint32_t source = font8_image + 512 * (code >> 4) + 4 * (code & 15);
    uint32_t destination = store + 256 * (slot >> 3) + 4 * (slot & 7);
    for (uint32_t row = 0; row < glyph_edge; row++) {
        MEM_W(destination, 32 * row) = MEM_W(source, 64 * row);
    }
}

// The palette, the block of the string's glyph groups and the tile that
// reads them: the common tail of both preambles.
void emit_glyph_block(uint8_t* rdram, uint32_t store, uint32_t first, uint32_t end, uint32_t palette) {
    uint32_t first_group = first >> 3;
    // end lies one past the last slot, so a string ending at a group
    // boundary loads one group more.
    uint32_t groups = (end >> 3) - first_group + 1;
    uint32_t lrs = 128 * groups - 1;
    if (lrs > largest_block_lrs) {
        lrs = largest_block_lrs;
    }
    emit(rdram, 0xFD100000, font8_palettes);
    emit(rdram, 0xE8000000, 0x00000000);
    emit(rdram, 0xF5000100, 0x07000000);
    emit(rdram, 0xE6000000, 0x00000000);
    emit(rdram, 0xF0000000, 0x073FC000);
    emit(rdram, 0xE7000000, 0x00000000);
    emit(rdram, 0xFD500000, store + 256 * first_group);
    emit(rdram, 0xF5500000, 0x07000000);
    emit(rdram, 0xE6000000, 0x00000000);
    emit(rdram, 0xF3000000, 0x07000200 | lrs << 12);
    emit(rdram, 0xE7000000, 0x00000000);
    emit(rdram, 0xF5400800, (palette & 0xF) << 20);
    emit(rdram, 0xF2000000, 0x000FC000 | ((32 * groups - 4) & 0xFFF));
}

void emit_string_preamble(uint8_t* rdram, uint32_t store, uint32_t first, uint32_t end, uint32_t palette) {
    emit(rdram, 0xE7000000, 0x00000000);
    emit(rdram, 0xBA001402, 0x00000000);
    emit(rdram, 0xFCFFFFFF, 0xFFFCF279);
    emit(rdram, 0xBA001301, 0x00000000);
    emit(rdram, 0xB900031D, 0x0F0A7008);
    emit(rdram, 0xBA000E02, 0x00008000);
    emit_glyph_block(rdram, store, first, end, palette);
}

// Calls the rectangle routine for each run of slots inside one group: the
// first up to the end of its group, then whole groups, the last up to end.
template <typename Run> void for_each_run(uint32_t first, uint32_t end, Run run) {
    uint32_t slot = first;
    for (uint32_t j = 0; slot < end; j++) {
        uint32_t group_end = (slot & ~(glyphs_per_group - 1)) + glyphs_per_group;
        uint32_t n = (group_end < end ? group_end : end) - slot;
        run(slot & 7, j, n);
        slot += n;
    }
}

void call_run_rect(uint8_t* rdram, recomp_context* ctx, recomp_func_t* routine, uint32_t column, uint32_t row,
                   uint32_t x, uint32_t y, uint32_t n) {
    GuestFrame frame(ctx, 0x20);
    MEM_W(frame.sp(), 16) = (int32_t)n;
    call_routine(routine, rdram, ctx, column, row, x, y);
}

void emit_string(uint8_t* rdram, recomp_context* ctx, uint32_t store, const GlyphSet& set) {
    uint32_t x = arg1(ctx), y = arg2(ctx), palette = arg3(ctx);
    uint32_t first = MEM_WU(set.first, 0), end = MEM_WU(set.end, 0);
    emit_string_preamble(rdram, store, first, end, palette);
    for_each_run(first, end, [&](uint32_t column, uint32_t row, uint32_t n) {
        call_run_rect(rdram, ctx, text_run_rect, column, row, x, y, n);
        x += glyph_edge * n;
    });
}

void draw_string(uint8_t* rdram, recomp_context* ctx, const GlyphSet& set, recomp_func_t* load_glyph,
                 recomp_func_t* emit_routine) {
    uint32_t string = arg0(ctx), x = arg1(ctx), y = arg2(ctx), palette = arg3(ctx);
    if (collect_glyphs(rdram, ctx, string, set, load_glyph)) {
        call_routine(emit_routine, rdram, ctx, 0, x, y, palette);
    }
}

// A rectangle corner in quarter pixels; each coordinate keeps 10 bits.
uint32_t corner(uint32_t x, uint32_t y) {
    return (x << 2 & 0xFFC) << 12 | (y << 2 & 0xFFC);
}

float float_of(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The 16x16 glyphs: a 12-command preamble with the palette, then per glyph
// on the screen its block and rectangle. The first-slot word advances by one
// per glyph, drawn or not.
void emit_big_string(uint8_t* rdram, recomp_context* ctx, uint32_t store, const GlyphSet& set) {
    int32_t x = (int32_t)arg1(ctx), y = (int32_t)arg2(ctx);
    uint32_t palette = arg3(ctx);
    emit(rdram, 0xE7000000, 0x00000000);
    emit(rdram, 0xBA001402, 0x00000000);
    emit(rdram, 0xFCFFFFFF, 0xFFFCF279);
    emit(rdram, 0xBA001301, 0x00000000);
    emit(rdram, 0xB900031D, 0x0F0A7008);
    emit(rdram, 0xBA000E02, 0x00008000);
    emit(rdram, 0xFD100000, font16_palettes + 32 * palette);
    emit(rdram, 0xE8000000, 0x00000000);
    emit(rdram, 0xF5000100, 0x07000000);
    emit(rdram, 0xE6000000, 0x00000000);
    emit(rdram, 0xF0000000, 0x0703C000);
    emit(rdram, 0xE7000000, 0x00000000);

    bool row_hidden = (int64_t)y + 16 < 1 || y > 239;
    uint32_t glyphs = MEM_WU(set.end, 0) - MEM_WU(set.first, 0);
    for (uint32_t i = 0; i < glyphs; i++) {
        int64_t xi = (int64_t)x + 16 * (int64_t)i;
        uint32_t slot = MEM_WU(set.first, 0);
        if (!row_hidden && xi + 16 >= 1 && xi <= 319) {
            emit(rdram, 0xFD500000, store + big_glyph_bytes * slot);
            emit(rdram, 0xF5500000, 0x07000000);
            emit(rdram, 0xE6000000, 0x00000000);
            emit(rdram, 0xF3000000, 0x0703F800);
            emit(rdram, 0xE7000000, 0x00000000);
            emit(rdram, 0xF5400200, 0x00000000);
            emit(rdram, 0xF2000000, 0x0003C03C);
            call_routine(text_big_glyph_rect, rdram, ctx, (uint32_t)xi, (uint32_t)y);
        }
        MEM_W(set.first, 0) = (int32_t)(slot + 1);
    }
}

// A glyph of the 16x16 font from the ROM; a code below 32 has none, and its
// slot keeps what it held.
void load_big_glyph(uint8_t* rdram, recomp_context* ctx, uint32_t store) {
    uint32_t code = arg0(ctx), slot = arg1(ctx);
    if (code < font16_first_code) {
        return;
    }
    call_routine(rom_dma_read, rdram, ctx, font16_rom + big_glyph_bytes * (code - font16_first_code),
                 store + big_glyph_bytes * slot, big_glyph_bytes);
}

} // namespace

RECOMP_FUNC void text_frame_reset(uint8_t* rdram, recomp_context* ctx) {
    MEM_W(small_text.count, 0) = 0;
    MEM_W(page_text.count, 0) = 0;
    text_big_reset(rdram, ctx);
}

// a0 string, a1 x, a2 y, a3 palette (0-15).
RECOMP_FUNC void text_draw_string(uint8_t* rdram, recomp_context* ctx) {
    draw_string(rdram, ctx, small_text, text_glyph_copy, text_string_emit);
}

// a0 code, a1 slot.
RECOMP_FUNC void text_glyph_copy(uint8_t* rdram, recomp_context* ctx) {
    copy_small_glyph(rdram, small_store(rdram), arg0(ctx), arg1(ctx));
}

// a1 x, a2 y, a3 palette.
RECOMP_FUNC void text_string_emit(uint8_t* rdram, recomp_context* ctx) {
    emit_string(rdram, ctx, small_store(rdram), small_text);
}

// a0 column, a1 row of the run's first glyph in the loaded block, a2 x, a3 y,
// stack +16 glyph count.
RECOMP_FUNC void text_run_rect(uint8_t* rdram, recomp_context* ctx) {
    uint32_t column = arg0(ctx), row = arg1(ctx), x = arg2(ctx), y = arg3(ctx);
    uint32_t n = MEM_WU((uint32_t)ctx->r29, 16);
    emit(rdram, 0xE4000000 | corner(x + 8 * n, y + 8), corner(x, y));
    emit(rdram, 0xB4000000, column << 24 | (row & 0xFF) << 8);
    emit(rdram, 0xB3000000, 0x04000400);
}

// a0 string, a1 x, a2 y, a3 palette, stack +16 scale x and +20 scale y
// (floats), +24 level (its low byte).
RECOMP_FUNC void text_draw_scaled(uint8_t* rdram, recomp_context* ctx) {
    uint32_t sp = (uint32_t)ctx->r29;
    MEM_W(text_scale_x, 0) = MEM_W(sp, 16);
    MEM_W(text_scale_y, 0) = MEM_W(sp, 20);
    MEM_BU(text_level, 0) = MEM_BU(sp, 27);
    draw_string(rdram, ctx, small_text, text_glyph_copy, text_scaled_emit);
}

// a1 x, a2 y, a3 palette: glyphs times the primitive level, on a float x
// that advances by the scaled width of each run.
RECOMP_FUNC void text_scaled_emit(uint8_t* rdram, recomp_context* ctx) {
    float x = (float)(int32_t)arg1(ctx);
    uint32_t y = arg2(ctx), palette = arg3(ctx);
    uint32_t first = MEM_WU(small_text.first, 0), end = MEM_WU(small_text.end, 0);
    uint32_t level = MEM_BU(text_level, 0);
    emit(rdram, 0xE7000000, 0x00000000);
    emit(rdram, 0xBA001402, 0x00000000);
    emit(rdram, 0xBA001301, 0x00000000);
    emit(rdram, 0xFA000000, level << 24 | level << 16 | level << 8 | level);
    emit(rdram, 0xFC119623, 0xFF2FFFFF);
    emit(rdram, 0xB900031D, 0x00404240);
    emit(rdram, 0xBA000E02, 0x00008000);
    emit_glyph_block(rdram, small_store(rdram), first, end, palette);
    float sx = float_of(MEM_WU(text_scale_x, 0));
    for_each_run(first, end, [&](uint32_t column, uint32_t row, uint32_t n) {
        call_run_rect(rdram, ctx, text_scaled_run_rect, column, row, (uint32_t)TRUNC_W_S(x), y, n);
        x += (float)(glyph_edge * n) * sx;
    });
}

// As text_run_rect, at the scales and with the steps of the scaled text.
RECOMP_FUNC void text_scaled_run_rect(uint8_t* rdram, recomp_context* ctx) {
    uint32_t column = arg0(ctx), row = arg1(ctx), x = arg2(ctx), y = arg3(ctx);
    uint32_t n = MEM_WU((uint32_t)ctx->r29, 16);
    float sx = float_of(MEM_WU(text_scale_x, 0)), sy = float_of(MEM_WU(text_scale_y, 0));
    double numerator = guest_double(rdram, scaled_step_numerator);
    double factor = guest_double(rdram, scaled_step_factor);
    int32_t width = TRUNC_W_S((float)(int32_t)(glyph_edge * n) * sx);
    int32_t height = TRUNC_W_D((double)sy * guest_double(rdram, scaled_glyph_height));
    int32_t dsdx = TRUNC_W_D((numerator / (double)sx) * factor);
    int32_t dtdy = TRUNC_W_D(factor * (numerator / (double)sy));
    emit(rdram, 0xE4000000 | corner(x + (uint32_t)width, y + (uint32_t)height), corner(x, y));
    emit(rdram, 0xB4000000, column << 24 | (row & 0xFF) << 8);
    emit(rdram, 0xB3000000, (uint32_t)dsdx << 16 | ((uint32_t)dtdy & 0xFFFF));
}

// a0 string, a1 x, a2 y, a3 palette: the full-screen text page's store.
RECOMP_FUNC void text_draw_page(uint8_t* rdram, recomp_context* ctx) {
    draw_string(rdram, ctx, page_text, text_page_glyph_copy, text_page_emit);
}

RECOMP_FUNC void text_page_glyph_copy(uint8_t* rdram, recomp_context* ctx) {
    copy_small_glyph(rdram, page_store(rdram), arg0(ctx), arg1(ctx));
}

RECOMP_FUNC void text_page_emit(uint8_t* rdram, recomp_context* ctx) {
    emit_string(rdram, ctx, page_store(rdram), page_text);
}

RECOMP_FUNC void text_big_reset(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    MEM_W(big_text.count, 0) = 0;
    MEM_W(big_alt_text.count, 0) = 0;
}

// a0 string, a1 x, a2 y, a3 palette number.
RECOMP_FUNC void text_draw_big(uint8_t* rdram, recomp_context* ctx) {
    draw_string(rdram, ctx, big_text, text_big_glyph_load, text_big_emit);
}

RECOMP_FUNC void text_draw_big_alt(uint8_t* rdram, recomp_context* ctx) {
    draw_string(rdram, ctx, big_alt_text, text_big_alt_glyph_load, text_big_alt_emit);
}

// a0 index of a one-character string, a1..a3 as text_draw_big.
RECOMP_FUNC void text_draw_big_char(uint8_t* rdram, recomp_context* ctx) {
    ctx->r4 = reg32(text_char_strings + 2 * arg0(ctx));
    text_draw_big(rdram, ctx);
}

RECOMP_FUNC void text_draw_big_alt_char(uint8_t* rdram, recomp_context* ctx) {
    ctx->r4 = reg32(text_char_strings + 2 * arg0(ctx));
    text_draw_big_alt(rdram, ctx);
}

RECOMP_FUNC void text_big_glyph_load(uint8_t* rdram, recomp_context* ctx) {
    load_big_glyph(rdram, ctx, big_store(rdram));
}

RECOMP_FUNC void text_big_alt_glyph_load(uint8_t* rdram, recomp_context* ctx) {
    load_big_glyph(rdram, ctx, big_alt_store(rdram));
}

RECOMP_FUNC void text_big_emit(uint8_t* rdram, recomp_context* ctx) {
    emit_big_string(rdram, ctx, big_store(rdram), big_text);
}

RECOMP_FUNC void text_big_alt_emit(uint8_t* rdram, recomp_context* ctx) {
    emit_big_string(rdram, ctx, big_alt_store(rdram), big_alt_text);
}

// a0 x, a1 y: a 16x16 rectangle clipped to the 320x240 screen.
RECOMP_FUNC void text_big_glyph_rect(uint8_t* rdram, recomp_context* ctx) {
    int32_t x = (int32_t)arg0(ctx), y = (int32_t)arg1(ctx);
    uint32_t left, right, s, top, bottom, t;
    if (x < 0) {
        left = 0;
        right = (uint32_t)x + 16;
        s = 0u - (uint32_t)x;
    } else {
        left = (uint32_t)x;
        right = x >= 320 - 16 ? 320 : (uint32_t)x + 16;
        s = 0;
    }
    if (y < 0) {
        top = 0;
        bottom = (uint32_t)y + 16;
        t = 0u - (uint32_t)y;
    } else {
        top = (uint32_t)y;
        bottom = y > 239 - 16 ? 240 : (uint32_t)y + 16;
        t = 0;
    }
    emit(rdram, 0xE4000000 | corner(right, bottom), corner(left, top));
    emit(rdram, 0xB4000000, (s << 5) << 16 | (t & 0x7FF) << 5);
    emit(rdram, 0xB3000000, 0x04000400);
}
