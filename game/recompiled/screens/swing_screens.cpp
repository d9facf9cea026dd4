// The screens that close a game: eight hanging pictures that swing about
// their hanging points (and on two of the screens first drop in and bounce),
// over the match background, until the flow task's text is done; then the
// records screen of the other-screen family.
#include "screens/screens_state.h"

using namespace zbc::game;
using namespace zbc::game::screens;

namespace {

constexpr uint32_t sprite_base = 0x801D2120, sprite_size = 144, sprite_count = 8;
constexpr uint32_t sprite_at(uint32_t i) {
    return sprite_base + sprite_size * i;
}

namespace swing {
constexpr uint32_t matrix = 0x18, image_load = 0x30, palette_load = 0x48;
constexpr uint32_t matrix_x = 0x28, matrix_y = 0x2A, image_address = 0x34, palette_address = 0x4C;
constexpr uint32_t drop_state = 0x60, fall_speed = 0x68, angle = 0x70, floor = 0x74, next_floor = 0x78;
constexpr uint32_t drop_wait = 0x7C, swing_countdown = 0x80, swing_speed = 0x84;
} // namespace swing

constexpr uint32_t pictures = 0x80128A40, picture_bytes = 1168, picture_image_bytes = 0x480;
constexpr uint32_t pictures_rom = 0x11D1E0, pictures_total = 0x2480;
constexpr uint32_t x_bytes = 0x8007F14C, y_bytes = 0x8007F154, wait_bytes = 0x8007F15C;
constexpr uint32_t start_phase_bytes = 0x8007F1A4;
constexpr int32_t hang_x = 72, hang_y = 128;
constexpr int32_t swing_frames = 10;
constexpr int32_t first_swing_countdown = 5, first_swing_speed = 0x400;

constexpr uint32_t fall_step = 0x800ACD28, fall_limit = 0x800ACD30, rest_speed = 0x800ACD38;
constexpr uint32_t bounce_factor = 0x800ACD40;
constexpr float fall_cap = 4.0f;
constexpr int32_t floor_offset = 96, floor_rise = 32;
constexpr int16_t drop_start_y = -192;
enum : uint8_t { drop_start, drop_waiting, drop_falling };

constexpr uint32_t slide_layers[2] = {0x801D6AA0, 0x801D6B10};
constexpr uint32_t layer_frame_y = 0x0C;
constexpr uint32_t slide_speed = 0x801D6AD4;
constexpr uint32_t slide_step = 0x800ACA90, slide_limit = 0x800ACA98;
constexpr float slide_cap = 8.0f;
constexpr int32_t slide_end = 240;

constexpr uint32_t raw_held[2] = {0x800DC760, 0x800DC766};
constexpr int16_t records_wait = 120;
constexpr uint8_t skip_screen = 15;
constexpr uint32_t closing_music = 13, cleared_music = 14;
constexpr uint8_t records_screen = 6;

void swing_sprite(uint8_t* rdram, recomp_context* ctx, uint32_t a) {
    int32_t countdown = MEM_W(a, swing::swing_countdown);
    if (countdown == 1) {
        MEM_W(a, swing::swing_countdown) = swing_frames;
        MEM_W(a, swing::swing_speed) = (int32_t)(0u - (uint32_t)MEM_W(a, swing::swing_speed));
    } else {
        MEM_W(a, swing::swing_countdown) = countdown - 1;
    }
    int32_t angle = (int32_t)((uint32_t)MEM_W(a, swing::angle) + (uint32_t)MEM_W(a, swing::swing_speed));
    MEM_W(a, swing::angle) = angle;
    call_routine(objmtx_set_rotation, rdram, ctx, a + swing::matrix, (uint32_t)angle);
}

void fall(uint8_t* rdram, uint32_t a) {
    float speed = (float)((double)guest_f32(rdram, a + swing::fall_speed) + guest_f64(rdram, fall_step));
    if ((double)speed >= guest_f64(rdram, fall_limit)) {
        speed = fall_cap;
    }
    set_guest_f32(rdram, a + swing::fall_speed, speed);
    int32_t y = ((int32_t)MEM_H(a, swing::matrix_y) >> 2) + TRUNC_W_S(speed);
    y *= 4;
    int32_t landing = (MEM_W(a, swing::floor) + floor_offset) * 4;
    if (y >= landing) {
        y = landing;
        MEM_W(a, swing::floor) = MEM_W(a, swing::next_floor) + floor_rise;
        MEM_H(landing_signal, 0) = 1;
        if ((double)speed <= guest_f64(rdram, rest_speed)) {
            MEM_H(rest_signal, 0) = 1;
        } else {
            set_guest_f32(rdram, a + swing::fall_speed, (float)(-(double)speed * guest_f64(rdram, bounce_factor)));
        }
    }
    MEM_H(a, swing::matrix_y) = (int16_t)y;
}

void draw_sprites(uint8_t* rdram, recomp_context* ctx) {
    for (uint32_t i = 0; i < sprite_count; i++) {
        call_routine(obj_sprite_queue, rdram, ctx, sprite_at(i));
    }
}

void drop_all(uint8_t* rdram, recomp_context* ctx) {
    for (uint32_t i = 0; i < sprite_count; i++) {
        call_routine(drop_sprite_step, rdram, ctx, sprite_at(i));
    }
}

void closing_start(uint8_t* rdram, recomp_context* ctx, uint32_t music) {
    sound_stop_effects(rdram, ctx);
    call_routine(music_play, rdram, ctx, music);
}

// The layers slide down from under the sprites, each stopping at 240.
void slide_layers_down(uint8_t* rdram) {
    float speed = (float)((double)guest_f32(rdram, slide_speed) + guest_f64(rdram, slide_step));
    if ((double)speed >= guest_f64(rdram, slide_limit)) {
        speed = slide_cap;
    }
    set_guest_f32(rdram, slide_speed, speed);
    for (uint32_t layer : slide_layers) {
        int32_t y = ((int32_t)MEM_H(layer, layer_frame_y) >> 2) + TRUNC_W_S(speed);
        MEM_H(layer, layer_frame_y) = (int16_t)((y > slide_end ? slide_end : y) * 4);
    }
}

bool flow_text_done(uint8_t* rdram) {
    return MEM_BU(flow_text_busy, 0) == 0;
}

bool countdown_ended(uint8_t* rdram) {
    int16_t left = (int16_t)(MEM_H(screen_countdown, 0) - 1);
    MEM_H(screen_countdown, 0) = left;
    return left == 0;
}

void select_skip_screen(uint8_t* rdram) {
    MEM_BU(screen_id, 0) = skip_screen;
    MEM_BU(screen_phase, 0) = 1;
}

void next_phase(uint8_t* rdram) {
    MEM_BU(screen_phase, 0) = (uint8_t)(MEM_BU(screen_phase, 0) + 1);
}

void close_to_records(uint8_t* rdram, recomp_context* ctx) {
    if (wipe_done(rdram, ctx, 0)) {
        leave_to_records(rdram, ctx);
    }
}

void open_wipe_phase(uint8_t* rdram, recomp_context* ctx) {
    if (wipe_done(rdram, ctx, 1)) {
        next_phase(rdram);
    }
}

} // namespace

