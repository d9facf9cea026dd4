// The per-player decorations of a match: the sparkle effect after a 4- or
// 5-row clear, and the counter panel that follows a clearing streak and ends
// it with a banner.
#include <cassert>
#include <cstring>

#include "gameplay/player_state.h"

using namespace zbc::game;
using namespace zbc::game::gameplay;

namespace {

// The effect and panel block.
constexpr uint32_t panel_count = 0x800C49B0;  // + side, signed byte
constexpr uint32_t banner_timer = 0x800C49B2; // + side, signed byte
constexpr uint32_t panel_sound_flags = 0x800C49B4;
constexpr uint32_t four_row_active = 0x800C49B5; // + 2p
constexpr uint32_t five_row_active = 0x800C49B6; // + 2p
constexpr uint32_t effect_centre_y = 0x800C49BC; // + 4p
constexpr uint32_t effect_frames = 0x800C49C4;   // + 4p
constexpr uint32_t effect_alpha = 0x800C49CC;    // + p
constexpr uint32_t effect_scale = 0x800C49D0;    // + 4p
constexpr uint32_t palette_step = 0x800C49D8;    // + p
constexpr uint32_t phase_now = 0x800C49DA;       // + 2p
constexpr uint32_t phase_before = 0x800C49DB;    // + 2p

// Game data.
constexpr uint32_t effect_centre_x = 0x80086FA0;
constexpr uint32_t four_row_sparks = 0x80086E80;
constexpr uint32_t five_row_sparks = 0x80086EF0;
constexpr uint32_t four_row_images = 0x80086FA8;
constexpr uint32_t five_row_images = 0x80086FE0;
constexpr uint32_t four_row_turn = 0x80087038;
constexpr uint32_t five_row_turn = 0x8008703C;
constexpr uint32_t five_row_lift[2] = {0x800AD7A8, 0x800AD7A0};
constexpr uint32_t four_row_shrink_floor = 0x800AD7B0;
constexpr uint32_t four_row_shrink = 0x800AD7B8;
constexpr uint32_t five_row_shrink_floor = 0x800AD7C0;
constexpr uint32_t five_row_shrink = 0x800AD7C8;
constexpr uint32_t five_row_growth = 0x800AD7D0;
constexpr uint32_t five_row_spread = 0x800AD7D8;
constexpr uint32_t effect_palettes[2] = {0x80154640, 0x80154660};
constexpr uint32_t first_effect_palette = 35;

// The frame's object arrays: 76 records of 24 bytes per array and frame.
constexpr uint32_t object_slot = 0x801D4470;
constexpr uint32_t frame_index = 0x800CCB40;
constexpr uint32_t object_sprites = 0x801D4580;
constexpr uint32_t object_matrices = 0x801D1230;
constexpr uint32_t object_images = 0x801D8AC0;
constexpr uint32_t object_palettes = 0x801D26E0;
[[maybe_unused]] constexpr uint32_t object_slots = 76; // checked in debug builds only
constexpr uint32_t object_frame_size = 0x720;
constexpr uint32_t object_setup_list = 0x80079870;

// The counter panels.
constexpr uint32_t screen_phase = 0x801D7B71;
constexpr uint32_t match_option = 0x801D2074;
constexpr uint32_t demo_match = 0x801D7B9C;
constexpr uint32_t panel_positions[2][3] = {{0x80086E68, 0x80086E6C, 0x80086E70},
                                            {0x80086E74, 0x80086E78, 0x80086E7C}};
constexpr int32_t rest_position[2] = {-32, 352};
constexpr int32_t in_position[2] = {137, 182};
constexpr uint8_t banner_sound_flag[2] = {0x10, 0x01};
constexpr uint8_t side_nibble[2] = {0xF0, 0x0F};
constexpr uint32_t label_text = 0x800AD774;
constexpr uint32_t number_format = 0x800AD778;
constexpr uint32_t banner_texts = 0x80086DF0;
constexpr uint32_t banner_choice = 0x800AD75D;
constexpr uint32_t label_offsets[2] = {0x800AD780, 0x800AD790};
constexpr uint32_t count_offsets[2] = {0x800AD788, 0x800AD798};
constexpr int32_t previous_number_x[2][2] = {{129, 121}, {174, 166}};
constexpr uint32_t sound_count = 29;
constexpr uint32_t sound_banner = 39;
constexpr int8_t banner_frames = 60;

constexpr int32_t sprite_spark = 7, sprite_rising = 8, sprite_big_spark = 9, sprite_rising_left = 10,
                  sprite_rising_right = 11;

double guest_double(const uint8_t* rdram, uint32_t address) {
    uint64_t bits = recomp::guest_read_u64(rdram, address);
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

float guest_float(const uint8_t* rdram, uint32_t address) {
    return recomp::guest_read_f32(rdram, address);
}

void load_palette(uint8_t* rdram, recomp_context* ctx, uint32_t p, uint32_t entry) {
    ctx->r4 = reg32(effect_palettes[p]);
    ctx->r5 = reg32(entry);
    palette_load_rom(rdram, ctx);
}

float call_float(uint8_t* rdram, recomp_context* ctx, recomp_func_t* routine, float x) {
    ctx->f12.fl = x;
    routine(rdram, ctx);
    return ctx->f0.fl;
}

// One effect sprite of player p with the effect's scale and alpha.
void draw_sprite(uint8_t* rdram, recomp_context* ctx, uint32_t stack_arguments, uint32_t p, int32_t sprite,
                 int32_t image, int32_t x, int32_t y) {
    recomp::guest_write_f32(rdram, stack_arguments, guest_float(rdram, effect_scale + 4 * p));
    MEM_W(stack_arguments, 4) = 0;
    MEM_W(stack_arguments, 8) = MEM_BU(effect_alpha + p, 0);
    MEM_W(stack_arguments, 12) = (int32_t)p;
    call_routine(fx_sprite_draw, rdram, ctx, (uint32_t)sprite, (uint32_t)image, (uint32_t)x, (uint32_t)y);
}

// The sparks of a burst, turning and closing in while d > 0, still after.
// True when they stand still.
bool draw_turning_sparks(uint8_t* rdram, recomp_context* ctx, uint32_t stack_arguments, uint32_t p,
                         int32_t count, uint32_t offsets, uint32_t turn, int32_t sprite, int32_t d) {
    int32_t centre_x = MEM_W(effect_centre_x + 4 * p, 0);
    int32_t centre_y = MEM_W(effect_centre_y + 4 * p, 0);
    for (int32_t i = 0; i < count; i++) {
        float dx = guest_float(rdram, offsets + 8 * (uint32_t)i);
        float dy = guest_float(rdram, offsets + 8 * (uint32_t)i + 4);
        float x = dx, y = dy;
        if (d > 0) {
            float a = 1.0f;
            if (d >= 4) {
                dx = dx * (float)d / 4.0f;
                dy = dy * (float)d / 4.0f;
                a = (float)(6 * d);
            }
            float angle = a * guest_float(rdram, turn);
            float c = call_float(rdram, ctx, game_cosf, angle);
            float s = call_float(rdram, ctx, game_sinf, angle);
            x = c * dx - s * dy;
            y = s * dx + c * dy;
        }
        draw_sprite(rdram, ctx, stack_arguments, p, sprite, i, add32(TRUNC_W_S(x), centre_x),
                    add32(TRUNC_W_S(y), centre_y));
    }
    return d <= 0;
}

// The centre rises one pixel a frame; the sprite is drawn where it was.
int32_t rise(uint8_t* rdram, uint32_t p) {
    int32_t y = MEM_W(effect_centre_y + 4 * p, 0);
    MEM_W(effect_centre_y + 4 * p, 0) = sub32(y, 1);
    return y;
}

void next_palette(uint8_t* rdram, recomp_context* ctx, uint32_t p, uint8_t limit) {
    uint8_t step = MEM_BU(palette_step + p, 0);
    load_palette(rdram, ctx, p, first_effect_palette + step);
    if (step < limit) {
        MEM_BU(palette_step + p, 0) = (uint8_t)(step + 1);
    }
}

// Counts down the effect's frames; false when the effect is not running.
bool effect_frame(uint8_t* rdram, uint32_t p, uint32_t active, int32_t& frames) {
    MEM_BU(phase_before + 2 * p, 0) = MEM_BU(phase_now + 2 * p, 0);
    MEM_BU(phase_now + 2 * p, 0) = 0;
    if (MEM_BU(active + 2 * p, 0) == 0) {
        return false;
    }
    frames = MEM_W(effect_frames + 4 * p, 0) - 1;
    MEM_W(effect_frames + 4 * p, 0) = frames;
    if (frames < 1) {
        MEM_BU(active + 2 * p, 0) = 0; // the last frame still draws
    }
    return true;
}

void set_scale(uint8_t* rdram, uint32_t p, double value) {
    recomp::guest_write_f32(rdram, effect_scale + 4 * p, (float)value);
}

} // namespace

RECOMP_FUNC void fx_sprite_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x38);
    int32_t sprite_template = (int32_t)arg0(ctx);
    uint32_t image = arg1(ctx);
    int32_t x = (int32_t)arg2(ctx);
    int32_t y = (int32_t)arg3(ctx);
    float scale = recomp::guest_read_f32(rdram, frame.caller_slot(16));
    uint32_t angle = MEM_WU(frame.caller_slot(20), 0) & 0xFFFF;
    uint32_t alpha = MEM_WU(frame.caller_slot(24), 0) & 0xFF;
    uint32_t palette_choice = MEM_WU(frame.caller_slot(28), 0);

    uint32_t slot = MEM_WU(object_slot, 0);
    // The effects stay within the slots (at most 22 sprites per player and
    // frame), so the game never checks.
    assert(slot < object_slots);
    uint32_t offset = 24 * slot + object_frame_size * MEM_WU(frame_index, 0);
    uint32_t sprite = object_sprites + offset;
    uint32_t matrix = object_matrices + offset;
    uint32_t image_record = object_images + offset;
    uint32_t palette_record = object_palettes + offset;

    MEM_WU(frame.sp(), 16) = palette_record;
    ctx->r4 = reg32((uint32_t)sprite_template);
    ctx->r5 = reg32(sprite);
    ctx->r6 = reg32(matrix);
    ctx->r7 = reg32(image_record);
    obj_sprite_from_template(rdram, ctx);
    if (sprite_template == sprite_spark) {
        MEM_WU(image_record, 4) = MEM_WU(four_row_images + 4 * image, 0);
    } else if (sprite_template == sprite_big_spark) {
        MEM_WU(image_record, 4) = MEM_WU(five_row_images + 4 * image, 0);
    }
    MEM_WU(palette_record, 4) = effect_palettes[palette_choice == 0 ? 0 : 1];

    MEM_HU(sprite, 2) = (uint16_t)TRUNC_W_S(1024.0f / scale);
    MEM_HU(sprite, 10) = (uint16_t)TRUNC_W_S(1024.0f / scale);
    MEM_H(sprite, 0) = (int16_t)mul32(TRUNC_W_S(-(float)(MEM_HU(sprite, 4) >> 5) * scale * 0.5f), 4);
    MEM_H(sprite, 8) = (int16_t)mul32(TRUNC_W_S(-(float)(MEM_HU(sprite, 12) >> 5) * scale * 0.5f), 4);

    ctx->r4 = reg32(matrix);
    ctx->r5 = reg32(angle);
    objmtx_set_rotation(rdram, ctx);
    MEM_H(matrix, 0x10) = (int16_t)mul32(x, 4);
    MEM_H(matrix, 0x12) = (int16_t)mul32(y, 4);

    append_command(rdram, 0xBA001402, 0);
    append_command(rdram, 0x06000000, object_setup_list);
    append_command(rdram, 0xB1000000, 2);
    append_command(rdram, 0xFC119623, 0xFF2FFFFF);
    append_command(rdram, 0xFA000000, 0xFFFFFF00u + alpha);
    append_command(rdram, 0xB900031D, 0x00404240);
    append_command(rdram, 0xBA000E02, 0x00008000);
    append_command(rdram, 0xC1000017, palette_record);
    append_command(rdram, 0xC1000017, image_record);
    append_command(rdram, 0x05170000, matrix);
    append_command(rdram, 0x04000000, sprite);
    append_command(rdram, 0xBA000E02, 0);
    append_command(rdram, 0x06000000, 0x800797B0);
    append_command(rdram, 0x06000000, 0x800797A8);
    MEM_WU(object_slot, 0) = slot + 1;
}

