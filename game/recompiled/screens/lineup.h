// The character line-up of the game set-up screen: where its sprite objects
// live, the per-character tables they read, and the picks they report.
#pragma once

#include <cstdint>

#include "match/sprite_objects.h"
#include "screens/main_menu.h"

namespace zbc::game::screens::lineup {

using namespace zbc::game::sprites;

// Aux objects 0 to 3 are the two pairs of cursors, 4 to 13 the icons; main
// objects 0 to 3 the four characters.
constexpr uint32_t cursor_count = 4, first_icon = 4, icon_count = 10, character_count = 4;

// The character each player's cursor points at (0xFF: no such player).
constexpr uint32_t lineup_pick = 0x800E515C;
constexpr uint8_t no_pick = 0xFF;
constexpr uint32_t player_choices = 0x801D7B8B;

// Game data.
constexpr uint32_t lineup_kinds = 0x80087E2C;    // kind of line-up character i
constexpr uint32_t menu_char_pos = 0x80087E74;   // (x, y) of character i in place
constexpr uint32_t icon_positions = 0x80087F38;  // (x, y): a cursor's offset, an icon's place
constexpr uint32_t cursor_pictures = 0x80087F24; // picture numbers of cursors 0 to 3
constexpr uint32_t icon_pictures = 0x80087F28;   // picture numbers of icons 4 to 13
constexpr uint32_t picture_records = 0x800870F4; // 4 bytes a picture, +3 its image
constexpr uint32_t choice_characters = 0x80087F34;
constexpr uint32_t character_palettes = 0x80089CB0; // sprite_palette_sets[6]

// Animations of a line-up character.
constexpr uint8_t anim_confirmed = 12, anim_away = 13, anim_ready = 17;

// Off to the right of the 320-pixel screen; gone once past x -99.
constexpr int32_t offscreen_right = 320, gone_left_below = -99, slide_step = 6;

constexpr uint32_t pick_confirmed = 0x53;

inline uint32_t player_record(uint32_t side) {
    return side != 0 ? player_2 : player_1;
}
inline bool takes_part(uint8_t* rdram, uint32_t record) {
    return MEM_BU(record, 0) != 0;
}
inline bool both_take_part(uint8_t* rdram) {
    return takes_part(rdram, player_1) && takes_part(rdram, player_2);
}
inline int32_t position_x(uint8_t* rdram, uint32_t table, uint32_t n) {
    return MEM_W(table + 8 * n, 0);
}
inline int32_t position_y(uint8_t* rdram, uint32_t table, uint32_t n) {
    return MEM_W(table + 8 * n, 4);
}

} // namespace zbc::game::screens::lineup
