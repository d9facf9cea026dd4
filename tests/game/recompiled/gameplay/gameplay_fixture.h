// Two players wired as the match sets them up, their fields, pads and
// characters at test addresses, small synthetic piece tables at the game's
// addresses, and recording fakes for the routines of other areas.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "guest_table.h"

namespace zbc::test {

namespace layout {
constexpr uint32_t player1 = 0x801D25A0;
constexpr uint32_t player2 = 0x801D79F0;

// Offsets of the player record.
constexpr uint32_t in_play = 0x01, state = 0x02, sub_state = 0x03, sub_state_aux = 0x04, flags = 0x05;
constexpr uint32_t cleared_08 = 0x08, meter_scale = 0x0C, second_scale = 0x10;
constexpr uint32_t column = 0x18, row = 0x1C, fall_countdown = 0x2C, repeat_count = 0x30, fall_interval = 0x34;
constexpr uint32_t average_height = 0x38, last_clear = 0x3C, lock_timer = 0x40, grounded = 0x44;
constexpr uint32_t piece_visible = 0x49, show_next = 0x4A, rotation = 0x4C, level_base = 0x4F, flicker = 0x50;
constexpr uint32_t flash = 0x51, fresh = 0x52, kind = 0x54, next_kind = 0x55, level_base_next = 0x57;
constexpr uint32_t shake = 0x58, player_type = 0x5A, rows_to_rise = 0x5B, meter = 0x63, meter_step = 0x64;
constexpr uint32_t meter_limit = 0x66, time_level = 0x67, danger_pulse = 0x6C, clear_flash = 0x6B;
constexpr uint32_t combo = 0x72, best_combo = 0x73, speed_set = 0x74, hard_dropped = 0x76;
constexpr uint32_t piece_count = 0x7C, rows_cleared = 0x7E;
constexpr uint32_t hard_drop_mask = 0x80, rotate_cw_mask = 0x82, rotate_ccw_mask = 0x84;
constexpr uint32_t perf = 0x86, clear_counts = 0x96, total_rows = 0xA4;
constexpr uint32_t field = 0xB0, pad_pressed = 0xB4, pad_held = 0xB8;
constexpr uint32_t attack_items = 0xBC, attack_head = 0xCC, attack_tail = 0xCD;
constexpr uint32_t opponent = 0xD0, character = 0xD4, shape_table = 0xDC, next_shape_table = 0xE0, work = 0xE4;
constexpr uint32_t score = 0x104, score_multiplier = 0x10C, field_copy = 0x110, ai_buttons = 0x114;
constexpr uint32_t blocked_dir = 0x118, forced_next = 0x11C, ai_state = 0x11F, ai_target_x = 0x122;

// The game's shared words and tables.
constexpr uint32_t shared_next_kind = 0x801D7B7C;
constexpr uint32_t clock_seconds = 0x801D7B81, clock_minutes = 0x801D7B82;
constexpr uint32_t play_mode = 0x801D7B85;
constexpr uint32_t forced_kind_zero_count = 0x801D7B8A;
constexpr uint32_t lock_clock_seconds = 0x801D7BA7, lock_clock_minutes = 0x801D7BA8;
constexpr uint32_t frame_counter = 0x801D7BC0;
constexpr uint32_t move_pad = 0x800E47FC;
constexpr uint32_t computer_history = 0x800C40B0, computer_history_index = 0x800C40B4;
constexpr uint32_t display_list_pointer = 0x800D2FE4;
constexpr uint32_t rand_state = 0x800CCB30;
constexpr uint32_t upgrade_counter = 0x801D558C;

constexpr uint32_t normal_shapes = 0x8007CC0C, special_shapes = 0x8007DB20;
constexpr uint32_t normal_spawn = 0x8007C248, special_spawn = 0x8007C258;
constexpr uint32_t distribution = 0x8007C74C;
constexpr uint32_t pieces_per_level = 0x8007C538, fall_intervals = 0x8007C544, type2_intervals = 0x8007C618;
constexpr uint32_t thresholds = 0x8007C668;
constexpr uint32_t clear_sounds = 0x800815C8, big_clear_sounds = 0x800815CC, reactions = 0x800815D0;
constexpr uint32_t strength_type0 = 0x8007C2A4, strength_human = 0x8007C380, strength_computer = 0x8007C45C;
constexpr uint32_t human_upgrades = 0x8008163C, computer_upgrades = 0x8008164C;
constexpr uint32_t preview_tiles = 0x8007C20A;
constexpr uint32_t meter_colours = 0x8007BFC8;

// Routines of other areas.
constexpr uint32_t sound_play_side = 0x8000637C;
// Called by the effect start that a big clear runs.
constexpr uint32_t effect_palette_load = 0x8000C4EC;

// The routines under test.
constexpr uint32_t player_control = 0x80013224, hard_drop_pressed = 0x80013818, player_after_lock = 0x80013870;
constexpr uint32_t field_reset = 0x80014614, player_lock = 0x80014774, field_average_height = 0x8001504C;
constexpr uint32_t field_remove_row = 0x800150F4, field_mark_clear_rows = 0x8001519C;
constexpr uint32_t piece_collides = 0x800151FC, piece_bottom_row = 0x800152D4, piece_resting = 0x80015354;
constexpr uint32_t gravity_step = 0x80015450, piece_write_field = 0x80015490, player_draw_next = 0x80015540;
constexpr uint32_t player_draw_attack_queue = 0x800158AC, player_draw_flash = 0x80015C90;
constexpr uint32_t player_speed_level = 0x80016068, fall_interval_routine = 0x80016138;
constexpr uint32_t piece_spawn_check = 0x8001628C, piece_spawn = 0x800163F4, piece_generate_next = 0x800164AC;
constexpr uint32_t attack_queue_pop = 0x800167C8, attack_queue_push = 0x80016804;
constexpr uint32_t spawn_row = 0x80016980, spawn_column = 0x800169C8, player_init = 0x80016AB4;
constexpr uint32_t field_min_clearance = 0x80016DC0, player_danger_check = 0x80016F44;
constexpr uint32_t field_hole_score = 0x80017618, attack_queue_count_strong = 0x800176CC, field_fill = 0x8001770C;

// Test-owned guest memory.
constexpr uint32_t field1 = 0x80300000, field2 = 0x80300200, copy1 = 0x80300400, copy2 = 0x80300600;
constexpr uint32_t pads1 = 0x80310000, pads2 = 0x80310010; // pressed at +0, held at +2
constexpr uint32_t character1 = 0x80320000, character2 = 0x80320100;
constexpr uint32_t grids = 0x80330000;
// The first free records of the match-object pool and of player 1's actor
// list (the game's own allocators hand them out).
constexpr uint32_t attack_object = 0x801D7BD0;
constexpr uint32_t first_free_actor_p1 = 0x801D6AA0 + 112 * 7, first_free_actor_p2 = 0x801D3520 + 112 * 7;
constexpr uint32_t display_list = 0x80350000;
constexpr uint32_t stage_characters = 0x80340000;

// The stage's characters, told of gameplay events: records 0..6 of each
// side's actor list, the one of player 1's list selected by a nonzero word.
constexpr uint32_t actor_list_p1 = 0x801D6AA0, actor_list_p2 = 0x801D3520;
constexpr uint32_t stage_character_tables = 0x80079BD8, event_priority = 0x800817CC;
// In a character's record: the event it was told (| 0x80), the danger and
// the second-piece flags.
constexpr uint32_t told_event = 0x4C, danger_shown = 0x50, second_shown = 0x54;
// An event no gameplay routine posts, of the lowest priority: every event
// outranks it.
constexpr uint32_t no_event = 0xFF;
} // namespace layout

// Game globals several routines read.
constexpr uint32_t match_option = 0x801D2074, screen_phase = 0x801D7B71;

// The game's random generator, to know what a routine drew.
inline uint32_t next_rand(uint32_t& state) {
    state = state * 1103515245u + 12345u;
    return ((state + 1) >> 16) & 0x7FFF;
}

// The button word.
constexpr uint16_t pad_a = 0x8000, pad_b = 0x4000, pad_up = 0x0800, pad_down = 0x0400, pad_left = 0x0200,
                   pad_right = 0x0100;

// A 5 x 5 shape grid, row by row: '.' empty, a digit the cell's value.
using Grid = const char*;

class GameplayTest : public GameTest {
protected:
    GameplayTest()
        : sound(install_entry_fake(layout::sound_play_side)),
          effect_palette(install_entry_fake(layout::effect_palette_load)) {
        wire_player(layout::player1, layout::field1, layout::copy1, layout::pads1, layout::character1,
                    layout::player2, 0);
        wire_player(layout::player2, layout::field2, layout::copy2, layout::pads2, layout::character2,
                    layout::player1, 1);
        empty_field(layout::field1);
        empty_field(layout::field2);
        mem.set_u32(layout::move_pad, layout::pads1);
        mem.set_u8(layout::play_mode, 1);
        mem.set_u32(layout::display_list_pointer, layout::display_list);
        plant_shapes();
        // Stage 0's first character takes the events; the others do not.
        mem.set_u32(layout::stage_character_tables, layout::stage_characters);
        mem.set_u8(layout::stage_characters + 2, 1);
        mem.set_u8(layout::event_priority + (layout::no_event & 0x7F), 0x80);
        forget_events();
    }

