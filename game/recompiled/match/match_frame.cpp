// One frame of the match screen: the phase routine, the pause buttons of both
// sides, both players, the objects and actors, and then the whole picture in
// its back-to-front order.
#include "match/match_state.h"

using namespace zbc::game;
using namespace zbc::game::match;

namespace {

constexpr uint32_t match_phases = 0x8007F164;

constexpr uint32_t pause_owner = 0x801D7B99;
constexpr uint32_t wipe_active = 0x801D7B8D;
constexpr uint32_t rumble_bytes[2] = {0x801D2089, 0x801D2088};
constexpr uint8_t pause_wipe = 3, pause_rumble = 5;
constexpr uint8_t both_sides = 3;
constexpr uint16_t start_button = 0x1000;
constexpr uint8_t two_player_variant = 2;
constexpr uint8_t fields_hidden_variant = 2;

constexpr uint32_t pause_sound = 23, side_stop_sound = 54;
constexpr uint32_t pause_volume = 2, normal_volume = 1;

constexpr uint32_t match_background = 0x801D89A0;
constexpr uint32_t blinking_background = 0x801D20A8, blinking_background_on = 0x801D20D0;
constexpr uint32_t time_badge = 0x801D5510;
constexpr uint32_t side_backgrounds[2] = {0x801D9908, 0x801D9978};
constexpr uint32_t bg_shown = 0x2B;
constexpr uint32_t actor_layer = 0x2D;
// The first list is scanned first at every index.
constexpr uint32_t layer_lists[2] = {0x801D6AA0, 0x801D3520};

constexpr uint32_t match_objects = 0x801D7BD0, match_object_count = 24, match_object_size = 104;

constexpr uint32_t render_mode_words[2] = {0xB900031D, 0x0F0A4000};
constexpr uint32_t static_list_call = 0x06000000;
constexpr uint32_t static_lists[2] = {0x800797B0, 0x800797A8};

namespace field {
constexpr uint32_t piece_shown = 0x49, field_shown = 0x4A;
constexpr uint32_t draw_flags = 0x50;
constexpr uint8_t flat_field = 0x02;
constexpr uint32_t gauge_shown = 0x62;
constexpr uint32_t sound_lock = 0x6A;
} // namespace field

uint8_t side_of(uint8_t* rdram, uint32_t record) {
    return MEM_BU(record, player::side) & 1;
}

bool both_in_two_player_mode(uint8_t* rdram) {
    return MEM_B(player_1, player::game_variant) == two_player_variant &&
           MEM_B(player_2, player::game_variant) == two_player_variant;
}

// Two people on two sides: each side pauses only its own field.
bool sides_pause_alone(uint8_t* rdram) {
    return both_in_two_player_mode(rdram) && MEM_B(player_1, player::side) >= 0 &&
           MEM_B(player_2, player::side) >= 0;
}

bool start_pressed(uint8_t* rdram, uint32_t record) {
    return (MEM_HU(MEM_WU(record, player::pad_pressed), 0) & start_button) != 0;
}

void set_music_volume(uint8_t* rdram, recomp_context* ctx, uint32_t volume) {
    ctx->r4 = reg32(volume);
    music_set_volume(rdram, ctx);
}

void play_side(uint8_t* rdram, recomp_context* ctx, uint32_t sound, uint32_t side) {
    ctx->r4 = reg32(sound);
    ctx->r5 = reg32(side);
    sound_play_side(rdram, ctx);
}

void queue_actor_layer(uint8_t* rdram, recomp_context* ctx, uint8_t layer) {
    for (uint32_t i = 0; i < actor_count; i++) {
        for (uint32_t list : layer_lists) {
            uint32_t actor = list + actor_size * i;
            if (MEM_BU(actor, actor_active) != 0 && MEM_BU(actor, actor_layer) == layer) {
                call_routine(bg_object_queue, rdram, ctx, actor);
            }
        }
    }
}

bool match_object_active(uint8_t* rdram, uint32_t i) {
    return MEM_B(match_objects + match_object_size * i, 0) != 0;
}

void draw_side_field(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    append_command(rdram, render_mode_words[0], render_mode_words[1]);
    uint8_t mask = (uint8_t)(1u << side_of(rdram, record));
    bool paused = (MEM_BU(pause_flag, 0) & mask) != 0;
    bool flat = (MEM_BU(record, field::draw_flags) & field::flat_field) != 0;
    if (!flat || paused) {
        call_routine(player_draw_field_overlay, rdram, ctx, record);
    }
    if (MEM_B(record, field::field_shown) == 0 || paused) {
        return;
    }
    call_routine(flat ? player_draw_field_flat : player_draw_field, rdram, ctx, record);
    if (MEM_B(record, field::piece_shown) != 0) {
        if (MEM_BU(record, player::landing_shadow) != 0) {
            call_routine(player_draw_ghost, rdram, ctx, record);
        }
        call_routine(player_draw_piece, rdram, ctx, record);
    }
}

void draw_fields(uint8_t* rdram, recomp_context* ctx) {
    players_draw_field_edges(rdram, ctx);
    for (uint32_t record : players) {
        draw_side_field(rdram, ctx, record);
    }
    for (uint32_t i = 0; i < 2; i++) {
        uint32_t record = players[i];
        uint32_t other = players[1 - i];
        if (MEM_B(record, player::game_variant) == two_player_variant && is_computer(rdram, other) &&
            (MEM_BU(pause_flag, 0) & (1u << i)) == 0 && MEM_B(record, field::gauge_shown) != 0) {
            call_routine(player_draw_gauge, rdram, ctx, record);
        }
    }
    for (uint32_t i = 0; i < 2; i++) {
        if ((MEM_BU(pause_flag, 0) & (1u << i)) != 0) {
            call_routine(player_draw_wave_text, rdram, ctx, players[i]);
        }
    }
    players_draw_field_walls(rdram, ctx);
}

} // namespace

