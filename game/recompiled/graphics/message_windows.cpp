// Message windows: up to eight boxes of three rows of 17 glyphs of the 16x16
// window font, typed letter by letter from a text with embedded control codes,
// scrolled by whole lines, and held open when the text ends until a timer
// runs out or the player asks to go on.
#include <cstddef>

#include "graphics/sprite_list.h"

using namespace zbc::game;
using namespace zbc::game::graphics;

namespace {

// The window record as the guest holds it (never overlaid on guest memory:
// the offsets are what counts).
struct MsgWindow {
    uint8_t active;
    uint8_t unused_01[3];
    int8_t state;
    int8_t type_state;
    int8_t scroll_state;
    uint8_t unused_07;
    int32_t x;
    int32_t y;
    uint32_t glyph_buf;
    uint32_t text;
    int32_t clip_x;
    int32_t clip_y;
    int32_t clip_w;
    int32_t clip_h;
    int32_t scroll;
    int32_t scroll_target;
    int32_t scroll_lines;
    int32_t scroll_pause;
    int32_t row_offsets[4];
    int32_t unused_48;
    int32_t colour;
    int32_t instant;
    int32_t delay;
    int32_t speed;
    int32_t col;
    int32_t row;
    int16_t prompt_frame;
    int16_t prompt;
    int32_t finished;
    int32_t advance;
    uint32_t cells[51];
};
static_assert(sizeof(MsgWindow) == 316);

#define WINDOW(field) offsetof(MsgWindow, field)

constexpr uint32_t msg_windows = 0x800DBD60;
constexpr uint32_t window_count = 8;
constexpr uint32_t msg_window_glyphs = 0x80173A40, glyph_buffer_size = 0x1980;

constexpr int32_t columns = 17, rows = 3;
constexpr uint32_t glyph_bytes = 128;
constexpr int32_t row_offset_step = 0x880;
constexpr int32_t column_advance = 11, line_height = 16;

// Game data.
constexpr uint32_t msg_font_rom = 0x6C43B0;
constexpr uint32_t msg_font_page = 0x800A5680, msg_font_page_ext = 0x800A5684;
constexpr uint32_t msg_palettes = 0x800A5440, palette_size = 32;
constexpr uint32_t msg_prompt_bob = 0x800A568C;
constexpr int16_t prompt_frames = 22;
// The match and flow settings' byte that lets prompting windows wait for the
// player instead of their timers.
constexpr uint32_t prompt_wait_flag = 0x801D2074;

constexpr int32_t open_delay = 1, open_speed = 4, open_clip_w = 272, open_clip_h = 48;
constexpr int32_t finished_delay = 90, scroll_pause_frames = 60, instant_delay = 30;
constexpr int32_t scroll_step = 3;

constexpr uint32_t glyph_flag = 0x80000000;

enum State : int8_t { state_open = 0, state_typing = 1, state_finished = 2, state_shown = 3 };
enum TypeState : int8_t { typing = 0, scrolling = 1 };
enum ScrollState : int8_t { scroll_paused = 0, scroll_moving = 1, scroll_shifting = 2 };
enum TypeResult : uint32_t { step_waiting = 0, step_done = 1, text_ended = 2 };

int32_t field(uint8_t* rdram, uint32_t window, size_t offset) {
    return MEM_W(window, offset);
}

void set_field(uint8_t* rdram, uint32_t window, size_t offset, int32_t value) {
    MEM_W(window, offset) = value;
}

uint32_t cell_address(uint32_t window, int32_t row, int32_t col) {
    return window + WINDOW(cells) + 4 * (uint32_t)(columns * row + col);
}

uint32_t row_offset_address(uint32_t window, int32_t row) {
    return window + WINDOW(row_offsets) + 4 * (uint32_t)row;
}

void reset_row_offsets(uint8_t* rdram, uint32_t window) {
    for (int32_t r = 0; r < rows; r++) {
        MEM_W(row_offset_address(window, r), 0) = row_offset_step * r;
    }
    MEM_W(row_offset_address(window, rows), 0) = 0;
}

void clear_header(uint8_t* rdram, uint32_t window) {
    MEM_W(window, 0) = 0;
    MEM_W(window, 4) = 0;
}

bool waits_for_player(uint8_t* rdram, uint32_t window) {
    return MEM_H(window, WINDOW(prompt)) != 0 && MEM_BU(prompt_wait_flag, 0) != 0;
}

// The cursor of a text that keeps to the window's 17 x 3 cells; a glyph or
// space beyond them would land in the next window's record.
bool cursor_inside(int32_t row, int32_t col) {
    return row >= 0 && row < rows && col >= 0 && col < columns;
}

uint8_t next_text_byte(uint8_t* rdram, uint32_t window) {
    uint32_t text = (uint32_t)field(rdram, window, WINDOW(text));
    set_field(rdram, window, WINDOW(text), (int32_t)(text + 1));
    return MEM_BU(text, 0);
}

uint32_t glyph_address(uint8_t* rdram, uint32_t window, int32_t row, int32_t col) {
    return (uint32_t)field(rdram, window, WINDOW(glyph_buf)) + (uint32_t)MEM_W(row_offset_address(window, row), 0) +
           glyph_bytes * (uint32_t)col;
}

// Puts glyph `index` of the font page at `page` under the cursor; false when
// the cursor lies outside the window and the glyph is dropped.
bool type_glyph(uint8_t* rdram, recomp_context* ctx, uint32_t window, uint32_t page, uint32_t index) {
    int32_t row = field(rdram, window, WINDOW(row)), col = field(rdram, window, WINDOW(col));
    if (!cursor_inside(row, col)) {
        return false;
    }
    MEM_W(cell_address(window, row, col), 0) = (int32_t)(glyph_flag | (uint32_t)field(rdram, window, WINDOW(colour)));
    set_field(rdram, window, WINDOW(col), col + 1);
    call_routine(rom_dma_read, rdram, ctx, msg_font_rom + page + glyph_bytes * index,
                 glyph_address(rdram, window, row, col), glyph_bytes);
    return true;
}

void type_space(uint8_t* rdram, uint32_t window) {
    int32_t row = field(rdram, window, WINDOW(row)), col = field(rdram, window, WINDOW(col));
    if (!cursor_inside(row, col)) {
        return;
    }
    MEM_W(cell_address(window, row, col), 0) = 0;
    uint32_t glyph = glyph_address(rdram, window, row, col);
    for (uint32_t i = 0; i < glyph_bytes; i += 4) {
        MEM_W(glyph, i) = 0;
    }
    set_field(rdram, window, WINDOW(col), col + 1);
}

// After a typed glyph: whether the typing step goes on at once.
bool glyph_continues(uint8_t* rdram, uint32_t window) {
    if (field(rdram, window, WINDOW(instant)) == 1) {
        set_field(rdram, window, WINDOW(delay), instant_delay);
        return true;
    }
    set_field(rdram, window, WINDOW(delay), field(rdram, window, WINDOW(speed)));
    return field(rdram, window, WINDOW(advance)) == 1;
}

uint32_t type_step(uint8_t* rdram, recomp_context* ctx, uint32_t window) {
    for (;;) {
        uint8_t c = next_text_byte(rdram, window);
        if (c >= 16) {
            if (type_glyph(rdram, ctx, window, MEM_WU(msg_font_page, 0), c - 16u) && !glyph_continues(rdram, window)) {
                return step_done;
            }
            continue;
        }
        switch (c) {
        case 0:
            set_field(rdram, window, WINDOW(advance), 0);
            return text_ended;
        case 1:
            set_field(rdram, window, WINDOW(colour), next_text_byte(rdram, window));
            break;
        case 2:
            set_field(rdram, window, WINDOW(colour), 0);
            break;
        case 4:
            set_field(rdram, window, WINDOW(scroll_lines), next_text_byte(rdram, window));
            set_field(rdram, window, WINDOW(scroll_pause), scroll_pause_frames);
            set_field(rdram, window, WINDOW(delay), field(rdram, window, WINDOW(speed)));
            set_field(rdram, window, WINDOW(advance), 0);
            MEM_B(window, WINDOW(type_state)) = scrolling;
            return step_done;
        case 5:
            set_field(rdram, window, WINDOW(instant), 1);
            break;
        case 6:
            set_field(rdram, window, WINDOW(instant), 0);
            set_field(rdram, window, WINDOW(delay), field(rdram, window, WINDOW(speed)));
            if (field(rdram, window, WINDOW(advance)) != 1) {
                return step_done;
            }
            break;
        case 8:
            type_space(rdram, window);
            break;
        case 10:
            set_field(rdram, window, WINDOW(row), field(rdram, window, WINDOW(row)) + 1);
            set_field(rdram, window, WINDOW(col), 0);
            break;
        case 12:
            set_field(rdram, window, WINDOW(speed), next_text_byte(rdram, window));
            break;
        case 13:
            next_text_byte(rdram, window);
            break;
        case 14: {
            uint32_t index = next_text_byte(rdram, window);
            if (type_glyph(rdram, ctx, window, MEM_WU(msg_font_page_ext, 0), index) &&
                !glyph_continues(rdram, window)) {
                return step_done;
            }
            break;
        }
        default:
            break;
        }
    }
}

void begin_scroll(uint8_t* rdram, uint32_t window) {
    MEM_B(window, WINDOW(scroll_state)) = scroll_moving;
    set_field(rdram, window, WINDOW(scroll_target), line_height * field(rdram, window, WINDOW(scroll_lines)));
}

void shift_one_line(uint8_t* rdram, uint32_t window) {
    for (int32_t r = 0; r < rows; r++) {
        for (int32_t j = 0; j < columns; j++) {
            MEM_W(cell_address(window, r, j), 0) = r + 1 < rows ? MEM_W(cell_address(window, r + 1, j), 0) : 0;
        }
    }
    int32_t first = MEM_W(row_offset_address(window, 0), 0);
    for (int32_t r = 0; r + 1 < rows; r++) {
        MEM_W(row_offset_address(window, r), 0) = MEM_W(row_offset_address(window, r + 1), 0);
    }
    MEM_W(row_offset_address(window, rows - 1), 0) = first;
    set_field(rdram, window, WINDOW(col), 0);
    set_field(rdram, window, WINDOW(row), field(rdram, window, WINDOW(row)) - 1);
}

void emit_strip_load(uint8_t* rdram, uint32_t address) {
    emit(rdram, 0xFD500000, address);
    emit(rdram, 0xF5500000, 0x07000000);
    emit(rdram, 0xE6000000, 0x00000000);
    emit(rdram, 0xF3000000, 0x070FF800);
    emit(rdram, 0xE7000000, 0x00000000);
    emit(rdram, 0xF5400200, 0x00000000);
    emit(rdram, 0xF2000000, 0x0003C0FC);
}

void emit_palette_load(uint8_t* rdram, uint32_t palette) {
    emit(rdram, 0xFD100000, msg_palettes + palette_size * palette);
    emit(rdram, 0xE8000000, 0x00000000);
    emit(rdram, 0xF5000100, 0x07000000);
    emit(rdram, 0xE6000000, 0x00000000);
    emit(rdram, 0xF0000000, 0x0703C000);
    emit(rdram, 0xE7000000, 0x00000000);
}

void emit_pipeline_end(uint8_t* rdram) {
    emit(rdram, 0xFCFFFFFF, 0xFFFCF279);
    emit(rdram, 0xB900031D, 0x0F0A7008);
}

void draw_window(uint8_t* rdram, recomp_context* ctx, uint32_t window) {
    call_routine(msg_window_draw, rdram, ctx, window);
}

void draw_prompt(uint8_t* rdram, recomp_context* ctx, uint32_t window) {
    call_routine(msg_prompt_draw, rdram, ctx, window);
}

} // namespace

