// Scripted actors of the demo and the match: the banner's state steps, the
// fades and the wait their state tables chain, and the parts of the
// controller diagram that follow a player's pad.
#include "gameplay/player_state.h"
#include "graphics/game_objects.h"

using namespace zbc::game;
using namespace zbc::game::graphics;

namespace {

constexpr uint32_t banner_states = 0x800817E4;
constexpr uint32_t banner_rectangles = 0x800817F4, banner_palettes = 0x8008181C;
constexpr uint32_t banner_template = 8, banner_palette_base = 0x8015C920, template_tlut = 0x801CDCC8;
constexpr uint32_t panel_parts = 0x80081824;
constexpr uint32_t dpad_pictures = 0x80081838;
constexpr uint32_t a_button_pictures = 0x80081860;
constexpr uint32_t b_button_pictures = 0x80081870;
constexpr uint32_t demo_attack_seq = 0x801D558C;
constexpr uint32_t char_select = 0x801D7B8B;
constexpr uint32_t marker_offsets = 0x8007C734;
constexpr uint32_t marker_template = 16;
constexpr uint32_t marker_tlut = 0x80152440;
constexpr uint32_t marker_images[2] = {0x80151C40, 0x80152040};
constexpr int32_t marker_frame_x[2] = {0x248, 0x2B8};
constexpr int32_t marker_frame_y = 0x370;

// A released direction or button stays shown for this many frames.
constexpr int32_t pad_hold_frames = 9;
// Parts drawn for player 1 sit 172 pixels further right (in quarter pixels).
constexpr int32_t right_part_shift = 0x2B0;

void next_state(uint8_t* rdram, uint32_t a) {
    MEM_BU(a, ACTOR(state)) = (uint8_t)(MEM_BU(a, ACTOR(state)) + 1);
}

// The player whose pad a controller part follows.
uint16_t part_pad(const uint8_t* rdram, uint32_t a) {
    uint32_t p = MEM_W(a, ACTOR(param3)) == 1 ? gameplay::player1_record : gameplay::player2_record;
    return MEM_HU(MEM_WU(p, PLAYER(pad_held)), 0);
}

void show_picture(uint8_t* rdram, uint32_t a, uint32_t entry) {
    MEM_HU(a, BG(imageX)) = (uint16_t)(MEM_BU(entry, 0) << 5);
    MEM_HU(a, BG(imageY)) = (uint16_t)(MEM_BU(entry, 1) << 5);
}

void place_picture(uint8_t* rdram, uint32_t a, uint32_t entry) {
    show_picture(rdram, a, entry);
    int32_t x = MEM_H(entry, 4) << 2;
    if (MEM_W(a, ACTOR(param3)) == 1) {
        x += right_part_shift;
    }
    MEM_H(a, BG(frameX)) = (int16_t)x;
    MEM_H(a, BG(frameY)) = (int16_t)(MEM_H(entry, 6) << 2);
}

// A button part: the pressed picture while held and for 8 frames after.
void button_part(uint8_t* rdram, uint32_t a, uint16_t button, uint32_t pictures) {
    bool pressed;
    if ((part_pad(rdram, a) & button) != 0) {
        MEM_W(a, ACTOR(param1)) = pad_hold_frames;
        pressed = true;
    } else {
        int32_t left = sub32(MEM_W(a, ACTOR(param1)), 1);
        MEM_W(a, ACTOR(param1)) = left;
        pressed = left > 0;
    }
    show_picture(rdram, a, pictures + (pressed ? 8 : 0));
}

} // namespace

RECOMP_FUNC void banner_actor_run(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    LOOKUP_FUNC(MEM_W(banner_states + 4u * MEM_BU(a, ACTOR(state)), 0))(rdram, ctx);
}

RECOMP_FUNC void banner_init(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    GuestFrame frame(ctx, 0x18);
    next_state(rdram, a);
    MEM_BU(a, ACTOR(visible)) = 1;
    MEM_BU(a, ACTOR(draw_kind)) = 1;
    MEM_WU(a, ACTOR(tlut)) = template_tlut;
    call_routine(bg_object_from_template, rdram, ctx, a, banner_template);
    MEM_BU(a, ACTOR(draw_kind)) = 2;
    MEM_BU(a, ACTOR(alpha)) = 0;
    int32_t b = MEM_W(a, ACTOR(param0));
    uint32_t rectangle = banner_rectangles + (uint32_t)(8 * b);
    MEM_HU(a, BG(imageX)) = (uint16_t)(MEM_BU(rectangle, 0) << 5);
    MEM_HU(a, BG(imageY)) = (uint16_t)(MEM_BU(rectangle, 1) << 5);
    MEM_HU(a, BG(frameW)) = (uint16_t)(MEM_BU(rectangle, 2) << 2);
    MEM_HU(a, BG(frameH)) = (uint16_t)(MEM_BU(rectangle, 3) << 2);
    int32_t x = MEM_H(rectangle, 4) << 2;
    if (MEM_W(a, ACTOR(param3)) == 1) {
        x += right_part_shift;
    }
    MEM_H(a, BG(frameX)) = (int16_t)x;
    MEM_H(a, BG(frameY)) = (int16_t)(MEM_H(rectangle, 6) << 2);
    MEM_BU(a, ACTOR(layer)) = 3;
    MEM_W(a, ACTOR(param2)) = 0;
    MEM_W(a, ACTOR(param1)) = 0;
    MEM_WU(a, ACTOR(tlut)) = banner_palette_base + (uint32_t)(32 * MEM_B(banner_palettes + (uint32_t)b, 0));
}

