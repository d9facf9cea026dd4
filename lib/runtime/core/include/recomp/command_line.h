// The choice of the game and the game mode from the command line: "--game"
// with a mod game id, "--game-mode" with the id of a mod that provides one.
#pragma once

#include <cstdint>
#include <vector>

#include "recomp/mods.h"

namespace recomp {

// Starts the chosen game, or lists the possible choices on standard error and
// starts nothing. argv[0] is the program name.
void handle_command_line(int32_t argc, char** argv);

// One line per registered game, on standard error.
void print_game_list();
// One line per mod that provides a game mode, on standard error.
void print_game_mode_list(const std::vector<mods::ModDetails>& mod_details);

} // namespace recomp
