// The character line-up: each frame the cursors, the icons and the four
// characters are placed, animated and queued; a controlling cursor reads its
// player's controller to move, confirm or withdraw a pick.
#include <cstring>

#include "screens/lineup.h"
#include "zbc/game/functions.h"

using namespace zbc::game;
using namespace zbc::game::screens;
using namespace zbc::game::screens::lineup;

namespace {

constexpr uint32_t draw_frame_count = 0x801D7BC0;
constexpr uint32_t palette_set_0 = 0x8007F40C, palette_set_1 = 0x8007F410;
constexpr uint32_t blinked_colours = 15;

// Growth limits and steps of the two icon rows, and the shrink of the rest.
constexpr uint32_t row_a_limit = 0x800AD800, row_a_step = 0x800AD808;
constexpr uint32_t row_b_limit = 0x800AD810, row_b_step = 0x800AD818;
constexpr uint32_t shrink_limit = 0x800AD820, shrink_step = 0x800AD828;
constexpr uint8_t row_a_first = 5, row_b_first = 9, row_length = 4;

constexpr uint32_t sound_pick = 14;

double guest_double(uint8_t* rdram, uint32_t address) {
    uint64_t bits = ((uint64_t)MEM_WU(address, 0) << 32) | MEM_WU(address, 4);
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

float scale_of(uint8_t* rdram, uint32_t object) {
    uint32_t bits = MEM_WU(object, SOBJ_ENTRY(scale_x));
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void set_scale(uint8_t* rdram, uint32_t object, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    MEM_W(object, SOBJ_ENTRY(scale_x)) = (int32_t)bits;
    MEM_W(object, SOBJ_ENTRY(scale_y)) = (int32_t)bits;
}

bool pointed_at(uint8_t* rdram, uint32_t character) {
    return MEM_BU(lineup_pick, 0) == character || MEM_BU(lineup_pick, 1) == character;
}

// The icons of a character pointed at grow to their row's size; the others
// shrink back.
void icon_scale(uint8_t* rdram, uint32_t object, uint8_t kind) {
    if (kind < row_a_first || kind >= row_b_first + row_length) {
        set_scale(rdram, object, 1.0f);
        return;
    }
    const bool row_a = kind < row_b_first;
    const uint32_t character = kind - (row_a ? row_a_first : row_b_first);
    const double scale = scale_of(rdram, object);
    if (pointed_at(rdram, character)) {
        if (scale < guest_double(rdram, row_a ? row_a_limit : row_b_limit)) {
            set_scale(rdram, object, (float)(scale + guest_double(rdram, row_a ? row_a_step : row_b_step)));
        }
    } else if (scale > guest_double(rdram, shrink_limit)) {
        set_scale(rdram, object, (float)(scale + guest_double(rdram, shrink_step)));
    }
}

void place(uint8_t* rdram, recomp_context* ctx, uint32_t object, bool cursor, uint8_t image, uint8_t kind) {
    const int32_t target = cursor ? position_x(rdram, icon_positions, image) + position_x(rdram, menu_char_pos, kind)
                                  : position_x(rdram, icon_positions, kind);
    int32_t& x = MEM_W(object, SOBJ_ENTRY(x));
    switch (MEM_BU(screen_phase, 0)) {
    case 0:
    case 1: x = target + offscreen_right; break;
    case 2:
        if (cursor) {
            x = target;
        } else if (x > target) {
            x -= slide_step;
        }
        break;
    case 5:
        if (x >= gone_left_below) {
            x -= slide_step;
        }
        break;
    default:
        if (cursor) {
            // A quarter of the way each frame, the last steps at once.
            int32_t d = x - target;
            x = d / 4 != 0 ? x - d / 4 : target;
        } else {
            x = target;
        }
        break;
    }
    if (cursor) {
        call_routine(blink_phase, rdram, ctx);
        int32_t bob = (int32_t)ctx->r2;
        if ((image & 1) != 0) {
            bob = -bob;
        }
        MEM_W(object, SOBJ_ENTRY(y)) =
            position_y(rdram, icon_positions, image) + position_y(rdram, menu_char_pos, kind) + bob;
    } else {
        MEM_W(object, SOBJ_ENTRY(y)) = position_y(rdram, icon_positions, kind);
    }
}

struct Cursor {
    uint8_t* rdram;
    recomp_context* ctx;
    uint32_t object;
    uint32_t side;     // the controller port too
    uint32_t player;   // 0 or 1: which pick and record
    uint32_t partner;  // the odd cursor of the pair

    uint8_t kind() const { return MEM_BU(object, SOBJ(kind)); }
    void set_kind(uint8_t kind) const {
        MEM_BU(object, SOBJ(kind)) = kind;
        MEM_BU(partner, SOBJ(kind)) = kind;
    }
    uint32_t character() const { return main_object(kind()); }
    uint16_t pressed() const { return pad_pressed(rdram, side); }
    void sound(uint32_t id) const { sound_on_side(rdram, ctx, id, side); }
    uint32_t other_cursor() const { return aux_object(player == 0 ? 2 : 0); }
    bool other_confirmed_here() const {
        return both_take_part(rdram) && MEM_BU(lineup_pick, 1 - player) == kind() &&
               MEM_BU(other_cursor(), SOBJ(step)) != 0;
    }
};

void copy_colours(uint8_t* rdram, uint32_t source, uint32_t destination) {
    for (uint32_t c = 0; c < blinked_colours; c++) {
        MEM_HU(destination, 2 * c) = MEM_HU(source, 2 * c);
    }
}

void confirm(const Cursor& c) {
    uint8_t* rdram = c.rdram;
    c.sound(sound_pick);
    MEM_BU(c.character(), SOBJ(side)) = (uint8_t)c.side;
    MEM_BU(c.character(), SOBJ(wanted_anim)) = anim_confirmed;
    uint8_t code = MEM_BU(lineup_kinds, c.kind());
    MEM_BU(player_choices, 0) = (uint8_t)(MEM_BU(player_choices, 0) | (c.side == 0 ? code << 4 : code));
    MEM_BU(player_record(c.side), pick_confirmed) = 1;
    MEM_BU(c.object, SOBJ(frame_timer)) = 1;
    MEM_BU(c.object, SOBJ(step)) = (uint8_t)(MEM_BU(c.object, SOBJ(step)) + 1);
    MEM_BU(c.partner, SOBJ(step)) = (uint8_t)(MEM_BU(c.partner, SOBJ(step)) + 1);
    MEM_BU(c.partner, SOBJ(kind)) = c.kind();
    MEM_H(menu_cursor, 0) = (int16_t)(MEM_H(menu_cursor, 0) + 1);
}

void confirmed_cursor(const Cursor& c) {
    uint8_t* rdram = c.rdram;
    if (MEM_BU(c.character(), SOBJ(anim)) == anim_ready) {
        MEM_BU(c.character(), SOBJ(wanted_anim)) = anim_confirmed;
    }
    const bool lit = (MEM_HU(draw_frame_count, 0) & 2) != 0;
    uint32_t source = MEM_WU(palette_set_1, 0) + (c.side != 0 ? (lit ? 64 : 96) : (lit ? 0 : 32));
    copy_colours(rdram, source, palette_slot_address(c.side != 0 ? 26 : 25));
    if (both_take_part(rdram) && MEM_BU(player_1, pick_confirmed) != 0 && MEM_BU(player_2, pick_confirmed) != 0) {
        return;
    }
    if (MEM_BU(screen_phase, 0) != 3 || MEM_BU(menu_players, 0) == 0 || (c.pressed() & button::b) == 0) {
        return;
    }
    MEM_BU(c.object, SOBJ(step)) = 0;
    MEM_BU(c.object, SOBJ(frame_timer)) = 0;
    MEM_BU(player_choices, 0) = (uint8_t)(MEM_BU(player_choices, 0) & (c.side != 0 ? 0xF0 : 0x0F));
    MEM_BU(player_record(c.side), pick_confirmed) = 0;
    MEM_BU(c.partner, SOBJ(step)) = 0;
    MEM_BU(c.character(), SOBJ(side)) = (uint8_t)c.side;
    MEM_BU(c.character(), SOBJ(wanted_anim)) = anim_ready;
    // The pair's own colours again, from the menu's palettes.
    copy_colours(rdram, MEM_WU(palette_set_0, 0) + palette_bytes * (c.side + 1),
                 0x801CD0B0 + palette_bytes * (c.side + 1));
    MEM_H(menu_cursor, 0) = (int16_t)(MEM_H(menu_cursor, 0) - 1);
    c.sound(sound_refuse);
}

void open_cursor(const Cursor& c) {
    uint8_t* rdram = c.rdram;
    bool moved_left = false;
    if ((c.pressed() & button::right) != 0) {
        if (c.kind() < 3) {
            c.set_kind((uint8_t)(c.kind() + 1));
            c.sound(sound_move);
        }
    } else if ((c.pressed() & button::left) != 0) {
        moved_left = true;
        if (c.kind() > 0) {
            c.set_kind((uint8_t)(c.kind() - 1));
            c.sound(sound_move);
        }
    }
    // Never on the character the other player holds.
    if (c.other_confirmed_here()) {
        uint8_t kind = c.kind();
        if (moved_left) {
            c.set_kind(kind == 0 ? 1 : (uint8_t)(kind - 1));
        } else {
            c.set_kind(kind <= 2 ? (uint8_t)(kind + 1) : 2);
        }
    }
    MEM_BU(lineup_pick, c.player) = c.kind();
    if ((c.pressed() & button::a) != 0) {
        if (c.other_confirmed_here()) {
            c.sound(sound_refuse);
        } else if (MEM_BU(c.character(), SOBJ(anim)) == anim_ready) {
            confirm(c);
        }
        return;
    }
    // The wait after the page picks for whoever has not.
    if (MEM_BU(screen_phase, 0) == 4 && MEM_BU(menu_back_flag, 0) == 0) {
        if (c.other_confirmed_here()) {
            c.set_kind(c.kind() == 3 ? 2 : (uint8_t)(c.kind() + 1));
        }
        MEM_BU(lineup_pick, c.player) = c.kind();
        confirm(c);
    }
}

} // namespace

// a0 object: a cursor (image below 4) or an icon.
RECOMP_FUNC void func_8003474C(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x38);
    uint32_t object = arg0(ctx);
    if (MEM_BU(object, SOBJ(active)) == 0) {
        return;
    }
    const uint8_t image = MEM_BU(object, SOBJ(wanted_anim));
    const uint8_t kind = MEM_BU(object, SOBJ(kind));
    const bool cursor = image < cursor_count;
    place(rdram, ctx, object, cursor, image, kind);
    if (cursor) {
        set_scale(rdram, object, 1.0f);
    } else {
        icon_scale(rdram, object, kind);
    }
    sprite_object_queue(rdram, ctx, object, MEM_B(sprite_kind_banks, MEM_BU(object, SOBJ(sub))), image);
    if (!cursor || (image & 1) != 0) {
        return;
    }
    const uint32_t side = MEM_BU(object, SOBJ(side));
    const Cursor c{rdram, ctx, object, side, image / 2u, object + sprite_object_size};
    if (MEM_BU(object, SOBJ(step)) != 0) {
        confirmed_cursor(c);
    } else {
        open_cursor(c);
    }
}

RECOMP_FUNC void func_800354C0(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    if (MEM_BU(screen_phase, 0) > 2) {
        for (uint32_t i = 0; i < cursor_count; i++) {
            call_routine(func_8003474C, rdram, ctx, aux_object(i));
        }
    }
    for (uint32_t i = first_icon; i < first_icon + icon_count; i++) {
        call_routine(func_8003474C, rdram, ctx, aux_object(i));
    }
    for (uint32_t i = 0; i < character_count; i++) {
        call_routine(menu_character_sprite_update, rdram, ctx, main_object(i), i);
    }
}
