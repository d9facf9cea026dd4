// Sprites of the menu screens: a set that slides in from the right, menu
// items that grow while selected, and the palette copies that go with them.
#include <cstring>

#include "match/sprite_objects.h"
#include "scenes/scene_framework.h"

using namespace zbc::game;
using namespace zbc::game::scenes;
using zbc::game::sprites::aux_object;

namespace {

constexpr int32_t o_active = 0, o_state = 1, o_image_sel = 2, o_index = 3, o_anim = 5, o_kind = 6;

constexpr uint32_t slide_counts = 0x80089118, slide_rows = 0x8008911C, slide_row_size = 6;
constexpr uint32_t slide_targets = 0x80089134, slide_blocks = 0x800891CC, slide_blocks_per_set = 5;
constexpr uint32_t selector_pairs = 0x800890F0, pair_banks = 0x800870EC, image_banks = 0x800870F0;
constexpr uint32_t slide_palettes = 0x8008B3C4, slide_palette_counts = 0x8008B3D4;
constexpr uint32_t menu_palette_sets = 0x80089C98;
constexpr uint32_t grow_limit_2 = 0x800ADB38, grow_step_2 = 0x800ADB40, grow_limit_3 = 0x800ADB48;
constexpr uint32_t grow_step_3 = 0x800ADB50, shrink_limit = 0x800ADB58, shrink_step = 0x800ADB60;
constexpr uint32_t menu_choice = 0x801D7B76, slide_out_stop = 0x800DB050;

constexpr uint32_t slide_frames = 0x80173A40, slide_frame_size = 0x810;
constexpr uint32_t streamed_set = 2, default_palette_count = 7;
constexpr int32_t start_dx = 338, start_dy = 44, rest_within = 8, slide_speed = 5;
constexpr uint8_t slide_out_phase = 3;
constexpr int32_t slide_out_speed = 6, slide_out_end = -100;
constexpr uint8_t pair_mode = 2, item_0_kind = 2, item_1_kind = 3;

uint32_t entry_of(uint32_t object) {
    return object + (uint32_t)SOBJ(entry);
}

double guest_double(uint8_t* rdram, uint32_t address) {
    uint64_t bits = ((uint64_t)MEM_WU(address, 0) << 32) | MEM_WU(address, 4);
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
float entry_float(uint8_t* rdram, uint32_t object, int32_t field) {
    uint32_t bits = MEM_WU(object, field);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
void set_entry_float(uint8_t* rdram, uint32_t object, int32_t field, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    MEM_WU(object, field) = bits;
}

struct Pair {
    int32_t bank, image;
};
Pair selector_pair(uint8_t* rdram, uint32_t object) {
    uint32_t k = MEM_BU(object, o_image_sel);
    int32_t b = MEM_B(selector_pairs, 2 * k);
    return {MEM_B(pair_banks, (uint32_t)b), MEM_B(selector_pairs, 2 * k + 1)};
}

// Both scales one step towards the limit, in double precision.
void scale_step(uint8_t* rdram, uint32_t object, double step) {
    for (int32_t field : {SOBJ_ENTRY(scale_x), SOBJ_ENTRY(scale_y)}) {
        set_entry_float(rdram, object, field, (float)((double)entry_float(rdram, object, field) + step));
    }
}

} // namespace

RECOMP_FUNC void sprite_object_queue_pair(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t object = arg0(ctx);
    if ((int8_t)arg1(ctx) == pair_mode) {
        Pair pair = selector_pair(rdram, object);
        call_routine(sprite_set_image, rdram, ctx, entry_of(object), (uint32_t)pair.bank, (uint32_t)pair.image);
    }
    call_routine(drawlist_push, rdram, ctx, entry_of(object));
}

RECOMP_FUNC void slide_palettes_set(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t n = arg1(ctx);
    if ((arg0(ctx) & 0xFF) == 0) {
        call_routine(palette_copy, rdram, ctx, MEM_WU(slide_palettes + 4 * n, 0), sprite_palette_slot0,
                     (uint32_t)(int32_t)MEM_B(slide_palette_counts, n));
    } else {
        call_routine(palette_copy, rdram, ctx, MEM_WU(default_palettes, 0), sprite_palette_slot0,
                     default_palette_count);
    }
}

RECOMP_FUNC void slide_sprites_setup(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t n = arg0(ctx);
    uint32_t row = slide_rows + slide_row_size * n;
    bool figures = MEM_BU(row, 0) != 0;
    int32_t count = MEM_B(slide_counts, n);
    for (int32_t i = 0; i < count; i++) {
        uint32_t object = aux_object((uint32_t)i);
        uint8_t value = MEM_BU(row, 1 + (uint32_t)i);
        sprites::sprite_object_reset(rdram, object);
        MEM_BU(object, o_active) = 1;
        MEM_BU(object, o_image_sel) = figures ? 2 : value;
        MEM_BU(object, o_anim) = figures ? 1 : 0;
        MEM_BU(object, o_kind) = figures ? value : 0;
    }
    ctx->r4 = reg32(figures ? 1 : 0);
    ctx->r5 = reg32(n);
    slide_palettes_set(rdram, ctx);
}

RECOMP_FUNC void slide_sprite_update(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t object = arg0(ctx), i = arg1(ctx), n = arg2(ctx);
    if (MEM_BU(object, o_active) == 0) {
        return;
    }
    uint32_t target = slide_targets + 8 * (uint32_t)MEM_BU(object, o_image_sel);
    int32_t target_x = MEM_W(target, 0);
    Pair pair = selector_pair(rdram, object);
    if (MEM_BU(object, o_state) == 0) {
        MEM_W(object, SOBJ_ENTRY(x)) = add32(target_x, start_dx);
        MEM_W(object, SOBJ_ENTRY(y)) = add32(MEM_W(target, 4), start_dy);
        set_entry_float(rdram, object, SOBJ_ENTRY(scale_x), 1.0f);
        set_entry_float(rdram, object, SOBJ_ENTRY(scale_y), 1.0f);
        MEM_BU(object, o_state) = 1;
        if (n == streamed_set) {
            MEM_W(object, SOBJ_ENTRY(preloaded)) = 0;
        } else {
            MEM_W(object, SOBJ_ENTRY(preloaded)) = 1;
            uint32_t blocks = 0;
            for (uint32_t j = 0; j < i; j++) {
                blocks += MEM_BU(slide_blocks + slide_blocks_per_set * n, j);
            }
            MEM_WU(object, SOBJ_ENTRY(image_ram)) = slide_frames + slide_frame_size * (uint32_t)(int32_t)(int8_t)blocks;
            call_routine(sprite_load_image, rdram, ctx, entry_of(object), (uint32_t)pair.bank, (uint32_t)pair.image);
        }
    }
    int32_t x = MEM_W(object, SOBJ_ENTRY(x));
    if (x > add32(target_x, rest_within)) {
        MEM_W(object, SOBJ_ENTRY(x)) = sub32(x, slide_speed);
    }
    if (n == streamed_set) {
        call_routine(sprite_set_image, rdram, ctx, entry_of(object), (uint32_t)pair.bank, (uint32_t)pair.image);
    }
    call_routine(drawlist_push, rdram, ctx, entry_of(object));
}

RECOMP_FUNC void slide_sprites_run(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t n = arg0(ctx);
    int32_t count = MEM_B(slide_counts, n);
    for (int32_t i = 0; i < count; i++) {
        call_routine(slide_sprite_update, rdram, ctx, aux_object((uint32_t)i), (uint32_t)i, n);
    }
}

RECOMP_FUNC void menu_item_sprite_update(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t object = arg0(ctx);
    if (MEM_BU(object, o_active) == 0) {
        return;
    }
    if (MEM_BU(screen_phase, 0) == slide_out_phase && MEM_BU(slide_out_stop, 0) == 0 &&
        MEM_W(object, SOBJ_ENTRY(x)) > slide_out_end) {
        MEM_W(object, SOBJ_ENTRY(x)) = sub32(MEM_W(object, SOBJ_ENTRY(x)), slide_out_speed);
    }
    MEM_H(object, SOBJ_ENTRY(flip_x)) = 0;
    uint8_t kind = MEM_BU(object, o_kind);
    if (kind == item_0_kind || kind == item_1_kind) {
        int16_t own_item = kind == item_0_kind ? 0 : 1;
        double scale = entry_float(rdram, object, SOBJ_ENTRY(scale_x));
        if (MEM_H(menu_choice, 0) == own_item) {
            if (scale < guest_double(rdram, kind == item_0_kind ? grow_limit_2 : grow_limit_3)) {
                scale_step(rdram, object, guest_double(rdram, kind == item_0_kind ? grow_step_2 : grow_step_3));
            }
        } else if (scale > guest_double(rdram, shrink_limit)) {
            scale_step(rdram, object, -guest_double(rdram, shrink_step));
        }
    } else {
        set_entry_float(rdram, object, SOBJ_ENTRY(scale_x), 1.0f);
        set_entry_float(rdram, object, SOBJ_ENTRY(scale_y), 1.0f);
    }
    call_routine(sprite_set_image, rdram, ctx, entry_of(object), (uint32_t)MEM_B(image_banks, MEM_BU(object, o_image_sel)),
                 MEM_BU(object, o_index));
    MEM_W(object, SOBJ_ENTRY(preloaded)) = 0;
    call_routine(drawlist_push, rdram, ctx, entry_of(object));
}

RECOMP_FUNC void menu_palettes_set(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    int32_t set = (int8_t)arg0(ctx);
    call_routine(palette_copy, rdram, ctx, MEM_WU(menu_palette_sets + 4 * (uint32_t)set, 0), sprite_palette_slot0,
                 default_palette_count);
}
