// What the routes saw of the game's memory at each frame they looked at,
// and the looks that judge a shot of a frame.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "game_session.h"
#include "whole_game/match_areas.h"
#include "whole_game/well_pictures.h"

namespace zbc::test::whole_game {

// What the test saw of the game's memory at each frame it looked at: the
// random areas, the boxes of the faded-in effects, which regions showed
// their phase, the breathing stage characters' frames and the pictures of
// the pieces. A frame's
// picture is drawn from the memory as the frame before left it, changed by
// the frame's own step; and the graphics thread
// may run a frame's list only once the game has gone on to build the next,
// whose sprite pictures can already lie in the memory the list reads. So a
// shot of frame F is judged by every look at F - 1, F and F + 1: each
// name's places in them merged into one rectangle (a piece's path), and a
// phase taken as shown only when every one of those looks saw it. A shot
// with one of those frames unseen is not judged; before the draw task
// counts its frames its counter stays 0, and a shot then is judged by the
// looks at 0.
class FrameHistory {
public:
    struct Look {
        uint16_t frame = 0;
        std::vector<IgnoredArea> areas, effects;
        std::vector<bool> shows;
        std::vector<pieces::BreathingFrame> breathing;
        // Shared by the looks that saw the same pictures, which change
        // far less often than the test looks.
        std::shared_ptr<const std::vector<well_pictures::Picture>> pieces;
    };
    // The breathing characters' frames and the pieces' pictures are not
    // merged: each look's is one the shot may show. The history that made
    // it stays at hand (while the history lives) for a check that asks
    // whether a picture the frames do not explain is another frame's.
    struct Judgement {
        std::vector<IgnoredArea> areas, effects;
        std::vector<bool> shows;
        std::vector<pieces::BreathingFrame> breathing;
        std::vector<well_pictures::Picture> pieces;
        const FrameHistory* history = nullptr;
    };

    void record(Look look);

    // A breathing character's frame that a kept look saw, with the frame of
    // the newest look that saw it (the character comes back to a picture
    // with each breath).
    struct SeenBreathing {
        uint16_t frame = 0;
        pieces::BreathingFrame breathing;
    };
    // Every breathing character's frame the kept looks saw, each once.
    std::vector<SeenBreathing> breathing_seen() const;

    // A shot that may show any of the frames: their judgements together.
    // On a page where nothing moves by frame, the looks at each frame alone
    // judge it.
    std::optional<Judgement> at(const std::vector<uint16_t>& frames, bool still_page = false) const;

    std::optional<Judgement> at(uint16_t frame, uint16_t reach = around) const;

    // Whether the looks at the frame saw pictures of the pieces that no look
    // at the frame before saw; false where either frame went unseen.
    bool pieces_changed_at(uint16_t frame) const;

private:
    // The frames kept behind the newest look: more than the window is ever
    // behind the memory.
    static constexpr uint16_t kept = 240;
    // The frames before and after a shot's own whose looks judge it.
    static constexpr uint16_t around = 1;
    static constexpr uint16_t uncounted = 0;

    static void merge(std::vector<IgnoredArea>& merged, const std::vector<IgnoredArea>& areas);
    template <typename Each>
    static void gather(std::vector<Each>& all, const std::vector<Each>& some);
    static void gather(Judgement& all, const Judgement& some);

    std::deque<Look> looks_;
};

// The frames a shot of a page where nothing moves by frame is judged at. Such
// a page shows one picture at every frame of the moment, and the draw task
// may count no further frame on it once it is drawn: a picture handed before
// the moment's first look, at `from`, is judged as that look's.
std::vector<uint16_t> frames_of_a_still_page(const std::vector<uint16_t>& frames, uint16_t from);

} // namespace zbc::test::whole_game
