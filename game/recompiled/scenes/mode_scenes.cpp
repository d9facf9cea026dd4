// The scenes around the matches: the intro scene, the scenes that lead into
// the matches of the match rules, the dispatcher that runs the scene of the
// rule, and the choice of where the game goes after a match. Each scene is a
// screen routine run once per frame, built from the shared phase patterns.
#include "scenes/scene_framework.h"

using namespace zbc::game;
using namespace zbc::game::scenes;

namespace {

constexpr uint32_t mode_scene_table = 0x8008B93C;
constexpr uint32_t match_switch_b = 0x801D2081, match_settings_a = 0x801D7B89;
constexpr uint32_t match_settings_b = 0x801D7B98, match_settings_c = 0x801D7B9C;
constexpr uint32_t match_winner = 0x801D7BB4, match_newcomer = 0x801D7BB8;
// PlayerState fields.
constexpr uint32_t flags = 0x05, route_a = 0x48, route_b = 0x53, intro_seen = 0x6D, opponent = 0xD0;
constexpr uint8_t computer_bit = 0x80;

// The match-family screens the route chooses from.
constexpr uint8_t screen_1 = 1, screen_2 = 2, screen_4 = 4, screen_8 = 8, screen_10 = 10;

void select_screen(uint8_t* rdram, uint8_t screen) {
    MEM_BU(screen_id, 0) = screen;
    MEM_BU(screen_phase, 0) = 0;
}

// The winner's opponent is played by the computer from now on.
void opponent_to_computer(uint8_t* rdram, uint32_t winner) {
    uint32_t other = MEM_WU(winner, opponent);
    MEM_BU(other, flags) = (uint8_t)(MEM_BU(other, flags) | computer_bit);
}

uint8_t scene_or_title(uint8_t* rdram, uint32_t winner) {
    return MEM_BU(winner, intro_seen) != 0 ? screen_1 : screen_8;
}

// Each scene's step counts, one byte per character.
constexpr uint32_t intro_steps = 0x8008B93C, short_steps = 0x8008B958, long_steps = 0x8008B95C;
constexpr uint32_t black_steps = 0x8008B960, pan_steps = 0x8008B964, zoom_steps = 0x8008B968;
constexpr uint32_t flash_steps = 0x8008B96C;

constexpr uint32_t intro_countdown = 0x801D7B74;
constexpr uint32_t scene_sprites_shown = 0x800C4A1F, zoom_after_skip = 0x800C4A20;
constexpr uint32_t flash_on = 0x8008B970, flash_count = 0x800C4A21, flash_masks = 0x8008B974;
constexpr uint8_t flash_frames = 120, flash_frames_per_mask = 10;
constexpr uint32_t flash_sound = 18, flash_end_sound = 5;
constexpr int16_t pan_limit = -0x340, pan_step = 2;
// Character 2's second intro picture is shown from (112, 24).
constexpr int16_t intro_second_x = 0x1C0, intro_second_y = 0x60;

uint8_t character(uint8_t* rdram) {
    return MEM_BU(scene_char, 0);
}
uint8_t phase(uint8_t* rdram) {
    return MEM_BU(screen_phase, 0);
}
void lower_steps_left(uint8_t* rdram) {
    MEM_BU(scene_steps_left, 0) = (uint8_t)(MEM_BU(scene_steps_left, 0) - 1);
}
// The transition kind that is `special` for one character and the wipe for
// the others.
Transition for_character(uint8_t* rdram, uint8_t special_char, Transition special) {
    return character(rdram) == special_char ? special : Transition::wipe;
}

void mark_intro_seen(uint8_t* rdram) {
    for (uint32_t player : {player_1, player_2}) {
        if (MEM_BU(player, 0) != 0) {
            MEM_BU(player, intro_seen) = 1;
        }
    }
}

void set_skipped(uint8_t* rdram, recomp_context*) {
    MEM_BU(scene_skipped, 0) = 1;
}

void place_second_intro_picture(uint8_t* rdram, recomp_context*) {
    if (character(rdram) == 2) {
        MEM_H(scene_bg, BG(frameX)) = intro_second_x;
        MEM_H(scene_bg, BG(frameY)) = intro_second_y;
    }
}

void intro_end(uint8_t* rdram, recomp_context* ctx) {
    mark_intro_seen(rdram);
    select_screen(rdram, screen_1);
    call_routine(sprite_objects_clear, rdram, ctx);
    MEM_BU(scene_music_keep, 0) = 1;
}

// The long scene's reset after a dialog and a step change.
void long_scene_reset(uint8_t* rdram, recomp_context* ctx) {
    if (character(rdram) == 0) {
        call_routine(wipe_step_fast, rdram, ctx, 3);
    } else {
        call_routine(fade_white_step, rdram, ctx, 3);
    }
}

void black_scene_skip(uint8_t* rdram, recomp_context* ctx) {
    if (character(rdram) == 1) {
        call_routine(sound_stop_effects, rdram, ctx);
    }
}

void zoom_layers_init(uint8_t* rdram, recomp_context* ctx) {
    if (character(rdram) == 0) {
        call_routine(zoom_layer_init, rdram, ctx, 2, 0);
        call_routine(zoom_layer_init, rdram, ctx, 3, 1);
    }
}
void hide_figures(uint8_t* rdram, recomp_context*) {
    MEM_BU(scene_sprites_shown, 0) = 0;
}
void show_figures(uint8_t* rdram) {
    MEM_BU(scene_sprites_shown, 0) = 1;
}
void zoom_skip(uint8_t* rdram, recomp_context*) {
    if (character(rdram) == 0) {
        MEM_BU(zoom_after_skip, 0) = 1;
    }
}

void flash_sound_after_step(uint8_t* rdram, recomp_context* ctx) {
    call_routine(sound_play, rdram, ctx, flash_end_sound);
}

// The flash scene's picture: the extra picture blinks over the background
// while the character scripts have the flash on, faster as it goes on.
void flash_pictures(uint8_t* rdram, recomp_context* ctx) {
    if (MEM_BU(flash_on, 0) == 0) {
        call_routine(bg_object_queue, rdram, ctx, scene_bg);
        return;
    }
    if (MEM_BU(flash_count, 0) < flash_frames) {
        MEM_BU(flash_count, 0) = (uint8_t)(MEM_BU(flash_count, 0) + 1);
    }
    // Signed: a count left above 120 by another routine reads before the table.
    int32_t mask_index = ((int32_t)flash_frames - (int32_t)MEM_BU(flash_count, 0)) / flash_frames_per_mask;
    int32_t mask = MEM_B(flash_masks + (uint32_t)mask_index, 0);
    if ((MEM_HU(draw_frame_counter, 0) & (uint32_t)mask) == 0) {
        call_routine(bg_object_queue, rdram, ctx, scene_extra);
        call_routine(sound_play, rdram, ctx, flash_sound);
    } else {
        call_routine(bg_object_queue, rdram, ctx, scene_bg);
    }
}

// The phases 1 and up of a scene; phase 0 is the set-up and phases past
// `last` do nothing but the frame's tail.
bool phase_runs(uint8_t* rdram, recomp_context* ctx, uint8_t last) {
    uint8_t current = phase(rdram);
    return current >= 1 && current <= last && !phase_held(rdram, ctx);
}

// The end of a scene that also lowers its step count.
void phase_end_counted(uint8_t* rdram, recomp_context* ctx, Transition kind) {
    if (phase_end(rdram, ctx, kind)) {
        lower_steps_left(rdram);
    }
}

} // namespace

