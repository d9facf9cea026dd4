// What the match screen shows around the playfields: the centre panel with
// its clock, badge, preview of the shared next piece and win markers; the
// score and statistics panels; the bar chart of each player's clears; the
// banner that zooms into place while a scene is left; the message that waves
// over a player's field; the full-screen grid cover; and the sum of the play
// times of the match rules.
#include <algorithm>
#include <cstring>

#include "graphics/game_objects.h"
#include "graphics/playfield_draw.h"

using namespace zbc::game;
using namespace zbc::game::graphics;

namespace {

// Player record fields these drawings read.
constexpr uint32_t joined = 0x00, show_next = 0x4A, player_type = 0x5A, panel_value = 0x73, level = 0x74, wins = 0x78,
                   wave_phase = 0x7A, lines = 0x7E, clear_counts = 0x96, score = 0x104;
constexpr uint8_t computer_controlled = 0x80;

// The 112-byte records of the panels, the time badge and the banner.
constexpr uint32_t hud_panel = 0x801D53C0;
constexpr uint32_t hud_score_panel_left = 0x801D5430, hud_score_panel_right = 0x801D54A0;
constexpr uint32_t time_badge = 0x801D5510;
constexpr uint32_t banner_record = 0x801D8A10;

constexpr uint32_t clock_seconds = 0x801D7BA7, clock_minutes = 0x801D7BA8;
constexpr uint32_t badge_frame_rest = 544, badge_frame_shaken = 552; // 136.0, 138.0 pixels
constexpr int32_t badge_shake_frames = 119;
constexpr uint32_t badge_sound = 36;
constexpr uint32_t badge_sets = 10;

// The object-sprite arrays of the frame.
constexpr uint32_t obj_frame_sprites = 0x801D4580, obj_frame_mtxs = 0x801D1230, obj_frame_images = 0x801D8AC0,
                   obj_frame_tluts = 0x801D26E0;
constexpr uint32_t obj_frame_half = 1824;
constexpr uint32_t obj_frame_count = 0x801D4470;
constexpr int32_t obj_frame_records = 76;
constexpr int32_t hand_records = 2;
constexpr uint32_t object_setup_list = 0x80079870;
constexpr uint32_t hand_template = 2;
constexpr uint32_t minute_hand_image = 0x80151BC0;
constexpr uint32_t turn_per_step = 1092; // 65536 / 60

constexpr uint32_t shared_next_kind = 0x801D7B7C;
constexpr uint32_t normal_kind_table = 0x8007CC0C;
constexpr uint32_t preview_offset_table = 0x80081360;
constexpr uint32_t preview_steps = 0x06660666; // 1.6 texels a pixel: a cell picture in 5 x 5
constexpr uint32_t pause_flag_byte = 0x801D7B8F;

constexpr uint32_t wins_needed = 0x801D2077;
constexpr uint32_t marker_won = 0x801548C0, marker_to_win = 0x80154940, marker_tlut = 0x801549C0;

constexpr uint32_t panel_player_fixed = 0x801D7B9C, panel_player = 0x801D7BBC, panel_value_shown = 0x801D7B96;
// Four sprintf formats of game data, 4 bytes apart.
constexpr uint32_t format_one_digit = 0x800ACE30, format_two_digits = 0x800ACE34, format_score = 0x800ACE38,
                   format_lines = 0x800ACE3C;

constexpr uint32_t play_time_records = 0x801D7B50, play_time_total = 0x801D7B68;
constexpr uint32_t play_time_rules = 6;

constexpr uint32_t scene_exit = 0x801D7B83, switch_b = 0x801D2081, banner_off = 0x801D7B89;
constexpr uint32_t banner_scale_limit = 0x800ACE40, banner_scale_step = 0x800ACE48;

constexpr uint32_t result_msg_first = 0x800813F8, result_msg_second_odd = 0x800813FC,
                   result_msg_second_even = 0x80081400, result_msg_second_both_people = 0x80081404;
constexpr uint32_t result_msg_select = 0x801D7B99, result_msg_second = 0x800C3F60;
constexpr uint32_t wave_step = 910, wave_letter_step = 6553;

bool is_computer(uint8_t* rdram, uint32_t p) {
    return (MEM_BU(p, player::flags) & computer_controlled) != 0;
}

uint32_t side_of(uint8_t* rdram, uint32_t p) {
    return MEM_BU(p, player::flags) & player::right_side;
}

void queue_background(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    call_routine(bg_object_queue, rdram, ctx, record);
}

// A texture rectangle whose corners are whole pixels.
void emit_pixel_rectangle(uint8_t* rdram, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t start,
                          uint32_t steps) {
    emit_texture_rectangle(rdram, ((uint32_t)right * 4) & 0xFFC, ((uint32_t)bottom * 4) & 0xFFC,
                           ((uint32_t)left * 4) & 0xFFC, ((uint32_t)top * 4) & 0xFFC, start, steps);
}

// A number printed with a format of the game's data into a buffer on the
// routine's guest stack, then drawn in the 8x8 font.
void draw_number(uint8_t* rdram, recomp_context* ctx, uint32_t format, int32_t value, int32_t x, int32_t y,
                 uint32_t palette) {
    GuestFrame frame(ctx, 0x40);
    uint32_t buffer = frame.sp() + 0x20;
    call_routine(game_sprintf, rdram, ctx, buffer, format, (uint32_t)value);
    call_routine(text_draw_string, rdram, ctx, buffer, (uint32_t)x, (uint32_t)y, palette);
}

void emit_marker_texture(uint8_t* rdram, uint32_t image) {
    emit(rdram, 0xFD500000, image);
    emit(rdram, 0xF5500000, 0x07000000);
    emit(rdram, 0xE6000000, 0x00000000);
    emit(rdram, 0xF3000000, 0x0703F800);
    emit(rdram, 0xE7000000, 0x00000000);
    emit(rdram, 0xF5400200, 0x00000000);
    emit(rdram, 0xF2000000, 0x0003C03C);
}

// Markers t = from .. to - 1 of one player, 16 pixels apart downwards.
void emit_markers(uint8_t* rdram, int32_t left, int32_t from, int32_t to) {
    for (int32_t t = from; t < to; t++) {
        int32_t top = 100 + 16 * t;
        emit_texture_rectangle(rdram, ((uint32_t)(left + 16) * 4) & 0xFFC, ((uint32_t)(top + 16) * 4) & 0xFF0,
                               ((uint32_t)left * 4) & 0xFFC, ((uint32_t)top * 4) & 0xFFF, 0, unit_steps);
    }
}

void draw_clock_hands(uint8_t* rdram, recomp_context* ctx) {
    emit(rdram, 0x06000000, object_setup_list);
    emit(rdram, 0xBA000E02, 0x00008000);
    emit(rdram, 0xB1000000, 0x00000001);
    emit(rdram, 0xB900031D, 0x0C087008);
    uint32_t half = obj_frame_half * MEM_WU(gfx_frame_index, 0);
    for (uint32_t hand = 0; hand < 2; hand++) {
        uint32_t n = MEM_WU(obj_frame_count, 0);
        uint32_t sprite = obj_frame_sprites + half + obj_record_size * n;
        uint32_t matrix = obj_frame_mtxs + half + obj_record_size * n;
        uint32_t image = obj_frame_images + half + obj_record_size * n;
        uint32_t tlut = obj_frame_tluts + half + obj_record_size * n;
        {
            GuestFrame frame(ctx, 0x20);
            MEM_W(frame.sp(), 16) = (int32_t)tlut;
            call_routine(obj_sprite_from_template, rdram, ctx, hand_template, sprite, matrix, image);
        }
        bool minute_hand = hand == 0;
        if (minute_hand) {
            MEM_W(image, 4) = (int32_t)minute_hand_image;
        }
        uint32_t steps = MEM_BU(minute_hand ? clock_minutes : clock_seconds, 0);
        call_routine(objmtx_set_rotation, rdram, ctx, matrix, turn_per_step * steps);
        // Both hands turn about (160, 39) and shake with the badge.
        uint32_t d = MEM_WU(time_badge, ACTOR(param2)) & 2;
        MEM_HU(matrix, OBJMTX(X)) = (uint16_t)((160 + d) * 4);
        MEM_HU(matrix, OBJMTX(Y)) = (uint16_t)((39 + d) * 4);
        MEM_W(obj_frame_count, 0) = (int32_t)(n + 1);
        emit(rdram, 0xC1000017, tlut);
        emit(rdram, 0xC1000017, image);
        emit(rdram, 0x05170000, matrix);
        emit(rdram, 0x04000000, sprite);
    }
}

void draw_preview(uint8_t* rdram) {
    uint32_t k = MEM_BU(shared_next_kind, 0);
    uint32_t shapes = MEM_WU(normal_kind_table + 4 * k, 0);
    // Kind 0 is previewed in its second rotation.
    uint32_t shape = MEM_WU(shapes + (k == 0 ? 4 : 0), 0);
    emit(rdram, 0x06000000, field_setup_list);
    emit(rdram, 0xBA000E02, 0x00008000);
    emit(rdram, 0xFD500000, normal_cell_image);
    emit(rdram, 0xF5500000, 0x07000000);
    emit(rdram, 0xE6000000, 0x00000000);
    emit(rdram, 0xF3000000, 0x071FF200);
    emit(rdram, 0xE7000000, 0x00000000);
    emit(rdram, 0xF5480800, 0x00000000);
    emit(rdram, 0xF2000000, 0x0007C07C);
    emit_palette_load(rdram, normal_cell_tlut);
    int32_t xo = MEM_W(preview_offset_table + 8 * k, 0);
    int32_t yo = MEM_W(preview_offset_table + 8 * k, 4);
    for (int32_t i = 0; i < 5; i++) {
        for (int32_t j = 0; j < 5; j++) {
            int32_t v = MEM_B(shape, (uint32_t)(5 * i + j));
            if (v == 0) {
                continue;
            }
            CellTexels texels = cell_texels(rdram, v);
            int32_t left = wrap_add(148 + 5 * j, xo), top = wrap_add(72 + 5 * i, yo);
            emit_pixel_rectangle(rdram, left, top, wrap_add(left, 5), wrap_add(top, 5), texel_start(texels.s, texels.t),
                                 preview_steps);
        }
    }
}

void draw_win_markers(uint8_t* rdram) {
    emit(rdram, 0x06000000, field_setup_list);
    emit(rdram, 0xBA000E02, 0x00008000);
    emit(rdram, 0xFD100000, marker_tlut);
    emit(rdram, 0xE8000000, 0x00000000);
    emit(rdram, 0xF5000100, 0x07000000);
    emit(rdram, 0xE6000000, 0x00000000);
    emit(rdram, 0xF0000000, 0x073FC000);
    emit(rdram, 0xE7000000, 0x00000000);
    emit_marker_texture(rdram, marker_won);
    int32_t won1 = MEM_BU(player::one, wins), won2 = MEM_BU(player::two, wins);
    emit_markers(rdram, 130, 0, won1);
    emit_markers(rdram, 174, 0, won2);
    emit_marker_texture(rdram, marker_to_win);
    emit(rdram, 0xFC119623, 0xFF2FFFFF);
    emit(rdram, 0xB900031D, 0x00504240);
    emit(rdram, 0xFA000000, 0xFFFFFFA0);
    int32_t needed = MEM_BU(wins_needed, 0);
    emit_markers(rdram, 130, won1, needed);
    emit_markers(rdram, 174, won2, needed);
}

// One line of the wave message: one letter at a time, riding on a sine
// wave; returns the phase after the last letter.
uint32_t draw_wave_line(uint8_t* rdram, recomp_context* ctx, uint32_t string, int32_t x0, int32_t base_y,
                        uint32_t phase, uint32_t letter) {
    for (uint32_t k = 0;; k++) {
        uint8_t c = MEM_BU(string, k);
        if (c == 0) {
            return phase;
        }
        call_routine(sins, rdram, ctx, phase & 0xFFFF);
        int32_t y = base_y + ((int16_t)ctx->r2 >> 12);
        MEM_BU(letter, 0) = c;
        MEM_BU(letter, 1) = 0;
        call_routine(text_draw_big, rdram, ctx, letter, (uint32_t)(x0 + 16 * (int32_t)k), (uint32_t)y, 0);
        phase += wave_letter_step;
    }
}

} // namespace

