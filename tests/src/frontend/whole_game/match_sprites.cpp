#include "whole_game/match_sprites.h"

#include <algorithm>
#include <iterator>

namespace zbc::test::whole_game {

uint32_t character_object(uint32_t side) {
    return guest::characters + guest::sprite_object_size * side;
}

uint32_t effect_object(uint32_t side, uint32_t slot) {
    return guest::effects + guest::sprite_object_size * (3 * side + slot);
}

IgnoredArea sprite_box(std::string name, int x, int y, bool flip_x, int origin_x, int origin_y, int columns,
                       int rows) {
    constexpr int tile = 64;
    const int left = flip_x ? x + origin_x - tile * columns : x - origin_x;
    return {std::move(name), left, y - origin_y, left + tile * columns, y - origin_y + tile * rows};
}

std::vector<pieces::BreathingFrame> breathing_characters(const GuestMemoryReader& m) {
    std::vector<pieces::BreathingFrame> frames = pieces::breathing_frames(m);
    std::vector<IgnoredArea> in_front = faded_in_effects(m);
    in_front.push_back(pieces::well(0));
    in_front.push_back(pieces::well(1));
    for (pieces::BreathingFrame& frame : frames) {
        std::copy_if(in_front.begin(), in_front.end(), std::back_inserter(frame.covered), [&](const IgnoredArea& box) {
            return box.left < frame.x() + frame.width() && box.right > frame.x() && box.top < frame.y() + frame.height() &&
                   box.bottom > frame.y();
        });
    }
    return frames;
}

std::vector<IgnoredArea> faded_in_effects_over_the_wells(const GuestMemoryReader& m) {
    std::vector<IgnoredArea> parts;
    for (const IgnoredArea& box : faded_in_effects(m)) {
        for (uint32_t side = 0; side < 2; side++) {
            const IgnoredArea well = pieces::well(side);
            const IgnoredArea part{box.name + " over " + well.name, std::max(box.left, well.left),
                                   std::max(box.top, well.top), std::min(box.right, well.right),
                                   std::min(box.bottom, well.bottom)};
            if (part.left < part.right && part.top < part.bottom) {
                parts.push_back(part);
            }
        }
    }
    return parts;
}

} // namespace zbc::test::whole_game
