// A moment's unseen mask accounted for: every pixel it leaves out named by a
// reason (a place where the game draws something random in every shot a
// fixture is made from), the share of each reason, and the most of the
// screen the moment's mask may leave out, fixed in the test's code so that
// a retake cannot widen what the routes never compare.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "game_session.h"

namespace zbc::test::whole_game {

// Why a masked pixel may be left out: the name of the cause and the places
// of the game's 320x240 screen where the cause is drawn.
struct UnseenReason {
    std::string name;
    std::vector<IgnoredArea> places;
};

// A mask's pixels by reason: a pixel inside the places of several reasons
// counts under the first of them; `unnamed` are those of no reason, and
// `unnamed_box` their bounding box in the mask's pixels ([left, right) x
// [top, bottom)). A masked pixel that another check compared (`compared`,
// where given) is not unseen: it counts as `compared_elsewhere` alone,
// under no reason and not in the total.
struct UnseenAccount {
    std::vector<size_t> per_reason;
    size_t unnamed = 0, total = 0, pixels = 0, compared_elsewhere = 0;
    int unnamed_box[4] = {0, 0, 0, 0};
};

UnseenAccount account_for_unseen(const std::vector<bool>& mask, int width, int height,
                                 const std::vector<UnseenReason>& reasons, const std::vector<bool>& compared = {});

// The share of the picture each reason holds, one line, for the routes'
// output: "<total> % of the picture (ceiling <c> %): <name> <share> %, ...",
// and the share another check compared, where there is one.
std::string unseen_shares(const UnseenAccount& account, const std::vector<UnseenReason>& reasons,
                          size_t ceiling_screen_pixels);

// What is wrong with the mask, empty when nothing is: pixels no reason
// names, or more of the picture than the ceiling, which counts pixels of the
// game's 320x240 screen (nine pixels of a 960x720 picture each).
std::string unseen_faults(const UnseenAccount& account, size_t ceiling_screen_pixels);

} // namespace zbc::test::whole_game
