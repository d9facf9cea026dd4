#include "whole_game/frame_history.h"

#include <algorithm>
#include <iterator>

namespace zbc::test::whole_game {

void FrameHistory::record(Look look) {
    const uint16_t newest = look.frame;
    looks_.push_back(std::move(look));
    while (uint16_t(newest - looks_.front().frame) > kept) {
        looks_.pop_front();
    }
}

template <typename Each>
void FrameHistory::gather(std::vector<Each>& all, const std::vector<Each>& some) {
    for (const Each& each : some) {
        if (std::find(all.begin(), all.end(), each) == all.end()) {
            all.push_back(each);
        }
    }
}

void FrameHistory::gather(Judgement& all, const Judgement& some) {
    gather(all.breathing, some.breathing);
    gather(all.pieces, some.pieces);
}

std::vector<FrameHistory::SeenBreathing> FrameHistory::breathing_seen() const {
    std::vector<SeenBreathing> seen;
    for (const Look& look : looks_) {
        for (const pieces::BreathingFrame& breathing : look.breathing) {
            const auto same = std::find_if(seen.begin(), seen.end(),
                                           [&](const SeenBreathing& each) { return each.breathing == breathing; });
            if (same == seen.end()) {
                seen.push_back({look.frame, breathing});
            } else {
                same->frame = look.frame;
            }
        }
    }
    return seen;
}

std::optional<FrameHistory::Judgement> FrameHistory::at(const std::vector<uint16_t>& frames, bool still_page) const {
    Judgement all;
    all.history = this;
    for (uint16_t frame : frames) {
        const std::optional<Judgement> judged = at(frame, still_page ? 0 : around);
        if (!judged) {
            return std::nullopt;
        }
        merge(all.areas, judged->areas);
        merge(all.effects, judged->effects);
        gather(all, *judged);
        all.shows.resize(std::max(all.shows.size(), judged->shows.size()), true);
        for (size_t i = 0; i < judged->shows.size(); i++) {
            all.shows[i] = all.shows[i] && judged->shows[i];
        }
    }
    return all;
}

std::optional<FrameHistory::Judgement> FrameHistory::at(uint16_t frame, uint16_t reach) const {
    Judgement judged;
    bool seen[2 * around + 1] = {};
    for (const Look& look : looks_) {
        const uint16_t place = uint16_t(look.frame - frame + reach);
        if (place > 2 * reach) {
            continue;
        }
        seen[place] = true;
        merge(judged.areas, look.areas);
        merge(judged.effects, look.effects);
        gather(judged.breathing, look.breathing);
        if (look.pieces != nullptr) {
            gather(judged.pieces, *look.pieces);
        }
        judged.shows.resize(std::max(judged.shows.size(), look.shows.size()), true);
        for (size_t i = 0; i < look.shows.size(); i++) {
            judged.shows[i] = judged.shows[i] && look.shows[i];
        }
    }
    // Until the draw task counts its frames (the notice) the counter
    // stays 0, and the looks at 0 are all there is.
    if (frame == uncounted) {
        return seen[reach] ? std::optional<Judgement>(judged) : std::nullopt;
    }
    if (!std::all_of(std::begin(seen), std::begin(seen) + 2 * reach + 1, [](bool s) { return s; })) {
        return std::nullopt;
    }
    return judged;
}

bool FrameHistory::pieces_changed_at(uint16_t frame) const {
    std::vector<const std::vector<well_pictures::Picture>*> before, at;
    for (const Look& look : looks_) {
        if (look.pieces == nullptr) {
            continue;
        }
        if (look.frame == uint16_t(frame - 1)) {
            before.push_back(look.pieces.get());
        } else if (look.frame == frame) {
            at.push_back(look.pieces.get());
        }
    }
    return !before.empty() && std::any_of(at.begin(), at.end(), [&](const std::vector<well_pictures::Picture>* seen) {
        return std::none_of(before.begin(), before.end(),
                            [&](const std::vector<well_pictures::Picture>* old) { return *old == *seen; });
    });
}

void FrameHistory::merge(std::vector<IgnoredArea>& merged, const std::vector<IgnoredArea>& areas) {
    for (const IgnoredArea& area : areas) {
        const auto same =
            std::find_if(merged.begin(), merged.end(), [&](const IgnoredArea& a) { return a.name == area.name; });
        if (same == merged.end()) {
            merged.push_back(area);
        } else {
            *same = {area.name, std::min(same->left, area.left), std::min(same->top, area.top),
                     std::max(same->right, area.right), std::max(same->bottom, area.bottom)};
        }
    }
}

std::vector<uint16_t> frames_of_a_still_page(const std::vector<uint16_t>& frames, uint16_t from) {
    std::vector<uint16_t> judged;
    for (uint16_t frame : frames) {
        const uint16_t at = int16_t(frame - from) < 0 ? from : frame;
        if (std::find(judged.begin(), judged.end(), at) == judged.end()) {
            judged.push_back(at);
        }
    }
    return judged;
}

} // namespace zbc::test::whole_game
