// The mode scenes' shared routines: the step's background, panel, palettes,
// palette animation, dialog and music, the extra pictures and the pulsing
// zoom layers, and the set-up, phases and frame tail every scene is made of.
#include "scenes/scene_framework.h"

#include <cstring>

#include "system/system_layout.h"

namespace zbc::game::scenes {

namespace {

constexpr uint32_t panel_image = 0x80128A40, panel_rom = 0xFE140, panel_bytes = 0xF000;
constexpr uint16_t panel_height = 0x180, panel_y = 0x280;
constexpr uint8_t format_colour_indexed = 2, size_8_bit = 1;
constexpr uint32_t palette_bytes = 32, default_palette_count = 7;
constexpr int16_t low_picture_y = (int16_t)0xFEC0, inset = (int16_t)0xFFE0;
constexpr uint32_t char0_step1_mask = 0x00FF00FF;
constexpr int32_t pal_tick_last = 4, held_pal_frame_last = 31;
constexpr uint16_t last_message_frames = 120;
constexpr int32_t window_x = 70, window_y = 168;
constexpr uint8_t demo_rule = 7;

// MsgWindow fields.
constexpr uint32_t window_active = 0x00, window_state = 0x04, window_type_state = 0x05, window_scroll_state = 0x06;
constexpr uint32_t window_x_field = 0x08, window_y_field = 0x0C, window_text = 0x14, window_prompt = 0x66;
constexpr uint32_t window_finished = 0x68, window_advance = 0x6C;

// The zoom layers.
constexpr uint8_t translucent_draw = 2, layer_alpha = 40;
constexpr uint16_t layer_width = 0x500, layer_height = 0x2A0, layer_scale_w = 0x2AA, layer_scale_h = 0x400;
constexpr uint32_t layer_image_entry = 32;
constexpr uint32_t zoom_tick = 0x800C4A10, zoom_x = 0x800C4A00, zoom_y = 0x800C4A08;
constexpr uint32_t zoom_scale_x = 0x800C49F0, zoom_scale_y = 0x800C49F8;
constexpr uint32_t zoom_grow_limit = 0x800ADC50, zoom_grow_rate = 0x800ADC58;
constexpr uint32_t zoom_shrink_limit = 0x800ADC40, zoom_shrink_rate = 0x800ADC48;
constexpr uint8_t zoom_tick_last = 10;
constexpr float zoom_start_scale = 1.5f;
constexpr int32_t zoom_start_y = -8;

constexpr uint32_t extra_images = 0x8008B8B4, extra_sizes = 0x8008B8B8, extra_places = 0x8008B8D8;

double guest_double(uint8_t* rdram, uint32_t address) {
    uint64_t bits = ((uint64_t)MEM_WU(address, 0) << 32) | MEM_WU(address, 4);
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
float guest_float(uint8_t* rdram, uint32_t address) {
    uint32_t bits = MEM_WU(address, 0);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
void set_guest_float(uint8_t* rdram, uint32_t address, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    MEM_WU(address, 0) = bits;
}

// The step's look: its palette set and its background image number.
uint32_t step_look(uint8_t* rdram) {
    return char_table(rdram, step_looks) + 4 * (uint32_t)MEM_BU(scene_step, 0);
}

void load_rom_picture(uint8_t* rdram, recomp_context* ctx, int32_t image, uint32_t tlut, uint32_t destination) {
    uint32_t entry = rom_image_table + rom_image_entry_size * (uint32_t)image;
    system::CallFrame frame(rdram, ctx, 0x20);
    frame.stack_argument(0, MEM_WU(entry, 8));
    call_routine(rom_load_compressed, rdram, ctx, MEM_WU(entry, 0), tlut, destination, MEM_WU(entry, 4));
}

uint32_t message_text(uint8_t* rdram, int32_t index) {
    return MEM_WU(char_table(rdram, message_texts) + 4 * (uint32_t)index, 0);
}

void show_message(uint8_t* rdram, uint32_t window) {
    MEM_W(window, window_text) = (int32_t)message_text(rdram, MEM_H(dialog_index, 0));
    MEM_BU(window, window_state) = 0;
    MEM_BU(window, window_type_state) = 0;
    MEM_BU(window, window_scroll_state) = 0;
}

// The steps of a dialog phase after the pad; true when the last message's
// wait is over or cut short by the pad.
void dialog_advance(uint8_t* rdram, bool automatic, bool a_or_b) {
    if (MEM_H(dialog_scripted, 0) != 0) {
        return;
    }
    MEM_H(dialog_open, 0) = 1;
    uint32_t window = MEM_WU(dialog_window, 0);
    if (MEM_W(window, window_finished) == 0) {
        MEM_H(dialog_done, 0) = 0;
        return;
    }
    if (MEM_H(dialog_left, 0) >= 2) {
        MEM_H(dialog_left, 0) = (int16_t)(MEM_H(dialog_left, 0) - 1);
        MEM_H(dialog_index, 0) = (int16_t)(MEM_H(dialog_index, 0) + 1);
        MEM_H(dialog_wait, 0) = 0;
        MEM_W(window, window_finished) = 0;
        MEM_W(window, window_advance) = 0;
        show_message(rdram, window);
        MEM_H(dialog_done, 0) = 0;
        return;
    }
    if (!automatic && !a_or_b && MEM_H(dialog_wait, 0) < (int16_t)last_message_frames) {
        MEM_H(dialog_wait, 0) = (int16_t)(MEM_H(dialog_wait, 0) + 1);
        MEM_H(dialog_done, 0) = 0;
        return;
    }
    MEM_H(dialog_wait, 0) = 0;
    MEM_H(dialog_done, 0) = 1;
}

uint32_t step_music_byte(uint8_t* rdram, uint32_t character, uint32_t step) {
    return (uint32_t)(int32_t)MEM_B(MEM_WU(step_music + 4 * character, 0), step);
}

void load_figures(uint8_t* rdram, recomp_context* ctx) {
    call_routine(sprite_objects_clear, rdram, ctx);
    call_routine(scene_sprites_setup, rdram, ctx, MEM_BU(scene_char, 0), MEM_BU(scene_step, 0));
}

} // namespace

uint8_t scene_character(uint8_t* rdram) {
    uint8_t select = MEM_BU(char_select, 0);
    return MEM_BU(player_1, 0) != 0 ? (uint8_t)(select >> 4) : (uint8_t)(select & 0x0F);
}

uint32_t scene_pad(uint8_t* rdram) {
    return MEM_BU(player_1, 0) != 0 ? 0 : 1;
}

bool transition_out(uint8_t* rdram, recomp_context* ctx, Transition kind) {
    recomp_func_t* step = kind == Transition::wipe ? wipe_step_fast
                          : kind == Transition::black ? fade_black_step
                                                      : fade_white_step;
    call_routine(step, rdram, ctx, 0);
    return (uint32_t)ctx->r2 == 1;
}

bool transition_in(uint8_t* rdram, recomp_context* ctx, Transition kind) {
    recomp_func_t* step = kind == Transition::wipe ? wipe_step_fast
                          : kind == Transition::black ? fade_black_step
                                                      : fade_white_step;
    call_routine(step, rdram, ctx, 1);
    return (uint32_t)ctx->r2 == 1;
}

void setup_begin(uint8_t* rdram, uint32_t steps_per_char, uint32_t first_entry, bool block_input) {
    if (block_input) {
        MEM_BU(scene_input_block, 0) = 1;
    }
    MEM_BU(players_hold, 0) = 3;
    MEM_BU(screen_phase, 0) = 1;
    uint8_t character = scene_character(rdram);
    MEM_BU(scene_char, 0) = character;
    MEM_BU(scene_steps_left, 0) = MEM_BU(steps_per_char, character);
    MEM_BU(scene_step, 0) = (uint8_t)MEM_H(char_table(rdram, first_steps), 2 * first_entry);
}

void panel_setup(uint8_t* rdram, recomp_context* ctx) {
    MEM_BU(scene_panel, BG(draw_kind)) = 0;
    call_routine(bg_object_init, rdram, ctx, scene_panel);
    MEM_HU(scene_panel, BG(imageH)) = panel_height;
    MEM_HU(scene_panel, BG(frameH)) = panel_height;
    MEM_H(scene_panel, BG(frameY)) = (int16_t)panel_y;
    MEM_WU(scene_panel, BG(imagePtr)) = panel_image;
    call_routine(s2d_bg_init, rdram, ctx, scene_panel);
    call_routine(rom_dma_read, rdram, ctx, panel_rom, panel_image, panel_bytes);
}

void setup_load(uint8_t* rdram, recomp_context* ctx, bool panel_first) {
    call_routine(scene_bg_load, rdram, ctx);
    if (panel_first) {
        panel_setup(rdram, ctx);
    }
    call_routine(msg_windows_reset, rdram, ctx);
    call_routine(dialog_start, rdram, ctx);
    if (!panel_first) {
        panel_setup(rdram, ctx);
    }
    call_routine(scene_palettes_set, rdram, ctx);
    load_figures(rdram, ctx);
}

void setup_music(uint8_t* rdram, recomp_context* ctx) {
    MEM_B(scene_music, 0) = 0;
    uint32_t m = step_music_byte(rdram, MEM_BU(scene_char, 0), MEM_BU(scene_step, 0));
    if (m != 0) {
        call_routine(music_stop, rdram, ctx);
        call_routine(music_play, rdram, ctx, m - 1);
        MEM_B(scene_music, 0) = (int8_t)m;
    }
}

void setup_transitions(uint8_t* rdram, recomp_context* ctx) {
    call_routine(wipe_step_fast, rdram, ctx, 2);
    call_routine(fade_white_step, rdram, ctx, 3);
    call_routine(fade_black_step, rdram, ctx, 3);
}

void setup_scene(uint8_t* rdram, recomp_context* ctx, uint32_t steps_per_char, uint32_t first_entry) {
    setup_begin(rdram, steps_per_char, first_entry);
    setup_load(rdram, ctx, false);
    setup_music(rdram, ctx);
    setup_transitions(rdram, ctx);
}

// A step without music after one with music stops it and plays nothing: the
// music table has no entry before its first.
void step_music_select(uint8_t* rdram, recomp_context* ctx, uint32_t character, uint32_t step) {
    uint32_t m = step_music_byte(rdram, character, step);
    if ((int8_t)m == MEM_B(scene_music, 0)) {
        return;
    }
    call_routine(music_stop, rdram, ctx);
    if (m != 0) {
        call_routine(music_play, rdram, ctx, m - 1);
    }
    MEM_B(scene_music, 0) = (int8_t)m;
}

void step_load(uint8_t* rdram, recomp_context* ctx, uint8_t next_phase, const StepHooks& hooks) {
    MEM_BU(screen_phase, 0) = next_phase;
    MEM_BU(scene_step, 0) = (uint8_t)(MEM_BU(scene_step, 0) + 1);
    call_routine(scene_bg_load, rdram, ctx);
    if (hooks.after_background != nullptr) {
        hooks.after_background(rdram, ctx);
    }
    call_routine(dialog_start, rdram, ctx);
    call_routine(scene_palettes_set, rdram, ctx);
    load_figures(rdram, ctx);
    if (hooks.before_music != nullptr) {
        hooks.before_music(rdram, ctx);
    }
    if (hooks.music) {
        step_music_select(rdram, ctx, MEM_BU(scene_char, 0), MEM_BU(scene_step, 0));
    }
}

void step_change(uint8_t* rdram, recomp_context* ctx, uint8_t next_phase, const StepHooks& hooks) {
    call_routine(msg_window_clear, rdram, ctx, MEM_WU(dialog_window, 0));
    MEM_BU(scene_steps_left, 0) = (uint8_t)(MEM_BU(scene_steps_left, 0) - 1);
    step_load(rdram, ctx, next_phase, hooks);
}

void handover_to_match(uint8_t* rdram, recomp_context* ctx) {
    MEM_BU(screen_id, 0) = match_screen;
    MEM_BU(screen_phase, 0) = 0;
    MEM_BU(result_byte, 0) = 0;
    call_routine(sprite_objects_clear, rdram, ctx);
    call_routine(player_init, rdram, ctx, player_1);
    call_routine(player_init, rdram, ctx, player_2);
}

bool phase_held(uint8_t* rdram, recomp_context* ctx) {
    call_routine(scene_leave_step, rdram, ctx);
    return (uint32_t)ctx->r2 == 1 || MEM_BU(pause_flag, 0) != 0;
}

bool phase_open(uint8_t* rdram, recomp_context* ctx) {
    return phase_in(rdram, ctx, Transition::wipe);
}

bool phase_in(uint8_t* rdram, recomp_context* ctx, Transition kind) {
    if (!transition_in(rdram, ctx, kind)) {
        return false;
    }
    MEM_BU(scene_input_block, 0) = 0;
    MEM_BU(screen_phase, 0) = (uint8_t)(MEM_BU(screen_phase, 0) + 1);
    return true;
}

// The dialog's end and the L/R jump are tested one after the other: both can
// happen in one frame, and then the jump wins and sound 7 plays twice.
bool phase_talk(uint8_t* rdram, recomp_context* ctx, uint8_t skip_phase, const TalkHooks& hooks) {
    call_routine(dialog_step, rdram, ctx);
    if (MEM_H(dialog_done, 0) != 0) {
        MEM_BU(scene_input_block, 0) = 1;
        MEM_BU(screen_phase, 0) = (uint8_t)(MEM_BU(screen_phase, 0) + 1);
        call_routine(sound_play, rdram, ctx, step_sound);
        if (hooks.on_done != nullptr) {
            hooks.on_done(rdram, ctx);
        }
    }
    call_routine(human_buttons_held, rdram, ctx);
    if (((uint32_t)ctx->r2 & buttons_l_or_r) == 0) {
        return false;
    }
    if (hooks.before_skip != nullptr) {
        hooks.before_skip(rdram, ctx);
    }
    MEM_BU(scene_input_block, 0) = 1;
    MEM_BU(screen_phase, 0) = skip_phase;
    call_routine(sound_play, rdram, ctx, step_sound);
    if (hooks.after_skip != nullptr) {
        hooks.after_skip(rdram, ctx);
    }
    return true;
}

bool phase_next(uint8_t* rdram, recomp_context* ctx, Transition kind, const StepHooks& hooks) {
    if (!transition_out(rdram, ctx, kind)) {
        return false;
    }
    step_change(rdram, ctx, (uint8_t)(MEM_BU(screen_phase, 0) + 1), hooks);
    return true;
}

bool phase_next_or_end(uint8_t* rdram, recomp_context* ctx, Transition kind, const StepHooks& hooks) {
    if (!transition_out(rdram, ctx, kind)) {
        return false;
    }
    call_routine(msg_window_clear, rdram, ctx, MEM_WU(dialog_window, 0));
    MEM_BU(scene_steps_left, 0) = (uint8_t)(MEM_BU(scene_steps_left, 0) - 1);
    if (MEM_BU(scene_steps_left, 0) == 0) {
        handover_to_match(rdram, ctx);
    } else {
        step_load(rdram, ctx, (uint8_t)(MEM_BU(screen_phase, 0) + 1), hooks);
    }
    return true;
}

bool phase_end(uint8_t* rdram, recomp_context* ctx, Transition kind) {
    if (!transition_out(rdram, ctx, kind)) {
        return false;
    }
    call_routine(msg_window_clear, rdram, ctx, MEM_WU(dialog_window, 0));
    handover_to_match(rdram, ctx);
    return true;
}

void queue_pictures(uint8_t* rdram, recomp_context* ctx) {
    int16_t animation = MEM_H(char_table(rdram, step_pal_anims), 2 * (uint32_t)MEM_BU(scene_step, 0));
    call_routine(bg_object_queue, rdram, ctx, scene_panel);
    if (animation == 0) {
        call_routine(bg_object_queue, rdram, ctx, scene_bg);
        call_routine(drawlist_flush, rdram, ctx);
    } else {
        call_routine(drawlist_flush, rdram, ctx);
        call_routine(bg_object_queue, rdram, ctx, scene_bg);
    }
}

void frame_tail(uint8_t* rdram, recomp_context* ctx, uint8_t handover_screen) {
    if (MEM_BU(scene_exit, 0) == 0 && MEM_BU(pause_flag, 0) == 0 && MEM_BU(screen_id, 0) != handover_screen) {
        call_routine(scene_sprites_run, rdram, ctx, MEM_BU(scene_char, 0), MEM_BU(scene_step, 0));
    }
    call_routine(scene_palette_animate, rdram, ctx, 0);
    queue_pictures(rdram, ctx);
    if (MEM_BU(pause_flag, 0) == 0 && MEM_H(dialog_open, 0) != 0) {
        call_routine(msg_windows_run, rdram, ctx);
    }
    call_routine(scene_pause_run, rdram, ctx);
}

} // namespace zbc::game::scenes

using namespace zbc::game;
using namespace zbc::game::scenes;

RECOMP_FUNC void scene_bg_load(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t look = step_look(rdram);
    int16_t palette_set = MEM_H(look, 0);
    int16_t image = MEM_H(look, 2);
    MEM_BU(scene_bg, BG(draw_kind)) = 0;
    call_routine(bg_object_init, rdram, ctx, scene_bg);
    MEM_BU(scene_bg, BG(imageFmt)) = format_colour_indexed;
    MEM_BU(scene_bg, BG(imageSiz)) = size_8_bit;
    MEM_HU(scene_bg, BG(imagePal)) = 0;
    MEM_WU(scene_bg, BG(tlut)) = bg_tlut;
    MEM_W(scene_pal_frame, 0) = 0;
    MEM_W(scene_pal_tick, 0) = 0;
    if (palette_set == 0) {
        MEM_H(scene_bg, BG(frameX)) = 0;
        MEM_H(scene_bg, BG(frameY)) = low_picture_y;
    } else {
        MEM_H(scene_bg, BG(frameX)) = inset;
        MEM_H(scene_bg, BG(frameY)) = inset;
    }
    if ((MEM_WU(scene_bg, ACTOR(active)) & char0_step1_mask) == 1) {
        MEM_H(scene_bg, BG(frameX)) = inset;
        MEM_H(scene_bg, BG(frameY)) = inset;
    }
    uint32_t size = char_table(rdram, step_sizes) + 8 * (uint32_t)MEM_BU(scene_step, 0);
    uint16_t width = (uint16_t)(4 * MEM_WU(size, 0)), height = (uint16_t)(4 * MEM_WU(size, 4));
    MEM_HU(scene_bg, BG(imageW)) = width;
    MEM_HU(scene_bg, BG(frameW)) = width;
    MEM_HU(scene_bg, BG(imageH)) = height;
    MEM_HU(scene_bg, BG(frameH)) = height;
    call_routine(s2d_bg_init, rdram, ctx, scene_bg);
    load_rom_picture(rdram, ctx, image, bg_tlut, bg_image);
}

RECOMP_FUNC void scene_panel_load(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    panel_setup(rdram, ctx);
}

RECOMP_FUNC void scene_palettes_set(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    int32_t set = MEM_H(step_look(rdram), 0);
    if (set == 0) {
        call_routine(palette_copy, rdram, ctx, MEM_WU(default_palettes, 0), sprite_palette_slot0,
                     default_palette_count);
        return;
    }
    uint32_t index = (uint32_t)(set - 1);
    uint32_t first = MEM_WU(char_table(rdram, palette_set_starts), 4 * index);
    int32_t count = MEM_B(char_table(rdram, palette_set_counts), index);
    call_routine(palette_copy, rdram, ctx, first + palette_bytes * (uint32_t)MEM_W(scene_pal_frame, 0),
                 sprite_palette_slot0, (uint32_t)count);
}

RECOMP_FUNC void scene_palette_animate(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    bool hold = (arg0(ctx) & 0xFF) != 0;
    int32_t animation = MEM_H(char_table(rdram, step_pal_anims), 2 * (uint32_t)MEM_BU(scene_step, 0));
    if (animation == 0) {
        return;
    }
    if (MEM_W(scene_pal_tick, 0) < pal_tick_last) {
        MEM_W(scene_pal_tick, 0) = MEM_W(scene_pal_tick, 0) + 1;
        return;
    }
    MEM_W(scene_pal_tick, 0) = 0;
    int32_t current = MEM_W(scene_pal_frame, 0);
    uint32_t range = pal_anim_ranges + 4 * (uint32_t)animation;
    if (!hold) {
        MEM_W(scene_pal_frame, 0) = current < MEM_H(range, 2) ? current + 1 : MEM_H(range, 0);
    } else if (current < held_pal_frame_last) {
        MEM_W(scene_pal_frame, 0) = current + 1;
    }
    call_routine(scene_palettes_set, rdram, ctx);
}

RECOMP_FUNC void dialog_start(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t entry = char_table(rdram, step_dialogs) + 8 * (uint32_t)MEM_BU(scene_step, 0);
    MEM_H(dialog_scripted, 0) = MEM_H(entry, 0);
    MEM_H(dialog_left, 0) = MEM_H(entry, 2);
    MEM_H(dialog_first, 0) = MEM_H(entry, 4);
    MEM_H(dialog_index, 0) = MEM_H(entry, 4);
    MEM_H(dialog_wait, 0) = 0;
    MEM_H(dialog_done, 0) = 0;
    MEM_H(dialog_open, 0) = 0;
    if (MEM_H(dialog_left, 0) == 0) {
        return;
    }
    call_routine(msg_window_alloc, rdram, ctx);
    uint32_t window = (uint32_t)ctx->r2;
    MEM_WU(dialog_window, 0) = window;
    if (window == 0) {
        return;
    }
    MEM_BU(window, window_active) = 1;
    MEM_W(window, window_x_field) = window_x;
    MEM_W(window, window_y_field) = window_y;
    MEM_W(window, window_advance) = 0;
    MEM_H(window, window_prompt) = 1;
    show_message(rdram, window);
    if (MEM_BU(match_rule, 0) == demo_rule) {
        MEM_H(window, window_prompt) = 0;
    }
}

RECOMP_FUNC void dialog_step(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    uint16_t pressed = MEM_HU(pad_pressed, pad_stride * scene_pad(rdram));
    bool a_or_b = (pressed & button_a_or_b) != 0;
    if (a_or_b) {
        MEM_W(MEM_WU(dialog_window, 0), window_advance) = 1;
    }
    dialog_advance(rdram, false, a_or_b);
}

RECOMP_FUNC void dialog_step_auto(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    dialog_advance(rdram, true, false);
}

RECOMP_FUNC void scene_music_select(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    step_music_select(rdram, ctx, arg0(ctx) & 0xFF, arg1(ctx) & 0xFF);
}

RECOMP_FUNC void scene_music_forget(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    MEM_B(scene_music, 0) = 0;
}

RECOMP_FUNC void scene_extra_load(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t i = arg0(ctx);
    MEM_BU(scene_extra, BG(draw_kind)) = 0;
    call_routine(bg_object_init, rdram, ctx, scene_extra);
    MEM_BU(scene_extra, BG(imageFmt)) = format_colour_indexed;
    MEM_BU(scene_extra, BG(imageSiz)) = size_8_bit;
    MEM_HU(scene_extra, BG(imagePal)) = 0;
    MEM_WU(scene_extra, BG(tlut)) = extra_tlut;
    MEM_WU(scene_extra, BG(imagePtr)) = extra_image;
    MEM_H(scene_extra, BG(frameX)) = (int16_t)(4 * MEM_WU(extra_places + 8 * i, 0));
    MEM_H(scene_extra, BG(frameY)) = (int16_t)(4 * MEM_WU(extra_places + 8 * i, 4));
    uint16_t width = (uint16_t)(4 * MEM_WU(extra_sizes + 8 * i, 0)), height = (uint16_t)(4 * MEM_WU(extra_sizes + 8 * i, 4));
    MEM_HU(scene_extra, BG(imageW)) = width;
    MEM_HU(scene_extra, BG(frameW)) = width;
    MEM_HU(scene_extra, BG(imageH)) = height;
    MEM_HU(scene_extra, BG(frameH)) = height;
    call_routine(s2d_bg_init, rdram, ctx, scene_extra);
    load_rom_picture(rdram, ctx, MEM_B(extra_images, i), extra_tlut, extra_image);
}

RECOMP_FUNC void zoom_layer_init(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t layer = scene_bg + actor_record_size * arg0(ctx);
    uint8_t keep = (uint8_t)arg1(ctx);
    MEM_BU(layer, BG(draw_kind)) = translucent_draw;
    MEM_BU(layer, BG(alpha)) = layer_alpha;
    call_routine(bg_object_init, rdram, ctx, layer);
    MEM_BU(layer, BG(imageSiz)) = size_8_bit;
    MEM_BU(layer, BG(imageFmt)) = format_colour_indexed;
    MEM_HU(layer, BG(imagePal)) = 0;
    MEM_H(layer, BG(frameY)) = inset;
    MEM_H(layer, BG(frameX)) = 0;
    MEM_WU(layer, BG(tlut)) = extra_tlut;
    MEM_WU(layer, BG(imagePtr)) = extra_image;
    MEM_HU(layer, BG(imageW)) = layer_width;
    MEM_HU(layer, BG(frameW)) = layer_width;
    MEM_HU(layer, BG(imageH)) = layer_height;
    MEM_HU(layer, BG(frameH)) = layer_height;
    if (keep == 0) {
        load_rom_picture(rdram, ctx, layer_image_entry, extra_tlut, extra_image);
    }
    MEM_HU(layer, BG(scaleW)) = layer_scale_w;
    MEM_HU(layer, BG(scaleH)) = layer_scale_h;
    MEM_BU(layer, ACTOR(state)) = 0;
    MEM_BU(layer, ACTOR(substate)) = keep;
}

RECOMP_FUNC void zoom_layer_step(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    uint32_t n = arg0(ctx);
    uint32_t layer = scene_bg + actor_record_size * n;
    uint32_t i = n - 2;
    uint32_t tick = zoom_tick + i, x = zoom_x + 4 * i, y = zoom_y + 4 * i;
    uint32_t scale_x = zoom_scale_x + 4 * i, scale_y = zoom_scale_y + 4 * i;
    if (MEM_BU(layer, ACTOR(state)) == 0) {
        MEM_BU(tick, 0) = 0;
        MEM_W(x, 0) = 0;
        MEM_W(y, 0) = zoom_start_y;
        set_guest_float(rdram, scale_x, zoom_start_scale);
        set_guest_float(rdram, scale_y, zoom_start_scale);
        MEM_BU(layer, ACTOR(state)) = 1;
    } else if (MEM_BU(layer, ACTOR(state)) == 1) {
        bool growing = MEM_BU(layer, ACTOR(substate)) == 0;
        double limit = guest_double(rdram, growing ? zoom_grow_limit : zoom_shrink_limit);
        double current = guest_float(rdram, scale_x);
        if (growing ? current >= limit : current <= limit) {
            MEM_BU(tick, 0) = 0;
            MEM_BU(layer, ACTOR(substate)) = growing ? 1 : 0;
        } else {
            double rate = guest_double(rdram, growing ? zoom_grow_rate : zoom_shrink_rate);
            double sign = growing ? 1.0 : -1.0;
            set_guest_float(rdram, scale_x, (float)((double)guest_float(rdram, scale_x) + sign * rate));
            set_guest_float(rdram, scale_y, (float)((double)guest_float(rdram, scale_y) + sign * rate));
            if (MEM_BU(tick, 0) < zoom_tick_last) {
                MEM_BU(tick, 0) = (uint8_t)(MEM_BU(tick, 0) + 1);
            } else {
                MEM_BU(tick, 0) = 0;
                MEM_W(x, 0) = add32(MEM_W(x, 0), growing ? 1 : -1);
            }
        }
    }
    MEM_H(layer, BG(frameX)) = (int16_t)(4 * MEM_WU(x, 0));
    MEM_H(layer, BG(frameY)) = (int16_t)(4 * MEM_WU(y, 0));
    // A truncation to unsigned of which only the low 16 bits are kept: the
    // 64-bit truncation gives those bits for every value in range.
    MEM_HU(layer, BG(scaleW)) = (uint16_t)TRUNC_L_S(1024.0f / guest_float(rdram, scale_x));
    MEM_HU(layer, BG(scaleH)) = (uint16_t)TRUNC_L_S(1024.0f / guest_float(rdram, scale_y));
}
