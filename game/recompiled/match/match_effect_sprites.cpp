// The three effect sprites beside each match character (short plays started
// by its anims, an idle loop in step with its idle anim, a danger loop while
// its field is nearly full), fading in once the match's actors allow it, and
// the overlay that follows a kind-4 character through its anim 9.
#include "match/sprite_objects.h"

using namespace zbc::game;
using namespace zbc::game::sprites;

namespace {

// Set by the match's actors: the effect sprites fade in while it is set.
constexpr uint32_t effects_fade_in = 0x801D5585;

// Game data: positions of slot 0 by side, of slots 2 and 1 by kind and side.
constexpr uint32_t slot0_positions = 0x80087164;
constexpr uint32_t slot2_positions = 0x80087174;
constexpr uint32_t slot1_positions = 0x800871E4;
constexpr uint32_t kind_positions_size = 16, side_position_size = 8;
constexpr uint32_t match_effect_anims = 0x80087DA0;
constexpr uint32_t effect_kinds = 7;
constexpr uint32_t effect_bank = sprite_kind_banks + 1;

// The lists of slot 0, of slot 1, and of slot 2 from its anim 0 on.
constexpr uint32_t group_slot0 = 0, group_slot1 = 4, group_slot2_first = 1;

constexpr uint8_t effect_idle = 0, effect_once = 1, effect_restart = 9;
constexpr uint32_t alpha_step = 3, alpha_last_step_from = 251;
constexpr uint32_t translucent_done = 255;

// A player's signed field offset that the effects follow.
constexpr uint32_t player_field_offset = 0x58;

constexpr uint32_t overlay_anim = 20, overlay_kind = 4, overlay_character_anim = 9;
constexpr int32_t overlay_first_frame = 8;

uint32_t effect_frame_list(uint8_t* rdram, uint32_t effect) {
    uint32_t slot = MEM_BU(effect, SOBJ(sub));
    uint32_t group = slot == 0   ? group_slot0
                     : slot == 1 ? group_slot1
                                 : group_slot2_first + MEM_BU(effect, SOBJ(anim));
    return MEM_WU(match_effect_anims, 4 * (effect_kinds * group + MEM_BU(effect, SOBJ(kind))));
}

void fade_in(uint8_t* rdram, uint32_t effect) {
    if (MEM_W(effect, SOBJ_ENTRY(translucent)) == 0 || MEM_BU(effects_fade_in, 0) == 0) {
        return;
    }
    uint32_t alpha = MEM_WU(effect, SOBJ_ENTRY(alpha));
    if (alpha <= alpha_last_step_from) {
        MEM_W(effect, SOBJ_ENTRY(alpha)) = (int32_t)(alpha + alpha_step);
    } else {
        MEM_W(effect, SOBJ_ENTRY(translucent)) = (int32_t)translucent_done;
    }
}

// Request 9 replays the current anim from its start.
void take_request(uint8_t* rdram, uint32_t effect) {
    uint8_t wanted = MEM_BU(effect, SOBJ(wanted_anim));
    if (wanted == MEM_BU(effect, SOBJ(anim))) {
        return;
    }
    restart_anim(rdram, effect);
    if (wanted == effect_restart) {
        MEM_BU(effect, SOBJ(wanted_anim)) = MEM_BU(effect, SOBJ(anim));
    } else {
        MEM_BU(effect, SOBJ(anim)) = wanted;
    }
}

void place_effect(uint8_t* rdram, uint32_t effect) {
    uint32_t kind = MEM_BU(effect, SOBJ(kind));
    uint32_t side = MEM_BU(effect, SOBJ(side));
    uint32_t slot = MEM_BU(effect, SOBJ(sub));
    uint32_t position = slot == 1   ? slot1_positions + kind_positions_size * kind + side_position_size * side
                        : slot == 0 ? slot0_positions + side_position_size * side
                                    : slot2_positions + kind_positions_size * kind + side_position_size * side;
    int32_t offset = MEM_B(side != 0 ? player2_record : player1_record, player_field_offset);
    MEM_W(effect, SOBJ_ENTRY(x)) = MEM_W(position, 0);
    MEM_W(effect, SOBJ_ENTRY(y)) = MEM_W(position, 4) + offset;
}

void end_effect(uint8_t* rdram, uint32_t effect) {
    MEM_H(effect, SOBJ(frame)) = 0;
    MEM_BU(effect, SOBJ(wanted_anim)) = effect_idle;
}

void step_effect(uint8_t* rdram, uint32_t effect) {
    uint32_t list = effect_frame_list(rdram, effect);
    uint8_t anim = MEM_BU(effect, SOBJ(anim));
    bool slot2 = MEM_BU(effect, SOBJ(sub)) > 1;
    if (!slot2 || anim == effect_once) {
        // Slots 0 and 1 rest on their first frame until a play starts.
        if (!slot2 && anim == effect_idle) {
            restart_anim(rdram, effect);
        } else if (anim_frame_step(rdram, effect, list)) {
            end_effect(rdram, effect);
        }
        return;
    }
    // The idle loop of slot 2 only runs while its character idles.
    uint32_t character = main_object(MEM_BU(effect, SOBJ(side)));
    if (anim == effect_idle && MEM_BU(character, SOBJ(anim)) != 0) {
        restart_anim(rdram, effect);
    } else if (anim_frame_step(rdram, effect, list)) {
        anim_frame_jump(rdram, effect, list);
    }
}

} // namespace

