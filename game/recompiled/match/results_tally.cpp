// The results tally: after a match the fields burst apart, the results list
// scrolls up with a marker at the result player's count, a script of texts
// and badges is played one effect at a time, and a bonus from the match time
// and two of the player's counters, multiplied by a factor of the count, is
// added to the player's score.
#include <cassert>

#include "match/fx_objects.h"

using namespace zbc::game;
using namespace zbc::game::match;

namespace {

// The two effect scripts, copied into the routine's frame on every call.
constexpr uint32_t script_a = 0x800ACBA0, script_a_bytes = 228, script_a_copy = 0x18;
constexpr uint32_t script_b = 0x800ACC90, script_b_bytes = 84, script_b_copy = 0x100;
constexpr uint32_t frame_size = 0x1A8;
constexpr uint32_t entry_size = 12;

// A guest stack address inside the frame's script copies: it stays valid from
// frame to frame only because the phase routine is always entered at the same
// stack depth and rebuilds the copies at the same addresses.
constexpr uint32_t tally_cursor = 0x800C3F30;
constexpr uint32_t tally_bonus = 0x800C3F34;

constexpr uint32_t time_bonuses = 0x8007C008, factors = 0x8007C020;
constexpr uint32_t short_factor_text = 0x800ACB10, long_factor_text = 0x800ACCF0, factor_label = 0x801BCB30;

// Texts and their formats.
constexpr uint32_t time_text = 0x801BCD88, time_bonus_text = 0x801D1218, first_count_text = 0x801D0B64;
constexpr uint32_t first_points_text = 0x801CDAB8, second_count_text = 0x801D1008, second_points_text = 0x8019D060;
constexpr uint32_t bonus_text = 0x80102001, first_unit_text = 0x801D0B80, second_unit_text = 0x801CDEC8;
constexpr uint32_t marker_text = 0x801BC720, total_text = 0x801D0B6F;
constexpr uint32_t plain_format = 0x800ACAE0, time_bonus_format = 0x800ACAEC, thousands_format = 0x800ACCE4;
constexpr uint32_t points_format = 0x800ACCE8, unit_format = 0x800ACCEC, marker_format = 0x800ACA48;
constexpr uint32_t total_format = 0x800ACAD4;

namespace field {
constexpr uint32_t piece_pending = 0x49, sweep = 0x59, first_count = 0x70, second_count = 0x71, count = 0x73;
constexpr uint32_t timer = 0xE4, score = 0x104;
} // namespace field

constexpr int32_t count_cap = 20;
constexpr int8_t sweep_not_started = 0, sweep_placed = 101;
constexpr uint32_t score_cap = 999999999;
constexpr uint32_t right_side_offset = 172;
constexpr uint32_t list_lines = 22;
constexpr uint8_t results_over_phase = 6;

constexpr uint32_t sound_award = 2;

uint32_t result_record(uint8_t* rdram) {
    return MATCH_PLAYER_AT(result_player, "results_tally_step");
}

void format(uint8_t* rdram, recomp_context* ctx, uint32_t buffer, uint32_t format_text, uint32_t value) {
    call_routine(game_sprintf, rdram, ctx, buffer, format_text, value);
}

uint32_t capped_score(uint32_t value) {
    // The sum is read as signed and compared unsigned: an overflow caps too.
    return value > score_cap ? score_cap : value;
}

void write_pending_piece(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    if (MEM_B(record, field::piece_pending) != 0) {
        call_routine(piece_write_field, rdram, ctx, record);
    }
    MEM_BU(record, field::piece_pending) = 0;
}

void set_up(uint8_t* rdram, recomp_context* ctx, uint32_t r) {
    MEM_BU(screen_step, 0) = 1;
    MEM_W(r, field::timer) = 60;
    write_pending_piece(rdram, ctx, r);
    write_pending_piece(rdram, ctx, MATCH_PLAYER_AT(r + player::opponent, "results_tally_step"));
    if (MEM_BU(game_active, 0) != 0) {
        music_fade_out_fast(rdram, ctx);
    }
    uint32_t seconds = 60 * MEM_BU(match_clock_minutes, 0) + MEM_BU(match_clock_seconds, 0);
    format(rdram, ctx, time_text, plain_format, seconds);
    uint32_t half_minutes = seconds / 30 < 10 ? seconds / 30 : 10;
    uint32_t time_bonus = MEM_HU(time_bonuses + 2 * half_minutes, 0);
    format(rdram, ctx, time_bonus_text, time_bonus_format, time_bonus);
    uint32_t u = MEM_BU(r, field::first_count), v = MEM_BU(r, field::second_count);
    format(rdram, ctx, first_count_text, plain_format, u);
    format(rdram, ctx, first_points_text, thousands_format, 1000 * u);
    format(rdram, ctx, second_count_text, plain_format, v);
    format(rdram, ctx, second_points_text, points_format, 100000 * v);
    MEM_W(tally_bonus, 0) = (int32_t)(100000 * v + 1000 * u + time_bonus);
    format(rdram, ctx, bonus_text, points_format, MEM_WU(tally_bonus, 0));
    format(rdram, ctx, first_unit_text, unit_format, 1000);
    format(rdram, ctx, second_unit_text, unit_format, 100000);
}

// The list lines, the heading last, and the gliding marker of the player's
// count on the line that stops.
void start_list(uint8_t* rdram, recomp_context* ctx, uint32_t r, int32_t s) {
    for (int32_t i = (int32_t)list_lines - 1; i >= 0; i--) {
        uint32_t line = call_for_result(fx_obj_alloc, rdram, ctx);
        if (line == 0) {
            // The marker follows its line: without one it would follow the
            // record at guest address 0.
            continue;
        }
        MEM_BU(line, fx::active) = 1;
        MEM_BU(line, fx::kind) = fx_kind_list_line;
        MEM_BU(line, fx::variant) = (uint8_t)i;
        if (i - 1 != s) {
            continue;
        }
        uint32_t marker = call_for_result(fx_obj_alloc, rdram, ctx);
        if (marker == 0) {
            continue;
        }
        MEM_BU(marker, fx::active) = 1;
        MEM_BU(marker, fx::kind) = fx_kind_glide;
        MEM_BU(marker, fx::variant) = 1;
        set_fx_float(rdram, marker, fx::x, s <= 9 ? 148.0f : 152.0f);
        set_fx_float(rdram, marker, fx::y, 129.0f);
        MEM_W(marker, fx::w18) = 255;
        MEM_W(marker, fx::w1C) = 4;
        format(rdram, ctx, marker_text, marker_format, MEM_BU(r, field::count));
        MEM_W(marker, fx::w20) = (int32_t)marker_text;
        MEM_W(marker, fx::w24) = (int32_t)line;
    }
}

void play_script(uint8_t* rdram, recomp_context* ctx, uint32_t r, uint32_t sp, uint32_t copy, uint32_t bytes,
                 uint8_t next_step) {
    if (MEM_BU(fx_chain_ready, 0) == 0) {
        return;
    }
    uint32_t entry = MEM_WU(tally_cursor, 0);
    assert(entry >= sp + copy && entry + entry_size <= sp + copy + bytes &&
           "tally_cursor points into the frame of a call at another stack depth");
    (void)copy;
    (void)bytes;
    uint32_t x = MEM_HU(entry, 0);
    if (x == 0) {
        MEM_BU(screen_step, 0) = next_step;
        MEM_W(r, field::timer) = 60;
    } else {
        uint32_t offset = (MEM_BU(r, player::side) & 1) != 0 ? right_side_offset : 0;
        uint32_t y = MEM_HU(entry, 2);
        int8_t type = MEM_B(entry, 4);
        if (type < 0) {
            call_routine(fx_spawn_kind6, rdram, ctx, x + offset, y, (uint32_t)(type & 0x7F));
        } else {
            MEM_W(sp, 16) = MEM_B(entry, 5);
            call_routine(fx_spawn_kind2, rdram, ctx, MEM_WU(entry, 8), x + offset, y, (uint32_t)(int32_t)type);
        }
    }
    MEM_W(tally_cursor, 0) = (int32_t)(entry + entry_size);
}

void wait_for_buttons(uint8_t* rdram, recomp_context* ctx, uint32_t r, uint32_t sp) {
    uint16_t held = MEM_HU(MEM_WU(r, player::pad_held), 0);
    int32_t timer = (held & button_a_or_b) != 0 ? MEM_W(r, field::timer) - 3
                    : (held & button_l_or_r) != 0 ? -1
                                                  : MEM_W(r, field::timer) - 1;
    MEM_W(r, field::timer) = timer;
    if (timer >= 0) {
        return;
    }
    MEM_BU(screen_step, 0) = 5;
    MEM_BU(fx_release_state, 0) = 1;
    MEM_W(tally_cursor, 0) = (int32_t)(sp + script_b_copy);
    MEM_BU(fx_chain_ready, 0) = 1;
    uint32_t total = call_for_result(fx_obj_alloc, rdram, ctx);
    if (total == 0) {
        return;
    }
    bool right = (MEM_BU(r, player::side) & 1) != 0;
    MEM_BU(total, fx::active) = 1;
    MEM_BU(total, fx::kind) = fx_kind_glide;
    MEM_BU(total, fx::variant) = 0;
    MEM_W(total, fx::w18) = 255;
    MEM_W(total, fx::w1C) = 2;
    format(rdram, ctx, total_text, points_format, MEM_WU(tally_bonus, 0));
    MEM_W(total, fx::w20) = (int32_t)total_text;
    MEM_W(total, fx::w24) = right ? 222 : 50;
    set_fx_float(rdram, total, fx::x, right ? 222.0f : 50.0f);
    MEM_W(total, fx::w28) = 120;
    set_fx_float(rdram, total, fx::y, 208.0f);
}

// The factor's text gets its '*' at index 10 or 9 when that holds a space,
// else at the first space from index 8 down; without one it stays as it is.
void mark_factor(uint8_t* rdram) {
    for (int32_t i : {10, 9}) {
        if (MEM_BU(first_unit_text, (uint32_t)i) == ' ') {
            MEM_BU(first_unit_text, (uint32_t)i) = '*';
            return;
        }
    }
    for (int32_t i = 8; i >= 0; i--) {
        if (MEM_BU(first_unit_text, (uint32_t)i) == ' ') {
            MEM_BU(first_unit_text, (uint32_t)i) = '*';
            return;
        }
    }
}

void multiply(uint8_t* rdram, recomp_context* ctx, int32_t s) {
    MEM_BU(screen_step, 0) = 6;
    format(rdram, ctx, time_text, plain_format, (uint32_t)s);
    format(rdram, ctx, first_count_text, points_format, MEM_WU(tally_bonus, 0));
    uint32_t factor = MEM_HU(factors + 2 * (uint32_t)s, 0);
    format(rdram, ctx, first_unit_text, points_format, factor);
    mark_factor(rdram);
    uint32_t label = s <= 1 ? short_factor_text : long_factor_text;
    uint32_t label_bytes = s <= 1 ? 5 : 6;
    for (uint32_t i = 0; i < label_bytes; i++) {
        MEM_BU(factor_label, i) = MEM_BU(label, i);
    }
    MEM_W(tally_bonus, 0) = (int32_t)capped_score(MEM_WU(tally_bonus, 0) * factor);
    format(rdram, ctx, bonus_text, total_format, MEM_WU(tally_bonus, 0));
}

void award(uint8_t* rdram, recomp_context* ctx, uint32_t r) {
    MEM_W(r, field::timer) = MEM_W(r, field::timer) - 1;
    if (MEM_W(r, field::timer) >= 0) {
        return;
    }
    MEM_BU(screen_step, 0) = 8;
    MEM_W(r, field::score) = (int32_t)capped_score(MEM_WU(r, field::score) + MEM_WU(tally_bonus, 0));
    ctx->r4 = reg32(sound_award);
    ctx->r5 = reg32(MEM_BU(r, player::side) & 1);
    sound_play_side(rdram, ctx);
}

void final_wait(uint8_t* rdram, uint32_t r, uint32_t buttons_field) {
    bool skip = !is_computer(rdram, r) && (MEM_HU(MEM_WU(r, buttons_field), 0) & button_l_or_r) != 0;
    if (!skip) {
        MEM_W(r, field::timer) = MEM_W(r, field::timer) - 1;
        if (MEM_W(r, field::timer) >= 0) {
            return;
        }
    }
    MEM_BU(screen_phase, 0) = results_over_phase;
    MEM_BU(screen_step, 0) = 0;
}

} // namespace