RECOMP_FUNC void msg_windows_reset(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    for (uint32_t i = 0; i < window_count; i++) {
        uint32_t window = msg_windows + sizeof(MsgWindow) * i;
        clear_header(rdram, window);
        set_field(rdram, window, WINDOW(glyph_buf), (int32_t)(msg_window_glyphs + glyph_buffer_size * i));
        reset_row_offsets(rdram, window);
        set_field(rdram, window, WINDOW(finished), 0);
        set_field(rdram, window, WINDOW(advance), 0);
    }
}

RECOMP_FUNC void msg_windows_run(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    bool any_active = false;
    for (uint32_t i = 0; i < window_count; i++) {
        any_active = any_active || MEM_BU(msg_windows + sizeof(MsgWindow) * i, WINDOW(active)) != 0;
    }
    if (!any_active) {
        return;
    }
    emit(rdram, 0xE7000000, 0x00000000);
    emit(rdram, 0xBA001402, 0x00000000);
    emit(rdram, 0xFCFFFFFF, 0xFFFCF279);
    emit(rdram, 0xBA001301, 0x00000000);
    emit(rdram, 0xB900031D, 0x0F0A7008);
    emit(rdram, 0xBA000E02, 0x00008000);
    for (uint32_t i = 0; i < window_count; i++) {
        uint32_t window = msg_windows + sizeof(MsgWindow) * i;
        if (MEM_BU(window, WINDOW(active)) != 0) {
            call_routine(msg_window_step, rdram, ctx, window);
        }
    }
    emit_pipeline_end(rdram);
}

