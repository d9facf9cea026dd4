#include "whole_game/shot_regions.h"

#include <algorithm>
#include <ostream>
#include <string_view>

#include "whole_game/fixtures.h"

namespace zbc::test::whole_game {

std::string moment_part(const std::string& moment, const std::string& part) {
    constexpr std::string_view article = "the ";
    const bool has_article = std::string_view(part).substr(0, article.size()) == article;
    return "the " + moment + "'s " + part.substr(has_article ? article.size() : 0);
}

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

std::string differences_in_parts(const std::vector<bool>& differing, int width, int height,
                                 const std::vector<IgnoredArea>& parts) {
    std::vector<std::string> counts;
    std::vector<bool> uncounted = differing;
    for (const IgnoredArea& part : parts) {
        const std::vector<bool> inside = ignored_pixels(width, height, {part});
        size_t count = 0;
        for (size_t p = 0; p < uncounted.size(); p++) {
            count += uncounted[p] && inside[p];
            uncounted[p] = uncounted[p] && !inside[p];
        }
        if (count != 0) {
            counts.push_back(std::to_string(count) + " in " + part.name);
        }
    }
    if (counts.empty()) {
        return "";
    }
    const size_t elsewhere = size_t(std::count(uncounted.begin(), uncounted.end(), true));
    if (elsewhere != 0) {
        counts.push_back(std::to_string(elsewhere) + " in no part named");
    }
    std::string text = "; of them ";
    for (size_t k = 0; k < counts.size(); k++) {
        text += (k == 0 ? "" : k + 1 == counts.size() ? " and " : ", ") + counts[k];
    }
    return text;
}

std::ostream& operator<<(std::ostream& out, RegionChoice::Outcome outcome) {
    using enum RegionChoice::Outcome;
    return out << (outcome == taken ? "taken" : outcome == dropped ? "dropped" : "not shown");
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

std::vector<uint16_t> frames_explaining(const Screenshot& shot, const Screenshot& fixture,
                                        const std::vector<bool>& region, size_t region_index,
                                        const std::vector<ShotCandidate>& candidates) {
    std::vector<uint16_t> frames;
    for (const ShotCandidate& candidate : candidates) {
        if (region_index < candidate.shows.size() && candidate.shows[region_index] &&
            compare_with_fixture(shot, fixture, pixel_tolerance, left_out_of(region, candidate.random),
                                 {candidate.under_effects, under_effect_tolerance})
                .empty()) {
            frames.push_back(candidate.frame);
        }
    }
    return frames;
}

} // namespace zbc::test::whole_game