    // Both sides' characters as at the start: no event told, no flag shown.
    void forget_events() {
        for (uint32_t list : {layout::actor_list_p1, layout::actor_list_p2}) {
            mem.set_u32(list + layout::told_event, layout::no_event);
            mem.set_u32(list + layout::danger_shown, 0);
            mem.set_u32(list + layout::second_shown, 0);
        }
    }

    // What the characters of a side's list were last told, and whether they
    // show the danger and the second piece.
    uint32_t told(uint32_t list) const { return mem.u32(list + layout::told_event); }
    uint32_t danger(uint32_t list) const { return mem.u32(list + layout::danger_shown); }
    uint32_t second(uint32_t list) const { return mem.u32(list + layout::second_shown); }
    void show_danger(uint32_t list, bool shown) { mem.set_u32(list + layout::danger_shown, shown ? 1 : 0); }
    void show_second(uint32_t list, bool shown) { mem.set_u32(list + layout::second_shown, shown ? 1 : 0); }

    void wire_player(uint32_t p, uint32_t field, uint32_t copy, uint32_t pads, uint32_t character,
                     uint32_t opponent, uint8_t side) {
        mem.set_u8(p + layout::flags, side);
        mem.set_u32(p + layout::field, field);
        mem.set_u32(p + layout::field_copy, copy);
        mem.set_u32(p + layout::pad_pressed, pads);
        mem.set_u32(p + layout::pad_held, pads + 2);
        mem.set_u32(p + layout::character, character);
        mem.set_u32(p + layout::opponent, opponent);
        mem.set_u32(p + layout::shape_table, layout::normal_shapes);
        mem.set_u32(p + layout::next_shape_table, layout::normal_shapes);
        mem.set_u16(p + layout::rotate_cw_mask, pad_a);
        mem.set_u16(p + layout::rotate_ccw_mask, pad_b);
        mem.set_u16(p + layout::hard_drop_mask, pad_up);
        mem.set_u32(p + layout::score_multiplier, 1);
    }

