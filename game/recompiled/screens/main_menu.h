// The main menu screen's state at its guest addresses and the pieces of its
// per-frame routine that the option pages share with the menu's own pages.
#pragma once

#include <cstdint>

#include "recomp/guest_memory.h"
#include "sdk/translated.h"

namespace zbc::game::screens {

constexpr uint32_t screen_id = 0x801D7B70;
constexpr uint32_t screen_phase = 0x801D7B71;
constexpr uint32_t screen_countdown = 0x801D7B74;
constexpr uint32_t menu_cursor = 0x801D7B76;
constexpr uint32_t wipe_active = 0x801D7B8D;
constexpr uint32_t menu_back_flag = 0x800DB050;
constexpr uint32_t menu_players = 0x8007F418;
constexpr uint32_t menu_handoff = 0x8007F419;
constexpr uint32_t menu_skip_flag = 0x8007F41A;
constexpr uint32_t menu_row = 0x8007F41B;
constexpr uint32_t menu_row_p1 = 0x8007F41C;
constexpr uint32_t menu_row_p2 = 0x8007F41D;
constexpr uint32_t menu_pad_count = 0x800C3F50;
constexpr uint32_t menu_item_palette = 0x800C3F59;
constexpr uint32_t screen_windows = 0x800D5030;
constexpr uint32_t pad_connected_mask = 0x801D2087;

constexpr uint32_t player_1 = 0x801D25A0;
constexpr uint32_t player_2 = 0x801D79F0;

// The message window fields the pages write.
namespace window {
constexpr uint32_t active = 0x00, steps = 0x04, x = 0x08, y = 0x0C, text = 0x14, halfword_66 = 0x66, word_6c = 0x6C;
} // namespace window

// Buttons of the pad records.
namespace button {
constexpr uint16_t a = 0x8000, b = 0x4000, start = 0x1000, up = 0x0800, down = 0x0400, left = 0x0200,
                   right = 0x0100, l = 0x0020, r = 0x0010;
} // namespace button

constexpr uint8_t wipe_covering = 3;
constexpr uint8_t item_palette_normal = 11, item_palette_chosen = 12;

// Sounds, played on the side of the controller that acted.
constexpr uint32_t sound_move = 3, sound_change = 0, sound_confirm = 15, sound_refuse = 10;
// Played centred.
constexpr uint32_t sound_back = 7;
constexpr uint32_t menu_music = 2;

// Buttons newly pressed this frame on a controller port.
inline uint16_t pad_pressed(uint8_t* rdram, uint32_t port) {
    return MEM_HU(0x800CCC38 + 6 * port, 0);
}

// The connected controllers among ports 0 to 3.
inline uint8_t connected_pad_count(uint8_t* rdram) {
    uint8_t mask = MEM_BU(pad_connected_mask, 0);
    uint8_t count = 0;
    for (uint32_t port = 0; port < 4; port++) {
        count += (mask >> port) & 1;
    }
    return count;
}

// The three-band background of the menus: its four objects set up with their
// images read, and each frame queued with the middle band moved on.
void menu_backgrounds_set_up(uint8_t* rdram, recomp_context* ctx);
void menu_backgrounds_queue(uint8_t* rdram, recomp_context* ctx);

// Makes a window open and type the text anew.
void window_restart(uint8_t* rdram, uint32_t window_record, uint32_t text);
// A window of the page, taken with msg_window_alloc into screen_windows[slot]
// and set up at (x, y) with the text; none is set up when none was free.
void window_create(uint8_t* rdram, recomp_context* ctx, uint32_t slot, int32_t x, int32_t y, uint32_t text);

void all_item_palettes_normal(uint8_t* rdram);
void sound_on_side(uint8_t* rdram, recomp_context* ctx, uint32_t sound, uint32_t side);

// The option pages, phases 7 to 12.
void options_page_open(uint8_t* rdram, recomp_context* ctx);
void options_input(uint8_t* rdram, recomp_context* ctx, uint32_t port);
void options_close(uint8_t* rdram, recomp_context* ctx);
void button_page_input(uint8_t* rdram, recomp_context* ctx, uint32_t port);
void button_page_close(uint8_t* rdram, recomp_context* ctx);
void option_page_texts(uint8_t* rdram, recomp_context* ctx, uint8_t phase);

} // namespace zbc::game::screens
