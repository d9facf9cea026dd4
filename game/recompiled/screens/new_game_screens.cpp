// The one-frame resets of a new game and of a match series, and the countdown
// screen that waits for a player to join before the next match.
#include "screens/screens_state.h"

using namespace zbc::game;
using namespace zbc::game::screens;

namespace {

constexpr uint32_t new_game_bg = 0x801D8A10;
constexpr uint32_t new_game_bg_palette = 0x8019D040;
constexpr uint32_t bg_draw_kind = 0x2A, bg_palette_word = 0x30;
constexpr uint8_t translucent_kind = 2;
constexpr uint32_t speed_rows = 0x8007C66A;

struct RomLoad {
    uint32_t rom, to, bytes;
};
constexpr RomLoad new_game_loads[] = {{0x131230, 0x80280000, 0x1000}, {0x132230, 0x80287800, 0x800},
                                      {0x132A30, 0x80281000, 0x800},  {0x11AB40, 0x801CE4E0, 0x2680},
                                      {0x11D1C0, 0x8019D040, 0x20}};

constexpr uint8_t screen_main_menu = 11, screen_match = 2, screen_setup = 10;
constexpr uint8_t screen_joined = 13, screen_expired = 14;
constexpr uint8_t first_stage = 1, roll_stage = 6;
constexpr int8_t stage_column_cap = 2;

constexpr RomLoad digit_strip = {0x11F660, 0x8012AEC0, 0xA20};
constexpr uint32_t digit_strip_palette = 0x8012B8C0;
constexpr uint32_t countdown_layers[2] = {0x801D6AA0, 0x801D6B10};
constexpr uint32_t countdown_templates[2] = {1, 3};
constexpr uint32_t countdown_music = 5;

constexpr uint32_t wins_format = 0x800ACA48, win_label = 0x800ACA4C, wins_label = 0x800ACA50;
struct WinsPlace {
    uint32_t player, x;
};
constexpr WinsPlace wins_places[2] = {{player_1, 22}, {player_2, 202}};
constexpr uint32_t wins_y = 32, wins_label_offset = 32, wins_palette = 4;

void reset_player(uint8_t* rdram, uint32_t record) {
    for (uint32_t field : {player_field::level_chosen, player_field::pick_confirmed, player::level_choice,
                           player::start_screen_choice}) {
        MEM_BU(record, field) = 0;
    }
    for (uint32_t i = 0; i < 16; i++) {
        MEM_BU(record, 0xA0 + i) = 0;
    }
    MEM_H(record, 0x96) = 0;
    for (uint32_t i = 0; i < 8; i++) {
        MEM_BU(record, 0x98 + i) = 0;
    }
    MEM_BU(record, player::landing_shadow) = 1;
    MEM_BU(record, player::speed_step) = 2;
    MEM_BU(record, player::target_speed_step) = 2;
    MEM_BU(record, player::speed_value) = MEM_BU(speed_rows + speed_row_size * MEM_BU(record, player::level), 0);
}

// In stage 6 the column rises by chance the first two times: 4 in 32, then 16
// in 32, then always.
bool stage_column_rises(uint8_t* rdram, recomp_context* ctx) {
    if (MEM_BU(match_stage, 0) != roll_stage) {
        return true;
    }
    int32_t passed = MEM_W(stage6_count, 0);
    if (passed >= 2) {
        return true;
    }
    int32_t roll = (int32_t)call_for_result(game_rand, rdram, ctx) % 32;
    return roll < (passed == 0 ? 4 : 16);
}

void draw_wins(uint8_t* rdram, recomp_context* ctx, uint32_t buffer) {
    for (const WinsPlace& place : wins_places) {
        uint8_t wins = MEM_BU(place.player, player_field::series_wins);
        call_routine(game_sprintf, rdram, ctx, buffer, wins_format, wins);
        call_routine(text_draw_big, rdram, ctx, buffer, place.x, wins_y, wins_palette);
        call_routine(text_draw_big, rdram, ctx, wins < 2 ? win_label : wins_label, place.x + wins_label_offset,
                     wins_y, 0);
    }
}

} // namespace

