#include "whole_game/player_cadence.h"

#include <cstdio>

namespace zbc::test::whole_game {

PlayerCadence::PlayerCadence(uint32_t seed) : seed_(seed), random_(seed) {}

std::chrono::milliseconds PlayerCadence::pause() {
    std::uniform_int_distribution<int64_t> spread(shortest_pause.count(), longest_pause.count());
    return std::chrono::milliseconds(spread(random_));
}

std::chrono::milliseconds PlayerCadence::tap_length() {
    const bool long_one = long_next_;
    long_next_ = !long_next_;
    return long_one ? long_tap : short_tap;
}

std::string describe(const PlayerTap& tap) {
    char text[160];
    std::snprintf(text, sizeof text, "%s tap %d (%lld ms, down %.3f s into the taps, the game's frames %u to %u)",
                  tap.key.c_str(), tap.number, (long long)tap.length.count(), double(tap.at.count()) / 1000.0,
                  tap.frame_down, tap.frame_up);
    return text;
}

} // namespace zbc::test::whole_game
