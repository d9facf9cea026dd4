// The demo's picture popups: a picture that springs open, opens a message
// window beside it, and shrinks away once the message is done, telling the
// demo script through demo_msg_status where it is (1 opening, 2 message
// done, 0 closed). While the panel player is fixed, A, B, L or R skip the
// opening and the closing.
#include "gameplay/player_state.h"
#include "graphics/actor_geometry.h"

using namespace zbc::game;
using namespace zbc::game::graphics;

namespace {

constexpr uint32_t popup_states = 0x800817D8;
constexpr uint32_t message_pictures = 0x8007C6E4, message_texts = 0x80090540;
constexpr uint32_t demo_msg_status = 0x801D7B88, demo_mirror = 0x801D7B9B, panel_player_fixed = 0x801D7B9C;
constexpr uint32_t dialog_window = 0x800D5030;
constexpr uint32_t pad_pressed_records = 0x800CCC38, pad_record_size = 6;
constexpr uint16_t skip_buttons = 0xC030; // A, B, L, R

constexpr uint32_t template_tlut = 0x801CDCC8, popup_tlut = 0x8015AD00;
constexpr uint8_t popup_alpha = 230, popup_layer = 3;
constexpr uint8_t draw_template = 1, draw_translucent = 2;

// The rates and limits of the opening and closing (game data).
constexpr uint32_t open_grow_x = 0x800AD2C8, open_grow_x_limit = 0x800AD2D0;
constexpr uint32_t open_stretch_x = 0x800AD2D8, open_stretch_x_limit = 0x800AD2E0, open_grow_y = 0x800AD2E8;
constexpr uint32_t open_stretch_y = 0x800AD2F0, open_stretch_y_limit = 0x800AD2F8;
constexpr uint32_t open_settle_x = 0x800AD300, open_settle_x_limit = 0x800AD308;
constexpr uint32_t open_settle_y = 0x800AD310, open_settle_y_limit = 0x800AD318;
constexpr uint32_t close_grow = 0x800AD320, close_grow_limit = 0x800AD328, close_shrink = 0x800AD330;

namespace window {
constexpr uint32_t active = 0x00, state = 0x04, type_state = 0x05, scroll_state = 0x06, x = 0x08, y = 0x0C;
constexpr uint32_t text = 0x14, prompt = 0x66, finished = 0x68, advance = 0x6C;
} // namespace window

enum : uint8_t { status_closed = 0, status_opening = 1, status_message_done = 2 };

float scale(uint8_t* rdram, uint32_t a, uint32_t field) {
    return actor_float(rdram, a, field);
}

void set_scale(uint8_t* rdram, uint32_t a, uint32_t field, float value) {
    set_actor_float(rdram, a, field, value);
}

// scale += the game's rate, in double precision, stored as f32.
float step_scale(uint8_t* rdram, uint32_t a, uint32_t field, uint32_t rate, double sign) {
    float value = (float)((double)scale(rdram, a, field) + sign * game_double(rdram, rate));
    set_scale(rdram, a, field, value);
    return value;
}

bool reached(float value, uint32_t limit, uint8_t* rdram) {
    return (double)value >= game_double(rdram, limit);
}

bool below(float value, uint32_t limit, uint8_t* rdram) {
    return (double)value < game_double(rdram, limit);
}

// A, B, L or R newly pressed on the panel player's pad while it is fixed.
bool skip_pressed(uint8_t* rdram) {
    if (MEM_BU(panel_player_fixed, 0) == 0) {
        return false;
    }
    uint32_t pad = MEM_BU(gameplay::player1_record, 0) == 0 ? 1 : 0;
    return (MEM_HU(pad_pressed_records + pad_record_size * pad, 0) & skip_buttons) != 0;
}

int8_t message_picture(uint8_t* rdram, uint32_t a) {
    return MEM_B(message_pictures + (uint32_t)MEM_W(a, ACTOR(param4)), 0);
}

void popup_setup(uint8_t* rdram, recomp_context* ctx, uint32_t a) {
    MEM_BU(a, ACTOR(substate)) = 1;
    MEM_BU(demo_msg_status, 0) = status_opening;
    int32_t p = message_picture(rdram, a);
    // The mirrored demo shows the other side's pictures.
    if (MEM_BU(demo_mirror, 0) != 0) {
        switch (p) {
        case 5: p = 9; break;
        case 9: p = 5; break;
        case 19: p = 21; break;
        case 21: p = 19; break;
        default: break;
        }
    }
    MEM_BU(a, ACTOR(visible)) = 1;
    MEM_BU(a, ACTOR(draw_kind)) = draw_template;
    MEM_WU(a, ACTOR(tlut)) = template_tlut;
    call_routine(bg_object_from_template, rdram, ctx, a, (uint32_t)p);
    MEM_BU(a, ACTOR(draw_kind)) = draw_translucent;
    MEM_BU(a, ACTOR(alpha)) = popup_alpha;
    MEM_BU(a, ACTOR(layer)) = popup_layer;
    MEM_WU(a, ACTOR(tlut)) = popup_tlut;
    int32_t width = MEM_HU(a, BG(imageW)) >> 2, height = MEM_HU(a, BG(imageH)) >> 2;
    MEM_W(a, ACTOR(param2)) = width;
    MEM_W(a, ACTOR(param3)) = height;
    MEM_W(a, ACTOR(param0)) = (MEM_H(a, BG(frameX)) >> 2) + width / 2;
    MEM_W(a, ACTOR(param1)) = (MEM_H(a, BG(frameY)) >> 2) + height / 2;
    set_scale(rdram, a, ACTOR(scale_x), 0.1f);
    set_scale(rdram, a, ACTOR(scale_y), 0.1f);
}

} // namespace

