// The big pictures of the menu pages as scene sprite objects: items that
// slide in, grow while chosen and shrink otherwise, a cursor hand bobbing
// next to the chosen row, and portraits. One set-up routine per page fills
// the objects; one per-frame routine moves and queues them.
#include <cstring>

#include "match/sprite_objects.h"
#include "scenes/scene_framework.h"

using namespace zbc::game;
using namespace zbc::game::scenes;
using zbc::game::sprites::aux_object;

namespace {

constexpr int32_t o_active = 0, o_state = 1, o_image_sel = 2, o_index = 3, o_anim = 5, o_kind = 6;

constexpr uint32_t image_banks = 0x800870F0, image_numbers = 0x800870F4;
constexpr uint32_t item_entries = 0x800891E4, item_places = 0x800891F4;
constexpr uint32_t cursor_entries = 0x80089214, cursor_entry_absent = 0x80089220, cursor_places = 0x80089224;
constexpr uint32_t cursor_rows = 0x80089234;
constexpr uint32_t pair_entries = 0x80089254, pair_places = 0x80089260;
constexpr uint32_t vs_entries_special = 0x80089278, vs_entries = 0x80089298, vs_places = 0x800892B8;
constexpr uint32_t vs_chosen_point = 0x800892F8, vs_other_point = 0x80089300;
constexpr uint32_t pair_grow = 0x800ADB68, pair_shrink = 0x800ADB78;
// Grow and shrink limit/step pairs of the versus page: choosing, first and
// second row; moving apart, first and second row.
constexpr uint32_t vs_choose_grow[2] = {0x800ADB88, 0x800ADBA8}, vs_choose_shrink[2] = {0x800ADB98, 0x800ADBB8};
constexpr uint32_t vs_apart_grow[2] = {0x800ADBC8, 0x800ADBE8}, vs_apart_shrink[2] = {0x800ADBD8, 0x800ADBF8};
constexpr uint32_t menu_choice = 0x801D7B76, apart_hold = 0x800DB050, special_rounds_flag = 0x801D7B98;
constexpr uint32_t player_1_type = 0x801D25FA;

constexpr uint8_t portrait_kind = 7, pair_portrait_state = 2;
constexpr int32_t cursor_dx = -48, cursor_dy_alt = 32, cursor_dy = -16, vs_start_dx = 320, vs_slide_speed = 6;
constexpr uint8_t phase_slide_in = 6, phase_choose = 7, phase_apart = 8, phase_apart_end = 9;

double guest_double(uint8_t* rdram, uint32_t address) {
    uint64_t bits = ((uint64_t)MEM_WU(address, 0) << 32) | MEM_WU(address, 4);
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
float scale_x_of(uint8_t* rdram, uint32_t object) {
    uint32_t bits = MEM_WU(object, SOBJ_ENTRY(scale_x));
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
void set_scales(uint8_t* rdram, uint32_t object, float x, float y) {
    uint32_t bx, by;
    std::memcpy(&bx, &x, sizeof(bx));
    std::memcpy(&by, &y, sizeof(by));
    MEM_WU(object, SOBJ_ENTRY(scale_x)) = bx;
    MEM_WU(object, SOBJ_ENTRY(scale_y)) = by;
}
void add_to_scales(uint8_t* rdram, uint32_t object, double step) {
    for (int32_t field : {SOBJ_ENTRY(scale_x), SOBJ_ENTRY(scale_y)}) {
        uint32_t bits = MEM_WU(object, field);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        value = (float)((double)value + step);
        std::memcpy(&bits, &value, sizeof(bits));
        MEM_WU(object, field) = bits;
    }
}
// limit_and_step: the limit's double, the step's right after it.
void grow(uint8_t* rdram, uint32_t object, uint32_t limit_and_step) {
    if ((double)scale_x_of(rdram, object) < guest_double(rdram, limit_and_step)) {
        add_to_scales(rdram, object, guest_double(rdram, limit_and_step + 8));
    }
}
void shrink(uint8_t* rdram, uint32_t object, uint32_t limit_and_step) {
    if ((double)scale_x_of(rdram, object) > guest_double(rdram, limit_and_step)) {
        add_to_scales(rdram, object, -guest_double(rdram, limit_and_step + 8));
    }
}

void set_place(uint8_t* rdram, uint32_t object, int32_t x, int32_t y) {
    MEM_W(object, SOBJ_ENTRY(x)) = x;
    MEM_W(object, SOBJ_ENTRY(y)) = y;
}

// The standard set-up of a page's object.
void page_object(uint8_t* rdram, uint32_t n, uint32_t entry_word, int32_t x, int32_t y, uint8_t anim, uint8_t kind) {
    uint32_t object = aux_object(n);
    sprites::sprite_object_reset(rdram, object);
    MEM_BU(object, o_active) = 1;
    MEM_BU(object, o_index) = MEM_BU(image_numbers + 4 * MEM_WU(entry_word, 0), 3);
    MEM_BU(object, o_anim) = anim;
    MEM_BU(object, o_kind) = kind;
    set_place(rdram, object, x, y);
}

void queue(uint8_t* rdram, recomp_context* ctx, uint32_t object) {
    sprites::sprite_object_queue(rdram, ctx, object, MEM_B(image_banks, MEM_BU(object, o_image_sel)),
                                 MEM_BU(object, o_index));
}

void portrait_object(uint8_t* rdram, uint8_t state) {
    uint32_t object = aux_object(0);
    sprites::sprite_object_reset(rdram, object);
    MEM_BU(object, o_active) = 1;
    MEM_BU(object, o_state) = state;
    MEM_BU(object, o_image_sel) = 2;
    MEM_BU(object, o_kind) = portrait_kind;
}

// One axis a quarter of the way to its target, onto it once the quarter is
// under a pixel.
int32_t toward(int32_t position, int32_t target) {
    int32_t step = sub32(position, target) / 4;
    return step != 0 ? sub32(position, step) : target;
}

} // namespace

RECOMP_FUNC void menu_sprites_init(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    for (uint32_t n = 0; n < 4; n++) {
        page_object(rdram, n, item_entries + 4 * n, MEM_W(item_places + 8 * n, 0), MEM_W(item_places + 8 * n, 4),
                    (uint8_t)n, (uint8_t)n);
    }
    set_scales(rdram, aux_object(2), 1.0f, 1.0f);
    set_scales(rdram, aux_object(3), 0.6f, 0.6f);
}

RECOMP_FUNC void func_80041778(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    for (uint32_t n = 0; n < 4; n++) {
        call_routine(menu_item_sprite_update, rdram, ctx, aux_object(n));
    }
}

RECOMP_FUNC void menu_cursor_sprite_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t object = arg0(ctx);
    if (MEM_BU(object, o_active) == 0) {
        return;
    }
    if (MEM_BU(object, o_kind) >= 2) {
        uint32_t row = cursor_rows + 8 * (uint32_t)(int32_t)MEM_H(menu_choice, 0);
        int32_t dy = MEM_BU(object, o_anim) != 0 ? cursor_dy_alt : cursor_dy;
        set_place(rdram, object, add32(MEM_W(row, 0), cursor_dx), add32(add32(MEM_W(row, 4), bob_offset(rdram)), dy));
    }
    set_scales(rdram, object, 1.0f, 1.0f);
    queue(rdram, ctx, object);
}

RECOMP_FUNC void func_80041910(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    page_object(rdram, 0, cursor_entries, MEM_W(cursor_places, 0), MEM_W(cursor_places, 4), 0, 0);
    page_object(rdram, 1, cursor_entries + 4, MEM_W(cursor_places + 8, 0), MEM_W(cursor_places + 8, 4), 1, 1);
    bool joined = MEM_BU(player_1, 0) != 0;
    page_object(rdram, 2, joined ? cursor_entries + 8 : cursor_entry_absent, MEM_W(cursor_places + 16, 0),
                MEM_W(cursor_places + 16, 4), joined ? 0 : 1, 2);
}

RECOMP_FUNC void func_80041BE8(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    for (uint32_t n : {2u, 0u, 1u}) {
        call_routine(menu_cursor_sprite_draw, rdram, ctx, aux_object(n));
    }
}

RECOMP_FUNC void menu_pair_sprite_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t object = arg0(ctx);
    if (MEM_BU(object, o_active) == 0) {
        return;
    }
    uint8_t kind = MEM_BU(object, o_kind);
    uint32_t place = pair_places + 8 * (uint32_t)kind;
    set_place(rdram, object, MEM_W(place, 0), MEM_W(place, 4));
    int16_t choice = MEM_H(menu_choice, 0);
    if ((kind == 1 && choice == 0) || (kind == 2 && choice == 1)) {
        grow(rdram, object, pair_grow);
        MEM_W(object, SOBJ_ENTRY(y)) = add32(MEM_W(object, SOBJ_ENTRY(y)), bob_offset(rdram));
    } else if (kind == 1 || kind == 2) {
        shrink(rdram, object, pair_shrink);
    } else {
        set_scales(rdram, object, 1.0f, 1.0f);
    }
    queue(rdram, ctx, object);
}