RECOMP_FUNC void msg_window_alloc(uint8_t* rdram, recomp_context* ctx) {
    for (uint32_t i = 0; i < window_count; i++) {
        uint32_t window = msg_windows + sizeof(MsgWindow) * i;
        if (MEM_BU(window, WINDOW(active)) == 0) {
            set_result(ctx, window);
            return;
        }
    }
    set_result(ctx, 0);
}

RECOMP_FUNC void msg_window_clear(uint8_t* rdram, recomp_context* ctx) {
    uint32_t window = arg0(ctx);
    clear_header(rdram, window);
    reset_row_offsets(rdram, window);
    set_field(rdram, window, WINDOW(finished), 0);
    set_field(rdram, window, WINDOW(advance), 0);
}

RECOMP_FUNC void msg_window_step(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t window = arg0(ctx);
    switch (MEM_B(window, WINDOW(state))) {
    case state_open:
        call_routine(msg_window_open, rdram, ctx, window);
        break;
    case state_typing:
        call_routine(msg_window_typing, rdram, ctx, window);
        break;
    case state_finished:
        if (!waits_for_player(rdram, window)) {
            int32_t delay = field(rdram, window, WINDOW(delay)) - 1;
            set_field(rdram, window, WINDOW(delay), delay);
            if (delay == 0 || field(rdram, window, WINDOW(advance)) == 1) {
                set_field(rdram, window, WINDOW(finished), 1);
                MEM_B(window, WINDOW(state)) = state_shown;
            }
            draw_window(rdram, ctx, window);
        } else {
            if (field(rdram, window, WINDOW(advance)) == 1) {
                MEM_B(window, WINDOW(state)) = state_shown;
                set_field(rdram, window, WINDOW(finished), 1);
            }
            draw_window(rdram, ctx, window);
            draw_prompt(rdram, ctx, window);
        }
        break;
    case state_shown:
        draw_window(rdram, ctx, window);
        break;
    default:
        break;
    }
}

