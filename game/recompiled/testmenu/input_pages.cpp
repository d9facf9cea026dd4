// The test menu's pages for the controllers and the sound: the buttons and
// d-pad directions of both controllers, two flag bytes set from held
// buttons, and a sound test that plays any music or sound effect.
#include "testmenu/test_menu.h"

using namespace zbc::game;
using namespace zbc::game::testmenu;

namespace {

// Game data of the controller page.
constexpr uint32_t pad_labels = 0x80091124, pad_label_positions = 0x800913A8, pad_label_count = 10;
constexpr uint32_t lit_mark = 0x800AE7A8, unlit_mark = 0x800AE7AC;
constexpr uint32_t c_up_positions[2] = {0x80091398, 0x8009139C};
constexpr uint32_t spare_mark_positions[2] = {0x800913A0, 0x800913A4};
constexpr uint32_t button_masks = 0x80091350, button_mark_positions = 0x8009136C, button_count = 3;
constexpr uint32_t direction_mark_positions = 0x80091378, direction_count = 8;
constexpr int32_t controller_x_offset[2] = {0, 114};

enum Direction : int32_t {
    direction_none = -1,
    direction_up = 0,
    direction_right = 1,
    direction_down = 2,
    direction_left = 3,
    direction_up_left = 4,
    direction_up_right = 5,
    direction_down_right = 6,
    direction_down_left = 7,
};

// The flag page.
constexpr uint8_t controller_1_a_flag = 4, controller_2_a_flag = 8, controller_1_b_flag = 1;
constexpr uint32_t flag_labels = 0x8009114C, flag_label_positions = 0x800913D0, flag_label_count = 8;

// The sound test.
constexpr uint32_t sound_test_row = 0x800918B0, sound_test_music = 0x800918B1, sound_test_effect = 0x800918B2;
constexpr uint32_t sound_test_left_hold = 0x800C4AE0, sound_test_right_hold = 0x800C4AE4;
constexpr int32_t last_music = 31, last_effect = 79;
// Frames a direction is held before the number runs on by itself.
constexpr int32_t repeat_delay = 30;
constexpr uint32_t sound_labels = 0x80091104, sound_label_positions = 0x80091890, sound_label_count = 8;
constexpr uint32_t sound_number_format = 0x800AE810;

void draw_mark(uint8_t* rdram, recomp_context* ctx, bool lit, int32_t x, int32_t y) {
    if (lit) {
        draw_text(rdram, ctx, lit_mark, x, y, colour_highlight);
    } else {
        draw_text(rdram, ctx, unlit_mark, x, y, colour_normal);
    }
}

Direction held_direction(uint16_t held) {
    bool up = (held & button_up) != 0, down = (held & button_down) != 0;
    if ((held & button_left) != 0) {
        return up ? direction_up_left : down ? direction_down_left : direction_left;
    }
    if ((held & button_right) != 0) {
        return up ? direction_up_right : down ? direction_down_right : direction_right;
    }
    return up ? direction_up : down ? direction_down : direction_none;
}

// The number of the sound test's row one step down or up, each end wrapping
// to the other.
int32_t wrapped(int32_t number, int32_t step, int32_t last) {
    number += step;
    if (number < 0) {
        return last;
    }
    return number > last ? 0 : number;
}

// One direction of the sound test: a press moves the number once, a hold
// moves it every frame once it has lasted the repeat delay.
int32_t repeat_step(uint8_t* rdram, uint32_t counter, uint16_t button, int32_t number, int32_t step, int32_t last) {
    if ((held_buttons(rdram, 0) & button) != 0) {
        if (MEM_W(counter, 0) < repeat_delay) {
            MEM_W(counter, 0) = MEM_W(counter, 0) + 1;
        } else {
            number = wrapped(number, step, last);
        }
    } else {
        MEM_W(counter, 0) = 0;
    }
    if ((pressed_buttons(rdram, 0) & button) != 0) {
        number = wrapped(number, step, last);
        MEM_W(counter, 0) = 0;
    }
    return number;
}

} // namespace

