// The match family's state at its guest addresses: the screen and match
// block, the draw-control bytes, the two player records' fields these
// routines touch, the game tables they index, and the call helpers they share.
#pragma once

#include <cstdint>

#include "recomp/guest_memory.h"
#include "sdk/translated.h"

namespace zbc::game::match {

// Draw control of the other screens.
constexpr uint32_t draw_path = 0x801D5580;
constexpr uint32_t other_screen_id = 0x801D5581;
constexpr uint32_t sub_screen_id = 0x801D5582;
constexpr uint32_t demo_index = 0x801D5584;
constexpr uint32_t kept_level_setting = 0x801D5586;
constexpr uint32_t other_screen_timer = 0x801D5588;

// Screen and match state.
constexpr uint32_t screen_id = 0x801D7B70;
constexpr uint32_t screen_phase = 0x801D7B71;
constexpr uint32_t screen_step = 0x801D7B72;
constexpr uint32_t screen_countdown = 0x801D7B74;
constexpr uint32_t match_freeze = 0x801D7B7D;
constexpr uint32_t all_stages_cleared = 0x801D7B7E;
constexpr uint32_t match_outcome = 0x801D7B7F;
constexpr uint32_t match_clock_frames = 0x801D7B80;
constexpr uint32_t match_clock_seconds = 0x801D7B81;
constexpr uint32_t match_clock_minutes = 0x801D7B82;
constexpr uint32_t match_clock_hours = 0x801D7BA5;
constexpr uint32_t scene_exit_flag = 0x801D7B83;
constexpr uint32_t match_stage = 0x801D7B85;
constexpr uint32_t stage_set = 0x801D7B86;
constexpr uint32_t match_variant = 0x801D7B87;
constexpr uint32_t match_mode_flag = 0x801D7B89;
constexpr uint32_t player_choices = 0x801D7B8B;
constexpr uint32_t pause_flag = 0x801D7B8F;
constexpr uint32_t stage_loading = 0x801D7B95;
constexpr uint32_t menu_special_flag = 0x801D7B98;
constexpr uint32_t player_handler_index = 0x801D7B9A;
constexpr uint32_t demo_match_flag = 0x801D7B9C;
constexpr uint32_t saved_player_choices = 0x801D7B9D;
constexpr uint32_t special_rounds = 0x801D7B9E;
constexpr uint32_t special_wins = 0x801D7B9F;
constexpr uint32_t badge_clock_frames = 0x801D7BA6;
constexpr uint32_t badge_clock_seconds = 0x801D7BA7;
constexpr uint32_t badge_clock_minutes = 0x801D7BA8;
constexpr uint32_t badge_clock_hours = 0x801D7BA9;
constexpr uint32_t stage_history = 0x801D7BAC;
constexpr uint32_t stage_column = 0x801D7BB0;
constexpr uint32_t result_player = 0x801D7BB4;
constexpr uint32_t reference_player = 0x801D7BB8;
constexpr uint32_t draw_frame_count = 0x801D7BC0;

constexpr uint8_t demo_stage = 7;

// Settings of the menus.
constexpr uint32_t game_active = 0x801D2074;
constexpr uint32_t level_setting = 0x801D2076;
constexpr uint32_t continue_allowed = 0x801D207A;

// The two players' records.
constexpr uint32_t player_1 = 0x801D25A0;
constexpr uint32_t player_2 = 0x801D79F0;
constexpr uint32_t player_record_size = 316;
constexpr uint32_t players[2] = {player_1, player_2};

namespace player {
constexpr uint32_t active = 0x00;
constexpr uint32_t play_state = 0x01;
constexpr uint32_t side = 0x05;
constexpr uint32_t stage = 0x4E;
constexpr uint32_t level_choice = 0x56;
constexpr uint32_t game_variant = 0x5A;
constexpr uint32_t computer_row = 0x5C;
constexpr uint32_t speed_step = 0x64;
constexpr uint32_t target_speed_step = 0x65;
constexpr uint32_t speed_value = 0x66;
constexpr uint32_t new_game_counter = 0x68;
constexpr uint32_t landing_shadow = 0x69;
constexpr uint32_t start_screen_choice = 0x6D;
constexpr uint32_t shown_count = 0x73;
constexpr uint32_t level = 0x74;
constexpr uint32_t win_counter = 0xA0;
constexpr uint32_t best_count = 0xA8;
constexpr uint32_t field = 0xB0;
constexpr uint32_t pad_pressed = 0xB4;
constexpr uint32_t pad_held = 0xB8;
constexpr uint32_t opponent = 0xD0;
constexpr uint32_t character = 0xD4;
constexpr uint32_t effect = 0xD8;
constexpr uint32_t phase_word = 0xE4;
constexpr uint32_t score = 0x104;
constexpr uint32_t match_start_score = 0x108;
constexpr uint32_t planning_field = 0x110;
constexpr uint32_t demo_kind = 0x11D;
constexpr uint32_t demo_signal = 0x11E;
constexpr uint32_t demo_number = 0x123;

constexpr uint8_t computer_bit = 0x80;
} // namespace player

// Speed table: one row of 11 speed values per level.
constexpr uint32_t speed_table = 0x8007C668;
constexpr uint32_t speed_row_size = 11;

// The two actor lists.
constexpr uint32_t actor_lists[2] = {0x801D3520, 0x801D6AA0};
constexpr uint32_t actor_count = 35;
constexpr uint32_t actor_size = 112;
constexpr uint32_t actor_active = 0x28;

constexpr uint32_t gfx_dl_head = 0x800D2FE4;
constexpr uint32_t gfx_frame_index = 0x800CCB40;

inline uint8_t speed_table_value(uint8_t* rdram, uint8_t level, uint8_t step) {
    return MEM_BU(speed_table + speed_row_size * level, step);
}

inline bool is_computer(uint8_t* rdram, uint32_t record) {
    return (MEM_BU(record, player::side) & player::computer_bit) != 0;
}

// Appends one 8-byte command at gfx_dl_head; nothing checks the end of the
// frame's buffer, as in the game.
inline void append_command(uint8_t* rdram, uint32_t word0, uint32_t word1) {
    uint32_t head = MEM_WU(gfx_dl_head, 0);
    MEM_W(head, 0) = (int32_t)word0;
    MEM_W(head, 4) = (int32_t)word1;
    MEM_W(gfx_dl_head, 0) = (int32_t)(head + 8);
}

inline uint32_t call_for_result(recomp_func_t* routine, uint8_t* rdram, recomp_context* ctx, uint32_t a0 = 0,
                                uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
    call_routine(routine, rdram, ctx, a0, a1, a2, a3);
    return (uint32_t)ctx->r2;
}

// Calls the routine whose guest address is the table word: the entry is game
// data, and one without a registered routine stops the program by name.
inline void call_table_entry(uint8_t* rdram, recomp_context* ctx, uint32_t table_word) {
    LOOKUP_FUNC(MEM_W(table_word, 0))(rdram, ctx);
}

// A guest pointer that the game follows without a test (a player record's
// address in a match global or a record, a list address from game data). One
// that is 0 or leaves guest memory ends the program with the routine and the
// address named on standard error, and the user told in words that the game's
// data is not what this build expects, instead of faulting the host.
[[noreturn]] void stray_pointer(uint32_t pointer, uint32_t read_from, const char* routine, const char* file,
                                int line);

inline uint32_t checked_pointer(uint8_t* rdram, uint32_t read_from, uint32_t bytes, const char* routine,
                                const char* file, int line) {
    uint32_t pointer = MEM_WU(read_from, 0);
    if (!recomp::guest_range_usable(pointer, bytes)) [[unlikely]] {
        stray_pointer(pointer, read_from, routine, file, line);
    }
    return pointer;
}

} // namespace zbc::game::match

// The player record whose address is the word at `read_from`, checked in the
// name of the routine that follows it.
#define MATCH_PLAYER_AT(read_from, routine)                                                                   \
    zbc::game::match::checked_pointer(rdram, (read_from), zbc::game::match::player_record_size, (routine), __FILE__, \
                                      __LINE__)
