// The two players' records and their playfields, as the game lays them out in
// guest memory, with the game's data and shared words that the gameplay
// routines index.
//
// The records live in guest memory (bytes at address ^ 3, halves at ^ 2), so
// these structs are never overlaid on it: they fix the offsets, and the code
// reaches each field with the memory macros at `PLAYER(field)`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/translated.h"

namespace zbc::game::gameplay {

struct PlayerState {
    uint8_t unknown_00;
    uint8_t in_play;
    int8_t state;
    uint8_t sub_state;
    uint8_t sub_state_aux;
    uint8_t flags;
    uint8_t unknown_06[2];
    int32_t cleared_08;
    float meter_scale;
    float second_scale;
    uint8_t unknown_14[4];
    int32_t column;
    int32_t row;
    int32_t prev_column;
    int32_t prev_row;
    int32_t delay;
    int32_t fall_countdown;
    int32_t repeat_count;
    int32_t fall_interval;
    int32_t average_height;
    int32_t last_clear;
    int32_t lock_timer;
    int32_t grounded;
    uint8_t unknown_48;
    uint8_t piece_visible;
    uint8_t show_next;
    uint8_t unknown_4B;
    uint8_t rotation;
    uint8_t prev_rotation;
    uint8_t unknown_4E;
    int8_t level_base;
    int8_t flicker;
    uint8_t flash;
    uint8_t fresh;
    uint8_t unknown_53;
    int8_t kind;
    uint8_t next_kind;
    uint8_t unknown_56;
    uint8_t level_base_next;
    int8_t shake;
    uint8_t effect_step;
    int8_t player_type;
    uint8_t rows_to_rise;
    int8_t computer_level;
    uint8_t unknown_5D;
    uint8_t level_step;
    uint8_t level_bonus;
    uint8_t saved_level;
    uint8_t boost_used;
    uint8_t ab_toggle;
    uint8_t meter;
    uint8_t meter_step;
    uint8_t unknown_65;
    uint8_t meter_limit;
    uint8_t time_level;
    uint8_t win_streak;
    uint8_t c_toggle;
    uint8_t danger_level;
    uint8_t clear_flash;
    uint8_t danger_pulse;
    uint8_t unknown_6D;
    uint8_t clear_sound_step;
    uint8_t big_sound_step;
    uint8_t cleared_70;
    uint8_t empty_bonus_count;
    uint8_t combo;
    uint8_t best_combo;
    uint8_t speed_set;
    uint8_t opponent_mode;
    uint8_t hard_dropped;
    uint8_t match_wins;
    uint8_t round_wins;
    uint8_t unknown_79[3];
    uint16_t piece_count;
    uint16_t rows_cleared;
    uint16_t hard_drop_mask;
    uint16_t rotate_cw_mask;
    uint16_t rotate_ccw_mask;
    int16_t perf[8];
    uint16_t clear_counts[5];
    uint8_t unknown_A0[4];
    int32_t total_rows;
    uint8_t unknown_A8[4];
    int32_t empty_bonus_total;
    uint32_t field;
    uint32_t pad_pressed;
    uint32_t pad_held;
    uint8_t attack_items[16];
    int8_t attack_head;
    int8_t attack_tail;
    uint8_t unknown_CE[2];
    uint32_t opponent;
    uint32_t character;
    uint8_t unknown_D8[4];
    uint32_t shape_table;
    uint32_t next_shape_table;
    int32_t work;
    int32_t cleared_E8[7];
    int32_t score;
    uint8_t unknown_108[4];
    int32_t score_multiplier;
    uint32_t field_copy;
    uint32_t ai_buttons;
    int32_t blocked_dir;
    uint8_t forced_next;
    int8_t ai_target_rot;
    uint8_t unknown_11E;
    uint8_t ai_state;
    int8_t ai_pick_well;
    int8_t ai_pick_rows;
    int8_t ai_target_x;
    int8_t ai_min_holes;
    int8_t ai_best_holes;
    int8_t ai_best_bump;
    int8_t ai_best_rows;
    int8_t ai_max_landing;
    int8_t ai_best_landing;
    int8_t ai_best_contact;
    uint8_t ai_scenario_flag;
    uint8_t unknown_12B;
    int32_t ai_pick_reason;
};

#define ZBC_PLAYER_FIELD_AT(field, offset) \
    static_assert(offsetof(PlayerState, field) == (offset), #field " is not at its guest offset")
ZBC_PLAYER_FIELD_AT(in_play, 0x01);
ZBC_PLAYER_FIELD_AT(state, 0x02);
ZBC_PLAYER_FIELD_AT(flags, 0x05);
ZBC_PLAYER_FIELD_AT(cleared_08, 0x08);
ZBC_PLAYER_FIELD_AT(meter_scale, 0x0C);
ZBC_PLAYER_FIELD_AT(second_scale, 0x10);
ZBC_PLAYER_FIELD_AT(column, 0x18);
ZBC_PLAYER_FIELD_AT(delay, 0x28);
ZBC_PLAYER_FIELD_AT(fall_interval, 0x34);
ZBC_PLAYER_FIELD_AT(lock_timer, 0x40);
ZBC_PLAYER_FIELD_AT(grounded, 0x44);
ZBC_PLAYER_FIELD_AT(piece_visible, 0x49);
ZBC_PLAYER_FIELD_AT(rotation, 0x4C);
ZBC_PLAYER_FIELD_AT(level_base, 0x4F);
ZBC_PLAYER_FIELD_AT(fresh, 0x52);
ZBC_PLAYER_FIELD_AT(kind, 0x54);
ZBC_PLAYER_FIELD_AT(next_kind, 0x55);
ZBC_PLAYER_FIELD_AT(level_base_next, 0x57);
ZBC_PLAYER_FIELD_AT(player_type, 0x5A);
ZBC_PLAYER_FIELD_AT(computer_level, 0x5C);
ZBC_PLAYER_FIELD_AT(level_step, 0x5E);
ZBC_PLAYER_FIELD_AT(saved_level, 0x60);
ZBC_PLAYER_FIELD_AT(meter, 0x63);
ZBC_PLAYER_FIELD_AT(meter_limit, 0x66);
ZBC_PLAYER_FIELD_AT(danger_pulse, 0x6C);
ZBC_PLAYER_FIELD_AT(clear_sound_step, 0x6E);
ZBC_PLAYER_FIELD_AT(empty_bonus_count, 0x71);
ZBC_PLAYER_FIELD_AT(speed_set, 0x74);
ZBC_PLAYER_FIELD_AT(round_wins, 0x78);
ZBC_PLAYER_FIELD_AT(piece_count, 0x7C);
ZBC_PLAYER_FIELD_AT(hard_drop_mask, 0x80);
ZBC_PLAYER_FIELD_AT(rotate_ccw_mask, 0x84);
ZBC_PLAYER_FIELD_AT(perf, 0x86);
ZBC_PLAYER_FIELD_AT(clear_counts, 0x96);
ZBC_PLAYER_FIELD_AT(total_rows, 0xA4);
ZBC_PLAYER_FIELD_AT(empty_bonus_total, 0xAC);
ZBC_PLAYER_FIELD_AT(field, 0xB0);
ZBC_PLAYER_FIELD_AT(pad_held, 0xB8);
ZBC_PLAYER_FIELD_AT(attack_items, 0xBC);
ZBC_PLAYER_FIELD_AT(attack_head, 0xCC);
ZBC_PLAYER_FIELD_AT(attack_tail, 0xCD);
ZBC_PLAYER_FIELD_AT(opponent, 0xD0);
ZBC_PLAYER_FIELD_AT(character, 0xD4);
ZBC_PLAYER_FIELD_AT(shape_table, 0xDC);
ZBC_PLAYER_FIELD_AT(work, 0xE4);
ZBC_PLAYER_FIELD_AT(cleared_E8, 0xE8);
ZBC_PLAYER_FIELD_AT(score, 0x104);
ZBC_PLAYER_FIELD_AT(score_multiplier, 0x10C);
ZBC_PLAYER_FIELD_AT(field_copy, 0x110);
ZBC_PLAYER_FIELD_AT(ai_buttons, 0x114);
ZBC_PLAYER_FIELD_AT(blocked_dir, 0x118);
ZBC_PLAYER_FIELD_AT(forced_next, 0x11C);
ZBC_PLAYER_FIELD_AT(ai_state, 0x11F);
ZBC_PLAYER_FIELD_AT(ai_target_rot, 0x11D);
ZBC_PLAYER_FIELD_AT(ai_target_x, 0x122);
ZBC_PLAYER_FIELD_AT(ai_min_holes, 0x123);
ZBC_PLAYER_FIELD_AT(ai_best_contact, 0x129);
ZBC_PLAYER_FIELD_AT(ai_scenario_flag, 0x12A);
ZBC_PLAYER_FIELD_AT(ai_pick_reason, 0x12C);
#undef ZBC_PLAYER_FIELD_AT
static_assert(sizeof(PlayerState) == 0x130);

// The guest offset of a field of the player record, for the memory macros.
#define PLAYER(field) ((int32_t)offsetof(zbc::game::gameplay::PlayerState, field))

// The performance counters by their guest offsets.
constexpr int32_t perf_clears = 0x86;
constexpr int32_t perf_combo = 0x88;
constexpr int32_t perf_soft_drops = 0x8C;
constexpr int32_t perf_holes = 0x8E;
constexpr int32_t perf_pieces = 0x90;

// 28 rows of 18 cells: four wall columns each side, the playable columns 4 to
// 13, rows 0 to 5 hidden above the visible rows 6 to 23, rows 24 to 27 floor.
struct Playfield {
    uint8_t cells[28][18];
};
static_assert(sizeof(Playfield) == 504);

constexpr int32_t field_rows = 28;
constexpr int32_t field_columns = 18;
constexpr int32_t playable_rows = 24;
constexpr int32_t first_playable_column = 4;
constexpr int32_t playable_columns = 10;
constexpr int32_t visible_rows = 18;
constexpr int32_t hidden_rows = 6;
constexpr uint8_t wall_cell = 0x80;
constexpr uint8_t complete_row_bit = 0x80;
constexpr uint8_t removing_cell = 0x40;

// Offset of field row r, column c.
constexpr int32_t field_offset(int32_t row, int32_t column) {
    return row * field_columns + column;
}
// Offset of visible row v, playable column k.
constexpr int32_t visible_offset(int32_t visible_row, int32_t playable_column) {
    return field_offset(visible_row + hidden_rows, playable_column + first_playable_column);
}
static_assert(visible_offset(0, 0) == 112);

constexpr uint32_t player1_record = 0x801D25A0;
constexpr uint32_t player2_record = 0x801D79F0;

constexpr uint8_t flag_right_side = 0x01;
constexpr uint8_t flag_computer = 0x80;

// Buttons of the pad word.
constexpr uint16_t button_up = 0x0800;
constexpr uint16_t button_down = 0x0400;
constexpr uint16_t button_left = 0x0200;
constexpr uint16_t button_right = 0x0100;
constexpr uint16_t dpad_buttons = 0x0F00;

// Words the gameplay routines share with each other and with the match.
constexpr uint32_t shared_next_kind = 0x801D7B7C;
constexpr uint32_t clock_seconds = 0x801D7B81;
constexpr uint32_t clock_minutes = 0x801D7B82;
constexpr uint32_t play_mode = 0x801D7B85;
constexpr uint32_t forced_kind_zero_count = 0x801D7B8A;
constexpr uint32_t top_out_flag = 0x801D7B8D;
constexpr uint32_t lock_clock_seconds = 0x801D7BA7;
constexpr uint32_t lock_clock_minutes = 0x801D7BA8;
constexpr uint32_t frame_counter = 0x801D7BC0;
constexpr uint32_t move_pad = 0x800E47FC;
constexpr uint32_t computer_history = 0x800C40B0;
constexpr uint32_t computer_history_index = 0x800C40B4;
constexpr uint32_t display_list_pointer = 0x800D2FE4;
constexpr uint32_t big_clear_records = 0x801D9930;
constexpr uint32_t big_clear_record_size = 112;
constexpr uint32_t character_shake_countdown = 0x801D89E4;
constexpr uint32_t upgrade_counter = 0x801D558C;
constexpr uint8_t special_play_mode = 7;

// Game data.
constexpr uint32_t normal_shapes = 0x8007CC0C;
constexpr uint32_t special_shapes = 0x8007DB20;
constexpr uint32_t normal_spawn_table = 0x8007C248;
constexpr uint32_t special_spawn_table = 0x8007C258;
constexpr uint32_t kind_distribution = 0x8007C74C;
constexpr uint32_t pieces_per_level = 0x8007C538;
constexpr uint32_t fall_intervals = 0x8007C544;
constexpr uint32_t type2_fall_intervals = 0x8007C618;
constexpr uint32_t meter_thresholds = 0x8007C668;
constexpr uint32_t clear_sounds = 0x800815C8;
constexpr uint32_t big_clear_sounds = 0x800815CC;
constexpr uint32_t clear_reactions = 0x800815D0;
constexpr uint32_t strength_from_type0 = 0x8007C2A4;
constexpr uint32_t strength_against_human = 0x8007C380;
constexpr uint32_t strength_against_computer = 0x8007C45C;
constexpr uint32_t human_upgrades = 0x8008163C;
constexpr uint32_t computer_upgrades = 0x8008164C;
constexpr uint32_t type0_icon_origins = 0x800815DC;
constexpr uint32_t row_icon_origins = 0x80081628;
constexpr uint32_t type0_icon_texture = 0x80280000;
constexpr uint32_t row_icon_texture = 0x80287800;
constexpr uint32_t meter_colours = 0x8007BFC8;
constexpr uint32_t draw_setup_list = 0x80079830;
constexpr uint32_t preview_texture = 0x8007F568;
constexpr uint32_t preview_palette = 0x8007F970;
constexpr uint32_t preview_tile_origins = 0x8007C20A;

// Sounds.
constexpr uint32_t sound_rotate = 0;
constexpr uint32_t sound_landing = 1;
constexpr uint32_t sound_special_landing = 4;
constexpr uint32_t sound_five_rows = 5;
constexpr uint32_t sound_lock = 9;
constexpr uint32_t sound_empty_field = 19;
constexpr uint32_t sound_after_lock = 43;
constexpr uint32_t sound_round_start = 54;

// Character events.
constexpr uint32_t event_round_start = 0;
constexpr uint32_t event_opponent_clear = 2;
constexpr uint32_t event_danger = 7;
constexpr uint32_t event_calm = 8;
constexpr uint32_t event_special_next = 9;
constexpr uint32_t event_next = 10;

inline uint32_t side_of(const uint8_t* rdram, uint32_t player) {
    return recomp::guest_read_u8(rdram, player + PLAYER(flags)) & flag_right_side;
}

inline bool is_computer(const uint8_t* rdram, uint32_t player) {
    return (recomp::guest_read_u8(rdram, player + PLAYER(flags)) & flag_computer) != 0;
}

inline uint32_t field_of(const uint8_t* rdram, uint32_t player) {
    return recomp::guest_read_u32(rdram, player + PLAYER(field));
}

// threshold[speed_set x 11 + meter_step]
inline uint8_t meter_threshold(const uint8_t* rdram, uint32_t player) {
    uint32_t speed_set = recomp::guest_read_u8(rdram, player + PLAYER(speed_set));
    uint32_t step = recomp::guest_read_u8(rdram, player + PLAYER(meter_step));
    return recomp::guest_read_u8(rdram, meter_thresholds + speed_set * 11 + step);
}

inline void play_sound(uint8_t* rdram, recomp_context* ctx, uint32_t sound, uint32_t side) {
    ctx->r4 = reg32(sound);
    ctx->r5 = reg32(side);
    sound_play_side(rdram, ctx);
}

// Events reach the character list of the player's own side.
inline void post_event(uint8_t* rdram, recomp_context* ctx, uint32_t player, uint32_t event) {
    ctx->r4 = reg32(1 - side_of(rdram, player));
    ctx->r5 = reg32(event);
    actor_post_event(rdram, ctx);
}

inline void set_character_reaction(uint8_t* rdram, uint32_t player, uint8_t reaction) {
    uint32_t character = recomp::guest_read_u32(rdram, player + PLAYER(character));
    recomp::guest_write_u8(rdram, character + 3, reaction);
}

// Appends one 64-bit command at the frame's display-list pointer.
inline void append_command(uint8_t* rdram, uint32_t w0, uint32_t w1) {
    uint32_t at = recomp::guest_read_u32(rdram, display_list_pointer);
    recomp::guest_write_u32(rdram, at, w0);
    recomp::guest_write_u32(rdram, at + 4, w1);
    recomp::guest_write_u32(rdram, display_list_pointer, at + 8);
}

// The 8 x 8 texture rectangle words of the game's small tiles.
inline void append_texture_rectangle(uint8_t* rdram, int32_t xl, int32_t yl, int32_t xh, int32_t yh, uint32_t s,
                                     uint32_t t, uint32_t steps) {
    append_command(rdram, 0xE4000000u | ((uint32_t)(xh * 4) << 12) | (uint32_t)(yh * 4),
                   ((uint32_t)(xl * 4) << 12) | (uint32_t)(yl * 4));
    append_command(rdram, 0xB4000000u, ((s * 32) << 16) | (t * 32));
    append_command(rdram, 0xB3000000u, steps);
}

} // namespace zbc::game::gameplay