RECOMP_FUNC void func_80041E74(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    for (uint32_t n = 0; n < 3; n++) {
        page_object(rdram, n, pair_entries + 4 * n, MEM_W(pair_places + 8 * n, 0), MEM_W(pair_places + 8 * n, 4), 0,
                    (uint8_t)n);
    }
    set_scales(rdram, aux_object(1), 1.0f, 1.0f);
    set_scales(rdram, aux_object(2), 0.6f, 0.6f);
    uint32_t portrait = aux_object(3);
    sprites::sprite_object_reset(rdram, portrait);
    MEM_BU(portrait, o_active) = 1;
    MEM_BU(portrait, o_state) = pair_portrait_state;
    MEM_BU(portrait, o_image_sel) = 2;
    MEM_BU(portrait, o_kind) = portrait_kind;
}

RECOMP_FUNC void func_80042040(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    for (uint32_t n = 0; n < 3; n++) {
        call_routine(menu_pair_sprite_draw, rdram, ctx, aux_object(n));
    }
    call_routine(portrait_update, rdram, ctx, aux_object(3));
}

RECOMP_FUNC void func_800420B0(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    portrait_object(rdram, 5);
}

RECOMP_FUNC void func_80042164(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    call_routine(portrait_update, rdram, ctx, aux_object(0));
}