RECOMP_FUNC void pause_start_check(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t record = arg0(ctx);
    if (MEM_BU(game_active, 0) == 0 || MEM_BU(scene_exit_flag, 0) != 0 || MEM_B(record, player::play_state) != 1 ||
        MEM_B(record, player::active) == 0 || !start_pressed(rdram, record)) {
        return;
    }
    uint8_t side = side_of(rdram, record);
    if (sides_pause_alone(rdram)) {
        MEM_BU(pause_flag, 0) = (uint8_t)(MEM_BU(pause_flag, 0) | (1u << side));
    } else {
        MEM_BU(pause_flag, 0) = both_sides;
    }
    MEM_BU(pause_owner, 0) = (uint8_t)(MEM_BU(pause_owner, 0) | (1u << side));
    if (MEM_BU(demo_match_flag, 0) == 0) {
        MEM_BU(wipe_active, 0) = pause_wipe;
    }
    for (uint32_t byte : rumble_bytes) {
        MEM_BU(byte, 0) = pause_rumble;
    }
    set_music_volume(rdram, ctx, pause_volume);
    uint32_t opponent = MATCH_PLAYER_AT(record + player::opponent, "pause_start_check");
    play_side(rdram, ctx, pause_sound, side);
    play_side(rdram, ctx, side_stop_sound, side);
    play_side(rdram, ctx, side_stop_sound, side_of(rdram, opponent));
    MEM_BU(opponent, field::sound_lock) = 0;
    MEM_BU(record, field::sound_lock) = 0;
}

RECOMP_FUNC void pause_end_check(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t record = arg0(ctx);
    uint8_t side = side_of(rdram, record);
    if ((MEM_BU(pause_owner, 0) & (1u << side)) == 0 || !start_pressed(rdram, record)) {
        return;
    }
    if (sides_pause_alone(rdram)) {
        MEM_BU(pause_flag, 0) = (uint8_t)(MEM_BU(pause_flag, 0) & ~(1u << side));
    } else {
        MEM_BU(pause_flag, 0) = 0;
    }
    MEM_BU(pause_owner, 0) = (uint8_t)(MEM_BU(pause_owner, 0) & ~(1u << side));
    if (MEM_BU(demo_match_flag, 0) == 0) {
        MEM_BU(wipe_active, 0) = 0;
    }
    set_music_volume(rdram, ctx, normal_volume);
}

