// How a player presses keys: at moments of their own, which nothing of the
// game's timing chooses, and for as long as a finger rests on a key.
#pragma once

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

namespace zbc::test::whole_game {

// The pauses before a player's presses and the lengths of the taps. A pause
// is drawn at random between 0.3 and 1.2 s, longer than a frame even at a few
// frames a second, so that the moment a key goes down falls anywhere in a
// frame and between the game's pad reads; the taps are 30 and 150 ms long in
// turn, shorter than a frame there.
class PlayerCadence {
public:
    static constexpr std::chrono::milliseconds shortest_pause{300}, longest_pause{1200};
    static constexpr std::chrono::milliseconds short_tap{30}, long_tap{150};

    explicit PlayerCadence(uint32_t seed);

    // The seed, for a failure message: the same seed draws the same pauses.
    uint32_t seed() const { return seed_; }
    std::chrono::milliseconds pause();
    std::chrono::milliseconds tap_length();

private:
    uint32_t seed_;
    std::mt19937 random_;
    bool long_next_ = false;
};

// One press of a player, as a failure names it.
struct PlayerTap {
    std::string key;
    int number = 0;
    std::chrono::milliseconds length{0};
    // When the key went down, from the first tap the test made.
    std::chrono::milliseconds at{0};
    // The game's count of drawn frames just before the key went down and just
    // after it came up.
    uint16_t frame_down = 0, frame_up = 0;
};

// "Down tap 3 (150 ms, down 12.345 s into the taps, the game's frames 456 to 457)"
std::string describe(const PlayerTap& tap);

} // namespace zbc::test::whole_game