RECOMP_FUNC void swing_sprites_init(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    for (uint32_t i = 0; i < sprite_count; i++) {
        int32_t speed = (int32_t)(call_for_result(game_rand, rdram, ctx) % 1000) + 500;
        int32_t phase = MEM_B(start_phase_bytes + i, 0);
        uint32_t a = sprite_at(i);
        MEM_W(a, swing::swing_speed) = speed;
        MEM_W(a, swing::angle) = (int32_t)((uint32_t)speed * (uint32_t)phase);
        MEM_W(a, swing::swing_countdown) = swing_frames - phase;
    }
}

RECOMP_FUNC void swing_sprite_step(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x18);
    swing_sprite(rdram, ctx, a);
}

RECOMP_FUNC void drop_sprite_step(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x20);
    switch (MEM_BU(a, swing::drop_state)) {
    case drop_start:
        MEM_BU(a, swing::drop_state) = drop_waiting;
        MEM_H(a, swing::matrix_y) = drop_start_y;
        set_guest_f32(rdram, a + swing::fall_speed, 0.0f);
        MEM_W(a, swing::floor) = 0;
        swing_sprites_init(rdram, ctx);
        break;
    case drop_waiting: {
        int32_t wait = MEM_W(a, swing::drop_wait);
        if (wait == 1) {
            MEM_W(a, swing::drop_wait) = 0;
            MEM_BU(a, swing::drop_state) = drop_falling;
        } else {
            MEM_W(a, swing::drop_wait) = wait - 1;
        }
        break;
    }
    case drop_falling:
        fall(rdram, a);
        break;
    default:
        break;
    }
    swing_sprite(rdram, ctx, a);
}

