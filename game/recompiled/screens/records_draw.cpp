// Drawing the records screen: the page title, the table lines (rows 1 to 9
// of the page) and the summary lines (the items of row 0).
#include "screens/records_lines.h"

using namespace zbc::game;
using namespace zbc::game::screens;
using namespace zbc::game::screens::records;

namespace {

constexpr uint32_t frame_images = 0x800A5924, icon_images = 0x800A594C, digit_images = 0x800A5958;
constexpr uint32_t name_format = 0x800AEC58, summary_label = 0x800AEC5C, table_label = 0x800AEC64;
constexpr uint32_t page2_label = 0x800AEC6C, two_values = 0x800AEC74, three_values = 0x800AEC80;
constexpr uint32_t one_value = 0x800AEC90, number_format = 0x800AECB0, separator = 0x800AECB4;
constexpr uint32_t title_strings = 0x800A5BEC, title_places = 0x800A5BC4;
constexpr uint32_t page3_title = 0x800A5BFC, page3_title_place = 0x800A5BE4;
constexpr uint32_t page2_row0_small = 0x801D0CD1, page3_row0 = 0x801D0D70;

constexpr uint32_t lit_palette = 20, label_palette = 3, summary_palette = 2, value_palette = 0;
constexpr uint32_t digit_columns = 9, digit_width = 16;

namespace row {
constexpr uint32_t small_0 = 0, small_1 = 1, small_2 = 2, icon = 4, number = 8, name = 12;
} // namespace row

struct Draw {
    uint8_t* rdram;
    recomp_context* ctx;
    uint32_t buffer;
    bool lit;

    uint32_t palette(uint32_t unlit) const { return lit ? lit_palette : unlit; }
    void text(uint32_t string, int32_t x, int32_t y, uint32_t unlit) const {
        call_routine(text_draw_big_alt, rdram, ctx, string, (uint32_t)x, (uint32_t)y, palette(unlit));
    }
    void format(uint32_t format_string, uint32_t a2 = 0, uint32_t a3 = 0) const {
        call_routine(game_sprintf, rdram, ctx, buffer, format_string, a2, a3);
    }
    void formatted(int32_t x, int32_t y, uint32_t unlit) const { text(buffer, x, y, unlit); }
    void image(uint32_t number, int32_t x, int32_t y) const {
        ctx->r4 = reg32(number);
        ctx->r5 = reg32((uint32_t)x);
        ctx->r6 = reg32((uint32_t)y);
        if (lit) {
            screen_image_draw_lit(rdram, ctx);
        } else {
            screen_image_draw(rdram, ctx);
        }
    }
};

int32_t trunc_at(uint8_t* rdram, uint32_t record, uint32_t field, float offset = 0.0f) {
    return TRUNC_W_S(guest_f32(rdram, record + field) + offset);
}

void draw_page_part(uint8_t* rdram, const Draw& d, uint32_t r, int32_t x, int32_t y) {
    int8_t page = MEM_B(records_page, 0);
    if (page == 0 || page == 1) {
        d.format(table_label);
        d.formatted(x + 32, y, label_palette);
        d.format(two_values, MEM_BU(r, row::small_1), MEM_BU(r, row::small_2));
        d.formatted(x + 104, y, value_palette);
    } else if (page == 2) {
        d.format(page2_label);
        d.formatted(x + 32, y, label_palette);
        d.format(one_value, MEM_BU(r, row::small_1));
        d.formatted(x + 136, y, value_palette);
    } else if (page == 3) {
        d.text(table_label, x - 8, y, label_palette);
        d.format(one_value, MEM_BU(r, row::small_0));
        d.formatted(x + 64, y, value_palette);
        d.text(separator, x + 92, y, value_palette);
        d.format(one_value, MEM_BU(r, row::small_1));
        d.formatted(x + 104, y, value_palette);
        d.text(separator, x + 132, y, value_palette);
        d.format(one_value, MEM_BU(r, row::small_2));
        d.formatted(x + 144, y, value_palette);
    }
}

} // namespace

RECOMP_FUNC void records_title_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    int32_t page = MEM_B(records_page, 0);
    call_routine(text_draw_big_alt, rdram, ctx, MEM_WU(title_strings + (uint32_t)(4 * page), 0),
                 MEM_WU(title_places + (uint32_t)(8 * page), 0), MEM_WU(title_places + (uint32_t)(8 * page), 4),
                 summary_palette);
    if (page == 3) {
        call_routine(text_draw_big_alt, rdram, ctx, MEM_WU(page3_title, 0), MEM_WU(page3_title_place, 0),
                     MEM_WU(page3_title_place, 4), summary_palette);
    }
}

