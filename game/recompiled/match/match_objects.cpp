// The match objects' per-frame framework: the kind handler, the wobble of
// angle and scale, the animation scripts, the state table and its trail, and
// the drawing of one object with its count.
#include <cmath>

#include "match/match_objects.h"

using namespace zbc::game;
using namespace zbc::game::match;

namespace {

constexpr uint32_t kind_table = 0x800829F8;
constexpr uint32_t state_table = 0x80082A04;
constexpr uint32_t scale_shrink = 0x800AD590, scale_grow = 0x800AD598;
constexpr uint8_t angle_wobble = 5;

constexpr uint32_t jump_bit = 0x80;

// Object sprite slots: two halves of 76 by gfx_frame_index.
constexpr uint32_t obj_sprite_count = 0x801D4470;
constexpr uint32_t obj_sprite_slots = 76;
constexpr uint32_t obj_half = 1824, obj_record = 24;
constexpr uint32_t obj_sprites = 0x801D4580, obj_matrices = 0x801D1230, obj_images = 0x801D8AC0,
                   obj_palettes = 0x801D26E0;
constexpr uint32_t object_template = 1;

constexpr uint32_t object_images = 0x8014F620, object_image_size = 128;
constexpr uint32_t palette_plain = 0x80150020, palette_coloured = 0x80150040;
constexpr uint32_t digit_glyphs = 0x800829E0, times_glyph = 0x800829F4;

constexpr uint32_t object_commands[22][2] = {
    {0xBA001402, 0x00000000}, {0x06000000, 0x80079870}, {0xB1000000, 0x00000000}, {0xB900031D, 0x0F0A4000},
    {0xBA000E02, 0x00008000}, {0xC1000017, 0},          {0xC1000017, 0},          {0x05170000, 0},
    {0x04000000, 0},          {0xFD100000, 0x80150240}, {0xE8000000, 0x00000000}, {0xF5000100, 0x07000000},
    {0xE6000000, 0x00000000}, {0xF0000000, 0x0703C000}, {0xE7000000, 0x00000000}, {0xFD500000, 0x80150060},
    {0xF5500000, 0x07000000}, {0xE6000000, 0x00000000}, {0xF3000000, 0x070EF400}, {0xE7000000, 0x00000000},
    {0xF5400400, 0x00000000}, {0xF2000000, 0x0007C074},
};
// Commands 6 to 9 take the palette, image, matrix and sprite records.
constexpr uint32_t first_record_command = 5;

void load_script_entry(uint8_t* rdram, uint32_t o, uint32_t entry) {
    MEM_W(o, object::script) = (int32_t)entry;
    MEM_BU(o, object::script_frames) = MEM_BU(entry, 0);
    MEM_BU(o, object::script_control) = MEM_BU(entry, 1);
    MEM_BU(o, object::image) = (uint8_t)MEM_HU(entry, 2);
}

// One character of the count: a texture rectangle at columns a..b of the
// object's row with the glyph at texel (s, t).
void draw_glyph(uint8_t* rdram, int32_t a, int32_t b, int32_t y, int32_t s, int32_t t) {
    append_command(rdram,
                   0xE4000000u | ((uint32_t)(b * 4) & 0xFFC) << 12 | ((uint32_t)((y + 10) * 4) & 0xFFC),
                   ((uint32_t)(a * 4) & 0xFFC) << 12 | ((uint32_t)(y * 4) & 0xFFC));
    append_command(rdram, 0xB4000000, (uint32_t)(s * 32) << 16 | ((uint32_t)(t * 32) & 0xFFFF));
    append_command(rdram, 0xB3000000, 0x04000400);
}

void draw_digit(uint8_t* rdram, int32_t digit, int32_t a, int32_t y) {
    draw_glyph(rdram, a, a + 8, y, MEM_B(digit_glyphs, 2 * digit), MEM_B(digit_glyphs, 2 * digit + 1));
}

} // namespace

RECOMP_FUNC void match_obj_update(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t o = arg0(ctx);
    ctx->r4 = reg32(o);
    call_table_entry(rdram, ctx, kind_table + 4 * (uint32_t)MEM_BU(o, object::kind));
    bool wobble_up = (MEM_HU(draw_frame_count, 0) & 0x10) != 0;
    MEM_BU(o, object::angle) = (uint8_t)(MEM_BU(o, object::angle) + (wobble_up ? angle_wobble : -angle_wobble));
    int32_t count = MEM_W(o, object::frame_count) + 1;
    MEM_W(o, object::frame_count) = count;
    double scale = object_f32(rdram, o, object::scale);
    scale = (count & 0x10) != 0 ? scale - game_double(rdram, scale_shrink) : scale + game_double(rdram, scale_grow);
    set_object_f32(rdram, o, object::scale, (float)scale);
    call_routine(match_obj_anim_step, rdram, ctx, o);
}