RECOMP_FUNC void match_fx_reset(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    for (uint32_t i = 0; i < 4; i++) {
        MEM_BU(four_row_active + i, 0) = 0;
        MEM_W(effect_centre_y + 4 * i, 0) = 0;
    }
    for (uint32_t p = 0; p < 2; p++) {
        MEM_BU(effect_alpha + p, 0) = 255;
        set_scale(rdram, p, 1.0);
    }
    for (uint32_t i = 0; i < 6; i++) {
        MEM_BU(palette_step + i, 0) = 0;
    }
}

RECOMP_FUNC void match_fx_start(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t player = arg0(ctx);
    int32_t y = (int32_t)arg1(ctx);
    uint32_t p = side_of(rdram, player);
    if (MEM_W(player, PLAYER(last_clear)) == 5) {
        MEM_BU(five_row_active + 2 * p, 0) = 1;
        MEM_BU(four_row_active + 2 * p, 0) = 0;
        MEM_W(effect_frames + 4 * p, 0) = 140;
        MEM_W(effect_centre_y + 4 * p, 0) = TRUNC_W_D((double)y + guest_double(rdram, five_row_lift[p]));
    } else {
        MEM_BU(four_row_active + 2 * p, 0) = 1;
        MEM_BU(five_row_active + 2 * p, 0) = 0;
        MEM_W(effect_frames + 4 * p, 0) = 80;
        MEM_W(effect_centre_y + 4 * p, 0) = y + 16;
    }
    MEM_BU(palette_step + p, 0) = 0;
    MEM_BU(phase_now + 2 * p, 0) = 0;
    MEM_BU(phase_before + 2 * p, 0) = 0;
    set_scale(rdram, p, 4.0);
    load_palette(rdram, ctx, p, first_effect_palette);
}

