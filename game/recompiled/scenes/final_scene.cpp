// The final scene: four steps run without pause or scene exit, with
// automatic dialogs, a timed picture with its flashes, sounds and darkening
// palette, and the spiral figures of character 0; it hands over to screen 12.
#include "scenes/scene_framework.h"

using namespace zbc::game;
using namespace zbc::game::scenes;

namespace {

constexpr uint32_t final_steps = 0x8008B980;
constexpr uint32_t final_sound_state = 0x8008B984, final_flash_count = 0x8008B985, final_bg_x = 0x800C4A24;
constexpr uint32_t final_scene_shown = 0x801D7BA1, scene_extra_hold = 0x801D7B94;
constexpr uint8_t final_screen = 12, last_phase = 12;

constexpr int16_t picture_hold_frames = 240;
constexpr int16_t darken_from = 70, darken_to = 140, darken_every = 10, hold_palettes_after = 60;
constexpr uint32_t darkened_palette = extra_tlut, nine_tenths_bits = 0x3F666666;
constexpr uint8_t picture_flash_every = 16, spiral_flash_every = 40;
constexpr uint8_t fade_out_after = 39, fading_out = 50;
constexpr int32_t character_0_pal_frame = 16;
constexpr uint32_t picture_sound = 62, picture_sound_others = 61, spiral_sound = 63;
constexpr uint32_t faded_channel = 8;
// Character 0's second picture is shown from (112, 14).
constexpr int16_t second_picture_x = 0x1C0, second_picture_y = 0x38;
constexpr uint32_t window_state = 0x04;

uint8_t character(uint8_t* rdram) {
    return MEM_BU(scene_char, 0);
}
uint8_t phase(uint8_t* rdram) {
    return MEM_BU(screen_phase, 0);
}
void next_phase(uint8_t* rdram) {
    MEM_BU(screen_phase, 0) = (uint8_t)(phase(rdram) + 1);
}

Transition transition_of(uint8_t* rdram) {
    switch (character(rdram)) {
    case 0:
        return Transition::white;
    case 1:
        return Transition::black;
    default:
        return Transition::wipe;
    }
}

bool skip_held(uint8_t* rdram, recomp_context* ctx) {
    call_routine(human_buttons_held, rdram, ctx);
    return ((uint32_t)ctx->r2 & buttons_l_or_r) != 0;
}

// The end of a timed phase: on L or R, or once its picture or dialog is done.
void timed_phase_end_test(uint8_t* rdram, recomp_context* ctx) {
    if (!skip_held(rdram, ctx) && MEM_H(dialog_done, 0) == 0) {
        return;
    }
    next_phase(rdram);
    call_routine(fade_white_step, rdram, ctx, 3);
    if (character(rdram) == 0) {
        call_routine(sound_stop_effects, rdram, ctx);
    }
    call_routine(sound_play, rdram, ctx, step_sound);
}

void second_picture(uint8_t* rdram, recomp_context* ctx) {
    if (character(rdram) == 0) {
        MEM_H(scene_bg, BG(frameX)) = second_picture_x;
        MEM_H(scene_bg, BG(frameY)) = second_picture_y;
    } else {
        call_routine(scene_extra_load, rdram, ctx, character(rdram));
    }
}
// Character 0's second picture opens on full white.
void second_picture_fade(uint8_t* rdram, recomp_context* ctx) {
    call_routine(fade_white_step, rdram, ctx, character(rdram) == 0 ? 2 : 3);
}

void play_once(uint8_t* rdram, recomp_context* ctx, uint32_t sound) {
    if (MEM_BU(final_sound_state, 0) == 0) {
        call_routine(sound_play, rdram, ctx, sound);
        MEM_BU(final_sound_state, 0) = 1;
    }
}

// A white flash every `every` + 1 frames.
void white_flashes(uint8_t* rdram, recomp_context* ctx, uint8_t every) {
    if (MEM_BU(final_flash_count, 0) < every) {
        MEM_BU(final_flash_count, 0) = (uint8_t)(MEM_BU(final_flash_count, 0) + 1);
    } else {
        MEM_BU(final_flash_count, 0) = 0;
        call_routine(fade_white_step, rdram, ctx, 2);
    }
}

void restart_effects(uint8_t* rdram) {
    MEM_BU(final_flash_count, 0) = 0;
    MEM_BU(final_sound_state, 0) = 0;
}

// Phase 5: the picture held 240 frames. Returns whether the palette
// animation holds this frame.
bool timed_picture(uint8_t* rdram, recomp_context* ctx) {
    bool hold = false;
    if (MEM_H(dialog_wait, 0) < picture_hold_frames) {
        MEM_H(dialog_wait, 0) = (int16_t)(MEM_H(dialog_wait, 0) + 1);
    } else {
        MEM_H(dialog_done, 0) = 1;
    }
    int16_t wait = MEM_H(dialog_wait, 0);
    if (character(rdram) == 0) {
        call_routine(fade_white_step, rdram, ctx, 3);
        play_once(rdram, ctx, picture_sound);
        white_flashes(rdram, ctx, picture_flash_every);
    } else {
        if (wait >= darken_from && wait <= darken_to && wait % darken_every == 0) {
            call_routine(palette_scale, rdram, ctx, darkened_palette, nine_tenths_bits);
        }
        if (wait > hold_palettes_after) {
            hold = true;
            play_once(rdram, ctx, picture_sound_others);
        }
    }
    timed_phase_end_test(rdram, ctx);
    return hold;
}

// Phase 8: character 0's spiral dialog, its sound fading out once the
// window has been typing for a while, the background swaying.
void spiral_dialog(uint8_t* rdram, recomp_context* ctx) {
    call_routine(dialog_step_auto, rdram, ctx);
    if (character(rdram) == 0) {
        call_routine(fade_white_step, rdram, ctx, 3);
        if (MEM_BU(final_sound_state, 0) == 0) {
            play_once(rdram, ctx, spiral_sound);
        } else if (MEM_BU(MEM_WU(dialog_window, 0), window_state) > 1) {
            MEM_BU(final_sound_state, 0) = (uint8_t)(MEM_BU(final_sound_state, 0) + 1);
            if (MEM_BU(final_sound_state, 0) > fade_out_after) {
                call_routine(sound_channel_fade_out, rdram, ctx, faded_channel);
                MEM_BU(final_sound_state, 0) = fading_out;
            }
        }
        white_flashes(rdram, ctx, spiral_flash_every);
        call_routine(blink_phase, rdram, ctx);
        int32_t sway = 4 * ((int32_t)ctx->r2 / 2);
        MEM_H(scene_bg, BG(frameX)) = (int16_t)(MEM_W(final_bg_x, 0) + sway);
    }
    timed_phase_end_test(rdram, ctx);
}

void final_setup(uint8_t* rdram, recomp_context* ctx) {
    setup_begin(rdram, final_steps, MEM_BU(match_rule, 0), false);
    setup_load(rdram, ctx, false);
    MEM_BU(final_scene_shown, 0) = 1;
    MEM_BU(final_sound_state, 0) = 0;
    setup_transitions(rdram, ctx);
    setup_music(rdram, ctx);
}

} // namespace

