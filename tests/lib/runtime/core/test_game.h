// The game that the runtime's selection and start tests register.
#pragma once

#include "recomp/game.h"

namespace zbc::test {

inline constexpr const char* test_game_id = "zbc.test.1.0";

// "Test game", game id test_game_id, mod game id "zbc".
inline recomp::GameRecord test_game_record() {
    recomp::GameRecord game;
    game.game_id = test_game_id;
    game.mod_game_id = "zbc";
    game.display_name = "Test game";
    return game;
}

// Forgets every earlier registration and selection and registers the test game.
inline void register_only_test_game() {
    recomp::reset_games();
    recomp::register_game(test_game_record());
}

} // namespace zbc::test
