// The line-up's sprite objects: the set-up of the characters, cursors and
// icons for the players taking part and the picks they keep, one pair of
// cursors on its own, and the characters' slide in and out with their
// animation.
#include "screens/lineup.h"
#include "zbc/game/functions.h"

using namespace zbc::game;
using namespace zbc::game::screens;
using namespace zbc::game::screens::lineup;

namespace {

constexpr int32_t waiting_x = 360, waiting_y = 120;
constexpr uint8_t character_sub = 2;

// An active record at its defaults showing `image`.
void cursor_record(uint8_t* rdram, uint32_t object, uint8_t image, uint8_t side, uint8_t kind) {
    sprite_object_reset(rdram, object);
    MEM_BU(object, SOBJ(active)) = 1;
    MEM_BU(object, SOBJ(wanted_anim)) = image;
    MEM_BU(object, SOBJ(side)) = side;
    MEM_BU(object, SOBJ(kind)) = kind;
}

uint8_t picture_image(uint8_t* rdram, uint32_t picture_table, uint32_t i) {
    int32_t picture = MEM_B(picture_table, i);
    return MEM_BU(picture_records + 4 * (uint32_t)picture, 3);
}

void cursor_pair(uint8_t* rdram, uint32_t first, uint8_t side, uint8_t kind) {
    for (uint32_t i = first; i < first + 2; i++) {
        cursor_record(rdram, aux_object(i), picture_image(rdram, cursor_pictures, i), side, kind);
    }
}

void pair_kind(uint8_t* rdram, uint32_t first, uint8_t kind, uint8_t step) {
    for (uint32_t i = first; i < first + 2; i++) {
        MEM_BU(aux_object(i), SOBJ(kind)) = kind;
        MEM_BU(aux_object(i), SOBJ(step)) = step;
    }
}

void set_picks(uint8_t* rdram, uint8_t player_1_pick, uint8_t player_2_pick) {
    MEM_BU(lineup_pick, 0) = player_1_pick;
    MEM_BU(lineup_pick, 1) = player_2_pick;
}

void count_kept_pick(uint8_t* rdram) {
    MEM_H(menu_cursor, 0) = (int16_t)(MEM_H(menu_cursor, 0) + 1);
}

// Which confirmed pick survives: 0 none, 1 player 2's, 2 player 1's.
int choice_filter(uint8_t* rdram) {
    uint8_t& choices = MEM_BU(player_choices, 0);
    if (!both_take_part(rdram) || MEM_BU(menu_players, 0) != 0) {
        choices = 0;
        return 0;
    }
    if (MEM_BU(player_1, pick_confirmed) != 0) {
        choices &= 0xF0;
        return 2;
    }
    if (MEM_BU(player_2, pick_confirmed) != 0) {
        choices &= 0x0F;
        return 1;
    }
    choices = 0;
    return 0;
}

} // namespace

