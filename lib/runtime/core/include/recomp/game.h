// The record of one supported game, the game registry, the data folder and the
// runtime's selection of the game that boots.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "recomp.h"

namespace recomp {

using context_callback_t = void(uint8_t* rdram, recomp_context* ctx);
using code_image_routine_t = std::vector<uint8_t>(const uint8_t* rom, size_t rom_size);

struct GameRecord {
    uint64_t expected_rom_hash = 0;
    std::string rom_header_name;
    std::string display_name;
    std::string game_id;
    std::string mod_game_id;
    int32_t save_type = 0;
    code_image_routine_t* code_image_routine = nullptr;
    bool code_is_compressed = false;
    int64_t entry_vram = 0;
    recomp_func_t* entry_function = nullptr;
    context_callback_t* thread_start_callback = nullptr;
    context_callback_t* on_init_callback = nullptr;
};

// Adds a record to the game registry; a game_id already present keeps its
// first record. An empty display name is fatal (exit status 1).
void register_game(const GameRecord& record);
// A copy of the registered record, or nothing.
std::optional<GameRecord> find_game(const std::string& game_id);
// Copies of every registered record, in the registry's own order.
std::vector<GameRecord> registered_games();

// The games whose stored ROM image has been checked and found valid. Entries
// are only ever added.
void add_valid_stored_rom(const std::string& game_id);
bool has_valid_stored_rom(const std::string& game_id);

// The data folder that holds the stored ROM images, saves and mods.
void set_config_path(const std::filesystem::path& path);
std::filesystem::path get_config_path();
// data folder/"mods"
std::filesystem::path get_mods_directory();

// Selects the game that boots, under the game mutex.
void select_game(const std::string& game_id, const std::string& game_mode);
// The selected game's id; throws std::bad_optional_access when none is selected.
std::string current_game_id();
// The selected game's record; throws std::bad_optional_access when none is
// selected.
GameRecord selected_game_record();

// Asks the whole program to end: sets the exit flag, which the runtime's
// threads poll, and forgets the selected game. Safe from any thread, any
// number of times.
void request_exit();
bool is_exit_requested();

// The Game Start Thread's state: 0 idle, 1 start, 2 exit.
int32_t get_game_start_state();
void set_game_start_state(int32_t state);
// True once a game start was asked for (the state is no longer idle).
bool is_game_started();

// Signalled once by recomp::start after its main-thread loop; the Gfx Thread
// waits for it before it shuts the renderer down.
void signal_renderer_shutdown();
void wait_renderer_shutdown();

// The save type of the booted game (GameRecord::save_type).
int32_t get_save_type();
void set_save_type(int32_t save_type);

// Forgets every registration, the selection, the valid-ROM set, the data
// folder, the exit flag and the save type (tests only).
void reset_games();

} // namespace recomp