// a0 the badge record. The badge's picture follows the minutes played and
// shakes for 120 frames after reaching 1, 2 and 3 minutes.
RECOMP_FUNC void time_badge_update(uint8_t* rdram, recomp_context* ctx) {
    uint32_t badge = arg0(ctx);
    MEM_W(badge, ACTOR(param1)) = MEM_W(badge, ACTOR(param0));
    int32_t badge_level = (60 * (int32_t)MEM_BU(clock_minutes, 0) + (int32_t)MEM_BU(clock_seconds, 0)) / 60;
    badge_level = std::min(badge_level, 3);
    MEM_W(badge, ACTOR(param0)) = badge_level;
    if (badge_level != MEM_W(badge, ACTOR(param1))) {
        call_routine(gfx_set_load, rdram, ctx, badge_sets + (uint32_t)badge_level);
        if (badge_level != 0) {
            ctx->r4 = reg32(badge_sound);
            sound_play(rdram, ctx);
            MEM_W(badge, ACTOR(param2)) = badge_shake_frames;
            MEM_H(badge, BG(frameX)) = (int16_t)badge_frame_shaken;
            return;
        }
    }
    int32_t shake = MEM_W(badge, ACTOR(param2));
    if (shake == 0) {
        MEM_H(badge, BG(frameX)) = (int16_t)badge_frame_rest;
        return;
    }
    shake -= 1;
    MEM_W(badge, ACTOR(param2)) = shake;
    MEM_H(badge, BG(frameX)) = (int16_t)((shake & 2) != 0 ? badge_frame_shaken : badge_frame_rest);
}