RECOMP_FUNC void swing_sprites_load(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    call_routine(rom_dma_read, rdram, ctx, pictures_rom, pictures, pictures_total);
    for (uint32_t i = 0; i < sprite_count; i++) {
        uint32_t a = sprite_at(i);
        int32_t y = MEM_B(y_bytes + i, 0);
        MEM_BU(a, swing::drop_state) = 0;
        MEM_W(a, swing::drop_wait) = MEM_B(wait_bytes + i, 0);
        MEM_W(a, swing::swing_countdown) = first_swing_countdown;
        MEM_W(a, swing::swing_speed) = first_swing_speed;
        MEM_W(a, swing::next_floor) = y;
        MEM_W(frame.sp(), 16) = (int32_t)(a + swing::palette_load);
        call_routine(obj_sprite_from_template, rdram, ctx, 0, a, a + swing::matrix, a + swing::image_load);
        uint32_t picture = pictures + picture_bytes * (sprite_count - 1 - i);
        MEM_H(a, swing::matrix_x) = (int16_t)(4 * (hang_x + MEM_BU(x_bytes + i, 0)));
        MEM_H(a, swing::matrix_y) = (int16_t)(4 * (hang_y + y));
        MEM_W(a, swing::image_address) = (int32_t)picture;
        MEM_W(a, swing::palette_address) = (int32_t)(picture + picture_image_bytes);
    }
}

RECOMP_FUNC void leave_to_records(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    MEM_BU(draw_path, 0) = 0;
    MEM_BU(sub_screen_id, 0) = 0;
    MEM_BU(other_screen_id, 0) = records_screen;
    MEM_BU(left_for_records, 0) = 1;
    uint32_t shown = MATCH_PLAYER_AT(result_player, "leave_to_records");
    int8_t variant = MEM_B(shown, player::game_variant);
    uint8_t special = MEM_BU(menu_special_flag, 0);
    if (special == 0 && (variant == 0 || variant == 1)) {
        MEM_B(records_page, 0) = variant;
    } else if (special == 1 && (variant == 0 || variant == 2)) {
        MEM_B(records_page, 0) = variant == 0 ? 3 : 2;
    }
    MEM_BU(wipe_active, 0) = 0;
    MEM_H(screen_id, 0) = 0;
    MEM_BU(menu_special_flag, 0) = 0;
    MEM_BU(match_mode_flag, 0) = 0;
    MEM_W(result_word_bc, 0) = 0;
    for (uint32_t record : players) {
        MEM_BU(record, player::game_variant) = 0;
    }
    MEM_BU(game_active, 0) = 0;
}

