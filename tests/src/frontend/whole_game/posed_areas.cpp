#include "whole_game/posed_areas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "whole_game/fixtures.h"
#include "whole_game/shot_regions.h"

namespace zbc::test::whole_game {

bool posed_changes_after(const PosedArea& posed, uint16_t frame) {
    return posed.picture_at(uint16_t(frame + 1)) != posed.picture_at(frame);
}

Screenshot posed_picture(const Screenshot& shot, const IgnoredArea& area) {
    const int left = area.left * shot.width / 320, right = (area.right * shot.width + 319) / 320;
    const int top = area.top * shot.height / 240, bottom = (area.bottom * shot.height + 239) / 240;
    Screenshot picture{right - left, bottom - top, {}};
    for (int y = top; y < bottom; y++) {
        const uint8_t* row = &shot.rgb[(size_t(y) * shot.width + left) * 3];
        picture.rgb.insert(picture.rgb.end(), row, row + 3 * picture.width);
    }
    return picture;
}

Screenshot stacked(const std::vector<Screenshot>& pictures) {
    Screenshot all{pictures.front().width, 0, {}};
    for (const Screenshot& picture : pictures) {
        all.height += picture.height;
        all.rgb.insert(all.rgb.end(), picture.rgb.begin(), picture.rgb.end());
    }
    return all;
}

std::string posed_difference(const Screenshot& shot, const std::vector<Screenshot>& pictures, size_t expected) {
    if (expected >= pictures.size()) {
        return "its frame gives picture " + std::to_string(expected + 1) + " of only " + std::to_string(pictures.size());
    }
    const std::string difference = compare_with_fixture(shot, pictures[expected], pixel_tolerance, {});
    if (difference.empty()) {
        return "";
    }
    for (size_t j = 0; j < pictures.size(); j++) {
        if (j != expected && compare_with_fixture(shot, pictures[j], pixel_tolerance, {}).empty()) {
            return "it shows picture " + std::to_string(j + 1) + ", not picture " + std::to_string(expected + 1) +
                   " that its frame gives";
        }
    }
    return "it shows none of its pictures; from picture " + std::to_string(expected + 1) + ": " + difference;
}

std::optional<uint16_t> posed_frame_shown(const PosedArea& posed, const std::vector<Screenshot>& pictures,
                                          const PosedShot& shot) {
    const auto shown = std::find_if(shot.frames.begin(), shot.frames.end(), [&](uint16_t frame) {
        return posed_difference(shot.picture, pictures, posed.picture_at(frame)).empty();
    });
    return shown == shot.frames.end() ? std::nullopt : std::optional<uint16_t>(*shown);
}

bool posed_changed_at(const PosedArea& posed, uint16_t frame) {
    return posed_changes_after(posed, uint16_t(frame - 1));
}

PosedVerdict judge_posed_shots(const PosedArea& posed, const std::vector<Screenshot>& pictures,
                               const std::vector<PosedShot>& shots) {
    PosedVerdict verdict;
    for (size_t k = 0; k < shots.size(); k++) {
        const uint16_t handed_last = shots[k].frames.front();
        const std::optional<uint16_t> shown = posed_frame_shown(posed, pictures, shots[k]);
        if (!shown) {
            verdict.faults.push_back("in shot " + std::to_string(k + 1) + " (frame " + std::to_string(handed_last) +
                                     "): " + posed_difference(shots[k].picture, pictures, posed.picture_at(handed_last)));
        }
        if (posed_changed_at(posed, handed_last)) {
            verdict.changed++;
            verdict.older += shown && *shown != handed_last;
        }
    }
    if (verdict.changed >= posed_changes_to_tell && verdict.older == verdict.changed) {
        verdict.faults.push_back(std::to_string(verdict.older) + " of the " + std::to_string(verdict.changed) +
                                 " shots handed as its picture changed show only an older frame's picture than "
                                 "the frame handed last: it is drawn behind its frame");
    }
    return verdict;
}

void expect_posed_pictures(const std::string& moment, const PosedArea& posed, const std::vector<PosedShot>& shots) {
    const std::optional<Screenshot> all = load_png(posed_path(moment));
    if (!all || all->height % int(posed.pictures) != 0 || shots.empty() || all->width != shots.front().picture.width) {
        ADD_FAILURE() << "no fixture of " << posed.pictures << " pictures of " << posed.area.name << " in "
                      << posed_path(moment);
        return;
    }
    const int height = all->height / int(posed.pictures);
    std::vector<Screenshot> pictures;
    for (size_t k = 0; k < posed.pictures; k++) {
        const auto from = all->rgb.begin() + std::ptrdiff_t(3 * size_t(all->width) * size_t(height) * k);
        pictures.push_back({all->width, height, std::vector<uint8_t>(from, from + 3 * all->width * height)});
    }
    for (size_t k = 0; k < shots.size(); k++) {
        if (const std::optional<uint16_t> shown = posed_frame_shown(posed, pictures, shots[k])) {
            std::printf("  %s: shot %zu (frame %u) shows picture %zu of %zu\n", posed.area.name.c_str(), k + 1, *shown,
                        posed.picture_at(*shown) + 1, pictures.size());
        } else {
            save_png(shots[k].picture, moment + "_posed_shot_" + std::to_string(k + 1) + ".png");
        }
    }
    const PosedVerdict verdict = judge_posed_shots(posed, pictures, shots);
    std::printf("  %s: %zu of the %zu shots handed as its picture changed show only an older frame's picture\n",
                posed.area.name.c_str(), verdict.older, verdict.changed);
    for (const std::string& fault : verdict.faults) {
        ADD_FAILURE() << moment_part(moment, posed.area.name) << ": " << fault;
    }
}

int menu_bob_offset(uint16_t frame) {
    const int e = frame & 31;
    const int f = e < 8 ? e : e < 16 ? 15 - e : e < 24 ? 16 - e : e - 31;
    return f / 2;
}

constexpr uint16_t menu_bob_cycle = 32;
const PosedArea cursor_hand{{"the cursor hand, bobbing", 29, 17, 95, 90}, 7,
                            [](uint16_t frame) { return size_t(menu_bob_offset(frame) + 3); }, menu_bob_cycle};

std::vector<IgnoredArea> main_menu_random(const GuestMemoryReader&) {
    return {cursor_hand.area};
}

} // namespace zbc::test::whole_game
