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

const std::vector<uint16_t>& posed_frames_allowed(const PosedShot& shot) {
    return shot.rest_frames.empty() ? shot.frames : shot.rest_frames;
}

std::optional<uint16_t> posed_frame_shown(const PosedArea& posed, const std::vector<Screenshot>& pictures,
                                          const PosedShot& shot) {
    const std::vector<uint16_t>& allowed = posed_frames_allowed(shot);
    const auto shown = std::find_if(allowed.begin(), allowed.end(), [&](uint16_t frame) {
        return posed_difference(shot.picture, pictures, posed.picture_at(frame)).empty();
    });
    return shown == allowed.end() ? std::nullopt : std::optional<uint16_t>(*shown);
}

bool posed_changed_at(const PosedArea& posed, uint16_t frame) {
    return posed_changes_after(posed, uint16_t(frame - 1));
}

bool posed_shot_tells(const PosedArea& posed, const PosedShot& shot, bool after) {
    const std::vector<uint16_t>& allowed = posed_frames_allowed(shot);
    if (allowed.empty()) {
        return false;
    }
    const size_t picture = posed.picture_at(allowed.front());
    return std::all_of(allowed.begin(), allowed.end(), [&](uint16_t frame) {
        return posed.picture_at(frame) == picture &&
               (after ? posed_changes_after(posed, frame) : posed_changed_at(posed, frame));
    });
}

namespace {

std::string frame_list(const std::vector<uint16_t>& frames) {
    std::string list;
    for (size_t k = 0; k < frames.size(); k++) {
        list += (k == 0 ? "" : k + 1 == frames.size() ? " or " : ", ") + std::to_string(frames[k]);
    }
    return list;
}

} // namespace

PosedVerdict judge_posed_shots(const PosedArea& posed, const std::vector<Screenshot>& pictures,
                               const std::vector<PosedShot>& shots) {
    PosedVerdict verdict;
    for (size_t k = 0; k < shots.size(); k++) {
        const PosedShot& shot = shots[k];
        const uint16_t handed_last = shot.frames.front();
        const std::vector<uint16_t>& allowed = posed_frames_allowed(shot);
        if (!posed_frame_shown(posed, pictures, shot)) {
            // Named by the frame the rest shows where it shows one, else by
            // the newest the window may show.
            const uint16_t named = allowed.size() == 1 ? allowed.front() : handed_last;
            verdict.faults.push_back("in shot " + std::to_string(k + 1) + " (the window showing frame " +
                                     frame_list(shot.frames) + ", the rest of the shot frame " + frame_list(allowed) +
                                     "): " + posed_difference(shot.picture, pictures, posed.picture_at(named)));
        }
        verdict.changed += posed_changed_at(posed, handed_last);
        verdict.unnarrowed += shot.frames.size() > 1 && allowed.size() == shot.frames.size();
        verdict.told_late += posed_shot_tells(posed, shot, false);
        verdict.told_early += posed_shot_tells(posed, shot, true);
    }
    verdict.told = verdict.told_late >= posed_changes_to_tell && verdict.told_early >= posed_changes_to_tell;
    verdict.line = std::to_string(verdict.told_late) + " shots whose rest pins a frame at which its picture "
                   "changed, " + std::to_string(verdict.told_early) + " one after which it changes (of " +
                   std::to_string(shots.size()) + " shots, " + std::to_string(verdict.changed) +
                   " handed as it changed)";
    if (!verdict.told) {
        verdict.line += ": too few to tell a picture drawn a frame late or early, " +
                        std::to_string(posed_changes_to_tell) + " of each needed; in " +
                        std::to_string(verdict.unnarrowed) +
                        " shots the rest matched every one of several frames the window may show";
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
        const std::string frames = "the window showing frame " + frame_list(shots[k].frames) + ", the rest " +
                                   frame_list(posed_frames_allowed(shots[k]));
        if (const std::optional<uint16_t> shown = posed_frame_shown(posed, pictures, shots[k])) {
            std::printf("  %s: shot %zu (%s) shows picture %zu of %zu, frame %u's\n", posed.area.name.c_str(), k + 1,
                        frames.c_str(), posed.picture_at(*shown) + 1, pictures.size(), *shown);
        } else {
            save_png(shots[k].picture, moment + "_posed_shot_" + std::to_string(k + 1) + ".png");
        }
    }
    const PosedVerdict verdict = judge_posed_shots(posed, pictures, shots);
    std::printf("  %s: %s\n", posed.area.name.c_str(), verdict.line.c_str());
    if (!verdict.told) {
        ADD_FAILURE() << moment_part(moment, posed.area.name) << " could not be judged: " << verdict.line;
    }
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