RECOMP_FUNC void match_fx_burst(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x40);
    uint32_t p = arg0(ctx) & 1;
    uint32_t stack_arguments = frame.sp() + 16;
    int32_t frames = 0;
    if (!effect_frame(rdram, p, four_row_active, frames)) {
        return;
    }
    double scale = guest_float(rdram, effect_scale + 4 * p);
    set_scale(rdram, p, scale > guest_double(rdram, four_row_shrink_floor)
                            ? scale - guest_double(rdram, four_row_shrink)
                            : 1.0);
    uint8_t phase;
    if (frames - 30 <= 0) {
        int32_t y = rise(rdram, p);
        draw_sprite(rdram, ctx, stack_arguments, p, sprite_rising, 0, MEM_W(effect_centre_x + 4 * p, 0), y);
        phase = 2;
    } else {
        bool still = draw_turning_sparks(rdram, ctx, stack_arguments, p, 14, four_row_sparks, four_row_turn,
                                         sprite_spark, frames - 48);
        phase = still ? 1 : 0;
    }
    MEM_BU(phase_now + 2 * p, 0) = phase;
    if (phase != MEM_BU(phase_before + 2 * p, 0)) {
        if (phase == 1) {
            next_palette(rdram, ctx, p, 4);
        } else if (phase == 2) {
            next_palette(rdram, ctx, p, 20);
        }
    }
}