    // Walls and floor 0x80, the playable area empty.
    void empty_field(uint32_t field) {
        mem.fill(field, 504, 0x80);
        for (uint32_t r = 0; r < 24; r++) {
            for (uint32_t c = 4; c < 14; c++) {
                mem.set_u8(field + r * 18 + c, 0);
            }
        }
    }

    static uint32_t cell(uint32_t field, int32_t visible_row, int32_t column) {
        return field + (uint32_t)(112 + visible_row * 18 + column);
    }

    // Plants visible rows from the bottom (row 17) upward: '.' empty, '#' grey
    // (8), a digit its value.
    void plant_bottom(uint32_t field, const std::vector<std::string>& rows) {
        int32_t v = 18 - (int32_t)rows.size();
        for (const std::string& row : rows) {
            for (int32_t k = 0; k < 10; k++) {
                char c = row[(size_t)k];
                mem.set_u8(cell(field, v, k), c == '.' ? 0 : (c == '#' ? 8 : (uint8_t)(c - '0')));
            }
            v++;
        }
    }

    // The visible rows from first_row to 17, in the same notation; '*' a cell
    // of a complete row, '-' a row being removed.
    std::string picture(uint32_t field, int32_t first_row = 0) const {
        std::string text;
        for (int32_t v = first_row; v < 18; v++) {
            for (int32_t k = 0; k < 10; k++) {
                uint8_t value = mem.u8(cell(field, v, k));
                char shown = value == 8 ? '#' : (value < 10 ? (char)('0' + value) : '?');
                if ((value & 0x80) != 0) {
                    shown = '*'; // a complete row, marked for removal
                } else if (value == 0x40) {
                    shown = '-';
                } else if (value == 0) {
                    shown = '.';
                }
                text += shown;
            }
            text += '\n';
        }
        return text;
    }