RECOMP_FUNC void msg_window_open(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t window = arg0(ctx);
    call_routine(msg_window_cells_clear, rdram, ctx, window);
    set_field(rdram, window, WINDOW(delay), open_delay);
    set_field(rdram, window, WINDOW(clip_w), open_clip_w);
    set_field(rdram, window, WINDOW(clip_h), open_clip_h);
    set_field(rdram, window, WINDOW(colour), 0);
    set_field(rdram, window, WINDOW(instant), 0);
    set_field(rdram, window, WINDOW(clip_x), 0);
    set_field(rdram, window, WINDOW(clip_y), 0);
    set_field(rdram, window, WINDOW(scroll), 0);
    set_field(rdram, window, WINDOW(col), 0);
    set_field(rdram, window, WINDOW(row), 0);
    set_field(rdram, window, WINDOW(speed), open_speed);
    set_field(rdram, window, WINDOW(unused_48), 0);
    MEM_B(window, WINDOW(state)) = state_typing;
}

RECOMP_FUNC void msg_window_cells_clear(uint8_t* rdram, recomp_context* ctx) {
    uint32_t window = arg0(ctx);
    for (int32_t r = 0; r < rows; r++) {
        for (int32_t j = 0; j < columns; j++) {
            MEM_W(cell_address(window, r, j), 0) = 0;
        }
    }
}