RECOMP_FUNC void lineup_sprites_setup(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    for (uint32_t i = 0; i < character_count; i++) {
        uint32_t object = main_object(i);
        for (int32_t field = SOBJ(active); field <= SOBJ(frame_timer); field++) {
            MEM_BU(object, field) = 0;
        }
        MEM_H(object, SOBJ(frame)) = 0;
        MEM_BU(object, SOBJ(active)) = 1;
        MEM_BU(object, SOBJ(sub)) = character_sub;
        uint8_t kind = MEM_BU(lineup_kinds, i);
        MEM_BU(object, SOBJ(kind)) = kind;
        // Each character's animations in the slot of its kind.
        call_routine(func_80035630, rdram, ctx, object, kind);
        call_routine(palette_copy, rdram, ctx, MEM_WU(character_palettes, 0) + palette_bytes * kind,
                     palette_slot_address(kind), 1);
    }

    const int mode = choice_filter(rdram);
    if (!takes_part(rdram, player_1)) {
        cursor_pair(rdram, 2, 1, 3);
        set_picks(rdram, no_pick, 3);
    } else if (!takes_part(rdram, player_2)) {
        cursor_pair(rdram, 0, 0, 0);
        set_picks(rdram, 0, no_pick);
    } else {
        cursor_pair(rdram, 0, 0, 0);
        cursor_pair(rdram, 2, 1, 3);
        uint8_t choices = MEM_BU(player_choices, 0);
        if (mode == 1) {
            uint8_t kept = MEM_BU(choice_characters, choices & 0xF);
            uint8_t other = kept == 0 ? 1 : 0;
            pair_kind(rdram, 2, kept, 1);
            pair_kind(rdram, 0, other, 0);
            set_picks(rdram, other, kept);
            count_kept_pick(rdram);
        } else if (mode == 2) {
            uint8_t kept = MEM_BU(choice_characters, choices >> 4);
            pair_kind(rdram, 0, kept, 1);
            set_picks(rdram, kept, kept == 3 ? 2 : 3);
            count_kept_pick(rdram);
        } else {
            set_picks(rdram, 0, 3);
        }
    }

    for (uint32_t j = 0; j < icon_count; j++) {
        cursor_record(rdram, aux_object(first_icon + j), picture_image(rdram, icon_pictures, j), 0,
                      (uint8_t)(first_icon + j));
    }
    for (uint32_t i = 0; i < first_icon + icon_count; i++) {
        MEM_W(aux_object(i), SOBJ_ENTRY(x)) = waiting_x;
        MEM_W(aux_object(i), SOBJ_ENTRY(y)) = waiting_y;
    }
}

// The first pair when it is free, else the second.
RECOMP_FUNC void menu_sprite_pair_init(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    if (MEM_BU(aux_object(0), SOBJ(active)) == 0) {
        cursor_record(rdram, aux_object(0), 0, 0, 0);
        cursor_record(rdram, aux_object(1), 1, 0, 0);
    } else {
        cursor_record(rdram, aux_object(2), 2, 1, 3);
        cursor_record(rdram, aux_object(3), 3, 1, 3);
    }
}

// a0 character, a1 its place in the line-up.
RECOMP_FUNC void menu_character_sprite_update(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t object = arg0(ctx);
    uint32_t place = (uint32_t)(int32_t)(int8_t)arg1(ctx);
    if (MEM_BU(object, SOBJ(active)) == 0) {
        return;
    }
    const int32_t home_x = position_x(rdram, menu_char_pos, place);
    int32_t& x = MEM_W(object, SOBJ_ENTRY(x));
    uint8_t& wanted = MEM_BU(object, SOBJ(wanted_anim));
    switch (MEM_BU(screen_phase, 0)) {
    case 0:
    case 1:
        x = home_x + offscreen_right;
        wanted = anim_away;
        break;
    case 2:
        // 320 is no multiple of 6: the slide stops 4 pixels short.
        if (x <= home_x) {
            wanted = anim_ready;
        } else {
            x -= slide_step;
        }
        break;
    case 5:
        if (x >= gone_left_below) {
            x -= slide_step;
        }
        wanted = anim_away;
        break;
    default:
        x = home_x;
        if (MEM_BU(object, SOBJ(step)) == 0) {
            MEM_BU(object, SOBJ(step)) = 1;
            wanted = anim_ready;
        }
        break;
    }
    MEM_W(object, SOBJ_ENTRY(y)) = position_y(rdram, menu_char_pos, place);
    MEM_W(object, SOBJ_ENTRY(scale_x)) = (int32_t)unit_scale_bits;
    MEM_W(object, SOBJ_ENTRY(scale_y)) = (int32_t)unit_scale_bits;

    // The frame list in the slot of the character's kind.
    call_routine(func_800355E8, rdram, ctx, object, MEM_BU(object, SOBJ(kind)));
    uint32_t list = (uint32_t)ctx->r2;
    if (anim_frame_step(rdram, object, list)) {
        anim_frame_jump(rdram, object, list);
    }
    if (wanted != MEM_BU(object, SOBJ(anim))) {
        MEM_BU(object, SOBJ(anim)) = wanted;
        restart_anim(rdram, object);
    }
    sprite_object_queue(rdram, ctx, object, character_bank(rdram, object),
                        frame_image(rdram, list, MEM_H(object, SOBJ(frame))));
}