RECOMP_FUNC void mode_scene_final(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    const Transition t = transition_of(rdram);
    bool hold_palettes = false;
    switch (phase(rdram)) {
    case 0:
        final_setup(rdram, ctx);
        break;
    case 1:
        if (transition_in(rdram, ctx, Transition::wipe)) {
            MEM_BU(players_hold, 0) = 3;
            next_phase(rdram);
        }
        break;
    case 2:
        call_routine(dialog_step_auto, rdram, ctx);
        if (skip_held(rdram, ctx) || MEM_H(dialog_done, 0) != 0) {
            next_phase(rdram);
            call_routine(sound_play, rdram, ctx, step_sound);
            if (character(rdram) == 0) {
                call_routine(fade_white_step, rdram, ctx, 3);
            }
        }
        break;
    case 3:
        phase_next(rdram, ctx, t, {.after_background = second_picture, .before_music = second_picture_fade});
        break;
    case 4:
        if (phase_in(rdram, ctx, t)) {
            if (character(rdram) == 0) {
                MEM_W(scene_pal_frame, 0) = character_0_pal_frame;
            }
            restart_effects(rdram);
        }
        break;
    case 5:
        hold_palettes = timed_picture(rdram, ctx);
        break;
    case 6:
        MEM_H(dialog_wait, 0) = 0;
        phase_next(rdram, ctx, t);
        break;
    case 7:
        if (phase_in(rdram, ctx, t)) {
            if (character(rdram) == 0) {
                call_routine(spiral_sprites_init, rdram, ctx);
                MEM_W(final_bg_x, 0) = MEM_H(scene_bg, BG(frameX));
            }
            restart_effects(rdram);
        }
        break;
    case 8:
        spiral_dialog(rdram, ctx);
        break;
    case 9:
        phase_next(rdram, ctx, t, {.music = false});
        break;
    case 10:
        if (phase_in(rdram, ctx, t)) {
            // phase_in has moved the phase on already; the music comes with it.
            step_music_select(rdram, ctx, character(rdram), MEM_BU(scene_step, 0));
        }
        break;
    case 11:
        call_routine(dialog_step_auto, rdram, ctx);
        if ((skip_held(rdram, ctx) || MEM_H(dialog_done, 0) != 0) && MEM_BU(scene_extra_hold, 0) == 0) {
            next_phase(rdram);
            call_routine(sound_play, rdram, ctx, step_sound);
        }
        break;
    case last_phase:
        if (transition_out(rdram, ctx, Transition::wipe)) {
            call_routine(msg_window_clear, rdram, ctx, MEM_WU(dialog_window, 0));
            MEM_BU(screen_id, 0) = final_screen;
            MEM_BU(screen_phase, 0) = 0;
            MEM_BU(scene_steps_left, 0) = (uint8_t)(MEM_BU(scene_steps_left, 0) - 1);
            call_routine(sprite_objects_clear, rdram, ctx);
        }
        break;
    default:
        break;
    }
    // The tail: no pause here, and nothing stops the figures but the hand-over.
    uint8_t current = phase(rdram);
    if (MEM_BU(screen_id, 0) != final_screen) {
        if (current == 8 && character(rdram) == 0) {
            call_routine(spiral_sprites_run, rdram, ctx);
        }
        call_routine(scene_sprites_run, rdram, ctx, character(rdram), MEM_BU(scene_step, 0));
    }
    call_routine(scene_palette_animate, rdram, ctx, hold_palettes ? 1 : 0);
    queue_pictures(rdram, ctx);
    if (character(rdram) != 0 && current >= 4 && current <= 6) {
        call_routine(bg_object_queue, rdram, ctx, scene_extra);
    }
    if (MEM_H(dialog_open, 0) != 0) {
        call_routine(msg_windows_run, rdram, ctx);
    }
}
