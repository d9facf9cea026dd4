// Small routines around the scene sprite objects: a fixed pose and an image
// list of their own, the per-character routine a choice value picks, and the
// four slot buffers that hold the line-up's and the scenes' animation blocks.
#include "match/sprite_objects.h"
#include "scripts/scene_script.h"
#include "zbc/game/functions.h"

using namespace zbc::game;
using namespace zbc::game::sprites;
using namespace zbc::game::scripts;

namespace {

// Per kind: a list of (image group, image number) byte pairs, and a list of
// (x, y) word pairs, both indexed by sub.
constexpr uint32_t kind_image_lists = 0x80088004;
constexpr uint32_t kind_pose_lists = 0x80088174;
constexpr uint32_t group_banks = 0x800870EC;
// Per choice value: the drawing routine of that character.
constexpr uint32_t choice_routines = 0x80088188;

constexpr uint32_t player1_takes_part = 0x801D25A0;
constexpr uint32_t player_choices = 0x801D7B8B;

constexpr uint32_t scene_words_cleared = 0x800DBC4C;

void draw_listed_image(uint8_t* rdram, recomp_context* ctx, uint32_t object) {
    uint32_t kind = MEM_BU(object, SOBJ(kind));
    uint32_t item = MEM_WU(kind_image_lists, 4 * kind) + 2 * MEM_BU(object, SOBJ(sub));
    uint32_t group = MEM_BU(item, 0);
    sprite_object_queue(rdram, ctx, object, MEM_BU(group_banks, group), MEM_BU(item, 1));
}

} // namespace

// a0 object: its listed image where it stands.
RECOMP_FUNC void func_80035574(uint8_t* rdram, recomp_context* ctx) {
    draw_listed_image(rdram, ctx, arg0(ctx));
}

// a0 object, a1 slot; v0 = the frame list of the object's anim in that slot.
RECOMP_FUNC void func_800355E8(uint8_t* rdram, recomp_context* ctx) {
    uint32_t object = arg0(ctx);
    uint32_t block = scene_slot_buffer(arg1(ctx));
    set_result(ctx, block_frame_list(rdram, block, MEM_BU(object, SOBJ(anim)), MEM_BU(object, SOBJ(kind))));
}

// a0 object, a1 slot: the kind's animation block into that slot.
RECOMP_FUNC void func_80035630(uint8_t* rdram, recomp_context* ctx) {
    uint32_t object = arg0(ctx);
    uint32_t kind = MEM_BU(object, SOBJ(kind));
    call_routine(rom_dma_read, rdram, ctx, MEM_WU(scene_char_rom, 4 * kind), scene_slot_buffer(arg1(ctx)),
                 anim_block_size);
}

// a0 object: a scene character runs its routine, anyone else stands posed.
RECOMP_FUNC void func_80035678(uint8_t* rdram, recomp_context* ctx) {
    uint32_t object = arg0(ctx);
    if (MEM_BU(object, SOBJ(active)) == 0) {
        return;
    }
    if (MEM_BU(object, SOBJ(side)) != 0) {
        func_800359CC(rdram, ctx);
    } else {
        sprite_object_pose_draw(rdram, ctx);
    }
}

// a0 object: at the kind's pose position for its sub, unscaled.
RECOMP_FUNC void sprite_object_pose_draw(uint8_t* rdram, recomp_context* ctx) {
    uint32_t object = arg0(ctx);
    if (MEM_BU(object, SOBJ(active)) == 0) {
        return;
    }
    uint32_t kind = MEM_BU(object, SOBJ(kind));
    uint32_t pose = MEM_WU(kind_pose_lists, 4 * kind) + 8 * MEM_BU(object, SOBJ(sub));
    MEM_W(object, SOBJ_ENTRY(x)) = MEM_W(pose, 0);
    MEM_W(object, SOBJ_ENTRY(y)) = MEM_W(pose, 4);
    MEM_W(object, SOBJ_ENTRY(scale_x)) = (int32_t)unit_scale_bits;
    MEM_W(object, SOBJ_ENTRY(scale_y)) = (int32_t)unit_scale_bits;
    draw_listed_image(rdram, ctx, object);
}

// The scene timer and the cue with its page result.
RECOMP_FUNC void func_80035784(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    MEM_W(scene_words_cleared, 0) = 0;
    MEM_H(scene_cue, 0) = 0;
    MEM_H(scene_page_result, 0) = 0;
}

// a0 object, passed on unchanged: the routine of the choice that player 1
// made, or of player 2's when player 1 takes no part.
RECOMP_FUNC void func_800359CC(uint8_t* rdram, recomp_context* ctx) {
    uint8_t choices = MEM_BU(player_choices, 0);
    uint32_t n = MEM_BU(player1_takes_part, 0) != 0 ? (uint32_t)(choices >> 4) : (uint32_t)(choices & 3);
    LOOKUP_FUNC(MEM_WU(choice_routines, 4 * n))(rdram, ctx);
}
