// Background objects and object sprites: the initialisers of both records and
// the two queue routines that copy a record into the half of its per-frame
// array that belongs to the frame being built (the renderer may still read
// the other half) and write the S2DEX commands that draw it.
#include "graphics/game_objects.h"
#include "graphics/sprite_list.h"

using namespace zbc::game;
using namespace zbc::game::graphics;

namespace {

// Per-frame arrays: record n of the frame at base + half size * frame index
// + record size * n.
constexpr uint32_t bg_frame_records = 0x801D99F0;
constexpr uint32_t bg_frame_half = 3000;
constexpr uint32_t bg_frame_count = 0x801D9900;
constexpr uint32_t bg_records_per_frame = 75;

constexpr uint32_t obj_frame_sprites = 0x801D4580;
constexpr uint32_t obj_frame_mtxs = 0x801D1230;
constexpr uint32_t obj_frame_images = 0x801D8AC0;
constexpr uint32_t obj_frame_tluts = 0x801D26E0;
constexpr uint32_t obj_frame_half = 1824;
constexpr uint32_t obj_frame_count = 0x801D4470;
constexpr int32_t obj_records_per_frame = 76;

// Game data: the templates and the static display lists.
constexpr uint32_t bg_templates = 0x800818B0;
constexpr uint32_t obj_sprite_templates = 0x80081C70;
constexpr uint32_t obj_mtx_templates = 0x80081E08;
constexpr uint32_t obj_image_templates = 0x80081FB8;
constexpr uint32_t obj_tlut_templates = 0x80082150;
constexpr uint32_t dl_object_setup = 0x80079870;
constexpr uint32_t dl_object_restore_first = 0x800797B0;
constexpr uint32_t dl_object_restore_second = 0x800797A8;

constexpr uint32_t full_screen_image = 0x80103040;
constexpr uint32_t bg_tlut = 0x801CDCC8;

constexpr uint8_t draw_copy = 0, draw_opaque = 1, draw_translucent = 2;
constexpr uint8_t format_colour_indexed = 2;
constexpr uint16_t unit_scale = 0x400;
// s15.16 of the largest 16-bit trigonometric result, doubled.
constexpr int32_t almost_one = 0xFFFE, one = 0x10000;

// A word written byte by byte, for records that may sit at any alignment.
void write_word_bytes(uint8_t* rdram, uint32_t address, uint32_t value) {
    for (uint32_t i = 0; i < 4; i++) {
        MEM_BU(address, i) = (uint8_t)(value >> (24 - 8 * i));
    }
}

uint32_t trig_doubled(uint8_t* rdram, recomp_context* ctx, recomp_func_t* routine, uint32_t angle) {
    call_routine(routine, rdram, ctx, angle);
    int32_t value = 2 * (int32_t)(int16_t)ctx->r2;
    if (value == almost_one) {
        return one;
    }
    if (value == -almost_one) {
        return (uint32_t)-one;
    }
    return (uint32_t)value;
}

} // namespace

// a0 object: a full-screen 320 x 240 RGBA16 picture of the game's image buffer.
RECOMP_FUNC void bg_object_init(uint8_t* rdram, recomp_context* ctx) {
    uint32_t object = arg0(ctx);
    MEM_BU(object, BG(visible)) = 1;
    MEM_HU(object, BG(imageX)) = 0;
    MEM_HU(object, BG(imageY)) = 0;
    MEM_H(object, BG(frameX)) = 0;
    MEM_H(object, BG(frameY)) = 0;
    MEM_HU(object, BG(imageW)) = 0x500;
    MEM_HU(object, BG(frameW)) = 0x500;
    MEM_HU(object, BG(imageH)) = 0x3C0;
    MEM_HU(object, BG(frameH)) = 0x3C0;
    MEM_W(object, BG(imagePtr)) = (int32_t)full_screen_image;
    MEM_HU(object, BG(imageLoad)) = 0xFFF4;
    MEM_BU(object, BG(imageFmt)) = 0;
    MEM_BU(object, BG(imageSiz)) = 2;
    MEM_HU(object, BG(imagePal)) = 0;
    MEM_HU(object, BG(imageFlip)) = 0;
    if (MEM_BU(object, BG(draw_kind)) == draw_copy) {
        call_routine(s2d_bg_init, rdram, ctx, object);
        return;
    }
    MEM_HU(object, BG(scaleW)) = unit_scale;
    MEM_HU(object, BG(scaleH)) = unit_scale;
    MEM_W(object, BG(imageYorig)) = 0;
}

// a0 object, a1 template index.
RECOMP_FUNC void bg_object_from_template(uint8_t* rdram, recomp_context* ctx) {
    uint32_t object = arg0(ctx);
    uint32_t index = arg1(ctx);
    MEM_BU(object, BG(visible)) = 1;
    MEM_BU(object, BG(draw_kind)) = draw_opaque;
    write_word_bytes(rdram, object + BG(tlut), bg_tlut);
    copy_guest_bytes(rdram, object, bg_templates + bg_record_size * index, bg_record_size);
}

// a0 template index, a1 sprite, a2 matrix, a3 image load, stack word TLUT load.
RECOMP_FUNC void obj_sprite_from_template(uint8_t* rdram, recomp_context* ctx) {
    uint32_t n = arg0(ctx);
    uint32_t tlut = (uint32_t)MEM_W((uint32_t)ctx->r29, 16);
    copy_guest_bytes(rdram, arg1(ctx), obj_sprite_templates + obj_record_size * n, obj_record_size);
    copy_guest_bytes(rdram, arg2(ctx), obj_mtx_templates + obj_record_size * n, obj_record_size);
    copy_guest_bytes(rdram, arg3(ctx), obj_image_templates + obj_record_size * n, obj_record_size);
    copy_guest_bytes(rdram, tlut, obj_tlut_templates + obj_record_size * n, obj_record_size);
}

