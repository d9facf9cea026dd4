// The results list (kind 3): 22 lines that scroll up together beside the
// result player's field, fading in near the bottom. The heading stops at the
// top of the list area, the other lines fade out and leave, and the line of
// the player's count stops in the middle and hands its two numbers over to
// two gliding texts when the tally releases its effects.
#include <bit>

#include "match/fx_objects.h"

using namespace zbc::game;
using namespace zbc::game::match;

namespace {

constexpr uint32_t list_states = 0x80082BC0;
constexpr uint32_t heading_text = 0x800AD690;
constexpr uint32_t number_format = 0x800AD688, last_number_format = 0x800AD69C, value_format = 0x800AD68C;
// Value of line k (1..21) at 0x8007C01E + 2k.
constexpr uint32_t line_values = 0x8007C01E;
constexpr uint32_t count_text = 0x801BC720, value_text = 0x80103030;

constexpr uint32_t shown_count = 0x73;
constexpr uint8_t last_line = 21;
constexpr int32_t count_cap = 20;
constexpr int8_t waiting_state = 3, free_state = 4;

constexpr float list_x[2] = {206.0f, 34.0f};
constexpr int32_t count_target_x[2] = {58, 230}, value_target_x[2] = {66, 238};
constexpr int32_t count_target_y = 104, value_target_y = 128;
constexpr float stop_y = 121.0f, top_y = 72.0f;
constexpr int32_t first_line_y = 216, line_height = 8;
constexpr float value_offset_x = 32.0f;

uint32_t result_record(uint8_t* rdram, const char* routine) {
    return checked_pointer(rdram, result_player, player_record_size, routine, __FILE__, __LINE__);
}

// Pixels per frame: 4 with L or R held, 3 with A or B, else 2.
float scroll_speed(uint8_t* rdram) {
    uint16_t held = result_player_held(rdram, "fx_list_scroll");
    return (held & button_l_or_r) != 0 ? 4.0f : (held & button_a_or_b) != 0 ? 3.0f : 2.0f;
}

float scrolled(uint8_t* rdram, uint32_t record, float speed) {
    float y = fx_float(rdram, record, fx::y) - speed;
    set_fx_float(rdram, record, fx::y, y);
    return y;
}

void format(uint8_t* rdram, recomp_context* ctx, uint32_t buffer, uint32_t format_text, int32_t value) {
    call_routine(game_sprintf, rdram, ctx, buffer, format_text, (uint32_t)value);
}

int32_t line_value(uint8_t* rdram, uint8_t line) {
    return MEM_H(line_values + 2 * (uint32_t)line, 0);
}

void glide(uint8_t* rdram, recomp_context* ctx, uint32_t line, float x_offset, uint32_t text, int32_t target_x,
           int32_t target_y, uint32_t format_text, int32_t value, bool star) {
    uint32_t record = call_for_result(fx_obj_alloc, rdram, ctx);
    if (record == 0) {
        return;
    }
    MEM_BU(record, fx::active) = 1;
    MEM_BU(record, fx::kind) = fx_kind_glide;
    MEM_BU(record, fx::variant) = 0;
    MEM_W(record, fx::w18) = 255;
    MEM_W(record, fx::w1C) = MEM_W(line, fx::w1C);
    set_fx_float(rdram, record, fx::x, fx_float(rdram, line, fx::x) + x_offset);
    set_fx_float(rdram, record, fx::y, fx_float(rdram, line, fx::y));
    format(rdram, ctx, text, format_text, value);
    if (star) {
        call_routine(func_8002AF20, rdram, ctx, text);
    }
    MEM_W(record, fx::w20) = (int32_t)text;
    MEM_W(record, fx::w24) = target_x;
    MEM_W(record, fx::w28) = target_y;
}

void draw_text(uint8_t* rdram, recomp_context* ctx, uint32_t sp, uint32_t record, uint32_t text, float x, float y) {
    MEM_W(sp, 16) = (int32_t)std::bit_cast<uint32_t>(1.0f);
    MEM_W(sp, 20) = (int32_t)std::bit_cast<uint32_t>(1.0f);
    MEM_W(sp, 24) = MEM_BU(record, fx::w18_low);
    call_routine(text_draw_scaled, rdram, ctx, text, (uint32_t)TRUNC_W_S(x), (uint32_t)TRUNC_W_S(y),
                 MEM_WU(record, fx::w1C));
}

} // namespace

RECOMP_FUNC void fx_list_update(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t record = arg0(ctx);
    call_table_entry(rdram, ctx, list_states + 4 * (uint32_t)(int32_t)fx_state(rdram, record));
}

RECOMP_FUNC void fx_list_init(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = arg0(ctx);
    set_fx_state(rdram, record, fx_state(rdram, record) + 2);
    set_fx_float(rdram, record, fx::x, list_x[result_player_side(rdram, "fx_list_init")]);
    MEM_W(record, fx::w18) = 0;
    MEM_BU(record, fx::layer) = 0;
    uint8_t line = MEM_BU(record, fx::variant);
    set_fx_float(rdram, record, fx::y, (float)(first_line_y + line_height * line));
    MEM_W(record, fx::w1C) = line != 0 ? 0 : 1;
}

