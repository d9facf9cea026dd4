// The statistics page of one player over the half-dark match background: a
// header with the level, and the player's counters in one of two layouts.
#include "screens/screens_state.h"

using namespace zbc::game;
using namespace zbc::game::screens;

namespace {

constexpr uint32_t header_title = 0x800ACAB8, header_level_label = 0x800ACAC0, level_format = 0x800ACA48;
constexpr uint32_t play_time_label = 0x800ACB10, play_time_format = 0x800ACB18;
constexpr uint32_t label_x = 40;
constexpr uint32_t palette_header = 2, palette_label = 0, palette_value = 4;
constexpr uint32_t stats_sound = 14;
constexpr uint8_t screen_after_stats = 15;
constexpr int32_t rating_cap = 99;

enum class Value { word_104, rating, word_A0, word_A4, word_A8, half_96, half_98, half_9A, half_9C, half_9E,
                   play_time };

struct Row {
    uint32_t y, label;
    Value value;
    uint32_t format, x;
};

constexpr Row layout_a[] = {
    {52, 0x800ACACC, Value::word_104, 0x800ACAD4, 136},  {72, 0x800ACB28, Value::rating, 0x800ACA48, 248},
    {92, 0x800ACAE4, Value::word_A4, 0x800ACAEC, 200},   {112, 0x800ACB30, Value::half_96, 0x800ACAF8, 216},
    {132, 0x800ACB38, Value::half_98, 0x800ACAF8, 216},  {152, 0x800ACB40, Value::half_9A, 0x800ACAF8, 216},
    {172, 0x800ACAF0, Value::half_9C, 0x800ACAF8, 216},  {192, 0x800ACB04, Value::word_A8, 0x800ACA48, 248},
    {212, play_time_label, Value::play_time, play_time_format, 152},
};

constexpr Row layout_b[] = {
    {64, 0x800ACACC, Value::word_104, 0x800ACAD4, 136},  {88, 0x800ACAD8, Value::word_A0, 0x800ACAE0, 232},
    {112, 0x800ACAE4, Value::word_A4, 0x800ACAEC, 200},  {136, 0x800ACAF0, Value::half_9C, 0x800ACAF8, 216},
    {160, 0x800ACAFC, Value::half_9E, 0x800ACAF8, 216},  {184, 0x800ACB04, Value::word_A8, 0x800ACA48, 248},
    {208, play_time_label, Value::play_time, play_time_format, 152},
};

// Five points a level below 10 and one for every ten of the counter.
int32_t rating(uint8_t* rdram, uint32_t q) {
    int32_t value = 5 * (10 - (int32_t)MEM_BU(q, player::level)) + (int32_t)(MEM_WU(q, 0xA4) / 10);
    return value > rating_cap ? rating_cap : value;
}

uint32_t value_of(uint8_t* rdram, uint32_t q, Value value) {
    switch (value) {
    case Value::word_104:
        return MEM_WU(q, player::score);
    case Value::rating:
        return (uint32_t)rating(rdram, q);
    case Value::word_A0:
        return MEM_WU(q, 0xA0);
    case Value::word_A4:
        return MEM_WU(q, 0xA4);
    case Value::word_A8:
        return MEM_WU(q, 0xA8);
    case Value::half_96:
        return MEM_HU(q, 0x96);
    case Value::half_98:
        return MEM_HU(q, 0x98);
    case Value::half_9A:
        return MEM_HU(q, 0x9A);
    case Value::half_9C:
        return MEM_HU(q, 0x9C);
    case Value::half_9E:
        return MEM_HU(q, 0x9E);
    case Value::play_time:
        break;
    }
    return 0;
}

void draw_row(uint8_t* rdram, recomp_context* ctx, uint32_t sp, uint32_t buffer, uint32_t q, const Row& row) {
    call_routine(text_draw_big_alt, rdram, ctx, row.label, label_x, row.y, palette_label);
    if (row.value == Value::play_time) {
        MEM_W(sp, 16) = MEM_BU(play_time_total + 2, 0);
        call_routine(game_sprintf, rdram, ctx, buffer, row.format, MEM_BU(play_time_total, 0),
                     MEM_BU(play_time_total + 1, 0));
    } else {
        call_routine(game_sprintf, rdram, ctx, buffer, row.format, value_of(rdram, q, row.value));
    }
    call_routine(text_draw_big_alt, rdram, ctx, buffer, row.x, row.y, palette_value);
}

bool start_pressed(uint8_t* rdram, uint32_t record) {
    uint32_t pressed = checked_pointer(rdram, record + player::pad_pressed, 2, "stats_screen", __FILE__, __LINE__);
    return (MEM_HU(pressed, 0) & button_start) != 0;
}

} // namespace

RECOMP_FUNC void stats_screen(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x48);
    uint32_t buffer = frame.sp() + 0x20;
    pad_latch(rdram, ctx);
    uint32_t shown = MATCH_PLAYER_AT(result_player, "stats_screen");
    uint32_t q = MATCH_PLAYER_AT(shown + player::opponent, "stats_screen");

    switch (MEM_BU(screen_phase, 0)) {
    case 0:
        MEM_BU(screen_phase, 0) = 1;
        text_big_buffer_set(rdram, ctx);
        match_bg_load(rdram, ctx);
        call_routine(palette_scale, rdram, ctx, match_bg_palette, half_bits);
        play_time_sum(rdram, ctx);
        [[fallthrough]];
    case 1:
        fades_clear(rdram, ctx);
        [[fallthrough]];
    case 2:
        if (wipe_done(rdram, ctx, 1)) {
            MEM_BU(screen_phase, 0) = (uint8_t)(MEM_BU(screen_phase, 0) + 1);
            call_routine(sound_play, rdram, ctx, stats_sound);
        }
        break;
    case 3: {
        uint32_t other = MATCH_PLAYER_AT(q + player::opponent, "stats_screen");
        if (start_pressed(rdram, q) || start_pressed(rdram, other)) {
            MEM_BU(screen_phase, 0) = (uint8_t)(MEM_BU(screen_phase, 0) + 1);
        }
        break;
    }
    case 4:
        if (wipe_done(rdram, ctx, 0)) {
            MEM_BU(screen_id, 0) = screen_after_stats;
            MEM_BU(screen_phase, 0) = 0;
        }
        break;
    default:
        break;
    }

    call_routine(bg_object_queue, rdram, ctx, match_bg);
    call_routine(text_draw_big_alt, rdram, ctx, header_title, label_x, 32, palette_header);
    call_routine(text_draw_string, rdram, ctx, header_level_label, 176, 40, palette_header);
    call_routine(game_sprintf, rdram, ctx, buffer, level_format, (uint32_t)(10 - (int32_t)MEM_BU(q, player::level)));
    call_routine(text_draw_string, rdram, ctx, buffer, 264, 40, 0);
    if (MEM_B(q, player::game_variant) != 0) {
        for (const Row& row : layout_a) {
            draw_row(rdram, ctx, frame.sp(), buffer, q, row);
        }
    } else {
        for (const Row& row : layout_b) {
            draw_row(rdram, ctx, frame.sp(), buffer, q, row);
        }
    }
}
