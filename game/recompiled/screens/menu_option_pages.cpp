// The main menu's option pages: the options page (level, sound mode, the way
// to the button page and back) and the button-assignment page, where each
// player gives each of three actions one of five buttons.
#include "screens/main_menu.h"

#include "zbc/game/functions.h"

using namespace zbc::game;
using namespace zbc::game::screens;

namespace {

constexpr uint32_t level_setting = 0x801D2076;
constexpr uint32_t sound_mono = 0x801D2085;
// The option block keeps a copy of both settings.
constexpr uint32_t option_level = 0x801D0B60, option_sound_mono = 0x801D0B7E;
constexpr uint8_t highest_level = 4;

constexpr uint32_t button_choice = 0x800C3F44;
constexpr uint32_t button_mask_table = 0x8007F420;
constexpr uint32_t button_config = 0x801CCDA0;
constexpr int16_t button_count = 5;
constexpr uint32_t rows_per_player = 3;
// The match set-up reads each player's masks in the order rows 0, 2, 1.
constexpr uint32_t config_offsets[2][rows_per_player] = {{0x0, 0x4, 0x2}, {0x6, 0xA, 0x8}};
// What Start resets a player's three rows to.
constexpr int16_t start_choices[rows_per_player] = {0, 4, 3};

constexpr uint8_t exit_row = 3;
constexpr uint8_t level_row = 0, button_page_row = 1, sound_row = 2;

// Window layouts and texts (game data).
constexpr uint32_t window_texts = 0x8009081C;
constexpr uint32_t options_text_index = 0x8007F4B8;
constexpr uint32_t options_window_x = 0x8007F4D4, options_window_y = 0x8007F4D8;
constexpr uint32_t level_window_x = 0x8007F544;
constexpr int32_t level_window_y = 70;
constexpr uint32_t level_window = 5, sound_window = 6;
constexpr uint32_t options_windows = 8;
constexpr uint32_t button_window_x = 0x8007F514, button_window_y = 0x8007F518;
constexpr uint32_t button_text_index = 0x8007F4C8;
constexpr uint32_t button_windows = 6;

constexpr uint32_t options_cursor_y = 0x8007F490, button_cursor_y = 0x8007F4A0;
constexpr uint32_t button_names = 0x8007F42C, button_name_bytes = 20;
constexpr uint32_t cursor_mark = 0x800ACD88;
constexpr uint32_t player_1_heading = 0x800ACD8C, player_2_heading = 0x800ACD90;
constexpr uint32_t mark_palette = 2, heading_palette = 1, name_palette = 2;

constexpr uint32_t menu_music = 2;

uint32_t window_text(uint8_t* rdram, int32_t index) {
    return MEM_WU(window_texts + (uint32_t)(4 * index), 0);
}

int32_t options_index(uint8_t* rdram, uint32_t window_number) {
    return MEM_H(options_text_index + 2 * window_number, 0);
}

uint32_t choice_address(uint32_t side, uint32_t row) {
    return button_choice + 2 * (rows_per_player * side + row);
}

int16_t choice(uint8_t* rdram, uint32_t side, uint32_t row) {
    return MEM_H(choice_address(side, row), 0);
}

void set_choice(uint8_t* rdram, uint32_t side, uint32_t row, int16_t value) {
    MEM_H(choice_address(side, row), 0) = value;
}

uint32_t row_of_side(uint32_t side) {
    return side == 0 ? menu_row_p1 : menu_row_p2;
}

bool wipe_closed(uint8_t* rdram, recomp_context* ctx) {
    call_routine(wipe_step_fast, rdram, ctx, 0);
    return (uint32_t)ctx->r2 != 0;
}

void level_window_update(uint8_t* rdram, recomp_context* ctx, uint8_t level, uint32_t port) {
    MEM_BU(option_level, 0) = level;
    uint32_t record = MEM_WU(screen_windows + 4 * level_window, 0);
    if (record != 0) {
        window_restart(rdram, record, window_text(rdram, options_index(rdram, level_window) + level));
        MEM_W(record, window::x) = MEM_W(level_window_x + 4 * level, 0);
    }
    sound_on_side(rdram, ctx, sound_change, port);
}

// Up from row 0 gives the exit row, down from it row 0.
uint8_t row_moved(uint8_t row, uint16_t pressed) {
    if ((pressed & button::up) != 0) {
        return row == 0 ? exit_row : (uint8_t)(row - 1);
    }
    return row == exit_row ? 0 : (uint8_t)(row + 1);
}

void side_row_input(uint8_t* rdram, recomp_context* ctx, uint32_t side) {
    uint16_t pressed = pad_pressed(rdram, side);
    if ((pressed & (button::up | button::down)) != 0) {
        uint32_t row = row_of_side(side);
        MEM_BU(row, 0) = row_moved(MEM_BU(row, 0), pressed);
        sound_on_side(rdram, ctx, sound_move, side);
    }
}

void side_value_input(uint8_t* rdram, recomp_context* ctx, uint32_t side) {
    uint8_t row = MEM_BU(row_of_side(side), 0);
    if (row == exit_row) {
        return;
    }
    uint16_t pressed = pad_pressed(rdram, side);
    int16_t value = choice(rdram, side, row);
    if ((pressed & button::right) != 0) {
        set_choice(rdram, side, row, value == button_count - 1 ? 0 : (int16_t)(value + 1));
        sound_on_side(rdram, ctx, sound_change, side);
    } else if ((pressed & button::left) != 0) {
        set_choice(rdram, side, row, value == 0 ? (int16_t)(button_count - 1) : (int16_t)(value - 1));
        sound_on_side(rdram, ctx, sound_change, side);
    }
}

// A choice equal to the one it is compared with moves on by one, or to 0
// past the last button.
void step_if_equal(uint8_t* rdram, uint32_t side, uint32_t moved_row, uint32_t against_row) {
    int16_t against = choice(rdram, side, against_row);
    if (choice(rdram, side, moved_row) == against) {
        set_choice(rdram, side, moved_row,
                   against == button_count - 1 ? 0 : (int16_t)(choice(rdram, side, moved_row) + 1));
    }
}

// The row under the side's cursor keeps its value while it is edited; once
// the cursor is on the exit row (or the page closes) every row is resolved.
void duplicates_resolve(uint8_t* rdram, uint32_t side) {
    uint8_t row = MEM_BU(row_of_side(side), 0);
    if (row < rows_per_player && MEM_BU(screen_phase, 0) == 11) {
        uint32_t a = (row + 1u) % rows_per_player, b = (row + 2u) % rows_per_player;
        step_if_equal(rdram, side, b, a);
        return;
    }
    step_if_equal(rdram, side, 2, 0);
    step_if_equal(rdram, side, 0, 1);
    step_if_equal(rdram, side, 1, 2);
}

void button_config_write(uint8_t* rdram) {
    for (uint32_t side = 0; side < 2; side++) {
        for (uint32_t row = 0; row < rows_per_player; row++) {
            uint32_t index = (uint32_t)(int32_t)choice(rdram, side, row);
            MEM_HU(button_config + config_offsets[side][row], 0) = MEM_HU(button_mask_table + 2 * index, 0);
        }
    }
}

void button_page_open(uint8_t* rdram, recomp_context* ctx) {
    for (int16_t k = 0; k < button_count; k++) {
        uint16_t mask = MEM_HU(button_mask_table + 2 * (uint32_t)k, 0);
        for (uint32_t side = 0; side < 2; side++) {
            for (uint32_t row = 0; row < rows_per_player; row++) {
                if ((mask & MEM_HU(button_config + config_offsets[side][row], 0)) != 0) {
                    set_choice(rdram, side, row, k);
                }
            }
        }
    }
    MEM_BU(menu_pad_count, 0) = connected_pad_count(rdram);
    msg_windows_reset(rdram, ctx);
    for (uint32_t i = 0; i < button_windows; i++) {
        window_create(rdram, ctx, i, MEM_W(button_window_x + 8 * i, 0), MEM_W(button_window_y + 8 * i, 0),
                      window_text(rdram, MEM_H(button_text_index + 2 * i, 0)));
    }
}

void text(uint8_t* rdram, recomp_context* ctx, uint32_t string, int32_t x, int32_t y, uint32_t palette) {
    call_routine(text_draw_big, rdram, ctx, string, (uint32_t)x, (uint32_t)y, palette);
}

} // namespace