RECOMP_FUNC void swing_screen_slide(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    pad_latch(rdram, ctx);
    switch (MEM_BU(screen_phase, 0)) {
    case 0:
        MEM_BU(screen_phase, 0) = 1;
        swing_sprites_load(rdram, ctx);
        MEM_H(rest_signal, 0) = 0;
        MEM_BU(all_stages_cleared, 0) = 0;
        closing_start(rdram, ctx, closing_music);
        fades_clear(rdram, ctx);
        [[fallthrough]];
    case 1:
        open_wipe_phase(rdram, ctx);
        break;
    case 2:
        set_guest_f32(rdram, slide_speed, 0.0f);
        MEM_H(landing_signal, 0) = 0;
        next_phase(rdram);
        break;
    case 3:
        if (MEM_H(landing_signal, 0) != 0) {
            next_phase(rdram);
        }
        break;
    case 4: {
        uint32_t shown = MATCH_PLAYER_AT(result_player, "swing_screen_slide");
        uint32_t other = MATCH_PLAYER_AT(shown + player::opponent, "swing_screen_slide");
        uint32_t held = checked_pointer(rdram, other + player::pad_held, 2, "swing_screen_slide", __FILE__, __LINE__);
        if ((MEM_HU(held, 0) & button_start) != 0) {
            select_skip_screen(rdram);
        } else {
            if (MEM_H(rest_signal, 0) != 0) {
                MEM_H(screen_countdown, 0) = records_wait;
                next_phase(rdram);
            }
            slide_layers_down(rdram);
        }
        break;
    }
    case 5:
        if (flow_text_done(rdram)) {
            next_phase(rdram);
        }
        break;
    case 6:
        if (countdown_ended(rdram)) {
            next_phase(rdram);
        }
        break;
    case 7:
        close_to_records(rdram, ctx);
        break;
    default:
        break;
    }
    drop_all(rdram, ctx);
    call_routine(bg_object_queue, rdram, ctx, match_bg);
    for (uint32_t layer : slide_layers) {
        call_routine(bg_object_queue, rdram, ctx, layer);
    }
    draw_sprites(rdram, ctx);
}

RECOMP_FUNC void swing_screen_drop(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    switch (MEM_BU(screen_phase, 0)) {
    case 0:
        MEM_BU(screen_phase, 0) = 1;
        swing_sprites_load(rdram, ctx);
        MEM_H(rest_signal, 0) = 0;
        MEM_BU(all_stages_cleared, 0) = 0;
        match_bg_load(rdram, ctx);
        call_routine(palette_scale, rdram, ctx, match_bg_palette, half_bits);
        closing_start(rdram, ctx, closing_music);
        fades_clear(rdram, ctx);
        [[fallthrough]];
    case 1:
        open_wipe_phase(rdram, ctx);
        break;
    case 2:
        if (MEM_HU(raw_held[0], 0) != 0 || MEM_HU(raw_held[1], 0) != 0) {
            select_skip_screen(rdram);
            return;
        }
        if (MEM_H(rest_signal, 0) != 0) {
            MEM_H(screen_countdown, 0) = records_wait;
            next_phase(rdram);
        }
        break;
    case 3:
        if (flow_text_done(rdram)) {
            next_phase(rdram);
        }
        break;
    case 4:
        if (countdown_ended(rdram)) {
            next_phase(rdram);
        }
        break;
    case 5:
        close_to_records(rdram, ctx);
        break;
    default:
        break;
    }
    drop_all(rdram, ctx);
    call_routine(bg_object_queue, rdram, ctx, match_bg);
    draw_sprites(rdram, ctx);
}

RECOMP_FUNC void swing_screen_timed(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    switch (MEM_BU(screen_phase, 0)) {
    case 0:
        next_phase(rdram);
        closing_start(rdram, ctx, MEM_BU(all_stages_cleared, 0) != 0 ? cleared_music : closing_music);
        MEM_BU(all_stages_cleared, 0) = 0;
        match_bg_load(rdram, ctx);
        call_routine(palette_scale, rdram, ctx, match_bg_palette, half_bits);
        [[fallthrough]];
    case 1:
        MEM_H(screen_countdown, 0) = records_wait;
        next_phase(rdram);
        swing_sprites_load(rdram, ctx);
        swing_sprites_init(rdram, ctx);
        fades_clear(rdram, ctx);
        [[fallthrough]];
    case 2:
        open_wipe_phase(rdram, ctx);
        break;
    case 3:
        if (flow_text_done(rdram)) {
            next_phase(rdram);
        }
        break;
    case 4:
        if (countdown_ended(rdram)) {
            next_phase(rdram);
        }
        break;
    case 5:
        close_to_records(rdram, ctx);
        break;
    default:
        break;
    }
    call_routine(bg_object_queue, rdram, ctx, match_bg);
    for (uint32_t i = 0; i < sprite_count; i++) {
        call_routine(swing_sprite_step, rdram, ctx, sprite_at(i));
        call_routine(obj_sprite_queue, rdram, ctx, sprite_at(i));
    }
}

RECOMP_FUNC void empty_routine_2(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    (void)ctx;
}