    // Shape tables: kind k of each table has four rotation grids.
    void plant_shape_table(uint32_t table, const std::vector<std::vector<Grid>>& kinds) {
        for (size_t k = 0; k < kinds.size(); k++) {
            uint32_t rotations = next_grid_;
            next_grid_ += 16;
            mem.set_u32(table + 4 * (uint32_t)k, rotations);
            for (uint32_t r = 0; r < 4; r++) {
                Grid grid = kinds[k][r % kinds[k].size()];
                uint32_t at = next_grid_;
                next_grid_ += 28;
                mem.set_u32(rotations + 4 * r, at);
                for (uint32_t i = 0; i < 25; i++) {
                    char c = grid[i];
                    mem.set_u8(at + i, c == '.' ? 0 : (uint8_t)(c - '0'));
                }
            }
        }
    }

    // Kind 0 an upright bar (grid rows 0 to 3) that lies across grid
    // columns 1 to 4; kind 1 a square; kind 2 a bar lying across columns 0
    // to 3 that stands up in rows 0 to 3; kind 3 one centre cell that turns
    // into cells (1, 1), (2, 2) and (4, 2). Cell values 1 to 4; spawn places
    // distinct per kind.
    void plant_shapes() {
        plant_shape_table(layout::normal_shapes,
                          {{"..1....1....1....1.......", "...........1111.........."},
                           {"............22...22......"},
                           {"..........3333...........", "..3....3....3....3......."},
                           {"............4............", "......4.....4.........4.."}});
        plant_shape_table(layout::special_shapes, {{"............5............"}});
        GuestTable(rdram(), layout::normal_spawn).u8(1).u8(1).u8(0).u8(2).u8(0xFF).u8(3);
        GuestTable(rdram(), layout::special_spawn).u8(2).u8(0);
    }

    void set_pads(uint32_t pads, uint16_t pressed, uint16_t held) {
        mem.set_u16(pads, pressed);
        mem.set_u16(pads + 2, held);
    }

    void place_piece(uint32_t p, int8_t kind, int32_t column, int32_t row, uint8_t rotation = 0) {
        mem.set_u8(p + layout::kind, (uint8_t)kind);
        mem.set_u32(p + layout::column, (uint32_t)column);
        mem.set_u32(p + layout::row, (uint32_t)row);
        mem.set_u8(p + layout::rotation, rotation);
    }

    std::vector<uint32_t> sounds() const {
        std::vector<uint32_t> ids;
        for (const RecordedCall& c : sound.calls()) {
            ids.push_back(c.a0);
        }
        return ids;
    }

    // The display list written since the fixture set its pointer, as words.
    std::vector<uint32_t> display_words() const {
        std::vector<uint32_t> words;
        for (uint32_t at = layout::display_list; at < mem.u32(layout::display_list_pointer); at += 4) {
            words.push_back(mem.u32(at));
        }
        return words;
    }

    FakeFunction& sound;
    FakeFunction& effect_palette;

private:
    uint32_t next_grid_ = layout::grids;
};

} // namespace zbc::test