// a0 matrix, a1 angle (low 16 bits, 0x10000 a turn).
RECOMP_FUNC void objmtx_set_rotation(uint8_t* rdram, recomp_context* ctx) {
    uint32_t mtx = arg0(ctx);
    uint32_t angle = arg1(ctx) & 0xFFFF;
    uint32_t c = trig_doubled(rdram, ctx, coss, angle);
    uint32_t s = trig_doubled(rdram, ctx, sins, angle);
    MEM_W(mtx, OBJMTX(A)) = (int32_t)c;
    MEM_W(mtx, OBJMTX(B)) = (int32_t)(0 - s);
    MEM_W(mtx, OBJMTX(C)) = (int32_t)s;
    MEM_W(mtx, OBJMTX(D)) = (int32_t)c;
}

// a0 object. A kind above 2 still takes its slot but draws nothing.
RECOMP_FUNC void bg_object_queue(uint8_t* rdram, recomp_context* ctx) {
    uint32_t object = arg0(ctx);
    if (MEM_BU(object, BG(visible)) == 0) {
        return;
    }
    uint32_t count = (uint32_t)MEM_W(bg_frame_count, 0);
    // Past its capacity the record would land in the other half, which the
    // renderer may still be reading from the previous frame.
    if (count >= bg_records_per_frame) {
        return;
    }
    uint32_t record =
        bg_frame_records + bg_frame_half * (uint32_t)MEM_W(gfx_frame_index, 0) + bg_record_size * count;
    copy_guest_bytes(rdram, record, object, bg_record_size);

    emit(rdram, 0x06000000, dl_object_setup);
    bool colour_indexed = MEM_BU(object, BG(imageFmt)) == format_colour_indexed;
    if (colour_indexed) {
        emit(rdram, 0xBA000E02, 0x00008000); // RGBA16 palettes
        emit(rdram, 0xFD100000, (uint32_t)MEM_W(object, BG(tlut)));
        emit(rdram, 0xE8000000, 0x00000000);
        emit(rdram, 0xF5000100, 0x07000000); // tile 7 at TMEM 256
        emit(rdram, 0xE6000000, 0x00000000);
        emit(rdram, 0xF0000000, 0x073FC000); // 256 colours
        emit(rdram, 0xE7000000, 0x00000000);
    }
    switch (MEM_BU(object, BG(draw_kind))) {
    case draw_copy:
        emit(rdram, 0xB900031D, 0x00000000);
        emit(rdram, 0xBA001402, 0x00200000); // copy mode
        emit(rdram, 0x02000000, record);
        break;
    case draw_opaque:
        emit(rdram, 0xB900031D, 0x0F0A4000); // opaque surface
        emit(rdram, 0xBA001402, 0x00000000);
        emit(rdram, 0x01000000, record);
        break;
    case draw_translucent:
        emit(rdram, 0xFA000000, 0xFFFFFF00 | MEM_BU(object, BG(alpha)));
        emit(rdram, 0xFC119623, 0xFF2FFFFF); // texel times primitive
        emit(rdram, 0xB900031D, 0x00404240); // translucent surface
        emit(rdram, 0xBA001402, 0x00000000);
        emit(rdram, 0x01000000, record);
        break;
    default:
        break;
    }
    if (colour_indexed) {
        emit(rdram, 0xBA000E02, 0x00000000);
    }
    emit(rdram, 0xBA001402, 0x00000000);
    MEM_W(bg_frame_count, 0) = (int32_t)(count + 1);
}

// a0 sprite set; a frame draws at most 76, the rest are dropped.
RECOMP_FUNC void obj_sprite_queue(uint8_t* rdram, recomp_context* ctx) {
    uint32_t set = arg0(ctx);
    int32_t count = MEM_W(obj_frame_count, 0);
    if (count >= obj_records_per_frame) {
        return;
    }
    uint32_t slot = obj_frame_half * (uint32_t)MEM_W(gfx_frame_index, 0) + obj_record_size * (uint32_t)count;
    uint32_t sprite = obj_frame_sprites + slot, mtx = obj_frame_mtxs + slot;
    uint32_t image = obj_frame_images + slot, tlut = obj_frame_tluts + slot;
    copy_guest_bytes(rdram, sprite, set + offsetof(ObjSpriteSet, sprite), obj_record_size);
    copy_guest_bytes(rdram, mtx, set + offsetof(ObjSpriteSet, mtx), obj_record_size);
    copy_guest_bytes(rdram, image, set + offsetof(ObjSpriteSet, image), obj_record_size);
    copy_guest_bytes(rdram, tlut, set + offsetof(ObjSpriteSet, tlut), obj_record_size);

    emit(rdram, 0xBA001402, 0x00000000);
    emit(rdram, 0x06000000, dl_object_setup);
    emit(rdram, 0xBA000C02, 0x00000000); // point sampling
    emit(rdram, 0xB1000000, 0x00000000);
    emit(rdram, 0xB900031D, 0x0F0A4000);
    emit(rdram, 0xBA000E02, 0x00008000);
    emit(rdram, 0xC1000017, tlut);
    emit(rdram, 0xC1000017, image);
    emit(rdram, 0x05170000, mtx);
    emit(rdram, 0x04000000, sprite);
    emit(rdram, 0xBA000E02, 0x00000000);
    emit(rdram, 0x06000000, dl_object_restore_first);
    emit(rdram, 0x06000000, dl_object_restore_second);
    MEM_W(obj_frame_count, 0) = count + 1;
}