RECOMP_FUNC void fx_state_advance(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = arg0(ctx);
    set_fx_state(rdram, record, fx_state(rdram, record) + 1);
}

RECOMP_FUNC void fx_list_scroll(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = arg0(ctx);
    float speed = scroll_speed(rdram);
    switch (MEM_BU(record, fx::substate)) {
    case 0:
        if (scrolled(rdram, record, speed) < 208.0f) {
            MEM_BU(record, fx::substate) = 1;
        }
        break;
    case 1: {
        float y = scrolled(rdram, record, speed);
        MEM_W(record, fx::w18) = MEM_W(record, fx::w18) + 8;
        if (y <= 184.0f) {
            MEM_W(record, fx::w18) = 255;
            MEM_BU(record, fx::substate) = 2;
        }
        break;
    }
    case 2: {
        uint32_t r = result_record(rdram, "fx_list_scroll");
        int32_t h = MEM_BU(r, shown_count) < count_cap ? MEM_BU(r, shown_count) : count_cap;
        float y = scrolled(rdram, record, speed);
        if (y <= 104.0f) {
            MEM_BU(record, fx::substate) = MEM_BU(record, fx::variant) != 0 ? 3 : 4;
        }
        if (h == MEM_B(record, fx::variant) - 1 && y <= stop_y) {
            set_fx_float(rdram, record, fx::y, stop_y);
            MEM_BU(record, fx::substate) = 0;
            set_fx_state(rdram, record, fx_state(rdram, record) + 1);
        }
        break;
    }
    case 3: {
        int32_t level = MEM_W(record, fx::w18);
        MEM_W(record, fx::w18) = level > 10 ? level - 8 : 0;
        if (scrolled(rdram, record, speed) <= top_y) {
            set_fx_state(rdram, record, free_state);
            MEM_W(record, fx::w18) = 0;
        }
        break;
    }
    case 4:
        if (scrolled(rdram, record, speed) <= top_y) {
            set_fx_float(rdram, record, fx::y, top_y);
            MEM_BU(record, fx::substate) = 5;
        }
        break;
    default:
        break;
    }
}

RECOMP_FUNC void fx_list_hand_over(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t line = arg0(ctx);
    switch (MEM_BU(line, fx::substate)) {
    case 0:
        if (MEM_BU(fx_release_state, 0) != 0) {
            MEM_BU(line, fx::substate) = 1;
        }
        break;
    case 1: {
        set_fx_state(rdram, line, fx_state(rdram, line) + 1);
        uint32_t r = result_record(rdram, "fx_list_hand_over");
        uint8_t side = MEM_BU(r, player::side) & 1;
        glide(rdram, ctx, line, 0.0f, count_text, count_target_x[side], count_target_y, number_format,
              MEM_BU(r, shown_count), false);
        glide(rdram, ctx, line, value_offset_x, value_text, value_target_x[side], value_target_y, value_format,
              line_value(rdram, MEM_BU(line, fx::variant)), true);
        break;
    }
    default:
        break;
    }
}

RECOMP_FUNC void fx_list_free(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    call_routine(fx_obj_free, rdram, ctx, arg0(ctx));
}

RECOMP_FUNC void fx_list_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x38);
    uint32_t record = arg0(ctx);
    uint32_t buffer = frame.sp() + 0x20;
    float x = fx_float(rdram, record, fx::x), y = fx_float(rdram, record, fx::y);
    uint8_t line = MEM_BU(record, fx::variant);
    if (line == 0) {
        draw_text(rdram, ctx, frame.sp(), record, heading_text, x, y);
        return;
    }
    if (line != last_line) {
        format(rdram, ctx, buffer, number_format, line - 1);
    } else if (fx_state(rdram, record) == waiting_state) {
        format(rdram, ctx, buffer, number_format, MEM_BU(result_record(rdram, "fx_list_draw"), shown_count));
    } else {
        format(rdram, ctx, buffer, last_number_format, count_cap);
    }
    draw_text(rdram, ctx, frame.sp(), record, buffer, x, y);
    format(rdram, ctx, buffer, value_format, line_value(rdram, line));
    call_routine(func_8002AF20, rdram, ctx, buffer);
    draw_text(rdram, ctx, frame.sp(), record, buffer, (float)((double)x + 32.0), y);
}

// a0 text: its last space becomes '*'. The search stops at the text's start:
// a text without a space (or an empty one) is left as it is.
RECOMP_FUNC void func_8002AF20(uint8_t* rdram, recomp_context* ctx) {
    uint32_t text = arg0(ctx);
    call_routine(game_strlen, rdram, ctx, text);
    int32_t n = (int32_t)ctx->r2;
    for (int32_t i = n - 1; i >= 0; i--) {
        if (MEM_BU(text, (uint32_t)i) == ' ') {
            MEM_BU(text, (uint32_t)i) = '*';
            return;
        }
    }
}
