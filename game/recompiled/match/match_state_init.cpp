// Putting the match state into a known state: the boot's clear of the state
// blocks and the player records, the players' levels and speeds, the reset of
// a new game and the choice of the computer player's behaviour row.
#include <iterator>

#include "match/match_state.h"

using namespace zbc::game;
using namespace zbc::game::match;

namespace {

struct StateBlock {
    uint32_t start;
    uint32_t size;
};
constexpr StateBlock state_blocks[] = {
    {0x801D2070, 56}, {0x801D7B30, 32}, {0x801D5580, 20}, {0x801D7B70, 84}};
// Two match settings that start at 1, set once the second block is clear.
constexpr uint32_t settings_set_after_second[] = {0x801D7B40, 0x801D7B41};

// The pointer words of each player's record.
struct PlayerLinks {
    uint32_t offset;
    uint32_t of_player_1, of_player_2;
};
constexpr PlayerLinks player_links[] = {
    {player::field, 0x801CE2E0, 0x801CD8C0},       {player::planning_field, 0x801BCB38, 0x801D0E10},
    {player::pad_pressed, 0x800CD4B0, 0x800CD4B6}, {player::pad_held, 0x800D2FB0, 0x800D2FB6},
    {player::opponent, player_2, player_1},        {player::character, 0x801D4478, 0x801D44AC},
    {player::effect, 0x801D55A0, 0x801D55D8},
};

constexpr uint8_t top_level = 10;
constexpr uint8_t start_speed_step = 2;
constexpr uint32_t new_game_cleared_bytes[] = {all_stages_cleared, match_outcome, scene_exit_flag};
constexpr uint32_t match_background_word = 0x801D89E4;
constexpr uint32_t new_game_cleared_flags[] = {0x801D7BA1, 0x801D7BA2, match_freeze};

// Three computer-player rows per stage.
constexpr uint32_t stage_handler_rows = 0x8007C049;

} // namespace

RECOMP_FUNC void game_state_init(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    for (size_t i = 0; i < std::size(state_blocks); i++) {
        for (uint32_t offset = 0; offset < state_blocks[i].size; offset++) {
            MEM_BU(state_blocks[i].start, offset) = 0;
        }
        if (i == 1) {
            for (uint32_t setting : settings_set_after_second) {
                MEM_BU(setting, 0) = 1;
            }
        }
    }
    for (uint32_t offset = 0; offset < player_record_size; offset++) {
        MEM_BU(player_1, offset) = 0;
        MEM_BU(player_2, offset) = 0;
    }
    MEM_BU(player_1, player::side) = 0;
    MEM_BU(player_2, player::side) = 1;
    for (const PlayerLinks& link : player_links) {
        MEM_W(player_1, link.offset) = (int32_t)link.of_player_1;
        MEM_W(player_2, link.offset) = (int32_t)link.of_player_2;
    }
    options_apply(rdram, ctx);
    drawlist_init(rdram, ctx);
}

RECOMP_FUNC void players_set_level(uint8_t* rdram, recomp_context* ctx) {
    uint32_t mode = arg0(ctx);
    uint8_t setting = MEM_BU(level_setting, 0);
    for (uint32_t record : players) {
        uint8_t level;
        if (mode == 0) {
            level = (uint8_t)(MEM_BU(record, player::level_choice) - setting + 7);
        } else if (mode == 2) {
            level = 5;
        } else {
            level = (uint8_t)(7 - setting);
        }
        // A level that wrapped below 0 is above 10 as well.
        MEM_BU(record, player::level) = level > top_level ? top_level : level;
    }
}

RECOMP_FUNC void match_new_game_reset(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    for (uint32_t address : new_game_cleared_bytes) {
        MEM_BU(address, 0) = 0;
    }
    MEM_W(match_background_word, 0) = 0;
    for (uint32_t address : new_game_cleared_flags) {
        MEM_BU(address, 0) = 0;
    }
    call_routine(players_set_level, rdram, ctx, 0);
    if (MEM_BU(match_mode_flag, 0) == 0) {
        MEM_BU(player_2, player::new_game_counter) = 0;
        MEM_BU(player_1, player::new_game_counter) = 0;
    }
    MEM_W(player_2, player::score) = 0;
    MEM_W(player_1, player::score) = 0;
}

RECOMP_FUNC void handler_index_select(uint8_t* rdram, recomp_context* ctx) {
    uint8_t value;
    if (MEM_BU(menu_special_flag, 0) == 1) {
        value = MEM_BU(special_wins, 0);
    } else {
        // The column is signed: -1 reads the previous stage's last column.
        int32_t at = 3 * (int32_t)MEM_BU(match_stage, 0) + MEM_B(stage_column, 0);
        value = MEM_BU(stage_handler_rows + (uint32_t)at, 0);
    }
    MEM_BU(player_handler_index, 0) = value;
    set_result(ctx, value);
}

RECOMP_FUNC void player_speed_reset(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = arg0(ctx);
    MEM_BU(record, player::target_speed_step) = start_speed_step;
    MEM_BU(record, player::speed_step) = start_speed_step;
    MEM_BU(record, player::speed_value) = speed_table_value(rdram, MEM_BU(record, player::level), start_speed_step);
}