RECOMP_FUNC void match_fx_burst_big(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x40);
    uint32_t p = arg0(ctx) & 1;
    uint32_t stack_arguments = frame.sp() + 16;
    int32_t frames = 0;
    if (!effect_frame(rdram, p, five_row_active, frames)) {
        return;
    }
    double scale = guest_float(rdram, effect_scale + 4 * p);
    if (frames < 61) {
        if (scale < 4.0) {
            set_scale(rdram, p, scale + guest_double(rdram, five_row_growth));
        }
    } else {
        set_scale(rdram, p, scale > guest_double(rdram, five_row_shrink_floor)
                                ? scale - guest_double(rdram, five_row_shrink)
                                : 1.0);
    }
    int32_t centre_x = MEM_W(effect_centre_x + 4 * p, 0);
    uint8_t phase = 0;
    if (frames < 61) {
        double r = (60 - frames) * 0.5 + guest_double(rdram, five_row_spread);
        int32_t centre_y = MEM_W(effect_centre_y + 4 * p, 0);
        for (int32_t i = 0; i < 22; i++) {
            float dx = guest_float(rdram, five_row_sparks + 8 * (uint32_t)i);
            float dy = guest_float(rdram, five_row_sparks + 8 * (uint32_t)i + 4);
            draw_sprite(rdram, ctx, stack_arguments, p, sprite_big_spark, i, add32(TRUNC_W_D(dx * r), centre_x),
                        add32(TRUNC_W_D(dy * r), centre_y));
        }
        phase = 3;
    } else if (frames >= 91) {
        bool still = draw_turning_sparks(rdram, ctx, stack_arguments, p, 22, five_row_sparks, five_row_turn,
                                         sprite_big_spark, frames - 108);
        phase = still ? 1 : 0;
    } else {
        int32_t y = rise(rdram, p);
        draw_sprite(rdram, ctx, stack_arguments, p, sprite_rising_left, 0, TRUNC_W_D(centre_x - 20.0), y);
        draw_sprite(rdram, ctx, stack_arguments, p, sprite_rising_right, 0, TRUNC_W_D(centre_x + 16.0), y);
        phase = 2;
    }
    MEM_BU(phase_now + 2 * p, 0) = phase;
    if (phase != MEM_BU(phase_before + 2 * p, 0)) {
        if (phase == 2) {
            next_palette(rdram, ctx, p, 20);
        } else if (phase == 1) {
            next_palette(rdram, ctx, p, 4);
        } else if (phase == 3) {
            load_palette(rdram, ctx, p, first_effect_palette);
        }
    }
}

