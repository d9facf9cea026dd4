// The two characters beside the playfields of a match: their set-up, which
// animation requests of the gameplay core they take, where each frame is
// placed, the danger pose they fall into by themselves when their field gets
// full, and the order in which the characters and their effect sprites are
// queued each frame.
#include "gameplay/player_state.h"
#include "match/sprite_objects.h"

using namespace zbc::game;
using namespace zbc::game::sprites;

namespace {

constexpr uint32_t match_stage = 0x801D7B85;
constexpr uint32_t stage_set = 0x801D7B86;
constexpr uint32_t player_choices = 0x801D7B8B;

// Game data.
constexpr uint32_t opponent_lists = 0x80087E64;
constexpr uint32_t match_char_pos = 0x80087E94;
constexpr uint32_t match_char_pos_size = 16, char_pos_side_size = 8;
constexpr uint32_t match_anim_ends = 0x80087F04;
constexpr uint32_t match_kind_rank = 0x80087F1C;
constexpr uint32_t fixed_palette_7 = 0x8008B314, fixed_palette_9 = 0x8008B334;
constexpr uint32_t overlay_palette = 0x80089C38;

constexpr uint32_t overlay_object = main_object(2);
constexpr uint8_t overlay_anim = 20, overlay_kind = 4, overlay_sub = 2;
constexpr uint8_t effects_translucent = 1;

constexpr int32_t player_type_without_opponent = 2;

// Animation numbers of the request rules.
constexpr uint8_t anim_idle = 0, anim_danger = 8;
constexpr uint8_t anim_attack = 1, anim_attack_over_kind_1 = 19, anim_attack_high_variant = 22;
constexpr uint8_t anim_hit = 9, anim_hit_hard = 10, anim_recover = 11, anim_hit_hard_variant = 21;
constexpr uint8_t anim_effect_slot0 = 4, anim_effect_slot1 = 3, anim_effect_slot2 = 2;
constexpr uint8_t effect_start = 1, effect_stop = 0, effect_danger = 2, effect_restart = 9;

constexpr int32_t danger_clearance = 6;

uint32_t other_character(uint32_t side) {
    return main_object(1 - side);
}

uint32_t effect_object(uint32_t side, uint32_t slot) {
    return aux_object(3 * side + slot);
}

uint32_t player_of_side(uint32_t side) {
    return side != 0 ? player2_record : player1_record;
}

bool is_attack(uint8_t anim) {
    return anim == anim_attack || anim == anim_attack_over_kind_1 || anim == anim_attack_high_variant;
}

bool accepts(uint8_t anim, uint8_t wanted) {
    if (is_attack(anim)) {
        return false;
    }
    if (anim == anim_hit || anim == anim_hit_hard) {
        return is_attack(wanted);
    }
    if (anim == anim_recover) {
        return wanted == anim_hit || wanted == anim_hit_hard;
    }
    return true;
}

// Some kinds play another anim for the same request.
uint8_t rewritten_request(uint8_t* rdram, uint32_t object, uint8_t wanted) {
    uint8_t kind = MEM_BU(object, SOBJ(kind));
    uint8_t sub = MEM_BU(object, SOBJ(sub));
    if (wanted == anim_attack && kind == 6 &&
        MEM_BU(other_character(MEM_BU(object, SOBJ(side))), SOBJ(kind)) == 1) {
        return anim_attack_over_kind_1;
    }
    if (wanted == anim_attack && kind == 2 && sub > 3) {
        return anim_attack_high_variant;
    }
    if (wanted == anim_hit_hard && kind == 3 && sub == 1) {
        return anim_hit_hard_variant;
    }
    return wanted;
}

void start_effect(uint8_t* rdram, uint32_t effect) {
    if (MEM_BU(effect, SOBJ(anim)) == 0) {
        MEM_BU(effect, SOBJ(wanted_anim)) = effect_start;
    }
}

void take_request(uint8_t* rdram, uint32_t object, uint32_t side) {
    uint8_t wanted = rewritten_request(rdram, object, MEM_BU(object, SOBJ(wanted_anim)));
    MEM_BU(object, SOBJ(wanted_anim)) = wanted;
    if (accepts(MEM_BU(object, SOBJ(anim)), wanted)) {
        MEM_BU(object, SOBJ(anim)) = wanted;
        restart_anim(rdram, object);
    }
    // A refused request stays pending and sends these again every frame.
    uint8_t anim = MEM_BU(object, SOBJ(anim));
    if (anim != anim_idle && anim != anim_danger) {
        MEM_BU(effect_object(side, 2), SOBJ(wanted_anim)) = effect_stop;
    }
    if (anim == anim_effect_slot1) {
        start_effect(rdram, effect_object(side, 1));
    } else if (anim == anim_effect_slot2) {
        start_effect(rdram, effect_object(side, 2));
    } else if (anim == anim_effect_slot0) {
        start_effect(rdram, effect_object(side, 0));
    }
}

// Kinds 3, 4 and 5 lunge toward the middle during their hit anims, and sink
// a little as they go.
int32_t lunge_of(uint8_t kind, uint8_t anim, int32_t frame) {
    if (kind == 3 && (anim == anim_hit_hard || anim == anim_hit_hard_variant)) {
        return frame > 10 ? 35 : frame >= 6 ? 7 * (frame - 5) : 0;
    }
    if ((kind == 4 || kind == 5) && anim == anim_hit) {
        return frame < 7 ? 5 * frame : 30;
    }
    return 0;
}

void place_character(uint8_t* rdram, uint32_t object, uint32_t side) {
    uint8_t kind = MEM_BU(object, SOBJ(kind));
    uint32_t position = match_char_pos + match_char_pos_size * kind + char_pos_side_size * side;
    int32_t d = lunge_of(kind, MEM_BU(object, SOBJ(anim)), MEM_H(object, SOBJ(frame)));
    int32_t x = MEM_W(position, 0);
    if (kind == 3 || kind == 4 || kind == 5) {
        x = side == 0 ? x - d : x + d;
    }
    MEM_W(object, SOBJ_ENTRY(x)) = x;
    MEM_W(object, SOBJ_ENTRY(y)) = MEM_W(position, 4) + d / 7;
    MEM_H(object, SOBJ_ENTRY(flip_x)) = side != 0 ? 1 : 0;
    MEM_W(object, SOBJ_ENTRY(scale_x)) = (int32_t)unit_scale_bits;
    MEM_W(object, SOBJ_ENTRY(scale_y)) = (int32_t)unit_scale_bits;
}

// The idle effect of slot 2 restarts whenever the idle anim comes round, so
// both stay in step.
void step_character(uint8_t* rdram, uint32_t object, uint32_t list, uint32_t side) {
    if (!anim_frame_step(rdram, object, list)) {
        return;
    }
    uint32_t effect = effect_object(side, 2);
    uint8_t anim = MEM_BU(object, SOBJ(anim));
    if (MEM_BU(match_anim_ends, anim) == 0) {
        anim_frame_jump(rdram, object, list);
        if (anim == anim_idle && MEM_BU(effect, SOBJ(anim)) == 0) {
            MEM_BU(effect, SOBJ(wanted_anim)) = effect_restart;
        }
        return;
    }
    // A request the ended anim refused is kept, to be taken next frame.
    MEM_BU(object, SOBJ(anim)) = anim_idle;
    if (MEM_BU(object, SOBJ(wanted_anim)) == anim) {
        MEM_BU(object, SOBJ(wanted_anim)) = anim_idle;
    }
    MEM_H(object, SOBJ(frame)) = 0;
    if (MEM_BU(effect, SOBJ(anim)) == 0) {
        MEM_BU(effect, SOBJ(wanted_anim)) = effect_restart;
    }
    if (MEM_BU(effect, SOBJ(anim)) == effect_danger) {
        MEM_BU(effect, SOBJ(wanted_anim)) = effect_stop;
    }
}

void danger_pose(uint8_t* rdram, recomp_context* ctx, uint32_t object, uint32_t side) {
    uint8_t anim = MEM_BU(object, SOBJ(anim));
    if (anim != anim_idle && anim != anim_danger) {
        return;
    }
    call_routine(field_min_clearance, rdram, ctx, player_of_side(side));
    int32_t clearance = (int32_t)ctx->r2;
    uint32_t effect = effect_object(side, 2);
    if (clearance < danger_clearance) {
        if (anim != anim_danger && MEM_BU(effect, SOBJ(anim)) == 0) {
            MEM_BU(object, SOBJ(anim)) = anim_danger;
            restart_anim(rdram, object);
            MEM_BU(effect, SOBJ(wanted_anim)) = effect_danger;
            if (MEM_BU(object, SOBJ(wanted_anim)) == anim_idle) {
                MEM_BU(object, SOBJ(wanted_anim)) = anim_danger;
            }
        }
    } else if (anim == anim_danger) {
        MEM_BU(object, SOBJ(anim)) = anim_idle;
        restart_anim(rdram, object);
        MEM_BU(effect, SOBJ(wanted_anim)) = effect_stop;
        if (MEM_BU(object, SOBJ(wanted_anim)) == anim_danger) {
            MEM_BU(object, SOBJ(wanted_anim)) = anim_idle;
        }
    }
}

void set_character_variant(uint8_t* rdram, uint32_t object, uint8_t sub) {
    MEM_BU(object, SOBJ(sub)) = sub;
}

void setup_character(uint8_t* rdram, recomp_context* ctx, uint32_t object, uint32_t kind, uint32_t side) {
    call_routine(match_sprite_object_setup, rdram, ctx, object, kind, side);
}

void setup_overlay(uint8_t* rdram) {
    sprite_object_reset(rdram, overlay_object);
    MEM_BU(overlay_object, SOBJ(active)) = 1;
    MEM_BU(overlay_object, SOBJ(sub)) = overlay_sub;
    MEM_BU(overlay_object, SOBJ(wanted_anim)) = overlay_anim;
    MEM_BU(overlay_object, SOBJ(kind)) = overlay_kind;
}

// The game-logic side of the queue order: an effect of slot 1 of a kind-6
// character goes just before it, except in anims 3 and 9.
bool effect_goes_with_character(uint8_t* rdram, uint32_t character) {
    uint8_t anim = MEM_BU(character, SOBJ(anim));
    return MEM_BU(character, SOBJ(kind)) == 6 && anim != anim_effect_slot1 && anim != anim_hit;
}

void update_effect(uint8_t* rdram, recomp_context* ctx, uint32_t i) {
    call_routine(match_effect_sprite_update, rdram, ctx, aux_object(i));
}

void update_character(uint8_t* rdram, recomp_context* ctx, uint32_t side) {
    call_routine(match_character_sprite_update, rdram, ctx, main_object(side));
}

// A character with its slot-1 effect in front when that goes with it.
void queue_character(uint8_t* rdram, recomp_context* ctx, uint32_t side, bool with_effect) {
    if (with_effect) {
        update_effect(rdram, ctx, 3 * side + 1);
    }
    update_character(rdram, ctx, side);
}

} // namespace