RECOMP_FUNC void intro_scene(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    const TalkHooks skip_marks{.after_skip = set_skipped};
    switch (phase(rdram)) {
    case 0:
        MEM_BU(players_hold, 0) = 3;
        MEM_BU(scene_skipped, 0) = 0;
        MEM_BU(scene_music_keep, 0) = 0;
        MEM_H(intro_countdown, 0) = 0;
        MEM_BU(scene_input_block, 0) = 1;
        MEM_BU(screen_phase, 0) = 1;
        call_routine(scene_records_clear, rdram, ctx);
        setup_begin(rdram, intro_steps, 0);
        setup_load(rdram, ctx, true);
        setup_music(rdram, ctx);
        setup_transitions(rdram, ctx);
        break;
    case 1:
    case 4:
        if (!phase_held(rdram, ctx)) {
            phase_in(rdram, ctx, phase(rdram) == 1 ? Transition::wipe : for_character(rdram, 1, Transition::black));
        }
        break;
    case 2:
    case 5:
        if (!phase_held(rdram, ctx)) {
            phase_talk(rdram, ctx, 6, skip_marks);
        }
        break;
    case 3:
        // A step count of 0 wraps here and runs the scene's two steps.
        if (!phase_held(rdram, ctx) && transition_out(rdram, ctx, for_character(rdram, 1, Transition::black))) {
            call_routine(msg_window_clear, rdram, ctx, MEM_WU(dialog_window, 0));
            lower_steps_left(rdram);
            if (MEM_BU(scene_steps_left, 0) != 0) {
                step_load(rdram, ctx, 4, {.after_background = place_second_intro_picture});
            } else {
                intro_end(rdram, ctx);
            }
        }
        break;
    case 6:
        if (!phase_held(rdram, ctx) && transition_out(rdram, ctx, Transition::wipe)) {
            call_routine(msg_window_clear, rdram, ctx, MEM_WU(dialog_window, 0));
            if (MEM_BU(scene_skipped, 0) != 0) {
                mark_intro_seen(rdram);
                handover_to_match(rdram, ctx);
            } else {
                intro_end(rdram, ctx);
            }
        }
        break;
    default:
        break;
    }
    frame_tail(rdram, ctx, screen_1);
}