RECOMP_FUNC void panel_part_run(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    LOOKUP_FUNC(MEM_W(panel_parts + (uint32_t)(4 * MEM_W(a, ACTOR(param0))), 0))(rdram, ctx);
    if (MEM_HU(demo_attack_seq, 0) == 1) {
        MEM_BU(a, ACTOR(state)) = 3;
    }
}

RECOMP_FUNC void actor_fade_in(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    uint8_t alpha = (uint8_t)(MEM_BU(a, ACTOR(alpha)) + 10);
    MEM_BU(a, ACTOR(alpha)) = alpha;
    if (alpha > 240) {
        MEM_BU(a, ACTOR(alpha)) = 255;
        next_state(rdram, a);
    }
}

RECOMP_FUNC void actor_wait(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    int32_t left = sub32(MEM_W(a, ACTOR(timer)), 1);
    MEM_W(a, ACTOR(timer)) = left;
    if (left == 0) {
        next_state(rdram, a);
    }
}

RECOMP_FUNC void actor_fade_out_10(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    uint8_t alpha = (uint8_t)(MEM_BU(a, ACTOR(alpha)) - 10);
    MEM_BU(a, ACTOR(alpha)) = alpha;
    if (alpha < 11) {
        call_routine(actor_free, rdram, ctx, a);
    }
}

RECOMP_FUNC void actor_fade_out_20(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    uint8_t alpha = (uint8_t)(MEM_BU(a, ACTOR(alpha)) - 10);
    MEM_BU(a, ACTOR(alpha)) = alpha;
    if (alpha < 20) {
        call_routine(actor_free, rdram, ctx, a);
    }
}

RECOMP_FUNC void pad_dpad_indicator(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    uint16_t held = part_pad(rdram, a);
    uint16_t direction = 0;
    for (uint16_t button : {gameplay::button_up, gameplay::button_down, gameplay::button_left,
                            gameplay::button_right}) {
        if ((held & button) != 0) {
            direction = button;
            break;
        }
    }
    if (direction != 0) {
        MEM_W(a, ACTOR(param2)) = direction;
        MEM_W(a, ACTOR(param1)) = pad_hold_frames;
    } else {
        int32_t left = sub32(MEM_W(a, ACTOR(param1)), 1);
        MEM_W(a, ACTOR(param1)) = left;
        if (left == 0) {
            MEM_W(a, ACTOR(param2)) = 0;
        }
    }
    uint32_t entry;
    switch (MEM_W(a, ACTOR(param2))) {
    case gameplay::button_up: entry = 1; break;
    case gameplay::button_down: entry = 2; break;
    case gameplay::button_left: entry = 3; break;
    case gameplay::button_right: entry = 4; break;
    default: entry = 0; break;
    }
    place_picture(rdram, a, dpad_pictures + 8 * entry);
}

RECOMP_FUNC void pad_a_indicator(uint8_t* rdram, recomp_context* ctx) {
    button_part(rdram, arg0(ctx), 0x8000, a_button_pictures);
}

RECOMP_FUNC void pad_b_indicator(uint8_t* rdram, recomp_context* ctx) {
    button_part(rdram, arg0(ctx), 0x4000, b_button_pictures);
}

// The marker under a player's side of the screen, placed by the player's
// choice; a computer player of type 2 shows none.
RECOMP_FUNC void player_marker_run(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    switch (MEM_BU(a, ACTOR(state))) {
    case 0: {
        MEM_BU(a, ACTOR(state)) = 1;
        call_routine(bg_object_from_template, rdram, ctx, a, marker_template);
        MEM_BU(a, ACTOR(alpha)) = 185;
        MEM_BU(a, ACTOR(draw_kind)) = 2;
        MEM_BU(a, ACTOR(layer)) = 0;
        MEM_WU(a, ACTOR(tlut)) = marker_tlut;
        uint32_t side = MEM_W(a, ACTOR(param0)) == 0 ? 0 : 1;
        MEM_WU(a, BG(imagePtr)) = marker_images[side];
        uint8_t choices = MEM_BU(char_select, 0);
        uint32_t choice = side == 0 ? (uint32_t)(choices >> 4) : (uint32_t)(choices & 0x0F);
        uint32_t p = side == 0 ? gameplay::player1_record : gameplay::player2_record;
        if (MEM_B(p, PLAYER(player_type)) == 2 && gameplay::is_computer(rdram, p)) {
            MEM_BU(a, ACTOR(state)) = 2;
        }
        uint32_t offsets = marker_offsets + 3 * choice;
        int32_t x = marker_frame_x[side] + (MEM_B(offsets, 1) << 2);
        int32_t y = marker_frame_y + (MEM_B(offsets, 2) << 2);
        x -= MEM_HU(a, BG(frameW)) / 2;
        y -= MEM_HU(a, BG(frameH)) / 2;
        MEM_H(a, BG(frameX)) = (int16_t)x;
        MEM_H(a, BG(frameY)) = (int16_t)y;
        break;
    }
    case 2:
        call_routine(actor_free, rdram, ctx, a);
        break;
    default:
        break;
    }
}

// Empty steps of the state tables.
ZBC_EMPTY_ROUTINE(func_80018BB8)
ZBC_EMPTY_ROUTINE(func_80019028)
ZBC_EMPTY_ROUTINE(func_80019030)
ZBC_EMPTY_ROUTINE(func_8001E234)
ZBC_EMPTY_ROUTINE(func_8001E430)