RECOMP_FUNC void popup_actor_run(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    GuestFrame frame(ctx, 0x18);
    // The pause test of the side-bound families: here param0 holds the
    // popup's centre x, so the bit tested follows its parity, as in the game.
    if (actor_side_paused(rdram, a)) {
        MEM_BU(a, ACTOR(visible)) = 0;
        return;
    }
    MEM_BU(a, ACTOR(visible)) = 1;
    call_table_routine(rdram, ctx, popup_states + 4u * MEM_BU(a, ACTOR(state)), a);
    actor_scaled_frame(rdram, a, (float)MEM_W(a, ACTOR(param0)), (float)MEM_W(a, ACTOR(param1)));
}

RECOMP_FUNC void popup_open(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    GuestFrame frame(ctx, 0x20);
    switch (MEM_BU(a, ACTOR(substate))) {
    case 0:
        popup_setup(rdram, ctx, a);
        break;
    case 1:
        if (reached(step_scale(rdram, a, ACTOR(scale_x), open_grow_x, 1.0), open_grow_x_limit, rdram)) {
            MEM_BU(a, ACTOR(substate)) = 2;
        }
        break;
    case 2:
        if (reached(step_scale(rdram, a, ACTOR(scale_x), open_stretch_x, 1.0), open_stretch_x_limit, rdram)) {
            set_scale(rdram, a, ACTOR(scale_x), 1.5f);
            MEM_BU(a, ACTOR(substate)) = 3;
        }
        step_scale(rdram, a, ACTOR(scale_y), open_grow_y, 1.0);
        break;
    case 3:
        if (reached(step_scale(rdram, a, ACTOR(scale_y), open_stretch_y, 1.0), open_stretch_y_limit, rdram)) {
            set_scale(rdram, a, ACTOR(scale_y), 1.5f);
            MEM_BU(a, ACTOR(substate)) = 4;
        }
        if (below(step_scale(rdram, a, ACTOR(scale_x), open_settle_x, -1.0), open_settle_x_limit, rdram)) {
            set_scale(rdram, a, ACTOR(scale_x), 1.0f);
        }
        break;
    case 4:
        if (below(step_scale(rdram, a, ACTOR(scale_y), open_settle_y, -1.0), open_settle_y_limit, rdram)) {
            set_scale(rdram, a, ACTOR(scale_y), 1.0f);
            MEM_BU(a, ACTOR(substate)) = 0;
            actor_next_state(rdram, a);
            return;
        }
        break;
    default:
        break;
    }
    if (skip_pressed(rdram)) {
        MEM_BU(a, ACTOR(state)) = 1;
        MEM_BU(a, ACTOR(substate)) = 0;
        set_scale(rdram, a, ACTOR(scale_x), 1.0f);
        set_scale(rdram, a, ACTOR(scale_y), 1.0f);
    }
}