RECOMP_FUNC void msg_window_typing(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t window = arg0(ctx);
    switch (MEM_B(window, WINDOW(type_state))) {
    case scrolling:
        call_routine(msg_window_scroll, rdram, ctx, window);
        break;
    case typing:
        call_routine(msg_window_type, rdram, ctx, window);
        if ((uint32_t)ctx->r2 == text_ended) {
            set_field(rdram, window, WINDOW(delay), finished_delay);
            MEM_B(window, WINDOW(state)) = state_finished;
        }
        draw_window(rdram, ctx, window);
        break;
    default:
        break;
    }
}

// One typing step: v0 0 while the delay runs, 1 when the step ended at a
// glyph or a pause code, 2 at the end of the text.
RECOMP_FUNC void msg_window_type(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t window = arg0(ctx);
    if (field(rdram, window, WINDOW(finished)) == 1) {
        set_field(rdram, window, WINDOW(delay), 0);
    } else {
        int32_t delay = field(rdram, window, WINDOW(delay)) - 1;
        set_field(rdram, window, WINDOW(delay), delay);
        if (delay > 0) {
            set_result(ctx, step_waiting);
            return;
        }
    }
    uint32_t result = type_step(rdram, ctx, window);
    set_field(rdram, window, WINDOW(instant), 0);
    set_result(ctx, result);
}

RECOMP_FUNC void msg_window_scroll(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t window = arg0(ctx);
    switch (MEM_B(window, WINDOW(scroll_state))) {
    case scroll_paused:
        if (!waits_for_player(rdram, window)) {
            int32_t step = field(rdram, window, WINDOW(advance)) == 1 ? 2 : 1;
            int32_t pause = field(rdram, window, WINDOW(scroll_pause)) - step;
            set_field(rdram, window, WINDOW(scroll_pause), pause);
            if (pause < 1) {
                begin_scroll(rdram, window);
            }
            draw_window(rdram, ctx, window);
        } else {
            if (field(rdram, window, WINDOW(advance)) == 1) {
                begin_scroll(rdram, window);
            }
            draw_window(rdram, ctx, window);
            draw_prompt(rdram, ctx, window);
        }
        break;
    case scroll_moving: {
        int32_t scroll = field(rdram, window, WINDOW(scroll)) + scroll_step;
        set_field(rdram, window, WINDOW(scroll), scroll);
        if (scroll >= field(rdram, window, WINDOW(scroll_target))) {
            MEM_B(window, WINDOW(scroll_state)) = scroll_shifting;
        }
        draw_window(rdram, ctx, window);
        break;
    }
    case scroll_shifting: {
        set_field(rdram, window, WINDOW(scroll), 0);
        int32_t lines = field(rdram, window, WINDOW(scroll_lines));
        for (int32_t n = 0; n < lines; n++) {
            shift_one_line(rdram, window);
        }
        MEM_B(window, WINDOW(type_state)) = typing;
        MEM_B(window, WINDOW(scroll_state)) = scroll_paused;
        set_field(rdram, window, WINDOW(advance), 0);
        draw_window(rdram, ctx, window);
        break;
    }
    default:
        break;
    }
}

