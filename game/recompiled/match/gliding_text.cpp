// The gliding text (kind 4): a formatted number that glides in 32 frames to
// a fixed place (variant 0), or waits on the side panel until its line of
// the results list has scrolled into view and then flies onto it (variant 1).
#include <bit>

#include "match/fx_objects.h"

using namespace zbc::game;
using namespace zbc::game::match;

namespace {

constexpr uint32_t free_glide_states = 0x80082BE0, linked_glide_states = 0x80082BEC;
// While set, the side panel draws the player's count itself.
constexpr uint32_t panel_count_shown = 0x801D7B96;

constexpr int32_t glide_frames = 32;
constexpr int32_t follow_budget = 64;
constexpr float line_in_view_y = 184.0f;
constexpr int32_t highlight_palette = 4;

float moved(float position, int32_t speed) {
    return (float)((double)position + (double)speed / 65535.0);
}

int32_t glide_speed(int32_t target, float position) {
    return (int32_t)((uint32_t)(target - TRUNC_W_S(position)) * 65536u) / glide_frames;
}

// The remaining distance as a signed 16-bit value in 16.16, in n steps.
int32_t follow_speed(float target, float position, int32_t n) {
    int16_t difference = (int16_t)(TRUNC_W_S(target) - TRUNC_W_S(position));
    return (int32_t)((uint32_t)(int32_t)difference << 16) / n;
}

} // namespace

RECOMP_FUNC void fx_glide_update(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t record = arg0(ctx);
    if (MEM_BU(record, fx::variant) != 0) {
        call_routine(fx_glide_run_linked, rdram, ctx, record);
    } else {
        call_routine(fx_glide_run_free, rdram, ctx, record);
    }
}

RECOMP_FUNC void fx_glide_run_free(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t record = arg0(ctx);
    call_table_entry(rdram, ctx, free_glide_states + 4 * (uint32_t)(int32_t)fx_state(rdram, record));
}

RECOMP_FUNC void fx_glide_run_linked(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t record = arg0(ctx);
    call_table_entry(rdram, ctx, linked_glide_states + 4 * (uint32_t)(int32_t)fx_state(rdram, record));
}

RECOMP_FUNC void fx_glide_aim(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = arg0(ctx);
    set_fx_state(rdram, record, fx_state(rdram, record) + 1);
    MEM_W(record, fx::w2C) = glide_speed(MEM_W(record, fx::w24), fx_float(rdram, record, fx::x));
    MEM_W(record, fx::w30) = glide_speed(MEM_W(record, fx::w28), fx_float(rdram, record, fx::y));
    MEM_W(record, fx::w34) = glide_frames;
    MEM_BU(record, fx::layer) = 0;
}

// The divisor 65535 makes each step a little long: the last one snaps.
RECOMP_FUNC void fx_glide_move(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = arg0(ctx);
    set_fx_float(rdram, record, fx::x, moved(fx_float(rdram, record, fx::x), MEM_W(record, fx::w2C)));
    set_fx_float(rdram, record, fx::y, moved(fx_float(rdram, record, fx::y), MEM_W(record, fx::w30)));
    int32_t left = MEM_W(record, fx::w34);
    MEM_W(record, fx::w34) = left - 1;
    if (left == 1) {
        set_fx_float(rdram, record, fx::x, (float)MEM_W(record, fx::w24));
        set_fx_float(rdram, record, fx::y, (float)MEM_W(record, fx::w28));
        set_fx_state(rdram, record, fx_state(rdram, record) + 1);
    }
}

ZBC_EMPTY_ROUTINE(fx_empty_b)

RECOMP_FUNC void fx_glide_wait(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = arg0(ctx);
    uint32_t line = MEM_WU(record, fx::w24);
    if (fx_float(rdram, line, fx::y) < line_in_view_y) {
        MEM_W(record, fx::w34) = follow_budget;
        set_fx_state(rdram, record, fx_state(rdram, record) + 1);
        MEM_BU(panel_count_shown, 0) = 0;
        MEM_BU(record, fx::layer) = 0;
    }
}

// Closes the remaining distance in n equal steps, re-aimed every frame at
// the line, which may still be moving.
RECOMP_FUNC void fx_glide_follow(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = arg0(ctx);
    uint32_t line = MEM_WU(record, fx::w24);
    uint16_t held = result_player_held(rdram, "fx_glide_follow");
    int32_t pace = (held & button_l_or_r) != 0 ? 4 : (held & button_a_or_b) != 0 ? 3 : 2;
    int32_t budget = MEM_W(record, fx::w34) - pace;
    MEM_W(record, fx::w34) = budget;
    int32_t n = budget / pace;
    if (n <= 0) {
        n = 1;
    }
    float line_x = fx_float(rdram, line, fx::x), line_y = fx_float(rdram, line, fx::y);
    MEM_W(record, fx::w2C) = follow_speed(line_x, fx_float(rdram, record, fx::x), n);
    MEM_W(record, fx::w30) = follow_speed(line_y, fx_float(rdram, record, fx::y), n);
    set_fx_float(rdram, record, fx::x, moved(fx_float(rdram, record, fx::x), MEM_W(record, fx::w2C)));
    set_fx_float(rdram, record, fx::y, moved(fx_float(rdram, record, fx::y), MEM_W(record, fx::w30)));
    if (n == 1) {
        set_fx_state(rdram, record, fx_state(rdram, record) + 1);
        MEM_W(line, fx::w1C) = highlight_palette;
        set_fx_float(rdram, record, fx::x, (float)TRUNC_W_S(line_x));
        set_fx_float(rdram, record, fx::y, (float)TRUNC_W_S(line_y));
    }
}

RECOMP_FUNC void fx_glide_free(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    call_routine(fx_obj_free, rdram, ctx, arg0(ctx));
}

RECOMP_FUNC void fx_glide_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t record = arg0(ctx);
    MEM_W(frame.sp(), 16) = (int32_t)std::bit_cast<uint32_t>(1.0f);
    MEM_W(frame.sp(), 20) = (int32_t)std::bit_cast<uint32_t>(1.0f);
    MEM_W(frame.sp(), 24) = MEM_BU(record, fx::w18_low);
    call_routine(text_draw_scaled, rdram, ctx, MEM_WU(record, fx::w20),
                 (uint32_t)TRUNC_W_S(fx_float(rdram, record, fx::x)),
                 (uint32_t)TRUNC_W_S(fx_float(rdram, record, fx::y)), MEM_WU(record, fx::w1C));
}