RECOMP_FUNC void match_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    call_table_entry(rdram, ctx, match_phases + 4 * MEM_BU(screen_phase, 0));

    for (uint32_t i = 0; i < 2; i++) {
        bool paused = (MEM_BU(pause_flag, 0) & (1u << i)) != 0;
        call_routine(paused ? pause_end_check : pause_start_check, rdram, ctx, players[i]);
    }
    for (uint32_t i = 0; i < 2; i++) {
        if ((MEM_BU(pause_flag, 0) & (1u << i)) == 0) {
            call_routine(player_update, rdram, ctx, players[i]);
        }
    }
    match_sprites_draw(rdram, ctx);
    if (MEM_BU(match_freeze, 0) == 0 && MEM_BU(pause_flag, 0) == 0) {
        for (uint32_t i = 0; i < match_object_count; i++) {
            if (match_object_active(rdram, i)) {
                call_routine(match_obj_update, rdram, ctx, match_objects + match_object_size * i);
            }
        }
        fx_objs_update(rdram, ctx);
    }
    actors_run(rdram, ctx);
    if (MEM_B(player_1, player::game_variant) == 0 || MEM_B(player_2, player::game_variant) == 0) {
        call_routine(time_badge_update, rdram, ctx, time_badge);
    }

    call_routine(bg_object_queue, rdram, ctx, match_background);
    if (MEM_BU(blinking_background_on, 0) != 0 && (MEM_HU(draw_frame_count, 0) & 1) != 0) {
        call_routine(bg_object_queue, rdram, ctx, blinking_background);
    }
    queue_actor_layer(rdram, ctx, 0);
    if (MEM_BU(match_variant, 0) != fields_hidden_variant) {
        draw_fields(rdram, ctx);
    }
    queue_actor_layer(rdram, ctx, 1);
    queue_actor_layer(rdram, ctx, 2);
    for (uint32_t i = 0; i < 2; i++) {
        if ((MEM_BU(pause_flag, 0) & (1u << i)) == 0 && MEM_BU(side_backgrounds[i], bg_shown) != 0) {
            call_routine(bg_object_queue, rdram, ctx, side_backgrounds[i]);
        }
    }
    bool two_player = both_in_two_player_mode(rdram);
    if (!two_player) {
        match_draw_clock(rdram, ctx);
    }
    drawlist_flush(rdram, ctx);
    if (two_player) {
        player_panels_draw(rdram, ctx);
    } else {
        match_draw_panel_text(rdram, ctx);
    }
    for (uint32_t i = 0; i < 2; i++) {
        if ((MEM_BU(pause_flag, 0) & (1u << i)) == 0) {
            call_routine(player_draw_next, rdram, ctx, players[i]);
            call_routine(player_draw_flash, rdram, ctx, players[i]);
            call_routine(player_draw_attack_queue, rdram, ctx, players[i]);
        }
    }
    queue_actor_layer(rdram, ctx, 3);
    if (MEM_BU(pause_flag, 0) == 0) {
        fx_objs_draw(rdram, ctx);
        for (uint32_t i = 0; i < match_object_count; i++) {
            if (match_object_active(rdram, i)) {
                call_routine(match_obj_draw, rdram, ctx, match_objects + match_object_size * i);
            }
        }
        match_fx_update(rdram, ctx);
    }
    for (uint32_t list : static_lists) {
        append_command(rdram, static_list_call, list);
    }
    match_counter_panels(rdram, ctx);
    if (MEM_BU(demo_match_flag, 0) != 0 && MEM_BU(pause_flag, 0) == 0) {
        msg_windows_run(rdram, ctx);
    }
}