RECOMP_FUNC void match_fx_update(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    for (uint32_t p = 0; p < 2; p++) {
        call_routine(match_fx_burst, rdram, ctx, p);
        call_routine(match_fx_burst_big, rdram, ctx, p);
    }
}

namespace {

enum Position { label = 0, count = 1, banner = 2 };

int32_t position(const uint8_t* rdram, uint32_t side, Position which) {
    return MEM_W(panel_positions[side][which], 0);
}

void set_position(uint8_t* rdram, uint32_t side, Position which, int32_t value) {
    MEM_W(panel_positions[side][which], 0) = value;
}

// A fifth of the way to the target, and onto it once the fifth is nothing;
// true when it snapped.
bool approach(uint8_t* rdram, uint32_t side, Position which, int32_t target) {
    int32_t x = position(rdram, side, which);
    int32_t step = (target - x) / 5;
    set_position(rdram, side, which, step == 0 ? target : x + step);
    return step == 0;
}

bool arrived(const uint8_t* rdram, uint32_t side, Position which) {
    int32_t x = position(rdram, side, which);
    return side == 0 ? x >= in_position[0] : x <= in_position[1];
}

void banner_step(uint8_t* rdram, recomp_context* ctx, uint32_t side) {
    uint32_t timer = banner_timer + side;
    if (!arrived(rdram, side, banner)) {
        if (approach(rdram, side, banner, in_position[side])) {
            MEM_B(timer, 0) = 0;
        }
        if ((MEM_BU(panel_sound_flags, 0) & banner_sound_flag[side]) == 0) {
            play_sound(rdram, ctx, sound_banner, side);
            MEM_BU(panel_sound_flags, 0) |= banner_sound_flag[side];
        }
        return;
    }
    if (MEM_B(timer, 0) < banner_frames) {
        MEM_B(timer, 0) += 1;
        return;
    }
    MEM_B(timer, 0) = 0;
    MEM_B(panel_count + side, 0) = 0;
    set_position(rdram, side, banner, rest_position[side]);
    MEM_BU(panel_sound_flags, 0) &= (uint8_t)~side_nibble[side];
}

void panel_step(uint8_t* rdram, recomp_context* ctx, uint32_t side, int32_t combo) {
    uint32_t count_address = panel_count + side;
    if (combo < 2) {
        approach(rdram, side, label, rest_position[side]);
        approach(rdram, side, count, rest_position[side]);
        if (MEM_B(count_address, 0) < 3) {
            set_position(rdram, side, banner, rest_position[side]);
        } else {
            banner_step(rdram, ctx, side);
        }
        return;
    }
    if (MEM_B(count_address, 0) != combo) {
        MEM_B(count_address, 0) = (int8_t)combo;
        set_position(rdram, side, count, rest_position[side]);
        if (MEM_BU(screen_phase, 0) == 3) {
            play_sound(rdram, ctx, sound_count, side);
        }
    }
    approach(rdram, side, label, in_position[side]);
    approach(rdram, side, count, in_position[side]);
    set_position(rdram, side, banner, rest_position[side]);
}

void draw_text(uint8_t* rdram, recomp_context* ctx, uint32_t text, int32_t x, int32_t y, uint32_t palette) {
    ctx->r4 = reg32(text);
    ctx->r5 = reg32((uint32_t)x);
    ctx->r6 = reg32((uint32_t)y);
    ctx->r7 = reg32(palette);
    text_draw_big(rdram, ctx);
}

void draw_banner(uint8_t* rdram, recomp_context* ctx, uint32_t side, int32_t count, int32_t blink) {
    uint32_t choice = MEM_BU(banner_choice + (uint32_t)(count > 20 ? 20 : count), 0);
    draw_text(rdram, ctx, banner_texts + 20 * choice, position(rdram, side, banner) - 32, 120 + blink, 0);
}

void draw_number(uint8_t* rdram, recomp_context* ctx, uint32_t buffer, int32_t number, int32_t x, int32_t y) {
    call_routine(game_sprintf, rdram, ctx, buffer, number_format, (uint32_t)number);
    draw_text(rdram, ctx, buffer, x, y, (uint32_t)(number % 5));
}

void panel_draw(uint8_t* rdram, recomp_context* ctx, uint32_t buffer, uint32_t side, int32_t combo, int32_t blink) {
    int32_t count = MEM_B(panel_count + side, 0);
    if (position(rdram, side, label) == rest_position[side]) {
        if (count > 2) {
            draw_banner(rdram, ctx, side, count, blink);
        }
        return;
    }
    int32_t label_x = TRUNC_W_D(position(rdram, side, label) - guest_double(rdram, label_offsets[side]));
    draw_text(rdram, ctx, label_text, label_x, 120 + blink, 0);
    bool panel_in = combo >= 2;
    if (panel_in && !arrived(rdram, side, Position::count) && count > 2) {
        int32_t previous = count - 1;
        draw_number(rdram, ctx, buffer, previous, previous_number_x[side][previous < 10 ? 0 : 1], 136 - blink);
    }
    int32_t count_x = count < 10
                          ? TRUNC_W_D(position(rdram, side, Position::count) - guest_double(rdram, count_offsets[side]))
                          : position(rdram, side, Position::count) - 16;
    draw_number(rdram, ctx, buffer, count, count_x, 136 - blink);
    if (!panel_in && count >= 3) {
        draw_banner(rdram, ctx, side, count, blink);
    }
}

} // namespace