RECOMP_FUNC void match_draw_clock(uint8_t* rdram, recomp_context* ctx) {
    if (MEM_BU(player::one, player_type) == 0 || MEM_BU(player::two, player_type) == 0) {
        queue_background(rdram, ctx, time_badge);
        // The hands take two object sprites of the frame's 76; with fewer
        // left the second would land past the frame half, on the next
        // half's records or, after half 1, on the match settings.
        if (MEM_W(obj_frame_count, 0) <= obj_frame_records - hand_records) {
            draw_clock_hands(rdram, ctx);
        }
    }
    queue_background(rdram, ctx, hud_panel);
    if ((MEM_BU(player::one, show_next) != 0 || MEM_BU(player::two, show_next) != 0) &&
        MEM_BU(pause_flag_byte, 0) == 0) {
        draw_preview(rdram);
    }
    if (MEM_BU(player::one, joined) != 0 && MEM_BU(player::two, joined) != 0) {
        draw_win_markers(rdram);
    }
}

RECOMP_FUNC void match_draw_panel_text(uint8_t* rdram, recomp_context* ctx) {
    if (MEM_BU(player::one, joined) != 0 && MEM_BU(player::two, joined) != 0) {
        return;
    }
    queue_background(rdram, ctx, hud_score_panel_left);
    queue_background(rdram, ctx, hud_score_panel_right);
    uint32_t shown;
    if (MEM_BU(panel_player_fixed, 0) != 0) {
        shown = MEM_WU(panel_player, 0);
    } else {
        shown = is_computer(rdram, player::two) ? player::one : player::two;
    }
    if (MEM_BU(panel_value_shown, 0) != 0) {
        int32_t value = MEM_BU(shown, panel_value);
        bool one_digit = value <= 9;
        draw_number(rdram, ctx, one_digit ? format_one_digit : format_two_digits, value, one_digit ? 156 : 152, 129, 4);
    }
    draw_number(rdram, ctx, format_score, MEM_W(shown, score), 124, 105, 0);
}