RECOMP_FUNC void new_game_screen(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    MEM_BU(records_mark, 0) = 255;
    for (uint32_t i = 0; i < 4; i++) {
        MEM_BU(stage_history, i) = 255;
    }
    MEM_BU(stage_column, 0) = 0;
    MEM_BU(match_counter, 0) = 0;
    MEM_W(stage6_count, 0) = 0;
    MEM_W(result_player, 0) = 0;
    MEM_W(reference_player, 0) = 0;
    MEM_BU(special_wins, 0) = 0;
    MEM_BU(special_rounds, 0) = 3;
    for (uint32_t record : players) {
        reset_player(rdram, record);
    }
    match_new_game_reset(rdram, ctx);
    for (const RomLoad& load : new_game_loads) {
        call_routine(rom_dma_read, rdram, ctx, load.rom, load.to, load.bytes);
    }
    call_routine(bg_object_from_template, rdram, ctx, new_game_bg, 2);
    MEM_BU(new_game_bg, bg_draw_kind) = translucent_kind;
    MEM_W(new_game_bg, bg_palette_word) = (int32_t)new_game_bg_palette;
    MEM_BU(screen_id, 0) = MEM_BU(game_active, 0) == 1 ? screen_main_menu : screen_match;
    MEM_BU(screen_phase, 0) = 0;
    call_routine(wipe_step_fast, rdram, ctx, 2);
    fades_clear(rdram, ctx);
    match_fx_reset(rdram, ctx);
    if (MEM_BU(match_stage, 0) != demo_stage) {
        for (uint32_t record : players) {
            MEM_BU(record, player::stage) = 1;
        }
        MEM_BU(match_stage, 0) = first_stage;
    }
    for (uint32_t i = 0; i < 24; i++) {
        MEM_BU(play_time_records, i) = 0;
    }
}

RECOMP_FUNC void match_reset_screen(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    call_routine(player_speed_reset, rdram, ctx, player_1);
    call_routine(player_speed_reset, rdram, ctx, player_2);
    match_new_game_reset(rdram, ctx);
    MEM_BU(screen_id, 0) = screen_match;
    MEM_BU(screen_phase, 0) = 0;
    if (MEM_BU(match_mode_flag, 0) != 0) {
        MEM_BU(screen_id, 0) = screen_setup;
        MEM_BU(screen_phase, 0) = 0;
        MEM_BU(series_restart, 0) = 1;
    }
}

RECOMP_FUNC void countdown_screen(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x40);
    uint32_t buffer = frame.sp() + 0x18;
    switch (MEM_BU(screen_phase, 0)) {
    case 0:
        MEM_BU(screen_phase, 0) = 1;
        call_routine(rom_dma_read, rdram, ctx, digit_strip.rom, digit_strip.to, digit_strip.bytes);
        call_routine(music_play, rdram, ctx, countdown_music);
        for (uint32_t i = 0; i < 2; i++) {
            call_routine(bg_object_from_template, rdram, ctx, countdown_layers[i], countdown_templates[i]);
            MEM_W(countdown_layers[i], bg_palette_word) = (int32_t)digit_strip_palette;
        }
        match_bg_load(rdram, ctx);
        call_routine(palette_scale, rdram, ctx, match_bg_palette, half_bits);
        call_routine(wipe_step_fast, rdram, ctx, 2);
        fades_clear(rdram, ctx);
        break;
    case 1:
        if (wipe_done(rdram, ctx, 1)) {
            MEM_BU(screen_phase, 0) = 2;
            MEM_BU(wipe_active, 0) = MEM_BU(opened_wipe_state, 0);
        }
        break;
    case 2:
        if (MEM_BU(join_flags, 0) != 0) {
            MEM_BU(screen_phase, 0) = 3;
            if (MEM_BU(match_mode_flag, 0) == 0) {
                players_set_control(rdram, ctx);
            }
            music_fade_out_fast(rdram, ctx);
        } else if (MEM_BU(countdown_expired, 0) != 0) {
            MEM_H(screen_id, 0) = (int16_t)(screen_expired << 8);
            MEM_BU(match_counter, 0) = 0;
            MEM_W(stage6_count, 0) = 0;
            uint32_t shown = MATCH_PLAYER_AT(result_player, "countdown_screen");
            MEM_BU(MATCH_PLAYER_AT(shown + player::opponent, "countdown_screen"), player::active) = 0;
            for (uint32_t record : players) {
                MEM_BU(record, player_field::series_wins) = 0;
            }
        }
        break;
    case 3:
        if (wipe_done(rdram, ctx, 0)) {
            MEM_BU(screen_id, 0) = screen_joined;
            if (stage_column_rises(rdram, ctx)) {
                int8_t column = (int8_t)(MEM_B(stage_column, 0) + 1);
                MEM_B(stage_column, 0) = column > stage_column_cap ? stage_column_cap : column;
            }
            MEM_BU(match_counter, 0) = (uint8_t)((MEM_BU(match_counter, 0) + 1) | 0x80);
            if (MEM_BU(match_stage, 0) == roll_stage) {
                MEM_W(stage6_count, 0) = MEM_W(stage6_count, 0) + 1;
            }
            handler_index_select(rdram, ctx);
            music_fade_out_fast(rdram, ctx);
        }
        break;
    default:
        break;
    }

    call_routine(bg_object_queue, rdram, ctx, match_bg);
    call_routine(bg_object_queue, rdram, ctx, countdown_layers[0]);
    MEM_HU(countdown_layers[1], 0) = (uint16_t)((MEM_BU(countdown_digit, 0) % 10) << 9);
    call_routine(bg_object_queue, rdram, ctx, countdown_layers[1]);
    if (MEM_BU(match_mode_flag, 0) != 0) {
        draw_wins(rdram, ctx, buffer);
    }
}