RECOMP_FUNC void mode_scene_short(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    if (phase(rdram) == 0) {
        setup_begin(rdram, short_steps, MEM_BU(match_rule, 0));
        setup_load(rdram, ctx, false);
        // The music the intro scene started runs on into this scene.
        if (MEM_BU(scene_music_keep, 0) == 0) {
            MEM_B(scene_music, 0) = 0;
        }
        MEM_BU(scene_music_keep, 0) = 0;
        step_music_select(rdram, ctx, character(rdram), MEM_BU(scene_step, 0));
        setup_transitions(rdram, ctx);
    } else if (phase_runs(rdram, ctx, 3)) {
        switch (phase(rdram)) {
        case 1:
            phase_open(rdram, ctx);
            break;
        case 2:
            phase_talk(rdram, ctx, 3);
            break;
        default:
            phase_end_counted(rdram, ctx, Transition::wipe);
            break;
        }
    }
    frame_tail(rdram, ctx, match_screen);
}

RECOMP_FUNC void mode_scene_long(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    if (phase(rdram) == 0) {
        setup_scene(rdram, ctx, long_steps, MEM_BU(match_rule, 0));
    } else if (phase_runs(rdram, ctx, 15)) {
        const Transition white = for_character(rdram, 0, Transition::white);
        const Transition black = for_character(rdram, 0, Transition::black);
        switch (phase(rdram)) {
        case 1:
        case 13:
            phase_open(rdram, ctx);
            break;
        case 2:
        case 5:
        case 8:
            phase_talk(rdram, ctx, 15, {.on_done = long_scene_reset});
            break;
        case 3:
        case 9:
            phase_next(rdram, ctx, white, {.before_music = long_scene_reset});
            break;
        case 4:
        case 10:
            phase_in(rdram, ctx, white);
            break;
        case 6:
            if (phase_next_or_end(rdram, ctx, black)) {
                long_scene_reset(rdram, ctx);
            }
            break;
        case 7:
            phase_in(rdram, ctx, black);
            break;
        case 11:
        case 14:
            phase_talk(rdram, ctx, 15);
            break;
        case 12:
            phase_next(rdram, ctx, Transition::wipe);
            break;
        default:
            phase_end(rdram, ctx, Transition::wipe);
            break;
        }
    }
    frame_tail(rdram, ctx, match_screen);
}

