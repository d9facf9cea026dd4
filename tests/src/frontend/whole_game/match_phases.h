// The phases of a match that the routes compare its areas at: its sides at
// rest, its characters at their first idle picture, its blinking texts and
// a demo's popup, read from the game's memory at a frame.
#pragma once

#include <vector>

#include "guest_memory_reader.h"
#include "whole_game/shot_regions.h"

namespace zbc::test::whole_game {

// Each side's character and its three effect sprites at rest: all idle, the
// effects faded in, the side's field unmoved.
bool both_sides_at_rest(const GuestMemoryReader& m);

// A demo script's popup has sprung open and shows its message.
bool popup_sprung_open(const GuestMemoryReader& m);

// The still stage characters at the top of the middle column, a phased
// area of a match at rest.
extern const PhasedArea still_characters;

// The phased areas of a match in play, of the attract demo's match and of
// the scripted demo's popup.
extern const std::vector<PhasedArea> match_phased, attract_phased, popup_phased;

} // namespace zbc::test::whole_game
