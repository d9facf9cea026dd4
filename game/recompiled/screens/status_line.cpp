// The status line at the bottom of the match screen and the small texts and
// pictures that routine tables of the game data draw on other screens.
#include <cassert>

#include "screens/screens_state.h"

using namespace zbc::game;
using namespace zbc::game::screens;

namespace {

constexpr uint32_t status_off = 0x801D2070;
constexpr uint32_t first_count = 0x801D7B38, first_second = 0x801D7B3A;
constexpr uint32_t second_count = 0x801D7B3C, second_second = 0x801D7B3E;
constexpr uint32_t status_layout = 0x801D7B40;
constexpr uint32_t second_line_shown = 0x801D7B4A, second_label_chosen = 0x801D7B4B;
constexpr uint32_t labels[2] = {0x8007C22C, 0x8007C234};
constexpr uint32_t short_format = 0x800AD708, long_format = 0x800AD710;
constexpr uint8_t short_layout = 1;

constexpr int32_t line_y = 216, first_x = 22, second_x_short = 226, second_x_long = 194;
[[maybe_unused]] constexpr uint32_t status_buffer_size = 24;
constexpr uint32_t status_frame_size = 0x40, status_buffer_offset = 0x20;

constexpr uint32_t caption_top = 0x800AD720, caption_bottom_pointer = 0x80082C30;
constexpr uint32_t blink_text = 0x800AD728;

constexpr uint32_t strip_pictures = 0x80085D30;
constexpr uint32_t strip_setup_list = 0x80079830;
constexpr uint32_t strip_piece_count = 4, strip_piece_width = 16;

// The count's plural mark: a space for 0 and 1, an S from 2 on.
uint32_t plural_mark(uint8_t count) {
    return count < 2 ? ' ' : 'S';
}

// Formats one line into the frame's buffer and draws it at (x, line_y).
void status_line(uint8_t* rdram, recomp_context* ctx, const GuestFrame& frame, uint32_t label, uint32_t count_at,
                 uint32_t second_at, int32_t x_short, int32_t x_long) {
    uint32_t buffer = frame.sp() + status_buffer_offset;
    uint8_t count = MEM_BU(count_at, 0);
    uint8_t layout = MEM_BU(status_layout, 0);
    MEM_W(frame.sp(), 0x10) = count;
    if (layout == short_layout) {
        call_routine(game_sprintf, rdram, ctx, buffer, short_format, label, plural_mark(count));
    } else {
        MEM_W(frame.sp(), 0x14) = MEM_BU(second_at, 0);
        MEM_W(frame.sp(), 0x18) = layout;
        call_routine(game_sprintf, rdram, ctx, buffer, long_format, label, plural_mark(count));
    }
    // The game's formats and values fit the buffer; a longer line would run
    // over the rest of the guest stack frame.
    assert((uint32_t)ctx->r2 < status_buffer_size && "status line longer than its 24-byte buffer");
    call_routine(text_draw_string, rdram, ctx, buffer, (uint32_t)(layout == short_layout ? x_short : x_long),
                 line_y, 0);
}

} // namespace

RECOMP_FUNC void strip_image_draw(uint8_t* rdram, recomp_context* ctx) {
    int32_t x = (int32_t)arg0(ctx), y = (int32_t)arg1(ctx);
    int32_t picture = (int8_t)(uint8_t)arg2(ctx);
    uint32_t pieces = MEM_WU(strip_pictures + (uint32_t)(4 * picture), 0);
    append_command(rdram, 0x06000000, strip_setup_list);
    auto coordinate = [](int32_t pixels) { return (uint32_t)mul32(pixels, 4) & 0xFFC; };
    for (uint32_t i = 0; i < strip_piece_count; i++) {
        uint32_t image = MEM_WU(pieces + 4 * i, 0);
        int32_t left = add32(x, (int32_t)(strip_piece_width * i));
        append_command(rdram, 0xFD100000, image);
        append_command(rdram, 0xF5100000, 0x07000000);
        append_command(rdram, 0xE6000000, 0);
        append_command(rdram, 0xF3000000, 0x070FF200);
        append_command(rdram, 0xE7000000, 0);
        append_command(rdram, 0xF5100800, 0);
        append_command(rdram, 0xF2000000, 0x0003C03C);
        append_command(rdram, 0xE4000000 | coordinate(add32(left, 16)) << 12 | coordinate(add32(y, 16)),
                       coordinate(left) << 12 | coordinate(y));
        append_command(rdram, 0xB4000000, 0);
        append_command(rdram, 0xB3000000, 0x04000400);
    }
}

RECOMP_FUNC void status_line_draw(uint8_t* rdram, recomp_context* ctx) {
    if (MEM_BU(status_off, 0) != 0) {
        return;
    }
    GuestFrame frame(ctx, status_frame_size);
    uint32_t label = labels[MEM_BU(second_label_chosen, 0) != 0 ? 1 : 0];
    status_line(rdram, ctx, frame, label, first_count, first_second, first_x, first_x);
    if (MEM_BU(second_line_shown, 0) == 1) {
        status_line(rdram, ctx, frame, label, second_count, second_second, second_x_short, second_x_long);
    }
}

RECOMP_FUNC void caption_pair_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    call_routine(text_draw_string, rdram, ctx, caption_top, 134, 150, 0);
    call_routine(text_draw_string, rdram, ctx, MEM_WU(caption_bottom_pointer, 0), 76, 170, 0);
}

ZBC_EMPTY_ROUTINE(screen_empty)

RECOMP_FUNC void blink_text_draw(uint8_t* rdram, recomp_context* ctx) {
    if ((MEM_HU(draw_frame_count, 0) & 0x30) != 0) {
        GuestFrame frame(ctx, 0x18);
        call_routine(text_draw_string, rdram, ctx, blink_text, 124, 152, 0);
    }
}
