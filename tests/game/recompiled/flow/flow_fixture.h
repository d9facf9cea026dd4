// The game flow's state at the game's addresses, the routines' addresses and
// fixtures that run them on plain guest memory or, for the tasks of slot 0,
// in the game's real task system on the OS layer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "sound_fakes.h"

namespace zbc::test {

namespace flow {
// Routines of the game flow.
constexpr uint32_t coin_update = 0x80001C80, coin_slot_step = 0x80001D54, coin_credit_add = 0x80001E14;
constexpr uint32_t coin_switch_sample = 0x80001E9C;
constexpr uint32_t flow_game_task = 0x80001F30, flow_panels_reset = 0x80001FB4, flow_panel_run = 0x80002020;
constexpr uint32_t flow_attract_task = 0x800035E0, match_start_setup = 0x800039B0;
constexpr uint32_t players_set_control = 0x80003A14, start_pressed = 0x80003A7C;
constexpr uint32_t options_apply = 0x8004D958;
// The thirteen panel states' routines, by state.
constexpr uint32_t panel_routines[13] = {0x80002050, 0x80002130, 0x800022FC, 0x80002774, 0x80002F3C,
                                         0x80003020, 0x80003164, 0x80002204, 0x80003394, 0x800033D0,
                                         0x80003420, 0x80003530, 0x800034FC};
constexpr uint32_t panel_to_wait_end = 0x800033BC, panel_credit_index = 0x80003558;

// Game data.
constexpr uint32_t panel_state_table = 0x8007DE84, coin_rule_table = 0x800AE6B8;

// The option block, the match settings and the coin rules.
constexpr uint32_t option_block = 0x801D0B60;
constexpr uint32_t options_applied = 0x801D2070, joined = 0x801D2071, playing = 0x801D2072;
constexpr uint32_t continue_side = 0x801D2073, game_on = 0x801D2074, wins_needed = 0x801D2077;
constexpr uint32_t switch_c = 0x801D207A, two_credit_config = 0x801D207B, switch_a = 0x801D207E;
constexpr uint32_t coin_sum = 0x801D2080, switch_b = 0x801D2081, countdown_over = 0x801D2084;
constexpr uint32_t coin_slots = 0x801D7B30;
constexpr uint32_t credits(uint32_t k) { return 0x801D7B38 + 4 * k; }
constexpr uint32_t coins(uint32_t k) { return 0x801D7B3A + 4 * k; }
constexpr uint32_t coins_per_batch = 0x801D7B40, credits_per_batch = 0x801D7B41;
constexpr uint32_t coin_bits = 0x801D7B44, coin_total = 0x801D7B47, title_text = 0x801D7B49;
constexpr uint32_t coin_slot_mode = 0x801D7B4A, two_credit_start = 0x801D7B4B, coin_hold = 0x801D7B4C;
constexpr uint32_t flow_restart = 0x801D7B4D;

// The panels and their fields.
constexpr uint32_t panels[2] = {0x801D8A80, 0x801D8A9C};
constexpr uint32_t p_state = 0x00, p_substate = 0x01, p_side = 0x04, p_display = 0x05, p_count = 0x06;
constexpr uint32_t p_ticks = 0x08, p_credit_mark = 0x0A, p_saved_state = 0x0E, p_saved_display = 0x0F;
constexpr uint32_t p_rejoined = 0x16, p_continue_flag = 0x17, p_player = 0x18;

// Screens and the flow's bytes.
constexpr uint32_t draw_path = 0x801D5580, other_screen_id = 0x801D5581, sub_screen_id = 0x801D5582;
constexpr uint32_t screen_id = 0x801D7B70, play_freeze = 0x801D7B7D, flow_end_hold = 0x801D7B7E;
constexpr uint32_t scene_exit = 0x801D7B83, match_rule = 0x801D7B85, banner_off = 0x801D7B89;
constexpr uint32_t char_select = 0x801D7B8B, countdown_shown = 0x801D7B8C, players_hold = 0x801D7B8D;
constexpr uint32_t panel_hold = 0x801D7B8E, menu_mode_flag = 0x801D7B98, panel_player_fixed = 0x801D7B9C;
constexpr uint32_t flow_text_off = 0x801D7BA3, match_newcomer = 0x801D7BB8, panel_player = 0x801D7BBC;
constexpr uint32_t banner_alpha = 0x801D8A3F, banner_scale = 0x801D8A44;

constexpr uint32_t player_1 = 0x801D25A0, player_2 = 0x801D79F0;
constexpr uint32_t players[2] = {player_1, player_2};

// Controllers.
constexpr uint32_t pad_held(uint32_t k) { return 0x800DC760 + 6 * k; }
constexpr uint32_t pad_pressed(uint32_t k) { return 0x800CCC38 + 6 * k; }
constexpr uint16_t button_a = 0x8000, button_b = 0x4000, button_start = 0x1000, c_up = 0x0008;
} // namespace flow

class FlowTest : public GameTest {
protected:
    SoundFakes sound{SoundFakeReach::entry};

    uint8_t u8(uint32_t vram) { return mem.u8(vram); }
    void set_u8(uint32_t vram, uint8_t v) { mem.set_u8(vram, v); }

    // The panel-state table of the game data, with the real state routines.
    void plant_panel_table() {
        for (uint32_t state = 0; state < 13; state++) {
            mem.set_u32(flow::panel_state_table + 4 * state, flow::panel_routines[state]);
        }
    }
};

// The tasks of slot 0 in the game's real task system, run frame by frame as
// the main loop runs it.
class FlowTaskTest : public GameOsTest {
protected:
    SoundFakes sound{SoundFakeReach::entry};
    int frame = 0;

    // Runs the frames in one guest program (the task system starts once a
    // test); `before` and `after` run around each frame.
    void run(uint32_t body, int frames, std::function<void(int)> before = {}, std::function<void(int)> after = {}) {
        os.run_guest_program(
            [&] {
                call(0x80004450);
                call(0x800045A0, {0, body});
                for (; frame < frames; frame++) {
                    if (before) {
                        before(frame);
                    }
                    call(0x800044EC);
                    if (after) {
                        after(frame);
                    }
                }
            },
            {.priority = 5});
    }

    uint8_t u8(uint32_t vram) { return recomp::guest_read_u8(rdram(), vram); }
    void set_u8(uint32_t vram, uint8_t v) { recomp::guest_write_u8(rdram(), vram, v); }
    uint16_t u16(uint32_t vram) { return recomp::guest_read_u16(rdram(), vram); }
    void set_u16(uint32_t vram, uint16_t v) { recomp::guest_write_u16(rdram(), vram, v); }
    uint32_t u32(uint32_t vram) { return recomp::guest_read_u32(rdram(), vram); }
    void set_u32(uint32_t vram, uint32_t v) { recomp::guest_write_u32(rdram(), vram, v); }
};

} // namespace zbc::test
