#include "recomp/command_line.h"

#include <cstdio>
#include <optional>
#include <string>

#include "recomp/game.h"
#include "recomp/log_text.h"

namespace recomp {

namespace {

struct GameChoice {
    std::string game;
    std::string game_mode;
    // "--game-mode" came last, without a value: list the modes.
    bool game_mode_asked = false;
};

bool mod_is_active(const std::string& mod_id) {
    return mods::is_mod_enabled(mod_id) || mods::is_mod_auto_enabled(mod_id);
}

void print_game_not_available(const std::string& game) {
    std::fprintf(stderr, "Game \"%s\" is not available. Possible options are:\n", game.c_str());
    print_game_list();
}

std::optional<GameRecord> find_game_by_mod_game_id(const std::string& mod_game_id) {
    for (GameRecord& game : registered_games()) {
        if (game.mod_game_id == mod_game_id) {
            return std::move(game);
        }
    }
    return std::nullopt;
}

void start_chosen_game_mode(const GameRecord& game, const GameChoice& choice) {
    std::vector<mods::ModDetails> mod_details = mods::get_all_mod_details(choice.game);
    if (choice.game_mode.empty()) {
        std::fprintf(stderr, "No argument was specified for the game mode. Possible options are:\n");
        print_game_mode_list(mod_details);
        return;
    }
    for (const mods::ModDetails& details : mod_details) {
        if (details.mod_id != choice.game_mode || !details.custom_gamemode) {
            continue;
        }
        if (mod_is_active(details.mod_id)) {
            start_game(game.game_id, details.mod_id);
            return;
        }
        std::fprintf(stderr, "Game mode \"%s\" is disabled. Please enable it on the mods menu first.\n",
                     choice.game_mode.c_str());
        break;
    }
    std::fprintf(stderr, "Game mode \"%s\" is not available. Possible options are:\n", choice.game_mode.c_str());
    print_game_mode_list(mod_details);
}

void evaluate_choice(const GameChoice& choice) {
    std::optional<GameRecord> game = find_game_by_mod_game_id(choice.game);
    if (!game) {
        print_game_not_available(choice.game);
        return;
    }
    if (!has_valid_stored_rom(game->game_id)) {
        std::fprintf(stderr, "Game \"%s\" does not have a valid ROM. Please select a ROM on the launcher first.\n",
                     choice.game.c_str());
        print_game_not_available(choice.game);
        return;
    }
    if (choice.game_mode.empty() && !choice.game_mode_asked) {
        start_game(game->game_id, "");
        return;
    }
    start_chosen_game_mode(*game, choice);
}

} // namespace

void handle_command_line(int32_t argc, char** argv) {
    GameChoice choice;
    bool game_seen = false;
    for (int32_t i = 1; i < argc; i++) {
        std::string argument = argv[i];
        bool has_value = i + 1 < argc;
        if (argument == "--game") {
            if (!has_value) {
                std::fprintf(stderr, "No argument was specified for the game. Possible options are:\n");
                print_game_list();
                continue;
            }
            choice.game = argv[++i];
            game_seen = true;
        } else if (argument == "--game-mode") {
            if (!has_value) {
                if (!game_seen) {
                    std::fprintf(stderr, "No argument was specified for the game mode. The game must be specified "
                                         "first to show the options.\n");
                    return;
                }
                choice.game_mode_asked = true;
                break;
            }
            choice.game_mode = argv[++i];
        }
    }
    if (game_seen) {
        evaluate_choice(choice);
    }
}

void print_game_list() {
    for (const GameRecord& game : registered_games()) {
        std::fprintf(stderr, "\"%s\" (%s)%s\n", game.mod_game_id.c_str(), game.display_name.c_str(),
                     has_valid_stored_rom(game.game_id) ? "" : " (No ROM)");
    }
}

void print_game_mode_list(const std::vector<mods::ModDetails>& mod_details) {
    for (const mods::ModDetails& details : mod_details) {
        if (details.custom_gamemode) {
            std::fprintf(stderr, "\"%s\" (%s)%s\n", log_text(details.mod_id).c_str(),
                         log_text(details.display_name).c_str(),
                         mod_is_active(details.mod_id) ? "" : " (Disabled)");
        }
    }
}

} // namespace recomp
