// The shared routines of the screens' sprite objects: resetting both arrays,
// activating a record, loading and addressing a kind's animation block, the
// three ways a record becomes a draw-list entry, the palette copies and the
// blink wave.
#include "match/sprite_objects.h"

using namespace zbc::game;
using namespace zbc::game::sprites;

namespace {

constexpr uint32_t sprite_palettes_high = 0x801CD0B0; // slot 24
constexpr uint32_t palette_colour_sets = 0x8007F40C;
constexpr uint32_t colours_per_palette = 16;

constexpr uint32_t draw_frame_count = 0x801D7BC0;

void copy_one_palette(uint8_t* rdram, recomp_context* ctx, uint32_t source, uint32_t destination) {
    call_routine(palette_copy, rdram, ctx, source, destination, 1);
}

// The kind's palette of a palette set into the slot of the same number.
void copy_kind_palette(uint8_t* rdram, recomp_context* ctx, uint32_t object, int32_t set) {
    uint32_t kind = MEM_BU(object, SOBJ(kind));
    uint32_t palettes = MEM_WU(sprite_palette_sets, 4 * (uint32_t)set);
    copy_one_palette(rdram, ctx, palettes + palette_bytes * kind, palette_slot_address((int32_t)kind));
}

} // namespace

RECOMP_FUNC void sprite_objects_clear(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    for (uint32_t i = 0; i < sprite_objects_main_count; i++) {
        sprite_object_reset(rdram, main_object(i));
    }
    for (uint32_t i = 0; i < sprite_objects_aux_count; i++) {
        sprite_object_reset(rdram, aux_object(i));
    }
}

// a0 object, a1 side, a2 kind, a3 sub, sp+16 wanted anim: the owner switches
// to the wanted anim on its first update.
RECOMP_FUNC void sprite_object_init(uint8_t* rdram, recomp_context* ctx) {
    uint32_t object = arg0(ctx);
    uint8_t wanted_anim = (uint8_t)MEM_W((uint32_t)ctx->r29, 16);
    sprite_object_reset(rdram, object);
    MEM_BU(object, SOBJ(active)) = 1;
    MEM_BU(object, SOBJ(sub)) = (uint8_t)arg3(ctx);
    MEM_BU(object, SOBJ(side)) = (uint8_t)arg1(ctx);
    MEM_BU(object, SOBJ(kind)) = (uint8_t)arg2(ctx);
    MEM_BU(object, SOBJ(wanted_anim)) = wanted_anim;
}

// a0 object: its kind's animation block into its side's buffer.
RECOMP_FUNC void sprite_object_anim_load(uint8_t* rdram, recomp_context* ctx) {
    uint32_t object = arg0(ctx);
    uint32_t kind = MEM_BU(object, SOBJ(kind));
    call_routine(rom_dma_read, rdram, ctx, MEM_WU(scene_char_rom, 4 * kind),
                 anim_block_of_side(MEM_BU(object, SOBJ(side))), anim_block_size);
}

// a0 object; v0 = the frame list of its current anim in its side's block.
RECOMP_FUNC void sprite_object_anim_addr(uint8_t* rdram, recomp_context* ctx) {
    uint32_t object = arg0(ctx);
    set_result(ctx, block_frame_list(rdram, anim_block_of_side(MEM_BU(object, SOBJ(side))),
                                     MEM_BU(object, SOBJ(anim)), MEM_BU(object, SOBJ(kind))));
}

// a0 object, a1 frame list: the image of the current frame record.
RECOMP_FUNC void sprite_object_draw_anim(uint8_t* rdram, recomp_context* ctx) {
    uint32_t object = arg0(ctx);
    uint32_t list = arg1(ctx);
    int32_t image = frame_image(rdram, list, MEM_H(object, SOBJ(frame)));
    sprite_object_queue(rdram, ctx, object, character_bank(rdram, object), image);
}

// a0 object: the frame field is the image number itself.
RECOMP_FUNC void sprite_object_draw_frame(uint8_t* rdram, recomp_context* ctx) {
    uint32_t object = arg0(ctx);
    sprite_object_queue(rdram, ctx, object, character_bank(rdram, object), MEM_H(object, SOBJ(frame)));
}

// a0 object: the wanted anim is the image number, in the bank of its sub.
RECOMP_FUNC void sprite_object_draw_image(uint8_t* rdram, recomp_context* ctx) {
    uint32_t object = arg0(ctx);
    int32_t bank = MEM_B(sprite_kind_banks, MEM_BU(object, SOBJ(sub)));
    sprite_object_queue(rdram, ctx, object, bank, MEM_BU(object, SOBJ(wanted_anim)));
}

// a0 object: the palette set of its sub.
RECOMP_FUNC void sprite_object_palette_load(uint8_t* rdram, recomp_context* ctx) {
    uint32_t object = arg0(ctx);
    copy_kind_palette(rdram, ctx, object, MEM_BU(object, SOBJ(sub)));
}

// a0 object, a1 palette set.
RECOMP_FUNC void sprite_object_palette_set(uint8_t* rdram, recomp_context* ctx) {
    uint32_t object = arg0(ctx);
    copy_kind_palette(rdram, ctx, object, (int8_t)arg1(ctx));
}

// a0 set, a1 palette, a2 slot, a3 first colour, sp+16 end colour: colours
// first .. end-1 of a palette of the colour table. The slot counts from the
// upper half of the palette slots.
RECOMP_FUNC void palette_colours_copy(uint8_t* rdram, recomp_context* ctx) {
    int32_t set = (int8_t)arg0(ctx);
    int32_t palette = (int8_t)arg1(ctx);
    int32_t slot = (int8_t)arg2(ctx);
    int32_t first = (int8_t)arg3(ctx);
    int32_t end = (int8_t)MEM_W((uint32_t)ctx->r29, 16);
    uint32_t source = MEM_WU(palette_colour_sets, 4 * (uint32_t)set);
    uint32_t destination = sprite_palettes_high + palette_bytes * (uint32_t)slot;
    for (int32_t c = first; c < end; c++) {
        MEM_HU(destination, 2 * c) = MEM_HU(source, 2 * (colours_per_palette * (uint32_t)palette + (uint32_t)c));
    }
}

// a0 source palette, a1 slot.
RECOMP_FUNC void palette_slot_copy(uint8_t* rdram, recomp_context* ctx) {
    copy_one_palette(rdram, ctx, arg0(ctx), palette_slot_address((int8_t)arg1(ctx)));
}

// v0 = a triangle wave of the draw task's frame counter, -3 .. 3 over 32
// frames, each value held two frames.
RECOMP_FUNC void blink_phase(uint8_t* rdram, recomp_context* ctx) {
    int32_t u = MEM_HU(draw_frame_count, 0) & 0x1F;
    int32_t v = u < 8 ? u : u < 16 ? 15 - u : u < 24 ? 16 - u : u - 31;
    set_result(ctx, (uint32_t)(v / 2));
}