RECOMP_FUNC void mode_scene_black(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    if (phase(rdram) == 0) {
        setup_scene(rdram, ctx, black_steps, MEM_BU(match_rule, 0));
    } else if (phase_runs(rdram, ctx, 12)) {
        const Transition black = for_character(rdram, 1, Transition::black);
        switch (phase(rdram)) {
        case 1:
        case 7:
            phase_open(rdram, ctx);
            break;
        case 2:
        case 5:
        case 11:
            phase_talk(rdram, ctx, 12);
            break;
        case 3:
            phase_next(rdram, ctx, black);
            break;
        case 4:
        case 10:
            phase_in(rdram, ctx, black);
            break;
        case 6:
            phase_next_or_end(rdram, ctx, Transition::wipe);
            break;
        case 8:
            phase_talk(rdram, ctx, 12, {.before_skip = black_scene_skip});
            break;
        case 9:
            phase_next_or_end(rdram, ctx, black);
            break;
        default:
            phase_end_counted(rdram, ctx, Transition::wipe);
            break;
        }
    }
    frame_tail(rdram, ctx, match_screen);
}

RECOMP_FUNC void mode_scene_pan(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    if (phase(rdram) == 0) {
        setup_scene(rdram, ctx, pan_steps, MEM_BU(match_rule, 0));
    } else if (phase_runs(rdram, ctx, 9)) {
        switch (phase(rdram)) {
        case 1:
        case 4:
        case 7:
            phase_open(rdram, ctx);
            break;
        case 2:
            // Character 1's first picture pans left half a pixel a frame.
            if (character(rdram) == 1 && MEM_H(scene_bg, BG(frameX)) > pan_limit) {
                MEM_H(scene_bg, BG(frameX)) = (int16_t)(MEM_H(scene_bg, BG(frameX)) - pan_step);
            }
            phase_talk(rdram, ctx, 9);
            break;
        case 5:
        case 8:
            phase_talk(rdram, ctx, 9);
            break;
        case 3:
            phase_next(rdram, ctx, Transition::wipe);
            break;
        case 6:
            phase_next_or_end(rdram, ctx, Transition::wipe);
            break;
        default:
            phase_end_counted(rdram, ctx, Transition::wipe);
            break;
        }
    }
    frame_tail(rdram, ctx, match_screen);
}

RECOMP_FUNC void mode_scene_zoom(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    if (phase(rdram) == 0) {
        MEM_BU(scene_sprites_shown, 0) = 0;
        MEM_BU(zoom_after_skip, 0) = 0;
        setup_scene(rdram, ctx, zoom_steps, MEM_BU(match_rule, 0));
    } else if (phase_runs(rdram, ctx, 12)) {
        const StepHooks step{.before_music = hide_figures};
        switch (phase(rdram)) {
        case 1:
        case 4:
        case 10:
            show_figures(rdram);
            phase_open(rdram, ctx);
            break;
        case 2:
        case 11:
            phase_talk(rdram, ctx, 12);
            break;
        case 3:
            phase_next(rdram, ctx, Transition::wipe, {.after_background = zoom_layers_init, .before_music = hide_figures});
            break;
        case 5:
        case 8:
            phase_talk(rdram, ctx, 12, {.after_skip = zoom_skip});
            break;
        case 6:
            phase_next_or_end(rdram, ctx, for_character(rdram, 0, Transition::black), step);
            break;
        case 7:
            show_figures(rdram);
            phase_in(rdram, ctx, for_character(rdram, 0, Transition::black));
            break;
        case 9:
            phase_next(rdram, ctx, Transition::wipe, step);
            break;
        default:
            phase_end_counted(rdram, ctx, Transition::wipe);
            break;
        }
    }
    // Its own tail: the figures only while shown, and character 0's pulsing
    // layers between the background and the panel.
    if (MEM_BU(scene_exit, 0) == 0 && MEM_BU(pause_flag, 0) == 0 && MEM_BU(screen_id, 0) != match_screen &&
        MEM_BU(scene_sprites_shown, 0) != 0) {
        call_routine(scene_sprites_run, rdram, ctx, character(rdram), MEM_BU(scene_step, 0));
    }
    call_routine(scene_palette_animate, rdram, ctx, 0);
    call_routine(bg_object_queue, rdram, ctx, scene_bg);
    uint8_t current = phase(rdram);
    if ((character(rdram) == 0 && current >= 4 && current <= 9) ||
        (current == 12 && MEM_BU(zoom_after_skip, 0) != 0)) {
        call_routine(zoom_layer_step, rdram, ctx, 2);
        call_routine(zoom_layer_step, rdram, ctx, 3);
        call_routine(bg_object_queue, rdram, ctx, scene_bg + 2 * actor_record_size);
        call_routine(bg_object_queue, rdram, ctx, scene_bg + 3 * actor_record_size);
    }
    call_routine(bg_object_queue, rdram, ctx, scene_panel);
    call_routine(drawlist_flush, rdram, ctx);
    if (MEM_BU(pause_flag, 0) == 0 && MEM_H(dialog_open, 0) != 0) {
        call_routine(msg_windows_run, rdram, ctx);
    }
    call_routine(scene_pause_run, rdram, ctx);
}

