#include "whole_game/fixtures.h"

#include <cstdlib>

namespace zbc::test::whole_game {

std::filesystem::path fixture_path(const std::string& moment) {
    return std::filesystem::path(ZBC_WHOLE_GAME_FIXTURES) / (moment + ".png");
}

std::filesystem::path unseen_path(const std::string& moment) {
    return std::filesystem::path(ZBC_WHOLE_GAME_FIXTURES) / (moment + "_unseen.png");
}

std::filesystem::path posed_path(const std::string& moment) {
    return std::filesystem::path(ZBC_WHOLE_GAME_FIXTURES) / (moment + "_posed.png");
}

bool updating_fixtures() {
    const char* update = std::getenv("ZBC_UPDATE_FIXTURES");
    return update != nullptr && std::string(update) == "1";
}

} // namespace zbc::test::whole_game
