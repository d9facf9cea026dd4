// The pause of the mode scenes: Start pauses a scene while a dialog is on
// screen; while paused, the screen is dimmed, a box drawn over it and a
// string shown, then five short strings shuffled out and back along a table
// of offsets, then waving, in the 16x16 font.
#include <cstring>

#include "sdk/translated.h"

using namespace zbc::game;

namespace {

constexpr uint32_t pause_flag = 0x801D7B8F, screen_phase = 0x801D7B71, screen_step = 0x801D7B72;
constexpr uint32_t pause_step = 0x801D7B73, players_hold = 0x801D7B8D, scene_input_block = 0x8008B8F8;
// Six halfwords: offset, index, shift, two unnamed, timer.
constexpr uint32_t pause_offset = 0x800C4A12, pause_index = 0x800C4A14, pause_shift = 0x800C4A16;
constexpr uint32_t pause_timer = 0x800C4A1C, pause_halfwords = 0x800C4A12, pause_halfword_count = 6;
constexpr uint32_t player_1_joined = 0x801D25A0, player_2_joined = 0x801D79F0;
constexpr uint32_t pad_pressed = 0x800CCC38;
constexpr uint16_t button_start = 0x1000;
constexpr uint32_t gfx_dl_head = 0x800D2FE4;

// Game data.
constexpr uint32_t still_string = 0x800ADC60, letter_strings = 0x800ADC68, letter_x = 0x800ADC80;
constexpr uint32_t wave_base_y = 0x800ADCA8, shuffle_offsets = 0x8008B92C, shuffle_rows = 0x8008B8FC;
constexpr uint32_t shuffle_row_size = 6, letters = 5;

// Dimmed screen and the box over it.
constexpr uint32_t overlay_commands[][2] = {
    {0x06000000, 0x80086D70}, {0xFA000000, 0x00000080}, {0xF65003C0, 0x00000000},
    {0xFA000000, 0x000000C8}, {0xF63C0260, 0x00140160},
};

constexpr int16_t state_frames = 300;
constexpr int16_t last_offset_index = 12;
constexpr uint8_t last_shuffle_step = 15;
constexpr uint32_t text_x = 120, text_y = 112, wave_first_x = 120, wave_spacing = 16;
constexpr uint32_t paused_volume = 2, running_volume = 1, pause_sound = 23;

enum OverlayState : uint8_t { overlay_start = 0, overlay_still = 1, overlay_shuffle = 2, overlay_wave = 3 };

double guest_double(uint8_t* rdram, uint32_t address) {
    uint64_t bits = ((uint64_t)MEM_WU(address, 0) << 32) | MEM_WU(address, 4);
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void draw_big(uint8_t* rdram, recomp_context* ctx, uint32_t string, int32_t x, int32_t y) {
    ctx->r4 = reg32(string);
    ctx->r5 = reg32((uint32_t)x);
    ctx->r6 = reg32((uint32_t)y);
    ctx->r7 = 0;
    text_draw_big(rdram, ctx);
}

bool start_on(uint8_t* rdram, uint32_t pad) {
    return (MEM_HU(pad_pressed, 6 * pad) & button_start) != 0;
}

void toggle(uint8_t* rdram, recomp_context* ctx, uint32_t side) {
    MEM_BU(pause_flag, 0) = (uint8_t)(1 - MEM_BU(pause_flag, 0));
    if (MEM_BU(pause_flag, 0) != 0) {
        MEM_BU(screen_step, 0) = overlay_start;
        ctx->r4 = reg32(paused_volume);
        music_set_volume(rdram, ctx);
        ctx->r4 = reg32(pause_sound);
        ctx->r5 = reg32(side);
        sound_play_side(rdram, ctx);
    } else {
        ctx->r4 = reg32(running_volume);
        music_set_volume(rdram, ctx);
        MEM_BU(players_hold, 0) = 0;
    }
}

// Which pads may pause: only the other side's when one player is absent.
void check_start(uint8_t* rdram, recomp_context* ctx) {
    if (MEM_BU(screen_phase, 0) == 0 || MEM_BU(scene_input_block, 0) != 0) {
        return;
    }
    if (MEM_BU(player_1_joined, 0) == 0) {
        if (start_on(rdram, 1)) {
            toggle(rdram, ctx, 1);
        }
    } else if (MEM_BU(player_2_joined, 0) == 0) {
        if (start_on(rdram, 0)) {
            toggle(rdram, ctx, 0);
        }
    } else {
        // Both pads in one frame toggle twice.
        if (start_on(rdram, 0)) {
            toggle(rdram, ctx, 0);
        }
        if (start_on(rdram, 1)) {
            toggle(rdram, ctx, 1);
        }
    }
}

void shuffle_step(uint8_t* rdram, recomp_context* ctx) {
    int16_t index = MEM_H(pause_index, 0);
    MEM_H(pause_offset, 0) = MEM_B(shuffle_offsets, (uint32_t)(int32_t)index);
    uint8_t step = MEM_BU(pause_step, 0);
    if ((step & 1) == 0) {
        if (index < last_offset_index) {
            MEM_H(pause_index, 0) = (int16_t)(index + 1);
        } else {
            MEM_BU(pause_step, 0) = (uint8_t)(step + 1);
        }
    } else if (index >= 1) {
        MEM_H(pause_index, 0) = (int16_t)(index - 1);
    } else if (step < last_shuffle_step) {
        MEM_BU(pause_step, 0) = (uint8_t)(step + 1);
    } else {
        MEM_BU(pause_step, 0) = 0;
        MEM_BU(screen_step, 0) = overlay_wave;
    }
    uint32_t row = shuffle_rows + shuffle_row_size * (uint32_t)(MEM_BU(pause_step, 0) >> 1);
    int16_t offset = MEM_H(pause_offset, 0);
    MEM_H(pause_shift, 0) = MEM_B(row, 0) != 0 ? offset : (int16_t)-offset;
    for (uint32_t i = 0; i < letters; i++) {
        double x = (double)MEM_H(pause_shift, 0) * (double)MEM_B(row, 1 + i) + guest_double(rdram, letter_x + 8 * i);
        draw_big(rdram, ctx, letter_strings + 4 * i, TRUNC_W_D(x), text_y);
    }
}

// Counts the frames of a still or wave state; true when they are over.
bool state_over(uint8_t* rdram) {
    if (MEM_H(pause_timer, 0) < state_frames) {
        MEM_H(pause_timer, 0) = (int16_t)(MEM_H(pause_timer, 0) + 1);
        return false;
    }
    MEM_H(pause_timer, 0) = 0;
    MEM_BU(pause_step, 0) = 0;
    return true;
}

} // namespace

RECOMP_FUNC void scene_pause_run(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x40);
    check_start(rdram, ctx);
    if (MEM_BU(pause_flag, 0) == 0) {
        return;
    }
    MEM_BU(players_hold, 0) = 3;
    uint32_t head = MEM_WU(gfx_dl_head, 0);
    for (const auto& command : overlay_commands) {
        MEM_W(head, 0) = (int32_t)command[0];
        MEM_W(head, 4) = (int32_t)command[1];
        head += 8;
    }
    MEM_W(gfx_dl_head, 0) = (int32_t)head;