RECOMP_FUNC void mode_scene_flash(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    if (phase(rdram) == 0) {
        MEM_BU(flash_on, 0) = 0;
        MEM_BU(flash_count, 0) = 0;
        setup_begin(rdram, flash_steps, MEM_BU(match_rule, 0));
        call_routine(scene_bg_load, rdram, ctx);
        call_routine(msg_windows_reset, rdram, ctx);
        call_routine(dialog_start, rdram, ctx);
        panel_setup(rdram, ctx);
        call_routine(scene_extra_load, rdram, ctx, 0);
        call_routine(scene_palettes_set, rdram, ctx);
        call_routine(sprite_objects_clear, rdram, ctx);
        call_routine(scene_sprites_setup, rdram, ctx, character(rdram), MEM_BU(scene_step, 0));
        setup_music(rdram, ctx);
        setup_transitions(rdram, ctx);
    } else if (phase_runs(rdram, ctx, 3)) {
        switch (phase(rdram)) {
        case 1:
            phase_open(rdram, ctx);
            break;
        case 2:
            phase_talk(rdram, ctx, 3, {.on_done = flash_sound_after_step, .after_skip = flash_sound_after_step});
            break;
        default:
            phase_end_counted(rdram, ctx, Transition::white);
            break;
        }
    }
    if (MEM_BU(scene_exit, 0) == 0 && MEM_BU(pause_flag, 0) == 0 && MEM_BU(screen_id, 0) != match_screen) {
        call_routine(scene_sprites_run, rdram, ctx, character(rdram), MEM_BU(scene_step, 0));
    }
    call_routine(scene_palette_animate, rdram, ctx, 0);
    call_routine(bg_object_queue, rdram, ctx, scene_panel);
    flash_pictures(rdram, ctx);
    call_routine(drawlist_flush, rdram, ctx);
    if (MEM_BU(pause_flag, 0) == 0 && MEM_H(dialog_open, 0) != 0) {
        call_routine(msg_windows_run, rdram, ctx);
    }
    call_routine(scene_pause_run, rdram, ctx);
}

RECOMP_FUNC void mode_scene_dispatch(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    // A rule without a registered scene routine stops the game at the lookup.
    LOOKUP_FUNC(MEM_WU(mode_scene_table + 4 * (uint32_t)MEM_BU(match_rule, 0), 0))(rdram, ctx);
}

RECOMP_FUNC void match_result_route(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    if (MEM_BU(match_switch_b, 0) != 0 || MEM_BU(match_settings_a, 0) != 0) {
        select_screen(rdram, screen_4);
        return;
    }
    uint32_t winner = MEM_WU(match_winner, 0);
    if (MEM_BU(match_settings_b, 0) == 1 || MEM_BU(match_settings_c, 0) == 1) {
        select_screen(rdram, screen_2);
        MEM_BU(result_byte, 0) = 0;
        call_routine(sprite_objects_clear, rdram, ctx);
    } else if (MEM_WU(match_newcomer, 0) != 0 && MEM_WU(match_newcomer, 0) == winner) {
        uint32_t other = MEM_WU(winner, opponent);
        if ((MEM_BU(other, flags) & computer_bit) == 0) {
            select_screen(rdram, screen_10);
            MEM_BU(other, route_b) = 0;
        } else {
            select_screen(rdram, scene_or_title(rdram, winner));
        }
    } else if (MEM_BU(winner, route_a) == 0) {
        select_screen(rdram, screen_10);
    } else {
        select_screen(rdram, scene_or_title(rdram, winner));
    }
    opponent_to_computer(rdram, winner);
}