// a0 effect object.
RECOMP_FUNC void match_effect_sprite_update(uint8_t* rdram, recomp_context* ctx) {
    uint32_t effect = arg0(ctx);
    if (MEM_BU(effect, SOBJ(active)) == 0) {
        return;
    }
    fade_in(rdram, effect);
    uint32_t side = MEM_BU(effect, SOBJ(side));
    if (side != 0) {
        MEM_H(effect, SOBJ_ENTRY(flip_x)) = 1;
    }
    MEM_BU(effect, SOBJ(kind)) = MEM_BU(main_object(side), SOBJ(kind));
    take_request(rdram, effect);
    place_effect(rdram, effect);
    step_effect(rdram, effect);
    call_routine(match_effect_sprite_draw, rdram, ctx, effect);
}

// a0 effect object: its current frame, also while it rests.
RECOMP_FUNC void match_effect_sprite_draw(uint8_t* rdram, recomp_context* ctx) {
    uint32_t effect = arg0(ctx);
    int32_t image = frame_image(rdram, effect_frame_list(rdram, effect), MEM_H(effect, SOBJ(frame)));
    sprite_object_queue(rdram, ctx, effect, MEM_B(effect_bank, 0), image);
}

// a0 overlay object: shown over the kind-4 character from frame 8 of its
// anim 9 on, from that side's block; it is never mirrored.
RECOMP_FUNC void match_overlay_sprite_update(uint8_t* rdram, recomp_context* ctx) {
    uint32_t overlay = arg0(ctx);
    if (MEM_BU(overlay, SOBJ(active)) == 0) {
        return;
    }
    MEM_BU(overlay, SOBJ(anim)) = overlay_anim;
    uint32_t side = MEM_BU(main_object(0), SOBJ(kind)) == overlay_kind   ? 0
                    : MEM_BU(main_object(1), SOBJ(kind)) == overlay_kind ? 1
                                                                         : 0;
    MEM_BU(overlay, SOBJ(side)) = (uint8_t)side;

    uint32_t character = main_object(side);
    if (MEM_BU(character, SOBJ(anim)) != overlay_character_anim ||
        MEM_BU(character, SOBJ(kind)) != overlay_kind || MEM_H(character, SOBJ(frame)) < overlay_first_frame) {
        restart_anim(rdram, overlay);
        return;
    }
    MEM_W(overlay, SOBJ_ENTRY(x)) = MEM_W(character, SOBJ_ENTRY(x));
    MEM_W(overlay, SOBJ_ENTRY(y)) = MEM_W(character, SOBJ_ENTRY(y));
    MEM_W(overlay, SOBJ_ENTRY(scale_x)) = (int32_t)unit_scale_bits;
    MEM_W(overlay, SOBJ_ENTRY(scale_y)) = (int32_t)unit_scale_bits;
    uint32_t list =
        block_frame_list(rdram, anim_block_of_side(side), overlay_anim, MEM_BU(overlay, SOBJ(kind)));
    sprite_object_queue(rdram, ctx, overlay, character_bank(rdram, overlay),
                        frame_image(rdram, list, MEM_H(overlay, SOBJ(frame))));
    if (anim_frame_step(rdram, overlay, list)) {
        anim_frame_jump(rdram, overlay, list);
    }
}