// a0 player record.
RECOMP_FUNC void player_draw_stats(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    if (is_computer(rdram, p)) {
        return;
    }
    uint32_t side = side_of(rdram, p);
    queue_background(rdram, ctx, hud_panel + sizeof(Actor) * side);
    int32_t line_count = MEM_HU(p, lines);
    int32_t stat = std::min(99, line_count / 10 + 5 * (10 - (int32_t)MEM_BU(p, level)));
    draw_number(rdram, ctx, format_score, MEM_W(p, score), side == 0 ? 122 : 127, 89, 0);
    draw_number(rdram, ctx, format_lines, line_count, side == 0 ? 159 : 130, 103, 0);
    draw_number(rdram, ctx, format_two_digits, stat, side == 0 ? 165 : 138, 117, 0);
}

RECOMP_FUNC void player_panels_draw(uint8_t* rdram, recomp_context* ctx) {
    call_routine(player_draw_stats, rdram, ctx, player::one);
    call_routine(player_draw_stats, rdram, ctx, player::two);
}

// a0 player record: the clears of 1 to 4 rows as bars over the other
// player's field area.
RECOMP_FUNC void player_draw_gauge(uint8_t* rdram, recomp_context* ctx) {
    static constexpr struct {
        uint32_t left, right, colour;
    } bars[] = {{58, 65, 0x07C107C1}, {66, 73, 0xFFC1FFC1}, {74, 81, 0x07FF07FF}, {82, 89, 0xF801F801}};
    uint32_t p = arg0(ctx);
    if (is_computer(rdram, p)) {
        return;
    }
    emit(rdram, 0x06000000, field_setup_list);
    emit(rdram, 0xBA001402, 0x00300000);
    uint32_t offset = side_of(rdram, p) == 0 ? 172 : 0;
    for (uint32_t i = 0; i < 4; i++) {
        uint32_t count = MEM_HU(p, clear_counts + 2 * i);
        if (count == 0) {
            continue;
        }
        uint32_t height = std::min(count, 144u);
        emit(rdram, 0xF7000000, bars[i].colour);
        emit(rdram, 0xF6000000 | (bars[i].right + offset) << 14 | 215 << 2,
             (bars[i].left + offset) << 14 | (216 - height) << 2);
    }
}