RECOMP_FUNC void match_counter_panels(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x40);
    uint32_t buffer = frame.sp() + 0x20;
    if (MEM_BU(screen_phase, 0) < 3) {
        for (uint32_t side = 0; side < 2; side++) {
            for (Position which : {label, count, banner}) {
                set_position(rdram, side, which, rest_position[side]);
            }
            MEM_B(panel_count + side, 0) = 0;
            MEM_B(banner_timer + side, 0) = 0;
        }
        MEM_BU(panel_sound_flags, 0) = 0;
        return;
    }
    for (uint32_t side = 0; side < 2; side++) {
        if (MEM_B(panel_count + side, 0) > 99) {
            MEM_B(panel_count + side, 0) = 99;
        }
    }
    if (MEM_BU(match_option, 0) == 0) {
        return;
    }
    if (MEM_BU(demo_match, 0) == 1 && is_computer(rdram, player1_record) && is_computer(rdram, player2_record)) {
        return;
    }
    const uint32_t players[2] = {player1_record, player2_record};
    int32_t combos[2];
    for (uint32_t side = 0; side < 2; side++) {
        combos[side] = MEM_BU(players[side], PLAYER(combo));
        panel_step(rdram, ctx, side, combos[side]);
    }
    blink_phase(rdram, ctx);
    int32_t blink = (int32_t)ctx->r2;
    for (uint32_t side = 0; side < 2; side++) {
        panel_draw(rdram, ctx, buffer, side, combos[side], blink);
    }
}