RECOMP_FUNC void results_tally_step(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, frame_size);
    uint32_t sp = frame.sp();
    for (uint32_t i = 0; i < script_a_bytes; i++) {
        MEM_BU(sp + script_a_copy, i) = MEM_BU(script_a, i);
    }
    for (uint32_t i = 0; i < script_b_bytes; i++) {
        MEM_BU(sp + script_b_copy, i) = MEM_BU(script_b, i);
    }
    uint32_t r = result_record(rdram);
    int32_t s = MEM_BU(r, field::count) < count_cap ? MEM_BU(r, field::count) : count_cap;
    if (call_for_result(scene_exit_check, rdram, ctx) == 1) {
        return;
    }
    pad_latch(rdram, ctx);
    switch (MEM_BU(screen_step, 0)) {
    case 0:
        set_up(rdram, ctx, r);
        break;
    case 1:
        if (MEM_B(r, field::sweep) == sweep_not_started || MEM_B(r, field::sweep) == sweep_placed) {
            MEM_BU(screen_step, 0) = 2;
        }
        break;
    case 2: {
        if (MEM_W(r, field::timer) != 0) {
            MEM_W(r, field::timer) = MEM_W(r, field::timer) - 1;
        }
        uint32_t a = call_for_result(field_scatter_step, rdram, ctx, r);
        uint32_t opponent = MATCH_PLAYER_AT(r + player::opponent, "results_tally_step");
        uint32_t b = call_for_result(field_scatter_step, rdram, ctx, opponent);
        if (a != 0 || b != 0) {
            break;
        }
        MEM_BU(screen_step, 0) = 3;
        MEM_W(tally_cursor, 0) = (int32_t)(sp + script_a_copy);
        MEM_BU(fx_chain_ready, 0) = 1;
        MEM_BU(fx_release_state, 0) = 0;
        start_list(rdram, ctx, r, s);
        break;
    }
    case 3:
        play_script(rdram, ctx, r, sp, script_a_copy, script_a_bytes, 4);
        break;
    case 4:
        wait_for_buttons(rdram, ctx, r, sp);
        break;
    case 5:
        if (MEM_BU(fx_release_state, 0) == 2) {
            multiply(rdram, ctx, s);
        }
        break;
    case 6:
        play_script(rdram, ctx, r, sp, script_b_copy, script_b_bytes, 7);
        break;
    case 7:
        award(rdram, ctx, r);
        break;
    case 8:
        MEM_BU(screen_step, 0) = 9;
        MEM_W(r, field::timer) = 120;
        break;
    case 9:
        final_wait(rdram, r, player::pad_held);
        break;
    case 10:
        final_wait(rdram, r, player::pad_pressed);
        break;
    default:
        break;
    }
}

