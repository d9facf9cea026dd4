#include "recomp/game.h"

#include <mutex>
#include <unordered_map>

namespace recomp {

namespace {

struct Games {
    std::mutex games_mutex;
    std::unordered_map<std::string, GameRecord> registry;
    std::mutex game_mutex;
    std::optional<std::string> selected_game_id;
    std::string selected_game_mode;
};

Games& games() {
    static Games instance;
    return instance;
}

} // namespace

void register_game(const GameRecord& record) {
    std::lock_guard lock{games().games_mutex};
    games().registry.emplace(record.game_id, record);
}

std::optional<GameRecord> find_game(const std::string& game_id) {
    std::lock_guard lock{games().games_mutex};
    auto found = games().registry.find(game_id);
    if (found == games().registry.end()) {
        return std::nullopt;
    }
    return found->second;
}

void select_game(const std::string& game_id, const std::string& game_mode) {
    std::lock_guard lock{games().game_mutex};
    games().selected_game_id = game_id;
    games().selected_game_mode = game_mode;
}

std::string current_game_id() {
    std::lock_guard lock{games().game_mutex};
    return games().selected_game_id.value();
}

GameRecord selected_game_record() {
    return find_game(current_game_id()).value();
}

void reset_games() {
    std::scoped_lock lock{games().games_mutex, games().game_mutex};
    games().registry.clear();
    games().selected_game_id.reset();
    games().selected_game_mode.clear();
}

} // namespace recomp