RECOMP_FUNC void popup_message(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    GuestFrame frame(ctx, 0x20);
    if (MEM_BU(a, ACTOR(substate)) == 0) {
        MEM_BU(a, ACTOR(substate)) = 1;
        // Every window is freed first, so the one taken next is always there.
        msg_windows_reset(rdram, ctx);
        msg_window_alloc(rdram, ctx);
        uint32_t w = (uint32_t)ctx->r2;
        MEM_W(dialog_window, 0) = (int32_t)w;
        MEM_BU(w, window::active) = 1;
        MEM_W(w, window::x) = (MEM_H(a, BG(frameX)) >> 2) + 8;
        MEM_W(w, window::y) = (MEM_H(a, BG(frameY)) >> 2) + (message_picture(rdram, a) < 19 ? 16 : 8);
        MEM_W(w, window::advance) = 0;
        MEM_W(w, window::text) = MEM_W(message_texts + 4u * (uint32_t)MEM_W(a, ACTOR(param4)), 0);
        MEM_HU(w, window::prompt) = 0;
        MEM_BU(w, window::scroll_state) = 0;
        MEM_BU(w, window::type_state) = 0;
        MEM_BU(w, window::state) = 0;
        return;
    }
    if (MEM_BU(a, ACTOR(substate)) != 1) {
        return;
    }
    uint32_t w = MEM_WU(dialog_window, 0);
    if (skip_pressed(rdram)) {
        MEM_W(w, window::advance) = 1;
    }
    if (MEM_W(w, window::finished) != 0) {
        MEM_BU(a, ACTOR(substate)) = 0;
        actor_next_state(rdram, a);
        MEM_BU(demo_msg_status, 0) = status_message_done;
        call_routine(msg_window_clear, rdram, ctx, w);
    }
}

RECOMP_FUNC void popup_close(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    GuestFrame frame(ctx, 0x18);
    switch (MEM_BU(a, ACTOR(substate))) {
    case 0:
        MEM_BU(a, ACTOR(substate)) = 1;
        MEM_BU(a, ACTOR(draw_kind)) = draw_translucent;
        MEM_BU(a, ACTOR(alpha)) = popup_alpha;
        break;
    case 1: {
        float s = step_scale(rdram, a, ACTOR(scale_y), close_grow, 1.0);
        set_scale(rdram, a, ACTOR(scale_x), s);
        if (reached(s, close_grow_limit, rdram)) {
            MEM_BU(a, ACTOR(substate)) = 2;
        }
        break;
    }
    case 2: {
        float s = step_scale(rdram, a, ACTOR(scale_y), close_shrink, -1.0);
        set_scale(rdram, a, ACTOR(scale_x), s);
        uint8_t alpha = (uint8_t)(MEM_BU(a, ACTOR(alpha)) - 10);
        MEM_BU(a, ACTOR(alpha)) = alpha;
        if (alpha < 51) {
            MEM_BU(a, ACTOR(substate)) = 3;
        }
        break;
    }
    case 3:
        MEM_BU(demo_msg_status, 0) = status_closed;
        call_routine(actor_free, rdram, ctx, a);
        return;
    default:
        break;
    }
    if (skip_pressed(rdram)) {
        MEM_BU(a, ACTOR(substate)) = 3;
    }
}