// The six play-time records summed field by field, carrying seconds and
// minutes; hours stop at 99 and the fourth byte wraps on its own.
RECOMP_FUNC void play_time_sum(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    uint32_t hours = 0, minutes = 0, seconds = 0, fourth = 0;
    for (uint32_t i = 0; i < play_time_rules; i++) {
        uint32_t record = play_time_records + 4 * i;
        hours += MEM_BU(record, 0);
        minutes += MEM_BU(record, 1);
        seconds += MEM_BU(record, 2);
        fourth += MEM_BU(record, 3);
    }
    uint32_t all_minutes = minutes + seconds / 60;
    MEM_BU(play_time_total, 0) = (uint8_t)std::min(99u, hours + all_minutes / 60);
    MEM_BU(play_time_total, 1) = (uint8_t)(all_minutes % 60);
    MEM_BU(play_time_total, 2) = (uint8_t)(seconds % 60);
    MEM_BU(play_time_total, 3) = (uint8_t)fourth;
}

// While a scene is being left the 176 x 112 banner fades in and shrinks to
// its size, staying centred on (160, 120).
RECOMP_FUNC void screen_banner_draw(uint8_t* rdram, recomp_context* ctx) {
    if (MEM_BU(scene_exit, 0) == 0 || MEM_BU(switch_b, 0) != 0 || MEM_BU(banner_off, 0) != 0) {
        return;
    }
    uint8_t alpha = MEM_BU(banner_record, BG(alpha));
    MEM_BU(banner_record, BG(alpha)) = alpha >= 240 ? 255 : (uint8_t)(alpha + 10);

    float stored;
    uint32_t bits = MEM_WU(banner_record, ACTOR(scale_x));
    std::memcpy(&stored, &bits, sizeof(stored));
    double s = stored;
    s = s >= guest_double(rdram, banner_scale_limit) ? s - guest_double(rdram, banner_scale_step) : 1.0;
    float scale = (float)s;
    std::memcpy(&bits, &scale, sizeof(bits));
    MEM_W(banner_record, ACTOR(scale_x)) = (int32_t)bits;

    MEM_HU(banner_record, BG(frameW)) = (uint16_t)((uint32_t)TRUNC_W_S(176.0f * scale) * 4);
    MEM_HU(banner_record, BG(frameH)) = (uint16_t)((uint32_t)TRUNC_W_S(112.0f * scale) * 4);
    uint16_t zoom = (uint16_t)TRUNC_W_S(1024.0f / scale);
    MEM_HU(banner_record, BG(scaleW)) = zoom;
    MEM_HU(banner_record, BG(scaleH)) = zoom;
    MEM_H(banner_record, BG(frameX)) = (int16_t)((uint32_t)TRUNC_W_S(160.0f - 88.0f * scale) * 4);
    MEM_H(banner_record, BG(frameY)) = (int16_t)((uint32_t)TRUNC_W_S(120.0f - 56.0f * scale) * 4);
    queue_background(rdram, ctx, banner_record);
}