// a0 player: one frame of the burst of its field. Every non-empty cell
// visited draws a random number; a marked cell moves out of the field a row
// a frame, upward in the upper 15 rows and downward in the lower 9.
RECOMP_FUNC void field_scatter_step(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t p = arg0(ctx);
    uint32_t cells = MEM_WU(p, player::field) + 4;
    uint32_t result = 0;
    auto marked = [&](uint32_t cell) {
        if (MEM_BU(cell, 0) != 0) {
            uint32_t n = call_for_result(game_rand, rdram, ctx);
            result = 1;
            if ((n & 1) != 0 || MEM_W(p, field::timer) == 0) {
                MEM_BU(cell, 0) = (uint8_t)(MEM_BU(cell, 0) | 0x20);
            }
        }
        return (MEM_BU(cell, 0) & 0x20) != 0;
    };
    for (uint32_t c = 0; c < 10; c++) {
        for (uint32_t r = 0; r <= 14; r++) {
            uint32_t cell = cells + 18 * r + c;
            if (marked(cell)) {
                if (r > 0) {
                    MEM_BU(cell - 18, 0) = MEM_BU(cell, 0);
                }
                MEM_BU(cell, 0) = 0;
                break;
            }
        }
        for (uint32_t r = 23; r >= 15; r--) {
            uint32_t cell = cells + 18 * r + c;
            if (marked(cell)) {
                if (r < 23) {
                    MEM_BU(cell + 18, 0) = MEM_BU(cell, 0);
                }
                MEM_BU(cell, 0) = 0;
                break;
            }
        }
    }
    set_result(ctx, result);
}