// a0 character object, a1 kind, a2 side.
RECOMP_FUNC void match_sprite_object_setup(uint8_t* rdram, recomp_context* ctx) {
    uint32_t object = arg0(ctx);
    uint8_t kind = (uint8_t)arg1(ctx);
    uint8_t side = (uint8_t)arg2(ctx);
    sprite_object_reset(rdram, object);
    MEM_BU(object, SOBJ(active)) = 1;
    MEM_BU(object, SOBJ(side)) = side;
    MEM_BU(object, SOBJ(kind)) = kind;
    call_routine(rom_dma_read, rdram, ctx, MEM_WU(scene_char_rom, 4 * (uint32_t)kind), anim_block_of_side(side),
                 anim_block_size);
    for (uint32_t i = 0; i < 3; i++) {
        uint32_t effect = effect_object(side, i);
        sprite_object_reset(rdram, effect);
        MEM_BU(effect, SOBJ(active)) = 1;
        MEM_BU(effect, SOBJ(sub)) = (uint8_t)i;
        MEM_BU(effect, SOBJ(side)) = side;
        MEM_BU(effect, SOBJ(kind)) = kind;
        MEM_W(effect, SOBJ_ENTRY(translucent)) = effects_translucent;
    }
}

// In a one-player match the computer's character comes from the human's
// opponent list, by stage; both then wear the variant of that stage.
RECOMP_FUNC void match_sprites_setup(uint8_t* rdram, recomp_context* ctx) {
    uint32_t choices = MEM_BU(player_choices, 0);
    uint32_t stage = MEM_BU(match_stage, 0);
    uint32_t kind1 = choices >> 4, kind2 = choices & 3;
    bool human1 = MEM_BU(player1_record, 0) != 0, human2 = MEM_BU(player2_record, 0) != 0;
    uint32_t object1 = main_object(0), object2 = main_object(1);

    if (human1 && human2) {
        setup_character(rdram, ctx, object1, kind1, 0);
        setup_character(rdram, ctx, object2, kind2, 1);
        set_character_variant(rdram, object1, MEM_BU(stage_set, 0));
        set_character_variant(rdram, object2, MEM_BU(stage_set, 0));
    } else {
        // The human's side, the list of its kind, the opponent's side.
        uint32_t human = human1 ? 0 : 1;
        uint32_t list = MEM_WU(opponent_lists, 4 * (human1 ? kind1 : kind2));
        uint8_t opponent_kind = MEM_BU(list, 2 * stage - 2);
        uint8_t variant = MEM_BU(list, 2 * stage - 1);
        setup_character(rdram, ctx, main_object(human), human1 ? kind1 : kind2, human);
        set_character_variant(rdram, main_object(human), variant);
        if (MEM_B(player_of_side(human), PLAYER(player_type)) != player_type_without_opponent) {
            setup_character(rdram, ctx, main_object(1 - human), opponent_kind, 1 - human);
            set_character_variant(rdram, main_object(1 - human), variant);
        }
    }

    for (uint32_t object : {object1, object2}) {
        if (MEM_BU(object, SOBJ(active)) != 0) {
            call_routine(sprite_object_palette_load, rdram, ctx, object);
        }
    }
    call_routine(palette_copy, rdram, ctx, fixed_palette_7, palette_slot_address(7), 1);
    call_routine(palette_copy, rdram, ctx, fixed_palette_9, palette_slot_address(9), 1);
    setup_overlay(rdram);
    call_routine(palette_copy, rdram, ctx, overlay_palette, palette_slot_address(8), 1);
}

