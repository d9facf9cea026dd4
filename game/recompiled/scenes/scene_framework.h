// What every mode scene shares: its records and variables in guest memory,
// the transitions, the phase patterns its phase list is built from, the
// set-up, the step change, the hand-over to the match screen and the work at
// the end of every frame. The scenes themselves are the screen routines that
// combine these.
#pragma once

#include <cstdint>

#include "graphics/game_objects.h"
#include "sdk/translated.h"

namespace zbc::game::scenes {

// Records of the first actor list, used as plain background objects.
constexpr uint32_t scene_bg = 0x801D6AA0, scene_panel = 0x801D6B10, scene_extra = 0x801D6B80;
constexpr uint32_t actor_record_size = 112;

// Variables kept in the fields of `scene_bg`.
constexpr uint32_t scene_char = scene_bg + ACTOR(kind), scene_step = scene_bg + ACTOR(state);
constexpr uint32_t scene_steps_left = scene_bg + ACTOR(substate);
constexpr uint32_t scene_pal_frame = scene_bg + ACTOR(param0), scene_pal_tick = scene_bg + ACTOR(param1);

constexpr uint32_t screen_id = 0x801D7B70, screen_phase = 0x801D7B71, match_rule = 0x801D7B85;
constexpr uint32_t char_select = 0x801D7B8B, players_hold = 0x801D7B8D, pause_flag = 0x801D7B8F;
constexpr uint32_t scene_exit = 0x801D7B83, result_byte = 0x801D7B7F;
constexpr uint32_t scene_music = 0x8008B8B0, scene_music_keep = 0x8008B8B1, scene_input_block = 0x8008B8F8;
constexpr uint32_t scene_skipped = 0x800C4A1E;
constexpr uint32_t player_1 = 0x801D25A0, player_2 = 0x801D79F0;
constexpr uint32_t pad_pressed = 0x800CCC38, pad_stride = 6;
constexpr uint32_t draw_frame_counter = 0x801D7BC0;

// The dialog block.
constexpr uint32_t dialog_scripted = 0x800D2FA0, dialog_left = 0x800D2FA2, dialog_first = 0x800D2FA4;
constexpr uint32_t dialog_index = 0x800D2FA8, dialog_wait = 0x800D2FAA, dialog_done = 0x800D2FAC;
constexpr uint32_t dialog_open = 0x800D2FAE, dialog_window = 0x800D5030;

// Game data: per-character words, each the address of the character's table.
constexpr uint32_t first_steps = 0x8008B418, step_looks = 0x8008B548, step_sizes = 0x8008B798;
constexpr uint32_t rom_image_table = 0x80079A30, rom_image_entry_size = 12;
constexpr uint32_t palette_set_starts = 0x8008B390, palette_set_counts = 0x8008B3B4;
constexpr uint32_t default_palettes = 0x80089CB0, step_pal_anims = 0x8008B838, pal_anim_ranges = 0x8008B844;
constexpr uint32_t step_music = 0x8008B8A0, step_dialogs = 0x80089608, message_texts = 0x8008F244;

constexpr uint32_t bg_tlut = 0x801CDCC8, bg_image = 0x80103040;
constexpr uint32_t extra_tlut = 0x801CDAC8, extra_image = 0x8014E240;
constexpr uint32_t sprite_palette_slot0 = 0x801CCDB0;

// The screen a scene hands over to: the match screen.
constexpr uint8_t match_screen = 2;

constexpr uint16_t button_a_or_b = 0xC000;
constexpr uint32_t buttons_l_or_r = 0x30;
constexpr uint32_t step_sound = 7;

// The table of character c: the word of a per-character table.
inline uint32_t char_table(uint8_t* rdram, uint32_t table) {
    return MEM_WU(table + 4 * (uint32_t)MEM_BU(scene_char, 0), 0);
}

// The bob of talking portraits, chosen menu items and the cursor hand: up
// to 3 pixels down and back up every 32 frames.
inline int32_t bob_offset(uint8_t* rdram) {
    int32_t q = MEM_HU(draw_frame_counter, 0) & 0x1F;
    int32_t t = q < 8 ? q : q < 16 ? 15 - q : q < 24 ? 16 - q : q - 31;
    return t / 2;
}

// The character of the scene: player 1's while player 1 plays, else player 2's.
uint8_t scene_character(uint8_t* rdram);
// The pad whose buttons run the dialog: the pad of the player the scene is for.
uint32_t scene_pad(uint8_t* rdram);

enum class Transition { wipe, black, white };
// One frame of a transition out (closing) or in (opening); true when it is over.
bool transition_out(uint8_t* rdram, recomp_context* ctx, Transition kind);
bool transition_in(uint8_t* rdram, recomp_context* ctx, Transition kind);

// The set-up of phase 0, common part. steps_per_char is the scene's table of
// step counts, first_entry the entry of the first-step table (0 for the intro
// scene, the match rule for the others).
// The final scene leaves the input block alone.
void setup_begin(uint8_t* rdram, uint32_t steps_per_char, uint32_t first_entry, bool block_input = true);
// Background, windows, dialog, panel, palettes and figures; the intro scene
// sets the panel up before resetting the windows.
void setup_load(uint8_t* rdram, recomp_context* ctx, bool panel_first);
void setup_music(uint8_t* rdram, recomp_context* ctx);
void setup_transitions(uint8_t* rdram, recomp_context* ctx);
// The whole common set-up in its usual order.
void setup_scene(uint8_t* rdram, recomp_context* ctx, uint32_t steps_per_char, uint32_t first_entry);

void panel_setup(uint8_t* rdram, recomp_context* ctx);

// What a scene adds to the common steps of a phase.
using SceneHook = void (*)(uint8_t* rdram, recomp_context* ctx);
struct StepHooks {
    SceneHook after_background = nullptr; // right after the background is loaded
    SceneHook before_music = nullptr;     // after the figures, before the music rule
    bool music = true;                    // false: the step change leaves the music alone
};
struct TalkHooks {
    SceneHook on_done = nullptr;     // after the dialog's end has moved the phase on
    SceneHook before_skip = nullptr; // first thing of the L/R jump
    SceneHook after_skip = nullptr;  // last thing of the L/R jump
};

// The step change to next_phase.
void step_change(uint8_t* rdram, recomp_context* ctx, uint8_t next_phase, const StepHooks& hooks = {});
// The load of the next step once the window is freed and the counter lowered.
void step_load(uint8_t* rdram, recomp_context* ctx, uint8_t next_phase, const StepHooks& hooks = {});
// Starts the step's music when it differs from what plays.
void step_music_select(uint8_t* rdram, recomp_context* ctx, uint32_t character, uint32_t step);
void handover_to_match(uint8_t* rdram, recomp_context* ctx);

// The check every phase starts with: true when the phase does nothing else
// this frame (the scene is being left, or paused).
bool phase_held(uint8_t* rdram, recomp_context* ctx);

// The phase patterns, one frame each. The transitions' patterns return true
// in the frame their transition is over; the talk returns true when L or R
// made it jump.
bool phase_open(uint8_t* rdram, recomp_context* ctx);
bool phase_in(uint8_t* rdram, recomp_context* ctx, Transition kind);
bool phase_talk(uint8_t* rdram, recomp_context* ctx, uint8_t skip_phase, const TalkHooks& hooks = {});
bool phase_next(uint8_t* rdram, recomp_context* ctx, Transition kind, const StepHooks& hooks = {});
bool phase_next_or_end(uint8_t* rdram, recomp_context* ctx, Transition kind, const StepHooks& hooks = {});
bool phase_end(uint8_t* rdram, recomp_context* ctx, Transition kind);

// The queue of the two pictures in the order the step's palette animation
// asks for, with the sprite flush between or after them.
void queue_pictures(uint8_t* rdram, recomp_context* ctx);

// The work after the phase of every frame; handover_screen is the screen the
// scene hands over to, whose selection stops the figures.
void frame_tail(uint8_t* rdram, recomp_context* ctx, uint8_t handover_screen);

} // namespace zbc::game::scenes
