// The versus handicap page: both players' characters slide in and play their
// scripted animations, seven item pictures slide in beside them, and each
// player moves a marker along a seven-step scale, confirms the level offset
// with A and takes it back with B. The menu counts the confirmations in
// `menu_choice`.
#include <cstring>

#include "match/sprite_objects.h"
#include "scenes/scene_framework.h"

using namespace zbc::game;
using namespace zbc::game::scenes;
using zbc::game::sprites::aux_object;
using zbc::game::sprites::main_object;

namespace {

// SpriteObject fields as this page uses them.
constexpr int32_t o_active = 0, o_state = 1, o_image_sel = 2, o_index = 3, o_timer = 4, o_anim = 5, o_kind = 6;
constexpr int32_t o_tick = 7, o_frame = 8;

constexpr uint32_t menu_choice = 0x801D7B76;
constexpr uint32_t level_confirmed = 0x800E515C;
constexpr uint32_t level_choice[2] = {0x801D25F6, 0x801D7A46};
constexpr uint32_t markers_from_choice = 0x801D7BA4, markers_steady = 0x800DB050;
constexpr uint32_t script_buffers[2] = {0x80300000, 0x80300700};
constexpr uint32_t script_bytes = 0x700;

constexpr uint32_t image_banks = 0x800870F0, image_numbers = 0x800870F4;
constexpr uint32_t item_entries = 0x80089348, item_places = 0x8008936C;
constexpr uint32_t character_places = 0x80089338;
constexpr uint32_t marker_x = 0x80089308, marker_y = 0x80089310;
constexpr uint32_t marker_entries = 0x80089364, marker_places = 0x800893A4;
constexpr uint32_t script_roms = 0x8008707C, script_bases = 0x80087060, character_banks = 0x800870D0;
constexpr uint32_t blink_palettes = 0x8007F410, normal_palettes = 0x8007F40C;
constexpr uint32_t marker_palette_slot = 0x801CD0B0; // slot 24; the markers use 25 and 26
constexpr uint32_t scale_strings[5] = {0x800ADC08, 0x800ADC0C, 0x800ADC10, 0x800ADC0C, 0x800ADC08};
constexpr uint32_t zero_string = 0x800ADC38, number_format = 0x800ADC3C;
constexpr uint32_t scale_distances = 0x800ADC18;

constexpr uint8_t phase_slide_in = 10, phase_choose = 11, phase_close = 12;
constexpr int32_t start_dx = 320, slide_speed = 6;
constexpr uint8_t anim_opening = 13, anim_idle = 17, anim_confirmed = 12;
constexpr uint8_t character_image_sel = 2, marker_kinds[2] = {7, 8};
constexpr uint8_t last_step = 6, middle_step = 3;
constexpr uint32_t item_count = 7, narrow_items = 3;
constexpr float narrow_item_scale = 0.7f;
constexpr uint32_t palette_bytes = 32, blink_colours = 15;
constexpr uint16_t button_a = 0x8000, button_b = 0x4000, button_up = 0x0800, button_down = 0x0400;
constexpr uint32_t sound_step = 3, sound_cancel = 10, sound_confirm = 15;
constexpr int32_t scale_y = 80, value_y = 96, side_dx = 200;
constexpr int32_t scale_x[5] = {24, 37, 50, 63, 76};
constexpr int32_t zero_x = 54, sign_x = 46, number_x = 62;
constexpr uint32_t plus_sign = 0, minus_sign = 1;

double guest_double(uint8_t* rdram, uint32_t address) {
    uint64_t bits = ((uint64_t)MEM_WU(address, 0) << 32) | MEM_WU(address, 4);
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void set_scale(uint8_t* rdram, uint32_t object, float x, float y) {
    uint32_t bx, by;
    std::memcpy(&bx, &x, sizeof(bx));
    std::memcpy(&by, &y, sizeof(by));
    MEM_WU(object, SOBJ_ENTRY(scale_x)) = bx;
    MEM_WU(object, SOBJ_ENTRY(scale_y)) = by;
}

int32_t x_of(uint8_t* rdram, uint32_t object) {
    return MEM_W(object, SOBJ_ENTRY(x));
}
void set_x(uint8_t* rdram, uint32_t object, int32_t x) {
    MEM_W(object, SOBJ_ENTRY(x)) = x;
}
void set_y(uint8_t* rdram, uint32_t object, int32_t y) {
    MEM_W(object, SOBJ_ENTRY(y)) = y;
}

uint8_t phase(uint8_t* rdram) {
    return MEM_BU(screen_phase, 0);
}

// Slides left by 6 pixels a frame while right of its place.
void slide_toward(uint8_t* rdram, uint32_t object, int32_t place) {
    if (x_of(rdram, object) > place) {
        set_x(rdram, object, sub32(x_of(rdram, object), slide_speed));
    } else {
        set_x(rdram, object, place);
    }
}

void queue(uint8_t* rdram, recomp_context* ctx, uint32_t object) {
    sprites::sprite_object_queue(rdram, ctx, object, MEM_B(image_banks, MEM_BU(object, o_image_sel)),
                                 MEM_BU(object, o_index));
}

// The standard set-up of a page object, placed 320 pixels right of its place.
void page_object(uint8_t* rdram, uint32_t object, uint32_t entry_word, uint32_t place, uint8_t anim, uint8_t kind) {
    sprites::sprite_object_reset(rdram, object);
    MEM_BU(object, o_active) = 1;
    MEM_BU(object, o_index) = MEM_BU(image_numbers + 4 * MEM_WU(entry_word, 0), 3);
    MEM_BU(object, o_anim) = anim;
    MEM_BU(object, o_kind) = kind;
    set_x(rdram, object, add32(MEM_W(place, 0), start_dx));
    set_y(rdram, object, MEM_W(place, 4));
}

uint8_t character_of_side(uint8_t* rdram, uint32_t side) {
    uint8_t select = MEM_BU(char_select, 0);
    return side == 0 ? (uint8_t)(select >> 4) : (uint8_t)(select & 3);
}

void item_draw(uint8_t* rdram, recomp_context* ctx, uint32_t object) {
    if (MEM_BU(object, o_active) == 0) {
        return;
    }
    uint32_t place = item_places + 8 * (uint32_t)MEM_BU(object, o_kind);
    if (phase(rdram) == phase_slide_in) {
        if (x_of(rdram, object) > MEM_W(place, 0)) {
            set_x(rdram, object, sub32(x_of(rdram, object), slide_speed));
        }
    } else {
        set_x(rdram, object, MEM_W(place, 0));
    }
    set_y(rdram, object, MEM_W(place, 4));
    if (MEM_BU(object, o_kind) < narrow_items) {
        set_scale(rdram, object, narrow_item_scale, 1.0f);
    } else {
        set_scale(rdram, object, 1.0f, 1.0f);
    }
    queue(rdram, ctx, object);
}

bool idle(uint8_t* rdram, uint32_t character) {
    return MEM_BU(character, o_index) == anim_idle && MEM_BU(character, o_timer) == anim_idle;
}

void copy_colours(uint8_t* rdram, uint32_t from, uint32_t to) {
    for (uint32_t i = 0; i < blink_colours; i++) {
        MEM_HU(to, 2 * i) = MEM_HU(from, 2 * i);
    }
}

uint32_t marker_slot(uint32_t side) {
    return marker_palette_slot + palette_bytes * (side + 1);
}

void confirm(uint8_t* rdram, recomp_context* ctx, uint32_t marker, uint32_t side) {
    MEM_H(menu_choice, 0) = (int16_t)(MEM_H(menu_choice, 0) + 1);
    MEM_BU(main_object(side), o_index) = anim_confirmed;
    MEM_BU(level_confirmed, side) = 1;
    MEM_B(level_choice[side], 0) = (int8_t)(MEM_BU(marker, o_state) - middle_step);
    call_routine(sound_play_side, rdram, ctx, sound_confirm, side);
}

void take_back(uint8_t* rdram, recomp_context* ctx, uint32_t side) {
    MEM_H(menu_choice, 0) = (int16_t)(MEM_H(menu_choice, 0) - 1);
    MEM_BU(level_confirmed, side) = 0;
    MEM_BU(main_object(side), o_index) = anim_idle;
    copy_colours(rdram, MEM_WU(normal_palettes, 0) + palette_bytes * (side + 1), marker_slot(side));
    call_routine(sound_play_side, rdram, ctx, sound_cancel, side);
}

void draw_text(uint8_t* rdram, recomp_context* ctx, uint32_t text, int32_t x, int32_t y) {
    call_routine(text_draw_big, rdram, ctx, text, (uint32_t)x, (uint32_t)y, 0);
}

// The scale and the chosen offset under it: "0", or a sign and a number.
void value_draw(uint8_t* rdram, recomp_context* ctx, uint32_t side, uint8_t step, uint32_t buffer) {
    int32_t dx = side == 0 ? 0 : side_dx;
    for (uint32_t i = 0; i < 5; i++) {
        draw_text(rdram, ctx, scale_strings[i], scale_x[i] + dx, scale_y);
    }
    if (step == middle_step) {
        draw_text(rdram, ctx, zero_string, zero_x + dx, value_y);
        return;
    }
    bool above = step > middle_step;
    call_routine(text_draw_big_char, rdram, ctx, above ? plus_sign : minus_sign, (uint32_t)(sign_x + dx),
                 (uint32_t)value_y, 0);
    int32_t number = above ? step - middle_step : middle_step - step;
    call_routine(game_sprintf, rdram, ctx, buffer, number_format, (uint32_t)number);
    draw_text(rdram, ctx, buffer, number_x + dx, value_y);
}

} // namespace

RECOMP_FUNC void func_800437FC(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    for (uint32_t side = 0; side < 2; side++) {
        uint32_t object = main_object(side);
        uint8_t kind = character_of_side(rdram, side);
        MEM_BU(object, o_active) = 1;
        MEM_BU(object, o_state) = 0;
        MEM_BU(object, o_image_sel) = character_image_sel;
        MEM_BU(object, o_index) = anim_opening;
        MEM_BU(object, o_timer) = anim_opening;
        MEM_BU(object, o_anim) = (uint8_t)side;
        MEM_BU(object, o_kind) = kind;
        MEM_BU(object, o_tick) = 0;
        MEM_H(object, o_frame) = 0;
        set_x(rdram, object, add32(MEM_W(character_places + 8 * side, 0), start_dx));
        set_y(rdram, object, MEM_W(character_places + 8 * side, 4));
        MEM_H(object, SOBJ_ENTRY(flip_x)) = 0;
        MEM_H(object, SOBJ_ENTRY(flip_y)) = 0;
        MEM_WU(object, SOBJ_ENTRY(scale_x)) = sprites::unit_scale_bits;
        MEM_W(object, SOBJ_ENTRY(preloaded)) = 0;
        MEM_W(object, SOBJ_ENTRY(translucent)) = 0;
        call_routine(palette_copy, rdram, ctx, MEM_WU(default_palettes, 0) + palette_bytes * kind,
                     sprite_palette_slot0 + palette_bytes * kind, 1);
        call_routine(rom_dma_read, rdram, ctx, MEM_WU(script_roms, 4 * (uint32_t)kind), script_buffers[side],
                     script_bytes);
    }
    MEM_BU(level_confirmed, 0) = 0;
    MEM_BU(level_confirmed, 1) = 0;
    for (uint32_t n = 0; n < item_count; n++) {
        page_object(rdram, aux_object(n), item_entries + 4 * n, item_places + 8 * n, (uint8_t)n, (uint8_t)n);
    }
    for (uint32_t side = 0; side < 2; side++) {
        uint32_t marker = aux_object(marker_kinds[side]);
        page_object(rdram, marker, marker_entries + 4 * side, marker_places + 8 * side, (uint8_t)side,
                    marker_kinds[side]);
        MEM_BU(marker, o_state) = middle_step;
        if (MEM_BU(markers_from_choice, 0) != 0) {
            MEM_BU(marker, o_state) = (uint8_t)(MEM_B(level_choice[side], 0) + middle_step);
        }
    }
}

RECOMP_FUNC void func_80043CF4(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    call_routine(vs_character_anim, rdram, ctx, main_object(0));
    call_routine(vs_character_anim, rdram, ctx, main_object(1));
    call_routine(vs_level_select, rdram, ctx, aux_object(marker_kinds[0]));
    call_routine(vs_level_select, rdram, ctx, aux_object(marker_kinds[1]));
    for (uint32_t n = 0; n < item_count; n++) {
        item_draw(rdram, ctx, aux_object(n));
    }
}

RECOMP_FUNC void vs_handicap_sprite_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    item_draw(rdram, ctx, arg0(ctx));
}