RECOMP_FUNC void msg_window_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t window = arg0(ctx);
    int32_t x = field(rdram, window, WINDOW(x)), y = field(rdram, window, WINDOW(y));
    int32_t left = x + field(rdram, window, WINDOW(clip_x)), top = y + field(rdram, window, WINDOW(clip_y));
    int32_t right = left + field(rdram, window, WINDOW(clip_w)), bottom = top + field(rdram, window, WINDOW(clip_h));
    int32_t scroll = field(rdram, window, WINDOW(scroll));
    int64_t last_palette = -1;
    for (int32_t r = 0; r < rows; r++) {
        for (int32_t j = 0; j < columns; j++) {
            if (j % 4 == 0) {
                emit_strip_load(rdram, glyph_address(rdram, window, r, j));
            }
            uint32_t cell = MEM_WU(cell_address(window, r, j), 0);
            if ((cell & glyph_flag) == 0) {
                continue;
            }
            uint32_t palette = cell & 0xF;
            if (palette != last_palette) {
                emit_palette_load(rdram, palette);
                last_palette = palette;
            }
            int32_t gx = x + column_advance * j, gy = y + line_height * r - scroll;
            bool on_screen = (uint32_t)(gx + 16) < 336 && (uint32_t)(gy + 16) < 256;
            bool in_clip = left - 16 <= gx && gx < right && top - 16 <= gy && gy < bottom;
            if (on_screen && in_clip) {
                call_routine(msg_glyph_rect, rdram, ctx, window, (uint32_t)gx, (uint32_t)gy, (uint32_t)j);
            }
        }
    }
}

// a0 window, a1 x, a2 y, a3 column: the glyph's rows within the loaded strip,
// cut at the screen's left and right edges and the window's clip rows.
RECOMP_FUNC void msg_glyph_rect(uint8_t* rdram, recomp_context* ctx) {
    uint32_t window = arg0(ctx);
    int32_t gx = (int32_t)arg1(ctx), gy = (int32_t)arg2(ctx);
    uint32_t j = arg3(ctx);

    int32_t left, right, s_start;
    if (gx < 0) {
        left = 0;
        right = gx + 16;
        s_start = -gx;
    } else {
        left = gx;
        right = gx + 16 > 319 ? 320 : gx + 16;
        s_start = 0;
    }

    int32_t clip_top = field(rdram, window, WINDOW(y)) + field(rdram, window, WINDOW(clip_y));
    int32_t clip_bottom = clip_top + field(rdram, window, WINDOW(clip_h));
    clip_top = clip_top < 0 ? 0 : clip_top;
    clip_bottom = clip_bottom > 240 ? 240 : clip_bottom;
    int32_t top, bottom, t_start;
    if (gy < clip_top) {
        top = clip_top;
        bottom = gy + 16;
        t_start = clip_top - gy;
    } else {
        top = gy;
        bottom = gy + 16 >= clip_bottom ? clip_bottom : gy + 16;
        t_start = 0;
    }

    uint32_t t = 16 * (j & 3) + (uint32_t)t_start;
    emit(rdram, 0xE4000000 | ((uint32_t)right & 0x3FF) << 14 | ((uint32_t)bottom << 2 & 0xFFC),
         ((uint32_t)left << 2 & 0xFFC) << 12 | ((uint32_t)top << 2 & 0xFFC));
    emit(rdram, 0xB4000000, ((uint32_t)s_start << 5) << 16 | (t & 0x7FF) << 5);
    emit(rdram, 0xB3000000, 0x04000400);
}

RECOMP_FUNC void msg_prompt_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t window = arg0(ctx);
    int16_t prompt_frame = MEM_H(window, WINDOW(prompt_frame));
    int32_t bob = MEM_W(msg_prompt_bob + 4 * (uint32_t)(int32_t)prompt_frame, 0);
    call_routine(text_draw_big_char, rdram, ctx, 3, (uint32_t)(field(rdram, window, WINDOW(x)) + 200),
                 (uint32_t)(field(rdram, window, WINDOW(y)) + 40 + bob), 4);
    prompt_frame = (int16_t)(prompt_frame + 1);
    MEM_H(window, WINDOW(prompt_frame)) = prompt_frame == prompt_frames ? 0 : prompt_frame;
}
