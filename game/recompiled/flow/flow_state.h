// The game flow's state at its guest addresses: the option bytes, the match
// settings and coin rules rebuilt from them, the two player panels and the
// bytes through which the panels, the screens and the match talk to each
// other; and the calls into the sound interface.
#pragma once

#include <cstdint>

#include "match/match_state.h"
#include "sdk/translated.h"

namespace zbc::game::flow {

// The ten option bytes and the rest of their 32-byte block.
namespace option {
constexpr uint32_t block = 0x801D0B60;
constexpr uint32_t handicap = 0x801D0B60, switch_a = 0x801D0B61, switch_b = 0x801D0B62;
constexpr uint32_t wins_needed = 0x801D0B63;
constexpr uint32_t coin_rule = 0x801D0B7A, coin_slot_mode = 0x801D0B7B, switch_c = 0x801D0B7C;
constexpr uint32_t sound_on = 0x801D0B7D, mono = 0x801D0B7E, diagonal_filter = 0x801D0B7F;
} // namespace option

// The match settings block (56 bytes), rebuilt by every game-state reset.
namespace config {
constexpr uint32_t block = 0x801D2070, size = 56;
constexpr uint32_t options_applied = 0x801D2070, joined = 0x801D2071, playing = 0x801D2072;
constexpr uint32_t continue_side = 0x801D2073, game_on = 0x801D2074, handicap = 0x801D2076;
constexpr uint32_t wins_needed = 0x801D2077, sound_on = 0x801D2079, switch_c = 0x801D207A;
constexpr uint32_t two_credit_start = 0x801D207B, switch_a = 0x801D207E;
constexpr uint32_t coins_per_batch_minus_one = 0x801D207F, coin_sum = 0x801D2080, switch_b = 0x801D2081;
constexpr uint32_t countdown_over = 0x801D2084, mono = 0x801D2085, diagonal_filter = 0x801D2086;
constexpr uint32_t saved_records = 0x801D2094, saved_records_size = 12;
} // namespace config

// The coin and credit rules and counters (32 bytes).
namespace rules {
constexpr uint32_t block = 0x801D7B30;
// Slot k: state byte at + 4k, its timer at + 4k + 1.
constexpr uint32_t coin_slots = 0x801D7B30;
// Record k: credits at + 4k, coins counted toward the next batch at + 4k + 2.
constexpr uint32_t credit_records = 0x801D7B38;
constexpr uint32_t record_credits = 0, record_coins = 2;
constexpr uint32_t coins_per_batch = 0x801D7B40, credits_per_batch = 0x801D7B41;
// Histories of switch 0, switch 1 and of a third switch that nothing feeds.
constexpr uint32_t coin_bits = 0x801D7B44;
constexpr uint32_t coin_total = 0x801D7B47, title_text = 0x801D7B49, coin_slot_mode = 0x801D7B4A;
constexpr uint32_t two_credit_start = 0x801D7B4B, coin_hold = 0x801D7B4C, flow_restart = 0x801D7B4D;
} // namespace rules

constexpr uint32_t credit_record(uint32_t k) {
    return rules::credit_records + 4 * k;
}

// The two player panels (28 bytes each).
constexpr uint32_t panel_size = 28;
constexpr uint32_t panels[2] = {0x801D8A80, 0x801D8A9C};
namespace panel {
constexpr uint32_t state = 0x00, substate = 0x01, side = 0x04, display = 0x05, count = 0x06, ticks = 0x08;
constexpr uint32_t credit_mark = 0x0A, letter = 0x0C, rank = 0x0D, saved_state = 0x0E, saved_display = 0x0F;
constexpr uint32_t name = 0x10, cursor = 0x15, rejoined = 0x16, continue_flag = 0x17, player = 0x18;
} // namespace panel

// Panel states (the indices of the game's panel-state table) and display modes.
enum PanelState : uint8_t {
    panel_state_start = 0,
    panel_state_play_solo = 1,
    panel_state_continue = 2,
    panel_state_ranking = 3,
    panel_state_game_over = 4,
    panel_state_no_credit = 5,
    panel_state_ready = 6,
    panel_state_play_versus = 7,
    panel_state_wait_end = 8,
    panel_state_wait_other = 9,
    panel_state_held = 10,
    panel_state_wait_continue_screen = 11,
    panel_state_mode_held = 12,
};
constexpr uint32_t panel_state_table = 0x8007DE84;

enum DisplayMode : uint8_t {
    display_credit = 0,
    display_ready = 1,
    display_free_play = 2,
    display_countdown = 3,
    display_game_over = 4,
    display_wait = 5,
    display_name_entry = 6,
    display_wins = 9,
    display_other_plays = 10,
};

// Screen selection and the flow's bytes among the screens' state.
constexpr uint32_t draw_path = 0x801D5580, other_screen_id = 0x801D5581, sub_screen_id = 0x801D5582;
constexpr uint32_t screen_id = 0x801D7B70, play_freeze = 0x801D7B7D, flow_end_hold = 0x801D7B7E;
constexpr uint32_t scene_exit = 0x801D7B83, match_rule = 0x801D7B85, banner_off = 0x801D7B89;
constexpr uint32_t char_select = 0x801D7B8B, countdown_shown = 0x801D7B8C, players_hold = 0x801D7B8D;
constexpr uint32_t panel_hold = 0x801D7B8E, scene_extra_hold = 0x801D7B94, menu_mode_flag = 0x801D7B98;
constexpr uint32_t panel_player_fixed = 0x801D7B9C, ranking_rank = 0x801D7BA0, panel_text_alt = 0x801D7BA1;
constexpr uint32_t panel_wins_shown = 0x801D7BA2, flow_text_off = 0x801D7BA3;
constexpr uint32_t match_newcomer = 0x801D7BB8, panel_player = 0x801D7BBC, draw_frame_counter = 0x801D7BC0;
constexpr uint32_t banner_alpha = 0x801D8A3F, banner_scale = 0x801D8A44;

// The two player records.
constexpr uint32_t player_1 = 0x801D25A0, player_2 = 0x801D79F0;
constexpr uint32_t player_record_size = 316;
namespace player {
constexpr uint32_t joined = 0x00, flags = 0x05, newcomer_mark = 0x4E, player_type = 0x5A, wins_shown = 0x68;
constexpr uint32_t intro_seen = 0x6D, level = 0x74, ranking_byte = 0x75, lines = 0x7E, score = 0x104;
} // namespace player

// Controllers: held and newly pressed buttons of controller k at + 6k.
constexpr uint32_t pad_held = 0x800DC760, pad_pressed = 0x800CCC38;
constexpr uint16_t button_a = 0x8000, button_b = 0x4000, button_start = 0x1000;
constexpr uint16_t button_right = 0x0100, button_left = 0x0200, coin_switch = 0x0008;

inline uint16_t held_buttons(uint8_t* rdram, uint32_t side) {
    return MEM_HU(pad_held, 6 * side);
}
inline uint16_t pressed_buttons(uint8_t* rdram, uint32_t side) {
    return MEM_HU(pad_pressed, 6 * side);
}

// The side bit of a side (bit 0 left, bit 1 right).
constexpr uint8_t side_bit(uint32_t side) {
    return (uint8_t)(side + 1);
}

inline uint32_t call_for_result(recomp_func_t* routine, uint8_t* rdram, recomp_context* ctx, uint32_t a0 = 0,
                                uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
    call_routine(routine, rdram, ctx, a0, a1, a2, a3);
    return (uint32_t)ctx->r2;
}

// The panel's player record, checked before the panel routines follow it.
#define FLOW_PANEL_PLAYER(panel_record, routine) MATCH_PLAYER_AT((panel_record) + zbc::game::flow::panel::player, routine)

// Credits plus coins of record 0, and of record 1 when each slot has its own
// record (an 8-bit sum), as the coin update and the attract task count them.
uint8_t credits_and_coins(uint8_t* rdram);

// Calls of the game's sound interface: sound_play_side(sound, side),
// sound_play_fixed(sound) and sound_stop_effects.
void play_side_sound(uint8_t* rdram, recomp_context* ctx, uint32_t sound, uint32_t side);
void play_fixed_sound(uint8_t* rdram, recomp_context* ctx, uint32_t sound);
void stop_sound_effects(uint8_t* rdram, recomp_context* ctx);

} // namespace zbc::game::flow
