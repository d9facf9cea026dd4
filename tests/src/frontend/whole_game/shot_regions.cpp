#include "whole_game/shot_regions.h"

#include "whole_game/fixtures.h"

namespace zbc::test::whole_game {

bool phase_shot_due(std::optional<uint16_t> last_shot, uint16_t frame) {
    return !last_shot || int16_t(frame - *last_shot) >= int16_t(phase_shot_gap);
}

std::vector<bool> left_out_of(const std::vector<bool>& region, const std::vector<bool>& random) {
    std::vector<bool> flags(random.size());
    for (size_t p = 0; p < flags.size(); p++) {
        flags[p] = !region[p] || random[p];
    }
    return flags;
}

RegionChoice choose_for_region(const Screenshot& shot, const Screenshot* fixture, const std::vector<bool>& region,
                               size_t region_index, const std::vector<ShotCandidate>& candidates) {
    std::vector<size_t> showing;
    for (size_t k = 0; k < candidates.size(); k++) {
        if (region_index < candidates[k].shows.size() && candidates[k].shows[region_index]) {
            showing.push_back(k);
        }
    }
    if (showing.empty()) {
        return {};
    }
    for (size_t k : showing) {
        if (fixture != nullptr &&
            compare_with_fixture(shot, *fixture, pixel_tolerance, left_out_of(region, candidates[k].random),
                                 {candidates[k].under_effects, under_effect_tolerance})
                .empty()) {
            return {RegionChoice::Outcome::taken, k, true};
        }
    }
    if (showing.size() < candidates.size()) {
        return {RegionChoice::Outcome::dropped, 0, false};
    }
    return {RegionChoice::Outcome::taken, showing.front(), false};
}

} // namespace zbc::test::whole_game