RECOMP_FUNC void vs_character_anim(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t object = arg0(ctx);
    if (MEM_BU(object, o_active) == 0) {
        return;
    }
    uint32_t side = MEM_BU(object, o_anim);
    uint32_t place = character_places + 8 * side;
    if (phase(rdram) == phase_slide_in) {
        if (x_of(rdram, object) > MEM_W(place, 0)) {
            set_x(rdram, object, sub32(x_of(rdram, object), slide_speed));
        } else {
            set_x(rdram, object, MEM_W(place, 0));
            MEM_BU(object, o_index) = anim_idle;
        }
    } else if (MEM_BU(object, o_active) == 1) {
        set_x(rdram, object, MEM_W(place, 0));
        MEM_BU(object, o_index) = anim_idle;
        MEM_BU(object, o_active) = 2;
    }
    set_y(rdram, object, MEM_W(place, 4));
    set_scale(rdram, object, 1.0f, 1.0f);

    uint32_t kind = MEM_BU(object, o_kind);
    uint32_t buffer = side == 0 ? script_buffers[0] : script_buffers[1];
    uint32_t list = buffer + MEM_WU(buffer, 4 * (uint32_t)MEM_BU(object, o_timer)) - MEM_WU(script_bases, 4 * kind);
    uint32_t entry = list + sprites::anim_frame_size * (uint32_t)(int32_t)MEM_H(object, o_frame);
    int32_t bank = MEM_B(MEM_WU(character_banks, 4 * kind), MEM_BU(object, o_image_sel));
    sprites::sprite_object_queue(rdram, ctx, object, bank, MEM_H(entry, sprites::anim_frame_image));

    if ((int32_t)MEM_BU(object, o_tick) < (int32_t)MEM_B(entry, sprites::anim_frame_duration)) {
        MEM_BU(object, o_tick) = (uint8_t)(MEM_BU(object, o_tick) + 1);
    } else {
        MEM_BU(object, o_tick) = 0;
        int16_t next = (int16_t)(MEM_H(object, o_frame) + 1);
        uint32_t next_entry = list + sprites::anim_frame_size * (uint32_t)(int32_t)next;
        if (MEM_BU(next_entry, sprites::anim_frame_control) != 0) {
            next = (int16_t)(next + MEM_H(next_entry, sprites::anim_frame_image));
        }
        MEM_H(object, o_frame) = next;
    }
    if (MEM_BU(object, o_index) != MEM_BU(object, o_timer)) {
        MEM_BU(object, o_timer) = MEM_BU(object, o_index);
        MEM_H(object, o_frame) = 0;
        MEM_BU(object, o_tick) = 0;
    }
}