namespace zbc::game::screens {

void options_page_open(uint8_t* rdram, recomp_context* ctx) {
    for (uint32_t i = 0; i < options_windows; i++) {
        int32_t index = options_index(rdram, i);
        int32_t x = MEM_W(options_window_x + 8 * i, 0);
        int32_t y = MEM_W(options_window_y + 8 * i, 0);
        if (i == level_window) {
            index += MEM_BU(level_setting, 0);
            x = MEM_W(level_window_x + 4 * (uint32_t)MEM_BU(level_setting, 0), 0);
            y = level_window_y;
        } else if (i == sound_window) {
            index += MEM_BU(sound_mono, 0);
        }
        window_create(rdram, ctx, i, x, y, window_text(rdram, index));
    }
}

void options_input(uint8_t* rdram, recomp_context* ctx, uint32_t port) {
    uint16_t pressed = pad_pressed(rdram, port);
    uint8_t row = MEM_BU(menu_row, 0);
    if ((pressed & (button::up | button::down)) != 0) {
        MEM_BU(menu_row, 0) = row_moved(row, pressed);
        sound_on_side(rdram, ctx, sound_move, port);
    } else if (row == level_row && (pressed & (button::left | button::right)) != 0) {
        uint8_t level = MEM_BU(level_setting, 0);
        if ((pressed & button::right) != 0) {
            if (level < highest_level) {
                MEM_BU(level_setting, 0) = (uint8_t)(level + 1);
                level_window_update(rdram, ctx, (uint8_t)(level + 1), port);
            }
        } else if (level > 0) {
            MEM_BU(level_setting, 0) = (uint8_t)(level - 1);
            level_window_update(rdram, ctx, (uint8_t)(level - 1), port);
        }
    } else if (row == sound_row && (pressed & (button::left | button::right)) != 0) {
        uint8_t mono = (uint8_t)(1 - MEM_BU(sound_mono, 0));
        MEM_BU(sound_mono, 0) = mono;
        MEM_BU(option_sound_mono, 0) = mono;
        uint32_t record = MEM_WU(screen_windows + 4 * sound_window, 0);
        if (record != 0) {
            window_restart(rdram, record, window_text(rdram, options_index(rdram, sound_window) + mono));
        }
        sound_on_side(rdram, ctx, sound_change, port);
    }
    if ((pressed & button::a) != 0) {
        row = MEM_BU(menu_row, 0);
        if (row == button_page_row) {
            MEM_BU(screen_phase, 0) = 9;
            MEM_BU(menu_row_p1, 0) = 0;
            MEM_BU(menu_row_p2, 0) = 0;
            sound_on_side(rdram, ctx, sound_confirm, port);
        } else if (row == exit_row) {
            MEM_BU(screen_phase, 0) = 9;
            sound_on_side(rdram, ctx, sound_confirm, port);
        }
    }
}

void options_close(uint8_t* rdram, recomp_context* ctx) {
    if (!wipe_closed(rdram, ctx)) {
        return;
    }
    sprite_objects_clear(rdram, ctx);
    msg_windows_reset(rdram, ctx);
    uint8_t row = MEM_BU(menu_row, 0);
    if (row == exit_row) {
        MEM_BU(screen_phase, 0) = 4;
        sprite_objects_clear(rdram, ctx);
        func_80041910(rdram, ctx);
        all_item_palettes_normal(rdram);
        MEM_H(menu_cursor, 0) = 0;
        call_routine(music_play, rdram, ctx, menu_music);
    } else if (row == button_page_row) {
        MEM_BU(screen_phase, 0) = 10;
        button_page_open(rdram, ctx);
    }
}

void button_page_input(uint8_t* rdram, recomp_context* ctx, uint32_t port) {
    const uint32_t other = 1 - port;
    const bool two_pads = MEM_BU(menu_pad_count, 0) >= 2;
    side_row_input(rdram, ctx, port);
    if (two_pads) {
        side_row_input(rdram, ctx, other);
    }
    for (uint32_t side = 0; side < 2; side++) {
        if ((pad_pressed(rdram, side) & button::start) != 0) {
            for (uint32_t row = 0; row < rows_per_player; row++) {
                set_choice(rdram, side, row, start_choices[row]);
            }
        }
    }
    side_value_input(rdram, ctx, 0);
    side_value_input(rdram, ctx, 1);
    if (MEM_BU(menu_row_p1, 0) == exit_row || MEM_BU(menu_row_p2, 0) == exit_row) {
        if ((pad_pressed(rdram, port) & button::a) != 0) {
            MEM_BU(screen_phase, 0) = 12;
            sound_on_side(rdram, ctx, sound_confirm, port);
        } else if (two_pads && (pad_pressed(rdram, other) & button::a) != 0) {
            MEM_BU(screen_phase, 0) = 12;
            sound_on_side(rdram, ctx, sound_confirm, other);
        }
    }
    duplicates_resolve(rdram, port);
    if (two_pads) {
        duplicates_resolve(rdram, other);
    }
    button_config_write(rdram);
}

void button_page_close(uint8_t* rdram, recomp_context* ctx) {
    if (wipe_closed(rdram, ctx)) {
        sprite_objects_clear(rdram, ctx);
        MEM_BU(screen_phase, 0) = 6;
        MEM_H(menu_cursor, 0) = 3;
    }
}

void option_page_texts(uint8_t* rdram, recomp_context* ctx, uint8_t phase) {
    if (phase <= 9) {
        text(rdram, ctx, cursor_mark, 48, MEM_W(options_cursor_y + 4 * (uint32_t)MEM_BU(menu_row, 0), 0),
             mark_palette);
        return;
    }
    text(rdram, ctx, cursor_mark, 48, MEM_W(button_cursor_y + 4 * (uint32_t)MEM_BU(menu_row_p1, 0), 0),
         mark_palette);
    text(rdram, ctx, cursor_mark, 256, MEM_W(button_cursor_y + 4 * (uint32_t)MEM_BU(menu_row_p2, 0), 0),
         mark_palette);
    text(rdram, ctx, player_1_heading, 96, 45, heading_palette);
    text(rdram, ctx, player_2_heading, 192, 45, heading_palette);
    // The names sit 4 or 3.5 glyphs left of the centre for player 1 and 2 or
    // 2.5 right of it for player 2, the longer name being the first button's.
    for (uint32_t row = 0; row < rows_per_player; row++) {
        int32_t y = (int32_t)(77 + 32 * row);
        int16_t first = choice(rdram, 0, row), second = choice(rdram, 1, row);
        text(rdram, ctx, button_names + (uint32_t)(button_name_bytes * first), first == 0 ? 96 : 104, y,
             name_palette);
        text(rdram, ctx, button_names + (uint32_t)(button_name_bytes * second), second == 0 ? 192 : 200, y,
             name_palette);
    }
}

} // namespace zbc::game::screens