// a0 character object.
RECOMP_FUNC void match_character_sprite_update(uint8_t* rdram, recomp_context* ctx) {
    uint32_t object = arg0(ctx);
    if (MEM_BU(object, SOBJ(active)) == 0) {
        return;
    }
    uint32_t side = MEM_BU(object, SOBJ(side));
    if (MEM_BU(object, SOBJ(wanted_anim)) != MEM_BU(object, SOBJ(anim))) {
        take_request(rdram, object, side);
    }
    place_character(rdram, object, side);

    // The image shown is the one of the record before the step.
    uint32_t list = block_frame_list(rdram, anim_block_of_side(side), MEM_BU(object, SOBJ(anim)),
                                     MEM_BU(object, SOBJ(kind)));
    sprite_object_queue(rdram, ctx, object, character_bank(rdram, object),
                        frame_image(rdram, list, MEM_H(object, SOBJ(frame))));
    step_character(rdram, object, list, side);
    danger_pose(rdram, ctx, object, side);
}

// The first queued is drawn on top: of two idle characters a kind-6 one
// (player 1's first), else of two characters the one in the higher anim, then
// the one of the higher rank, then player 2.
RECOMP_FUNC void match_sprites_draw(uint8_t* rdram, recomp_context* ctx) {
    uint32_t character1 = main_object(0), character2 = main_object(1);
    uint8_t a = MEM_BU(character1, SOBJ(anim)), b = MEM_BU(character2, SOBJ(anim));
    uint8_t k0 = MEM_BU(character1, SOBJ(kind)), k1 = MEM_BU(character2, SOBJ(kind));

    update_effect(rdram, ctx, 0);
    update_effect(rdram, ctx, 3);
    if ((k0 == overlay_kind || k1 == overlay_kind) && (a == anim_hit || b == anim_hit)) {
        call_routine(match_overlay_sprite_update, rdram, ctx, overlay_object);
    }

    // Which slot-1 effects go with their characters is fixed by the anims
    // before any update changes them.
    bool effect1_with = effect_goes_with_character(rdram, character1);
    bool effect4_with = effect_goes_with_character(rdram, character2);
    bool rank_favours_1 = MEM_B(match_kind_rank, k1) < MEM_B(match_kind_rank, k0);
    bool character1_first;
    if (a == 0 && b == 0 && (k0 == 6 || k1 == 6)) {
        character1_first = k0 == 6;
    } else {
        character1_first = b < a || (a == b && rank_favours_1);
    }
    if (character1_first) {
        queue_character(rdram, ctx, 0, effect1_with);
        queue_character(rdram, ctx, 1, effect4_with);
    } else {
        queue_character(rdram, ctx, 1, effect4_with);
        queue_character(rdram, ctx, 0, effect1_with);
    }

    if (!effect1_with) {
        update_effect(rdram, ctx, 1);
    }
    update_effect(rdram, ctx, 2);
    if (!effect4_with) {
        update_effect(rdram, ctx, 4);
    }
    update_effect(rdram, ctx, 5);
}
