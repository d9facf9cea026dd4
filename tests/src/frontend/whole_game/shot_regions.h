// The regions a moment's shots are judged in, and the frame each region of a
// shot is judged at among those the window may show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "game_session.h"
#include "guest_memory_reader.h"

namespace zbc::test::whole_game {

// An area of the screen that shows a picture of its own phase (an animation,
// a blinking text): it is compared in a shot of a frame at which the game's
// memory says it showed its phase.
struct PhasedArea {
    IgnoredArea area;
    std::function<bool(const GuestMemoryReader&)> shows;
    // Why part of the area may go uncompared in every shot at its phase;
    // empty where the whole area must be compared. What goes uncompared
    // must lie, in a shot, inside a random area of that cause (or in the
    // fixture's unseen mask, which an update builds under the same rule).
    std::string never_compared_reason;
    std::function<bool(const std::string&)> never_compared_cause;
};

// Where a shot's differing pixels (flags, width x height) lie among named
// parts of the game's screen, for a failure to name them: "; of them 40 in
// effect sprite 0 of side 1, 3 in the left next-piece box and 2 in no part
// named". A pixel counts for the first part it lies in. Empty where none
// lies in a part.
std::string differences_in_parts(const std::vector<bool>& differing, int width, int height,
                                 const std::vector<IgnoredArea>& parts);

// A part of a moment as a message names it: "the main_menu's cursor hand",
// the part's own article dropped after the moment's name.
std::string moment_part(const std::string& moment, const std::string& part);

// A phased area is shot again only at a later showing of its phase, at
// least half a breath of the stage characters after its last shot, so that
// its shots do not all show one frame.
inline constexpr uint16_t phase_shot_gap = 30;

// Whether a shot of the frame may be one more of a phased area last shot at
// the frame given (not when the frame is earlier: a shot may show the
// frame before the one it is named for).
bool phase_shot_due(std::optional<uint16_t> last_shot, uint16_t frame);

// The pixels a region's comparison leaves out: those outside the region and
// those a random area covers.
std::vector<bool> left_out_of(const std::vector<bool>& region, const std::vector<bool>& random);

// A frame a shot may show, judged alone: the pixels its random areas leave
// out, those an effect's bleed may move, which regions show their phase,
// and the random areas.
struct ShotCandidate {
    uint16_t frame = 0;
    std::vector<bool> random, under_effects, shows;
    std::vector<IgnoredArea> areas;
    // The effects' boxes, by name.
    std::vector<IgnoredArea> effects;
};

// What a shot gives one region (number `region_index`) among the frames it
// may show, the newest first: the first frame that shows the region's phase
// and explains the region (the region's pixels its random areas leave in
// match the fixture), since the window shows one picture and the shot tells
// which. Where none explains it, the shot is taken at the first frame that
// shows the phase (and its comparison fails) only where every frame shows
// the phase; else it is dropped. Without a fixture (an update) nothing
// explains a shot.
struct RegionChoice {
    enum class Outcome { not_shown, taken, dropped };
    Outcome outcome = Outcome::not_shown;
    // The candidate taken, and whether it explains the region.
    size_t candidate = 0;
    bool explained = false;
};

// "not shown", "taken" or "dropped", as a failure prints an outcome.
std::ostream& operator<<(std::ostream& out, RegionChoice::Outcome outcome);

RegionChoice choose_for_region(const Screenshot& shot, const Screenshot* fixture, const std::vector<bool>& region,
                               size_t region_index, const std::vector<ShotCandidate>& candidates);

// Every frame among the candidates that shows the region's phase and
// explains the region, in the candidates' order: where the region looks the
// same at several of them, the shot does not tell which the window shows.
std::vector<uint16_t> frames_explaining(const Screenshot& shot, const Screenshot& fixture,
                                        const std::vector<bool>& region, size_t region_index,
                                        const std::vector<ShotCandidate>& candidates);

} // namespace zbc::test::whole_game
