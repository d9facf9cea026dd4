// The ranking: when a side's game ends without a continue, its score is
// compared with one of four top-ten tables; a score that ranks is inserted
// and the player enters a name of up to three letters on the side's
// controller, which the panel shows while it is entered.
#include "flow/flow_state.h"

using namespace zbc::game;
using namespace zbc::game::flow;

namespace {

// Four tables of ten 16-byte entries, rank 0 the best.
constexpr uint32_t ranking_tables = 0x801D0B90;
constexpr uint32_t table_size = 0xA0, entry_size = 0x10, ranks = 10;
namespace entry {
constexpr uint32_t play_time = 0x00, minutes = 0x01, ranking_byte = 0x04, score = 0x08, name = 0x0C;
} // namespace entry

constexpr uint32_t play_time_total = 0x801D7B68;
// The letter of each index; index 47 takes a letter back and 48 ends the name.
constexpr uint32_t name_letters = 0x8007DE50;
constexpr uint8_t letter_back = 47, letter_end = 48;
constexpr uint32_t name_block_list = 0x8007C88C;
constexpr uint32_t name_list_end = 0x800AC788;
constexpr uint32_t replacement_name = 0x800AC780, blank_name = 0x800AC784;
constexpr uint32_t name_repeat = 0x800B17C0, name_keys = 0x800B17C8;

constexpr int16_t entry_frames = 3600, result_frames = 180;
constexpr uint8_t last_name_position = 3, name_done = 4;
constexpr uint32_t repeat_delay = 10, repeat_period = 8;
constexpr uint16_t left_or_right = 0x0300;
constexpr uint16_t blink_bits = 0x0C;
constexpr uint8_t space = 0x20;
constexpr uint32_t letter_sound = 46, back_sound = 10, first_confirm_sound = 47, done_sound = 65;
constexpr uint8_t lines_table = 2, levels_cap = 99;

enum Substate : uint8_t { find_rank = 0, enter_name = 1, show_result = 2 };

uint32_t table_of(uint8_t* rdram, uint32_t player) {
    int8_t type = MEM_B(player, player::player_type);
    uint32_t t = 0;
    switch (MEM_BU(menu_mode_flag, 0)) {
    case 0:
        t = type == 1 ? 1 : 0;
        break;
    case 1:
        t = type == 0 ? 3 : type == 2 ? 2 : 0;
        break;
    default:
        break;
    }
    return ranking_tables + table_size * t;
}

uint32_t entry_at(uint32_t table, uint32_t k) {
    return table + entry_size * k;
}

void leave_for_game_over(uint8_t* rdram, uint32_t record) {
    MEM_BU(record, panel::state) = panel_state_game_over;
    MEM_BU(record, panel::substate) = 0;
    // The game's mask keeps this side's bit and drops the other side's.
    MEM_BU(panel_hold, 0) = (uint8_t)(MEM_BU(panel_hold, 0) & side_bit(MEM_BU(record, panel::side)));
}

bool blink_off(uint8_t* rdram) {
    return (MEM_HU(draw_frame_counter, 0) & blink_bits) == 0;
}

void insert_score(uint8_t* rdram, recomp_context* ctx, uint32_t record, uint32_t player) {
    uint32_t table = table_of(rdram, player);
    uint32_t score = MEM_WU(player, player::score);
    uint32_t k = 0;
    while (k < ranks && MEM_WU(entry_at(table, k), entry::score) >= score) {
        k++;
    }
    if (k == ranks) {
        leave_for_game_over(rdram, record);
        return;
    }
    // Bytes 5 to 7 of an entry stay where they are.
    for (uint32_t i = ranks - 1; i > k; i--) {
        uint32_t to = entry_at(table, i), from = entry_at(table, i - 1);
        for (uint32_t b = 0; b <= entry::ranking_byte; b++) {
            MEM_BU(to, b) = MEM_BU(from, b);
        }
        MEM_W(to, entry::score) = MEM_W(from, entry::score);
        call_routine(game_strcpy, rdram, ctx, to + entry::name, from + entry::name);
    }
    play_time_sum(rdram, ctx);
    uint32_t ranked = entry_at(table, k);
    for (uint32_t b = 0; b < 4; b++) {
        MEM_BU(ranked, entry::play_time + b) = MEM_BU(play_time_total, b);
    }
    MEM_BU(ranked, entry::ranking_byte) = MEM_BU(player, player::ranking_byte);
    MEM_W(ranked, entry::score) = (int32_t)score;
    MEM_BU(record, panel::rank) = (uint8_t)k;
    MEM_BU(ranking_rank, 0) = (uint8_t)k;
    if (MEM_B(player, player::player_type) == lines_table) {
        int32_t value = MEM_HU(player, player::lines) / 10 + 5 * (10 - (int32_t)MEM_BU(player, player::level));
        MEM_BU(ranked, entry::minutes) = (uint8_t)(value < levels_cap ? value : levels_cap);
    }
    MEM_H(record, panel::count) = entry_frames;
    MEM_BU(record, panel::substate) = enter_name;
    MEM_BU(record, panel::cursor) = 0;
    MEM_BU(record, panel::letter) = 0;
    MEM_W(record, panel::name) = 0;
    MEM_BU(record, panel::display) = display_name_entry;
    MEM_W(name_repeat, 0) = 0;
    MEM_W(name_repeat, 4) = 0;
    MEM_BU(scene_extra_hold, 0) = 1;
}

void name_byte(uint8_t* rdram, uint32_t record, uint32_t position, uint8_t value) {
    MEM_BU(record, panel::name + position) = value;
}

void cursor_back(uint8_t* rdram, uint32_t record) {
    uint8_t cursor = MEM_BU(record, panel::cursor);
    MEM_BU(record, panel::cursor) = cursor == 0 ? 0 : (uint8_t)(cursor - 1);
}

void enter_letters(uint8_t* rdram, recomp_context* ctx, uint32_t record, uint32_t player) {
    uint32_t side = MEM_BU(record, panel::side);
    uint16_t held = held_buttons(rdram, side), pressed = pressed_buttons(rdram, side);
    uint16_t keys = pressed;
    if ((held & left_or_right) == 0) {
        MEM_W(name_repeat, 0) = 0;
    } else {
        uint32_t repeat = MEM_WU(name_repeat, 0) + 1;
        MEM_W(name_repeat, 0) = (int32_t)repeat;
        if (repeat >= repeat_delay && repeat % repeat_period == 0) {
            keys = held;
        }
    }
    MEM_HU(name_keys, 0) = keys;

    uint8_t letter = MEM_BU(record, panel::letter);
    if ((keys & button_right) != 0) {
        letter = letter == letter_end ? 0 : (uint8_t)(letter + 1);
        play_side_sound(rdram, ctx, letter_sound, side);
    }
    if ((keys & button_left) != 0) {
        letter = letter == 0 ? letter_end : (uint8_t)(letter - 1);
        play_side_sound(rdram, ctx, letter_sound, side);
    }
    // The last position takes only "back" or "end".
    if (MEM_BU(record, panel::cursor) == last_name_position) {
        if (letter == 0) {
            letter = 1;
        }
        letter = (uint8_t)(letter_end - (letter & 1));
    }
    MEM_BU(record, panel::letter) = letter;

    if ((pressed & button_b) != 0) {
        name_byte(rdram, record, MEM_BU(record, panel::cursor), 0);
        cursor_back(rdram, record);
        play_side_sound(rdram, ctx, back_sound, side);
    }
    uint8_t cursor = MEM_BU(record, panel::cursor);
    if ((pressed & button_a) != 0) {
        if (letter == letter_back) {
            name_byte(rdram, record, cursor, 0);
            cursor_back(rdram, record);
        } else if (letter == letter_end) {
            name_byte(rdram, record, cursor, 0);
            MEM_H(record, panel::count) = 1;
            MEM_BU(record, panel::cursor) = name_done;
        } else {
            name_byte(rdram, record, cursor, MEM_BU(name_letters, letter));
            play_side_sound(rdram, ctx, first_confirm_sound + cursor, side);
            MEM_BU(record, panel::cursor) = (uint8_t)(cursor + 1);
        }
        if (MEM_BU(record, panel::cursor) == last_name_position) {
            MEM_BU(record, panel::letter) = letter_end;
        }
    } else {
        name_byte(rdram, record, cursor, blink_off(rdram) ? space : MEM_BU(name_letters, letter));
    }

    MEM_H(record, panel::count) = (int16_t)(MEM_H(record, panel::count) - 1);
    cursor = MEM_BU(record, panel::cursor);
    if (MEM_H(record, panel::count) != 0 && cursor <= last_name_position) {
        return;
    }
    MEM_BU(record, panel::substate) = show_result;
    MEM_H(record, panel::count) = result_frames;
    play_side_sound(rdram, ctx, done_sound, side);
    name_byte(rdram, record, cursor < name_done ? cursor : last_name_position, 0);
    uint32_t ranked = entry_at(table_of(rdram, player), MEM_BU(record, panel::rank));
    if (call_for_result(name_is_listed, rdram, ctx, record + panel::name) == 1) {
        int32_t replacement = MEM_W(replacement_name, 0);
        MEM_W(ranked, entry::name) = replacement;
        MEM_W(record, panel::name) = replacement;
    } else {
        call_routine(game_strcpy, rdram, ctx, ranked + entry::name, record + panel::name);
    }
}

void show_entered_name(uint8_t* rdram, recomp_context* ctx, uint32_t record, uint32_t player) {
    if (blink_off(rdram)) {
        MEM_W(record, panel::name) = MEM_W(blank_name, 0);
    } else {
        uint32_t ranked = entry_at(table_of(rdram, player), MEM_BU(record, panel::rank));
        call_routine(game_strcpy, rdram, ctx, record + panel::name, ranked + entry::name);
    }
    MEM_H(record, panel::count) = (int16_t)(MEM_H(record, panel::count) - 1);
    if (MEM_H(record, panel::count) == 0 ||
        (pressed_buttons(rdram, MEM_BU(record, panel::side)) & button_start) != 0) {
        leave_for_game_over(rdram, record);
        MEM_BU(scene_extra_hold, 0) = 0;
    }
}

} // namespace

RECOMP_FUNC void panel_ranking(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t record = arg0(ctx);
    uint32_t player = FLOW_PANEL_PLAYER(record, "panel_ranking");
    switch (MEM_BU(record, panel::substate)) {
    case find_rank:
        insert_score(rdram, ctx, record, player);
        break;
    case enter_name:
        enter_letters(rdram, ctx, record, player);
        break;
    case show_result:
        show_entered_name(rdram, ctx, record, player);
        break;
    default:
        break;
    }
}

RECOMP_FUNC void name_is_listed(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t name = arg0(ctx);
    // The list runs until an entry equal to its end marker.
    for (uint32_t at = name_block_list;; at += 4) {
        uint32_t listed = MEM_WU(at, 0);
        if (call_for_result(game_strcmp, rdram, ctx, listed, name_list_end) == 0) {
            set_result(ctx, 0);
            return;
        }
        if (call_for_result(game_strcmp, rdram, ctx, name, listed) == 0) {
            set_result(ctx, 1);
            return;
        }
    }
}