// a0 player record: two lines of big letters on a sine wave that moves one
// step a frame, neighbouring letters about a tenth of a turn apart.
RECOMP_FUNC void player_draw_wave_text(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t phase = (uint16_t)(MEM_HU(p, wave_phase) + wave_step);
    MEM_HU(p, wave_phase) = (uint16_t)phase;
    GuestFrame frame(ctx, 0x20);
    uint32_t letter = frame.sp() + 0x18;
    bool right = side_of(rdram, p) != 0;

    phase = draw_wave_line(rdram, ctx, MEM_WU(result_msg_first, 0), right ? 206 : 34, 136, phase, letter);

    uint32_t second;
    bool both_people = MEM_BU(player::one, player_type) == 2 && MEM_BU(player::two, player_type) == 2 &&
                       !is_computer(rdram, player::one) && !is_computer(rdram, player::two);
    if (both_people) {
        second = MEM_WU(result_msg_second_both_people, 0);
    } else if ((MEM_BU(result_msg_select, 0) & 1) != 0) {
        second = MEM_WU(result_msg_second_odd, 0);
    } else {
        second = MEM_WU(result_msg_second_even, 0);
    }
    MEM_W(result_msg_second, 0) = (int32_t)second;
    draw_wave_line(rdram, ctx, second, right ? 230 : 58, 104, phase, letter);
}

// 1,200 black squares of 7 x 7 pixels covering the screen but for a
// one-pixel grid at every multiple of 8.
RECOMP_FUNC void screen_grid_draw(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    emit(rdram, 0xE7000000, 0x00000000);
    emit(rdram, 0xBA001402, 0x00300000);
    emit(rdram, 0xF7000000, 0x00010001);
    for (uint32_t i = 0; i < 40; i++) {
        for (uint32_t j = 0; j < 30; j++) {
            emit(rdram, 0xF6000000 | (7 + 8 * i) << 14 | (7 + 8 * j) << 2, (1 + 8 * i) << 14 | (1 + 8 * j) << 2);
        }
    }
}
