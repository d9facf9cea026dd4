// The fixtures a moment's shots are compared with: the files beside the
// test that hold them, and how closely a shot must match.
#pragma once

#include <filesystem>
#include <string>

namespace zbc::test::whole_game {

// A level or two of slack for the software GPU's rounding.
inline constexpr int pixel_tolerance = 2;
// A match effect sprite that has faded in still covers only 252/255 of what
// lies beneath it (the game stops its fade at level 252), so where the
// pieces beneath it differ between two shots, its picture moves by up to
// 3/255 of a 0-255 difference: 3 levels, under its box alone.
inline constexpr int under_effect_tolerance = 3;

std::filesystem::path fixture_path(const std::string& moment);

// Beside a fixture, the pixels that no shot it was made from compared (a
// piece covered them in every one): white on black. A comparison leaves
// them out too, since the fixture does not know what the game draws there
// without the piece.
std::filesystem::path unseen_path(const std::string& moment);

// The pictures of a posed area, one under the other in their order.
std::filesystem::path posed_path(const std::string& moment);

// ZBC_UPDATE_FIXTURES=1: the shots are written as the new fixtures.
bool updating_fixtures();

} // namespace zbc::test::whole_game
