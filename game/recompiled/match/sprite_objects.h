// The screens' small animated sprites: the record, its two fixed arrays, the
// per-kind tables the records index, and the rules every owner shares (how an
// animation frame list is stepped, how a record becomes a draw-list entry).
//
// The records live in guest memory (bytes at address ^ 3, halves at ^ 2), so
// the struct is never overlaid on it: it fixes the offsets, and the code
// reaches each field with the memory macros at `SOBJ(field)`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/sprite_list.h"
#include "sdk/translated.h"

namespace zbc::game::sprites {

struct SpriteObject {
    uint8_t active;
    uint8_t step;
    uint8_t sub;
    uint8_t wanted_anim;
    uint8_t anim;
    uint8_t side;
    uint8_t kind;
    uint8_t frame_timer;
    int16_t frame;
    uint8_t unused_0A[2];
    graphics::SpriteEntry entry;
};
static_assert(sizeof(SpriteObject) == 52);

#define SOBJ(field) ((int32_t)offsetof(zbc::game::sprites::SpriteObject, field))
#define SOBJ_ENTRY(field) (SOBJ(entry) + (int32_t)SPRITE(field))

// An animation frame record: duration, control, image (or jump offset).
constexpr uint32_t anim_frame_size = 4;
constexpr uint32_t anim_frame_duration = 0, anim_frame_control = 1, anim_frame_image = 2;

constexpr uint32_t sprite_object_size = 52;
constexpr uint32_t sprite_objects_main = 0x801D4478;
constexpr uint32_t sprite_objects_main_count = 5;
constexpr uint32_t sprite_objects_aux = 0x801D8590;
constexpr uint32_t sprite_objects_aux_count = 20;

constexpr uint32_t main_object(uint32_t i) {
    return sprite_objects_main + sprite_object_size * i;
}
constexpr uint32_t aux_object(uint32_t i) {
    return sprite_objects_aux + sprite_object_size * i;
}

// Each side's animation block of the match, one per character kind in ROM.
constexpr uint32_t anim_block_size = 0x700;
constexpr uint32_t match_anim_block_side0 = 0x80300000;
constexpr uint32_t match_anim_block_side1 = 0x80300700;

// Game data: per-kind words and bytes.
constexpr uint32_t scene_char_anim_base = 0x80087060;
constexpr uint32_t scene_char_rom = 0x8008707C;
constexpr uint32_t scene_char_banks = 0x800870D0;
constexpr uint32_t sprite_kind_banks = 0x800870F0;
constexpr uint32_t sprite_palette_sets = 0x80089C98;

constexpr uint32_t palette_bytes = 32;
constexpr uint32_t unit_scale_bits = 0x3F800000; // 1.0f

constexpr uint32_t player1_record = 0x801D25A0;
constexpr uint32_t player2_record = 0x801D79F0;

inline uint32_t anim_block_of_side(uint32_t side) {
    return side != 0 ? match_anim_block_side1 : match_anim_block_side0;
}

// The frame list of anim in a loaded block: the block's words hold
// addresses in a base space of the kind's own.
inline uint32_t block_frame_list(uint8_t* rdram, uint32_t block, uint32_t anim, uint32_t kind) {
    return block + MEM_WU(block, 4 * anim) - MEM_WU(scene_char_anim_base, 4 * kind);
}

inline int32_t frame_image(uint8_t* rdram, uint32_t list, int32_t frame) {
    return MEM_H(list + anim_frame_size * (uint32_t)frame, anim_frame_image);
}

// The bank of a character's images: the kind's bank list picked by sub.
inline int32_t character_bank(uint8_t* rdram, uint32_t object) {
    uint32_t kind = MEM_BU(object, SOBJ(kind));
    return MEM_B(MEM_WU(scene_char_banks, 4 * kind), MEM_BU(object, SOBJ(sub)));
}

inline uint32_t palette_slot_address(int32_t slot) {
    return graphics::sprite_palettes + palette_bytes * (uint32_t)slot;
}

// Selects the image and queues a copy of the entry, always streamed from
// the ROM: the record may change freely afterwards.
inline void sprite_object_queue(uint8_t* rdram, recomp_context* ctx, uint32_t object, int32_t bank, int32_t image) {
    uint32_t entry = object + (uint32_t)SOBJ(entry);
    call_routine(sprite_set_image, rdram, ctx, entry, (uint32_t)bank, (uint32_t)image);
    MEM_W(object, SOBJ_ENTRY(preloaded)) = 0;
    call_routine(drawlist_push, rdram, ctx, entry);
}

// Every field of the head (but the two unused bytes) and of the entry but
// the image and RAM image addresses.
inline void sprite_object_reset(uint8_t* rdram, uint32_t object) {
    for (int32_t i = SOBJ(active); i <= SOBJ(frame_timer); i++) {
        MEM_BU(object, i) = 0;
    }
    MEM_H(object, SOBJ(frame)) = 0;
    MEM_H(object, SOBJ_ENTRY(flip_x)) = 0;
    MEM_H(object, SOBJ_ENTRY(flip_y)) = 0;
    MEM_W(object, SOBJ_ENTRY(x)) = 0;
    MEM_W(object, SOBJ_ENTRY(y)) = 0;
    MEM_W(object, SOBJ_ENTRY(scale_x)) = (int32_t)unit_scale_bits;
    MEM_W(object, SOBJ_ENTRY(scale_y)) = (int32_t)unit_scale_bits;
    MEM_W(object, SOBJ_ENTRY(preloaded)) = 0;
    MEM_W(object, SOBJ_ENTRY(translucent)) = 0;
    MEM_W(object, SOBJ_ENTRY(alpha)) = 0;
}

inline void restart_anim(uint8_t* rdram, uint32_t object) {
    MEM_H(object, SOBJ(frame)) = 0;
    MEM_BU(object, SOBJ(frame_timer)) = 0;
}

// One frame of an animation; true when the object moved onto a control
// record, which its owner then loops (`anim_frame_jump`) or ends.
inline bool anim_frame_step(uint8_t* rdram, uint32_t object, uint32_t list) {
    int32_t frame = MEM_H(object, SOBJ(frame));
    uint32_t record = list + anim_frame_size * (uint32_t)frame;
    if ((int32_t)MEM_BU(object, SOBJ(frame_timer)) < (int32_t)MEM_B(record, anim_frame_duration)) {
        MEM_BU(object, SOBJ(frame_timer)) = (uint8_t)(MEM_BU(object, SOBJ(frame_timer)) + 1);
        return false;
    }
    MEM_BU(object, SOBJ(frame_timer)) = 0;
    frame = (int16_t)(frame + 1);
    MEM_H(object, SOBJ(frame)) = (int16_t)frame;
    return MEM_B(list + anim_frame_size * (uint32_t)frame, anim_frame_control) != 0;
}

// The jump of the control record the object stands on (0xFFFE: two back).
inline void anim_frame_jump(uint8_t* rdram, uint32_t object, uint32_t list) {
    int32_t frame = MEM_H(object, SOBJ(frame));
    uint16_t offset = MEM_HU(list + anim_frame_size * (uint32_t)frame, anim_frame_image);
    MEM_H(object, SOBJ(frame)) = (int16_t)(uint16_t)((uint32_t)frame + offset);
}

} // namespace zbc::game::sprites
