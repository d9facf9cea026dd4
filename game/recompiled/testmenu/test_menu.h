// The test menu's state at its guest addresses and what its pages share: the
// controller-1 buttons, text placed by the game's position tables, numbers
// printed into the text buffer and commands appended to the frame's list.
#pragma once

#include <cstdint>
#include <iterator>

#include "flow/flow_state.h"
#include "sdk/translated.h"

namespace zbc::game::testmenu {

// The menu's state and the step of the page it shows (the draw-control bytes
// of the sub-screens, reused while the menu runs).
constexpr uint32_t sub_screen_id = flow::sub_screen_id, test_page_step = 0x801D5583;
constexpr uint32_t draw_control_word = flow::draw_path;
constexpr uint32_t test_menu_cursor = 0x800910A3;

// The options as they were when the menu opened: +0x00..+0x03, then
// +0x1A..+0x1F of the option block.
constexpr uint32_t option_snapshot_first = 0x800CD514, option_snapshot_second = 0x800D2738;

// Match settings and coin rules the menu writes besides those of the options.
constexpr uint32_t test_menu_flag = 0x801D2075, edit_saved_switch_c = 0x801D2082;
constexpr uint32_t edit_prev_coin_rule = 0x801D2083, pads_present = 0x801D2087;
constexpr uint32_t test_flags = 0x801D7B42;

constexpr uint32_t gfx_dl_head = 0x800D2FE4;
constexpr uint32_t print_buffer = 0x800E7458;

// Game data shared by the pages.
constexpr uint32_t cursor_mark = 0x800AE78C;
constexpr uint32_t option_reference = 0x800AE268;

constexpr uint16_t button_a = 0x8000, button_b = 0x4000, button_start = 0x1000;
constexpr uint16_t button_up = 0x0800, button_down = 0x0400, button_left = 0x0200, button_right = 0x0100;
constexpr uint16_t button_c_up = 0x0008;

enum TextColour : uint32_t { colour_normal = 0, colour_highlight = 1 };

// The pages that end by themselves go back to the menu's list.
inline void back_to_menu(uint8_t* rdram) {
    MEM_B(sub_screen_id, 0) = 1;
    MEM_BU(test_page_step, 0) = 0;
}

inline uint16_t held_buttons(uint8_t* rdram, uint32_t controller) {
    return flow::held_buttons(rdram, controller);
}
inline uint16_t pressed_buttons(uint8_t* rdram, uint32_t controller) {
    return flow::pressed_buttons(rdram, controller);
}
// Every button of the mask held together on controller 1.
inline bool holds_all(uint8_t* rdram, uint16_t mask) {
    return (held_buttons(rdram, 0) & mask) == mask;
}

// A position table's coordinate (signed halfwords of the game data).
inline int32_t table_coordinate(uint8_t* rdram, uint32_t at) {
    return MEM_H(at, 0);
}

inline void draw_text(uint8_t* rdram, recomp_context* ctx, uint32_t string, int32_t x, int32_t y,
                      uint32_t colour = colour_normal) {
    call_routine(text_draw_string, rdram, ctx, string, (uint32_t)x, (uint32_t)y, colour);
}

// Entry i of a string-pointer table T at the {x, y} pair i of the position
// table P, for i below count.
inline void draw_labels(uint8_t* rdram, recomp_context* ctx, uint32_t strings, uint32_t positions, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        draw_text(rdram, ctx, MEM_WU(strings, 4 * i), table_coordinate(rdram, positions + 4 * i),
                  table_coordinate(rdram, positions + 4 * i + 2));
    }
}

// The number through the game's print into the text buffer, then drawn.
inline void draw_number(uint8_t* rdram, recomp_context* ctx, uint32_t format, int32_t number, int32_t x, int32_t y,
                        uint32_t colour) {
    call_routine(game_sprintf, rdram, ctx, print_buffer, format, (uint32_t)number);
    draw_text(rdram, ctx, print_buffer, x, y, colour);
}

inline void emit(uint8_t* rdram, uint32_t w0, uint32_t w1) {
    uint32_t head = MEM_WU(gfx_dl_head, 0);
    MEM_W(head, 0) = (int32_t)w0;
    MEM_W(head, 4) = (int32_t)w1;
    MEM_W(gfx_dl_head, 0) = (int32_t)(head + 8);
}

// True when any of the ten option bytes differs from the game's reference
// values, which the menu shows by highlighting the options' line.
inline bool options_differ_from_reference(uint8_t* rdram) {
    constexpr uint32_t options[] = {
        flow::option::handicap,  flow::option::switch_a,       flow::option::switch_b, flow::option::wins_needed,
        flow::option::coin_rule, flow::option::coin_slot_mode, flow::option::switch_c, flow::option::sound_on,
        flow::option::mono,      flow::option::diagonal_filter,
    };
    for (uint32_t i = 0; i < std::size(options); i++) {
        if (MEM_BU(options[i], 0) != MEM_BU(option_reference, i)) {
            return true;
        }
    }
    return false;
}

} // namespace zbc::game::testmenu