RECOMP_FUNC void scene_portrait_init_6(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    portrait_object(rdram, 6);
}

RECOMP_FUNC void scene_portrait_run_alt(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    call_routine(portrait_update, rdram, ctx, aux_object(0));
}

RECOMP_FUNC void vs_choice_sprite_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t object = arg0(ctx);
    if (MEM_BU(object, o_active) == 0) {
        return;
    }
    uint8_t kind = MEM_BU(object, o_kind);
    uint32_t place = vs_places + 8 * (uint32_t)kind;
    int32_t bx = MEM_W(place, 0), by = MEM_W(place, 4);
    uint8_t phase = MEM_BU(screen_phase, 0);
    // Kinds 2..4 are the first row of choices, 5..7 the second.
    bool choice_item = kind >= 2 && kind <= 7;
    int row = kind >= 5 ? 1 : 0;
    bool chosen = choice_item && MEM_H(menu_choice, 0) == (int16_t)(kind - (row == 0 ? 2 : 5));
    if (phase == phase_slide_in) {
        if (MEM_W(object, SOBJ_ENTRY(x)) > bx) {
            MEM_W(object, SOBJ_ENTRY(x)) = sub32(MEM_W(object, SOBJ_ENTRY(x)), vs_slide_speed);
        }
        MEM_W(object, SOBJ_ENTRY(y)) = by;
    } else if (phase == phase_choose && choice_item) {
        if (chosen) {
            grow(rdram, object, vs_choose_grow[row]);
            set_place(rdram, object, bx, add32(by, bob_offset(rdram)));
        } else {
            shrink(rdram, object, vs_choose_shrink[row]);
            set_place(rdram, object, bx, by);
        }
    } else if ((phase == phase_apart || phase == phase_apart_end) && MEM_BU(apart_hold, 0) != 0) {
        set_place(rdram, object, bx, by);
    } else if ((phase == phase_apart || phase == phase_apart_end) && choice_item) {
        uint32_t point = chosen ? vs_chosen_point : vs_other_point;
        if (chosen) {
            grow(rdram, object, vs_apart_grow[row]);
        } else {
            shrink(rdram, object, vs_apart_shrink[row]);
        }
        set_place(rdram, object, toward(MEM_W(object, SOBJ_ENTRY(x)), MEM_W(point, 0)),
                  toward(MEM_W(object, SOBJ_ENTRY(y)), MEM_W(point, 4)));
    } else {
        // Kinds 0 and 1 in phases 7 to 9, and every object in the other phases.
        set_place(rdram, object, bx, by);
        set_scales(rdram, object, 1.0f, 1.0f);
    }
    queue(rdram, ctx, object);
}

RECOMP_FUNC void func_80042954(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    bool special = MEM_BU(special_rounds_flag, 0) == 1 || MEM_BU(player_1_type, 0) == 1;
    uint32_t entries = special ? vs_entries_special : vs_entries;
    for (uint32_t n = 0; n < 8; n++) {
        page_object(rdram, n, entries + 4 * n, add32(MEM_W(vs_places + 8 * n, 0), vs_start_dx),
                    MEM_W(vs_places + 8 * n, 4), (uint8_t)n, (uint8_t)n);
    }
    for (uint32_t n : {2u, 4u, 5u, 7u}) {
        set_scales(rdram, aux_object(n), 0.55f, 0.55f);
    }
    for (uint32_t n : {3u, 6u}) {
        set_scales(rdram, aux_object(n), 1.0f, 1.0f);
    }
}

RECOMP_FUNC void func_80042BA8(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    for (uint32_t n = 0; n < 8; n++) {
        call_routine(vs_choice_sprite_draw, rdram, ctx, aux_object(n));
    }
}