RECOMP_FUNC void vs_level_select(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t marker = arg0(ctx);
    if (MEM_BU(marker, o_active) == 0) {
        return;
    }
    uint32_t side = MEM_BU(marker, o_anim);
    int32_t home_x = MEM_W(marker_x, 4 * side);
    int32_t target_y = MEM_W(marker_y, 4 * (uint32_t)MEM_BU(marker, o_state));
    if (phase(rdram) == phase_slide_in) {
        slide_toward(rdram, marker, home_x);
        set_y(rdram, marker, target_y);
    } else {
        set_x(rdram, marker, home_x);
        // A quarter of the way each frame, onto the step once under a pixel.
        int32_t y = MEM_W(marker, SOBJ_ENTRY(y));
        int32_t quarter = sub32(y, target_y) / 4;
        set_y(rdram, marker, quarter != 0 ? sub32(y, quarter) : target_y);
    }
    set_scale(rdram, marker, 1.0f, 1.0f);
    queue(rdram, ctx, marker);

    uint32_t character = main_object(side);
    uint16_t pressed = MEM_HU(pad_pressed, pad_stride * side);
    if (MEM_BU(level_confirmed, side) == 0 && phase(rdram) == phase_choose) {
        uint8_t step = MEM_BU(marker, o_state);
        if ((pressed & button_down) != 0) {
            if (step != 0) {
                MEM_BU(marker, o_state) = (uint8_t)(step - 1);
                call_routine(sound_play_side, rdram, ctx, sound_step, side);
            }
        } else if ((pressed & button_up) != 0 && step < last_step) {
            MEM_BU(marker, o_state) = (uint8_t)(step + 1);
            call_routine(sound_play_side, rdram, ctx, sound_step, side);
        }
        if ((pressed & button_a) != 0 && idle(rdram, character)) {
            confirm(rdram, ctx, marker, side);
        }
    }
    if ((MEM_BU(level_confirmed, side) != 0 || phase(rdram) == phase_close) && MEM_BU(markers_steady, 0) == 0) {
        // Phase 12 confirms whoever has not, once the character is idle.
        if (idle(rdram, character)) {
            confirm(rdram, ctx, marker, side);
        }
        bool lit = (MEM_HU(draw_frame_counter, 0) & 2) == 0;
        copy_colours(rdram, MEM_WU(blink_palettes, 0) + palette_bytes * (2 * side + (lit ? 1 : 0)), marker_slot(side));
        bool both = MEM_BU(level_confirmed, 0) != 0 && MEM_BU(level_confirmed, 1) != 0;
        if (!both && phase(rdram) == phase_choose && (pressed & button_b) != 0 && MEM_BU(level_confirmed, side) != 0) {
            take_back(rdram, ctx, side);
        }
    }
    if (phase(rdram) > phase_slide_in) {
        value_draw(rdram, ctx, side, MEM_BU(marker, o_state), frame.sp() + 0x18);
    }
}

RECOMP_FUNC void vs_level_choice_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    double x = (double)(int32_t)arg0(ctx);
    const double at[5] = {x - guest_double(rdram, scale_distances), x - guest_double(rdram, scale_distances + 8),
                          x - guest_double(rdram, scale_distances + 16), x - guest_double(rdram, scale_distances + 24),
                          x + guest_double(rdram, scale_distances + 24)};
    for (uint32_t i = 0; i < 5; i++) {
        draw_text(rdram, ctx, scale_strings[i], TRUNC_W_D(at[i]), scale_y);
    }
}