RECOMP_FUNC void table_line_draw(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x48);
    uint32_t n = MEM_BU(a, line::number);
    if (n == 0) {
        return;
    }
    Draw d{rdram, ctx, frame.sp() + 0x20, MEM_BU(a, line::lit) != 0};
    uint32_t r = row_at(rdram, n);
    int32_t x = trunc_at(rdram, a, line::x), y = trunc_at(rdram, a, line::y);
    d.image(MEM_WU(frame_images + 4 * n, 0), x, y);
    d.format(number_format, MEM_WU(r, row::number));
    d.formatted(x + 32, y + 8, value_palette);
    draw_page_part(rdram, d, r, x, y + 24);
    d.format(name_format, r + row::name);
    d.formatted(x + 192, y + 24, value_palette);
    d.image(MEM_WU(icon_images + 4 * MEM_BU(r, row::icon), 0), x + 184, y);
}

RECOMP_FUNC void summary_line_draw(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x48);
    Draw d{rdram, ctx, frame.sp() + 0x20, MEM_BU(a, line::lit) != 0};
    uint32_t r = row_at(rdram, 0);
    int8_t page = MEM_B(records_page, 0);
    int32_t x = trunc_at(rdram, a, line::x), y = trunc_at(rdram, a, line::y);
    switch (MEM_BU(a, line::number)) {
    case 0:
        d.image(MEM_WU(frame_images, 0), x, y);
        break;
    case 1:
        d.format(name_format, r + row::name);
        call_routine(text_draw_big_alt, rdram, ctx, d.buffer, (uint32_t)x, (uint32_t)y, value_palette);
        d.formatted(x, y, value_palette);
        d.image(MEM_WU(icon_images + 4 * MEM_BU(r, row::icon), 0), trunc_at(rdram, a, line::x, 72.0f),
                trunc_at(rdram, a, line::y, -8.0f));
        break;
    case 2:
        d.text(summary_label, x, y, summary_palette);
        break;
    case 3:
        call_routine(summary_digits_draw, rdram, ctx, a, (uint32_t)x, (uint32_t)y);
        break;
    case 4:
        if (page == 2) {
            d.text(page2_label, x, y, label_palette);
        } else if (page == 3) {
            d.text(table_label, trunc_at(rdram, a, line::x, -24.0f), y, label_palette);
        } else {
            d.text(table_label, x, y, label_palette);
        }
        break;
    case 5:
        if (page == 2) {
            d.format(one_value, MEM_BU(page2_row0_small, 0));
            d.formatted(x, y, value_palette);
        } else if (page == 3) {
            GuestFrame args(ctx, 0x20);
            MEM_W(args.sp(), 16) = MEM_BU(page3_row0 + 2, 0);
            call_routine(game_sprintf, rdram, ctx, d.buffer, three_values, MEM_BU(page3_row0, 0),
                         MEM_BU(page3_row0 + 1, 0));
            d.formatted(trunc_at(rdram, a, line::x, -48.0f), y, value_palette);
        } else {
            d.format(two_values, MEM_BU(r, row::small_1), MEM_BU(r, row::small_2));
            d.formatted(x, y, value_palette);
        }
        break;
    default:
        break;
    }
}

RECOMP_FUNC void summary_digits_draw(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = (uint32_t)ctx->r4;
    int32_t x = (int32_t)ctx->r5, y = (int32_t)ctx->r6;
    GuestFrame frame(ctx, 0x48);
    Draw d{rdram, ctx, frame.sp() + 0x20, MEM_BU(a, line::lit) != 0};
    d.format(number_format, MEM_WU(row_at(rdram, 0), row::number));
    // Only the formatted text counts: what follows its end on the stack is
    // left over from earlier calls and would draw stray digits.
    bool ended = false;
    for (uint32_t k = 0; k < digit_columns; k++) {
        uint8_t c = MEM_BU(d.buffer + k, 0);
        ended = ended || c == 0;
        if (!ended && c >= '0' && c <= '9') {
            d.image(MEM_WU(digit_images + 4 * (uint32_t)(c - '0'), 0), x + (int32_t)(digit_width * k), y);
        }
    }
}