RECOMP_FUNC void match_obj_anim_step(uint8_t* rdram, recomp_context* ctx) {
    uint32_t o = arg0(ctx);
    MEM_BU(o, object::script_frames) = (uint8_t)(MEM_BU(o, object::script_frames) - 1);
    if (MEM_BU(o, object::script_frames) != 0) {
        return;
    }
    uint32_t entry = MEM_WU(o, object::script) + 4;
    // A jump continues after itself, offset by whole entries: -2 is the entry
    // before the jump.
    if ((MEM_BU(entry, 1) & jump_bit) != 0) {
        entry = entry + 4 + 4 * (uint32_t)(int32_t)MEM_H(entry, 2);
    }
    load_script_entry(rdram, o, entry);
}

RECOMP_FUNC void match_obj_anim_set(uint8_t* rdram, recomp_context* ctx) {
    load_script_entry(rdram, arg0(ctx), arg1(ctx));
}

RECOMP_FUNC void match_obj_state_run(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t o = arg0(ctx);
    ctx->r4 = reg32(o);
    call_table_entry(rdram, ctx, state_table + 4 * (uint32_t)MEM_BU(o, object::state));
    if (MEM_B(o, object::power) < trail_power || MEM_W(o, object::trail) == no_trail) {
        return;
    }
    uint32_t record = trail_record(rdram, o, "match_obj_state_run");
    int32_t position = MEM_W(o, object::trail_position);
    uint32_t slot = 2 * (uint32_t)position;
    if (!recomp::guest_range_usable(record + trail::xs + slot, 2) ||
        !recomp::guest_range_usable(record + trail::ys + slot, 2)) [[unlikely]] {
        stray_pointer(record + trail::xs + slot, o + object::trail_position, "match_obj_state_run", __FILE__,
                      __LINE__);
    }
    MEM_BU(record, trail::alpha) = MEM_BU(o, object::alpha);
    MEM_H(record + trail::xs, slot) = (int16_t)TRUNC_W_S(object_f32(rdram, o, object::x));
    MEM_H(record + trail::ys, slot) = (int16_t)TRUNC_W_S(object_f32(rdram, o, object::y));
    position++;
    MEM_W(o, object::trail_position) = position == (int32_t)trail_ring ? 0 : position;
}

RECOMP_FUNC void match_trail_alloc(uint8_t* rdram, recomp_context* ctx) {
    for (uint32_t k = 0; k < match_trail_count; k++) {
        if (MEM_BU(match_trails + match_trail_size * k, trail::active) == 0) {
            set_result(ctx, k);
            return;
        }
    }
    set_result(ctx, (uint32_t)no_trail);
}

RECOMP_FUNC void match_obj_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t o = arg0(ctx);
    int32_t s = MEM_W(obj_sprite_count, 0);
    if (s >= (int32_t)obj_sprite_slots) {
        return;
    }
    uint32_t slot = obj_half * MEM_WU(gfx_frame_index, 0) + obj_record * (uint32_t)s;
    uint32_t sprite = obj_sprites + slot, matrix = obj_matrices + slot, image = obj_images + slot,
             palette = obj_palettes + slot;

    MEM_W(frame.sp(), 16) = (int32_t)palette;
    call_routine(obj_sprite_from_template, rdram, ctx, object_template, sprite, matrix, image);
    call_routine(objmtx_set_rotation, rdram, ctx, matrix, (uint32_t)MEM_BU(o, object::angle) * 256);

    float scale = object_f32(rdram, o, object::scale);
    int16_t corner = (int16_t)(TRUNC_W_S(scale * 16.0f * -0.5f) * 4);
    uint16_t inverse = (uint16_t)TRUNC_W_S(1024.0f / scale);
    MEM_H(sprite, 0) = corner;
    MEM_H(sprite, 8) = corner;
    MEM_HU(sprite, 2) = inverse;
    MEM_HU(sprite, 10) = inverse;
    int32_t x = TRUNC_W_S(object_f32(rdram, o, object::x));
    int32_t y = TRUNC_W_S(object_f32(rdram, o, object::y));
    MEM_H(matrix, 16) = (int16_t)(x * 4);
    MEM_H(matrix, 18) = (int16_t)(y * 4);
    MEM_W(image, 4) = (int32_t)(object_images + object_image_size * (uint32_t)(int32_t)MEM_B(o, object::image));
    MEM_W(palette, 4) = (int32_t)(MEM_W(o, object::colour) != 0 ? palette_coloured : palette_plain);

    const uint32_t records[4] = {palette, image, matrix, sprite};
    for (uint32_t i = 0; i < 22; i++) {
        bool takes_record = i >= first_record_command && i < first_record_command + 4;
        append_command(rdram, object_commands[i][0],
                       takes_record ? records[i - first_record_command] : object_commands[i][1]);
    }

    int32_t count = MEM_BU(o, object::count_a) + MEM_BU(o, object::count_b) + MEM_B(o, object::reflected_count);
    if (count > 1) {
        draw_glyph(rdram, x + 10, x + 18, y, MEM_B(times_glyph, 0), MEM_B(times_glyph, 1));
    }
    if (count >= 10) {
        draw_digit(rdram, count / 10, x + 18, y);
    }
    if (count > 1) {
        draw_digit(rdram, count % 10, count < 10 ? x + 18 : x + 26, y);
    }
    append_command(rdram, 0xBA000E02, 0x00000000);
    MEM_W(obj_sprite_count, 0) = s + 1;
}