    switch (MEM_BU(screen_step, 0)) {
    case overlay_start:
        call_routine(fade_white_step, rdram, ctx, 3);
        for (uint32_t i = 0; i < pause_halfword_count; i++) {
            MEM_H(pause_halfwords, 2 * i) = 0;
        }
        MEM_BU(screen_step, 0) = overlay_still;
        break;
    case overlay_still:
        if (state_over(rdram)) {
            MEM_BU(screen_step, 0) = overlay_shuffle;
        }
        draw_big(rdram, ctx, still_string, text_x, text_y);
        break;
    case overlay_shuffle:
        shuffle_step(rdram, ctx);
        break;
    case overlay_wave: {
        if (state_over(rdram)) {
            MEM_BU(screen_step, 0) = overlay_still;
        }
        blink_phase(rdram, ctx);
        int16_t v = (int16_t)ctx->r2;
        MEM_H(pause_offset, 0) = v;
        double base_y = guest_double(rdram, wave_base_y);
        for (uint32_t i = 0; i < letters; i++) {
            double y = (i & 1) == 0 ? base_y + v : base_y - v;
            draw_big(rdram, ctx, letter_strings + 4 * i, (int32_t)(wave_first_x + wave_spacing * i), TRUNC_W_D(y));
        }
        break;
    }
    default:
        break;
    }
}