RECOMP_FUNC void test_pad_page(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x48);
    bool directions[2][direction_count] = {};
    draw_labels(rdram, ctx, pad_labels, pad_label_positions, pad_label_count);
    for (uint32_t controller = 0; controller < 2; controller++) {
        uint32_t position = c_up_positions[controller];
        draw_mark(rdram, ctx, (held_buttons(rdram, controller) & button_c_up) != 0, table_coordinate(rdram, position),
                  table_coordinate(rdram, position + 2));
    }
    for (uint32_t position : spare_mark_positions) {
        draw_mark(rdram, ctx, false, table_coordinate(rdram, position), table_coordinate(rdram, position + 2));
    }
    for (uint32_t controller = 0; controller < 2; controller++) {
        uint16_t held = held_buttons(rdram, controller);
        int32_t offset = controller_x_offset[controller];
        for (uint32_t b = 0; b < button_count; b++) {
            uint32_t position = button_mark_positions + 4 * b;
            draw_mark(rdram, ctx, (held & MEM_WU(button_masks, 4 * b)) != 0,
                      table_coordinate(rdram, position) + offset, table_coordinate(rdram, position + 2));
        }
        Direction direction = held_direction(held);
        if (direction != direction_none) {
            directions[controller][direction] = true;
        }
        for (uint32_t d = 0; d < direction_count; d++) {
            uint32_t position = direction_mark_positions + 4 * d;
            draw_mark(rdram, ctx, directions[controller][d], table_coordinate(rdram, position) + offset,
                      table_coordinate(rdram, position + 2));
        }
    }
}

RECOMP_FUNC void test_hold_flags_page(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    MEM_BU(test_flags, 0) = 0;
    MEM_BU(test_flags + 1, 0) = 0;
    if ((held_buttons(rdram, 0) & button_a) != 0) {
        MEM_BU(test_flags, 0) = controller_1_a_flag;
    }
    if ((held_buttons(rdram, 1) & button_a) != 0) {
        MEM_BU(test_flags, 0) |= controller_2_a_flag;
    }
    if ((held_buttons(rdram, 0) & button_b) != 0) {
        MEM_BU(test_flags + 1, 0) = controller_1_b_flag;
    }
    draw_labels(rdram, ctx, flag_labels, flag_label_positions, flag_label_count);
}

RECOMP_FUNC void test_sound_page(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    if (MEM_BU(test_page_step, 0) == 0) {
        MEM_BU(test_page_step, 0) = 1;
        MEM_BU(sound_test_music, 0) = 0;
        MEM_BU(sound_test_effect, 0) = 0;
        MEM_B(sound_test_row, 0) = 0;
        MEM_W(sound_test_left_hold, 0) = 0;
        MEM_W(sound_test_right_hold, 0) = 0;
    }
    uint16_t pressed = pressed_buttons(rdram, 0);
    if ((pressed & button_up) != 0) {
        int8_t row = (int8_t)(MEM_B(sound_test_row, 0) - 1);
        MEM_B(sound_test_row, 0) = row < 0 ? 1 : row;
    }
    if ((pressed & button_down) != 0) {
        int8_t row = (int8_t)(MEM_B(sound_test_row, 0) + 1);
        MEM_B(sound_test_row, 0) = row > 1 ? 0 : row;
    }
    int8_t row = MEM_B(sound_test_row, 0);
    if (row == 0 || row == 1) {
        uint32_t at = row == 0 ? sound_test_music : sound_test_effect;
        int32_t last = row == 0 ? last_music : last_effect;
        int32_t number = MEM_B(at, 0);
        number = repeat_step(rdram, sound_test_left_hold, button_left, number, -1, last);
        number = repeat_step(rdram, sound_test_right_hold, button_right, number, 1, last);
        MEM_B(at, 0) = (int8_t)number;
    }
    if ((pressed & button_a) != 0) {
        if (row == 0) {
            call_routine(music_play, rdram, ctx, MEM_BU(sound_test_music, 0));
        } else if (row == 1) {
            call_routine(sound_play, rdram, ctx, MEM_BU(sound_test_effect, 0));
        }
    }
    if ((pressed & button_b) != 0) {
        call_routine(music_stop, rdram, ctx);
        call_routine(sound_stop_effects, rdram, ctx);
    }
    draw_labels(rdram, ctx, sound_labels, sound_label_positions, sound_label_count);
    draw_number(rdram, ctx, sound_number_format, MEM_BU(sound_test_music, 0), 220, 60, colour_normal);
    draw_number(rdram, ctx, sound_number_format, MEM_BU(sound_test_effect, 0), 220, 80, colour_normal);
    draw_text(rdram, ctx, cursor_mark, 70, 60 + 20 * MEM_B(sound_test_row, 0));
}
