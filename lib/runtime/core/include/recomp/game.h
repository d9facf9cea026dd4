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
// first record. An empty display name is fatal (exit status 1). A mod game id
// is made known to the mod context.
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

// Selects the game that boots, under the game mutex, without waking the Game
// Start Thread (tests that play the boot themselves).
void select_game(const std::string& game_id, const std::string& game_mode);
// The selected game's id; throws std::bad_optional_access when none is selected.
std::string current_game_id();
// The selected game's record; throws std::bad_optional_access when none is
// selected.
GameRecord selected_game_record();
// The selected game's record, or nothing when none is selected (an exit can
// clear the selection at any moment).
std::optional<GameRecord> find_selected_game();
// The game mode chosen with the game: a mod id, or empty for the plain game.
std::string selected_game_mode();
// The selected game's mod_game_id; throws std::bad_optional_access when none
// is selected.
std::string get_current_mod_game_id();

enum class GameStartState : int32_t { idle = 0, start = 1, exit = 2 };

// Selects a registered game and mode, wakes the Game Start Thread and tells
// the mod context the mode.
void start_game(const std::string& game_id, const std::string& game_mode);
// True once a game was started or an exit requested before it.
bool is_game_started();
// Blocks while the state is idle and returns the state that ended the wait.
GameStartState wait_for_game_start();
// A boot attempt that failed: back to waiting for the next start.
void return_to_idle();

// Asks the whole program to end: sets the exit flag, which the runtime's
// threads poll, releases a Game Start Thread that still waits for a game and
// forgets the selected game. Safe from any thread, any number of times.
void request_exit();
bool is_exit_requested();

// The start's preparations: from the front end's first step until
// recomp::start is about to reserve the game's memory (the ROM's import and
// checks, the audio output, SDL, the window, the mods' scan). Nothing runs
// then that a quit would have to finish or stop in order (no game, no save,
// no renderer), and every file they write is written crash-safely, so a quit
// may end the program at once however long the step takes. From the
// reservation on, a failure is reported and decides the end, and the threads
// the start makes are stopped in order. Lock-free: read by signal handlers.
void begin_start_preparations();
void end_start_preparations();
bool start_preparations_running();

// The save type of the booted game (GameRecord::save_type).
int32_t get_save_type();
void set_save_type(int32_t save_type);
// Which cartridge save hardware the booted game may use.
bool eeprom_allowed();
bool sram_allowed();
bool flashram_allowed();

// Forgets every registration, the selection, the valid-ROM set, the data
// folder, the start state, the exit flag and the save type (tests only).
void reset_games();

} // namespace recomp
