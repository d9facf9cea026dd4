// The breathing stage characters, checked by rules of their own: each
// moves every frame, so that the comparison with a fixture leaves it out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game_session.h"
#include "whole_game/frame_history.h"
#include "whole_game/match_areas.h"

namespace zbc::test::whole_game {

// The breathing stage character's picture stands in a border of a colour
// that nothing else of a match shows (the cartridge's), a few image columns
// wide at its left and right edges. Squashed by s, the picture fills its
// frame rectangle across: each border lies within the first or the last
// 1024 / scale W widths of its columns from the rectangle's edge, whichever
// way the picture is mirrored (at s = 1.0 the microcode leaves out the
// frame's outermost column on one side, which stays within that too). A
// picture drawn at another scale shows the border of its far edge inside
// the rectangle, or beyond it. Every row of the rectangle that no other area
// left out crosses is looked at; a row where something else is drawn over
// an edge shows no border there and counts for nothing.
namespace breathing {
// What a shot shows of a breathing character's border in its frame: the
// rows that show it at the rectangle's first and at its last game column,
// and the first place it stands where the frame cannot put it.
struct EdgeCheck {
    size_t rows_at_left = 0, rows_at_right = 0;
    std::string misplaced;
};

EdgeCheck check_edges(const Screenshot& shot, const pieces::BreathingFrame& frame,
                      const std::vector<IgnoredArea>& covering);

// The picture inside the border, compared with the cartridge's: each
// screen pixel of the drawn part of the rectangle is traced back to the
// point of the picture the scale puts under it (across from the drawn
// part's left edge, or from its right edge when mirrored; down from its
// top), and compared where the texel there and its eight neighbours hold
// one index, so that the sampling's rounding, the filter and the seams
// between the microcode's bands change nothing. (Half a texel is not
// enough: at the far edge of a mirrored picture, samples were seen more
// than half a texel from where this puts them.)
// The colour is the TLUT's, five bits a channel widened to eight, within
// the software GPU's slack. An effect sprite drawn in front is traced the
// same way through its own tile (drawn at scale 1, mirrored or not): where
// its texel and the eight around it are opaque and of one index, the pixel
// shows that colour at the effect's level; where they are clear, what lies
// beneath is judged as if the effect were not there.
struct PictureCheck {
    size_t differing = 0;
    int largest_difference = 0;
    std::string first;
    // The screen pixels compared, and those of the drawn part that nothing
    // covers, row after row from the top left.
    std::vector<uint32_t> pixels, visible;
    size_t compared() const { return pixels.size(); }
};

PictureCheck check_picture(const Screenshot& shot, const pieces::BreathingFrame& frame,
                           const std::vector<IgnoredArea>& covering);

// A shot may show any of the frames of the looks that judge it: it passes
// when one of them explains it, its border and its picture, and counts as
// checked when that one shows the border at both edges and a picture.
struct SideVerdict {
    bool present = false, checked = false;
    int largest_difference = 0;
    std::string fault;
    // Of the frame that explains the shot: the pixels compared, those it
    // showed and its rectangle on the screen.
    std::vector<uint32_t> pixels, visible;
    int left = 0, top = 0, right = 0, bottom = 0;
};

SideVerdict judge_side(const Screenshot& shot, const std::vector<pieces::BreathingFrame>& candidates, uint32_t side,
                       const std::vector<IgnoredArea>& covering);

// The frame of a kept look after `frame`, the frame handed last, whose
// breathing character of the side explains the shot (see judge_side) where
// the frames that judge the shot do not; nothing where none does. Such a
// picture is a late one, not a wrong one: on a loaded machine the graphics
// thread may run a frame's list once the game has gone on further than the
// frame after, and the list reads the breathing character's record as the
// game has left it by then. A picture older than those the window may show,
// or one no frame gives, is wrong.
std::optional<uint16_t> later_frame_explaining(const Screenshot& shot, const FrameHistory::Judgement& judged,
                                               uint32_t side, const std::vector<IgnoredArea>& covering,
                                               uint16_t frame);

// The judged shots of a moment: each side's breathing character checked in
// every shot that may show it; a side that shows it must be seen at both
// edges and inside in one shot at least, else the check saw nothing. A shot
// that none of the frames the window may show explains fails, unless a later
// frame the test looked at explains it (see later_frame_explaining): then it
// is dropped as late, counted and printed with how far from the frame handed
// last that frame lay. More shots dropped so than explained fails: a
// character drawn at the wrong frame every time is a fault too.
class ShotChecks {
public:
    void judge(const std::string& moment, const Screenshot& shot, uint16_t frame, const FrameHistory::Judgement& judged);

    void expect_checked(const std::string& moment) const;

private:
    struct Tally {
        size_t shots = 0, checked = 0, faulty = 0, compared = 0, late = 0;
        // The late shots by the frames from the one handed last to the one
        // that explained them.
        std::map<int, size_t> late_by;
        int largest_difference = 0;
        // Every screen pixel compared in some shot, every one the character
        // showed in some shot, and the rectangle that holds every rectangle
        // it filled.
        int width = 0;
        std::vector<bool> seen, shown;
        pieces::Box filled;

        // The share of that rectangle's pixels shown (or not) in some shot
        // and compared (or not) in some shot.
        double percent_of_filled(bool was_shown, bool was_compared) const;
    };
    Tally tallies_[2];
};
} // namespace breathing
} // namespace zbc::test::whole_game
